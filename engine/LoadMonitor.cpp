// LoadMonitor: smoothing of the block load and the overload comparison every 100 ms of audio.
#include "engine/LoadMonitor.h"

#include "qb/SettingFunctions.h"

int32_t LoadMonitor::ValidMaxUsage(int32_t percent) {
  return percent >= 1 && percent <= 100 ? percent : kDefaultMaxUsage;
}

void LoadMonitor::ReadMaxUsageSetting() { SetMaxUsage(ReadSettingInt(TStr("MaxUsage"), kDefaultMaxUsage)); }

int32_t LoadMonitor::AddBlock(double seconds, int32_t frames, int32_t sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return 0;
  const double duration = static_cast<double>(frames) / sampleRate;
  const double load = seconds > 0.0 ? 100.0 * seconds / duration : 0.0;
  const float s = static_cast<float>(0.7 * mSmoothed.load(std::memory_order_relaxed) + 0.3 * load);
  mSmoothed.store(s, std::memory_order_relaxed);
  mFramesSinceCompare += frames;
  if (mFramesSinceCompare * 10 < sampleRate) return 0;
  mFramesSinceCompare = 0;
  return s > static_cast<float>(GetMaxUsage()) ? 1 : -1;
}
