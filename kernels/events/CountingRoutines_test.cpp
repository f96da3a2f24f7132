// Tests of the counting, dividing, holding and repeating handlers over event sequences.
#include "kernels/events/CountingRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/events/LogicRoutines.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/ModuleAccessors.h"

using namespace events;
using kernels::ClockOscCells;
using kernels::CountingCells;
using kernels::DividerCells;
using kernels::HoldCells;
using kernels::SmootherCells;
using paramtest::Log;

namespace {

// Fixture for the counting handlers. Module() builds a four-voice module whose output port 0 feeds
// a recording listener, In() sets the input levels, and Sent() hands back what the listener got.
// The tests work on voice 1, so that a handler writing to voice 0 by mistake would be caught.
struct Counting : paramtest::HandlerTest {
  static void SetUpTestSuite() {
    RegisterParameterHandlers();
    RegisterLogicRoutines();
  }
  // A module of 4 voices with `cells` cells, `inputs` audio inputs (levels set through In())
  // and one event output to a listener.
  paramtest::TypedModule& Module(int32_t type, int32_t cells, int32_t inputs = 0) {
    auto& f = Make(type, cells, 4, 1);
    CellCounts counts;
    counts.numIn = inputs;
    counts.numOut = cells;
    counts.numFanOut = 1;
    AllocValueArrays(f.m(), counts, 1);
    // DividerReset needs the owner module to act at all, and SmootherIn takes its ramp time from
    // it.
    f.m()->mpMod = f.mod.get();
    // The arrays are shared by all modules of a test and replaced here, so In() reaches the inputs
    // of the module made last. Finish with one module before making the next. The pointers are
    // taken after the assign, which may move the storage.
    inputArrays.assign(inputs, std::vector<float>(4, 0.0f));
    for (int32_t i = 0; i < inputs; ++i) f.m()->mppIn[i] = inputArrays[i].data();
    AddFanOut(f.m(), 0, &paramtest::Record, Make(1, 1, 4).m());
    return f;
  }
  // The voice defaults to 0, while RunSteps sends to voice 1, so the tests pass 1 here.
  void In(int32_t i, float value, int32_t v = 0) { inputArrays[i][v] = value; }
  // Values sent since the last call.
  std::vector<float> Sent() {
    std::vector<float> out;
    for (const auto& r : Log()) out.push_back(r.value);
    // Clearing the log ties each result to the events since the last call; a value left over would
    // appear in the next step.
    Log().clear();
    return out;
  }
  std::vector<std::vector<float>> inputArrays;
};

using Values = std::vector<float>;

// One event and the values it must send, in order. An empty list means that nothing may be sent.
struct Step {
  int32_t routine;
  float x;
  Values sent;
};

// Doesn't reset the module, so each step builds on the cells left by the one before, also from one
// call to the next.
void RunSteps(Counting& t, paramtest::TypedModule& f, const std::vector<Step>& steps) {
  for (const Step& st : steps) {
    f.Send(st.routine, st.x, 1);
    EXPECT_EQ(t.Sent(), st.sent) << st.routine << " " << st.x;
  }
}

// Any positive value counts as one step, so 0.3 takes the count from 2 to 3 and a 2.0 takes it
// back by one. Zero, NaN and negative values send nothing. Setting 5.5 keeps the fraction, and
// counting goes on from there to 6.5.
TEST_F(Counting, CounterAndAccumulatorSequences) {
  auto& c = Module(401, 1);
  RunSteps(*this, c,
           {{kRoutineCounterUp, 1.0f, {1}},
            {kRoutineCounterUp, 1.0f, {2}},
            {kRoutineCounterUp, 0.3f, {3}},
            {kRoutineCounterDown, 0.0f, {}},
            {kRoutineCounterDown, NAN, {}},
            {kRoutineCounterUp, -1.0f, {}},
            {kRoutineCounterDown, 2.0f, {2}},
            {kRoutineCounterSet, 5.5f, {5.5f}},
            {kRoutineCounterUp, 1.0f, {6.5f}},
            {kRoutineCounterSet, 0.0f, {0.0f}},
            {kRoutineCounterDown, 1.0f, {-1.0f}}});
  EXPECT_EQ(c.Cell(CountingCells::kOutput, 0), 0.0f);  // other voices untouched
  auto& a = Module(400, 1);
  RunSteps(*this, a,
           {{kRoutineStoreAndSend, 1.0f, {1.0f}},
            {kRoutineAccumulate, -0.25f, {0.75f}},
            {kRoutineAccumulate, 0.0f, {0.75f}},
            {kRoutineBraceIn, 3.0f, {3.0f}}});
  // No rounding: a large sum swallows a small step.
  a.Send(kRoutineStoreAndSend, 16777216.0f, 1);
  a.Send(kRoutineAccumulate, 1.0f, 1);
  EXPECT_EQ(a.Cell(CountingCells::kOutput, 1), 16777216.0f);
}

// With N = 3 and width 0.5, the third event passes and the fourth drops the output. The fifth
// brings the count to 2, which is not above the limit of 2, and finds the output already low. The
// sixth positive event passes again; the 0 before it is not counted.
TEST_F(Counting, FrequencyDividerCountsAndWidth) {
  auto& d = Module(404, 2, 2);
  In(DividerCells::kDivisorInput, 3.0f, 1);
  In(DividerCells::kWidthInput, 0.5f, 1);
  RunSteps(*this, d,
           {{kRoutineDividerIn, 1.0f, {}},
            {kRoutineDividerIn, 2.0f, {}},
            {kRoutineDividerIn, 3.0f, {3.0f}},
            {kRoutineDividerIn, 4.0f, {0.0f}},
            {kRoutineDividerIn, 5.0f, {}},
            {kRoutineDividerIn, 0.0f, {}},
            {kRoutineDividerIn, 6.0f, {6.0f}},
            // Reset drops a high output and lets the next positive event pass at once.
            {kRoutineDividerReset, 0.0f, {}},
            {kRoutineDividerReset, 1.0f, {0.0f}},
            {kRoutineDividerReset, 1.0f, {}},
            {kRoutineDividerIn, 7.0f, {7.0f}}});
  // The passing event has replaced the large count left by the reset.
  EXPECT_EQ(d.Cell(DividerCells::kCount, 1), 0.0f);
  // With N = 1 the limit is 0, so every positive event passes with its own value.
  In(DividerCells::kDivisorInput, 1.0f, 1);
  RunSteps(*this, d, {{kRoutineDividerIn, 1.0f, {1.0f}}, {kRoutineDividerIn, 2.0f, {2.0f}}});
  // While the ensemble resends its values the reset is ignored.
  RunSteps(*this, d, {{kRoutineDividerIn, 5.0f, {5.0f}}});
  // The reset is held off between raising and lowering. Output 5 and count 0 afterwards show that
  // neither the drop to 0 nor the large count was written.
  ensemble->RaiseBulkUpdate();
  RunSteps(*this, d, {{kRoutineDividerReset, 1.0f, {}}});
  ensemble->LowerBulkUpdate();
  EXPECT_EQ(d.Cell(DividerCells::kOutput, 1), 5.0f);
  EXPECT_EQ(d.Cell(DividerCells::kCount, 1), 0.0f);
  // Without a module the reset is ignored.
  d.m()->mpMod = nullptr;
  d.Send(kRoutineDividerReset, 1.0f, 1);
  EXPECT_EQ(d.Cell(DividerCells::kCount, 1), 0.0f);
  d.m()->mpMod = d.mod.get();
}

TEST_F(Counting, HoldValueAndIteration) {
  auto& h = Module(420, 2, 1);
  // An arbitrary mark: it must survive an event of 0 and be cleared by a positive one.
  h.Cell(HoldCells::kTimer, 1) = 123.0f;
  RunSteps(*this, h, {{kRoutineHoldTrigger, 0.0f, {}}});
  EXPECT_EQ(h.Cell(HoldCells::kTimer, 1), 123.0f);
  RunSteps(*this, h, {{kRoutineHoldTrigger, 0.7f, {0.7f}}});
  EXPECT_EQ(h.Cell(HoldCells::kTimer, 1), 0.0f);

  auto& v = Module(415, 1, 1);
  In(CountingCells::kValueInput, 0.42f, 1);
  // Events of 0 and 9 give the same result, because the value sent comes from the input.
  RunSteps(*this, v, {{kRoutineValueIn, 0.0f, {0.42f}}, {kRoutineValueIn, 9.0f, {0.42f}}});

  auto& it = Module(413, 1, 2);
  In(CountingCells::kIterationStep, 0.1f, 1);
  In(CountingCells::kIterationCount, 3.7f, 1);
  // The float 0.1 is widened as the handler does it; the decimal 0.1 in long double would be a
  // slightly different number.
  const long double inc = 0.1f;
  RunSteps(*this, it,
           {{kRoutineIteration, 0.0f,
             {0.0f, static_cast<float>(inc), static_cast<float>(2 * inc), static_cast<float>(3 * inc)}}});
  // Below 1 there are no further values, so the event's own value is the only one sent.
  In(CountingCells::kIterationCount, 0.9f, 1);
  RunSteps(*this, it, {{kRoutineIteration, -2.0f, {-2.0f}}});
  // An infinite count ends at the bound.
  In(CountingCells::kIterationCount, INFINITY, 1);
  it.Send(kRoutineIteration, 0.0f, 1);
  // The 1 is the event's own value, which is sent before the bounded loop starts.
  EXPECT_EQ(Sent().size(), static_cast<size_t>(kMaxIterations) + 1);
}

TEST_F(Counting, ClockOscFrequencyAndSync) {
  auto& c = Module(241, 3, 2);
  // 441 * 2 / 44100 gives 0.02, with the same result for -441. 1e6 would give about 45 and is held
  // at 1.
  c.m()->mRateFactor = 2.0f / 44100.0f;
  c.Send(kRoutineClockFreq, 441.0f, 1);
  EXPECT_FLOAT_EQ(c.Cell(ClockOscCells::kIncrement, 1), 0.02f);
  c.Send(kRoutineClockFreq, -441.0f, 1);
  EXPECT_FLOAT_EQ(c.Cell(ClockOscCells::kIncrement, 1), 0.02f);
  c.Send(kRoutineClockFreq, 1e6f, 1);
  EXPECT_EQ(c.Cell(ClockOscCells::kIncrement, 1), 1.0f);
  EXPECT_TRUE(Sent().empty());
  In(ClockOscCells::kAmplitudeInput, 0.8f, 1);
  // A mark that a sync event of 0 must leave in place.
  c.Cell(ClockOscCells::kPhase, 1) = 0.3f;
  RunSteps(*this, c, {{kRoutineClockSync, 0.0f, {}}});
  EXPECT_EQ(c.Cell(ClockOscCells::kPhase, 1), 0.3f);
  RunSteps(*this, c, {{kRoutineClockSync, 1.0f, {0.8f}}});
  EXPECT_EQ(c.Cell(ClockOscCells::kPhase, 1), -1.0f);
  EXPECT_EQ(c.Cell(ClockOscCells::kOutput, 1), 0.8f);
}

// A control parameter whose upper range value the test sets.
struct RangeWords : ICtrlParamWords {
  float to = 1.0f;
  float GetRangeTo(const TCtrlParam*) const override { return to; }
};

// The step is the distance divided by the ticks in the ramp time. From 1 to -1 in 250 ms the
// distance is -2 over 11025 ticks. When the value already equals the target, the step is 0 even
// with a ramp time of 0.
TEST_F(Counting, SmootherTargetAndStepFromTheRampTime) {
  struct Case {
    bool withParam;
    float to;  // ms
    float current, target, step;
  };
  const double perMs = 44100 * 0.001;
  const Case cases[] = {
      {true, 10.0f, 0.2f, 1.0f, static_cast<float>((1.0 - 0.2f) / (10.0 * perMs))},
      {true, 250.0f, 1.0f, -1.0f, static_cast<float>(-2.0 / (250.0 * perMs))},
      {true, 10.0f, 0.5f, 0.5f, 0.0f},
      {false, 0.0f, 0.2f, 1.0f, static_cast<float>((1.0 - 0.2f) / perMs)},  // a new parameter's 1 ms
      {true, 0.0f, 0.2f, 1.0f, 1.0f - 0.2f},  // no ramp time: there at the next tick
      {true, 0.0f, 0.5f, 0.5f, 0.0f},
  };
  RangeWords words;
  SetCtrlParamWords(&words);
  int dummyParam = 0;
  for (const Case& c : cases) {
    auto& sm = Module(452, 3);
    sm.m()->mRateFactor = static_cast<float>(perMs);
    // The parameter is a dummy address that RangeWords does not read. With a null parameter the
    // fake's value must not be used, and the expected step is that of a 1 ms ramp.
    sm.mod->mpCtrlParam = c.withParam ? reinterpret_cast<TCtrlParam*>(&dummyParam) : nullptr;
    words.to = c.to;
    sm.Cell(SmootherCells::kValue, 1) = c.current;
    sm.Send(kRoutineSmootherIn, c.target, 1);
    EXPECT_EQ(sm.Cell(SmootherCells::kTarget, 1), c.target);
    EXPECT_FLOAT_EQ(sm.Cell(SmootherCells::kStep, 1), c.step) << c.to << " " << c.current << " " << c.target;
    // The event sets the target and the step but leaves the current value alone, and nothing is
    // sent.
    EXPECT_EQ(sm.Cell(SmootherCells::kValue, 1), c.current);
    EXPECT_EQ(sm.Cell(SmootherCells::kStep, 0), 0.0f);
    EXPECT_TRUE(Sent().empty());
    // Removes the pointer to the local dummy, since the module lives on after this test body.
    sm.mod->mpCtrlParam = nullptr;
  }
  // The fake is a local object, so it must be taken out before the function returns.
  SetCtrlParamWords(nullptr);
  // Without a module only the target is stored.
  auto& sm = Module(452, 3);
  sm.m()->mpMod = nullptr;
  sm.Send(kRoutineSmootherIn, 0.75f, 1);
  EXPECT_EQ(sm.Cell(SmootherCells::kTarget, 1), 0.75f);
  EXPECT_EQ(sm.Cell(SmootherCells::kStep, 1), 0.0f);
  sm.m()->mpMod = sm.mod.get();
}

}  // namespace
