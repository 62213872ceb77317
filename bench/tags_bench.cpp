// Tag dispatch and the var tag's functions against their baselines: ExecuteTag of a no-op tag vs a
// direct handler call, one "$" attribute, a macro call and return, the trace on vs off, explode vs
// a memchr split, convert_encoding vs iconv on the same text, and the file tag's copy of 100 MB vs a
// plain read/write loop.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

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

// A 100 MB file in a fresh folder under the temporary folder; removed with the folder.
class CCopyFolder {
 public:
  CCopyFolder() : folder_(std::filesystem::temp_directory_path() / ("kavelin_copy_bench_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    std::FILE* out = std::fopen((folder_ / "big.bin").c_str(), "wb");
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 2654435761u >> 24);
    for (int i = 0; i < 100 && out; ++i) std::fwrite(chunk.data(), 1, chunk.size(), out);
    if (out) std::fclose(out);
  }
  ~CCopyFolder() { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  std::string folder() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
};

constexpr std::int64_t kCopyBytes = std::int64_t{100} << 20;

// What cp does for a regular file without reflinks: 1 MiB reads and writes.
void BM_PlainCopyBaseline(benchmark::State& state) {
  CCopyFolder folder;
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::FILE* in = std::fopen(folder.Path("big.bin").c_str(), "rb");
    std::FILE* out = std::fopen(folder.Path("plain.bin").c_str(), "wb");
    for (std::size_t got; in && out && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
      std::fwrite(buffer.data(), 1, got, out);
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  }
  state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_PlainCopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileCopyTag(benchmark::State& state) {
  CCopyFolder folder;
  auto engine = MakeEngine(0);
  CDynamicVariables::Instance().SetString("GameDataPath", folder.folder());
  // The source is read through the archive lookup, which starts in the current folder: name it whole.
  const CScriptBlock tag("file", {{"command", "copy"}, {"src", folder.Path("big.bin")}, {"dst", "copied/big.bin"}}, 1);
  for (auto _ : state) engine->ExecuteTag(tag, false);
  std::error_code error;
  if (std::filesystem::file_size(folder.Path("copied/big.bin"), error) != static_cast<std::uintmax_t>(kCopyBytes)) {
    state.SkipWithError("the copy is incomplete");
  }
  state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_FileCopyTag)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
