// Tests of the scalar envelope kernels: stage times, trigger edges, ramp states and events.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;
using C = kernels::EnvelopeCells;

constexpr double kFs = 44100.0;

// Samples of a time control x (10^(x/20) ms).
double Samples(double x) { return std::pow(10.0, x / 20) * 1e-3 * kFs; }
// Coefficient of a decay or release of x.
float Coef(double x) { return static_cast<float>(1.0 - 1.0 / Samples(x)); }

// Puts a gate-driven envelope into its attack for gate g, as the gate handlers leave it.
void GateOn(TestMem& m, float g, float attackRate, float sustain) {
  m.SetCell(C::kAttackRate, attackRate);
  m.SetCell(C::kSustain, sustain);
  m.SetCell(C::kPeak, g);
  m.SetCell(C::kAttackStep, attackRate * g);
  m.SetCell(C::kSustainLevel, g * sustain);
  m.SetCell(C::kDecayDistance, g - g * sustain);
  m.SetCellInt(C::kState, 3);
}

// Ticks until cell 0 has been within 1e-6 of `target` (or n ticks passed); answers the count.
int TicksUntil(TestMem& m, float target, int n) {
  for (int i = 1; i <= n; ++i) {
    m.Tick();
    if (std::fabs(m.Cell(C::kOutput) - target) < 1e-6f) return i;
  }
  return -1;
}

TEST(Envelopes, AdsrPassesThroughItsStagesWithTheirTimes) {
  TestMem m(272, 2);
  const double attack = Samples(20);  // 10 ms
  m.SetCell(C::kDecay, Coef(40));             // decay 100 ms
  m.SetCell(C::kRelease, Coef(30));             // release about 31.6 ms
  GateOn(m, 1.0f, static_cast<float>(1.0 / attack), 0.5f);
  const int up = TicksUntil(m, 1.0f, 10000);
  EXPECT_NEAR(up, attack, 1.5);
  EXPECT_EQ(m.CellInt(C::kState), 1);
  // One time constant of decay: the distance to the sustain level falls to 1/e.
  m.Run(static_cast<int>(Samples(40)));
  EXPECT_NEAR(m.Cell(C::kOutput), 0.5 + 0.5 / M_E, 2e-3);
  m.Run(200000);
  EXPECT_NEAR(m.Cell(C::kOutput), 0.5f, 1e-4);
  m.SetCellInt(C::kState, 0);  // gate off
  const float from = m.Cell(C::kOutput);
  m.Run(static_cast<int>(Samples(30)));
  EXPECT_NEAR(m.Cell(C::kOutput), from / M_E, 2e-3);
  m.Run(400000);
  EXPECT_LT(m.Cell(C::kOutput), 1e-6f);
  EXPECT_GE(m.Cell(C::kOutput), 0.0f);
}

TEST(Envelopes, ArHoldsThePeakWhileTheGateIsOn) {
  TestMem m(270, 1);
  GateOn(m, 0.8f, 0.1f, 0.0f);
  m.Run(20);
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.8f);
  m.Run(10000);
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.8f);
}

TEST(Envelopes, DrJumpsToThePeakAndDecaysToZero) {
  TestMem m(265, 1);
  m.SetCell(C::kDecay, Coef(20));
  m.SetCell(C::kOutput, 1.0f);  // the gate handler sets the output to the peak
  m.SetCell(C::kPeak, 1.0f);
  m.SetCell(C::kDecayDistance, 1.0f);
  m.SetCellInt(C::kState, 1);
  m.Run(static_cast<int>(Samples(20)));
  EXPECT_NEAR(m.Cell(C::kOutput), 1 / M_E, 2e-3);
}

