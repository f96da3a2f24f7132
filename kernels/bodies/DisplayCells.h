// The named cell layouts of the panel display types: the level meters (28, 31) and the XY field
// (25). None has an event input; the views read the cells and pointer cells named here.
#pragma once

#include <cstdint>

namespace kernels {

struct LevelMeterCells {
  static constexpr int32_t kFollower = 0;  // follows the input's magnitude, falls per sample
  static constexpr int32_t kShown = 1;     // the value the panel shows
};

struct XYCells {
  static constexpr int32_t kQueue = 3;  // pointer cell: the view's XYPointQueue, or null
};

}  // namespace kernels
