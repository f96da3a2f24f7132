// Routine ids of the exponential, logarithm, power, difference and "X+" handlers and of the
// Saturator 2 coefficient handlers, with the Saturator 2 curve and voice reset that its audio
// kernel and per-type initialisation share; the handlers are entered by RegisterLogicRoutines.
//
// The cells are named in kernels/bodies/MathCells.h (MathCells, TwoOperandCells, MulAddCells)
// and, for the Saturator 2, kernels/bodies/ShaperCells.h (Saturator2Cells).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/bodies/MathCells.h"
#include "kernels/bodies/ShaperCells.h"

namespace events {

constexpr int32_t kRoutineExpLevel = kernels::MathCells::kRoutineExpLevel;
constexpr int32_t kRoutineExpPitch = kernels::MathCells::kRoutineExpPitch;
constexpr int32_t kRoutineLogAmplitude = kernels::MathCells::kRoutineLogAmplitude;
constexpr int32_t kRoutineLogFrequency = kernels::MathCells::kRoutineLogFrequency;
constexpr int32_t kRoutinePowerX = kernels::TwoOperandCells::kRoutinePowerX;
constexpr int32_t kRoutinePowerY = kernels::TwoOperandCells::kRoutinePowerY;
constexpr int32_t kRoutineMinusX = kernels::TwoOperandCells::kRoutineMinusX;
constexpr int32_t kRoutineMinusY = kernels::TwoOperandCells::kRoutineMinusY;
constexpr int32_t kRoutineMulAddA = kernels::MulAddCells::kRoutineA;
constexpr int32_t kRoutineMulAddB = kernels::MulAddCells::kRoutineB;
constexpr int32_t kRoutineMulAddC = kernels::MulAddCells::kRoutineC;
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
