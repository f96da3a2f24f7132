// Tests of the voice combiner and spreader and of the audio-to-event kernels.
#include <gtest/gtest.h>

#include <vector>

#include "kernels/bodies/AudioEventCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using C = kernels::AudioEventCells;
using kernels::testing::TestMem;

// Shared by the tests below, so it keeps the events of an earlier test until Listen empties it.
std::vector<std::pair<int, float>> gSent;
void Record(TModulMem*, int32_t voice, uint32_t bits) {
  float f;
  __builtin_memcpy(&f, &bits, sizeof f);
  gSent.emplace_back(voice, f);
}

void Listen(TestMem& m) {
  ASSERT_TRUE(m.Listen(0, &Record));
  gSent.clear();
}

TEST(AudioEvents, CombinerSumsVoicesAndSpreaderCopiesOne) {
  TestMem c(442, 5);
  for (int v = 0; v < 5; ++v) c.SetIn(0, static_cast<float>(v + 1), v);
  c.Tick();
  EXPECT_EQ(c.Cell(kernels::VoiceCombinerCells::kOutput, 0), 15.0f);
  TestMem s(520, 3, 1);  // at audio rate the definition gives the input a link
  s.SetIn(0, 0.25f);
  s.Tick();
  for (int v = 0; v < 3; ++v) EXPECT_EQ(s.Cell(kernels::VoiceCombinerCells::kOutput, v), 0.25f);
}

TEST(AudioEvents, TrigSamplesOncePerRisingClock) {
  TestMem m(447, 2);
  Listen(m);
  m.SetIn(C::kValueInput, 0.6f);
  m.SetIn(C::kControlInput, 1.0f, 1);
  // The control input is 1 on voice 1 alone. Three ticks at a steady 1 send one event; the clock
  // has to drop to 0 and rise again for the second.
  m.Run(3);
  m.SetIn(C::kControlInput, 0.0f, 1);
  m.Tick();
  m.SetIn(C::kControlInput, 1.0f, 1);
  m.Tick();
  ASSERT_EQ(gSent.size(), 2u);
  EXPECT_EQ(gSent[0], std::make_pair(1, 0.6f));
}

TEST(AudioEvents, PermSendsAtItsFrequency) {
  TestMem m(448, 1);
  Listen(m);
  m.SetRate(2.0f / 44100);
  m.SetIn(C::kControlInput, 200.0f);
  m.SetIn(C::kValueInput, 0.5f);
  // 44100 ticks are one second, so a frequency of 200 gives 200 sends, one more or less depending
  // on where in a period the run starts and ends.
  m.Run(44100);
  EXPECT_NEAR(gSent.size(), 200u, 1);
}

TEST(AudioEvents, GateOpensWithAmplitudeAndCloses) {
  TestMem m(449, 1);
  Listen(m);
  m.SetIn(C::kValueInput, 0.7f);
  m.SetIn(C::kControlInput, 1.0f);
  m.Run(3);
  m.SetIn(C::kControlInput, 0.0f);
  m.Run(3);
  // Six ticks leave two events, the opening and the closing; the ticks on which the gate stays as
  // it is send nothing.
  ASSERT_EQ(gSent.size(), 2u);
  EXPECT_EQ(gSent[0].second, 0.7f);
  EXPECT_EQ(gSent[1].second, 0.0f);
}

}  // namespace
