/*
 * Binds each image name to one shared surface with a use count. A surface whose last use ends
 * moves into an oldest-first cache bounded by bytes. Queued requests go to a single loader thread.
 * One mutex guards every map and the queue, and one condition variable wakes both the loader and
 * synchronous callers waiting on a decode. A lookup tries bound, then cached, then pending.
 * bytes_in_use_ counts bound plus cached bytes: it grows at binding and shrinks only when a
 * surface is freed or dropped from the cache.
 */
#include "graphics/surface_manager.h"

#include <algorithm>

#include "core/number.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

CSurfaceManager::CSurfaceManager(std::shared_ptr<IImageSource> loaders, std::shared_ptr<ISurfaceFactory> factory,
                                 std::uint64_t cache_limit)
    : loaders_(std::move(loaders)), factory_(std::move(factory)), cache_limit_(cache_limit) {
  startLoader();
}

CSurfaceManager::~CSurfaceManager() { stopLoader(); }

SurfacePtr CSurfaceManager::acquire(const std::string& name) { return acquireEx(name, false); }

SurfacePtr CSurfaceManager::acquireEx(const std::string& name, bool async) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (auto it = bound_.find(name); it != bound_.end()) {
      ++it->second.uses;
      return it->second.surface;
    }
    if (auto it = cache_.find(name); it != cache_.end()) {
      // A cache hit moves back to bound with one use. Its bytes were never subtracted on caching,
      // so bytes_in_use_ is unchanged.
      CCached cached = std::move(it->second);
      cache_.erase(it);
      cache_order_.erase(std::find(cache_order_.begin(), cache_order_.end(), name));
      names_[cached.surface.get()] = name;
      bound_[name] = CBound{cached.surface, 1, cached.bytes};
      return cached.surface;
    }
    // This is reached only on a miss, so the cache is trimmed before a new surface is decoded and
    // counted.
    trimCacheLocked();
    const auto request =
        std::find_if(pending_.begin(), pending_.end(), [&](const CRequest& r) { return r.name == name; });
    if (request == pending_.end()) break;
    // An async call for a name already queued adds no duplicate request.
    if (async) return {};  // already on its way
    if (request->surface.get() == decoding_) {
      // The loader thread is decoding it: wait for the result, then look again.
      changed_.wait(lock);
      // After the wake the loop looks again. The name may now be bound, or its request may be gone
      // after a failed decode, in which case it is loaded here.
      continue;
    }
    // The request is queued but not taken by the loader, so it is removed and decoded here
    // instead.
    pending_.erase(request);
    break;
  }
  SurfacePtr surface = factory_->createSurface();
  if (!surface) return {};
  if (async) {
    pending_.push_back(CRequest{name, std::move(surface)});
    changed_.notify_all();
    return {};
  }
  // Decoded under the lock: the loader thread cannot bind this name meanwhile.
  if (loaders_->loadByName(*surface, name)) return {};
  bindLocked(name, surface);
  return surface;
}

void CSurfaceManager::bindLocked(const std::string& name, SurfacePtr surface) {
  // Counted once, from getByteSize (image size, not storage), and subtracted by that same figure
  // later.
  const std::size_t bytes = surface->getByteSize();
  names_[surface.get()] = name;
  bound_[name] = CBound{std::move(surface), 1, bytes};
  bytes_in_use_ += bytes;
}

void CSurfaceManager::unbind(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A queued request is cancelled without ending any use of a bound surface.
  const auto request = std::find_if(pending_.begin(), pending_.end(), [&](const CRequest& r) { return r.name == name; });
  if (request != pending_.end()) {
    pending_.erase(request);
    return;
  }
  if (auto it = bound_.find(name); it != bound_.end()) releaseLocked(it->second.surface.get());
}

void CSurfaceManager::release(const SurfacePtr& surface) {
  std::lock_guard lock(mutex_);
  releaseLocked(surface.get());
}

void CSurfaceManager::releaseLocked(const ISurface* surface) {
  const auto named = names_.find(surface);
  // A surface the manager never bound, or already freed, is ignored.
  if (named == names_.end()) return;
  const std::string name = named->second;
  const auto it = bound_.find(name);
  if (--it->second.uses > 0) return;
  CBound entry = std::move(it->second);
  bound_.erase(it);
  names_.erase(named);
  // bytes_in_use_ still includes this surface. For example, with a limit of 100: at 90 in use it
  // is cached, at 120 it is freed and 90 remain. The cache may later exceed the limit until the
  // next miss trims it.
  if (cache_limit_ == 0 || bytes_in_use_ > cache_limit_) {
    bytes_in_use_ -= entry.bytes;
    return;
  }
  cache_[name] = CCached{std::move(entry.surface), entry.bytes};
  // Appended as the newest, so trimming drops it last.
  cache_order_.push_back(name);
}

void CSurfaceManager::dropCachedLocked(const std::string& name) {
  const auto it = cache_.find(name);
  if (it == cache_.end()) return;
  bytes_in_use_ -= it->second.bytes;
  cache_.erase(it);
  cache_order_.erase(std::find(cache_order_.begin(), cache_order_.end(), name));
}

void CSurfaceManager::forget(const std::string& name) {
  std::lock_guard lock(mutex_);
  dropCachedLocked(name);
}

