// The millisecond clock and sleeping: the monotonic system clock, and a manual clock that
// tests and fixed-step runs advance themselves.
#pragma once

#include <cstdint>

namespace kavelin {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; never 0. Differences are taken unsigned.
  virtual std::uint32_t Now() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
};

// CLOCK_MONOTONIC in milliseconds, starting at 1 at the first call of the process.
class CSystemClock final : public IClock {
 public:
  std::uint32_t Now() override;
  void Sleep(std::uint32_t ms) override;
};

// A clock that only moves when told to; Sleep advances it by the slept time.
class CManualClock final : public IClock {
 public:
  explicit CManualClock(std::uint32_t start = 1) : now_(start) {}
  std::uint32_t Now() override { return now_; }
  void Sleep(std::uint32_t ms) override { now_ += ms; }
  void Set(std::uint32_t now) { now_ = now; }
  void Advance(std::uint32_t ms) { now_ += ms; }

 private:
  std::uint32_t now_;
};

// A clock that measures work instead of time: every read moves it by a quarter of a millisecond.
// Fixed-step runs give it to what would otherwise read the system clock within a frame (the guard
// against scripts that never wait), so their logs do not depend on how busy the machine is.
class CWorkClock final : public IClock {
 public:
  std::uint32_t Now() override { return 1 + reads_++ / 4; }
  void Sleep(std::uint32_t ms) override { reads_ += 4 * ms; }

 private:
  std::uint32_t reads_ = 0;
};

// The process's system clock.
IClock& SystemClock();

}  // namespace kavelin
