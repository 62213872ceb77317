// The frame step: run states and how each wait ends, modes, the end of the game, system
// variables and the log.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/engine_log.h"
#include "engine_fakes.h"

namespace kavelin::test {
namespace {

using Lines = std::vector<std::string>;

// "Tue Jun 3 21:49:08 2025": weekday, month, day without padding, time, year, single spaces.
bool IsBuildDateLayout(const std::string& text) {
  // Stream extraction skips any run of whitespace, so only the final equality with the rebuilt
  // text rejects double spaces or a padded day such as "Jun  3".
  std::istringstream in(text);
  std::string weekday, month, day, time, year, rest;
  in >> weekday >> month >> day >> time >> year >> rest;
  // Tokens hold no spaces, and every three-character window that crosses a gap in these lists
  // contains one, so a find matches exactly a listed name.
  const std::string days = "Mon Tue Wed Thu Fri Sat Sun", months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  // rest must be empty so that nothing follows the year, and the time is checked only for its
  // length and its two colons.
  return rest.empty() && weekday.size() == 3 && days.find(weekday) != std::string::npos && month.size() == 3 &&
         months.find(month) != std::string::npos && !day.empty() && day.size() <= 2 && day[0] != '0' && digits(day) &&
         time.size() == 8 && time[2] == ':' && time[5] == ':' && year.size() == 4 && digits(year) &&
         text == weekday + " " + month + " " + day + " " + time + " " + year;
}

TEST(FrameStep, ClickCompletesIncomingTextFirstThenEndsTheWait) {
  CEngineHarness h(Files{{"main.iet", "Slow text.@\nNext.@\n"}});
  // With text still coming in, the first click completes the text instead of ending the wait, and
  // it sets s.clickskip.
  h.messages->text_comes_in = true;
  h.Frame();
  ASSERT_EQ(h.State(), kStateClickWait);
  h.Click();
  EXPECT_EQ(h.messages->completions, 1);
  EXPECT_EQ(h.Var("s.clickskip"), "1");
  EXPECT_EQ(h.State(), kStateClickWait) << "the first click only completes the text";
  h.Frame();
  EXPECT_EQ(h.State(), kStateClickWait);
  h.Click();
  EXPECT_EQ(h.messages->printed, (Lines{"Slow text.", "Next."}));
  EXPECT_EQ(h.State(), kStateClickWait);
}

TEST(FrameStep, AutoModeEndsTheClickWaitAfterItsDelayAndWaitsForSyncSounds) {
  CEngineHarness h(Files{{"main.iet", "Auto.@\nNext.@\n"}});
  h.engine->SetAutoMode(true);
  EXPECT_EQ(h.Var("s.status.automode"), "1");
  h.Frame();  // prints, enters the click wait
  h.Frame();  // the text is complete: the wake time is set
  const std::uint32_t wake = h.engine->caret().wake_time;
  // The auto-mode delay is 1000 ms, counted from the frame that found the text complete.
  EXPECT_EQ(wake, h.now + 1000);
  h.sound->sync_playing = true;
  // Five milliseconds past the wake time the wait still holds while a sync sound plays, and the
  // next frame, with the sound stopped, ends it.
  h.Frame(wake - h.now + 5);
  EXPECT_EQ(h.State(), kStateClickWait) << "a voice of the sync list still plays";
  h.sound->sync_playing = false;
  h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"Auto.", "Next."}));
}

TEST(FrameStep, WakeTimeComparisonIsWrapSafeAndEqualStillWaits) {
  CEngineHarness h(Files{{"main.iet", "[stop]\nDone.@\n"}});
  h.Frame();
  ASSERT_EQ(h.State(), kStateStop);
  h.engine->SetState(kStateTimedWait);
  CCaret& caret = h.engine->caret();
  caret.waits[CCaret::kWaitTime] = true;
  // The wake time lies 16 ms before the clock wraps, and the first step comes 240 ms before the
  // wake time.
  caret.wake_time = 0xFFFFFFF0u;
  h.engine->Step(0xFFFFFF00u);
  EXPECT_EQ(h.State(), kStateTimedWait);
  h.engine->Step(0xFFFFFFF0u);
  EXPECT_EQ(h.State(), kStateTimedWait) << "equal still waits";
  // 0xFFFFFFF0 plus 21 wraps to 5, so the wait can end here only if the comparison uses the
  // difference of the times and not their raw values.
  h.engine->Step(5);  // the clock wrapped: 21 ms later
  EXPECT_EQ(h.messages->printed, (Lines{"Done."}));
}

