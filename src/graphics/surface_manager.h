// Shares one surface among every user of an image name, keeps released surfaces in a
// byte-limited cache, and decodes requested images on a loader thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "graphics/image_loader.h"
#include "graphics/surface.h"

namespace kavelin {

class CSurfaceManager {
 public:
  using SurfaceMap = std::unordered_map<std::string, SurfacePtr>;

  // factory makes the empty surfaces (the renderer); cache_limit in bytes, 0 = cache nothing.
  // Starts the loader thread.
  CSurfaceManager(std::shared_ptr<IImageSource> loaders, std::shared_ptr<ISurfaceFactory> factory,
                  std::uint64_t cache_limit);
  virtual ~CSurfaceManager();
  CSurfaceManager(const CSurfaceManager&) = delete;
  CSurfaceManager& operator=(const CSurfaceManager&) = delete;

  // acquireEx(name, false).
  virtual SurfacePtr acquire(const std::string& name);
  // A bound or cached surface gains a use and is returned. Otherwise async queues a load and
  // returns empty; a synchronous call loads at once (pulling a queued request forward, or
  // waiting for the loader thread when it is decoding that very name).
  virtual SurfacePtr acquireEx(const std::string& name, bool async);
  // Cancels a queued request for name, or else ends one use of its bound surface.
  virtual void unbind(const std::string& name);
  // Ends one use. The last use caches the surface, or frees it when the limit is 0 or the
  // bytes in use already exceed it.
  virtual void release(const SurfacePtr& surface);
  virtual void forget(const std::string& name);
  virtual void forgetSurface(const SurfacePtr& surface);
  virtual void clearCache();
  virtual void startLoader();
  // Joins the loader thread; a decode in progress completes first.
  virtual void stopLoader();
  // Drops every queued request; a decode in progress completes and its result is dropped.
  virtual void clearQueue();
  virtual bool isQueued(const std::string& name) const;
  // Any request queued.
  virtual bool isLoading() const;
  virtual int useCount(const SurfacePtr& surface) const;
  // Copies: the maps change under the loader thread.
  virtual SurfaceMap boundSurfaces() const;
  virtual SurfaceMap cachedSurfaces() const;
  // Drops the oldest cached surfaces while the bytes in use exceed the limit.
  virtual void trimCache();

  std::uint64_t bytesInUse() const;
  // The image source the manager decodes through (a slider loads its images uncached from it).
  const std::shared_ptr<IImageSource>& loaders() const { return loaders_; }
  std::uint64_t cacheLimit() const { return cache_limit_; }

 private:
  struct CBound {
    SurfacePtr surface;
    int uses;
    std::size_t bytes;  // counted at binding; a user may re-create the surface later
  };
  struct CCached {
    SurfacePtr surface;
    std::size_t bytes;
  };
  struct CRequest {
    std::string name;
    SurfacePtr surface;
  };

  // All *Locked functions expect mutex_ held; public functions lock once and call them.
  void bindLocked(const std::string& name, SurfacePtr surface);
  void releaseLocked(const ISurface* surface);
  void trimCacheLocked();
  void dropCachedLocked(const std::string& name);
  void loaderMain(std::uint64_t generation);

  const std::shared_ptr<IImageSource> loaders_;
  const std::shared_ptr<ISurfaceFactory> factory_;
  const std::uint64_t cache_limit_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // work queued, a load ended, the loader told to stop
  std::uint64_t bytes_in_use_ = 0;
  std::unordered_map<std::string, CBound> bound_;
  std::unordered_map<const ISurface*, std::string> names_;  // of bound surfaces
  std::unordered_map<std::string, CCached> cache_;
  std::deque<std::string> cache_order_;  // oldest first
  std::deque<CRequest> pending_;         // oldest first
  const ISurface* decoding_ = nullptr;   // the request the loader thread is decoding now
  // Each started thread runs while running_generation_ equals its own number, so a thread
  // being joined never keeps working beside its successor.
  std::uint64_t running_generation_ = 0;
  std::uint64_t last_generation_ = 0;
  std::thread thread_;
};

// The cache limit in bytes from "ini.SurfaceCacheSize" (negative counts as 0).
std::uint64_t SurfaceCacheLimitSetting();
// "fsr" among the command-line options, or "ini.ForceSoftwareRender".
bool ForceSoftwareRenderSetting();

}  // namespace kavelin
