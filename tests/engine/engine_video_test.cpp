// The full-window video inside the engine: drawn last on black in the letterbox of the back
// buffer, and the video wait ending at the video's end or when skipping cuts it short.
#include <gtest/gtest.h>

#include "engine/engine_sound.h"
#include "engine/engine_stage.h"
#include "engine_fakes.h"
#include "files/file.h"
#include "graphics/software_renderer.h"

namespace kavelin::test {
namespace {

// The fixture is expected to play for about two seconds, and the frame count checked below depends
// on that length.
const std::string kVideo = std::string(KAVELIN_SOURCE_DIR) + "/tests/media/fixtures/video/window.mp4";

// 64x24 back buffer: the 4:3 video gets 32x24 at x = 16, with bars of 16 on both sides.
struct CVideoEngine {
  std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
  // Points into the sound service that the engine owns once it is moved into the services, so it
  // stays valid only while engine lives.
  CEngineSound* sound = nullptr;
  std::unique_ptr<CKavelin> engine;
  std::uint32_t now = 1;

  CVideoEngine() {
    SetPathEncoding(kEncodingUtf8);
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 0);
    EXPECT_FALSE(renderer->init(64, 24));
    auto stage = std::make_unique<CEngineStage>(renderer, nullptr, nullptr, 64, 24, true);
    auto owned_sound = std::make_unique<CEngineSound>(std::make_unique<CSoundSystem>(std::make_shared<CFileFactory>()),
                                                      /*wait_for_video=*/true);
    sound = owned_sound.get();
    // The stage takes the video's picture as its window picture before the stage is moved away,
    // and that is how the video gets drawn over the tree.
    stage->stage().setWindowPicture(sound->video().picture());
    CEngineStage& stage_ref = *stage;
    SEngineServices services;
    services.stage = std::move(stage);
    services.sound = std::move(owned_sound);
    auto source = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
    // The long wait keeps the script from moving on, so any change of run state during a test
    // comes from the video alone.
    source->SetText("main.iet", "[&linetag allow=0]\n[wait time=100000]\n");
    engine = std::make_unique<CKavelin>(std::move(services), std::move(source), std::make_unique<CRecordingLog>());
    stage_ref.AttachEngine(*engine);
    EXPECT_FALSE(engine->Reset(false));
  }
  // What the video tag does: start the video and wait for it.
  void StartVideo() {
    Frame();
    // StartVideo reports failure with true, as the missing-file case below shows, and the state
    // change then makes the frame step wait on the video.
    ASSERT_FALSE(engine->services().sound->StartVideo(kVideo, 0));
    engine->SetState(kStateVideo);
  }
  void Frame() {
    // 17 ms per frame is close to 60 frames per second, so two seconds of video take about 118
    // frames.
    engine->Step(now += 17);
    engine->Draw();
  }
  // A pixel outside the buffer reads as 1, so it can never pass as black, and the mask drops the
  // alpha byte.
  std::uint32_t Pixel(int x, int y) { return renderer->backBuffer().getPixel(x, y).value_or(1) & 0xFFFFFFu; }
};

TEST(EngineVideo, TheVideoIsDrawnLastInItsLetterboxAndItsEndEndsTheWait) {
  CVideoEngine e;
  e.StartVideo();
  e.Frame();
  EXPECT_EQ(e.engine->GetState(), kStateVideo);
  int lit = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (x < 16 || x >= 48) {
        ASSERT_EQ(e.Pixel(x, y), 0u) << "bar at " << x << "," << y;
      } else if (e.Pixel(x, y) != 0) {
        ++lit;
      }
    }
  }
  // More than 384 of the 768 letterbox pixels must be non-black.
  EXPECT_GT(lit, 32 * 24 / 2) << "the picture fills the letterbox";

  int frames = 0;
  // The cap of 300 frames ends the loop if the video never finishes.
  while (e.engine->GetState() == kStateVideo && frames < 300) {
    e.Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 120, 6) << "2 s at 60 frames per second";
  EXPECT_FALSE(e.sound->IsVideoPlaying());
  EXPECT_NE(e.engine->GetState(), kStateVideo);
  e.Frame();
  e.Frame();
  // Once the video has ended the tree is drawn again, and because it is empty the centre reads
  // black.
  EXPECT_EQ(e.Pixel(32, 12), 0u) << "the tree (empty) is drawn again";
}

TEST(EngineVideo, SkippingCutsTheVideoShortAndAResetStopsIt) {
  CVideoEngine e;
  e.StartVideo();
  e.Frame();
  // Command skip cuts the video short during the next frame.
  e.engine->modes().command_skip = true;
  e.Frame();
  EXPECT_FALSE(e.sound->IsVideoPlaying());
  EXPECT_NE(e.engine->GetState(), kStateVideo);
  e.engine->modes().command_skip = false;

  ASSERT_FALSE(e.sound->StartVideo(kVideo, 0));
  EXPECT_TRUE(e.sound->IsVideoPlaying());
  // A reset of the sound stops a video that was started outside the video wait.
  e.sound->Reset();
  EXPECT_FALSE(e.sound->IsVideoPlaying());
  EXPECT_TRUE(e.sound->StartVideo(kVideo + ".missing", 0)) << "a file that cannot be read is refused";
}

}  // namespace
}  // namespace kavelin::test
