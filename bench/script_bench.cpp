// Script loading costs against baselines in the same run: text parse of a 1 MB mixed script
// against a plain read of the same bytes, precompiled load against the text parse, and the
// script loader's cache hit against a cold load with tag.ini present. Memory per block is
// reported as a counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/ini.h"
#include "script/precompiled_script.h"
#include "script/script_loader.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTagIni = "[chara]\n0=name\n1=face\n[bgm]\n0=file\n";

// About 1 MB of what game scripts are made of: message lines, tags with quoted values, line
// tags, labels, click waits, comments and if/loop structures.
std::string MixedScript() {
  std::string s;
  int i = 0;
  while (s.size() < (1u << 20)) {
    const std::string n = std::to_string(i++);
    s += "*scene" + n + "\n";
    s += "chara alice,smile\n";
    s += "[font size=20 color=\"0xFFFFFF\" face=\"ゴシック\"]\n";
    s += "「今日はいい天気ですね。」@\n";
    s += "　彼女はそう言って、窓の外を見た。[r]\n";
    s += "; a comment line\n";
    s += "[if estimate=\"$count==" + n + "\"]\n";
    s += "　特別な台詞その" + n + "。\n";
    s += "[elseif estimate=\"$count>" + n + "\"]\n";
    s += "　別の台詞。\\@は記号です。\n";
    s += "[else]\n";
    s += "[var name=count value=\"$count+1\"]\n";
    s += "[/if]\n";
    s += "[loop]\n";
    s += "[wait 500][jump label=*scene" + n + " cond=\"$x\"]\n";
    s += "[/loop]\n";
    s += "bgm music" + n + ".ogg\n\n";
  }
  return s;
}

struct CFixture {
  fs::path folder;
  std::string text;
  std::string precompiled;
  kavelin::CIni tag_ini{kavelin::kEncodingUtf8};

  CFixture() {
    folder = fs::temp_directory_path() / ("kavelin-script-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    text = MixedScript();
    std::ofstream(folder / "main.iet", std::ios::binary) << text;
    std::ofstream(folder / "tag.ini", std::ios::binary) << kTagIni;
    tag_ini.Parse(kTagIni);
    precompiled =
        kavelin::WritePrecompiledScript(kavelin::CScriptLoader::ParseText(text, kavelin::kEncodingUtf8, &tag_ini));
    fs::current_path(folder);
    kavelin::SetPathEncoding(kavelin::kEncodingUtf8);
  }
  ~CFixture() { fs::remove_all(folder); }
};

CFixture& Fixture() {
  static CFixture fixture;
  return fixture;
}

// Baseline: the bytes read from disk with read(2).
void BM_ReadPlain(benchmark::State& state) {
  CFixture& f = Fixture();
  std::string buffer(f.text.size(), '\0');
  for (auto _ : state) {
    const int fd = ::open("main.iet", O_RDONLY);
    std::size_t got = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0) got += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void BM_ParseText(benchmark::State& state) {
  CFixture& f = Fixture();
  std::size_t blocks = 0;
  for (auto _ : state) {
    const kavelin::CScript script = kavelin::CScriptLoader::ParseText(f.text, kavelin::kEncodingUtf8, &f.tag_ini);
    blocks = script.blocks.size();
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
  // Heap held by the parse result, per block.
  const std::size_t before = mallinfo2().uordblks;
  {
    const kavelin::CScript script = kavelin::CScriptLoader::ParseText(f.text, kavelin::kEncodingUtf8, &f.tag_ini);
    const std::size_t after = mallinfo2().uordblks;
    state.counters["heap_bytes_per_block"] =
        static_cast<double>(after - before) / static_cast<double>(script.blocks.size());
  }
}

void BM_LoadPrecompiled(benchmark::State& state) {
  CFixture& f = Fixture();
  for (auto _ : state) {
    kavelin::CScript script;
    std::string error;
    benchmark::DoNotOptimize(kavelin::ReadPrecompiledScript(f.precompiled, script, error));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
  state.SetLabel("bytes/s of the text form");
}

// A jump to a script not yet loaded: open, read, read tag.ini, parse, run no Lua.
void BM_LoadScriptCold(benchmark::State& state) {
  Fixture();
  kavelin::CRecordingLuaRunner lua;
  kavelin::CCapturingWarningSink log;
  for (auto _ : state) {
    kavelin::CScriptLoader loader(lua, log);
    std::string name = "main";
    benchmark::DoNotOptimize(loader.LoadScript(name));
  }
}

void BM_LoadScriptCacheHit(benchmark::State& state) {
  Fixture();
  kavelin::CRecordingLuaRunner lua;
  kavelin::CCapturingWarningSink log;
  kavelin::CScriptLoader loader(lua, log);
  std::string first = "main";
  loader.LoadScript(first);
  for (auto _ : state) {
    std::string name = "main";
    benchmark::DoNotOptimize(loader.LoadScript(name));
  }
}

BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPrecompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScriptCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScriptCacheHit);

}  // namespace

BENCHMARK_MAIN();
