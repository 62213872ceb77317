// The Theora layer video: pictures against ffmpeg's decoded planes, timing and catch-up on a
// manual clock, masks, repeated frames, looping, the end of the video and files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "graphics/mja_video.h"
#include "graphics/surface.h"
#include "media/layer_video.h"
#include "media/theora_video.h"
#include "memory_file.h"

namespace kavelin {
namespace {

std::string VideoPath(const std::string& name) { return std::string(KAVELIN_TEST_DIR) + "/fixtures/video/" + name; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

CFilePtr OpenVideo(const std::string& name) {
  auto file = std::make_shared<CFile>();
  EXPECT_FALSE(file->Open(VideoPath(name))) << name;
  return file;
}

// The planes ffmpeg decoded (Y, Cb, Cr per frame, cropped to the picture) and the colour formula
// the engine uses on them.
struct SReference {
  int width, height, chroma_x, chroma_y;
  std::string bytes;

  SReference(const std::string& name, int w, int h, int cx, int cy)
      : width(w), height(h), chroma_x(cx), chroma_y(cy), bytes(ReadBytes(VideoPath(name + ".ref.yuv"))) {}
  int ChromaWidth() const { return (width + (1 << chroma_x) - 1) >> chroma_x; }
  int ChromaHeight() const { return (height + (1 << chroma_y) - 1) >> chroma_y; }
  std::size_t FrameSize() const {
    return static_cast<std::size_t>(width) * height + 2u * ChromaWidth() * ChromaHeight();
  }
  int Frames() const { return static_cast<int>(bytes.size() / FrameSize()); }
  std::uint8_t Luma(int frame, int x, int y) const {
    return static_cast<std::uint8_t>(bytes[frame * FrameSize() + static_cast<std::size_t>(y) * width + x]);
  }
  // 0xAARRGGBB with alpha 255.
  std::uint32_t Pixel(int frame, int x, int y) const {
    const std::size_t base = frame * FrameSize();
    const std::size_t plane = static_cast<std::size_t>(ChromaWidth()) * ChromaHeight();
    const std::size_t c = static_cast<std::size_t>(y >> chroma_y) * ChromaWidth() + (x >> chroma_x);
    const int l = static_cast<std::uint8_t>(bytes[base + static_cast<std::size_t>(y) * width + x]);
    const int cb = static_cast<std::uint8_t>(bytes[base + static_cast<std::size_t>(width) * height + c]);
    const int cr = static_cast<std::uint8_t>(bytes[base + static_cast<std::size_t>(width) * height + plane + c]);
    auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    const std::uint32_t b = clamp(l + ((116130 * cb - 14831872) >> 16));
    const std::uint32_t g = clamp(l + ((2919552 - 22553 * cb + 5990656 - 46802 * cr) >> 16));
    const std::uint32_t r = clamp(l + ((91881 * cr - 11728000) >> 16));
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
};

// The number of pixels that differ from the reference frame (alpha from mask when given).
int CountDifferences(ISurface& surface, const SReference& ref, int frame, const SReference* mask = nullptr,
                     int mask_frame = 0) {
  int differences = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      std::uint32_t expected = ref.Pixel(frame, x, y);
      if (mask) expected = (expected & 0xFFFFFFu) | std::uint32_t{mask->Luma(mask_frame, x, y)} << 24;
      if (surface.getPixel(x, y) != expected) ++differences;
    }
  }
  return differences;
}

// Plays name and checks that after each clock step the surface shows the expected frame.
void ExpectFrames(const std::string& name, const SReference& ref, const std::vector<int>& frames, double fps,
                  bool loop = false) {
  CManualClock clock(5000);
  CTheora video(clock);
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, OpenVideo(name), loop)) << name;
  ASSERT_EQ(surface->getWidth(), ref.width);
  ASSERT_EQ(surface->getHeight(), ref.height);
  EXPECT_EQ(surface->getFormat(), kSurfaceFormatAlpha);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Half a frame into frame k; the first update starts the video's clock.
    clock.Set(5000 + static_cast<std::uint32_t>(std::floor(k * (1000.0 / fps) + (k ? 500.0 / fps : 0.0))));
    video.update();
    ASSERT_EQ(CountDifferences(*surface, ref, frames[k]), 0) << name << " at frame " << k;
  }
}

std::vector<int> Sequence(int count, int period) {
  std::vector<int> frames;
  for (int k = 0; k < count; ++k) frames.push_back(k % period);
  return frames;
}

