/*
 * Opens game files either as loose files on disk or as entries inside pack archives, and makes an
 * entry behave like a file of its own. Read, Seek, Tell and GetSize work relative to the entry's
 * offset and size, and Read descrambles with the entry's key. Open tries the loose file first,
 * then the main archive, then folder archives named after each prefix of the name. Archive indexes
 * are parsed once, merged with their numbered patch files, and cached process-wide under
 * g_cache_mutex together with names already searched in vain; FlushArchiveCaches clears these
 * caches and the folder listings.
 */
#include "files/pack_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/encoding.h"
#include "files/os_path.h"

namespace kavelin {

namespace {

// The main path has its own mutex so GetMainArchivePath can be called while g_cache_mutex is held,
// as OpenArchived does; SetMainArchivePath releases it before taking g_cache_mutex, so the two are
// never taken in the opposite order.
std::mutex g_archive_path_mutex;
std::string g_main_archive_path;

// One process-wide lock for the index cache, the missing-name cache and all index loading: the
// script thread and the image loader thread open game files at the same time.
std::mutex g_cache_mutex;
// Only successful loads are stored, so a failed archive is tried again on the next lookup; two
// spellings of one file are cached separately.
std::unordered_map<std::string, std::shared_ptr<const CArchiveIndex>> g_index_cache;  // by path as requested
std::unordered_set<std::string> g_missing_names;  // searched through folder archives without success
// Set when the main index fails to load; cleared by SetMainArchivePath and FlushArchiveCaches.
bool g_main_unusable = false;

class CFileSource final : public IArchiveSource {
 public:
  explicit CFileSource(CFile& file) : file_(file), size_(file.GetSize()) {}
  std::uint64_t Size() override { return size_ < 0 ? 0 : static_cast<std::uint64_t>(size_); }
  bool ReadAt(std::uint64_t position, void* buffer, std::size_t count) override {
    if (position > Size() || count > Size() - position) return true;
    if (file_.Seek(static_cast<std::int64_t>(position), 0) != 0) return true;
    return file_.Read(buffer, count) != count;
  }

