// Easing curves against a table computed by an independent implementation, tween timing on a
// fake clock, the tween queue, and the registry with kills and finishes from inside its walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "display_fixtures.h"

namespace kavelin {
namespace {

// tests/display/golden/easing_table.txt comes from make_easing_table.js beside it.
TEST(Easing, EveryCurveMatchesTheIndependentTable) {
  std::ifstream in(std::string(KAVELIN_TEST_DIR) + "/golden/easing_table.txt");
  ASSERT_TRUE(in) << "easing_table.txt missing";
  std::set<int> codes;
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int code = 0;
    double t = 0, b = 0, c = 0, d = 0, expected = 0;
    ASSERT_TRUE(fields >> code >> t >> b >> c >> d >> expected) << line;
    ++lines;
    codes.insert(code);
    EXPECT_NEAR(expected, Ease(code, t, b, c, d), 1e-6 * std::max(1.0, std::fabs(c))) << EaseName(code) << ": " << line;
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(static_cast<std::size_t>(kEaseCount), codes.size());
}

TEST(Easing, PointsTheTableLeavesOut) {
  // easeout_bounce at u = 0.5 uses the single-precision fraction 1.5 / 2.75.
  EXPECT_DOUBLE_EQ(10 + 80 * (7.5625 * std::pow(0.5 - 0.5454545617103577, 2) + 0.75),
                   Ease(kEaseOutBounce, 500, 10, 80, 1000));
  // easeout_elastic has no end-point guard: it stands a hair beyond b + c at t = d.
  const double end = Ease(kEaseOutElastic, 1000, 0, 100, 1000);
  EXPECT_GT(end, 100.0);
  EXPECT_NEAR(100.049, end, 0.001);
  // A change of 0 keeps the elastic curves at b (the amplitude is c itself).
  for (int ease : {kEaseInElastic, kEaseOutElastic, kEaseInOutElastic}) {
    EXPECT_DOUBLE_EQ(7, Ease(ease, 300, 7, 0, 1000)) << EaseName(ease);
  }
  // An amplitude between the whole and the exact size of the change stays finite.
  EXPECT_TRUE(std::isfinite(Ease(kEaseInElastic, 300, 0, 1.5, 1000, 1.2)));
  // A given overshoot replaces back's default; unknown codes and a duration of 0 are plain.
  EXPECT_LT(Ease(kEaseInBack, 300, 0, 100, 1000, 3.0), Ease(kEaseInBack, 300, 0, 100, 1000));
  EXPECT_DOUBLE_EQ(30, Ease(-1, 300, 0, 100, 1000));
  EXPECT_DOUBLE_EQ(30, Ease(31, 300, 0, 100, 1000));
  for (int ease = 0; ease < kEaseCount; ++ease) EXPECT_DOUBLE_EQ(107, Ease(ease, 0, 7, 100, 0));
}

TEST(Easing, ScriptNames) {
  for (int ease = 1; ease < kEaseCount; ++ease) EXPECT_EQ(ease, EaseCode(EaseName(ease)));
  EXPECT_EQ(kEaseInOutBounce, EaseCode("easeinout_bounce"));
  EXPECT_EQ(kEaseInQuad, EaseCode("easein_quad"));
  for (const char* other : {"", "linear", "EASEIN_QUAD", "easein_quad ", "easein"}) EXPECT_EQ(0, EaseCode(other));
  EXPECT_TRUE(EaseName(0).empty());
  EXPECT_TRUE(EaseName(kEaseCount).empty());
}

// --- one tween on a fake clock ---

struct SStep {
  enum EAction { kUpdate, kFinish, kKill } action;
  std::uint32_t now;
  std::optional<double> value;  // the last value applied by then; nothing = none yet
  bool done;
};
constexpr SStep::EAction U = SStep::kUpdate;

struct STimingCase {
  const char* name;
  std::function<void(TTween<float>&)> setup;
  std::vector<SStep> steps;
  int completions;
};

TEST(Tween, TimingTable) {
  const std::vector<STimingCase> cases = {
      {"linear 0 to 100 over 1000 ms",
       nullptr,
       {{U, 1000, 0, false}, {U, 1500, 50, false}, {U, 1999, 99.9, false}, {U, 2000, 100, true}, {U, 2100, 100, true}},
       1},
      {"a late last frame ends at to", nullptr, {{U, 1000, 0, false}, {U, 5000, 100, true}}, 1},
      {"delay 200 holds from",
       [](auto& t) { t.delay = 200; },
       {{U, 1000, 0, false}, {U, 1100, 0, false}, {U, 1200, 0, false}, {U, 1300, 10, false}, {U, 2200, 100, true}},
       1},
      {"repeat 2 with loop delay 100: three legs, from shown between them",
       [](auto& t) {
         t.repeat = 2;
         t.loopDelay = 100;
       },
       {{U, 1, 0, false},
        {U, 501, 50, false},
        {U, 1001, 0, false},
        {U, 1101, 0, false},
        {U, 1601, 50, false},
        {U, 2101, 0, false},
        {U, 2201, 0, false},
        {U, 2701, 50, false},
        {U, 3201, 100, true}},
       1},
      {"yoyo 1: the second leg runs back",
       [](auto& t) { t.yoyo = 1; },
       {{U, 1, 0, false}, {U, 501, 50, false}, {U, 1001, 100, false}, {U, 1751, 25, false}, {U, 2001, 0, true}},
       1},
      {"yoyo 1 finished in the first leg ends at from",
       [](auto& t) { t.yoyo = 1; },
       {{U, 1, 0, false}, {U, 501, 50, false}, {SStep::kFinish, 0, 0, true}, {U, 600, 0, true}},
       1},
      {"yoyo 1 finished in the second leg ends at from too",
       [](auto& t) { t.yoyo = 1; },
       {{U, 1, 0, false}, {U, 1201, 80, false}, {SStep::kFinish, 0, 0, true}},
       1},
      {"yoyo 2 finished in the first leg ends at to",
       [](auto& t) { t.yoyo = 2; },
       {{U, 1, 0, false}, {SStep::kFinish, 0, 100, true}},
       1},
      {"repeat -1 never ends by itself; finish ends it at to",
       [](auto& t) { t.repeat = -1; },
       {{U, 1, 0, false},
        {U, 250, 24.9, false},
        {U, 10001, 0, false},
        {U, 10501, 50, false},
        {SStep::kFinish, 0, 100, true}},
       1},
      {"half a leg late: the next leg keeps the grid",
       [](auto& t) { t.repeat = 1; },
       {{U, 1, 0, false}, {U, 1501, 50, false}, {U, 2001, 100, true}},
       1},
      {"1.5 legs late: the next leg starts now + loop delay",
       [](auto& t) {
         t.repeat = 1;
         t.loopDelay = 100;
       },
       {{U, 1, 0, false}, {U, 2501, 0, false}, {U, 2601, 0, false}, {U, 3101, 50, false}, {U, 3601, 100, true}},
       1},
      {"duration 0 ends one frame after its start",
       [](auto& t) { t.duration = 0; },
       {{U, 1000, 0, false}, {U, 1000, 0, false}, {U, 1016, 100, true}},
       1},
      {"duration 0 with delay",
       [](auto& t) {
         t.duration = 0;
         t.delay = 50;
       },
       {{U, 1000, 0, false}, {U, 1049, 0, false}, {U, 1050, 0, false}, {U, 1051, 100, true}},
       1},
      {"a start that wraps to 0 still waits, then runs",
       [](auto& t) { t.delay = 0x10; },
       {{U, 0xfffffff0u, 0, false},
        {U, 0xfffffff8u, 0, false},
        {U, 0, 0, false},
        {U, 500, 50, false},
        {U, 1000, 100, true}},
       1},
      {"kill keeps the value and runs no completion",
       nullptr,
       {{U, 1, 0, false},
        {U, 301, 30, false},
        {SStep::kKill, 0, 30, true},
        {SStep::kFinish, 0, 30, true},
        {U, 2000, 30, true}},
       0},
      {"finish before the first update applies to",
       [](auto& t) { t.delay = 500; },
       {{SStep::kFinish, 0, 100, true}, {U, 1, 100, true}},
       1},
      {"eased legs: easein_quad",
       [](auto& t) { t.ease = kEaseInQuad; },
       {{U, 1, 0, false}, {U, 501, 25, false}, {U, 1001, 100, true}},
       1},
  };
  for (const STimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<double> last;
    int completions = 0;
    TTween<float> tween(0, 100, 1000, [&](float v) { last = v; });
    tween.onComplete = [&] { ++completions; };
    if (c.setup) c.setup(tween);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const SStep& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.now));
      bool done = false;
      switch (s.action) {
        case SStep::kUpdate:
          done = tween.update(s.now);
          break;
        case SStep::kFinish:
          tween.finish();
          done = tween.done();
          break;
        case SStep::kKill:
          tween.kill();
          done = tween.done();
          break;
      }
      EXPECT_EQ(s.done, done);
      ASSERT_EQ(s.value.has_value(), last.has_value());
      if (s.value) {
        EXPECT_NEAR(*s.value, *last, 1e-3);
      }
    }
    EXPECT_EQ(c.completions, completions);
  }
}

