// Tests of the control types' kernels and control-rate routines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/bodies/CountingCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::ClockOscCells;
using kernels::HoldCells;
using kernels::LfoCells;
using kernels::SlowRandomCells;
using kernels::SmootherCells;
using kernels::TimerCells;
using kernels::testing::TestMem;

// Listen does not empty this list here, so the tests that record clear it themselves before their
// first tick.
std::vector<std::pair<int, float>> gEvents;
void Record(TModulMem*, int32_t voice, uint32_t bits) {
  float f;
  __builtin_memcpy(&f, &bits, sizeof f);
  gEvents.emplace_back(voice, f);
}

// Connects event output k of m to the recorder.
void Listen(TestMem& m, int k = 0) { ASSERT_TRUE(m.Listen(k, &Record)); }

// The routine a module runs in each control-rate list: the one-voice routine for one voice, the
// routine of many voices otherwise, and none in a list that is not the type's.
TEST(Control, TheControlRateChoiceTakesTheTypesListAndTheOneVoiceRoutineFirst) {
  using ScalarKernels::ChooseControlRateRoutine;
  using ScalarKernels::GetControlRateRoutine;
  // A voice count of 0 takes the one-voice routine as 1 does. The lists -1 and 3 lie outside the
  // valid ones and have to give null.
  struct Case {
    int32_t type, list, voices;
    Kernel expected;
  } cases[] = {
      {260, ScalarKernels::kListA, 1, GetControlRateRoutine(260, 0)},
      {260, ScalarKernels::kListA, 0, GetControlRateRoutine(260, 0)},
      {260, ScalarKernels::kListA, 4, GetControlRateRoutine(260, 1)},
      {260, ScalarKernels::kListB, 1, nullptr},
      {420, ScalarKernels::kListB, 1, GetControlRateRoutine(420, 0)},
      {453, ScalarKernels::kListC, 8, GetControlRateRoutine(453, 1)},
      {453, ScalarKernels::kListA, 8, nullptr},
      {260, -1, 1, nullptr},
      {260, 3, 1, nullptr},
      {100, ScalarKernels::kListA, 1, nullptr},  // a type without control-rate routine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " list " << c.list << " voices " << c.voices);
    EXPECT_EQ(ChooseControlRateRoutine(c.type, c.list, c.voices), c.expected);
  }
  // The table takes its expected values from the same lookup, so it would also hold if that gave
  // null or one routine for both forms; these two lines rule that out.
  EXPECT_NE(GetControlRateRoutine(260, 0), nullptr);
  EXPECT_NE(GetControlRateRoutine(260, 0), GetControlRateRoutine(260, 1));
}

TEST(Control, TimerCountsEveryTickAndWraps) {
  TestMem m(419, 2);
  m.SetCellInt(TimerCells::kCount, -2);  // 0xFFFFFFFE
  m.Tick();
  EXPECT_EQ(static_cast<uint32_t>(m.CellInt(TimerCells::kCount, 1)), 0xFFFFFFFFu);
  // The count is unsigned 32-bit, so the tick after 0xFFFFFFFF gives 0, and the ten ticks of the
  // run below then count up from there.
  m.Tick();
  EXPECT_EQ(m.CellInt(TimerCells::kCount, 1), 0);
  m.Run(10);
  EXPECT_EQ(m.CellInt(TimerCells::kCount, 0), 10);
}

TEST(Control, ClockOscSendsPulsesAtItsFrequency) {
  TestMem m(241, 1);
  Listen(m);
  gEvents.clear();
  // The phase runs from -1 to 1, a span of 2, hence the factor 2. A period takes 441 ticks, and
  // width 0.25 puts the fall at phase -0.5, a quarter of the way in.
  m.SetCell(ClockOscCells::kIncrement, 2.0f * 100 / 44100);  // 100 Hz
  m.SetIn(ClockOscCells::kWidthInput, 0.25f);
  m.SetIn(ClockOscCells::kAmplitudeInput, 0.8f);
  m.Run(44100);
  int highs = 0, lows = 0;
  // An event of 0.8 adds to highs and one of 0 to lows; any other value adds 0 to lows and so
  // leaves both counts alone.
  for (auto [v, x] : gEvents) (x == 0.8f ? highs : lows) += (x == 0.8f || x == 0.0f);
  EXPECT_NEAR(highs, 100, 1);
  EXPECT_NEAR(lows, 100, 1);
}

