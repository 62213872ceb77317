// Variable store and evaluator costs, each against a baseline in the same run: get/set against a
// bare std::unordered_map, cached against first-time string-to-integer reads, a family erase
// against a plain scan of the same map, serialize/deserialize of a slot against copying the same bytes, and the
// evaluator against the same lookups done directly. Also the memory held after 10M evaluations
// and the time of a 200-deep expression.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "vars/kavelin_variables.h"

namespace {

using kavelin::CKavelinVariables;
using kavelin::CVariant;

std::vector<std::string> Names(int count, const char* prefix) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// ---- get/set: store / bare map ----

void BM_GetSetBareMap(benchmark::State& state) {
  // Baseline for the store: each of the 1,000 names gets one write and one find per pass, which is
  // why items processed counts names times 2.
  const auto names = Names(1000, "f.var");
  std::unordered_map<std::string, int> map;
  // The sum is fed to DoNotOptimize after the loop so that the reads stay in the timed code.
  int sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      map[names[i]] = static_cast<int>(i);
      const auto it = map.find(names[i]);
      sum += it == map.end() ? 0 : it->second;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * names.size() * 2);
}

// Mirrors the bare map pass: one SetInt and one GetInt per name, so the two item counts compare
// directly.
void BM_GetSetStore(benchmark::State& state) {
  const auto names = Names(1000, "f.var");
  CKavelinVariables store;
  int sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      store.SetInt(names[i], static_cast<int>(i));
      sum += store.GetInt(names[i]);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * names.size() * 2);
}

// ---- toInt of a string: first call / cached call ----

void BM_ToIntCached(benchmark::State& state) {
  // The string is set once before the loop, so every ToInt inside the loop runs with no SetString
  // in between.
  CVariant value;
  value.SetString("1234567890");
  for (auto _ : state) benchmark::DoNotOptimize(value.ToInt());
}

void BM_ToIntFirstCall(benchmark::State& state) {
  CVariant value;
  const std::string text = "1234567890";
  for (auto _ : state) {
    value.SetString(text);  // invalidates the cache
    benchmark::DoNotOptimize(value.ToInt());
  }
}

// ---- erase of a family among 100k variables: erase / plain scan ----

constexpr int kManyVariables = 100000;
constexpr int kArraySize = 100;

// Every key is f.v followed by a number, so no key starts with "f.arr." and hits stays 0: the time
// is a visit and a prefix compare for each of the 100,000 entries.
void BM_ScanBareMap(benchmark::State& state) {
  std::unordered_map<std::string, int> map;
  for (const auto& name : Names(kManyVariables, "f.v")) map[name] = 1;
  const std::string prefix = "f.arr.";
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const auto& [name, value] : map) hits += name.compare(0, prefix.size(), prefix) == 0;
    benchmark::DoNotOptimize(hits);
  }
}

// Each iteration puts back the 100 elements f.arr.0 to f.arr.99 with timing paused, so only the
// Erase call is timed, against the 100,000 f.v variables.
void BM_EraseFamily(benchmark::State& state) {
  CKavelinVariables store;
  for (const auto& name : Names(kManyVariables, "f.v")) store.SetInt(name, 1);
  const auto elements = Names(kArraySize, "f.arr.");
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& name : elements) store.SetInt(name, 1);
    state.ResumeTiming();
    store.Erase("f.arr");
  }
  // After the last erase only the 100,000 f.v variables should remain; any other count marks the
  // run as failed.
  if (store.Values().size() != kManyVariables) state.SkipWithError("erase left elements behind");
}

// ---- save slot tables of 10k variables: tables / copying the same bytes ----

constexpr int kSlotVariables = 10000;

// The function-local static runs the lambda once, on the first call, so both slot benchmarks share
// one store of 10,000 strings, f.vN holding "value N".
CKavelinVariables& SlotStore() {
  static CKavelinVariables* const store = [] {
    auto* s = new CKavelinVariables;  // lives for the whole run
    const auto names = Names(kSlotVariables, "f.v");
    const auto values = Names(kSlotVariables, "value ");
    for (int i = 0; i < kSlotVariables; ++i) s->SetString(names[i], values[i]);
    return s;
  }();
  return *store;
}

// Serialises the slot store under key 1, giving the raw copy baseline the same number of bytes as
// the real round trip.
std::vector<std::uint8_t> SlotStream() {
  kavelin::CSerializer out;
  out.Write(1, SlotStore());
  return out.Finish();
}

