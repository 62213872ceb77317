// Per-code states from window events, frame by frame.
#include "input/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavelin {
namespace {

// The event type is the first member, set by aggregate initialisation; only the key code is filled
// in.
SWindowEvent Key(int vk, bool down) {
  SWindowEvent e{down ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp};
  e.key = vk;
  return e;
}
// The position defaults to (10, 20); some tests pass their own to check MousePoint.
SWindowEvent Button(int button, bool down, int x = 10, int y = 20) {
  SWindowEvent e{down ? EWindowEvent::kMouseDown : EWindowEvent::kMouseUp};
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}
SWindowEvent Wheel(int delta) {
  SWindowEvent e{EWindowEvent::kWheel};
  e.delta = delta;
  return e;
}

// Code 65 reads 1 on the first Update after the press, 2 while held, 4 on the Update after the
// release, then 0.
TEST(Input, StatesFollowPressHoldRelease) {
  CInput input;
  std::vector<int> states;
  input.HandleEvent(Key(65, true));
  for (std::uint32_t t = 0; t < 3; ++t) {
    input.Update(t * 16);
    states.push_back(input.State(65));
  }
  input.HandleEvent(Key(65, false));
  input.Update(48);
  states.push_back(input.State(65));
  input.Update(64);
  states.push_back(input.State(65));
  EXPECT_EQ(states, (std::vector<int>{1, 2, 2, 4, 0}));
}

// The press counts as a push at t = 0. Pushes then stop until more than 500 ms have passed (false
// at 500, true at 501), and they repeat on each frame after that.
TEST(Input, HeldKeyRepeatsOnlyAfterTheDelay) {
  CInput input;
  input.HandleEvent(Key(32, true));
  std::vector<bool> push;
  for (std::uint32_t t : {0u, 100u, 500u, 501u, 600u}) {
    input.Update(t);
    push.push_back(input.IsPush(32));
  }
  EXPECT_EQ(push, (std::vector<bool>{true, false, false, true, true}));
}

// Unsigned subtraction wraps: 0x10 - 0xFFFFFF00 is 0x110 = 272 ms, under the delay, and 0x200 -
// 0xFFFFFF00 is 0x300 = 768 ms, past it.
TEST(Input, RepeatDelayIsWrapSafe) {
  CInput input;
  input.HandleEvent(Key(32, true));
  input.Update(0xFFFFFF00u);
  input.Update(0x00000010u);  // 272 ms later across the wrap
  EXPECT_EQ(input.State(32), kStateHeld);
  input.Update(0x00000200u);  // 768 ms later
  EXPECT_EQ(input.State(32), kStateRepeating);
}

// A down and up with no Update between them still gives a press frame, then an up edge, then up,
// instead of being lost.
TEST(Input, TapBetweenUpdatesIsLatched) {
  CInput input;
  input.HandleEvent(Key(13, true));
  input.HandleEvent(Key(13, false));
  input.Update(0);
  EXPECT_TRUE(input.IsDecide(13));
  input.Update(16);
  EXPECT_TRUE(input.IsUpEdge(13));
  input.Update(32);
  EXPECT_EQ(input.State(13), kStateUp);
}

// Buttons 0 to 4 map to five codes, all below 8, and button 5 maps to none.
TEST(Input, MouseButtonsMapToCodesAndNeedThePointerInside) {
  CInput input;
  input.HandleEvent(Button(0, true));
  input.HandleEvent(Button(1, true));
  input.HandleEvent(Button(2, true));
  input.HandleEvent(Button(3, true));
  input.HandleEvent(Button(4, true));
  input.HandleEvent(Button(5, true));  // no such button: nothing
  input.Update(0);
  auto down = [&] {
    std::vector<int> codes;
    for (int code = 0; code < 8; ++code)
      if (input.IsDown(code)) codes.push_back(code);
    return codes;
  };
  EXPECT_EQ(down(), (std::vector<int>{kCodeLeftButton, kCodeRightButton, kCodeMiddleButton, kCodeSideButton1,
                                      kCodeSideButton2}));
  // Leaving the window hides the left and right buttons but not the middle or side buttons.
  input.SetMouseInside(false);
  // Only the two main buttons need the pointer.
  EXPECT_EQ(down(), (std::vector<int>{kCodeMiddleButton, kCodeSideButton1, kCodeSideButton2}));
}

// In the background every query answers false, and both pointer positions read -1.
TEST(Input, BackgroundWindowAnswersNothing) {
  CInput input;
  input.HandleEvent(Key(65, true));
  input.HandleEvent(Button(0, true, 5, 6));
  input.Update(0);
  input.SetForeground(false);
  EXPECT_FALSE(input.IsPush(65));
  EXPECT_FALSE(input.IsDown(kCodeLeftButton));
  EXPECT_FALSE(input.IsDecide(65));
  float x, y;
  input.MousePoint(x, y);
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(y, -1.0f);
  int cx, cy;
  input.MouseClientPoint(cx, cy);
  EXPECT_EQ(cx, -1);
  EXPECT_EQ(cy, -1);
  EXPECT_FALSE(input.IsMouseInWindow());
}

// Leaving the window hides the two main buttons and the in-window flag, while keys, pad codes and
// the last point still answer. Losing focus hides all of them, and the matching events bring them
// back.
TEST(Input, FocusAndPointerEventsGateTheQueries) {
  CInput input;  // a window counts as focused with the pointer inside until told otherwise
  input.HandleEvent(Key(65, true));
  input.HandleEvent(Button(0, true, 5, 6));
  SWindowEvent pad{EWindowEvent::kPadDown};
  pad.key = 260;
  input.HandleEvent(pad);
  input.Update(0);
  auto answers = [&] {
    float x, y;
    input.MousePoint(x, y);
    return std::vector<bool>{input.IsDown(65), input.IsDown(kCodeLeftButton), input.IsDown(260),
                             input.IsMouseInWindow(), x == 5.0f && y == 6.0f};
  };
  EXPECT_EQ(answers(), (std::vector<bool>{true, true, true, true, true}));
  input.HandleEvent({EWindowEvent::kMouseLeave});
  EXPECT_EQ(answers(), (std::vector<bool>{true, false, true, false, true}));
  input.HandleEvent({EWindowEvent::kFocusLost});
  EXPECT_EQ(answers(), (std::vector<bool>{false, false, false, false, false}));
  input.HandleEvent({EWindowEvent::kFocusGained});
  input.HandleEvent({EWindowEvent::kMouseEnter});
  EXPECT_EQ(answers(), (std::vector<bool>{true, true, true, true, true}));
}

// -120 maps to the wheel-down code for one frame. IsPush clears it on its first query, while
// IsDecide leaves it for the rest of the frame.
TEST(Input, OneWheelNotchAnswersOnceAndOnlyInOneFrame) {
  CInput input;
  input.HandleEvent(Wheel(-120));
  input.Update(0);
  EXPECT_TRUE(input.IsPush(kCodeWheelDown));
  EXPECT_FALSE(input.IsPush(kCodeWheelDown));  // reset by the first query

  input.HandleEvent(Wheel(120));
  input.Update(16);
  EXPECT_TRUE(input.IsDecide(kCodeWheelUp));  // decide does not reset...
  EXPECT_TRUE(input.IsDecide(kCodeWheelUp));
  input.Update(32);
  EXPECT_FALSE(input.IsDecide(kCodeWheelUp));  // ...but the next frame does

  input.HandleEvent(Wheel(240));
  input.HandleEvent(Wheel(60));
  input.Update(48);
  // After wheel input, State still reports up for both wheel codes.
  EXPECT_EQ(input.State(kCodeWheelUp), kStateUp);
  EXPECT_EQ(input.State(kCodeWheelDown), kStateUp);
}

// The wheel codes can be set only by wheel events.
TEST(Input, KeyEventsCannotSetWheelCodes) {
  CInput input;
  input.HandleEvent(Key(kCodeWheelDown, true));
  input.Update(0);
  EXPECT_EQ(input.State(kCodeWheelDown), kStateUp);
}

TEST(Input, VirtualPressesCannotTakeWheelCodes) {
  // Update never drains a queue on 136/137; a queued state there would block the wheel for good.
  CInput input;
  input.TapVirtualKey(kCodeWheelDown);
  input.SetVirtualKey(kCodeWheelUp, true);
  EXPECT_FALSE(input.IsVirtuallyHeld(kCodeWheelUp));
  input.HandleEvent(Wheel(-120));
  input.HandleEvent(Wheel(120));
  input.Update(0);
  EXPECT_TRUE(input.IsDecide(kCodeWheelDown));
  EXPECT_TRUE(input.IsDecide(kCodeWheelUp));
}

// Codes below 0 or at 320 and above answer false to every query, even after an override.
TEST(Input, CodesOutsideTheTableAreNeverTrue) {
  CInput input;
  for (int code : {-1, 320, 1000}) {
    input.OverrideKey(code, 0x3F);
    EXPECT_FALSE(input.IsPush(code));
    EXPECT_FALSE(input.IsDown(code));
    EXPECT_FALSE(input.IsDecide(code));
    EXPECT_FALSE(input.IsUpEdge(code));
  }
}

// Each case acts on code 1, then reads its state and decide flag over four Updates at 0, 16, 32
// and 48 ms.
TEST(Input, VirtualStatesOnePerFrame) {
  struct SCase {
    const char* name;
    void (*act)(CInput&);
    std::vector<int> states;
    std::vector<bool> decide;
    bool held_after;
  };
  const SCase cases[] = {
      {"tap", [](CInput& in) { in.TapVirtualKey(1); }, {1, 4, 0, 0}, {false, true, false, false}, false},
      {"down then up before one update",
       [](CInput& in) {
         in.SetVirtualKey(1, true);
         in.SetVirtualKey(1, false);
       },
       {1, 2, 4, 0},
       {false, false, true, false},
       false},
      {"second down is ignored",
       [](CInput& in) {
         in.SetVirtualKey(1, true);
         in.SetVirtualKey(1, true);
       },
       {1, 2, 2, 2},
       {false, false, false, false},
       true},
      {"up without down is ignored", [](CInput& in) { in.SetVirtualKey(1, false); }, {0, 0, 0, 0},
       {false, false, false, false}, false},
      {"down on a button the device holds is ignored",
       [](CInput& in) {
         // Button 0 drives code 1, so the device already holds it and the virtual down is ignored.
         in.HandleEvent(Button(0, true));
         in.Update(0);
         in.SetVirtualKey(1, true);
       },
       {2, 2, 2, 2},
       {false, false, false, false},
       false},
      {"down again while the release is still queued",
       [](CInput& in) {
         // The queued release plays out first (4, then 0), and the second down follows as a new
         // press (1, then 2).
         in.SetVirtualKey(1, true);
         in.Update(0);
         in.Update(0);
         in.SetVirtualKey(1, false);
         in.SetVirtualKey(1, true);
       },
       {4, 0, 1, 2},
       {true, false, false, false},
       true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CInput input;
    c.act(input);
    std::vector<int> states;
    std::vector<bool> decide;
    for (std::uint32_t t = 0; t < 4; ++t) {
      input.Update(t * 16);
      states.push_back(input.State(1));
      decide.push_back(input.IsDecide(1));
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(decide, c.decide);
    EXPECT_EQ(input.IsVirtuallyHeld(1), c.held_after);
  }
}

// While the virtual hold lasts, the device's key-up has no effect and the code stays held.
TEST(Input, VirtualHoldHidesTheDevice) {
  CInput input;
  input.SetVirtualKey(65, true);
  input.HandleEvent(Key(65, false));
  for (std::uint32_t t = 0; t < 4; ++t) input.Update(t * 16);
  EXPECT_TRUE(input.IsVirtuallyHeld(65));
  EXPECT_EQ(input.State(65), kStateHeld);
}

TEST(Input, OverrideAnswersForOneFrameEvenInTheBackground) {
  CInput input;
  input.Update(0);
  input.SetForeground(false);
  // An override answers even in the background. Here it answers IsPush on every query in the frame
  // but not IsDown or IsDecide, and the next Update clears it.
  input.OverrideKey(90, CInput::kOverridden | CInput::kOverridePush);
  EXPECT_TRUE(input.IsPush(90));
  EXPECT_TRUE(input.IsPush(90));
  EXPECT_FALSE(input.IsDown(90));
  EXPECT_FALSE(input.IsDecide(90));
  input.SetForeground(true);
  input.Update(16);
  EXPECT_FALSE(input.IsPush(90));

  // A set override hides a real press too.
  input.HandleEvent(Key(90, true));
  input.Update(32);
  // The override flag alone, with no answer bits, hides a press the device reports.
  input.OverrideKey(90, CInput::kOverridden);
  EXPECT_FALSE(input.IsDown(90));
}

TEST(Input, MousePointUsesScaleAndOffset) {
  CInput input;
  SWindowEvent move{EWindowEvent::kMouseMove};
  move.x = 110;
  move.y = 60;
  input.HandleEvent(move);
  input.SetMouseOffset(10.0f, 20.0f);
  input.SetMouseScale(2.0f);
  float x, y;
  // Traced as (client - offset) * scale: (110 - 10) * 2 = 200 and (60 - 20) * 2 = 80. GameToClient
  // reverses it: 200 / 2 + 10 = 110.
  input.MousePoint(x, y);
  EXPECT_EQ(x, 200.0f);
  EXPECT_EQ(y, 80.0f);
  EXPECT_TRUE(input.IsMouseIn(200.0f, 80.0f, 300.0f, 100.0f));   // borders included
  EXPECT_TRUE(input.IsMouseIn(0.0f, 0.0f, 200.0f, 80.0f));
  EXPECT_FALSE(input.IsMouseIn(200.5f, 0.0f, 300.0f, 100.0f));
  int cx, cy;
  input.GameToClient(200.0f, 80.0f, cx, cy);
  EXPECT_EQ(cx, 110);
  EXPECT_EQ(cy, 60);
}

// Clear drops states, virtual holds, taps, the latched tap and wheel input, but not keys the
// device still holds.
TEST(Input, ClearResetsStatesButNotTheDevice) {
  CInput input;
  input.HandleEvent(Key(65, true));
  input.SetVirtualKey(66, true);
  input.TapVirtualKey(68);
  input.Update(0);
  input.HandleEvent(Key(67, true));
  input.HandleEvent(Key(67, false));  // a latched tap, not yet seen by an Update
  input.HandleEvent(Wheel(-120));
  input.Clear();
  for (int code : {65, 66, 67, 68}) EXPECT_EQ(input.State(code), kStateUp) << code;
  EXPECT_FALSE(input.IsVirtuallyHeld(66));
  input.Update(16);
  // A key still held down is read from the device again, as a new press; the rest stays up.
  EXPECT_EQ(input.State(65), kStatePressed);
  for (int code : {66, 67, 68, kCodeWheelDown}) EXPECT_EQ(input.State(code), kStateUp) << code;
}

// SetPadCode takes only pad codes; code 10 is refused and stays up.
TEST(Input, PadCodesFollowTheSameSteps) {
  CInput input;
  input.SetPadCode(kCodePadButton0, true);
  input.SetPadCode(10, true);  // not a pad code
  input.Update(0);
  EXPECT_TRUE(input.IsDownEdge(kCodePadButton0));
  EXPECT_EQ(input.State(10), kStateUp);
  input.SetPadCode(kCodePadButton0, false);
  input.Update(16);
  EXPECT_TRUE(input.IsUpEdge(kCodePadButton0));
}

// Assumes no other CInput is alive when the test starts. The first one built is Current, and
// Current is null again once it is destroyed.
TEST(Input, CurrentIsTheFirstUntilItIsDestroyed) {
  ASSERT_EQ(CInput::Current(), nullptr);
  {
    CInput first;
    CInput second;
    EXPECT_EQ(CInput::Current(), &first);
  }
  EXPECT_EQ(CInput::Current(), nullptr);
}

}  // namespace
}  // namespace kavelin
