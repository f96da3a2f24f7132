// The named cell layouts of the filter family: the one-pole filters and the allpass, the
// state-variable filters, the Dralen and ladder filters, the equalisers (Peak EQ and the
// shelves), the differentiator and the integrator. The state-variable family: the 2-pole filter and notch and the
// 4-pole low- and high-pass chains, in their coefficient-grid form (303, 305, 307, 309: cutoff
// and resonance as events, looked up in the curve grids) and their frequency-input form (304,
// 306, 308, 310: cutoff in Hz plus the F input). The event handlers write the coefficient
// cells, the bodies read them and keep their stage states in the others.
#pragma once

#include <cstdint>

#include "structure/catalogue/FilterRoutines.h"

namespace kernels {

struct SvfCells {
  // ---- both forms ----
  static constexpr int32_t kFrequency = 0;  // grid form: f from the grids; F-input form: Hz
  static constexpr int32_t kHighPass = 1;   // first stage: high-, band- and low-pass states
  static constexpr int32_t kBandPass = 2;
  static constexpr int32_t kLowPass = 3;
  static constexpr int32_t kDamping = 4;    // d

  // ---- coefficient-grid form ----
  static constexpr int32_t kGridColumn = 5;          // cutoff column 0 .. 9
  static constexpr int32_t kGridColumnFraction = 6;  // cutoff fraction between columns
  static constexpr int32_t kGridRowOffset = 7;       // 11 x resonance row 0 .. 9
  static constexpr int32_t kGridRowFraction = 8;     // resonance fraction between rows
  static constexpr int32_t kGridSecondStage = 9;     // second stage's HP, BP, LP (9 .. 11), or
                                                     // the notch state (9)

  // ---- frequency-input form ----
  static constexpr int32_t kBound = 5;            // upper bound of the frequency coefficient
  static constexpr int32_t kFreqSecondStage = 6;  // second stage's HP, BP, LP (6 .. 8), or the
                                                  // notch state (6)

  // Routines that write these cells.
  // kGridColumn, kGridColumnFraction, then kFrequency and kDamping
  static constexpr int32_t kRoutineGridCutoff = routines::kSvfGridCutoff;
  // kGridRowOffset, kGridRowFraction, then kFrequency and kDamping
  static constexpr int32_t kRoutineGridResonance = routines::kSvfGridResonance;
  // F-input form: kDamping and kBound
  static constexpr int32_t kRoutineResonance = routines::kSvfResonance;
  // The F-input form's kFrequency is written in Hz by the oscillators' pitch handler.
};

// Peak EQ: 314 in the coefficient-grid form of SvfCells (cutoff and resonance routines 57 and
// 58 fill kFrequency, kDamping and the grid cells 5 to 8), 315 with cutoff in Hz plus the F
// input. One state-variable stage whose band-pass, scaled by the boost, joins the input.
struct PeakEqCells {
  static constexpr int32_t kFrequency = SvfCells::kFrequency;  // grid form: f; F-input form: Hz
  static constexpr int32_t kBandPass = 1;
  static constexpr int32_t kLowPass = 2;
  static constexpr int32_t kBoost = 3;  // gain - 1 of the boost in dB
  static constexpr int32_t kDamping = SvfCells::kDamping;
  static constexpr int32_t kGridOutput = 9;                // 314
  static constexpr int32_t kBound = SvfCells::kBound;      // 315: bound of the coefficient
  static constexpr int32_t kFreqOutput = 6;                // 315

  static constexpr int32_t kRoutineBoost = routines::kPeakEqBoost;  // kBoost
};

// Hi Shelf (316, 317) and Lo Shelf (318, 319): a one-pole low-pass whose corner follows the
// boost. The even types take the corner from kCorner, the odd ones compute it from the F input
// and the frequency each tick.
struct ShelfCells {
  static constexpr int32_t kFrequency = 0;  // Hz
  static constexpr int32_t kScale = 4;      // corner = frequency x scale ...
  static constexpr int32_t kCap = 5;        // ... at most the cap
  static constexpr int32_t kCorner = 6;     // the corner coefficient

