#include "files/pack_file.h"

#include <algorithm>
#include <mutex>

#include "files/os_path.h"

namespace kavelin {

namespace {
std::mutex g_archive_path_mutex;
std::string g_main_archive_path;
}  // namespace

std::shared_ptr<CFile> CPackFile::Clone(bool copy_state) const {
  auto copy = std::make_shared<CPackFile>();
  if (copy_state) CopyStateTo(*copy);
  return copy;
}

bool CPackFile::Open(const std::string& name) {
  std::string normalized = name;
  std::replace(normalized.begin(), normalized.end(), '/', '\\');
  if (!CFile::Open(normalized)) return false;
  return OpenArchived(normalized);
}

bool CPackFile::OpenArchived(const std::string& /*name*/) { return true; }

void SetMainArchivePath(const std::string& path) {
  std::lock_guard lock(g_archive_path_mutex);
  g_main_archive_path = path;
}

std::string GetMainArchivePath() {
  std::lock_guard lock(g_archive_path_mutex);
  return g_main_archive_path;
}

void FlushArchiveCaches() { FlushFolderListings(); }

}  // namespace kavelin
