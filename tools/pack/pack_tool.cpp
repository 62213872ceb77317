// kavelin-pack: lists, extracts, prints and creates pack archives with the engine's own archive code.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "files/pack_archive.h"
#include "files/pack_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelin;

constexpr char kUsage[] =
    "usage: kavelin-pack list ARCHIVE\n"
    "       kavelin-pack extract ARCHIVE DIR\n"
    "       kavelin-pack cat ARCHIVE NAME\n"
    "       kavelin-pack create ARCHIVE DIR [-version N]   (N = 0..9, default 8)\n";

// Always returns 1, so callers can return Error(...) as the exit status.
int Error(const std::string& message) {
  std::cerr << "kavelin-pack: " << message << "\n";
  return 1;
}

// The merged index of the archive and its patches; a missing or malformed archive or patch is an error here,
// although the engine would go on without an unusable patch.
std::shared_ptr<const CArchiveIndex> LoadOrReport(const std::string& archive) {
  std::string error;
  auto index = LoadArchiveIndex(archive, false, &error);
  // A non-empty error fails the command even when an index came back, so a patch the engine would
  // skip is reported here.
  if (!index || !error.empty()) {
    Error(error.empty() ? "cannot read " + archive : error);
    return nullptr;
  }
  return index;
}

// Sorting makes listing and extraction order independent of the index's own order.
std::vector<std::string> SortedNames(const CArchiveIndex& index) {
  std::vector<std::string> names;
  names.reserve(index.entries.size());
  for (const auto& entry : index.entries) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

// ConvertEncoding returns true on failure, so a successful conversion to UTF-16LE counts as valid
// UTF-8. Pure ASCII names therefore pass as UTF-8.
bool IsUtf8(const std::string& s) {
  std::string out;
  return !ConvertEncoding("UTF-8", "UTF-16LE", s, out);
}

// The relative POSIX path for a stored name: backslashes become folders; a name that is not UTF-8 is
// taken as Shift_JIS (whose trail bytes may equal a backslash) and converted. Names that would leave the
// target folder ("..", absolute, empty components) are refused.
bool EntryPath(const std::string& name, fs::path& out) {
  const int encoding = IsUtf8(name) ? kEncodingUtf8 : kEncodingShiftJis;
  // Starts with one empty part, and each backslash opens a new one. For example, "a\b.txt" gives
  // {"a", "b.txt"}, while "\a", "a\" or "a\\b" leave an empty part, which is refused below.
  std::vector<std::string> parts(1);
  for (const char *p = name.data(), *end = name.data() + name.size(); p < end;) {
    const std::size_t n = CharLength(encoding, p, end);
    if (n == 1 && *p == '\\') {
      parts.emplace_back();
    } else {
      parts.back().append(p, n);
    }
    p += n;
  }
  out.clear();
  for (std::string& part : parts) {
    // A '/' inside a part would add folder levels the archive does not show.
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos) {
      return true;
    }
    // Conversion happens per component, after splitting, so Shift_JIS trail bytes equal to a
    // backslash cannot be taken as separators.
    if (encoding != kEncodingUtf8) {
      std::string converted;
      if (ConvertEncoding("CP932", "UTF-8", part, converted)) return true;
      part = converted;
    }
    out /= part;
  }
  return false;
}

// Copies one entry, descrambled, to out. True on failure.
bool CopyEntry(const std::string& name, const CFileInfo& info, std::ostream& out, std::string& error) {
  CPackFile file;
  if (file.OpenEntry(name, info)) {
    error = "cannot open the archive holding " + name;
    return true;
  }
  // Copies in 64 KiB chunks.
  std::vector<char> buffer(1 << 16);
  std::uint64_t done = 0;
  // A Read of 0 before info.size bytes have been copied ends the loop early, and the size check
  // below reports the shortfall.
  while (done < info.size) {
    const std::size_t got = file.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    out.write(buffer.data(), static_cast<std::streamsize>(got));
    done += got;
  }
  if (done != info.size) {
    error = "entry " + name + " extends past the end of its archive";
    return true;
  }
  if (!out) {
    error = "cannot write " + name;
    return true;
  }
  return false;
}

