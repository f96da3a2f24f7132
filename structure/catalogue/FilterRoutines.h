// Routine ids of the filter family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/FilterCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::SvfCells
constexpr int32_t kSvfGridCutoff = 57;
constexpr int32_t kSvfGridResonance = 58;
constexpr int32_t kSvfResonance = 53;

// kernels::PeakEqCells
constexpr int32_t kPeakEqBoost = 54;

// kernels::ShelfCells
constexpr int32_t kShelfCutoff = 40;
constexpr int32_t kShelfHiBoost = 55;
constexpr int32_t kShelfLoBoost = 56;

// kernels::OnePoleCells
constexpr int32_t kOnePoleCutoff = 39;

// kernels::AllpassCells
constexpr int32_t kAllpassCutoff = 374;

// kernels::DralenCells
constexpr int32_t kDralenCutoff = 233;
constexpr int32_t kDralenResonance = 234;

// kernels::LadderCells
constexpr int32_t kLadderCutoff = 222;
constexpr int32_t kLadderCutoffFM = 232;
constexpr int32_t kLadderResonance = 223;

// kernels::IntegratorCells
constexpr int32_t kIntegratorSet = 59;

}  // namespace routines
