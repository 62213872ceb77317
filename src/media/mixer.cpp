// Voices keep their PCM as written by the player; each block they are converted to float stereo,
// resampled by libswresample when their rate is not the output rate, scaled by a gain that ramps
// from its last value to the new one across the block, and summed.
#include "media/mixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace kavelin {
namespace {

// 10^(mB / 2000), with -10000 and below exactly silent.
float MillibelsToGain(std::int32_t millibels) {
  if (millibels <= kSilentMillibels) return 0.0f;
  if (millibels >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

}  // namespace

// What the mixer sums: registered with the mixer for its lifetime.
class CMixer::CSource {
 public:
  explicit CSource(CMixer& mixer) : mixer_(mixer) {}
  virtual ~CSource() { Unregister(); }
  CSource(const CSource&) = delete;
  CSource& operator=(const CSource&) = delete;
  // Under the mixer's mutex: adds the next `frames` frames into acc (scratch is free to use).
  virtual void MixInto(float* acc, float* scratch, std::size_t frames) = 0;

 protected:
  // Last thing in every subclass's constructor, once the members the mixer reads exist.
  void Register() {
    std::lock_guard lock(mixer_.mutex_);
    mixer_.voices_.push_back(this);
  }
  // First thing in every subclass's destructor: the audio thread must not mix a voice whose
  // members are being destroyed. Idempotent.
  void Unregister() {
    std::lock_guard lock(mixer_.mutex_);
    const auto it = std::find(mixer_.voices_.begin(), mixer_.voices_.end(), this);
    if (it != mixer_.voices_.end()) mixer_.voices_.erase(it);
  }

  CMixer& mixer_;
};

class CMixer::CVoice final : public ISoundBuffer, public CSource {
 public:
  CVoice(CMixer& mixer, const SSoundFormat& format, std::uint32_t size)
      : CSource(mixer), format_(format), block_(format.BlockAlign()), data_(size, 0) {
    if (format_.rate != kRate) OpenResampler();
    Register();
  }
  ~CVoice() override {
    Unregister();
    swr_free(&resampler_);
  }

  // False when the rate needs a resampler that could not be made.
  bool CanPlay() const { return format_.rate == kRate || resampler_; }
  std::uint32_t Size() const override { return static_cast<std::uint32_t>(data_.size()); }

  std::uint8_t* Lock(std::uint32_t offset, std::uint32_t bytes) override {
    if (std::uint64_t{offset} + bytes > data_.size()) return nullptr;
    lock_offset_ = offset;
    if (!IsPlaying()) {
      staged_ = false;  // the mixer does not read a stopped voice
      return data_.data() + offset;
    }
    // The block starts as the buffer holds it, so a writer that leaves some of it alone keeps it.
    staged_ = true;
    staging_.resize(bytes);
    std::lock_guard lock(mixer_.mutex_);
    std::memcpy(staging_.data(), data_.data() + offset, bytes);
    return staging_.data();
  }
  void Unlock() override {
    if (!staged_) return;
    std::lock_guard lock(mixer_.mutex_);
    std::memcpy(data_.data() + lock_offset_, staging_.data(), staging_.size());
    staged_ = false;
  }

  bool Play(bool looping) override {
    std::lock_guard lock(mixer_.mutex_);
    if (!playing_) {
      playing_ = true;
      std::copy(std::begin(target_), std::end(target_), gain_);  // no ramp into the first sample
    }
    looping_ = looping;
    return false;
  }
  void Stop() override {
    std::lock_guard lock(mixer_.mutex_);
    playing_ = false;
  }
  bool IsPlaying() const override {
    std::lock_guard lock(mixer_.mutex_);
    return playing_;
  }
  std::uint32_t GetCurrentPosition() const override {
    std::lock_guard lock(mixer_.mutex_);
    return cursor_;
  }
  void SetCurrentPosition(std::uint32_t offset) override {
    std::lock_guard lock(mixer_.mutex_);
    cursor_ = std::min(offset - offset % block_, End());
    pending_position_ = pending_count_ = 0;
  }
  void SetVolume(std::int32_t millibels) override {
    std::lock_guard lock(mixer_.mutex_);
    volume_ = millibels;
    UpdateTargets();
  }
  void SetPan(std::int32_t millibels) override {
    std::lock_guard lock(mixer_.mutex_);
    pan_ = millibels;
    UpdateTargets();
  }
  bool SetNotificationPositions(const std::vector<std::uint32_t>& offsets) override {
    if (offsets.size() > kMaxNotifications) return true;
    std::lock_guard lock(mixer_.mutex_);
    std::copy(offsets.begin(), offsets.end(), notify_at_.begin());
    notify_count_ = offsets.size();
    notified_ = 0;
    return false;
  }
  std::uint32_t TakeNotifications() override {
    std::lock_guard lock(mixer_.mutex_);
    return std::exchange(notified_, 0);
  }

  void MixInto(float* acc, float* scratch, std::size_t frames) override {
    if (!playing_) return;
    const std::size_t got = resampler_ ? FetchResampled(scratch, frames) : Fetch(scratch, frames);
    const float left = gain_[0], right = gain_[1];
    const float step_left = (target_[0] - left) / static_cast<float>(frames);
    const float step_right = (target_[1] - right) / static_cast<float>(frames);
    if (step_left == 0.0f && step_right == 0.0f) {
      for (std::size_t i = 0; i < 2 * got; i += 2) {
        acc[i] += scratch[i] * left;
        acc[i + 1] += scratch[i + 1] * right;
      }
    } else {
      for (std::size_t i = 0; i < got; ++i) {
        const float k = static_cast<float>(i + 1);
        acc[2 * i] += scratch[2 * i] * (left + step_left * k);
        acc[2 * i + 1] += scratch[2 * i + 1] * (right + step_right * k);
      }
    }
    std::copy(std::begin(target_), std::end(target_), gain_);
  }

 private:
  std::uint32_t End() const { return static_cast<std::uint32_t>(data_.size() - data_.size() % block_); }

  void UpdateTargets() {
    const float volume = MillibelsToGain(volume_);
    target_[0] = volume * (pan_ > 0 ? MillibelsToGain(-pan_) : 1.0f);
    target_[1] = volume * (pan_ < 0 ? MillibelsToGain(pan_) : 1.0f);
    if (!playing_) std::copy(std::begin(target_), std::end(target_), gain_);
  }

  // Converts up to `frames` frames at the cursor to float stereo in 16-bit scale, advancing it;
  // fewer only where a buffer that does not loop ends (which stops the voice).
  std::size_t Fetch(float* out, std::size_t frames) {
    const std::uint32_t end = End();
    std::size_t done = 0;
    while (done < frames && playing_) {
      const std::size_t n = std::min<std::size_t>(frames - done, (end - cursor_) / block_);
      const std::uint8_t* p = data_.data() + cursor_;
      float* o = out + 2 * done;
      if (format_.bits == 16) {
        for (std::size_t i = 0; i < n; ++i, p += block_) {
          o[2 * i] = static_cast<std::int16_t>(p[0] | p[1] << 8);
          o[2 * i + 1] = format_.channels == 2 ? static_cast<std::int16_t>(p[2] | p[3] << 8) : o[2 * i];
        }
      } else {
        for (std::size_t i = 0; i < n; ++i, p += block_) {
          o[2 * i] = static_cast<float>((p[0] - 128) * 256);
          o[2 * i + 1] = format_.channels == 2 ? static_cast<float>((p[1] - 128) * 256) : o[2 * i];
        }
      }
      const std::uint32_t from = cursor_;
      cursor_ += static_cast<std::uint32_t>(n * block_);
      done += n;
      // At the end the cursor wraps at once, so it never reads as the buffer's size.
      const bool wrapped = cursor_ >= end && looping_;
      for (std::size_t i = 0; i < notify_count_; ++i) {
        const std::uint32_t at = notify_at_[i];
        if ((at > from && at <= cursor_) || (wrapped && at == 0)) notified_ |= 1u << i;
      }
      if (cursor_ >= end) {
        if (looping_) {
          cursor_ = 0;
        } else {
          playing_ = false;
        }
      }
    }
    return done;
  }

  std::size_t FetchResampled(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
      if (pending_position_ == pending_count_) {
        if (!playing_) break;
        const std::size_t got = Fetch(in_.data(), in_frames_);
        const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(in_.data());
        std::uint8_t* converted = reinterpret_cast<std::uint8_t*>(pending_.data());
        const int n =
            swr_convert(resampler_, &converted, static_cast<int>(pending_capacity_), &in, static_cast<int>(got));
        pending_position_ = 0;
        pending_count_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        continue;
      }
      const std::size_t n = std::min(frames - done, pending_count_ - pending_position_);
      std::memcpy(out + 2 * done, pending_.data() + 2 * pending_position_, n * 2 * sizeof(float));
      pending_position_ += n;
      done += n;
    }
    return done;
  }

  void OpenResampler() {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(kRate), &stereo,
                            AV_SAMPLE_FMT_FLT, static_cast<int>(format_.rate), 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
      swr_free(&resampler_);
      return;
    }
    // About half a device period of output per conversion.
    in_frames_ = std::max<std::size_t>(16, std::uint64_t{format_.rate} * 512 / kRate);
    pending_capacity_ = static_cast<std::size_t>(std::uint64_t{in_frames_} * kRate / format_.rate + 1024);
    in_.assign(2 * in_frames_, 0.0f);
    pending_.assign(2 * pending_capacity_, 0.0f);
    // One conversion of silence here sizes the resampler's own buffers, so the audio thread does
    // not allocate them; it delays the sound by the filter length (well under a millisecond).
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(in_.data());
    std::uint8_t* converted = reinterpret_cast<std::uint8_t*>(pending_.data());
    swr_convert(resampler_, &converted, static_cast<int>(pending_capacity_), &in, static_cast<int>(in_frames_));
  }