TEST(FrameStep, CommandSkipStopsAtTheFirstUnreadBlockAndItsKeySwitchesItOff) {
  CEngineHarness h(Files{{"main.iet", "*top\nOne.@\nTwo.@\nNew.@\n"}});
  h.Frame();
  h.Click();
  ASSERT_EQ(h.messages->printed, (Lines{"One.", "Two."}));
  ASSERT_FALSE(h.engine->Jump("top", ""));
  h.engine->SetCommandSkip(true);
  EXPECT_TRUE(h.engine->IsPacingOff());
  // Skipping runs through the two pages already read and stops at the unread "New.", switching
  // itself off there.
  for (int i = 0; i < 5; ++i) h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"One.", "Two.", "One.", "Two.", "New."}));
  EXPECT_FALSE(h.engine->modes().command_skip);
  EXPECT_EQ(h.Var("s.status.commandskip"), "0");
  EXPECT_EQ(h.Var("s.status.alreadyread"), "0");
  EXPECT_EQ(h.State(), kStateClickWait) << "without skipping the last wait holds";

  h.engine->SetCommandSkip(true);
  // The off role turns skipping off and republishes the status variable in the frame that sees the
  // role.
  h.input->next_roles.insert(kRoleCommandSkipOff);
  h.Frame();
  EXPECT_FALSE(h.engine->modes().command_skip);
  EXPECT_EQ(h.Var("s.status.commandskip"), "0") << "published in the same frame";
}

TEST(FrameStep, EndOfTheTopScriptEndsTheGameAndSavesTheSystemData) {
  CEngineHarness h(Files{{"main.iet", "Last.\n"}});
  h.Frame();
  // Running off the end of main.iet quits, remembers the running state, releases the input once
  // and saves the system data under "+system".
  EXPECT_TRUE(h.engine->IsQuitState());
  EXPECT_EQ(h.engine->caret().previous_state, kStateRunning);
  EXPECT_EQ(h.input->stop_waiting, 1);
  EXPECT_EQ(h.saves->saves, (Lines{"+system"}));
  h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"Last."})) << "the quit state runs nothing";
  // OnQuit writes its exit save apart from the end-of-script save.
  h.engine->OnQuit();
  EXPECT_EQ(h.saves->exit_saves, 1);
}

TEST(FrameStep, MissingBootScriptFailsTheBoot) {
  CEngineHarness h(Files{{"other.iet", "x\n"}});
  EXPECT_TRUE(h.boot_failed);
}

TEST(FrameStep, ALoopWithoutWaitsYieldsTheFrameAndLogsOnce) {
  CEngineHarness h(Files{{"main.iet", "*again\n[jump label=again]\n"}}, 1);
  // Each clock read advances 1 ms, so a loop without waits reaches the 100 ms limit within one
  // frame and yields it, and it is logged only once over two frames.
  h.clock.step_ms = 1;
  h.Frame();  // returns at all: the loop gave the frame back
  h.Frame();
  EXPECT_EQ(h.State(), kStateRunning);
  ASSERT_EQ(h.log->lines.size(), 1u);
  EXPECT_NE(h.log->lines[0].find("100 ms"), std::string::npos);
}

TEST(FrameStep, DebugSkipRunsThroughWaitsInOneFrameUpToItsTarget) {
  CEngineHarness h(Files{{"main.iet", "A.@\nB.@\nC.@\n"}});
  h.engine->StartDebugSkip(4);  // the block after B's click wait
  EXPECT_TRUE(h.engine->IsPacingOff());
  h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"A.", "B."}));
  EXPECT_EQ(h.State(), kStateClickWait);
  // Reaching the target turns pacing back on and writes the system data.
  EXPECT_FALSE(h.engine->IsPacingOff());
  EXPECT_EQ(h.saves->saves.back(), "+system") << "the end of a debug skip writes the system data";
  h.Frame();
  EXPECT_EQ(h.State(), kStateClickWait) << "after the target the wait holds again";
}

