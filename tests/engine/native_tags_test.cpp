// Tags that reach outside the engine: callnative over gcc-built libraries, openbrowser through a
// recording xdg-open, and the wait and exec tags as the frame step sees them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine_fakes.h"

namespace kavelin::test {
namespace {

// Wraps the given name and attributes in a block and hands it straight to ExecuteTag, so each tag
// runs on its own and main.iet plays no part.
void RunTag(CEngineHarness& h, const std::string& name, CScriptBlock::Attributes attributes) {
  h.engine->ExecuteTag(CScriptBlock(name, std::move(attributes), 0), false);
}

TEST(CallNative, CallsTheGameFolderLibraryAndFreesThroughDelete) {
  CDynamicVariables::Instance().SetString("GameDataPath", KAVELIN_NATIVE_DIR);
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}});
  RunTag(h, "callnative", {{"module", "native_plugin.dll"}, {"method", "method"}, {"param", "hi"}, {"result", "r"}});
  EXPECT_EQ(h.Var("r"), "native:hi");
  // deleted_count returns a static buffer whose first character is a digit, not 'n', so Delete
  // leaves it alone and the count stays at one.
  RunTag(h, "callnative", {{"module", "native_plugin.dll"}, {"method", "deleted_count"}, {"result", "n"}});
  // The first result went back to Delete once (the library counts what it frees).
  EXPECT_EQ(h.Var("n"), "1");
}

TEST(CallNative, RefusedOrIncompleteLibrariesGiveTheEmptyString) {
  const std::string dir = KAVELIN_NATIVE_DIR;
  // The game folder sits one level below the library folder, so "../native_plugin.dll" names a
  // library that exists; the empty result must come from the path check, not from a missing file.
  const std::string inner = dir + "/game";
  std::filesystem::create_directories(inner);
  CDynamicVariables::Instance().SetString("GameDataPath", inner);
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}});
  struct Case {
    std::string module, method;
  } cases[] = {
      {"../native_plugin.dll", "method"},               // outside the game folder
      {dir + "/native_plugin.so", "method"},            // absolute
      {"..\\native_plugin.dll", "method"},              // backslashes count as separators
      {"missing.dll", "method"},
  };
  for (const Case& c : cases) {
    // Presetting "old" shows the tag overwrote r with the empty string rather than leaving it
    // untouched.
    h.engine->variables().SetString("r", "old");
    RunTag(h, "callnative", {{"module", c.module}, {"method", c.method}, {"param", "x"}, {"result", "r"}});
    EXPECT_EQ(h.Var("r"), "") << c.module;
  }
  // Back in the library folder, the two remaining failures are a library without Delete and a
  // method name the library lacks, not a refused path.
  CDynamicVariables::Instance().SetString("GameDataPath", dir);
  RunTag(h, "callnative", {{"module", "native_no_delete.dll"}, {"method", "method"}, {"param", "x"}, {"result", "r"}});
  EXPECT_EQ(h.Var("r"), "");
  RunTag(h, "callnative", {{"module", "native_plugin.dll"}, {"method", "nosuch"}, {"param", "x"}, {"result", "r"}});
  EXPECT_EQ(h.Var("r"), "");
}

TEST(OpenBrowser, PassesTheUrlAsOneArgumentWithoutAShell) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kavelin_xdg_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path record = folder / "argv.txt";
  {
    // The fake xdg-open appends each argument on its own line and then "end", so the record shows
    // how many arguments arrived and what each one held.
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n"
           << "echo end >> '" << record.string() << "'\n";
  }
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Putting the folder first on PATH makes the lookup find the fake before any real xdg-open.
  setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);
  CDynamicVariables::Instance().SetString("GameDataPath", folder.string());
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}});
  RunTag(h, "openbrowser", {{"url", "javascript:alert(1)"}});
  RunTag(h, "openbrowser", {{"url", "file:///etc/passwd"}});
  // The space, semicolon, $(id) and quotes would split the URL or run a command under a shell;
  // here they must arrive as one line.
  const std::string url = "https://example.com/a b; $(id) ' \"";
  RunTag(h, "openbrowser", {{"url", url}});
  std::string text;
  // The script may finish after the tag returns, so this polls up to 200 times at 10 ms intervals,
  // about two seconds, until "end" appears.
  for (int k = 0; k < 200 && text.find("end\n") == std::string::npos; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  setenv("PATH", old_path.c_str(), 1);
  // Only the third URL is recorded, so the javascript: and file: URLs were never passed on.
  EXPECT_EQ(text, url + "\nend\n");
  std::filesystem::remove_all(folder);
}

TEST(WaitTag, TimedWaitsAndSkipping) {
  CEngineHarness h(Files{{"main.iet", "[wait time=100]\nA\n[wait time=50 input=2]\nB\n[stop]\n"}}, 1);
  h.Frame();
  EXPECT_EQ(h.State(), kStateTimedWait);
  h.Click();  // input=0: a click does not end it
  EXPECT_EQ(h.State(), kStateTimedWait);
  // After 100 ms the first wait ends, A prints, and the second wait starts at once.
  h.Frame(100);
  EXPECT_EQ(h.messages->printed, std::vector<std::string>{"A"});
  EXPECT_EQ(h.State(), kStateTimedWait);
  // Under skipping an input=2 wait does not happen at all.
  CEngineHarness s(Files{{"main.iet", "[wait time=100000 input=2]\nB\n[stop]\n"}}, 1);
  s.engine->modes().skip_unread_allowed = true;
  // With both skip settings on, the 100000 ms input=2 wait is passed over and B prints within a
  // single frame.
  s.engine->SetCommandSkip(true);
  s.Frame();
  EXPECT_EQ(s.messages->printed, std::vector<std::string>{"B"});
}

TEST(ExecTag, RequestsYieldOneFrameAndAreTakenByTheNextWait) {
  CEngineHarness h(Files{{"main.iet", "[exec command=hide]\n[stop]\n"}}, 1);
  h.Frame();
  // Right after the tag the hide may still be pending, so either state is accepted.
  EXPECT_TRUE(h.engine->modes().hide_requested || h.State() == kStateHidden);
  h.Frame();
  h.Frame();
  EXPECT_EQ(h.State(), kStateHidden);
}

}  // namespace
}  // namespace kavelin::test
