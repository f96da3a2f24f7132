// Tests of the filter and equaliser input handlers: grid coefficients, limits and gains.
#include "kernels/events/FilterHandlers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernels/bodies/FilterCells.h"
#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;

namespace {

using C = kernels::SvfCells;

using Filters = paramtest::HandlerTest;

// The pitch whose frequency is `hz` (through the table, to within its interpolation).
float PitchOf(double hz) { return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0)); }

// The damping expectations are grid entries or blends of them. For resonance 0.45 the position is
// row 4, fraction 0.5, column 0, hence the mean of 1.21543 and 0.99227.
TEST_F(Filters, TwoPoleGridFollowsCutoffAndResonance) {
  struct Case {
    const char* what;
    float resonance;  // NaN: resonance never set
    double hz;        // 0: cutoff never set
    double slot0, slot4;
    float row, rowFraction;
  };
  // 1102.5 Hz is a twentieth of 22050 Hz, so g = 0.5 and the result lies halfway between columns 0
  // and 1 of row 0.
  const Case cases[] = {
      {"cutoff g = 0.5, resonance 0", 0.0f, 1102.5, 0.140895, 1.859105, 0, 0},
      {"resonance 0.45, cutoff unset", 0.45f, 0, 0.0, 0.5 * 1.21543 + 0.5 * 0.99227, 44, 0.5f},
      {"resonance above 1: row 10", 1.5f, 0, 0.0, 0.0, 99, 1.0f},
      {"resonance below 0: row 0", -0.5f, 0, 0.0, 2.0, 0, 0},
      {"NaN resonance: row 0", NAN, 0, 0.0, 2.0, 0, 0},
      {"cutoff at half the rate: column 10", 0.0f, 22050, 1.0, 1.0, 0, 0},
      {"cutoff far above: column 10, resonance 1", 1.0f, 40000, 1.0, 1.0, 99, 1.0f},
  };
  for (const Case& c : cases) {
    auto& f = Make(303, 10);
    // Resonance is sent in every case, the NaN one included, so that case covers the handler's
    // replacement of NaN by 0.
    f.Send(kRoutineResonance2Pole, c.resonance, 1);
    // When a cutoff follows, it recomputes both coefficients from the row cells that the resonance
    // event has just stored.
    if (c.hz > 0) f.Send(kRoutineCutoff2Pole, PitchOf(c.hz), 1);
    EXPECT_NEAR(f.Cell(C::kFrequency, 1), c.slot0, 2e-4) << c.what;
    EXPECT_NEAR(f.Cell(C::kDamping, 1), c.slot4, 2e-4) << c.what;
    // Row offsets are small multiples of 11, which a float holds exactly, so they can be compared
    // for equality.
    EXPECT_EQ(f.Cell(C::kGridRowOffset, 1), c.row) << c.what;
    EXPECT_FLOAT_EQ(f.Cell(C::kGridRowFraction, 1), c.rowFraction) << c.what;
  }
}

// Each handler stores its own half of the grid position and interpolates with the other's, so the
// last event of either order sees the same four position cells.
TEST_F(Filters, CutoffThenResonanceGivesTheSameCoefficients) {
  auto& a = Make(307, 12);
  auto& b = Make(307, 12);
  a.Send(kRoutineCutoff2Pole, 100.0f);
  a.Send(kRoutineResonance2Pole, 0.63f);
  b.Send(kRoutineResonance2Pole, 0.63f);
  b.Send(kRoutineCutoff2Pole, 100.0f);
  EXPECT_FLOAT_EQ(a.Cell(C::kFrequency), b.Cell(C::kFrequency));
  EXPECT_FLOAT_EQ(a.Cell(C::kDamping), b.Cell(C::kDamping));
  // 2637 Hz: g = 1.196, column 1; resonance 0.63: row 6, fraction 0.3.
  EXPECT_EQ(a.Cell(C::kGridColumn), 1.0f);
  // Row 6 times 11 columns.
  EXPECT_EQ(a.Cell(C::kGridRowOffset), 66.0f);
  const double ga = a.Cell(C::kGridColumnFraction), rb = a.Cell(C::kGridRowFraction);
  EXPECT_NEAR(rb, 0.3, 1e-6);
  // The four constants are the frequency entries at columns 1 and 2 of rows 6 and 7. The index is
  // 66 + 1 = 67, and its neighbours are 68, 78 and 79.
  EXPECT_NEAR(a.Cell(C::kFrequency), (1 - ga) * (1 - rb) * 0.30096 + ga * (1 - rb) * 0.56004 + (1 - ga) * rb * 0.30477 +
                             ga * rb * 0.57404, 1e-5);
}