TEST(Envelopes, AhdsrHoldsForItsHoldLength) {
  TestMem m(275, 1);
  m.SetCell(C::kDecay, Coef(40));
  GateOn(m, 1.0f, 0.25f, 0.0f);
  m.SetCellInt(C::kAhdsrHoldLength, 100);
  EXPECT_EQ(TicksUntil(m, 1.0f, 100), 4);
  m.Tick();  // the attack ends once the output would exceed the peak
  EXPECT_EQ(m.CellInt(C::kState), 4);
  m.Run(100);
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 1.0f);
  EXPECT_EQ(m.CellInt(C::kState), 1);
  m.Tick();
  EXPECT_LT(m.Cell(C::kOutput), 1.0f);
}

TEST(Envelopes, BreakpointFamilyRampsToTheBreakpointThenDecays) {
  TestMem m(273, 1);  // ADBDR
  m.SetCell(C::kDecay, Coef(40));
  GateOn(m, 1.0f, 0.5f, 0.0f);
  m.SetCell(C::kBreakpointLevel, 0.5f);       // breakpoint level
  m.SetCell(C::kFirstDecayStep, -0.0625f);   // reached in 8 samples
  m.Run(3);                  // attack done
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 1.0f);
  EXPECT_EQ(TicksUntil(m, 0.5f, 100), 8);
  EXPECT_EQ(m.CellInt(C::kState), 2);
  m.Run(static_cast<int>(Samples(40)));
  EXPECT_NEAR(m.Cell(C::kOutput), 0.5 / M_E, 3e-3);
}

TEST(Envelopes, DbdrWithoutAttackStartsAtThePeak) {
  TestMem m(267, 1);
  GateOn(m, 0.7f, 0.0f, 0.0f);
  m.SetCell(C::kBreakpointLevel, 0.7f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.7f);
}

TEST(Envelopes, DecayEnvStartsOncePerRisingEdge) {
  using D = kernels::DecayEnvCells;
  TestMem m(264, 1);
  m.SetCell(D::kDecay, 0.5f);
  m.SetIn(1, 1.0f);
  m.SetIn(0, 1.0f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(D::kOutput), 1.0f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(D::kOutput), 0.5f);  // trigger still high: no restart
  m.SetIn(0, 0.0f);
  m.Tick();
  m.SetIn(0, 1.0f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(D::kOutput), 1.0f);
}

TEST(Envelopes, HoldReleaseHoldsForHoldLengthPlusOne) {
  using H = kernels::HoldReleaseEnvCells;
  TestMem m(263, 1);
  m.SetCell(H::kRelease, 0.5f);
  m.SetCellInt(H::kHoldLength, 2);
  m.SetIn(1, 1.0f);
  m.SetIn(0, 1.0f);
  const float expect[] = {1, 1, 1, 0.5f, 0.25f};
  for (float e : expect) {
    m.Tick();
    EXPECT_FLOAT_EQ(m.Cell(H::kOutput), e);
  }
}

TEST(Envelopes, AttackDecayClimbsFromCurrentLevel) {
  using A = kernels::AttackDecayEnvCells;
  TestMem m(269, 1);
  m.SetCell(A::kAttackStep, 0.25f);
  m.SetCell(A::kDecay, 0.5f);
  m.SetIn(1, 1.0f);
  m.SetIn(0, 1.0f);
  const float expect[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.25f};
  for (float e : expect) {
    m.Tick();
    EXPECT_FLOAT_EQ(m.Cell(A::kOutput), e);
  }
}

std::vector<std::pair<int, float>> gSent;
void Record(TModulMem*, int32_t voice, uint32_t bits) {
  float f;
  __builtin_memcpy(&f, &bits, sizeof f);
  gSent.emplace_back(voice, f);
}

