// The archive tool from outside: create -> list -> extract -> compare, cat, patches, malformed archives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "files/pack_archive.h"
#include "temp_folder.h"

namespace kavelin {
namespace {

namespace fs = std::filesystem;

// status is the tool's exit code, or -1 when the shell did not exit normally. out and err hold the
// captured standard output and standard error.
struct CRun {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs the tool in the current folder with a 10-second limit, so a hang fails instead of blocking.
CRun Tool(const std::string& args) {
  // KAVELIN_PACK_PROGRAM is a string literal joined by the preprocessor. Output goes to files in
  // the temporary folder, which is the current folder, and is read back afterwards.
  const std::string command = "timeout 10 " KAVELIN_PACK_PROGRAM " " + args +
                              " > tool.out 2> tool.err";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, and WIFEXITED and WEXITSTATUS turn it into the exit code.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp("tool.out"), Slurp("tool.err")};
}

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  // The seed makes two files of the same length differ.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) >> 3);
  return s;
}

class PackToolTest : public ::testing::Test {
 protected:
  test::CTempFolder folder_;
};

TEST_F(PackToolTest, CreateListExtractAndCatRoundTripInEveryVersion) {
  const std::map<std::string, std::string> files = {
      {"game/system.ini", "[WINDOWS]\n"},
      {"game/empty.bin", ""},
      {"game/image/bg/01.png", Pattern(1234567, 1)},  // crosses every multiple of 20 and the 64 KiB copy buffer
      {"game/\xe9\x9f\xb3\xe5\xa3\xb0/\xe3\x81\x82.ogg", Pattern(41, 2)},
  };
  for (const auto& [path, bytes] : files) folder_.Write(path, bytes);
  // list prints the size, a tab, and the name as stored: relative to game, with backslash
  // separators, and sorted by bytes. That is why the name starting with byte 0xE9 comes last.
  const std::string expected_list = "0\tempty.bin\n1234567\timage\\bg\\01.png\n10\tsystem.ini\n"
                                    "41\t\xe9\x9f\xb3\xe5\xa3\xb0\\\xe3\x81\x82.ogg\n";
  for (int version = 0; version <= 9; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string archive = "v" + std::to_string(version) + ".pfs";
    const std::string out_dir = "out" + std::to_string(version);
    ASSERT_EQ(Tool("create " + archive + " game -version " + std::to_string(version)).status, 0);
    // The first three bytes are "pf" followed by the version digit.
    EXPECT_EQ(Slurp(archive).substr(0, 3), "pf" + std::to_string(version));
    const CRun list = Tool("list " + archive);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, expected_list);
    ASSERT_EQ(Tool("extract " + archive + " " + out_dir).status, 0);
    // path.substr(4) drops "game" but keeps the slash, so with version 8, game/system.ini is
    // expected at out8/system.ini.
    for (const auto& [path, bytes] : files) EXPECT_EQ(Slurp(out_dir + path.substr(4)), bytes) << path;
    const CRun cat = Tool("cat " + archive + " image/bg/01.png");
    EXPECT_EQ(cat.status, 0);
    // Comparing with == inside EXPECT_TRUE means a failure does not print the two 1234567-byte
    // strings.
    EXPECT_TRUE(cat.out == files.at("game/image/bg/01.png"));
  }
  // The default version is 8, and creating twice gives the same bytes.
  ASSERT_EQ(Tool("create again.pfs game").status, 0);
  EXPECT_EQ(Slurp("again.pfs"), Slurp("v8.pfs"));
}

TEST_F(PackToolTest, ListShowsTheMergedViewOfPatches) {
  folder_.Write("base/a.txt", "base a");
  folder_.Write("base/b.txt", "base b");
  folder_.Write("fix/a.txt", "patched a!");
  folder_.Write("fix2/c.txt", "new");
  ASSERT_EQ(Tool("create root.pfs base").status, 0);
  ASSERT_EQ(Tool("create root.pfs.000 fix -version 5").status, 0);
  ASSERT_EQ(Tool("create root.pfs.007 fix2 -version 0").status, 0);
  // a.txt is the 10-byte copy from patch .000, b.txt comes from base, and c.txt comes only from
  // .007, so the gap in numbering does not stop the search.
  EXPECT_EQ(Tool("list root.pfs").out, "10\ta.txt\n6\tb.txt\n3\tc.txt\n");
  EXPECT_EQ(Tool("cat root.pfs a.txt").out, "patched a!");
}

