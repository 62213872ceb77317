// Screen layout costs at a 3840 x 2160 client, each against a baseline in the same run: tiling a
// side picture into a 480 x 2160 bar against a memcpy of the same bytes, and a whole layout (bar
// surface made and tiled, matrix, bar layers) against one empty frame cleared and presented by
// the software renderer at that size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/recording_renderer.h"
#include "display/stage.h"
#include "display/stage_layout.h"
#include "graphics/software_renderer.h"

namespace {

using namespace kavelin;

constexpr int kClientWidth = 3840, kClientHeight = 2160;
// A 1280 x 960 game there: factor 2.25, bars of 480 x 2160 left and right.
constexpr int kGameWidth = 1280, kGameHeight = 960;
constexpr int kBarWidth = 480;

std::shared_ptr<CSurface> SidePicture() {
  auto picture = std::make_shared<CSurface>();
  picture->create(61, 47, kSurfaceFormatOpaque);
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < 61 * 4; ++x) picture->row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
  return picture;
}

void BM_MemcpyBarBytes(benchmark::State& state) {
  // Baseline: the bar's bytes copied row by row from a buffer of the same size.
  const std::size_t rowBytes = kBarWidth * 4;
  std::vector<std::uint8_t> from(rowBytes * kClientHeight, 7), to(rowBytes * kClientHeight);
  for (auto _ : state) {
    for (int y = 0; y < kClientHeight; ++y) std::memcpy(to.data() + y * rowBytes, from.data() + y * rowBytes, rowBytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rowBytes * kClientHeight));
}
BENCHMARK(BM_MemcpyBarBytes);

void BM_TileSidePicture(benchmark::State& state) {
  auto picture = SidePicture();
  CSurface bar;
  bar.create(kBarWidth, kClientHeight, kSurfaceFormatOpaque);
  for (auto _ : state) {
    FillSideBar(bar, picture.get());
    benchmark::DoNotOptimize(bar.row(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBarWidth * 4 * kClientHeight));
}
BENCHMARK(BM_TileSidePicture);

void BM_EmptyFrameAtClientSize(benchmark::State& state) {
  // Baseline: one empty frame of the client's size, cleared and presented (nowhere).
  CSoftwareRenderer renderer;
  renderer.init(kClientWidth, kClientHeight);
  for (auto _ : state) {
    renderer.beginFrame();
    renderer.setRenderTarget(nullptr);
    renderer.clear();
    renderer.present();
    benchmark::DoNotOptimize(renderer.backBuffer().row(0));
  }
}
BENCHMARK(BM_EmptyFrameAtClientSize);

void BM_RestoredSizeLayout(benchmark::State& state) {
  auto renderer = std::make_shared<CRecordingRenderer>(kClientWidth, kClientHeight);
  renderer->setRecording(false);
  CStage stage{renderer, nullptr, std::make_shared<CPointerState>(), kGameWidth, kGameHeight};
  stage.setSidePicture(SidePicture());
  for (auto _ : state) {
    renderer->resize(kClientWidth, kClientHeight);
    benchmark::DoNotOptimize(stage.layoutScreen(kClientWidth, kClientHeight).factor);
  }
}
BENCHMARK(BM_RestoredSizeLayout);

}  // namespace

BENCHMARK_MAIN();