TEST(FrameStep, EnteringWaitsSavesAutomaticallyUnlessSkipping) {
  CEngineHarness h(Files{{"main.iet", "A.@\n[stop]\n"}});
  // Mode 2 saves to autosave.dat on entering each wait: once for the click wait and once for
  // [stop].
  h.saves->autosave_mode = 2;
  h.engine->click_wait_in_handler() = "onIn";
  h.engine->click_wait_out_handler() = "onOut";
  h.Frame();
  h.Click();
  EXPECT_EQ(h.saves->saves, (Lines{"autosave.dat", "autosave.dat"}));
  EXPECT_EQ(h.lua->calls, (Lines{"onIn", "onOut"}));
  h.saves->saves.clear();
  h.saves->autosave_mode = 0;
  // With mode 0 the save still happens but under an empty name, which the menu tests count as the
  // global-data save, and control skipping suppresses it altogether.
  h.engine->SetState(kStateClickWait);
  EXPECT_EQ(h.saves->saves, (Lines{""}));
  h.engine->SetControlSkip(true);
  h.engine->SetState(kStateStop);
  EXPECT_EQ(h.saves->saves, (Lines{""})) << "no automatic save while skipping";
}

TEST(FrameStep, LuaHandlerErrorsAreLoggedAndTheHandlerForgotten) {
  CEngineHarness h(Files{{"main.iet", "A.@\n"}}, 1);
  h.lua->handler_error = "bad";
  h.engine->frame_handler() = "tick";
  // The failing handler is called once and logged under its name, and the second frame no longer
  // calls it.
  h.Frame();
  h.Frame();
  EXPECT_EQ(h.lua->calls, (Lines{"tick"}));
  EXPECT_EQ(h.log->lines, (Lines{"[Lua] onEnterFrame tick: bad"}));
}

TEST(FrameStep, HaltedStateCannotBeLeftAndRestoreStateSwapsStates) {
  CEngineHarness h(Files{{"main.iet", "A.@\n"}});
  h.Frame();
  h.lua->event_filter = true;  // records the dispatch order, dispatches nothing
  h.lua->filter_result = 1;
  h.engine->SetState(kStateHidden);
  // Events posted while hidden are held, and RestoreState dispatches them after the state returns,
  // newest first, followed by the hide-out handler.
  h.engine->PostLayerEvent(CScriptBlock("first", {}, 0));
  h.engine->PostLayerEvent(CScriptBlock("second", {}, 0));
  h.engine->event_handler(EEngineEvent::kHideOut) = CScriptBlock("hideout", {}, 0);
  EXPECT_TRUE(h.lua->filtered.empty()) << "layer events wait while the window is hidden";
  h.engine->RestoreState();
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_EQ(h.engine->caret().previous_state, kStateHidden);
  EXPECT_EQ(h.lua->filtered, (Lines{"second", "first", "hideout"}));
  // Once the state is halted, any later state change is refused.
  h.engine->SetState(kStateHalted);
  h.engine->SetState(kStateRunning);
  EXPECT_EQ(h.State(), kStateHalted);
}

TEST(FrameStep, TouchHoldFollowsClickWaitsWhileAutoModeIsAllowed) {
  CEngineHarness h(Files{{"main.iet", "A.@\n"}});
  h.engine->modes().auto_allowed = true;
  h.Frame();
  EXPECT_TRUE(h.touch->hold);
  // The call leaves the click wait for a stop, which drops the touch hold, and the return restores
  // the click wait and the hold with it.
  ASSERT_FALSE(h.engine->Call("", ""));
  h.engine->SetState(kStateStop);
  EXPECT_FALSE(h.touch->hold);
  EXPECT_FALSE(h.engine->Return());
  EXPECT_TRUE(h.touch->hold) << "the return switches for the restored click wait";
}

TEST(FrameStep, WindowButtonsNeedAHandlerAndCutTheWaitShort) {
  CEngineHarness h(Files{{"main.iet", "A.@\n*closing\nBye.\n"}});
  h.Frame();
  // Without a handler OnWindowButton returns false and the window closes. With one it returns true
  // even while hidden, publishes the button number and moves the caret to the block of *closing.
  EXPECT_FALSE(h.engine->OnWindowButton(0)) << "no handler: the window closes";
  h.engine->event_handler(EEngineEvent::kWindowButtonAny) = CScriptBlock("onbutton", {{"label", "closing"}}, 0);
  h.engine->SetState(kStateHidden);
  EXPECT_TRUE(h.engine->OnWindowButton(2));
  EXPECT_EQ(h.Var("s.status.windowbutton"), "2");
  EXPECT_EQ(h.engine->caret().index, 2);
  h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"A.", "Bye."}));
}

