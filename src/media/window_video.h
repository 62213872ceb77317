// The full-window video player: any file the FFmpeg libraries read, decoded on a worker thread,
// its pictures scaled into the letterbox of the back buffer and drawn last by the stage on black,
// its sound pushed into the mixer. Pictures follow the sound's clock, else the engine's frame clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/graphics_renderer.h"
#include "graphics/surface.h"
#include "graphics/window_picture.h"
#include "media/mixer.h"

namespace kavelin {

// The video's rectangle in a client area of cw x ch for a picture of w x h: the full height when
// the picture is narrower than the client, else the full width, centred. All zero for an empty
// picture (a file with sound only) or client.
struct SLetterbox {
  int x = 0, y = 0, width = 0, height = 0;
  static SLetterbox Fit(int w, int h, int cw, int ch);
  bool operator==(const SLetterbox&) const = default;
};

// One scaled picture: BGRA rows of box.width x box.height, for a client of client_w x client_h.
struct SVideoFrame {
  std::int64_t pts_ms = 0;
  std::int64_t end_ms = 0;  // when the next picture is due
  int client_w = 0, client_h = 0;
  SLetterbox box;
  std::vector<std::uint8_t> pixels;
};

// What the stage draws: black, and the current frame in its letterbox. Main thread only, but
// for the client size, which the decoder thread reads.
class CVideoPicture final : public IWindowPicture {
 public:
  bool isShowing() const override { return showing_; }
  void draw(IGraphicsRenderer& renderer) override;

  void show(bool on);
  // The frame to draw from now on (swapped in: the old pixels come back in frame).
  void setFrame(SVideoFrame& frame);
  // The back buffer size of the last draw; 0 before the first.
  int clientWidth() const { return client_w_.load(); }
  int clientHeight() const { return client_h_.load(); }
  void setClientSize(int width, int height);
  const SVideoFrame& frame() const { return frame_; }

 private:
  bool showing_ = false;
  bool has_frame_ = false;
  bool changed_ = false;
  SVideoFrame frame_;
  SurfacePtr surface_;  // made by the renderer drawing it
  std::shared_ptr<IRendererLayerCache> cache_;
  SAffine2D last_world_;
  std::atomic<int> client_w_{0};
  std::atomic<int> client_h_{0};
};

class CVideo {
 public:
  // wait_for_decoder: every update waits until the picture and the sound due are decoded, so a
  // fixed-step run shows and mixes the same thing every time.
  CVideo(CMixer& mixer, bool wait_for_decoder);
  ~CVideo();
  CVideo(const CVideo&) = delete;
  CVideo& operator=(const CVideo&) = delete;

  // Stops any video, opens the file (an operating-system path) and starts it at `millibels`
  // (0 full, -10000 silent). true = failure: nothing plays.
  bool play(const std::string& os_path, std::int32_t millibels);
  void stop();
  // Silences the sound (a minimized window) without stopping it; kept across videos.
  void setMuted(bool muted);
  // False once the file ended, on stop or after an error.
  bool isPlaying() const { return playing_; }
  // Once per frame with the engine's frame time: shows the picture due, ends at the end.
  void update(std::uint32_t now);
  const std::shared_ptr<CVideoPicture>& picture() const { return picture_; }

  // The media time of the last update, ms; pictures dropped because a later one was due.
  std::int64_t mediaTime() const { return media_time_; }
  std::uint64_t droppedFrames() const { return dropped_; }

 private:
  struct CDecoder;  // the FFmpeg state, the worker's

  void run();
  // The media time now, from the sound while it plays, else from the frame clock.
  std::int64_t clockTime(std::uint32_t now);
  // Under the lock: the worker has decoded far enough ahead to wait.
  bool workerAhead() const;
  // Under the lock: the picture due at `time` and the sound of the next frame are decided.
  bool decoderSettled(std::int64_t time) const;

  CMixer& mixer_;
  const bool wait_;
  std::shared_ptr<CVideoPicture> picture_ = std::make_shared<CVideoPicture>();
  std::unique_ptr<CDecoder> decoder_;
  std::unique_ptr<IPushedVoice> voice_;
  std::thread thread_;
  bool playing_ = false;
  bool muted_ = false;
  std::int32_t volume_ = 0;  // millibels
  bool started_ = false;
  std::uint32_t clock_start_ = 0;
  std::int64_t clock_base_ = 0;  // media time at clock_start_
  std::int64_t media_time_ = 0;
  std::int64_t shown_end_ = 0;  // when the shown picture's time ends
  std::uint64_t dropped_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  std::deque<SVideoFrame> frames_;
  std::vector<SVideoFrame> spare_;  // frames whose pixel buffers wait for reuse
  bool quit_ = false;
  bool video_done_ = false;  // no more pictures will come
  bool audio_done_ = false;  // no more sound will come
};

}  // namespace kavelin
