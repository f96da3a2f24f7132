// Tests of the logic, comparison and voice-select handlers: sequences of events and what is sent.
#include "kernels/events/LogicRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EventRoutines.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using paramtest::Log;

namespace {

struct Logic : paramtest::HandlerTest {
  static void SetUpTestSuite() {
    RegisterParameterHandlers();
    RegisterLogicRoutines();
  }
  // A module with `ports` event outputs, listener k on port k.
  paramtest::TypedModule& Wired(int32_t type, int32_t cells, int32_t ports, int32_t voices = 4,
                                int32_t listenerVoices = 4) {
    auto& f = Make(type, cells, voices, ports);
    for (int32_t k = 0; k < ports; ++k) {
      listeners.push_back(&Make(1, 1, listenerVoices));
      AddFanOut(f.m(), k, &paramtest::Record, listeners.back()->m());
    }
    return f;
  }
  int32_t PortOf(size_t i) const {
    for (size_t k = 0; k < listeners.size(); ++k)
      if (listeners[k]->m() == Log()[i].mem) return static_cast<int32_t>(k);
    return -1;
  }
  // (port, value) of every logged event since the last call.
  std::vector<std::pair<int32_t, float>> Sent() {
    std::vector<std::pair<int32_t, float>> out;
    for (size_t i = 0; i < Log().size(); ++i) out.push_back({PortOf(i), Log()[i].value});
    Log().clear();
    return out;
  }
  std::vector<paramtest::TypedModule*> listeners;
};

using Sends = std::vector<std::pair<int32_t, float>>;

struct Step {
  int32_t routine;
  float x;
  float out, notOut;
};

TEST_F(Logic, TwoInputGatesOverSequences) {
  const float nan = NAN;
  struct Seq {
    std::vector<Step> steps;
  };
  const Seq seqs[] = {
      {{{kRoutineAndA, 1.0f, 0, 1}, {kRoutineAndB, 1.0f, 1, 0}, {kRoutineAndA, 0.5f, 1, 0}, {kRoutineAndB, 0.0f, 0, 1}}},
      {{{kRoutineOrA, nan, 0, 1}, {kRoutineOrB, -1.0f, 0, 1}, {kRoutineOrB, 0.1f, 1, 0}, {kRoutineOrA, 2.0f, 1, 0}}},
      {{{kRoutineExorA, 1.0f, 1, 0}, {kRoutineExorB, 0.0f, 1, 0}, {kRoutineExorB, 1.0f, 0, 1}, {kRoutineExorA, 0.0f, 1, 0}}},
  };
  for (const Seq& seq : seqs) {
    listeners.clear();
    auto& g = Wired(408, 4, 2);
    for (const Step& st : seq.steps) {
      g.Send(st.routine, st.x, 2);
      EXPECT_EQ(Sent(), (Sends{{0, st.out}, {1, st.notOut}})) << st.routine << " " << st.x;
      EXPECT_EQ(Log().size(), 0u);
    }
    // The input states are integers, not 1.0; other voices stay untouched.
    EXPECT_TRUE(g.Int(kernels::LogicCells::kStateA, 2) == 0 || g.Int(kernels::LogicCells::kStateA, 2) == 1);
    EXPECT_EQ(g.Cell(kernels::LogicCells::kOutput, 1), 0.0f);
  }
}

TEST_F(Logic, TwoInputGatesSendSlotsAsReadAtEachCall) {
  auto& g = Make(408, 4, 4, 1);
  auto& listener = Make(1, 1, 4);
  // A destination of output 0 that overwrites the module's output slot, then a recorder.
  static paramtest::TypedModule* target;
  target = &g;
  AddFanOut(
      g.m(), 0, [](TModulMem*, int32_t v, uint32_t) { target->Cell(kernels::LogicCells::kOutput, v) = 7.0f; },
      listener.m());
  AddFanOut(g.m(), 0, &paramtest::Record, listener.m());
  g.Send(kRoutineAndA, 1.0f);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].value, 7.0f);
}

TEST_F(Logic, OneVoiceMemorySendsToEveryVoiceOfEachDestination) {
  auto& g = Make(409, 4, 1, 1);
  auto& listener = Make(1, 1, 3);
  AddFanOut(g.m(), 0, &paramtest::Record, listener.m());
  g.Send(kRoutineOrA, 1.0f);
  ASSERT_EQ(Log().size(), 3u);
  for (int32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(Log()[v].voice, v);
    EXPECT_EQ(Log()[v].value, 1.0f);
  }
  EXPECT_EQ(g.Int(kernels::LogicCells::kStateA), 1);
}