TEST(FrameStep, BootPublishesSystemVariablesAndResetTrueKeepsThem) {
  CEngineHarness h(Files{{"main.iet", "A.@\n"}});
  EXPECT_EQ(h.Var("s.engineversion"), "2755");
  EXPECT_EQ(h.Var("s.minimumsupportversion"), "1103");
  EXPECT_EQ(h.Var("s.savedataversion"), "1002");
  EXPECT_EQ(h.Var("s.windowsversion"), "10.0");
  EXPECT_EQ(h.Var("s.windowstouch"), "0");
  EXPECT_EQ(h.Var("s.bgmvol"), "1000");
  EXPECT_TRUE(IsBuildDateLayout(h.Var("s.builddate"))) << h.Var("s.builddate");
  h.engine->variables().SetInt("s.bgmvol", 10);
  h.engine->variables().SetInt("s.engineversion", 1);
  h.Frame();
  // Reset(true) reboots the script to running but keeps the changed system variables, and by now
  // the key configuration has been reset twice, once at boot and once here.
  EXPECT_FALSE(h.engine->Reset(true));
  EXPECT_EQ(h.Var("s.bgmvol"), "10");
  EXPECT_EQ(h.Var("s.engineversion"), "1");
  EXPECT_EQ(h.State(), kStateRunning);
  EXPECT_EQ(h.input->key_config_resets, 2);
}

TEST(FrameStep, DebugF5ReloadsTheScriptsOnTheStack) {
  CEngineHarness h(Files{{"main.iet", "[call file=sub.iet]\n"}, {"sub.iet", "A.@\n"}});
  h.Frame();
  const int loads = h.scripts->loads;
  // Key 116 reloads both scripts on the stack, main.iet and sub.iet, which raises the load count
  // by two while the click wait holds.
  h.input->next_keys.insert(116);
  h.Frame();
  EXPECT_EQ(h.scripts->loads, loads + 2);
  EXPECT_EQ(h.State(), kStateClickWait);
}

TEST(EngineLog, LinesAreIndentedByDepthAndCappedOnACharacterBoundary) {
  // Each level of depth adds two spaces, so depth 3 gives six.
  EXPECT_EQ(BuildLogLine(kEncodingUtf8, 3, "x"), "      x");
  const std::string long_text = "a" + [] {
    std::string s;
    for (int i = 0; i < 6000; ++i) s += "\xE3\x81\x82";  // three-byte characters
    return s;
  }();
  const std::string line = BuildLogLine(kEncodingUtf8, 1, long_text);
  // The two spaces and "a" take three bytes, and the rest holds only whole three-byte characters,
  // so the cut never splits one.
  EXPECT_EQ(line.size(), 2 + 1 + 3 * ((kMaxLogLine - 3) / 3));
  EXPECT_LE(line.size(), kMaxLogLine);
  EXPECT_EQ(line.substr(line.size() - 3), "\xE3\x81\x82");
  const std::string deep = BuildLogLine(kEncodingShiftJis, 100000, "x");
  // At a huge depth the indentation alone fills the line to kMaxLogLine and the text is dropped.
  EXPECT_EQ(deep.size(), kMaxLogLine);
  EXPECT_EQ(deep.find_first_not_of(' '), std::string::npos);
}

TEST(EngineLog, ConsoleWritesUtf8LinesWhateverTheGameEncoding) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  CConsoleLogSink sink(file);
  SetPathEncoding(kEncodingShiftJis);
  // The conversion follows the encoding set when each line is written, not the one set when the
  // sink was made.
  sink.WriteLine("main.iet(1): \x82\xa0");  // Shift_JIS for the hiragana a
  SetPathEncoding(kEncodingUtf8);
  sink.WriteLine("\xE3\x81\x84");
  std::rewind(file);
  char buffer[64] = {};
  const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  // Each line ends in a newline.
  EXPECT_EQ(std::string(buffer, size), "main.iet(1): \xE3\x81\x82\n\xE3\x81\x84\n");
}

TEST(EngineLog, LevelAndPrefixRules) {
  CEngineHarness h(Files{{"main.iet", "[nosuch]\nText.\n"}}, 2);
  h.Frame();
  // The unknown tag is logged with its file and line.
  EXPECT_EQ(h.log->lines, (Lines{"main.iet(2): 未知のタグ、または未定義のマクロです。"}));
  h.engine->SetDebug(0, 3);
  h.engine->Log(1, "hidden");
  h.engine->SetDebug(2, 3);
  h.engine->Log(1, "to the debugger");
  // Mode 0 discards the message and mode 2 sends it to the debug channel, so neither one reaches
  // this log.
  EXPECT_EQ(h.log->lines.size(), 1u) << "mode 0 discards, mode 2 goes to the debug channel";
}

}  // namespace
}  // namespace kavelin::test
