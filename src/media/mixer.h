// The software mixer every sound buffer plays through: 44100 Hz stereo 16-bit out, any number of
// voices in, each converted, resampled, scaled and panned, summed wide and clipped once. An audio
// device pulls from Render on its own thread; headless runs and tests call it themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/sound_buffer.h"

namespace kavelin {

class ISoundPlayer;

class CMixer {
 public:
  static constexpr std::uint32_t kRate = 44100;
  static constexpr int kChannels = 2;
  // The largest block mixed in one pass; Render splits longer requests.
  static constexpr std::size_t kBlockFrames = 1024;

  CMixer();
  ~CMixer();
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  // A new, stopped voice of `bytes` bytes, filled with zero bytes. Null for a format or size the
  // mixer refuses: 8 or 16 bits, 1 or 2 channels, 100 to 200000 Hz, 4 to 0x0FFFFFFF bytes.
  std::unique_ptr<ISoundBuffer> CreateBuffer(const SSoundFormat& format, std::uint64_t bytes);
  // Mixes the next `frames` stereo frames into out (interleaved). Safe from any thread; allocates
  // nothing once the voices exist.
  void Render(std::int16_t* out, std::size_t frames);

  // The silent voice kept playing for the engine's whole run. Dropped first when the mixer goes.
  const std::shared_ptr<ISoundPlayer>& keep_alive() const { return keep_alive_; }
  void set_keep_alive(std::shared_ptr<ISoundPlayer> player) { keep_alive_ = std::move(player); }

 private:
  class CVoice;
  friend class CVoice;

  void MixBlock(std::int16_t* out, std::size_t frames);

  std::mutex mutex_;                // guards the voice list and every voice's play state
  std::vector<CVoice*> voices_;     // not owned: each voice removes itself when destroyed
  std::vector<float> accumulator_;  // kBlockFrames stereo frames
  std::vector<float> scratch_;      // one voice's converted block
  std::shared_ptr<ISoundPlayer> keep_alive_;
};

}  // namespace kavelin
