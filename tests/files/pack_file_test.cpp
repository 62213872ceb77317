// Game files found in archives: entry reading, the lookup order (loose, main archive with patches,
// folder archives), the caches and their flush, and start-up files that live only in root.pfs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "files/kavelin_pack_file.h"
#include "files/pack_file.h"
#include "temp_folder.h"

namespace kavelin {
namespace {

class PackFileTest : public ::testing::Test {
 protected:
  // Both the main archive path and the archive caches are set through free functions rather than
  // through an object, so they are reset before and after each test. This keeps one test's
  // archives and remembered misses out of the next test.
  void SetUp() override {
    SetMainArchivePath("");
    FlushArchiveCaches();
  }
  void TearDown() override {
    SetMainArchivePath("");
    FlushArchiveCaches();
  }

  // Packs name -> bytes into an archive; the sources lie under _src so they never shadow entries.
  void Pack(const std::string& archive, int version, const std::map<std::string, std::string>& files) {
    // Each source file gets a fresh number from serial_, so several Pack calls in one test never
    // overwrite each other's sources. The archive stores each entry name against the path of its
    // source.
    std::vector<CArchiveInput> inputs;
    for (const auto& [name, bytes] : files) {
      const std::string source = "_src/" + std::to_string(serial_++);
      folder_.Write(source, bytes);
      inputs.push_back({name, source});
    }
    std::string error;
    // WriteArchive returns false when it succeeds and fills error when it fails, so the message is
    // printed on failure.
    ASSERT_FALSE(WriteArchive(archive, version, inputs, error)) << error;
  }

  // Reads through CKavelinPackFile, so the whole lookup order applies. A non-zero Open means the
  // name was found nowhere, which becomes the "<missing>" marker the tests compare against. A
  // failing ReadAll is reported, but the bytes read so far are still returned.
  static std::string ReadGameFile(const std::string& name) {
    CKavelinPackFile file;
    if (file.Open(name)) return "<missing>";
    std::string bytes;
    EXPECT_FALSE(file.ReadAll(bytes));
    return bytes;
  }

