// High-resolution timing: the performance counter, its frequency and differences of readings.
#pragma once

#include <cstdint>

namespace VM::QB {

// Two readings of the performance counter, belonging to one user.
class PerformanceTimer {
 public:
  // Store the counter in the start or stop reading and answer it.
  int64_t start();
  int64_t stop();
  int64_t startReading() const { return mStart; }
  int64_t stopReading() const { return mStop; }

 private:
  int64_t mStart = 0;  // counter at start()
  int64_t mStop = 0;   // counter at stop()
};

// Counts per second of the performance counter, low 32 bits.
uint32_t PerformanceFrequency();
// The performance counter.
int64_t PerformanceCounter();
// The low 32 bits of later - earlier (right across the 32-bit wrap).
uint32_t CounterTicksBetween(int64_t earlier, int64_t later);
// later - earlier.
int64_t CounterTicksBetween64(int64_t earlier, int64_t later);

}  // namespace VM::QB
