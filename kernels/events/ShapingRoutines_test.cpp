// Tests of the shaping, filtering, timing and gating handlers over event sequences.
#include "kernels/events/ShapingRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernels/events/LogicRoutines.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/TInstr.h"

using namespace events;
using paramtest::Log;

namespace {

// Drives the event handlers one event at a time and checks what they send and what they leave in
// their cells. A test builds a module with Module, sets its inputs with In, fires a routine by id
// on voice 1, then reads the recorded events back through Sent or One. The inputs, listeners and
// log are shared fixture state that Module replaces, so a test finishes with one module before it
// builds the next. Reading the log also empties it, so unread events would show up in the next
// check.
struct Shaping : paramtest::HandlerTest {
  // Runs once, before the first test of the suite, because the tests reach the handlers through
  // their routine ids.
  static void SetUpTestSuite() {
    RegisterParameterHandlers();
    RegisterLogicRoutines();
  }
  // A module of 4 voices with `cells` cells, `inputs` audio inputs and `ports` event outputs,
  // listener k on port k.
  paramtest::TypedModule& Module(int32_t type, int32_t cells, int32_t inputs, int32_t ports = 1) {
    // The reference f and the stored listener pointers are used after further Make calls, so Make
    // must hand out objects that stay in place.
    auto& f = Make(type, cells, 4, ports);
    CellCounts counts;
    counts.numIn = inputs;
    counts.numOut = cells;
    counts.numFanOut = ports;
    AllocValueArrays(f.m(), counts, 1);
    // Randomize finds its instrument and RebuildWithValue its ensemble through mpMod.
    f.m()->mpMod = f.mod.get();
    // The module reads these buffers through raw pointers, so reassigning them ends the use of an
    // earlier module's inputs.
    inputArrays.assign(inputs, std::vector<float>(4, 0.0f));
    for (int32_t i = 0; i < inputs; ++i) f.m()->mppIn[i] = inputArrays[i].data();
    listeners.clear();
    for (int32_t k = 0; k < ports; ++k) {
      listeners.push_back(&Make(1, 1, 4));
      AddFanOut(f.m(), k, &paramtest::Record, listeners.back()->m());
    }
    return f;
  }
  // Sets voice 1 alone; the other three voices keep 0.
  void In(int32_t i, float value) { inputArrays[i][1] = value; }
  // (port, value) of every event since the last call.
  std::vector<std::pair<int32_t, float>> Sent() {
    std::vector<std::pair<int32_t, float>> out;
    for (const auto& r : Log()) {
      // A record is matched to its port by the listener's memory; -1 stays when it came from no
      // current listener.
      int32_t port = -1;
      for (size_t k = 0; k < listeners.size(); ++k)
        if (listeners[k]->m() == r.mem) port = static_cast<int32_t>(k);
      EXPECT_EQ(r.voice, 1);
      out.push_back({port, r.value});
    }
    Log().clear();
    return out;
  }
  float One() {
    auto s = Sent();
    EXPECT_EQ(s.size(), 1u);
    // NAN avoids reading an empty list and makes a following equality check fail too.
    return s.empty() ? NAN : s[0].second;
  }
  std::vector<std::vector<float>> inputArrays;
  std::vector<paramtest::TypedModule*> listeners;
};

using Sends = std::vector<std::pair<int32_t, float>>;

TEST_F(Shaping, ControlShapersInterpolateAndExtrapolate) {
  auto& s1 = Module(405, 1, 3);
  In(0, 0.0f);
  In(1, 1.0f);
  In(2, 0.0f);
  // With levels 0, 1, 0 the value 1.5 extends the second segment: 1 + (0 - 1) * 2 * (1.5 - 0.5) =
  // -1.
  const std::pair<float, float> c1[] = {{0.25f, 0.5f}, {0.5f, 1.0f}, {0.75f, 0.5f}, {1.5f, -1.0f}, {-0.5f, -1.0f}};
  for (auto [x, y] : c1) {
    s1.Send(kRoutineShaper3, x, 1);
    EXPECT_FLOAT_EQ(One(), y) << x;
  }
  s1.Send(kRoutineShaper3, NAN, 1);
  EXPECT_TRUE(std::isnan(One()));

  auto& s3 = Module(407, 1, 5);
  for (int32_t i = 0; i < 5; ++i) In(i, static_cast<float>(i * i));  // 0, 1, 4, 9, 16
  // 0.625 lies in segment 2, which starts at 0.5: 4 + (9 - 4) * 4 * 0.125 = 6.5. 1.25 extends the
  // last one: 9 + 7 * 4 * 0.5 = 23.
  const std::pair<float, float> c3[] = {{0.5f, 4.0f}, {0.625f, 6.5f}, {0.25f, 1.0f}, {1.0f, 16.0f}, {1.25f, 23.0f}};
  for (auto [x, y] : c3) {
    s3.Send(kRoutineShaper5, x, 1);
    EXPECT_FLOAT_EQ(One(), y) << x;
  }

  auto& s2 = Module(406, 1, 4);
  In(0, 0.0f);
  In(1, 3.0f);
  In(2, 3.0f);
  In(3, 0.0f);
  s2.Send(kRoutineShaper4, 0.5f, 1);
  EXPECT_FLOAT_EQ(One(), 3.0f);
  // 0.3333333 lies above the boundary 0.333333: the flat middle segment.
  s2.Send(kRoutineShaper4, 0.3333333f, 1);
  EXPECT_FLOAT_EQ(One(), 3.0f);
  s2.Send(kRoutineShaper4, 1.0f, 1);
  // The last segment starts at 0.666666 rather than two thirds, so the end level is missed by
  // about 6e-6 and needs a tolerance.
  EXPECT_NEAR(One(), 0.0f, 1e-5f);
}

TEST_F(Shaping, QuantizeAndSeparator) {
  auto& q = Module(134, 2, 2, 2);
  In(1, 0.25f);
  struct Case {
    float x, out, err;
  };
  // Step 0.25, offset 0: 0.375 / 0.25 = 1.5 is a half and rounds away from zero to 2 steps, giving
  // 0.5. The error is output minus input, here 0.125.
  const Case cases[] = {{0.3f, 0.25f, -0.05f}, {0.375f, 0.5f, 0.125f}, {-0.375f, -0.5f, -0.125f}, {-0.1f, 0.0f, 0.1f}};
  for (const Case& c : cases) {
    q.Send(kRoutineQuantize, c.x, 1);
    auto s = Sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, 0);
    EXPECT_FLOAT_EQ(s[0].second, c.out) << c.x;
    EXPECT_EQ(s[1].first, 1);
    EXPECT_NEAR(s[1].second, c.err, 1e-6f) << c.x;
  }
  // The grid now starts at 0.1: (0.3 - 0.1) / 0.25 = 0.8 rounds to 1 step, giving 0.35.
  In(0, 0.1f);
  q.Send(kRoutineQuantize, 0.3f, 1);
  EXPECT_FLOAT_EQ(Sent()[0].second, 0.35f);
  // A step of 0 skips the division: the value passes unchanged with error 0.
  In(1, 0.0f);
  q.Send(kRoutineQuantize, 0.3f, 1);
  EXPECT_EQ(Sent(), (Sends{{0, 0.3f}, {1, 0.0f}}));

