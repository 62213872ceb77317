// Animation layers: the time line against a closed form over random time lines, the edge cases of
// markers and loops, drawing and input through the shown frame, power saving, clones and leases.
#include <gtest/gtest.h>

#include <random>

#include "display/animation_layer.h"
#include "display_fixtures.h"

namespace kavelin {
namespace {

using test::CStageFixture;

struct CAnimationFixture {
  CStageFixture f;
  std::shared_ptr<CManualClock> clock = f.stage.frameClock();

  CLayerPtr frame(int w = 4, int h = 4) {
    auto layer = f.stage.createLayer();
    layer->setSurface(test::MakeSurface(w, h));
    return layer;
  }
  // Frames at keys (0 first), the end marker at marker (0 = none), the loop count.
  std::shared_ptr<CAnimationLayer> make(const std::vector<std::uint32_t>& keys, std::uint32_t marker = 0,
                                        int loop = -1) {
    auto a = f.stage.createAnimationLayer();
    a->setFirstFrame(frame());
    for (std::uint32_t key : keys)
      if (key) a->setFrame(frame(), key);
    if (marker) a->setFrame(nullptr, marker);
    a->setLoop(loop);
    return a;
  }
  std::uint32_t keyAt(const CAnimationLayer& a, std::uint32_t now) {
    clock->Set(now);
    a.advance();
    return a.currentKey();
  }
};

// What the time line shows elapsed ms after the start, worked out without walking it.
std::uint32_t ClosedForm(const std::vector<std::uint32_t>& keys, std::uint32_t marker, int loop,
                         std::uint32_t elapsed) {
  auto latest = [&](std::uint32_t t) {
    std::uint32_t best = 0;
    for (std::uint32_t k : keys)
      if (k <= t && (!marker || k < marker)) best = std::max(best, k);
    return best;
  };
  if (!marker) return latest(elapsed);
  if (loop >= 0 && elapsed / marker >= static_cast<std::uint32_t>(loop) + 1) return latest(marker - 1);
  return latest(elapsed % marker);
}

TEST(AnimationLayer, AgreesWithTheClosedFormOverRandomTimeLines) {
  std::mt19937 random(20261213);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 300; ++round) {
    CAnimationFixture x;
    std::vector<std::uint32_t> keys{0};
    const std::uint32_t count = pick(0, 6);
    for (std::uint32_t i = 0; i < count; ++i) keys.push_back(pick(1, 400));
    const std::uint32_t marker = pick(0, 3) == 0 ? 0 : pick(1, 450);
    const int loop = static_cast<int>(pick(0, 4)) - 1;
    auto stepped = x.make(keys, marker, loop);
    auto jumped = x.make(keys, marker, loop);
    SCOPED_TRACE("round " + std::to_string(round) + " marker " + std::to_string(marker) + " loop " +
                 std::to_string(loop));
    const std::uint32_t start = pick(0, 3) == 0 ? 0xffffff00u : pick(1, 100000);
    std::uint32_t now = start;
    x.keyAt(*stepped, now);
    x.keyAt(*jumped, now);
    for (int call = 0; call < 40; ++call) {
      const std::uint32_t gap = pick(0, 5) == 0 ? pick(0, 5000) : pick(0, 40);
      // The stepped copy sees every millisecond of the gap in small steps; the other one jump.
      for (std::uint32_t t = 1; t <= gap; t += pick(1, 17)) x.keyAt(*stepped, now + t);
      now += gap;
      const std::uint32_t expected = ClosedForm(keys, marker, loop, now - start);
      ASSERT_EQ(expected, x.keyAt(*stepped, now)) << "elapsed " << now - start;
      ASSERT_EQ(expected, x.keyAt(*jumped, now)) << "elapsed " << now - start;
    }
  }
}

TEST(AnimationLayer, TimeLineCases) {
  struct SCase {
    const char* name;
    std::vector<std::uint32_t> keys;
    std::uint32_t marker;
    int loop;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> elapsedToKey;  // in calling order
  };
  const std::vector<SCase> cases = {
      {"init alone: the first frame for good", {}, 0, -1, {{0, 0}, {100, 0}, {100000, 0}}},
      {"0/100/200, marker 300, endless",
       {100, 200},
       300,
       -1,
       {{0, 0}, {99, 0}, {100, 100}, {199, 100}, {200, 200}, {299, 200}, {300, 0}, {400, 100}, {3000, 0}}},
      {"loop 2: three runs, then the last frame",
       {100, 200},
       300,
       2,
       {{0, 0}, {650, 0}, {899, 200}, {900, 200}, {5000, 200}}},
      {"loop 0: one run", {100, 200}, 300, 0, {{0, 0}, {150, 100}, {300, 200}, {400, 200}}},
      {"1000 ms in one call, endless: three restarts, frame 2", {100, 200}, 300, -1, {{0, 0}, {1000, 100}}},
      {"1000 ms in one call, loop 2: stops on frame 3", {100, 200}, 300, 2, {{0, 0}, {1000, 200}}},
      {"no marker: stops on the last frame", {100, 200}, 0, -1, {{0, 0}, {150, 100}, {250, 200}, {99999, 200}}},
      {"a frame after the marker is never shown", {100, 400}, 300, -1, {{0, 0}, {299, 100}, {400, 100}, {700, 100}}},
      {"a 1 ms marker after an hour", {}, 1, -1, {{0, 0}, {3600000, 0}, {3600001, 0}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAnimationFixture x;
    auto a = x.make(c.keys, c.marker, c.loop);
    for (const auto& [elapsed, key] : c.elapsedToKey) EXPECT_EQ(key, x.keyAt(*a, 5000 + elapsed)) << elapsed;
  }
}

TEST(AnimationLayer, LoopsAreCountedAcrossOneLongCall) {
  CAnimationFixture x;
  auto a = x.make({100, 200}, 300, 2);
  x.keyAt(*a, 1);
  EXPECT_EQ(100u, x.keyAt(*a, 1 + 700));  // two restarts in one call
  EXPECT_EQ(0, a->loopCount());
  EXPECT_TRUE(a->hasNextFrame());
  EXPECT_EQ(200u, x.keyAt(*a, 1 + 900));
  EXPECT_FALSE(a->hasNextFrame());  // the marker comes next
}

TEST(AnimationLayer, StartsAtItsFirstAdvanceNotWhenMade) {
  CAnimationFixture x;
  x.clock->Set(1000);
  auto a = x.make({100}, 200);
  EXPECT_FALSE(a->started());
  EXPECT_EQ(0u, x.keyAt(*a, 50000));
  EXPECT_TRUE(a->started());
  EXPECT_EQ(100u, x.keyAt(*a, 50100));
  // setFirstFrame starts over.
  a->setFirstFrame(x.frame());
  EXPECT_FALSE(a->started());
  EXPECT_EQ(0u, a->currentKey());
  EXPECT_EQ(1u, a->getFrames().size());
}

TEST(AnimationLayer, SetFrameEditsTheTimeLine) {
  CAnimationFixture x;
  auto a = x.make({100, 200}, 300);
  const auto first = a->getFrames().at(0);
  a->setFrame(x.frame(), 0);  // time 0 changes nothing
  a->setFrame(nullptr, 0);
  EXPECT_EQ(first, a->getFrames().at(0));
  EXPECT_EQ(4u, a->getFrames().size());
  auto replacement = x.frame();
  a->setFrame(replacement, 100);
  EXPECT_EQ(replacement, a->getFrames().at(100));
  a->setFrame(nullptr, 200);  // that entry becomes the marker: the cycle is now 200 long
  EXPECT_EQ(nullptr, a->getFrames().at(200));
  EXPECT_EQ(0u, x.keyAt(*a, 1));
  EXPECT_EQ(100u, x.keyAt(*a, 151));
  EXPECT_EQ(0u, x.keyAt(*a, 201));
  // A frame over the first marker: the later marker ends the cycle again; over that one too: none.
  a->setFrame(x.frame(), 200);
  EXPECT_EQ(200u, x.keyAt(*a, 451));
  EXPECT_EQ(0u, x.keyAt(*a, 551));
  a->setFrame(x.frame(), 300);
  EXPECT_EQ(300u, x.keyAt(*a, 5000));
  EXPECT_EQ(300u, x.keyAt(*a, 50000));
}

TEST(AnimationLayer, EditingTheShownFrameRedraws) {
  CAnimationFixture x;
  auto a = x.make({100, 200}, 300);
  x.f.stage.setChild("anim", x.f.stage.createDirectLayer(a));
  x.f.stage.flip();
  x.clock->Set(1);
  x.f.frame();
  x.clock->Set(101);
  x.f.frame();
  EXPECT_EQ(100u, a->currentKey());
  EXPECT_FALSE(a->rawDirty() & kDirtyAppearance);
  // Replacing the shown frame changes the picture.
  auto replacement = x.frame(8, 8);
  a->setFrame(replacement, 100);
  EXPECT_TRUE(a->rawDirty() & kDirtyAppearance);
  x.f.frame();
  ASSERT_EQ(1u, x.f.renderer->draws().size());
  EXPECT_EQ(replacement.get(), x.f.renderer->draws()[0].object);

  // "end" at the shown frame's time: the frame before it is shown again, never the marker (with
  // no loops left the walk stops at the marker and keeps showing it).
  a->setLoop(0);
  x.clock->Set(201);
  x.f.frame();
  EXPECT_EQ(200u, a->currentKey());
  EXPECT_FALSE(a->rawDirty() & kDirtyAppearance);
  a->setFrame(nullptr, 200);
  EXPECT_EQ(100u, a->currentKey());
  EXPECT_TRUE(a->rawDirty() & kDirtyAppearance);
  x.f.frame();
  ASSERT_EQ(1u, x.f.renderer->draws().size());
  EXPECT_EQ(replacement.get(), x.f.renderer->draws()[0].object);
  x.clock->Set(251);
  x.f.frame();
  EXPECT_EQ(100u, a->currentKey());
}

TEST(AnimationLayer, DrawsAndHitTestsTheShownFrameInsideItsPlacement) {
  CAnimationFixture x;
  auto a = x.f.stage.createAnimationLayer();
  auto small = x.frame(10, 20);
  auto large = x.frame(50, 60);
  large->setLeft(5);
  a->setFirstFrame(small);
  a->setFrame(large, 100);
  a->setFrame(nullptr, 200);
  a->setLeft(100);
  a->setTop(10);
  a->setAlpha(0.5f);
  auto node = x.f.stage.createDirectLayer(a);
  x.f.stage.setChild("anim", node);
  x.f.stage.flip();
  // The size is the first frame's, whatever is shown.
  EXPECT_FLOAT_EQ(10, node->getWidth());
  EXPECT_FLOAT_EQ(20, node->getHeight());
  EXPECT_FLOAT_EQ(9, a->getRight());  // the first frame's own edges
  EXPECT_FLOAT_EQ(19, a->getBottom());

  x.clock->Set(1000);
  x.f.frame();
  ASSERT_EQ(1u, x.f.renderer->draws().size());
  EXPECT_EQ(small.get(), x.f.renderer->draws()[0].object);
  EXPECT_FLOAT_EQ(0.5f, x.f.renderer->draws()[0].opacity);
  x.clock->Set(1150);
  x.f.frame();
  ASSERT_EQ(1u, x.f.renderer->draws().size());
  EXPECT_EQ(large.get(), x.f.renderer->draws()[0].object);
  EXPECT_FLOAT_EQ(105, x.f.renderer->draws()[0].world.tx);
  EXPECT_FLOAT_EQ(10, x.f.renderer->draws()[0].world.ty);
  EXPECT_FLOAT_EQ(10, node->getWidth());

  // Without a first frame it draws nothing.
  a->setFirstFrame(nullptr);
  x.f.frame();
  EXPECT_TRUE(x.f.renderer->draws().empty());
  EXPECT_FLOAT_EQ(0, a->getWidth());
  EXPECT_FLOAT_EQ(100, a->getRight());
}

TEST(AnimationLayer, PowerSavingDrawsOnlyTheFramesThatChangeThePicture) {
  CAnimationFixture x;
  x.f.stage.setPowerSaving(true);
  auto a = x.make({100}, 200);
  x.f.stage.setChild("anim", x.f.stage.createDirectLayer(a));
  x.f.stage.flip();
  auto step = [&](std::uint32_t now) {
    x.clock->Set(now);
    x.f.renderer->reset();
    x.f.stage.update();
    return x.f.stage.draw();
  };
  int drawn = 0;
  for (std::uint32_t t = 1; t <= 50; t += 16) drawn += step(t);
  EXPECT_EQ(2, drawn);     // the frames drawn after start
  EXPECT_TRUE(step(101));  // frame 100 is due
  EXPECT_FALSE(step(117));
  EXPECT_FALSE(step(199));
  EXPECT_TRUE(step(201));  // restarted
  EXPECT_FALSE(step(217));

  // Hidden, it does not hold power saving off, and it picks up its phase when shown again.
  a->setVisible(false);
  EXPECT_TRUE(step(233));  // the frame that hides it
  EXPECT_FALSE(step(301));
  EXPECT_FALSE(step(401));
  a->setVisible(true);
  EXPECT_TRUE(step(10051));
  EXPECT_EQ(0u, a->currentKey());
  EXPECT_TRUE(step(10101));
  EXPECT_EQ(100u, a->currentKey());
}

TEST(AnimationLayer, ClonesShareFramesAndReleaseLeasesOnce) {
  CAnimationFixture x;
  auto lease = CSurfaceLease::Acquire(x.f.manager, "8x8");
  ASSERT_TRUE(lease);
  const SurfacePtr surface = lease->surface();
  auto a = x.f.stage.createAnimationLayer();
  {
    auto first = x.f.stage.createLayer();
    first->setLeasedSurface(lease);
    auto second = x.f.stage.createLayer();
    second->setLeasedSurface(CSurfaceLease::Acquire(x.f.manager, "8x8"));
    a->setFirstFrame(first);
    a->setFrame(second, 100);
    a->setFrame(nullptr, 200);
  }
  lease.reset();
  EXPECT_EQ(2, x.f.manager->useCount(surface));
  a->setLeft(7);
  x.keyAt(*a, 1);
  x.keyAt(*a, 150);
  auto copy = std::dynamic_pointer_cast<CAnimationLayer>(a->clone(true));
  EXPECT_FLOAT_EQ(7, copy->getLeft());
  EXPECT_EQ(a->getFrames(), copy->getFrames());
  EXPECT_EQ(100u, copy->currentKey());
  EXPECT_EQ(0u, x.keyAt(*copy, 201));  // in step with the original
  EXPECT_EQ(0u, x.keyAt(*a, 201));
  auto bare = std::dynamic_pointer_cast<CAnimationLayer>(a->clone(false));
  EXPECT_TRUE(bare->getFrames().empty());
  EXPECT_FLOAT_EQ(0, bare->getLeft());

  a.reset();
  EXPECT_EQ(2, x.f.manager->useCount(surface));
  copy.reset();
  EXPECT_EQ(0, x.f.manager->useCount(surface));
}

}  // namespace
}  // namespace kavelin
