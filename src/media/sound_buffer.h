// One voice of the mixer as a player sees it: a block of PCM in its own format that plays once or
// round and round, with volume and pan in hundredths of a decibel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavelin {

struct SSoundFormat {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;

  std::uint32_t BlockAlign() const { return bits / 8u * channels; }
  std::uint32_t BytesPerSecond() const { return BlockAlign() * rate; }
};

inline constexpr std::int32_t kSilentMillibels = -10000;

class ISoundBuffer {
 public:
  virtual ~ISoundBuffer() = default;
  virtual std::uint32_t Size() const = 0;
  // Memory for `bytes` at `offset` that Unlock copies into the buffer, so a block is never read
  // by the mixer while it is half written. Null when the range lies outside the buffer.
  virtual std::uint8_t* Lock(std::uint32_t offset, std::uint32_t bytes) = 0;
  virtual void Unlock() = 0;
  // Plays from the current position, to the end or round and round. On a playing buffer it only
  // changes the looping. true = failure.
  virtual bool Play(bool looping) = 0;
  // Stops where it is; the position is kept.
  virtual void Stop() = 0;
  // False once stopped or, without looping, once the end has been played.
  virtual bool IsPlaying() const = 0;
  // The byte offset the mixer reads next.
  virtual std::uint32_t GetCurrentPosition() const = 0;
  virtual void SetCurrentPosition(std::uint32_t offset) = 0;
  // 0 is full volume, -10000 silence.
  virtual void SetVolume(std::int32_t millibels) = 0;
  // Negative values attenuate the right channel, positive ones the left; ±10000 silences it.
  virtual void SetPan(std::int32_t millibels) = 0;
  // Position notifications: the mixer notes each time its cursor reaches one of these byte offsets
  // (offset 0 when it wraps round to the start). At most kMaxNotifications; true = refused.
  static constexpr std::size_t kMaxNotifications = 8;
  virtual bool SetNotificationPositions(const std::vector<std::uint32_t>& offsets) = 0;
  // Bit i set: the i-th offset was reached since the last call. The bits are cleared.
  virtual std::uint32_t TakeNotifications() = 0;
};

}  // namespace kavelin
