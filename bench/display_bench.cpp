// Display tree costs on the null renderer, each against a baseline in the same run: both passes
// over 1,000 layers with every layer tweened against the same tree standing still, an idle
// power-saving frame against a drawn one, the tree walk against a bare loop over the same world
// matrices, and 200 rollover layers under a moving pointer with a clickable threshold against
// the same layers without one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/recording_renderer.h"
#include "display/stage.h"

namespace {

using namespace kavelin;

struct CScene {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  std::shared_ptr<CPointerState> pointer = std::make_shared<CPointerState>();
  CStage stage{renderer, nullptr, pointer, 1280, 720};
  std::vector<CKavelinLayerPtr> layers;

  // count image layers of 64x64 in 10 groups.
  explicit CScene(int count) {
    renderer->setRecording(false);
    auto image = std::make_shared<CSurface>();
    image->create(64, 64, kSurfaceFormatAlpha);
    image->fill(0xff336699u);
    for (int i = 0; i < count; ++i) {
      auto layer = stage.createImageLayer(image);
      layer->setLeft(static_cast<float>((i * 37) % 1200));
      layer->setTop(static_cast<float>((i * 53) % 650));
      layer->setRotate(static_cast<float>(i % 7));
      std::string id = "g";  // built by appending: gcc 12 misreports the chained + (-Wrestrict)
      id += std::to_string(i % 10);
      id += ".l";
      id += std::to_string(i);
      stage.setChild(id, layer);
      layers.push_back(layer);
    }
    stage.flip();
    frame();
  }
  void frame() {
    stage.update();
    stage.draw();
  }
};

void BM_BareMatrixLoop(benchmark::State& state) {
  // Baseline: building 1,000 world matrices twice (one per pass) with no tree around them.
  std::vector<CDisplayObject> objects(1000);
  for (std::size_t i = 0; i < objects.size(); ++i) objects[i].setLeft(static_cast<float>(i));
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (auto& o : objects) {
        CMatrix2D m;
        o.applyLocalTransform(m);
        benchmark::DoNotOptimize(m);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_BothPassesStatic(benchmark::State& state) {
  CScene scene(1000);
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_BothPassesAllTweened(benchmark::State& state) {
  CScene scene(1000);
  float t = 0;
  for (auto _ : state) {
    t += 1;
    for (auto& layer : scene.layers) {
      layer->setLeft(layer->getLeft() + 0.5f);
      layer->setAlpha(0.5f + 0.5f * static_cast<float>(static_cast<int>(t) % 2));
    }
    scene.frame();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_IdlePowerSavingFrame(benchmark::State& state) {
  CScene scene(1000);
  scene.stage.setPowerSaving(true);
  scene.frame();
  scene.frame();
  scene.frame();
  for (auto _ : state) scene.frame();
  if (scene.stage.draw()) state.SkipWithError("the idle frame was drawn");
  state.SetItemsProcessed(state.iterations() * 1000);
}

void Rollovers(benchmark::State& state, int threshold) {
  CScene scene(200);
  int events = 0;
  for (auto& layer : scene.layers) {
    layer->setClickableThreshold(threshold);
    layer->setHandler(kEventRollover, [&events] { ++events; });
    layer->setHandler(kEventRollout, [&events] { ++events; });
  }
  float x = 0;
  for (auto _ : state) {
    x = x >= 1279 ? 0 : x + 7;
    scene.pointer->moveTo(x, x * 0.5f);
    scene.frame();
  }
  benchmark::DoNotOptimize(events);
  state.SetItemsProcessed(state.iterations() * 200);
}

void BM_RolloversWithoutThreshold(benchmark::State& state) { Rollovers(state, 0); }
void BM_RolloversWithThreshold(benchmark::State& state) { Rollovers(state, 128); }

BENCHMARK(BM_BareMatrixLoop);
BENCHMARK(BM_BothPassesStatic);
BENCHMARK(BM_BothPassesAllTweened);
BENCHMARK(BM_IdlePowerSavingFrame);
BENCHMARK(BM_RolloversWithoutThreshold);
BENCHMARK(BM_RolloversWithThreshold);

}  // namespace

BENCHMARK_MAIN();
