// Mixed sound for runs without an audio device: the mixer is advanced in step with the engine's
// clock (44.1 frames per millisecond), and the result is dropped or written to a WAVE file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/mixer.h"

namespace kavelin {

// A 16-bit stereo 44100 Hz WAVE file whose sizes are filled in when it is closed.
class CWaveWriter {
 public:
  ~CWaveWriter() { Close(); }
  // true = failure.
  bool Open(const std::string& path);
  // true = failure (the file is then closed).
  bool Write(const std::int16_t* samples, std::size_t frames);
  // Patches the RIFF and data sizes. true = failure.
  bool Close();
  std::uint64_t frames() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t frames_ = 0;
  std::vector<std::uint8_t> bytes_;
};

class CClockedMixerOutput {
 public:
  // writer may be null: the samples are mixed (so voices advance and end) and dropped.
  CClockedMixerOutput(CMixer& mixer, std::unique_ptr<CWaveWriter> writer);
  // Mixes up to floor((now - t0) × 44.1) frames, t0 being the first call's time.
  void Advance(std::uint32_t now);
  void SetWriter(std::unique_ptr<CWaveWriter> writer) { writer_ = std::move(writer); }
  std::uint64_t frames() const { return frames_; }
  // Closes the file. true = failure (now or at an earlier write).
  bool Finish();

 private:
  CMixer& mixer_;
  std::unique_ptr<CWaveWriter> writer_;
  bool failed_ = false;
  bool started_ = false;
  std::uint32_t start_ = 0;
  std::uint64_t frames_ = 0;
  std::vector<std::int16_t> block_;
};

}  // namespace kavelin
