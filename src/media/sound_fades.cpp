// Linear changes over time for the sound managers.
#include "media/sound_fades.h"

#include <vector>

namespace kavelin {

int CSoundFades::start(int from, int to, std::uint32_t ms, std::function<void(int)> setter,
                       std::function<void()> done) {
  auto fade = std::make_shared<SFade>();
  fade->from = from;
  fade->to = to;
  fade->ms = ms;
  fade->setter = std::move(setter);
  fade->completion = std::move(done);
  // A change made while updating must not start in the same pass: mark it for the next one.
  fade->pending = updating_;
  const int id = next_id_++;
  if (next_id_ <= 0) next_id_ = 1;
  fades_[id] = std::move(fade);
  return id;
}

void CSoundFades::cancel(int id) {
  const auto found = fades_.find(id);
  if (found == fades_.end()) return;
  found->second->done = true;
  if (!updating_) fades_.erase(found);
}

void CSoundFades::update(std::uint32_t now) {
  updating_ = true;
  // Setters and completions may start and cancel changes: iterate a snapshot.
  std::vector<std::pair<int, std::shared_ptr<SFade>>> snapshot(fades_.begin(), fades_.end());
  for (auto& [id, fade] : snapshot) {
    if (fade->done) continue;
    if (fade->pending) {
      fade->pending = false;
      continue;
    }
    if (fade->start == 0) fade->start = now;
    const std::uint32_t elapsed = now - fade->start;
    if (elapsed >= fade->ms) {
      fade->done = true;
      if (fade->setter) fade->setter(fade->to);
      if (fade->completion) fade->completion();
    } else if (fade->setter) {
      const double change = double(fade->to - fade->from) / double(fade->ms) * double(elapsed);
      fade->setter(static_cast<int>(change + fade->from));
    }
  }
  updating_ = false;
  for (auto it = fades_.begin(); it != fades_.end();) it = it->second->done ? fades_.erase(it) : std::next(it);
}

}  // namespace kavelin
