#include "files/pack_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/sha1.h"

namespace kavelin {

namespace {

std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendString(std::vector<std::uint8_t>& out, std::string_view s) {
  AppendU32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// A bounded cursor over the index block. Every count and length is checked against the bytes left
// before anything is allocated, so a corrupt count cannot loop or allocate gigabytes.
class CIndexCursor {
 public:
  CIndexCursor(const std::uint8_t* data, std::size_t end) : data_(data), end_(end) {}

  std::size_t Left() const { return end_ - pos_; }
  std::size_t Position() const { return pos_; }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return true;
    v = LoadU32(data_ + pos_);
    pos_ += 4;
    return false;
  }
  bool Skip(std::size_t n) {
    if (Left() < n) return true;
    pos_ += n;
    return false;
  }
  bool String(std::string& s) {
    std::uint32_t n = 0;
    if (U32(n) || Left() < n) return true;
    s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return false;
  }
  // A member table of form 1: u32 count, then (id, offset) pairs; they are not needed because the
  // members are read in write order.
  bool SkipTable() {
    std::uint32_t n = 0;
    if (U32(n) || n > Left() / 8) return true;
    pos_ += std::size_t{n} * 8;
    return false;
  }
  void MoveTo(std::size_t pos) { pos_ = pos; }

 private:
  const std::uint8_t* data_;
  std::size_t end_;
  std::size_t pos_ = 0;
};

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return true;
}

}  // namespace

bool DecodeIndexBlock(int version, std::vector<std::uint8_t>& block, const std::string& path, CArchiveIndex& out,
                      std::string& error) {
  if (ArchiveVersionXorsIndex(version)) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= kArchiveIndexXorTable[i % kArchiveKeySize];
  }
  if (ArchiveVersionScrambles(version)) {
    out.key = std::make_shared<const CArchiveKey>(
        Sha1(std::string_view(reinterpret_cast<const char*>(block.data()), block.size())));
  }
  const bool form1 = version <= 5;
  std::size_t end = block.size();
  if (!form1) {
    // Form 0: the values, then the scope index, then the u32 offset of that index. The index tables
    // are not needed: the map and each entry's members are read in the order they were written.
    if (end < 4) return Fail(error, "index block too short");
    const std::uint32_t index_at = LoadU32(block.data() + end - 4);
    if (index_at > end - 4) return Fail(error, "index block: scope index offset beyond the block");
    // The scope tables are checked even though the values are read in order: a stream whose tables
    // cannot be right is corrupt.
    CIndexCursor tables(block.data(), end - 4);
    tables.MoveTo(index_at);
    std::uint32_t scopes = 0;
    if (tables.U32(scopes) || scopes > tables.Left() / 8) return Fail(error, "index block: bad scope count");
    for (std::uint32_t s = 0; s < scopes; ++s) {
      std::uint32_t start = 0, members = 0;
      if (tables.U32(start) || tables.U32(members) || start > index_at || members > tables.Left() / 8) {
        return Fail(error, "index block: bad scope table");
      }
      tables.Skip(std::size_t{members} * 8);
    }
    end = index_at;
  }
  CIndexCursor cursor(block.data(), end);
  if (form1 && cursor.SkipTable()) return Fail(error, "index block: truncated root member table");

  std::uint32_t count = 0;
  if (cursor.U32(count)) return Fail(error, "index block: missing entry count");
  // Smallest encoding of one entry: name length, then (offset, size) in version 1; the record's path
  // length, offset and size in form 0; plus its object length and empty member table in form 1.
  const std::size_t min_entry = version == 1 ? 12 : form1 ? 24 : 16;
  if (count > cursor.Left() / min_entry) return Fail(error, "index block: entry count larger than the block");
  out.entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name;
    std::string stored_path;  // ignored: the entry lies in the archive being loaded
    std::uint32_t offset = 0, size = 0;
    if (cursor.String(name)) return Fail(error, "index block: truncated entry name");
    if (version == 1) {
      if (cursor.U32(offset) || cursor.U32(size)) return Fail(error, "index block: truncated entry");
    } else if (form1) {
      std::uint32_t length = 0;
      if (cursor.U32(length) || length > cursor.Left()) return Fail(error, "index block: bad entry object length");
      const std::size_t object_end = cursor.Position() + length;
      if (cursor.SkipTable() || cursor.String(stored_path) || cursor.U32(offset) || cursor.U32(size) ||
          cursor.Position() > object_end) {
        return Fail(error, "index block: truncated entry object");
      }
      cursor.MoveTo(object_end);
    } else {
      if (cursor.String(stored_path) || cursor.U32(offset) || cursor.U32(size)) {
        return Fail(error, "index block: truncated entry");
      }
    }
    out.entries.insert_or_assign(std::move(name), CFileInfo{path, offset, size, out.key});
  }
  return false;
}

