// The game pad's state to codes 256-319: thresholds, hat sectors, lost and missing devices.
#include "input/pad_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"

namespace kavelin {
namespace {

// Turns the per-code flags from Codes, indexed from kCodePadButton0, into the ascending list of
// absolute codes that are down.
std::vector<int> DownCodes(const SPadState& state) {
  const auto bits = CPadReader::Codes(state);
  std::vector<int> codes;
  for (int i = 0; i < kPadCodeCount; ++i) {
    if (bits[i]) codes.push_back(kCodePadButton0 + i);
  }
  return codes;
}

TEST(PadReader, ButtonsAreCodes256On) {
  SPadState state;
  state.buttons[0] = true;
  state.buttons[9] = true;
  state.buttons[31] = true;
  // Button i maps to code 256 + i, so buttons 0, 9 and 31 give 256, 265 and 287; an idle state
  // gives none.
  EXPECT_EQ(DownCodes(state), (std::vector<int>{256, 265, 287}));
  EXPECT_TRUE(DownCodes(SPadState()).empty());
}

TEST(PadReader, AxisDirectionsAtTheirThresholds) {
  struct SCase {
    int axis;
    int value;
    std::vector<int> codes;
  };
  // A direction fires at magnitude 500 or more but not at 499; X and Y interleave as 288 X-, 289
  // Y-, 290 X+, 291 Y+, and Rx and Ry do the same from 294.
  const SCase cases[] = {
      {0, -500, {288}},  {0, -499, {}},    {0, 499, {}},    {0, 500, {290}},
      {0, -1000, {288}}, {1, -500, {289}}, {1, 500, {291}},  // Y
      {2, -500, {292}},  {2, 1000, {293}},                   // Z
      {3, -500, {294}},  {3, 500, {296}},                    // Rx
      {4, -500, {295}},  {4, 500, {297}},                    // Ry
      {5, -500, {298}},  {5, 500, {299}},                    // Rz
      {6, -500, {300}},  {6, 500, {301}},                    // slider 0
      {7, -500, {302}},  {7, 500, {303}},                    // slider 1
  };
  for (const SCase& c : cases) {
    SPadState state;
    state.axes[c.axis] = c.value;
    EXPECT_EQ(DownCodes(state), c.codes) << "axis " << c.axis << " at " << c.value;
  }
}

TEST(PadReader, HatSectors) {
  struct SCase {
    unsigned value;
    int direction;  // 0 left, 1 up, 2 right, 3 down; -1 centred
  };
  // Each direction spans 9000 around its angle: up covers 31500 through 4499 across the wrap,
  // right 4500 to 13499, down 13500 to 22499, left 22500 to 31499; a low word of 0xFFFF means
  // centred whatever the higher bits.
  const SCase cases[] = {
      {0, 1},     {4499, 1},  {4500, 2},  {9000, 2},  {13499, 2}, {13500, 3},   {18000, 3},    {22499, 3},
      {22500, 0}, {27000, 0}, {31499, 0}, {31500, 1}, {35999, 1}, {0xFFFF, -1}, {0x1FFFF, -1},  // only the low word
                                                                                                // says centred
  };
  for (int hat = 0; hat < 4; ++hat) {
    for (const SCase& c : cases) {
      SPadState state;
      state.povs[hat] = c.value;
      // Each hat owns four codes, so hat 2 pointing right gives kCodePadPov0 + 2 * 4 + 2.
      const std::vector<int> expected =
          c.direction < 0 ? std::vector<int>{} : std::vector<int>{kCodePadPov0 + hat * 4 + c.direction};
      EXPECT_EQ(DownCodes(state), expected) << "hat " << hat << " at " << c.value;
    }
  }
}

TEST(PadReader, ChangesBecomeEventsAndALostDeviceKeepsItsCodes) {
  CScriptedGamePad pad;
  CPadReader reader;
  CInput input;
  std::vector<SWindowEvent> events;
  auto frame = [&](std::uint32_t now) {
    events.clear();
    reader.Read(pad, events);
    for (const SWindowEvent& e : events) input.HandleEvent(e);
    input.Update(now);
  };

  // The scripted pad starts without a device, so the first read reports nothing.
  frame(0);  // no device: nothing to report
  EXPECT_TRUE(events.empty());

  pad.result = EPadRead::kRead;
  pad.state.buttons[1] = true;
  pad.state.axes[2] = 800;  // left trigger
  frame(16);
  // Events come in ascending code order, the button 257 before the Z axis code 293.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, EWindowEvent::kPadDown);
  EXPECT_EQ(events[0].key, 257);
  EXPECT_EQ(events[1].key, 293);
  EXPECT_TRUE(input.IsDownEdge(257));
  EXPECT_TRUE(input.IsDownEdge(293));

  frame(32);  // unchanged: no events, the codes are held
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(input.State(257), kStateHeld);

  // A lost read sends no events, and the reader keeps its last codes down for that frame.
  pad.result = EPadRead::kLost;  // unplugged: this frame keeps what the pad had
  frame(48);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(input.State(257), kStateHeld);
  EXPECT_TRUE(reader.IsDown(293));

  pad.result = EPadRead::kNoDevice;  // and afterwards every code is released
  frame(64);
  // Once the device is gone, one release event follows per held code, and the input goes from
  // released to up a frame later.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(input.State(257), kStateReleased);
  EXPECT_EQ(input.State(293), kStateReleased);
  frame(80);
  EXPECT_EQ(input.State(257), kStateUp);
}

TEST(PadReader, PressAndReleaseBetweenReadsIsNotSeenButAPressIsLatchedByTheInput) {
  // The pad is sampled once a frame, so the input sees exactly what each sample held.
  CScriptedGamePad pad;
  pad.result = EPadRead::kRead;
  CPadReader reader;
  std::vector<SWindowEvent> events;
  pad.state.buttons[0] = true;
  // Two reads in a row queue a press and its release; fed in one frame, the input latches the
  // press first and reports the release at the next Update.
  reader.Read(pad, events);
  pad.state.buttons[0] = false;
  reader.Read(pad, events);
  ASSERT_EQ(events.size(), 2u);
  CInput input;
  for (const SWindowEvent& e : events) input.HandleEvent(e);
  input.Update(0);
  EXPECT_EQ(input.State(256), kStatePressed);
  input.Update(16);
  EXPECT_EQ(input.State(256), kStateReleased);
}

}  // namespace
}  // namespace kavelin
