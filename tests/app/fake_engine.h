// An engine with scripted answers that records what the shell told it.
#pragma once

#include <functional>
#include <vector>

#include "engine/game_engine.h"
#include "platform/window_system.h"

namespace kavelin::test {

class CFakeEngine final : public IGameEngine {
 public:
  // What a run did, copied out when the engine goes away with its window.
  struct SRecord {
    bool made = false;
    int quits = 0;
    std::size_t steps = 0;
  };
  SRecord* record = nullptr;
  ~CFakeEngine() override {
    if (record) *record = {true, quits, step_times.size()};
  }

  bool boot_fails = false;
  bool software = false;
  bool veto[3] = {false, false, false};
  std::uint32_t quit_after = 0;  // enters the quit state after this many steps (0: never)
  std::vector<std::uint32_t> step_times;
  std::vector<int> buttons_asked;
  int quits = 0, draws = 0, restored = 0, maximized = 0, wheel_up = 0, wheel_down = 0;

  bool Boot() override { return boot_fails; }
  std::vector<int> wheel_at_step;        // per step: +1 a notch up since the last step, -1 down, 0 none
  std::function<void()> on_step;         // runs inside each step (a test's slow frame)
  std::vector<std::size_t> drawn_after;  // per draw: the number of steps run so far
  std::size_t events_before_first_step = 0;
  void Step(std::uint32_t now) override {
    if (on_step) on_step();
    if (step_times.empty()) events_before_first_step = input_events.size();
    step_times.push_back(now);
    wheel_at_step.push_back(wheel_up - seen_up_ - (wheel_down - seen_down_));
    seen_up_ = wheel_up;
    seen_down_ = wheel_down;
    if (quit_after && step_times.size() >= quit_after) quit_state_ = true;
  }
  void IdleStep(std::uint32_t) override {}
  bool OnWindowButton(int button) override {
    buttons_asked.push_back(button);
    return veto[button];
  }
  void OnQuit() override {
    ++quits;
    quit_state_ = true;
  }
  void OnRestoredSize() override { ++restored; }
  void OnMaximized(bool maximize) override {
    ++maximized;
    maximize_flags.push_back(maximize);
  }
  std::vector<bool> maximize_flags;
  void OnMouseMoved() override {}
  // Every device event, in order; the wheel also counts notches as the input would keep them.
  std::vector<SWindowEvent> input_events;
  void OnInputEvent(const SWindowEvent& event) override {
    input_events.push_back(event);
    if (event.type == EWindowEvent::kWheel) {
      wheel_up += event.delta == 120;
      wheel_down += event.delta == -120;
    }
  }
  bool IsQuitState() const override { return quit_state_; }
  bool IsPacingOff() const override { return false; }
  void Draw() override {
    ++draws;
    drawn_after.push_back(step_times.size());
  }
  bool IsSoftwareRenderer() const override { return software; }
  IGraphicsRenderer* GetRenderer() const override { return renderer; }
  IGraphicsRenderer* renderer = nullptr;

 private:
  int seen_up_ = 0, seen_down_ = 0;
  bool quit_state_ = false;
};

}  // namespace kavelin::test