TEST_F(Logic, StartUpRegistrationEntersEveryFamily) {
  RegisterEventHandlers();
  for (int32_t id : {kRoutineAndA, kRoutineSelectMinGate, 105, 362, 100, 338, 84, 166, 224, 345, 104, 95, 122, 125,
                     146, 147, 149, 151, 152, 207, 225, 346}) {
    EXPECT_NE(GetPerVoiceEventRoutine(id), &DoNothing) << id;
    EXPECT_NE(GetSingleVoiceEventRoutine(id), &DoNothing) << id;
  }
}

TEST_F(Logic, NotOfTruthValues) {
  auto& n = Wired(411, 2, 2);
  const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {-1.0f, 1.0f}, {NAN, 1.0f}, {0.001f, 0.0f}};
  for (auto [x, out] : cases) {
    n.Send(kRoutineNot, x, 1);
    EXPECT_EQ(Sent(), (Sends{{0, out}, {1, 1.0f - out}})) << x;
    EXPECT_EQ(n.Cell(kernels::LogicCells::kOutput, 1), out);
  }
}

TEST_F(Logic, CompareAndCompareEqualClasses) {
  auto& c = Wired(124, 4, 2);
  c.Send(kRoutineCompareA, 2.0f);
  EXPECT_EQ(Sent(), (Sends{{0, 1.0f}, {1, 0.0f}}));
  c.Send(kRoutineCompareB, 2.0f);
  EXPECT_EQ(Sent(), (Sends{{0, 0.0f}, {1, 1.0f}}));
  c.Send(kRoutineCompareA, NAN);
  EXPECT_EQ(Sent(), (Sends{{0, 0.0f}, {1, 1.0f}}));

  listeners.clear();
  auto& e = Wired(125, 6, 4);
  struct Case {
    int32_t routine;
    float x;
    float gt, lt, eq, ne;
  };
  const Case cases[] = {
      {kRoutineCompareEqualB, 2.0f, 0, 1, 0, 1},  // A = 0 < 2
      {kRoutineCompareEqualA, 2.0f, 0, 0, 1, 0},
      {kRoutineCompareEqualA, 1.0f, 0, 1, 0, 1},
      {kRoutineCompareEqualA, 3.0f, 1, 0, 0, 1},
      {kRoutineCompareEqualA, NAN, 1, 0, 0, 1},   // unordered from A: greater
      {kRoutineCompareEqualB, 5.0f, 0, 1, 0, 1},  // unordered from B: less
  };
  for (const Case& k : cases) {
    e.Send(k.routine, k.x, 3);
    EXPECT_EQ(Sent(), (Sends{{0, k.gt}, {1, k.lt}, {2, k.eq}, {3, k.ne}})) << k.x;
  }
}

struct Select : Logic {
  // Select module of 4 voices wired to one listener of 2 voices.
  paramtest::TypedModule& Sel() { return Wired(444, 3, 1, 4, 2); }
  // Values sent (each listener voice receives it once; returns the value or NAN when none).
  float Output() {
    if (Log().empty()) return NAN;
    EXPECT_EQ(Log().size(), 2u);
    const float v = Log()[0].value;
    EXPECT_EQ(Log()[1].value, v);
    EXPECT_EQ(Log()[0].voice, 0);
    EXPECT_EQ(Log()[1].voice, 1);
    Log().clear();
    return v;
  }
};

