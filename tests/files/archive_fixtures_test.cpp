// Archives written by the independent Python fixture writer, read by the engine's file layer and by
// kavelin-pack; and archives written by kavelin-pack, read by the Python reader.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/sha1.h"
#include "files/kavelin_pack_file.h"
#include "files/pack_archive.h"
#include "files/pack_file.h"
#include "temp_folder.h"

namespace kavelin {
namespace {

namespace fs = std::filesystem;

// Command prefix for the Python fixture script; every call appends the engine's XOR table in hex
// and then a subcommand, so the script and the engine work from the same table.
const std::string kFixtures = "python3 " KAVELIN_TEST_DIR "/archive_fixtures.py --xor-table ";
// Each tool run is wrapped in timeout, so a hung kavelin-pack ends with a nonzero status instead
// of blocking the test.
const std::string kTool = "timeout 10 " KAVELIN_PACK_PROGRAM " ";

// Each table byte becomes two lowercase hex digits, high nibble first; for example, a byte 0x3A
// gives "3a".
std::string XorTableHex() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : kArchiveIndexXorTable) out += {kHex[b >> 4], kHex[b & 15]};
  return out;
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// std::system returns a wait status, not an exit code; a process that did not exit normally maps
// to -1, which no exit code 0 to 255 can equal.
int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Manifest names arrive as hex, so tabs, newlines or non-UTF-8 bytes in a name survive the
// tab-separated lines. Digits are taken in pairs and a trailing odd digit is dropped, so "415c"
// gives "A\".
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One expected archive entry: the decoded name bytes, the size, and the SHA-1 as hex, compared
// against Sha1Hex.
struct CEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string sha1;
};
// One fixture case. The archive path is relative to fx. When valid is false, both the engine and
// the tool must refuse the archive. The entries are the archive's full index, the lookups are
// resolved through the game file layer, and every missing name must fail to open.
struct CCase {
  std::string name, archive;
  bool valid = false;
  std::vector<CEntry> entries, lookups;
  std::vector<std::string> missing;
};

// The fixture set, generated once per test program into a temporary folder; the manifest is flattened
// to tab-separated lines by Python so the test needs no JSON reader.
class ArchiveFixturesTest : public ::testing::Test {
 protected:
  // Every later path is relative. TearDown returns the working directory to this folder's path
  // after each test.
  static void SetUpTestSuite() {
    root_ = new test::CTempFolder();
    ASSERT_EQ(Shell(kFixtures + XorTableHex() + " write fx"), 0);
    const std::string flatten =
        "python3 -c 'import json,sys\n"
        "m=json.load(open(\"fx/manifest.json\"))\n"
        "for c in m[\"cases\"]:\n"
        "  print(\"C\",c[\"case\"],c[\"archive\"],int(c[\"valid\"]),sep=\"\\t\")\n"
        "  for k in (\"entries\",\"lookups\"):\n"
        "    for n,e in sorted(c.get(k,{}).items()): print(k[0].upper(),n,e[\"size\"],e[\"sha1\"],sep=\"\\t\")\n"
        "  for n in c.get(\"missing\",[]): print(\"M\",n,sep=\"\\t\")\n"
        "' > manifest.tsv";
    // The flattener prints one "C" line per case, then one "E" or "L" line per entry with hex
    // name, size and SHA-1, then "M" lines. Entries are sorted by hex key, which is also byte
    // order of the names, so the expected tool listings depend on this sort.
    ASSERT_EQ(Shell(flatten), 0);
    std::istringstream lines(Slurp("manifest.tsv"));
    std::string line;
    cases_ = new std::vector<CCase>();
    // Every line other than a "C" line attaches to the most recently read case through back().
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string kind;
      std::getline(fields, kind, '\t');
      if (kind == "C") {
        CCase c;
        std::string valid;
        std::getline(fields, c.name, '\t');
        std::getline(fields, c.archive, '\t');
        std::getline(fields, valid, '\t');
        // The manifest writes validity as int(...), so only "1" counts as valid.
        c.valid = valid == "1";
        cases_->push_back(c);
      } else if (kind == "M") {
        std::string hex;
        std::getline(fields, hex, '\t');
        cases_->back().missing.push_back(FromHex(hex));
      } else {
        // Any kind other than "C" or "M" is read as an entry line; "E" lines go to entries and all
        // others go to lookups.
        CEntry e;
        std::string hex, size;
        std::getline(fields, hex, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, e.sha1, '\t');
        e.name = FromHex(hex);
        e.size = std::stoull(size);
        (kind == "E" ? cases_->back().entries : cases_->back().lookups).push_back(e);
      }
    }
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete root_;
  }
  // Tests change the working directory and load archive state into globals, so each test starts
  // from the folder root with no main archive and empty caches.
  void TearDown() override {
    fs::current_path(root_->path());
    SetMainArchivePath("");
    FlushArchiveCaches();
  }

  // ReadAll returns false on success; the bytes are hashed even after a failed read, which then
  // shows up as a hash mismatch.
  static std::string Sha1Of(CFile& file) {
    std::string bytes;
    EXPECT_FALSE(file.ReadAll(bytes));
    return Sha1Hex(bytes);
  }

  static test::CTempFolder* root_;
  static std::vector<CCase>* cases_;
};
test::CTempFolder* ArchiveFixturesTest::root_ = nullptr;
std::vector<CCase>* ArchiveFixturesTest::cases_ = nullptr;

