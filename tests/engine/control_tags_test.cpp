// The control tags that drive other subsystems: debugreload over real script files, autosave, the
// sound wait, exec fullscreen and minimize through the window platform, moving the cursor, the
// debugger channel and server, and calllua.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/engine_input.h"
#include "engine/window_platform.h"
#include "engine_fakes.h"
#include "platform/window_system.h"

namespace kavelin::test {
namespace {

using Lines = std::vector<std::string>;

void RunTag(CEngineHarness& h, const std::string& name, CScriptBlock::Attributes attributes) {
  h.engine->ExecuteTag(CScriptBlock(name, std::move(attributes), 0), false);
}

// Substring match, so file and line prefixes do not matter.
bool HasLine(const Lines& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// ---- debugreload ----

// A game folder in a temporary directory, made the current folder while it lives.
class CGameFolder {
 public:
  // The folder name carries the process id, so test processes running side by side use separate
  // folders.
  CGameFolder() : folder_(std::filesystem::temp_directory_path() / ("kavelin_reload_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    old_ = std::filesystem::current_path();
    // Relative script names such as main.iet resolve against this folder.
    std::filesystem::current_path(folder_);
  }
  // Restores the old folder before removing this one.
  ~CGameFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(folder_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << "[&linetag allow=0]\n" << text;
  }
  void Remove(const std::string& name) { std::filesystem::remove(folder_ / name); }

 private:
  std::filesystem::path folder_, old_;
};

// A real engine over scripted windows that reads its scripts from the current folder.
struct CFileEngine {
  CScriptedWindowSystem windows;
  CRecordingLog* log = nullptr;
  std::unique_ptr<CKavelin> engine;
  std::uint32_t now = 1;

  CFileEngine() {
    SetPathEncoding(kEncodingUtf8);
    // The settings are a process-wide instance, so these values stay set after the test.
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 1);
    settings.SetInt("ini.DebugLevel", 1);
    SEngineServices services;
    services.platform = std::make_unique<CWindowPlatform>(windows);
    auto sink = std::make_unique<CRecordingLog>();
    // The engine owns the log; log is only a view of it.
    log = sink.get();
    engine = std::make_unique<CKavelin>(std::move(services), nullptr, std::move(sink));
  }
  // Advances the clock by ms, 17 by default, then steps once.
  void Frame(std::uint32_t ms = 17) { engine->Step(now += ms); }
};

// Calls sub.iet, prints main-after once the call returns, then exits.
const char kMain[] = "[call file=sub.iet]\n[debugprint data=main-after]\n[exit]\n";

TEST(DebugReload, TheEditedTextRunsFromTheSamePositionAndTheCallStackStays) {
  CGameFolder game;
  game.Write("main.iet", kMain);
  game.Write("sub.iet", "[debugprint data=old1]\n[wait time=10]\n[debugreload]\n[debugprint data=old2]\n[return]\n");
  CFileEngine e;
  ASSERT_FALSE(e.engine->Reset(false));
  // The first frame runs sub.iet up to its wait, one call deep.
  e.Frame();
  ASSERT_EQ(e.engine->GetState(), kStateTimedWait);
  ASSERT_EQ(e.engine->call_stack().size(), 1u);
  // The edit lands while the wait is pending.
  game.Write("sub.iet", "[debugprint data=new1]\n[wait time=10]\n[debugreload]\n[debugprint data=new2]\n[return]\n");
  // 17 ms passes the 10 ms wait; debugreload then loads the new text and resumes after the tag's
  // position, so new2 prints and old2 does not.
  e.Frame();
  EXPECT_TRUE(HasLine(e.log->lines, "old1"));
  EXPECT_TRUE(HasLine(e.log->lines, "new2"));
  EXPECT_FALSE(HasLine(e.log->lines, "old2"));
  // The return went back into main: the call stack survived the reload.
  EXPECT_TRUE(HasLine(e.log->lines, "main-after"));
  EXPECT_EQ(e.engine->GetState(), kStateQuit);
  // Without "dialog" there is no box.
  EXPECT_TRUE(e.windows.message_boxes.empty());
}

TEST(DebugReload, DialogShowsTheBoxUnlessZero) {
  struct SCase {
    const char* attributes;
    bool box;
  };
  for (const SCase& c :
       {SCase{"", false}, SCase{" dialog=0", false}, SCase{" dialog=1", true}, SCase{" dialog=", true}}) {
    SCOPED_TRACE(c.attributes);
    CGameFolder game;
    game.Write("main.iet", std::string("[debugreload") + c.attributes + "]\n[stop]\n");
    CFileEngine e;
    ASSERT_FALSE(e.engine->Reset(false));
    e.Frame();
    ASSERT_EQ(e.windows.message_boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(e.windows.message_boxes[0].caption, "デバッグ");
      EXPECT_EQ(e.windows.message_boxes[0].text,
                "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。");
    }
    // Whether or not a box was shown, the script goes on to [stop].
    EXPECT_EQ(e.engine->GetState(), kStateStop);
  }
}

TEST(DebugReload, AScriptThatNoLongerLoadsIsReported) {
  CGameFolder game;
  game.Write("main.iet", kMain);
  game.Write("sub.iet", "[wait time=10]\n[debugreload]\n[debugprint data=sub-after]\n[return]\n");
  CFileEngine e;
  ASSERT_FALSE(e.engine->Reset(false));
  e.Frame();
  // The file is gone before the wait ends and debugreload runs.
  game.Remove("sub.iet");
  e.Frame();
  EXPECT_TRUE(HasLine(e.log->lines, "sub.iet(3): sub.iet: ファイルが見つかりません。"))
      << ::testing::PrintToString(e.log->lines);
  // The context of the lost script ends as at the end of a script; the caller goes on.
  EXPECT_FALSE(HasLine(e.log->lines, "sub-after"));
  EXPECT_TRUE(HasLine(e.log->lines, "main-after"));
}

// ---- autosave ----

TEST(AutosaveTag, OnlyZeroOneAndTwoChangeTheMode) {
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1);
  struct SCase {
    const char* allow;
    std::int32_t mode;
  };
  // Run in order on one harness: only exactly 0, 1 or 2 sets the mode, and any other value, even
  // 02 or a 0 with a leading space, leaves the mode the previous case set.
  const SCase cases[] = {{"2", 2}, {"x", 2}, {"", 2}, {"1", 1}, {"3", 1}, {"02", 1}, {" 0", 1}, {"0", 0}, {"-1", 0}};
  for (const SCase& c : cases) {
    RunTag(h, "autosave", {{"allow", c.allow}});
    EXPECT_EQ(h.saves->autosave_mode, c.mode) << "allow=" << c.allow;
  }
  RunTag(h, "autosave", {{"allow", "2"}});
  // A missing allow also keeps the mode.
  RunTag(h, "autosave", {});
  EXPECT_EQ(h.saves->autosave_mode, 2);
  // The null save data keeps the mode for the automatic save to read.
  CNullSaveData null_data;
  null_data.SetAutosaveMode(2);
  EXPECT_EQ(null_data.AutosaveMode(), 2);
}

TEST(AutosaveTag, ModeTwoMakesTheNextClickWaitWriteTheAutosaveFile) {
  CEngineHarness h(Files{{"main.iet", "[autosave allow=2]\nA@\n[autosave allow=1]\nB@\n[stop]\n"}}, 1);
  h.Frame();
  // The frame stops at the first click wait, and the click goes on to the second.
  h.Click();
  EXPECT_EQ(h.saves->saves, (Lines{"autosave.dat", ""}));
}

// ---- wait se ----

TEST(WaitSe, NoSoundSoundWaitAndLengthPlusTime) {
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1);
  // Each sound maps to a handle and a length in ms.
  h.sound->sounds["voice"] = {7, 500};
  h.sound->sounds["silent"] = {8, 0};
  h.sound->playing.insert("voice");
  h.Frame();
  // Every wake time below is relative to this frame's time.
  const std::uint32_t now = h.engine->frame_time();
  CCaret& caret = h.engine->caret();

