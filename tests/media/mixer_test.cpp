// The mixer on its memory backend: gain and pan against sox, resampling by frequency and level,
// clipping, looping and ends, gain ramps, staged writes, refused formats and the clocked WAVE output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/mixed_output.h"
#include "media/mixer.h"
#include "media/wave_sound.h"
#include "media_test_support.h"

namespace kavelin {
namespace {

using test::FixturePath;
using test::RunTool;

// Decodes a whole fixture through CWave and returns its format and PCM. EXPECT is used because
// ASSERT cannot return from a function with a value; on failure the result is just short or empty.
std::string WavePcm(const std::string& name, SSoundFormat& format) {
  auto file = std::make_shared<CFile>();
  EXPECT_FALSE(file->Open(FixturePath(name)));
  CWave wave;
  EXPECT_FALSE(wave.open(file));
  format = {wave.sampleRate(), static_cast<std::uint16_t>(wave.channels()),
            static_cast<std::uint16_t>(wave.bitsPerSample())};
  return test::ReadToEnd(wave, 65536);
}

// Returns null unchanged when the mixer refuses the format, so callers can ASSERT on it; otherwise
// the whole PCM is copied in by one Lock and Unlock.
std::unique_ptr<ISoundBuffer> StaticVoice(CMixer& mixer, const SSoundFormat& format, const std::string& pcm) {
  auto voice = mixer.CreateBuffer(format, pcm.size());
  if (!voice) return voice;
  std::memcpy(voice->Lock(0, static_cast<std::uint32_t>(pcm.size())), pcm.data(), pcm.size());
  voice->Unlock();
  return voice;
}

// The output is always interleaved 16-bit stereo: two samples per frame.
std::vector<std::int16_t> Render(CMixer& mixer, std::size_t frames) {
  std::vector<std::int16_t> out(2 * frames);
  mixer.Render(out.data(), frames);
  return out;
}

// Volume 500 is -602 mB and pan 500 is +602 mB (the left channel at half amplitude).
TEST(MixerTest, VolumeAndPanMatchSoxWithinOneStep) {
  struct SCase {
    std::int32_t volume, pan;
    const char* effect;
  };
  SSoundFormat format;
  const std::string pcm = WavePcm("s16_stereo_44100.wav", format);
  const std::size_t frames = pcm.size() / 4;
  // -602 mB matches sox's -6.02 dB. Positive pan lowers channel 1 (left) and negative pan lowers
  // channel 2. The last case compares unity gain with sox's plain conversion.
  for (const SCase& c : {SCase{-602, 0, "vol -6.02dB"}, SCase{0, 602, "remix 1p-6.02 2"},
                         SCase{0, -602, "remix 1 2p-6.02"}, SCase{0, 0, ""}}) {
    SCOPED_TRACE(c.effect);
    const auto reference =
        test::Samples16(RunTool("sox -D " + FixturePath("s16_stereo_44100.wav") + " -t raw - " + c.effect));
    // The size check also rejects RunTool's "<failed>", which would decode to only four samples.
    ASSERT_EQ(reference.size(), 2 * frames) << "sox is needed: scripts/install-deps.sh";
    CMixer mixer;
    auto voice = StaticVoice(mixer, format, pcm);
    ASSERT_TRUE(voice);
    voice->SetVolume(c.volume);
    voice->SetPan(c.pan);
    ASSERT_FALSE(voice->Play(false));
    // 100 extra frames show what follows the end of the buffer.
    const auto out = Render(mixer, frames + 100);
    int worst = 0;
    // Up to one step of difference is allowed for rounding.
    for (std::size_t i = 0; i < reference.size(); ++i) worst = std::max(worst, std::abs(out[i] - reference[i]));
    EXPECT_LE(worst, 1);
    // The buffer does not loop: silence after its end, and the voice has stopped.
    EXPECT_TRUE(std::all_of(out.begin() + 2 * frames, out.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_FALSE(voice->IsPlaying());
  }
}

struct SToneStats {
  double rms[2] = {0, 0};
  double frequency = 0;  // from the rising zero crossings of the left channel
};

// Sums squares per channel and counts rising zero crossings on the left, where a negative sample
// is followed by a non-negative one. The output rate is 44100 Hz. Eleven crossings 147 frames
// apart span 1470 frames, so the result is 44100 × 10 / 1470 = 300 Hz.
SToneStats Measure(const std::vector<std::int16_t>& out, std::size_t first, std::size_t frames) {
  SToneStats stats;
  std::size_t crossings = 0, first_crossing = 0, last_crossing = 0;
  for (std::size_t i = first; i < first + frames; ++i) {
    for (int c = 0; c < 2; ++c) stats.rms[c] += double(out[2 * i + c]) * out[2 * i + c];
    if (i > first && out[2 * (i - 1)] < 0 && out[2 * i] >= 0) {
      if (crossings++ == 0) first_crossing = i;
      last_crossing = i;
    }
  }
  for (double& r : stats.rms) r = std::sqrt(r / double(frames)) / 32768.0;
  // With fewer than two crossings the frequency stays 0, which fails any frequency check.
  if (crossings > 1) stats.frequency = 44100.0 * double(crossings - 1) / double(last_crossing - first_crossing);
  return stats;
}

// sox's own measurement of the input's RMS level (dB of full scale).
double SoxRmsDb(const std::string& name) {
  // sox stats writes to stderr. RunTool's 2>/dev/null then applies only to cat, so 2>&1 before the
  // pipe lets the stats through.
  const std::string stats = RunTool("sox " + FixturePath(name) + " -n stats 2>&1 | cat");
  const std::size_t at = stats.find("RMS lev dB");
  // The number follows the 10-character label. NaN on a missing label fails the check below,
  // because NaN < -1.0 is false.
  return at == std::string::npos ? std::nan("") : std::strtod(stats.c_str() + at + 10, nullptr);
}

TEST(MixerTest, OtherRatesAreResampledKeepingPitchAndLevel) {
  struct SCase {
    const char* name;
    double frequency;
  };
  for (const SCase& c : {SCase{"u8_mono_22050.wav", 300}, SCase{"s16_mono_48000.wav", 1000}}) {
    SCOPED_TRACE(c.name);
    SSoundFormat format;
    const std::string pcm = WavePcm(c.name, format);
    CMixer mixer;
    auto voice = StaticVoice(mixer, format, pcm);
    ASSERT_TRUE(voice);
    ASSERT_FALSE(voice->Play(false));
    // Output frames at 44100 Hz are input frames × 44100 / rate, computed in 64 bits. A 22050 Hz
    // 8-bit mono file of N bytes gives 2N frames.
    const std::size_t frames = std::uint64_t{pcm.size()} / format.BlockAlign() * 44100 / format.rate;
    // The extra frames let the resampler's tail finish, so the voice has stopped by the check
    // below.
    const auto out = Render(mixer, frames + 2000);
    // The middle of the tone, clear of the filter's run-in and run-out.
    const SToneStats stats = Measure(out, frames / 10, frames * 8 / 10);
    EXPECT_NEAR(stats.frequency, c.frequency, c.frequency * 0.005);
    const double expected_db = SoxRmsDb(c.name);
    ASSERT_TRUE(expected_db < -1.0) << "sox is needed: scripts/install-deps.sh";
    // A mono source goes to both channels at the same level, so each channel must match sox's
    // single figure.
    for (double rms : stats.rms) EXPECT_NEAR(20 * std::log10(rms), expected_db, 0.1);
    EXPECT_FALSE(voice->IsPlaying());
  }
}

// Little-endian 16-bit, the byte order that Samples16 reads back.
std::string Pcm16(std::initializer_list<std::int16_t> samples) {
  std::string out;
  for (std::int16_t s : samples) {
    out += static_cast<char>(s & 0xFF);
    out += static_cast<char>((s >> 8) & 0xFF);
  }
  return out;
}

TEST(MixerTest, VoicesSumWideAndClipOnce) {
  CMixer mixer;
  const SSoundFormat stereo{44100, 2, 16};
  // Frame 0 sums to ±60000 and clips. Frame 1 sums to zero on both channels. The third rendered
  // frame is past both buffers and is silent.
  auto a = StaticVoice(mixer, stereo, Pcm16({30000, -30000, 20000, -20000}));
  auto b = StaticVoice(mixer, stereo, Pcm16({30000, -30000, -20000, 20000}));
  ASSERT_TRUE(a && b);
  a->Play(false);
  b->Play(false);
  // 60000 clips; +20000-20000 cancels exactly instead of wrapping on the way.
  EXPECT_EQ(Render(mixer, 3), (std::vector<std::int16_t>{32767, -32768, 0, 0, 0, 0}));
}

TEST(MixerTest, LoopingWrapsAndAStoppedVoiceKeepsItsPosition) {
  CMixer mixer;
  // Mono is written to both output channels, so each sample appears twice.
  auto voice = StaticVoice(mixer, {44100, 1, 16}, Pcm16({1, 2, 3}));
  ASSERT_TRUE(voice);
  voice->Play(true);
  EXPECT_EQ(Render(mixer, 4), (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3, 1, 1}));
  // Positions are in bytes: four frames of a three-frame loop leave the cursor at frame 1, which
  // is byte 2.
  EXPECT_EQ(voice->GetCurrentPosition(), 2u);
  voice->Stop();
  // A stopped voice renders silence but keeps its cursor, so the next Play resumes at frame 1.
  EXPECT_EQ(Render(mixer, 1), (std::vector<std::int16_t>{0, 0}));
  voice->Play(false);
  EXPECT_EQ(Render(mixer, 3), (std::vector<std::int16_t>{2, 2, 3, 3, 0, 0}));
  EXPECT_FALSE(voice->IsPlaying());
  voice->SetCurrentPosition(5);  // rounded down to a whole frame
  EXPECT_EQ(voice->GetCurrentPosition(), 4u);
}

// Position notifications: an offset counts once the cursor reaches it, offset 0 when the cursor
// wraps; a long render reports every offset it passed, and taking the bits clears them.
TEST(MixerTest, PositionNotificationsReportTheOffsetsReached) {
  CMixer mixer;
  auto voice = StaticVoice(mixer, {44100, 1, 16}, Pcm16({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(voice);
  // More offsets than kMaxNotifications are refused; true means failure.
  EXPECT_TRUE(voice->SetNotificationPositions(std::vector<std::uint32_t>(ISoundBuffer::kMaxNotifications + 1, 0)));
  // Byte offsets 0, 8 and 12 in this 16-byte buffer set bits 0, 1 and 2.
  ASSERT_FALSE(voice->SetNotificationPositions({0, 8, 12}));
  voice->Play(true);
  const struct {
    std::size_t frames;
    std::uint32_t bits;
  } steps[] = {{3, 0}, {1, 0b010}, {1, 0}, {3, 0b101}, {0, 0}, {12, 0b111}, {2, 0b100}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.frames);
    Render(mixer, step.frames);
    EXPECT_EQ(voice->TakeNotifications(), step.bits) << "cursor " << voice->GetCurrentPosition();
  }
  // A voice that does not loop ends at its end: no wrap to report.
  voice->Stop();
  // Starting exactly at 8 does not count as reaching it; only 12 is passed before the end.
  voice->SetCurrentPosition(8);
  voice->Play(false);
  Render(mixer, 8);
  EXPECT_EQ(voice->TakeNotifications(), 0b100u);
}

TEST(MixerTest, SilentVolumeAndFullPanAreExactZeros) {
  CMixer mixer;
  // 8-bit samples are unsigned: 0xFF maps to 127 × 256 and 0x00 to -128 × 256.
  auto voice = StaticVoice(mixer, {44100, 2, 8}, std::string("\xff\x00\xff\x00", 4));
  ASSERT_TRUE(voice);
  voice->Play(true);
  EXPECT_EQ(Render(mixer, 1), (std::vector<std::int16_t>{127 * 256, -128 * 256}));
  // Full positive pan silences the left channel and full negative pan silences the right. -20000
  // mB, below silence, also gives exact zeros.
  for (auto [volume, pan, left, right] : {std::tuple{kSilentMillibels, 0, 0, 0}, std::tuple{0, 10000, 0, -32768},
                                          std::tuple{0, -10000, 32512, 0}, std::tuple{-20000, 0, 0, 0}}) {
    voice->SetVolume(volume);
    voice->SetPan(pan);
    // The 8-frame block takes the ramp, so the next frame shows the settled gain.
    Render(mixer, 8);  // the ramp to the new gain
    EXPECT_EQ(Render(mixer, 1),
              (std::vector<std::int16_t>{static_cast<std::int16_t>(left), static_cast<std::int16_t>(right)}));
  }
}

TEST(MixerTest, AGainChangeRampsAcrossTheNextBlock) {
  CMixer mixer;
  std::string pcm;
  for (int i = 0; i < 100; ++i) pcm += Pcm16({10000});
  auto voice = StaticVoice(mixer, {44100, 1, 16}, pcm);
  ASSERT_TRUE(voice);
  voice->SetVolume(kSilentMillibels);
  voice->Play(true);
  EXPECT_EQ(Render(mixer, 4), std::vector<std::int16_t>(8, 0)) << "a voice starts at its gain, without a ramp";
  voice->SetVolume(0);
  const auto out = Render(mixer, 10);
  // The block after a change ramps linearly from the old gain to the new one and reaches it on the
  // block's last frame: frame i of 10 gives 1000 × (i + 1).
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], 1000 * (i + 1)) << i;
  EXPECT_EQ(Render(mixer, 1)[0], 10000);
}

TEST(MixerTest, WritesToAPlayingVoiceAppearAtUnlock) {
  CMixer mixer;
  auto voice = StaticVoice(mixer, {44100, 1, 16}, Pcm16({5, 5, 5, 5}));
  ASSERT_TRUE(voice);
  voice->Play(true);
  // Bytes 4 to 7 are frames 2 and 3. The write stays staged until Unlock, so the next render still
  // plays 5s.
  std::uint8_t* block = voice->Lock(4, 4);
  ASSERT_TRUE(block);
  std::memcpy(block, Pcm16({7, 7}).data(), 4);
  EXPECT_EQ(Render(mixer, 4), (std::vector<std::int16_t>{5, 5, 5, 5, 5, 5, 5, 5}));
  voice->Unlock();
  // After the earlier render the loop had wrapped to frame 0, so frames 2 and 3 now play the new
  // 7s.
  EXPECT_EQ(Render(mixer, 4), (std::vector<std::int16_t>{5, 5, 5, 5, 7, 7, 7, 7}));
  // Offset 6 plus 4 bytes passes the 8-byte buffer.
  EXPECT_EQ(voice->Lock(6, 4), nullptr) << "past the end";
}

TEST(MixerTest, RefusesWhatNoDeviceWouldPlay) {
  CMixer mixer;
  struct SCase {
    SSoundFormat format;
    std::uint64_t bytes;
    bool accepted;
  };
  // The cases bracket the limits. Rates of 100 and 200000 are accepted, and 99 and 200001 are
  // refused. One or two channels and 8 or 16 bits are accepted. A byte count must fill whole
  // frames (3 is refused for 4-byte frames) and stay below 0x10000000.
  for (const SCase& c :
       {SCase{{44100, 2, 16}, 4, true}, SCase{{100, 1, 8}, 0x0FFFFFF, true}, SCase{{200000, 2, 16}, 4096, true},
        SCase{{44100, 2, 24}, 4096, false}, SCase{{44100, 3, 16}, 4096, false}, SCase{{44100, 0, 16}, 4096, false},
        SCase{{99, 1, 16}, 4096, false}, SCase{{200001, 1, 16}, 4096, false}, SCase{{44100, 2, 16}, 3, false},
        SCase{{44100, 2, 16}, 0x10000000, false}}) {
    EXPECT_EQ(mixer.CreateBuffer(c.format, c.bytes) != nullptr, c.accepted)
        << c.format.rate << " Hz, " << c.format.channels << " ch, " << c.format.bits << " bits, " << c.bytes;
  }
}

TEST(MixerTest, PushedVoicePlaysInOrderThenSilenceAndCountsOnlyPushedFrames) {
  CMixer mixer;
  // The queue holds at most 1500 frames, and the voice is created stopped.
  auto voice = mixer.CreatePushedVoice(1500);
  std::vector<std::int16_t> pcm(2 * 2000);
  // Left samples count up and right samples count down, so a swapped channel or a reordered frame
  // cannot match.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i % 2 ? -int(i) : int(i));
  EXPECT_EQ(voice->Push(pcm.data(), 2000), 1500u) << "the queue holds its capacity, no more";
  EXPECT_EQ(Render(mixer, 100), std::vector<std::int16_t>(200, 0)) << "created stopped";
  EXPECT_EQ(voice->Played(), 0u);
  voice->Play();
  // This plays 1000 of the 1500 queued frames and leaves 500.
  auto out = Render(mixer, 1000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin()));
  // The rest after the ring wrapped, then silence on the underrun, which the clock does not count.
  EXPECT_EQ(voice->Push(pcm.data() + 3000, 500), 500u);
  out = Render(mixer, 1200);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, pcm.begin() + 2000));
  EXPECT_TRUE(std::equal(out.begin() + 1000, out.begin() + 2000, pcm.begin() + 3000));
  EXPECT_TRUE(std::all_of(out.begin() + 2000, out.end(), [](std::int16_t v) { return v == 0; }));
  // 1500 + 500 frames were played; the 200 silent underrun frames are not counted.
  EXPECT_EQ(voice->Played(), 2000u);
  EXPECT_EQ(voice->Queued(), 0u);
  // Silent volume mixes zeros but still plays (and counts) the queue.
  voice->SetVolume(kSilentMillibels);
  Render(mixer, 1);  // the ramp down
  voice->Push(pcm.data(), 100);
  out = Render(mixer, 100);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; }));
  // The 100 silent frames still count: 2000 + 100.
  EXPECT_EQ(voice->Played(), 2100u);
}

