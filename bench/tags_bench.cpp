// Tag dispatch and the var tag's functions against their baselines: ExecuteTag of a no-op tag vs a
// direct handler call, one "$" attribute, a macro call and return, the trace on vs off, explode vs
// a memchr split, and convert_encoding vs iconv on the same text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>

#include "core/encoding.h"
#include "engine/kavelin.h"
#include "engine/var_functions.h"
#include "vars/dynamic_variables.h"

using namespace kavelin;

namespace {

class CNullSink final : public ILogSink {
 public:
  void WriteLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
};

std::unique_ptr<CKavelin> MakeEngine(int debug_mode) {
  SetPathEncoding(kEncodingUtf8);
  CDynamicVariables& settings = CDynamicVariables::Instance();
  settings.SetString("ini.Boot", "main.iet");
  settings.SetInt("ini.DebugMode", debug_mode);
  settings.SetInt("ini.DebugLevel", 3);
  auto scripts = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
  scripts->SetText("main.iet", "[&linetag allow=0]\n[stop]\n");
  scripts->SetText("macro.iet", "[&linetag allow=0]\n*mac\n[return]\n");
  auto engine = std::make_unique<CKavelin>(SEngineServices{}, std::move(scripts), std::make_unique<CNullSink>());
  engine->Reset(false);
  return engine;
}

void BM_DirectHandlerBaseline(benchmark::State& state) {
  auto engine = MakeEngine(0);
  const TagHandler* handler = engine->tags().Find("statusbar");
  const CScriptBlock tag("statusbar", {{"a", "1"}}, 1);
  for (auto _ : state) {
    CScriptBlock copy = tag;
    (*handler)(*engine, copy, false);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DirectHandlerBaseline);

void BM_ExecuteNoOpTag(benchmark::State& state) {
  auto engine = MakeEngine(static_cast<int>(state.range(0)));
  const CScriptBlock tag("statusbar", {{"a", "1"}}, 1);
  for (auto _ : state) engine->ExecuteTag(tag, false);
}
// 0: trace off; 1: the trace built and written to a null sink.
BENCHMARK(BM_ExecuteNoOpTag)->Arg(0)->Arg(1);

void BM_ExecuteDollarAttribute(benchmark::State& state) {
  auto engine = MakeEngine(0);
  engine->variables().SetInt("x", 41);
  const CScriptBlock tag("statusbar", {{"a", "$x+1"}}, 1);
  for (auto _ : state) engine->ExecuteTag(tag, false);
}
BENCHMARK(BM_ExecuteDollarAttribute);

void BM_MacroCallReturn(benchmark::State& state) {
  auto engine = MakeEngine(0);
  const CScriptBlock tag("mac", {{"a", "1"}}, 1);
  const CScriptBlock back("return", {}, 1);
  for (auto _ : state) {
    engine->ExecuteTag(tag, false);
    engine->ExecuteTag(back, false);
  }
}
BENCHMARK(BM_MacroCallReturn);

// Argument 0: a 1 MB CSV whose fields hold escaped commas; 1: the same without any escape (the
// common case explode cuts with memchr).
std::string Csv(std::int64_t plain) {
  const char* const row = plain ? "alpha,beta,gamma;delta,12345," : "alpha,beta,gamma\\,delta,12345,";
  std::string text;
  while (text.size() < 1048576) text += row;
  return text;
}

void BM_MemchrSplitBaseline(benchmark::State& state) {
  const std::string text = Csv(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> pieces;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)))) {
      pieces.emplace_back(p, comma);
      p = comma + 1;
    }
    pieces.emplace_back(p, end);
    benchmark::DoNotOptimize(pieces);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemchrSplitBaseline)->Arg(0)->Arg(1);

void BM_Explode(benchmark::State& state) {
  const std::string text = Csv(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ExplodeText(kEncodingUtf8, text, ",", "\\"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Explode)->Arg(0)->Arg(1);

std::string JapaneseText() {
  std::string text;
  while (text.size() < 262144) text += "吾輩は猫である。名前はまだ無い。abc ";
  return text;
}

void BM_IconvBaseline(benchmark::State& state) {
  const std::string text = JapaneseText();
  for (auto _ : state) {
    std::string out;
    ConvertEncoding("UTF-8", "CP932", text, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IconvBaseline);

void BM_ConvertText(benchmark::State& state) {
  const std::string text = JapaneseText();
  for (auto _ : state) benchmark::DoNotOptimize(ConvertText("utf8", "sjis", text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConvertText);

void BM_ListFonts(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ListFonts(false, false));
}
BENCHMARK(BM_ListFonts);

}  // namespace

BENCHMARK_MAIN();
