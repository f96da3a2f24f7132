// Routine ids of the math family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/MathCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::MathCells
constexpr int32_t kMathExpLevel = 100;
constexpr int32_t kMathExpPitch = 101;
constexpr int32_t kMathLogAmplitude = 102;
constexpr int32_t kMathLogFrequency = 103;
constexpr int32_t kMathNegate = 9;
constexpr int32_t kMathReciprocal = 14;
constexpr int32_t kMathSquareRoot = 209;
constexpr int32_t kMathRectify = 353;
constexpr int32_t kMathInvSquareRoot = 357;
constexpr int32_t kMathSine = 358;
constexpr int32_t kMathArcSin = 359;
constexpr int32_t kMathArcCos = 360;
constexpr int32_t kMathArcTan = 361;

// kernels::TwoOperandCells
constexpr int32_t kTwoOperandDivX = 15;
constexpr int32_t kTwoOperandDivY = 16;
constexpr int32_t kTwoOperandMinusX = 329;
constexpr int32_t kTwoOperandMinusY = 330;
constexpr int32_t kTwoOperandPowerX = 355;
constexpr int32_t kTwoOperandPowerY = 356;

// kernels::MulAddCells
constexpr int32_t kMulAddA = 331;
constexpr int32_t kMulAddB = 332;
constexpr int32_t kMulAddC = 333;

// kernels::ModuloCells
constexpr int32_t kModuloA = 210;
constexpr int32_t kModuloB = 211;

// kernels::RectifySignCells
constexpr int32_t kRectifySign = 354;

// kernels::CompareCells
constexpr int32_t kCompareA = 351;
constexpr int32_t kCompareB = 352;
constexpr int32_t kCompareEqualA = 212;
constexpr int32_t kCompareEqualB = 213;

// kernels::LogicCells
constexpr int32_t kLogicAndA = 110;
constexpr int32_t kLogicAndB = 111;
constexpr int32_t kLogicOrA = 112;
constexpr int32_t kLogicOrB = 113;
constexpr int32_t kLogicExorA = 114;
constexpr int32_t kLogicExorB = 115;
constexpr int32_t kLogicNot = 116;

// kernels::VoiceSelectCells
constexpr int32_t kVoiceSelectMaxIn = 96;
constexpr int32_t kVoiceSelectMaxGate = 97;
constexpr int32_t kVoiceSelectMinIn = 98;
constexpr int32_t kVoiceSelectMinGate = 99;

// kernels::SineCosineCells
constexpr int32_t kSineCosine = 208;

// kernels::QuantizeCells
constexpr int32_t kQuantizeEvent = 93;

// kernels::OrderCells
constexpr int32_t kOrder = 206;

}  // namespace routines
