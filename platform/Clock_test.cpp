// Tests of the performance counter and the processor queries.
#include "platform/Clock.h"
#include "platform/Cpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

TEST(Clock, CounterRunsAtItsFrequency) {
  const int64_t a = performanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t b = performanceCounter();
  EXPECT_GE(b - a, kPerformanceFrequency / 50);  // at least the 20 ms slept
}

TEST(Cpu, X86ProcessorAnswersCpuid) {
#if defined(__x86_64__)
  ASSERT_TRUE(hasCpuid());
  EXPECT_GE(cpuid(0).eax, 1u);               // highest standard function
  EXPECT_TRUE(cpuid(1).edx & (1u << 25));    // SSE is architectural here
  EXPECT_TRUE(osRunsSse());
#endif
  SystemInfo info;
  ASSERT_TRUE(querySystemInfo(info));
  EXPECT_FALSE(info.machine.empty());
}

}  // namespace
}  // namespace platform
