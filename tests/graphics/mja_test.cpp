// The motion-JPEG reader: frames and masks against djpeg, timing on a manual clock, bad files.
#include <gtest/gtest.h>

#include "graphics/mja_video.h"
#include "memory_file.h"
#include "test_images.h"

namespace kavelin {
namespace {

using test::CMemoryFile;
using test::ReadFixture;
using test::ReadNetpbm;

// Each call builds a new file over the fixture's bytes starting at position 0, so no two videos in
// a test share a read position.
std::shared_ptr<CMemoryFile> Fixture(const std::string& name) {
  return std::make_shared<CMemoryFile>(ReadFixture(name));
}

// open returns false on success. The masked fixture's frames are compared with both a colour
// reference and a mask reference, and the plain fixture's frames with the colour reference alone.
TEST(Mja, FramesMatchDjpegWithAndWithoutMasks) {
  for (const bool masked : {true, false}) {
    const std::string name = masked ? "mja_masked.mja" : "mja_plain.mja";
    CManualClock clock(1000);
    CMja video(clock);
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(video.open(surface, Fixture(name), false)) << name;
    EXPECT_EQ(video.frameCount(), 3u);
    EXPECT_TRUE(video.isPlaying());
    // The row pointer is taken right after open, so the check after the loop shows that decoding
    // frames 1 and 2 wrote into the same pixel buffer.
    const std::uint8_t* pixels = surface->row(0);
    for (int frame = 0; frame < 3; ++frame) {
      if (frame > 0) {
        // Advancing by 34 rather than 33 ms makes the totals 34 and 68 ms. These pass the starts
        // of frame 1 (33.3 ms) and frame 2 (66.7 ms) but stay below frame 3 (100 ms).
        clock.Advance(34);  // 30 frames per second: one frame every 33.3 ms
        video.update();
      } else {
        video.update();  // the first update only starts the clock
      }
      ASSERT_EQ(video.currentFrame(), frame);
      const std::string prefix = name + ".f" + std::to_string(frame);
      const auto colour = ReadNetpbm(prefix + ".ref.pnm");
      if (masked) {
        const auto mask = ReadNetpbm(prefix + ".mask.ref.pnm");
        test::ExpectSurfaceEquals(*surface, colour, prefix, &mask);
      } else {
        test::ExpectSurfaceEquals(*surface, colour, prefix);
      }
    }
    EXPECT_EQ(surface->row(0), pixels) << "same size and format: the surface is reused";
  }
}

TEST(Mja, TenFramesAtTenPerSecondStopAfter900MsAndFinishOnce) {
  CManualClock clock(0xFFFFFF00u);  // the 32-bit clock wraps during playback
  CMja video(clock);
  int finished = 0;
  video.setFinishHandler([&] { ++finished; });
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, Fixture("mja_ten.mja"), false));
  ASSERT_EQ(video.frameCount(), 10u);
  video.update();
  struct {
    std::uint32_t advance;
    int frame;
    bool playing;
  } steps[] = {{99, 0, true}, {1, 1, true}, {450, 5, true}, {349, 8, true}, {1, 9, false}, {500, 9, false}};
  for (const auto& step : steps) {
    clock.Advance(step.advance);
    video.update();
    EXPECT_EQ(video.currentFrame(), step.frame) << "after +" << step.advance;
    EXPECT_EQ(video.isPlaying(), step.playing);
  }
  EXPECT_EQ(finished, 1);
  // Frame k is grey 20k + 10; JPEG may move it by a level or two.
  const std::uint32_t pixel = *surface->getPixel(3, 3);
  // Frame 9 is the one left showing, so its grey level is 20 * 9 + 10 = 190, and the low byte is
  // checked.
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 190, 3);
  EXPECT_EQ(surface->getFormat(), kSurfaceFormatOpaque);
}

TEST(Mja, LoopingRestartsAtTheLastFrame) {
  CManualClock clock(5);
  CMja video(clock);
  int finished = 0;
  video.setFinishHandler([&] { ++finished; });
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, Fixture("mja_ten.mja"), true));
  video.update();
  clock.Advance(950);
  video.update();
  EXPECT_EQ(video.currentFrame(), 9);
  clock.Advance(120);
  video.update();
  // Expecting frame 1 at 1070 ms means the loop restarts timing at 900 ms, where frame 9 starts:
  // 1070 - 900 = 170 ms falls in frame 1. Restarting at 1000 ms would give frame 0.
  EXPECT_EQ(video.currentFrame(), 1);
  EXPECT_TRUE(video.isPlaying());
  EXPECT_EQ(finished, 0);
}

TEST(Mja, OpenRefusesFilesThatCannotPlay) {
  const std::string ten = ReadFixture("mja_ten.mja");
  std::string zero_fps = ten;
  // By the case labels, bytes 0 to 3 hold the magic, 4 to 7 the frames per second and 8 to 11 the
  // first record's size. Frame 0's data starts at byte 12.
  zero_fps.replace(4, 4, std::string(4, '\0'));
  std::string huge_frame = ten;
  huge_frame.replace(8, 4, std::string("\xF0\xFF\xFF\xFF", 4));  // first record runs past the end
  std::string bad_first = ten;
  bad_first[12] = 'x';  // frame 0 is no JPEG
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bad magic", "MJB" + ten.substr(3)},
      {"0 frames per second", zero_fps},
      {"no frames", ten.substr(0, 8)},
      {"header cut", ten.substr(0, 6)},
      {"first record past the end", huge_frame},
      {"frame 0 does not decode", bad_first},
  };
  for (const auto& c : cases) {
    CManualClock clock;
    CMja video(clock);
    // A failed open returns true and leaves the video not playing.
    EXPECT_TRUE(video.open(std::make_shared<CSurface>(), std::make_shared<CMemoryFile>(c.bytes), false)) << c.what;
    EXPECT_FALSE(video.isPlaying()) << c.what;
  }
  // A cut last record ends the index; the complete frames still play.
  CManualClock clock;
  CMja video(clock);
  // Dropping the last 10 bytes cuts the tenth record. open still succeeds, and the index keeps the
  // nine complete records.
  ASSERT_FALSE(video.open(std::make_shared<CSurface>(), std::make_shared<CMemoryFile>(ten.substr(0, ten.size() - 10)),
                          false));
  EXPECT_EQ(video.frameCount(), 9u);
}

}  // namespace
}  // namespace kavelin
