// The named cell layout of the per-input event families: the event Adder, Multiplier and the
// Mergers (forward, forward if changed). Member k of a family serves input k: it stores the
// input's value and computes or passes the output. The audio-rate Adder and Multiplier (the
// multi-input kernels) write the output cell only.
#pragma once

#include <cstdint>

#include "structure/catalogue/PerInputRoutines.h"

namespace kernels {

struct PerInputCells {
  static constexpr int32_t kMaxInputs = 64;
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t LastInput(int32_t k) { return 1 + k; }  // the last value of input k
  // + input k: write LastInput(k), then kOutput.
  static constexpr int32_t kRoutineAddBase = routines::kPerInputAddBase;  // sum over the inputs
  // product over the inputs
  static constexpr int32_t kRoutineMultBase = routines::kPerInputMultBase;
  static constexpr int32_t kRoutineForwardIfChangedBase = routines::kPerInputForwardIfChangedBase;  // the value, when it differs
  static constexpr int32_t kRoutineForwardBase = routines::kPerInputForwardBase;  // the value
};

}  // namespace kernels
