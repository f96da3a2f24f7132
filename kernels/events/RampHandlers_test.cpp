// Tests of the ramp-envelope handlers: gate ramps and their state events, rates, level spacing.
#include "kernels/events/RampHandlers.h"

#include <gtest/gtest.h>

#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using paramtest::Log;

namespace {

using RampEnvelopes = paramtest::HandlerTest;

TEST_F(RampEnvelopes, GateStartsTheFirstRampAndTheReleaseAndReportsThem) {
  auto& env = Make(277, 12, 4, 1);
  auto& listener = Make(1, 1, 4);
  AddFanOut(env.m(), 0, &paramtest::Record, listener.m());
  env.Cell(7, 1) = 1.0f;  // level 1
  env.Cell(6, 1) = 0.01f;  // T1 rate
  env.Cell(5, 1) = 0.02f;  // release rate
  env.Cell(1, 1) = 0.2f;  // output
  env.Send(kRoutineRampEnvGate, 0.8f, 1);
  EXPECT_EQ(env.Cell(4, 1), 0.8f);
  EXPECT_EQ(env.Cell(3, 1), 0.8f);
  EXPECT_FLOAT_EQ(env.Cell(2, 1), 0.6f * 0.01f);
  EXPECT_EQ(env.Cell(0, 1), 1.0f);
  env.Cell(1, 1) = 0.5f;
  env.Send(kRoutineRampEnvGate, 0.0f, 1);
  EXPECT_EQ(env.Cell(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(env.Cell(2, 1), -0.5f * 0.02f);
  EXPECT_EQ(env.Cell(0, 1), -1.0f);
  EXPECT_EQ(env.Cell(4, 1), 0.8f) << "the peak stays";
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].value, 1.0f);
  EXPECT_EQ(Log()[1].value, -1.0f);
  EXPECT_EQ(Log()[0].voice, 1);
  EXPECT_EQ(Log()[0].mem, listener.m());
}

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
  const int32_t slots[] = {6, 8, 10, 12, 14, 5};
  for (int i = 0; i < 6; ++i) {
    env.Send(ids[i], 60.0f, 3);
    EXPECT_NEAR(env.Cell(slots[i], 3), 1.0 / 44100, 1e-8) << ids[i];
  }
  env.Send(73, 0.0f, 3);
  EXPECT_NEAR(env.Cell(6, 3), 1000.0 / 44100, 1e-5);
}

TEST_F(RampEnvelopes, LevelsKeepTheirDistanceFromTheNeighbours) {
  struct Case {
    const char* what;
    int32_t type, cells, routine;
    float previous, next, x, stored;  // previous and next: the neighbouring level slots
  };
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
    const int32_t slot = 7 + 2 * (c.routine - 79);
    if (slot > 7) env.Cell(slot - 2, 2) = c.previous;
    if (slot + 2 < c.cells) env.Cell(slot + 2, 2) = c.next;
    if (c.type == 277 && slot == 7) env.Cell(9, 2) = c.next;
    env.Send(c.routine, c.x, 2);
    EXPECT_FLOAT_EQ(env.Cell(slot, 2), c.stored) << c.what;
    if (slot > 7) {
      EXPECT_EQ(env.Cell(slot - 2, 2), c.previous) << "neighbour kept: " << c.what;
    }
  }
}

}  // namespace
