// Tween and animation costs per frame, each against a baseline in the same run: the registry's
// frame walk over 10,000 live tweens of mixed curves against 10,000 linear ones and against a bare
// loop calling the same setters; registering 1,000 tweens a frame from inside the walk; finishById;
// 500 animations of 30 frames drawn every frame against 500 still image layers; one advance after
// an hour's pause. "allocs_per_frame" counts heap allocations per frame in the steady state: none
// in the registry's walk, and none that animations add to the stage's frame.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/animation_layer.h"
#include "display/recording_renderer.h"
#include "display/stage.h"
#include "display/tween.h"
#include "display/tween_registry.h"

#include "allocation_counter.h"

namespace {

using namespace kavelin;

constexpr int kTweens = 10000;
constexpr std::uint32_t kFrameMs = 16;

// Allocations per iteration of the timed loop, as a counter.
struct CAllocationMeter {
  std::size_t start = g_allocations.load();
  void report(benchmark::State& state) const {
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - start) /
                                         static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  }
};

// The targets tweens write to, as layers are: display objects reached through weak setters.
struct CTargets {
  std::vector<std::shared_ptr<CDisplayObject>> objects;
  std::vector<std::function<void(float)>> setters;
  CTargets() {
    for (int i = 0; i < kTweens; ++i) {
      objects.push_back(std::make_shared<CDisplayObject>());
      setters.push_back(WeakSetter<float>(objects.back(), &IDisplayObject::setLeft));
    }
  }
};

// Endless tweens (repeat without end) of staggered lengths: every frame runs the curves.
void FillRegistry(CTweenRegistry& registry, const CTargets& targets, bool mixed) {
  for (int i = 0; i < kTweens; ++i) {
    auto tween = std::make_unique<TTween<float>>(0, 640, 500 + static_cast<std::uint32_t>(i % 37) * 13,
                                                 targets.setters[static_cast<std::size_t>(i)]);
    tween->ease = mixed ? i % kEaseCount : kEaseLinear;
    tween->repeat = -1;
    registry.registerTween(std::move(tween));
  }
}

