// The named cell layouts of the state-variable filter family and the equalisers (Peak EQ and
// the shelves). The state-variable family: the 2-pole filter and notch and the
// 4-pole low- and high-pass chains, in their coefficient-grid form (303, 305, 307, 309: cutoff
// and resonance as events, looked up in the curve grids) and their frequency-input form (304,
// 306, 308, 310: cutoff in Hz plus the F input). The event handlers write the coefficient
// cells, the bodies read them and keep their stage states in the others.
#pragma once

#include <cstdint>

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
  static constexpr int32_t kRoutineGridCutoff = 57;     // kGridColumn, kGridColumnFraction, then
                                                        // kFrequency and kDamping
  static constexpr int32_t kRoutineGridResonance = 58;  // kGridRowOffset, kGridRowFraction, then
                                                        // kFrequency and kDamping
  static constexpr int32_t kRoutineResonance = 53;      // F-input form: kDamping and kBound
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

  static constexpr int32_t kRoutineBoost = 54;  // kBoost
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

  static constexpr int32_t kRoutineCutoff = 40;     // kFrequency, then kCorner
  static constexpr int32_t kRoutineHiBoost = 55;    // kHiBoost, kScale, kCap, then kCorner
  static constexpr int32_t kRoutineLoBoost = 56;    // kLoBoost, kScale, kCap, then kCorner
};

}  // namespace kernels