  test::CTempFolder folder_;
  int serial_ = 0;
};

// Byte i is (i*7+3) mod 256, giving 0x03, 0x0A, 0x11 and so on. Because 7 is odd, no two bytes
// repeat for n up to 256, so a wrong offset or key index shows up as a mismatch.
std::string Counting(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

TEST_F(PackFileTest, ScrambledEntryReadsSeeksAndTellsWithinItsBounds) {
  const std::string plain = Counting(100);
  // The entries on either side of e.bin let the test notice any read that strays past its bounds.
  Pack("root.pfs", 9, {{"before", "xxxx"}, {"e.bin", plain}, {"f.bin", "neighbour"}});
  SetMainArchivePath("root.pfs");
  CPackFile file;
  ASSERT_FALSE(file.Open("e.bin"));
  EXPECT_EQ(file.GetName(), "e.bin");
  EXPECT_EQ(file.GetArchivePath(), "root.pfs");
  EXPECT_EQ(file.GetSize(), 100);
  ASSERT_NE(file.GetFileInfo().key, nullptr);
  const CArchiveKey key = *file.GetFileInfo().key;

  // 10 bytes from position 18 use key bytes 18, 19, 0, ..., 7.
  ASSERT_EQ(file.Seek(18, 0), 0);
  char raw[10];
  // Raw mode returns the stored bytes, so XOR with the key byte at the entry-relative position
  // must give back the plain byte. This shows the key index restarts at each entry's own offset 0.
  file.SetRawRead(true);
  ASSERT_EQ(file.Read(raw, 10), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<char>(raw[i] ^ key[(18 + i) % 20]), plain[18 + i]) << i;
  file.SetRawRead(false);
  // The raw read moved the position to 28, so rewind to 18 so the decoded read covers the same ten
  // bytes.
  ASSERT_EQ(file.Seek(18, 0), 0);
  char clear[10];
  ASSERT_EQ(file.Read(clear, 10), 10u);
  EXPECT_EQ(std::string(clear, 10), plain.substr(18, 10));
  EXPECT_EQ(file.Tell(), 28);

  // Origin 1 out of the entry: no move, result 0. Origins 0 and 2 refuse targets outside [0, size].
  EXPECT_EQ(file.Seek(1000, 1), 0);
  // Moving -29 from 28 would land at -1, before the entry's start.
  EXPECT_EQ(file.Seek(-29, 1), 0);
  EXPECT_EQ(file.Tell(), 28);
  EXPECT_EQ(file.Seek(-1, 0), -1);
  EXPECT_EQ(file.Seek(101, 0), -1);
  // Origin 2 counts from the end, so +1 would be 101; the -4 below gives 96, which leaves four
  // bytes to read.
  EXPECT_EQ(file.Seek(1, 2), -1);
  EXPECT_EQ(file.Tell(), 28);
  ASSERT_EQ(file.Seek(-4, 2), 0);
  char tail[16];
  EXPECT_EQ(file.Read(tail, sizeof tail), 4u);  // never into the neighbouring entry
  EXPECT_EQ(std::string(tail, 4), plain.substr(96));
  EXPECT_EQ(file.Read(tail, sizeof tail), 0u);

  // A clone made with its state (also through the subclass) reads the same entry.
  CKavelinPackFile magic;
  ASSERT_FALSE(magic.Open("f.bin"));
  // Clone(true) carries the open state across, so the copy reads f.bin without being opened again.
  const auto copy = magic.Clone(true);
  EXPECT_EQ(copy->GetSize(), 9);
  std::string rest;
  EXPECT_FALSE(copy->ReadAll(rest));
  EXPECT_EQ(rest, "neighbour");

  // After Close, the archive path is empty, reads return nothing and Tell gives -1, so a closed
  // file cannot pass for one at offset 0.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetArchivePath(), "");
  EXPECT_EQ(file.Read(tail, 4), 0u);
  EXPECT_EQ(file.Tell(), -1);
}

TEST_F(PackFileTest, StartUpFilesComeFromRootPfsUnlessALooseFileExists) {
  Pack("root.pfs", 8, {{"system.ini", "[WINDOWS]\nTITLE=archived\n"}, {"main.iet", "*start\nhello@\n"},
                       {"image\\bg.png", "png"}});
  SetMainArchivePath("root.pfs");
  EXPECT_EQ(ReadGameFile("system.ini"), "[WINDOWS]\nTITLE=archived\n");
  EXPECT_EQ(ReadGameFile("main.iet"), "*start\nhello@\n");
  // The forward slash in the requested name matches the backslash stored in the entry, so both
  // spellings find the same bytes.
  EXPECT_EQ(ReadGameFile("image/bg.png"), "png");
  EXPECT_EQ(ReadGameFile("image\\bg.png"), "png");

  folder_.Write("system.ini", "[WINDOWS]\nTITLE=loose\n");
  // The loose file is checked on every open, so writing or removing it takes effect without a
  // flush.
  EXPECT_EQ(ReadGameFile("system.ini"), "[WINDOWS]\nTITLE=loose\n");
  std::filesystem::remove(folder_.path() / "system.ini");
  EXPECT_EQ(ReadGameFile("system.ini"), "[WINDOWS]\nTITLE=archived\n");
}

TEST_F(PackFileTest, LaterPatchesWinAndGapsDoNotStopTheSearch) {
  Pack("root.pfs", 0, {{"a", "root-a"}, {"b", "root-b"}});
  Pack("root.pfs.000", 8, {{"a", "p0-a"}, {"c", "p0-c scrambled with the patch's own key"}});
  Pack("root.pfs.002", 3, {{"a", "p2-a"}});
  Pack("root.pfs.1000", 6, {{"a", "not a patch"}});
  SetMainArchivePath("root.pfs");
  // Entry a is in root and in every numbered archive. .002 is the highest valid patch, so it wins,
  // and the four-digit .1000 is not treated as a patch at all.
  EXPECT_EQ(ReadGameFile("a"), "p2-a");
  EXPECT_EQ(ReadGameFile("b"), "root-b");
  // Entry c exists only in patch .000, which is decoded with that patch's own key, not root's.
  EXPECT_EQ(ReadGameFile("c"), "p0-c scrambled with the patch's own key");

  CPackFile file;
  ASSERT_FALSE(file.Open("c"));
  EXPECT_EQ(file.GetArchivePath(), "root.pfs.000");
  std::vector<std::string> names;
  // ListEntries on the main archive merges root with its patches, giving a, b and c once each. It
  // returns non-zero for an archive that does not exist.
  ASSERT_FALSE(file.ListEntries("root.pfs", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(file.ListEntries("nothing.pfs", names));
}

TEST_F(PackFileTest, FolderArchivesAndTheMissingNameCache) {
  // No main archive: names with a separator go straight to folder archives.
  Pack("voice.pfs", 6, {{"001.ogg", "v1"}});
  std::filesystem::create_directories(folder_.path() / "image");
  // image/bg is an archive file with no .pfs suffix inside the image folder, while image.pfs
  // stores bg\02.png. The two bg entries therefore resolve through different folder archives.
  Pack("image/bg", 4, {{"01.png", "bg01"}});
  Pack("image.pfs", 2, {{"bg\\02.png", "bg02"}});
  EXPECT_EQ(ReadGameFile("voice/001.ogg"), "v1");
  EXPECT_EQ(ReadGameFile("image/bg/01.png"), "bg01");
  EXPECT_EQ(ReadGameFile("image/bg/02.png"), "bg02");
  EXPECT_EQ(ReadGameFile("001.ogg"), "<missing>");  // no separator: folder archives are not searched

  // A miss is remembered until the caches are flushed; a loose file still wins at once.
  EXPECT_EQ(ReadGameFile("se/x.ogg"), "<missing>");
  Pack("se.pfs", 7, {{"x.ogg", "se-x"}});
  EXPECT_EQ(ReadGameFile("se/x.ogg"), "<missing>");
  FlushArchiveCaches();
  EXPECT_EQ(ReadGameFile("se/x.ogg"), "se-x");
  folder_.Write("se/x.ogg", "loose");
  EXPECT_EQ(ReadGameFile("se/x.ogg"), "loose");
}

TEST_F(PackFileTest, CorruptMainArchiveIsUnusableButKeepsItsPath) {
  // A pf8 header whose next four bytes are all ones, followed by junk, so the archive cannot be
  // read.
  folder_.Write("root.pfs", std::string("pf8\xff\xff\xff\xff", 7) + "junk");
  folder_.Write("loose.txt", "still here");
  SetMainArchivePath("root.pfs");
  EXPECT_EQ(ReadGameFile("system.ini"), "<missing>");
  // The failed open is recorded as unusable, but the path is kept. Loose files still load, and a
  // later flush retries the same path.
  EXPECT_TRUE(IsMainArchiveUnusable());
  EXPECT_EQ(GetMainArchivePath(), "root.pfs");
  EXPECT_EQ(ReadGameFile("loose.txt"), "still here");

  // Repaired on disk: seen after a flush.
  Pack("root.pfs", 8, {{"system.ini", "ok"}});
  FlushArchiveCaches();
  EXPECT_FALSE(IsMainArchiveUnusable());
  EXPECT_EQ(ReadGameFile("system.ini"), "ok");
}

TEST_F(PackFileTest, ExecutableWithAnAppendedArchiveIsTheMainArchive) {
  Pack("plain.pfs", 0, {{"system.ini", "from the executable"}});
  std::ifstream in(folder_.path() / "plain.pfs", std::ios::binary);
  const std::string archive((std::istreambuf_iterator<char>(in)), {});
  // A minimal executable stub: "MZ" plus 510 filler bytes, so base = 512. Base is stored
  // little-endian as 00 02 00 00 at offsets 28 to 31, which the lookup uses to find the archive
  // appended right after the stub.
  std::string exe = "MZ" + std::string(510, '\x90');
  const std::uint32_t base = static_cast<std::uint32_t>(exe.size());
  for (int i = 0; i < 4; ++i) exe[28 + i] = static_cast<char>(base >> (8 * i));
  folder_.Write("game", exe + archive);
  SetMainArchivePath("game");
  EXPECT_EQ(ReadGameFile("system.ini"), "from the executable");
}

TEST_F(PackFileTest, ThreadsOpenGameFilesConcurrently) {
  std::map<std::string, std::string> files;
  // Entry i holds i*13 bytes, from 0 for f0 up to 637 for f49, so empty and multi-key-length
  // entries are both covered.
  for (int i = 0; i < 50; ++i) files["f" + std::to_string(i)] = Counting(static_cast<std::size_t>(i * 13));
  Pack("root.pfs", 9, files);
  Pack("dir.pfs", 5, {{"x", "folder entry"}});
  SetMainArchivePath("root.pfs");
  std::atomic<int> wrong{0};
  auto worker = [&](int seed) {
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 50; ++i) {
        const std::string name = "f" + std::to_string((i + seed) % 50);
        // Mismatches are counted atomically and checked once, after both threads have joined.
        if (ReadGameFile(name) != files.at(name)) ++wrong;
      }
      if (ReadGameFile("dir/x") != "folder entry") ++wrong;
      // One thread flushes the caches in the middle of the run while the other keeps opening
      // files, so lookups must survive a flush made from another thread.
      if (round == 10 && seed == 0) FlushArchiveCaches();
    }
  };
  // Seed 17 shifts the order, so the two threads mostly open different entries at the same moment.
  std::thread a(worker, 0), b(worker, 17);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kavelin