TEST_F(Filters, LimitsOfTheOnePoleAllpassAndLadder) {
  using One = kernels::OnePoleCells;
  using Ap = kernels::AllpassCells;
  using Lad = kernels::LadderCells;
  auto& one = Make(300, 3);
  // Starts from a non-zero output so that the 0 checked below must come from the handler.
  one.Cell(One::kLowPass, 0) = 0.7f;
  one.Send(kRoutineCutoff1Pole, -300.0f);  // 0 Hz: frequency and low-pass output cleared
  EXPECT_EQ(one.Cell(One::kFrequency), 0.0f);
  EXPECT_EQ(one.Cell(One::kLowPass), 0.0f);
  one.Send(kRoutineCutoff1Pole, 150.0f);
  EXPECT_FLOAT_EQ(one.Cell(One::kFrequency), 0.99f);
  one.Send(kRoutineCutoff1Pole, 69.0f);
  // This module's rate factor is 6.283 / 44100, unlike the two-pole grid filter above, where 22050
  // Hz has to reach g = 10.
  EXPECT_NEAR(one.Cell(One::kFrequency), 440.0 * 6.283 / 44100, 1e-5);

  auto& ap = Make(302, 3);
  ap.Send(kRoutineCutoffAllpass, 35.0f);  // 34 semitones above: 440 Hz, rate factor 1 / rate
  EXPECT_NEAR(ap.Cell(Ap::kCoefficient), 440.0 / 44100, 1e-6);
  ap.Send(kRoutineCutoffAllpass, 200.0f);
  EXPECT_FLOAT_EQ(ap.Cell(Ap::kCoefficient), 1.75f);

  auto& lad = Make(312, 13);
  // The same pitch goes to both ladder modules, so the two checks show that the 1.57 limit applies
  // to the plain cutoff and not to the FM one.
  lad.Send(kRoutineCutoffLadder, 150.0f);
  EXPECT_FLOAT_EQ(lad.Cell(Lad::kFrequency), 1.57f);
  auto& fm = Make(313, 13);
  fm.Send(kRoutineCutoffLadderFM, 150.0f);
  EXPECT_GT(fm.Cell(Lad::kFrequency), 1.57f);
  lad.Send(kRoutineResonanceLadder, 0.5f);
  EXPECT_EQ(lad.Cell(Lad::kFeedback), 2.0f);
}