TEST(Tween, IntegerTweensTruncateAndStayInRange) {
  std::vector<int> seen;
  TTween<int> step(-10, 265, 1000, [&](int v) { seen.push_back(v); });
  step.update(1);
  step.update(4);    // -10 + 0.825 -> -9.175
  step.update(101);  // 17.5
  step.update(1001);
  EXPECT_EQ((std::vector<int>{-10, -9, 17, 265}), seen);

  int value = 0;
  TTween<int> huge(0, 1e12, 1000, [&](int v) { value = v; });
  huge.update(1);
  huge.update(501);
  EXPECT_EQ(std::numeric_limits<int>::max(), value);
}

TEST(Tween, WeakSetterDoesNothingOnceTheTargetIsGone) {
  auto target = std::make_shared<CDisplayObject>();
  TTween<float> tween(0, 100, 1000, WeakSetter<float>(target, &IDisplayObject::setLeft));
  tween.update(1);
  tween.update(501);
  EXPECT_FLOAT_EQ(50, target->getLeft());
  target.reset();
  EXPECT_TRUE(tween.update(1001));  // ends normally, writing nowhere
}

// --- the queue ---

std::unique_ptr<TTween<float>> Linear(float& out, double from, double to, std::uint32_t ms,
                                      std::function<void()> done = nullptr) {
  auto t = std::make_unique<TTween<float>>(from, to, ms, [&out](float v) { out = v; });
  t->onComplete = std::move(done);
  return t;
}

