// The save file container: its header and zlib parameters, the older uncompressed versions, and
// the refusal of damaged files before anything is allocated or read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "persist/save_file.h"

namespace kavelin {
namespace {

// A small stream with a string as member 1 and the given number as member 2. ValueOf reads the
// number back, showing which stream was decoded.
std::vector<std::uint8_t> Stream(std::uint32_t value, bool form1 = false) {
  CSerializer out = form1 ? CSerializer::MakeForm1Writer() : CSerializer();
  out.Write(1, std::string("s.name"));
  out.Write(2, value);
  return out.Finish();
}

std::uint32_t ValueOf(const SSaveStream& file) {
  // Starts at 0, so a stream without member 2 reads as 0.
  std::uint32_t value = 0;
  file.stream->Read(2, value);
  return value;
}

// Eight bytes: "BOW", the kind character, then the version little-endian. For example, 1001 =
// 0x3E9 gives E9 03 00 00.
std::vector<std::uint8_t> Header(char kind, std::uint32_t version) {
  std::vector<std::uint8_t> bytes = {'B', 'O', 'W', static_cast<std::uint8_t>(kind)};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  return bytes;
}

// Layout checked: bytes 0–3 are the magic and kind, 4–7 the version, 8–11 the uncompressed stream
// length, and from 12 on the zlib stream. The size check makes sure bytes 12 and 13 exist.
TEST(SaveFile, WritesTheHeaderAndALevelNineZlibStreamOfTheStoredLength) {
  const std::vector<std::uint8_t> stream = Stream(77);
  std::vector<std::uint8_t> file;
  ASSERT_FALSE(EncodeSaveFile(kSaveKindSlot, stream, file));
  ASSERT_GT(file.size(), 14u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "BOWS");
  // Only the low two version bytes are compared here.
  EXPECT_EQ(file[4] | file[5] << 8, 1002);
  EXPECT_EQ(file[8] | file[9] << 8 | file[10] << 16 | file[11] << 24, static_cast<int>(stream.size()));
  // Window 15 and level 9 make the zlib header 78 DA.
  EXPECT_EQ(file[12], 0x78);
  EXPECT_EQ(file[13], 0xDA);
  SSaveStream read;
  ASSERT_FALSE(DecodeSaveFile(file.data(), file.size(), read));
  EXPECT_EQ(read.kind, kSaveKindSlot);
  EXPECT_EQ(read.version, 1002u);
  EXPECT_EQ(ValueOf(read), 77u);
}

TEST(SaveFile, ReadsTheOlderVersionsAndLaterOnesAsTheCurrent) {
  struct SCase {
    std::uint32_t version;
    bool form1;
  };
  // Versions 1000 and 1001 carry the raw stream right after the eight-byte header, with no length
  // field. Version 1000 goes with form 1 and 1001 with form 0.
  for (const SCase c : {SCase{1000, true}, SCase{1001, false}}) {
    std::vector<std::uint8_t> file = Header(kSaveKindSystem, c.version);
    const std::vector<std::uint8_t> stream = Stream(c.version, c.form1);
    file.insert(file.end(), stream.begin(), stream.end());
    SSaveStream read;
    ASSERT_FALSE(DecodeSaveFile(file.data(), file.size(), read)) << c.version;
    EXPECT_EQ(ValueOf(read), c.version);
  }
  std::vector<std::uint8_t> file;
  ASSERT_FALSE(EncodeSaveFile(kSaveKindGlobal, Stream(5), file));
  // 1099 = 0x44B, so the low byte is 0x4B and the high byte 0x04. The patched file keeps its
  // compressed body and must still decode as the current layout.
  file[4] = static_cast<std::uint8_t>(1099 & 0xFF);
  file[5] = static_cast<std::uint8_t>(1099 >> 8);
  SSaveStream read;
  ASSERT_FALSE(DecodeSaveFile(file.data(), file.size(), read));
  EXPECT_EQ(ValueOf(read), 5u);
}

TEST(SaveFile, RefusesEveryTruncationAndEveryForgedHeader) {
  std::vector<std::uint8_t> good;
  ASSERT_FALSE(EncodeSaveFile(kSaveKindSlot, Stream(9), good));
  // Every prefix shorter than the whole file must fail and leave no stream behind, including the
  // empty one.
  for (std::size_t size = 0; size < good.size(); ++size) {
    SSaveStream read;
    EXPECT_TRUE(DecodeSaveFile(good.data(), size, read)) << size;
    EXPECT_FALSE(read.stream);
  }
  auto forged = [&](std::size_t at, std::uint32_t value, int bytes) {
    std::vector<std::uint8_t> file = good;
    // Overwrites `bytes` bytes starting at `at` with the value, little-endian, in a copy of the
    // good file.
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
  };
  // The length field holds the uncompressed stream size, so "one short" and "one long" are off by
  // one from the truth.
  const std::uint32_t length = static_cast<std::uint32_t>(Stream(9).size());
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"no magic", forged(0, 'X', 1)},
      {"unknown kind", forged(3, 'Q', 1)},
      {"version 999", forged(4, 999, 4)},
      {"version 1100", forged(4, 1100, 4)},
      {"length one short", forged(8, length - 1, 4)},
      {"length one long", forged(8, length + 1, 4)},
      {"length above the limit", forged(8, 0x7FFFFFFF, 4)},
      {"length far above the data", forged(8, 200u << 20, 4)},
      {"a broken stream", forged(good.size() - 5, 0xFFFFFFFF, 4)},
      {"a version 1001 stream without an index", Header(kSaveKindSlot, 1001)},
  };
  // Each forged file, including a bare 1001 header with no stream bytes, must be refused.
  for (const auto& c : cases) {
    SSaveStream read;
    EXPECT_TRUE(DecodeSaveFile(c.file.data(), c.file.size(), read)) << c.name;
  }
}

