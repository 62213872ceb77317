// The script-layer tree: dotted ids, stacking, pages and flips, the property parser, image
// ownership, intermediate images, video and tweens, and the text dump.
#include <gtest/gtest.h>

#include "display_fixtures.h"

namespace kavelin {
namespace {

using test::CStageFixture;

// Ids are compared byte by byte, not as numbers: "10" < "9" because '1' < '9', and digits sort
// before upper case, which sorts before lower case. The expected list is the drawing order.
TEST(LayerTree, ChildrenStackInByteOrderOfTheirIds) {
  CStageFixture f;
  auto a = f.add("a", 4, 4), b = f.add("b", 4, 4), B = f.add("B", 4, 4);
  auto ten = f.add("10", 4, 4), nine = f.add("9", 4, 4);
  f.frame();
  const std::vector<const void*> expected = {f.object(ten), f.object(nine), f.object(B), f.object(a), f.object(b)};
  EXPECT_EQ(expected, f.drawnObjects());
}

TEST(LayerTree, DottedIdsCreateGroupsAndDeletingReportsTheSubtree) {
  CStageFixture f;
  auto item = f.stage.createImageLayer(test::MakeSurface(8, 8));
  // setChild returns false on success; it creates the missing group "menu" on the way.
  ASSERT_FALSE(f.stage.setChild("menu.item", item));
  auto menu = f.stage.findLayer("menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(CLayerSet::kGroup, menu->kind());
  EXPECT_EQ(item, f.stage.findLayer("menu.item"));
  // "!" names the root.
  EXPECT_EQ(f.stage.root(), f.stage.findLayer("!"));
  EXPECT_FALSE(f.stage.findLayer("menu.missing"));
  EXPECT_FALSE(f.stage.findLayer("menu.item.deeper"));  // an image layer has no children

  // An image layer on the way is never replaced by a group.
  EXPECT_TRUE(f.stage.setChild("menu.item.sub", f.stage.createGroup()));
  EXPECT_EQ(item, f.stage.findLayer("menu.item"));

  // Deletion returns the removed ids, parent first. Deleting again finds nothing and returns an
  // empty list.
  EXPECT_EQ((std::vector<std::string>{"menu", "menu.item"}), f.stage.deleteLayer("menu"));
  EXPECT_FALSE(f.stage.findLayer("menu.item"));
  EXPECT_TRUE(f.stage.deleteLayer("menu").empty());

  f.stage.setChild("x.y", f.stage.createGroup());
  // resetTree removes everything under the root but keeps the root itself.
  f.stage.resetTree();
  EXPECT_FALSE(f.stage.findLayer("x"));
  EXPECT_TRUE(f.stage.root()->editedChildren().empty());
}

TEST(LayerTree, RenameMovesTheSameObjectWithItsChildren) {
  CStageFixture f;
  auto leaf = f.stage.createImageLayer(test::MakeSurface(2, 2));
  f.stage.setChild("a.b", leaf);
  // Returns false on success. The group "a" moves under the new name, creating "x" on the way, and
  // takes its child "b" with it; renaming a missing id returns true.
  EXPECT_FALSE(f.stage.renameLayer("a", "x.y"));
  EXPECT_EQ(leaf, f.stage.findLayer("x.y.b"));
  EXPECT_FALSE(f.stage.findLayer("a"));
  EXPECT_TRUE(f.stage.renameLayer("nothing", "z"));
}

// Each layer keeps a displayed page and an edited page. applyProperties writes only the edited
// page, tween setters write both, and flip copies the edits over and clears hasEdits.
TEST(LayerTree, TagEditsWaitForTheFlipWhileTweenSettersShowAtOnce) {
  CStageFixture f;
  // The extra arguments place the layer at left 5, top 5.
  auto layer = f.add("a", 10, 10, 5, 5);
  layer->applyProperties({{"left", "100"}});
  EXPECT_FLOAT_EQ(5, layer->getLeft());  // the displayed page
  EXPECT_FLOAT_EQ(100, layer->editedObject()->getLeft());
  f.frame();
  // The renderer still draws at left 5 because the edit of 100 waits for the flip.
  EXPECT_FLOAT_EQ(5, f.renderer->draws().back().world.tx);

  layer->setTop(40);  // a tween writes both pages
  f.frame();
  EXPECT_FLOAT_EQ(40, f.renderer->draws().back().world.ty);

  f.stage.flip();
  f.frame();
  EXPECT_FLOAT_EQ(100, f.renderer->draws().back().world.tx);
  EXPECT_FLOAT_EQ(40, f.renderer->draws().back().world.ty);
  EXPECT_FALSE(layer->hasEdits());
}

// A child added with setChild but not yet flipped is not drawn, so only "a" appears until the
// flip.
TEST(LayerTree, NewChildrenAreInvisibleUntilTheFlip) {
  CStageFixture f;
  f.add("a", 4, 4);
  auto b = f.stage.createImageLayer(test::MakeSurface(4, 4));
  f.stage.setChild("b", b);
  f.frame();
  EXPECT_EQ(1u, f.drawnObjects().size());
  f.stage.flip();
  f.frame();
  EXPECT_EQ(2u, f.drawnObjects().size());
}

TEST(LayerTree, PropertyParserReadsEveryTableEntry) {
  CStageFixture f;
  auto layer = f.add("a", 10, 10);
  // Alpha is read on a 0..255 scale (128 → 128/255), and the scales as percentages (50 → 0.5, 200
  // → 2). Rotate 450 is reduced to 90, "junk" for anchory leaves 0, colormultiply is hex, and
  // "yes" for negative reads as true.
  layer->applyProperties({{"left", "12.5"},
                          {"top", "-3"},
                          {"alpha", "128"},
                          {"anchorx", "5"},
                          {"anchory", "junk"},
                          {"xscale", "50"},
                          {"yscale", "200"},
                          {"rotate", "450"},
                          {"reversex", "1"},
                          {"reversey", "0"},
                          {"clip", "1,2,3,4"},
                          {"layermode", "screen"},
                          {"negative", "yes"},
                          {"grayscale", "0"},
                          {"colormultiply", "FF8000"},
                          {"visible", "0"}});
  const IDisplayObject& o = *layer->editedObject();
  EXPECT_FLOAT_EQ(12.5f, o.getLeft());
  EXPECT_FLOAT_EQ(-3, o.getTop());
  EXPECT_FLOAT_EQ(128.0f / 255, o.getAlpha());
  EXPECT_FLOAT_EQ(5, o.getAnchorX());
  EXPECT_FLOAT_EQ(0, o.getAnchorY());
  EXPECT_FLOAT_EQ(0.5f, o.getXScale());
  EXPECT_FLOAT_EQ(2, o.getYScale());
  EXPECT_FLOAT_EQ(90, o.getRotate());
  EXPECT_TRUE(o.getReverseX());
  EXPECT_FALSE(o.getReverseY());
  EXPECT_EQ((TRectF{1, 2, 3, 4}), o.getClip());
  EXPECT_EQ(kBlendScreen, o.getLayerMode());
  EXPECT_TRUE(o.getNegative());
  EXPECT_FALSE(o.getGrayscale());
  EXPECT_EQ(0xFF8000u, o.getColorMultiply());
  EXPECT_FALSE(o.getVisible());
}

TEST(LayerTree, OddPropertyValuesFallBackSafely) {
  CStageFixture f;
  auto layer = f.add("a", 10, 10);
  layer->applyProperties({{"clip", "1,2,3,4"}});
  // Infinite and NaN positions fall back to 0, and an unknown mode falls back to normal. The clip
  // has width 0, so it is stored empty and replaces the clip 1,2,3,4 set above.
  layer->applyProperties({{"left", "inf"}, {"top", "nan"}, {"clip", "5,5,0,9"}, {"layermode", "bogus"}});
  const IDisplayObject& o = *layer->editedObject();
  EXPECT_FLOAT_EQ(0, o.getLeft());
  EXPECT_FLOAT_EQ(0, o.getTop());
  EXPECT_TRUE(o.getClip().empty());  // a zero width shows the whole image
  EXPECT_EQ(kBlendNormal, o.getLayerMode());
  layer->applyProperties({{"clip", "1,2,3"}});  // not four numbers: ignored
  EXPECT_TRUE(o.getClip().empty());

  // The corners (100,50) and (0,0) come in reversed. The stored area starts at 0,0 and is 101 by
  // 51, one more than each difference, so both corners are included.
  layer->applyRenderProperties({{"dragarea", "100,50,0,0"}, {"draggable", "1"}, {"clickablethreshold", "7"}});
  auto edited = std::dynamic_pointer_cast<CLayer>(layer->editedObject());
  EXPECT_EQ((TRectF{0, 0, 101, 51}), edited->getDragArea());  // swapped bounds
  EXPECT_TRUE(edited->getDraggable());
  EXPECT_EQ(7, edited->getClickableThreshold());
}

// The count of users of the image is tracked through page copies and deletion: it rises once per
// acquire and does not rise when a flip or edit makes both pages share the image. It falls only
// when the layer is deleted, dropped and flipped away.
TEST(LayerTree, AnAcquiredImageIsReleasedOnceWhateverThePagesDid) {
  CStageFixture f;
  auto lease = CSurfaceLease::Acquire(f.manager, "16x8");
  ASSERT_TRUE(lease);
  const SurfacePtr surface = lease->surface();
  auto other = CSurfaceLease::Acquire(f.manager, "16x8");  // a second user of the same image
  ASSERT_EQ(2, f.manager->useCount(surface));

  auto layer = f.stage.createImageLayer(std::move(lease));
  f.stage.setChild("a", layer);
  f.stage.flip();
  layer->applyProperties({{"left", "4"}});  // both pages now share the image
  f.frame();
  // Two pages sharing the image still count as one user, plus the second lease.
  EXPECT_EQ(2, f.manager->useCount(surface));
  f.stage.deleteLayer("a");
  layer.reset();
  f.stage.flip();
  // The deletion only takes effect after the flip has dropped the displayed page as well.
  EXPECT_EQ(1, f.manager->useCount(surface));  // the other user still holds it
  other.reset();
  EXPECT_EQ(0, f.manager->useCount(surface));
  EXPECT_TRUE(f.manager->boundSurfaces().empty());
}

// A mask is kept only when its size equals the image's, so the 10x9 grey mask is refused.
TEST(LayerTree, MaskMustMatchTheImageSize) {
  CStageFixture f;
  auto layer = f.stage.createLayer();
  layer->setSurface(test::MakeSurface(10, 10));
  layer->setMask(test::MakeSurface(10, 9, kSurfaceFormatGrey));
  EXPECT_FALSE(layer->getMask());
  auto mask = test::MakeSurface(10, 10, kSurfaceFormatGrey);
  layer->setMask(mask);
  EXPECT_EQ(mask, layer->getMask());
  layer->setSurface(test::MakeSurface(10, 10));
  EXPECT_FALSE(layer->getMask());  // a new image drops the mask
}

// Intermediate rendering with the recording renderer.
struct CIntermediateFixture : CStageFixture {
  // The group sits at left 100 with opacity 0.5 and additive mode. Its 10x10 child sits at (-4, 3)
  // with x scale 2, so the child covers 20 by 10 pixels starting 4 left of the group's origin.
  CKavelinLayerPtr group;
  CKavelinLayerPtr child;
  explicit CIntermediateFixture(const CKavelinLayer::Attributes& props = {}) {
    group = stage.createGroup();
    child = stage.createImageLayer(test::MakeSurface(10, 10));
    child->setLeft(-4);  // partly left of the group's origin
    child->setTop(3);
    child->setXScale(2);
    stage.setChild("g", group);
    stage.setChild("g.c", child);
    group->setLeft(100);
    group->setAlpha(0.5f);
    group->setLayerMode(kBlendAdd);
    // Render properties go to the edited page; the flip at the end makes them and the tree visible
    // before any frame.
    group->applyRenderProperties(props);
    stage.flip();
  }
};

TEST(LayerTree, IntermediateImageHoldsTheChildrenAndIsDrawnWithTheGroupsLook) {
  CIntermediateFixture f(CKavelinLayer::Attributes{{"intermediate_render", "1"}});
  f.frame();
  const auto& draws = f.renderer->draws();
  // One draw puts the child into the offscreen image, and one puts that image on screen.
  ASSERT_EQ(2u, draws.size());
  // The child goes into the offscreen image, shifted so its negative position is kept; the
  // image is sized from the scaled child's edges (0..20 x 0..10), not its last pixel corners.
  EXPECT_TRUE(draws[0].target);
  EXPECT_EQ(f.object(f.child), draws[0].object);
  // The child's -4 is taken up by shifting the image, so inside the image the child starts at 0.
  EXPECT_FLOAT_EQ(0, draws[0].world.tx);
  EXPECT_FLOAT_EQ(0, draws[0].world.ty);
  EXPECT_FLOAT_EQ(1, draws[0].opacity);
  EXPECT_TRUE(draws[0].clearedTarget);
  EXPECT_EQ(20, draws[0].target->getWidth());
  EXPECT_EQ(10, draws[0].target->getHeight());
  EXPECT_EQ(kSurfaceFormatAlpha, draws[0].target->getFormat());
  // Then the image, once, on the back buffer with the group's opacity and mode at (100-4, 3).
  EXPECT_FALSE(draws[1].target);
  EXPECT_EQ(draws[0].target, draws[1].image);
  EXPECT_FLOAT_EQ(0.5f, draws[1].opacity);
  EXPECT_EQ(kBlendAdd, draws[1].mode);
  // The image is drawn at 100 + (-4) = 96, the group's left plus the child's offset.
  EXPECT_FLOAT_EQ(96, draws[1].world.tx);
  EXPECT_FLOAT_EQ(3, draws[1].world.ty);

  // A still subtree is not re-rendered; a change of a child is.
  f.frame();
  // On the second frame the cached image is drawn again without re-rendering the child.
  ASSERT_EQ(1u, f.renderer->draws().size());
  f.child->setAlpha(0.25f);
  f.frame();
  ASSERT_EQ(2u, f.renderer->draws().size());
  // After the child's alpha changes, the subtree is re-rendered and the child goes into the image
  // at its own opacity of 0.25.
  EXPECT_FLOAT_EQ(0.25f, f.renderer->draws()[0].opacity);
}

TEST(LayerTree, IntermediateMaskKeepsTheLastPixelCornerSize) {
  // With a mask the image is sized from the corners (0,0)..(w-1,h-1): 2 x 9 + 1 = 19 wide.
  CIntermediateFixture f(
      CKavelinLayer::Attributes{{"intermediate_render", "2"}, {"intermediate_render_mask", "19x10"}});
  // Mode "2" gives an opaque image, and the mask named "19x10" matches the corner-sized 19 by 10
  // image.
  f.frame();
  ASSERT_FALSE(f.renderer->draws().empty());
  const auto& image = f.renderer->draws().back();
  EXPECT_EQ(19, image.image->getWidth());
  EXPECT_EQ(10, image.image->getHeight());
  EXPECT_EQ(kSurfaceFormatOpaque, image.image->getFormat());
  ASSERT_TRUE(image.mask);
  EXPECT_EQ(19, image.mask->getWidth());

  CIntermediateFixture missing;
  // A mask id that names no image makes applyRenderProperties return true, which is the failure
  // value.
  EXPECT_TRUE(missing.group->applyRenderProperties({{"intermediate_render_mask", "nothing"}}));
}

TEST(LayerTree, AHugeSubtreeIsDrawnDirectlyInsteadOfThroughAnImage) {
  CIntermediateFixture f(CKavelinLayer::Attributes{{"intermediate_render", "1"}});
  f.child->setXScale(2000);  // 20,000 pixels wide: no image is made
  f.frame();
  const auto& draws = f.renderer->draws();
  ASSERT_EQ(1u, draws.size());
  EXPECT_FALSE(draws[0].target);
  EXPECT_EQ(f.object(f.child), draws[0].object);
  // Without an image, the group's opacity of 0.5 is given to the child's own draw.
  EXPECT_FLOAT_EQ(0.5f, draws[0].opacity);
}

TEST(LayerTree, APlayingVideoKeepsItsLayerDirtyAndUpdatesOncePerDrawnFrame) {
  CStageFixture f;
  auto layer = f.add("v", 8, 8);
  auto video = std::make_shared<test::CFakeVideo>();
  layer->setVideo(video);
  // Power saving is on, yet the playing video still keeps the tree dirty on every frame.
  f.stage.setPowerSaving(true);
  for (int i = 0; i < 4; ++i) f.frame();
  EXPECT_EQ(4, video->updates);
  // A playing video keeps the root dirty, so each of the 4 frames is drawn and calls update once.
  EXPECT_NE(0u, f.stage.root()->getDirty());
  video->playing = false;  // its last update showed the last frame
  f.frame();
  EXPECT_EQ(4, video->updates);
  // Once playback stops there is no further update and the tree settles clean.
  EXPECT_EQ(0u, f.stage.root()->getDirty());
}

TEST(LayerTree, TweensStopWithTheirLayerAndFinishOnRequest) {
  CStageFixture f;
  auto tweens = std::make_shared<test::CFakeTweens>();
  f.stage.setTweenRegistry(tweens);
  auto a = f.stage.createImageLayer(test::MakeSurface(2, 2));
  a->attachTween(3);
  a->attachTween(1);
  // Tweens finish in the order 1, 3, not in the order they were attached.
  a->finishTweens();
  EXPECT_EQ((std::vector<int>{1, 3}), tweens->finished);
  a->attachTween(7);
  a.reset();
  // Only the tween still attached when the last reference goes is stopped; the finished ones are
  // not stopped again.
  EXPECT_EQ((std::vector<int>{7}), tweens->stopped);
}

TEST(LayerTree, DumpShowsTheDisplayedTree) {
  CStageFixture f;
  auto bg = f.add("bg", 640, 480);
  auto item = f.stage.createImageLayer(test::MakeSurface(32, 16));
  f.stage.setChild("menu.item", item);
  f.stage.flip();
  item->setLeft(10.5f);
  item->setAlpha(0.5f);
  item->setLayerMode(kBlendMultiply);
  f.stage.findLayer("menu")->setVisible(false);
  // Each level indents by two spaces and shows the last part of the id, the kind, left and top,
  // the size (0x0 for groups), alpha, the mode, and "hidden" when invisible. The setters wrote
  // both pages, so no flip is needed.
  EXPECT_EQ(
      "! group 0,0 0x0 alpha=1 mode=normal\n"
      "  bg image 0,0 640x480 alpha=1 mode=normal\n"
      "  menu group 0,0 0x0 alpha=1 mode=normal hidden\n"
      "    item image 10.5,0 32x16 alpha=0.5 mode=multiply\n",
      f.stage.dump());
}

}  // namespace
}  // namespace kavelin

namespace kavelin {
namespace {

TEST(LayerTree, ClipIsDrawnOnlyWhereItLiesOnTheImage) {
  test::CStageFixture f;
  // A 10x10 image at left 100. The draw starts at the visible part of the clip, so a clip starting
  // left of the image moves the draw right.
  auto layer = f.add("a", 10, 10, 100, 0);
  // Each case pairs a clip with the expected source rectangle and the expected world x.
  const struct {
    TRectF clip;
    float left, top, width, height, worldX;
  } cases[] = {
      {{8, 8, 10, 10}, 8, 8, 2, 2, 100},
      {{-2, 0, 5, 5}, 0, 0, 3, 5, 102},  // the part left of the image is not shown
      {{2, 3, 4, 5}, 2, 3, 4, 5, 100},
  };
  for (const auto& c : cases) {
    layer->setClip(c.clip);
    f.frame();
    ASSERT_EQ(1u, f.renderer->draws().size());
    const auto& d = f.renderer->draws()[0];
    EXPECT_EQ((std::vector<float>{c.left, c.top, c.width, c.height, c.worldX}),
              (std::vector<float>{d.clipLeft, d.clipTop, d.clipWidth, d.clipHeight, d.world.tx}));
  }
  // The clip starts at 20,20, beyond the 10x10 image, so nothing is drawn at all.
  layer->setClip({20, 20, 5, 5});  // entirely off the image
  f.frame();
  EXPECT_TRUE(f.renderer->draws().empty());
}

}  // namespace
}  // namespace kavelin