TEST(TweenQueue, RunsTweensOneAfterAnother) {
  float a = -1, b = -1;
  std::vector<std::string> order;
  CTweenQueue queue;
  queue.append(Linear(a, 0, 10, 100, [&] { order.push_back("a"); }));
  queue.append(Linear(b, 0, 20, 100, [&] { order.push_back("b"); }));
  EXPECT_EQ(2u, queue.size());
  EXPECT_FALSE(queue.update(1));
  EXPECT_FLOAT_EQ(0, a);
  EXPECT_FLOAT_EQ(-1, b);  // not started
  EXPECT_FALSE(queue.update(51));
  EXPECT_FLOAT_EQ(5, a);
  // The head ends and the next one is updated with the same time: it starts at this frame.
  EXPECT_FALSE(queue.update(101));
  EXPECT_FLOAT_EQ(10, a);
  EXPECT_FLOAT_EQ(0, b);
  EXPECT_EQ(1u, queue.size());
  EXPECT_FALSE(queue.update(151));
  EXPECT_FLOAT_EQ(10, b);
  EXPECT_TRUE(queue.update(201));
  EXPECT_FLOAT_EQ(20, b);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), order);
  EXPECT_TRUE(queue.update(300));

  CTweenQueue empty;
  EXPECT_TRUE(empty.update(1));
}

TEST(TweenQueue, FinishAndKillReachEveryQueuedTween) {
  float a = -1, b = -1;
  int completions = 0;
  CTweenQueue finished;
  finished.append(Linear(a, 0, 10, 100, [&] { ++completions; }));
  finished.append(Linear(b, 0, 20, 100, [&] { ++completions; }));
  finished.update(1);
  finished.finish();
  EXPECT_FLOAT_EQ(10, a);
  EXPECT_FLOAT_EQ(20, b);
  EXPECT_EQ(2, completions);
  EXPECT_TRUE(finished.empty());
  EXPECT_TRUE(finished.update(2));

  a = b = -1;
  CTweenQueue killed;
  killed.append(Linear(a, 0, 10, 100, [&] { ++completions; }));
  killed.append(Linear(b, 0, 20, 100, [&] { ++completions; }));
  killed.update(1);
  killed.update(51);
  killed.kill();
  killed.finish();  // too late: nothing more runs
  EXPECT_FLOAT_EQ(5, a);
  EXPECT_FLOAT_EQ(-1, b);
  EXPECT_EQ(2, completions);
  EXPECT_TRUE(killed.update(100));
}

