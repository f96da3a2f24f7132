// The named cell layouts of the shaper family: "T", the audio shapers with cells of their own
// (Saturator 2, Slew Limiter, Peak Detect., Sample & H., Quantize, Freq. Divider; the other
// audio shapers keep only their output in cell 0) and the event shapers (the control shapers,
// Quantize, Separator, Randomize, Timer, StpFlt, the gates and the routed output). The handlers
// write these cells, the bodies read them and keep their state in the others.
#pragma once

#include <cstdint>

#include "structure/catalogue/ShaperRoutines.h"

#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/MathCells.h"

namespace kernels {

// "T" (345): the input stored by the engine's copy entry after the kernel, and the output.
struct UnitDelayCells {
  static constexpr int32_t kStored = 0;
  static constexpr int32_t kOutput = 1;
};

// The stateless audio shapers (360, 362 to 371): the output only.
struct ShaperCells {
  static constexpr int32_t kOutput = 0;
};

// Saturator 2 (361): the knee curve at u = In - offset, one set of coefficients per side.
struct Saturator2Cells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kOffset = 1;
  // Positive side, then the same for the negative side.
  static constexpr int32_t kPosKneeStart = 2;
  static constexpr int32_t kPosKneeSpan = 3;        // twice the knee width
  static constexpr int32_t kPosInverseWidth = 4;    // 1 / knee width
  static constexpr int32_t kPosBase = 5;            // base compensated for the offset
  static constexpr int32_t kNegKneeStart = 6;
  static constexpr int32_t kNegKneeSpan = 7;
  static constexpr int32_t kNegInverseWidth = 8;
  static constexpr int32_t kNegBase = 9;
  // Parameters the coefficients come from.
  static constexpr int32_t kPosLevel = 10;  // saturation levels
  static constexpr int32_t kNegLevel = 11;
  static constexpr int32_t kHardness = 12;
  static constexpr int32_t kAsymmetry = 13;
  static constexpr int32_t kPosKneeFactor = 14;  // knee start / level
  static constexpr int32_t kNegKneeFactor = 15;
  static constexpr int32_t kCells = 16;

  // Routines that write these cells; each recomputes the coefficients it changes.
  static constexpr int32_t kRoutineLevel = routines::kSaturator2Level;  // kPosLevel, kNegLevel
  // kHardness, the knee factors
  static constexpr int32_t kRoutineHardness = routines::kSaturator2Hardness;
  // kAsymmetry, the knee factors
  static constexpr int32_t kRoutineAsymmetry = routines::kSaturator2Asymmetry;
  static constexpr int32_t kRoutineOffset = routines::kSaturator2Offset;  // kOffset, then the bases
};

// Slew Limiter (372): the output is the state.
struct SlewLimiterCells {
  static constexpr int32_t kOutput = 0;
};

// Peak Detect. (373): the release input is the envelopes' decay-time routine, which writes its
// decay multiplier into the same cell as the envelopes'.
struct PeakDetectCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kDecay = EnvelopeCells::kDecay;  // multiplier per sample
  static constexpr int32_t kRoutineRelease = EnvelopeCells::kRoutineDecay;
};

// Sample & H. (374).
struct SampleHoldCells {
  static constexpr int32_t kPreviousClock = 0;
  static constexpr int32_t kOutput = 1;
};

// Quantize (375): QuantizeCells in MathCells.h.

// Freq. Divider (376).
struct FreqDividerCells {
  static constexpr int32_t kInputState = 0;  // +1 or -1: the sign of the last crossing
  static constexpr int32_t kOutput = 1;
  static constexpr int32_t kPolarity = 2;    // +1 or -1
  static constexpr int32_t kPositiveCount = 3;
  static constexpr int32_t kNegativeCount = 4;
};

// The event shapers. Each output cell k is also event output k.
struct EventShaperCells {
  static constexpr int32_t kOutput = 0;  // control shapers, gates, Randomize, StpFlt

  // Separator.
  static constexpr int32_t kLow = 0;   // "Lo"
  static constexpr int32_t kHigh = 1;  // "Hi"

  // Timer.
  static constexpr int32_t kTimeMs = 0;     // "T"
  static constexpr int32_t kFrequency = 1;  // "F" (Hz)
  static constexpr int32_t kTicks = 2;      // unsigned tick count, advanced by the kernel

  // StpFlt.
  static constexpr int32_t kLastPassed = 0;
  static constexpr int32_t kTolerance = 1;

  // Routed output (224): cell k for output k.
  static constexpr int32_t kRouteOutputs = 16;
  static constexpr int32_t RouteOutput(int32_t k) { return k; }

  // Routines that write these cells.
  // kOutput: three levels (at 0, 0.5, 1)
  static constexpr int32_t kRoutineShaper3 = routines::kEventShaperShaper3;
  // four levels (at 0, 0.333333, 0.666666, 1)
  static constexpr int32_t kRoutineShaper4 = routines::kEventShaperShaper4;
  // five levels (quarters)
  static constexpr int32_t kRoutineShaper5 = routines::kEventShaperShaper5;
  static constexpr int32_t kRoutineGateOpen = 87;    // kOutput while input 0 is above 0
  static constexpr int32_t kRoutineGateClosed = 88;  // kOutput while input 0 is not above 0
  static constexpr int32_t kRoutineSeparator = routines::kEventShaperSeparator;  // kLow or kHigh
  static constexpr int32_t kRoutineRandomize = routines::kEventShaperRandomize;  // kOutput
  // kTimeMs, kFrequency; clears kTicks
  static constexpr int32_t kRoutineTimer = routines::kEventShaperTimer;
  static constexpr int32_t kRoutineRouteToOutput = 224;       // RouteOutput(k)
  // kLastPassed
  static constexpr int32_t kRoutineStepFilterIn = routines::kEventShaperStepFilterIn;
  // kTolerance
  static constexpr int32_t kRoutineStepFilterTolerance = routines::kEventShaperStepFilterTolerance;
};

}  // namespace kernels