// Two copies per iteration, one into a new vector and one memcpy into a second, to stand for the
// write and the read.
void BM_SlotRawCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> source = SlotStream();
  for (auto _ : state) {
    std::vector<std::uint8_t> written(source.begin(), source.end());
    std::vector<std::uint8_t> read(written.size());
    std::memcpy(read.data(), written.data(), written.size());
    benchmark::DoNotOptimize(read.data());
  }
  state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_SlotSerializeDeserialize(benchmark::State& state) {
  CKavelinVariables& store = SlotStore();
  std::size_t bytes = 0;
  for (auto _ : state) {
    kavelin::CSerializer out;
    out.Write(1, store);
    std::vector<std::uint8_t> data = out.Finish();
    // The byte count reported is the stream size from the last iteration.
    bytes = data.size();
    kavelin::CSerializer in(std::move(data), false);
    CKavelinVariables loaded;
    in.Read(1, loaded);
    benchmark::DoNotOptimize(loaded.Values().size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// ---- evaluation: compute / the same lookups done directly ----

const char kExpression[] = "f.a + 1 < 10 && f.b == 'x'";

// With f.a = 5 and f.b = "x", kExpression gives 5 + 1 < 10, true, and "x" == 'x', true, so Compute
// should return "1".
CKavelinVariables& EvalStore() {
  static CKavelinVariables* const store = [] {
    auto* s = new CKavelinVariables;  // lives for the whole run
    // Registers the single quote, the character the expressions here put around 'x', 'abc' and
    // 'tail'.
    s->AddQuote('\'');
    s->SetInt("f.a", 5);
    s->SetString("f.b", "x");
    return s;
  }();
  return *store;
}

void BM_EvaluateDirect(benchmark::State& state) {
  CKavelinVariables& store = EvalStore();
  for (auto _ : state) {
    const bool result = store.GetInt("f.a") + 1 < 10 && store.GetString("f.b") == "x";
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateCompute(benchmark::State& state) {
  CKavelinVariables& store = EvalStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.Compute(kExpression));
  // Checked after timing, so the check itself is not measured.
  if (store.Compute(kExpression) != "1") state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations());
}

// The second field of /proc/self/statm is resident pages; with 4096-byte pages that is resident
// times 4 KiB. It returns 0 if the file cannot be opened or both fields cannot be read.
long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Resident memory before and after 10M evaluations mixing literals, strings and arithmetic.
void BM_EvaluateTenMillionRss(benchmark::State& state) {
  CKavelinVariables& store = EvalStore();
  // 100,000 warm-up evaluations come before the first reading, so growth from the first calls is
  // not counted as memory held after the 10M.
  for (int i = 0; i < 100000; ++i) benchmark::DoNotOptimize(store.Compute("f.b + 'abc' + (f.a * 3) + 'tail'"));
  const long before = ResidentKiB();
  for (auto _ : state) {
    for (int i = 0; i < 10000000; ++i) benchmark::DoNotOptimize(store.Compute("f.b + 'abc' + (f.a * 3) + 'tail'"));
  }
  const long after = ResidentKiB();
  state.counters["rss_before_KiB"] = static_cast<double>(before);
  state.counters["rss_after_KiB"] = static_cast<double>(after);
}

void BM_EvaluateDeep200(benchmark::State& state) {
  CKavelinVariables& store = EvalStore();
  // 200 opening brackets, then "f.a + 1", then 200 closing ones; with f.a = 5 the result is "6".
  const std::string deep = std::string(200, '(') + "f.a + 1" + std::string(200, ')');
  for (auto _ : state) benchmark::DoNotOptimize(store.Compute(deep));
  if (store.Compute(deep) != "6") state.SkipWithError("wrong result");
}

BENCHMARK(BM_GetSetBareMap);
BENCHMARK(BM_GetSetStore);
BENCHMARK(BM_ToIntCached);
BENCHMARK(BM_ToIntFirstCall);
BENCHMARK(BM_ScanBareMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EraseFamily)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotRawCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotSerializeDeserialize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateDirect);
BENCHMARK(BM_EvaluateCompute);
// Iterations(1) runs the 10M-evaluation loop once, so the before and after readings bracket
// exactly 10M calls.
BENCHMARK(BM_EvaluateTenMillionRss)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateDeep200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