TEST(TweenQueue, KillOrFinishFromInsideACompletionWaitsForTheRunningTween) {
  float a = -1, b = -1, c = -1;
  int completions = 0;
  // The head's completion kills its own queue (a "delete" completion destroying a layer that holds
  // the queue's id): the rest never runs.
  auto killed = std::make_unique<CTweenQueue>();
  CTweenQueue* queue = killed.get();
  killed->append(Linear(a, 0, 10, 100, [&] {
    ++completions;
    queue->kill();
  }));
  killed->append(Linear(b, 0, 20, 100, [&] { ++completions; }));
  killed->update(1);
  EXPECT_TRUE(killed->update(101));
  EXPECT_FLOAT_EQ(10, a);
  EXPECT_FLOAT_EQ(-1, b);
  EXPECT_EQ(1, completions);
  EXPECT_TRUE(killed->empty());

  // A finish from the head's completion finishes the others, in order, after the head returned;
  // a kill from one of those completions stops the rest.
  a = b = c = -1;
  completions = 0;
  std::vector<std::string> order;
  CTweenQueue finished;
  finished.append(Linear(a, 0, 10, 100, [&] {
    order.push_back("a");
    finished.finish();
    finished.finish();
  }));
  finished.append(Linear(b, 0, 20, 100, [&] {
    order.push_back("b");
    finished.kill();
  }));
  finished.append(Linear(c, 0, 30, 100, [&] { order.push_back("c"); }));
  finished.update(1);
  EXPECT_TRUE(finished.update(101));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), order);
  EXPECT_FLOAT_EQ(20, b);
  EXPECT_FLOAT_EQ(-1, c);
}

// --- the registry ---

TEST(TweenRegistry, UpdatesInIdOrderAndDestroysFinishedTweens) {
  CTweenRegistry registry;
  float value = -1;
  const int older = registry.registerTween(Linear(value, 0, 100, 1000));
  const int newer = registry.registerTween(Linear(value, 500, 600, 500));
  EXPECT_EQ(1, older);
  EXPECT_EQ(2, newer);
  EXPECT_EQ(0, registry.registerTween(nullptr));
  registry.updateAll(1);
  EXPECT_FLOAT_EQ(500, value);  // the newer one wins every frame
  registry.updateAll(251);
  EXPECT_FLOAT_EQ(550, value);
  registry.updateAll(501);
  EXPECT_EQ(1u, registry.size());
  EXPECT_EQ(nullptr, registry.find(newer));
  registry.updateAll(751);
  EXPECT_FLOAT_EQ(75, value);
  registry.updateAll(1001);
  EXPECT_EQ(0u, registry.size());
  EXPECT_EQ(3, registry.registerTween(Linear(value, 0, 1, 1)));  // ids are not reused
  // Unknown ids do nothing.
  registry.killById(99);
  registry.finishById(99);
  registry.finishById(0);
}

TEST(TweenRegistry, TweensMadeDuringTheWalkStartNextFrame) {
  CTweenRegistry registry;
  float first = -1, second = -1;
  int second_id = 0;
  registry.registerTween(Linear(first, 0, 10, 100, [&] {
    second_id = registry.registerTween(Linear(second, 0, 20, 100));
    EXPECT_NE(nullptr, registry.find(second_id));  // pending, but found
  }));
  registry.updateAll(1);
  registry.updateAll(101);
  EXPECT_FLOAT_EQ(10, first);
  EXPECT_FLOAT_EQ(-1, second);  // not updated in the frame it was made
  EXPECT_EQ(1u, registry.size());
  registry.updateAll(117);
  EXPECT_FLOAT_EQ(0, second);  // starts now
  registry.updateAll(167);
  EXPECT_FLOAT_EQ(10, second);

  // finishById reaches a pending tween too.
  float third = -1;
  registry.registerTween(Linear(first, 0, 10, 100, [&] {
    const int id = registry.registerTween(Linear(third, 0, 30, 100));
    registry.finishById(id);
  }));
  registry.updateAll(200);
  registry.updateAll(300);
  EXPECT_FLOAT_EQ(30, third);
}

