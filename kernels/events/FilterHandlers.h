// Routine ids of the filter and equaliser input handlers (cutoff, resonance, boost) and of the
// integrator's set input; the handlers are entered by RegisterParameterHandlers.
//
// The two-pole table filters (2-Pole Filter, 2-Pole Notch, 4-Pole Filter, 4-Pole HP, Peak EQ)
// interpolate their frequency coefficient (slot 0) and damping coefficient (slot 4) in the
// shared 11 x 11 grids (SharedCurveTableA / SharedCurveTableB: row = resonance tenth, column =
// cutoff tenth of half the sample rate); the cutoff handler keeps its column and fraction in
// slots 5 and 6, the resonance handler the row offset 11 * row and its fraction in slots 7, 8.
#pragma once

#include <cstdint>

#include "kernels/bodies/FilterCells.h"

namespace events {

constexpr int32_t kRoutineCutoff1Pole = 39;
constexpr int32_t kRoutineCutoffShelf = kernels::ShelfCells::kRoutineCutoff;
constexpr int32_t kRoutineResonance2PoleFM = kernels::SvfCells::kRoutineResonance;
constexpr int32_t kRoutineBoostPeak = kernels::PeakEqCells::kRoutineBoost;
constexpr int32_t kRoutineBoostHiShelf = kernels::ShelfCells::kRoutineHiBoost;
constexpr int32_t kRoutineBoostLoShelf = kernels::ShelfCells::kRoutineLoBoost;
constexpr int32_t kRoutineCutoff2Pole = kernels::SvfCells::kRoutineGridCutoff;
constexpr int32_t kRoutineResonance2Pole = kernels::SvfCells::kRoutineGridResonance;
constexpr int32_t kRoutineIntegratorSet = 59;
constexpr int32_t kRoutineCutoffLadder = 222;
constexpr int32_t kRoutineResonanceLadder = 223;
constexpr int32_t kRoutineCutoffLadderFM = 232;
constexpr int32_t kRoutineCutoffDralen = 233;
constexpr int32_t kRoutineResonanceDralen = 234;
constexpr int32_t kRoutineCutoffAllpass = 374;

}  // namespace events
