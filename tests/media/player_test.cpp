// Players on the memory mixer: ring refills, ends and their callbacks, loops, static buffers and
// source errors; then the manager: volumes, gain slots, fades, mute, sweeps and callbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "../files/temp_folder.h"
#include "media/mixer.h"
#include "media/sound_system.h"
#include "media_test_support.h"

namespace kavelin {
namespace {

// 16-bit mono 44100 Hz: sample i is i + 1 (never 0, so silence is easy to tell).
class CCountingSound : public ISound {
 public:
  CCountingSound(int frames, int bits = 16) : frames_(frames), bits_(bits) {}
  bool open(CFilePtr) override { return false; }
  int read(void* buffer, int bytes) override {
    if (fail_after_ >= 0 && reads_++ >= fail_after_) return result_after_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const int block = bits_ / 8;
    int n = 0;
    for (; n + block <= bytes && position_ < frames_; n += block, ++position_) {
      const int v = position_ + 1;
      if (bits_ == 16) {
        out[n] = static_cast<std::uint8_t>(v);
        out[n + 1] = static_cast<std::uint8_t>(v >> 8);
      } else {
        out[n] = static_cast<std::uint8_t>(128 + v % 100 + 1);
      }
    }
    return n;
  }
  void rewind() override { position_ = 0; }
  std::uint32_t sampleRate() const override { return 44100; }
  int bitsPerSample() const override { return bits_; }
  int channels() const override { return 1; }
  std::uint64_t dataBytes() const override { return std::uint64_t(frames_) * (bits_ / 8); }
  std::uint64_t extraBytes() const override { return 0; }

  // From the nth read on, every read returns `result`.
  void FailAfter(int reads, int result) {
    fail_after_ = reads;
    result_after_ = result;
  }

