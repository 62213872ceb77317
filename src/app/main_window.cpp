/*
 * Ties the window to one engine made by the factory. Create opens the window, reads the
 * fixed-aspect and screen-saver settings, then makes and boots the engine. Update steps the engine
 * each frame and queues a destroy event once it reports its quit state. Draw draws it and writes
 * the screenshots due on that frame, and OnEvent turns window events into engine notifications.
 * While engine_ is null, Update and Draw do nothing.
 */
#include "app/main_window.h"

#include <cstdio>

#include "graphics/surface.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {
// Key codes compared with event.key for the Alt+Enter and Alt+F4 handling in OnEvent.
constexpr int kVirtualKeyReturn = 13;
constexpr int kVirtualKeyF4 = 115;
}  // namespace

CMainWindow::CMainWindow(IWindowSystem& windows, IClock& clock, const SRunOptions& options, EngineFactory factory)
    : CGameApplication(windows, clock, options), CGameWindow(windows), factory_(std::move(factory)) {}

CMainWindow::~CMainWindow() { engine_.reset(); }

bool CMainWindow::Create(int x, int y, int width, int height, const std::string& title, bool frameless,
                         bool resizable) {
  // The base Create returns true on failure, and no engine is made then.
  if (CGameWindow::Create(x, y, width, height, title, frameless, resizable)) return true;
  CDynamicVariables& vars = CDynamicVariables::Instance();
  fixed_aspect_ = vars.GetBool("ini.FixedAspectRatio");
  screen_saver_ = vars.GetBool("ini.ScreenSaver");
  // Both renderers fit the game into any client size, so a shrunk or resizable window is fine.
  engine_ = factory_(*this);
  // A factory that returns no engine makes Create fail; Boot follows the same true-on-failure
  // rule.
  if (!engine_) return true;
  return engine_->Boot();
}

void CMainWindow::Update() {
  if (!engine_) return;
  NoteWindowRect();
  engine_->Step(frame_time());
  // Quitting goes through a queued kDestroy event, so Destroy ends the run from OnEvent and skips
  // OnQuit for an engine already in its quit state.
  if (engine_->IsQuitState()) PostDestroy();
  fps_.set_pacing_off(engine_->IsPacingOff());
}

void CMainWindow::Draw() {
  if (!engine_) return;
  engine_->Draw();
  if (screenshots_.empty()) return;
  // Frames count from 1; this one is counted once Draw returns.
  const std::uint32_t frame = frames_run() + 1;
  IGraphicsRenderer* renderer = engine_->GetRenderer();
  for (auto request = screenshots_.begin(); request != screenshots_.end();) {
    // Negative frames never match and stay pending, so RunGame reports them as not taken.
    if (request->frame < 0 || static_cast<std::uint32_t>(request->frame) != frame) {
      ++request;
      continue;
    }
    CSurface shot;
    // A missing renderer, a failed capture or a failed write each mark the run failed; the request
    // is erased either way, so each one is tried once.
    if (!renderer || renderer->capture(shot) || WriteSurfacePng(shot, request->path)) {
      std::fprintf(stderr, "kavelin: cannot write the screenshot %s of frame %u\n", request->path.c_str(), frame);
      screenshot_failed_ = true;
    } else {
      std::fprintf(stderr, "kavelin: screenshot of frame %u written to %s\n", frame, request->path.c_str());
    }
    request = screenshots_.erase(request);
  }
}

bool CMainWindow::MustDraw(std::uint32_t frame) const {
  for (const SScreenshotRequest& request : screenshots_) {
    // Uses the same matching as Draw, so a frame that carries a screenshot request is reported as
    // one to draw.
    if (request.frame >= 0 && static_cast<std::uint32_t>(request.frame) == frame) return true;
  }
  return false;
}

void CMainWindow::Destroy() {
  // OnQuit is skipped when the engine is already in its quit state, as when Update posted this
  // destroy.
  if (engine_ && !engine_->IsQuitState()) engine_->OnQuit();
  EndRun();
}