  struct SCase {
    const char* name;
    CScriptBlock::Attributes attributes;
    std::int32_t state;
    std::uint32_t wake_time;
    bool sound_wait;
  };
  // Length 500 plus time 200 wakes at now + 700, and a time of -100 still adds to the length,
  // giving now + 400; an unknown id or a length of 0 leaves the state at stop.
  const SCase cases[] = {
      {"no sound with the id", {{"se", "missing"}, {"time", "100"}}, kStateStop, 0, false},
      {"no time: the sound wait", {{"se", "voice"}}, kStateTimedWait, 0, true},
      {"input=1: a click wait", {{"se", "voice"}, {"input", "1"}}, kStateClickWait, 0, true},
      {"length 0: nothing", {{"se", "silent"}, {"time", "100"}}, kStateStop, 0, false},
      {"length + time", {{"se", "voice"}, {"time", "200"}}, kStateTimedWait, now + 700, false},
      {"negative time", {{"se", "voice"}, {"time", "-100"}}, kStateTimedWait, now + 400, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from stop with no waits and no wake time, since all cases share one caret.
    h.engine->SetState(kStateStop);
    caret.ClearWaits();
    caret.wake_time = 0;
    RunTag(h, "wait", c.attributes);
    EXPECT_EQ(h.State(), c.state);
    EXPECT_EQ(caret.wake_time, c.wake_time);
    EXPECT_EQ(caret.waits[CCaret::kWaitSound], c.sound_wait);
    // The time wait is set exactly when a wake time is.
    EXPECT_EQ(caret.waits[CCaret::kWaitTime], c.wake_time != 0);
    if (c.sound_wait) {
      EXPECT_EQ(caret.sound_id, "voice");
      EXPECT_EQ(caret.sound_handle, 7);
    }
  }
}

TEST(WaitSe, TheSoundWaitEndsWhenTheSoundStops) {
  CEngineHarness h(Files{{"main.iet", "[wait se=voice]\nA\n[stop]\n"}}, 1);
  h.sound->sounds["voice"] = {3, 1000};
  h.sound->playing.insert("voice");
  h.Frame();
  // 5000 ms passes the length of 1000, but the sound still plays, so the wait holds.
  h.Frame(5000);
  EXPECT_EQ(h.State(), kStateTimedWait);
  EXPECT_TRUE(h.messages->printed.empty());
  // Once the sound stops, the next frame ends the wait.
  h.sound->playing.clear();
  h.Frame();
  EXPECT_EQ(h.messages->printed, Lines{"A"});
}

TEST(WaitSe, AWakeTimeOfZeroBecomesOneAndTheWrapIsHandled) {
  CEngineHarness h(Files{{"main.iet", "[wait se=voice time=483]\nA\n[stop]\n"}}, 1);
  h.sound->sounds["voice"] = {1, 500};
  h.now = 0xFFFFFFFFu - 999u;  // the first frame runs at 2^32 - 983: 983 = 500 + 483
  h.Frame();
  // The wake time 2^32 - 983 + 983 wraps to 0, and 0 is stored as 1.
  EXPECT_EQ(h.engine->caret().wake_time, 1u);
  h.Frame(982);  // clock at 2^32 - 1, before the wrap
  EXPECT_EQ(h.State(), kStateTimedWait);
  h.Frame(1);  // clock at 0: the wake time 1 is still ahead
  EXPECT_EQ(h.State(), kStateTimedWait);
  // The clock is at 2, past the wake time.
  h.Frame(2);
  EXPECT_EQ(h.messages->printed, Lines{"A"});
}

// ---- exec fullscreen and minimize ----

// A stage that records the client sizes its restored-size handling got.
class CSizingStage final : public CNullStage {
 public:
  bool software = false;
  std::vector<std::pair<int, int>> sizes;
  bool IsSoftwareRenderer() const override { return software; }
  // Records each client size the engine hands to the stage.
  void OnRestoredSize(int width, int height) override { sizes.emplace_back(width, height); }
};

struct CWindowHarness {
  CScriptedWindowSystem windows;
  std::unique_ptr<CEngineHarness> h;
  CSizingStage* stage = nullptr;
  explicit CWindowHarness(bool software = false) {
    // The window exists, at 800 by 600, before the engine is built.
    windows.CreateWindow({0, 0, 800, 600, false, true}, "");
    // The hook swaps in the window platform and the sizing stage; the engine owns the stage, and
    // stage keeps a view of it.
    h = std::make_unique<CEngineHarness>(Files{{"main.iet", "[stop]\n"}}, 1, [&](SEngineServices& services) {
      services.platform = std::make_unique<CWindowPlatform>(windows);
      auto sizing = std::make_unique<CSizingStage>();
      sizing->software = software;
      stage = sizing.get();
      services.stage = std::move(sizing);
    });
  }
  void Exec(const std::string& command) { RunTag(*h, "exec", {{"command", command}}); }
};

TEST(ExecTag, FullscreenTogglesAndRestoresAMinimizedWindowFirst) {
  CWindowHarness w;
  w.Exec("fullscreen");
  EXPECT_TRUE(w.windows.fullscreen);
  w.Exec("fullscreen");
  EXPECT_FALSE(w.windows.fullscreen);
  w.Exec("minimize");
  EXPECT_TRUE(w.windows.minimized);
  // Going fullscreen from minimized restores the window once first.
  w.Exec("fullscreen");
  EXPECT_FALSE(w.windows.minimized);
  EXPECT_EQ(w.windows.restores, 1);
  EXPECT_TRUE(w.windows.fullscreen);
}

TEST(ExecTag, MinimizeTogglesTheMinimizedWindow) {
  CWindowHarness w;
  w.Exec("minimize");
  EXPECT_TRUE(w.windows.minimized);
  // A second minimize restores.
  w.Exec("minimize");
  EXPECT_FALSE(w.windows.minimized);
  EXPECT_EQ(w.windows.restores, 1);
  EXPECT_FALSE(w.windows.fullscreen);
}

TEST(ExecTag, TheSoftwareRendererChangesModesToo) {
  CWindowHarness w(true);
  w.Exec("fullscreen");
  EXPECT_TRUE(w.windows.fullscreen);
  // While fullscreen, a system maximize leaves fullscreen, with the software renderer just as with
  // the other.
  w.h->engine->OnMaximized(true);
  EXPECT_FALSE(w.windows.fullscreen);
}

TEST(RestoredSize, ManyNotificationsInOneFrameAreHandledOnceAtTheFinalSize) {
  CWindowHarness w;
  w.h->Frame();
  const std::size_t before = w.stage->sizes.size();
  // A user resize through 100 sizes, each reported at once.
  for (int i = 0; i < 100; ++i) {
    w.windows.UserPlace(0, 0, 800 + i, 600);
    w.h->engine->OnRestoredSize();
  }
  EXPECT_EQ(before, w.stage->sizes.size());  // nothing until the next frame
  w.h->Frame();
  w.h->Frame();
  // Two frames later the stage has been told once, at the last width, 800 + 99.
  ASSERT_EQ(before + 1, w.stage->sizes.size());
  EXPECT_EQ(std::make_pair(899, 600), w.stage->sizes.back());
  // A mode change ends in the handling too, at the new client size.
  w.Exec("fullscreen");
  w.h->Frame();
  ASSERT_EQ(before + 2, w.stage->sizes.size());
  // Fullscreen takes the desktop size.
  EXPECT_EQ(std::make_pair(w.windows.desktop_width, w.windows.desktop_height), w.stage->sizes.back());
  // A minimized window has no client area: the stage is told nothing changes.
  w.Exec("minimize");
  w.h->engine->OnRestoredSize();
  w.h->Frame();
  EXPECT_EQ(std::make_pair(0, 0), w.stage->sizes.back());
}

TEST(VarTag, WindowQueriesReadTheMode) {
  CWindowHarness w;
  auto query = [&](const char* function) {
    // var with system reads a window query into the variable q.
    RunTag(*w.h, "var", {{"name", "q"}, {"system", function}});
    return w.h->Var("q");
  };
  // Both queries read 0 in a plain window.
  EXPECT_EQ("0", query("fullscreen"));
  EXPECT_EQ("0", query("minimize"));
  w.Exec("fullscreen");
  EXPECT_EQ("1", query("fullscreen"));
  w.Exec("minimize");
  EXPECT_EQ("1", query("minimize"));
  // Without a layer tree the game has no size to tell.
  EXPECT_EQ("0", query("screen_width"));
}

TEST(Maximized, ASystemMaximizeBecomesFullscreenUnlessMaximizedWindowsAreEnabled) {
  CWindowHarness w;
  // Without the setting, a system maximize of true toggles fullscreen on, and false toggles it
  // back off.
  w.h->engine->OnMaximized(true);
  EXPECT_TRUE(w.windows.fullscreen);
  w.h->engine->OnMaximized(false);
  EXPECT_FALSE(w.windows.fullscreen);
  // With the setting on, a maximize of true is ignored.
  w.h->engine->variables().SetInt("s.enablemaximizedwindow", 1);
  w.h->engine->OnMaximized(true);
  EXPECT_FALSE(w.windows.fullscreen);
  // An explicit request toggles whatever the setting says.
  w.h->engine->OnMaximized(false);
  EXPECT_TRUE(w.windows.fullscreen);
}

// ---- mouse ----

TEST(MouseTag, MovesThePointerOnlyWithBothCoordinates) {
  CScriptedWindowSystem windows;
  CEngineInput* input = nullptr;
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1, [&](SEngineServices& services) {
    auto owned = std::make_unique<CEngineInput>();
    input = owned.get();
    services.input = std::move(owned);
    services.platform = std::make_unique<CWindowPlatform>(windows);
  });
  // A 2x window with the game centred 10.5 px right and 20.25 px down.
  input->input().SetMouseScale(0.5f);
  input->input().SetMouseOffset(10.5f, 20.25f);
  // One coordinate alone moves nothing.
  RunTag(h, "mouse", {{"left", "100"}});
  RunTag(h, "mouse", {{"top", "50"}});
  EXPECT_TRUE(windows.warps.empty());
  RunTag(h, "mouse", {{"left", "100"}, {"top", "50"}});
  // A left that is not a number counts as 0: floor(0 / 0.5 + 10.5) = 10.
  RunTag(h, "mouse", {{"left", "x"}, {"top", "-3"}});
  using Warps = std::vector<std::pair<int, int>>;
  // floor(100 / 0.5 + 10.5) = 210, floor(50 / 0.5 + 20.25) = 120; floor(-6 + 20.25) = 14.
  EXPECT_EQ(windows.warps, (Warps{{210, 120}, {10, 14}}));
}

// ---- debug ----

class CFakeDebug final : public CNullDebug {
 public:
  // Counts each request and returns fail, where false means success.
  bool OpenChannel() override {
    ++channel_opens;
    return fail;
  }
  // Records the port and root asked for.
  bool StartServer(std::uint16_t port, const std::string& root) override {
    servers.emplace_back(port, root);
    return fail;
  }
  bool fail = false;
  int channel_opens = 0;
  std::vector<std::pair<int, std::string>> servers;
};

TEST(DebugTag, ChannelAndServerAreAskedForWithTheirValues) {
  CFakeDebug* debug = nullptr;
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1, [&](SEngineServices& services) {
    auto owned = std::make_unique<CFakeDebug>();
    debug = owned.get();
    services.debug = std::move(owned);
  });
  using Servers = std::vector<std::pair<int, std::string>>;
  struct SCase {
    CScriptBlock::Attributes attributes;
    int channel_opens;
    Servers servers;
    bool error;
  };
  // Ports from 1024 to 49151 are passed on, and 49151x is read as 49151; 1023, 49152 and a
  // non-number log an error and start nothing.
  const SCase cases[] = {
      {{{"mode", "1"}}, 0, {}, false},
      {{{"level", "2"}}, 0, {}, false},
      {{{"server", "8080"}, {"server_root", "www"}}, 0, {{8080, "www"}}, false},
      {{{"server", "1024"}}, 0, {{1024, ""}}, false},
      {{{"server", "49151x"}}, 0, {{49151, ""}}, false},
      {{{"server", "1023"}}, 0, {}, true},
      {{{"server", "49152"}}, 0, {}, true},
      {{{"server", "http"}}, 0, {}, true},
      // The log of mode 2 goes to the channel: the debug level keeps the case's own lines visible.
      {{{"mode", "2"}}, 1, {}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.attributes));
    debug->channel_opens = 0;
    debug->servers.clear();
    // Each case checks only its own log lines.
    h.log->lines.clear();
    RunTag(h, "debug", c.attributes);
    EXPECT_EQ(debug->channel_opens, c.channel_opens);
    EXPECT_EQ(debug->servers, c.servers);
    EXPECT_EQ(HasLine(h.log->lines, "debug: server port"), c.error);
    // Restores mode and level 1 so a case's mode does not carry into the next.
    h.engine->SetDebug(1, 1);
  }
}

