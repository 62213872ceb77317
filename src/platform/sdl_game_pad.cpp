// The game pad on SDL2: the first game controller or joystick, opened when it appears and closed
// when it goes away.
#include <SDL.h>

#include <algorithm>

#include "platform/game_pad.h"

namespace kavelin {

// Opposite directions cancel, so dx and dy each land in -1..1 and the nine combinations index the
// table row by row. Up with right gives dy = -1, dx = 1, index 2, 4500; up with down and nothing
// sideways gives index 4, the centre entry 0xFFFF.
unsigned PovFromDirections(bool up, bool right, bool down, bool left) {
  const int dx = (right ? 1 : 0) - (left ? 1 : 0);
  const int dy = (down ? 1 : 0) - (up ? 1 : 0);
  // Indexed by (dy + 1) * 3 + (dx + 1).
  static constexpr unsigned kPov[9] = {31500, 0,      4500,  //
                                       27000, 0xFFFF, 9000,  //
                                       22500, 18000,  13500};
  return kPov[(dy + 1) * 3 + (dx + 1)];
}

// Maps SDL's -32768..32767 axis range onto -1000..1000 by integer division, which truncates toward
// zero: 16384 gives 500, 32767 gives 1000 and -32768 gives -1000. The clamp holds any other input
// in range.
int ScalePadAxis(int value) { return std::clamp(value * 1000 / 32767, -1000, 1000); }

namespace {

unsigned PovFromHat(Uint8 hat) {
  return PovFromDirections((hat & SDL_HAT_UP) != 0, (hat & SDL_HAT_RIGHT) != 0, (hat & SDL_HAT_DOWN) != 0,
                           (hat & SDL_HAT_LEFT) != 0);
}

class CSdlGamePad final : public IGamePad {
 public:
  ~CSdlGamePad() override {
    Close();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  }

  bool Init() { return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0; }

  EPadRead Read(SPadState& state) override {
    // Detects devices and takes new values even when nobody pumps the event queue.
    SDL_JoystickUpdate();
    // An unplugged pad is closed and reported once as lost; the next Read tries device 0 again.
    if (joystick_ && !SDL_JoystickGetAttached(joystick_)) {
      Close();
      return EPadRead::kLost;
    }
    if (!joystick_ && Open()) return EPadRead::kNoDevice;
    // A joystick only writes its first buttons, axes and hats, so the rest keep their default
    // values.
    state = SPadState();
    if (controller_) {
      ReadController(state);
    } else {
      ReadJoystick(state);
    }
    return EPadRead::kRead;
  }

 private:
  // Returns true when there is no device to open.
  bool Open() {
    // Only device index 0 is ever tried. A device SDL can map as a game controller is opened that
    // way, so buttons and axes get fixed meanings; a raw joystick open is the fallback when that
    // fails.
    if (SDL_NumJoysticks() <= 0) return true;
    if (SDL_IsGameController(0)) {
      controller_ = SDL_GameControllerOpen(0);
      if (controller_) joystick_ = SDL_GameControllerGetJoystick(controller_);
    }
    if (!joystick_) joystick_ = SDL_JoystickOpen(0);
    return joystick_ == nullptr;
  }

  // When a controller is open it owns the joystick, so only the controller is closed.
  void Close() {
    if (controller_) {
      SDL_GameControllerClose(controller_);
    } else if (joystick_) {
      SDL_JoystickClose(joystick_);
    }
    controller_ = nullptr;
    joystick_ = nullptr;
  }

  void ReadController(SPadState& state) const {
    static constexpr SDL_GameControllerButton kButtons[] = {SDL_CONTROLLER_BUTTON_A,
                                                            SDL_CONTROLLER_BUTTON_B,
                                                            SDL_CONTROLLER_BUTTON_X,
                                                            SDL_CONTROLLER_BUTTON_Y,
                                                            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                            SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                            SDL_CONTROLLER_BUTTON_BACK,
                                                            SDL_CONTROLLER_BUTTON_START,
                                                            SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                            SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    // Writes button indexes 0 to 9 in the order of kButtons, so state.buttons must hold at least
    // ten entries.
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
      state.buttons[i] = SDL_GameControllerGetButton(controller_, kButtons[i]) != 0;
    }
    // SDL's triggers read only 0..32767, so each scales to 0..1000 and their difference on axes[2]
    // spans -1000..1000; both fully down give 1000 - 1000 = 0.
    auto axis = [&](SDL_GameControllerAxis a) { return ScalePadAxis(SDL_GameControllerGetAxis(controller_, a)); };
    state.axes[0] = axis(SDL_CONTROLLER_AXIS_LEFTX);
    state.axes[1] = axis(SDL_CONTROLLER_AXIS_LEFTY);
    // One shared Z axis: the left trigger pushes it up, the right one down, both cancel.
    state.axes[2] = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state.axes[3] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    state.axes[4] = axis(SDL_CONTROLLER_AXIS_RIGHTY);
    state.povs[0] = PovFromDirections(SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0,
                                      SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0,
                                      SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0,
                                      SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0);
  }

  void ReadJoystick(SPadState& state) const {
    // Each count is capped by the size of the matching state array, so extra buttons, axes or hats
    // are dropped; a negative count from SDL leaves the loop empty.
    const int buttons = std::min<int>(SDL_JoystickNumButtons(joystick_), state.buttons.size());
    for (int i = 0; i < buttons; ++i) state.buttons[i] = SDL_JoystickGetButton(joystick_, i) != 0;
    const int axes = std::min<int>(SDL_JoystickNumAxes(joystick_), state.axes.size());
    for (int i = 0; i < axes; ++i) state.axes[i] = ScalePadAxis(SDL_JoystickGetAxis(joystick_, i));
    const int hats = std::min<int>(SDL_JoystickNumHats(joystick_), state.povs.size());
    for (int i = 0; i < hats; ++i) state.povs[i] = PovFromHat(SDL_JoystickGetHat(joystick_, i));
  }

  SDL_GameController* controller_ = nullptr;  // owns joystick_ when set
  SDL_Joystick* joystick_ = nullptr;
};

}  // namespace

// Returns null only when the joystick subsystems fail to start; a missing pad is reported later by
// Read as kNoDevice.
std::unique_ptr<IGamePad> CreateSdlGamePad() {
  auto pad = std::make_unique<CSdlGamePad>();
  if (pad->Init()) return nullptr;
  return pad;
}

}  // namespace kavelin
