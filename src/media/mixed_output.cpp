// The headless audio output and its WAVE file.
#include "media/mixed_output.h"

#include <algorithm>

namespace kavelin {
namespace {

// Writes the low `bytes` bytes of v, least significant first: v = 0x1234 with bytes = 2 gives 0x34
// then 0x12.
void PutLe(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool CWaveWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  // As in every method here, true means failure.
  if (!file_) return true;
  frames_ = 0;
  // The RIFF size at offset 4 and the data size at offset 40 stay zero until Close patches them.
  std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, CMixer::kChannels, 2);
  PutLe(header + 24, CMixer::kRate, 4);
  // Byte rate is frames per second times 4 bytes (2 channels of 16 bits), so 176400; the block
  // align is 4 and the sample width 16.
  PutLe(header + 28, CMixer::kRate * 4, 4);
  PutLe(header + 32, 4, 2);
  PutLe(header + 34, 16, 2);
  std::copy_n("data", 4, header + 36);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    std::fclose(file_);
    file_ = nullptr;
    return true;
  }
  return false;
}

bool CWaveWriter::Write(const std::int16_t* samples, std::size_t frames) {
  if (!file_) return true;
  bytes_.resize(frames * 4);
  // The cast to uint16_t keeps the bit pattern of negative samples; the loop covers 2 × frames
  // interleaved samples.
  for (std::size_t i = 0; i < 2 * frames; ++i) PutLe(&bytes_[2 * i], static_cast<std::uint16_t>(samples[i]), 2);
  if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
    std::fclose(file_);
    file_ = nullptr;
    return true;
  }
  frames_ += frames;
  return false;
}

bool CWaveWriter::Close() {
  if (!file_) return false;
  // Sizes are 32-bit: a run longer than 6 hours keeps the largest size a reader accepts.
  const std::uint32_t data = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_ * 4, 0xFFFFFFFFu - 36));
  std::uint8_t size[4];
  bool failed = false;
  PutLe(size, data + 36, 4);
  // The results are OR-ed, so fclose still runs after a failed patch.
  failed |= std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
  PutLe(size, data, 4);
  failed |= std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4;
  failed |= std::fclose(file_) != 0;
  file_ = nullptr;
  return failed;
}

CClockedMixerOutput::CClockedMixerOutput(CMixer& mixer, std::unique_ptr<CWaveWriter> writer)
    : mixer_(mixer), writer_(std::move(writer)), block_(2 * CMixer::kBlockFrames) {}

void CClockedMixerOutput::Advance(std::uint32_t now) {
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  // Unsigned subtraction stays right across a clock wrap; 25 ms gives 1102 frames (1102.5
  // floored).
  const std::uint64_t due = std::uint64_t{now - start_} * 441 / 10;
  while (frames_ < due) {
    // Chunks fit block_: 1102 due frames mix as 1024, then 78.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - frames_, CMixer::kBlockFrames));
    mixer_.Render(block_.data(), n);
    // After a write fails, mixing goes on so voices still advance.
    if (writer_ && !failed_) failed_ = writer_->Write(block_.data(), n);
    frames_ += n;
  }
}

bool CClockedMixerOutput::Finish() {
  // Close on an already closed writer returns false, so failed_ keeps earlier write failures.
  if (writer_) failed_ |= writer_->Close();
  return failed_;
}

}  // namespace kavelin
