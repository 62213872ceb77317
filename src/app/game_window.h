// The game's window: shrinks to the largest client area of the game's aspect ratio that fits the
// desktop when the requested size does not, switches to and from fullscreen, and keeps its aspect
// ratio while the user sizes it.
#pragma once

#include <optional>

#include "app/window.h"
#include "engine/window_platform.h"

namespace kavelin {

// A client rectangle on the desktop, right and bottom exclusive.
struct SWindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const SWindowRect&) const = default;
};

// The sides that moved from current to proposed as a sizing edge: 1 left, 2 right, 3 top,
// 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right; 0 when no side moved alone (a
// move, or no change).
int SizingEdge(const SWindowRect& current, const SWindowRect& proposed);

// The proposed rectangle corrected to the aspect ratio (client width / client height, as float)
// while edge is dragged. frame_width and frame_height are the outer size minus the client size
// (0 for client rectangles). height_driven is the sizing-direction flag: the dimension that drove
// the last correction keeps driving while it keeps changing; the correction updates it.
SWindowRect KeepAspect(int edge, SWindowRect proposed, const SWindowRect& current, float aspect, int frame_width,
                       int frame_height, bool& height_driven);

class CGameWindow : public CWindow, public IFullscreenWindow {
 public:
  using CWindow::CWindow;

  bool Create(int x, int y, int width, int height, const std::string& title, bool frameless, bool resizable) override;
  int GetX() const override { return fullscreen_ ? 0 : CWindow::GetX(); }
  int GetY() const override { return fullscreen_ ? 0 : CWindow::GetY(); }

  bool IsFullscreen() const override { return fullscreen_; }
  // Into borderless fullscreen on the window's display, or back to the position and client size
  // the window was created with (not to one the user gave it later). A minimized or maximized
  // window is restored first.
  void ToggleFullscreen() override;
  bool IsFixedAspect() const { return fixed_aspect_; }
  void SetFixedAspect(bool fixed) { fixed_aspect_ = fixed; }

 protected:
  // After the user sized the window: with the fixed aspect ratio, puts the window at the
  // corrected rectangle of the sides that moved. The size change that reports this correction
  // back is not corrected again (else the window would creep).
  void KeepAspectAfterSizing();
  // Remembers where the window is now (once a frame): the next size change is compared with it,
  // since the window system places a new window and moves an old one without telling.
  void NoteWindowRect();

  bool fullscreen_ = false;
  bool fixed_aspect_ = false;
  bool screen_saver_ = false;
  bool height_driven_ = false;  // the last aspect correction derived the width from the height

 private:
  SWindowRect CurrentRect();

  std::optional<SWindowRect> last_rect_;  // where the window was after the last size change
  std::optional<SWindowRect> expected_;   // the correction whose report is still to come
};

}  // namespace kavelin
