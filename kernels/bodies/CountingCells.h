// The named cell layouts of the counting family: the event handlers that count, accumulate,
// divide, hold and repeat events, and the control types whose kernels share cells with them
// (Clock Osc, "S", Hold, Timer, LFO, Slow Random). The handlers write these cells, the kernels
// of ControlKernels read them.
#pragma once

#include <cstdint>

#include "structure/catalogue/CountingRoutines.h"

namespace kernels {

// Accumulator, Counter, Value and Iteration: one cell, the output, also the value sent.
struct CountingCells {
  static constexpr int32_t kOutput = 0;
  // Value (117) and Iteration (362) read their inputs through these links.
  static constexpr int32_t kValueInput = 0;         // Value: the value sent on every event
  static constexpr int32_t kIterationStep = 0;      // Iteration "Inc"
  static constexpr int32_t kIterationCount = 1;     // Iteration "N"

  // Accumulator Set (also 109 and 231)
  static constexpr int32_t kRoutineStoreAndSend = routines::kCountingStoreAndSend;
  static constexpr int32_t kRoutineAccumulate = routines::kCountingAccumulate;
  static constexpr int32_t kRoutineCounterUp = routines::kCountingCounterUp;
  static constexpr int32_t kRoutineCounterDown = routines::kCountingCounterDown;
  static constexpr int32_t kRoutineCounterSet = routines::kCountingCounterSet;
  static constexpr int32_t kRoutineBraceIn = routines::kCountingBraceIn;
  static constexpr int32_t kRoutineValueIn = routines::kCountingValueIn;
  static constexpr int32_t kRoutineIteration = routines::kCountingIteration;
};

// Freq. Divider: the output and the count of positive events since the output last rose.
struct DividerCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kCount = 1;
  static constexpr int32_t kDivisorInput = 0;  // "N": every N-th positive event passes
  static constexpr int32_t kWidthInput = 1;    // "W": share of N the output stays high
  static constexpr int32_t kRoutineIn = routines::kDividerIn;
  static constexpr int32_t kRoutineReset = routines::kDividerReset;
};

// Hold (420): the held output and the hold timer in seconds; the kernel returns the output to
// 0 once the timer reaches the hold time.
struct HoldCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kTimer = 1;
  static constexpr int32_t kHoldTimeInput = 0;
  static constexpr int32_t kRoutineTrigger = routines::kHoldTrigger;  // kOutput, restarts kTimer
};

// Clock Osc (241): the event output, the phase -1 .. 1 and the phase increment per tick.
struct ClockOscCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kPhase = 1;
  static constexpr int32_t kIncrement = 2;
  static constexpr int32_t kWidthInput = 0;      // "W", pulse width 0 .. 1
  static constexpr int32_t kAmplitudeInput = 1;  // "A", the level sent at each period start
  static constexpr int32_t kRoutineFreq = routines::kClockOscFreq;  // kIncrement
  static constexpr int32_t kRoutineSync = routines::kClockOscSync;  // kOutput, restarts kPhase
};

// "S" (452): the current value moves by the step per tick towards the target. "S" 453 (audio
// to events) keeps the last input sent in kValue.
struct SmootherCells {
  static constexpr int32_t kValue = 0;
  static constexpr int32_t kStep = 1;
  static constexpr int32_t kTarget = 2;
  static constexpr int32_t kAudioInput = 0;  // 453
  // new target, ramp time from the control's To
  static constexpr int32_t kRoutineIn = routines::kSmootherIn;
};

// Timer (419): an unsigned 32-bit count of ticks in the bits of one cell.
struct TimerCells {
  static constexpr int32_t kCount = 2;
};

// LFO (260): three event outputs, the phase -1 .. 1 and the previous sync input.
struct LfoCells {
  static constexpr int32_t kSine = 0;
  static constexpr int32_t kTriangle = 1;
  static constexpr int32_t kPulse = 2;
  static constexpr int32_t kPhase = 3;
  static constexpr int32_t kPreviousSync = 4;
  static constexpr int32_t kFrequencyInput = 0;  // "F", Hz
  static constexpr int32_t kAmplitudeInput = 1;  // "A"
  static constexpr int32_t kWidthInput = 2;      // "W", pulse width 0 .. 1
  static constexpr int32_t kSyncInput = 3;       // "Snc"
  static constexpr int32_t kPhaseInput = 4;      // "Ph", 0 .. 1 of a period
};

// Slow Random (261): the event output, the phase 0 .. 1 and the held value -1 .. 1.
struct SlowRandomCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kPhase = 1;
  static constexpr int32_t kHeld = 2;
  static constexpr int32_t kFrequencyInput = 0;  // "F", Hz
  static constexpr int32_t kAmplitudeInput = 1;  // "A"
};

}  // namespace kernels
