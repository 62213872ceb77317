/*
 * Exercises program startup: choosing the main archive, working out the save folder, reading run
 * options, and whole runs of RunGame inside a temporary game folder. RunIn builds the startup
 * services from a manual clock, a scripted window system and a fake engine, so each run can be
 * inspected afterwards through the SRun it returns. The window system and the engine record both
 * stay reachable after RunGame returns. Message boxes, window placements, engine steps and quits
 * can then be checked without a real window or engine.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/configuration.h"
#include "core/encoding.h"
#include "fake_engine.h"
#include "files/pack_file.h"
#include "platform/single_instance.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder per instance; the destructor removes it with everything written into
// it.
class CGameFolder {
 public:
  CGameFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs this writable copy of the
    // pattern.
    std::string pattern = (fs::temp_directory_path() / "kavelin-game-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~CGameFolder() { fs::remove_all(path_); }
  // Parent folders are created first, so nested names work. The empty default writes a zero-length
  // file, enough when only the name matters.
  void Write(const std::string& name, const std::string& bytes = "") const {
    fs::create_directories((fs::path(path_) / name).parent_path());
    std::ofstream(fs::path(path_) / name, std::ios::binary) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The cases expect a name matching the program name over root.pfs, root.pfs over others, a
// case-insensitive match, a name matching an executable's base name, a lone .pfs, no choice
// between two unrelated ones, and no choice from a split part such as a.pfs.000.
TEST(Startup, ChoosesTheMainArchive) {
  struct SCase {
    std::vector<std::string> files;
    std::string expected;
  };
  const SCase cases[] = {
      {{"kavelin.pfs", "root.pfs"}, "kavelin.pfs"},
      {{"root.pfs", "game.pfs"}, "root.pfs"},
      {{"ROOT.PFS"}, "ROOT.PFS"},
      {{"Game.exe", "game.pfs", "other.pfs"}, "game.pfs"},
      {{"only.pfs", "readme.txt"}, "only.pfs"},
      {{"a.pfs", "b.pfs"}, ""},
      {{"a.pfs.000"}, ""},
      {{}, ""},
  };
  for (const SCase& c : cases) {
    CGameFolder game;
    for (const std::string& file : c.files) game.Write(file);
    const std::string chosen = ChooseMainArchive(game.path(), "kavelin");
    // An empty expected name means no archive; otherwise the full path is the folder, a slash and
    // the name.
    EXPECT_EQ(chosen, c.expected.empty() ? "" : game.path() + "/" + c.expected) << c.files.size();
  }
}

// XDG_CONFIG_HOME points at a folder that does not exist, so the Documents path expected below
// depends only on HOME. The test needs HOME to be set.
TEST(Startup, SaveFolderRule) {
  CDynamicVariables& vars = CDynamicVariables::Instance();
  SetPathEncoding(kEncodingUtf8);
  const std::string home = std::getenv("HOME");
  ::setenv("XDG_CONFIG_HOME", (home + "/none").c_str(), 1);
  struct SCase {
    std::string save_path;
    int csidl;
    std::string expected;
  };
  // An empty SavePath gives the game folder whatever the number; -1 makes SavePath relative to the
  // game folder; 5 resolves under HOME/Documents; 36 and 37 fall back to the game folder.
  const SCase cases[] = {
      {"", 5, "/games/x"},
      {"save", -1, "/games/x/save"},
      {"MyGame", 5, home + "/Documents/MyGame"},
      {"MyGame", 36, "/games/x/MyGame"},  // no such folder here: the game folder, never the root
      {"MyGame", 37, "/games/x/MyGame"},
  };
  // Both keys are written on every case because the variable store is one shared instance.
  for (const SCase& c : cases) {
    vars.SetString("ini.SavePath", c.save_path);
    vars.SetInt("ini.SavePathCSIDL", c.csidl);
    EXPECT_EQ(DetermineSaveFolder("/games/x"), c.expected) << c.save_path << " " << c.csidl;
  }
}

// The flags map onto SRunOptions fields. A negative frame count leaves frame_limit at 0, and the
// slash form /fsr is accepted as well.
TEST(Startup, RunOptions) {
  const SRunOptions options =
      ReadRunOptions(ParseCommandLine("-headless -fixedstep -frames 600 -input in.txt -shots 5:a.png"));
  EXPECT_TRUE(options.headless);
  EXPECT_TRUE(options.fixed_step);
  EXPECT_EQ(options.frame_limit, 600u);
  EXPECT_EQ(options.input_file, "in.txt");
  EXPECT_EQ(options.shots, "5:a.png");
  EXPECT_FALSE(options.force_software_renderer);
  EXPECT_EQ(ReadRunOptions(ParseCommandLine("-frames -3 /fsr")).frame_limit, 0u);
  EXPECT_TRUE(ReadRunOptions(ParseCommandLine("/fsr")).force_software_renderer);
}

// What one run leaves behind; code stays -1 until RunGame returns.
struct SRun {
  std::shared_ptr<CScriptedWindowSystem> windows = std::make_shared<CScriptedWindowSystem>();
  test::CFakeEngine::SRecord engine;
  int code = -1;
};

// Every run gets -fixedstep and -frames 3, so it stops after three steps; extra arguments come
// after these. The engine writes into run.engine through a pointer, and the lambdas capture run
// and clock by reference, so they are only valid during this call.
SRun RunIn(const CGameFolder& game, const std::vector<std::string>& extra, bool boot_fails = false) {
  SRun run;
  CManualClock clock;
  SStartupServices services;
  services.clock = &clock;
  services.make_window_system = [&](bool) { return run.windows; };
  services.make_engine = [&](CMainWindow&) {
    auto engine = std::make_unique<test::CFakeEngine>();
    engine->boot_fails = boot_fails;
    engine->record = &run.engine;
    return engine;
  };
  std::vector<std::string> args = {"kavelin", "-game", game.path(), "-fixedstep", "-frames", "3"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<const char*> argv;
  // These pointers point into args, which must stay alive until RunGame returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The working directory is saved and restored around RunGame, so later tests start from the same
  // place.
  const fs::path previous = fs::current_path();
  run.code = RunGame(static_cast<int>(argv.size()), argv.data(), services);
  fs::current_path(previous);
  return run;
}

// Three steps match -frames 3; the window is placed at the ini WIDTH of 640; and the save folder
// is created from SAVEPATH.
TEST(Startup, RunsFramesAndEndsThroughTheDestroyPath) {
  CGameFolder game;
  game.Write("system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\nSAVEPATH=save\n");
  const SRun run = RunIn(game, {});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.engine.steps, 3u);
  EXPECT_EQ(run.engine.quits, 1);
  EXPECT_TRUE(run.windows->message_boxes.empty());
  ASSERT_FALSE(run.windows->placements.empty());
  EXPECT_EQ(run.windows->placements.back().width, 640);
  EXPECT_TRUE(fs::is_directory(game.path() + "/save"));
  // Absent keys read as empty after shutdown: the store was released.
  EXPECT_EQ(CDynamicVariables::Instance().GetString("GameDataPath"), "");
}

// With NO_SAVE=1, SAVEPATH is ignored and no folder is created.
TEST(Startup, NoSaveLeavesTheSaveFolderUncreated) {
  CGameFolder game;
  game.Write("system.ini", "[WINDOWS]\nSAVEPATH=save\nNO_SAVE=1\n");
  EXPECT_EQ(RunIn(game, {}).code, 0);
  EXPECT_FALSE(fs::exists(game.path() + "/save"));
}

// A failed boot still exits with 0, runs no steps and shows one error box. The report lists the
// archive with <OK> and the patch parts found as 2 and 10, taken from the .002 and .010 suffixes.
// Home and save folder both show the game folder, since no SAVEPATH is set.
TEST(Startup, BootFailureShowsTheReport) {
  CGameFolder game;
  game.Write("system.ini", "[WINDOWS]\nBOOT=missing.iet\nCHARSET=UTF-8\n");
  game.Write("kavelin.pfs", "not really an archive");
  game.Write("kavelin.pfs.002", "");
  game.Write("kavelin.pfs.010", "");
  const SRun run = RunIn(game, {}, true);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.engine.steps, 0u);
  ASSERT_EQ(run.windows->message_boxes.size(), 1u);
  const auto& box = run.windows->message_boxes[0];
  EXPECT_EQ(box.caption, "起動エラー");
  EXPECT_TRUE(box.error);
  const std::string expected = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + game.path() +
                               "/kavelin.pfs <OK>\nパッチファイル状況: 2 10 \nホームディレクトリ: " + game.path() +
                               "\nセーブディレクトリ: " + game.path() + "\n起動スクリプトパス: missing.iet\n";
  EXPECT_EQ(box.text, expected);
}

// Built by hand instead of through RunIn, so no frame limit or record is set; window creation
// fails, one box is shown, and the exit code is still 0.
TEST(Startup, WindowThatCannotBeCreated) {
  CGameFolder game;
  SRun run;
  run.windows->fail_create = true;
  CManualClock clock;
  SStartupServices services;
  services.clock = &clock;
  services.make_window_system = [&](bool) { return run.windows; };
  services.make_engine = [](CMainWindow&) { return std::make_unique<test::CFakeEngine>(); };
  const std::string path = game.path();
  const char* argv[] = {"kavelin", "-game", path.c_str()};
  const fs::path previous = fs::current_path();
  EXPECT_EQ(RunGame(3, argv, services), 0);
  fs::current_path(previous);
  ASSERT_EQ(run.windows->message_boxes.size(), 1u);
  EXPECT_EQ(run.windows->message_boxes[0].text,
            "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。");
}

// "-p 1234" makes no engine and shows nothing. No argument shows SCREEN_SAVER_TITLE in a box
// without an engine. "-S" runs the game.
TEST(Startup, ScreenSaverRequests) {
  CGameFolder game;
  game.Write("system.ini", "[WINDOWS]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=Settings here\n");
  SRun preview = RunIn(game, {"-p", "1234"});
  EXPECT_FALSE(preview.engine.made);
  EXPECT_TRUE(preview.windows->message_boxes.empty());
  SRun configure = RunIn(game, {});
  EXPECT_FALSE(configure.engine.made);
  ASSERT_EQ(configure.windows->message_boxes.size(), 1u);
  EXPECT_EQ(configure.windows->message_boxes[0].text, "Settings here");
  SRun run = RunIn(game, {"-S"});
  EXPECT_TRUE(run.engine.made);
}

TEST(Startup, SecondInstanceExitsSilently) {
  CGameFolder game;
  // The lock name includes the process id, so test processes running side by side do not share it.
  const std::string name = "startup-test-" + std::to_string(::getpid());
  game.Write("system.ini", "[WINDOWS]\nPREVENT_MULTIPLE_PROCESS=" + name + "\n");
  CSingleInstanceLock first;
  ASSERT_EQ(first.Acquire(name), CSingleInstanceLock::EResult::kAcquired);
  const SRun second = RunIn(game, {});
  EXPECT_EQ(second.code, 0);
  EXPECT_FALSE(second.engine.made);
  EXPECT_TRUE(second.windows->message_boxes.empty());
}

}  // namespace
}  // namespace kavelin