TEST_F(PackToolTest, MalformedArchivesFailWithAMessage) {
  folder_.Write("in/x", "12345678");
  ASSERT_EQ(Tool("create good.pfs in -version 9").status, 0);
  const std::string good = Slurp("good.pfs");
  std::string huge_length = good;
  // Bytes 3 to 6, right after the "pf9" signature, become all ones.
  huge_length.replace(3, 4, "\xff\xff\xff\xff");
  std::string huge_count = good;
  // Each of the four count bytes is 0xFF XOR the matching table byte, so a reader that XORs the
  // index with that table sees 0xFF in all four.
  for (int i = 0; i < 4; ++i) huge_count[7 + i] = static_cast<char>(0xFF ^ kArchiveIndexXorTable[i]);
  folder_.Write("huge_length.pfs", huge_length);
  folder_.Write("huge_count.pfs", huge_count);
  folder_.Write("truncated.pfs", good.substr(0, 30));
  // A version-0 header whose next four bytes are all ones, with nothing after them.
  folder_.Write("v0count.pfs", std::string("pf0\xff\xff\xff\xff", 7));
  folder_.Write("text.pfs", "not an archive at all");
  folder_.Write("ok.pfs", good);
  // ok.pfs itself is good, but its broken .001 patch must still make "list ok.pfs" fail.
  folder_.Write("ok.pfs.001", good.substr(0, 20));  // a broken patch
  folder_.Write("cut.pfs", good.substr(0, good.size() - 3));  // the entry's data runs past the end

  for (const char* args : {"list missing.pfs", "list huge_length.pfs", "extract huge_count.pfs o",
                                  "cat truncated.pfs x", "list v0count.pfs", "list text.pfs", "list ok.pfs",
                                  "cat good.pfs nothere", "cat cut.pfs x", "extract cut.pfs o", "frobnicate",
                                  "create x.pfs in -version 12", "create x.pfs no-such-dir"}) {
    const CRun run = Tool(args);
    // Every case must exit with status 1 and write to stderr. A crash, a signal or the timeout
    // gives another status and fails the check.
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_FALSE(run.err.empty()) << args;
  }
}

TEST_F(PackToolTest, ExtractKeepsShiftJisNamesAndRefusesEscapingNames) {
  // "ソ" in Shift_JIS is 0x83 0x5C: its trail byte is a backslash and must not split the name.
  folder_.Write("src/a", "sjis entry");
  std::string error;
  ASSERT_FALSE(WriteArchive("sjis.pfs", 6, {{"\x83\x5C\\x.txt", "src/a"}}, error)) << error;
  ASSERT_EQ(Tool("extract sjis.pfs out").status, 0);
  // The entry name is written out in UTF-8 as one folder followed by x.txt. The trail byte is not
  // taken as a separator.
  EXPECT_EQ(Slurp("out/\xe3\x82\xbd/x.txt"), "sjis entry");
  EXPECT_EQ(Tool("cat sjis.pfs \xe3\x82\xbd/x.txt").out, "sjis entry");

  ASSERT_FALSE(WriteArchive("evil.pfs", 6, {{"..\\..\\evil.txt", "src/a"}}, error)) << error;
  const CRun run = Tool("extract evil.pfs out2");
  EXPECT_EQ(run.status, 1);
  // Nothing is written above out2: neither in the current folder nor in its parent.
  EXPECT_FALSE(fs::exists("evil.txt"));
  EXPECT_FALSE(fs::exists(folder_.path().parent_path() / "evil.txt"));
}

}  // namespace
}  // namespace kavelin
