// Routine ids of the logic (And, Or, Exor, Not), comparison and voice-select (Select Max/Min)
// event handlers; RegisterLogicRoutines enters them into both routine tables.
//
// The cells they write are named in kernels/bodies/MathCells.h (LogicCells, CompareCells,
// VoiceSelectCells).
#pragma once

#include <cstdint>

#include "kernels/bodies/MathCells.h"

namespace events {

constexpr int32_t kRoutineAndA = kernels::LogicCells::kRoutineAndA;
constexpr int32_t kRoutineAndB = kernels::LogicCells::kRoutineAndB;
constexpr int32_t kRoutineOrA = kernels::LogicCells::kRoutineOrA;
constexpr int32_t kRoutineOrB = kernels::LogicCells::kRoutineOrB;
constexpr int32_t kRoutineExorA = kernels::LogicCells::kRoutineExorA;
constexpr int32_t kRoutineExorB = kernels::LogicCells::kRoutineExorB;
constexpr int32_t kRoutineNot = kernels::LogicCells::kRoutineNot;
constexpr int32_t kRoutineCompareA = kernels::CompareCells::kRoutineA;
constexpr int32_t kRoutineCompareB = kernels::CompareCells::kRoutineB;
constexpr int32_t kRoutineCompareEqualA = kernels::CompareCells::kRoutineEqualA;
constexpr int32_t kRoutineCompareEqualB = kernels::CompareCells::kRoutineEqualB;
constexpr int32_t kRoutineSelectMaxIn = kernels::VoiceSelectCells::kRoutineMaxIn;
constexpr int32_t kRoutineSelectMaxGate = kernels::VoiceSelectCells::kRoutineMaxGate;
constexpr int32_t kRoutineSelectMinIn = kernels::VoiceSelectCells::kRoutineMinIn;
constexpr int32_t kRoutineSelectMinGate = kernels::VoiceSelectCells::kRoutineMinGate;

// Enters every handler above, and the counting, exponential and shaping handlers, into the
// per-voice and single-voice tables (start-up, GUI thread).
void RegisterLogicRoutines();

}  // namespace events
