// Tests of the ramp-envelope handlers: gate ramps and their state events, rates, level spacing.
#include "kernels/events/RampHandlers.h"

#include <gtest/gtest.h>

#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using paramtest::Log;

namespace {

using RampEnvelopes = paramtest::HandlerTest;
using R = kernels::RampEnvelopeCells;

// Everything happens on voice 1 of four, so a handler that ignored its voice argument would leave
// the checked cells unchanged.
TEST_F(RampEnvelopes, GateStartsTheFirstRampAndTheReleaseAndReportsThem) {
  auto& env = Make(277, 12, 4, 1);
  auto& listener = Make(1, 1, 4);
  AddFanOut(env.m(), 0, &paramtest::Record, listener.m());
  env.Cell(R::Level(1), 1) = 1.0f;
  env.Cell(R::Rate(1), 1) = 0.01f;
  env.Cell(R::kReleaseRate, 1) = 0.02f;
  env.Cell(R::kOutput, 1) = 0.2f;
  env.Send(kRoutineRampEnvGate, 0.8f, 1);
  EXPECT_EQ(env.Cell(R::kPeak, 1), 0.8f);
  EXPECT_EQ(env.Cell(R::kTarget, 1), 0.8f);
  // The distance to the target times the rate: (0.8 * 1.0 - 0.2) * 0.01 = 0.006 per sample.
  EXPECT_FLOAT_EQ(env.Cell(R::kIncrement, 1), 0.6f * 0.01f);
  EXPECT_EQ(env.Cell(R::kState, 1), 1.0f);
  // The release starts from the output present at the gate, so the cell is moved first: -0.5 *
  // 0.02 = -0.01 per sample.
  env.Cell(R::kOutput, 1) = 0.5f;
  env.Send(kRoutineRampEnvGate, 0.0f, 1);
  EXPECT_EQ(env.Cell(R::kTarget, 1), 0.0f);
  EXPECT_FLOAT_EQ(env.Cell(R::kIncrement, 1), -0.5f * 0.02f);
  EXPECT_EQ(env.Cell(R::kState, 1), -1.0f);
  EXPECT_EQ(env.Cell(R::kPeak, 1), 0.8f) << "the peak stays";
  // One event per gate although the listener has four voices, because the per-voice handler sends
  // to its own voice number only.
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].value, 1.0f);
  EXPECT_EQ(Log()[1].value, -1.0f);
  EXPECT_EQ(Log()[0].voice, 1);
  EXPECT_EQ(Log()[0].mem, listener.m());
}

// With one voice the handler uses the all-voices fan-out, so the number of events comes from the
// destination's voice count, here 3.
TEST_F(RampEnvelopes, OneVoiceEnvelopeReportsToEveryVoice) {
  auto& env = Make(277, 12, 1, 1);
  auto& listener = Make(1, 1, 3);
  AddFanOut(env.m(), 0, &paramtest::Record, listener.m());
  env.Send(kRoutineRampEnvGate, 1.0f);
  ASSERT_EQ(Log().size(), 3u);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(Log()[v].voice, v);
}

TEST_F(RampEnvelopes, TimesBecomeRatesPerSample) {
  auto& env = Make(279, 16);
  const int32_t ids[] = {73, 74, 75, 76, 77, 78};
  const int32_t cells[] = {R::Rate(1), R::Rate(2), R::Rate(3), R::Rate(4), R::Rate(5), R::kReleaseRate};
  for (int i = 0; i < 6; ++i) {
    env.Send(ids[i], 60.0f, 3);
    // Input 60 means 10^(60 / 20) = 1000 ms, a rate of 1 per second, which the module's rate
    // factor divides by 44100.
    EXPECT_NEAR(env.Cell(cells[i], 3), 1.0 / 44100, 1e-8) << ids[i];
  }
  env.Send(73, 0.0f, 3);
  // Input 0 means 1 ms, or 1000 per second. Both tolerances are about 0.04 % of their expected
  // rates.
  EXPECT_NEAR(env.Cell(R::Rate(1), 3), 1000.0 / 44100, 1e-5);
}

TEST_F(RampEnvelopes, LevelsKeepTheirDistanceFromTheNeighbours) {
  struct Case {
    const char* what;
    int32_t type, cells, routine;
    float previous, next, x, stored;  // previous and next: the neighbouring levels
  };
  // Both neighbours are compared with the incoming x, not with a level already moved. For x = 0.5
  // between 0.498 and 0.502, the previous level first gives 0.502, then the next one replaces it
  // with 0.502 - 0.004 = 0.498.
  const Case cases[] = {
      {"level 1 at 0", 277, 12, 79, 0, 0.9f, 0.0f, 0.004f},
      {"level 1 just below 0", 277, 12, 79, 0, 0.9f, -0.001f, -0.004f},
      {"level 1 clear", 277, 12, 79, 0, 0.9f, 0.01f, 0.01f},
      {"level 2 equal to level 1", 277, 12, 80, 0.5f, 0.9f, 0.5f, 0.504f},
      {"level 2 just below level 1", 277, 12, 80, 0.5f, 0.9f, 0.499f, 0.496f},
      {"level 2 between close neighbours: the next decides", 277, 12, 80, 0.498f, 0.502f, 0.5f, 0.498f},
      {"4-Ramp sustain: no next level", 277, 12, 81, 0.3f, 0.0f, 0.001f, 0.001f},
      {"5-Ramp level 3 has a next", 278, 14, 81, 0.3f, 0.7f, 0.699f, 0.696f},
      {"6-Ramp level 5 is the sustain", 279, 16, 83, 0.3f, 0.0f, 0.302f, 0.304f},
  };
  for (const Case& c : cases) {
    auto& env = Make(c.type, c.cells);
    // Level routine ids are consecutive, so 81 with a first id of 79 gives ramp 3.
    const int32_t ramp = 1 + c.routine - R::kRoutineLevelFirst;
    if (ramp > 1) env.Cell(R::Level(ramp - 1), 2) = c.previous;
    // The same test as in the handler: the sustain level is the last cell, so for it a next level
    // would lie outside the memory and the row's next value goes unused.
    if (R::Level(ramp + 1) < c.cells) env.Cell(R::Level(ramp + 1), 2) = c.next;
    env.Send(c.routine, c.x, 2);
    EXPECT_FLOAT_EQ(env.Cell(R::Level(ramp), 2), c.stored) << c.what;
    if (ramp > 1) {
      // Only the level being set may move; the neighbour must stay exactly as written.
      EXPECT_EQ(env.Cell(R::Level(ramp - 1), 2), c.previous) << "neighbour kept: " << c.what;
    }
  }
}

}  // namespace
