/*
 * Backs the process clock with CLOCK_MONOTONIC, counting milliseconds from the first Now call.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace kavelin {

namespace {
std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}
}  // namespace

std::uint32_t CSystemClock::Now() {
  // The start is taken on the first call; adding 1 makes that first reading 1, so Now never
  // returns 0.
  static const std::uint64_t start = MonotonicMs();
  return static_cast<std::uint32_t>(MonotonicMs() - start + 1);
}

void CSystemClock::Sleep(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // clock_nanosleep returns the error code itself, and on EINTR it writes the unslept remainder
  // back into ts, so the loop resumes with only what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

IClock& SystemClock() {
  static CSystemClock clock;
  return clock;
}

}  // namespace kavelin
