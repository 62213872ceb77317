// Pack archives: index loading (with the patch look-ups) against read(2) of the same bytes, open latency
// of archive hits and cached misses against open(2), scrambled reads against plain reads and memcpy, and
// two threads opening at once against one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/kavelin_pack_file.h"
#include "files/pack_archive.h"
#include "files/pack_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelin;

// Writes v as four bytes, lowest byte first: 0x01020304 appends the bytes 04, 03, 02, 01.
void AppendU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// An archive of n empty entries named like game files, written straight from the index encoder.
std::string IndexOnlyArchive(int version, std::uint32_t n) {
  std::vector<CIndexRecord> records;
  records.reserve(n);
  // Adding 100000 gives every number six digits, so all names are 19 characters long. Because of
  // that fixed width, name order matches numeric order, for example image\bg\100000.png through
  // image\bg\109999.png when n is 10000.
  for (std::uint32_t i = 0; i < n; ++i) records.push_back({"image\\bg\\" + std::to_string(100000 + i) + ".png", 0, 0});
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // The header is "pf" followed by the version in decimal, for example "pf6".
  std::string out = "pf" + std::to_string(version);
  // Version 0 stores a count followed by fixed 268-byte records, each holding the name and then
  // zeros. For n = 10000 the file is 3 + 4 + 268 * 10000 = 2,680,007 bytes.
  if (version == 0) {
    AppendU32(out, n);
    for (const CIndexRecord& r : records) {
      std::string record(268, '\0');
      record.replace(0, r.name.size(), r.name);
      out += record;
    }
    return out;
  }
  std::vector<std::uint8_t> block = EncodeIndexBlock(version, records);
  // Each block byte is XORed with the table entry at i modulo kArchiveKeySize, so the table
  // repeats over the whole block.
  if (ArchiveVersionXorsIndex(version)) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= kArchiveIndexXorTable[i % kArchiveKeySize];
  }
  // The encoded block is preceded by its length as a 32-bit little-endian value.
  AppendU32(out, static_cast<std::uint32_t>(block.size()));
  return out.append(block.begin(), block.end());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The parent folders are created first so that paths such as src/big.bin can be written. The
  // temporary stream is flushed and closed at the end of the statement.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

const fs::path& Folder() {
  // The static lambda builds the fixture only on the first call. The folder name includes the
  // process id so that separate runs do not share files.
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("kavelin-archive-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Changes the working directory to the fixture folder. Every later relative name (root.pfs,
    // loose.txt, the ArchiveName results) depends on this, which is why each benchmark calls
    // Folder() first.
    fs::current_path(dir);
    // Creates six index-only archives, one for each version and count, for example v9_10000.pfs.
    for (int version : {0, 6, 9}) {
      for (std::uint32_t n : {10000u, 100000u}) {
        WriteFile(dir / ("v" + std::to_string(version) + "_" + std::to_string(n) + ".pfs"), IndexOnlyArchive(version, n));
      }
    }
    // A game: root.pfs with a scrambled 8 MiB entry and an unscrambled copy, a patch, a folder archive.
    WriteFile(dir / "src/big.bin", std::string(8 << 20, 'x'));
    WriteFile(dir / "src/small.txt", "small");
    std::string error;
    WriteArchive("root.pfs", 9, {{"big.bin", "src/big.bin"}, {"system.ini", "src/small.txt"}}, error);
    WriteArchive("plain.pfs", 6, {{"big.bin", "src/big.bin"}}, error);
    // This patch uses a three-digit suffix on root.pfs, within the .000-.999 range that index
    // loading looks up.
    WriteArchive("root.pfs.003", 8, {{"patched.txt", "src/small.txt"}}, error);
    // Opened later as voice/001.ogg, which is the folder-archive hit.
    WriteArchive("voice.pfs", 8, {{"001.ogg", "src/small.txt"}}, error);
    WriteFile(dir / "loose.txt", "loose");
    // Makes root.pfs the main archive, so a bare name such as system.ini resolves inside it.
    SetMainArchivePath("root.pfs");
    return dir;
  }();
  return folder;
}

// Maps the benchmark arguments {version, count} to a fixture name, for example {6, 100000} gives
// v6_100000.pfs.
std::string ArchiveName(const benchmark::State& state) {
  return "v" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)) + ".pfs";
}