  const SSoundFormat format_;
  const std::uint32_t block_;
  std::vector<std::uint8_t> data_;
  // Lock and Unlock, main thread only.
  std::vector<std::uint8_t> staging_;
  std::uint32_t lock_offset_ = 0;
  bool staged_ = false;
  // Guarded by the mixer's mutex.
  bool playing_ = false;
  bool looping_ = false;
  std::uint32_t cursor_ = 0;
  std::int32_t volume_ = 0;
  std::int32_t pan_ = 0;
  float target_[2] = {1.0f, 1.0f};
  float gain_[2] = {1.0f, 1.0f};
  std::array<std::uint32_t, kMaxNotifications> notify_at_{};
  std::size_t notify_count_ = 0;
  std::uint32_t notified_ = 0;  // bit i: notify_at_[i] reached since the last TakeNotifications
  // Resampling, when the rate differs from the output's.
  SwrContext* resampler_ = nullptr;
  std::size_t in_frames_ = 0;
  std::vector<float> in_;
  std::vector<float> pending_;  // converted frames not mixed yet
  std::size_t pending_capacity_ = 0;
  std::size_t pending_position_ = 0;
  std::size_t pending_count_ = 0;
};

class CMixer::CPushed final : public IPushedVoice, public CSource {
 public:
  CPushed(CMixer& mixer, std::size_t capacity) : CSource(mixer), ring_(2 * std::max(capacity, kBlockFrames)) {
    Register();
  }
  ~CPushed() override { Unregister(); }