// Script layers on a real stage, with the registry the stage hands to them.
struct CTweenStage {
  test::CStageFixture f;
  std::shared_ptr<CTweenRegistry> registry = std::make_shared<CTweenRegistry>();
  CTweenStage() { f.stage.setTweenRegistry(registry); }

  // lydel followed by the flip that lets the displayed page drop the layer.
  void deleteNow(const std::string& id) {
    f.stage.deleteLayer(id);
    f.stage.flip();
  }

  // A tween on the layer's left, attached to it.
  int tweenLeft(const CKavelinLayerPtr& layer, double from, double to, std::uint32_t ms,
                std::function<void()> done = nullptr) {
    auto t = std::make_unique<TTween<float>>(from, to, ms, WeakSetter<float>(layer, &IDisplayObject::setLeft));
    t->onComplete = std::move(done);
    const int id = registry->registerTween(std::move(t));
    layer->attachTween(id);
    return id;
  }
};

TEST(TweenRegistry, ACompletionDeletingItsOwnLayerAndItsOtherTweens) {
  CTweenStage s;
  auto a = s.f.add("a", 4, 4);
  auto b = s.f.add("b", 4, 4);
  std::weak_ptr<CKavelinLayer> watch = a;
  int late_completions = 0;
  // Ids before and after the deleting tween, on the same layer: both are killed mid-walk.
  s.tweenLeft(a, 0, 10, 50, [&] { ++late_completions; });
  s.tweenLeft(a, 0, 100, 100, [&] { s.deleteNow("a"); });
  s.tweenLeft(a, 0, 300, 300, [&] { ++late_completions; });
  s.tweenLeft(b, 0, 40, 100);
  a.reset();
  s.registry->updateAll(1);
  s.registry->updateAll(51);  // the first ends normally
  EXPECT_EQ(1, late_completions);
  s.registry->updateAll(101);  // the second deletes "a" from its completion
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(nullptr, s.f.stage.findLayer("a"));
  EXPECT_FLOAT_EQ(40, b->getLeft());  // the walk went on
  EXPECT_EQ(0u, s.registry->size());
  s.registry->updateAll(301);
  EXPECT_EQ(1, late_completions);
}

TEST(TweenRegistry, AQueueKilledFromInsideItsOwnUpdate) {
  CTweenStage s;
  auto a = s.f.add("a", 4, 4);
  auto b = s.f.add("b", 4, 4);
  bool second_ran = false;
  auto queue = std::make_unique<CTweenQueue>();
  auto first = std::make_unique<TTween<float>>(0, 10, 100, WeakSetter<float>(a, &IDisplayObject::setLeft));
  first->onComplete = [&] { s.deleteNow("a"); };
  auto second = std::make_unique<TTween<float>>(0, 20, 100, WeakSetter<float>(b, &IDisplayObject::setLeft));
  second->onComplete = [&] { second_ran = true; };
  queue->append(std::move(first));
  queue->append(std::move(second));
  // /tweenset attaches the queue to every named layer.
  const int id = s.registry->registerTween(std::move(queue));
  a->attachTween(id);
  b->attachTween(id);
  a.reset();
  s.registry->updateAll(1);
  s.registry->updateAll(101);  // a's destructor kills the queue while its head completes
  EXPECT_EQ(nullptr, s.f.stage.findLayer("a"));
  EXPECT_EQ(0u, s.registry->size());
  s.registry->updateAll(201);
  EXPECT_FALSE(second_ran);
  EXPECT_FLOAT_EQ(0, b->getLeft());
}

TEST(TweenRegistry, HandlersStoppingAndFinishingTweensDuringTheWalk) {
  CTweenStage s;
  auto a = s.f.add("a", 4, 4);
  auto b = s.f.add("b", 4, 4);
  auto c = s.f.add("c", 4, 4);
  std::vector<std::string> done;
  // The first completion acts as an event handler would: lytweendel on b (b's tweens, including
  // one later in the walk, finish), lydel of c (c's tweens die), and a new tween.
  s.tweenLeft(a, 0, 10, 100, [&] {
    done.push_back("a");
    CLayerSetPtr hold = s.f.stage.findLayer("b");
    std::static_pointer_cast<CKavelinLayer>(hold)->finishTweens();
    s.deleteNow("c");
    s.tweenLeft(a, 10, 20, 100, [&] { done.push_back("a2"); });
  });
  s.tweenLeft(b, 0, 50, 1000, [&] { done.push_back("b"); });
  s.tweenLeft(c, 0, 70, 1000, [&] { done.push_back("c"); });
  std::weak_ptr<CKavelinLayer> watch_c = c;
  c.reset();
  s.registry->updateAll(1);
  s.registry->updateAll(101);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), done);
  EXPECT_FLOAT_EQ(50, b->getLeft());
  EXPECT_TRUE(watch_c.expired());
  EXPECT_EQ(1u, s.registry->size());  // a2, pending until the walk ended
  s.registry->updateAll(117);
  s.registry->updateAll(217);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "a2"}), done);
  EXPECT_FLOAT_EQ(20, a->getLeft());
}

