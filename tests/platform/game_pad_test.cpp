// The SDL game pad through SDL's virtual joysticks, read into input codes as the game reads them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "input/pad_reader.h"
#include "platform/game_pad.h"

namespace kavelin {
namespace {

// Wraps the SDL pad under test in SProbe so each frame remembers what the pad read returned, and
// passes the pad reader's events on to a CInput; Attach and Detach plug a virtual joystick in and
// out.
class SdlGamePad : public ::testing::Test {
 protected:
  void SetUp() override {
    pad_ = CreateSdlGamePad();
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
    probe_.pad = pad_.get();
  }
  // Both steps are guarded, so a test that never attached or has already detached leaves nothing
  // for TearDown to do.
  void TearDown() override {
    if (device_) SDL_JoystickClose(device_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  }

  void Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc{};
    // SDL expects the description's version field to be set to this constant before it accepts the
    // description.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "virtual test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    // A second handle on the same device, to move its controls.
    device_ = SDL_JoystickOpen(index_);
    ASSERT_NE(device_, nullptr) << SDL_GetError();
  }
  // Closes the test's own handle before detaching, then sets index_ to -1 so TearDown does not
  // detach the device a second time.
  void Detach() {
    SDL_JoystickClose(device_);
    device_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0) << SDL_GetError();
    index_ = -1;
  }

  // One frame of the game: the pad is read, its changes go in as events, then the input steps.
  EPadRead Frame() {
    // Cleared first so that only this frame's pad changes go to the input.
    events_.clear();
    reader_.Read(probe_, events_);
    for (const SWindowEvent& e : events_) input_.HandleEvent(e);
    // The time starts at 1 and moves 16 per frame, so the first Update sees 17.
    input_.Update(now_ += 16);
    return probe_.last;
  }

  // Codes are visited in ascending order, so the expected vectors list their codes in ascending
  // order too.
  std::vector<int> Down() const {
    std::vector<int> codes;
    for (int code = kCodePadButton0; code < kInputCodeCount; ++code) {
      if (input_.State(code) == kStatePressed || input_.State(code) == kStateHeld) codes.push_back(code);
    }
    return codes;
  }

  // Passes reads through to the SDL pad and remembers what each one returned.
  struct SProbe final : IGamePad {
    IGamePad* pad = nullptr;
    EPadRead last = EPadRead::kNoDevice;
    EPadRead Read(SPadState& state) override { return last = pad->Read(state); }
  };

  std::unique_ptr<IGamePad> pad_;
  SDL_Joystick* device_ = nullptr;
  int index_ = -1;
  SProbe probe_;
  CPadReader reader_;
  CInput input_;
  std::vector<SWindowEvent> events_;
  std::uint32_t now_ = 1;
};

TEST_F(SdlGamePad, ControllerButtonsInTheClassicLayout) {
  // With nothing attached yet, the read reports that no device is present.
  EXPECT_EQ(Frame(), EPadRead::kNoDevice);
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  EXPECT_EQ(Frame(), EPadRead::kRead);
  EXPECT_EQ(Down(), std::vector<int>{});

  struct SCase {
    int button;
    int code;
  };
  // A maps to 256 and each following button in the list to the next code, up to the right stick at
  // 265.
  const SCase cases[] = {
      {SDL_CONTROLLER_BUTTON_A, 256},
      {SDL_CONTROLLER_BUTTON_B, 257},
      {SDL_CONTROLLER_BUTTON_X, 258},
      {SDL_CONTROLLER_BUTTON_Y, 259},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 260},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 261},
      {SDL_CONTROLLER_BUTTON_BACK, 262},
      {SDL_CONTROLLER_BUTTON_START, 263},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 264},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 265},
  };
  for (const SCase& c : cases) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(device_, c.button, SDL_PRESSED), 0);
    Frame();  // the frame right after the press already sees it
    EXPECT_EQ(input_.State(c.code), kStatePressed) << "button " << c.button;
    EXPECT_EQ(Down(), std::vector<int>{c.code});
    SDL_JoystickSetVirtualButton(device_, c.button, SDL_RELEASED);
    Frame();
    // The release already shows on the next frame.
    EXPECT_EQ(input_.State(c.code), kStateReleased) << "button " << c.button;
  }
}

