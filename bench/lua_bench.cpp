// The Lua host against its baselines in the same state: a calllua tag vs a no-op tag; a no-op tag
// with the tag filter set vs without; FilterTag vs a bare lua_pcall of an empty function; a
// dotted CallFunction vs a global one; LuaLog vs the engine's Log when the level is off (skipping).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "core/encoding.h"
#include "engine/kavelin.h"
#include "lua/lua_host.h"
#include "vars/dynamic_variables.h"

using namespace kavelin;

namespace {

class CNullSink final : public ILogSink {
 public:
  void WriteLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
};

struct CLuaEngine {
  CLua* lua = nullptr;
  std::unique_ptr<CKavelin> engine;

  explicit CLuaEngine(int debug_level = 1) {
    SetPathEncoding(kEncodingUtf8);
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 1);
    settings.SetInt("ini.DebugLevel", debug_level);
    auto scripts = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
    scripts->SetText("main.iet", "[&linetag allow=0]\n[stop]\n");
    SEngineServices services;
    auto host = std::make_unique<CLua>();
    lua = host.get();
    services.lua = std::move(host);
    engine = std::make_unique<CKavelin>(std::move(services), std::move(scripts), std::make_unique<CNullSink>());
    lua->AttachEngine(*engine);
    engine->Reset(false);
    std::string error;
    lua->RunChunk(
        "function empty() end a = {b = {c = {}}} function a.b.c.f() end "
        "function set(e) e:setTagFilter{statusbar = function(e, p) return 0 end} end",
        "", error);
  }
  void Call(const char* name) {
    std::string error;
    lua->CallFunction(name, {}, error);
  }
};

void BM_NoOpTag(benchmark::State& state) {
  CLuaEngine l;
  const CScriptBlock tag("statusbar", {{"a", "1"}}, 1);
  for (auto _ : state) l.engine->ExecuteTag(tag, false);
}
BENCHMARK(BM_NoOpTag);

void BM_CallluaTag(benchmark::State& state) {
  CLuaEngine l;
  const CScriptBlock tag("calllua", {{"function", "empty"}}, 1);
  for (auto _ : state) l.engine->ExecuteTag(tag, false);
}
BENCHMARK(BM_CallluaTag);

void BM_NoOpTagThroughTagFilter(benchmark::State& state) {
  CLuaEngine l;
  l.Call("set");
  const CScriptBlock tag("statusbar", {{"a", "1"}}, 1);
  for (auto _ : state) l.engine->ExecuteTag(tag, false);
}
BENCHMARK(BM_NoOpTagThroughTagFilter);

void BM_EmptyPcallBaseline(benchmark::State& state) {
  CLuaEngine l;
  lua_State* L = l.lua->state();
  for (auto _ : state) {
    lua_getglobal(L, "empty");
    lua_pcall(L, 0, 0, 0);
  }
}
BENCHMARK(BM_EmptyPcallBaseline);

void BM_FilterTag(benchmark::State& state) {
  CLuaEngine l;
  l.Call("set");
  const CScriptBlock tag("statusbar", {{"a", "1"}}, 1);
  for (auto _ : state) {
    bool cancel = false;
    std::string error;
    l.lua->FilterTag(tag, cancel, error);
    benchmark::DoNotOptimize(cancel);
  }
}
BENCHMARK(BM_FilterTag);

void BM_CallGlobalFunction(benchmark::State& state) {
  CLuaEngine l;
  for (auto _ : state) l.Call("empty");
}
BENCHMARK(BM_CallGlobalFunction);

void BM_CallDottedFunction(benchmark::State& state) {
  CLuaEngine l;
  for (auto _ : state) l.Call("a.b.c.f");
}
BENCHMARK(BM_CallDottedFunction);

// Level 3 lines while the debug level is 1, as during a skip with the trace off.
void BM_EngineLogOffBaseline(benchmark::State& state) {
  CLuaEngine l;
  for (auto _ : state) l.engine->Log(3, "a line nobody reads");
}
BENCHMARK(BM_EngineLogOffBaseline);

void BM_LuaLogOff(benchmark::State& state) {
  CLuaEngine l;
  for (auto _ : state) l.lua->LuaLog(3, "a line nobody reads", false);
}
BENCHMARK(BM_LuaLogOff);

}  // namespace

BENCHMARK_MAIN();