  // Hi Shelf: the input above the low-pass, scaled by the boost, joins the input.
  static constexpr int32_t kHiBoost = 1;    // gain - 1
  static constexpr int32_t kHiLowPass = 2;
  static constexpr int32_t kHiOutput = 3;
  // Lo Shelf: the low-pass, scaled by the boost, joins the input.
  static constexpr int32_t kLoLowPass = 1;
  static constexpr int32_t kLoOutput = 2;
  static constexpr int32_t kLoBoost = 3;    // gain - 1

  static constexpr int32_t kRoutineCutoff = routines::kShelfCutoff;  // kFrequency, then kCorner
  // kHiBoost, kScale, kCap, then kCorner
  static constexpr int32_t kRoutineHiBoost = routines::kShelfHiBoost;
  // kLoBoost, kScale, kCap, then kCorner
  static constexpr int32_t kRoutineLoBoost = routines::kShelfLoBoost;
};

// 1-Pole filter: 300 with the cutoff as a coefficient, 301 with the cutoff in Hz plus the F
// input.
struct OnePoleCells {
  static constexpr int32_t kFrequency = 0;  // 300: the cutoff coefficient; 301: Hz
  static constexpr int32_t kHighPass = 1;
  static constexpr int32_t kLowPass = 2;    // also the state
  // 300: kFrequency; a 0 Hz cutoff clears kLowPass
  static constexpr int32_t kRoutineCutoff = routines::kOnePoleCutoff;
  // 301's kFrequency is written in Hz by the oscillators' pitch handler.
};

// Allpass (302).
struct AllpassCells {
  static constexpr int32_t kCoefficient = 0;
  static constexpr int32_t kState = 1;
  static constexpr int32_t kOutput = 2;
  static constexpr int32_t kRoutineCutoff = routines::kAllpassCutoff;  // kCoefficient
};

// Dralen filter (311): two state-variable low-pass stages in a chain, cutoff in Hz plus the F
// input.
struct DralenCells {
  static constexpr int32_t kFrequency = 2;    // Hz
  static constexpr int32_t kBound1 = 3;       // bound of stage one's frequency coefficient
  static constexpr int32_t kDamping1 = 4;
  static constexpr int32_t kBound2 = 8;       // the same for stage two
  static constexpr int32_t kDamping2 = 9;
  static constexpr int32_t kHighPass1 = 10;   // stage one's HP, BP, LP
  static constexpr int32_t kBandPass1 = 11;
  static constexpr int32_t kLowPass1 = 12;
  static constexpr int32_t kHighPass2 = 5;    // stage two's HP, BP, LP ("Out")
  static constexpr int32_t kBandPass2 = 7;
  static constexpr int32_t kLowPass2 = 6;

  static constexpr int32_t kRoutineCutoff = routines::kDralenCutoff;  // kFrequency
  // kDamping1, kBound1, kDamping2, kBound2
  static constexpr int32_t kRoutineResonance = routines::kDralenResonance;
};

// Ladder filter: 312, and 313 with the F input (Hz, added scaled by the rate factor).
struct LadderCells {
  static constexpr int32_t kFrequency = 8;  // angular frequency per sample w
  static constexpr int32_t kFeedback = 9;   // k = 4 x resonance
  static constexpr int32_t kStages = 4;
  // Low-pass output of stage s, 0 .. 3: LP1 to LP3, then LP4 ("Out", fed back).
  static constexpr int32_t Stage(int32_t s) { return s < 3 ? 10 + s : 5; }

  // 312: kFrequency, limited to 0 .. 1.57
  static constexpr int32_t kRoutineCutoff = routines::kLadderCutoff;
  static constexpr int32_t kRoutineCutoffFM = routines::kLadderCutoffFM;  // 313: kFrequency
  static constexpr int32_t kRoutineResonance = routines::kLadderResonance;  // kFeedback
};

// Differentiator (320).
struct DifferentiatorCells {
  static constexpr int32_t kPreviousInput = 0;
  static constexpr int32_t kOutput = 1;
};

// Integrator (321): the output is the sum.
struct IntegratorCells {
  static constexpr int32_t kOutput = 0;
  static constexpr int32_t kRoutineSet = routines::kIntegratorSet;  // kOutput
};

}  // namespace kernels