void CSurfaceManager::forgetSurface(const SurfacePtr& surface) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(cache_.begin(), cache_.end(), [&](const auto& e) { return e.second.surface == surface; });
  // The name is copied because dropCachedLocked erases the entry and then still uses the name.
  if (it != cache_.end()) dropCachedLocked(std::string(it->first));
}

void CSurfaceManager::clearCache() {
  std::lock_guard lock(mutex_);
  // Only cached bytes are subtracted; bound surfaces stay counted.
  for (const auto& [name, cached] : cache_) bytes_in_use_ -= cached.bytes;
  cache_.clear();
  cache_order_.clear();
}

void CSurfaceManager::trimCache() {
  std::lock_guard lock(mutex_);
  trimCacheLocked();
}

void CSurfaceManager::trimCacheLocked() {
  // Bound surfaces are never evicted, so the loop ends on an empty cache even while still over the
  // limit.
  while (bytes_in_use_ > cache_limit_ && !cache_order_.empty()) {
    const std::string oldest = cache_order_.front();
    dropCachedLocked(oldest);
  }
}

void CSurfaceManager::startLoader() {
  std::lock_guard lock(mutex_);
  if (running_generation_ != 0) return;
  // Generations start at 1 and are never reused, so 0 can mean stopped.
  running_generation_ = ++last_generation_;
  // stopLoader always takes thread_ away, so it holds no thread here.
  thread_ = std::thread(&CSurfaceManager::loaderMain, this, running_generation_);
  changed_.notify_all();
}

void CSurfaceManager::stopLoader() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    running_generation_ = 0;
    // The thread is moved out under the lock and joined outside it: the loader must retake mutex_
    // to see the stop and return.
    thread = std::move(thread_);
    changed_.notify_all();
  }
  if (thread.joinable()) thread.join();
}

void CSurfaceManager::loaderMain(std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A head request that another (older, finishing) thread decodes is not taken twice.
    changed_.wait(lock, [&] {
      return running_generation_ != generation || (!pending_.empty() && pending_.front().surface.get() != decoding_);
    });
    if (running_generation_ != generation) return;
    // Copied, so the surface outlives a cancellation or clearQueue during the decode.
    CRequest request = pending_.front();
    // Set under the lock, so a synchronous acquireEx for this name waits instead of pulling it
    // forward.
    decoding_ = request.surface.get();
    lock.unlock();
    // The surface is invisible to everyone else until it is bound, so it needs no lock.
    const bool failed = loaders_->loadByName(*request.surface, request.name);
    lock.lock();
    decoding_ = nullptr;
    // Still at the head: not cancelled, cleared or pulled forward meanwhile.
    if (!pending_.empty() && pending_.front().surface == request.surface) {
      pending_.pop_front();
      // A failed decode, or a name bound meanwhile, just drops this result.
      if (!failed && bound_.find(request.name) == bound_.end()) bindLocked(request.name, request.surface);
    }
    // This wakes synchronous waiters and lets the loader see its next head request.
    changed_.notify_all();
  }
}

void CSurfaceManager::clearQueue() {
  std::lock_guard lock(mutex_);
  pending_.clear();
}

bool CSurfaceManager::isQueued(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::any_of(pending_.begin(), pending_.end(), [&](const CRequest& r) { return r.name == name; });
}

bool CSurfaceManager::isLoading() const {
  std::lock_guard lock(mutex_);
  return !pending_.empty();
}

int CSurfaceManager::useCount(const SurfacePtr& surface) const {
  std::lock_guard lock(mutex_);
  const auto named = names_.find(surface.get());
  if (named == names_.end()) return 0;
  // names_ and bound_ are updated together under the lock, so at() finds the entry.
  return bound_.at(named->second).uses;
}

CSurfaceManager::SurfaceMap CSurfaceManager::boundSurfaces() const {
  std::lock_guard lock(mutex_);
  SurfaceMap copy;
  for (const auto& [name, entry] : bound_) copy.emplace(name, entry.surface);
  return copy;
}

CSurfaceManager::SurfaceMap CSurfaceManager::cachedSurfaces() const {
  std::lock_guard lock(mutex_);
  SurfaceMap copy;
  for (const auto& [name, entry] : cache_) copy.emplace(name, entry.surface);
  return copy;
}

std::uint64_t CSurfaceManager::bytesInUse() const {
  std::lock_guard lock(mutex_);
  return bytes_in_use_;
}

std::uint64_t SurfaceCacheLimitSetting() {
  const CDynamicVariables& vars = CDynamicVariables::Instance();
  std::int32_t limit = vars.GetInt("ini.SurfaceCacheSize");
  // The configuration reader may publish the raw text.
  if (limit == 0) limit = ParseLeadingInt(vars.GetString("ini.SurfaceCacheSize"));
  // A setting of -5 or 0 gives 0, which caches nothing.
  return limit > 0 ? static_cast<std::uint64_t>(limit) : 0;
}

bool ForceSoftwareRenderSetting() {
  const CDynamicVariables& vars = CDynamicVariables::Instance();
  if (vars.GetStringMap("ApplicationArguments").count("fsr") != 0) return true;
  if (vars.GetBool("ini.ForceSoftwareRender") || vars.GetInt("ini.ForceSoftwareRender") != 0) return true;
  const std::string text = vars.GetString("ini.ForceSoftwareRender");
  // Any text other than empty or "0" turns it on.
  return !text.empty() && text != "0";
}

}  // namespace kavelin