TEST_F(Filters, ResonanceCurvesOfTheFmAndDralenFilters) {
  auto& fm = Make(304, 7);
  // 2.0 is clamped to 1 before both formulas, so the damping is 2 - 2 = 0 and the bound is 0.293 *
  // 1 * (1 + 1.3075) + 0.7352.
  fm.Send(kRoutineResonance2PoleFM, 2.0f);
  EXPECT_EQ(fm.Cell(C::kDamping), 0.0f);
  EXPECT_NEAR(fm.Cell(C::kBound), 0.293 * 2.3075 + 0.7352, 1e-5);
  // Clamped to 0, which leaves just the constant term of the compensation.
  fm.Send(kRoutineResonance2PoleFM, -1.0f);
  EXPECT_EQ(fm.Cell(C::kDamping), 2.0f);
  EXPECT_NEAR(fm.Cell(C::kBound), 0.7352, 1e-6);

  using D = kernels::DralenCells;
  auto& d = Make(311, 10);
  // 0.5 is the joint of the two curve segments: k = 0.7, so the dampings are 2 - 1.4 = 0.6 and 2 -
  // 1.12 = 0.88.
  d.Send(kRoutineResonanceDralen, 0.5f);
  EXPECT_NEAR(d.Cell(D::kDamping1), 0.6, 1e-6);
  EXPECT_NEAR(d.Cell(D::kDamping2), 0.88, 1e-6);
  EXPECT_NEAR(d.Cell(D::kBound1), 0.99999, 1e-4);
  EXPECT_EQ(d.Cell(D::kBound1), d.Cell(D::kBound2));
  d.Send(kRoutineResonanceDralen, 3.0f);  // k held at 0.94, compensation from the raw value
  EXPECT_NEAR(d.Cell(D::kDamping1), 0.12, 1e-6);
  EXPECT_NEAR(d.Cell(D::kBound1), 0.293 * 3 * 4.3075 + 0.7352, 1e-4);
  // The expected value is in Hz because this handler applies no rate factor.
  d.Send(kRoutineCutoffDralen, 69.0f);
  EXPECT_NEAR(d.Cell(D::kFrequency), 440.0, 0.05);
}

TEST_F(Filters, EqualiserBoostsAndShelfCorners) {
  using S = kernels::ShelfCells;
  auto& peak = Make(314, 10);
  peak.Send(kRoutineBoostPeak, 0.0f);
  EXPECT_EQ(peak.Cell(kernels::PeakEqCells::kBoost), 0.0f);
  // 6.0206 dB is a gain of 2, stored as 2 - 1.
  peak.Send(kRoutineBoostPeak, 6.0206f);
  EXPECT_NEAR(peak.Cell(kernels::PeakEqCells::kBoost), 1.0, 1e-3);

  const double rf = 6.283 / 44100;
  auto& hi = Make(316, 7);
  hi.Send(kRoutineBoostHiShelf, 0.0f);
  EXPECT_EQ(hi.Cell(S::kHiBoost), 0.0f);
  EXPECT_NEAR(hi.Cell(S::kScale), rf, 1e-9);
  EXPECT_EQ(hi.Cell(S::kCap), 1.5f);
  // The boost came first, so kScale and kCap are already set when the cutoff computes the corner.
  hi.Send(kRoutineCutoffShelf, 69.0f);
  EXPECT_NEAR(hi.Cell(S::kFrequency), 440.0, 0.05);
  EXPECT_NEAR(hi.Cell(S::kCorner), 440.0 * rf, 1e-5);
  hi.Send(kRoutineCutoffShelf, 200.0f);  // corner held at the cap
  EXPECT_EQ(hi.Cell(S::kCorner), 1.5f);

  auto& lo = Make(318, 7);
  lo.Send(kRoutineCutoffShelf, 69.0f);
  // Here the cutoff comes first, and the boost must recompute the corner from the stored
  // frequency. The gain of 0.5 gives a divisor of 0.5 * 0.5 + 0.5 = 0.75 and selects the lower cap
  // of 1.0.
  lo.Send(kRoutineBoostLoShelf, -6.0206f);
  EXPECT_NEAR(lo.Cell(S::kLoBoost), -0.5, 1e-3);
  EXPECT_EQ(lo.Cell(S::kCap), 1.0f);
  EXPECT_NEAR(lo.Cell(S::kScale), rf / 0.75, 1e-6);
  EXPECT_NEAR(lo.Cell(S::kCorner), 440.0 * rf / 0.75, 1e-4);
}

// The value goes to voice 1 only; voice 0 must keep its 0.
TEST_F(Filters, IntegratorTakesTheSetValue) {
  auto& i = Make(321, 1, 2);
  i.Send(kRoutineIntegratorSet, 0.3f, 1);
  EXPECT_EQ(i.Cell(kernels::IntegratorCells::kOutput, 1), 0.3f);
  EXPECT_EQ(i.Cell(kernels::IntegratorCells::kOutput, 0), 0.0f);
}

}  // namespace
