/*
 * Drives CMainWindow against a scripted window system and a manual clock, using an engine factory
 * that builds a CFakeEngine. The tests post window and input events before Run, let the window
 * route them, then inspect what the fake engine recorded. They cover where a new window is placed,
 * how close, quit and maximize requests reach the engine, fixed-step timing, screenshots and
 * scripted input, and the fullscreen and aspect-keeping sizing rules. CHarness keeps a pointer to
 * the engine most recently built so that assertions can reach it after Run.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fake_engine.h"
#include "graphics/software_renderer.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

using test::CFakeEngine;

// With a frame_limit of 0, the runs in these tests end only through the engine's quit state or a
// posted quit event.
SRunOptions FixedStep(std::uint32_t frame_limit) {
  SRunOptions options;
  options.fixed_step = true;
  options.frame_limit = frame_limit;
  return options;
}

// Holds the fakes shared by a test's windows; several windows made from one harness all use the
// same window system and clock.
struct CHarness {
  CScriptedWindowSystem windows;
  CManualClock clock;
  CFakeEngine* engine = nullptr;

  // The factory runs when the window asks for its engine; setup is applied before the engine is
  // handed over, so fields such as veto or quit_after are set before the window first calls them.
  // The window owns the engine, and engine only records which one was built last.
  std::unique_ptr<CMainWindow> Make(const SRunOptions& options, std::function<void(CFakeEngine&)> setup = {}) {
    return std::make_unique<CMainWindow>(windows, clock, options, [this, setup](CMainWindow&) {
      auto made = std::make_unique<CFakeEngine>();
      engine = made.get();
      if (setup) setup(*made);
      return made;
    });
  }
};

TEST(MainWindow, ShrinksToTheLargestFittingAreaOfTheSameAspect) {
  CHarness h;
  h.windows.desktop_width = 1280;
  h.windows.desktop_height = 720;
  auto window = h.Make({});
  // Create reports failure with true. On this desktop the usable area is 1264x681, which is
  // smaller than 1280x720, so the game area is shrunk while its aspect is kept.
  ASSERT_FALSE(window->Create(CWindow::kCentre, CWindow::kCentre, 1280, 720, "", false, false));
  // Available 1264x681 is relatively wider than 16:9, so the height decides: 681 * 16/9 = 1210.67.
  EXPECT_EQ(window->GetHeight(), 681);
  EXPECT_EQ(window->GetWidth(), 1211);
  EXPECT_EQ(window->GetX(), (1280 - 1211) / 2);
  EXPECT_EQ(window->GetY(), 0);
  // A tall 1:2 game on the same desktop: the height decides too, centred horizontally.
  ASSERT_FALSE(window->Create(CWindow::kCentre, CWindow::kCentre, 600, 1200, "", false, false));
  EXPECT_EQ(window->GetHeight(), 681);
  // A 1:2 game limited to a height of 681 gives a width of 681 / 2 = 340.5, which becomes 341.
  EXPECT_EQ(window->GetWidth(), 341);
  // A wide 3:1 game is limited by the width and centred vertically.
  ASSERT_FALSE(window->Create(CWindow::kCentre, CWindow::kCentre, 3000, 1000, "", false, false));
  EXPECT_EQ(window->GetWidth(), 1264);
  // A 3:1 game limited to a width of 1264 gives a height of 1264 / 3 = 421.33, which becomes 421.
  EXPECT_EQ(window->GetHeight(), 421);
  EXPECT_EQ(window->GetX(), 0);
  EXPECT_EQ(window->GetY(), (720 - 421) / 2);
}

TEST(MainWindow, SoftwareRendererKeepsAShrunkWindowAndItsSizingBorder) {
  // It scales the game-size picture into the client area when presenting, as OpenGL does.
  CHarness h;
  h.windows.desktop_width = 1280;
  h.windows.desktop_height = 720;
  auto shrunk = h.Make({}, [](CFakeEngine& e) { e.software = true; });
  ASSERT_FALSE(shrunk->Create(CWindow::kCentre, CWindow::kCentre, 1280, 720, "", false, true));
  EXPECT_TRUE(h.windows.message_boxes.empty());
  // The last argument of Create asks for a sizing border; it survives the shrink because the
  // renderer scales the picture into whatever client area it gets.
  EXPECT_TRUE(h.windows.placements.back().resizable);
  EXPECT_LT(h.windows.placements.back().width, 1280);
}

TEST(MainWindow, CentresWhenItFitsAndFailsWhenNothingFits) {
  CHarness h;
  auto window = h.Make({});
  ASSERT_FALSE(window->Create(CWindow::kCentre, CWindow::kCentre, 800, 600, "", true, false));
  // The expected centre shows that the scripted desktop is 1920x1080 unless a test sets it: (1920
  // - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
  EXPECT_EQ(window->GetX(), (1920 - 800) / 2);
  EXPECT_EQ(window->GetY(), (1080 - 600) / 2);
  h.windows.desktop_width = 10;
  h.windows.desktop_height = 10;
  // No area of the game's aspect fits in a 10x10 desktop, so Create fails.
  EXPECT_TRUE(window->Create(CWindow::kCentre, CWindow::kCentre, 800, 600, "", false, false));
}

TEST(MainWindow, CloseGoesThroughTheButtonQuery) {
  CHarness h;
  h.windows.PostEvent({EWindowEvent::kClose});
  SWindowEvent alt_f4{EWindowEvent::kKeyDown};
  // Key 115 with Alt held is routed like the close event, as a query for button 0 that the engine
  // can veto.
  alt_f4.key = 115;
  alt_f4.alt = true;
  h.windows.PostEvent(alt_f4);
  // The game vetoes both; the run ends only by the frame limit, through the destroy path.
  auto limited = h.Make(FixedStep(5), [](CFakeEngine& e) { e.veto[0] = true; });
  ASSERT_FALSE(limited->Create(0, 0, 640, 480, "", false, false));
  EXPECT_EQ(limited->Run(), 0);
  EXPECT_EQ(h.engine->buttons_asked, (std::vector<int>{0, 0}));
  // The single OnQuit comes from the frame limit ending the run, not from either vetoed close.
  EXPECT_EQ(h.engine->quits, 1);
  EXPECT_EQ(h.engine->step_times.size(), 5u);
}

TEST(MainWindow, CloseWithoutVetoDestroysAndSavesOnce) {
  CHarness h;
  auto window = h.Make(FixedStep(0));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  // Both events are queued before Run, so the close is handled before any step runs; the quit
  // event that follows does not notify the engine a second time.
  h.windows.PostEvent({EWindowEvent::kClose});
  h.windows.PostEvent({EWindowEvent::kQuit});
  EXPECT_EQ(window->Run(), 0);
  EXPECT_EQ(h.engine->quits, 1);
  EXPECT_TRUE(h.engine->step_times.empty());
}

TEST(MainWindow, FixedStepTimesAndQuitState) {
  CHarness h;
  h.clock.Set(100);
  auto window = h.Make(FixedStep(0), [](CFakeEngine& e) { e.quit_after = 4; });
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  EXPECT_EQ(window->Run(), 0);
  // Fixed steps are spaced 1000/60 ms apart from the start time and truncated: 100, 116.67 → 116,
  // 133.33 → 133, 150.
  EXPECT_EQ(h.engine->step_times, (std::vector<std::uint32_t>{100, 116, 133, 150}));
  EXPECT_EQ(h.engine->draws, 4);
  EXPECT_EQ(h.engine->quits, 0);  // already in the quit state: no second notification
}

TEST(MainWindow, DeviceEventsReachTheEngineInOrderAndWindowEventsDoNot) {
  CHarness h;
  auto window = h.Make(FixedStep(1));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  // The braces fill the event fields in order: type, key, alt, x, y, button, delta.
  std::vector<SWindowEvent> device = {{EWindowEvent::kKeyDown, 13},
                                      {EWindowEvent::kKeyUp, 13},
                                      {EWindowEvent::kMouseMove, 0, false, 5, 6},
                                      {EWindowEvent::kMouseDown, 0, false, 5, 6, 1},
                                      {EWindowEvent::kMouseUp, 0, false, 5, 6, 1},
                                      {EWindowEvent::kWheel, 0, false, 0, 0, 0, 240}};
  // kExposed and kRestored are window events, so they must not appear in input_events; the size
  // check below relies on that.
  h.windows.PostEvent({EWindowEvent::kExposed});
  for (const SWindowEvent& event : device) h.windows.PostEvent(event);
  h.windows.PostEvent({EWindowEvent::kRestored});
  window->Run();
  ASSERT_EQ(h.engine->input_events.size(), device.size());
  for (std::size_t i = 0; i < device.size(); ++i) {
    EXPECT_EQ(h.engine->input_events[i].type, device[i].type) << i;
    EXPECT_EQ(h.engine->input_events[i].key, device[i].key) << i;
    EXPECT_EQ(h.engine->input_events[i].button, device[i].button) << i;
    EXPECT_EQ(h.engine->input_events[i].delta, device[i].delta) << i;
  }
}

TEST(MainWindow, ScreenshotsAreWrittenAfterTheirFrameEvenWhenPacingWouldSkipItsDrawing) {
  // The folder is cleared first so that a PNG left by an earlier run cannot satisfy the check
  // below.
  const std::string folder = std::string(KAVELIN_BINARY_DIR) + "/test-home/main_window_shots";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(4, 3));
  CHarness h;
  SRunOptions options;
  options.frame_limit = 4;
  // Every step takes 20 ms, so paced frames run late and skip their drawing.
  auto window = h.Make(options, [&](CFakeEngine& e) {
    e.renderer = &renderer;
    e.on_step = [&] { h.clock.Advance(20); };
  });
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  // The run stops after four frames, so frame 9 is never reached and its request must still be
  // pending at the end.
  window->SetScreenshots({{3, folder + "/three.png"}, {9, folder + "/never.png"}});
  window->Run();
  EXPECT_NE(std::find(h.engine->drawn_after.begin(), h.engine->drawn_after.end(), 3u), h.engine->drawn_after.end())
      << "frame 3 is drawn for its screenshot";
  EXPECT_LT(h.engine->draws, 4) << "the pacing skipped other frames";
  std::ifstream png(folder + "/three.png", std::ios::binary);
  std::string head(8, '\0');
  ASSERT_TRUE(png.read(head.data(), 8));
  // The file must begin with the standard eight-byte PNG signature.
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(window->screenshot_failed());
  ASSERT_EQ(window->pending_screenshots().size(), 1u);
  EXPECT_EQ(window->pending_screenshots()[0].frame, 9);
}

// The fake engine's renderer is null by default, so the capture fails; the failed request is
// dropped rather than left pending.
TEST(MainWindow, AScreenshotWithoutARendererFails) {
  CHarness h;
  auto window = h.Make(FixedStep(2));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  window->SetScreenshots({{1, std::string(KAVELIN_BINARY_DIR) + "/test-home/no-renderer.png"}});
  window->Run();
  EXPECT_TRUE(window->screenshot_failed());
  EXPECT_TRUE(window->pending_screenshots().empty());
}

TEST(MainWindow, ScriptedInputArrivesBeforeItsFrame) {
  CHarness h;
  auto window = h.Make(FixedStep(4));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  // The lines are keyed by frame number rather than by order: the wheel-down for frame 1 arrives
  // before step 1 (-1) and the wheel-up for frame 3 before step 3 (+1), as wheel_at_step shows.
  window->SetScriptedInput(ParseScriptedInput("3 wheel up\n1 wheel down\n"));
  window->Run();
  EXPECT_EQ(h.engine->wheel_up, 1);
  EXPECT_EQ(h.engine->wheel_down, 1);
  ASSERT_EQ(h.engine->wheel_at_step.size(), 4u);
  EXPECT_EQ(h.engine->wheel_at_step, (std::vector<int>{-1, 0, 1, 0}));
}

TEST(MainWindow, AHeldPadButtonReachesTheEngineOnceBeforeTheFirstFrame) {
  CHarness h;
  h.windows.pad = std::make_unique<CScriptedGamePad>();
  h.windows.pad->result = EPadRead::kRead;
  // The pad state never changes between reads, so each held input gives one kPadDown and no
  // kPadUp.
  h.windows.pad->state.buttons[0] = true;
  h.windows.pad->state.axes[0] = -1000;  // X low
  auto window = h.Make(FixedStep(3));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  window->Run();
  EXPECT_GE(h.windows.pad->reads, 3);  // once a frame (and once more as the window closes)
  std::vector<int> downs;
  for (const SWindowEvent& event : h.engine->input_events) {
    EXPECT_NE(event.type, EWindowEvent::kPadUp);
    if (event.type == EWindowEvent::kPadDown) downs.push_back(event.key);
  }
  EXPECT_EQ(downs, (std::vector<int>{256, 288}));
  // Both pad presses arrive before the first step, so the engine sees the held state on its first
  // frame.
  EXPECT_EQ(h.engine->events_before_first_step, 2u);
}

TEST(MainWindow, MaximizeTakenByTheGameIsUndone) {
  CHarness h;
  // veto[1] is the engine's answer to the maximize button: the window undoes the maximize with a
  // restore, and the engine gets no OnMaximized.
  auto window = h.Make(FixedStep(1), [](CFakeEngine& e) { e.veto[1] = true; });
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  h.windows.PostEvent({EWindowEvent::kMaximized});
  h.windows.PostEvent({EWindowEvent::kRestored});
  window->Run();
  EXPECT_EQ(h.windows.restores, 1);
  EXPECT_EQ(h.engine->maximized, 0);
  EXPECT_EQ(h.engine->restored, 1);
}

TEST(MainWindow, SystemMaximizeAndAltEnterTellTheEngineApart) {
  CHarness h;
  auto window = h.Make(FixedStep(1));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  h.windows.PostEvent({EWindowEvent::kMaximized});
  SWindowEvent alt_enter{EWindowEvent::kKeyDown};
  // Key 13 with Alt held is routed to OnMaximized(false), while a system maximize passes true; the
  // order of the flags confirms the events were handled in the order posted.
  alt_enter.key = 13;
  alt_enter.alt = true;
  h.windows.PostEvent(alt_enter);
  window->Run();
  EXPECT_EQ(h.engine->maximize_flags, (std::vector<bool>{true, false}));
}

TEST(MainWindow, EndOfAMoveReportsAMaximizedWindowAsMaximized) {
  CHarness h;
  auto window = h.Make(FixedStep(1));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  // At the end of a move or resize the window system's maximized flag decides the report: not
  // maximized gives OnRestoredSize, maximized gives OnMaximized(true).
  h.windows.PostEvent({EWindowEvent::kExitSizeMove});
  window->Run();
  EXPECT_EQ(h.engine->restored, 1);
  EXPECT_TRUE(h.engine->maximize_flags.empty());
  auto again = h.Make(FixedStep(1));
  ASSERT_FALSE(again->Create(0, 0, 640, 480, "", false, false));
  h.windows.maximized = true;
  h.windows.PostEvent({EWindowEvent::kExitSizeMove});
  again->Run();
  EXPECT_EQ(h.engine->maximize_flags, (std::vector<bool>{true}));
}

TEST(MainWindow, ScreenSaverEndsOnInput) {
  // The screen-saver setting lives in the shared variable store, so it is turned back off at the
  // end to keep it from reaching later tests.
  CDynamicVariables::Instance().SetBool("ini.ScreenSaver", true);
  CHarness h;
  auto window = h.Make(FixedStep(100));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, false));
  SWindowEvent move{EWindowEvent::kMouseMove};
  move.x = 5;
  move.y = 5;
  h.windows.PostEvent(move);
  h.windows.PostEvent(move);
  move.x = 6;
  h.windows.PostEvent(move);
  window->Run();
  EXPECT_EQ(h.engine->quits, 1);
  // The mouse input ends the run before the first step runs, through the engine's quit
  // notification.
  EXPECT_TRUE(h.engine->step_times.empty());
  CDynamicVariables::Instance().SetBool("ini.ScreenSaver", false);
}

// ---- window modes ----

TEST(WindowModes, LeavingFullscreenPutsTheCreationPlacementBack) {
  CHarness h;
  auto window = h.Make({});
  ASSERT_FALSE(window->Create(100, 50, 640, 480, "", false, true));
  // The user's later placement is ignored: leaving fullscreen returns to the creation placement of
  // 100,50 at 640x480, with its sizing border.
  h.windows.UserPlace(300, 200, 700, 500);  // the user moved and sized it since
  window->ToggleFullscreen();
  EXPECT_TRUE(window->IsFullscreen());
  EXPECT_TRUE(h.windows.fullscreen);
  EXPECT_EQ(0, window->GetX());
  EXPECT_EQ(0, window->GetY());
  window->ToggleFullscreen();
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_EQ((std::vector<bool>{true, false}), h.windows.fullscreen_changes);
  const SWindowPlacement& back = h.windows.placements.back();
  EXPECT_EQ(100, back.x);
  EXPECT_EQ(50, back.y);
  EXPECT_EQ(640, back.width);
  EXPECT_EQ(480, back.height);
  EXPECT_TRUE(back.resizable);
  EXPECT_FALSE(back.frameless);
  EXPECT_EQ(100, window->GetX());
}

TEST(WindowModes, AMinimizedOrMaximizedWindowIsRestoredBeforeItBecomesFullscreen) {
  CHarness h;
  auto window = h.Make({});
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, true));
  h.windows.maximized = true;
  window->ToggleFullscreen();
  // A maximized window is restored before entering fullscreen; the second toggle leaves
  // fullscreen, and the minimized case then costs one more restore.
  EXPECT_EQ(1, h.windows.restores);
  EXPECT_FALSE(h.windows.maximized);
  window->ToggleFullscreen();
  h.windows.minimized = true;
  window->ToggleFullscreen();
  EXPECT_EQ(2, h.windows.restores);
  EXPECT_TRUE(h.windows.fullscreen);
  // The engine's view goes through the same flag.
  CWindowPlatform platform(h.windows, window.get());
  EXPECT_TRUE(platform.IsFullscreen());
  platform.SetFullscreen(false);
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_EQ(640, h.windows.placements.back().width);
}

TEST(WindowModes, AFullscreenWindowReportedMaximizedStaysFullscreen) {
  CHarness h;
  auto window = h.Make(FixedStep(1));
  ASSERT_FALSE(window->Create(0, 0, 640, 480, "", false, true));
  window->ToggleFullscreen();
  h.windows.PostEvent({EWindowEvent::kMaximized});
  window->Run();
  // While fullscreen, a maximize report reaches the engine as a restored size, never as
  // OnMaximized.
  EXPECT_TRUE(h.engine->maximize_flags.empty());
  EXPECT_EQ(1, h.engine->restored);
}

TEST(WindowSizing, SizingEdgeNamesTheSidesThatMoved) {
  // The expected edge codes follow the table: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6
  // bottom, 7 bottom-left, 8 bottom-right, and 0 when no side moved or all sides moved by the same
  // amount.
  const SWindowRect from{100, 100, 900, 700};
  const struct {
    SWindowRect to;
    int edge;
  } cases[] = {
      {{90, 100, 900, 700}, 1},  {{100, 100, 950, 700}, 2}, {{100, 80, 900, 700}, 3},
      {{90, 80, 900, 700}, 4},   {{100, 80, 950, 700}, 5},  {{100, 100, 900, 720}, 6},
      {{90, 100, 900, 720}, 7},  {{100, 100, 950, 720}, 8}, {{110, 110, 910, 710}, 0},  // moved, not sized
      {{100, 100, 900, 700}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.edge, SizingEdge(from, c.to)) << c.to.left << "," << c.to.top;
}

TEST(WindowSizing, TheAspectFollowsTheDimensionThatKeepsChanging) {
  const float aspect = 800.0f / 600.0f;
  bool height_driven = false;
  // The right edge to a client width of 1000: 750 high (in float; double arithmetic gives 749).
  SWindowRect r = KeepAspect(2, {0, 0, 1000, 600}, {0, 0, 800, 600}, aspect, 0, 0, height_driven);
  EXPECT_EQ((SWindowRect{0, 0, 1000, 750}), r);
  EXPECT_FALSE(height_driven);
  // Dragging the bottom-left corner: the width moved, so it still drives.
  r = KeepAspect(7, {-50, 0, 1000, 800}, r, aspect, 0, 0, height_driven);
  // The client width is now 1050, and 1050 / (4/3) = 787.5, which is truncated to a bottom of 787.
  EXPECT_EQ((SWindowRect{-50, 0, 1000, 787}), r);
  EXPECT_FALSE(height_driven);
  // Only the height moves now: it drives, and the left edge follows.
  r = KeepAspect(7, {-50, 0, 1000, 900}, r, aspect, 0, 0, height_driven);
  EXPECT_EQ((SWindowRect{-200, 0, 1000, 900}), r);
  EXPECT_TRUE(height_driven);
  // Height-driven sticks while the height changes, even if the width moved too.
  r = KeepAspect(7, {-250, 0, 1000, 960}, r, aspect, 0, 0, height_driven);
  // 960 * 4/3 = 1280, so the left edge moves to 1000 - 1280 = -280.
  EXPECT_EQ((SWindowRect{-280, 0, 1000, 960}), r);
  EXPECT_TRUE(height_driven);
  // The top edge: the width follows on the right; the frame extra is kept out of the ratio.
  height_driven = false;
  r = KeepAspect(3, {0, -100, 816, 639}, {0, 0, 816, 639}, aspect, 16, 39, height_driven);
  // The client height is 739 - 39 = 700, and 700 * 4/3 = 933.3, which becomes 933; the 16 of frame
  // is added back to the right edge.
  EXPECT_EQ((SWindowRect{0, -100, 16 + 933, 639}), r);
  EXPECT_TRUE(height_driven);
  // The top-left corner moved sideways only: the width drives and the top follows.
  r = KeepAspect(4, {-100, -100, 949, 639}, r, aspect, 16, 39, height_driven);
  // The client width is 1049 - 16 = 1033, and 1033 * 3/4 = 774.75, which becomes 774; the top is
  // set to 639 - 774 - 39 = -174.
  EXPECT_EQ((SWindowRect{-100, 639 - 774 - 39, 949, 639}), r);
  EXPECT_FALSE(height_driven);
}

TEST(WindowSizing, TheWindowKeepsItsAspectWithoutCreeping) {
  CHarness h;
  auto window = h.Make(FixedStep(2));
  ASSERT_FALSE(window->Create(100, 100, 1280, 720, "", false, true));
  window->SetFixedAspect(true);
  const std::size_t made = h.windows.placements.size();
  h.windows.UserPlace(100, 100, 1001, 720);  // the right edge, one pixel
  // The size change that reports the correction back comes as one more restored size.
  h.windows.PostEvent({EWindowEvent::kRestored});
  h.windows.PostEvent({EWindowEvent::kRestored});
  window->Run();
  // Exactly one correcting placement is made: the restored size caused by the correction itself
  // must not start another correction, or the size would creep.
  ASSERT_EQ(made + 1, h.windows.placements.size());
  const SWindowPlacement& fixed = h.windows.placements.back();
  EXPECT_EQ(1001, fixed.width);
  // 1001 / (16/9) = 563.06, which becomes a height of 563.
  EXPECT_EQ(static_cast<int>(1001.0f / (1280.0f / 720.0f)), fixed.height);
  EXPECT_EQ(100, fixed.x);
  EXPECT_EQ(3, h.engine->restored);
}

}  // namespace
}  // namespace kavelin
