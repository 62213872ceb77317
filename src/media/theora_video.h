// Ogg Theora video decoded frame by frame into a layer's surface: a decoder thread keeps one frame
// ahead of the clock, the main thread converts each due picture to BGRA, and a second video named
// like the first with "_m" before the extension (movie.ogv -> movie_m.ogv) gives its grey levels
// as alpha.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "graphics/video_layer.h"
#include "platform/clock.h"

namespace kavelin {

class CTheora final : public IVideoLayer {
 public:
  // clock: the engine's frame clock (never 0); it must outlive this object.
  explicit CTheora(IClock& clock);
  ~CTheora() override;
  CTheora(const CTheora&) = delete;
  CTheora& operator=(const CTheora&) = delete;

  // Reads the headers, sizes surface to the picture (format 2) and starts decoding. Fails on a file
  // without a Theora stream, damaged headers, a frame rate with a 0 term, or a surface that cannot
  // be made. surface may be null only for a mask decoder.
  bool open(SurfacePtr surface, CFilePtr file, bool loop) override;
  // Converts the frame due now and lets the decoder run one frame ahead of the clock.
  void update() override;
  // True from a successful open until the update that calls the finish handler, or close.
  bool isPlaying() const override { return playing_; }
  void setDelayMargin(int milliseconds) override;
  void setFinishHandler(std::function<void()> handler) override { finish_ = std::move(handler); }
  // Stops the decoder thread and frees the decoder; the last converted frame stays in the surface.
  void close();

  bool hasMask() const { return mask_ != nullptr; }
  // The decoder's counters, for tests and benchmarks.
  int decodedCount() const;
  int targetCount() const;

 private:
  struct CStream;  // the Ogg and Theora library state

  bool readHeaders();
  void openMask();
  void run();
  // Under the lock: blocks until the decoder has decoded up to its target or finished.
  void waitForDecoder(std::unique_lock<std::mutex>& lock);
  // frame: the decoded count the picture belongs to (the mask must have reached it too).
  void convertFrame(int frame);
  void setTarget(int target);

  IClock& clock_;
  SurfacePtr surface_;
  CFilePtr file_;
  bool loop_ = false;
  bool playing_ = false;  // main thread only
  std::function<void()> finish_;
  std::unique_ptr<CStream> stream_;
  double frame_duration_ = 0.0;  // milliseconds
  std::uint32_t fps_numerator_ = 0;
  std::uint32_t fps_denominator_ = 1;
  int catch_up_limit_ = 0;
  std::uint32_t start_time_ = 0;  // 0 = not started

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  int delay_margin_ = -1;
  bool finished_ = false;
  bool frame_ready_ = false;
  int decoded_ = -1;
  int target_ = 0;

  std::thread thread_;
  std::unique_ptr<CTheora> mask_;  // no surface; driven by this decoder's update
};

}  // namespace kavelin
