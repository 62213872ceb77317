// The engine's motion-JPEG container: "MJA", a flags byte (bit 0: every frame has a greyscale
// mask JPEG that becomes the alpha), frames per second, then frame records to the end of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/jpeg_image.h"
#include "graphics/video_layer.h"
#include "platform/clock.h"

namespace kavelin {

class CMja final : public IVideoLayer {
 public:
  // clock: the engine's millisecond clock (never 0); tests pass a manual one. Must outlive this.
  explicit CMja(IClock& clock = SystemClock()) : clock_(clock) {}

  // Indexes the frames and shows frame 0. Fails on a bad magic, 0 frames per second, no
  // complete frame record, or a frame 0 that does not decode.
  bool open(SurfacePtr surface, CFilePtr file, bool loop) override;
  void update() override;
  bool isPlaying() const override { return frame_duration_ != 0.0f; }
  void setDelayMargin(int) override {}
  void setFinishHandler(std::function<void()> handler) override { finish_ = std::move(handler); }

  std::size_t frameCount() const { return frames_.size(); }
  // The frame now in the surface; -1 before the first.
  int currentFrame() const { return current_frame_; }

 private:
  struct CFrame {
    std::int64_t offset;  // of the colour JPEG
    std::uint32_t colour_size;
    std::uint32_t mask_size;
  };
  bool decodeFrame(std::size_t index);

  IClock& clock_;
  CJpg jpeg_;
  SurfacePtr surface_;
  CFilePtr file_;
  std::uint8_t flags_ = 0;
  bool loop_ = false;
  std::vector<CFrame> frames_;
  std::function<void()> finish_;
  std::uint32_t start_time_ = 0;  // 0 = not started
  float frame_duration_ = 0.0f;   // milliseconds; 0 = stopped
  int current_frame_ = -1;
  std::vector<std::uint8_t> colour_buffer_;  // sized to the largest colour image
  std::vector<std::uint8_t> mask_buffer_;    // sized to the largest mask image
};

}  // namespace kavelin
