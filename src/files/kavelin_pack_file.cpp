/*
 * Resolves ":prefix/rest" names through a process-wide table that maps prefixes to paths under a
 * mutex. The rewritten name goes to CPackFile::Open. GetMagicPaths returns a copy taken under the
 * lock, so callers can iterate it without holding the mutex.
 */
#include "files/kavelin_pack_file.h"

#include <mutex>

namespace kavelin {

namespace {
// Written from the script thread, read by the loader thread as well.
std::mutex g_magic_mutex;
std::map<std::string, std::string> g_magic_paths;

// Returns false when found, matching the true-on-failure convention.
bool LookupMagicPath(const std::string& prefix, std::string& path) {
  std::lock_guard lock(g_magic_mutex);
  const auto it = g_magic_paths.find(prefix);
  if (it == g_magic_paths.end()) return true;
  path = it->second;
  return false;
}
}  // namespace

std::shared_ptr<CFile> CKavelinPackFile::Clone(bool copy_state) const {
  auto copy = std::make_shared<CKavelinPackFile>();
  if (copy_state) CopyStateTo(*copy);
  return copy;
}

bool CKavelinPackFile::Open(const std::string& name) {
  if (name.empty() || name[0] != ':') return CPackFile::Open(name);
  // For ":bg\a.png" the separator is at 3, the prefix is "bg" and the rest is "\a.png"; with bg
  // mapped to "data/bg" the name opened is "data/bg\a.png".
  const std::size_t separator = name.find_first_of("/\\", 1);
  const std::string prefix = name.substr(1, separator == std::string::npos ? std::string::npos : separator - 1);
  std::string replacement;
  if (prefix.empty() || LookupMagicPath(prefix, replacement)) {
    // The file is closed on failure so an earlier open file is not left open.
    Close();
    return true;
  }
  const std::string rest = separator == std::string::npos ? std::string() : name.substr(separator);
  return CPackFile::Open(replacement + rest);
}

CFilePtr CKavelinPackFileFactory::NewFile() const { return std::make_shared<CKavelinPackFile>(); }

void SetMagicPath(const std::string& prefix, const std::string& path) {
  std::lock_guard lock(g_magic_mutex);
  if (path.empty()) {
    g_magic_paths.erase(prefix);
  } else {
    g_magic_paths[prefix] = path;
  }
}

std::map<std::string, std::string> GetMagicPaths() {
  std::lock_guard lock(g_magic_mutex);
  return g_magic_paths;
}

}  // namespace kavelin
