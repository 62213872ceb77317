/*
 * Places and sizes the game window: Create refits the requested client size to the desktop at the
 * same aspect ratio, ToggleFullscreen switches modes and brings back the creation placement, and
 * the sizing code holds a fixed aspect ratio while the user drags. NoteWindowRect, called once a
 * frame, and KeepAspectAfterSizing share last_rect_, the rectangle a size change is compared with,
 * and expected_, the correction whose report from the window system must be ignored. SizingEdge
 * turns the sides that moved into an edge code, and KeepAspect recomputes the other dimension from
 * the driving one.
 */
#include "app/game_window.h"

#include <cmath>

namespace kavelin {

int SizingEdge(const SWindowRect& current, const SWindowRect& proposed) {
  const bool left = proposed.left != current.left, right = proposed.right != current.right;
  const bool top = proposed.top != current.top, bottom = proposed.bottom != current.bottom;
  // Both sides of an axis moving is a move on that axis, not a drag of one edge.
  const int horizontal = left == right ? 0 : left ? 1 : 2;
  const int vertical = top == bottom ? 0 : top ? 3 : 6;
  if (horizontal == 0) return vertical;
  if (vertical == 0) return horizontal;
  if (vertical == 3) return horizontal == 1 ? 4 : 5;
  return horizontal == 1 ? 7 : 8;
}

SWindowRect KeepAspect(int edge, SWindowRect proposed, const SWindowRect& current, float aspect, int frame_width,
                       int frame_height, bool& height_driven) {
  if (!(aspect > 0.0f)) return proposed;
  // Once the height drove a correction it keeps driving while top or bottom changes; otherwise the
  // height drives only when neither left nor right moved.
  const bool by_height = height_driven ? proposed.top != current.top || proposed.bottom != current.bottom
                                       : !(proposed.left != current.left || proposed.right != current.right);
  if (!by_height) {
    // In float, as the ratio is kept: an 800 x 600 window 1000 wide is 750 high.
    const int client = static_cast<int>(static_cast<float>(proposed.width() - frame_width) / aspect);
    if (edge == 1 || edge == 2 || edge == 7 || edge == 8) proposed.bottom = proposed.top + client + frame_height;
    // For a top corner the bottom stays put, so the top moves to give the new height.
    if (edge == 4 || edge == 5) proposed.top = proposed.bottom - client - frame_height;
    height_driven = false;
  } else {
    const int client = static_cast<int>(static_cast<float>(proposed.height() - frame_height) * aspect);
    if (edge == 3 || edge == 5 || edge == 6 || edge == 8) proposed.right = proposed.left + client + frame_width;
    // For a left corner (4 or 7) the right side stays put and the left side moves.
    if (edge == 4 || edge == 7) proposed.left = proposed.right - client - frame_width;
    height_driven = true;
  }
  return proposed;
}

bool CGameWindow::Create(int x, int y, int width, int height, const std::string& title, bool frameless,
                         bool resizable) {
  fullscreen_ = false;
  last_rect_.reset();
  expected_.reset();
  if (!CWindow::Create(x, y, width, height, title, frameless, resizable)) return false;
  if (width <= 0 || height <= 0) return true;
  const int available_width = desktop_width_ - frame_width_;
  const int available_height = desktop_height_ - frame_height_;
  if (available_width <= 0 || available_height <= 0) return true;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float available_aspect = static_cast<float>(available_width) / static_cast<float>(available_height);
  int fit_width, fit_height;
  // The available area is wider than the game's ratio: full height, width from the ratio, centred;
  // e.g. 1920 x 1040 available for 800 x 600 gives floor(1386.67 + 0.5) = 1387 x 1040 at x =
  // (desktop_width_ - 1387) / 2.
  if (available_aspect > aspect) {
    fit_height = available_height;
    fit_width = static_cast<int>(std::floor(available_height * aspect + 0.5f));
    x = (desktop_width_ - fit_width) / 2;
    y = 0;
  } else {
    fit_width = available_width;
    fit_height = static_cast<int>(std::floor(available_width / aspect + 0.5f));
    x = 0;
    y = (desktop_height_ - fit_height) / 2;
  }
  return CWindow::Create(x, y, fit_width, fit_height, title, frameless, resizable);
}

void CGameWindow::ToggleFullscreen() {
  if (!windows_.HasWindow()) return;
  if (windows_.IsMinimized()) windows_.RestoreWindow();
  if (!fullscreen_) {
    // A maximized window would come back maximized when fullscreen ends.
    if (windows_.IsMaximized()) windows_.RestoreWindow();
    fullscreen_ = true;
    windows_.SetFullscreen(true);
    return;
  }
  fullscreen_ = false;
  windows_.SetFullscreen(false);
  // Leaving fullscreen alone keeps the display's size: the creation placement comes back.
  windows_.SetPlacement({x_, y_, width_, height_, frameless_, resizable_});
  // The next size change is compared with the restored placement, and no correction is pending.
  last_rect_ = SWindowRect{x_, y_, x_ + width_, y_ + height_};
  expected_.reset();
}

SWindowRect CGameWindow::CurrentRect() {
  int x = 0, y = 0, width = 0, height = 0;
  windows_.GetPosition(x, y);
  windows_.GetClientSize(width, height);
  return {x, y, x + width, y + height};
}

void CGameWindow::NoteWindowRect() {
  // A correction still to be reported keeps the rectangle it asked for.
  if (fixed_aspect_ && !expected_ && !fullscreen_ && windows_.HasWindow()) last_rect_ = CurrentRect();
}

void CGameWindow::KeepAspectAfterSizing() {
  if (!windows_.HasWindow()) return;
  const SWindowRect now = CurrentRect();
  const SWindowRect before = last_rect_.value_or(SWindowRect{x_, y_, x_ + width_, y_ + height_});
  last_rect_ = now;
  // A change equal to the pending correction is its report, so it is not corrected again; any
  // other change drops the pending one.
  const bool echo = expected_ && *expected_ == now;
  expected_.reset();
  if (echo || !fixed_aspect_ || fullscreen_ || windows_.IsMaximized() || windows_.IsMinimized()) return;
  if (now.width() == before.width() && now.height() == before.height()) return;
  const int edge = SizingEdge(before, now);
  if (edge == 0) return;
  const SWindowRect fixed = KeepAspect(edge, now, before, aspect_, 0, 0, height_driven_);
  // A correction that changes nothing or leaves an empty side is not applied.
  if (fixed == now || fixed.width() < 1 || fixed.height() < 1) return;
  expected_ = fixed;
  last_rect_ = fixed;
  windows_.SetPlacement({fixed.left, fixed.top, fixed.width(), fixed.height(), frameless_, resizable_});
}

}  // namespace kavelin
