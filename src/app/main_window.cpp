#include "app/main_window.h"

#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {
constexpr int kVirtualKeyReturn = 13;
constexpr int kVirtualKeyF4 = 115;
}  // namespace

CMainWindow::CMainWindow(IWindowSystem& windows, IClock& clock, const SRunOptions& options, EngineFactory factory)
    : CGameApplication(windows, clock, options), CGameWindow(windows), factory_(std::move(factory)) {}

CMainWindow::~CMainWindow() { engine_.reset(); }

bool CMainWindow::Create(int x, int y, int width, int height, const std::string& title, bool frameless,
                         bool resizable) {
  if (CGameWindow::Create(x, y, width, height, title, frameless, resizable)) return true;
  CDynamicVariables& vars = CDynamicVariables::Instance();
  fixed_aspect_ = vars.GetBool("ini.FixedAspectRatio");
  screen_saver_ = vars.GetBool("ini.ScreenSaver");
  engine_ = factory_(*this);
  if (!engine_) return true;
  if (engine_->IsSoftwareRenderer()) {
    // The software renderer draws at the game's size only: a shrunk window cannot show the game.
    if (width > 0 && height > 0 && (width_ != width || height_ != height)) {
      windows_.ShowMessageBox("", "デスクトップ解像度が不足しているため起動できません。", false);
      return true;
    }
    if (resizable_) SetPlacement(x_, y_, width_, height_, frameless_, false);
  }
  return engine_->Boot();
}

void CMainWindow::Update() {
  if (!engine_) return;
  engine_->Step(frame_time());
  if (engine_->IsQuitState()) PostDestroy();
  fps_.set_pacing_off(engine_->IsPacingOff());
}

void CMainWindow::Draw() {
  if (engine_) engine_->Draw();
}

void CMainWindow::Destroy() {
  if (engine_ && !engine_->IsQuitState()) engine_->OnQuit();
  EndRun();
}

void CMainWindow::OnEvent(const SWindowEvent& event) {
  if (!engine_) {
    if (event.type == EWindowEvent::kQuit || event.type == EWindowEvent::kDestroy) EndRun();
    return;
  }
  switch (event.type) {
    case EWindowEvent::kQuit:
    case EWindowEvent::kDestroy:
      Destroy();
      break;
    case EWindowEvent::kClose:
      if (!engine_->OnWindowButton(0)) Destroy();
      break;
    case EWindowEvent::kMaximized:
      // The game may take the maximize button over; the window then stays as it was.
      if (engine_->OnWindowButton(1)) {
        windows_.RestoreWindow();
      } else if (!alt_enter_) {
        engine_->OnMaximized();
      }
      break;
    case EWindowEvent::kMinimized:
      if (engine_->OnWindowButton(2)) windows_.RestoreWindow();
      break;
    case EWindowEvent::kRestored:
    case EWindowEvent::kExitSizeMove:
      if (!alt_enter_) engine_->OnRestoredSize();
      break;
    case EWindowEvent::kKeyDown:
      if (screen_saver_) PostDestroy();
      if (event.alt && event.key == kVirtualKeyReturn) {
        alt_enter_ = true;
        if (!engine_->OnWindowButton(1)) engine_->OnMaximized();
        alt_enter_ = false;
      } else if (event.alt && event.key == kVirtualKeyF4) {
        if (!engine_->OnWindowButton(0)) PostDestroy();
      }
      break;
    case EWindowEvent::kMouseDown:
      if (screen_saver_) PostDestroy();
      break;
    case EWindowEvent::kMouseMove:
      if (screen_saver_) {
        // The first position is remembered (0,0 counts as none yet); any later different one ends it.
        if (!has_first_mouse_) {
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
      // Exactly one notch sets a flag; two notches in one event (240) set neither.
      if (event.delta == 120) engine_->SetWheel(true, false);
      if (event.delta == -120) engine_->SetWheel(false, true);
      break;
    case EWindowEvent::kExposed:
    case EWindowEvent::kKeyUp:
    case EWindowEvent::kMouseUp:
    case EWindowEvent::kEnterSizeMove:
      break;
  }
}

}  // namespace kavelin