TEST_F(ArchiveFixturesTest, EngineReadsEveryValidCaseAndRefusesEveryCorruptOne) {
  // A lower bound on the case count keeps a truncated or empty manifest from passing the loops
  // vacuously.
  ASSERT_GT(cases_->size(), 20u);
  for (const CCase& c : *cases_) {
    SCOPED_TRACE(c.name);
    const std::string archive = "fx/" + c.archive;
    const auto index = LoadArchiveIndex(archive, false);
    if (!c.valid) {
      EXPECT_EQ(index, nullptr);
      continue;
    }
    ASSERT_NE(index, nullptr);
    // Manifest names are unique dictionary keys, so equal sizes plus finding every expected name
    // means the index holds exactly the expected set.
    EXPECT_EQ(index->entries.size(), c.entries.size());
    for (const CEntry& e : c.entries) {
      const auto it = index->entries.find(e.name);
      ASSERT_NE(it, index->entries.end()) << e.name;
      CPackFile file;
      // OpenEntry, like Open, returns false on success.
      ASSERT_FALSE(file.OpenEntry(e.name, it->second));
      EXPECT_EQ(static_cast<std::uint64_t>(file.GetSize()), e.size);
      EXPECT_EQ(Sha1Of(file), e.sha1) << e.name;
    }
  }
}

TEST_F(ArchiveFixturesTest, GameFilesResolveThroughPatchesAndFolderArchives) {
  for (const CCase& c : *cases_) {
    if (c.lookups.empty()) continue;
    SCOPED_TRACE(c.name);
    const fs::path archive = fs::path("fx") / c.archive;
    // Lookups use the main archive given by file name alone, resolved from the archive's own
    // folder; TearDown restores the working directory afterwards.
    fs::current_path(archive.parent_path());
    SetMainArchivePath(archive.filename().string());
    for (const CEntry& e : c.lookups) {
      CKavelinPackFile file;
      ASSERT_FALSE(file.Open(e.name)) << e.name;
      EXPECT_EQ(Sha1Of(file), e.sha1) << e.name;
    }
    for (const std::string& name : c.missing) {
      CKavelinPackFile file;
      // Open returns true when the name cannot be resolved.
      EXPECT_TRUE(file.Open(name)) << name;
    }
  }
}

TEST_F(ArchiveFixturesTest, ToolListsAndExtractsValidCasesAndFailsOnCorruptOnes) {
  for (const CCase& c : *cases_) {
    SCOPED_TRACE(c.name);
    const std::string archive = "fx/" + c.archive;
    const int list = Shell(kTool + "list " + archive + " > list.out 2> list.err");
    if (!c.valid) {
      // A corrupt archive must give exit status 1 and a message on stderr.
      EXPECT_EQ(list, 1);
      EXPECT_FALSE(Slurp("list.err").empty());
      continue;
    }
    ASSERT_EQ(list, 0) << Slurp("list.err");
    std::string expected;
    // The expected listing is "size<TAB>name" per entry in the manifest's byte order of names, so
    // the tool must list in that order.
    for (const CEntry& e : c.entries) expected += std::to_string(e.size) + "\t" + e.name + "\n";
    EXPECT_EQ(Slurp("list.out"), expected);
    // Extracting equals the writer's own copy of the entries as files (only for UTF-8 names, which the
    // writer's source folder spells the same way).
    const std::string out = "extract-" + c.name;
    // Each case extracts into its own folder, so cases do not overwrite each other's files.
    ASSERT_EQ(Shell(kTool + "extract " + archive + " " + out), 0);
    for (const CEntry& e : c.entries) {
      std::string relative = e.name;
      // Backslashes in archive names become folder separators on disk.
      std::replace(relative.begin(), relative.end(), '\\', '/');
      std::string utf16;
      // ConvertEncoding returns true when the name is not valid UTF-8. Such names, names over 255
      // bytes and entries without a source copy are skipped.
      if (ConvertEncoding("UTF-8", "UTF-16LE", e.name, utf16) || relative.size() > 255 ||
          !fs::exists(fs::path("fx") / ("sources/" + c.name) / relative)) {
        continue;
      }
      EXPECT_EQ(Slurp(fs::path(out) / relative), Slurp(fs::path("fx") / ("sources/" + c.name) / relative)) << e.name;
    }
  }
}

TEST_F(ArchiveFixturesTest, PythonReaderReadsWhatTheToolCreates) {
  const CCase* v9 = nullptr;
  for (const CCase& c : *cases_) {
    // The v9 case supplies both the source folder for create and the expected listing.
    if (c.name == "v9") v9 = &c;
  }
  ASSERT_NE(v9, nullptr);
  for (int version = 0; version <= 9; ++version) {
    SCOPED_TRACE(version);
    const std::string archive = "made" + std::to_string(version) + ".pfs";
    ASSERT_EQ(Shell(kTool + "create " + archive + " fx/sources/v9 -version " + std::to_string(version)), 0);
    // The Python list subcommand must print the same "size<TAB>name" lines as the tool for every
    // version 0 to 9.
    ASSERT_EQ(Shell(kFixtures + XorTableHex() + " list " + archive + " > py.out"), 0);
    std::string expected;
    for (const CEntry& e : v9->entries) expected += std::to_string(e.size) + "\t" + e.name + "\n";
    EXPECT_EQ(Slurp("py.out"), expected);
  }
}

}  // namespace
}  // namespace kavelin
