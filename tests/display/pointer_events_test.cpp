// Hit tests (against Boost.Geometry) and the pointer events with their delivery rules.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <random>

#include "display_fixtures.h"

namespace kavelin {
namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostPolygon = bg::model::polygon<BoostPoint>;
using test::CStageFixture;
using test::EventTag;

// Random transformed layers are checked against Boost.Geometry. The four mapped image corners form
// the reference polygon, and random probes in its box plus a quarter-size margin must hit exactly
// when they lie inside it.
TEST(HitTest, MatchesPointInPolygonOfTheTransformedImage) {
  auto pointer = std::make_shared<CPointerState>();
  std::mt19937 random(777);
  std::uniform_real_distribution<float> pos(-200, 200), angle(-360, 360), scale(0.2f, 3);
  int hits = 0, misses = 0;
  for (int round = 0; round < 40; ++round) {
    CLayer layer(nullptr, pointer);
    const int w = 20 + round, h = 30 + round / 2;
    layer.setSurface(test::MakeSurface(w, h));
    layer.setLeft(pos(random));
    layer.setTop(pos(random));
    layer.setAnchorX(w / 2.0f);
    layer.setAnchorY(h / 3.0f);
    layer.setRotate(angle(random));
    layer.setXScale(scale(random));
    layer.setYScale(scale(random));
    layer.setReverseX(round & 1);
    const CMatrix2D parent(1.25f, 0, 40, 0, 1.25f, -30);  // a stage matrix
    // processInput builds the world matrix that both worldMatrix and hitTest read.
    layer.processInput(parent, 1);
    const CMatrix2D& world = layer.worldMatrix();

    BoostPolygon polygon;
    for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}) {
      const TPointF p = world.map(static_cast<float>(x), static_cast<float>(y));
      bg::append(polygon.outer(), BoostPoint(p.x, p.y));
    }
    // Mirroring or rotation can reverse the corner order; correct fixes the winding so that within
    // gives the right answer.
    bg::correct(polygon);
    bg::model::box<BoostPoint> box;
    bg::envelope(polygon, box);
    const double bw = box.max_corner().x() - box.min_corner().x(), bh = box.max_corner().y() - box.min_corner().y();
    std::uniform_real_distribution<double> u(-0.25, 1.25);  // the box and a margin around it
    const bg::model::linestring<BoostPoint> boundary(polygon.outer().begin(), polygon.outer().end());
    for (int i = 0; i < 100; ++i) {
      const BoostPoint probe(box.min_corner().x() + u(random) * bw, box.min_corner().y() + u(random) * bh);
      // Probes this close to an edge could go either way through float rounding, so they are
      // skipped.
      if (bg::distance(probe, boundary) < 1e-3) continue;
      // The pointer is set half a pixel before the probe, since the hit test takes the centre of
      // the pointer's pixel.
      pointer->moveTo(static_cast<float>(probe.x() - 0.5), static_cast<float>(probe.y() - 0.5));
      const bool expected = bg::within(probe, polygon);
      ASSERT_EQ(expected, layer.hitTest()) << "round " << round << " at " << probe.x() << "," << probe.y();
      (expected ? hits : misses)++;
    }
  }
  EXPECT_GT(hits, 200);  // the probes covered both outcomes
  EXPECT_GT(misses, 200);
}

TEST(HitTest, ThresholdReadsAlphaOfImagesWithAlphaOnly) {
  auto pointer = std::make_shared<CPointerState>();
  CLayer layer(nullptr, pointer);
  auto image = test::MakeSurface(4, 1, kSurfaceFormatAlpha, 0xff000000u);
  test::SetPixel(*image, 1, 0, 0x7f000000u);
  test::SetPixel(*image, 2, 0, 0x80000000u);
  layer.setSurface(image);
  // Pixels hit when their alpha is at least the threshold: 127 misses and 128 hits.
  layer.setClickableThreshold(128);
  layer.processInput(CMatrix2D(), 1);
  pointer->moveTo(1, 0);
  EXPECT_FALSE(layer.hitTest());  // alpha 127
  pointer->moveTo(2, 0);
  EXPECT_TRUE(layer.hitTest());  // alpha 128

  layer.setSurface(test::MakeSurface(4, 1, kSurfaceFormatOpaque, 0x00000000u));
  layer.setClickableThreshold(255);
  // The image's pixels are all zero, so the hit comes from the opaque format and not from pixel
  // data.
  EXPECT_TRUE(layer.hitTest());  // an opaque image counts as alpha 255
}

