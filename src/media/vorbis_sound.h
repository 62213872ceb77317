// Ogg Vorbis through vorbisfile, decoded to 16-bit little-endian interleaved samples.
#pragma once

#include <array>

#include "media/sound.h"

struct OggVorbis_File;

namespace kavelin {

class CVorbis final : public ISound {
 public:
  CVorbis();
  ~CVorbis() override;
  CVorbis(const CVorbis&) = delete;
  CVorbis& operator=(const CVorbis&) = delete;

  bool open(CFilePtr file) override;
  void preload() override;
  int read(void* buffer, int bytes) override;
  void rewind() override;
  std::uint32_t sampleRate() const override { return sample_rate_; }
  int bitsPerSample() const override { return 16; }
  int channels() const override { return channels_; }
  std::uint64_t dataBytes() const override { return data_bytes_; }
  std::uint64_t extraBytes() const override { return companion_ ? companion_->dataBytes() : 0; }

 private:
  // Opens the stream on file_ from its current position; false on success, and then sets the format.
  bool OpenStream();
  void CloseStream();

  CFilePtr file_;
  std::unique_ptr<OggVorbis_File> stream_;
  bool stream_open_ = false;
  bool ended_ = false;  // a decoding error ends the stream until the next rewind
  std::uint32_t sample_rate_ = 0;
  std::uint16_t channels_ = 0;
  std::uint64_t data_bytes_ = 0;
  std::shared_ptr<CVorbis> companion_;
  bool in_companion_ = false;
  // vorbisfile only hands out whole sample frames; what a request shorter than one left over waits
  // here for the next read.
  std::array<char, 1024> carry_{};
  int carry_start_ = 0;
  int carry_end_ = 0;
};

class CVorbisLoader final : public ISoundLoader {
 public:
  void extensions(std::vector<std::string>& out) const override;
  bool load(ISoundPtr& out, const CFilePtr& file) override;
};

}  // namespace kavelin
