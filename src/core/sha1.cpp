/*
 * Computes a SHA-1 digest with Boost and returns it as 20 bytes, or as 40 lower-case hex
 * characters, two per byte with the high nibble first.
 */
#include "core/sha1.h"

#include <boost/uuid/detail/sha1.hpp>

namespace kavelin {

std::array<std::uint8_t, 20> Sha1(std::string_view data) {
  boost::uuids::detail::sha1 hash;
  hash.process_bytes(data.data(), data.size());
  unsigned int words[5];
  hash.get_digest(words);
  std::array<std::uint8_t, 20> digest{};
  // Boost yields five 32-bit words, and each one is written most significant byte first.
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<std::uint8_t>(words[i] >> (24 - 8 * b));
  }
  return digest;
}

std::string Sha1Hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : Sha1(data)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

}  // namespace kavelin
