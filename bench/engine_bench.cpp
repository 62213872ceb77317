// Engine object and interpreter: calls and returns against plain context copies, saved contexts,
// the frame step in a click wait, and blocks per second in state 0.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "core/encoding.h"
#include "core/number.h"
#include "engine/kavelin.h"
#include "vars/dynamic_variables.h"

using namespace kavelin;

namespace {

// Time per iteration as a share of one 60 Hz frame: time / (iterations * 1/60 s).
benchmark::Counter FrameShare() {
  return benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<CKavelin> MakeEngine(const std::string& main_text, int debug_mode = 0) {
  SetPathEncoding(kEncodingUtf8);
  CDynamicVariables& settings = CDynamicVariables::Instance();
  settings.SetString("ini.Boot", "main.iet");
  settings.SetInt("ini.DebugMode", debug_mode);
  settings.SetInt("ini.DebugLevel", 3);
  auto scripts = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
  scripts->SetText("main.iet", "[&linetag allow=0]\n" + main_text);
  // Debug mode 2 writes to the (null) debugger channel: the whole trace is built, nothing printed.
  auto engine = std::make_unique<CKavelin>(SEngineServices{}, std::move(scripts));
  engine->Reset(false);
  return engine;
}

const char kLabels[] = "*top\nText.@\n*sub\n[return]\n";

// Baseline: copying the current context onto a stack and back, what a call and a return must do.
void BM_ContextCopyBaseline(benchmark::State& state) {
  auto engine = MakeEngine(kLabels);
  std::vector<CCaret> stack;
  for (auto _ : state) {
    stack.push_back(engine->caret());
    engine->caret() = std::move(stack.back());
    stack.pop_back();
    benchmark::DoNotOptimize(stack.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContextCopyBaseline);

void BM_CallReturn(benchmark::State& state) {
  auto engine = MakeEngine(kLabels);
  for (auto _ : state) {
    if (engine->Call("", "sub") || engine->Return()) state.SkipWithError("call failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallReturn);

// The local variable scope that every call adds: the part of BM_CallReturn that is not the copy.
void BM_LocalScopePushPop(benchmark::State& state) {
  CKavelinVariables variables;
  for (auto _ : state) {
    variables.PushLocalScope();
    variables.PopLocalScope();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalScopePushPop);

void BM_ContextSerializeDeserialize(benchmark::State& state) {
  CCaret caret;
  caret.script = "main.iet";
  caret.index = 1234;
  caret.state = 1;
  caret.queue.emplace_back("flash", CScriptBlock::Attributes{{"handler", "flash"}, {"who", "x"}}, 0);
  caret.block = CScriptBlock("print", {{"data", "Some text of a usual length for one line."}}, 99);
  for (auto _ : state) {
    CSerializer out;
    out.Write(1, caret);
    CSerializer in(out.Finish(), false);
    CCaret back;
    in.Read(1, back);
    benchmark::DoNotOptimize(back.index);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContextSerializeDeserialize);

// Heap bytes per call-stack entry at depth 100k (the context copy plus its local scope).
void BM_StackEntryMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = MakeEngine(kLabels);
    engine->call_stack().reserve(100000);
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100000; ++i) engine->Call("", "sub");
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_entry"] = static_cast<double>(after - before) / 100000.0;
    state.counters["context_bytes"] = static_cast<double>(sizeof(CCaret));
  }
}
BENCHMARK(BM_StackEntryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame in a click wait with null subsystems, as a share of a 60 Hz frame.
void BM_StepInClickWait(benchmark::State& state) {
  auto engine = MakeEngine(kLabels);
  std::uint32_t now = 1;
  engine->Step(now);
  for (auto _ : state) engine->Step(now += 17);
  if (engine->GetState() != kStateClickWait) state.SkipWithError("not in a click wait");
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_share"] = FrameShare();
}
BENCHMARK(BM_StepInClickWait);

// A 10k-pass loop of [loop] + [var] + the hidden jump: three blocks a pass, every value expanded.
void RunLoop(benchmark::State& state, int debug_mode) {
  const std::string script = "[loop estimate=$t.i<10000][var name=t.i data=$t.i+1][/loop]\n";
  std::int64_t blocks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = MakeEngine(script, debug_mode);
    state.ResumeTiming();
    std::uint32_t now = 1;
    while (!engine->IsQuitState()) engine->Step(now += 17);
    blocks += 3 * 10000 + 1;
    if (engine->variables().GetInt("t.i") != 10000) state.SkipWithError("the loop did not count to 10000");
  }
  state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
void BM_State0LoopDebugOff(benchmark::State& state) { RunLoop(state, 0); }
void BM_State0LoopTraced(benchmark::State& state) { RunLoop(state, 2); }
BENCHMARK(BM_State0LoopDebugOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_State0LoopTraced)->Unit(benchmark::kMillisecond);

// Baseline for the loop: copying the same blocks without running them.
void BM_BlockCopyBaseline(benchmark::State& state) {
  const CScriptBlock loop("loop", {{"estimate", "$t.i<10000"}, {"\vindex", "3"}}, 2);
  const CScriptBlock var("var", {{"name", "t.i"}, {"data", "$t.i+1"}}, 2);
  for (auto _ : state) {
    CScriptBlock a = loop, b = var;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BlockCopyBaseline);

// A click wait entered and left (automatic save on entry, with the null save data), per frame share.
void BM_ClickWaitWithAutosave(benchmark::State& state) {
  auto engine = MakeEngine(kLabels);
  for (auto _ : state) {
    engine->SetState(kStateClickWait);
    engine->SetState(kStateRunning);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_share"] = FrameShare();
}
BENCHMARK(BM_ClickWaitWithAutosave);

}  // namespace

BENCHMARK_MAIN();
