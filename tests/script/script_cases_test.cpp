// The script language as a table of cases: each cases/NAME.iet is run through kavelin-check
// -blocks and compared with NAME.blocks (NAME.tag.ini, when present, is the game's tag.ini;
// NAME.sjis.iet is read as Shift_JIS). Each case is also compiled and the precompiled file must
// give the same blocks and labels. Precompiled fixtures in ksb/ were written by
// make_ksb_fixtures.py, independently of the engine's writer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "script/precompiled_script.h"

namespace kavelin {
namespace {

namespace fs = std::filesystem;

const fs::path kTestDir = KAVELIN_TEST_DIR;

// A file that cannot be opened leaves the stream failed, so the result is empty and the comparison
// that uses it fails rather than crashing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wraps s in single quotes for the shell; each quote inside closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s' and no argument is split or expanded.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// status stays -1 when the pipe cannot be opened or the checker does not exit normally.
struct CRun {
  int status = -1;
  std::string out;
};

// Runs kavelin-check with args in folder; stderr is dropped.
CRun RunCheck(const fs::path& folder, const std::vector<std::string>& args) {
  // Changing into folder lets the checker find its file and tag.ini by relative name; exec makes
  // the shell's exit status the checker's own.
  std::string command = "cd " + Quote(folder.string()) + " && exec " + Quote(KAVELIN_CHECK_PROGRAM);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " 2>/dev/null";
  CRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A fresh folder per test, removed afterwards.
class CTempFolder {
 public:
  CTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kavelin-script-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~CTempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Keeps every line of dump except those starting with "warning\t", including a last line without a
// newline; a line shorter than eight bytes never matches.
std::string WithoutWarnings(const std::string& dump) {
  std::string out;
  std::size_t start = 0;
  while (start < dump.size()) {
    std::size_t end = dump.find('\n', start);
    end = end == std::string::npos ? dump.size() : end + 1;
    if (dump.compare(start, 8, "warning\t") != 0) out.append(dump, start, end - start);
    start = end;
  }
  return out;
}

// Stems of every .iet in cases/, so NAME.sjis.iet gives "NAME.sjis"; sorted because directory
// order is unspecified and test names should stay stable.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kTestDir / "cases")) {
    if (entry.path().extension() == ".iet") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ScriptCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, BlocksAndPrecompiledRoundTrip) {
  const std::string name = GetParam();
  const bool sjis = name.size() > 5 && name.compare(name.size() - 5, 5, ".sjis") == 0;
  // For "kanji.sjis" the base is "kanji" and the script "kanji.sjis.iet", so the Shift_JIS case
  // reads kanji.tag.ini.
  const std::string base = sjis ? name.substr(0, name.size() - 5) : name;
  const std::string script = name + ".iet";
  CTempFolder folder;
  // The checker works in a fresh copy so tag.ini gets the name the checker looks for and out.ksb
  // never lands in the test data.
  fs::copy_file(kTestDir / "cases" / script, folder.path() / script);
  if (fs::exists(kTestDir / "cases" / (base + ".tag.ini"))) {
    fs::copy_file(kTestDir / "cases" / (base + ".tag.ini"), folder.path() / "tag.ini");
  }
  std::vector<std::string> options;
  if (!sjis) options.push_back("-utf8");
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = options;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  const std::string expected = ReadFile(kTestDir / "cases" / (name + ".blocks"));
  const CRun text = RunCheck(folder.path(), with({"-blocks", script}));
  // The -blocks dump exits 0 even when the script warns; its warnings are lines of the dump.
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(text.out, expected);

  const CRun compile = RunCheck(folder.path(), with({"-compile", script, "-o", "out.ksb"}));
  // Status 2 means the compile failed outright; 1 means warnings, expected exactly when the dump
  // holds a "warning\t" line.
  ASSERT_NE(compile.status, 2);
  EXPECT_EQ(compile.status, expected.find("warning\t") == std::string::npos ? 0 : 1);
  const CRun precompiled = RunCheck(folder.path(), with({"-blocks", "out.ksb"}));
  ASSERT_EQ(precompiled.status, 0);
  // The precompiled file keeps blocks and labels but no warnings, so its dump is the expected one
  // without its warning lines.
  EXPECT_EQ(precompiled.out, WithoutWarnings(expected));
}

// Test names allow only letters, digits and underscores, so "a.sjis" becomes "a_sjis"; the cast
// keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });

// A Shift_JIS script whose trail bytes are "[", "\", "]" and "@" parses as its UTF-8 twin.
// twin.cp932 was converted from twin.iet by iconv -f UTF-8 -t CP932.
TEST(ScriptEncoding, ShiftJisTwinParsesAsUtf8) {
  CTempFolder folder;
  fs::copy_file(kTestDir / "cases/twin.iet", folder.path() / "twin.iet");
  fs::copy_file(kTestDir / "cases/twin.cp932", folder.path() / "twin.cp932");
  fs::copy_file(kTestDir / "cases/twin.tag.ini", folder.path() / "tag.ini");
  // Without -utf8 the file is read as Shift_JIS and the dump is written in it, so it is converted
  // to UTF-8 before comparing; ConvertEncoding, like the other calls here, returns false on
  // success.
  const CRun sjis = RunCheck(folder.path(), {"-blocks", "twin.cp932"});
  const CRun utf8 = RunCheck(folder.path(), {"-utf8", "-blocks", "twin.iet"});
  ASSERT_EQ(sjis.status, 0);
  std::string converted;
  ASSERT_FALSE(ConvertEncoding("CP932", "UTF-8", sjis.out, converted));
  EXPECT_EQ(converted, utf8.out);
  EXPECT_EQ(utf8.out, ReadFile(kTestDir / "cases/twin.blocks"));
}

TEST(ScriptPrecompiled, IndependentlyWrittenFiles) {
  for (const auto& entry : fs::directory_iterator(kTestDir / "ksb")) {
    if (entry.path().extension() != ".ksb") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const CRun run = RunCheck(kTestDir / "ksb", {"-utf8", "-blocks", name});
    // A "bad_" prefix marks a file the reader must reject: the checker exits 2 with no output, and
    // ReadPrecompiledScript returns true for failure.
    if (name.rfind("bad_", 0) == 0) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      CScript script;
      std::string error;
      EXPECT_TRUE(ReadPrecompiledScript(ReadFile(entry.path()), script, error));
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, ReadFile(entry.path().parent_path() / (entry.path().stem().string() + ".blocks")));
    }
  }
  // The loops fixture is what the text parser makes of cases/loops.iet.
  EXPECT_EQ(ReadFile(kTestDir / "ksb/loops.blocks"), ReadFile(kTestDir / "cases/loops.blocks"));
}

TEST(ScriptPrecompiled, WriterLayout) {
  CScript script;
  script.blocks.emplace_back("wait", CScriptBlock::Attributes{{"0", "5"}}, 7);
  script.labels["a"] = 0;
  script.labels["z"] = 1;
  const char kBytes[] =
      "KSB\0\0"
      "\x03\0\0\0"
      "\x01\0\0\0"
      "\x01\0\0\0"
      "a\0"
      "\0\0\0\0"
      "\x04\0\0\0"
      "wait\0"
      "\x07\0\0\0"
      "\x01\0\0\0"
      "\x01\0\0\0"
      "0\0"
      "\x01\0\0\0"
      "5\0"
      "\x01\0\0\0"
      "\x01\0\0\0"
      "z\0";
  // sizeof counts the literal's closing NUL; dropping it keeps exactly the listed bytes, embedded
  // NULs included.
  const std::string expected(kBytes, sizeof kBytes - 1);
  EXPECT_EQ(WritePrecompiledScript(script), expected);
}

TEST(ScriptChecker, WarningsPerFileAndExitStatus) {
  CTempFolder folder;
  std::ofstream(folder.path() / "bad.iet") << "[&linetag allow=0]\n[/if]\ntext\n[else]\n";
  std::ofstream(folder.path() / "good.iet") << "[&linetag allow=0]\ntext\n";
  // Warnings carry the name of the file they come from, and the status is 1 when any file warns,
  // even with a clean file listed first.
  const CRun both = RunCheck(folder.path(), {"-utf8", "good.iet", "bad.iet"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out,
            "bad.iet(2): /if に対応する if が見つかりません。\n"
            "bad.iet(4): else に対応する if が見つかりません。\n");
  const CRun good = RunCheck(folder.path(), {"-utf8", "good.iet"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "");
  // Without -utf8 the messages are Shift_JIS, as the engine stores them.
  const CRun sjis = RunCheck(folder.path(), {"bad.iet"});
  EXPECT_EQ(sjis.status, 1);
  EXPECT_EQ(sjis.out, Utf8ToShiftJis("bad.iet(2): /if に対応する if が見つかりません。\n"
                                     "bad.iet(4): else に対応する if が見つかりません。\n"));
  // Status 2 for a missing file however the other files fare, and for -blocks without a file.
  EXPECT_EQ(RunCheck(folder.path(), {"-utf8", "missing.iet", "good.iet"}).status, 2);
  EXPECT_EQ(RunCheck(folder.path(), {"-blocks"}).status, 2);
  EXPECT_EQ(RunCheck(folder.path(), {"-blocks", "missing.iet"}).status, 2);
}

}  // namespace
}  // namespace kavelin