TEST(DebugTag, DebugModeTwoFromTheConfigurationOpensTheChannelAtBoot) {
  CFakeDebug* debug = nullptr;
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1, [&](SEngineServices& services) {
    auto owned = std::make_unique<CFakeDebug>();
    debug = owned.get();
    services.debug = std::move(owned);
  });
  EXPECT_EQ(debug->channel_opens, 0);
  // Reset reads the setting, which is put back at once because the settings outlive the harness.
  CDynamicVariables::Instance().SetInt("ini.DebugMode", 2);
  EXPECT_FALSE(h.engine->Reset(false));
  CDynamicVariables::Instance().SetInt("ini.DebugMode", 1);
  EXPECT_EQ(debug->channel_opens, 1);
}

TEST(DebugTag, WithoutADebugServerTheTagSaysSo) {
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}}, 1);
  RunTag(h, "debug", {{"server", "8080"}});
  // The default debug service reports in the log that the server is unavailable.
  EXPECT_EQ(h.log->lines, Lines{"debug: the debug server is not available"});
}

// ---- calllua ----

TEST(CallLua, CallsTheFunctionWithTheAttributesAndReportsItsError) {
  // b=$x passes the variable's value, not its name.
  CEngineHarness h(Files{{"main.iet", "[calllua function=onThing a=1 b=$x]\n[calllua function=broken]\n[stop]\n"}}, 1);
  h.engine->variables().SetString("x", "two");
  // An empty error means the calls succeed.
  h.lua->function_error = "";
  h.Frame();
  ASSERT_EQ(h.lua->functions.size(), 2u);
  EXPECT_EQ(h.lua->functions[0].first, "onThing");
  // The function attribute itself is passed along with the others.
  EXPECT_EQ(h.lua->functions[0].second, (CScriptBlock::Attributes{{"function", "onThing"}, {"a", "1"}, {"b", "two"}}));
  EXPECT_TRUE(h.log->lines.empty());

  CEngineHarness f(Files{{"main.iet", "[calllua function=broken]\n[stop]\n"}}, 1);
  f.lua->function_error = "[string \"main\"]:3: attempt to call a nil value";
  f.Frame();
  // The error goes to the log behind the tag's file and line.
  EXPECT_EQ(f.log->lines, Lines{"main.iet(2): [string \"main\"]:3: attempt to call a nil value"});
  EXPECT_EQ(f.State(), kStateStop);
}

