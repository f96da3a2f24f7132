// Performance counter functions over the platform's monotonic clock.
#include "qb/Timing.h"

#include "platform/Clock.h"

namespace VM::QB {

int64_t PerformanceTimer::start() { return mStart = platform::performanceCounter(); }

int64_t PerformanceTimer::stop() { return mStop = platform::performanceCounter(); }

uint32_t PerformanceFrequency() {
  return static_cast<uint32_t>(static_cast<uint64_t>(platform::kPerformanceFrequency));
}

int64_t PerformanceCounter() { return platform::performanceCounter(); }

uint32_t CounterTicksBetween(int64_t earlier, int64_t later) {
  // Unsigned subtraction wraps where a signed one could overflow, and the cast keeps the low half:
  // 0x100000010 - 0xFFFFFFF0 gives 0x20.
  return static_cast<uint32_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

int64_t CounterTicksBetween64(int64_t earlier, int64_t later) {
  // Subtracts unsigned for the same reason; a later reading below the earlier one comes out
  // negative.
  return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

}  // namespace VM::QB
