/*
 * Implements both sides of the stream. Reads copy from the attached shared block at
 * read_position_. Writes append into a list of chunks, each filled only up to its reserved
 * capacity, so earlier bytes never move. free_in_last_ tracks the room left in the last chunk.
 * TakeWritten joins the chunks into one vector and leaves them in place.
 */
#include "files/binary_stream.h"

#include <algorithm>

namespace kavelin {

// Attaching also empties the write side.
void CBinaryStream::Attach(CMemoryPtr memory) {
  read_memory_ = std::move(memory);
  read_position_ = 0;
  chunks_.clear();
  total_ = 0;
  free_in_last_ = 0;
}

bool CBinaryStream::Read(void* buffer, std::size_t count) {
  // A read either takes all count bytes or none.
  if (count > GetRemaining()) return true;
  // Skipped for count 0, since read_memory_ may be null.
  if (count) std::memcpy(buffer, read_memory_->data() + read_position_, count);
  read_position_ += count;
  return false;
}

bool CBinaryStream::SetPosition(std::size_t position) {
  if (position > GetReadSize()) return true;
  read_position_ = position;
  return false;
}

void CBinaryStream::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The last chunk's reserved room is used first, staying within capacity so nothing reallocates.
  const std::size_t first = std::min(count, free_in_last_);
  if (first) {
    chunks_.back().insert(chunks_.back().end(), bytes, bytes + first);
    free_in_last_ -= first;
  }
  const std::size_t rest = count - first;
  if (rest) {
    // A new chunk of max(2 x total, rest, 1024) bytes keeps appends amortised O(1).
    const std::size_t size = std::max({2 * total_, rest, std::size_t{1024}});
    chunks_.emplace_back();
    chunks_.back().reserve(size);
    chunks_.back().insert(chunks_.back().end(), bytes + first, bytes + count);
    free_in_last_ = size - rest;
  }
  total_ += count;
}

void CBinaryStream::Reserve(std::size_t size) {
  // A new chunk is opened even if the last one has some room left; that leftover room is then
  // never used.
  if (size <= free_in_last_) return;
  chunks_.emplace_back();
  chunks_.back().reserve(size);
  free_in_last_ = size;
}

std::vector<std::uint8_t> CBinaryStream::TakeWritten() const {
  std::vector<std::uint8_t> out;
  out.reserve(total_);
  for (const auto& chunk : chunks_) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

}  // namespace kavelin
