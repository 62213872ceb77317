// Many threads drive one surface manager at once: synchronous and asynchronous acquires of the
// same names, releases, unbinds, queue clearing and loader restarts, over a stub registry whose
// decodes sleep. Built for ThreadSanitizer; the address-sanitizer run uses the same program.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "graphics/surface_manager.h"
#include "stub_image_source.h"

namespace kavelin {
namespace {

TEST(SurfaceManagerStress, ConcurrentUseKeepsCountsConsistent) {
  auto source = std::make_shared<test::CStubImageSource>(4, 4);  // 64 bytes each
  source->setDelay(std::chrono::microseconds(200));
  source->fail("n7");
  CSurfaceManager manager(source, std::make_shared<CMemorySurfaceFactory>(), 256);
  const auto name = [](unsigned i) { return "n" + std::to_string(i % 8); };
  constexpr int kRounds = 400;
  std::atomic<int> sync_hits{0};

  std::vector<std::thread> threads;
  for (unsigned seed = 1; seed <= 2; ++seed) {
    threads.emplace_back([&, seed] {  // synchronous users: every acquire is released
      std::mt19937 random(seed);
      for (int i = 0; i < kRounds; ++i) {
        SurfacePtr surface = manager.acquire(name(random()));
        if (!surface) continue;
        ++sync_hits;
        EXPECT_GE(manager.useCount(surface), 1);
        EXPECT_TRUE(surface->getPixel(3, 3).has_value());
        manager.release(surface);
      }
    });
  }
  threads.emplace_back([&] {  // script-style preloads and their unbinds
    std::mt19937 random(3);
    for (int i = 0; i < kRounds; ++i) {
      const std::string n = name(random());
      manager.acquireEx(n, true);
      if (random() % 2) manager.unbind(n);
      manager.isQueued(n);
    }
  });
  threads.emplace_back([&] {  // queue clearing, cache upkeep and map reads
    std::mt19937 random(4);
    for (int i = 0; i < kRounds; ++i) {
      switch (random() % 5) {
        case 0: manager.clearQueue(); break;
        case 1: manager.trimCache(); break;
        case 2: manager.forget(name(random())); break;
        case 3: manager.boundSurfaces(); break;
        default: manager.isLoading(); break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  threads.emplace_back([&] {  // device-reset style loader restarts while loads run
    for (int i = 0; i < kRounds / 20; ++i) {
      manager.stopLoader();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      manager.startLoader();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (std::thread& thread : threads) thread.join();

  manager.startLoader();
  for (int i = 0; i < 10000 && manager.isLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(manager.isLoading());
  EXPECT_GT(sync_hits.load(), 0);
  EXPECT_EQ(manager.boundSurfaces().count("n7"), 0u);
  // Every byte counted belongs to a bound or cached surface, and every bound one is in use.
  const auto bound = manager.boundSurfaces();
  const auto cached = manager.cachedSurfaces();
  EXPECT_EQ(manager.bytesInUse(), 64u * (bound.size() + cached.size()));
  for (const auto& [n, surface] : bound) {
    EXPECT_GE(manager.useCount(surface), 1) << n;
    EXPECT_EQ(cached.count(n), 0u) << n;
  }
}

}  // namespace
}  // namespace kavelin