TEST(TweenRegistry, FinishTweensWhoseCompletionDeletesTheLayer) {
  CTweenStage s;
  auto a = s.f.add("a", 4, 4);
  int completions = 0;
  s.tweenLeft(a, 0, 10, 100, [&] {
    ++completions;
    s.deleteNow("a");
  });
  s.tweenLeft(a, 0, 20, 100, [&] { ++completions; });
  std::weak_ptr<CKavelinLayer> watch = a;
  s.registry->updateAll(1);
  {
    // lytweendel holds the layer while its tweens finish.
    CLayerSetPtr hold = s.f.stage.findLayer("a");
    a.reset();
    std::static_pointer_cast<CKavelinLayer>(hold)->finishTweens();
    EXPECT_EQ(2, completions);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  s.registry->updateAll(17);
  EXPECT_EQ(0u, s.registry->size());

  // finishById outside the walk, the layer held by the tree alone: its destructor stops the very
  // tween whose completion is running.
  auto b = s.f.add("b", 4, 4);
  const int id = s.tweenLeft(b, 0, 10, 100, [&] { s.deleteNow("b"); });
  b.reset();
  s.registry->finishById(id);
  EXPECT_EQ(nullptr, s.f.stage.findLayer("b"));
  s.registry->updateAll(30);
  EXPECT_EQ(0u, s.registry->size());
}

TEST(TweenRegistry, DestroyedWithLiveTweensAndLayers) {
  auto registry = std::make_shared<CTweenRegistry>();
  test::CStageFixture f;
  f.stage.setTweenRegistry(registry);
  auto a = f.add("a", 4, 4);
  // A tween whose completion owns a layer: destroying the registry destroys that layer, whose
  // destructor reaches for the registry going away.
  auto keep = f.stage.createGroup();
  auto t = std::make_unique<TTween<float>>(0, 1, 100, WeakSetter<float>(a, &IDisplayObject::setLeft));
  t->onComplete = [keep] {};
  const int id = registry->registerTween(std::move(t));
  a->attachTween(id);
  keep->attachTween(id);
  keep.reset();
  registry->updateAll(1);
  registry.reset();
  f.stage.deleteLayer("a");
  f.stage.flip();
  a.reset();
}

TEST(TweenRegistry, MessageLayersKeepTheirTweenIdsOnTheStage) {
  test::CStageFixture f;
  auto tweens = std::make_shared<test::CFakeTweens>();
  f.stage.setTweenRegistry(tweens);
  auto message = std::make_shared<CDisplayObject>();
  f.stage.setMessageLayer("message0", message);
  f.stage.attachMessageTween("message0", 4);
  f.stage.attachMessageTween("message0", 5);
  f.stage.attachMessageTween("message1", 6);
  f.stage.finishMessageTweens("message0");  // lytweendel on "~message0"
  EXPECT_EQ((std::vector<int>{4, 5}), tweens->finished);
  f.stage.finishMessageTweens("message0");  // the ids are forgotten
  EXPECT_EQ(2u, tweens->finished.size());
  f.stage.attachMessageTween("message0", 7);
  f.stage.setMessageLayer("message0", message);  // the same layer again: nothing stops
  EXPECT_TRUE(tweens->stopped.empty());
  f.stage.setMessageLayer("message0", nullptr);  // removed: its tweens die with it
  EXPECT_EQ((std::vector<int>{7}), tweens->stopped);
  f.stage.stopMessageTweens("message1");
  EXPECT_EQ((std::vector<int>{7, 6}), tweens->stopped);
}

}  // namespace
}  // namespace kavelin
