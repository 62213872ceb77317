// Fuzz target for the archive header and index reader: any bytes as an archive file, every version.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/pack_archive.h"

namespace {

class CFuzzSource final : public kavelin::IArchiveSource {
 public:
  CFuzzSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() override { return size_; }
  bool ReadAt(std::uint64_t position, void* buffer, std::size_t count) override {
    if (position > size_ || count > size_ - position) return true;
    if (count) std::memcpy(buffer, data_ + position, count);
    return false;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CFuzzSource source(data, size);
  kavelin::CArchiveIndex index;
  std::string error;
  if (!kavelin::ParseArchive(source, "fuzz.pfs", index, error)) {
    // Every entry of an accepted index is plain data; touch it so the sanitizers see the strings.
    std::size_t total = 0;
    for (const auto& [name, info] : index.entries) total += name.size() + info.archive_path.size();
    (void)total;
  }
  return 0;
}
