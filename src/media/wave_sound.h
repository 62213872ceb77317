// RIFF WAVE PCM read straight from the file.
#pragma once

#include "media/sound.h"

namespace kavelin {

// Keeps the data chunk's start and size from open, reads the file directly, and hands over to the
// companion once the data is used up.
class CWave final : public ISound {
 public:
  bool open(CFilePtr file) override;
  int read(void* buffer, int bytes) override;
  void rewind() override;
  std::uint32_t sampleRate() const override { return sample_rate_; }
  int bitsPerSample() const override { return bits_per_sample_; }
  int channels() const override { return channels_; }
  std::uint64_t dataBytes() const override { return data_bytes_; }
  std::uint64_t extraBytes() const override { return companion_ ? companion_->dataBytes() : 0; }

 private:
  CFilePtr file_;
  bool is_open_ = false;
  std::uint32_t sample_rate_ = 0;
  std::uint16_t channels_ = 0;
  std::uint16_t bits_per_sample_ = 0;
  std::uint32_t data_bytes_ = 0;  // the data chunk's size as stored; the file may hold less
  std::int64_t data_start_ = 0;
  // Bytes of the data chunk read so far, counted from data_start_; reading stops at data_bytes_.
  std::uint32_t position_ = 0;
  std::shared_ptr<CWave> companion_;
  // Set when this data ends with a companion present; after that, read and rewind go only to the
  // companion.
  bool in_companion_ = false;
};

class CWaveLoader final : public ISoundLoader {
 public:
  void extensions(std::vector<std::string>& out) const override;
  bool load(ISoundPtr& out, const CFilePtr& file) override;
};

}  // namespace kavelin