void BM_BareSetterLoop(benchmark::State& state) {
  // Baseline: the same 10,000 setters called with a linear value, no tween around them.
  CTargets targets;
  std::uint32_t now = 1;
  for (auto _ : state) {
    now += kFrameMs;
    for (int i = 0; i < kTweens; ++i) {
      const std::uint32_t d = 500 + static_cast<std::uint32_t>(i % 37) * 13;
      targets.setters[static_cast<std::size_t>(i)](static_cast<float>(640.0 / d * (now % d)));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_BareSetterLoop)->Unit(benchmark::kMicrosecond);

void RunUpdateAll(benchmark::State& state, bool mixed) {
  CTargets targets;
  CTweenRegistry registry;
  FillRegistry(registry, targets, mixed);
  std::uint32_t now = 1;
  for (int i = 0; i < 3; ++i) registry.updateAll(now += kFrameMs);  // scheduled, steady
  CAllocationMeter meter;
  for (auto _ : state) registry.updateAll(now += kFrameMs);
  meter.report(state);
  state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_UpdateAllLinear(benchmark::State& state) { RunUpdateAll(state, false); }
BENCHMARK(BM_UpdateAllLinear)->Unit(benchmark::kMicrosecond);

void BM_UpdateAllMixedCurves(benchmark::State& state) { RunUpdateAll(state, true); }
BENCHMARK(BM_UpdateAllMixedCurves)->Unit(benchmark::kMicrosecond);

void BM_RegisterChurnInsideTheWalk(benchmark::State& state) {
  // A driver tween registers 1,000 short tweens every frame from inside the walk (as completions
  // and handlers do); each lives about two frames, so about 2,000 are live in the steady state.
  CTargets targets;
  CTweenRegistry registry;
  int next = 0;
  auto driver = std::make_unique<TTween<float>>(0, 1, 1000, [&](float) {
    for (int i = 0; i < 1000; ++i) {
      auto t = std::make_unique<TTween<float>>(0, 10, 2 * kFrameMs, targets.setters[static_cast<std::size_t>(next)]);
      next = (next + 1) % kTweens;
      registry.registerTween(std::move(t));
    }
  });
  driver->repeat = -1;
  registry.registerTween(std::move(driver));
  std::uint32_t now = 1;
  for (int i = 0; i < 5; ++i) registry.updateAll(now += kFrameMs);
  for (auto _ : state) registry.updateAll(now += kFrameMs);
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["live"] = static_cast<double>(registry.size());
}
BENCHMARK(BM_RegisterChurnInsideTheWalk)->Unit(benchmark::kMicrosecond);

void BM_FinishById(benchmark::State& state) {
  // finishById on each of 10,000 live tweens once: a map lookup, the final value and the done mark.
  CTargets targets;
  CTweenRegistry registry;
  FillRegistry(registry, targets, true);
  registry.updateAll(1);
  int id = 0;
  for (auto _ : state) {
    id = id % kTweens + 1;
    registry.finishById(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FinishById)->Iterations(kTweens);

// 500 nodes on a stage drawing into a recording renderer that keeps nothing.
struct CAnimationScene {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  CStage stage{renderer, nullptr, std::make_shared<CPointerState>(), 1280, 720};
  std::uint32_t now = 1;

  explicit CAnimationScene(bool animated) {
    renderer->setRecording(false);
    auto image = std::make_shared<CSurface>();
    image->create(32, 32, kSurfaceFormatAlpha);
    for (int i = 0; i < 500; ++i) {
      CKavelinLayerPtr node;
      if (animated) {
        auto animation = stage.createAnimationLayer();
        for (std::uint32_t f = 0; f < 30; ++f) {
          auto frame = stage.createLayer();
          frame->setSurface(image);
          if (f == 0)
            animation->setFirstFrame(frame);
          else
            animation->setFrame(frame, f * 33 + static_cast<std::uint32_t>(i % 5));
        }
        animation->setFrame(nullptr, 30 * 33 + 7);
        node = stage.createDirectLayer(animation);
      } else {
        node = stage.createImageLayer(image);
      }
      node->setLeft(static_cast<float>((i * 37) % 1200));
      node->setTop(static_cast<float>((i * 53) % 650));
      std::string id = "l";  // built by appending: gcc 12 misreports "l" + ... (-Wrestrict)
      id += std::to_string(i);
      stage.setChild(id, node);
    }
    stage.flip();
    for (int i = 0; i < 3; ++i) frame();
  }
  void frame() {
    now += kFrameMs;
    stage.setFrameTime(now);
    stage.update();
    stage.draw();
  }
};

void RunScene(benchmark::State& state, bool animated) {
  CAnimationScene scene(animated);
  CAllocationMeter meter;
  for (auto _ : state) scene.frame();
  meter.report(state);
}

void BM_StillLayers500(benchmark::State& state) { RunScene(state, false); }
BENCHMARK(BM_StillLayers500)->Unit(benchmark::kMicrosecond);

void BM_Animations500x30Frames(benchmark::State& state) { RunScene(state, true); }
BENCHMARK(BM_Animations500x30Frames)->Unit(benchmark::kMicrosecond);

void RunPause(benchmark::State& state, std::uint32_t pause) {
  // One advance after a pause with a 1 ms cycle: whole cycles are skipped at once, so the cost
  // must not grow with the pause.
  auto clock = std::make_shared<CManualClock>();
  CAnimationLayer animation(clock);
  animation.setFirstFrame(std::make_shared<CDisplayObject>());
  animation.setFrame(nullptr, 1);
  animation.advance();
  for (auto _ : state) {
    clock->Advance(pause);
    animation.advance();
  }
}

void BM_AdvanceAfterOneMillisecond(benchmark::State& state) { RunPause(state, 1); }
BENCHMARK(BM_AdvanceAfterOneMillisecond);

void BM_AdvanceAfterAnHour(benchmark::State& state) { RunPause(state, 3600000); }
BENCHMARK(BM_AdvanceAfterAnHour);

}  // namespace

BENCHMARK_MAIN();
