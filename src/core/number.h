// The engine's own 32-bit number readers. The C library's atoi and strtoul work on a 64-bit
// long on Linux and give other results for large values, so nothing calls them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavelin {

// Leading decimal integer as atoi reads it: leading white space skipped, an optional sign,
// digits; 0 when there are none. Saturates at the int32 bounds.
std::int32_t ParseLeadingInt(std::string_view text);

}  // namespace kavelin
