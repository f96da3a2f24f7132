// The named cell layout of the gate-driven segment envelopes (265 to 276) and the hold lengths
// of "H - Env" and "HR - Env" (262, 263): the gate, time and level handlers write these cells,
// the envelope bodies read them and advance the segment state.
#pragma once

#include <cstdint>

namespace kernels {

struct EnvelopeCells {
  // ---- every gate-driven type ----
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kDecay = 1;          // decay coefficient per sample
  static constexpr int32_t kRelease = 2;        // release coefficient per sample
  static constexpr int32_t kAttackRate = 3;     // attack step per unit of peak
  static constexpr int32_t kSustain = 4;        // sustain factor
  static constexpr int32_t kSustainLevel = 5;   // sustain factor x peak
  static constexpr int32_t kPeak = 6;
  static constexpr int32_t kAttackStep = 7;     // kAttackRate x peak
  static constexpr int32_t kDecayDistance = 8;  // distance left to the sustain level
  static constexpr int32_t kState = 9;          // segment state (integer), below

  // ---- DR, DSR, AR, ADR, ADSR (the "new" gate routines) ----
  static constexpr int32_t kRampValue = 10;
  static constexpr int32_t kSpan = 11;                // decaying span
  static constexpr int32_t kSegmentCoefficient = 12;  // of the current segment
  static constexpr int32_t kSegmentTarget = 13;

  // ---- AHDSR ----
  static constexpr int32_t kAhdsrHoldLength = 10;   // integer
  static constexpr int32_t kAhdsrHoldCounter = 11;  // integer

  // ---- breakpoint types (DBDR, ADBDR, AHDBDR) ----
  static constexpr int32_t kBreakpointLevel = 10;
  static constexpr int32_t kFirstDecayStep = 11;
  static constexpr int32_t kFirstDecayRate = 12;
  static constexpr int32_t kBreakpointFactor = 13;
  static constexpr int32_t kAhdbdrHoldLength = 14;   // integer
  static constexpr int32_t kAhdbdrHoldCounter = 15;  // integer

  // ---- "H - Env" and "HR - Env" ----
  static constexpr int32_t kHoldLength = 4;       // integer
  static constexpr int32_t kHoldLengthFloat = 5;  // the same as a float

  // Segment states of kState.
  static constexpr int32_t kStateRelease = 0;
  static constexpr int32_t kStateDecay = 1;
  static constexpr int32_t kStateDecay2 = 2;
  static constexpr int32_t kStateAttack = 3;
  static constexpr int32_t kStateHold = 4;

  // Routines that write these cells.
  static constexpr int32_t kRoutineGateAHDSR = 63;
  static constexpr int32_t kRoutineGateBreakpoint = 64;
  static constexpr int32_t kRoutineHold = 66;
  static constexpr int32_t kRoutineAttack = 67;
  static constexpr int32_t kRoutineDecay = 68;
  static constexpr int32_t kRoutineDecay1 = 69;
  static constexpr int32_t kRoutineRelease = 70;
  static constexpr int32_t kRoutineSustain = 71;
  static constexpr int32_t kRoutineBreakpoint = 72;
  static constexpr int32_t kRoutineNewGate = 226;
  static constexpr int32_t kRoutineNewAttack = 227;
  static constexpr int32_t kRoutineNewDecay = 228;
  static constexpr int32_t kRoutineNewRelease = 229;
  static constexpr int32_t kRoutineNewSustain = 230;
};

}  // namespace kernels
