// The frame loop: drain window events, pace, update, draw. Also the automated-run controls
// (fixed time step, frame limit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/fps.h"
#include "input/pad_reader.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/window_system.h"

namespace kavelin {

struct SRunOptions {
  bool headless = false;
  // Every frame advances the clock by exactly 1000/60 ms, without sleeping.
  bool fixed_step = false;
  // After this many frames the game ends as if its window were destroyed; 0 = no limit.
  std::uint32_t frame_limit = 0;
  std::string input_file;
  std::string shots;
  // The mixed sound as a 16-bit stereo 44100 Hz WAVE file, mixed in step with the frame clock.
  std::string audio_file;
  bool force_software_renderer = false;
};

class CGameApplication {
 public:
  static constexpr int kFrameRate = 60;

  CGameApplication(IWindowSystem& windows, IClock& clock, const SRunOptions& options);
  virtual ~CGameApplication() = default;

  // Runs frames until the window is destroyed. Returns 0.
  int Run();
  // One frame of logic.
  virtual void Update() = 0;
  // Presents one frame.
  virtual void Draw() = 0;

  std::uint32_t frames_run() const { return frames_run_; }
  // Events to inject before the given frames (frames count from 1), as if they came from the devices.
  void SetScriptedInput(SScriptedInput input) { scripted_input_ = std::move(input); }
  const SRunOptions& options() const { return options_; }

 protected:
  // A frame that is drawn even when the pacing would skip its drawing (a screenshot is due).
  virtual bool MustDraw(std::uint32_t /*frame*/) const { return false; }
  // Handles one window event; calls EndRun() when the loop must end.
  virtual void OnEvent(const SWindowEvent& event) = 0;
  void EndRun() { running_ = false; }
  // Frame time of the current frame (ms).
  std::uint32_t frame_time() const { return frame_time_; }

  IWindowSystem& event_source_;
  IClock& clock_;
  SRunOptions options_;
  CFps fps_;

 private:
  SScriptedInput scripted_input_;
  CPadReader pad_reader_;
  std::vector<SWindowEvent> pad_events_;
  std::uint32_t frame_time_ = 0;
  std::uint32_t frames_run_ = 0;
  bool running_ = true;
};

}  // namespace kavelin