 private:
  int frames_, bits_, position_ = 0;
  int fail_after_ = -1, result_after_ = 0, reads_ = 0;
};

struct SRun {
  std::vector<std::int16_t> left;  // the left channel of everything rendered
  int finished_at = -1;            // the step in which the finish callback ran
  int callbacks = 0;
};

// Renders `frames` per step and refills after each, like the engine's frame step.
SRun Drive(CMixer& mixer, ISoundPlayer& player, int steps, std::size_t frames) {
  SRun run;
  int step = 0;
  player.setFinishCallback([&run, &step] {
    run.finished_at = step;
    ++run.callbacks;
  });
  std::vector<std::int16_t> out(2 * frames);
  for (; step < steps; ++step) {
    mixer.Render(out.data(), frames);
    for (std::size_t i = 0; i < frames; ++i) run.left.push_back(out[2 * i]);
    player.update();
  }
  player.clearFinishCallback();
  return run;
}

TEST(SoundPlayerTest, VolumeAndPanBecomeHundredthsOfADecibel) {
  for (auto [volume, mb] : {std::pair{1000, 0},
                            {2000, 0},
                            {999, -1},
                            {750, -250},
                            {500, -602},
                            {250, -1204},
                            {100, -2000},
                            {10, -4000},
                            {1, -6000},
                            {0, -10000},
                            {-5, -10000}}) {
    EXPECT_EQ(VolumeToMillibels(volume), mb) << volume;
  }
  for (auto [pan, mb] : {std::pair{-1000, -10000},
                         {-2000, -10000},
                         {-500, -602},
                         {-1, -1},
                         {0, 0},
                         {1, 1},
                         {500, 602},
                         {999, 6000},
                         {1000, 10000},
                         {5000, 10000}}) {
    EXPECT_EQ(PanToMillibels(pan), mb) << pan;
  }
}

TEST(SoundPlayerTest, HalvesAreWholeFramesComputedWide) {
  CMixer mixer;
  struct SCase {
    int buffer;
    std::uint32_t half;
  };
  // 176400 bytes a second: 333 ms is 58741.2 bytes, cut to a whole frame; 30000 ms must not wrap.
  for (const SCase& c :
       {SCase{333, 58740}, SCase{0, 352800}, SCase{-5, 352800}, SCase{1, 176}, SCase{30000, 5292000}}) {
    CSoundPlayer player(mixer, nullptr);
    ASSERT_FALSE(player.open(std::make_shared<CSoundPlayer::CSilence>(), c.buffer)) << c.buffer;
    EXPECT_EQ(player.halfBytes(), c.half) << c.buffer;
  }
  CSoundPlayer player(mixer, nullptr);
  ASSERT_FALSE(player.open(std::make_shared<CCountingSound>(10, 8), 1));
  EXPECT_EQ(player.halfBytes(), 44u);
  ASSERT_FALSE(player.open(std::make_shared<CCountingSound>(1, 16), 0)) << "whole sound shorter than one block";
  // The first open made the keep-alive voice, which plays silence for good.
  ASSERT_TRUE(mixer.keep_alive());
  EXPECT_EQ(mixer.keep_alive()->state(), 2);
}

// A stream of 1000 frames in 441-frame halves, 300 frames a frame step: the data plays once in
// full, then silence; the callback fires at the second refill after the one that met the end.
TEST(SoundPlayerTest, AStreamEndsWithSilenceAndOneCallbackTwoRefillsLater) {
  for (int bits : {16, 8}) {
    SCOPED_TRACE(bits);
    CMixer mixer;
    CSoundPlayer player(mixer, [] { return 42u; });
    auto sound = std::make_shared<CCountingSound>(1000, bits);
    ASSERT_FALSE(player.open(sound, 10));
    ASSERT_FALSE(player.play(false));
    EXPECT_EQ(player.state(), 1);
    EXPECT_EQ(player.startTime(), 42u);
    EXPECT_FALSE(player.play(true)) << "already playing";
    EXPECT_EQ(player.state(), 1) << "and looping does not change";
    const SRun run = Drive(mixer, player, 12, 300);
    for (int i = 0; i < 1000; ++i) {
      const int expected = bits == 16 ? i + 1 : (i + 1) % 100 + 1;
      ASSERT_EQ(run.left[i], bits == 16 ? expected : expected * 256) << i;
    }
    // Refills at steps 1 (cursor 300, fills the second half), 2 (600, first: frames 882..999, end met),
    // 4 (1200 = 318, second: silence, countdown 1), 5 (1500 = 618, first: countdown 0, stop).
    EXPECT_EQ(run.finished_at, 4);
    EXPECT_EQ(run.callbacks, 1);
    EXPECT_EQ(player.state(), 0);
    EXPECT_EQ(player.startTime(), 0u);
    for (std::size_t i = 1000; i < run.left.size(); ++i) ASSERT_EQ(run.left[i], 0) << i;
  }
}

TEST(SoundPlayerTest, AShortSoundIsPaddedAtPlayAndEndsTheSameWay) {
  CMixer mixer;
  CSoundPlayer player(mixer, nullptr);
  ASSERT_FALSE(player.open(std::make_shared<CCountingSound>(100), 10));
  ASSERT_FALSE(player.play(false));
  const SRun run = Drive(mixer, player, 8, 300);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(run.left[i], i + 1);
  for (std::size_t i = 100; i < run.left.size(); ++i) ASSERT_EQ(run.left[i], 0) << i;
  // Play set the countdown; refills at steps 0 (second half) and 1 (first half, the cursor past it).
  EXPECT_EQ(run.finished_at, 1);
}

TEST(SoundPlayerTest, ALoopedStreamWrapsWithoutAGapAndNeverFinishes) {
  CMixer mixer;
  CSoundPlayer player(mixer, nullptr);
  ASSERT_FALSE(player.open(std::make_shared<CCountingSound>(1000), 10));
  ASSERT_FALSE(player.play(true));
  const SRun run = Drive(mixer, player, 20, 300);
  for (std::size_t i = 0; i < run.left.size(); ++i) ASSERT_EQ(run.left[i], static_cast<int>(i % 1000) + 1) << i;
  EXPECT_EQ(run.finished_at, -1);
  EXPECT_EQ(player.state(), 2);
}

TEST(SoundPlayerTest, StaticBufferHoldsTheWholeSound) {
  for (bool loop : {false, true}) {
    CMixer mixer;
    CSoundPlayer player(mixer, nullptr);
    ASSERT_FALSE(player.open(std::make_shared<CCountingSound>(1000), -1));
    EXPECT_EQ(player.halfBytes(), 2000u);
    EXPECT_EQ(player.lengthMs(), 22u);
    ASSERT_FALSE(player.play(loop));
    const SRun run = Drive(mixer, player, 6, 300);
    for (std::size_t i = 0; i < run.left.size(); ++i) {
      ASSERT_EQ(run.left[i], loop || i < 1000 ? static_cast<int>(i % 1000) + 1 : 0) << i;
    }
    EXPECT_EQ(run.finished_at, loop ? -1 : 3);
    EXPECT_EQ(player.state(), loop ? 2 : 0);
  }
}

TEST(SoundPlayerTest, SourceErrorsStopWithoutACallbackAndNoDataRepeatsTheHalf) {
  CMixer mixer;
  {
    CSoundPlayer player(mixer, nullptr);
    auto sound = std::make_shared<CCountingSound>(100000);
    sound->FailAfter(2, -1);  // the play fill and the first refill work
    ASSERT_FALSE(player.open(sound, 10));
    ASSERT_FALSE(player.play(true));
    const SRun run = Drive(mixer, player, 6, 300);
    EXPECT_EQ(player.state(), 0) << "a broken source must not leave a silent sound playing for ever";
    EXPECT_EQ(run.finished_at, -1);
  }
  {
    CSoundPlayer player(mixer, nullptr);
    auto sound = std::make_shared<CCountingSound>(100000);
    sound->FailAfter(2, -2);
    ASSERT_FALSE(player.open(sound, 10));
    ASSERT_FALSE(player.play(false));
    const SRun run = Drive(mixer, player, 6, 300);
    EXPECT_EQ(player.state(), 1);
    // The first half keeps frames 1..441 and plays them again.
    EXPECT_EQ(run.left[882], 1);
  }
  {
    CSoundPlayer player(mixer, nullptr);
    auto sound = std::make_shared<CCountingSound>(100);
    sound->FailAfter(0, 0);
    ASSERT_FALSE(player.open(sound, 10));
    EXPECT_TRUE(player.play(false)) << "nothing to play";
    EXPECT_TRUE(player.play(false)) << "the failed play closed the player";
  }
}

TEST(SoundPlayerTest, RefusesFormatsTheMixerCannotPlay) {
  CMixer mixer;
  CSoundPlayer player(mixer, nullptr);
  EXPECT_TRUE(player.open(nullptr, 0));
  struct CBadRate : CCountingSound {
    CBadRate() : CCountingSound(100) {}
    std::uint32_t sampleRate() const override { return 99; }
  };
  EXPECT_TRUE(player.open(std::make_shared<CBadRate>(), 0));
  EXPECT_TRUE(player.play(false));
}

// ---- the manager, through the whole sound system writing its mix to a file ----

class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One second of a constant 10000 on both channels, and a short one.
    WriteConstant("tone.wav", 10000, 44100);
    WriteConstant("blip.wav", 8000, 4410);
  }
  void WriteConstant(const std::string& name, std::int16_t value, std::size_t frames) {
    CWaveWriter writer;
    ASSERT_FALSE(writer.Open((folder_.path() / name).string()));
    const std::vector<std::int16_t> samples(2 * frames, value);
    ASSERT_FALSE(writer.Write(samples.data(), frames));
    ASSERT_FALSE(writer.Close());
  }
  // Steps of 10 ms; returns the left channel mixed during them.
  std::vector<std::int16_t> Run(int steps) {
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> out(2 * 441);
    for (int i = 0; i < steps; ++i) {
      now_ += 10;
      system_.fades().update(now_);
      system_.mixer().Render(out.data(), 441);
      for (std::size_t f = 0; f < 441; ++f) left.push_back(out[2 * f]);
      system_.bgm().update();
      system_.se().update();
    }
    return left;
  }

