// An in-memory byte stream: a read side over a shared block and an append-only write side
// made of growing chunks. Values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "files/memory.h"

namespace kavelin {

class CBinaryStream {
 public:
  CBinaryStream() = default;
  explicit CBinaryStream(CMemoryPtr memory) { Attach(std::move(memory)); }

  // Attaches a block for reading; resets both sides.
  void Attach(CMemoryPtr memory);

  // Reads count raw bytes. When fewer remain, nothing is copied, the position stays, and true is returned.
  bool Read(void* buffer, std::size_t count);
  // Reads an integer or floating-point value stored little-endian; on a short read value is unchanged.
  template <typename T>
  bool ReadValue(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    std::uint8_t bytes[sizeof(T)];
    if (Read(bytes, sizeof(T))) return true;
    value = FromLittleEndian<T>(bytes);
    return false;
  }
  std::size_t GetPosition() const { return read_position_; }
  // Moves the read position; false on success, true when beyond the end (no move).
  bool SetPosition(std::size_t position);
  std::size_t GetRemaining() const { return read_memory_ ? read_memory_->size() - read_position_ : 0; }
  std::size_t GetReadSize() const { return read_memory_ ? read_memory_->size() : 0; }
  const std::uint8_t* GetReadData() const { return read_memory_ ? read_memory_->data() : nullptr; }

  // Appends count raw bytes.
  void Write(const void* data, std::size_t count);
  template <typename T>
  void WriteValue(T value) {
    static_assert(std::is_arithmetic_v<T>);
    std::uint8_t bytes[sizeof(T)];
    ToLittleEndian(value, bytes);
    Write(bytes, sizeof(T));
  }
  std::size_t GetWrittenSize() const { return total_; }
  // Makes room for at least size more bytes in one block, so writes up to there allocate nothing.
  void Reserve(std::size_t size);
  // Blocks allocated for the written bytes so far (1 when a reserve was big enough).
  std::size_t GetWriteBlockCount() const { return chunks_.size(); }
  // The written bytes as one block.
  std::vector<std::uint8_t> TakeWritten() const;

 private:
  template <typename T>
  static T FromLittleEndian(const std::uint8_t* bytes) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
              std::conditional_t<sizeof(T) == 2, std::uint16_t,
              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
  template <typename T>
  static void ToLittleEndian(T value, std::uint8_t* bytes) {
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
              std::conditional_t<sizeof(T) == 2, std::uint16_t,
              std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits;
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }

  CMemoryPtr read_memory_;
  std::size_t read_position_ = 0;

  std::vector<std::vector<std::uint8_t>> chunks_;  // each chunk's capacity is its reserved size
  std::size_t total_ = 0;
  std::size_t free_in_last_ = 0;
};

}  // namespace kavelin
