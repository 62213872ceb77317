// Shows finished frames of a memory back buffer in the game window: an SDL streaming texture, and a
// headless presenter that only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavelin {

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
};

// No window: counts the frames and remembers the last rectangle, for tests and headless runs.
class CNullFramePresenter final : public IFramePresenter {
 public:
  int frames = 0;
  int rects = 0;
  int lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;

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
