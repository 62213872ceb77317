// The surface manager's sharing, cache, loader thread and cancellation, over a stub registry
// that counts decodes, and once over the real decoders with an ImageMagick file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "files/kavelin_pack_file.h"
#include "graphics/image_loaders.h"
#include "graphics/surface_manager.h"
#include "stub_image_source.h"
#include "test_images.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

using test::CStubImageSource;

// Waits (bounded) for something the loader thread does; asserts nothing about time.
template <typename Predicate>
bool WaitUntil(Predicate predicate) {
  // Polls once a millisecond for up to 20000 tries, about 20 seconds. It returns false instead of
  // hanging, so callers ASSERT on the result.
  for (int i = 0; i < 20000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Each stub image is side x side in format 2, so the default 4 x 4 is 64 bytes; limit is the cache
// byte limit the byte counts below are traced against.
struct CFixture {
  explicit CFixture(std::uint64_t limit, int side = 4)
      : source(std::make_shared<CStubImageSource>(side, side)),
        manager(source, std::make_shared<CMemorySurfaceFactory>(), limit) {}
  // Declared before manager, so it is built first and is ready when the manager's initializer
  // receives it.
  std::shared_ptr<CStubImageSource> source;
  CSurfaceManager manager;
};

// With limit 0, two acquires of one name share one surface and one decode. The use count is 2 and
// 64 bytes are counted.
TEST(SurfaceManager, SharesOneSurfacePerNameAndFreesItAtLimitZero) {
  CFixture f(0);
  SurfacePtr a = f.manager.acquire("bg");
  SurfacePtr b = f.manager.acquire("bg");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(f.source->decodes("bg"), 1);
  EXPECT_EQ(f.manager.useCount(a), 2);
  EXPECT_EQ(f.manager.bytesInUse(), 64u);
  f.manager.release(b);
  b.reset();
  EXPECT_EQ(f.manager.useCount(a), 1);
  EXPECT_EQ(f.manager.boundSurfaces().count("bg"), 1u);
  // Watches the surface without owning it, so the test can see it freed once neither the manager
  // nor the test holds it.
  std::weak_ptr<ISurface> weak = a;
  f.manager.release(a);
  a.reset();
  EXPECT_TRUE(weak.expired()) << "limit 0 keeps nothing";
  EXPECT_EQ(f.manager.bytesInUse(), 0u);
  EXPECT_TRUE(f.manager.cachedSurfaces().empty());
  // weak.lock() is empty here, so this releases a null pointer.
  f.manager.release(weak.lock());  // releasing what is not bound changes nothing
  EXPECT_TRUE(f.manager.acquire("bg"));
  // A second decode shows the first surface was not kept.
  EXPECT_EQ(f.source->decodes("bg"), 2);
}

// The 1280 x 720 format-2 image is 3 686 400 bytes: under a 10 000 000 limit it stays cached.
TEST(SurfaceManager, CachesReleasedImageUnderTheLimitWithRealDecoders) {
  // Moves into the fixtures directory so the real loaders find the image by name. The working
  // directory is restored after the block.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(std::string(KAVELIN_TEST_DIR) + "/fixtures");
  struct CCountingSource final : IImageSource {
    std::shared_ptr<CImageLoaders> loaders = CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>());
    std::atomic<int> decodes{0};
    bool loadByName(ISurface& s, const std::string& n) override {
      ++decodes;
      return loaders->loadByName(s, n);
    }
  };
  auto source = std::make_shared<CCountingSource>();
  // SurfaceCacheLimitSetting reads this value when the manager is built, which the next check
  // confirms.
  CDynamicVariables::Instance().SetInt("ini.SurfaceCacheSize", 10000000);
  {
    CSurfaceManager manager(source, std::make_shared<CMemorySurfaceFactory>(), SurfaceCacheLimitSetting());
    EXPECT_EQ(manager.cacheLimit(), 10000000u);
    SurfacePtr red = manager.acquire("red_1280x720");
    ASSERT_TRUE(red);
    // 1280 * 720 * 4 bytes = 3686400.
    EXPECT_EQ(red->getByteSize(), 3686400u);
    EXPECT_EQ(red->getPixel(640, 360), 0x80FF0000u);
    manager.release(red);
    EXPECT_EQ(manager.cachedSurfaces().count("red_1280x720"), 1u);
    EXPECT_EQ(manager.bytesInUse(), 3686400u);
    // The cached surface comes back as the same pointer with no new decode, and it leaves the
    // cache.
    EXPECT_EQ(manager.acquire("red_1280x720"), red);
    EXPECT_EQ(source->decodes, 1);
    EXPECT_EQ(manager.useCount(red), 1);
    EXPECT_TRUE(manager.cachedSurfaces().empty());
    EXPECT_FALSE(manager.acquire("missing"));
  }
  // Runs after the inner block has destroyed the manager, so the setting does not leak into other
  // tests.
  CDynamicVariables::Destroy();
  std::filesystem::current_path(previous);
}

TEST(SurfaceManager, TrimsOldestFirstAndForgets) {
  CFixture f(200);  // 64 bytes an image: three fit, a fourth pushes the bytes in use over
  // Each image is acquired and released at once: 3 * 64 = 192 bytes, under 200, so all three stay
  // cached.
  for (const char* name : {"a", "b", "c"}) f.manager.release(f.manager.acquire(name));
  EXPECT_EQ(f.manager.cachedSurfaces().size(), 3u);
  SurfacePtr d = f.manager.acquire("d");  // 192 -> trim finds nothing over yet, load makes 256
  EXPECT_EQ(f.manager.bytesInUse(), 256u);
  // At 256 > 200, trimming drops the oldest cached entry, "a", which brings the count back to 192.
  f.manager.trimCache();
  EXPECT_EQ(f.manager.bytesInUse(), 192u);
  EXPECT_EQ(f.manager.cachedSurfaces().count("a"), 0u) << "the oldest goes first";
  f.manager.release(d);  // already over? 192 <= 200: cached
  EXPECT_EQ(f.manager.cachedSurfaces().size(), 3u);

  f.manager.forget("b");
  EXPECT_EQ(f.manager.cachedSurfaces().count("b"), 0u);
  // at() throws if "c" is not cached, which fails the test.
  const SurfacePtr c = f.manager.cachedSurfaces().at("c");
  f.manager.forgetSurface(c);
  EXPECT_EQ(f.manager.cachedSurfaces().count("c"), 0u);
  // Only "d" is left cached: 64 bytes.
  EXPECT_EQ(f.manager.bytesInUse(), 64u);
  f.manager.clearCache();
  EXPECT_EQ(f.manager.bytesInUse(), 0u);
  EXPECT_TRUE(f.manager.acquire("c"));
  // "c" was dropped by forgetSurface, so acquiring it decodes again.
  EXPECT_EQ(f.source->decodes("c"), 2);

  // Surfaces in use are never dropped: the bytes in use may stay over the limit.
  SurfacePtr held[4];
  // The acquire of "c" above was never released, so it stays bound beside these four. That makes
  // five bound surfaces, 320 bytes, over 200.
  for (int i = 0; i < 4; ++i) held[i] = f.manager.acquire("held" + std::to_string(i));
  f.manager.trimCache();
  EXPECT_EQ(f.manager.boundSurfaces().size(), 5u);
  f.manager.release(held[0]);
  // Releasing while the bytes in use are over the limit frees the surface instead of caching it.
  EXPECT_EQ(f.manager.cachedSurfaces().count("held0"), 0u) << "over the limit: let go at once";
}

// An asynchronous request returns empty at once. A second request for a name already queued adds
// no decode.
TEST(SurfaceManager, AsyncLoadBindsOnTheLoaderThread) {
  CFixture f(0);
  EXPECT_FALSE(f.manager.acquireEx("bg", true));
  EXPECT_FALSE(f.manager.acquireEx("bg", true)) << "already on its way";
  ASSERT_TRUE(WaitUntil([&] { return !f.manager.isLoading(); }));
  EXPECT_EQ(f.source->decodes("bg"), 1);
  const SurfacePtr bound = f.manager.boundSurfaces().at("bg");
  // The loader's bind counts as one use, and acquireEx on a bound name adds a second. That is why
  // two unbinds are needed to empty the map.
  EXPECT_EQ(f.manager.useCount(bound), 1);
  EXPECT_EQ(f.manager.acquireEx("bg", true), bound);
  EXPECT_EQ(f.manager.useCount(bound), 2);
  f.manager.unbind("bg");
  f.manager.unbind("bg");
  EXPECT_TRUE(f.manager.boundSurfaces().empty());
}

// "first" is held inside the loader, so "second" waits in the queue. The synchronous acquire then
// decodes "second" itself and takes it off the queue.
TEST(SurfaceManager, SyncAcquirePullsAQueuedRequestForward) {
  CFixture f(0);
  f.source->hold("first");
  f.manager.acquireEx("first", true);
  f.source->waitDecoding("first");  // the thread is busy with "first"
  f.manager.acquireEx("second", true);
  SurfacePtr second = f.manager.acquire("second");
  ASSERT_TRUE(second);
  EXPECT_FALSE(f.manager.isQueued("second"));
  EXPECT_EQ(f.manager.useCount(second), 1);
  f.source->release("first");
  ASSERT_TRUE(WaitUntil([&] { return !f.manager.isLoading(); }));
  // One decode of "second" shows the loader did not load it again once "first" was let go.
  EXPECT_EQ(f.source->decodes("second"), 1);
  EXPECT_EQ(f.manager.boundSurfaces().size(), 2u);
}

// The synchronous acquire must block on the in-flight decode rather than start its own. The 50 ms
// timeout only checks that it has not returned yet.
TEST(SurfaceManager, SyncAcquireWaitsForTheNameTheThreadIsLoading) {
  CFixture f(0);
  f.source->hold("bg");
  f.manager.acquireEx("bg", true);
  f.source->waitDecoding("bg");
  auto waiter = std::async(std::launch::async, [&] { return f.manager.acquire("bg"); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  f.source->release("bg");
  SurfacePtr surface = waiter.get();
  ASSERT_TRUE(surface);
  EXPECT_EQ(f.manager.useCount(surface), 2) << "the async use and this one";
  EXPECT_EQ(f.source->decodes("bg"), 1);
}

// The loader's decode fails. The synchronous waiter then tries once more itself, fails too, and
// returns empty.
TEST(SurfaceManager, FailedLoadsLeaveNothingAndRetry) {
  CFixture f(0);
  f.source->fail("missing");
  f.source->hold("missing");
  f.manager.acquireEx("missing", true);
  f.source->waitDecoding("missing");
  auto waiter = std::async(std::launch::async, [&] { return f.manager.acquire("missing"); });
  f.source->release("missing");
  EXPECT_FALSE(waiter.get()) << "returns empty after the thread's failure, without waiting forever";
  EXPECT_FALSE(f.manager.isQueued("missing"));
  EXPECT_TRUE(f.manager.boundSurfaces().empty());
  EXPECT_EQ(f.source->decodes("missing"), 2) << "the synchronous acquire tried again";
}

// Runs once with clearQueue and once with unbind. The 1 MiB limit is large enough that no surface
// is freed for size.
TEST(SurfaceManager, ClearQueueAndUnbindDropInFlightResults) {
  for (const bool use_unbind : {false, true}) {
    CFixture f(1 << 20);
    f.source->hold("bg");
    f.manager.acquireEx("bg", true);
    f.manager.acquireEx("later", true);
    f.source->waitDecoding("bg");
    if (use_unbind) {
      f.manager.unbind("bg");
      EXPECT_TRUE(f.manager.isQueued("later"));
      f.manager.unbind("later");
    } else {
      f.manager.clearQueue();
    }
    // Clearing or unbinding reports no loading even while the held decode of "bg" is still
    // running.
    EXPECT_FALSE(f.manager.isLoading());
    f.source->release("bg");
    // The decode completes; wait for the thread to have handled it by loading something after.
    f.manager.acquireEx("marker", true);
    ASSERT_TRUE(WaitUntil([&] { return !f.manager.isLoading(); }));
    const auto bound = f.manager.boundSurfaces();
    EXPECT_EQ(bound.count("bg"), 0u) << "unbind " << use_unbind;
    EXPECT_EQ(bound.count("later"), 0u);
    EXPECT_EQ(f.source->decodes("later"), 0);
    // 64 bytes is one 4 x 4 image, so the discarded result of "bg" was not counted.
    EXPECT_EQ(f.manager.bytesInUse(), 64u) << "only the marker";
  }
}

// While the loader is stopped, requests stay queued and nothing is decoded. A synchronous acquire
// of a queued name decodes it itself instead of waiting.
TEST(SurfaceManager, StoppedLoaderKeepsRequestsAndSyncAcquireDoesNotWait) {
  CFixture f(0);
  f.manager.stopLoader();
  f.manager.acquireEx("a", true);
  f.manager.acquireEx("b", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(f.manager.isQueued("a"));
  EXPECT_EQ(f.source->totalDecodes(), 0);
  // "a" heads the queue but nobody decodes it: the synchronous call loads it itself.
  EXPECT_TRUE(f.manager.acquire("a"));
  f.manager.startLoader();
  // A second start while running must be harmless: each name is still decoded once.
  f.manager.startLoader();
  ASSERT_TRUE(WaitUntil([&] { return !f.manager.isLoading(); }));
  EXPECT_EQ(f.source->decodes("a"), 1);
  EXPECT_EQ(f.source->decodes("b"), 1);
}

// A string setting is parsed as a number, and a negative one reads as 0. Either the "fsr" argument
// or the ini switch forces software rendering.
TEST(SurfaceManagerSettings, ReadsCacheSizeAndSoftwareRendererSwitch) {
  CDynamicVariables& vars = CDynamicVariables::Instance();
  vars.SetString("ini.SurfaceCacheSize", "4096");
  EXPECT_EQ(SurfaceCacheLimitSetting(), 4096u);
  vars.SetInt("ini.SurfaceCacheSize", -5);
  EXPECT_EQ(SurfaceCacheLimitSetting(), 0u);
  EXPECT_FALSE(ForceSoftwareRenderSetting());
  vars.SetStringMap("ApplicationArguments", {{"fsr", ""}});
  EXPECT_TRUE(ForceSoftwareRenderSetting());
  vars.SetStringMap("ApplicationArguments", {});
  vars.SetBool("ini.ForceSoftwareRender", true);
  EXPECT_TRUE(ForceSoftwareRenderSetting());
  CDynamicVariables::Destroy();
}

}  // namespace
}  // namespace kavelin
