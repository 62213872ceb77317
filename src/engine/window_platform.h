// The engine's window services on top of the platform's window system.
#pragma once

#include "engine/engine_services.h"
#include "platform/window_system.h"

namespace kavelin {

class CWindowPlatform final : public IEnginePlatform {
 public:
  // Not owned; outlives the engine (the main window owns both).
  explicit CWindowPlatform(IWindowSystem& windows) : windows_(windows) {}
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
  bool IsFullscreen() override { return fullscreen_; }
  void SetFullscreen(bool fullscreen) override {
    fullscreen_ = fullscreen;
    windows_.SetFullscreen(fullscreen);
  }
  bool SetClipboardText(const std::string& utf8) override { return windows_.SetClipboardText(utf8); }
  bool GetClipboardText(std::string& utf8) override { return windows_.GetClipboardText(utf8); }
  void StartTextInput(int x, int y, int width, int height) override { windows_.StartTextInput(x, y, width, height); }
  void StopTextInput() override { windows_.StopTextInput(); }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  IWindowSystem& windows_;
  bool cursor_shown_ = true;
  bool fullscreen_ = false;
};

}  // namespace kavelin
