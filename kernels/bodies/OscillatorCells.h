// The named cell layout of the oscillator family (types 170 to 207). Most types keep the
// frequency control in cell 0, the phase in cell 1 and the output in cell 2; the pitch handlers
// write cell 0, the symmetry, pulse-width, breakpoint and random-event handlers the cells named
// for them below, and the bodies read them and keep their own state in the others.
#pragma once

#include <cstdint>

#include "structure/catalogue/PitchRoutines.h"
#include "structure/catalogue/OscillatorRoutines.h"

namespace kernels {

struct OscillatorCells {
  // ---- common ----
  // Phase increment per sample (increment routines), or Hz (kRoutinePitchHz: the kernel adds
  // its F input and scales by the rate factor).
  static constexpr int32_t kFrequency = 0;
  static constexpr int32_t kPhase = 1;
  static constexpr int32_t kOutput = 2;  // Tri/Par Symm: the triangle output

  // ---- ramp and pulse types ----
  static constexpr int32_t kTilt = 3;          // tilt filter memory (no sync input)
  static constexpr int32_t kPreviousSync = 3;  // sync input of the previous tick
  static constexpr int32_t kSyncTilt = 4;      // tilt filter memory beside kPreviousSync
  static constexpr int32_t kSyncWord = 3;      // sign-form sync: negated offset sync input
  static constexpr int32_t kDirection = 3;     // triangle/parabola: +1 or -1
  static constexpr int32_t kHoldFlag = 3;      // Saw Pulse: 1 while the level is held
  static constexpr int32_t kHoldLevel = 4;     // Saw Pulse: the held level
  static constexpr int32_t kTwoRampLevel = 3;  // Pulse 2 Ramp: the ramped level
  static constexpr int32_t kTwoRampOutput = 4;  // Pulse 2 Ramp: the output

  // ---- Tri/Par Symm (178) ----
  static constexpr int32_t kParabolaOutput = 3;
  static constexpr int32_t kSymmetryA = 4;          // a = symmetry / 2 - 1/2
  static constexpr int32_t kSymmetryInverseA = 5;   // 1 / a
  static constexpr int32_t kSymmetryInverseA1 = 6;  // 1 / (a + 1)
  static constexpr int32_t kSymmetry = 7;           // the last symmetry received

  // ---- Par PWM (182) ----
  static constexpr int32_t kPulseWidth = 3;      // the limited width
  static constexpr int32_t kPwmRightGain = 4;    // 3 / (w - 1)
  static constexpr int32_t kPwmLeftGain = 5;     // 3 / (1 + w)
  static constexpr int32_t kPwmRightOffset = 6;  // w (2 + w) / 3
  static constexpr int32_t kPwmLeftOffset = 7;   // w (w - 2) / 3

  // ---- Multi Sine (186) ----
  static constexpr int32_t Partial(int32_t k) { return 3 + k; }  // partial k, 0 .. 3

  // ---- N-ramp types (197, 199, 201, 203) ----
  static constexpr int32_t kMaxBreakpoints = 8;
  static constexpr int32_t RampLevel(int32_t k) { return 3 + k; }        // breakpoint k, 1 .. N
  static constexpr int32_t RampDifference(int32_t k) { return 11 + k; }  // S(k+1) - S(k); k = N
                                                                          // holds S(1) - S(N)

  // ---- Noise (204), Random (205) ----
  static constexpr int32_t kNoiseOutput = 0;
  static constexpr int32_t kRandomHeld = 2;
  static constexpr int32_t kRandomOutput = 3;

  // ---- Geiger (206) ----
  static constexpr int32_t kGeigerEvent = 0;        // event output "Out"
  static constexpr int32_t kGeigerClock = 1;        // audio output "Clk"
  static constexpr int32_t kGeigerWait = 2;         // samples to the next event
  static constexpr int32_t kGeigerCoefficient = 3;  // 1 / ln(1 - r)
  static constexpr int32_t kGeigerRandomness = 4;   // 0 random, 1 regular

  // ---- Ramp Osc (207) ----
  static constexpr int32_t kRampOscOutput = 0;
  static constexpr int32_t kRampOscPhase = 1;
  static constexpr int32_t kRampOscPreviousSync = 2;
  static constexpr int32_t kRampOscStateBlock = 3;  // pointer cell: the module's shared state block

  // Routines that write these cells.
  static constexpr int32_t kRoutinePitchHz = routines::kPitchHz;          // kFrequency in Hz
  static constexpr int32_t kRoutinePitchInc = routines::kPitchInc;        // kFrequency
  static constexpr int32_t kRoutinePitchIncSymm = routines::kPitchIncSymm;  // kFrequency, then
                                                                            // kSymmetryA .. 6
  static constexpr int32_t kRoutinePitchIncTri = routines::kPitchIncTri;    // kFrequency
  static constexpr int32_t kRoutinePitchIncSine = routines::kPitchIncSine;  // kFrequency
  // kSymmetry, then kSymmetryA .. 6
  static constexpr int32_t kRoutineSymmetry = routines::kOscillatorSymmetry;
  // kPulseWidth, kPwmRightGain .. 7
  static constexpr int32_t kRoutinePulseWidthPar = routines::kOscillatorPulseWidthPar;
  // 20 to 33: breakpoint members, each
  static constexpr int32_t kRoutineRampStepFirst = routines::kOscillatorRampStepFirst;
  // a RampLevel and two RampDifferences
  static constexpr int32_t kRoutineRampStepLast = routines::kOscillatorRampStepLast;
  // kGeigerCoefficient
  static constexpr int32_t kRoutineGeigerRate = routines::kOscillatorGeigerRate;
  // kGeigerRandomness
  static constexpr int32_t kRoutineGeigerRandom = routines::kOscillatorGeigerRandom;
};

}  // namespace kernels
