#include "app/game_application.h"

namespace kavelin {

CGameApplication::CGameApplication(IWindowSystem& windows, IClock& clock, const SRunOptions& options)
    : event_source_(windows), clock_(clock), options_(options), fps_(clock, kFrameRate) {}

int CGameApplication::Run() {
  const std::uint32_t start = clock_.Now();
  while (running_) {
    if (const auto due = scripted_input_.frames.find(frames_run_ + 1); due != scripted_input_.frames.end()) {
      for (const SWindowEvent& event : due->second) event_source_.PostEvent(event);
    }
    // The pad is sampled once a frame; its changes queue up behind the frame's other events.
    if (IGamePad* pad = event_source_.GamePad()) {
      pad_events_.clear();
      pad_reader_.Read(*pad, pad_events_);
      for (const SWindowEvent& event : pad_events_) event_source_.PostEvent(event);
    }
    SWindowEvent event;
    while (running_ && event_source_.PollEvent(event)) OnEvent(event);
    if (!running_) break;
    bool draw;
    if (options_.fixed_step) {
      // Frame n runs at start + floor(n * 1000 / 60): reproducible, never sleeping, always drawn.
      frame_time_ = start + static_cast<std::uint32_t>(std::uint64_t{frames_run_} * 1000 / kFrameRate);
      draw = true;
    } else {
      fps_.Wait();
      frame_time_ = fps_.last_measurement();
      draw = !fps_.skip_draw() || MustDraw(frames_run_ + 1);
    }
    Update();
    if (draw) Draw();
    ++frames_run_;
    if (options_.frame_limit && frames_run_ == options_.frame_limit) {
      event_source_.PostEvent({EWindowEvent::kDestroy});
    }
  }
  return 0;
}

}  // namespace kavelin
