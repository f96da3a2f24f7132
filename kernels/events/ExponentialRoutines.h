// Routine ids of the exponential, logarithm, power, difference and "X+" handlers and of the
// Saturator 2 coefficient handlers, with the Saturator 2 curve and voice reset that its audio
// kernel and per-type initialisation share; the handlers are entered by RegisterLogicRoutines.
//
// Slots: Exp/Log 0 the output; Power and "-" 0 output, 1 last X, 2 last Y; "X+" 0 output,
// 1 to 3 last A, B, C. Saturator 2: kernels/bodies/ShaperCells.h Saturator2Cells.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/bodies/ShaperCells.h"

namespace events {

constexpr int32_t kRoutineExpLevel = 100;
constexpr int32_t kRoutineExpPitch = 101;
constexpr int32_t kRoutineLogAmplitude = 102;
constexpr int32_t kRoutineLogFrequency = 103;
constexpr int32_t kRoutinePowerX = 355;
constexpr int32_t kRoutinePowerY = 356;
constexpr int32_t kRoutineMinusX = 329;
constexpr int32_t kRoutineMinusY = 330;
constexpr int32_t kRoutineMulAddA = 331;
constexpr int32_t kRoutineMulAddB = 332;
constexpr int32_t kRoutineMulAddC = 333;
constexpr int32_t kRoutineSaturatorLevel = kernels::Saturator2Cells::kRoutineLevel;
constexpr int32_t kRoutineSaturatorHardness = kernels::Saturator2Cells::kRoutineHardness;
constexpr int32_t kRoutineSaturatorAsymmetry = kernels::Saturator2Cells::kRoutineAsymmetry;
constexpr int32_t kRoutineSaturatorOffset = kernels::Saturator2Cells::kRoutineOffset;

constexpr int32_t kSaturatorSlots = kernels::Saturator2Cells::kCells;

// The Saturator 2 curve of one voice for u, from the knee start, twice the knee width and the
// reciprocal width of the side of u, and the base added at the end (the knee start itself, or
// the compensated base of that side).
inline float SaturatorCurve(float u, float start, float twiceWidth, float invWidth, float base) {
  float m;
  float t;
  if (u >= 0.0f) {
    m = std::fmin(u - start, twiceWidth);
    t = (m + std::fabs(m)) * invWidth;
  } else {
    m = std::fmax(u - start, twiceWidth);
    t = (m - std::fabs(m)) * invWidth;
  }
  return base + m * (1.0f + t * t * (t - 8.0f) * 0.0078125f);
}

// Saturator 2 reset of one voice: levels +-2, hardness and asymmetry 0, knee and compensation
// recomputed (knee factors kept). Nothing when the voice or the slots do not exist.
void ResetSaturatorVoice(TModulMem* m, int32_t voice);

}  // namespace events
