// The engine's window services on top of the platform's window system.
#pragma once

#include "engine/engine_services.h"
#include "platform/window_system.h"

namespace kavelin {

// The fullscreen mode as the game window keeps it: leaving fullscreen puts the window back where
// and as it was created, which only the game window knows.
class IFullscreenWindow {
 public:
  virtual ~IFullscreenWindow() = default;
  virtual bool IsFullscreen() const = 0;
  virtual void ToggleFullscreen() = 0;
};

class CWindowPlatform final : public IEnginePlatform {
 public:
  // Not owned; both outlive the engine (the main window owns it and is the fullscreen window).
  // Without a fullscreen window the mode is switched on the window system alone.
  explicit CWindowPlatform(IWindowSystem& windows, IFullscreenWindow* fullscreen = nullptr)
      : windows_(windows), fullscreen_window_(fullscreen) {}
  void ShowCursor(bool show) override {
    cursor_shown_ = show;
    windows_.ShowCursor(show);
  }
  void ShowMessageBox(const std::string& caption, const std::string& text) override {
    windows_.ShowMessageBox(caption, text, false);
  }
  void SetTitle(const std::string& title) override { windows_.SetTitle(title); }
  void WarpMouse(int x, int y) override { windows_.WarpMouse(x, y); }
  bool IsMinimized() override { return windows_.IsMinimized(); }
  void ToggleMinimized() override {
    if (windows_.IsMinimized()) {
      windows_.RestoreWindow();
    } else {
      windows_.MinimizeWindow();
    }
  }
  bool IsFullscreen() override { return fullscreen_window_ ? fullscreen_window_->IsFullscreen() : fullscreen_; }
  void SetFullscreen(bool fullscreen) override {
    if (fullscreen == IsFullscreen()) return;
    if (fullscreen_window_) {
      fullscreen_window_->ToggleFullscreen();
      return;
    }
    fullscreen_ = fullscreen;
    windows_.SetFullscreen(fullscreen);
  }
  void GetClientSize(int& width, int& height) override {
    width = height = 0;
    if (windows_.HasWindow() && !windows_.IsMinimized()) windows_.GetDrawableSize(width, height);
  }
  bool SetClipboardText(const std::string& utf8) override { return windows_.SetClipboardText(utf8); }
  bool GetClipboardText(std::string& utf8) override { return windows_.GetClipboardText(utf8); }
  void StartTextInput(int x, int y, int width, int height) override { windows_.StartTextInput(x, y, width, height); }
  void StopTextInput() override { windows_.StopTextInput(); }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  IWindowSystem& windows_;
  IFullscreenWindow* fullscreen_window_;
  bool cursor_shown_ = true;
  bool fullscreen_ = false;  // without a fullscreen window only
};

}  // namespace kavelin
