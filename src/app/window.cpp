/*
 * Create and SetPlacement turn a client size and a position into an outer window that must fit the
 * desktop, keeping the desktop and frame sizes read from the window system. True from Create means
 * failure.
 */
#include "app/window.h"

namespace kavelin {

bool CWindow::Create(int x, int y, int width, int height, const std::string& title, bool frameless,
                     bool resizable) {
  // Any earlier window is destroyed first.
  Close();
  frameless_ = frameless;
  resizable_ = resizable;
  windows_.GetDesktopSize(desktop_width_, desktop_height_);
  windows_.GetFrameExtra(frameless, frame_width_, frame_height_);
  // Example: a 1920x1080 desktop with a 16x39 frame gives a 1904x1041 client.
  if (width == 0 || height == 0) {
    width = desktop_width_ - frame_width_;
    height = desktop_height_ - frame_height_;
  }
  const int outer_width = width + frame_width_;
  const int outer_height = height + frame_height_;
  if (width <= 0 || height <= 0 || outer_width > desktop_width_ || outer_height > desktop_height_) return true;
  // Example: an 800-wide outer window on that desktop starts at x 560.
  x_ = x == kCentre ? (desktop_width_ - outer_width) / 2 : x;
  y_ = y == kCentre ? (desktop_height_ - outer_height) / 2 : y;
  width_ = width;
  height_ = height;
  aspect_ = static_cast<float>(width) / static_cast<float>(height);
  if (windows_.CreateWindow({x_, y_, width_, height_, frameless_, resizable_}, title)) return true;
  // Frame sizes are read again now that a real window exists.
  windows_.GetFrameExtra(frameless, frame_width_, frame_height_);
  return false;
}

void CWindow::SetPlacement(int x, int y, int width, int height, bool frameless, bool resizable) {
  frameless_ = frameless;
  resizable_ = resizable;
  windows_.GetFrameExtra(frameless, frame_width_, frame_height_);
  x_ = x == kCentre ? (desktop_width_ - width - frame_width_) / 2 : x;
  y_ = y == kCentre ? (desktop_height_ - height - frame_height_) / 2 : y;
  width_ = width;
  height_ = height;
  windows_.SetPlacement({x_, y_, width_, height_, frameless_, resizable_});
}

void CWindow::Close() {
  if (windows_.HasWindow()) windows_.DestroyWindow();
}

}  // namespace kavelin
