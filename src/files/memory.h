// A shared block of bytes: file contents, decoded data, serialized streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kavelin {

// Owns its bytes in a vector; data, size and view all read that vector.
class CMemory {
 public:
  CMemory() = default;
  explicit CMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Copies size bytes starting at data into its own vector.
  CMemory(const void* data, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  // The view is valid only while this object lives and its vector is not resized.
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  // Mutable access is for filling a block before it is shared; a CMemoryPtr points to const, so
  // holders get only the const accessors.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

using CMemoryPtr = std::shared_ptr<const CMemory>;

}  // namespace kavelin
