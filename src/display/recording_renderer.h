// A renderer that draws nothing and logs every call: the headless stand-in for tests and
// benchmarks (with logging off it is the null renderer).
#pragma once

#include <string>
#include <vector>

#include "display/matrix_2d.h"
#include "graphics/graphics_renderer.h"

namespace kavelin {

class CRecordingRenderer final : public IGraphicsRenderer {
 public:
  struct SDraw {
    const void* object = nullptr;
    const ISurface* image = nullptr;
    const ISurface* mask = nullptr;
    const ISurface* target = nullptr;  // null = the back buffer
    CMatrix2D world;
    float opacity = 1.0f;
    int mode = 0;
    float clipLeft = 0, clipTop = 0, clipWidth = 0, clipHeight = 0;
    bool negative = false, grayscale = false;
    std::uint32_t colorMultiply = 0;
    int vague = -1, step = 0;
    unsigned dirty = 0;
    bool worldRebuilt = false;
    bool clearedTarget = false;  // this draw consumed the pending-clear flag
  };

  CRecordingRenderer(int width = 1280, int height = 720) : width_(width), height_(height) {}

  // Off: nothing is logged (the null renderer of benchmarks).
  void setRecording(bool on) { recording_ = on; }
  const std::vector<SDraw>& draws() const { return draws_; }
  // "begin", "clear", "target <surface or back>", "draw", "present" in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  void reset() {
    draws_.clear();
    calls_.clear();
  }
  int framesPresented() const { return presented_; }

  SurfacePtr createSurface() override { return std::make_shared<CSurface>(); }
  void beginFrame() override { log("begin"); }
  void present() override {
    ++presented_;
    log("present");
  }
  void clear() override { log("clear"); }
  int getWidth() const override { return width_; }
  int getHeight() const override { return height_; }
  // Draws at the client size, unless set to scale when presenting like the software renderer.
  bool resize(int width, int height) override {
    ++resizes;
    if (scaling) return false;
    if (width < 1 || height < 1) return true;
    width_ = width;
    height_ = height;
    return false;
  }
  bool scalesWhenPresenting() const override { return scaling; }
  void setPresentLayout(const SPresentLayout& layout) override {
    presentLayout = layout;
    ++presentLayouts;
  }
  bool scaling = false;
  int resizes = 0;
  SPresentLayout presentLayout;  // the last one (its bar pointer is stale after the call)
  int presentLayouts = 0;
  SurfacePtr getRenderTarget() const override { return target_; }
  void setRenderTarget(SurfacePtr surface) override {
    target_ = std::move(surface);
    log(target_ ? "target surface" : "target back");
  }
  bool capture(ISurface& surface) override { return surface.create(width_, height_, kSurfaceFormatOpaque); }
  int getPendingClear() const override { return pendingClear_; }
  void setPendingClear(int value) override { pendingClear_ = value; }
  void drawLayer(const SLayerDraw& layer) override;

 private:
  void log(const char* call) {
    if (recording_) calls_.emplace_back(call);
  }

  int width_, height_;
  bool recording_ = true;
  SurfacePtr target_;
  int pendingClear_ = 0;
  int presented_ = 0;
  std::vector<SDraw> draws_;
  std::vector<std::string> calls_;
};

}  // namespace kavelin
