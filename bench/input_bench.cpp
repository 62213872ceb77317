// Input: one frame of the code table (Update plus the 17 role tests the frame step asks) against
// copying the table's 320 states, and the frames from an injected event to its role firing.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "input/input.h"
#include "input/key_config.h"
#include "input/pad_reader.h"

using namespace kavelin;

namespace {

constexpr int kRoles = 17;
constexpr std::uint32_t kFrameMs = 16;

// Nanoseconds per copy of 320 ints, the least any per-code update must do.
double BaselineNanoseconds() {
  std::array<int, kInputCodeCount> from{}, to{};
  constexpr int kRounds = 200000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    from[static_cast<std::size_t>(i) % from.size()] = i;
    to = from;
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

void BM_CopyCodesBaseline(benchmark::State& state) {
  std::array<int, kInputCodeCount> from{}, to{};
  int i = 0;
  for (auto _ : state) {
    from[static_cast<std::size_t>(i++) % from.size()] = i;
    to = from;
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyCodesBaseline);

// A frame with a few keys held, a pad button down and the pointer moving; "x_baseline" is the
// frame's time over the 320-int copy measured in the same process.
void BM_UpdateAndRoles(benchmark::State& state) {
  CInput input;
  CKeyConfig config(&input);
  SWindowEvent key{EWindowEvent::kKeyDown};
  key.key = kCodeCtrl;
  input.HandleEvent(key);
  key.key = kCodeEnter;
  input.HandleEvent(key);
  SWindowEvent pad{EWindowEvent::kPadDown};
  pad.key = kCodePadButton0;
  input.HandleEvent(pad);
  std::uint32_t now = 1;
  int fired = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SWindowEvent move{EWindowEvent::kMouseMove};
    move.x = static_cast<int>(now % 640);
    input.HandleEvent(move);
    input.Update(now += kFrameMs);
    for (int role = 0; role < kRoles; ++role) fired += config.RoleFired(role) ? 1 : 0;
    fired += config.RoleDown(kRoleControlSkip) ? 1 : 0;
    benchmark::DoNotOptimize(fired);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double per_frame = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["x_baseline"] = per_frame / BaselineNanoseconds();
  state.counters["us_per_frame"] = per_frame / 1000.0;
}
BENCHMARK(BM_UpdateAndRoles);

enum EDevice { kKey, kButton, kWheel, kPad };

// Frames from the frame whose events carry the press to the first frame the role fires: 0 means
// the same frame. The pad goes through the pad reader as the main loop samples it.
void BM_FramesToRole(benchmark::State& state) {
  const auto device = static_cast<EDevice>(state.range(0));
  int frames = -1;
  for (auto _ : state) {
    CInput input;
    CKeyConfig config(&input);
    if (device == kPad) config.SetRoleKeys(kRoleDecide, "256");
    CScriptedGamePad pad;
    pad.result = EPadRead::kRead;
    CPadReader reader;
    std::vector<SWindowEvent> events;
    std::uint32_t now = 1;
    frames = -1;
    for (int frame = 0; frame < 4 && frames < 0; ++frame) {
      if (frame == 0) {
        SWindowEvent e{EWindowEvent::kKeyDown};
        switch (device) {
          case kKey:
            e.key = kCodeEnter;
            input.HandleEvent(e);
            break;
          case kButton:
            e = {EWindowEvent::kMouseDown};
            input.HandleEvent(e);
            break;
          case kWheel:
            e = {EWindowEvent::kWheel};
            e.delta = -120;
            input.HandleEvent(e);
            break;
          case kPad:
            pad.state.buttons[0] = true;
            break;
        }
      }
      events.clear();
      reader.Read(pad, events);
      for (const SWindowEvent& e : events) input.HandleEvent(e);
      input.Update(now += kFrameMs);
      if (config.RoleFired(kRoleDecide)) frames = frame;
    }
    benchmark::DoNotOptimize(frames);
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_FramesToRole)->Arg(kKey)->Arg(kButton)->Arg(kWheel)->Arg(kPad)->ArgName("device");

// The first 60 Hz frame at which a held key repeats (state 3): the first one more than 500 ms
// after the press.
void BM_FrameOfFirstRepeat(benchmark::State& state) {
  int frame_of_repeat = -1;
  double ms_after_press = 0;
  for (auto _ : state) {
    CInput input;
    SWindowEvent key{EWindowEvent::kKeyDown};
    key.key = kCodeSpace;
    input.HandleEvent(key);
    const std::uint32_t start = 1000;
    frame_of_repeat = -1;
    for (int frame = 0; frame < 60 && frame_of_repeat < 0; ++frame) {
      const std::uint32_t now = start + static_cast<std::uint32_t>(frame * 1000 / 60);
      input.Update(now);
      if (input.State(kCodeSpace) == kStateRepeating) {
        frame_of_repeat = frame;
        ms_after_press = now - start;
      }
    }
    benchmark::DoNotOptimize(frame_of_repeat);
  }
  state.counters["frame"] = frame_of_repeat;
  state.counters["ms_after_press"] = ms_after_press;
}
BENCHMARK(BM_FrameOfFirstRepeat);

}  // namespace

BENCHMARK_MAIN();
