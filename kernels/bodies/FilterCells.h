// The named cell layout of the state-variable filter family: the 2-pole filter and notch and the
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

}  // namespace kernels
