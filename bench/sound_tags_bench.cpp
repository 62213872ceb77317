// The sound tags' per-frame step (master volumes, then "s.segain." + id for every live sound id)
// with 100 looping sound effects whose system gains are set, against the baseline of a whole frame
// step of an engine that plays nothing.
#include <benchmark/benchmark.h>

#include "core/encoding.h"
#include "engine/engine_sound.h"
#include "engine/kavelin.h"
#include "files/file.h"
#include "vars/dynamic_variables.h"

using namespace kavelin;

namespace {

struct SSoundEngine {
  CEngineSound* sound = nullptr;
  std::unique_ptr<CKavelin> engine;
};

SSoundEngine MakeEngine(const std::string& main_text) {
  SetPathEncoding(kEncodingUtf8);
  CDynamicVariables& settings = CDynamicVariables::Instance();
  settings.SetString("ini.Boot", "main.iet");
  settings.SetInt("ini.DebugMode", 0);
  auto scripts = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
  scripts->SetText("main.iet", "[&linetag allow=0]\n" + main_text);
  SSoundEngine made;
  SEngineServices services;
  auto sound = std::make_unique<CEngineSound>(std::make_unique<CSoundSystem>(std::make_shared<CFileFactory>()));
  made.sound = sound.get();
  services.sound = std::move(sound);
  made.engine = std::make_unique<CKavelin>(std::move(services), std::move(scripts));
  made.engine->Reset(false);
  return made;
}

// Baseline: one frame step of an engine waiting in a click wait, with no sound.
void BM_EmptyFrameStep(benchmark::State& state) {
  SSoundEngine e = MakeEngine("Text.@\n");
  std::uint32_t now = 1;
  e.engine->Step(now);
  for (auto _ : state) e.engine->Step(now += 16);
}
BENCHMARK(BM_EmptyFrameStep);

// The sound step alone with 100 live ids, each with its "s.segain." variable set.
void BM_SoundStep100Ids(benchmark::State& state) {
  std::string script;
  const std::string file = std::string(KAVELIN_SOURCE_DIR) + "/tests/media/fixtures/s16_stereo_44100.wav";
  for (int i = 0; i < 100; ++i) {
    const std::string id = "e" + std::to_string(i);
    script += "[var name=s.segain." + id + " data=" + std::to_string(300 + i) + "]";
    script += "[seplay id=" + id + " file=" + file + " loop=1 buffer=-1]\n";
  }
  SSoundEngine e = MakeEngine(script + "Text.@\n");
  // A slow build may spread the hundred starts over several frames.
  for (std::uint32_t now = 1; now < 1000 && e.engine->GetState() != kStateClickWait; now += 16) e.engine->Step(now);
  if (e.sound->records().se_handles.size() != 100) state.SkipWithError("the sounds did not start");
  CKavelinVariables& variables = e.engine->variables();
  for (auto _ : state) {
    e.sound->ApplyVolumes(variables.GetInt("s.bgmvol"), variables.GetInt("s.sevol"), variables.GetInt("s.videovol"));
    e.sound->ApplySoundGains(variables);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SoundStep100Ids);

}  // namespace

BENCHMARK_MAIN();
