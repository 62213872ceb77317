// Sound: decoders against the bare library or a plain read of the same bytes, the mixer's 32
// voices against a copy of the same samples, and the one-time decode of a static buffer.
// Pairs sit next to each other; compare their bytes/s (or time) within the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "made_files.h"
#include "media/mixer.h"
#include "media/sound_player.h"
#include "media/vorbis_sound.h"
#include "media/wave_sound.h"

namespace {

namespace fs = std::filesystem;

// Sounds made by sox and oggenc (scripts/install-deps.sh), once per run.
std::filesystem::path Sound(const std::string& name, const std::string& command) {
  return kavelin::bench::MadeFile(name, command);
}
const fs::path& Ogg60() {
  static const fs::path p =
      Sound("sweep60.ogg",
            "sox -D -n -r 44100 -c 2 -b 16 src60.wav synth 60 sine 200-4000 sine 300-5000 vol 0.7 && "
            "oggenc -Q -q 4 -o sweep60.ogg src60.wav && rm src60.wav");
  return p;
}
const fs::path& Ogg180() {
  static const fs::path p = Sound("bgm180.ogg",
                                  "sox -D -n -r 44100 -c 2 -b 16 src180.wav synth 180 sine 220 sine 330 vol 0.7 && "
                                  "oggenc -Q -q 4 -o bgm180.ogg src180.wav && rm src180.wav");
  return p;
}
const fs::path& Wave60() {
  static const fs::path p = Sound("tone60.wav", "sox -D -n -r 44100 -c 2 -b 16 tone60.wav synth 60 sine 440");
  return p;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// --- Ogg Vorbis: CVorbis (preloaded) vs ov_read over the same bytes in memory (ratio >= 0.9) ---

struct SMemory {
  const std::string* bytes;
  std::size_t position = 0;
};
const ov_callbacks kMemoryCallbacks = {
    [](void* p, std::size_t size, std::size_t count, void* source) -> std::size_t {
      auto* m = static_cast<SMemory*>(source);
      const std::size_t n = std::min(size * count, m->bytes->size() - m->position);
      std::memcpy(p, m->bytes->data() + m->position, n);
      m->position += n;
      return n;
    },
    [](void* source, ogg_int64_t offset, int whence) -> int {
      auto* m = static_cast<SMemory*>(source);
      const std::int64_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? std::int64_t(m->position)
                                                     : std::int64_t(m->bytes->size());
      if (base + offset < 0 || base + offset > std::int64_t(m->bytes->size())) return -1;
      m->position = std::size_t(base + offset);
      return 0;
    },
    nullptr, [](void* source) -> long { return long(static_cast<SMemory*>(source)->position); }};

// Plain ov_read of `limit` bytes (all when 0); returns the bytes decoded.
std::int64_t PlainDecode(const std::string& bytes, char* buffer, int chunk, std::int64_t limit) {
  SMemory memory{&bytes};
  OggVorbis_File file;
  if (ov_open_callbacks(&memory, &file, nullptr, 0, kMemoryCallbacks) != 0) return 0;
  std::int64_t total = 0;
  int bitstream = 0;
  for (long n; (limit == 0 || total < limit) && (n = ov_read(&file, buffer, chunk, 0, 2, 1, &bitstream)) > 0;)
    total += n;
  ov_clear(&file);
  return total;
}

void BM_VorbisPlainOvRead(benchmark::State& state) {
  const std::string bytes = ReadAll(Ogg60());
  std::vector<char> buffer(4096);
  std::int64_t total = 0;
  for (auto _ : state) total += PlainDecode(bytes, buffer.data(), 4096, 0);
  state.SetBytesProcessed(total);
}

void BM_VorbisSource(benchmark::State& state) {
  std::vector<char> buffer(4096);
  kavelin::CVorbis sound;
  auto file = std::make_shared<kavelin::CFile>();
  if (file->Open(Ogg60().string()) || sound.open(file)) {
    state.SkipWithError("no sound");
    return;
  }
  sound.preload();
  std::int64_t total = 0;
  for (auto _ : state) {
    sound.rewind();
    for (int n; (n = sound.read(buffer.data(), 4096)) > 0;) total += n;
  }
  state.SetBytesProcessed(total);
}

// --- WAVE: CWave vs a plain read of the same file (ratio close to 1) ---

void BM_WavePlainRead(benchmark::State& state) {
  std::vector<char> buffer(65536);
  std::int64_t total = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(Wave60().c_str(), "rb");
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) total += std::int64_t(n);
    std::fclose(file);
  }
  state.SetBytesProcessed(total);
}

void BM_WaveSource(benchmark::State& state) {
  std::vector<char> buffer(65536);
  std::int64_t total = 0;
  for (auto _ : state) {
    kavelin::CWave sound;
    auto file = std::make_shared<kavelin::CFile>();
    if (file->Open(Wave60().string()) || sound.open(file)) {
      state.SkipWithError("no sound");
      return;
    }
    for (int n; (n = sound.read(buffer.data(), 65536)) > 0;) total += n;
  }
  state.SetBytesProcessed(total);
}

