// Shows finished frames of a memory back buffer in the game window: an SDL streaming texture, and a
// headless presenter that only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavelin {

// Where a frame goes in the window's client area, and the bars beside it.
struct SPresentLayout {
  // The client area in pixels; 0 x 0: the frame fills the window.
  int clientWidth = 0, clientHeight = 0;
  // The frame's rectangle in client pixels (may reach beyond the client area).
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  // The bar image (B, G, R, X rows), drawn over the frame at (0, 0) and at (bar1X, bar1Y); null:
  // no bars, the free sides are black. The pixels are read during the call that takes the layout.
  const std::uint8_t* bar = nullptr;
  std::size_t barPitch = 0;
  int barWidth = 0, barHeight = 0;
  int bar1X = 0, bar1Y = 0;
};

class IFramePresenter {
 public:
  virtual ~IFramePresenter() = default;
  // Shows a top-down frame of B, G, R, X pixels (byte 3 ignored). true = failure (no window, the
  // texture could not be made or updated).
  virtual bool present(const std::uint8_t* pixels, std::size_t pitch, int width, int height) = 0;
  // Updates only the rectangle (x, y, w, h), already limited to the frame, then shows the frame.
  // pixels is the whole frame.
  virtual bool presentRect(const std::uint8_t* pixels, std::size_t pitch, int width, int height, int x, int y, int w,
                           int h) = 0;
  // The layout of the frames presented from now on (the bar pixels are copied now).
  virtual void setLayout(const SPresentLayout& /*layout*/) {}
};

// No window: counts the frames and remembers the last rectangle, for tests and headless runs.
class CNullFramePresenter final : public IFramePresenter {
 public:
  int frames = 0;
  int rects = 0;
  int lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
  SPresentLayout layout;  // the last one set (its bar pointer is stale after the call)
  int layouts = 0;

  void setLayout(const SPresentLayout& value) override {
    layout = value;
    ++layouts;
  }

  bool present(const std::uint8_t*, std::size_t, int width, int height) override {
    ++frames;
    lastX = lastY = 0;
    lastWidth = width;
    lastHeight = height;
    return false;
  }
  bool presentRect(const std::uint8_t*, std::size_t, int, int, int x, int y, int w, int h) override {
    ++rects;
    lastX = x;
    lastY = y;
    lastWidth = w;
    lastHeight = h;
    return false;
  }
};

// Presents into the process's SDL window (the most recently created one), found again when the
// window is re-created. Needs the SDL video subsystem the window system started.
std::unique_ptr<IFramePresenter> CreateSdlFramePresenter();

}  // namespace kavelin
