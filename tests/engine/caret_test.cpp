// The interpreter context's saved form: which states are stored, what comes back, and streams
// that are old or hostile.
#include <gtest/gtest.h>

#include "script/caret.h"

namespace kavelin {
namespace {

// Reads member 1 into a context whose script is first set to stale, so a test can see whether the
// stream replaced it; had_error, if given, receives the reader's error flag.
CCaret Loaded(std::vector<std::uint8_t> bytes, bool* had_error = nullptr) {
  CSerializer in(std::move(bytes), false);
  CCaret caret;
  caret.script = "stale";
  in.Read(1, caret);
  if (had_error) *had_error = in.HadError();
  return caret;
}

// In the first row a timed wait is stored as state 0 with 4 as the previous state; no row keeps a
// wait after loading.
TEST(Caret, SavedStatesFollowTheWaitAndStateRules) {
  const struct {
    std::int32_t state, previous;
    bool wait;
    std::int32_t saved_state, saved_previous;
  } cases[] = {
      {4, 0, true, 0, 4},   // timed wait: the loaded game goes on after it
      {1, 0, true, 0, 1},   // click wait with a condition
      {1, 0, false, 1, 0},  // plain click wait stays one
      {3, 0, false, 3, 0},
      {6, 1, false, 1, 1},  // backlog open: the state before it, twice
      {5, 3, false, 3, 3},
      {14, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    CCaret caret;
    caret.state = c.state;
    caret.previous_state = c.previous;
    // Only the text wait flag varies, and it changes how states 4 and 1 are stored.
    caret.waits[CCaret::kWaitText] = c.wait;
    CSerializer out;
    out.Write(1, caret);
    const CCaret back = Loaded(out.Finish());
    EXPECT_EQ(back.state, c.saved_state) << c.state << "/" << c.previous << "/" << c.wait;
    EXPECT_EQ(back.previous_state, c.saved_previous) << c.state << "/" << c.previous << "/" << c.wait;
    EXPECT_FALSE(back.AnyWait());
  }
}

TEST(Caret, RoundTripKeepsPositionQueueAndBlockButNoWaits) {
  CCaret caret;
  caret.script = "main.iet";
  caret.index = 42;
  caret.state = 1;
  caret.wake_time = 999;
  caret.sound_id = "voice";
  caret.sound_handle = 3;
  caret.layer_id = "bg";
  caret.queue.emplace_back("flash", CScriptBlock::Attributes{{"handler", "flash"}, {"a", "1,2"}}, 0);
  caret.queue.emplace_back("print", CScriptBlock::Attributes{{"data", "text"}}, -4);
  caret.block = CScriptBlock("@", {}, 17);
  CSerializer out;
  out.Write(1, caret);
  // The member written after the context still reads back, so reading the context consumes all of
  // it.
  out.Write(2, std::int32_t{77});  // the next member after the context is still found
  CSerializer in(out.Finish(), false);
  CCaret back;
  in.Read(1, back);
  std::int32_t after = 0;
  in.Read(2, after);
  EXPECT_FALSE(in.HadError());
  EXPECT_EQ(after, 77);
  EXPECT_EQ(back.script, "main.iet");
  EXPECT_EQ(back.index, 42);
  EXPECT_EQ(back.state, 1);
  EXPECT_EQ(back.queue, caret.queue);
  EXPECT_EQ(back.block, caret.block);
  // Wake time, sound and layer are not stored and come back as their defaults.
  EXPECT_EQ(back.wake_time, 0u);
  EXPECT_EQ(back.sound_id, "");
  EXPECT_EQ(back.sound_handle, 0);
  EXPECT_EQ(back.layer_id, "");
}

TEST(Caret, OlderWakeTimeOnlyEndsATimedWaitAtOnce) {
  const struct {
    std::int32_t state;
    std::uint32_t member5;
    std::uint32_t wake;
  } cases[] = {{4, 123456, 50}, {4, 0, 0}, {1, 123456, 0}, {3, 5, 0}, {0, 9, 0}};
  for (const auto& c : cases) {
    CSerializer out;
    out.BeginObject(1);
    out.Write(CCaret::kMemberState, c.state);
    // Written by hand in the older form, with the member ids the class names.
    out.Write(CCaret::kMemberScript, std::string("main.iet"));
    out.Write(CCaret::kMemberOldWakeTime, c.member5);
    out.EndObject();
    CCaret back = Loaded(out.Finish());
    back.FinishLoad(50);
    EXPECT_EQ(back.wake_time, c.wake) << c.state << " " << c.member5;
    EXPECT_EQ(back.script, "main.iet");
  }
}

TEST(Caret, OldTextBlocksBecomePrint) {
  CSerializer out;
  out.BeginObject(1);
  out.BeginObject(CCaret::kMemberBlock);
  // An older block with members 1, 2 and 3, where 2 is the line and 3 the text.
  out.Write(1, std::int32_t{0});
  out.Write(2, std::int32_t{12});
  out.Write(3, std::string("Hello"));
  out.EndObject();
  out.EndObject();
  const CCaret back = Loaded(out.Finish());
  EXPECT_EQ(back.block, CScriptBlock("print", {{"data", "Hello"}}, 12));
}

TEST(Caret, HostileQueueCountIsRejectedBeforeAllocating) {
  CSerializer out;
  out.BeginObject(1);
  out.Write(CCaret::kMemberIndex, std::int32_t{3});
  out.Write(CCaret::kMemberQueue, std::uint32_t{0xFFFFFFFFu});  // a count with nothing behind it
  out.EndObject();
  bool had_error = false;
  const CCaret back = Loaded(out.Finish(), &had_error);
  // The count is refused and flagged, the queue stays empty, and the index read before it is kept.
  EXPECT_TRUE(had_error);
  EXPECT_TRUE(back.queue.empty());
  EXPECT_EQ(back.index, 3);
}

}  // namespace
}  // namespace kavelin
