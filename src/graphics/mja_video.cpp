/*
 * Plays the engine's motion-JPEG container. open indexes every frame record into frames_, sizes
 * the two read buffers to the largest colour and mask images, and decodes frame 0. update then
 * maps the clock's elapsed milliseconds to a frame index and decodes that frame into the same
 * surface through CJpg::decodeMemory. The first update after open only records the start time.
 * When the last frame is reached, playback stops, or restarts if the video loops.
 */
#include "graphics/mja_video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavelin {

namespace {

// Reads four bytes as a little-endian unsigned value, used for the frame rate and the record
// lengths.
std::uint32_t Little32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint8_t kMaskFlag = 1;

}  // namespace

// All state is reset before any check, so a failed open leaves frame_duration_ at 0 and isPlaying
// false.
bool CMja::open(SurfacePtr surface, CFilePtr file, bool loop) {
  surface_ = std::move(surface);
  file_ = std::move(file);
  loop_ = loop;
  start_time_ = 0;
  frame_duration_ = 0.0f;
  current_frame_ = -1;
  frames_.clear();
  if (!surface_ || !file_ || file_->Seek(0, 0) != 0) return true;
  const std::int64_t size = file_->GetSize();
  std::uint8_t header[8];
  if (size < 0 || file_->ReadExactly(header, sizeof header) || std::memcmp(header, "MJA", 3) != 0) return true;
  flags_ = header[3];
  const std::uint32_t fps = Little32(header + 4);
  // 0 frames per second would never advance, and a waiting video tag would wait forever.
  if (fps == 0) return true;

  std::uint32_t largest_colour = 0;
  std::uint32_t largest_mask = 0;
  std::int64_t position = sizeof header;
  for (;;) {
    std::uint8_t length[4];
    if (size - position < 4 || file_->Seek(position, 0) != 0 || file_->ReadExactly(length, 4)) break;
    // A record is a 4-byte colour length and that many JPEG bytes; with the mask flag set, a
    // 4-byte mask length and the mask JPEG follow.
    CFrame frame{position + 4, Little32(length), 0};
    std::int64_t end = frame.offset + frame.colour_size;
    if (flags_ & kMaskFlag) {
      // The mask length field must fit before the end of the file.
      if (end > size - 4 || file_->Seek(end, 0) != 0 || file_->ReadExactly(length, 4)) break;
      frame.mask_size = Little32(length);
      end += 4 + static_cast<std::int64_t>(frame.mask_size);
    }
    // A record running past the end of the file ends the index before anything is allocated.
    if (end > size) break;
    largest_colour = std::max(largest_colour, frame.colour_size);
    largest_mask = std::max(largest_mask, frame.mask_size);
    frames_.push_back(frame);
    position = end;
  }
  if (frames_.empty()) return true;
  // The buffers are sized once here, so decodeFrame never reallocates them.
  colour_buffer_.resize(largest_colour);
  mask_buffer_.resize(largest_mask);
  if (decodeFrame(0)) return true;
  // Set only after frame 0 decodes; 25 fps gives 40 ms per frame.
  frame_duration_ = 1000.0f / static_cast<float>(fps);
  return false;
}

bool CMja::decodeFrame(std::size_t index) {
  const CFrame& frame = frames_[index];
  if (file_->Seek(frame.offset, 0) != 0 || file_->ReadExactly(colour_buffer_.data(), frame.colour_size)) return true;
  const bool masked = (flags_ & kMaskFlag) != 0;
  // The relative seek of 4 skips the mask length field that follows the colour JPEG.
  if (masked && (file_->Seek(4, 1) != 0 || file_->ReadExactly(mask_buffer_.data(), frame.mask_size))) return true;
  if (jpeg_.decodeMemory(*surface_, colour_buffer_.data(), frame.colour_size, masked ? mask_buffer_.data() : nullptr,
                         masked ? frame.mask_size : 0)) {
    return true;
  }
  current_frame_ = static_cast<int>(index);
  return false;
}

void CMja::update() {
  if (frame_duration_ == 0.0f) return;
  const std::uint32_t now = clock_.Now();
  if (start_time_ == 0) {
    start_time_ = now;
    return;
  }
  const std::uint32_t elapsed = now - start_time_;  // unsigned: survives the clock's wrap
  const std::size_t last = frames_.size() - 1;
  // At 40 ms per frame, 130 ms elapsed gives frame 3.
  std::size_t index = static_cast<std::size_t>(std::floor(static_cast<double>(elapsed) / frame_duration_));
  bool finished = false;
  if (index >= last) {
    index = last;
    if (loop_) {
      // Restarting the clock makes the next update count again from frame 0.
      start_time_ = now;
    } else {
      frame_duration_ = 0.0f;
      finished = true;
    }
  }
  // The surface already shows this frame: decoding it again would change nothing.
  if (static_cast<int>(index) != current_frame_) decodeFrame(index);
  // Last: the handler may well delete this video.
  if (finished && finish_) finish_();
}

}  // namespace kavelin
