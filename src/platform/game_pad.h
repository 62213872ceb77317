// The one game pad the engine reads: 32 buttons, eight axes and four hats, sampled once a frame.
// A real reader on SDL's game controller and joystick API, and a scripted one for tests.
#pragma once

#include <array>
#include <memory>

namespace kavelin {

struct SPadState {
  static constexpr unsigned kPovCentred = 0xFFFF;
  std::array<bool, 32> buttons{};
  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1, each -1000..1000 (0 at rest). Y grows downwards.
  std::array<int, 8> axes{};
  // Hundredths of a degree clockwise from up, or kPovCentred.
  std::array<unsigned, 4> povs{kPovCentred, kPovCentred, kPovCentred, kPovCentred};
};

enum class EPadRead {
  kNoDevice,  // nothing is plugged in
  kLost,      // the device went away since the last read: the previous state still stands
  kRead,
};

class IGamePad {
 public:
  virtual ~IGamePad() = default;
  // Samples the first device; state is written only when kRead is returned.
  virtual EPadRead Read(SPadState& state) = 0;
};

// Starts SDL's joystick and game controller subsystems; null when they cannot start. A device that
// SDL knows as a game controller is read in the layout a classic joystick driver gives such a pad
// (A, B, X, Y, LB, RB, Back, Start, LS, RS = buttons 0-9; sticks on X/Y and Rx/Ry; both triggers on
// Z, left positive; the d-pad on hat 0); any other device is read raw.
std::unique_ptr<IGamePad> CreateSdlGamePad();

class CScriptedGamePad final : public IGamePad {
 public:
  EPadRead result = EPadRead::kNoDevice;
  SPadState state;
  int reads = 0;

  EPadRead Read(SPadState& out) override {
    ++reads;
    if (result == EPadRead::kRead) out = state;
    return result;
  }
};

// Hundredths of a degree for a d-pad or hat direction; opposite directions cancel.
unsigned PovFromDirections(bool up, bool right, bool down, bool left);
// A 16-bit SDL axis value (-32768..32767) scaled to -1000..1000.
int ScalePadAxis(int value);

}  // namespace kavelin
