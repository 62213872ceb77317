/*
 * Converts engine names into UTF-8 POSIX paths and opens regular files by them, with a
 * case-insensitive retry when the exact path is missing. ResolvePathCase walks a path one
 * component at a time. It keeps each component that exists as written and otherwise takes the
 * first ASCII-folded match from ListFolder. ListFolder keeps sorted listings in a process-wide map
 * under one mutex until FlushFolderListings clears it; callers hold a listing through a shared
 * pointer, so a flush never frees one in use.
 */
#include "files/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/encoding.h"

namespace kavelin {

namespace {

std::mutex g_listing_mutex;
std::map<std::string, std::shared_ptr<const std::vector<std::string>>> g_listings;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool ToOsPath(std::string_view name, int encoding, std::string& out) {
  std::string slashed;
  slashed.reserve(name.size());
  const char* p = name.data();
  const char* const end = p + name.size();
  while (p < end) {
    const std::size_t n = CharLength(encoding, p, end);
    if (n == 1 && *p == '\\') {
      slashed += '/';
    } else {
      slashed.append(p, n);
    }
    p += n;
  }
  // Checked after the slash conversion: a NUL would cut the path short at the C calls that later
  // use it.
  if (slashed.find('\0') != std::string::npos) return true;
  if (encoding == kEncodingUtf8) {
    out = std::move(slashed);
    return false;
  }
  return ConvertEncoding(EncodingName(encoding), "UTF-8", slashed, out);
}

std::shared_ptr<const std::vector<std::string>> ListFolder(const std::string& os_folder) {
  // Keyed by absolute path, so a change of the current folder never serves a stale listing.
  std::string key = os_folder.empty() ? "." : os_folder;
  // A relative folder is made absolute: with the current folder /game, "data" becomes the key
  // /game/data.
  if (key[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return nullptr;
    key = std::string(cwd) + "/" + key;
    std::free(cwd);
  }
  {
    std::lock_guard lock(g_listing_mutex);
    const auto it = g_listings.find(key);
    if (it != g_listings.end()) return it->second;
  }
  // The folder is read outside the lock; if two threads miss at once, emplace keeps the first
  // listing and both return it.
  DIR* dir = ::opendir(key.c_str());
  if (!dir) return nullptr;
  auto names = std::make_shared<std::vector<std::string>>();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names->emplace_back(n);
  }
  ::closedir(dir);
  // This byte order is what makes ResolvePathCase pick the lowest matching entry.
  std::sort(names->begin(), names->end());
  std::lock_guard lock(g_listing_mutex);
  return g_listings.emplace(key, std::move(names)).first->second;
}

void FlushFolderListings() {
  std::lock_guard lock(g_listing_mutex);
  g_listings.clear();
}

bool ResolvePathCase(const std::string& os_path, std::string& resolved) {
  if (os_path.empty()) return true;
  std::string current = os_path[0] == '/' ? "/" : "";
  std::size_t start = os_path[0] == '/' ? 1 : 0;
  // The bound includes the size so the last component is handled: for Data/a.png with data/A.png
  // on disk this yields data/A.png.
  while (start <= os_path.size()) {
    std::size_t slash = os_path.find('/', start);
    if (slash == std::string::npos) slash = os_path.size();
    const std::string_view component(os_path.data() + start, slash - start);
    start = slash + 1;
    // Empty components are dropped without adding a slash, so a//b becomes a/b, while a trailing
    // slash is kept.
    if (component.empty()) continue;
    const std::string exact = current + std::string(component);
    if (component == "." || component == ".." || Exists(exact)) {
      current = exact;
    } else {
      const auto names = ListFolder(current.empty() ? "." : current);
      if (!names) return true;
      const auto match = std::find_if(names->begin(), names->end(),
                                      [&](const std::string& n) { return EqualsFolded(n, component); });
      if (match == names->end()) return true;
      current += *match;
    }
    if (slash < os_path.size()) current += '/';
  }
  resolved = std::move(current);
  return false;
}

namespace {

// missing is set when the path does not exist (as opposed to existing but unreadable).
std::FILE* OpenExact(const std::string& path, bool& missing) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT and ENOTDIR count as missing, so a permission error is not retried with another
  // case.
  missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& os_path) {
  bool missing = false;
  if (std::FILE* file = OpenExact(os_path, missing)) return file;
  std::string resolved;
  // A resolution that gives back the same path would only fail again.
  if (!missing || ResolvePathCase(os_path, resolved) || resolved == os_path) return nullptr;
  return OpenExact(resolved, missing);
}

}  // namespace kavelin
