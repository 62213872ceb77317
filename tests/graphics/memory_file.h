// A read-only file over bytes in memory, for decoders fed by tests and fuzz targets.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "files/file.h"

namespace kavelin::test {

// Serves a std::string held by value as a file. Open ignores its path and always succeeds, and
// Close does nothing, so the bytes stay readable after Close and a later Open or Read still works.
class CMemoryFile final : public CFile {
 public:
  explicit CMemoryFile(std::string bytes, std::string name = "memory") : bytes_(std::move(bytes)) { name_ = std::move(name); }

  bool Open(const std::string&) override { return true; }
  std::size_t Read(void* buffer, std::size_t count) override {
    // The inner min keeps the remaining count at zero once a seek has put position_ past the end,
    // so such a read copies nothing and returns 0 instead of underflowing. For example, with 10
    // bytes at position 7 and count 8, n is 3.
    const std::size_t n = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  int Seek(std::int64_t offset, int origin) override {
    // Origins 0, 1 and 2 are taken from the start, the current position and the end. An unknown
    // origin or a negative target returns -1 and leaves position_ unchanged, while seeking past
    // the end is allowed.
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(position_) : GetSize();
    if (origin < 0 || origin > 2 || base + offset < 0) return -1;
    position_ = static_cast<std::size_t>(base + offset);
    return 0;
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
  std::int64_t GetSize() override { return static_cast<std::int64_t>(bytes_.size()); }
  int Close() override { return 0; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace kavelin::test