void BM_IndexBytesRead2(benchmark::State& state) {  // baseline: the same bytes through read(2)
  Folder();
  const std::string name = ArchiveName(state);
  // The buffer is sized to the whole file so that one read call covers it.
  std::vector<char> buffer(fs::file_size(name));
  for (auto _ : state) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_LoadIndex(benchmark::State& state) {  // includes the .000-.999 look-ups and the cache insert
  Folder();
  const std::string name = ArchiveName(state);
  const auto bytes = static_cast<std::int64_t>(fs::file_size(name));
  for (auto _ : state) {
    // Flushing the caches on every iteration makes each load parse the index again instead of
    // finding the entry that the previous load cached.
    FlushArchiveCaches();
    benchmark::DoNotOptimize(LoadArchiveIndex(name, false));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // range(1) is the entry count, so this reports index entries parsed per second.
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(1)),
                                                   benchmark::Counter::kIsRate);
}

// Registers the same six {version, count} pairs that Folder() writes.
void IndexArgs(benchmark::internal::Benchmark* b) {
  for (int version : {0, 6, 9}) {
    for (int n : {10000, 100000}) b->Args({version, n});
  }
}
BENCHMARK(BM_IndexBytesRead2)->Apply(IndexArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIndex)->Apply(IndexArgs)->Unit(benchmark::kMillisecond);

void BM_OpenLooseOpen2(benchmark::State& state) {  // baseline: one open(2)
  Folder();
  for (auto _ : state) ::close(::open("loose.txt", O_RDONLY));
}

void OpenLoop(benchmark::State& state, const char* name) {
  Folder();
  CKavelinPackFile warm;
  warm.Open(name);  // loads and caches the indexes once
  // Only the look-up in the already cached indexes is timed.
  for (auto _ : state) {
    CKavelinPackFile file;
    benchmark::DoNotOptimize(file.Open(name));
  }
}
void BM_OpenMainArchiveHit(benchmark::State& state) { OpenLoop(state, "system.ini"); }
void BM_OpenFolderArchiveHit(benchmark::State& state) { OpenLoop(state, "voice/001.ogg"); }
// This name is in no archive. After the warm open, each iteration repeats a miss that is already
// known.
void BM_OpenCachedMiss(benchmark::State& state) { OpenLoop(state, "voice/none.ogg"); }
BENCHMARK(BM_OpenLooseOpen2);
BENCHMARK(BM_OpenMainArchiveHit);
BENCHMARK(BM_OpenFolderArchiveHit);
BENCHMARK(BM_OpenCachedMiss);

// A 64 KiB chunk, shared by the archive reads and the memcpy baseline.
constexpr std::size_t kChunk = 1 << 16;

void ReadEntry(benchmark::State& state, const std::string& archive) {
  Folder();
  // The index is loaded once, outside the timed loop. at() throws if big.bin is missing from it.
  const auto index = LoadArchiveIndex(archive, false);
  const CFileInfo info = index->entries.at("big.bin");
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    CPackFile file;
    file.OpenEntry("big.bin", info);
    // Reads chunk by chunk until Read returns zero or less.
    while (file.Read(buffer.data(), buffer.size()) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * info.size));
}
void BM_ReadScrambledEntry(benchmark::State& state) { ReadEntry(state, "root.pfs"); }
void BM_ReadPlainEntry(benchmark::State& state) { ReadEntry(state, "plain.pfs"); }

void BM_MemcpySameBytes(benchmark::State& state) {  // baseline: copying the entry's bytes in memory
  const std::vector<char> source(8 << 20, 'x');
  std::vector<char> target(kChunk);
  for (auto _ : state) {
    // 8 MiB divides evenly into 64 KiB chunks, giving 128 copies into the same target.
    // ClobberMemory keeps the compiler from dropping them.
    for (std::size_t at = 0; at < source.size(); at += kChunk) std::memcpy(target.data(), source.data() + at, kChunk);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ReadScrambledEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// 1000 archive opens on each of state.range(0) threads; the time is per batch.
void BM_OpenFromThreads(benchmark::State& state) {
  Folder();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Threads are created and joined inside each iteration, so their start-up cost counts toward
    // the batch time.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([] {
        for (int i = 0; i < 1000; ++i) {
          CKavelinPackFile file;
          // Alternates between the main-archive hit and the folder-archive hit, 500 of each per
          // thread.
          file.Open(i % 2 ? "system.ini" : "voice/001.ogg");
        }
      });
    }
    for (auto& thread : pool) thread.join();
  }
  state.counters["opens/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * threads * 1000), benchmark::Counter::kIsRate);
}
// Real time is used because the work runs on other threads, while the main thread only waits in
// join.
BENCHMARK(BM_OpenFromThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
