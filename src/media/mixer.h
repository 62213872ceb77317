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

// A voice fed as it goes (a video's sound): 44100 Hz stereo 16-bit frames pushed by a decoder and
// played in order as they arrive, silence while it runs dry. Push and the queries are safe from
// any thread.
class IPushedVoice {
 public:
  virtual ~IPushedVoice() = default;
  // Appends up to `frames` interleaved stereo frames; returns how many fitted.
  virtual std::size_t Push(const std::int16_t* samples, std::size_t frames) = 0;
  // Frames pushed and not mixed yet.
  virtual std::size_t Queued() const = 0;
  // Frames of pushed sound mixed so far (the silence of an underrun not counted): the clock of
  // whatever the sound belongs to.
  virtual std::uint64_t Played() const = 0;
  // A voice is created stopped; a stopped voice keeps its queue and its place.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // 0 is full volume, -10000 silence.
  virtual void SetVolume(std::int32_t millibels) = 0;
};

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
  // A new, stopped pushed voice holding at most `capacity` frames (at least one block).
  std::unique_ptr<IPushedVoice> CreatePushedVoice(std::size_t capacity);
  // Mixes the next `frames` stereo frames into out (interleaved). Safe from any thread; allocates
  // nothing once the voices exist.
  void Render(std::int16_t* out, std::size_t frames);

  // The silent voice kept playing for the engine's whole run. Dropped first when the mixer goes.
  const std::shared_ptr<ISoundPlayer>& keep_alive() const { return keep_alive_; }
  void set_keep_alive(std::shared_ptr<ISoundPlayer> player) { keep_alive_ = std::move(player); }

 private:
  class CSource;
  class CVoice;
  class CPushed;
  friend class CVoice;
  friend class CPushed;

  void MixBlock(std::int16_t* out, std::size_t frames);

  std::mutex mutex_;                // guards the voice list and every voice's play state
  std::vector<CSource*> voices_;    // not owned: each voice removes itself when destroyed
  std::vector<float> accumulator_;  // kBlockFrames stereo frames
  std::vector<float> scratch_;      // one voice's converted block
  std::shared_ptr<ISoundPlayer> keep_alive_;
};

}  // namespace kavelin