// ---- the trace and the tag filter ----

// The trace line is written before the filter sees the tag; Lua's own tags (negative lines) name
// their file and skip the filter; replayed tags are neither traced nor filtered.
TEST(ExecuteTag, TraceFormatsAndTheTagFilter) {
  struct SCase {
    const char* what;
    std::int32_t line;
    bool replay, cancel;
    const char* error;
    Lines log, filtered;
  };
  // The trace shows data with its value in parentheses and leaves out the attribute whose name
  // starts with a vertical tab.
  const std::string trace = "[debugprint data=\"$1+1\"(2)]";
  const std::vector<SCase> cases = {
      {"script line", 5, false, false, "", {"main.iet(5): " + trace, "main.iet(5): 2"}, {"debugprint"}},
      {"hidden line 0", 0, false, false, "", {trace, "main.iet(0): 2"}, {"debugprint"}},
      {"built by Lua", -12, false, false, "", {"hook.lua(12): " + trace, "main.iet(-12): 2"}, {}},
      {"cancelled", 5, false, true, "", {"main.iet(5): " + trace}, {"debugprint"}},
      {"filter error",
       5,
       false,
       false,
       "boom",
       {"main.iet(5): " + trace, "[Lua] TagFilter debugprint: boom", "main.iet(5): 2"},
       {"debugprint"}},
      {"replay", 5, true, false, "", {"main.iet(5): 2"}, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CEngineHarness h(Files{{"main.iet", "[stop]\n"}});
    h.Frame();
    // Clears the boot frame's lines.
    h.log->lines.clear();
    h.lua->tag_filter = true;
    h.lua->tag_cancel = c.cancel;
    h.lua->tag_filter_error = c.error;
    CScriptBlock tag("debugprint", {{"data", "$1+1"}, {"\vhidden", "x"}}, c.line);
    // Only tags built by Lua carry a source file.
    if (c.line < 0) tag.SetSource("hook.lua");
    h.engine->ExecuteTag(std::move(tag), c.replay);
    EXPECT_EQ(h.log->lines, c.log);
    EXPECT_EQ(h.lua->tag_filtered, c.filtered);
  }
}

}  // namespace
}  // namespace kavelin::test
