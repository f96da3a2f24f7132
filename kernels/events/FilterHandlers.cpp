// Event handlers of the filter and equaliser inputs: cutoff pitches to angular frequencies or
// grid positions, resonances to damping and feedback, boosts to gains.
#include "kernels/events/FilterHandlers.h"

#include <cmath>

#include "kernels/bodies/FilterCells.h"
#include "kernels/events/ParamConversion.h"
#include "engine/SharedTables.h"

namespace events {

namespace {

using kernels::AllpassCells;
using kernels::DralenCells;
using kernels::IntegratorCells;
using kernels::LadderCells;
using kernels::OnePoleCells;
using kernels::PeakEqCells;
using kernels::ShelfCells;
using kernels::SvfCells;

// The value of an input that the handler combines arithmetically; NaN is taken as 0 so that
// no coefficient becomes NaN.
inline double Finite0(uint32_t bits) {
  // Infinities pass through unchanged. Only NaN is replaced, and the callers limit or branch on
  // the result where they need a range.
  const double x = ValueOf(bits);
  return std::isnan(x) ? 0.0 : x;
}

// A value equal to a bound is kept. NaN fails both comparisons and comes back as NaN, so
// Resonance2PoleFM runs its input through Finite0 first.
inline double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The constants are float literals widened to double, so the quadratic works with the
// float-rounded values. It yields 0.7352 at x = 0, about 1.0 at 0.5 and about 1.411 at 1.
constexpr double kDampA = static_cast<double>(0.293f);
constexpr double kDampB = static_cast<double>(1.3075f);
constexpr double kDampC = static_cast<double>(0.7352f);
inline double Compensation(double x) { return kDampA * x * (x + kDampB) + kDampC; }

// The frequency cell holds the pitch's frequency times mRateFactor, at most 0.99. When the guard
// fails, no cell is written and the views are not refreshed.
template <bool One>
void Cutoff1Pole(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, OnePoleCells::kLowPass)) return;
  const VoiceCells<One> s{m, voice};
  const double w = PitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  if (w > 0.99) {
    // With a factor of 6.283 / 44100, pitch 69 (440 Hz) stores about 0.0627, while pitch 150 is
    // held here.
    s.Put(OnePoleCells::kFrequency, 0.99);
  } else if (w == 0.0) {
    s.Put(OnePoleCells::kFrequency, 0.0);
    s.Put(OnePoleCells::kLowPass, 0.0);  // the low-pass output: a 0 Hz filter holds nothing
  } else {
    s.Put(OnePoleCells::kFrequency, w);
  }
  RefreshViews(m);
}

// The allpass uses its own pitch conversion: by the tests, pitch 35 means 440 Hz here, where
// PitchToHz needs 69. The coefficient is limited from above to 1.75.
template <bool One>
void CutoffAllpass(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, AllpassCells::kCoefficient)) return;
  const double w = AllpassPitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  VoiceCells<One>{m, voice}.Put(AllpassCells::kCoefficient, std::fmin(w, 1.75));
  RefreshViews(m);
}

// Bilinear interpolation in both grids at index i (row offset + column) with the cutoff
// fraction a and the resonance fraction b; i lies in 0..108.
template <bool One>
inline void StoreGridCoefficients(const VoiceCells<One>& s, int32_t i, double a, double b) {
  // The grids are stored row by row with 11 columns, so i + 1 is the next cutoff column and i + 11
  // the next resonance row. The four weights sum to 1; with a = 0.5 and b = 0 the result is the
  // mean of t[i] and t[i + 1].
  const auto mix = [&](const float* t) {
    return (1.0 - a) * (1.0 - b) * t[i] + a * (1.0 - b) * t[i + 1] + (1.0 - a) * b * t[i + 11] +
           a * b * t[i + 12];
  };
  s.Put(SvfCells::kFrequency, mix(SharedCurveTableA));
  s.Put(SvfCells::kDamping, mix(SharedCurveTableB));
}

// 9 * 11 + 9 = 108, so the farthest corner read, i + 12, is entry 120, the last of the 11 x 11
// grid.
constexpr int32_t kGridLastIndex = 108;  // row 9, column 9: the last cell with four corners

