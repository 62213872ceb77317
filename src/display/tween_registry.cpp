// The registry's frame walk. Nothing but the walk ever destroys a tween, so kills and finishes
// that arrive from completions and event handlers in the middle of it are always safe.
#include "display/tween_registry.h"

#include <limits>

#include "display/tween.h"

namespace kavelin {

CTweenRegistry::~CTweenRegistry() {
  // The tweens' captures may reach back here while they are destroyed: let them find nothing.
  TweenMap tweens = std::move(tweens_), pending = std::move(pending_);
  tweens_.clear();
  pending_.clear();
}

int CTweenRegistry::nextId() {
  // Ids are unique among the live tweens even after two billion registrations.
  do {
    lastId_ = lastId_ == std::numeric_limits<int>::max() ? 1 : lastId_ + 1;
  } while (tweens_.count(lastId_) || pending_.count(lastId_));
  return lastId_;
}

int CTweenRegistry::registerTween(std::unique_ptr<ITween> tween) {
  if (!tween) return 0;
  const int id = nextId();
  (updating_ ? pending_ : tweens_).emplace(id, std::move(tween));
  return id;
}

void CTweenRegistry::updateAll(std::uint32_t now) {
  if (updating_) return;
  updating_ = true;
  for (auto it = tweens_.begin(); it != tweens_.end();) {
    if (!it->second->update(now)) {
      ++it;
      continue;
    }
    std::unique_ptr<ITween> ended = std::move(it->second);
    it = tweens_.erase(it);
    // Destroyed after the map is consistent: its captures may reach back into the registry.
    ended.reset();
  }
  updating_ = false;
  tweens_.merge(pending_);
}

ITween* CTweenRegistry::find(int id) const {
  if (auto it = tweens_.find(id); it != tweens_.end()) return it->second.get();
  if (auto it = pending_.find(id); it != pending_.end()) return it->second.get();
  return nullptr;
}

void CTweenRegistry::killById(int id) {
  if (ITween* tween = find(id)) tween->kill();
}

void CTweenRegistry::finishById(int id) {
  if (ITween* tween = find(id)) tween->finish();
}

}  // namespace kavelin