TEST_F(Select, MaxInAndGateSequence) {
  auto& s = Sel();
  // No gate open: every value passes.
  s.Send(kRoutineSelectMaxIn, 5.0f, 0);
  EXPECT_EQ(Output(), 5.0f);
  s.Send(kRoutineSelectMaxIn, -3.0f, 0);
  EXPECT_EQ(Output(), -3.0f);
  s.Send(kRoutineSelectMaxIn, 5.0f, 0);
  EXPECT_EQ(Output(), 5.0f);
  s.Send(kRoutineSelectMaxIn, 3.0f, 1);
  EXPECT_EQ(Output(), 3.0f);
  // Voice 0 opens with the largest value: sent; voice 1 opens below it: not sent.
  s.Send(kRoutineSelectMaxGate, 1.0f, 0);
  EXPECT_EQ(Output(), 5.0f);
  s.Send(kRoutineSelectMaxGate, 1.0f, 1);
  EXPECT_TRUE(std::isnan(Output()));
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kGate, 1), 1.0f);
  // Re-opening an open gate compares with itself: nothing.
  s.Send(kRoutineSelectMaxGate, 1.0f, 0);
  EXPECT_TRUE(std::isnan(Output()));
  s.Send(kRoutineSelectMaxIn, 4.0f, 1);
  EXPECT_TRUE(std::isnan(Output()));
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kValue, 1), 4.0f);
  s.Send(kRoutineSelectMaxIn, 6.0f, 1);
  EXPECT_EQ(Output(), 6.0f);
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kOutput, 0), 6.0f);
  s.Send(kRoutineSelectMaxIn, 3.0f, 1);
  EXPECT_TRUE(std::isnan(Output()));  // voice 0's 5 holds
  // Voice 0 falls to 2: stored, not sent (its own old 5 still counted).
  s.Send(kRoutineSelectMaxIn, 2.0f, 0);
  EXPECT_TRUE(std::isnan(Output()));
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kOutput, 0), 6.0f);
  // Voice 2 opens above all: sent.
  s.Send(kRoutineSelectMaxIn, 9.0f, 2);
  EXPECT_EQ(Output(), 9.0f);
  s.Send(kRoutineSelectMaxGate, 1.0f, 2);
  EXPECT_EQ(Output(), 9.0f);  // opens above every open value
  // Closing the maximum sends the largest remaining open value; closing the last sends nothing.
  s.Send(kRoutineSelectMaxGate, 0.0f, 2);
  EXPECT_EQ(Output(), 3.0f);
  s.Send(kRoutineSelectMaxGate, NAN, 1);
  EXPECT_EQ(Output(), 2.0f);
  s.Send(kRoutineSelectMaxGate, 0.0f, 0);
  EXPECT_TRUE(std::isnan(Output()));
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kOutput, 0), 2.0f);
}

TEST_F(Select, MinMirrorsMax) {
  auto& s = Wired(445, 3, 1, 4, 2);
  s.Send(kRoutineSelectMinIn, 5.0f, 0);
  EXPECT_EQ(Output(), 5.0f);
  s.Send(kRoutineSelectMinIn, 3.0f, 1);
  EXPECT_EQ(Output(), 3.0f);
  s.Send(kRoutineSelectMinGate, 1.0f, 1);
  EXPECT_EQ(Output(), 3.0f);
  s.Send(kRoutineSelectMinGate, 1.0f, 0);
  EXPECT_TRUE(std::isnan(Output()));
  s.Send(kRoutineSelectMinIn, 4.0f, 0);
  EXPECT_TRUE(std::isnan(Output()));
  s.Send(kRoutineSelectMinIn, 1.0f, 0);
  EXPECT_EQ(Output(), 1.0f);
  s.Send(kRoutineSelectMinGate, 0.0f, 0);
  EXPECT_EQ(Output(), 3.0f);
  s.Send(kRoutineSelectMinGate, 0.0f, 1);
  EXPECT_TRUE(std::isnan(Output()));
}

TEST_F(Select, GatesDuringAResendAreIgnored) {
  auto& s = Sel();
  s.Send(kRoutineSelectMaxIn, 5.0f, 0);
  Log().clear();
  ensemble->RaiseBulkUpdate();
  s.Send(kRoutineSelectMaxGate, 1.0f, 0);
  ensemble->LowerBulkUpdate();
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kGate, 0), 0.0f);
  EXPECT_TRUE(std::isnan(Output()));
  s.Send(kRoutineSelectMaxGate, 1.0f, 0);  // afterwards the gate opens again
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kGate, 0), 1.0f);
  EXPECT_EQ(Output(), 5.0f);
  ensemble->RaiseBulkUpdate();
  s.Send(kRoutineSelectMaxGate, 0.0f, 0);  // nor does a resend close it
  ensemble->LowerBulkUpdate();
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kGate, 0), 1.0f);
}

TEST_F(Select, GateWithoutModuleIsIgnored) {
  auto& s = Sel();
  s.mem->mpMod = nullptr;
  s.Send(kRoutineSelectMaxGate, 1.0f, 0);
  EXPECT_EQ(s.Cell(kernels::VoiceSelectCells::kGate, 0), 0.0f);
  s.mem->mpMod = s.mod.get();
}

}  // namespace
