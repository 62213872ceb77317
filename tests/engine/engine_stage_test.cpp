// The engine's stage and the frame's time: tweens and animations advance with the time the engine
// passes, and a transition runs on its tween, ends through it and can be cut short by it.
#include <gtest/gtest.h>

#include "display/animation_layer.h"
#include "display/recording_renderer.h"
#include "display/tween.h"
#include "engine/engine_stage.h"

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

}  // namespace
}  // namespace kavelin
