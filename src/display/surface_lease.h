// One acquisition of a named surface from the surface manager, released exactly once when the
// last holder (a render layer of either page, an animation frame) lets go.
#pragma once

#include <memory>
#include <string>

#include "graphics/surface_manager.h"

namespace kavelin {

class CSurfaceLease {
 public:
  CSurfaceLease(std::shared_ptr<CSurfaceManager> manager, SurfacePtr surface)
      : manager_(std::move(manager)), surface_(std::move(surface)) {}
  ~CSurfaceLease() {
    if (auto manager = manager_.lock(); manager && surface_) manager->release(surface_);
  }
  CSurfaceLease(const CSurfaceLease&) = delete;
  CSurfaceLease& operator=(const CSurfaceLease&) = delete;

  // Acquires name synchronously; null when no loader can read it.
  static std::shared_ptr<CSurfaceLease> Acquire(const std::shared_ptr<CSurfaceManager>& manager,
                                                const std::string& name) {
    if (!manager) return nullptr;
    SurfacePtr surface = manager->acquire(name);
    if (!surface) return nullptr;
    return std::make_shared<CSurfaceLease>(manager, std::move(surface));
  }

  const SurfacePtr& surface() const { return surface_; }

 private:
  std::weak_ptr<CSurfaceManager> manager_;  // the manager may go first at shutdown
  SurfacePtr surface_;
};

using SurfaceLeasePtr = std::shared_ptr<CSurfaceLease>;

}  // namespace kavelin
