// The tween queue of tweenset: the head runs, finished heads are dropped, and kills or finishes
// that arrive from a running tween's completion wait until that tween has returned.
#include "display/tween.h"

namespace kavelin {

CTweenQueue::~CTweenQueue() = default;

void CTweenQueue::append(TweenPtr tween) {
  if (tween && !done_) queue_.push_back(std::move(tween));
}

bool CTweenQueue::update(std::uint32_t now) {
  if (done_) return true;
  if (walking_) return false;
  walking_ = true;
  while (head_ < queue_.size() && stop_ == EStop::kNone) {
    if (!queue_[head_]->update(now)) break;
    // Destroyed outside the vector's slot: its captures may reach back into this queue.
    TweenPtr ended = std::move(queue_[head_]);
    ++head_;
    ended.reset();
  }
  walking_ = false;
  if (stop_ != EStop::kNone) {
    drain();
    return true;
  }
  if (head_ < queue_.size()) return false;
  done_ = true;
  clear();
  return true;
}

void CTweenQueue::stop(EStop how) {
  if (done_) return;
  // A kill wins over a finish in progress: the layer it belongs to is going, so no further
  // completion may run.
  if (stop_ != EStop::kKill) stop_ = how;
  if (!walking_) drain();
}

void CTweenQueue::drain() {
  walking_ = true;
  for (std::size_t i = head_; i < queue_.size(); ++i) {
    if (stop_ == EStop::kKill)
      queue_[i]->kill();
    else
      queue_[i]->finish();
  }
  walking_ = false;
  done_ = true;
  clear();
}

void CTweenQueue::clear() {
  std::vector<TweenPtr> ended;
  ended.swap(queue_);
  head_ = 0;
  // ended goes here, after the queue is consistent again.
}

}  // namespace kavelin
