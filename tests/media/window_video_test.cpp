// The full-window video player, driven like a fixed-step run: pictures against ffmpeg's own
// scaled frames, the sound's level in the mix, the end, repeatability, and files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "display/recording_renderer.h"
#include "media/mixed_output.h"
#include "media/window_video.h"
#include "media_test_support.h"

namespace kavelin {
namespace {

using test::FixturePath;
using test::RunTool;

TEST(Letterbox, FitsTheClientKeepingTheAspect) {
  struct {
    int w, h, cw, ch;
    SLetterbox expected;
  } cases[] = {
      {160, 120, 640, 480, {0, 0, 640, 480}},
      {160, 120, 800, 480, {80, 0, 640, 480}},  // wider window: bars left and right
      {160, 90, 640, 480, {0, 60, 640, 360}},   // wider video: bars above and below
      {100, 100, 301, 200, {50, 0, 200, 200}},  // odd margins round down on the left
      {0, 0, 640, 480, {}},                     // sound only: nothing but black
      {160, 120, 0, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SLetterbox::Fit(c.w, c.h, c.cw, c.ch), c.expected) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
  }
}

TEST(WindowVideo, PictureIsBlackWithTheFrameInItsLetterboxScaledToTheBackBuffer) {
  CVideoPicture picture;
  picture.show(true);
  SVideoFrame frame;
  frame.client_w = 800;
  frame.client_h = 480;
  frame.box = SLetterbox::Fit(160, 120, 800, 480);
  frame.pixels.assign(640 * 480 * 4, 0);
  frame.pixels[(479 * 640 + 639) * 4 + 2] = 0xEE;  // red in the bottom-right pixel
  picture.setFrame(frame);

  CRecordingRenderer renderer(800, 480);
  picture.draw(renderer);
  EXPECT_EQ(renderer.calls(), (std::vector<std::string>{"clear", "draw"}));
  ASSERT_EQ(renderer.draws().size(), 1u);
  const auto& draw = renderer.draws()[0];
  EXPECT_EQ(draw.world, CMatrix2D::Translation(80, 0));
  ASSERT_TRUE(draw.image);
  EXPECT_EQ(draw.image->getWidth(), 640);
  EXPECT_EQ(draw.image->getHeight(), 480);
  EXPECT_EQ(draw.image->getPixel(639, 479).value_or(0) & 0xFFFFFFu, 0xEE0000u);
  EXPECT_EQ(picture.clientWidth(), 800) << "the size the worker scales the next pictures for";

  // A window of another shape meanwhile: the picture is fitted to it until the next one comes.
  CRecordingRenderer other(400, 400);
  picture.draw(other);
  EXPECT_EQ(other.draws().at(0).world, CMatrix2D(0.625f, 0.0f, 0.0f, 0.0f, 0.625f, 50.0f));
  EXPECT_EQ(picture.clientWidth(), 400);

  // Sound only: black and nothing else.
  CVideoPicture black;
  black.show(true);
  CRecordingRenderer empty(800, 480);
  black.draw(empty);
  EXPECT_EQ(empty.calls(), (std::vector<std::string>{"clear"}));
}

struct SRun {
  std::vector<std::int64_t> shown;  // pts of the picture after each frame
  std::vector<std::int16_t> mixed;
  int frames_played = 0;
  std::vector<std::vector<std::uint8_t>> pictures;  // at the frames asked for
};

// Plays a file at 60 frames per second of a manual clock, mixing in step like a headless run.
SRun Play(const std::string& file, std::int32_t millibels, const std::vector<int>& keep = {}, int client = 320,
          bool muted = false) {
  SRun run;
  CMixer mixer;
  CClockedMixerOutput output(mixer, nullptr);
  CVideo video(mixer, true);
  video.picture()->setClientSize(client, client * 3 / 4);
  video.setMuted(muted);
  EXPECT_FALSE(video.play(FixturePath("video/" + file), millibels)) << file;
  std::vector<std::int16_t> block(2 * 1024);
  std::uint64_t mixed = 0;
  for (int frame = 0; frame < 60 * 5 && video.isPlaying(); ++frame) {
    const std::uint32_t now = 1 + static_cast<std::uint32_t>(frame * 1000 / 60);
    video.update(now);
    run.shown.push_back(video.picture()->frame().pts_ms);
    if (std::find(keep.begin(), keep.end(), frame) != keep.end())
      run.pictures.push_back(video.picture()->frame().pixels);
    // The clocked output, with the samples kept.
    const std::uint64_t due = std::uint64_t{now - 1} * 441 / 10;
    while (mixed < due) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - mixed, 1024));
      mixer.Render(block.data(), n);
      run.mixed.insert(run.mixed.end(), block.begin(), block.begin() + 2 * n);
      mixed += n;
    }
    ++run.frames_played;
  }
  EXPECT_FALSE(video.isPlaying()) << file << " ended";
  EXPECT_FALSE(video.picture()->isShowing());
  return run;
}

double Rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(WindowVideo, PicturesMatchFfmpegScaledFramesAndTheSoundPlaysInStep) {
  // window.mp4: 2 s of 160x120 at 30 fps, a 440 Hz tone at 1/8 of full scale.
  const std::vector<int> keep = {0, 31, 100};
  const SRun run = Play("window.mp4", 0, keep, 320);
  EXPECT_GE(run.frames_played, 119);
  EXPECT_LE(run.frames_played, 125) << "ends with its last picture and sample";

  const std::string reference = RunTool("ffmpeg -v error -i " + FixturePath("video/window.mp4") +
                                        " -vf scale=320:240 -f rawvideo -pix_fmt bgra -");
  const std::size_t size = 320 * 240 * 4;
  ASSERT_EQ(reference.size(), 60 * size);
  for (std::size_t k = 0; k < keep.size(); ++k) {
    // The picture due at the frame's time, on the sound's clock, one engine frame behind the mix.
    const std::int64_t pts = run.shown[static_cast<std::size_t>(keep[k])];
    const std::int64_t expected_pts = std::max<std::int64_t>(0, (keep[k] - 1) * 1000 / 60);
    EXPECT_NEAR(static_cast<double>(pts), static_cast<double>(expected_pts), 34.0) << "frame " << keep[k];
    const std::size_t index = static_cast<std::size_t>((pts * 30 + 500) / 1000);
    const auto& picture = run.pictures[k];
    ASSERT_EQ(picture.size(), size);
    double error = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      if (i % 4 == 3) continue;
      const double d = static_cast<double>(picture[i]) - static_cast<std::uint8_t>(reference[index * size + i]);
      error += d * d;
    }
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, error / (size * 3 / 4)));
    EXPECT_GT(psnr, 30.0) << "frame " << keep[k];
  }

  // The tone's level in the mix: amplitude 4096, RMS 4096 / sqrt(2).
  ASSERT_GT(run.mixed.size(), 2u * 44100 * 3 / 2);
  EXPECT_NEAR(Rms(run.mixed, 2 * 22050, 2 * 66150), 4096 / std::sqrt(2.0), 150.0);
  // -2000 mB is a tenth of the amplitude.
  const SRun quiet = Play("window.mp4", -2000);
  EXPECT_NEAR(Rms(quiet.mixed, 2 * 22050, 2 * 66150), 409.6 / std::sqrt(2.0), 20.0);
  // Muted (a minimized window): silent, and the pictures still keep time.
  const SRun muted = Play("window.mp4", 0, {}, 320, true);
  EXPECT_EQ(Rms(muted.mixed, 0, muted.mixed.size()), 0.0);
  EXPECT_EQ(muted.shown, run.shown);

  // A fixed-step run repeats exactly.
  const SRun again = Play("window.mp4", 0, keep, 320);
  EXPECT_EQ(again.shown, run.shown);
  EXPECT_EQ(again.mixed, run.mixed);
  EXPECT_EQ(again.pictures, run.pictures);
}

TEST(WindowVideo, SoundOnlyShowsBlackAndEndsWithItsSound) {
  // sound_only.ogg: 1 s at 22050 Hz.
  const SRun run = Play("sound_only.ogg", 0);
  EXPECT_NEAR(run.frames_played, 61, 3);
  EXPECT_GT(Rms(run.mixed, 2 * 4410, 2 * 39690), 2000.0);
}

TEST(WindowVideo, StopEndsAtOnceAndBadFilesAreRefused) {
  CMixer mixer;
  CVideo video(mixer, false);
  ASSERT_FALSE(video.play(FixturePath("video/window.mp4"), 0));
  EXPECT_TRUE(video.isPlaying());
  EXPECT_TRUE(video.picture()->isShowing());
  video.update(1);
  video.stop();
  EXPECT_FALSE(video.isPlaying());
  EXPECT_FALSE(video.picture()->isShowing());
  video.update(100);  // harmless when stopped

  const std::string garbage = std::string(KAVELIN_BINARY_DIR) + "/window_video_garbage.mp4";
  {
    std::FILE* f = std::fopen(garbage.c_str(), "wb");
    ASSERT_TRUE(f);
    for (int i = 0; i < 4096; ++i) std::fputc((i * 7919) & 0xFF, f);
    std::fclose(f);
  }
  // A name that would be a protocol to the libraries is only ever a file name.
  for (const std::string& path :
       {FixturePath("video/missing.mp4"), garbage, std::string("concat:") + FixturePath("video/window.mp4")}) {
    EXPECT_TRUE(video.play(path, 0)) << path;
    EXPECT_FALSE(video.isPlaying()) << path;
    EXPECT_FALSE(video.picture()->isShowing()) << path;
  }
}

}  // namespace
}  // namespace kavelin