  std::size_t Push(const std::int16_t* samples, std::size_t frames) override {
    std::lock_guard lock(mixer_.mutex_);
    const std::size_t capacity = ring_.size() / 2;
    const std::size_t n = std::min(frames, capacity - queued_);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = 2 * ((head_ + queued_ + i) % capacity);
      ring_[at] = samples[2 * i];
      ring_[at + 1] = samples[2 * i + 1];
    }
    queued_ += n;
    return n;
  }
  std::size_t Queued() const override {
    std::lock_guard lock(mixer_.mutex_);
    return queued_;
  }
  std::uint64_t Played() const override {
    std::lock_guard lock(mixer_.mutex_);
    return played_;
  }
  void Play() override {
    std::lock_guard lock(mixer_.mutex_);
    if (!playing_) gain_ = target_;  // no ramp into the first sample
    playing_ = true;
  }
  void Stop() override {
    std::lock_guard lock(mixer_.mutex_);
    playing_ = false;
  }
  void SetVolume(std::int32_t millibels) override {
    std::lock_guard lock(mixer_.mutex_);
    target_ = MillibelsToGain(millibels);
    if (!playing_) gain_ = target_;
  }

  void MixInto(float* acc, float*, std::size_t frames) override {
    if (!playing_) return;
    const std::size_t capacity = ring_.size() / 2;
    const std::size_t n = std::min(frames, queued_);
    const float step = (target_ - gain_) / static_cast<float>(frames);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = 2 * ((head_ + i) % capacity);
      const float gain = gain_ + step * static_cast<float>(i + 1);
      acc[2 * i] += ring_[at] * gain;
      acc[2 * i + 1] += ring_[at + 1] * gain;
    }
    head_ = (head_ + n) % capacity;
    queued_ -= n;
    played_ += n;
    gain_ = target_;
  }

 private:
  // Guarded by the mixer's mutex.
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  std::uint64_t played_ = 0;
  bool playing_ = false;
  float target_ = 1.0f;
  float gain_ = 1.0f;
};

CMixer::CMixer() : accumulator_(2 * kBlockFrames), scratch_(2 * kBlockFrames) {}

CMixer::~CMixer() {
  // The keep-alive player owns a voice of this mixer.
  keep_alive_.reset();
}

std::unique_ptr<ISoundBuffer> CMixer::CreateBuffer(const SSoundFormat& format, std::uint64_t bytes) {
  if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2) || format.rate < 100 ||
      format.rate > 200000 || bytes < 4 || bytes > 0x0FFFFFFF) {
    return nullptr;
  }
  auto voice = std::make_unique<CVoice>(*this, format, static_cast<std::uint32_t>(bytes));
  if (!voice->CanPlay()) return nullptr;
  return voice;
}

std::unique_ptr<IPushedVoice> CMixer::CreatePushedVoice(std::size_t capacity) {
  return std::make_unique<CPushed>(*this, capacity);
}

void CMixer::Render(std::int16_t* out, std::size_t frames) {
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kBlockFrames);
    MixBlock(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void CMixer::MixBlock(std::int16_t* out, std::size_t frames) {
  float* acc = accumulator_.data();
  std::fill(acc, acc + 2 * frames, 0.0f);
  for (CSource* voice : voices_) voice->MixInto(acc, scratch_.data(), frames);
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    const float v = std::nearbyint(acc[i]);
    out[i] = static_cast<std::int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v);
  }
}

}  // namespace kavelin