// Sets the column half of the grid position and interpolates again with the row half left by
// Resonance2Pole. Both halves stay in cells, so the two inputs may arrive in either order.
template <bool One>
void Cutoff2Pole(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = SvfCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kGridRowFraction)) return;
  const VoiceCells<One> s{m, voice};
  // g counts tenths of the grid's cutoff range. For example 2637 Hz gives g = 1.196 in the tests,
  // hence column 1 and fraction 0.196. Zero or negative g keeps column 0, fraction 0.
  const double g = PitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor) * 10.0;
  int32_t n = 0;
  double a = 0.0;
  if (g >= 10.0) {
    // Column 9 with fraction 1 puts the whole weight on column 10 and keeps i + 1 inside the row;
    // n = 10 would read on into the next row.
    n = 9;
    a = 1.0;  // the cutoff sits in column 10
  } else if (g > 0.0) {
    n = static_cast<int32_t>(g);
    a = g - n;
  }
  // The column is stored ahead of the row check, so a later resonance event finds it even if this
  // call returns early.
  s.Put(C::kGridColumn, n);
  s.Put(C::kGridColumnFraction, a);
  const double row = std::trunc(s.Get(C::kGridRowOffset));
  // The negated test also rejects NaN, for which both comparisons are false, before the cast to an
  // integer.
  if (!(row >= 0.0 && row + n <= kGridLastIndex)) return;  // never stored by the resonance handler
  StoreGridCoefficients(s, static_cast<int32_t>(row) + n, a, s.Get(C::kGridRowFraction));
  RefreshViews(m);
}

template <bool One>
void Resonance2Pole(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = SvfCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kGridRowFraction)) return;
  const VoiceCells<One> s{m, voice};
  const double q = 10.0 * Finite0(bits);
  int32_t row = 0;
  double b = 0.0;
  if (q >= 10.0) {
    // As with the cutoff, row 9 with fraction 1 reaches row 10 without reading past the grid.
    row = 9;
    b = 1.0;
  } else if (q > 0.0) {
    row = static_cast<int32_t>(q);
    b = q - row;
  }
  // The cell holds the row times 11, not the row number, so Cutoff2Pole only has to add its
  // column.
  s.Put(C::kGridRowOffset, 11 * row);
  s.Put(C::kGridRowFraction, b);
  double column = std::trunc(s.Get(C::kGridColumn));
  if (!(column >= 0.0 && column <= 9.0)) column = 0.0;  // only the cutoff handler writes it
  StoreGridCoefficients(s, 11 * row + static_cast<int32_t>(column), s.Get(C::kGridColumnFraction), b);
  RefreshViews(m);
}

// Writes the damping directly instead of reading the grid. The clamped value feeds both cells:
// resonance 0.5 gives damping 1 and a bound of about 1, and anything above 1 gives damping 0.
template <bool One>
void Resonance2PoleFM(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = SvfCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kBound)) return;
  const VoiceCells<One> s{m, voice};
  const double r = Clamp(Finite0(bits), 0.0, 1.0);
  s.Put(C::kDamping, 2.0 - 2.0 * r);
  s.Put(C::kBound, Compensation(r));
  RefreshViews(m);
}

// The cell receives plain Hz; unlike the other cutoff handlers with a frequency coefficient, no
// mRateFactor is applied here.
template <bool One>
void CutoffDralen(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, DralenCells::kFrequency)) return;
  VoiceCells<One>{m, voice}.Put(DralenCells::kFrequency, PitchToHz(ValueOf(bits)));
  RefreshViews(m);
}

template <bool One>
void ResonanceDralen(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, DralenCells::kDamping2)) return;
  const VoiceCells<One> s{m, voice};
  const double x = Finite0(bits);
  // The curve runs from 0.12 at x = 0 to 0.94 at x = 1, and both slopes meet at 0.7 for x = 0.5.
  // This initial value serves x of 1 and above.
  double k = 0.94;
  if (x < 0.0) {
    k = 0.12;
  } else if (x < 0.5) {
    k = 1.16 * x + 0.12;
  } else if (x < 1.0) {
    k = 0.48 * x + 0.46;
  }
  // The compensation takes x itself, not the limited k, so it keeps changing outside 0..1: x = 3
  // gives about 4.52.
  const double comp = Compensation(x);
  s.Put(DralenCells::kDamping1, 2.0 - 2.0 * k);
  s.Put(DralenCells::kBound1, comp);
  // The second stage gets 0.8 of the first one's k. At x = 0.5, k = 0.7 makes the dampings 0.6 and
  // 0.88.
  s.Put(DralenCells::kDamping2, 2.0 - 2.0 * (0.8 * k));
  s.Put(DralenCells::kBound2, comp);
  RefreshViews(m);
}

template <bool One>
void CutoffLadder(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, LadderCells::kFrequency)) return;
  const double w = PitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  VoiceCells<One>{m, voice}.Put(LadderCells::kFrequency, Clamp(w, 0.0, 1.57));
  RefreshViews(m);
}

// Same conversion as CutoffLadder but without the 0..1.57 limits, so the cell can hold larger
// values.
template <bool One>
void CutoffLadderFM(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, LadderCells::kFrequency)) return;
  const double w = PitchToHz(ValueOf(bits)) * static_cast<double>(m->mRateFactor);
  VoiceCells<One>{m, voice}.Put(LadderCells::kFrequency, w);
  RefreshViews(m);
}

