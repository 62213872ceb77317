/*
 * Implements the loose-file CFile over a stdio stream held in a shared_ptr with an fclose deleter,
 * so clones made with copy_state share one stream and one position. Names are converted by
 * ToOsPath in the object's encoding, which starts as the path encoding. ReadAll and ReadExactly
 * are built on the virtual GetSize, Tell and Read, so they follow a subclass's overrides.
 */
#include "files/file.h"

#include "core/encoding.h"
#include "files/os_path.h"

namespace kavelin {

CFile::CFile() : encoding_(GetPathEncoding()) {}

std::shared_ptr<CFile> CFile::Clone(bool copy_state) const {
  auto copy = std::make_shared<CFile>();
  // Without copy_state the clone has the default path encoding, not this object's encoding.
  if (copy_state) CopyStateTo(*copy);
  return copy;
}

void CFile::CopyStateTo(CFile& other) const {
  other.encoding_ = encoding_;
  other.handle_ = handle_;
  other.name_ = name_;
}

bool CFile::Open(const std::string& name) {
  Close();
  std::string os_path;
  if (ToOsPath(name, encoding_, os_path)) return true;
  std::FILE* file = OpenRegularFile(os_path);
  if (!file) return true;
  // The stream is closed when the last object sharing the handle releases it.
  handle_.reset(file, [](std::FILE* f) { std::fclose(f); });
  name_ = name;
  return false;
}

std::size_t CFile::Read(void* buffer, std::size_t count) {
  if (!handle_ || count == 0) return 0;
  return std::fread(buffer, 1, count, handle_.get());
}

int CFile::Seek(std::int64_t offset, int origin) {
  if (!handle_) return -1;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // origin is checked before it indexes kWhence.
  if (origin < 0 || origin > 2) return -1;
  return ::fseeko(handle_.get(), static_cast<off_t>(offset), kWhence[origin]) == 0 ? 0 : -1;
}

std::int64_t CFile::Tell() {
  if (!handle_) return -1;
  return ::ftello(handle_.get());
}

std::int64_t CFile::GetSize() {
  if (!handle_) return -1;
  // The size is measured by seeking to the end and then back to the saved position.
  const std::int64_t here = Tell();
  if (here < 0 || ::fseeko(handle_.get(), 0, SEEK_END) != 0) return -1;
  const std::int64_t size = Tell();
  ::fseeko(handle_.get(), static_cast<off_t>(here), SEEK_SET);
  return size;
}

int CFile::Close() {
  if (!handle_) return -1;
  handle_.reset();
  name_.clear();
  return 0;
}

bool CFile::ReadAll(std::string& out) {
  out.clear();
  const std::int64_t size = GetSize();
  const std::int64_t here = Tell();
  if (size < 0 || here < 0 || here > size) return true;
  // With size 100 and position 40 it reads 60 bytes; a short read shrinks out and reports failure.
  out.resize(static_cast<std::size_t>(size - here));
  const std::size_t got = Read(out.data(), out.size());
  out.resize(got);
  return got != static_cast<std::size_t>(size - here);
}

bool CFile::ReadExactly(void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t got = Read(bytes, count);
    // Read gives 0 at the end, on error or when closed, and each of these ends the loop with true.
    if (got == 0) return true;
    bytes += got;
    count -= got;
  }
  return false;
}

CFilePtr CFileFactory::NewFile() const { return std::make_shared<CFile>(); }

}  // namespace kavelin
