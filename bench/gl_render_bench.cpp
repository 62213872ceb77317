// The OpenGL renderer against the software renderer on the same scenes in the same run, at 1280x720
// on whatever OpenGL the offscreen driver gives (llvmpipe without a GPU). Every GL benchmark reports
// "x_software" (its time over the software renderer's on the same scene) and "x_memcpy" (over one
// memcpy of a 1280x720 frame), both measured in this process. GL work is finished (glFinish) inside
// each iteration, so the times are the real cost, not the cost of queueing.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gl_renderer.h"
#include "graphics/software_renderer.h"
#include "platform/window_system.h"

namespace {

using namespace kavelin;

constexpr int kW = 1280;
constexpr int kH = 720;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kW) * kH * 4;

// The window and the GL renderer, made once.
struct SGl {
  std::unique_ptr<IWindowSystem> windows;
  std::unique_ptr<CGlRenderer> renderer;
  std::string error;
};

SGl& Gl() {
  static SGl gl = [] {
    SGl g;
    g.windows = CreateSdlWindowSystem(true, true);
    if (!g.windows || g.windows->CreateWindow({0, 0, kW, kH, false, false}, "bench")) {
      g.error = "no window";
      return g;
    }
    g.renderer = std::make_unique<CGlRenderer>();
    CGlRenderer::SOptions options;
    options.swapInterval = 0;
    if (g.renderer->init(*g.windows, options, g.error)) g.renderer.reset();
    return g;
  }();
  return gl;
}

SurfacePtr Image(ISurfaceFactory& factory, int w, int h, int format) {
  SurfacePtr s = factory.createSurface();
  s->create(w, h, format);
  s->lock();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = s->row(y);
    for (int x = 0; x < w * s->getBytesPerPixel(); ++x) p[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  }
  return s;
}

SLayerDraw Layer(ISurface& image, float x, float y, int mode = 0, float opacity = 1.0f) {
  SLayerDraw d;
  d.object = &image;
  d.image = &image;
  d.world = {1, 0, x, 0, 1, y};
  d.mode = mode;
  d.opacity = opacity;
  return d;
}

// Milliseconds per call of fn, the median of a few timed runs.
double MeasureMs(const std::function<void()>& fn, int runs = 9) {
  fn();  // warm: first draws compile programs, first uploads allocate
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

double MemcpyMs() {
  static const double ms = [] {
    std::vector<std::uint8_t> from(kFrameBytes, 7), to(kFrameBytes);
    return MeasureMs([&] {
      std::memcpy(to.data(), from.data(), kFrameBytes);
      benchmark::DoNotOptimize(to.data());
    });
  }();
  return ms;
}

// Runs scene on the GL renderer as the benchmark loop, with the software renderer's time for the
// same scene as the first ratio's baseline.
void Compare(benchmark::State& state, const std::function<void(IGraphicsRenderer&)>& scene) {
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError(("OpenGL cannot start: " + gl.error).c_str());
    return;
  }
  CSoftwareRenderer software;
  software.init(kW, kH);
  const double softwareMs = MeasureMs([&] { scene(software); });
  CGlRenderer& r = *gl.renderer;
  scene(r);  // warm
  glFinish();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene(r);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const double glMs = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["software_ms"] = softwareMs;
  state.counters["x_software"] = glMs / softwareMs;
  state.counters["x_memcpy"] = glMs / MemcpyMs();
}

// A frame of N full-screen layers with alpha in normal mode.
void BM_FrameLayers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError("OpenGL cannot start");
    return;
  }
  CSoftwareRenderer software;
  auto softImage = Image(software, kW, kH, kSurfaceFormatAlpha);
  auto glImage = Image(*gl.renderer, kW, kH, kSurfaceFormatAlpha);
  Compare(state, [&](IGraphicsRenderer& r) {
    ISurface& image = &r == gl.renderer.get() ? *glImage : *softImage;
    r.beginFrame();
    r.clear();
    for (int i = 0; i < n; ++i) r.drawLayer(Layer(image, 0, 0, 0, 0.9f));
    r.present();
  });
}
BENCHMARK(BM_FrameLayers)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 glyph-sized quads (16x20) clipped out of one 512x512 atlas page with alpha.
void BM_GlyphQuads500(benchmark::State& state) {
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError("OpenGL cannot start");
    return;
  }
  CSoftwareRenderer software;
  auto softAtlas = Image(software, 512, 512, kSurfaceFormatAlpha);
  auto glAtlas = Image(*gl.renderer, 512, 512, kSurfaceFormatAlpha);
  Compare(state, [&](IGraphicsRenderer& r) {
    ISurface& atlas = &r == gl.renderer.get() ? *glAtlas : *softAtlas;
    for (int i = 0; i < 500; ++i) {
      SLayerDraw glyph = Layer(atlas, static_cast<float>(20 + (i % 50) * 24), static_cast<float>(40 + (i / 50) * 28));
      glyph.clipLeft = static_cast<float>((i * 16) % 512);
      glyph.clipTop = static_cast<float>((i / 32) * 20 % 500);
      glyph.clipWidth = 16;
      glyph.clipHeight = 20;
      r.drawLayer(glyph);
    }
  });
}
BENCHMARK(BM_GlyphQuads500)->UseManualTime()->Unit(benchmark::kMillisecond);