TEST(ClockedMixerOutputTest, WritesExactly44100FramesPerSecondOfClock) {
  const std::string path = std::string(KAVELIN_BINARY_DIR) + "/media_clocked_output.wav";
  CMixer mixer;
  auto voice = StaticVoice(mixer, {44100, 2, 16}, Pcm16({100, -100}));
  ASSERT_TRUE(voice);
  voice->Play(true);
  {
    auto writer = std::make_unique<CWaveWriter>();
    ASSERT_FALSE(writer->Open(path));
    CClockedMixerOutput output(mixer, std::move(writer));
    // Sixty frames of a fixed-step run: frame n at 1 + floor(n × 1000 / 60).
    for (std::uint32_t n = 0; n <= 60; ++n) output.Advance(1 + n * 1000 / 60);
    EXPECT_EQ(output.frames(), 44100u);
    EXPECT_FALSE(output.Finish());
  }
  auto file = std::make_shared<CFile>();
  ASSERT_FALSE(file->Open(path));
  CWave wave;
  ASSERT_FALSE(wave.open(file));
  EXPECT_EQ(wave.sampleRate(), 44100u);
  EXPECT_EQ(wave.channels(), 2);
  EXPECT_EQ(wave.bitsPerSample(), 16);
  // 16-bit stereo is 4 bytes a frame.
  EXPECT_EQ(wave.dataBytes(), 44100u * 4);
  const auto samples = test::Samples16(test::ReadToEnd(wave, 65536));
  // The one-frame loop puts 100 on the left of every frame, so there are 44100 of them.
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 100), 44100);
  // soxi -s prints the count of samples per channel.
  EXPECT_EQ(RunTool("soxi -s " + path), "44100\n") << "sox reads the file too";
}

}  // namespace
}  // namespace kavelin