// The 20x20 layer at -10,-10 covers -1,-1. So when the pointer has left, reading -1,-1 must not
// count as a hit.
TEST(HitTest, NoPointerOrAFlatMatrixHitsNothing) {
  auto pointer = std::make_shared<CPointerState>();
  CLayer layer(nullptr, pointer);
  layer.setSurface(test::MakeSurface(20, 20));
  layer.setLeft(-10);
  layer.setTop(-10);
  layer.processInput(CMatrix2D(), 1);
  pointer->moveTo(-1, -1);
  EXPECT_TRUE(layer.hitTest());
  pointer->leave();  // the window went to the background: the pointer reads -1, -1
  EXPECT_FALSE(layer.hitTest());

  pointer->moveTo(0, 0);
  layer.setYScale(1e-8f);  // snapped to 0: the image has no area
  layer.processInput(CMatrix2D(), 1);
  EXPECT_FALSE(layer.hitTest());
}

TEST(HitTest, ClipSelectsThePixelsThatAreTested) {
  auto pointer = std::make_shared<CPointerState>();
  CLayer layer(nullptr, pointer);
  auto image = test::MakeSurface(10, 10, kSurfaceFormatAlpha, 0x00000000u);
  test::SetPixel(*image, 6, 7, 0xff000000u);
  layer.setSurface(image);
  // The clip's top-left, image pixel (5, 5), is drawn at the layer's origin, so pointer (1, 2)
  // tests image pixel (6, 7), the only opaque one.
  layer.setClip({5, 5, 3, 3});
  layer.setClickableThreshold(1);
  layer.processInput(CMatrix2D(), 1);
  pointer->moveTo(1, 2);
  EXPECT_TRUE(layer.hitTest());
  pointer->moveTo(3, 2);  // beyond the clip's width
  EXPECT_FALSE(layer.hitTest());
}

// Two overlapping 50x50 layers "low" and "up" at the origin with click handlers.
struct CEventFixture : CStageFixture {
  test::CFakeSink sink;
  CKavelinLayerPtr low, up;
  CEventFixture() {
    stage.events()->setSink(&sink);
    low = add("low", 50, 50);
    up = add("up", 50, 50);
    pointer->moveTo(10, 10);
  }
  // With penetration set, the event also goes on to the layers underneath.
  void on(const CKavelinLayerPtr& layer, int kind, const std::string& label, bool penetration = false) {
    layer->setHandler(kind, stage.events()->makeHandler(kind, EventTag(label), penetration));
  }
  // The click flag lasts for one frame only.
  void click() {
    pointer->click = true;
    frame();
    pointer->click = false;
  }
};

// "up" is drawn above "low" because it sorts later.
TEST(PointerEvents, OnlyTheTopmostLayerGetsAClickUnlessItLetsItThrough) {
  CEventFixture f;
  f.on(f.low, kEventClick, "low");
  f.on(f.up, kEventClick, "up");
  f.click();
  EXPECT_EQ((std::vector<std::string>{"up"}), f.sink.dispatched);
  f.frame();  // no click this frame
  EXPECT_EQ(1u, f.sink.dispatched.size());

  f.sink.dispatched.clear();
  f.on(f.up, kEventClick, "up", true);
  f.click();
  EXPECT_EQ((std::vector<std::string>{"up", "low"}), f.sink.dispatched);
}

// While the sink avoids, events are dropped. In states 2, 5 and 9 they are held as pending. The
// four clicks in states 0, 1, 3 and 4 are dispatched, and the three held ones stay pending.
TEST(PointerEvents, AvoidDropsAndWaitingStatesHoldEvents) {
  CEventFixture f;
  f.on(f.up, kEventClick, "up");
  f.sink.avoiding = true;
  f.click();
  EXPECT_TRUE(f.sink.dispatched.empty());
  f.sink.avoiding = false;
  for (int state : {2, 5, 9}) {
    f.sink.state = state;
    f.click();
  }
  EXPECT_TRUE(f.sink.dispatched.empty());
  EXPECT_EQ(3u, f.sink.pending.size());
  for (int state : {0, 1, 3, 4}) {
    f.sink.state = state;
    f.click();
  }
  EXPECT_EQ(4u, f.sink.dispatched.size());
}

// "up" is hidden so only "low" reacts. The first frame reports nothing since the pointer was
// already inside; the moves that follow give out, over and, at opacity 0, out again.
TEST(PointerEvents, RolloverAndRolloutFollowThePointer) {
  CEventFixture f;
  f.up->setVisible(false);
  f.frame();
  // A rollout installed while the pointer is already inside starts from that state, so leaving
  // reports it.
  f.on(f.low, kEventRollout, "out");
  f.on(f.low, kEventRollover, "over");
  f.frame();
  EXPECT_TRUE(f.sink.dispatched.empty());
  f.pointer->moveTo(100, 100);
  f.frame();
  f.pointer->moveTo(20, 20);
  f.frame();
  f.frame();
  f.low->setAlpha(0);  // still receives events at opacity 0
  f.pointer->moveTo(200, 20);
  f.frame();
  EXPECT_EQ((std::vector<std::string>{"out", "over", "out"}), f.sink.dispatched);

  f.low->setVisible(false);  // hidden: no events
  f.pointer->moveTo(20, 20);
  f.frame();
  EXPECT_EQ(3u, f.sink.dispatched.size());
}