void CMainWindow::OnEvent(const SWindowEvent& event) {
  if (!engine_) {
    // Without an engine only quit and destroy end the run; other events are dropped.
    if (event.type == EWindowEvent::kQuit || event.type == EWindowEvent::kDestroy) EndRun();
    return;
  }
  switch (event.type) {
    case EWindowEvent::kQuit:
    case EWindowEvent::kDestroy:
      Destroy();
      break;
    case EWindowEvent::kClose:
      // Buttons are 0 close, 1 maximize, 2 minimize; true from OnWindowButton means the game
      // handled the button.
      if (!engine_->OnWindowButton(0)) Destroy();
      break;
    case EWindowEvent::kMaximized:
      // The game may take the maximize button over; the window then stays as it was.
      if (engine_->OnWindowButton(1)) {
        windows_.RestoreWindow();
      } else if (fullscreen_) {
        // Some window managers report the fullscreen window as maximized: it is one already.
        engine_->OnRestoredSize();
      } else if (!alt_enter_) {
        engine_->OnMaximized(true);
      }
      break;
    case EWindowEvent::kMinimized:
      if (engine_->OnWindowButton(2)) windows_.RestoreWindow();
      break;
    case EWindowEvent::kRestored:
      if (alt_enter_) break;
      KeepAspectAfterSizing();
      engine_->OnRestoredSize();
      break;
    case EWindowEvent::kExitSizeMove:
      // A window dragged against the screen edge ends its move maximized.
      if (alt_enter_) break;
      if (windows_.IsMaximized()) {
        engine_->OnMaximized(true);
      } else {
        engine_->OnRestoredSize();
      }
      break;
    case EWindowEvent::kKeyDown:
      engine_->OnInputEvent(event);
      // In screen-saver mode a key press, click, wheel turn or moved mouse ends the run.
      if (screen_saver_) PostDestroy();
      // alt_enter_ stays set while the switch runs, so the maximize, restore and end-of-move cases
      // ignore any such event handled meanwhile.
      if (event.alt && event.key == kVirtualKeyReturn) {
        alt_enter_ = true;
        if (!engine_->OnWindowButton(1)) engine_->OnMaximized(false);
        alt_enter_ = false;
      } else if (event.alt && event.key == kVirtualKeyF4) {
        // Alt+F4 is offered to the game as the close button first.
        if (!engine_->OnWindowButton(0)) PostDestroy();
      }
      break;
    case EWindowEvent::kMouseDown:
      engine_->OnInputEvent(event);
      if (screen_saver_) PostDestroy();
      break;
    case EWindowEvent::kKeyUp:
    case EWindowEvent::kMouseUp:
    case EWindowEvent::kPadDown:
    case EWindowEvent::kPadUp:
    case EWindowEvent::kTextInput:
    case EWindowEvent::kTextEditing:
    case EWindowEvent::kFocusGained:
    case EWindowEvent::kFocusLost:
    case EWindowEvent::kMouseEnter:
    case EWindowEvent::kMouseLeave:
      engine_->OnInputEvent(event);
      break;
    case EWindowEvent::kMouseMove:
      engine_->OnInputEvent(event);
      if (screen_saver_) {
        // The first position is remembered (0,0 counts as none yet); any later different one ends it.
        if (!has_first_mouse_) {
          // Example: a first event at (0,0) keeps has_first_mouse_ false, so the next event is
          // taken as the first instead; after (5,7), an event at (5,8) posts destroy.
          has_first_mouse_ = event.x != 0 || event.y != 0;
          first_mouse_x_ = event.x;
          first_mouse_y_ = event.y;
        } else if (event.x != first_mouse_x_ || event.y != first_mouse_y_) {
          PostDestroy();
        }
      }
      engine_->OnMouseMoved();
      break;
    case EWindowEvent::kWheel:
      if (screen_saver_) PostDestroy();
      // The input keeps exactly one notch; two notches in one event (240) set nothing.
      engine_->OnInputEvent(event);
      break;
    case EWindowEvent::kExposed:
    case EWindowEvent::kEnterSizeMove:
      break;
  }
}

}  // namespace kavelin
