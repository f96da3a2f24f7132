// The named cell layouts of the math and function family: the audio-rate math kernels (112 to
// 134) and the event function handlers. Each output cell is also the value of an output port;
// where the audio kernel and the event handler of a function have the same outputs they share
// the layout. The handlers also keep their last operands in the cells named here.
#pragma once

#include <cstdint>

#include "structure/catalogue/MathRoutines.h"

namespace kernels {

// Functions of one output: the audio kernels other than those below, and the event handlers
// of negation, reciprocal, rectification, the roots, the table sine, the inverse trigonometric
// functions (angles in turns), the exponentials and the logarithms.
struct MathCells {
  static constexpr int32_t kOutput = 0;

  // Routines that write kOutput.
  static constexpr int32_t kRoutineExpLevel = routines::kMathExpLevel;
  static constexpr int32_t kRoutineExpPitch = routines::kMathExpPitch;
  static constexpr int32_t kRoutineLogAmplitude = routines::kMathLogAmplitude;
  static constexpr int32_t kRoutineLogFrequency = routines::kMathLogFrequency;
  static constexpr int32_t kRoutineNegate = routines::kMathNegate;
  static constexpr int32_t kRoutineReciprocal = routines::kMathReciprocal;
  static constexpr int32_t kRoutineSquareRoot = routines::kMathSquareRoot;
  static constexpr int32_t kRoutineRectify = routines::kMathRectify;
  static constexpr int32_t kRoutineInvSquareRoot = routines::kMathInvSquareRoot;
  static constexpr int32_t kRoutineSine = routines::kMathSine;
  static constexpr int32_t kRoutineArcSin = routines::kMathArcSin;
  static constexpr int32_t kRoutineArcCos = routines::kMathArcCos;
  static constexpr int32_t kRoutineArcTan = routines::kMathArcTan;
};

// The event form of "/", the power X^Y and the difference "-": the result and the last
// operands. Each X routine writes kLastX, each Y routine kLastY, then both compute kResult.
struct TwoOperandCells {
  static constexpr int32_t kResult = 0;
  static constexpr int32_t kLastX = 1;
  static constexpr int32_t kLastY = 2;
  static constexpr int32_t kRoutineDivX = routines::kTwoOperandDivX;
  static constexpr int32_t kRoutineDivY = routines::kTwoOperandDivY;
  static constexpr int32_t kRoutineMinusX = routines::kTwoOperandMinusX;
  static constexpr int32_t kRoutineMinusY = routines::kTwoOperandMinusY;
  static constexpr int32_t kRoutinePowerX = routines::kTwoOperandPowerX;
  static constexpr int32_t kRoutinePowerY = routines::kTwoOperandPowerY;
};

// "X+" on events: A x B + C and the last operands.
struct MulAddCells {
  static constexpr int32_t kResult = 0;
  static constexpr int32_t kLastA = 1;
  static constexpr int32_t kLastB = 2;
  static constexpr int32_t kLastC = 3;
  static constexpr int32_t kRoutineA = routines::kMulAddA;  // kLastA, then kResult
  static constexpr int32_t kRoutineB = routines::kMulAddB;
  static constexpr int32_t kRoutineC = routines::kMulAddC;
};

// Modulo (121 on audio; the event form adds its last operands). The remainder goes out on port
// 1 "Mod" (first), the quotient rounded toward minus infinity on port 0 "Div".
struct ModuloCells {
  static constexpr int32_t kRemainder = 0;
  static constexpr int32_t kQuotient = 1;
  static constexpr int32_t kLastA = 2;  // event form
  static constexpr int32_t kLastB = 3;
  static constexpr int32_t kRemainderPort = 1;
  static constexpr int32_t kQuotientPort = 0;
  static constexpr int32_t kRoutineA = routines::kModuloA;  // kLastA, then kRemainder and kQuotient
  static constexpr int32_t kRoutineB = routines::kModuloB;  // kLastB, then kRemainder and kQuotient
};

// Rectify/Sign (123 on audio and on events): the magnitude (event port 1, sent first) and the
// sign (event port 0).
struct RectifySignCells {
  static constexpr int32_t kMagnitude = 0;
  static constexpr int32_t kSign = 1;
  static constexpr int32_t kMagnitudePort = 1;
  static constexpr int32_t kSignPort = 0;
  static constexpr int32_t kRoutine = routines::kRectifySign;
};

// Compare (124) and Compare with equality (125) on audio and on events, 1 for true and 0 for
// false; the event forms keep their last operands.
struct CompareCells {
  static constexpr int32_t kGreater = 0;     // ">"
  static constexpr int32_t kLessEqual = 1;   // 124: "<="
  static constexpr int32_t kLastA = 2;       // 124 on events
  static constexpr int32_t kLastB = 3;
  static constexpr int32_t kLess = 1;        // 125: "<"
  static constexpr int32_t kEqual = 2;       // 125: "="
  static constexpr int32_t kNotEqual = 3;    // 125: "!="
  static constexpr int32_t kEqualLastA = 4;  // 125 on events
  static constexpr int32_t kEqualLastB = 5;
  static constexpr int32_t kRoutineA = routines::kCompareA;  // 124: kLastA, then the outputs
  static constexpr int32_t kRoutineB = routines::kCompareB;
  // 125: kEqualLastA, then the outputs
  static constexpr int32_t kRoutineEqualA = routines::kCompareEqualA;
  static constexpr int32_t kRoutineEqualB = routines::kCompareEqualB;
};

// And, Or, Exor and Not on events: "Out" and its negation "Not", each on the output of its
// index; the two-input types keep the states of their inputs (integers 0 or 1).
struct LogicCells {
  static constexpr int32_t kOutput = 0;  // "Out"
  static constexpr int32_t kNot = 1;     // "Not"
  static constexpr int32_t kStateA = 2;
  static constexpr int32_t kStateB = 3;
  static constexpr int32_t kRoutineAndA = routines::kLogicAndA;  // kStateA, then both outputs
  static constexpr int32_t kRoutineAndB = routines::kLogicAndB;  // kStateB, then both outputs
  static constexpr int32_t kRoutineOrA = routines::kLogicOrA;
  static constexpr int32_t kRoutineOrB = routines::kLogicOrB;
  static constexpr int32_t kRoutineExorA = routines::kLogicExorA;
  static constexpr int32_t kRoutineExorB = routines::kLogicExorB;
  static constexpr int32_t kRoutineNot = routines::kLogicNot;
};

// Select Max and Select Min on events: the output is held in voice 0's cell; every voice keeps
// its gate and value.
struct VoiceSelectCells {
  static constexpr int32_t kOutput = 0;  // voice 0 only
  static constexpr int32_t kGate = 1;    // 1 while the voice's gate is on
  static constexpr int32_t kValue = 2;
  // kValue, then maybe kOutput
  static constexpr int32_t kRoutineMaxIn = routines::kVoiceSelectMaxIn;
  // kGate, then maybe kOutput
  static constexpr int32_t kRoutineMaxGate = routines::kVoiceSelectMaxGate;
  static constexpr int32_t kRoutineMinIn = routines::kVoiceSelectMinIn;
  static constexpr int32_t kRoutineMinGate = routines::kVoiceSelectMinGate;
};

// Sine/Cosine (130 on audio and on events).
struct SineCosineCells {
  static constexpr int32_t kSine = 0;
  static constexpr int32_t kCosine = 1;
  static constexpr int32_t kRoutine = routines::kSineCosine;  // kSine, then kCosine
};

// Quantize (134 on audio with an offset input, 375 on audio, and on events).
struct QuantizeCells {
  static constexpr int32_t kOutput = 0;  // "Out"
  static constexpr int32_t kError = 1;   // "Err"
  static constexpr int32_t kRoutineEvent = routines::kQuantizeEvent;
};

// The event-order module: the value in turn on outputs 0 to 2, each through its own cell.
struct OrderCells {
  static constexpr int32_t kOutputs = 3;
  static constexpr int32_t Output(int32_t k) { return k; }
  static constexpr int32_t kRoutine = routines::kOrder;
};

}  // namespace kernels
