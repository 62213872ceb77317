// Save files against zlib alone, in the same run: a save (serialize, deflate at level 9, write a
// temporary file, rename) of 20 KB, 200 KB and 2 MB streams as a multiple of compress2 of the same
// stream ("of_compress2"; the 20 KB case also in frames of 1/60 s, since autosave mode 2 saves at
// every click wait); a load (read, inflate, parse, read the members) as a multiple of uncompress
// alone ("of_uncompress"); and the stream buffer's extra allocations over 100 saves with the size
// hint doubling as save data does it.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "files/atomic_file.h"
#include "persist/save_file.h"
#include "persist/serializer.h"

namespace {

using namespace kavelin;
using Clock = std::chrono::steady_clock;

// Variables shaped like a game's: names and texts of words, about bytes when serialized.
std::map<std::string, std::string> Variables(std::size_t bytes) {
  static const char* kWords[] = {"flag", "route", "heroine", "chapter", "seen", "count", "name", "item", "done"};
  std::mt19937 random(7);
  std::map<std::string, std::string> variables;
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    std::string name = std::string(kWords[random() % 9]) + "." + std::to_string(i);
    std::string value;
    for (int w = 0; w < 4; ++w) value += std::string(kWords[random() % 9]) + std::to_string(random() % 100) + " ";
    size += name.size() + value.size() + 8;
    variables.emplace(std::move(name), std::move(value));
  }
  return variables;
}

std::vector<std::uint8_t> Serialize(const std::map<std::string, std::string>& variables, std::uint32_t hint,
                                    std::size_t* blocks = nullptr) {
  CSerializer out;
  out.Reserve(hint);
  out.Write(30, variables);
  if (blocks) *blocks = out.WriteBlockCount();
  return out.Finish();
}

double SecondsOf(const std::function<void()>& work, int repeats) {
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

double CompressSeconds(const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(stream.size())));
  return SecondsOf(
      [&] {
        uLongf size = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &size, stream.data(), static_cast<uLong>(stream.size()), 9);
        benchmark::DoNotOptimize(packed.data());
      },
      5);
}

std::string Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("kavelin_save_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

void BM_Save(benchmark::State& state) {
  const auto variables = Variables(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> sample = Serialize(variables, 20480);
  const double baseline = CompressSeconds(sample);
  const std::string path = Folder() + "/slot.dat";
  std::uint32_t hint = 20480;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::vector<std::uint8_t> stream = Serialize(variables, hint);
    std::vector<std::uint8_t> file;
    if (EncodeSaveFile(kSaveKindSlot, stream, file) ||
        WriteFileAtomically(path, kEncodingUtf8, file.data(), file.size())) {
      state.SkipWithError("the save failed");
      return;
    }
    while (hint < stream.size()) hint *= 2;
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double per_save = total / static_cast<double>(state.iterations());
  state.counters["stream_bytes"] = static_cast<double>(sample.size());
  state.counters["of_compress2"] = per_save / baseline;
  state.counters["frames"] = per_save * 60.0;
}
BENCHMARK(BM_Save)->Arg(20 << 10)->Arg(200 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const auto variables = Variables(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> stream = Serialize(variables, 20480);
  std::vector<std::uint8_t> file;
  EncodeSaveFile(kSaveKindSlot, stream, file);
  const std::string path = Folder() + "/load.dat";
  WriteFileAtomically(path, kEncodingUtf8, file.data(), file.size());
  std::vector<std::uint8_t> inflated(stream.size());
  const double baseline = SecondsOf(
      [&] {
        uLongf size = static_cast<uLongf>(inflated.size());
        uncompress(inflated.data(), &size, file.data() + kSaveHeaderSize, static_cast<uLong>(file.size() - 12));
        benchmark::DoNotOptimize(inflated.data());
      },
      5);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<std::uint8_t> bytes;
    SSaveStream read;
    if (ReadSaveFileBytes(path, bytes) || DecodeSaveFile(bytes.data(), bytes.size(), read)) {
      state.SkipWithError("the load failed");
      return;
    }
    std::map<std::string, std::string> loaded;
    read.stream->Read(30, loaded);
    benchmark::DoNotOptimize(loaded.size());
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["of_uncompress"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_Load)->Arg(20 << 10)->Arg(200 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

// Saves of a game that grows from 20 KB to 200 KB: the hint follows, so the buffer rarely grows.
void BM_BufferGrowth(benchmark::State& state) {
  std::vector<std::map<std::string, std::string>> games;
  for (int i = 0; i < 100; ++i) games.push_back(Variables(20480 + static_cast<std::size_t>(i) * 1843));
  double extra = 0;
  for (auto _ : state) {
    std::uint32_t hint = 20480;
    std::size_t grown = 0;
    for (const auto& variables : games) {
      std::size_t blocks = 0;
      const std::size_t size = Serialize(variables, hint, &blocks).size();
      grown += blocks - 1;
      while (hint < size) hint *= 2;
    }
    extra = static_cast<double>(grown);
  }
  state.counters["reallocations_per_100_saves"] = extra;
}
BENCHMARK(BM_BufferGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
