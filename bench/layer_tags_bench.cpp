// The layer tags against their baselines in the same run: lyprop and lytween on 1,000 layers vs a
// no-op tag through ExecuteTag, lydel and lyrename of 500 nodes, a replay of 1,000 stored tags,
// savess at 1280x720 vs a plain libpng encode, and takess and the lyedit modes vs memcpy of the
// image.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/encoding.h"
#include "engine/engine_stage.h"
#include "engine/kavelin.h"
#include "engine/layer_pixels.h"
#include "graphics/image_loader.h"
#include "graphics/software_renderer.h"
#include "graphics/surface_manager.h"
#include "vars/dynamic_variables.h"

using namespace kavelin;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class CNullSink final : public ILogSink {
 public:
  // The line is discarded; DoNotOptimize keeps the call from being optimised away.
  void WriteLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
};

class CNoImages final : public IImageSource {
 public:
  // Every name is reported as a failed load, so no image file is ever read.
  bool loadByName(ISurface&, const std::string&) override { return true; }
};

// An engine over the real stage and the software renderer at 1280x720, its save folder in /tmp.
struct CBenchEngine {
  std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
  // This is a non-owning pointer to the stage. After construction the engine owns the stage, so
  // the pointer is valid only while engine lives.
  CEngineStage* stage = nullptr;
  std::unique_ptr<CKavelin> engine;
  // Milliseconds fed to the stage's Update calls.
  std::uint32_t now = 1;

  CBenchEngine() {
    SetPathEncoding(kEncodingUtf8);
    CDynamicVariables& settings = CDynamicVariables::Instance();
    // The boot script main.iet exists only in memory; it sets a linetag allowance and stops.
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 0);
    const std::string save = (std::filesystem::temp_directory_path() / "kavelin_layer_bench").string();
    std::filesystem::create_directories(save);
    settings.SetString("SaveDataPath", save);
    // The renderer is sized before the manager and stage that use it are built.
    renderer->init(kWidth, kHeight);
    auto manager = std::make_shared<CSurfaceManager>(std::make_shared<CNoImages>(), renderer, 0);
    auto owned = std::make_unique<CEngineStage>(renderer, manager, nullptr, kWidth, kHeight, true);
    // The raw pointer is taken before ownership moves into services.
    stage = owned.get();
    SEngineServices services;
    services.stage = std::move(owned);
    auto scripts = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
    scripts->SetText("main.iet", "[&linetag allow=0]\n[stop]\n");
    engine = std::make_unique<CKavelin>(std::move(services), std::move(scripts), std::make_unique<CNullSink>());
    // The stage is attached only once the engine exists, and Reset runs after that.
    stage->AttachEngine(*engine);
    engine->Reset(false);
  }
  void Run(const std::string& name, CScriptBlock::Attributes attributes, bool replay = false) {
    engine->ExecuteTag(CScriptBlock(name, std::move(attributes), 1), replay);
  }
  // count 8x8 colour layers L0, L1, ... flipped onto the screen.
  void MakeLayers(int count, const std::string& prefix = "L") {
    for (int i = 0; i < count; ++i)
      Run("lyc", {{"id", prefix + std::to_string(i)}, {"width", "8"}, {"height", "8"}, {"color", "ff8040"}});
    // One flip after all the layers are made.
    Run("flip", {});
  }
};

