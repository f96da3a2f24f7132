// Routine ids of the logic (And, Or, Exor, Not), comparison and voice-select (Select Max/Min)
// event handlers; RegisterLogicRoutines enters them into both routine tables.
//
// Slots: And/Or/Exor 0 "Out", 1 "Not", 2 and 3 the states of A and B (integers 0 or 1); Not 0
// "Out", 1 "Not"; Compare 0 ">", 1 "<=", 2 last A, 3 last B; Compare/Equal 0 ">", 1 "<", 2 "=",
// 3 "!=", 4 last A, 5 last B; Select 0 the output (voice 0), 1 gate per voice, 2 value per voice.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineAndA = 110;
constexpr int32_t kRoutineAndB = 111;
constexpr int32_t kRoutineOrA = 112;
constexpr int32_t kRoutineOrB = 113;
constexpr int32_t kRoutineExorA = 114;
constexpr int32_t kRoutineExorB = 115;
constexpr int32_t kRoutineNot = 116;
constexpr int32_t kRoutineCompareA = 351;
constexpr int32_t kRoutineCompareB = 352;
constexpr int32_t kRoutineCompareEqualA = 212;
constexpr int32_t kRoutineCompareEqualB = 213;
constexpr int32_t kRoutineSelectMaxIn = 96;
constexpr int32_t kRoutineSelectMaxGate = 97;
constexpr int32_t kRoutineSelectMinIn = 98;
constexpr int32_t kRoutineSelectMinGate = 99;

// Enters every handler above, and the counting, exponential and shaping handlers, into the
// per-voice and single-voice tables (start-up, GUI thread).
void RegisterLogicRoutines();

}  // namespace events
