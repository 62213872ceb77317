// The audio device through SDL's dummy driver (a thread that asks for periods in real time), and
// the missing device every headless machine without a sound card has.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio_device.h"

namespace kavelin {
namespace {

TEST(AudioDevice, TheDeviceThreadAsksForStereoPeriodsUntilClosed) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::atomic<int> calls{0};
  std::atomic<std::size_t> frames{0};
  auto device = OpenAudioDevice([&](std::int16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < 2 * n; ++i) out[i] = 0;
    frames = n;
    ++calls;
  });
  ASSERT_TRUE(device);
  for (int i = 0; i < 200 && calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(calls.load(), 2);
  EXPECT_EQ(frames.load(), 512u);
  device.reset();
  const int after_close = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), after_close) << "no render after the device is closed";
}

TEST(AudioDevice, NoDeviceIsNull) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(OpenAudioDevice([](std::int16_t*, std::size_t) {}));
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace kavelin