// A for n ticks, the trigger tick included, then 0; a length of 0 never ends.
TEST(Envelopes, HoldEnvOutputsAForHoldLengthTicks) {
  for (int32_t n : {0, 1, 3, 44}) {
    for (int32_t voices : {1, 3}) {
      TestMem m(262, voices);
      ASSERT_TRUE(m.Listen(0, &Record));
      gSent.clear();
      m.SetCellInt(kernels::HoldEnvCells::kHoldLength, n);
      m.SetIn(1, 0.7f);
      m.SetIn(0, 1.0f);
      for (int32_t t = 0; t < 100; ++t) {
        m.Tick();
        const float want = n == 0 || t < n ? 0.7f : 0.0f;
        ASSERT_EQ(m.Cell(kernels::HoldEnvCells::kOutput, voices - 1), want) << n << " tick " << t;
      }
      // One start and (for n > 0) one end per voice, in voice order; a one-voice memory sends
      // to every voice of its destination.
      const size_t perVoice = n == 0 ? 1 : 2;
      ASSERT_EQ(gSent.size(), perVoice * static_cast<size_t>(voices)) << n;
      for (int32_t v = 0; v < voices; ++v) {
        EXPECT_EQ(gSent[static_cast<size_t>(v)], std::make_pair(voices == 1 ? 0 : v, 0.7f));
        if (n > 0) {
          EXPECT_EQ(gSent[static_cast<size_t>(voices + v)].second, 0.0f);
        }
      }
    }
  }
}

TEST(Envelopes, RampEnvelopeStepsThroughLevelsAndSendsStates) {
  TestMem m(277, 1);
  ASSERT_TRUE(m.Listen(0, &Record));
  gSent.clear();
  // T1 8 samples to L1 1.0, T2 16 samples to L2 0.5, T3 4 samples to LS 0.25, TR 4 samples.
  using R = kernels::RampEnvelopeCells;
  m.SetCell(R::Rate(1), 0.125f);
  m.SetCell(R::Level(1), 1.0f);
  m.SetCell(R::Rate(2), 0.0625f);
  m.SetCell(R::Level(2), 0.5f);
  m.SetCell(R::Rate(3), 0.25f);
  m.SetCell(R::Level(3), 0.25f);
  m.SetCell(R::kReleaseRate, 0.25f);
  // Gate 1.0 as the gate handler sets it up.
  m.SetCell(R::kPeak, 1.0f);
  m.SetCell(R::kTarget, 1.0f);
  m.SetCell(R::kIncrement, 0.125f);
  m.SetCell(R::kState, 1.0f);
  m.Run(8);
  EXPECT_FLOAT_EQ(m.Cell(R::kOutput), 1.0f);
  EXPECT_FLOAT_EQ(m.Cell(R::kState), 2.0f);
  m.Run(16);
  EXPECT_FLOAT_EQ(m.Cell(R::kOutput), 0.5f);
  m.Run(4);
  EXPECT_FLOAT_EQ(m.Cell(R::kOutput), 0.25f);
  EXPECT_FLOAT_EQ(m.Cell(R::kState), 0.0f);
  m.Run(100);
  EXPECT_FLOAT_EQ(m.Cell(R::kOutput), 0.25f);
  // Release: gate off.
  m.SetCell(R::kTarget, 0.0f);
  m.SetCell(R::kIncrement, -0.25f * 0.25f);
  m.SetCell(R::kState, -1.0f);
  m.Run(4);
  EXPECT_FLOAT_EQ(m.Cell(R::kOutput), 0.0f);
  EXPECT_FLOAT_EQ(m.Cell(R::kState), 0.0f);
  ASSERT_EQ(gSent.size(), 4u);
  EXPECT_FLOAT_EQ(gSent[0].second, 2.0f);
  EXPECT_FLOAT_EQ(gSent[1].second, 3.0f);
  EXPECT_FLOAT_EQ(gSent[2].second, 0.0f);
  EXPECT_FLOAT_EQ(gSent[3].second, 0.0f);
}

TEST(Envelopes, ReleaseTailStaysNormal) {
  TestMem m(272, 1);
  m.SetCell(C::kOutput, 1.0f);
  m.SetCell(C::kRelease, 0.999f);
  m.Run(1000000);
  const float x = m.Cell(C::kOutput);
  EXPECT_GT(x, 1e-30f);
  EXPECT_LT(x, 1e-8f);
}

}  // namespace
