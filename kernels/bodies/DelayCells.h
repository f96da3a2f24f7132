// The named cell layout of the Multi-Tap Delay (341): the tap outputs and the pointer cell of
// the voice's ring. The tap delays arrive on audio inputs; no event routine writes its cells.
#pragma once

#include <cstdint>

namespace kernels {

struct MultiTapCells {
  static constexpr int32_t kTaps = 8;
  static constexpr int32_t Tap(int32_t k) { return k; }  // output of tap k, 0 .. kTaps - 1
  static constexpr int32_t kRing = 8;                    // pointer cell: the voice's DelayRing
};

}  // namespace kernels
