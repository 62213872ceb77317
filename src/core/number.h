// The engine's own 32-bit number readers. The C library's atoi and strtoul work on a 64-bit
// long on Linux and give other results for large values, so nothing calls them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavelin {

// Leading decimal integer as atoi reads it: leading white space skipped, an optional sign,
// digits; 0 when there are none. Saturates at the int32 bounds.
std::int32_t ParseLeadingInt(std::string_view text);

// Leading unsigned integer as a 32-bit strtoul reads it: leading white space skipped, an optional
// sign, then the digits of the base (10 or 16; base 16 also skips a "0x"/"0X" after the sign).
// A magnitude beyond 4294967295 saturates to 4294967295; a leading "-" then negates it modulo 2^32.
// 0 when there are no digits.
std::uint32_t ParseLeadingUnsigned(std::string_view text, int base = 10);

}  // namespace kavelin
