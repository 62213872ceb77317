// The mixer's two threads: a device thread renders without pause while the main thread makes,
// refills, plays, stops and destroys players, as the frame step does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media/mixer.h"
#include "media/sound_player.h"

namespace kavelin {
namespace {

// A generated source of 40000 bytes of 16-bit stereo whose byte values follow the read position,
// so players can refill from it without any file.
class CToneSound final : public ISound {
 public:
  explicit CToneSound(std::uint32_t rate) : rate_(rate) {}
  bool open(CFilePtr) override { return false; }
  int read(void* buffer, int bytes) override {
    // Reads are clipped to what is left and rounded down to a whole 4-byte frame: a request of
    // 4099 gives 4096, and at position 40000 the result is 0, the end.
    const int n = std::min(bytes, static_cast<int>(dataBytes() - position_)) & ~3;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((position_ + i) * 7);
    position_ += static_cast<std::uint32_t>(n);
    return n;
  }
  void rewind() override { position_ = 0; }
  std::uint32_t sampleRate() const override { return rate_; }
  int bitsPerSample() const override { return 16; }
  int channels() const override { return 2; }
  std::uint64_t dataBytes() const override { return 40000; }
  std::uint64_t extraBytes() const override { return 0; }

 private:
  std::uint32_t rate_;
  std::uint32_t position_ = 0;
};

TEST(MixerStress, PlayersComeAndGoWhileTheDeviceThreadRenders) {
  CMixer mixer;
  std::atomic<bool> running{true};
  std::atomic<long> blocks{0};
  // Renders 512-frame blocks with no pause until running clears, so every main-thread call below
  // may overlap a Render.
  std::thread device([&] {
    std::int16_t out[2 * 512];
    while (running) {
      mixer.Render(out, 512);
      ++blocks;
    }
  });
  const std::uint32_t rates[] = {44100, 22050, 48000, 8000};
  std::vector<std::unique_ptr<CSoundPlayer>> players;
  for (int round = 0; round < 400; ++round) {
    auto player = std::make_unique<CSoundPlayer>(mixer, nullptr);
    // Buffer lengths cycle through -1 (in the player tests, a static buffer that holds the whole
    // sound) and two short rings.
    const int buffer = round % 3 == 0 ? -1 : round % 3 == 1 ? 5 : 20;
    ASSERT_FALSE(player->open(std::make_shared<CToneSound>(rates[round % 4]), buffer));
    ASSERT_FALSE(player->play(round % 2 == 0));
    player->setVolume(round % 1000);
    player->setPan(round % 2000 - 1000);
    players.push_back(std::move(player));
    for (auto& p : players) p->update();
    // Past 12 players, each round stops one player and destroys one that may be another, so
    // players that are still playing are also destroyed mid-render.
    if (players.size() > 12) {
      players[round % players.size()]->stop();
      players.erase(players.begin() + static_cast<long>((round * 7) % players.size()));
    }
  }
  // Players are destroyed before the device thread stops, so their teardown also races Render.
  players.clear();
  running = false;
  device.join();
  EXPECT_GT(blocks.load(), 0);
}

}  // namespace
}  // namespace kavelin
