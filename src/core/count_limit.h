// Checks for counts and lengths read from untrusted bytes, made before anything is allocated or looped over.
#pragma once

#include <cstdint>

namespace kavelin {

// True when count elements of at least min_size bytes each cannot fit in bytes_left, that is, the count is corrupt.
// A min_size of 0 never exceeds; callers bound zero-sized elements by other means.
inline bool CountExceeds(std::uint64_t count, std::uint64_t min_size, std::uint64_t bytes_left) {
  return min_size != 0 && count > bytes_left / min_size;
}

// True when [offset, offset + length) does not lie inside a block of size bytes (no overflow for any input).
inline bool RangeExceeds(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset > size || length > size - offset;
}

}  // namespace kavelin
