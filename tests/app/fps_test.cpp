#include "app/fps.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

// A clock that records each sleep.
class CRecordingClock final : public IClock {
 public:
  std::uint32_t now = 1000;
  std::vector<std::uint32_t> sleeps;
  std::uint32_t Now() override { return now; }
  void Sleep(std::uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
};

TEST(Fps, HoldsSixtyFramesPerSecond) {
  CRecordingClock clock;
  CFps fps(clock, 60);
  fps.Wait();  // starts the schedule
  EXPECT_TRUE(clock.sleeps.empty());
  const std::uint32_t start = clock.now;
  for (int frame = 0; frame < 60; ++frame) {
    clock.now += 2;  // the frame's own work
    fps.Wait();
    EXPECT_FALSE(fps.skip_draw());
  }
  // 60 frames of 16.667 ms: one second, give or take the carried fraction.
  EXPECT_NEAR(static_cast<double>(clock.now - start), 1000.0, 1.0);
  EXPECT_EQ(fps.last_measurement(), clock.now);
}

TEST(Fps, LateFramesSkipDrawingAndLatenessAccumulates) {
  CRecordingClock clock;
  CFps fps(clock, 60);
  fps.Wait();
  clock.now += 20;  // late by 3.33 ms
  fps.Wait();
  EXPECT_TRUE(fps.skip_draw());
  EXPECT_NEAR(fps.slack(), 16.667f, 0.01f);
  clock.now += 10;  // 30 ms since base, 33.3 due: back on time
  fps.Wait();
  EXPECT_FALSE(fps.skip_draw());
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 3u);
}

TEST(Fps, StallRestartsTheScheduleWithoutCatchUp) {
  CRecordingClock clock;
  CFps fps(clock, 60);
  fps.Wait();
  clock.now += 1500;
  fps.Wait();
  EXPECT_FALSE(fps.skip_draw());
  EXPECT_TRUE(clock.sleeps.empty());
  // The next frames are paced normally from the stall, none of them late.
  int drawn = 0;
  for (int frame = 0; frame < 60; ++frame) {
    clock.now += 1;
    fps.Wait();
    drawn += fps.skip_draw() ? 0 : 1;
  }
  EXPECT_EQ(drawn, 60);
  EXPECT_EQ(clock.sleeps.size(), 60u);
}

TEST(Fps, PacingOffRunsWithoutSleepingAndRateZeroMeansSixty) {
  CRecordingClock clock;
  CFps fps(clock, 0);
  fps.set_pacing_off(true);
  for (int i = 0; i < 10; ++i) fps.Wait();
  EXPECT_TRUE(clock.sleeps.empty());
  fps.set_pacing_off(false);
  fps.Wait();
  fps.Wait();
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], 16u);
  fps.SetFps(30);
  fps.Wait();
  fps.Wait();
  EXPECT_EQ(clock.sleeps.back(), 33u);
}

}  // namespace
}  // namespace kavelin
