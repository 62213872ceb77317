// Fades and pan sweeps: linear integer changes over time on the engine's frame clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kavelin {

class ISoundFades {
 public:
  virtual ~ISoundFades() = default;
  // Moves a value from `from` to `to` over `ms` milliseconds through `setter`, then runs `done`
  // (may be empty). Returns an id, never 0.
  virtual int start(int from, int to, std::uint32_t ms, std::function<void(int)> setter,
                    std::function<void()> done) = 0;
  // Stops the change where it is, without its completion. Unknown ids do nothing.
  virtual void cancel(int id) = 0;
};

// The changes run like the engine's tweens: a change starts at the first update after it was
// made, applies from + (to - from) × elapsed / ms (truncated) each update, and applies `to` and runs
// its completion at the first update at or after its end. Changes made while updating start with
// the next update.
class CSoundFades final : public ISoundFades {
 public:
  int start(int from, int to, std::uint32_t ms, std::function<void(int)> setter, std::function<void()> done) override;
  void cancel(int id) override;
  void update(std::uint32_t now);
  std::size_t size() const { return fades_.size(); }

 private:
  struct SFade {
    int from = 0, to = 0;
    std::uint32_t ms = 0;
    std::uint32_t start = 0;  // 0 = not started
    bool pending = false;     // made during an update: starts with the next one
    bool done = false;
    std::function<void(int)> setter;
    std::function<void()> completion;
  };
  int next_id_ = 1;
  bool updating_ = false;
  std::map<int, std::shared_ptr<SFade>> fades_;
};

}  // namespace kavelin
