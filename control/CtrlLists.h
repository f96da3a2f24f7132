// The lists a control parameter owns: the ids of the controls it receives from, and its OSC
// targets and sources.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/TStr.h"

// Ids of the controls this one receives from: 16 slots, -1 marks a free slot.
struct TCtrlIdList {
  static constexpr int32_t kSlots = 16;
  int32_t mSlots[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t mCount = 0;  // slots in use
};

// OSC targets (ident names resolved when sending) and the addresses the control listens to.
struct TOscTargetList {
  static constexpr int32_t kMaxTargets = 16;
  static constexpr int32_t kMaxSources = 8;
  int32_t mEnabled = 0;                              // OSC-enable flag
  std::vector<TStr> mTargets;                        // target ident names
  std::vector<std::pair<TStr, int32_t>> mSources;    // address, arity 1..64
};

// The level block of the Lvl meters: 1.0 as a float, then the integers 0, 1 and 1.
struct TCtrlLevelBlock {
  float mScale = 1.0f;
  int32_t mWords[3] = {0, 1, 1};
};