// A group of 8 children drawn into a 640x480 image with alpha, then that image onto the frame.
void BM_IntermediateGroup8(benchmark::State& state) {
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError("OpenGL cannot start");
    return;
  }
  CSoftwareRenderer software;
  auto softChild = Image(software, 320, 240, kSurfaceFormatAlpha);
  auto glChild = Image(*gl.renderer, 320, 240, kSurfaceFormatAlpha);
  SurfacePtr softGroup = software.createSurface(), glGroup = gl.renderer->createSurface();
  softGroup->create(640, 480, kSurfaceFormatAlpha, kSurfaceRenderTarget);
  glGroup->create(640, 480, kSurfaceFormatAlpha, kSurfaceRenderTarget);
  Compare(state, [&](IGraphicsRenderer& r) {
    const bool onGl = &r == gl.renderer.get();
    ISurface& child = onGl ? *glChild : *softChild;
    const SurfacePtr& group = onGl ? glGroup : softGroup;
    r.setRenderTarget(group);
    r.setPendingClear(1);
    for (int i = 0; i < 8; ++i)
      r.drawLayer(Layer(child, static_cast<float>(i * 40), static_cast<float>(i * 30), i % 2 ? 1 : 0, 0.8f));
    r.setRenderTarget(nullptr);
    r.drawLayer(Layer(*group, 100, 80, 0, 0.9f));
  });
}
BENCHMARK(BM_IntermediateGroup8)->UseManualTime()->Unit(benchmark::kMillisecond);

// capture of the back buffer (a screenshot), against memcpy of the same bytes.
void BM_Capture(benchmark::State& state) {
  CSurface shot;
  Compare(state, [&](IGraphicsRenderer& r) { r.capture(shot); });
}
BENCHMARK(BM_Capture)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first draw through each of 24 programs not drawn before (llvmpipe compiles a program at its
// first draw): screen mode with every mask mode and colour effect.
void BM_FirstDrawOfAProgram(benchmark::State& state) {
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError("OpenGL cannot start");
    return;
  }
  CGlRenderer& r = *gl.renderer;
  auto image = Image(r, 64, 64, kSurfaceFormatAlpha);
  auto mask = Image(r, 64, 64, kSurfaceFormatGrey);
  int pass = 0;
  for (auto _ : state) {
    SLayerDraw layer = Layer(*image, 10, 10, 4);
    layer.mask = pass / 8 ? mask.get() : nullptr;
    layer.transitionVague = pass / 8 == 2 ? 20 : -1;
    layer.negative = pass & 4;
    layer.grayscale = pass & 2;
    layer.colorMultiply = pass & 1 ? 0x808080 : 0;
    const auto start = std::chrono::steady_clock::now();
    r.drawLayer(layer);
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++pass;
  }
  state.counters["memcpy_ms"] = MemcpyMs();
}
BENCHMARK(BM_FirstDrawOfAProgram)->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);

// A full 1280x720 upload of a changed image (a video frame), against memcpy of the same bytes.
void BM_Upload720p(benchmark::State& state) {
  SGl& gl = Gl();
  if (!gl.renderer) {
    state.SkipWithError("OpenGL cannot start");
    return;
  }
  CSoftwareRenderer software;
  auto softImage = Image(software, kW, kH, kSurfaceFormatOpaque);
  auto glImage = Image(*gl.renderer, kW, kH, kSurfaceFormatOpaque);
  Compare(state, [&](IGraphicsRenderer& r) {
    ISurface& image = &r == gl.renderer.get() ? *glImage : *softImage;
    image.lock();  // the whole image changed
    r.drawLayer(Layer(image, 0, 0));
  });
}
BENCHMARK(BM_Upload720p)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
