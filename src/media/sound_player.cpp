// Streaming into a mixer voice. A stream's voice loops over its two halves while update refills
// the half the play cursor has left; a static voice holds the whole sound.
#include "media/sound_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/mixer.h"

namespace kavelin {

std::int32_t VolumeToMillibels(int volume) {
  if (volume >= 1000) return 0;
  if (volume <= 0) return kSilentMillibels;
  return static_cast<std::int32_t>(std::floor(2000.0 * std::log10(volume / 1000.0) + 0.5));
}

std::int32_t PanToMillibels(int pan) {
  if (pan >= 1000) return 10000;
  if (pan <= -1000) return -10000;
  if (pan == 0) return 0;
  if (pan < 0) return static_cast<std::int32_t>(std::floor(2000.0 * std::log10((pan + 1000) / 1000.0) + 0.5));
  return static_cast<std::int32_t>(std::floor(-2000.0 * std::log10((1000 - pan) / 1000.0) + 0.5));
}

int CSoundPlayer::CSilence::read(void* buffer, int bytes) {
  if (bytes <= 0) return 0;
  std::memset(buffer, 0, static_cast<std::size_t>(bytes));
  return bytes;
}

CSoundPlayer::~CSoundPlayer() { close(); }

bool CSoundPlayer::open(ISoundPtr source, int bufferMsec) {
  // One silent voice plays for as long as the mixer lives. It is stored before it opens, so that
  // its own open does not make another.
  if (!mixer_.keep_alive()) {
    auto keep_alive = std::make_shared<CSoundPlayer>(mixer_, clock_);
    mixer_.set_keep_alive(keep_alive);
    if (!keep_alive->open(std::make_shared<CSilence>(), 1)) keep_alive->play(true);
  }
  close();
  // Checked before narrowing to the format's 16-bit fields; the mixer refuses the rest.
  if (!source || source->channels() > 2 || source->bitsPerSample() > 16) return true;
  const SSoundFormat format{source->sampleRate(), static_cast<std::uint16_t>(source->channels()),
                            static_cast<std::uint16_t>(source->bitsPerSample())};
  const std::uint64_t block = format.BlockAlign();
  const std::uint64_t per_second = block * format.rate;
  if (block == 0) return true;
  std::uint64_t size;
  if (bufferMsec == -1) {
    size = source->dataBytes() + source->extraBytes();
  } else {
    // In 64 bits and in whole frames: buffer=333 must not split a frame between the halves.
    std::uint64_t half = bufferMsec < 1 ? 2 * per_second : per_second * static_cast<std::uint64_t>(bufferMsec) / 1000;
    half = std::max(block, half - half % block);
    if (half > 0x0FFFFFFF) return true;
    size = 2 * half;
  }
  buffer_ = mixer_.CreateBuffer(format, size);
  if (!buffer_) return true;
  // A ring refills the half the cursor has left: notified at the start (a wrap) and at the middle.
  if (bufferMsec != -1 && buffer_->SetNotificationPositions({0, static_cast<std::uint32_t>(size / 2)})) {
    buffer_.reset();
    return true;
  }
  format_ = format;
  is_static_ = bufferMsec == -1;
  half_bytes_ = is_static_ ? static_cast<std::uint32_t>(size) : static_cast<std::uint32_t>(size / 2);
  buffer_->SetVolume(VolumeToMillibels(volume_));
  buffer_->SetPan(PanToMillibels(pan_));
  source_ = std::move(source);
  return false;
}

void CSoundPlayer::close() {
  buffer_.reset();
  source_.reset();
  format_ = {};
  half_bytes_ = 0;
  state_ = 0;
  start_time_ = 0;
  is_static_ = false;
  next_half_ = false;
  end_countdown_ = 0;
  free_halves_ = 0;
}

void CSoundPlayer::Silence(std::uint8_t* bytes, std::uint32_t count) const {
  std::memset(bytes, format_.bits == 8 ? 0x80 : 0, count);
}

bool CSoundPlayer::play(bool loop) {
  if (!buffer_) return true;
  if (state_ != 0) return false;
  const std::uint32_t size = half_bytes_;
  std::uint8_t* area = buffer_->Lock(0, size);
  if (!area) {
    close();
    return true;
  }
  source_->rewind();
  int n = source_->read(area, static_cast<int>(size));
  bool failed = n <= 0;
  std::uint32_t filled = failed ? 0 : static_cast<std::uint32_t>(n);
  end_countdown_ = 0;
  while (!failed && filled < size) {
    if (!loop) {
      Silence(area + filled, size - filled);
      end_countdown_ = 2;
      break;
    }
    source_->rewind();
    n = source_->read(area + filled, static_cast<int>(size - filled));
    failed = n <= 0;
    if (!failed) filled += static_cast<std::uint32_t>(n);
  }
  buffer_->Unlock();
  // A stream's voice always loops: it is a ring.
  if (failed || buffer_->Play(loop || !is_static_)) {
    close();
    return true;
  }
  state_ = loop ? 2 : 1;
  start_time_ = clock_ ? clock_() : 0;
  next_half_ = true;
  // The second half holds nothing yet: it is free from the start.
  buffer_->TakeNotifications();
  free_halves_ = kSecondHalfFree;
  return false;
}

void CSoundPlayer::stop() {
  if (!buffer_ || state_ == 0) return;
  state_ = 0;
  start_time_ = 0;
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
}

void CSoundPlayer::Finish() {
  stop();
  const SoundCallback callback = finish_callback_;
  if (callback) callback();
}

void CSoundPlayer::update() {
  if (state_ == 0 || !buffer_) return;
  if (is_static_) {
    if (state_ == 1 && !buffer_->IsPlaying()) Finish();
    return;
  }
  // The next half once the cursor has left it, as the position notifications tell: after a stall
  // of more than a half the other half's notice waits for the next refill instead of being lost.
  free_halves_ |= buffer_->TakeNotifications();
  const std::uint32_t needed = next_half_ ? kSecondHalfFree : kFirstHalfFree;
  if ((free_halves_ & needed) == 0) return;
  free_halves_ &= ~needed;
  std::uint8_t* area = buffer_->Lock(next_half_ ? half_bytes_ : 0, half_bytes_);
  if (!area) {
    close();
    return;
  }
  const int n = source_->read(area, static_cast<int>(half_bytes_));
  bool finished = false;
  if (n == -2) {
    // No data now: the half plays again as it is.
  } else if (n < 0) {
    // A broken source: stopped for good, so that waits on it end; not a natural end.
    buffer_->Unlock();
    stop();
    return;
  } else if (static_cast<std::uint32_t>(n) < half_bytes_) {
    std::uint32_t filled = static_cast<std::uint32_t>(n);
    if (state_ == 2) {
      // Looped: the start follows the end inside the same half.
      for (int more = 1; filled < half_bytes_ && more > 0;) {
        source_->rewind();
        more = source_->read(area + filled, static_cast<int>(half_bytes_ - filled));
        if (more > 0) filled += static_cast<std::uint32_t>(more);
      }
    }
    if (filled < half_bytes_) Silence(area + filled, half_bytes_ - filled);
    if (state_ == 1) {
      // The last samples are in the ring: stop two refills later, when the cursor has left them.
      if (end_countdown_ == 0) {
        end_countdown_ = 2;
      } else if (--end_countdown_ == 0) {
        finished = true;
      }
    }
  }
  buffer_->Unlock();
  next_half_ = !next_half_;
  if (finished) Finish();
}

void CSoundPlayer::setVolume(int volume) {
  volume_ = volume;
  if (buffer_) buffer_->SetVolume(VolumeToMillibels(volume));
}

void CSoundPlayer::setPan(int pan) {
  pan_ = pan;
  if (buffer_) buffer_->SetPan(PanToMillibels(pan));
}

std::uint32_t CSoundPlayer::lengthMs() const {
  const std::uint64_t per_second = format_.BytesPerSecond();
  if (!source_ || per_second == 0) return 0;
  const std::uint64_t ms = (source_->dataBytes() + source_->extraBytes()) * 1000 / per_second;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFFu));
}

}  // namespace kavelin