  test::CTempFolder folder_;
  CSoundSystem system_{std::make_shared<CFileFactory>()};
  std::uint32_t now_ = 1;
};

TEST_F(SoundManagerTest, HandlesAndUnknownHandles) {
  CSoundManager& se = system_.se();
  EXPECT_EQ(se.create("missing", 0), 0);
  const int a = se.create("tone", 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(se.state(a), 0);
  EXPECT_EQ(se.gain(a), 1000);
  EXPECT_EQ(se.length(a), 1000u);
  const int b = se.create("tone.wav", -1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(se.gain(a), -1) << "never played, so swept by the next create";
  EXPECT_EQ(se.gain(99), -1);
  EXPECT_EQ(se.state(99), 0);
  EXPECT_EQ(se.pan(99), 0);
  EXPECT_TRUE(se.play(99, 0, false));
  se.stop(99, 100);
  se.setGain(99, 0, 10, 0);
  const int c = se.create("tone", 0);
  ASSERT_FALSE(se.play(c, 0, true));
  EXPECT_EQ(se.state(c), 2);
  // Stopped sounds go at the next create of any manager; playing ones stay.
  EXPECT_EQ(system_.bgm().create("blip", 0), 1);
  EXPECT_EQ(se.state(c), 2);
  EXPECT_EQ(se.gain(b), -1) << "swept";
  se.stop(c, 0);
  EXPECT_EQ(se.gain(c), -1) << "stop without a fade removes at once";
}

TEST_F(SoundManagerTest, VolumeIsMasterTimesEverySlot) {
  CSoundManager& se = system_.se();
  const int h = se.create("tone", 0);
  se.setMasterVolume(500);
  se.setGain(h, CSoundManager::kTagSlot, 500, 0);
  EXPECT_EQ(se.gain(h), 500);
  ASSERT_FALSE(se.play(h, 0, true));
  // 250 → -1204 mB → 10000 × 10^(-0.602) = 2500.
  EXPECT_NEAR(Run(1)[100], 2500, 1);
  se.setPan(h, 500, 0);
  EXPECT_EQ(se.pan(h), 500);
  EXPECT_NEAR(Run(2).back(), 1250, 1);
  // Muted: changes are kept, not heard, and all applied on unmute.
  se.mute(true);
  se.setMasterVolume(1000);
  se.setGain(h, CSoundManager::kTagSlot, 1000, 0);
  EXPECT_EQ(Run(2).back(), 0);
  const int late = se.create("tone", 0);
  ASSERT_FALSE(se.play(late, 0, true));
  EXPECT_EQ(Run(2).back(), 0) << "a sound started while muted stays silent";
  se.mute(false);
  EXPECT_NEAR(Run(2).back(), 5000 + 10000, 2);
}

TEST_F(SoundManagerTest, FadesInAndOutOnTheClockAndFadeOutStopsWithoutCallback) {
  CSoundManager& bgm = system_.bgm();
  const int h = bgm.create("tone", 0);
  int callbacks = 0;
  bgm.setFinishCallback(h, [&] { ++callbacks; });
  ASSERT_FALSE(bgm.play(h, 200, true));
  // The fade starts at the first update; 10 ms steps along a 200 ms line, ramped between them.
  const auto in = Run(25);
  EXPECT_EQ(in[0], 0);
  EXPECT_NEAR(in[441 * 11 - 1], 10000 * 100 / 200, 10);
  EXPECT_NEAR(in[441 * 21 - 1], 10000, 1);
  // A fade-out from the middle of a fade-in starts where the envelope is.
  const int h2 = bgm.create("tone", 0);
  ASSERT_FALSE(bgm.play(h2, 400, true));
  bgm.setGain(h, 0, 0, 0);
  Run(11);  // h2's envelope is at 250
  bgm.stop(h2, 100);
  const auto out = Run(12);
  EXPECT_LT(out[0], 10000 * 260 / 1000);
  EXPECT_EQ(out.back(), 0);
  EXPECT_EQ(bgm.state(h2), 0);
  EXPECT_EQ(callbacks, 0);
  EXPECT_NEAR(bgm.gain(h2), 1000, 0) << "kept until the next create";
}

TEST_F(SoundManagerTest, FinishCallbacksMayCreateAndStopSounds) {
  CSoundManager& se = system_.se();
  const int blip = se.create("blip", 10);
  int next = 0;
  // The callback sweeps the finished sound out of the map the manager is walking.
  se.setFinishCallback(blip, [&] {
    next = se.create("blip", 10);
    se.play(next, 0, false);
  });
  ASSERT_FALSE(se.play(blip, 0, false));
  Run(40);
  EXPECT_NE(next, 0);
  EXPECT_EQ(se.gain(blip), -1);
  EXPECT_EQ(se.state(next), 0) << "the second one finished as well";
}

TEST_F(SoundManagerTest, PanSweepsAndResetStopsEverything) {
  CSoundManager& se = system_.se();
  const int h = se.create("tone", 0);
  ASSERT_FALSE(se.play(h, 0, true));
  se.setPan(h, 1000, 100);
  Run(6);
  EXPECT_EQ(se.pan(h), 500);
  Run(6);
  EXPECT_EQ(se.pan(h), 1000);
  EXPECT_EQ(Run(1).back(), 0) << "full right pan silences the left channel";
  system_.Reset();
  EXPECT_EQ(system_.se().state(h), 0);
  EXPECT_EQ(system_.fades().size(), 0u);
}

}  // namespace
}  // namespace kavelin
