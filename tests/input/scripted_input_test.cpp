// The -input file reader.
#include "input/scripted_input.h"

#include "input/key_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace kavelin {
namespace {

TEST(ScriptedInput, EventsPerFrame) {
  // Each line is a frame number, a verb and its arguments; comment lines, blank lines, leading
  // spaces and CRLF endings are tolerated, and frames is keyed by frame number, here 3, 4, 5, 6,
  // 9, 10 and 12.
  const SScriptedInput in = ParseScriptedInput(
      "# comment\n"
      "3 key 13 down\n"
      "4 key 13 up\r\n"
      "\n"
      "  5 click 100 -20\n"
      "5 move 7 8\n"
      "9 click 1 2 right\n"
      "10 wheel up\n"
      "10 wheel down\n"
      "12 button close\n"
      "12 button maximize\n"
      "12 button minimize\n");
  EXPECT_TRUE(in.errors.empty());
  ASSERT_EQ(in.frames.size(), 7u);
  const auto& f3 = in.frames.at(3);
  ASSERT_EQ(f3.size(), 1u);
  EXPECT_EQ(f3[0].type, EWindowEvent::kKeyDown);
  EXPECT_EQ(f3[0].key, 13);
  EXPECT_EQ(in.frames.at(4)[0].type, EWindowEvent::kKeyUp);

  const auto& f5 = in.frames.at(5);
  ASSERT_EQ(f5.size(), 2u);
  EXPECT_EQ(f5[0].type, EWindowEvent::kMouseDown);
  EXPECT_EQ(f5[0].button, 0);
  EXPECT_EQ(f5[0].x, 100);
  EXPECT_EQ(f5[0].y, -20);
  EXPECT_EQ(f5[1].type, EWindowEvent::kMouseMove);
  // A click queues its release at the same point in the following frame, which is why frame 6
  // exists without a line of its own.
  const auto& f6 = in.frames.at(6);  // the click's release
  ASSERT_EQ(f6.size(), 1u);
  EXPECT_EQ(f6[0].type, EWindowEvent::kMouseUp);
  EXPECT_EQ(f6[0].x, 100);

  EXPECT_EQ(in.frames.at(9)[0].button, 1);
  // Frame 10 starts with the release of frame 9's click, ahead of its own wheel steps of +120 and
  // -120.
  EXPECT_EQ(in.frames.at(10)[0].type, EWindowEvent::kMouseUp);
  EXPECT_EQ(in.frames.at(10)[1].delta, 120);
  EXPECT_EQ(in.frames.at(10)[2].delta, -120);
  const auto& f12 = in.frames.at(12);
  ASSERT_EQ(f12.size(), 3u);
  EXPECT_EQ(f12[0].type, EWindowEvent::kClose);
  EXPECT_EQ(f12[1].type, EWindowEvent::kMaximized);
  EXPECT_EQ(f12[2].type, EWindowEvent::kMinimized);
}

TEST(ScriptedInput, PressesReleasesAndTypedText) {
  const SScriptedInput in = ParseScriptedInput(
      "2 down 10 20\n"
      "3 move 30 20\n"
      "4 up 30 20 right\n"
      "5 text  日本 語\r\n");
  EXPECT_TRUE(in.errors.empty());
  // Only frames 2 to 5, because down and up stand alone while click adds its own release.
  ASSERT_EQ(in.frames.size(), 4u);  // a down has no release of its own in the next frame
  EXPECT_EQ(in.frames.at(2)[0].type, EWindowEvent::kMouseDown);
  EXPECT_EQ(in.frames.at(2)[0].x, 10);
  EXPECT_EQ(in.frames.at(2)[0].button, 0);
  ASSERT_EQ(in.frames.at(4).size(), 1u);
  EXPECT_EQ(in.frames.at(4)[0].type, EWindowEvent::kMouseUp);
  EXPECT_EQ(in.frames.at(4)[0].button, 1);
  EXPECT_EQ(in.frames.at(5)[0].type, EWindowEvent::kTextInput);
  // Everything after the one separating space, inner and leading spaces included.
  EXPECT_EQ(in.frames.at(5)[0].text, " 日本 語");
}

TEST(ScriptedInput, MalformedLinesAreReportedAndSkipped) {
  const char* bad[] = {
      "x key 13 down",   "-1 key 13 down",   "1",
      "1 key 13",        "1 key 256 down",   "1 key 13 pressed",
      "1 key 1e down",   "1 click 5",        "1 click 5 6 middle",
      "1 click a 6",     "1 move 1 2 3",     "1 wheel",
      "1 wheel left",    "1 jump",           "99999999999 key 1 down",
      "1 button",        "1 button restore", "1 down 5",
      "1 up 1 2 middle", "1 text",           "1 text ",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    const SScriptedInput in = ParseScriptedInput(std::string("0 key 65 down\n") + line + "\n2 key 65 up");
    ASSERT_EQ(in.errors.size(), 1u);
    EXPECT_EQ(in.errors[0].rfind("line 2: ", 0), 0u) << in.errors[0];
    EXPECT_EQ(in.frames.size(), 2u);  // the good lines around it still count
  }
}

TEST(ScriptedInput, ReadsAFileAndFailsOnAMissingOne) {
  SScriptedInput in;
  // A file that cannot be opened returns true; a readable one returns false even with bad lines,
  // which are reported in errors.
  EXPECT_TRUE(ReadScriptedInputFile("/nonexistent/input.txt", in));
  const std::string path = std::string(KAVELIN_BINARY_DIR) + "/input_test_script.txt";
  {
    // Binary mode keeps the bare newlines exactly as written.
    std::ofstream out(path, std::ios::binary);
    out << "2 wheel down\nbad\n";
  }
  ASSERT_FALSE(ReadScriptedInputFile(path, in));
  ASSERT_EQ(in.frames.count(2), 1u);
  EXPECT_EQ(in.frames.at(2)[0].delta, -120);
  EXPECT_EQ(in.errors, std::vector<std::string>{"line 2: bad frame number 'bad'"});
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kavelin

namespace kavelin {
namespace {

// The frames in which role 0 fires when the script's events go through a window system's queue.
std::vector<std::uint32_t> AdvanceFrames(const char* script, const char* role0_keys) {
  const SScriptedInput in = ParseScriptedInput(script);
  EXPECT_TRUE(in.errors.empty());
  // Events pass through the scripted window system's queue: posted for their frame and drained by
  // PollEvent before Update, with frame n stamped n * 16.
  CScriptedWindowSystem window;
  CInput input;
  CKeyConfig config(&input);
  if (role0_keys) config.SetRoleKeys(0, role0_keys);
  std::vector<std::uint32_t> fired;
  for (std::uint32_t frame = 0; frame < 20; ++frame) {
    if (auto it = in.frames.find(frame); it != in.frames.end())
      for (const SWindowEvent& e : it->second) window.PostEvent(e);
    SWindowEvent event;
    while (window.PollEvent(event)) input.HandleEvent(event);
    input.Update(frame * 16);
    // Only frames where the decide role fires are recorded, so a held key contributes a single
    // frame.
    if (config.RoleFired(kRoleDecide)) fired.push_back(frame);
  }
  return fired;
}

TEST(ScriptedInput, AdvanceFiresExactlyInTheEventsFrame) {
  struct SCase {
    const char* script;
    const char* keys;
    std::vector<std::uint32_t> frames;
  };
  // Wheel down and a left click fire; Alt held before Enter blocks it; a tap whose down and up
  // share a frame still fires; after remapping to 70, the later Enter no longer fires.
  const SCase cases[] = {
      {"3 click 10 10\n", nullptr, {3}},
      {"3 click 10 10 right\n", nullptr, {}},
      {"5 key 13 down\n6 key 13 up\n", nullptr, {5}},
      {"5 key 13 down\n9 key 13 up\n", nullptr, {5}},  // holding does not fire again
      {"5 key 13 down\n5 key 13 up\n", nullptr, {5}},  // a tap within one frame
      {"8 wheel down\n", nullptr, {8}},
      {"8 wheel up\n", nullptr, {}},
      {"2 key 18 down\n4 key 13 down\n", nullptr, {}},  // Alt+Enter
      {"4 key 70 down\n6 key 13 down\n", "70", {4}},    // remapped
      {"1 click 0 0\n7 click 0 0\n", nullptr, {1, 7}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(AdvanceFrames(c.script, c.keys), c.frames);
  }
}

}  // namespace
}  // namespace kavelin
