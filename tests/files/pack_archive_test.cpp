// The archive format itself: headers, executable prefixes, every index version, malformed input,
// the index block against the independent Python stream encoder, and scrambling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/sha1.h"
#include "files/pack_archive.h"
#include "temp_folder.h"

namespace kavelin {
namespace {

// An IArchiveSource over an in-memory string. ReadAt returns true for any range past the end, and
// compares count with the remaining size, so position + count can never overflow.
class CMemorySource final : public IArchiveSource {
 public:
  explicit CMemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  bool ReadAt(std::uint64_t position, void* buffer, std::size_t count) override {
    if (position > bytes_.size() || count > bytes_.size() - position) return true;
    std::memcpy(buffer, bytes_.data() + position, count);
    return false;
  }

 private:
  std::string bytes_;
};

// Little-endian encoding: U32(0x01020304) gives bytes 04 03 02 01.
std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// A version 0 archive built by hand: the header, then 268-byte records, then the data.
std::string Version0(const std::vector<std::pair<std::string, std::string>>& files) {
  // The 7-byte header is "pf", a version digit, and a 4-byte entry count.
  std::string out = "pf0" + U32(static_cast<std::uint32_t>(files.size()));
  // Each record is 260 name bytes plus a 4-byte offset and a 4-byte size, so with one file the
  // data starts at 7 + 268 = 275.
  std::uint32_t offset = static_cast<std::uint32_t>(7 + 268 * files.size());
  std::string data;
  for (const auto& [name, bytes] : files) {
    std::string record(260, '\0');
    // The name is truncated to 260 bytes; a 260-byte name fills the field with no NUL.
    record.replace(0, std::min<std::size_t>(name.size(), 260), name.substr(0, 260));
    out += record + U32(offset) + U32(static_cast<std::uint32_t>(bytes.size()));
    offset += static_cast<std::uint32_t>(bytes.size());
    data += bytes;
  }
  return out + data;
}

// ParseArchive returns true on failure and fills error; entries record "a.pfs" as their archive.
bool Parse(const std::string& bytes, CArchiveIndex& index, std::string& error) {
  CMemorySource source(bytes);
  return ParseArchive(source, "a.pfs", index, error);
}

TEST(PackArchiveTest, Version0RecordsIncludingANameWithoutTerminator) {
  const std::string long_name(260, 'n');  // fills the whole field, no NUL
  CArchiveIndex index;
  std::string error;
  ASSERT_FALSE(Parse(Version0({{"a\\b.txt", "hello"}, {long_name, "xy"}}), index, error)) << error;
  ASSERT_EQ(index.entries.size(), 2u);
  const CFileInfo& a = index.entries.at("a\\b.txt");
  // Two records put the data at 7 + 536 = 543, and the long name's data follows the 5 bytes of
  // "hello" at 548.
  EXPECT_EQ(a.offset, 7u + 2 * 268);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(a.archive_path, "a.pfs");
  // Version 0 has no scramble key.
  EXPECT_EQ(a.key, nullptr);
  EXPECT_EQ(index.entries.at(long_name).offset, 7u + 2 * 268 + 5);
}

TEST(PackArchiveTest, ExecutablePrefixFindsTheBaseAtPosition28OrAtTheEnd) {
  const std::string archive = Version0({{"x.txt", "data"}});
  std::string stub = "MZ" + std::string(200, '\x90');

  std::string at28 = stub + archive;
  // The stub is 202 bytes; its size is written at byte 28 inside the stub as the base.
  at28.replace(28, 4, U32(static_cast<std::uint32_t>(stub.size())));
  std::string at_end = stub + archive + U32(static_cast<std::uint32_t>(stub.size()));
  // Here byte 28 holds 0 and the base sits in the file's last 4 bytes instead.
  at_end.replace(28, 4, U32(0));

  for (const std::string& file : {at28, at_end}) {
    CArchiveIndex index;
    std::string error;
    ASSERT_FALSE(Parse(file, index, error)) << error;
    // Both layouts must find base 202, so the entry offset is 202 + 275 = 477.
    EXPECT_EQ(index.base, stub.size());
    // Version 0 offsets are relative to the base.
    EXPECT_EQ(index.entries.at("x.txt").offset, stub.size() + 7 + 268);
  }
}

TEST(PackArchiveTest, MalformedFilesAreRejectedWithAReason) {
  const std::string good_v0 = Version0({{"x", "1234"}});
  std::string index_v8;
  {
    test::CTempFolder folder;
    folder.Write("in/x", "1234");
    std::string error;
    // A real version 8 archive from the writer, used as the template for the corruptions below.
    ASSERT_FALSE(WriteArchive("v8.pfs", 8, {{"x", "in/x"}}, error)) << error;
    std::ifstream in("v8.pfs", std::ios::binary);
    index_v8.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string huge_count = good_v0;
  huge_count.replace(3, 4, U32(0xFFFFFFFFu));
  std::string huge_length = index_v8;
  // In version 8, bytes 3 to 6 hold the index block length.
  huge_length.replace(3, 4, U32(0xFFFFFFFFu));
  std::string map_count = index_v8;  // the entry count is the first value of a form-0 block
  map_count.replace(7, 4, U32(0xFFFFFFFFu));
  std::string bad_trailer = index_v8;
  // The block length is the file size minus the 4 data bytes and the 7-byte header.
  const std::uint32_t block = static_cast<std::uint32_t>(index_v8.size() - 4 - 7);  // block ends before "1234"
  // The block's last four bytes are overwritten with a value far beyond the file, which the case
  // expects to be rejected.
  bad_trailer.replace(7 + block - 4, 4, U32(0x7FFFFFFF));

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"M without Z", "MX" + std::string(40, '\0')},
      {"bad magic", "pg0" + U32(0)},
      {"version not a digit", "pfA" + U32(0)},
      {"header cut", "pf8\x01"},
      {"v0 count 0xFFFFFFFF", huge_count},
      {"v0 record cut short", good_v0.substr(0, 7 + 200)},
      {"v8 index length 0xFFFFFFFF", huge_length},
      {"v8 index cut short", index_v8.substr(0, 20)},
      {"v8 entry count 0xFFFFFFFF", map_count},
      {"v8 scope index offset outside", bad_trailer},
      {"MZ base beyond the file", std::string("MZ") + std::string(26, '\0') + U32(0x10000000) + "pf0"},
  };
  for (const auto& [what, bytes] : cases) {
    CArchiveIndex index;
    std::string error;
    EXPECT_TRUE(Parse(bytes, index, error)) << what;
    // Every rejection must also explain itself in error.
    EXPECT_FALSE(error.empty()) << what;
  }
  // Counts of 0xFFFFFFFF inside form-1 blocks, for the pair map and the record map.
  for (int version : {1, 2, 5}) {
    std::vector<std::uint8_t> block = EncodeIndexBlock(version, {{"x", 0, 4}});
    // In the form-1 layout the encoder test pins down, bytes 12 to 15 hold the entry count 1,
    // overwritten here with 0xFFFFFFFF.
    block[12] = block[13] = block[14] = block[15] = 0xFF;
    // The patch is made on the plain block and XORed afterwards, so the decoder sees the huge
    // count once it removes the XOR.
    if (ArchiveVersionXorsIndex(version)) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= kArchiveIndexXorTable[i % 20];
    }
    CArchiveIndex index;
    std::string error;
    EXPECT_TRUE(DecodeIndexBlock(version, block, "a.pfs", index, error)) << version;
  }
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Only backslash and quote are escaped; the names used here contain no other characters that
  // need escaping.
  for (char c : s) out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// The index block must be exactly the value stream an independent encoder produces: the map as root
// member 1, each record an object with the path (empty), offset and size as members 1, 2 and 3.
TEST(PackArchiveTest, IndexBlockEqualsTheIndependentStreamEncoder) {
  const std::vector<CIndexRecord> records = {{"a.txt", 100, 5}, {"dir\\b.png", 105, 0}, {"\xe3\x81\x82.ogg", 105, 77}};
  // The tree reads [[1, ["map", [[key, value], ...]]]]: the map as root member 1.
  std::string tree = "[[1, [\"map\", [";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CIndexRecord& r = records[i];
    tree += std::string(i ? ", " : "") + "[[\"str\", " + JsonString(r.name) + "], [\"obj\", [[1, [\"str\", \"\"]], [2, [\"u32\", " +
            std::to_string(r.offset) + "]], [3, [\"u32\", " + std::to_string(r.size) + "]]]]]";
  }
  tree += "]]]]";
  test::CTempFolder folder;
  folder.Write("tree.json", tree);
  for (int form = 0; form <= 1; ++form) {
    const std::string command = "python3 " KAVELIN_SOURCE_DIR "/tests/persist/stream_oracle.py encode --form " +
                                std::to_string(form) + " < tree.json > block.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("block.bin", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    // Form 1 must match versions 2 to 5 and form 0 versions 6 to 9; version 1 is checked by hand
    // below.
    for (int version : form == 1 ? std::vector<int>{2, 3, 4, 5} : std::vector<int>{6, 7, 8, 9}) {
      const std::vector<std::uint8_t> block = EncodeIndexBlock(version, records);
      EXPECT_EQ(std::string(block.begin(), block.end()), expected) << "version " << version;
    }
  }
  // Version 1 maps a name to two plain values, which the oracle has no type for.
  const std::vector<std::uint8_t> v1 = EncodeIndexBlock(1, {{"ab", 7, 9}});
  // For the one record "ab" with offset 7 and size 9, the block ends with the name length 2, the
  // name bytes, then 7 and 9.
  EXPECT_EQ(std::string(v1.begin(), v1.end()), U32(1) + U32(1) + U32(12) + U32(1) + U32(2) + "ab" + U32(7) + U32(9));
}