TEST(Control, SmootherReachesItsTargetAndStops) {
  TestMem m(452, 1);
  m.SetCell(SmootherCells::kTarget, 1.0f);
  m.SetCell(SmootherCells::kStep, 0.25f);
  m.Run(3);
  EXPECT_FLOAT_EQ(m.Cell(SmootherCells::kValue), 0.75f);
  // Five more steps of 0.25 would lead to 2.0; the value has to stop on the target after the
  // first.
  m.Run(5);
  EXPECT_FLOAT_EQ(m.Cell(SmootherCells::kValue), 1.0f);
  m.SetCell(SmootherCells::kTarget, -1.0f);
  m.SetCell(SmootherCells::kStep, -0.5f);
  // From 1.0 the target -1.0 is four steps of -0.5 away; the other six ticks must leave the value
  // there.
  m.Run(10);
  EXPECT_FLOAT_EQ(m.Cell(SmootherCells::kValue), -1.0f);
}

TEST(Control, HoldReturnsToZeroAfterTheHoldTime) {
  TestMem m(420, 1);
  Listen(m);
  gEvents.clear();
  Kernel hold = ScalarKernels::GetControlRateRoutine(420, 0);
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(ScalarKernels::GetControlRateList(420), ScalarKernels::kListB);
  m.SetRate(0.01f);      // 100 control ticks per second
  m.SetIn(HoldCells::kHoldTimeInput, 0.5f);      // hold 0.5 s
  m.SetCell(HoldCells::kOutput, 0.7f);    // as the trigger leaves it
  // 49 calls bring the timer to about 0.49 s, just short of the hold time.
  for (int i = 0; i < 49; ++i) hold(m.mem());
  EXPECT_FLOAT_EQ(m.Cell(HoldCells::kOutput), 0.7f);
  // The 50th call lands on 0.5 only up to rounding, so a second one makes sure the time is passed.
  // Still one event is sent, because an output already at 0 is not released again.
  for (int i = 0; i < 2; ++i) hold(m.mem());
  EXPECT_FLOAT_EQ(m.Cell(HoldCells::kOutput), 0.0f);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].second, 0.0f);
}

TEST(Control, LfoRunsAtItsFrequencyAndSendsChanges) {
  TestMem m(260, 1);
  Listen(m, LfoCells::kPulse);
  gEvents.clear();
  Kernel lfo = ScalarKernels::GetControlRateRoutine(260, 0);
  ASSERT_NE(lfo, nullptr);
  m.SetRate(2.0f / 1000);  // control rate 1000 Hz
  m.SetIn(LfoCells::kFrequencyInput, 5.0f);        // 5 Hz
  m.SetIn(LfoCells::kAmplitudeInput, 1.0f);
  m.SetIn(LfoCells::kWidthInput, 0.5f);
  // Each call moves the phase by 5 x 0.002 = 0.01 of its span of 2, so a period takes 200 calls
  // and the run covers five.
  for (int i = 0; i < 1000; ++i) {
    lfo(m.mem());
    ASSERT_LE(std::fabs(m.Cell(LfoCells::kSine)), 1.0f);
    ASSERT_LE(std::fabs(m.Cell(LfoCells::kTriangle)), 1.0f);
  }
  EXPECT_NEAR(gEvents.size(), 10u, 1);  // the pulse changes twice per period
}

TEST(Control, SlowRandomDrawsOncePerPeriod) {
  TestMem m(261, 1);
  Kernel sr = ScalarKernels::GetControlRateRoutine(261, 0);
  ASSERT_NE(sr, nullptr);
  // This phase spans 0 to 1, so the rate has no factor 2. At 10 Hz a call adds 0.01, which gives a
  // draw about every 100 calls.
  m.SetRate(1.0f / 1000);
  m.SetIn(SlowRandomCells::kFrequencyInput, 10.0f);
  m.SetIn(SlowRandomCells::kAmplitudeInput, 1.0f);
  int changes = 0;
  float prev = m.Cell(SlowRandomCells::kOutput);
  for (int i = 0; i < 1000; ++i) {
    sr(m.mem());
    // The output holds between draws, so a change from the previous call marks a new draw.
    if (m.Cell(SlowRandomCells::kOutput) != prev) ++changes;
    prev = m.Cell(SlowRandomCells::kOutput);
    ASSERT_GE(m.Cell(SlowRandomCells::kOutput), -1.0f);
    ASSERT_LT(m.Cell(SlowRandomCells::kOutput), 1.0f);
  }
  EXPECT_NEAR(changes, 10, 1);
}

TEST(Control, AudioToEventsSendsOnlyChanges) {
  TestMem m(453, 1);
  Listen(m);
  gEvents.clear();
  Kernel s = ScalarKernels::GetControlRateRoutine(453, 0);
  m.SetIn(SmootherCells::kAudioInput, 0.5f);
  s(m.mem());
  // The input is the same as in the call before, so this call sends nothing; the events come from
  // the first and third calls.
  s(m.mem());
  m.SetIn(SmootherCells::kAudioInput, 0.25f);
  s(m.mem());
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[1].second, 0.25f);
}

}  // namespace
