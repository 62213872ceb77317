// A player streams one source into one mixer voice: a ring of two halves refilled once a frame, or
// one static buffer holding the whole sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/sound.h"
#include "media/sound_buffer.h"

namespace kavelin {

class CMixer;

using SoundCallback = std::function<void()>;
// The engine's millisecond clock (never 0).
using SoundClock = std::function<std::uint32_t()>;

class ISoundPlayer {
 public:
  // Closes the player, dropping the source and the callback.
  virtual ~ISoundPlayer() = default;
  // bufferMsec: milliseconds per half of the ring; below 1 two seconds; exactly -1 one static buffer
  // holding the whole sound and its companion. true = failure.
  virtual bool open(ISoundPtr source, int bufferMsec) = 0;
  virtual void close() = 0;
  // The refill, once a frame. A sound that ends by itself calls the finish callback from here.
  virtual void update() = 0;
  // true = failure. On a playing player it changes nothing and succeeds.
  virtual bool play(bool loop) = 0;
  // Never calls the finish callback.
  virtual void stop() = 0;
  // 0 stopped, 1 playing once, 2 playing looped.
  virtual int state() const = 0;
  // The engine clock when play last succeeded; 0 after stop.
  virtual std::uint32_t startTime() const = 0;
  virtual int volume() const = 0;
  virtual int pan() const = 0;
  virtual SoundCallback finishCallback() const = 0;
  // 0 to 1000.
  virtual void setVolume(int volume) = 0;
  // -1000 (left) to 1000 (right).
  virtual void setPan(int pan) = 0;
  virtual void setFinishCallback(SoundCallback callback) = 0;
  virtual void clearFinishCallback() = 0;
  // The whole sound with its companion in milliseconds; 0 when not open.
  virtual std::uint32_t lengthMs() const = 0;
};

using ISoundPlayerPtr = std::shared_ptr<ISoundPlayer>;

class ISoundPlayerFactory {
 public:
  virtual ~ISoundPlayerFactory() = default;
  virtual ISoundPlayerPtr create() = 0;
};

// Volume 0..1000 as attenuation: 0 at 1000 and above, -10000 at 0 and below,
// else floor(2000 × log10(v / 1000) + 0.5).
std::int32_t VolumeToMillibels(int volume);
// Pan -1000..1000: negative values attenuate the right channel, positive ones the left.
std::int32_t PanToMillibels(int pan);

class CSoundPlayer final : public ISoundPlayer {
 public:
  // An endless silent source: 44100 Hz, 16 bits, stereo.
  class CSilence final : public ISound {
   public:
    bool open(CFilePtr) override { return true; }
    int read(void* buffer, int bytes) override;
    void rewind() override {}
    std::uint32_t sampleRate() const override { return 44100; }
    int bitsPerSample() const override { return 16; }
    int channels() const override { return 2; }
    std::uint64_t dataBytes() const override { return 176400; }
    std::uint64_t extraBytes() const override { return 0; }
  };

  // The mixer outlives every player it serves.
  CSoundPlayer(CMixer& mixer, SoundClock clock) : mixer_(mixer), clock_(std::move(clock)) {}
  ~CSoundPlayer() override;

  bool open(ISoundPtr source, int bufferMsec) override;
  void close() override;
  void update() override;
  bool play(bool loop) override;
  void stop() override;
  int state() const override { return state_; }
  std::uint32_t startTime() const override { return start_time_; }
  int volume() const override { return volume_; }
  int pan() const override { return pan_; }
  SoundCallback finishCallback() const override { return finish_callback_; }
  void setVolume(int volume) override;
  void setPan(int pan) override;
  void setFinishCallback(SoundCallback callback) override { finish_callback_ = std::move(callback); }
  void clearFinishCallback() override { finish_callback_ = nullptr; }
  std::uint32_t lengthMs() const override;

  // The bytes of one half of the ring (the whole buffer when static).
  std::uint32_t halfBytes() const { return half_bytes_; }

 private:
  // Fills bytes with the format's silence.
  void Silence(std::uint8_t* bytes, std::uint32_t count) const;
  // Stops, then calls the finish callback. The callback may destroy this player: it runs last.
  void Finish();

  CMixer& mixer_;
  SoundClock clock_;
  std::unique_ptr<ISoundBuffer> buffer_;
  SSoundFormat format_;
  std::uint32_t half_bytes_ = 0;
  int state_ = 0;
  std::uint32_t start_time_ = 0;
  int volume_ = 1000;
  int pan_ = 0;
  SoundCallback finish_callback_;
  ISoundPtr source_;
  bool is_static_ = false;
  bool next_half_ = false;  // which half the next refill writes: false the first, true the second
  int end_countdown_ = 0;   // refills left before a finished stream stops; 0 = not counting
  // A stream's position notifications not acted on yet: the cursor wrapped to the start (the
  // second half has played), and the cursor reached the second half (the first half has played).
  static constexpr std::uint32_t kSecondHalfFree = 1, kFirstHalfFree = 2;
  std::uint32_t free_halves_ = 0;
};

class CSoundPlayerFactory final : public ISoundPlayerFactory {
 public:
  CSoundPlayerFactory(CMixer& mixer, SoundClock clock) : mixer_(mixer), clock_(std::move(clock)) {}
  ISoundPlayerPtr create() override { return std::make_shared<CSoundPlayer>(mixer_, clock_); }

 private:
  CMixer& mixer_;
  SoundClock clock_;
};

}  // namespace kavelin
