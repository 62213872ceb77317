// The software renderer: draws render layers with the CPU into a memory back buffer (format 1,
// B, G, R, X rows top-down) and hands finished frames to a presenter. It is also the per-pixel
// reference the GPU renderer is checked against.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/graphics_renderer.h"
#include "graphics/surface.h"
#include "platform/frame_presenter.h"

namespace kavelin {

class IWindowSystem;

// Integer rectangle, right and bottom exclusive.
struct SPixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const SPixelRect&) const = default;
};

// What the software renderer keeps per layer between frames: the screen-aligned prepared image and
// what it was prepared from.
class CSoftwareLayerCache final : public IRendererLayerCache {
 public:
  // Null on the shared path, where the layer's own image is drawn as it is.
  std::unique_ptr<CSurface> prepared;
  bool shared = false;
  SPixelRect screen;  // where the prepared image goes on the target
  bool cut = false;   // the last preparation was clipped by the target's edge
  bool prepared_once = false;
  // The state the prepared image was made from; a change forces a new one.
  float a = 1, b = 0, c = 0, d = 1;
  const ISurface* image = nullptr;
  const ISurface* mask = nullptr;
  int clip[4] = {0, 0, 0, 0};
  bool negative = false, grayscale = false;
  std::uint32_t colorMultiply = 0;
  int vague = -1, step = 0;
  std::unique_ptr<CSurface> transitionAlpha;  // format 0, the mask's size, while a transition is set
};

class CSoftwareRenderer final : public IGraphicsRenderer {
 public:
  // presenter: where present() sends frames; null = nowhere (tests, benchmarks).
  explicit CSoftwareRenderer(std::unique_ptr<IFramePresenter> presenter = nullptr);
  ~CSoftwareRenderer() override;

  // Takes the window's client size as the back buffer size; an empty client area is restored once
  // and read again. true = failure (the buffer is then 0 x 0).
  bool init(IWindowSystem& window);
  // The same with a given size (headless runs, tests). true = failure: a side below 1 or too large.
  bool init(int width, int height);

  SurfacePtr createSurface() override { return std::make_shared<CSurface>(); }
  void beginFrame() override {}
  void present() override;
  // Shows only the part of the back buffer in (x, y, w, h), limited to it. true = nothing of it
  // lies inside the back buffer.
  bool presentRect(int x, int y, int w, int h);
  void clear() override;
  int getWidth() const override { return back_.getWidth(); }
  int getHeight() const override { return back_.getHeight(); }
  // The back buffer keeps the game size whatever the window's: the presenter scales it.
  bool resize(int, int) override { return false; }
  bool scalesWhenPresenting() const override { return true; }
  void setPresentLayout(const SPresentLayout& layout) override {
    if (presenter_) presenter_->setLayout(layout);
  }
  SurfacePtr getRenderTarget() const override { return target_; }
  void setRenderTarget(SurfacePtr surface) override;
  bool capture(ISurface& surface) override;
  int getPendingClear() const override { return pendingClear_; }
  void setPendingClear(int value) override { pendingClear_ = value; }
  void drawLayer(const SLayerDraw& layer) override;

  // The back buffer itself (screenshots, presentation, tests).
  CSurface& backBuffer() { return back_; }
  // Prepared images made by resampling so far (a layer that only moves adds none).
  long resampleCount() const { return resamples_; }

 private:
  ISurface& currentTarget() { return target_ ? *target_ : static_cast<ISurface&>(back_); }
  void prepare(const SLayerDraw& layer, CSoftwareLayerCache& cache);
  void buildTransitionAlpha(const SLayerDraw& layer, CSoftwareLayerCache& cache);

  std::unique_ptr<IFramePresenter> presenter_;
  CSurface back_;
  SurfacePtr target_;  // null = the back buffer
  int pendingClear_ = 0;
  long resamples_ = 0;
};

// Colour effects as the image is prepared, in this order: negative (255 - c), greyscale (rounded
// 0.298912 R + 0.586611 G + 0.114478 B) and colour multiply (c x m / 255 rounded, m = 0x00RRGGBB,
// 0 = off). Formats 1 and 2 only; alpha is left alone.
void ApplyColorEffects(ISurface& surface, bool negative, bool grayscale, std::uint32_t colorMultiply);

// The transition alpha of a rule value u: 255 up to step - vague, 0 from step + vague on, a linear
// ramp between (vague >= 0).
std::uint8_t TransitionAlpha(int u, int vague, int step);

}  // namespace kavelin
