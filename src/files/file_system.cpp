/*
 * File-system helpers over POSIX calls. Each converts an engine path with ToOsPath and reports
 * failure as true, -1, or 0 for the modified time. Folders are created by MakeFolderChain, which
 * makes each prefix of the OS path in turn.
 */
#include "files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/os_path.h"

namespace kavelin {

namespace {

// For "a/b/c.txt" it makes "a" and "a/b", and the whole path too when last_is_folder; starting at
// 1 skips the empty prefix before a leading "/".
bool MakeFolderChain(const std::string& os_path, bool last_is_folder) {
  for (std::size_t i = 1; i <= os_path.size(); ++i) {
    if (i < os_path.size() && os_path[i] != '/') continue;
    if (i == os_path.size() && !last_is_folder) break;
    const std::string folder = os_path.substr(0, i);
    // An existing folder is accepted, so repeated calls succeed.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return true;
  }
  return false;
}

}  // namespace

bool CreateFolders(const std::string& path, int encoding) {
  std::string os_path;
  if (ToOsPath(path, encoding, os_path) || os_path.empty()) return true;
  if (MakeFolderChain(os_path, true)) return true;
  struct stat st;
  // EEXIST is also reported when a plain file has the name, so stat confirms that the final path
  // is a folder.
  return ::stat(os_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

bool CreateFileWithFolders(const std::string& path, int encoding, std::FILE** out_handle) {
  std::string os_path;
  if (ToOsPath(path, encoding, os_path) || os_path.empty()) return true;
  if (MakeFolderChain(os_path, false)) return true;
  // O_TRUNC drops the contents of an existing file.
  const int fd = ::open(os_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  std::FILE* file = ::fdopen(fd, "wb");
  // The descriptor is not yet owned by a FILE, so it must be closed here.
  if (!file) {
    ::close(fd);
    return true;
  }
  if (out_handle) {
    *out_handle = file;
  } else {
    std::fclose(file);
  }
  return false;
}

int RemoveFile(const std::string& path, int encoding) {
  std::string os_path;
  if (ToOsPath(path, encoding, os_path)) return -1;
  return ::unlink(os_path.c_str()) == 0 ? 0 : -1;
}

std::int64_t GetFileModifiedTime(const std::string& path, int encoding, std::tm* out_time) {
  std::string os_path;
  if (ToOsPath(path, encoding, os_path)) return 0;
  // The time is read from the opened file, so anything OpenRegularFile refuses gives 0.
  std::FILE* file = OpenRegularFile(os_path);
  if (!file) return 0;
  struct stat st;
  const bool ok = ::fstat(::fileno(file), &st) == 0;
  std::fclose(file);
  if (!ok) return 0;
  if (out_time) {
    const std::time_t t = st.st_mtime;
    localtime_r(&t, out_time);
    out_time->tm_isdst = 0;
  }
  return st.st_mtime;
}

bool SetCurrentFolder(const std::string& path) { return ::chdir(path.c_str()) != 0; }

}  // namespace kavelin
