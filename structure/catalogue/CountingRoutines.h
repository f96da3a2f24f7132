// Routine ids of the counting family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/CountingCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::CountingCells
constexpr int32_t kCountingStoreAndSend = 106;
constexpr int32_t kCountingAccumulate = 105;
constexpr int32_t kCountingCounterUp = 107;
constexpr int32_t kCountingCounterDown = 108;
constexpr int32_t kCountingCounterSet = 109;
constexpr int32_t kCountingBraceIn = 231;
constexpr int32_t kCountingValueIn = 117;
constexpr int32_t kCountingIteration = 362;

// kernels::DividerCells
constexpr int32_t kDividerIn = 91;
constexpr int32_t kDividerReset = 92;

// kernels::HoldCells
constexpr int32_t kHoldTrigger = 145;

// kernels::ClockOscCells
constexpr int32_t kClockOscFreq = 41;
constexpr int32_t kClockOscSync = 42;

// kernels::SmootherCells
constexpr int32_t kSmootherIn = 104;

}  // namespace routines
