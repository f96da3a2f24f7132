// Performance counter over CLOCK_MONOTONIC.
#include "platform/Clock.h"

#include <time.h>

namespace platform {

int64_t performanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  constexpr int64_t kNanosPerCount = 1'000'000'000 / kPerformanceFrequency;
  return static_cast<int64_t>(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec / kNanosPerCount;
}

}  // namespace platform