bool ParseArchive(IArchiveSource& source, const std::string& path, CArchiveIndex& out, std::string& error) {
  out = CArchiveIndex{};
  out.path = path;
  const std::uint64_t size = source.Size();
  std::uint8_t bytes[4];
  if (size < 2 || source.ReadAt(0, bytes, 2)) return Fail(error, "not a pack archive (too short)");
  std::uint64_t base = 0;
  if (bytes[0] == 'M') {
    // An executable with the archive appended: the base is at position 28, or in the last 4 bytes.
    if (bytes[1] != 'Z') return Fail(error, "not a pack archive");
    if (size < 32 || source.ReadAt(28, bytes, 4)) return Fail(error, "executable too short for an archive base");
    base = LoadU32(bytes);
    if (base == 0) {
      if (source.ReadAt(size - 4, bytes, 4)) return Fail(error, "cannot read the archive base");
      base = LoadU32(bytes);
    }
  }
  std::uint8_t header[kArchiveHeaderSize];
  if (base > size || size - base < kArchiveHeaderSize || source.ReadAt(base, header, kArchiveHeaderSize)) {
    return Fail(error, "not a pack archive (no header)");
  }
  if (header[0] != 'p' || header[1] != 'f' || header[2] < '0' || header[2] > '9') {
    return Fail(error, "not a pack archive (bad magic)");
  }
  out.version = header[2] - '0';
  out.base = base;
  const std::uint32_t value = LoadU32(header + 3);
  const std::uint64_t left = size - base - kArchiveHeaderSize;

  if (out.version == 0) {
    if (value > left / kVersion0RecordSize) return Fail(error, "entry count larger than the file");
    std::vector<std::uint8_t> records(std::size_t{value} * kVersion0RecordSize);
    if (source.ReadAt(base + kArchiveHeaderSize, records.data(), records.size())) {
      return Fail(error, "truncated index");
    }
    out.entries.reserve(value);
    for (std::uint32_t i = 0; i < value; ++i) {
      const std::uint8_t* record = records.data() + std::size_t{i} * kVersion0RecordSize;
      // A name that fills all 260 bytes without a NUL is taken whole.
      const char* name = reinterpret_cast<const char*>(record);
      const std::size_t length = strnlen(name, kVersion0NameSize);
      out.entries.insert_or_assign(
          std::string(name, length),
          CFileInfo{path, base + LoadU32(record + kVersion0NameSize), LoadU32(record + kVersion0NameSize + 4), nullptr});
    }
    return false;
  }

  if (value > left) return Fail(error, "index length beyond the end of the file");
  std::vector<std::uint8_t> block(value);
  if (source.ReadAt(base + kArchiveHeaderSize, block.data(), block.size())) return Fail(error, "truncated index");
  return DecodeIndexBlock(out.version, block, path, out, error);
}

std::vector<std::uint8_t> EncodeIndexBlock(int version, const std::vector<CIndexRecord>& records) {
  // The map is the root's member 1; a record's members are its path (always empty: readers replace it),
  // offset and size, with ids 1, 2 and 3.
  std::vector<std::uint8_t> out;
  const auto count = static_cast<std::uint32_t>(records.size());
  if (version <= 5) {
    AppendU32(out, 1);
    AppendU32(out, 1);
    AppendU32(out, 12);  // the map follows the root table
    AppendU32(out, count);
    for (const CIndexRecord& r : records) {
      AppendString(out, r.name);
      if (version == 1) {
        AppendU32(out, r.offset);
        AppendU32(out, r.size);
        continue;
      }
      // u32 length, table of 3 members (offsets relative to the object's start), then the members.
      AppendU32(out, 40);
      AppendU32(out, 3);
      AppendU32(out, 1);
      AppendU32(out, 32);
      AppendU32(out, 2);
      AppendU32(out, 36);
      AppendU32(out, 3);
      AppendU32(out, 40);
      AppendString(out, "");
      AppendU32(out, r.offset);
      AppendU32(out, r.size);
    }
    return out;
  }
  std::vector<std::uint32_t> starts;
  starts.reserve(records.size());
  AppendU32(out, count);
  for (const CIndexRecord& r : records) {
    AppendString(out, r.name);
    starts.push_back(static_cast<std::uint32_t>(out.size()));
    AppendString(out, "");
    AppendU32(out, r.offset);
    AppendU32(out, r.size);
  }
  const auto index_at = static_cast<std::uint32_t>(out.size());
  AppendU32(out, count + 1);  // one scope per record, closed in order, then the root
  for (const std::uint32_t start : starts) {
    AppendU32(out, start);
    AppendU32(out, 3);
    for (std::uint32_t id = 1; id <= 3; ++id) {
      AppendU32(out, id);
      AppendU32(out, start + (id - 1) * 4);
    }
  }
  AppendU32(out, 0);
  AppendU32(out, 1);
  AppendU32(out, 1);
  AppendU32(out, 0);
  AppendU32(out, index_at);
  return out;
}