TEST(Theora, PicturesEqualFfmpegPlanesThroughTheColourFormula) {
  struct {
    const char* name;
    int width, height, chroma_x, chroma_y;
    double fps;
  } cases[] = {
      {"t420.ogv", 160, 120, 1, 1, 30000.0 / 1001},
      {"t422.ogv", 160, 120, 1, 0, 30},  // subsampling read from the pixel format
      {"t444.ogv", 160, 120, 0, 0, 30},
      {"offset.ogv", 100, 100, 1, 1, 25},  // the picture sits at (6, 6) in a 112x112 frame
  };
  for (const auto& c : cases) {
    const SReference ref(c.name, c.width, c.height, c.chroma_x, c.chroma_y);
    ASSERT_GT(ref.Frames(), 4) << c.name;
    ExpectFrames(c.name, ref, Sequence(ref.Frames(), ref.Frames()), c.fps);
  }
}

TEST(Theora, AFrameIsShownFromItsExactStartTime) {
  // At 30 fps frame 15 starts at exactly 500 ms; a frame length kept as 33.33... ms in double
  // puts 500 ms a hair before it. The 8-frame file loops, so frame 15 shows its picture 7.
  const SReference ref("t422.ogv", 160, 120, 1, 0);
  CManualClock clock(5000);
  CTheora video(clock);
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, OpenVideo("t422.ogv"), true));
  for (std::uint32_t frame = 0; frame <= 15; ++frame) {
    clock.Set(5000 + (frame * 1000 + 29) / 30);  // the first millisecond of each frame
    video.update();
  }
  EXPECT_EQ(CountDifferences(*surface, ref, 7), 0);
}

TEST(Theora, RepeatedFramesKeepThePictureAndLoopingRestartsWithoutAStall) {
  // Frames 1, 2 and 5 of repeats.ogv are 0-byte packets.
  const SReference repeats("repeats.ogv", 64, 48, 1, 1);
  ASSERT_EQ(repeats.Frames(), 3);
  ExpectFrames("repeats.ogv", repeats, {0, 0, 0, 1, 2, 2}, 30);
  // Three passes of eight frames: the header packets at each restart take no frame time.
  const SReference t444("t444.ogv", 160, 120, 0, 0);
  ExpectFrames("t444.ogv", t444, Sequence(24, 8), 30, true);
}

TEST(Theora, MaskOfTheSameSizeGivesAlphaAndAnotherSizeIsIgnored) {
  const SReference colour("masked.ogv", 64, 48, 1, 1);
  const SReference mask("masked_m.ogv", 64, 48, 1, 1);
  CManualClock clock(100);
  CTheora video(clock);
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, OpenVideo("masked.ogv"), false));
  EXPECT_TRUE(video.hasMask());
  for (int k = 0; k < 6; ++k) {
    clock.Set(100 + static_cast<std::uint32_t>(k * 1000 / 30 + (k ? 5 : 0)));
    video.update();
    ASSERT_EQ(CountDifferences(*surface, colour, k, &mask, k), 0) << "frame " << k;
  }

  CTheora opaque(clock);
  ASSERT_FALSE(opaque.open(surface, OpenVideo("small.ogv"), false));  // small_m.ogv is 32x24
  EXPECT_FALSE(opaque.hasMask());
  opaque.update();
  EXPECT_EQ(CountDifferences(*surface, colour, 0), 0);

  // A memory file has no name to find a mask by: opaque as well.
  CTheora unnamed(clock);
  ASSERT_FALSE(unnamed.open(surface, std::make_shared<test::CMemoryFile>(ReadBytes(VideoPath("masked.ogv"))), false));
  EXPECT_FALSE(unnamed.hasMask());
}

TEST(Theora, TargetCountFollowsTheClockAndCatchesUpPastTheDelayMargin) {
  // 30 frames at 29.97 fps, key frames every 10.
  const double duration = 1001.0 / 30;
  auto at = [&](int frame) { return 1000 + static_cast<std::uint32_t>(std::ceil(frame * duration)); };
  struct {
    int margin;
    int expected_target;  // after the clock jumps 14 frames past the decoded frame 2
  } cases[] = {{100, 2 + 1 + 14}, {-1, 2 + 1}, {600, 2 + 1}};
  for (const auto& c : cases) {
    CManualClock clock(1000);
    CTheora video(clock);
    video.setDelayMargin(c.margin);
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(video.open(surface, OpenVideo("t420.ogv"), false));
    video.update();  // starts the clock: frame 0 shown, frame 1 may be decoded
    EXPECT_EQ(video.targetCount(), 1);
    clock.Set(at(1));
    video.update();
    EXPECT_EQ(video.targetCount(), 2) << "one frame ahead, never more";
    clock.Set(at(1) + 5);
    video.update();
    EXPECT_EQ(video.targetCount(), 2) << "the clock has not reached the next frame";
    // 467 ms of lag: d = 16 - 2 = 14 frames.
    clock.Set(at(16));
    video.update();
    EXPECT_EQ(video.targetCount(), c.expected_target) << "margin " << c.margin;
  }

  // A catch-up that ends before the next key frame passes over the frames up to it: the picture
  // stays at frame 3 (decoded ahead) until key frame 10 is due, which is then shown exactly.
  const SReference ref("t420.ogv", 160, 120, 1, 1);
  CManualClock clock(1000);
  CTheora video(clock);
  video.setDelayMargin(100);
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video.open(surface, OpenVideo("t420.ogv"), false));
  for (int frame : {0, 1, 2}) {
    clock.Set(at(frame));
    video.update();
  }
  clock.Set(at(8));
  video.update();  // shows frame 3, lag 5 frames > 100 ms: the target jumps by 1 + 5 to 9
  EXPECT_EQ(video.targetCount(), 9);
  clock.Set(at(9));
  video.update();
  EXPECT_EQ(CountDifferences(*surface, ref, 3), 0) << "frames 4 to 9 were passed over";
  clock.Set(at(10));
  video.update();
  EXPECT_EQ(CountDifferences(*surface, ref, 10), 0);
  clock.Set(at(11));
  video.update();
  EXPECT_EQ(CountDifferences(*surface, ref, 11), 0) << "decoding goes on normally after the key frame";
}

