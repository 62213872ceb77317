// Display object properties: dirty bits per setter, rotation reduction, the visit rules.
#include <gtest/gtest.h>

#include <functional>

#include "display/display_object.h"

namespace kavelin {
namespace {

// Each case starts from an object that has been drawn and had its frame ended, so its dirty mask
// reads zero. The setter must then raise exactly the listed bits. A second call with the same
// value must raise nothing except kDirtyColorKey, which only the colour-key mode case lists.
TEST(DisplayObject, EachSetterMarksItsBitsOnlyWhenTheValueChanges) {
  struct SCase {
    const char* name;
    std::function<void(CDisplayObject&)> set;
    // The exact dirty mask expected after the first call of set.
    unsigned bits;
  };
  const SCase cases[] = {
      {"left", [](CDisplayObject& o) { o.setLeft(5); }, kDirtyPlacement},
      {"top", [](CDisplayObject& o) { o.setTop(5); }, kDirtyPlacement},
      {"alpha", [](CDisplayObject& o) { o.setAlpha(0.5f); }, kDirtyOpacity},
      {"anchorx", [](CDisplayObject& o) { o.setAnchorX(3); }, kDirtyPlacement},
      {"xscale", [](CDisplayObject& o) { o.setXScale(2); }, kDirtyPlacement | kDirtyAppearance},
      {"rotate", [](CDisplayObject& o) { o.setRotate(10); }, kDirtyPlacement | kDirtyAppearance},
      {"reversey", [](CDisplayObject& o) { o.setReverseY(true); }, kDirtyPlacement | kDirtyAppearance},
      {"clip",
       [](CDisplayObject& o) {
         o.setClip({1, 2, 3, 4});
       },
       kDirtyAppearance},
      {"layermode", [](CDisplayObject& o) { o.setLayerMode(kBlendAdd); }, kDirtyMode},
      {"colorkey mode", [](CDisplayObject& o) { o.setLayerMode(kBlendColorKey); }, kDirtyMode | kDirtyColorKey},
      {"grayscale", [](CDisplayObject& o) { o.setGrayscale(true); }, kDirtyAppearance},
      {"colormultiply", [](CDisplayObject& o) { o.setColorMultiply(0xff0000); }, kDirtyAppearance},
      {"visible", [](CDisplayObject& o) { o.setVisible(false); }, kDirtyVisibility},
  };
  for (const auto& c : cases) {
    CDisplayObject o;
    // A new object starts with placement and appearance dirty; one draw followed by endFrame
    // clears them, and the ASSERT guards that.
    o.draw(CMatrix2D(), 1);
    o.endFrame();
    ASSERT_EQ(0u, o.getDirty()) << c.name;
    c.set(o);
    EXPECT_EQ(c.bits, o.getDirty()) << c.name;
    o.draw(CMatrix2D(), 1);
    o.endFrame();
    c.set(o);  // the same value again
    // Masking with kDirtyColorKey makes the expectation kDirtyColorKey for the "colorkey mode"
    // case and 0 for every other case.
    EXPECT_EQ(c.bits & kDirtyColorKey, o.getDirty()) << c.name << " set twice";
  }
}

TEST(DisplayObject, RotationIsReducedByWholeTurns) {
  // Pairs of input and stored angle, with whole turns taken off and the sign kept. For example,
  // 450 - 360 = 90, -450 + 360 = -90, 720 - 2 × 360 = 0 and 1000.5 - 2 × 360 = 280.5, while 359
  // and -30 are already under a turn and stay as they are.
  const std::pair<float, float> cases[] = {{450, 90}, {-30, -30}, {720, 0}, {-450, -90}, {359, 359}, {1000.5f, 280.5f}};
  for (auto [in, out] : cases) {
    CDisplayObject o;
    o.setRotate(in);
    EXPECT_FLOAT_EQ(out, o.getRotate()) << in;
  }
}

TEST(DisplayObject, NewObjectsAreDirtyAndInvisibleLooksNeedNoRedraw) {
  CDisplayObject o;
  EXPECT_EQ(kDirtyPlacement | kDirtyAppearance, o.getDirty());
  o.draw(CMatrix2D(), 1);
  o.endFrame();
  // Alpha 0 is drawn and ended before the check so that zero opacity is the displayed state.
  o.setAlpha(0);
  o.draw(CMatrix2D(), 1);
  o.endFrame();
  ASSERT_EQ(0u, o.getDirty());
  o.setGrayscale(true);
  EXPECT_EQ(0u, o.getDirty());  // only bit 4 at opacity 0
  o.setLeft(3);
  // A placement change still raises both placement and appearance at opacity 0.
  EXPECT_EQ(kDirtyPlacement | kDirtyAppearance, o.getDirty());
}

// Records what the passes hand to an object.
class CProbe final : public CDisplayObject {
 public:
  // Counters of onDraw and onInput calls, which the visit tests use to see which passes reached
  // the object.
  int draws = 0, inputs = 0;
  // The dirty mask and world matrix handed to the last onDraw, so tests can check what one pass
  // saw.
  unsigned lastDirty = 0;
  CMatrix2D lastWorld;

