// Performance counter over CLOCK_MONOTONIC.
#include "platform/Clock.h"

#include <time.h>

namespace platform {

int64_t performanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // With the header's 10 MHz this is 100 ns per count and divides evenly, so 2 s and 350 ns give
  // 20,000,000 + 3 counts; the remaining 50 ns are dropped by the integer division.
  constexpr int64_t kNanosPerCount = 1'000'000'000 / kPerformanceFrequency;
  return static_cast<int64_t>(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec / kNanosPerCount;
}

uint64_t monotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

int64_t monotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace platform