// Every version written by the writer decodes back; scrambling versions get the SHA-1 of the
// (un-XORed) block as key and XOR versions store the block XORed with the table.
TEST(PackArchiveTest, EveryVersionRoundTripsWithItsXorAndKey) {
  test::CTempFolder folder;
  folder.Write("in/a.txt", "alpha");
  folder.Write("in/empty", "");
  for (int version = 0; version <= 9; ++version) {
    std::string error;
    // The names are given out of order; the expected block below lists "a.txt" first, with
    // "z\empty" placed 5 bytes after it.
    ASSERT_FALSE(WriteArchive("out.pfs", version, {{"z\\empty", "in/empty"}, {"a.txt", "in/a.txt"}}, error)) << error;
    std::ifstream in("out.pfs", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    CArchiveIndex index;
    ASSERT_FALSE(Parse(bytes, index, error)) << version << ": " << error;
    EXPECT_EQ(index.version, version);
    ASSERT_EQ(index.entries.size(), 2u);
    const CFileInfo& a = index.entries.at("a.txt");
    std::string stored = bytes.substr(a.offset, a.size);
    EXPECT_EQ(index.entries.at("z\\empty").size, 0u);
    if (version == 0) continue;
    // Only bytes 3 and 4 of the length are read, which is enough for a block this small.
    std::string block = bytes.substr(7, (bytes[3] & 0xFF) | (bytes[4] & 0xFF) << 8);
    if (ArchiveVersionXorsIndex(version)) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= static_cast<char>(kArchiveIndexXorTable[i % 20]);
    }
    const auto offset = static_cast<std::uint32_t>(a.offset);
    const std::vector<std::uint8_t> plain = EncodeIndexBlock(version, {{"a.txt", offset, 5}, {"z\\empty", offset + 5, 0}});
    EXPECT_EQ(block, std::string(plain.begin(), plain.end())) << version;
    if (ArchiveVersionScrambles(version)) {
      ASSERT_NE(index.key, nullptr);
      // The key is the SHA-1 of the block after removing the XOR.
      EXPECT_EQ(*index.key, Sha1(block));
      EXPECT_NE(stored, "alpha");
      // Scrambling again from position 0 must give back the plain bytes checked below.
      ScrambleArchiveBytes(*index.key, 0, reinterpret_cast<std::uint8_t*>(stored.data()), stored.size());
    } else {
      EXPECT_EQ(index.key, nullptr);
    }
    EXPECT_EQ(stored, "alpha") << version;
  }
}

