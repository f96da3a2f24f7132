// Routine ids of the shaper family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/ShaperCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::Saturator2Cells
constexpr int32_t kSaturator2Level = 335;
constexpr int32_t kSaturator2Hardness = 336;
constexpr int32_t kSaturator2Asymmetry = 337;
constexpr int32_t kSaturator2Offset = 338;

// kernels::EventShaperCells
constexpr int32_t kEventShaperShaper3 = 84;
constexpr int32_t kEventShaperShaper4 = 85;
constexpr int32_t kEventShaperShaper5 = 86;
constexpr int32_t kEventShaperSeparator = 89;
constexpr int32_t kEventShaperRandomize = 90;
constexpr int32_t kEventShaperTimer = 94;
constexpr int32_t kEventShaperStepFilterIn = 344;
constexpr int32_t kEventShaperStepFilterTolerance = 345;

}  // namespace routines
