// LoadMonitor: smoothing of the block load and the overload comparison every 100 ms of audio.
#include "engine/LoadMonitor.h"

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "qb/SettingFunctions.h"

int32_t LoadMonitor::ValidMaxUsage(int32_t percent) {
  return percent >= 1 && percent <= 100 ? percent : kDefaultMaxUsage;
}

void LoadMonitor::ReadMaxUsageSetting() { SetMaxUsage(ReadSettingInt(TStr("MaxUsage"), kDefaultMaxUsage)); }

// With 441 frames at 44100 Hz the block lasts 10 ms, so 8 ms of work is a load of 80; starting
// from 0, the smoothed value becomes 24, then 40.8.
int32_t LoadMonitor::AddBlock(double seconds, int32_t frames, int32_t sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return 0;
  const double duration = static_cast<double>(frames) / sampleRate;
  const double load = seconds > 0.0 ? 100.0 * seconds / duration : 0.0;
  const float s = static_cast<float>(0.7 * mSmoothed.load(std::memory_order_relaxed) + 0.3 * load);
  mSmoothed.store(s, std::memory_order_relaxed);
  mFramesSinceCompare += frames;
  // Multiplying by 10 keeps the 100 ms test in integers: ten blocks of 441 frames reach 44100 and
  // compare. Frames beyond the mark are dropped by the reset, so larger blocks compare less often.
  if (mFramesSinceCompare * 10 < sampleRate) return 0;
  mFramesSinceCompare = 0;
  return s > static_cast<float>(GetMaxUsage()) ? 1 : -1;
}

// ---------------------------------------------------------------- per-entry loads

uint64_t EntryLoads::ReadCounter() {
  _mm_lfence();
  const uint64_t t = __rdtsc();
  // This second fence keeps the work being timed from starting before the counter is read.
  _mm_lfence();
  return t;
}

void EntryLoads::Calibrate() {
  uint64_t least = ~uint64_t{0};
  for (int i = 0; i < 1000; ++i) {
    // Interruptions can only lengthen a back-to-back pair, so the minimum is the closest estimate
    // of the reading cost that AddCycles subtracts.
    const uint64_t a = ReadCounter();
    const uint64_t b = ReadCounter();
    least = std::min(least, b - a);
  }
  mOverhead = least;
  // The counter's rate against the steady clock over a few milliseconds.
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t c0 = ReadCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t c1 = ReadCounter();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  // The fallback keeps the rate positive, which FoldBlock needs for its divisor and Enable takes
  // as already calibrated.
  mCyclesPerSecond = took.count() > 0.0 && c1 > c0 ? static_cast<double>(c1 - c0) / took.count() : 1e9;
}

void EntryLoads::Enable() {
  if (!mTotals) {
    mTotals = std::make_unique<uint64_t[]>(kEntries);
    mLoads = std::make_unique<std::atomic<float>[]>(kEntries);
  }
  if (mCyclesPerSecond <= 0.0) Calibrate();
  // Used here to clear; the tables stay allocated.
  Disable();
}

void EntryLoads::Disable() {
  if (mTotals) {
    for (int32_t i = 0; i < kEntries; ++i) {
      mTotals[i] = 0;
      mLoads[i].store(0.0f, std::memory_order_relaxed);
    }
  }
  mBlocks.store(0, std::memory_order_relaxed);
}

// At 4.41e9 cycles per second and 44100 Hz a sample period is 100000 cycles; with 10 timed frames,
// a total of 500000 is a load of 0.5 and adds 0.05.
void EntryLoads::FoldBlock(int32_t n, int32_t timedFrames, int32_t sampleRate) {
  if (!mTotals || timedFrames <= 0 || sampleRate <= 0) return;
  const double perFrame = static_cast<double>(timedFrames) * mCyclesPerSecond / sampleRate;
  // Entries from n on keep their totals and old loads.
  n = std::clamp(n, 0, kEntries);
  for (int32_t i = 0; i < n; ++i) {
    const float old = mLoads[i].load(std::memory_order_relaxed);
    mLoads[i].store(static_cast<float>(0.9 * old + 0.1 * static_cast<double>(mTotals[i]) / perFrame),
                    std::memory_order_relaxed);
    mTotals[i] = 0;
  }
}

float EntryLoads::GetLoad(int32_t i) const {
  if (!mLoads || i < 0 || i >= kEntries) return 0.0f;
  return mLoads[i].load(std::memory_order_relaxed);
}
