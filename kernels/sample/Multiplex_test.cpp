// Multiplex 16: step, bar and value of every Pos event, in order, to the destinations' voices.
#include "kernels/sample/Multiplex.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/ZeroBlock.h"
#include "kernels/sample/SampleTestSupport.h"

namespace {

using sample::MultiplexCells;
using sampletest::SamplerRig;

// Drives the Multiplex position handler directly and checks the events it sends and the cells it
// stores. MultiplexRig gives the inputs values that name their step and voice, connects a logging
// destination to each event output and clears the log after set-up. Tests then set Len if needed,
// call Pos and read the log, which holds the events in sending order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A Multiplex 16 whose three event outputs reach one logging destination each, and whose value
// input k holds 100 + k (+ 1000 x voice).
struct MultiplexRig : SamplerRig {
  eventtest::Node* dest[3];
  explicit MultiplexRig(int32_t voices, int32_t destVoices = 4) : SamplerRig(sample::kTypeMultiplex, voices, 0, nullptr) {
    mem->mppIn[MultiplexCells::kInLen] = ZeroLink();
    for (int32_t k = 0; k < MultiplexCells::kSteps; ++k)
      for (int32_t v = 0; v < kMaxModuleVoices; ++v)
        inputs[static_cast<size_t>(MultiplexCells::kInFirstValue + k)][static_cast<size_t>(v)] =
            static_cast<float>(100 + k + 1000 * v);
    for (int32_t o = 0; o < 3; ++o) {
      dest[o] = &f.Add(destVoices, 1);
      AddFanOut(mem, o, &eventtest::LogRoutine, dest[o]->m());
    }
    // Voice set-up fills the owner and voice cells that sending relies on. The log is cleared
    // afterwards so that a test sees the events of its own Pos calls.
    mod->InitVoices();
    eventtest::CallLog().clear();
  }
  // Links the input to the rig's own buffer first, since the constructor left it on the zero
  // block, which stands for unconnected.
  void Len(float len) {
    mem->mppIn[MultiplexCells::kInLen] = inputs[MultiplexCells::kInLen].data();
    SetIn(MultiplexCells::kInLen, len);
  }
  void Pos(float pos, int32_t voice = 0) {
    RoutineOf(sample::kRoutineMultiplexPos)(mem, voice, eventtest::BitsOf(pos));
  }
};

struct Sent {
  float stp, bar, out;
};

// Expects exactly one event per output, as a poly rig sends. The early return keeps a short log
// from being indexed past its end.
Sent LastSent(MultiplexRig& rig) {
  const auto& log = eventtest::CallLog();
  EXPECT_EQ(log.size(), 3u);
  if (log.size() < 3) return {-1, -1, -1};
  // Stp, Bar, Out, in this order.
  EXPECT_EQ(log[0].mem, rig.dest[0]->m());
  EXPECT_EQ(log[1].mem, rig.dest[1]->m());
  EXPECT_EQ(log[2].mem, rig.dest[2]->m());
  return {eventtest::FromBits(log[0].bits), eventtest::FromBits(log[1].bits), eventtest::FromBits(log[2].bits)};
}

// Position 1e30 saturates to 2147483647, which is 16 x 134217727 + 15: step 15, and a bar that
// rounds to 134217728 as a float.
TEST(Multiplex, StepBarAndValue) {
  struct Case {
    const char* what;
    float len;  // NaN: Len unconnected
    float pos;
    float stp, bar;
  } cases[] = {
      {"Pos 5, Len unconnected", -1e9f, 5.0f, 5, 0},
      {"Pos 17, Len 16", 16.0f, 17.0f, 1, 1},
      {"Pos 17, Len 4", 4.0f, 17.0f, 1, 4},
      {"Len 0 acts as 1", 0.0f, 7.0f, 0, 7},
      {"negative Len acts as 1", -3.0f, 7.0f, 0, 7},
      {"Len 20 acts as 16", 20.0f, 18.0f, 2, 1},
      {"Len 2.9 acts as 2", 2.9f, 5.0f, 1, 2},
      {"Pos -3 acts as 0", 4.0f, -3.0f, 0, 0},
      {"Pos -0.7 acts as 0", 4.0f, -0.7f, 0, 0},
      {"Pos 3.99 acts as 3", 16.0f, 3.99f, 3, 0},
      {"Pos 1e30 saturates", 16.0f, 1e30f, 15, 134217728.0f},
      {"Pos -1e30 acts as 0", 16.0f, -1e30f, 0, 0},
      {"Pos NaN acts as 0", 16.0f, kNaN, 0, 0},
      {"Len NaN acts as 1", kNaN, 9.0f, 0, 9},
      {"Len 1e30 acts as 16", 1e30f, 33.0f, 1, 2},
  };
  for (const Case& c : cases) {
    MultiplexRig rig(1);
    // The value -1e9 marks the case that leaves Len unconnected; NaN is a real input here.
    if (c.len != -1e9f) rig.Len(c.len);
    rig.Pos(c.pos);
    // A one-voice module reaches every voice of each destination: 3 outputs x 4 voices.
    const auto& log = eventtest::CallLog();
    ASSERT_EQ(log.size(), 12u) << c.what;
    for (size_t i = 0; i < log.size(); ++i) {
      // The log is grouped by output, four voices each, so entries 0, 4 and 8 are the first of
      // Stp, Bar and Out.
      EXPECT_EQ(log[i].mem, rig.dest[i / 4]->m()) << c.what;
      EXPECT_EQ(log[i].voice, static_cast<int32_t>(i % 4)) << c.what;
    }
    EXPECT_EQ(eventtest::FromBits(log[0].bits), c.stp) << c.what;
    EXPECT_EQ(eventtest::FromBits(log[4].bits), c.bar) << c.what;
    EXPECT_EQ(eventtest::FromBits(log[8].bits), 100.0f + c.stp) << c.what;
    EXPECT_EQ(rig.Cell(MultiplexCells::kStp), c.stp) << c.what;
    EXPECT_EQ(rig.Cell(MultiplexCells::kBar), c.bar) << c.what;
    EXPECT_EQ(rig.Cell(MultiplexCells::kOut), 100.0f + c.stp) << c.what;
  }
}

TEST(Multiplex, PolySendsToItsOwnVoiceEvenWhenNothingChanged) {
  MultiplexRig rig(4);
  rig.Len(4.0f);
  // The same position is sent twice and must give three events both times: equal values are not
  // held back.
  for (int32_t repeat = 0; repeat < 2; ++repeat) {
    eventtest::CallLog().clear();
    rig.Pos(6.0f, 2);
    const Sent s = LastSent(rig);
    EXPECT_EQ(s.stp, 2.0f);
    EXPECT_EQ(s.bar, 1.0f);
    // Position 6 with length 4 gives step 2 and bar 1, and the value is 100 + 2 + 1000 x 2.
    EXPECT_EQ(s.out, 2102.0f);  // input 2 of voice 2
    for (const eventtest::Call& c : eventtest::CallLog()) EXPECT_EQ(c.voice, 2);
  }
}

TEST(Multiplex, ActsWhileTheEnsembleRecalls) {
  MultiplexRig rig(1, 1);
  // The handler still sends while the bulk update is raised. One destination voice per output
  // makes that three events.
  rig.f.ensemble->RaiseBulkUpdate();
  rig.Pos(3.0f);
  EXPECT_EQ(eventtest::CallLog().size(), 3u);
  rig.f.ensemble->LowerBulkUpdate();
}

}  // namespace