 private:
  CFile& file_;
  std::int64_t size_;
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The patch paths path.000 .. path.999 that exist, in increasing order, found in one (cached) listing
// of the archive's folder instead of a thousand failed opens. Letters match with ASCII case folded, as
// loose files are opened.
std::vector<std::string> FindPatchPaths(const std::string& path) {
  std::vector<std::string> patches;
  std::string os_path;
  if (ToOsPath(path, GetPathEncoding(), os_path) || os_path.empty()) return patches;
  const std::size_t slash = os_path.rfind('/');
  // For data/main.pfs the folder is data and the base main.pfs; /main.pfs lists "/" and a bare
  // name lists ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : os_path.substr(0, slash);
  const std::string base = slash == std::string::npos ? os_path : os_path.substr(slash + 1);
  auto names = ListFolder(folder);
  std::string resolved;
  // When the folder itself is spelled in the wrong case, its folded match is listed instead.
  if (!names && !ResolvePathCase(folder, resolved)) names = ListFolder(resolved);
  if (!names) return patches;
  std::array<bool, 1000> found{};
  for (const std::string& name : *names) {
    // Only names made of the base, a dot and three more characters pass: for main.pfs, length 12
    // with the dot at index 8.
    if (name.size() != base.size() + 4 || name[base.size()] != '.') continue;
    int number = 0;
    bool digits = true;
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
      digits = digits && name[i] >= '0' && name[i] <= '9';
      // A non-digit gives a meaningless number, but digits is then false and the name is skipped;
      // three digits keep the number within 0 to 999.
      number = number * 10 + (name[i] - '0');
    }
    if (!digits) continue;
    bool same = true;
    for (std::size_t i = 0; i < base.size() && same; ++i) same = FoldAscii(name[i]) == FoldAscii(base[i]);
    if (same) found[number] = true;
  }
  // Ascending order matters: each later patch overwrites earlier entries of the same name in
  // LoadIndexLocked.
  for (int n = 0; n < 1000; ++n) {
    if (!found[n]) continue;
    const char suffix[] = {'.', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                           static_cast<char>('0' + n % 10), '\0'};
    // The suffix is added to the engine path as given, so patch 7 of main.pfs is main.pfs.007.
    patches.push_back(path + suffix);
  }
  return patches;
}

// The caller holds g_cache_mutex.
std::shared_ptr<const CArchiveIndex> LoadIndexLocked(const std::string& path, bool patch, std::string* error) {
  // A cached index is returned whatever the patch flag, so the first load decides whether patches
  // were merged.
  const auto cached = g_index_cache.find(path);
  if (cached != g_index_cache.end()) return cached->second;
  CFile file;
  if (path.empty() || file.Open(path)) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  auto index = std::make_shared<CArchiveIndex>();
  CFileSource source(file);
  std::string why;
  if (ParseArchive(source, path, *index, why)) {
    if (error) *error = path + ": " + why;
    return nullptr;
  }
  file.Close();
  // Patches are loaded with patch set, so a patch never looks for patches of its own such as
  // main.pfs.000.000.
  if (!patch) {
    for (const std::string& patch_path : FindPatchPaths(path)) {
      std::string patch_error;
      const auto patch_index = LoadIndexLocked(patch_path, true, &patch_error);
      if (!patch_index) {
        // The engine goes on without an unusable patch; the archive tool reports it.
        if (error && error->empty()) *error = patch_error;
        continue;
      }
      // A patched entry keeps the patch's archive path, offset and key, so its bytes are read from
      // the patch file.
      for (const auto& [name, info] : patch_index->entries) index->entries.insert_or_assign(name, info);
    }
  }
  g_index_cache.emplace(path, index);
  return index;
}

std::shared_ptr<const CArchiveIndex> CachedIndexLocked(const std::string& path) {
  const auto it = g_index_cache.find(path);
  return it == g_index_cache.end() ? nullptr : it->second;
}

const CFileInfo* FindEntry(const std::shared_ptr<const CArchiveIndex>& index, const std::string& name) {
  if (!index) return nullptr;
  const auto it = index->entries.find(name);
  return it == index->entries.end() ? nullptr : &it->second;
}

}  // namespace

std::shared_ptr<CFile> CPackFile::Clone(bool copy_state) const {
  auto copy = std::make_shared<CPackFile>();
  if (copy_state) CopyStateTo(*copy);
  return copy;
}

void CPackFile::CopyStateTo(CPackFile& other) const {
  CFile::CopyStateTo(other);
  other.archived_ = archived_;
  other.raw_read_ = raw_read_;
  other.info_ = info_;
}

bool CPackFile::Open(const std::string& name) {
  Close();
  std::string normalized = name;
  // Archive entry names use backslashes, so slashes are turned into them before any lookup.
  std::replace(normalized.begin(), normalized.end(), '/', '\\');
  // A loose file wins over every archive; its info_ gets an empty archive path, offset 0 and the
  // file's size.
  if (!CFile::Open(normalized)) {
    const std::int64_t size = CFile::GetSize();
    info_ = CFileInfo{};
    info_.size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    return false;
  }
  return OpenArchived(normalized);
}

bool CPackFile::OpenEntry(const std::string& name, const CFileInfo& info) {
  if (CFile::Open(info.archive_path)) return true;
  // On a failed seek the archive is closed again and archived_ stays false, so nothing is left
  // half open.
  if (CFile::Seek(static_cast<std::int64_t>(info.offset), 0) != 0) {
    CFile::Close();
    return true;
  }
  archived_ = true;
  info_ = info;
  name_ = name;
  return false;
}

bool CPackFile::OpenArchived(const std::string& name) {
  std::lock_guard lock(g_cache_mutex);
  const std::string main_path = GetMainArchivePath();
  // The main archive is searched first, so its entries, patches included, win over folder
  // archives; once it has failed it is skipped until the flag is cleared.
  if (!main_path.empty() && !g_main_unusable) {
    const auto main_index = LoadIndexLocked(main_path, false, nullptr);
    // The path stays for the boot-failure report; the flag lets later opens skip the archive.
    if (!main_index) g_main_unusable = true;
    if (const CFileInfo* info = FindEntry(main_index, name)) return OpenEntry(name, *info);
  }

  // Separator positions, stepping over multibyte characters (a trail byte 0x5C is no separator).
  std::vector<std::size_t> separators;
  for (const char *p = name.data(), *end = name.data() + name.size(); p < end;) {
    const std::size_t n = CharLength(encoding_, p, end);
    if (n == 1 && *p == '\\') separators.push_back(static_cast<std::size_t>(p - name.data()));
    p += n;
  }
  // A name without a separator can only be found in the main archive.
  if (separators.empty()) return true;
  // Names already searched in vain skip the folder archives until FlushArchiveCaches.
  if (g_missing_names.count(name)) return true;

  // Folder archives: for image\bg\01.png, "image" (or "image.pfs") holding bg\01.png, then
  // "image\bg" (or "image\bg.pfs") holding 01.png. Already loaded archives are tried first.
  for (int pass = 0; pass < 2; ++pass) {
    // Prefixes run shortest first: for image\bg\01.png, pass 0 looks for cached image, image.pfs,
    // image\bg and image\bg.pfs, and only pass 1 opens files, so an unloaded shorter archive never
    // shadows a loaded longer one.
    for (const std::size_t at : separators) {
      const std::string folder = name.substr(0, at);
      const std::string rest = name.substr(at + 1);
      std::shared_ptr<const CArchiveIndex> index;
      if (pass == 0) {
        index = CachedIndexLocked(folder);
        if (!index) index = CachedIndexLocked(folder + ".pfs");
      } else {
        index = LoadIndexLocked(folder, false, nullptr);
        if (!index) index = LoadIndexLocked(folder + ".pfs", false, nullptr);
      }
      if (const CFileInfo* info = FindEntry(index, rest)) return OpenEntry(name, *info);
    }
  }
  g_missing_names.insert(name);
  return true;
}

std::size_t CPackFile::Read(void* buffer, std::size_t count) {
  if (!archived_) return CFile::Read(buffer, count);
  const std::int64_t position = Tell();
  if (position < 0 || count == 0) return 0;
  const auto left = static_cast<std::uint64_t>(static_cast<std::uint64_t>(info_.size) - position);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  const std::size_t got = CFile::Read(buffer, want);
  // Positions are relative to the entry, matching WriteArchive, which scrambles each entry with
  // the key index counted from its first byte; raw_read_ leaves the bytes as stored.
  if (info_.key && !raw_read_) {
    ScrambleArchiveBytes(*info_.key, static_cast<std::uint64_t>(position), static_cast<std::uint8_t*>(buffer), got);
  }
  return got;
}

int CPackFile::Seek(std::int64_t offset, int origin) {
  if (!archived_) return CFile::Seek(offset, origin);
  const auto start = static_cast<std::int64_t>(info_.offset);
  const auto size = static_cast<std::int64_t>(info_.size);
  if (origin == 0 || origin == 2) {
    // Origins 0 and 2 count from the entry's start and end: with size 100, offset -10 from the end
    // seeks to start + 90; a target outside 0 to size fails with -1.
    const std::int64_t target = origin == 0 ? offset : size + offset;
    if (target < 0 || target > size) return -1;
    return CFile::Seek(start + target, 0);
  }
  if (origin != 1) return -1;
  const std::int64_t here = CFile::Tell();
  if (here < 0) return -1;
  const std::int64_t target = here + offset;
  // Unlike the absolute origins, a relative seek out of the entry returns 0 without moving.
  if (target < start || target > start + size) return 0;  // out of the entry: nothing moves
  return CFile::Seek(target, 0);
}

std::int64_t CPackFile::Tell() {
  if (!archived_) return CFile::Tell();
  const std::int64_t here = CFile::Tell();
  if (here < 0) return -1;
  const std::int64_t position = here - static_cast<std::int64_t>(info_.offset);
  // A file position outside the entry gives -1.
  return position < 0 || position > static_cast<std::int64_t>(info_.size) ? -1 : position;
}

std::int64_t CPackFile::GetSize() {
  if (!archived_) return CFile::GetSize();
  return IsOpen() ? static_cast<std::int64_t>(info_.size) : -1;
}

int CPackFile::Close() {
  archived_ = false;
  info_ = CFileInfo{};
  return CFile::Close();
}

std::string CPackFile::GetArchivePath() const { return archived_ ? info_.archive_path : std::string(); }

// Names come from the index with patches merged and are sorted; on failure names is left
// untouched.
bool CPackFile::ListEntries(const std::string& archive_path, std::vector<std::string>& names) {
  const auto index = LoadIndex(archive_path, false);
  if (!index) return true;
  names.clear();
  names.reserve(index->entries.size());
  for (const auto& entry : index->entries) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return false;
}

std::shared_ptr<const CArchiveIndex> CPackFile::LoadIndex(const std::string& archive_path, bool patch) {
  return LoadArchiveIndex(archive_path, patch);
}

std::shared_ptr<const CArchiveIndex> LoadArchiveIndex(const std::string& archive_path, bool patch, std::string* error) {
  std::lock_guard lock(g_cache_mutex);
  return LoadIndexLocked(archive_path, patch, error);
}

void SetMainArchivePath(const std::string& path) {
  {
    std::lock_guard lock(g_archive_path_mutex);
    g_main_archive_path = path;
  }
  std::lock_guard lock(g_cache_mutex);
  // Clearing the flag lets the new path be tried; cached indexes and missing names are kept.
  g_main_unusable = false;
}

std::string GetMainArchivePath() {
  std::lock_guard lock(g_archive_path_mutex);
  return g_main_archive_path;
}

bool IsMainArchiveUnusable() {
  std::lock_guard lock(g_cache_mutex);
  return g_main_unusable;
}

void FlushArchiveCaches() {
  {
    std::lock_guard lock(g_cache_mutex);
    g_index_cache.clear();
    g_missing_names.clear();
    g_main_unusable = false;
  }
  // Called after g_cache_mutex is released; FlushFolderListings takes its own mutex.
  FlushFolderListings();
}

}  // namespace kavelin
