// Routine ids of the filter and equaliser input handlers (cutoff, resonance, boost) and of the
// integrator's set input; the handlers are entered by RegisterParameterHandlers.
//
// The two-pole table filters (2-Pole Filter, 2-Pole Notch, 4-Pole Filter, 4-Pole HP, Peak EQ)
// interpolate their frequency and damping coefficients in the shared 11 x 11 grids
// (SharedCurveTableA / SharedCurveTableB: row = resonance tenth, column = cutoff tenth of half
// the sample rate). The cells the handlers write are named in kernels/bodies/FilterCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/FilterCells.h"

namespace events {

constexpr int32_t kRoutineCutoff1Pole = kernels::OnePoleCells::kRoutineCutoff;
constexpr int32_t kRoutineCutoffShelf = kernels::ShelfCells::kRoutineCutoff;
constexpr int32_t kRoutineResonance2PoleFM = kernels::SvfCells::kRoutineResonance;
constexpr int32_t kRoutineBoostPeak = kernels::PeakEqCells::kRoutineBoost;
constexpr int32_t kRoutineBoostHiShelf = kernels::ShelfCells::kRoutineHiBoost;
constexpr int32_t kRoutineBoostLoShelf = kernels::ShelfCells::kRoutineLoBoost;
constexpr int32_t kRoutineCutoff2Pole = kernels::SvfCells::kRoutineGridCutoff;
constexpr int32_t kRoutineResonance2Pole = kernels::SvfCells::kRoutineGridResonance;
constexpr int32_t kRoutineIntegratorSet = kernels::IntegratorCells::kRoutineSet;
constexpr int32_t kRoutineCutoffLadder = kernels::LadderCells::kRoutineCutoff;
constexpr int32_t kRoutineResonanceLadder = kernels::LadderCells::kRoutineResonance;
constexpr int32_t kRoutineCutoffLadderFM = kernels::LadderCells::kRoutineCutoffFM;
constexpr int32_t kRoutineCutoffDralen = kernels::DralenCells::kRoutineCutoff;
constexpr int32_t kRoutineResonanceDralen = kernels::DralenCells::kRoutineResonance;
constexpr int32_t kRoutineCutoffAllpass = kernels::AllpassCells::kRoutineCutoff;

}  // namespace events