void BM_NoOpTagBaseline(benchmark::State& state) {
  CBenchEngine b;
  // The block is built once, outside the loop, so only ExecuteTag is timed.
  const CScriptBlock tag("statusbar", {{"id", "L1"}, {"left", "1"}}, 1);
  for (auto _ : state) b.engine->ExecuteTag(tag, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoOpTagBaseline);

void BM_LypropOn1000Layers(benchmark::State& state) {
  CBenchEngine b;
  b.MakeLayers(1000);
  int i = 0;
  for (auto _ : state) {
    // The tags cycle through L0 to L999, with left from 0 to 255. A flip every 1,000 tags is
    // included in the timing.
    b.Run("lyprop", {{"id", "L" + std::to_string(i % 1000)}, {"left", std::to_string(i & 255)}, {"alpha", "200"}});
    if (++i % 1000 == 0) b.Run("flip", {});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LypropOn1000Layers);

void BM_LytweenOn1000Layers(benchmark::State& state) {
  CBenchEngine b;
  b.MakeLayers(1000);
  int i = 0;
  for (auto _ : state) {
    b.Run("lytween",
          {{"id", "L" + std::to_string(i % 1000)}, {"param", "left"}, {"from", "0"}, {"to", "100"}, {"time", "0"}});
    if (++i % 1000 == 0) {
      // The finished tweens go, so the registry stays at most 1,000 deep.
      state.PauseTiming();
      // Two 17 ms updates let the zero-length tweens finish, inside paused timing.
      b.stage->Update(b.now += 17);
      b.stage->Update(b.now += 17);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LytweenOn1000Layers);

// A group of 500 layers renamed and then deleted (arg 0: lyrename, 1: lydel), with their records.
void BM_SubtreeOf500(benchmark::State& state) {
  CBenchEngine b;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string group = "g" + std::to_string(round++);
    // The ids are group.0 to group.499 under a new group name each round, so no round meets an
    // earlier one.
    b.MakeLayers(500, group + ".");
    state.ResumeTiming();
    if (state.range(0) == 0) {
      b.Run("lyrename", {{"id", group}, {"to", "moved"}});
    } else {
      b.Run("lydel", {{"id", group}});
    }
    state.PauseTiming();
    // With argument 0, this removes the renamed group. With argument 1, the group is already
    // deleted.
    b.Run("lydel", {{"id", "moved"}});
    b.Run("flip", {});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SubtreeOf500)->Arg(0)->Arg(1);

// A load's replay: every stored tag of 500 layers (lyc and a merged lyprop each) run again.
void BM_Replay1000StoredTags(benchmark::State& state) {
  CBenchEngine b;
  for (int i = 0; i < 500; ++i) {
    const std::string id = "L" + std::to_string(i);
    b.Run("lyc", {{"id", id}, {"width", "8"}, {"height", "8"}, {"color", "ff8040"}});
    b.Run("lyprop", {{"id", id}, {"left", std::to_string(i)}, {"top", "10"}, {"alpha", "128"}});
  }
  std::vector<CScriptBlock> stored;
  // The stored tags are copied out first, so the replay loop does not walk the scene's records
  // while the replayed tags run.
  for (const auto& [id, tags] : b.engine->layer_scene().layer_tags())
    for (const CScriptBlock& tag : tags) stored.push_back(tag);
  for (auto _ : state) {
    for (const CScriptBlock& tag : stored) b.engine->ExecuteTag(tag, true);
  }
  // Items are counted per replayed tag, not per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stored.size()));
}
BENCHMARK(BM_Replay1000StoredTags);

// A screen-sized image with some structure, as a screenshot would hold.
CSurface& Screen() {
  static CSurface screen;
  // A width of 0 means the static image has not been built yet; it is built once and then shared.
  if (screen.getWidth() == 0) {
    screen.create(kWidth, kHeight, kSurfaceFormatOpaque);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = screen.row(y) + static_cast<std::size_t>(x) * 4;
        // The bytes are the low byte of x, the low byte of y, and the top four bits of x ^ y in
        // the third byte, with the fourth byte 255. PNG_FORMAT_BGRA below reads them in that
        // order.
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0xF0);
        p[3] = 255;
      }
  }
  return screen;
}

void BM_PlainPngEncodeBaseline(benchmark::State& state) {
  CSurface& screen = Screen();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The size is queried first, and the output buffer is then allocated to that size. A row
    // stride of 0 lets libpng work out the stride from the width.
    png_image_write_get_memory_size(image, size, 0, screen.row(0), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, screen.row(0), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainPngEncodeBaseline)->Unit(benchmark::kMillisecond);

void BM_Savess1280x720(benchmark::State& state) {
  CBenchEngine b;
  CSurface& screen = Screen();
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(b.renderer->backBuffer().row(y), screen.row(y), static_cast<std::size_t>(kWidth) * 4);
  b.Run("takess", {});
  for (auto _ : state) b.Run("savess", {{"file", "bench_shot"}});
}
BENCHMARK(BM_Savess1280x720)->Unit(benchmark::kMillisecond);

void BM_MemcpyScreenBaseline(benchmark::State& state) {
  CSurface& screen = Screen();
  CSurface copy;
  copy.create(kWidth, kHeight, kSurfaceFormatOpaque);
  for (auto _ : state) {
    // One copy covers pitch x height bytes of both surfaces, which are built alike.
    std::memcpy(copy.row(0), screen.row(0), screen.getPitch() * kHeight);
    benchmark::DoNotOptimize(copy.row(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(screen.getPitch()) * kHeight);
}
BENCHMARK(BM_MemcpyScreenBaseline);

void BM_Takess(benchmark::State& state) {
  CBenchEngine b;
  for (auto _ : state) b.Run("takess", {});
  // Each capture counts as 1280 x 4 x 720 = 3,686,400 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * 4 * kHeight);
}
BENCHMARK(BM_Takess);

// The lyedit modes on a screen-sized image (arg: negative, gray, sepia, add, multiply), and the
// blend of a screen-sized image with alpha over it.
void BM_LyeditMode(benchmark::State& state) {
  CSurface image;
  CopyImage(Screen(), image);
  const auto mode = static_cast<EPixelEdit>(state.range(0));
  for (auto _ : state) {
    // Each iteration edits the result of the one before, so the pixel values drift while the cost
    // is measured.
    EditPixels(image, mode, 0x80402010u);
    benchmark::DoNotOptimize(image.row(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.getPitch()) * kHeight);
}
// DenseRange runs modes 0 to 4, one benchmark each.
BENCHMARK(BM_LyeditMode)->DenseRange(0, 4);

void BM_LyeditBlend(benchmark::State& state) {
  CSurface image, over;
  CopyImage(Screen(), image);
  over.create(kWidth, kHeight, kSurfaceFormatAlpha);
  over.fill(0x80FF8040u);
  for (auto _ : state) {
    // The same overlay is blended onto the image again at each iteration.
    DrawImageOver(image, over, 0, 0);
    benchmark::DoNotOptimize(image.row(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.getPitch()) * kHeight);
}
BENCHMARK(BM_LyeditBlend);

}  // namespace

BENCHMARK_MAIN();