int List(const std::string& archive) {
  const auto index = LoadOrReport(archive);
  if (!index) return 1;
  for (const std::string& name : SortedNames(*index)) {
    std::cout << index->entries.at(name).size << '\t' << name << '\n';
  }
  // flush() returns the stream, whose state tells whether any write failed.
  return std::cout.flush() ? 0 : Error("cannot write the listing");
}

int Extract(const std::string& archive, const std::string& dir) {
  const auto index = LoadOrReport(archive);
  if (!index) return 1;
  for (const std::string& name : SortedNames(*index)) {
    fs::path relative;
    // One refused name stops the whole extraction, and entries already written stay on disk.
    if (EntryPath(name, relative)) return Error("refusing unsafe entry name: " + name);
    const fs::path target = fs::path(dir) / relative;
    std::error_code ec;
    // The error is ignored here; a folder that could not be made shows up as the open failing on
    // the next line.
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return Error("cannot create " + target.string());
    std::string error;
    if (CopyEntry(name, index->entries.at(name), out, error)) return Error(error);
    out.close();
    if (!out) return Error("cannot write " + target.string());
  }
  return 0;
}

int Cat(const std::string& archive, std::string name) {
  const auto index = LoadOrReport(archive);
  if (!index) return 1;
  // Stored names use backslashes. The name is tried as given (UTF-8) first, then converted to
  // Shift_JIS for archives that store names that way.
  std::replace(name.begin(), name.end(), '/', '\\');
  auto it = index->entries.find(name);
  if (it == index->entries.end()) it = index->entries.find(Utf8ToShiftJis(name));
  if (it == index->entries.end()) return Error("no entry " + name + " in " + archive);
  std::string error;
  if (CopyEntry(it->first, it->second, std::cout, error)) return Error(error);
  return std::cout.flush() ? 0 : Error("cannot write to standard output");
}

int Create(const std::string& archive, const std::string& dir, int version) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Error("not a folder: " + dir);
  // An absolute path lets the equivalence test below recognise the archive while walking dir.
  const fs::path output = fs::absolute(archive, ec);
  std::vector<CArchiveInput> inputs;
  // ec is shared by the iterator and the tests inside the loop, and any error set there ends the
  // walk and is reported after it.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // exists() is checked first because, when the archive does not exist yet, equivalent() would
    // set the shared ec and end the walk with an error.
    if (fs::exists(output) && fs::equivalent(it->path(), output, ec)) continue;  // the archive being replaced
    // Names are relative to dir with backslash separators; for example, dir/img/a.png is stored as
    // "img\a.png".
    std::string name = it->path().lexically_relative(dir).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    inputs.push_back({name, it->path().string()});
  }
  if (ec) return Error("cannot list " + dir + ": " + ec.message());
  std::string error;
  if (WriteArchive(archive, version, std::move(inputs), error)) return Error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Command-line paths are taken as UTF-8.
  SetPathEncoding(kEncodingUtf8);
  std::vector<std::string> args(argv + 1, argv + argc);
  int version = kDefaultArchiveVersion;
  // "-version N" may stand anywhere, and only its first occurrence is removed. For example,
  // "create out.pak dir -version 5" becomes {create, out.pak, dir} with version 5. A second
  // -version stays and breaks the argument count.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "-version") continue;
    // Exactly one digit is accepted, so "10" or "x" is rejected.
    if (i + 1 >= args.size() || args[i + 1].size() != 1 || args[i + 1][0] < '0' || args[i + 1][0] > '9') {
      return Error("-version takes a digit 0 to 9");
    }
    version = args[i + 1][0] - '0';
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    break;
  }
  const std::string command = args.empty() ? "" : args[0];
  if (command == "list" && args.size() == 2) return List(args[1]);
  if (command == "extract" && args.size() == 3) return Extract(args[1], args[2]);
  if (command == "cat" && args.size() == 3) return Cat(args[1], args[2]);
  if (command == "create" && args.size() == 3) return Create(args[1], args[2], version);
  // An unknown command or a wrong argument count prints the usage and exits with 1.
  std::cerr << kUsage;
  return 1;
}
