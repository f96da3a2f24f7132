// Tests of the one-channel Crossfade X routines: positions to outputs, cells, fan-out, registration.
#include "kernels/events/CrossfadeHandlers.h"

#include <gtest/gtest.h>

#include <limits>

#include "kernels/events/EventTestSupport.h"
#include "structure/definitions/KernelTables.h"

namespace {

using eventtest::BitsOf;
using eventtest::CallLog;
using eventtest::EventFixture;
using eventtest::LogRoutine;
using eventtest::Node;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTail = -5.960464e-08f;

struct Case {
  bool curved;
  float x, a, b, out;
};

TEST(CrossfadeHandlers, PositionsToOutputs) {
  const Case cases[] = {
      {false, 0.0f, 3.0f, 7.0f, 3.0f},      {false, 1.0f, 3.0f, 7.0f, 7.0f},
      {false, 0.25f, 4.0f, 8.0f, 5.0f},     {false, 2.0f, 1.0f, 3.0f, 5.0f},
      {false, -1.0f, 1.0f, 0.0f, 2.0f},     {true, -1.0f, 2.0f, 3.0f, 2.0f + 3.0f * kTail},
      {true, 5.0f, 2.0f, 3.0f, 3.0f + 2.0f * kTail}, {true, 0.5f, 1.0f, 1.0f, 1.39952f},
      {true, kNaN, 2.0f, 3.0f, 3.0f + 2.0f * kTail}, {true, 0.25f, 1.0f, 0.0f, 0.9217998f},
  };
  for (const Case& c : cases) {
    EventFixture f;
    Node& xf = f.Add(4, 4);
    Node& dest = f.Add(4, 1);
    xf.Wire(&LogRoutine, dest);
    xf.Cell(2, 2) = c.a;
    xf.Cell(3, 2) = c.b;
    (c.curved ? events::CrossfadeXCurvedPerVoice : events::CrossfadeXLinearPerVoice)(xf.m(), 2, BitsOf(c.x));
    EXPECT_NEAR(xf.Cell(1, 2), c.out, 1e-5f) << "curved " << c.curved << " x " << c.x;
    // Cell 0 keeps the position as received, unlimited.
    EXPECT_EQ(BitsOf(xf.Cell(0, 2)), BitsOf(c.x));
    // One call per destination, with the voice received and the stored output.
    ASSERT_EQ(CallLog().size(), 1u);
    EXPECT_EQ(CallLog()[0].mem, dest.m());
    EXPECT_EQ(CallLog()[0].voice, 2);
    EXPECT_EQ(CallLog()[0].bits, BitsOf(xf.Cell(1, 2)));
    // Other voices are untouched.
    for (int32_t v : {0, 1, 3}) {
      EXPECT_EQ(xf.Cell(0, v), 0.0f);
      EXPECT_EQ(xf.Cell(1, v), 0.0f);
    }
  }
}

TEST(CrossfadeHandlers, InputsNotYetReceivedCountAsZeroAndBadVoicesAreRefused) {
  for (auto routine : {&events::CrossfadeXLinearPerVoice, &events::CrossfadeXCurvedPerVoice}) {
    EventFixture f;
    Node& xf = f.Add(2, 4);
    xf.Cell(1, 1) = 9.0f;
    routine(xf.m(), 1, BitsOf(0.3f));
    EXPECT_EQ(xf.Cell(1, 1), 0.0f);
    // A voice outside the memory, or a memory too small for the four cells, is left alone.
    routine(xf.m(), 2, BitsOf(0.3f));
    routine(xf.m(), -1, BitsOf(0.3f));
    Node& small = f.Add(2, 3);
    small.Cell(0, 0) = 4.0f;
    routine(small.m(), 0, BitsOf(0.3f));
    EXPECT_EQ(small.Cell(0, 0), 4.0f);
  }
}

TEST(CrossfadeHandlers, RegistrationFillsTheOneChannelManyVoiceSlots) {
  KernelTables::ClearAll();
  events::RegisterCrossfadeHandlers();
  using KernelTables::CrossfadeControlRoutine;
  EXPECT_EQ(*CrossfadeControlRoutine(KernelTables::kLawLinear, 1, KernelTables::kManyVoices),
            &events::CrossfadeXLinearPerVoice);
  EXPECT_EQ(*CrossfadeControlRoutine(KernelTables::kLawCurved, 1, KernelTables::kManyVoices),
            &events::CrossfadeXCurvedPerVoice);
  EXPECT_EQ(*CrossfadeControlRoutine(KernelTables::kLawCurved, 1, KernelTables::kOneVoice), nullptr);
  EXPECT_EQ(*CrossfadeControlRoutine(KernelTables::kLawLinear, 2, KernelTables::kManyVoices), nullptr);
  KernelTables::ClearAll();
}

}  // namespace
