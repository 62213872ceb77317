/*
 * Writes a file through a temporary beside the target and renames it into place, using POSIX
 * calls. Open turns the engine name into an OS path, creates missing folders, takes the existing
 * spelling of the target with letters folded, and creates the temporary exclusively. Write loops
 * until every byte is out, and a failure sticks in failed_. Commit optionally syncs, closes,
 * renames and flushes cached folder listings. Discard runs on every failure path and in the
 * destructor, and all three steps return true on failure, so WriteFileAtomically can chain them
 * with ||.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/encoding.h"
#include "files/file_system.h"
#include "files/os_path.h"

namespace kavelin {

namespace {

// The existing spelling of os_path when one matches with letters folded: the whole path, else its
// folder with the new file name appended.
std::string ExistingSpelling(const std::string& os_path) {
  std::string resolved;
  // ResolvePathCase gives false when it finds a match, so an existing file of any letter case
  // becomes the target.
  if (!ResolvePathCase(os_path, resolved)) return resolved;
  const std::size_t slash = os_path.rfind('/');
  // A name with no folder part, or one directly under "/", has no folder spelling to look up and
  // is kept as given.
  if (slash == std::string::npos || slash == 0) return os_path;
  if (ResolvePathCase(os_path.substr(0, slash), resolved)) return os_path;
  // The slash is kept: "data/Save1.dat" with no such file but a folder spelled "Data" gives
  // "Data/Save1.dat".
  return resolved + os_path.substr(slash);
}

std::string FolderOf(const std::string& os_path) {
  const std::size_t slash = os_path.rfind('/');
  // "a.dat" gives ".", "/a.dat" gives "/", "x/y/a.dat" gives "x/y".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : os_path.substr(0, slash);
}

}  // namespace

CAtomicFile::~CAtomicFile() { Discard(); }

// A second call does nothing, because fd_ is -1 and temporary_ is empty after the first; only the
// temporary is unlinked, never the target.
void CAtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool CAtomicFile::Open(const std::string& path, int encoding) {
  // Reusing an object drops any earlier temporary first; a path ending in "/" names a folder and
  // fails.
  Discard();
  failed_ = false;
  std::string os_path;
  if (ToOsPath(path, encoding, os_path) || os_path.empty() || os_path.back() == '/') return true;
  const std::string folder = FolderOf(os_path);
  // "." and "/" always exist, so folder creation is skipped for them.
  if (folder != "." && folder != "/" && CreateFolders(folder, kEncodingUtf8)) return true;
  target_ = ExistingSpelling(os_path);
  // Unique within the process too: two writers of one target never share a temporary file.
  static std::atomic<unsigned> serial{0};
  // The process id plus a counter gives names such as "save1.dat.tmp4211-0".
  temporary_ = target_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  // O_EXCL fails rather than reusing a leftover file of the same name.
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    temporary_.clear();
    return true;
  }
  return false;
}

bool CAtomicFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || failed_) return failed_ = true;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    // An interrupted call is retried; a return of 0 counts as a failure so the loop cannot spin
    // forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return failed_ = true;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return false;
}

bool CAtomicFile::Commit(bool sync) {
  if (fd_ < 0 || failed_ || (sync && ::fsync(fd_) != 0)) {
    Discard();
    return true;
  }
  // fd_ is cleared before close so the Discard after a failing close does not close it twice, yet
  // it still unlinks the temporary.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return true;
  }
  // After the rename the temporary name is gone; clearing it leaves the destructor nothing to
  // remove.
  temporary_.clear();
  if (sync) {
    // Syncing the folder makes the rename itself durable; its failure is ignored because the data
    // is already in place.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  // A cached listing would hide the new file from the case-insensitive lookup.
  FlushFolderListings();
  return false;
}

bool WriteFileAtomically(const std::string& path, int encoding, const void* data, std::size_t size, bool sync) {
  CAtomicFile file;
  return file.Open(path, encoding) || file.Write(data, size) || file.Commit(sync);
}

}  // namespace kavelin