template <bool One>
void ResonanceLadder(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, LadderCells::kFeedback)) return;
  VoiceCells<One>{m, voice}.Put(LadderCells::kFeedback, 4.0 * Finite0(bits));
  RefreshViews(m);
}

// The cell holds the gain minus 1: 0 dB stores 0, and 6.0206 dB (gain 2) stores about 1.
template <bool One>
void BoostPeak(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, PeakEqCells::kBoost)) return;
  VoiceCells<One>{m, voice}.Put(PeakEqCells::kBoost, DecibelToGain(ValueOf(bits)) - 1.0);
  RefreshViews(m);
}

// Shelf corner: the frequency times the boost's scale, at most the cap.
template <bool One>
inline void UpdateShelfCorner(const VoiceCells<One>& s) {
  using C = ShelfCells;
  s.Put(C::kCorner, std::fmin(s.Get(C::kFrequency) * s.Get(C::kScale), s.Get(C::kCap)));
}

// The frequency is stored in Hz; the rate factor is already part of kScale, which the boost
// handlers set. It must be stored before UpdateShelfCorner, which reads it back from the cell.
template <bool One>
void CutoffShelf(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, ShelfCells::kCorner)) return;
  const VoiceCells<One> s{m, voice};
  s.Put(ShelfCells::kFrequency, PitchToHz(ValueOf(bits)));
  UpdateShelfCorner(s);
  RefreshViews(m);
}

template <bool One>
void BoostHiShelf(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = ShelfCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kCorner)) return;
  const VoiceCells<One> s{m, voice};
  const double g = DecibelToGain(ValueOf(bits));
  s.Put(C::kHiBoost, g - 1.0);
  // The scale is the rate factor times the mean of g and 1. For g = 0.5 it is 0.75 times the rate
  // factor and the cap is 1.0; from g = 0.75 upward the cap stays at 1.5.
  s.Put(C::kScale, (0.5 * g + 0.5) * static_cast<double>(m->mRateFactor));
  s.Put(C::kCap, std::fmin(2.0 * g, 1.5));
  UpdateShelfCorner(s);
  RefreshViews(m);
}

template <bool One>
void BoostLoShelf(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = ShelfCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kCorner)) return;
  const VoiceCells<One> s{m, voice};
  const double g = DecibelToGain(ValueOf(bits));
  s.Put(C::kLoBoost, g - 1.0);
  // Here the mean of g and 1 divides the rate factor, the reverse of BoostHiShelf, so a cut raises
  // the corner: g = 0.5 gives rate factor / 0.75. A gain of 0 still leaves a divisor of 0.5.
  s.Put(C::kScale, static_cast<double>(m->mRateFactor) / (0.5 * g + 0.5));
  s.Put(C::kCap, g >= 1.0 ? 1.5 : 1.0);
  UpdateShelfCorner(s);
  RefreshViews(m);
}

// Overwrites the integrator's output cell with the received value, unconverted. No coefficient
// changes, and RefreshViews is not called.
template <bool One>
void IntegratorSet(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, IntegratorCells::kOutput)) return;
  VoiceCells<One>{m, voice}[IntegratorCells::kOutput] = ValueOf(bits);
}

}  // namespace

// The handlers have internal linkage, so this list is the one place that makes them reachable from
// outside. A new handler needs an entry here as well as an id in the header.
void RegisterFilterHandlers() {
  EVENTS_REGISTER_BOTH(kRoutineCutoff1Pole, Cutoff1Pole);
  EVENTS_REGISTER_BOTH(kRoutineCutoffAllpass, CutoffAllpass);
  EVENTS_REGISTER_BOTH(kRoutineCutoff2Pole, Cutoff2Pole);
  EVENTS_REGISTER_BOTH(kRoutineResonance2Pole, Resonance2Pole);
  EVENTS_REGISTER_BOTH(kRoutineResonance2PoleFM, Resonance2PoleFM);
  EVENTS_REGISTER_BOTH(kRoutineCutoffDralen, CutoffDralen);
  EVENTS_REGISTER_BOTH(kRoutineResonanceDralen, ResonanceDralen);
  EVENTS_REGISTER_BOTH(kRoutineCutoffLadder, CutoffLadder);
  EVENTS_REGISTER_BOTH(kRoutineCutoffLadderFM, CutoffLadderFM);
  EVENTS_REGISTER_BOTH(kRoutineResonanceLadder, ResonanceLadder);
  EVENTS_REGISTER_BOTH(kRoutineBoostPeak, BoostPeak);
  EVENTS_REGISTER_BOTH(kRoutineCutoffShelf, CutoffShelf);
  EVENTS_REGISTER_BOTH(kRoutineBoostHiShelf, BoostHiShelf);
  EVENTS_REGISTER_BOTH(kRoutineBoostLoShelf, BoostLoShelf);
  EVENTS_REGISTER_BOTH(kRoutineIntegratorSet, IntegratorSet);
}

}  // namespace events
