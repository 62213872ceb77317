// The archive index block against the engine's general serialization stream, an implementation written
// separately: each reads the index blocks the other writes, in both stream forms.
#include <gtest/gtest.h>

#include <unordered_map>

#include "files/pack_archive.h"
#include "persist/serializer.h"

namespace kavelin {
namespace {

// An archive record as a serializable class would write it: path, offset and size as members 1, 2, 3.
struct CRecord final : ISerializable {
  std::string path;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  CRecord() = default;
  CRecord(std::string p, std::uint32_t o, std::uint32_t s) : path(std::move(p)), offset(o), size(s) {}
  // Members 1, 2 and 3 hold path, offset and size, the record layout the index block uses.
  void serialize(CSerializer& stream) const override {
    stream.Write(1, path);
    stream.Write(2, offset);
    stream.Write(3, size);
  }
  void deserialize(CSerializer& stream) override {
    stream.Read(1, path);
    stream.Read(2, offset);
    stream.Read(3, size);
  }
};

// The records include a zero-size entry that shares its offset with the next record, and a name
// whose 0x83 0x5C byte pair has a trail byte equal to a backslash.
const std::vector<CIndexRecord> kRecords = {
    {"a.txt", 1000, 5}, {"image\\bg\\01.png", 1005, 0}, {"\x83\x5C\\x.ogg", 1005, 123456}};

TEST(ArchiveStreamInteropTest, TheStreamReaderDecodesOurIndexBlocks) {
  for (int version = 1; version <= 9; ++version) {
    // Versions up to 5 are read as form 1 streams and later versions as form 0, the same split the
    // writer side makes with MakeForm1Writer.
    CSerializer in(EncodeIndexBlock(version, kRecords), version <= 5);
    // Version 1 maps each name to a plain (offset, size) pair; later versions map each name to a
    // record object.
    if (version == 1) {
      std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> pairs;
      in.Read(1, pairs);
      ASSERT_EQ(pairs.size(), kRecords.size());
      for (const CIndexRecord& r : kRecords) EXPECT_EQ(pairs.at(r.name), std::make_pair(r.offset, r.size));
    } else {
      std::unordered_map<std::string, CRecord> records;
      in.Read(1, records);
      ASSERT_EQ(records.size(), kRecords.size()) << version;
      for (const CIndexRecord& r : kRecords) {
        EXPECT_EQ(records.at(r.name).offset, r.offset) << version;
        EXPECT_EQ(records.at(r.name).size, r.size) << version;
      }
    }
    // HadError stays false only if the whole block decoded without a stream error.
    EXPECT_FALSE(in.HadError()) << version;
  }
}

TEST(ArchiveStreamInteropTest, OurDecoderReadsIndexBlocksOfTheStreamWriter) {
  std::unordered_map<std::string, CRecord> records;
  std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const CIndexRecord& r : kRecords) {
    // The stored path names some other archive, so the decoder must replace it with the path
    // passed in.
    records[r.name] = CRecord("c:\\somewhere\\else.pfs", r.offset, r.size);
    pairs[r.name] = {r.offset, r.size};
  }
  for (int version = 1; version <= 9; ++version) {
    for (MemberId root_id : {0, 1}) {  // the map as a plain root value or as root member 1
      CSerializer out = version <= 5 ? CSerializer::MakeForm1Writer() : CSerializer();
      if (version == 1) {
        out.Write(root_id, pairs);
      } else {
        out.Write(root_id, records);
      }
      std::vector<std::uint8_t> block = out.Finish();
      // XOR versions are checked as the archive would store them: the block is XORed with the
      // table, repeating every kArchiveKeySize bytes.
      if (ArchiveVersionXorsIndex(version)) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= kArchiveIndexXorTable[i % kArchiveKeySize];
      }
      CArchiveIndex index;
      std::string error;
      // DecodeIndexBlock returns false on success and fills error otherwise.
      ASSERT_FALSE(DecodeIndexBlock(version, block, "mine.pfs", index, error)) << version << ": " << error;
      ASSERT_EQ(index.entries.size(), kRecords.size()) << version;
      for (const CIndexRecord& r : kRecords) {
        const CFileInfo& info = index.entries.at(r.name);
        EXPECT_EQ(info.offset, r.offset) << version;
        EXPECT_EQ(info.size, r.size) << version;
        EXPECT_EQ(info.archive_path, "mine.pfs");  // the stored path is replaced
      }
    }
  }
}

}  // namespace
}  // namespace kavelin