TEST_F(SdlGamePad, ControllerSticksTriggersAndDpad) {
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  Frame();
  // The cases at ±16351 and ±16384 put the stick threshold between 499 and 500 on the scaled axis.
  // Left X low gives 288 and high 290, left Y low 289 and high 291, so each stick's four codes run
  // left, up, right, down; the right stick uses 294 to 297 in the same order.
  struct SAxisCase {
    int axis;
    Sint16 value;
    std::vector<int> codes;
  };
  // 16384 scales to 500 and -16384 to -500; 16351 to 499.
  const SAxisCase axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -16384, {288}},
      {SDL_CONTROLLER_AXIS_LEFTX, -16351, {}},
      {SDL_CONTROLLER_AXIS_LEFTX, 16351, {}},
      {SDL_CONTROLLER_AXIS_LEFTX, 16384, {290}},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, {289}},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, {291}},
      {SDL_CONTROLLER_AXIS_RIGHTX, -20000, {294}},
      {SDL_CONTROLLER_AXIS_RIGHTX, 20000, {296}},
      {SDL_CONTROLLER_AXIS_RIGHTY, -20000, {295}},
      {SDL_CONTROLLER_AXIS_RIGHTY, 20000, {297}},
      // Both triggers share Z: the left one is its high direction, the right one its low.
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {293}},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {292}},
  };
  // Each case puts its axis back to 0 and runs two frames, so the codes from one case are gone
  // before the next one is checked.
  for (const SAxisCase& c : axes) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(device_, c.axis, c.value), 0);
    Frame();
    EXPECT_EQ(Down(), c.codes) << "axis " << c.axis << " at " << c.value;
    SDL_JoystickSetVirtualAxis(device_, c.axis, 0);
    Frame();
    Frame();
  }
  // Both triggers pulled cancel out.
  SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  // With both triggers at full, their shared Z value cancels out, so neither 292 nor 293 is down.
  SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Frame();
  EXPECT_EQ(Down(), std::vector<int>{});
  // Released again so that the d-pad cases begin with no axis codes down.
  SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  SDL_JoystickSetVirtualAxis(device_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

  struct SDpadCase {
    std::vector<int> buttons;
    int code;  // hat 0: 304 left, 305 up, 306 right, 307 down
  };
  const SDpadCase dpad[] = {
      {{SDL_CONTROLLER_BUTTON_DPAD_UP}, 305},
      {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 306},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, 307},
      {{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 304},
      // Diagonals fall into the next sector clockwise: 4500 is right, 13500 down, 22500 left,
      // 31500 up.
      {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 306},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 307},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 304},
      {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 305},
  };
  // The d-pad is set with controller buttons but is read back as hat 0 codes, so a diagonal yields
  // a single code.
  for (const SDpadCase& c : dpad) {
    for (int b : c.buttons) SDL_JoystickSetVirtualButton(device_, b, SDL_PRESSED);
    Frame();
    EXPECT_EQ(Down(), std::vector<int>{c.code}) << "d-pad case for code " << c.code;
    for (int b : c.buttons) SDL_JoystickSetVirtualButton(device_, b, SDL_RELEASED);
    Frame();
    Frame();
  }
}

// A plain joystick with 8 axes, 40 buttons and 2 hats. Button 31 gives 287, the last code the
// button table has, and button 32 gives none. Z high gives 293, like the left trigger. Hat 1's
// left-down diagonal falls into left, as the d-pad's diagonals do, and gives 308.
TEST_F(SdlGamePad, RawJoystickButtonsAxesAndHats) {
  Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 40, 2);
  // The unknown type keeps SDL from treating the device as a game controller, so the raw joystick
  // path is tested.
  ASSERT_FALSE(SDL_IsGameController(index_));
  Frame();
  SDL_JoystickSetVirtualButton(device_, 31, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(device_, 32, SDL_PRESSED);  // past the 32 buttons the table has
  SDL_JoystickSetVirtualAxis(device_, 2, 32767);           // Z
  SDL_JoystickSetVirtualAxis(device_, 5, -32768);          // Rz
  SDL_JoystickSetVirtualAxis(device_, 7, 32767);           // slider 1
  SDL_JoystickSetVirtualHat(device_, 1, SDL_HAT_LEFTDOWN);
  Frame();
  EXPECT_EQ(Down(), (std::vector<int>{287, 293, 298, 303, 308}));
}

TEST_F(SdlGamePad, RemovalKeepsTheCodesForOneFrameThenReleasesThem) {
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  Frame();
  SDL_JoystickSetVirtualButton(device_, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  Frame();
  EXPECT_EQ(input_.State(256), kStatePressed);
  Detach();
  // In the first frame after removal, the read reports the loss and the A code is still held.
  EXPECT_EQ(Frame(), EPadRead::kLost);
  EXPECT_EQ(input_.State(256), kStateHeld);
  // One frame later, no device is present and the code is released.
  EXPECT_EQ(Frame(), EPadRead::kNoDevice);
  EXPECT_EQ(input_.State(256), kStateReleased);
  // A pad plugged in again is picked up.
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  // B is pressed before the pad's first frame, and the second frame shows it down.
  SDL_JoystickSetVirtualButton(device_, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  EXPECT_EQ(Frame(), EPadRead::kRead);
  Frame();
  EXPECT_EQ(Down(), std::vector<int>{257});
}

// A second controller is attached after the fixture's one; pressing A on it changes nothing, while
// Y on the first pad gives 259.
TEST_F(SdlGamePad, OnlyTheFirstDeviceIsRead) {
  Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  const int second_index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(second_index, 0) << SDL_GetError();
  SDL_Joystick* second = SDL_JoystickOpen(second_index);
  ASSERT_NE(second, nullptr);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  Frame();
  EXPECT_EQ(Down(), std::vector<int>{});
  SDL_JoystickSetVirtualButton(device_, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
  Frame();
  EXPECT_EQ(Down(), std::vector<int>{259});
  // The fixture's TearDown knows only the first device, so the second is closed and detached here.
  SDL_JoystickClose(second);
  SDL_JoystickDetachVirtual(second_index);
}

}  // namespace
}  // namespace kavelin
