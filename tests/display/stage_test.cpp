// The stage's frame: clearing, power saving, transitions, overlays, colour keys, and scale 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "display_fixtures.h"

namespace kavelin {
namespace {

using test::CStageFixture;
using Calls = std::vector<std::string>;

// The renderer's call log shows when a frame starts with a clear: in the first frame, in the first
// frame with a layer, and again once the tree has no layer left, but not in the third frame.
TEST(Stage, ClearsTheFirstTwoFramesAndFramesWithoutLayers) {
  CStageFixture f;
  f.frame();
  EXPECT_EQ((Calls{"begin", "target back", "clear", "present"}), f.renderer->calls());
  f.add("a", 4, 4);
  f.frame();
  EXPECT_EQ((Calls{"begin", "target back", "clear", "draw", "present"}), f.renderer->calls());
  f.frame();
  EXPECT_EQ((Calls{"begin", "target back", "draw", "present"}), f.renderer->calls());
  f.stage.deleteLayer("a");
  // Deleting changes only the edited page; the flip lets the shown page drop the layer too, so the
  // next frame has nothing to draw.
  f.stage.flip();
  f.frame();
  EXPECT_EQ((Calls{"begin", "target back", "clear", "present"}), f.renderer->calls());
}

// Layer at (10, 20) inside "g" moved left by 5 sits at (15, 20); the stage matrix doubles that and
// adds 100 to x, giving tx = 2 * 15 + 100 = 130 and ty = 2 * 20 = 40.
TEST(Stage, StageMatrixPlacesTheWholeTree) {
  CStageFixture f;
  auto a = f.add("g.a", 4, 4, 10, 20);
  f.stage.findLayer("g")->setLeft(5);
  f.stage.setStageMatrix(CMatrix2D(2, 0, 100, 0, 2, 0));
  f.frame();
  ASSERT_EQ(1u, f.renderer->draws().size());
  EXPECT_EQ(CMatrix2D(2, 0, 130, 0, 2, 40), f.renderer->draws()[0].world);
}

TEST(Stage, PowerSavingSkipsStillFramesAndDrawsEveryChange) {
  CStageFixture f;
  f.stage.setPowerSaving(true);
  auto a = f.add("a", 4, 4);
  int drawn = 0;
  // Each step starts a fresh call log, runs the update pass and returns whether draw presented a
  // frame, so the sum counts drawn frames.
  auto step = [&] {
    f.renderer->reset();
    f.stage.update();
    return f.stage.draw();
  };
  for (int i = 0; i < 5; ++i) drawn += step();
  EXPECT_EQ(2, drawn);  // the frames after start (and the flip)
  a->setLeft(3);        // a tween moves it before the input pass
  EXPECT_TRUE(step());
  EXPECT_FALSE(step());
  a->setAlpha(0.5f);
  EXPECT_TRUE(step());
  f.stage.invalidate();  // a paint request
  EXPECT_TRUE(step());
  // applyProperties writes the edited page, so the step stays idle until the flip, after which the
  // drawn top is 9.
  a->applyProperties({{"top", "9"}});  // edited page only: nothing to show yet
  EXPECT_FALSE(step());
  f.stage.flip();
  EXPECT_TRUE(step());
  EXPECT_FLOAT_EQ(9, f.renderer->draws().back().world.ty);
  EXPECT_FALSE(step());

  // Hidden or flattened layers draw the frame that removes them, then leave the scene idle.
  auto b = f.add("g.b", 4, 4);
  // Adding a layer draws one frame, then the scene is still again.
  EXPECT_TRUE(step());
  EXPECT_FALSE(step());
  // Grayscale and hiding come in the same step, so a single frame shows the change.
  b->setGrayscale(true);
  b->setVisible(false);
  EXPECT_TRUE(step());
  EXPECT_FALSE(step());
  b->setLeft(7);  // a hidden layer's changes do not show
  EXPECT_FALSE(step());
  // An x scale of 0 flattens the whole group, which needs one frame to take b off the screen.
  f.stage.findLayer("g")->setXScale(0);
  EXPECT_TRUE(step());
  b->setVisible(true);  // inside a flattened group: still nothing to show
  EXPECT_FALSE(step());
  f.stage.findLayer("g")->setXScale(1);
  EXPECT_TRUE(step());
  // With the group's scale back to 1, both a and b are drawn again.
  EXPECT_EQ(2u, f.renderer->draws().size());
  EXPECT_FALSE(step());
}

// The edited page is left at 50 while the shown page stays at 0, so the draws can be told apart by
// tx.
TEST(Stage, CrossFadeDrawsTheEditedPageOverTheShownOne) {
  CStageFixture f;
  auto a = f.add("a", 4, 4);
  a->applyProperties({{"left", "50"}});
  f.stage.beginTransition(kTransitionCrossFade);
  f.stage.transitionLayer()->setAlpha(0.25f);  // where the fade's tween is
  f.frame();
  const auto& d = f.renderer->draws();
  ASSERT_EQ(3u, d.size());
  EXPECT_FALSE(d[0].target);  // the shown page
  EXPECT_FLOAT_EQ(0, d[0].world.tx);
  ASSERT_TRUE(d[1].target);  // the edited page into the transition surface, which it clears
  EXPECT_EQ(640, d[1].target->getWidth());
  EXPECT_EQ(kSurfaceFormatOpaque, d[1].target->getFormat());
  EXPECT_TRUE(d[1].clearedTarget);
  EXPECT_FLOAT_EQ(50, d[1].world.tx);
  EXPECT_FALSE(d[2].target);  // the transition layer on top
  EXPECT_EQ(f.stage.transitionLayer().get(), d[2].object);
  EXPECT_FLOAT_EQ(0.25f, d[2].opacity);

  // Only the shown page and the transition layer are drawn; the transition surface keeps the
  // edited page from the last frame.
  f.frame();  // nothing changed in the edited page: it is not drawn again
  EXPECT_EQ(2u, f.renderer->draws().size());
  a->applyProperties({{"left", "60"}});
  f.frame();
  ASSERT_EQ(3u, f.renderer->draws().size());
  EXPECT_FLOAT_EQ(60, f.renderer->draws()[1].world.tx);

  // After the transition ends, the edited page at 60 is what remains on screen, drawn once.
  f.stage.endTransition();
  f.frame();
  ASSERT_EQ(1u, f.renderer->draws().size());
  EXPECT_FLOAT_EQ(60, f.renderer->draws()[0].world.tx);
}

TEST(Stage, RuleTransitionDrawsThroughTheRuleWithItsStep) {
  CStageFixture f;
  f.add("a", 4, 4);
  auto rule = test::MakeSurface(640, 480, kSurfaceFormatGrey, 0);
  f.stage.beginTransition(kTransitionRule, rule, 32);
  f.frame();
  ASSERT_FALSE(f.renderer->draws().empty());
  auto last = f.renderer->draws().back();
  EXPECT_EQ(rule.get(), last.mask);
  EXPECT_EQ(32, last.vague);
  // Before any step is set, the rule's step stands at minus its vague value, here -32.
  EXPECT_EQ(-32, last.step);
  f.stage.setTransitionStep(100);
  f.frame();
  EXPECT_EQ(100, f.renderer->draws().back().step);
  // Cancelling drops the rule pass, leaving the single layer draw.
  f.stage.cancelTransition();
  f.frame();
  EXPECT_EQ(1u, f.renderer->draws().size());
}

TEST(Stage, ScaleZeroHidesASubtreeAndItsEvents) {
  CStageFixture f;
  test::CFakeSink sink;
  f.stage.events()->setSink(&sink);
  auto item = f.add("g.item", 10, 10);
  item->setHandler(kEventClick, f.stage.events()->makeHandler(kEventClick, test::EventTag("item"), false));
  f.pointer->moveTo(5, 5);
  f.pointer->click = true;
  // A negative scale hides the subtree just as 0 does, and neither draws the item.
  for (float scale : {0.0f, -1.0f}) {
    f.stage.findLayer("g")->setXScale(scale);
    f.frame();
    EXPECT_TRUE(f.renderer->draws().empty()) << scale;
  }
  // The click over the hidden item reaches no handler.
  EXPECT_TRUE(sink.dispatched.empty());
  f.stage.findLayer("g")->setXScale(1);
  f.frame();
  EXPECT_EQ(1u, f.renderer->draws().size());
  // Once the group is visible again, the same frame draws the item and dispatches the click once.
  EXPECT_EQ(1u, sink.dispatched.size());
}

TEST(Stage, OverlaysAndShownMessageLayersComeAfterTheTree) {
  CStageFixture f;
  auto tree = f.add("a", 4, 4);
  auto control = f.stage.createLayer();
  control->setSurface(test::MakeSurface(2, 2));
  auto message = f.stage.createLayer();
  message->setSurface(test::MakeSurface(2, 2));
  auto hiddenMessage = f.stage.createLayer();
  hiddenMessage->setSurface(test::MakeSurface(2, 2));
  f.stage.setOverlay("slider", control);
  f.stage.setMessageLayer("message0", message);
  f.stage.setMessageLayer("message1", hiddenMessage);
  f.stage.setMessageLayerHidden("message1", true);
  f.frame();
  // The hidden message layer is left out; the overlay comes before the shown message layer.
  const std::vector<const void*> expected = {f.object(tree), control.get(), message.get()};
  EXPECT_EQ(expected, f.drawnObjects());

  // The side bars come last, in window pixels, whatever the stage matrix is.
  f.stage.sideBarSurface()->create(640, 20, kSurfaceFormatOpaque);
  // Bar 1 is moved to 460, the last 20 rows of the 480-row game.
  f.stage.sideBar(1)->setTop(460);
  f.stage.sideBar(1)->setVisible(true);
  f.stage.setStageMatrix(CMatrix2D(2, 0, 0, 0, 2, 20));
  f.frame();
  ASSERT_EQ(4u, f.renderer->draws().size());
  EXPECT_EQ(f.stage.sideBar(1).get(), f.renderer->draws().back().object);
  // The bar's world matrix is a plain translation to 460, unaffected by the stage matrix's scale 2
  // and offset 20.
  EXPECT_EQ(CMatrix2D::Translation(0, 460), f.renderer->draws().back().world);
}

TEST(Stage, ColourKeyIsAppliedOnceAndTheSceneGoesIdle) {
  CStageFixture f;
  f.stage.setPowerSaving(true);
  auto image = test::MakeSurface(2, 1, kSurfaceFormatAlpha, 0xff00ff00u);
  test::SetPixel(*image, 1, 0, 0x80123456u);
  auto layer = f.stage.createImageLayer(image);
  layer->setColorKey(0x00ff00);
  layer->setLayerMode(kBlendColorKey);
  f.stage.setChild("a", layer);
  f.stage.flip();
  f.frame();
  // The pixel matching the key 0x00ff00 loses its alpha, while the other one is made opaque, its
  // 0x80 alpha raised to 0xff.
  EXPECT_EQ(0x0000ff00u, *image->getPixel(0, 0));
  EXPECT_EQ(0xff123456u, *image->getPixel(1, 0));
  f.frame();
  f.frame();
  // After the key is applied, no dirty flag is left on the root and draw reports nothing to
  // present.
  EXPECT_EQ(0u, f.stage.root()->getDirty());
  EXPECT_FALSE(f.stage.draw());
}

TEST(Stage, AShowingWindowPictureIsDrawnLastEveryFrameAndTheTreeIsRedrawnAfterIt) {
  struct CPicture final : IWindowPicture {
    bool isShowing() const override { return showing; }
    void draw(IGraphicsRenderer& renderer) override {
      ++draws;
      // The picture's clear marks where its draw falls in the renderer's call log.
      renderer.clear();
    }
    bool showing = true;
    int draws = 0;
  };
  CStageFixture f;
  f.stage.setPowerSaving(true);
  auto picture = std::make_shared<CPicture>();
  f.stage.setWindowPicture(picture);
  f.stage.setChild("a", f.stage.createImageLayer(test::MakeSurface(4, 4, kSurfaceFormatOpaque, 0xff000000u)));
  f.stage.flip();
  for (int i = 0; i < 4; ++i) f.frame();
  // Four frames give four picture draws, although power saving would idle a still scene.
  EXPECT_EQ(picture->draws, 4) << "drawn every frame, idle scene and power saving notwithstanding";
  const auto& calls = f.renderer->calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 2], "clear") << "the picture's draw comes last, just before present";
  EXPECT_EQ(calls.back(), "present");

  picture->showing = false;
  f.renderer->reset();
  for (int i = 0; i < 3; ++i) {
    f.stage.update();
    f.stage.draw();
  }
  EXPECT_EQ(picture->draws, 4);
  // The presented-frame count keeps the four earlier frames across reset; after the picture stops
  // showing, two of the three steps present, then the scene idles.
  EXPECT_EQ(f.renderer->framesPresented(), 4 + 2) << "two more frames redraw both buffers, then idle";
  // Each of the two redrawn frames clears before drawing the tree again, and the third step
  // presents nothing.
  EXPECT_EQ(std::count(f.renderer->calls().begin(), f.renderer->calls().end(), "clear"), 2);
}

}  // namespace
}  // namespace kavelin
