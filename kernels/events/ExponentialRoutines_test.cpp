// Tests of the exponential, logarithm, power, difference, "X+" and Saturator 2 handlers.
#include "kernels/events/ExponentialRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/events/LogicRoutines.h"
#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using paramtest::Log;

namespace {

using Sat2 = kernels::Saturator2Cells;

// Fixture for handlers that send: each test drives a handler by routine id and reads both the cell
// it wrote and the values that reached a recording destination.
struct Exponential : paramtest::HandlerTest {
  // The handlers are found by id, so the registrations must run before the first Send.
  static void SetUpTestSuite() {
    RegisterParameterHandlers();
    RegisterLogicRoutines();
  }
  // Makes a four-voice module whose output 0 feeds a recorder with as many voices. The reference f
  // is held across the second Make, so Make must not move modules it made earlier.
  paramtest::TypedModule& Wired(int32_t type, int32_t cells) {
    auto& f = Make(type, cells, 4, 1);
    AddFanOut(f.m(), 0, &paramtest::Record, Make(1, 1, 4).m());
    return f;
  }
  // Drains the log, so each call yields only what was sent since the previous one.
  std::vector<float> Sent() {
    std::vector<float> out;
    for (const auto& r : Log()) out.push_back(r.value);
    Log().clear();
    return out;
  }
};

TEST_F(Exponential, SingleInputConversions) {
  struct Case {
    int32_t type, routine;
    float x, expected, tolerance;
  };
  // A tolerance of 0 asks for the exact value. The inputs of -130 and 130 lie beyond the range of
  // the decibel conversion: 10^(130/20) would be about 3.16 million, but the result stops at
  // 1048576.
  const Case cases[] = {
      {118, kRoutineExpLevel, 0.0f, 1.0f, 0.0f},
      {118, kRoutineExpLevel, -6.0206f, 0.5f, 1e-4f},
      {118, kRoutineExpLevel, -130.0f, 0.0f, 0.0f},
      {118, kRoutineExpLevel, 130.0f, 1048576.0f, 1.0f},
      {117, kRoutineExpPitch, 69.0f, 440.0f, 1e-2f},
      {117, kRoutineExpPitch, 0.0f, 8.1758f, 1e-3f},
      {119, kRoutineLogAmplitude, 1.0f, 0.0f, 0.0f},
      {119, kRoutineLogAmplitude, 0.5f, -6.0206f, 1e-4f},
      {119, kRoutineLogAmplitude, 0.0f, -300.0f, 0.0f},
      {119, kRoutineLogAmplitude, -1.0f, -300.0f, 0.0f},
      {120, kRoutineLogFrequency, 440.0f, 69.0f, 1e-4f},
      {120, kRoutineLogFrequency, 0.0f, -300.0f, 0.0f},
      {120, kRoutineLogFrequency, -5.0f, -300.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto& f = Wired(c.type, 1);
    f.Send(c.routine, c.x, 2);
    EXPECT_NEAR(f.Cell(kernels::MathCells::kOutput, 2), c.expected, c.tolerance) << c.routine << " " << c.x;
    // The value sent must be the one stored, and sent exactly once.
    EXPECT_EQ(Sent(), std::vector<float>{f.Cell(kernels::MathCells::kOutput, 2)});
  }
}

TEST_F(Exponential, HotInputsOfPowerMinusAndMulAdd) {
  auto& p = Wired(126, 3);
  // The cells start at 0, so this is 0 to the -1, the case replaced by 0. The next events give 0^0
  // = 1, 2^0 = 1 and 2^10 = 1024.
  p.Send(kRoutinePowerY, -1.0f);  // X = 0, Y < 0
  EXPECT_EQ(Sent(), std::vector<float>{0.0f});
  p.Send(kRoutinePowerY, 0.0f);
  EXPECT_EQ(Sent(), std::vector<float>{1.0f});
  p.Send(kRoutinePowerX, 2.0f);
  EXPECT_EQ(Sent(), std::vector<float>{1.0f});
  p.Send(kRoutinePowerY, 10.0f);
  EXPECT_EQ(Sent(), std::vector<float>{1024.0f});
  p.Send(kRoutinePowerX, -8.0f);
  p.Send(kRoutinePowerY, 1.0f / 3.0f);
  // Read from the cell, because NaN compares unequal to itself and would fail a comparison of the
  // sent values.
  EXPECT_TRUE(std::isnan(p.Cell(kernels::TwoOperandCells::kResult)));
  // Discards the two results of the NaN case so that they do not appear in the next check.
  Sent();

  auto& d = Wired(115, 3);
  d.Send(kRoutineMinusX, 5.0f, 1);
  d.Send(kRoutineMinusY, 7.0f, 1);
  EXPECT_EQ(Sent(), (std::vector<float>{5.0f, -2.0f}));

  auto& a = Wired(116, 4);
  a.Send(kRoutineMulAddA, 2.0f, 3);
  a.Send(kRoutineMulAddB, 3.0f, 3);
  a.Send(kRoutineMulAddC, 1.0f, 3);
  EXPECT_EQ(Sent(), (std::vector<float>{0.0f, 6.0f, 7.0f}));
  // The events went to voice 3; voice 0 must not have changed.
  EXPECT_EQ(a.Cell(kernels::MulAddCells::kResult, 0), 0.0f);
}

struct Saturator : Exponential {
  // Not wired to a recorder, as these handlers only write coefficients. Each voice is reset by
  // hand to get usable levels and knees.
  paramtest::TypedModule& Sat() {
    auto& s = Make(361, kSaturatorSlots, 4, 1);
    for (int32_t v = 0; v < 4; ++v) ResetSaturatorVoice(s.m(), v);
    return s;
  }
  // The audio kernel's output for an input sample.
  static float Out(paramtest::TypedModule& s, float in, int32_t v = 0) {
    using C = kernels::Saturator2Cells;
    // The offset is subtracted before the side is chosen, matching the -offset at which the
    // handlers compute the compensation.
    const float u = in - s.Cell(C::kOffset, v);
    return u >= 0.0f ? SaturatorCurve(u, s.Cell(C::kPosKneeStart, v), s.Cell(C::kPosKneeSpan, v),
                                      s.Cell(C::kPosInverseWidth, v), s.Cell(C::kPosBase, v))
                     : SaturatorCurve(u, s.Cell(C::kNegKneeStart, v), s.Cell(C::kNegKneeSpan, v),
                                      s.Cell(C::kNegInverseWidth, v), s.Cell(C::kNegBase, v));
  }
};

TEST_F(Saturator, ResetAndNeutralControlsGiveTheSoftCurve) {
  auto& s = Sat();
  s.Send(kRoutineSaturatorLevel, 0.0f, 1);
  s.Send(kRoutineSaturatorHardness, 0.0f, 1);
  s.Send(kRoutineSaturatorOffset, 0.0f, 1);
  // Levels of 2 and -2 with knees starting at 0 have widths 2 and -2, hence spans 4 and -4 and
  // inverse widths 0.5 and -0.5.
  const float expected[] = {0, 0, 0, 4, 0.5f, 0, 0, -4, -0.5f, 0, 2, -2, 0, 0, 0, 0};
  for (int32_t k = 0; k < kSaturatorSlots; ++k) EXPECT_EQ(s.Cell(k, 1), expected[k]) << k;
  // At u = 4 the knee ends: m = 4, t = (4 + 4) * 0.5 = 4, and 4 * (1 + 16 * -4 / 128) = 2, the
  // level. Larger inputs are cut to the same m and stay there.
  EXPECT_EQ(Out(s, 4.0f, 1), 2.0f);
  EXPECT_EQ(Out(s, 100.0f, 1), 2.0f);
  EXPECT_EQ(Out(s, -4.0f, 1), -2.0f);
  EXPECT_EQ(Out(s, -50.0f, 1), -2.0f);
  EXPECT_EQ(Out(s, 0.0f, 1), 0.0f);
  // Here m = 1 and t = 1, so the output is 1 - 7/128, about 0.945.
  EXPECT_LT(Out(s, 1.0f, 1), 1.0f);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Saturator, LimitsAsymmetryAndOffset) {
  auto& s = Sat();
  // Limited to 0.99, so the positive level is 2 * 0.01 = 0.02 and not 0.
  s.Send(kRoutineSaturatorLevel, 1.0f);
  EXPECT_NEAR(s.Cell(Sat2::kPosLevel), 0.02f, 1e-6f);
  EXPECT_EQ(s.Cell(Sat2::kNegLevel), -2.0f);
  s.Send(kRoutineSaturatorLevel, -5.0f);
  EXPECT_EQ(s.Cell(Sat2::kPosLevel), 2.0f);
  EXPECT_NEAR(s.Cell(Sat2::kNegLevel), -0.02f, 1e-6f);
  s.Send(kRoutineSaturatorLevel, 0.0f);
  // Hardness 0.5 moves both knee starts half way; asymmetry 1 softens only the positive knee.
  s.Send(kRoutineSaturatorHardness, 0.5f);
  EXPECT_EQ(s.Cell(Sat2::kPosKneeStart), 1.0f);
  EXPECT_EQ(s.Cell(Sat2::kNegKneeStart), -1.0f);
  // m = 0.9 - 1 is negative, so t is 0 and the output is 1 - 0.1.
  EXPECT_EQ(Out(s, 0.9f), 0.9f);  // below the knee the curve is the line
  s.Send(kRoutineSaturatorAsymmetry, 3.0f);
  EXPECT_EQ(s.Cell(Sat2::kAsymmetry), 1.0f);
  EXPECT_EQ(s.Cell(Sat2::kPosKneeStart), 0.0f);
  EXPECT_EQ(s.Cell(Sat2::kNegKneeStart), -1.0f);
  // The reset keeps the knee factors.
  ResetSaturatorVoice(s.m(), 0);
  // Hardness is 0 again, yet the kept factor 0.5 still gives -2 * 0.5 = -1.
  EXPECT_EQ(s.Cell(Sat2::kNegKneeStart), -1.0f);
  // The offsets put silence on the negative side, on the positive side, and at u = -3, exactly
  // where the negative knee (start -1, span -2) turns flat. A larger offset would leave an input
  // of 0.1 on the flat part and fail the second check.
  for (float offs : {0.5f, -0.7f, 3.0f}) {
    s.Send(kRoutineSaturatorOffset, offs);
    EXPECT_EQ(Out(s, 0.0f), 0.0f) << offs;
    EXPECT_GT(Out(s, 0.1f), 0.0f) << offs;
  }
  // Out-of-range voices and missing slots are ignored.
  ResetSaturatorVoice(s.m(), 9);
  auto& small = Make(361, 4, 4, 1);
  small.Send(kRoutineSaturatorLevel, 0.5f);
  ResetSaturatorVoice(small.m(), 0);
  // The span is the last of the four cells this module has, and a reset that ran would have set it
  // to 4.
  EXPECT_EQ(small.Cell(Sat2::kPosKneeSpan), 0.0f);
}

}  // namespace
