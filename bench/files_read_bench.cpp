// Sequential reads through the file layer against a plain read(2) loop over the same file,
// and open latency (exact, case fallback, miss) against one open(2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/binary_stream.h"
#include "files/pack_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("kavelin-bench-" + std::to_string(::getpid()));
    // The upper-case Image/BG.PNG lets the open benchmark try an exact name and a lower-case
    // spelling of the same file.
    fs::create_directories(dir / "Image");
    std::ofstream(dir / "big.bin", std::ios::binary) << std::string(32 << 20, 'x');
    std::ofstream(dir / "Image/BG.PNG", std::ios::binary) << "x";
    // Relative names such as big.bin below resolve inside this folder.
    fs::current_path(dir);
    return dir;
  }();
  return folder;
}

void BM_ReadPlain(benchmark::State& state) {
  Folder();
  // range(0) is the read size, either 4 KiB or 64 KiB.
  std::vector<char> buffer(state.range(0));
  for (auto _ : state) {
    const int fd = ::open("big.bin", O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  // Each iteration reads the whole file, 32 << 20 = 33,554,432 bytes.
  state.SetBytesProcessed(state.iterations() * (32 << 20));
}

void BM_ReadFileLayer(benchmark::State& state) {
  Folder();
  std::vector<char> buffer(state.range(0));
  for (auto _ : state) {
    kavelin::CPackFile file;
    file.Open("big.bin");
    while (file.Read(buffer.data(), buffer.size()) > 0) {
    }
  }
  state.SetBytesProcessed(state.iterations() * (32 << 20));
}

void BM_OpenPlain(benchmark::State& state) {
  Folder();
  for (auto _ : state) ::close(::open("Image/BG.PNG", O_RDONLY));
}

void BM_OpenFileLayer(benchmark::State& state) {
  Folder();
  static const char* const kNames[] = {"Image/BG.PNG", "image/bg.png", "image/missing.png"};
  // DenseRange(0, 2) selects the exact name, the lower-case spelling of an existing file, and a
  // missing file.
  const char* name = kNames[state.range(0)];
  for (auto _ : state) {
    kavelin::CPackFile file;
    benchmark::DoNotOptimize(file.Open(name));
  }
  state.SetLabel(state.range(0) == 0 ? "exact" : state.range(0) == 1 ? "case fallback" : "miss");
}

void BM_StreamAppend(benchmark::State& state) {
  // With the library's default multiplier of 8, Range gives totals of 1, 8 and 64 MiB.
  const std::size_t total = state.range(0);
  const char value[16] = {};
  for (auto _ : state) {
    kavelin::CBinaryStream stream;
    // Each total is a multiple of 16, so the loop writes exactly total bytes, for example 65,536
    // writes for 1 MiB.
    for (std::size_t i = 0; i < total; i += 16) stream.Write(value, 16);
    benchmark::DoNotOptimize(stream.GetWrittenSize());
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void BM_MemcpyAppend(benchmark::State& state) {
  const std::size_t total = state.range(0);
  // The target is allocated before timing, so the baseline measures only the copying, while the
  // stream also grows.
  std::vector<char> target(total);
  const char value[16] = {};
  for (auto _ : state) {
    for (std::size_t i = 0; i < total; i += 16) std::memcpy(target.data() + i, value, 16);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * total);
}

BENCHMARK(BM_ReadPlain)->Arg(4 << 10)->Arg(64 << 10);
BENCHMARK(BM_ReadFileLayer)->Arg(4 << 10)->Arg(64 << 10);
BENCHMARK(BM_OpenPlain);
BENCHMARK(BM_OpenFileLayer)->DenseRange(0, 2);
BENCHMARK(BM_MemcpyAppend)->Range(1 << 20, 64 << 20);
BENCHMARK(BM_StreamAppend)->Range(1 << 20, 64 << 20);

}  // namespace

BENCHMARK_MAIN();
