// Pad state to input codes.
#include "input/pad_reader.h"

namespace kavelin {

namespace {

// Codes of each axis' low and high direction, in the order X, Y, Z, Rx, Ry, Rz, slider 0, slider 1.
constexpr int kAxisCodes[8][2] = {{288, 290}, {289, 291}, {292, 293}, {294, 296},
                                  {295, 297}, {298, 299}, {300, 301}, {302, 303}};
constexpr int kAxisLow = -499;  // below this the low direction is down
constexpr int kAxisHigh = 500;  // from this on the high direction is down

}  // namespace

std::bitset<kPadCodeCount> CPadReader::Codes(const SPadState& state) {
  std::bitset<kPadCodeCount> down;
  for (std::size_t i = 0; i < state.buttons.size(); ++i) down[i] = state.buttons[i];
  for (std::size_t i = 0; i < state.axes.size(); ++i) {
    down[kAxisCodes[i][0] - kCodePadButton0] = state.axes[i] < kAxisLow;
    down[kAxisCodes[i][1] - kCodePadButton0] = state.axes[i] >= kAxisHigh;
  }
  for (std::size_t hat = 0; hat < state.povs.size(); ++hat) {
    const unsigned v = state.povs[hat];
    if ((v & 0xFFFF) == 0xFFFF) continue;
    const std::size_t base = kCodePadPov0 - kCodePadButton0 + hat * 4;
    down[base + 0] = v >= 22500 && v <= 31499;  // left
    down[base + 1] = v > 31499 || v < 4500;     // up
    down[base + 2] = v >= 4500 && v < 13500;    // right
    down[base + 3] = v >= 13500 && v < 22500;   // down
  }
  return down;
}

void CPadReader::Read(IGamePad& pad, std::vector<SWindowEvent>& events) {
  SPadState state;
  std::bitset<kPadCodeCount> now;
  switch (pad.Read(state)) {
    case EPadRead::kLost:
      return;
    case EPadRead::kNoDevice:
      break;
    case EPadRead::kRead:
      now = Codes(state);
      break;
  }
  const std::bitset<kPadCodeCount> changed = now ^ down_;
  if (changed.none()) return;
  for (int i = 0; i < kPadCodeCount; ++i) {
    if (!changed[i]) continue;
    SWindowEvent event{now[i] ? EWindowEvent::kPadDown : EWindowEvent::kPadUp};
    event.key = kCodePadButton0 + i;
    events.push_back(event);
  }
  down_ = now;
}

}  // namespace kavelin
