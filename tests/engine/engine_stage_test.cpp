// The engine's stage and the frame's time: tweens and animations advance with the time the engine
// passes, and a transition runs on its tween, ends through it and can be cut short by it.
#include <gtest/gtest.h>

#include <vector>

#include "../files/temp_folder.h"
#include "display/animation_layer.h"
#include "display/recording_renderer.h"
#include "display/tween.h"
#include "engine/engine_sound.h"
#include "engine/engine_stage.h"
#include "files/file.h"
#include "media/mixed_output.h"
#include "media/sound_system.h"

namespace kavelin {
namespace {

struct CStageUnderTest {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(64, 48);
  CEngineStage engine{renderer, nullptr, nullptr, 64, 48, true};
  CStage& stage = engine.stage();

  CKavelinLayerPtr addLayer(const std::string& id) {
    auto surface = std::make_shared<CSurface>();
    surface->create(4, 4, kSurfaceFormatAlpha);
    auto layer = stage.createImageLayer(surface);
    stage.setChild(id, layer);
    stage.flip();
    return layer;
  }
};

TEST(EngineStage, TweensAndAnimationsFollowTheFrameTime) {
  CStageUnderTest s;
  auto layer = s.addLayer("a");
  // Layers reach the engine's registry: their destruction stops their tweens there.
  const int id = s.engine.tweens().registerTween(
      std::make_unique<TTween<float>>(0, 100, 1000, WeakSetter<float>(layer, &IDisplayObject::setLeft)));
  layer->attachTween(id);

  auto animation = s.stage.createAnimationLayer();
  animation->setFirstFrame(s.stage.createLayer());
  animation->setFrame(s.stage.createLayer(), 100);
  s.stage.setChild("anim", s.stage.createDirectLayer(animation));
  s.stage.flip();

  s.engine.Update(5000);
  EXPECT_FLOAT_EQ(0, layer->getLeft());
  EXPECT_EQ(0u, animation->currentKey());
  s.engine.Update(5500);
  EXPECT_FLOAT_EQ(50, layer->getLeft());
  s.engine.UpdateIdle(5600);  // modal loops: the clock-driven part only
  EXPECT_FLOAT_EQ(60, layer->getLeft());
  s.engine.Draw();
  EXPECT_EQ(100u, animation->currentKey());  // the draw read the frame time, not the wall clock

  s.stage.deleteLayer("a");
  s.stage.flip();
  layer.reset();
  s.engine.Update(5700);
  EXPECT_EQ(0u, s.engine.tweens().size());
}

TEST(EngineStage, ACrossFadeEndsThroughItsTween) {
  CStageUnderTest s;
  s.addLayer("a");
  int ended = 0;
  s.engine.Update(1000);
  s.engine.BeginTransition(kTransitionCrossFade, 500, nullptr, 0, [&] { ++ended; });
  EXPECT_TRUE(s.engine.IsTransitionRunning());
  s.engine.Update(1016);  // the tween starts
  EXPECT_FLOAT_EQ(0, s.stage.transitionLayer()->getAlpha());
  s.engine.Update(1266);
  EXPECT_FLOAT_EQ(0.5f, s.stage.transitionLayer()->getAlpha());
  s.engine.Update(1516);
  EXPECT_FALSE(s.engine.IsTransitionRunning());
  EXPECT_EQ(1, ended);
  s.engine.Update(1532);
  EXPECT_EQ(1, ended);
  EXPECT_EQ(0u, s.engine.tweens().size());
}

TEST(EngineStage, CuttingARuleTransitionShortFinishesItsTween) {
  CStageUnderTest s;
  auto rule = std::make_shared<CSurface>();
  rule->create(64, 48, kSurfaceFormatGrey);
  int ended = 0;
  s.engine.Update(1);
  s.engine.BeginTransition(kTransitionRule, 1000, rule, 10, [&] { ++ended; });
  s.engine.Update(17);
  int vague = 0, step = 0;
  s.stage.transitionLayer()->getTransition(vague, step);
  EXPECT_EQ(-10, step);
  s.engine.Update(517);
  s.stage.transitionLayer()->getTransition(vague, step);
  EXPECT_EQ(127, step);  // -10 + 275 / 2, truncated
  // What run state 2 does on a click.
  s.engine.FinishTransition();
  EXPECT_FALSE(s.engine.IsTransitionRunning());
  EXPECT_EQ(1, ended);
  s.engine.FinishTransition();
  s.engine.Update(533);
  EXPECT_EQ(1, ended);

  // A new transition over a running one finishes the old one first; a reset cancels without end.
  s.engine.BeginTransition(kTransitionCrossFade, 1000, nullptr, 0, [&] { ended += 10; });
  s.engine.BeginTransition(kTransitionCrossFade, 1000, nullptr, 0, [&] { ended += 100; });
  EXPECT_EQ(11, ended);
  EXPECT_TRUE(s.engine.IsTransitionRunning());
  s.engine.Reset();
  EXPECT_FALSE(s.engine.IsTransitionRunning());
  s.engine.Update(600);
  s.engine.Update(5000);
  EXPECT_EQ(11, ended);
}

// The engine's sound fades are tweens of the stage's registry: they move when the registry
// updates, end in it, and a reset of the sound cancels a running one.
TEST(EngineSoundFades, RunAsTweensOfTheStageRegistry) {
  test::CTempFolder folder;
  {
    CWaveWriter writer;
    ASSERT_FALSE(writer.Open((folder.path() / "tone.wav").string()));
    const std::vector<std::int16_t> samples(2 * 44100, 10000);
    ASSERT_FALSE(writer.Write(samples.data(), 44100));
    ASSERT_FALSE(writer.Close());
  }
  CTweenRegistry tweens;
  CSoundSystem sound(std::make_shared<CFileFactory>(), std::make_unique<CTweenSoundFades>(tweens));
  std::uint32_t now = 1;
  std::vector<std::int16_t> out(2 * 441);
  // Steps of 10 ms in the frame's order (tweens, then sound); the left channel's last sample.
  const auto step = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      now += 10;
      tweens.updateAll(now);
      sound.mixer().Render(out.data(), 441);
      sound.bgm().update();
    }
    return out[2 * 440];
  };
  CSoundManager& bgm = sound.bgm();
  const int h = bgm.create("tone", 0);
  ASSERT_FALSE(bgm.play(h, 200, true));
  EXPECT_EQ(tweens.size(), 1u);
  EXPECT_EQ(step(1), 0) << "the fade starts at the first update";
  EXPECT_NEAR(step(10), 10000 * 100 / 200, 10);
  EXPECT_NEAR(step(10), 10000, 1);
  EXPECT_EQ(tweens.size(), 0u) << "the finished fade left the registry";

  bgm.stop(h, 100);
  EXPECT_EQ(step(12), 0);
  EXPECT_EQ(bgm.state(h), 0) << "the fade-out's completion stopped the player";

  const int h2 = bgm.create("tone", 0);
  ASSERT_FALSE(bgm.play(h2, 1000, true));
  step(5);
  ASSERT_EQ(tweens.size(), 1u);
  sound.Reset();
  step(1);
  EXPECT_EQ(tweens.size(), 0u) << "the reset cancelled the running fade";
}

}  // namespace
}  // namespace kavelin