TEST(PackArchiveTest, ScrambleUsesTheKeyRotatedToThePosition) {
  CArchiveKey key;
  // The key bytes are 0x11, 0x22, and so on, so each position's byte is easy to tell apart.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  // Lengths and start positions around the 40-byte word loop and the 20-byte key period.
  for (std::uint64_t position : {0u, 7u, 18u, 19u, 20u, 39u, 1000001u}) {
    for (std::size_t length : {0u, 1u, 10u, 39u, 40u, 41u, 123u}) {
      std::vector<std::uint8_t> data(length, 0);
      ScrambleArchiveBytes(key, position, data.data(), data.size());
      // Scrambling zeros exposes the key byte used at each place; for example, position 19 with i
      // = 1 must use key[0] = 0x11.
      for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(data[i], key[(position + i) % 20]) << position << "+" << i;
    }
  }
}

TEST(PackArchiveTest, WriterRefusesWhatTheFormatCannotHold) {
  test::CTempFolder folder;
  folder.Write("in/a", "a");
  std::string error;
  // The writer refuses a 260-byte version 0 name, accepts 259 bytes, and also refuses duplicate
  // names, a missing source file and version 10.
  EXPECT_TRUE(WriteArchive("x.pfs", 0, {{std::string(260, 'n'), "in/a"}}, error));
  EXPECT_TRUE(WriteArchive("x.pfs", 6, {{"a", "in/a"}, {"a", "in/a"}}, error));
  EXPECT_TRUE(WriteArchive("x.pfs", 6, {{"a", "in/missing"}}, error));
  EXPECT_TRUE(WriteArchive("x.pfs", 10, {{"a", "in/a"}}, error));
  EXPECT_FALSE(WriteArchive("x.pfs", 0, {{std::string(259, 'n'), "in/a"}}, error)) << error;
}

}  // namespace
}  // namespace kavelin
