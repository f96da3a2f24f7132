// LoadMonitor: the smoothed processing load of the blocks and the periodic overload comparison
// against the "MaxUsage" setting; EntryLoads: the per-entry loads of the measured processing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class LoadMonitor {
 public:
  static constexpr int32_t kDefaultMaxUsage = 95;

  // "MaxUsage" accepts 1 to 100; other values give 95.
  static int32_t ValidMaxUsage(int32_t percent);
  // GUI thread: reads "MaxUsage" from the settings.
  void ReadMaxUsageSetting();
  void SetMaxUsage(int32_t percent) { mMaxUsage.store(ValidMaxUsage(percent), std::memory_order_relaxed); }
  int32_t GetMaxUsage() const { return mMaxUsage.load(std::memory_order_relaxed); }

  // Audio thread, after a block of `frames` samples that took `seconds` to process: the load
  // S = 0.7 S + 0.3 x 100 x time / duration. Once about 100 ms of audio has passed since the last
  // comparison, answers +1 (S above MaxUsage) or -1 (not above); else 0.
  int32_t AddBlock(double seconds, int32_t frames, int32_t sampleRate);
  // The smoothed load in percent (any thread).
  float GetSmoothedLoad() const { return mSmoothed.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> mMaxUsage{kDefaultMaxUsage};
  std::atomic<float> mSmoothed{0.0f};
  int64_t mFramesSinceCompare = 0;   // audio thread
};

// The per-entry tables of the measured processing: cycle totals of the measured frames and the
// smoothed load of every process-list entry. The tables are allocated once, on the GUI thread,
// the first time measuring is switched on; the audio thread only writes into them.
class EntryLoads {
 public:
  static constexpr int32_t kEntries = 800;
  // One frame in this many (by the running sample count) is timed.
  static constexpr uint64_t kMeasureEvery = 10;

  // GUI thread, no block in flight: allocates the tables (once) and clears them, the block count
  // and, when the counter was never calibrated, calibrates it.
  void Enable();
  // GUI thread, no block in flight: clears the tables and the block count.
  void Disable();
  bool IsAllocated() const { return mTotals != nullptr; }

  // Audio thread. Adds the cycles of one timed call of entry i.
  void AddCycles(int32_t i, uint64_t cycles) {
    mTotals[i] += cycles > mOverhead ? cycles - mOverhead : 0;
  }
  // Audio thread, at a block's last frame: load_i = 0.9 load_i + 0.1 x totals_i / (timed frames x
  // cycles per sample period), for the first n entries; the totals start again. Nothing when no
  // frame of the block was timed.
  void FoldBlock(int32_t n, int32_t timedFrames, int32_t sampleRate);
  void CountBlock() { mBlocks.fetch_add(1, std::memory_order_relaxed); }

  // Any thread. The smoothed load of entry i as a fraction of one sample period (0 for an entry
  // outside the table or before measuring); the blocks measured since measuring was switched on.
  float GetLoad(int32_t i) const;
  uint64_t GetBlockCount() const { return mBlocks.load(std::memory_order_relaxed); }

  // The time-stamp counter, read behind a fence so earlier work is finished.
  static uint64_t ReadCounter();
  // Cycles of one counter read pair (the least of many), and the counter's cycles per second.
  uint64_t GetOverhead() const { return mOverhead; }
  double GetCyclesPerSecond() const { return mCyclesPerSecond; }

 private:
  void Calibrate();

  std::unique_ptr<uint64_t[]> mTotals;              // audio thread while measuring
  std::unique_ptr<std::atomic<float>[]> mLoads;     // written by the audio thread, read anywhere
  std::atomic<uint64_t> mBlocks{0};
  uint64_t mOverhead = 0;
  double mCyclesPerSecond = 0.0;
};