TEST(SaveFile, AnIndexThatDoesNotParseIsRefused) {
  std::vector<std::uint8_t> stream = Stream(1);
  stream.back() = 0x7F;  // the index offset points far outside
  // Under a version 1001 header the raw form 0 stream is read directly, so the forged index offset
  // in its last four bytes is what gets refused.
  std::vector<std::uint8_t> file = Header(kSaveKindSlot, 1001);
  file.insert(file.end(), stream.begin(), stream.end());
  SSaveStream read;
  EXPECT_TRUE(DecodeSaveFile(file.data(), file.size(), read));
}

// Files made by Python's zlib and the independent stream encoder (make_save_corpus.py).
TEST(SaveFile, ReadsFilesMadeByAnIndependentEncoder) {
  auto read = [](const char* name) {
    // A missing file reads as an empty vector, which the refusal loop asserts against.
    std::ifstream in(std::string(KAVELIN_TEST_DIR) + "/fuzz/save_corpus/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  // Each stored version must give a global-kind stream whose member 2 map holds exactly g.end =
  // "1".
  for (const char* name : {"global-1000", "global-1001", "global-1002"}) {
    const std::vector<std::uint8_t> bytes = read(name);
    SSaveStream file;
    ASSERT_FALSE(DecodeSaveFile(bytes.data(), bytes.size(), file)) << name;
    EXPECT_EQ(file.kind, kSaveKindGlobal);
    std::map<std::string, std::string> variables;
    file.stream->Read(2, variables);
    EXPECT_EQ(variables, (std::map<std::string, std::string>{{"g.end", "1"}})) << name;
  }
  for (const char* name : {"length-short", "length-long", "length-huge", "cut-zlib", "unknown-kind", "header-only"}) {
    const std::vector<std::uint8_t> bytes = read(name);
    ASSERT_FALSE(bytes.empty()) << name;
    SSaveStream file;
    EXPECT_TRUE(DecodeSaveFile(bytes.data(), bytes.size(), file)) << name;
  }
}

}  // namespace
}  // namespace kavelin
