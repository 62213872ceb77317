// The engine's window services on top of the platform's window system.
#pragma once

#include "engine/engine_services.h"
#include "platform/window_system.h"

namespace kavelin {

class CWindowPlatform final : public IEnginePlatform {
 public:
  // Not owned; outlives the engine (the main window owns both).
  explicit CWindowPlatform(IWindowSystem& windows) : windows_(windows) {}
  // The window system has no cursor control yet: hiding is remembered only.
  void ShowCursor(bool show) override { cursor_shown_ = show; }
  void ShowMessageBox(const std::string& caption, const std::string& text) override {
    windows_.ShowMessageBox(caption, text, false);
  }
  void SetTitle(const std::string& title) override { windows_.SetTitle(title); }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  IWindowSystem& windows_;
  bool cursor_shown_ = true;
};

}  // namespace kavelin