TEST(Theora, LastFrameIsShownThenTheFinishHandlerRunsOnce) {
  const SReference ref("t444.ogv", 160, 120, 0, 0);
  CManualClock clock(1);
  auto video = std::make_shared<CTheora>(clock);
  int finished = 0;
  // The handler drops the last reference to the video, as a script deleting its layer would.
  std::shared_ptr<CTheora> holder = video;
  video->setFinishHandler([&] {
    ++finished;
    holder.reset();
  });
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(video->open(surface, OpenVideo("t444.ogv"), false));
  CTheora* raw = video.get();
  video.reset();
  for (int k = 0; k < 8; ++k) {
    clock.Set(1 + static_cast<std::uint32_t>(k * 1000 / 30 + (k ? 10 : 0)));
    raw->update();
    ASSERT_EQ(finished, 0) << "frame " << k;
  }
  EXPECT_EQ(CountDifferences(*surface, ref, 7), 0) << "the last frame is shown";
  EXPECT_TRUE(raw->isPlaying());
  clock.Set(1 + 8 * 1000 / 30 + 10);
  raw->update();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(holder) << "the handler ran and released the video";
}

TEST(Theora, RefusesFilesWithoutAUsableTheoraStream) {
  const std::string theora = ReadBytes(VideoPath("t420.ogv"));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not Ogg", std::string(5000, 'x')},
      {"Vorbis only", ReadBytes(VideoPath("sound_only.ogg"))},
      {"MP4", ReadBytes(VideoPath("window.mp4"))},
      {"headers cut short", theora.substr(0, 200)},
  };
  for (const auto& c : cases) {
    CManualClock clock;
    CTheora video(clock);
    auto surface = std::make_shared<CSurface>();
    EXPECT_TRUE(video.open(surface, std::make_shared<test::CMemoryFile>(c.bytes), false)) << c.what;
    EXPECT_FALSE(video.isPlaying()) << c.what;
    video.update();  // harmless after a failed open
  }
}

TEST(LayerVideo, FindsTheFileWithEitherExtensionAndTriesMjaFirst) {
  const std::string mja = std::string(KAVELIN_SOURCE_DIR) + "/tests/graphics/fixtures/mja_plain";
  enum { kMja, kTheora, kNone };
  const struct {
    std::string name;
    ELayerVideoOpen result;
    int kind;
  } cases[] = {
      {VideoPath("t420.ogv"), ELayerVideoOpen::kOpened, kTheora},
      {VideoPath("t420"), ELayerVideoOpen::kOpened, kTheora},  // + ".ogv"
      {mja, ELayerVideoOpen::kOpened, kMja},                   // + ".mja"
      {VideoPath("missing"), ELayerVideoOpen::kNotFound, kNone},
      {VideoPath("window.mp4"), ELayerVideoOpen::kUnsupported, kNone},
  };
  const CFileFactory files;
  CManualClock clock;
  for (const auto& c : cases) {
    auto surface = std::make_shared<CSurface>();
    std::shared_ptr<IVideoLayer> video;
    EXPECT_EQ(OpenLayerVideo(files, c.name, surface, true, clock, video), c.result) << c.name;
    EXPECT_EQ(video != nullptr, c.kind != kNone) << c.name;
    EXPECT_EQ(dynamic_cast<CMja*>(video.get()) != nullptr, c.kind == kMja) << c.name;
    EXPECT_EQ(dynamic_cast<CTheora*>(video.get()) != nullptr, c.kind == kTheora) << c.name;
    if (video) {
      EXPECT_TRUE(video->isPlaying());
      EXPECT_GT(surface->getWidth(), 0);
    }
  }
}

}  // namespace
}  // namespace kavelin