// This layer covers -1,-1, the position reported after leave, but neither handler may fire. Its id
// sorts after "up", so it is the topmost layer.
TEST(PointerEvents, BackgroundWindowCausesNoRolloverOnLayersAtTheCorner) {
  CEventFixture f;
  auto corner = f.add("zcorner", 10, 10, -5, -5);
  f.on(corner, kEventRollover, "over");
  f.on(corner, kEventRollout, "out");
  f.pointer->moveTo(300, 300);
  f.frame();
  f.pointer->leave();
  f.frame();
  f.frame();
  EXPECT_TRUE(f.sink.dispatched.empty());
}

// The stage doubles window pixels; moves are taken in game units and the layer's position is kept
// inside the drag area 0..100 by 0..50.
TEST(PointerEvents, DraggingFollowsThePointerInGameUnitsWithinTheArea) {
  CEventFixture f;
  f.up->setVisible(false);
  f.stage.setStageMatrix(CMatrix2D(2, 0, 0, 0, 2, 0));  // window pixels are twice the game's
  f.low->applyRenderProperties({{"draggable", "1"}, {"dragarea", "0,0,100,50"}});
  f.stage.flip();
  f.on(f.low, kEventDragIn, "in");
  f.on(f.low, kEventDrag, "drag");
  f.on(f.low, kEventDragOut, "out");
  f.on(f.low, kEventClick, "click");

  auto at = [&](float gx, float gy) {
    f.pointer->present = true;
    f.pointer->game = {gx, gy};
    f.pointer->client = {gx * 2, gy * 2};
  };
  at(10, 10);
  f.pointer->down = f.pointer->downEdge = true;
  f.pointer->click = true;
  f.frame();
  f.pointer->downEdge = f.pointer->click = false;
  // The pointer moved by (30, 15) from the press at (10, 10), so the layer moves to (30, 15) and
  // is drawn at window x 2 × 30 = 60.
  at(40, 25);
  f.frame();
  EXPECT_FLOAT_EQ(30, f.low->getLeft());
  EXPECT_FLOAT_EQ(15, f.low->getTop());
  EXPECT_FLOAT_EQ(60, f.renderer->draws().back().world.tx);  // shown at the new place this frame
  // The raw target (890, -710) is clamped to the area's limits, 100 and 0.
  at(900, -700);
  f.frame();
  EXPECT_FLOAT_EQ(100, f.low->getLeft());
  EXPECT_FLOAT_EQ(0, f.low->getTop());
  // The release frame still applies the move, (5 - 10, 60 - 10) = (-5, 50), clamped to (0, 50),
  // and then ends the drag with "out".
  f.pointer->down = false;
  at(5, 60);
  f.frame();
  EXPECT_FLOAT_EQ(0, f.low->getLeft());
  EXPECT_FLOAT_EQ(50, f.low->getTop());
  EXPECT_FALSE(f.low->displayedLayer()->dragging());
  // A draggable layer takes no clicks.
  EXPECT_EQ((std::vector<std::string>{"in", "drag", "drag", "out"}), f.sink.dispatched);
}

// The drag writes both pages, so the flip brings in the pending alpha edit without moving the
// layer back from 0 + (30 - 10) = 20.
TEST(PointerEvents, ADragKeepsBothPagesInStep) {
  CEventFixture f;
  f.up->setVisible(false);
  f.low->applyRenderProperties({{"draggable", "1"}});
  f.stage.flip();
  f.low->applyProperties({{"alpha", "128"}});  // an edit is pending when the drag happens
  f.pointer->down = f.pointer->downEdge = true;
  f.frame();
  f.pointer->downEdge = false;
  f.pointer->moveTo(30, 10);
  f.frame();
  f.stage.flip();
  EXPECT_FLOAT_EQ(20, f.low->getLeft());  // not thrown back by the flip
  EXPECT_FLOAT_EQ(128.0f / 255, f.low->getAlpha());
}

// The handler deletes and flips the layer it is attached to while the event is being delivered.
TEST(PointerEvents, AHandlerMayDeleteItsOwnLayer) {
  CEventFixture f;
  f.up->setHandler(kEventClick, [&f] {
    f.stage.deleteLayer("up");
    f.stage.flip();
  });
  f.click();
  EXPECT_FALSE(f.stage.findLayer("up"));
}

}  // namespace
}  // namespace kavelin
