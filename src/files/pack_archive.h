// The pack archive format: header, the index of every version (0-9), the index XOR table, entry
// descrambling, and the writer the archive tool uses. Cache-free; the caches live in pack_file.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavelin {

// Index blocks of versions 3, 5, 7 and 9 are XOR-ed with this table (byte i with entry i mod 20).
// It is part of the file format: the reader and the archive tool must use the same bytes.
inline constexpr std::array<std::uint8_t, 20> kArchiveIndexXorTable = {
    0x4B, 0x61, 0x76, 0x65, 0x6C, 0x69, 0x6E, 0x9E, 0x21, 0xD3, 0x5A, 0x0F, 0xC4, 0x72, 0xB8, 0x13, 0xE6, 0x8D, 0x39, 0xA7};

inline constexpr std::size_t kArchiveKeySize = 20;
inline constexpr std::size_t kArchiveHeaderSize = 7;        // "pf", version digit, u32 count or length
inline constexpr std::size_t kVersion0RecordSize = 268;     // 260-byte name, u32 offset, u32 size
inline constexpr std::size_t kVersion0NameSize = 260;
inline constexpr int kDefaultArchiveVersion = 8;

// The 20-byte key of a scrambled archive: SHA-1 of its index block (after the XOR step).
using CArchiveKey = std::array<std::uint8_t, kArchiveKeySize>;

inline bool ArchiveVersionXorsIndex(int version) { return version == 3 || version == 5 || version == 7 || version == 9; }
inline bool ArchiveVersionScrambles(int version) { return version == 4 || version == 5 || version == 8 || version == 9; }

// Where an entry's bytes lie. For a loose file the archive path is empty, the offset 0 and the size the file's.
struct CFileInfo {
  std::string archive_path;   // the archive file that really holds the entry (a patch for patched entries)
  std::uint64_t offset = 0;   // absolute position of the first byte in that file
  std::uint64_t size = 0;
  std::shared_ptr<const CArchiveKey> key;  // the holding archive's key; null when its data is not scrambled
};

// The index of one archive file, merged with its patches when it was loaded as a main or folder archive.
struct CArchiveIndex {
  std::string path;                     // as requested
  int version = 0;
  std::uint64_t base = 0;               // non-zero for an archive appended to an executable
  std::shared_ptr<const CArchiveKey> key;  // this file's own key; null when not scrambled
  std::unordered_map<std::string, CFileInfo> entries;  // exact, case-sensitive names with backslashes
};

// Random access to the bytes of an archive file (a file on disk, or memory for the fuzzer).
class IArchiveSource {
 public:
  virtual ~IArchiveSource() = default;
  virtual std::uint64_t Size() = 0;
  // Reads exactly count bytes at position; true on failure (including a short read).
  virtual bool ReadAt(std::uint64_t position, void* buffer, std::size_t count) = 0;
};

// Parses the header and index of one archive (no patches). Every entry is given path as its archive path.
// Returns true when the file is not an archive or its index is malformed; error then says why.
bool ParseArchive(IArchiveSource& source, const std::string& path, CArchiveIndex& out, std::string& error);

// Index blocks of versions 1-9 as stored (before any XOR). Decoding XORs the block in place where the
// version asks for it, and sets out.key for scrambling versions. True on a malformed block.
bool DecodeIndexBlock(int version, std::vector<std::uint8_t>& block, const std::string& path, CArchiveIndex& out,
                      std::string& error);

// One entry for EncodeIndexBlock / WriteArchive: name (backslash separators) and where its data will lie.
struct CIndexRecord {
  std::string name;
  std::uint32_t offset = 0;  // absolute (versions 1-9) or relative to the base (version 0)
  std::uint32_t size = 0;
};
// The index block of a version 1-9 archive, before the XOR step; records must be sorted by name.
std::vector<std::uint8_t> EncodeIndexBlock(int version, const std::vector<CIndexRecord>& records);

// XORs data (bytes at entry positions position, position+1, ...) with key byte (position + i) mod 20.
void ScrambleArchiveBytes(const CArchiveKey& key, std::uint64_t position, std::uint8_t* data, std::size_t count);

// A file to pack: its stored name and its path on disk (a POSIX path).
struct CArchiveInput {
  std::string name;
  std::string os_path;
};
// Writes an archive of the given version at os_path, entries sorted by name, data scrambled for the
// scrambling versions. True on failure with error set.
bool WriteArchive(const std::string& os_path, int version, std::vector<CArchiveInput> inputs, std::string& error);

}  // namespace kavelin
