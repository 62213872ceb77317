#include "app/fps.h"

#include <cmath>

namespace kavelin {

CFps::CFps(IClock& clock, int rate) : clock_(clock), rate_(rate > 0 ? rate : 60), period_(1000.0f / rate_) {}

void CFps::SetFps(int rate) {
  if (rate > 0) rate_ = rate;
  period_ = 1000.0f / rate_;
  base_ = 0;
  slack_ = 0;
  skip_draw_ = false;
  pacing_off_ = false;
}

void CFps::Wait() {
  const std::uint32_t now = clock_.Now();
  last_ = now;
  if (pacing_off_ || base_ == 0) {
    base_ = pacing_off_ ? 0 : now;  // the clock is never 0, so 0 means "not started"
    skip_draw_ = false;
    return;
  }
  const std::uint32_t elapsed = now - base_;
  if (elapsed >= 1000) {
    // A stall restarts the schedule rather than producing a burst of catch-up frames.
    slack_ = 0;
    skip_draw_ = false;
    pacing_off_ = false;
    period_ = 1000.0f / rate_;
    base_ = now;
    return;
  }
  const float due = period_ + slack_;
  const float remaining = due - static_cast<float>(elapsed);
  if (remaining < 0) {
    slack_ = due;  // lateness accumulates against the same base
    skip_draw_ = true;
  } else if (remaining < 1) {
    base_ = now;
    slack_ = remaining;
    skip_draw_ = false;
  } else {
    clock_.Sleep(static_cast<std::uint32_t>(std::floor(remaining)));
    const std::uint32_t t = clock_.Now();
    slack_ = remaining - static_cast<float>(t - now);
    base_ = t;
    last_ = t;
    skip_draw_ = false;
  }
}

}  // namespace kavelin
