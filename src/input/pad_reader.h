// The game pad's state turned into input codes 256-319 once a frame: buttons, axis directions past
// their thresholds and hat sectors. Changes are handed on as window events, so the pad reaches the
// input table the way keys do.
#pragma once

#include <bitset>
#include <vector>

#include "input/input_codes.h"
#include "platform/game_pad.h"
#include "platform/window_system.h"

namespace kavelin {

inline constexpr int kPadCodeCount = kInputCodeCount - kCodePadButton0;

class CPadReader {
 public:
  // Reads the pad once and appends a kPadDown or kPadUp event for each code that changed. A lost
  // device leaves every code as it was this frame; with no device every code is up.
  void Read(IGamePad& pad, std::vector<SWindowEvent>& events);

  // Bit i: code 256 + i is down.
  static std::bitset<kPadCodeCount> Codes(const SPadState& state);

  bool IsDown(int code) const {
    return code >= kCodePadButton0 && code < kInputCodeCount && down_[code - kCodePadButton0];
  }

 private:
  std::bitset<kPadCodeCount> down_;
};

}  // namespace kavelin