void ScrambleArchiveBytes(const CArchiveKey& key, std::uint64_t position, std::uint8_t* data, std::size_t count) {
  // Three copies of the key let any 40-byte run (a multiple of both 8 and 20) start at any key index,
  // so the bulk is XOR-ed a machine word at a time.
  std::uint8_t repeated[3 * kArchiveKeySize];
  for (std::size_t i = 0; i < sizeof repeated; ++i) repeated[i] = key[i % kArchiveKeySize];
  const std::uint8_t* k = repeated + position % kArchiveKeySize;
  while (count >= 40) {
    for (std::size_t w = 0; w < 40; w += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, data + w, 8);
      std::memcpy(&b, k + w, 8);
      a ^= b;
      std::memcpy(data + w, &a, 8);
    }
    data += 40;
    count -= 40;
  }
  for (std::size_t i = 0; i < count; ++i) data[i] ^= k[i];
}

bool WriteArchive(const std::string& os_path, int version, std::vector<CArchiveInput> inputs, std::string& error) {
  namespace fs = std::filesystem;
  if (version < 0 || version > 9) return Fail(error, "version must be 0 to 9");
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<CIndexRecord> records;
  records.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& name = inputs[i].name;
    if (i > 0 && inputs[i - 1].name == name) return Fail(error, "duplicate entry name: " + name);
    if (name.empty() || name.find('\0') != std::string::npos) return Fail(error, "invalid entry name");
    if (version == 0 && name.size() >= kVersion0NameSize) return Fail(error, "name too long for version 0: " + name);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(inputs[i].os_path, ec);
    if (ec) return Fail(error, "cannot read " + inputs[i].os_path + ": " + ec.message());
    if (size > 0xFFFFFFFFu) return Fail(error, "file too large for an archive: " + inputs[i].os_path);
    records.push_back({name, 0, static_cast<std::uint32_t>(size)});
  }
  if (records.size() > 0xFFFFFFFFu / kVersion0RecordSize) return Fail(error, "too many files");

  // Offsets are fixed-width, so the index length does not depend on their values.
  const std::uint64_t index_size = version == 0 ? records.size() * kVersion0RecordSize
                                                : EncodeIndexBlock(version, records).size();
  std::uint64_t position = kArchiveHeaderSize + index_size;
  for (CIndexRecord& r : records) {
    if (position > 0xFFFFFFFFu) return Fail(error, "archive larger than 4 GiB");
    r.offset = static_cast<std::uint32_t>(position);
    position += r.size;
  }
  if (position > 0xFFFFFFFFull + 1) return Fail(error, "archive larger than 4 GiB");

  std::vector<std::uint8_t> head = {'p', 'f', static_cast<std::uint8_t>('0' + version)};
  CArchiveKey key{};
  if (version == 0) {
    AppendU32(head, static_cast<std::uint32_t>(records.size()));
    for (const CIndexRecord& r : records) {
      const std::size_t at = head.size();
      head.resize(at + kVersion0RecordSize, 0);
      std::memcpy(head.data() + at, r.name.data(), r.name.size());
      std::vector<std::uint8_t> tail;
      AppendU32(tail, r.offset);
      AppendU32(tail, r.size);
      std::memcpy(head.data() + at + kVersion0NameSize, tail.data(), 8);
    }
  } else {
    std::vector<std::uint8_t> block = EncodeIndexBlock(version, records);
    key = Sha1(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    if (ArchiveVersionXorsIndex(version)) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= kArchiveIndexXorTable[i % kArchiveKeySize];
    }
    AppendU32(head, static_cast<std::uint32_t>(block.size()));
    head.insert(head.end(), block.begin(), block.end());
  }

  std::FILE* out = std::fopen(os_path.c_str(), "wb");
  if (!out) return Fail(error, "cannot create " + os_path);
  bool failed = std::fwrite(head.data(), 1, head.size(), out) != head.size();
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t i = 0; i < inputs.size() && !failed; ++i) {
    std::FILE* in = std::fopen(inputs[i].os_path.c_str(), "rb");
    if (!in) {
      failed = true;
      error = "cannot read " + inputs[i].os_path;
      break;
    }
    std::uint64_t done = 0;
    while (done < records[i].size) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), records[i].size - done));
      if (std::fread(buffer.data(), 1, want, in) != want) {
        failed = true;
        error = inputs[i].os_path + " changed while it was packed";
        break;
      }
      if (ArchiveVersionScrambles(version)) ScrambleArchiveBytes(key, done, buffer.data(), want);
      if (std::fwrite(buffer.data(), 1, want, out) != want) {
        failed = true;
        break;
      }
      done += want;
    }
    std::fclose(in);
  }
  if (std::fclose(out) != 0) failed = true;
  if (failed) {
    std::remove(os_path.c_str());
    if (error.empty()) error = "cannot write " + os_path;
    return true;
  }
  return false;
}

}  // namespace kavelin
