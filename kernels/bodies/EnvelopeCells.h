// The named cell layouts of the envelopes: the gate-driven segment envelopes (265 to 276), the
// trigger-driven ones (262, 263, 264, 269), which share the gate-driven types' time handlers
// and the cells these write, and the ramp envelopes (277 to 279). The gate, time and level
// handlers write these cells, the envelope bodies read them and advance the segment state.
#pragma once

#include <cstdint>

#include "structure/catalogue/EnvelopeRoutines.h"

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
  static constexpr int32_t kRoutineGateAHDSR = routines::kEnvelopeGateAHDSR;
  static constexpr int32_t kRoutineGateBreakpoint = routines::kEnvelopeGateBreakpoint;
  static constexpr int32_t kRoutineHold = routines::kEnvelopeHold;
  static constexpr int32_t kRoutineAttack = routines::kEnvelopeAttack;
  static constexpr int32_t kRoutineDecay = routines::kEnvelopeDecay;
  static constexpr int32_t kRoutineDecay1 = routines::kEnvelopeDecay1;
  static constexpr int32_t kRoutineRelease = routines::kEnvelopeRelease;
  static constexpr int32_t kRoutineSustain = routines::kEnvelopeSustain;
  static constexpr int32_t kRoutineBreakpoint = routines::kEnvelopeBreakpoint;
  static constexpr int32_t kRoutineNewGate = routines::kEnvelopeNewGate;
  static constexpr int32_t kRoutineNewAttack = routines::kEnvelopeNewAttack;
  static constexpr int32_t kRoutineNewDecay = routines::kEnvelopeNewDecay;
  static constexpr int32_t kRoutineNewRelease = routines::kEnvelopeNewRelease;
  static constexpr int32_t kRoutineNewSustain = routines::kEnvelopeNewSustain;
};

// "H - Env" (262): an event of the amplitude on the trigger, 0 when the hold has run out.
struct HoldEnvCells {
  static constexpr int32_t kOutput = 0;  // also sent on the event output
  static constexpr int32_t kCounter = 1;
  static constexpr int32_t kTriggerFlag = 3;  // integer: 1 while the trigger is high
  static constexpr int32_t kHoldLength = EnvelopeCells::kHoldLength;
  static constexpr int32_t kRoutineHold = EnvelopeCells::kRoutineHold;
};

// "HR - Env" (263): held at 1 for the hold time after the trigger, then released.
struct HoldReleaseEnvCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kCounter = 1;
  static constexpr int32_t kRelease = EnvelopeCells::kRelease;  // multiplier per sample
  static constexpr int32_t kLevel = 3;
  static constexpr int32_t kHoldLength = EnvelopeCells::kHoldLength;
  static constexpr int32_t kTriggerFlag = 6;
  static constexpr int32_t kRoutineHold = EnvelopeCells::kRoutineHold;
  static constexpr int32_t kRoutineRelease = EnvelopeCells::kRoutineRelease;
};

// "D - Env" (264): to 1 on the trigger, then decays.
struct DecayEnvCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kDecay = EnvelopeCells::kDecay;  // multiplier per sample
  static constexpr int32_t kTriggerFlag = 2;
  static constexpr int32_t kLevel = 3;
  static constexpr int32_t kRoutineDecay = EnvelopeCells::kRoutineDecay;
};

// "AD - Env" (269): rises by the attack step from the trigger to 1, then decays.
struct AttackDecayEnvCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kDecay = EnvelopeCells::kDecay;
  static constexpr int32_t kTriggerFlag = 2;
  static constexpr int32_t kAttackStep = EnvelopeCells::kAttackRate;  // per sample
  static constexpr int32_t kAttacking = 4;  // integer: 1 during the attack
  static constexpr int32_t kLevel = 5;
  static constexpr int32_t kRoutineAttack = EnvelopeCells::kRoutineAttack;
  static constexpr int32_t kRoutineDecay = EnvelopeCells::kRoutineDecay;
};

// Ramp envelopes with 3, 4 or 5 ramps before the sustain (277, 278, 279). The last level of a
// type is its sustain level.
struct RampEnvelopeCells {
  // The segment state, also sent on the event output "St": k while ramp k runs, -1 during the
  // release, 0 when no ramp runs (the sustain, or the end of the release).
  static constexpr int32_t kState = 0;
  static constexpr int32_t kOutput = 1;
  static constexpr int32_t kIncrement = 2;  // per sample, of the current ramp
  static constexpr int32_t kTarget = 3;     // of the current ramp
  static constexpr int32_t kPeak = 4;
  static constexpr int32_t kReleaseRate = 5;
  static constexpr int32_t kMaxRamps = 5;
  static constexpr int32_t Rate(int32_t ramp) { return 4 + 2 * ramp; }   // ramp 1 .. 5
  static constexpr int32_t Level(int32_t ramp) { return 5 + 2 * ramp; }  // a fraction of the peak
  static constexpr int32_t kStatePort = 0;

  // Routines that write these cells.
  // kPeak, kTarget, kIncrement, kState
  static constexpr int32_t kRoutineGate = routines::kRampEnvelopeGate;
  // + ramp - 1: Rate(ramp)
  static constexpr int32_t kRoutineTimeFirst = routines::kRampEnvelopeTimeFirst;
  // kReleaseRate
  static constexpr int32_t kRoutineTimeRelease = routines::kRampEnvelopeTimeRelease;
  // + ramp - 1: Level(ramp)
  static constexpr int32_t kRoutineLevelFirst = routines::kRampEnvelopeLevelFirst;
};

}  // namespace kernels
