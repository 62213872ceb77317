// Software renderer costs at 1920x1080, each against memcpy of the same bytes in the same run:
// every blitter (Mpixel/s), a 16-layer composition, a rotated bilinear layer (with and without a
// layer cache), a layer that only moves (its resample count must stay 0) and presenting a frame
// through SDL's offscreen window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/blitters.h"
#include "graphics/software_renderer.h"
#include "platform/frame_presenter.h"
#include "platform/window_system.h"

namespace {

using namespace kavelin;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kW) * kH * 4;

std::shared_ptr<CSurface> Image(int format, int w = kW, int h = kH) {
  auto s = std::make_shared<CSurface>();
  s->create(w, h, format);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = s->row(y);
    for (int x = 0; x < w * 4; ++x) p[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  }
  return s;
}

void SetRates(benchmark::State& state, std::size_t pixelsPerIteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixelsPerIteration * 4));
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerIteration) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// Baseline: one frame's bytes copied.
void BM_Memcpy1080p(benchmark::State& state) {
  std::vector<std::uint8_t> from(kFrameBytes, 7), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetRates(state, static_cast<std::size_t>(kW) * kH);
}
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMillisecond);

void BlitOnce(benchmark::State& state, int target, int mode, int kind, bool full) {
  auto src = Image(kind);
  auto dst = Image(target);
  const BlitFunction blit = ChooseBlitter(target, mode, kind, full);
  if (!blit) {
    state.SkipWithError("no blitter");
    return;
  }
  SBlitArgs args;
  args.src = src->row(0);
  args.srcPitch = src->getPitch();
  args.dst = dst->row(0);
  args.dstPitch = dst->getPitch();
  args.width = kW;
  args.height = kH;
  args.alpha = full ? 255 : 153;
  args.colorKey = 0x010203;
  for (auto _ : state) {
    blit(args);
    benchmark::ClobberMemory();
  }
  SetRates(state, static_cast<std::size_t>(kW) * kH);
}

// Sixteen full-screen alpha layers in normal mode onto the back buffer.
void BM_Composition16Layers(benchmark::State& state) {
  CSoftwareRenderer renderer;
  renderer.init(kW, kH);
  std::vector<std::shared_ptr<CSurface>> images;
  std::vector<std::shared_ptr<IRendererLayerCache>> caches(16);
  for (int i = 0; i < 16; ++i) images.push_back(Image(i % 2 ? kSurfaceFormatAlpha : kSurfaceFormatOpaque));
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) {
      SLayerDraw layer;
      layer.image = images[static_cast<std::size_t>(i)].get();
      layer.opacity = i % 4 == 3 ? 0.5f : 1.0f;
      layer.cache = &caches[static_cast<std::size_t>(i)];
      renderer.drawLayer(layer);
    }
    benchmark::ClobberMemory();
  }
  SetRates(state, static_cast<std::size_t>(kW) * kH * 16);
}
BENCHMARK(BM_Composition16Layers)->Unit(benchmark::kMillisecond);

// Baseline of the composition: sixteen frame copies.
void BM_Memcpy16Frames(benchmark::State& state) {
  std::vector<std::uint8_t> from(kFrameBytes, 7), to(kFrameBytes);
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetRates(state, static_cast<std::size_t>(kW) * kH * 16);
}
BENCHMARK(BM_Memcpy16Frames)->Unit(benchmark::kMillisecond);

// A 1080p layer rotated by 5 degrees, prepared (bilinear) and drawn every frame; without a layer
// cache (a new prepared image each frame) and with one (its prepared surface written over).
void RotatedBilinear(benchmark::State& state, bool cached) {
  CSoftwareRenderer renderer;
  renderer.init(kW, kH);
  auto image = Image(kSurfaceFormatAlpha);
  const float c = std::cos(0.0872665f), s = std::sin(0.0872665f);
  std::shared_ptr<IRendererLayerCache> cache;
  SLayerDraw layer;
  layer.image = image.get();
  layer.world = {c, -s, 60, s, c, -40};
  layer.dirty = 4;  // rebuilt every frame
  if (cached) layer.cache = &cache;
  for (auto _ : state) {
    renderer.drawLayer(layer);
    benchmark::ClobberMemory();
  }
  SetRates(state, static_cast<std::size_t>(kW) * kH);
  state.counters["resamples"] = static_cast<double>(renderer.resampleCount());
}
void BM_RotatedBilinear1080p(benchmark::State& state) { RotatedBilinear(state, false); }
BENCHMARK(BM_RotatedBilinear1080p)->Unit(benchmark::kMillisecond);
void BM_RotatedBilinear1080pCached(benchmark::State& state) { RotatedBilinear(state, true); }
BENCHMARK(BM_RotatedBilinear1080pCached)->Unit(benchmark::kMillisecond);

// A clipped 1080p layer moving by fractions: the prepared image is kept, so resamples stays at
// the one made before timing starts.
void BM_MovingLayer1080p(benchmark::State& state) {
  CSoftwareRenderer renderer;
  renderer.init(kW, kH);
  auto image = Image(kSurfaceFormatAlpha, 1600, 900);
  std::shared_ptr<IRendererLayerCache> cache;
  SLayerDraw layer;
  layer.image = image.get();
  layer.clipWidth = 1600;
  layer.clipHeight = 900;
  layer.cache = &cache;
  layer.dirty = 4;
  renderer.drawLayer(layer);
  const long before = renderer.resampleCount();
  layer.dirty = 1;
  layer.worldRebuilt = true;
  float x = 0;
  for (auto _ : state) {
    x = x > 300 ? 0 : x + 0.37f;
    layer.world.tx = x;
    renderer.drawLayer(layer);
    benchmark::ClobberMemory();
  }
  SetRates(state, 1600u * 900u);
  state.counters["resamples"] = static_cast<double>(renderer.resampleCount() - before);
}
BENCHMARK(BM_MovingLayer1080p)->Unit(benchmark::kMillisecond);

// present() through SDL's offscreen window (streaming texture upload and copy).
void BM_PresentOffscreen1080p(benchmark::State& state) {
  auto windows = CreateSdlWindowSystem(true);
  if (!windows || windows->CreateWindow({0, 0, kW, kH, false, false}, "bench")) {
    state.SkipWithError("no SDL window");
    return;
  }
  CSoftwareRenderer renderer(CreateSdlFramePresenter());
  renderer.init(*windows);
  for (auto _ : state) renderer.present();
  SetRates(state, static_cast<std::size_t>(kW) * kH);
}
BENCHMARK(BM_PresentOffscreen1080p)->Unit(benchmark::kMillisecond);

const char* kModeNames[] = {"normal", "add", "multiply", "colorkey", "screen"};

// Every blitter: target format x mode x source kind x full opacity.
const bool kRegistered = [] {
  for (int target : {kSurfaceFormatOpaque, kSurfaceFormatAlpha}) {
    for (int mode = 0; mode <= 4; ++mode) {
      for (int kind : {1, 2}) {
        for (bool full : {true, false}) {
          std::string name = "BM_Blit1080p/";
          name += target == kSurfaceFormatOpaque ? "opaque_target/" : "alpha_target/";
          name += kModeNames[mode];
          name += kind == 1 ? "/opaque_src" : "/alpha_src";
          name += full ? "/a255" : "/a153";
          benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
            BlitOnce(s, target, mode, kind, full);
          })->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
