// Costs of the member-id value stream, each against memcpy of the same byte count in the same run: writing and
// reading 10k string variables and a 1,000-block tag list (MB/s and values/s, plus the share of memcpy's speed as
// "of_memcpy"), the form 0 index build and member lookup per member, and heap allocations per save stream.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "persist/serializer.h"

#include "allocation_counter.h"

namespace {

using kavelin::CSerializer;
using kavelin::ISerializable;
using Clock = std::chrono::steady_clock;

// The shape of a save file's variable table.
struct CVariables : ISerializable {
  std::unordered_map<std::string, std::string> strings;
  void serialize(CSerializer& s) const override { s.Write(1, strings); }
  void deserialize(CSerializer& s) override { s.Read(1, strings); }
};

// The shape of a stored tag: name, ordered attributes, line number.
struct CBlock : ISerializable {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::int32_t line = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, name);
    s.Write(2, attributes);
    s.Write(3, line);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, name);
    s.Read(2, attributes);
    s.Read(3, line);
  }
};
struct CTagList : ISerializable {
  std::vector<CBlock> blocks;
  void serialize(CSerializer& s) const override { s.Write(1, blocks); }
  void deserialize(CSerializer& s) override { s.Read(1, blocks); }
};

const CVariables& Variables() {
  static const CVariables variables = [] {
    CVariables v;
    for (int i = 0; i < 10000; ++i)
      v.strings["f.var" + std::to_string(i)] = "value of variable number " + std::to_string(i);
    return v;
  }();
  return variables;
}
constexpr std::size_t kVariableValues = 2 * 10000;  // keys and values

const CTagList& Tags() {
  static const CTagList tags = [] {
    CTagList t;
    for (int i = 0; i < 1000; ++i) {
      CBlock b;
      b.name = i % 3 ? "print" : "image";
      b.attributes = {{"storage", "bg" + std::to_string(i)}, {"layer", "base"}, {"time", std::to_string(i * 10)}};
      b.line = i;
      t.blocks.push_back(std::move(b));
    }
    return t;
  }();
  return tags;
}
constexpr std::size_t kTagValues = 1000 * (2 + 3 * 2 + 1);  // name, attribute count and pairs, line

template <class T>
std::vector<std::uint8_t> Bytes(const T& object) {
  CSerializer out;
  object.serialize(out);
  return out.Finish();
}

double g_memcpy_bytes_per_second = 0;

void Report(benchmark::State& state, std::size_t bytes, std::size_t values, Clock::duration elapsed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * values), benchmark::Counter::kIsRate);
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (g_memcpy_bytes_per_second > 0 && seconds > 0) {
    state.counters["of_memcpy"] = static_cast<double>(state.iterations() * bytes) / seconds / g_memcpy_bytes_per_second;
  }
}

// Baseline: copying a block the size of the variables stream.
void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> source = Bytes(Variables());
  std::vector<std::uint8_t> target(source.size());
  const auto begin = Clock::now();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  g_memcpy_bytes_per_second = static_cast<double>(state.iterations() * source.size()) / seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

template <class T>
void WriteBench(benchmark::State& state, const T& object, std::size_t values) {
  const std::size_t size = Bytes(object).size();
  std::size_t allocations = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    CSerializer out;
    object.serialize(out);
    std::vector<std::uint8_t> bytes = out.Finish();
    benchmark::DoNotOptimize(bytes.data());
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  Report(state, size, values, Clock::now() - begin);
  state.counters["allocs/stream"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

template <class T>
void ReadBench(benchmark::State& state, const T& object, std::size_t values) {
  const auto memory = std::make_shared<const kavelin::CMemory>(Bytes(object));
  std::size_t allocations = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    CSerializer in(memory, false);
    T copy;
    copy.deserialize(in);
    benchmark::DoNotOptimize(&copy);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  Report(state, memory->size(), values, Clock::now() - begin);
  state.counters["allocs/stream"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_WriteStringVariables(benchmark::State& state) { WriteBench(state, Variables(), kVariableValues); }
void BM_ReadStringVariables(benchmark::State& state) { ReadBench(state, Variables(), kVariableValues); }
void BM_WriteTagList(benchmark::State& state) { WriteBench(state, Tags(), kTagValues); }
void BM_ReadTagList(benchmark::State& state) { ReadBench(state, Tags(), kTagValues); }

// Form 0 index build: a reader over a stream of range(0) objects with 4 members each; cost per indexed member.
void BM_IndexBuild(benchmark::State& state) {
  struct CFour : ISerializable {
    std::int32_t a = 1, b = 2, c = 3, d = 4;
    void serialize(CSerializer& s) const override {
      s.Write(1, a);
      s.Write(2, b);
      s.Write(3, c);
      s.Write(4, d);
    }
    void deserialize(CSerializer&) override {}
  };
  const std::vector<CFour> objects(static_cast<std::size_t>(state.range(0)));
  CSerializer out;
  out.Write(1, objects);
  const auto memory = std::make_shared<const kavelin::CMemory>(out.Finish());
  for (auto _ : state) {
    CSerializer in(memory, false);
    benchmark::DoNotOptimize(&in);
  }
  state.counters["members/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * objects.size() * 4), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * memory->size()));
}

// Member lookup: one scope of range(0) integer members, each read by id; cost per member.
void BM_MemberLookup(benchmark::State& state) {
  const auto members = static_cast<std::int32_t>(state.range(0));
  CSerializer out;
  for (std::int32_t id = 1; id <= members; ++id) out.Write(id, id);
  const auto memory = std::make_shared<const kavelin::CMemory>(out.Finish());
  std::int64_t sum = 0;
  for (auto _ : state) {
    // A fresh reader each time: a reader that rereads far more than its data holds stops as if the data were hostile.
    state.PauseTiming();
    CSerializer in(memory, false);
    state.ResumeTiming();
    for (std::int32_t id = 1; id <= members; ++id) {
      std::int32_t value = 0;
      in.Read(id, value);
      sum += value;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["members/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * members), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_WriteStringVariables);
BENCHMARK(BM_ReadStringVariables);
BENCHMARK(BM_WriteTagList);
BENCHMARK(BM_ReadTagList);
BENCHMARK(BM_IndexBuild)->Arg(1000)->Arg(100000);
BENCHMARK(BM_MemberLookup)->Arg(16)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
