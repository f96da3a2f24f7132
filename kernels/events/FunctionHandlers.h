// Routine ids of the arithmetic and function module handlers (negation, reciprocal, division,
// modulo, rectification, roots, table sine and cosine, inverse trigonometric functions, the
// event-order module); the handlers are entered by RegisterParameterHandlers.
//
// Each computes its outputs for the voice it is given, stores them in the module's cells and
// passes each on through the fan-out of its port; the cells and ports are named in
// kernels/bodies/MathCells.h. Angles of the inverse functions are in turns (1.0 a full turn).
#pragma once

#include <cstdint>

#include "kernels/bodies/MathCells.h"

namespace events {

constexpr int32_t kRoutineNegate = kernels::MathCells::kRoutineNegate;
constexpr int32_t kRoutineReciprocal = kernels::MathCells::kRoutineReciprocal;
constexpr int32_t kRoutineDivX = kernels::TwoOperandCells::kRoutineDivX;
constexpr int32_t kRoutineDivY = kernels::TwoOperandCells::kRoutineDivY;
constexpr int32_t kRoutineOrder = kernels::OrderCells::kRoutine;
constexpr int32_t kRoutineSineCosine = kernels::SineCosineCells::kRoutine;
constexpr int32_t kRoutineSquareRoot = kernels::MathCells::kRoutineSquareRoot;
constexpr int32_t kRoutineModuloA = kernels::ModuloCells::kRoutineA;
constexpr int32_t kRoutineModuloB = kernels::ModuloCells::kRoutineB;
constexpr int32_t kRoutineRectify = kernels::MathCells::kRoutineRectify;
constexpr int32_t kRoutineRectifySign = kernels::RectifySignCells::kRoutine;
constexpr int32_t kRoutineInvSquareRoot = kernels::MathCells::kRoutineInvSquareRoot;
constexpr int32_t kRoutineSine = kernels::MathCells::kRoutineSine;
constexpr int32_t kRoutineArcSin = kernels::MathCells::kRoutineArcSin;
constexpr int32_t kRoutineArcCos = kernels::MathCells::kRoutineArcCos;
constexpr int32_t kRoutineArcTan = kernels::MathCells::kRoutineArcTan;

}  // namespace events
