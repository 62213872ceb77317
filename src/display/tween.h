// Tweens: one value moved from a start to an end value over a span of milliseconds along an easing
// curve, with delay, repeats, back-and-forth legs and a completion; and a queue that runs tweens
// one after another. Every time is the frame's millisecond clock; no tween owns a timer.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "display/easing.h"

namespace kavelin {

class ITween {
 public:
  virtual ~ITween() = default;
  // Advances to now; true once finished (the owner then destroys it).
  virtual bool update(std::uint32_t now) = 0;
  // Finished at once: the value stays and no completion runs.
  virtual void kill() = 0;
  // The final value, finished, and the completion runs once.
  virtual void finish() = 0;
};

using TweenPtr = std::unique_ptr<ITween>;

namespace tween_detail {
// Times on the millisecond clock compare by their signed difference, so they survive the wrap.
inline bool AtOrBefore(std::uint32_t now, std::uint32_t time) { return static_cast<std::int32_t>(now - time) <= 0; }
inline bool AtOrAfter(std::uint32_t now, std::uint32_t time) { return static_cast<std::int32_t>(now - time) >= 0; }

template <class T>
T FromDouble(double value) {
  if constexpr (std::is_integral_v<T>) {
    // Truncated, but a curve overshooting the type's range stops at its end instead of wrapping.
    if (!(value > static_cast<double>(std::numeric_limits<T>::min()))) return std::numeric_limits<T>::min();
    if (!(value < static_cast<double>(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}
}  // namespace tween_detail

template <class T>
class TTween final : public ITween {
 public:
  using Setter = std::function<void(T)>;

  TTween(double from, double to, std::uint32_t duration, Setter setter)
      : from(from), to(to), duration(duration), setter(std::move(setter)) {}

  // What the creator sets before the first update.
  int ease = kEaseLinear;  // 0..30; anything else is linear
  double amplitude = 0;    // elastic amplitude / back overshoot; 0 = the curve's default
  double period = 0;       // elastic period in milliseconds; 0 = the curve's default
  double from;             // value at the start of the current leg
  double to;               // value at the end of the current leg
  std::uint32_t duration;  // milliseconds per leg
  std::uint32_t delay = 0;
  int repeat = 0;  // further legs from `from` again; -1 = without end
  int yoyo = 0;    // further legs back the other way; -1 = without end
  std::uint32_t loopDelay = 0;
  Setter setter;  // may be empty: the tween then moves nothing
  std::function<void()> onComplete;

  bool update(std::uint32_t now) override {
    using tween_detail::AtOrAfter;
    using tween_detail::AtOrBefore;
    if (done_) return true;
    if (!scheduled_) {
      // A flag rather than start 0: now + delay may wrap to exactly 0.
      scheduled_ = true;
      start_ = now + delay;
      end_ = start_ + duration;
    }
    if (AtOrBefore(now, start_)) {
      apply(from);
      return false;
    }
    if (AtOrAfter(now, end_)) {
      if (repeat == 0 && yoyo == 0) {
        apply(to);
        complete();
        return true;
      }
      // Legs stay on a fixed grid, unless the frame came a whole leg late: then the next leg
      // starts now rather than racing to catch up.
      const std::uint32_t late = now - end_;
      const std::uint32_t carry = late < duration ? late : 0;
      start_ = now + loopDelay - carry;
      end_ = start_ + duration;
      if (repeat != 0) {
        if (repeat != -1) --repeat;
      } else {
        if (yoyo != -1) --yoyo;
        std::swap(from, to);
        reversed_ = !reversed_;
      }
      if (AtOrBefore(now, start_)) {
        apply(from);
        return false;
      }
    }
    apply(Ease(ease, static_cast<double>(now - start_), from, to - from, static_cast<double>(duration), amplitude,
               period));
    return false;
  }

  void kill() override { done_ = true; }

  void finish() override {
    if (done_) return;
    // With an odd number of back legs still to come, the tween would end where this leg started.
    apply(yoyo > 0 && yoyo % 2 == 1 ? from : to);
    complete();
  }

  bool done() const { return done_; }
  bool reversed() const { return reversed_; }
  // The absolute times of the current leg; meaningful once scheduled by the first update.
  bool scheduled() const { return scheduled_; }
  std::uint32_t start() const { return start_; }
  std::uint32_t end() const { return end_; }

 private:
  void apply(double value) {
    if (setter) setter(tween_detail::FromDouble<T>(value));
  }
  void complete() {
    done_ = true;
    // Moved out first: the completion may reach this tween again (finish, kill) and must run once.
    if (auto callback = std::move(onComplete)) callback();
  }

  std::uint32_t start_ = 0, end_ = 0;
  bool scheduled_ = false;
  bool reversed_ = false;
  bool done_ = false;
};

// A setter that writes through member of target while target lives, and does nothing after
// (a tween never keeps its layer alive).
template <class T, class Target, class Object, class Value>
std::function<void(T)> WeakSetter(const std::shared_ptr<Target>& target, void (Object::*member)(Value)) {
  return [weak = std::weak_ptr<Target>(target), member](T value) {
    if (auto object = weak.lock()) ((*object).*member)(static_cast<Value>(value));
  };
}

// Tweens run one after another, each starting at the frame its predecessor ended.
class CTweenQueue final : public ITween {
 public:
  CTweenQueue() = default;
  ~CTweenQueue() override;
  CTweenQueue(const CTweenQueue&) = delete;
  CTweenQueue& operator=(const CTweenQueue&) = delete;

  void append(TweenPtr tween);
  bool empty() const { return head_ == queue_.size(); }
  std::size_t size() const { return queue_.size() - head_; }

  bool update(std::uint32_t now) override;
  void kill() override { stop(EStop::kKill); }
  void finish() override { stop(EStop::kFinish); }

 private:
  enum class EStop { kNone, kFinish, kKill };
  void stop(EStop how);
  // Ends every queued tween the way stop_ says, in order, and empties the queue.
  void drain();
  void clear();

  std::vector<TweenPtr> queue_;
  std::size_t head_ = 0;  // tweens before it have ended and are gone
  // A completion run from inside the queue may kill or finish the queue itself (a "delete"
  // completion destroys a layer holding the queue's id): while walking, that is only noted here
  // and carried out when the running tween has returned.
  bool walking_ = false;
  EStop stop_ = EStop::kNone;
  bool done_ = false;
};

}  // namespace kavelin
