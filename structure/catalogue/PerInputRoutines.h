// Routine ids of the per-input family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/PerInputCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::PerInputCells
constexpr int32_t kPerInputAddBase = 10000;
constexpr int32_t kPerInputMultBase = 10064;
constexpr int32_t kPerInputForwardBase = 10192;

}  // namespace routines