  auto& sep = Module(414, 2, 1, 2);
  In(0, 0.5f);
  // The comparison is strict, so a value equal to the threshold goes to the low output.
  sep.Send(kRoutineSeparator, 0.5f, 1);
  EXPECT_EQ(Sent(), (Sends{{0, 0.5f}}));
  sep.Send(kRoutineSeparator, 0.5001f, 1);
  EXPECT_EQ(Sent(), (Sends{{1, 0.5001f}}));
  EXPECT_EQ(sep.Cell(kernels::EventShaperCells::kLow, 1), 0.5f);
  // NaN is not greater than the threshold and takes the low side as well.
  sep.Send(kRoutineSeparator, NAN, 1);
  EXPECT_EQ(Sent()[0].first, 0);
}

TEST_F(Shaping, RandomizeDrawsFromTheInstrument) {
  auto instr = std::make_unique<TInstr>(nullptr, nullptr);
  auto twin = std::make_unique<TInstr>(nullptr, nullptr);  // the same sequence, drawn directly
  auto& r = Module(402, 1, 1);
  r.mod->mpInstr = instr.get();
  // Range 0: the value passes unchanged but the generator moves.
  r.Send(kRoutineRandomize, 0.25f, 1);
  EXPECT_EQ(One(), 0.25f);
  twin->NextRandom();
  // The second draw from the start state 0xAFAA5505.
  uint32_t st = 0xAFAA5505u;
  // Two steps, since the range 0 event already used one. Each shifts right and feeds the XOR of
  // bits 0, 5 and 13 into bit 31.
  st = (st >> 1) | ((((st >> 5) ^ st ^ (st >> 13)) & 1u) << 31);
  st = (st >> 1) | ((((st >> 5) ^ st ^ (st >> 13)) & 1u) << 31);
  In(0, 2.0f);
  r.Send(kRoutineRandomize, 1.0f, 1);
  const float d = static_cast<float>(st & 0xFFFFu) * 3.0518e-05f - 1.0f;
  EXPECT_EQ(One(), 1.0f + 2.0f * d);
  // Each event took exactly one step of the instrument's generator.
  twin->NextRandom();
  EXPECT_EQ(instr->NextRandom(), twin->NextRandom());
  // Without an instrument nothing is drawn or sent.
  r.mod->mpInstr = nullptr;
  r.Send(kRoutineRandomize, 1.0f, 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Shaping, TimerMeasuresTicksBetweenPositiveEvents) {
  auto& t = Module(419, 3, 0, 2);
  // Milliseconds per tick at 44100 ticks a second: 22050 ticks give 500 ms, hence 2 Hz.
  t.m()->mRateFactor = 1000.0f / 44100.0f;
  t.SetInt(kernels::EventShaperCells::kTicks, 22050, 1);
  t.Send(kRoutineTimer, 0.0f, 1);
  t.Send(kRoutineTimer, -1.0f, 1);
  EXPECT_TRUE(Sent().empty());
  // Events that are not positive leave the count untouched; a positive one reports it and resets
  // it to 0.
  EXPECT_EQ(t.Int(kernels::EventShaperCells::kTicks, 1), 22050);
  t.Send(kRoutineTimer, 1.0f, 1);
  auto s = Sent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FLOAT_EQ(s[0].second, 500.0f);
  EXPECT_FLOAT_EQ(s[1].second, 2.0f);
  EXPECT_EQ(t.Int(kernels::EventShaperCells::kTicks, 1), 0);
  // Right after a restart the time is 0: the frequency is neither written nor sent.
  t.Send(kRoutineTimer, 1.0f, 1);
  EXPECT_EQ(Sent(), (Sends{{0, 0.0f}}));
  EXPECT_FLOAT_EQ(t.Cell(kernels::EventShaperCells::kFrequency, 1), 2.0f);
  // The count is unsigned.
  t.SetInt(kernels::EventShaperCells::kTicks, -1, 1);
  t.Send(kRoutineTimer, 1.0f, 1);
  EXPECT_FLOAT_EQ(Sent()[0].second, 4294967295.0f * (1000.0f / 44100.0f));
}

TEST_F(Shaping, StepFilterTolerances) {
  auto& f = Module(418, 2, 0);
  struct Step {
    int32_t routine;
    float x;
    bool passes;
  };
  // Order matters, as each passed value becomes the new reference. The tolerance -0.1 is stored as
  // 0.1, so after 1.2 passes, 1.1 sits on the band's edge and is held while 1.05 passes. NaN is
  // held at tolerance 0 but passes at a nonzero one.
  const Step steps[] = {
      {kRoutineStepFilterIn, 0.0f, false},  // equal to the start value 0
      {kRoutineStepFilterIn, 1.0f, true},   {kRoutineStepFilterIn, 1.0f, false},
      {kRoutineStepFilterIn, NAN, false},   {kRoutineStepFilterTolerance, -0.1f, false},
      {kRoutineStepFilterIn, 1.05f, false}, {kRoutineStepFilterIn, 1.09f, false},
      {kRoutineStepFilterIn, 1.2f, true},   {kRoutineStepFilterIn, 1.1f, false},
      {kRoutineStepFilterIn, 1.05f, true},  {kRoutineStepFilterIn, NAN, true},
  };
  for (const Step& st : steps) {
    f.Send(st.routine, st.x, 1);
    auto s = Sent();
    EXPECT_EQ(s.size(), st.passes ? 1u : 0u) << st.x;
  }
  EXPECT_FLOAT_EQ(f.Cell(kernels::EventShaperCells::kTolerance, 1), 0.1f);
}

TEST_F(Shaping, GatedRoutedAndRebuildRoutines) {
  auto& g = Module(1, 1, 1);
  // The control input is still 0, which counts as closed; so does NaN below.
  g.Send(kRoutineGateOpen, 3.0f, 1);
  g.Send(kRoutineGateClosed, 4.0f, 1);
  EXPECT_EQ(Sent(), (Sends{{0, 4.0f}}));
  In(0, NAN);
  g.Send(kRoutineGateClosed, 5.0f, 1);
  In(0, 0.5f);
  g.Send(kRoutineGateOpen, 6.0f, 1);
  g.Send(kRoutineGateClosed, 7.0f, 1);
  EXPECT_EQ(Sent(), (Sends{{0, 5.0f}, {0, 6.0f}}));

  auto& r = Module(1, kRouteOutputs, 1, kRouteOutputs);
  // The control is truncated, not rounded (2.9 selects 2), values from 15 up select the last
  // output, and NaN or anything below 1 selects output 0.
  const std::pair<float, int32_t> cases[] = {{2.9f, 2}, {0.5f, 0}, {40.0f, 15}, {NAN, 0}, {-3.0f, 0}, {14.99f, 14}};
  for (auto [c, k] : cases) {
    In(0, c);
    r.Send(kRoutineRouteToOutput, 0.75f, 1);
    EXPECT_EQ(Sent(), (Sends{{k, 0.75f}})) << c;
    EXPECT_EQ(r.Cell(kernels::EventShaperCells::RouteOutput(k), 1), 0.75f);
  }
  // A memory without the chosen slot sends nothing.
  auto& small = Module(1, 2, 1, 2);
  In(0, 5.0f);
  small.Send(kRoutineRouteToOutput, 1.0f, 1);
  EXPECT_TRUE(Sent().empty());

  auto& b = Module(1, 1, 0);
  b.Send(kRoutineRebuildWithValue, 3.0f);  // nothing linked: nothing happens
  EXPECT_EQ(ensemble->GetRebuildRequest(), 0);
  int32_t field = 0;
  b.m()->mpAssoc = &field;
  // The value is truncated toward zero, and the voice number plays no part.
  b.Send(kRoutineRebuildWithValue, -2.7f, 3);
  EXPECT_EQ(field, -2);
  EXPECT_NE(ensemble->GetRebuildRequest(), 0);
  // Out-of-range values are clamped before the cast, which would otherwise be undefined.
  b.Send(kRoutineRebuildWithValue, 1e20f);
  EXPECT_EQ(field, INT32_MAX);
  b.Send(kRoutineRebuildWithValue, NAN);
  EXPECT_EQ(field, 0);
  EXPECT_TRUE(Sent().empty());
  // field is a local variable, so the link is dropped before it goes out of scope.
  b.m()->mpAssoc = nullptr;
}

}  // namespace
