// SHA-1 digests (Boost's implementation).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavelin {

std::array<std::uint8_t, 20> Sha1(std::string_view data);
// Lower-case hexadecimal form of the digest.
std::string Sha1Hex(std::string_view data);

}  // namespace kavelin