 protected:
  void onDraw(const CMatrix2D& world, float, unsigned dirty) override {
    ++draws;
    lastDirty = dirty;
    lastWorld = world;
  }
  void onInput(const CMatrix2D&, float, unsigned) override { ++inputs; }
};

// A scale of 0 or -1 keeps the object from both passes. Opacity 0 stops drawing but not input, and
// hiding stops input as well.
TEST(DisplayObject, VisitSkipsNonPositiveScalesHiddenAndTransparentObjects) {
  CProbe p;
  p.setXScale(0);
  p.draw(CMatrix2D(), 1);
  p.processInput(CMatrix2D(), 1);
  p.setXScale(-1);
  p.draw(CMatrix2D(), 1);
  EXPECT_EQ(0, p.draws + p.inputs);

  p.setXScale(1);
  p.setAlpha(0);
  p.draw(CMatrix2D(), 1);
  p.processInput(CMatrix2D(), 1);
  EXPECT_EQ(0, p.draws);   // not drawn at opacity 0...
  EXPECT_EQ(1, p.inputs);  // ...but still given input
  p.setVisible(false);
  p.processInput(CMatrix2D(), 1);
  EXPECT_EQ(1, p.inputs);
}

// Parent changes are checked in three steps: a pure translation raises only placement, a parent
// with a scaled linear part raises placement and appearance, and drawing with the same parent
// again raises nothing.
TEST(DisplayObject, ParentChangesRebuildTheWorldAndMarkLooksOnlyForLinearChanges) {
  CProbe p;
  p.setLeft(10);
  p.draw(CMatrix2D(), 1);
  p.endFrame();
  EXPECT_EQ(CMatrix2D::Translation(10, 0), p.lastWorld);

  p.draw(CMatrix2D::Translation(5, 5), 1);
  EXPECT_EQ(unsigned(kDirtyPlacement), p.lastDirty);
  EXPECT_EQ(CMatrix2D::Translation(15, 5), p.lastWorld);
  p.endFrame();

  // Arguments run a, b, tx, c, d, ty. The local translation (10, 0) maps to tx = 2 × 10 + 5 = 25
  // and ty = 2 × 0 + 5 = 5.
  CMatrix2D scaled(2, 0, 5, 0, 2, 5);
  p.draw(scaled, 1);
  EXPECT_EQ(kDirtyPlacement | kDirtyAppearance, p.lastDirty);
  EXPECT_EQ(CMatrix2D(2, 0, 25, 0, 2, 5), p.lastWorld);
  p.endFrame();
  p.draw(scaled, 1);
  EXPECT_EQ(0u, p.lastDirty);
}

TEST(DisplayObject, AnchorIsTheCentreOfRotation) {
  CProbe p;  // a 10x20 object at (100, 50)
  p.setLeft(100);
  p.setTop(50);
  // A quarter turn sends the x axis to +y, so with no anchor the point (10, 0) lands 10 below the
  // top-left corner, at y = 60.
  p.setRotate(90);
  p.draw(CMatrix2D(), 1);
  TPointF corner = p.lastWorld.map(0, 0);
  EXPECT_FLOAT_EQ(100, corner.x);  // about its top-left corner
  EXPECT_FLOAT_EQ(50, corner.y);
  EXPECT_FLOAT_EQ(50 + 10, p.lastWorld.map(10, 0).y);

  // With anchor (5, 10) the anchor point maps to (100 + 5, 50 + 10). The corner lies at offset
  // (-5, -10) from it, and the turn takes (x, y) to (-y, x), giving (10, -5). Added to the anchor
  // that is (115, 55).
  p.setAnchorX(5);
  p.setAnchorY(10);
  p.draw(CMatrix2D(), 1);
  const TPointF centre = p.lastWorld.map(5, 10);
  EXPECT_FLOAT_EQ(105, centre.x);  // the centre stays put
  EXPECT_FLOAT_EQ(60, centre.y);
  corner = p.lastWorld.map(0, 0);
  EXPECT_FLOAT_EQ(115, corner.x);
  EXPECT_FLOAT_EQ(55, corner.y);
}

}  // namespace
}  // namespace kavelin