// --- the static buffer of a 3-minute BGM: the stall in play vs plain ov_read of the same span ---

void BM_StaticBgmPlainOvRead(benchmark::State& state) {
  const std::string bytes = ReadAll(Ogg180());
  std::vector<char> buffer(4096);
  for (auto _ : state) benchmark::DoNotOptimize(PlainDecode(bytes, buffer.data(), 4096, 0));
}

void BM_StaticBgmPlay(benchmark::State& state) {
  kavelin::CMixer mixer;
  for (auto _ : state) {
    state.PauseTiming();
    auto sound = std::make_shared<kavelin::CVorbis>();
    auto file = std::make_shared<kavelin::CFile>();
    if (file->Open(Ogg180().string()) || sound->open(file)) {
      state.SkipWithError("no sound");
      return;
    }
    sound->preload();
    kavelin::CSoundPlayer player(mixer, nullptr);
    if (player.open(sound, -1)) {
      state.SkipWithError("open failed");
      return;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(player.play(false));
  }
}

// --- the worst frame: BGM, voice and SE streams (2-s halves) refill in the same frame, vs plain
// ov_read of the same 3 x 352800 bytes (ratio close to 1: the refill is the decode) ---

void BM_ThreeRefillsPlainOvRead(benchmark::State& state) {
  const std::string bytes = ReadAll(Ogg60());
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(PlainDecode(bytes, buffer.data(), 4096, 352800));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 3 * 352800);
}

void BM_ThreeRefills(benchmark::State& state) {
  kavelin::CMixer mixer;
  std::vector<std::unique_ptr<kavelin::CSoundPlayer>> players;
  for (int i = 0; i < 3; ++i) {
    auto sound = std::make_shared<kavelin::CVorbis>();
    auto file = std::make_shared<kavelin::CFile>();
    if (file->Open(Ogg60().string()) || sound->open(file)) {
      state.SkipWithError("no sound");
      return;
    }
    sound->preload();
    auto player = std::make_unique<kavelin::CSoundPlayer>(mixer, nullptr);
    if (player->open(sound, 0) || player->play(true)) {
      state.SkipWithError("open failed");
      return;
    }
    player->update();  // the second half, due at once; from now on each half-period refills one half
    players.push_back(std::move(player));
  }
  std::vector<std::int16_t> out(2 * 88200);
  for (auto _ : state) {
    state.PauseTiming();
    mixer.Render(out.data(), 88200);  // two seconds: every cursor enters the other half
    state.ResumeTiming();
    for (auto& player : players) player->update();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 3 * 352800);
}

// --- the mixer: 32 voices vs memcpy of the same bytes (one block of 1024 frames per iteration) ---

void BM_MixerMemcpyBaseline(benchmark::State& state) {
  const std::size_t bytes = 32 * kavelin::CMixer::kBlockFrames * 4;
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

void BM_Mixer32Voices(benchmark::State& state) {
  const std::uint32_t rate = static_cast<std::uint32_t>(state.range(0));
  kavelin::CMixer mixer;
  std::vector<std::unique_ptr<kavelin::ISoundBuffer>> voices;
  for (int i = 0; i < 32; ++i) {
    auto voice = mixer.CreateBuffer({rate, 2, 16}, 4 * 44100);
    std::uint8_t* data = voice->Lock(0, voice->Size());
    for (std::uint32_t b = 0; b < voice->Size(); ++b) data[b] = static_cast<std::uint8_t>(b * 31 + i);
    voice->Unlock();
    voice->SetVolume(-600);
    voice->SetPan(i % 2 ? 300 : -300);
    voice->Play(true);
    voices.push_back(std::move(voice));
  }
  std::vector<std::int16_t> out(2 * kavelin::CMixer::kBlockFrames);
  for (auto _ : state) {
    mixer.Render(out.data(), kavelin::CMixer::kBlockFrames);
    benchmark::DoNotOptimize(out.data());
  }
  const double voice_frames = double(state.iterations()) * 32 * kavelin::CMixer::kBlockFrames;
  state.SetBytesProcessed(std::int64_t(voice_frames) * 4);
  state.counters["ns_per_voice_frame"] =
      benchmark::Counter(voice_frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(rate == 44100 ? "no resampling" : "resampled");
}

}  // namespace

BENCHMARK(BM_VorbisPlainOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticBgmPlainOvRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StaticBgmPlay)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ThreeRefillsPlainOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeRefills)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMemcpyBaseline);
BENCHMARK(BM_Mixer32Voices)->Arg(44100)->Arg(48000)->Arg(22050);

BENCHMARK_MAIN();
