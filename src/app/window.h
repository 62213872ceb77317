// One top-level window: placement, desktop and frame sizes, on top of the platform's window system.
#pragma once

#include <climits>
#include <string>

#include "platform/window_system.h"

namespace kavelin {

class CWindow {
 public:
  static constexpr int kCentre = INT_MAX;  // an x or y that centres the window on that axis

  explicit CWindow(IWindowSystem& windows) : windows_(windows) {}
  virtual ~CWindow() { Close(); }
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Creates the window with the given client size (0 in either: the desktop's size). Fails when
  // the outer size does not fit the desktop. Returns true on failure.
  virtual bool Create(int x, int y, int width, int height, const std::string& title, bool frameless, bool resizable);
  // Applies style, position and client size; kCentre centres an axis.
  virtual void SetPlacement(int x, int y, int width, int height, bool frameless, bool resizable);
  virtual void Close();

  virtual int GetX() const { return x_; }
  virtual int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  float GetAspect() const { return aspect_; }
  int GetDesktopWidth() const { return desktop_width_; }
  int GetDesktopHeight() const { return desktop_height_; }
  int GetFrameWidth() const { return frame_width_; }
  int GetFrameHeight() const { return frame_height_; }
  bool IsFrameless() const { return frameless_; }
  bool IsResizable() const { return resizable_; }
  IWindowSystem& windows() { return windows_; }

 protected:
  IWindowSystem& windows_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float aspect_ = 1.0f;
  int desktop_width_ = 0, desktop_height_ = 0;
  int frame_width_ = 0, frame_height_ = 0;
  bool frameless_ = false, resizable_ = false;
};

}  // namespace kavelin
