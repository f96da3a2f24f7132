// Monotonic high-resolution counter that stands for the performance counter.
#pragma once

#include <cstdint>

namespace platform {

// Counts per second of performanceCounter(): 10 MHz, so that a 32-bit difference of two
// readings still covers about 429 seconds.
constexpr int64_t kPerformanceFrequency = 10'000'000;

// The monotonic clock in counts of kPerformanceFrequency. Never goes back; thread-safe.
int64_t performanceCounter();

// A reader of the performance counter, for objects that let a test drive their clock.
using CounterFunction = int64_t (*)();

// CLOCK_MONOTONIC in microseconds: the clock of the MIDI records and block times.
uint64_t monotonicMicroseconds();
// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonicNanoseconds();

}  // namespace platform
