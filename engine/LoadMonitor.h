// LoadMonitor: the smoothed processing load of the blocks and the periodic overload comparison
// against the "MaxUsage" setting.
#pragma once

#include <atomic>
#include <cstdint>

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
