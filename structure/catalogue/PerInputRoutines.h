// Routine ids of the per-input family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/PerInputCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::PerInputCells
// Member k of each family serves input k.
constexpr int32_t kPerInputAddBase = 10000;
constexpr int32_t kPerInputMultBase = 10064;
constexpr int32_t kPerInputForwardIfChangedBase = 10128;
constexpr int32_t kPerInputForwardBase = 10192;

constexpr int32_t PerInputAdd(int32_t k) { return kPerInputAddBase + k; }
constexpr int32_t PerInputMult(int32_t k) { return kPerInputMultBase + k; }
constexpr int32_t PerInputForward(int32_t k) { return kPerInputForwardBase + k; }

}  // namespace routines
