// The named cell layouts of the math and function family: the audio-rate math kernels (112 to
// 134) and the event function handlers. Each output cell is also the value of an output port;
// where the audio kernel and the event handler of a function have the same outputs they share
// the layout. The handlers also keep their last operands in the cells named here.
#pragma once

#include <cstdint>

namespace kernels {

// Functions of one output: the audio kernels other than those below, and the event handlers
// of negation, reciprocal, rectification, the roots, the table sine, the inverse trigonometric
// functions (angles in turns), the exponentials and the logarithms.
struct MathCells {
  static constexpr int32_t kOutput = 0;

  // Routines that write kOutput.
  static constexpr int32_t kRoutineExpLevel = 100;
  static constexpr int32_t kRoutineExpPitch = 101;
  static constexpr int32_t kRoutineLogAmplitude = 102;
  static constexpr int32_t kRoutineLogFrequency = 103;
  static constexpr int32_t kRoutineNegate = 9;
  static constexpr int32_t kRoutineReciprocal = 14;
  static constexpr int32_t kRoutineSquareRoot = 209;
  static constexpr int32_t kRoutineRectify = 353;
  static constexpr int32_t kRoutineInvSquareRoot = 357;
  static constexpr int32_t kRoutineSine = 358;
  static constexpr int32_t kRoutineArcSin = 359;
  static constexpr int32_t kRoutineArcCos = 360;
  static constexpr int32_t kRoutineArcTan = 361;
};

// The event form of "/", the power X^Y and the difference "-": the result and the last
// operands. Each X routine writes kLastX, each Y routine kLastY, then both compute kResult.
struct TwoOperandCells {
  static constexpr int32_t kResult = 0;
  static constexpr int32_t kLastX = 1;
  static constexpr int32_t kLastY = 2;
  static constexpr int32_t kRoutineDivX = 15;
  static constexpr int32_t kRoutineDivY = 16;
  static constexpr int32_t kRoutineMinusX = 329;
  static constexpr int32_t kRoutineMinusY = 330;
  static constexpr int32_t kRoutinePowerX = 355;
  static constexpr int32_t kRoutinePowerY = 356;
};

// "X+" on events: A x B + C and the last operands.
struct MulAddCells {
  static constexpr int32_t kResult = 0;
  static constexpr int32_t kLastA = 1;
  static constexpr int32_t kLastB = 2;
  static constexpr int32_t kLastC = 3;
  static constexpr int32_t kRoutineA = 331;  // kLastA, then kResult
  static constexpr int32_t kRoutineB = 332;
  static constexpr int32_t kRoutineC = 333;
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
  static constexpr int32_t kRoutineA = 210;  // kLastA, then kRemainder and kQuotient
  static constexpr int32_t kRoutineB = 211;  // kLastB, then kRemainder and kQuotient
};

// Rectify/Sign (123 on audio and on events): the magnitude (event port 1, sent first) and the
// sign (event port 0).
struct RectifySignCells {
  static constexpr int32_t kMagnitude = 0;
  static constexpr int32_t kSign = 1;
  static constexpr int32_t kMagnitudePort = 1;
  static constexpr int32_t kSignPort = 0;
  static constexpr int32_t kRoutine = 354;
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
  static constexpr int32_t kRoutineA = 351;       // 124: kLastA, then the outputs
  static constexpr int32_t kRoutineB = 352;
  static constexpr int32_t kRoutineEqualA = 212;  // 125: kEqualLastA, then the outputs
  static constexpr int32_t kRoutineEqualB = 213;
};

// And, Or, Exor and Not on events: "Out" and its negation "Not", each on the output of its
// index; the two-input types keep the states of their inputs (integers 0 or 1).
struct LogicCells {
  static constexpr int32_t kOutput = 0;  // "Out"
  static constexpr int32_t kNot = 1;     // "Not"
  static constexpr int32_t kStateA = 2;
  static constexpr int32_t kStateB = 3;
  static constexpr int32_t kRoutineAndA = 110;  // kStateA, then both outputs
  static constexpr int32_t kRoutineAndB = 111;  // kStateB, then both outputs
  static constexpr int32_t kRoutineOrA = 112;
  static constexpr int32_t kRoutineOrB = 113;
  static constexpr int32_t kRoutineExorA = 114;
  static constexpr int32_t kRoutineExorB = 115;
  static constexpr int32_t kRoutineNot = 116;
};

// Select Max and Select Min on events: the output is held in voice 0's cell; every voice keeps
// its gate and value.
struct VoiceSelectCells {
  static constexpr int32_t kOutput = 0;  // voice 0 only
  static constexpr int32_t kGate = 1;    // 1 while the voice's gate is on
  static constexpr int32_t kValue = 2;
  static constexpr int32_t kRoutineMaxIn = 96;    // kValue, then maybe kOutput
  static constexpr int32_t kRoutineMaxGate = 97;  // kGate, then maybe kOutput
  static constexpr int32_t kRoutineMinIn = 98;
  static constexpr int32_t kRoutineMinGate = 99;
};

// Sine/Cosine (130 on audio and on events).
struct SineCosineCells {
  static constexpr int32_t kSine = 0;
  static constexpr int32_t kCosine = 1;
  static constexpr int32_t kRoutine = 208;  // kSine, then kCosine
};

// Quantize (134 on audio with an offset input, 375 on audio, and on events).
struct QuantizeCells {
  static constexpr int32_t kOutput = 0;  // "Out"
  static constexpr int32_t kError = 1;   // "Err"
  static constexpr int32_t kRoutineEvent = 93;
};

// The event-order module: the value in turn on outputs 0 to 2, each through its own cell.
struct OrderCells {
  static constexpr int32_t kOutputs = 3;
  static constexpr int32_t Output(int32_t k) { return k; }
  static constexpr int32_t kRoutine = 206;
};

}  // namespace kernels
