// Tests of the handlers that move events between voices.
#include "kernels/events/VoiceRoutingRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "engine/FanOut.h"
#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using kernels::SpreadCells;
using kernels::VoiceRoutingCells;
using paramtest::Log;

namespace {

// (destination index, voice, value) of a received event.
using Got = std::tuple<int32_t, int32_t, float>;
using Gots = std::vector<Got>;

struct VoiceRouting : paramtest::HandlerTest {
  static void SetUpTestSuite() { RegisterEventHandlers(); }
  // A module of `voices` voices with `cells` cells, the monophonic "V" input and one output
  // wired to listeners of the given voice counts.
  paramtest::TypedModule& Module(int32_t type, int32_t cells, int32_t voices, std::vector<int32_t> listenerVoices) {
    auto& f = Make(type, cells, voices, 1);
    CellCounts counts;
    counts.numIn = 1;
    counts.numOut = cells;
    counts.numFanOut = 1;
    AllocValueArrays(f.m(), counts, 1);
    f.m()->mpMod = f.mod.get();
    f.m()->mppIn[0] = &chosen;
    listeners.clear();
    for (int32_t n : listenerVoices) {
      listeners.push_back(&Make(1, 1, n));
      AddFanOut(f.m(), 0, &paramtest::Record, listeners.back()->m());
    }
    return f;
  }
  Gots Received() {
    Gots out;
    for (const auto& r : Log()) {
      int32_t k = 0;
      while (k < static_cast<int32_t>(listeners.size()) && listeners[k]->m() != r.mem) ++k;
      out.push_back({k, r.voice, r.value});
    }
    Log().clear();
    return out;
  }
  float chosen = 0.0f;  // the "V" input, read at voice 0
  std::vector<paramtest::TypedModule*> listeners;
};

TEST_F(VoiceRouting, MergeSendsEveryVoiceToEveryDestinationVoice) {
  auto& m = Module(443, 1, 4, {2, 1});
  m.Send(kRoutineVoiceMerge, 0.5f, 2);
  EXPECT_EQ(Received(), (Gots{{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}}));
  EXPECT_EQ(m.Cell(VoiceRoutingCells::kOutput, 0), 0.5f);
  m.Send(kRoutineVoiceMerge, -2.0f, 3);
  EXPECT_EQ(Received().size(), 3u);
  EXPECT_EQ(m.Cell(VoiceRoutingCells::kOutput, 0), -2.0f);
  EXPECT_EQ(m.Cell(VoiceRoutingCells::kOutput, 3), 0.0f);
  // The value passes as its bits.
  const uint32_t payload = 0x7FC01234u;
  GetPerVoiceEventRoutine(kRoutineVoiceMerge)(m.m(), 1, payload);
  EXPECT_EQ(std::bit_cast<uint32_t>(m.Cell(VoiceRoutingCells::kOutput, 0)), payload);
  EXPECT_EQ(std::bit_cast<uint32_t>(Log()[0].value), payload);
}

TEST_F(VoiceRouting, FromVoicePassesOnlyTheChosenVoice) {
  struct Case {
    float v;
    int32_t passing;  // -1: none
  };
  const Case cases[] = {{2.0f, 1}, {2.9f, 1}, {1.0f, 0}, {4.0f, 3}, {5.0f, -1}, {0.0f, -1},
                        {0.5f, -1}, {-1.0f, -1}, {NAN, -1}, {INFINITY, -1}, {3e9f, -1}};
  for (const Case& c : cases) {
    auto& f = Module(451, 1, 4, {2});
    chosen = c.v;
    for (int32_t v = 0; v < 4; ++v) f.Send(kRoutineFromVoice, 10.0f + v, v);
    Gots expected;
    if (c.passing >= 0) expected = {{0, 0, 10.0f + c.passing}, {0, 1, 10.0f + c.passing}};
    EXPECT_EQ(Received(), expected) << c.v;
    EXPECT_EQ(f.Cell(VoiceRoutingCells::kOutput, 0), c.passing >= 0 ? 10.0f + c.passing : 0.0f) << c.v;
  }
}

TEST_F(VoiceRouting, ToVoiceSendsToOneVoiceOfEachDestination) {
  struct Case {
    float v;
    Gots sent;
    int32_t stored;  // voice of the module's own slot that takes the value, -1 none
  };
  // Destinations of 1, 4 and 8 voices; the module has 4.
  const Case cases[] = {
      {2.0f, {{1, 1, 0.7f}, {2, 1, 0.7f}}, 1},
      {1.5f, {{0, 0, 0.7f}, {1, 0, 0.7f}, {2, 0, 0.7f}}, 0},
      {6.0f, {{2, 5, 0.7f}}, -1},  // beyond the module's voices: only larger destinations
      {9.0f, {}, -1},
      {0.0f, {}, -1},
      {0.9f, {}, -1},
      {-3.0f, {}, -1},
      {NAN, {}, -1},
      {INFINITY, {}, -1},
  };
  for (const Case& c : cases) {
    auto& t = Module(450, 1, 4, {1, 4, 8});
    chosen = c.v;
    t.Send(kRoutineToVoice, 0.7f, 3);  // the voice of the call is not used
    EXPECT_EQ(Received(), c.sent) << c.v;
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(t.Cell(VoiceRoutingCells::kOutput, v), v == c.stored ? 0.7f : 0.0f) << c.v << " " << v;
  }
  // A one-voice source calls once for every voice of the module: each call sends again.
  auto& t = Module(450, 1, 4, {4});
  chosen = 3.0f;
  for (int32_t v = 0; v < 4; ++v) t.Send(kRoutineToVoice, 0.25f, v);
  EXPECT_EQ(Received(), (Gots(4, Got{0, 2, 0.25f})));
}

TEST_F(VoiceRouting, ToVoiceCallsDirectlyButACycleEnds) {
  auto& t = Module(450, 1, 4, {4});
  chosen = 1.0f;
  // The destination is muted: direct calls do not ask.
  listeners[0]->mod->SetEngineMuted(true);
  t.Send(kRoutineToVoice, 1.0f, 0);
  EXPECT_EQ(Received().size(), 1u);
  // Wired to itself: the chain is cut at the depth bound and reported.
  AddFanOut(t.m(), 0, GetPerVoiceEventRoutine(kRoutineToVoice), t.m());
  t.Send(kRoutineToVoice, 1.0f, 0);
  EXPECT_EQ(Received().size(), static_cast<size_t>(kMaxEventDepth));
  EXPECT_NE(ensemble->GetEventLoopModule(), nullptr);
  EXPECT_EQ(tEventDepth, 0);
}

TEST_F(VoiceRouting, SpreadGivesEachUnisonVoiceItsOffset) {
  auto& s = Module(463, 3, 8, {8, 2});
  for (int32_t j = 0; j < 8; ++j) s.Cell(SpreadCells::kUnisonIndex, j) = static_cast<float>(j);  // the rebuild's unison indices
  s.Send(kRoutineSpread, 0.1f, 5);
  const float x = 0.1f;
  Gots expected;
  const float offsets[] = {0.0f, x, -x, 2 * x, -2 * x, 3 * x, -3 * x, 4 * x};
  for (int32_t j = 0; j < 8; ++j) expected.push_back({0, j, offsets[j]});
  expected.push_back({1, 0, 0.0f});
  expected.push_back({1, 1, x});
  EXPECT_EQ(Received(), expected);
  for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(s.Cell(SpreadCells::kOffset, j), offsets[j]);
  EXPECT_EQ(s.Cell(SpreadCells::kAmount, 0), x);
  EXPECT_EQ(s.Cell(SpreadCells::kAmount, 1), 0.0f);

  // A destination with more voices than the module gets only the module's voices.
  auto& small = Module(463, 3, 2, {8});
  small.Cell(SpreadCells::kUnisonIndex, 1) = 1.0f;
  small.Send(kRoutineSpread, 0.5f, 0);
  EXPECT_EQ(Received(), (Gots{{0, 0, 0.0f}, {0, 1, 0.5f}}));
  // A one-voice Spread holds index 0: its one offset is 0.
  auto& one = Module(463, 3, 1, {4});
  one.Send(kRoutineSpread, 0.5f, 0);
  EXPECT_EQ(Received(), (Gots{{0, 0, 0.0f}}));
  EXPECT_EQ(one.Cell(SpreadCells::kAmount), 0.5f);
}

}  // namespace
