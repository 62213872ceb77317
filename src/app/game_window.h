// The game's window: shrinks to the largest client area of the game's aspect ratio that fits the
// desktop when the requested size does not.
#pragma once

#include "app/window.h"

namespace kavelin {

class CGameWindow : public CWindow {
 public:
  using CWindow::CWindow;

  bool Create(int x, int y, int width, int height, const std::string& title, bool frameless, bool resizable) override;
  int GetX() const override { return fullscreen_ ? 0 : CWindow::GetX(); }
  int GetY() const override { return fullscreen_ ? 0 : CWindow::GetY(); }

  bool IsFullscreen() const { return fullscreen_; }
  bool IsFixedAspect() const { return fixed_aspect_; }
  void SetFixedAspect(bool fixed) { fixed_aspect_ = fixed; }

 protected:
  bool fullscreen_ = false;
  bool fixed_aspect_ = false;
  bool screen_saver_ = false;
};

}  // namespace kavelin
