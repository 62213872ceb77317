// Frame pacing: sleeps whole milliseconds to hold the frame rate, carries the fraction as slack,
// marks late frames to skip drawing, and restarts the schedule after a stall.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kavelin {

class CFps {
 public:
  CFps(IClock& clock, int rate);

  // One pacing step.
  void Wait();
  // New rate (0 keeps the current one); restarts the schedule.
  void SetFps(int rate);

  bool skip_draw() const { return skip_draw_; }
  bool pacing_off() const { return pacing_off_; }
  void set_pacing_off(bool off) { pacing_off_ = off; }
  // Time of the last measurement, the frame time handed to the engine.
  std::uint32_t last_measurement() const { return last_; }
  float slack() const { return slack_; }

 private:
  IClock& clock_;
  int rate_;
  float period_;
  std::uint32_t last_ = 0;
  std::uint32_t base_ = 0;  // 0: not started
  float slack_ = 0;
  bool skip_draw_ = false;
  bool pacing_off_ = false;
};

}  // namespace kavelin
