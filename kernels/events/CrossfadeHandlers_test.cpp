// Tests of the Stereo Pan and Crossfade event routines, reached through their definitions after
// registration: laws, send order, voice forms, slot sizing and the routine choice.
#include "kernels/events/CrossfadeHandlers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kernels/bodies/PanCells.h"
#include "kernels/events/EventModuleTestSupport.h"
#include "structure/definitions/KernelTables.h"

namespace {

using eventtest::BitsOf;
using eventtest::EventModule;
using eventtest::Sent;
using P = kernels::StereoPanCells;
using X = kernels::CrossfadeCells;

// With this input ClampNanHigh lands on the upper limit, so the sine rows for NaN expect the same
// gains as a position of 1 or beyond.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTail = -5.9604645e-08f;  // the crossfade curve at 1
// These two values serve both as the mode field of a module and as the law row passed to the
// choice functions. The two differ beyond 1: modes 2 and 3 fall back to the linear law, while a
// law row of 2 is refused with null.
constexpr int32_t kLinear = 0;
constexpr int32_t kSine = 1;

// The routine tables are shared by the whole program, so they are filled once for the suite and
// emptied after it. The call log is shared too and is emptied before each test, which keeps sends
// of one test out of the next.
class CrossfadeHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Clearing first makes sure that a routine found later was entered by the registration below
    // and not left by another suite.
    KernelTables::ClearAll();
    events::RegisterCrossfadeHandlers();
  }
  static void TearDownTestSuite() { KernelTables::ClearAll(); }
  void SetUp() override { eventtest::CallLog().clear(); }
};

// An event Stereo Pan or Crossfade of N channels with 3N + 1 slots.
EventModule Pan(int32_t mode, int32_t n, int32_t voices = 1, int32_t destVoices = 1) {
  // The ports are Pan plus one input per channel, and an L and an R output per channel; two
  // channels give 3 inputs, 4 outputs and 7 slots.
  return EventModule(159, mode, false, n + 1, 2 * n, P::Slots(n), voices, destVoices);
}
// The ports are X plus an A and a B per channel, and one output per channel; two channels give 5
// inputs, 2 outputs and 7 slots.
EventModule XFade(int32_t mode, int32_t n, int32_t voices = 1, int32_t destVoices = 1) {
  return EventModule(158, mode, false, 2 * n + 1, n, X::Slots(n), voices, destVoices);
}

// ---------------------------------------------------------------- laws

TEST_F(CrossfadeHandlers, PanLawsGiveTheGainsOfTheirTables) {
  // The linear gains are 1 - Pan for L and 1 + Pan for R. Pan 2 with input 0.5 therefore gives (1
  // - 2) * 0.5 = -0.5 and (1 + 2) * 0.5 = 1.5. The sine law limits Pan to -1 .. 1 first, so Pan 5
  // repeats the row of Pan 1.
  const struct {
    int32_t mode;
    float pan, in, l, r;
  } rows[] = {
      {kLinear, -1.0f, 1.0f, 2.0f, 0.0f},          {kLinear, -0.5f, 1.0f, 1.5f, 0.5f},
      {kLinear, 0.0f, 1.0f, 1.0f, 1.0f},           {kLinear, 0.5f, 1.0f, 0.5f, 1.5f},
      {kLinear, 1.0f, 1.0f, 0.0f, 2.0f},           {kLinear, 2.0f, 0.5f, -0.5f, 1.5f},  // not limited
      {kLinear, -1.0f, 0.5f, 1.0f, 0.0f},
      {kSine, -1.0f, 1.0f, 1.429062f, 1.2516975e-06f}, {kSine, -0.5f, 1.0f, 1.317309f, 0.5309823f},
      {kSine, 0.0f, 1.0f, 1.0000002f, 1.0000002f}, {kSine, 0.5f, 1.0f, 0.5309823f, 1.317309f},
      {kSine, 1.0f, 1.0f, 1.2516975e-06f, 1.429062f}, {kSine, 5.0f, 1.0f, 1.2516975e-06f, 1.429062f},
      {kSine, kNaN, 1.0f, 1.2516975e-06f, 1.429062f},
      // Mode fields 2 and 3 pan linearly.
      {2, 0.5f, 1.0f, 0.5f, 1.5f},                 {3, 0.5f, 1.0f, 0.5f, 1.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " Pan " << r.pan);
    EventModule m = Pan(r.mode, 1);
    // The input is written straight into its slot, which sends nothing; the log then holds only
    // what the Pan event causes.
    m.Cell(P::In(1)) = r.in;
    m.Event(P::kRoutinePan, r.pan);
    EXPECT_FLOAT_EQ(m.Cell(P::Left(1)), r.l);
    EXPECT_FLOAT_EQ(m.Cell(P::Right(1)), r.r);
    // Only a local copy is limited for the sine law, so the slot keeps the value that arrived.
    // Bits are compared because NaN is unequal to itself.
    EXPECT_EQ(BitsOf(m.Cell(P::kPan)), BitsOf(r.pan));  // kept unlimited
    EXPECT_EQ(m.Sends(), (std::vector<Sent>{{0, 0, m.Cell(P::Left(1))}, {1, 0, m.Cell(P::Right(1))}}));
  }
}

TEST_F(CrossfadeHandlers, CrossfadeLawsMixTheirInputs) {
  // The linear law is A + (B - A) * X, so X = -1 with A = 1 and B = 3 gives 1 - 2 = -1. The sine
  // law weights A and B separately: at X = 0.5 both gains are 0.6997594, and inputs 1 and 2 add up
  // to 3 times that.
  const struct {
    int32_t mode;
    float x, a, b, out;
  } rows[] = {
      {kLinear, 1.5f, 0.0f, 1.0f, 1.5f},        {kLinear, -1.0f, 1.0f, 3.0f, -1.0f},  // 2A - B
      {kLinear, 0.25f, 4.0f, 8.0f, 5.0f},       {kSine, 0.0f, 2.0f, 3.0f, 2.0f + 3.0f * kTail},
      {kSine, 1.0f, 2.0f, 3.0f, 3.0f + 2.0f * kTail}, {kSine, 0.5f, 1.0f, 2.0f, 3.0f * 0.6997594f},
      {kSine, -3.0f, 2.0f, 3.0f, 2.0f + 3.0f * kTail}, {kSine, 7.0f, 2.0f, 3.0f, 3.0f + 2.0f * kTail},
      {kSine, kNaN, 2.0f, 3.0f, 3.0f + 2.0f * kTail}, {kSine, 0.25f, 1.0f, 0.0f, 0.9217998f},
      {3, 0.25f, 4.0f, 8.0f, 5.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " X " << r.x);
    EventModule m = XFade(r.mode, 1);
    m.Cell(X::A(1)) = r.a;
    m.Cell(X::B(1)) = r.b;
    m.Event(X::kRoutineX, r.x);
    EXPECT_FLOAT_EQ(m.Cell(X::Out(1)), r.out);
    EXPECT_EQ(BitsOf(m.Cell(X::kX)), BitsOf(r.x));
    EXPECT_EQ(m.Sends(), (std::vector<Sent>{{0, 0, m.Cell(X::Out(1))}}));
  }
}

// ---------------------------------------------------------------- send order

TEST_F(CrossfadeHandlers, AnInputResendsTheChannelsUpToItsOwnInOrder) {
  EventModule pan = Pan(kLinear, 4);
  for (int32_t k = 1; k <= 4; ++k) pan.Cell(P::In(k)) = static_cast<float>(k);
  pan.Event(P::RoutineIn(3), 3.0f);
  // Pan is still 0, so both gains are 1 and L and R equal the input. Input 3 covers channels 1 to
  // 3, which makes six sends.
  EXPECT_EQ(pan.Sends(), (std::vector<Sent>{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {4, 0, 3}, {5, 0, 3}}));
  EXPECT_EQ(pan.Cell(P::Left(4)), 0.0f);  // channel 4 untouched
  pan.Event(P::kRoutinePan, 0.0f);
  // Eight entries and not fourteen: reading Sends() takes the earlier entries out of the log, so
  // this list holds the Pan event alone.
  EXPECT_EQ(pan.Sends(), (std::vector<Sent>{{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 2}, {4, 0, 3}, {5, 0, 3},
                                            {6, 0, 4}, {7, 0, 4}}));

  EventModule xf = XFade(kSine, 8);
  xf.Event(X::RoutineIn(5), 1.0f);  // A_3
  const std::vector<Sent> sent = xf.Sends();
  ASSERT_EQ(sent.size(), 3u);
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(sent[static_cast<size_t>(j)].output, j);
  // X is 0, where the gain of A is exactly 1, and B_3 is 0, so the tail of the curve adds nothing.
  EXPECT_EQ(sent[2].value, 1.0f);
  // A repeated value is sent again; B_2 of a module with any channel count resends 1 and 2.
  xf.Event(X::RoutineIn(4), 0.0f);
  xf.Event(X::RoutineIn(4), 0.0f);
  // Two sends from each of the two events, since the log was last read before both.
  EXPECT_EQ(xf.Sends().size(), 4u);
}

// A destination that moves X of the crossfade that called it, once: a feedback path.
TModulMem* gFeedbackTarget = nullptr;
// Writes the slot directly instead of sending an event, so the crossfade is not entered again
// while its update is still running. Clearing the pointer limits this to one write and leaves
// nothing pointing at a module the test has destroyed.
void MoveXOnce(TModulMem*, int32_t, uint32_t) {
  if (gFeedbackTarget == nullptr) return;
  gFeedbackTarget->Cell(X::kX) = 1.0f;
  gFeedbackTarget = nullptr;
}

TEST_F(CrossfadeHandlers, TheLinearLawReadsXAgainForEveryChannelTheSineLawOnce) {
  for (int32_t mode : {kLinear, kSine}) {
    EventModule xf = XFade(mode, 2);
    // Hooked to output 0, so it runs between the send of channel 1 and the computation of channel
    // 2. The destination memory passed here is ignored by MoveXOnce, which uses the global
    // pointer.
    AddFanOut(xf.mem.get(), 0, &MoveXOnce, xf.dests[0]->m());
    xf.Cell(X::A(2)) = 2.0f;
    xf.Cell(X::B(2)) = 4.0f;
    gFeedbackTarget = xf.mem.get();
    xf.Event(X::kRoutineX, 0.0f);
    // Linear: channel 2 sees X = 1 after channel 1's send; sine: the gains of X = 0.
    EXPECT_FLOAT_EQ(xf.Cell(X::Out(2)), mode == kLinear ? 4.0f : 2.0f + 4.0f * kTail) << "mode " << mode;
  }
}

// ---------------------------------------------------------------- voice forms

TEST_F(CrossfadeHandlers, OneVoiceModulesReachEveryVoicePolyphonicOnesOneVoice) {
  EventModule mono = Pan(kLinear, 1, 1, 4);
  mono.Cell(P::In(1)) = 1.0f;
  mono.Event(P::kRoutinePan, 0.5f);
  // The outer order is by output, the inner one by destination voice: L reaches all four voices
  // before R is sent.
  EXPECT_EQ(mono.Sends(), (std::vector<Sent>{{0, 0, 0.5f}, {0, 1, 0.5f}, {0, 2, 0.5f}, {0, 3, 0.5f},
                                             {1, 0, 1.5f}, {1, 1, 1.5f}, {1, 2, 1.5f}, {1, 3, 1.5f}}));

  EventModule poly = Pan(kLinear, 1, 8, 8);
  poly.Cell(P::In(1), 2) = 1.0f;
  poly.Event(P::kRoutinePan, 0.5f, 2);
  EXPECT_EQ(poly.Sends(), (std::vector<Sent>{{0, 2, 0.5f}, {1, 2, 1.5f}}));
  for (int32_t v = 0; v < 8; ++v) {
    if (v == 2) continue;
    EXPECT_EQ(poly.Cell(P::Left(1), v), 0.0f);
    EXPECT_EQ(poly.Cell(P::kPan, v), 0.0f);
  }

  EventModule xf = XFade(kLinear, 5, 4, 4);
  xf.Event(X::RoutineIn(4), 1.0f, 0);  // B_2 of voice 0
  // B_2 is now 1, but X is 0 and the linear law yields A, so both channels send 0. They are sent
  // all the same, because sends do not depend on a change.
  EXPECT_EQ(xf.Sends(), (std::vector<Sent>{{0, 0, 0.0f}, {1, 0, 0.0f}}));
  xf.Cell(X::B(1), 2) = 1.0f;
  xf.Event(X::kRoutineX, 0.25f, 2);
  // 0 + (1 - 0) * 0.25 = 0.25 in voice 2, while voice 1 keeps its zero.
  EXPECT_EQ(xf.Cell(X::Out(1), 2), 0.25f);
  EXPECT_EQ(xf.Cell(X::Out(1), 1), 0.0f);
}

TEST_F(CrossfadeHandlers, APolyphonicSenderNeverWritesPastASmallerDestinationsVoices) {
  // The destination is a two-voice Stereo Pan's own "In" routine; the sender has eight voices.
  EventModule xf = XFade(kLinear, 1, 8);
  EventModule dest = Pan(kLinear, 1, 2);
  EventRoutine in = dest.Routine(P::RoutineIn(1));
  ASSERT_NE(in, nullptr);
  // The real input routine of the destination is attached, so its own Writable check in SetInput
  // is what must refuse a voice it does not have.
  AddFanOut(xf.mem.get(), 0, in, dest.mem.get());
  xf.Cell(X::B(1), 5) = 1.0f;
  xf.Event(X::kRoutineX, 1.0f, 5);  // voice 5 reaches a destination of two voices: left alone
  xf.Event(X::kRoutineX, 1.0f, 1);
  // Voice 1 of the sender has B = 0 and so delivers 0. A 1 here would mean that the value of voice
  // 5 had landed in this voice.
  EXPECT_EQ(dest.Cell(P::In(1), 1), 0.0f);
  xf.Cell(X::B(1), 1) = 0.5f;
  xf.Event(X::kRoutineX, 1.0f, 1);
  EXPECT_EQ(dest.Cell(P::In(1), 1), 0.5f);
  EXPECT_EQ(dest.Cell(P::In(1), 0), 0.0f);
}

TEST_F(CrossfadeHandlers, WithoutOwnerSlotsChangeAndNothingIsSent) {
  EventModule xf = XFade(kLinear, 2);
  xf.Cell(X::B(1)) = 1.0f;
  EventRoutine x = xf.Routine(X::kRoutineX);
  // The routine is fetched while the module still has its owner, then called directly. The slots
  // belong to the memory and are still computed, A + (B - A) * X = 0.5, but there is no owner to
  // send through. The pointer is restored at the end of the test.
  xf.mem->mpMod = nullptr;
  x(xf.mem.get(), 0, BitsOf(0.5f));
  EXPECT_EQ(xf.Cell(X::Out(1)), 0.5f);
  EXPECT_TRUE(xf.Sends().empty());
  xf.mem->mpMod = xf.mod.get();
}

TEST_F(CrossfadeHandlers, VoicesAndSlotsOutsideTheMemoryAreLeftAlone) {
  for (int32_t type : {158, 159}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    EventModule m = type == 158 ? XFade(kLinear, 2, 2) : Pan(kLinear, 2, 2);
    const int32_t control = type == 158 ? X::kRoutineX : P::kRoutinePan;
    const int32_t controlCell = type == 158 ? X::kX : P::kPan;
    // Two voices are numbered 0 and 1, so 2 is the first one past the end and -1 lies before the
    // start.
    m.Event(control, 0.5f, 2);
    m.Event(control, 0.5f, -1);
    EXPECT_TRUE(m.Sends().empty());
    EXPECT_EQ(m.Cell(controlCell, 0), 0.0f);
    EXPECT_EQ(m.Cell(controlCell, 1), 0.0f);
    // A memory with a slot too few for two channels.
    EventModule small(type, kLinear, false, type == 158 ? 5 : 3, type == 158 ? 2 : 4, 6, 1);
    small.Cell(controlCell) = 4.0f;
    small.Event(control, 0.5f);
    // Slot 0 does exist here, yet it keeps its 4: SetInput checks the highest slot it will need, 3
    // * 2 = 6, before it stores anything, so a refused event leaves no half-done update.
    EXPECT_EQ(small.Cell(controlCell), 4.0f);
    EXPECT_TRUE(small.Sends().empty());
  }
}

// ---------------------------------------------------------------- choice and slot sizing

TEST_F(CrossfadeHandlers, DefinitionsHandOutARoutineThatFitsTheSlotsForEveryInput) {
  for (int32_t mode = 0; mode <= 3; ++mode) {
    const bool sine = mode == kSine;
    for (int32_t n = 1; n <= 8; ++n) {
      for (int32_t voices : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " N " << n << " voices " << voices);
        // Every routine id: a routine exactly for X / Pan (this N) and the channel inputs (any N).
        EventModule pan = Pan(mode, n, voices);
        EventModule xf = XFade(mode, n, voices);
        // The range reaches past both id blocks on either side. An input id yields a routine even
        // when the module has fewer channels, because input routines are chosen by input number
        // and not by channel count.
        for (int32_t id = 8990; id <= 9070; ++id) {
          EXPECT_EQ(xf.Routine(id) != nullptr, id >= 9000 && id <= 9016) << "id " << id;
          EXPECT_EQ(pan.Routine(id) != nullptr, id >= 9058 && id <= 9066) << "id " << id;
        }
        // The routine of each of the module's inputs runs on exactly 3N + 1 slots (the memory
        // holds no more) and sends what it recomputes; the position shows the law.
        for (int32_t i = 0; i <= n; ++i) {
          EventModule m = Pan(mode, n, voices);
          // The last voice is used, and with four voices this selects the polyphonic form, with
          // one voice the one-voice form.
          for (int32_t k = 1; k <= n; ++k) m.Cell(P::In(k), voices - 1) = 1.0f;
          m.Event(P::RoutineIn(i), i == 0 ? 0.5f : 1.0f, voices - 1);
          // Each recomputed channel sends L and R to a single destination voice: with three
          // channels, input 2 gives 4 sends and Pan gives 6.
          EXPECT_EQ(static_cast<int32_t>(m.Sends().size()), 2 * (i == 0 ? n : i)) << "input " << i;
          if (i == 0) {
            // Only the Pan event moves the position off 0, so only there do the laws differ; the
            // last channel is read to show that the update got that far.
            EXPECT_FLOAT_EQ(m.Cell(P::Left(n), voices - 1), sine ? 0.5309823f : 0.5f);
          }
        }
        for (int32_t i = 0; i <= 2 * n; ++i) {
          EventModule m = XFade(mode, n, voices);
          for (int32_t j = 1; j <= n; ++j) m.Cell(X::A(j), voices - 1) = 1.0f;
          m.Event(X::RoutineIn(i), i == 0 ? 0.5f : 1.0f, voices - 1);
          // Inputs alternate A and B, so input 4 is B_2 and resends channels 1 and 2, whatever the
          // channel count.
          EXPECT_EQ(static_cast<int32_t>(m.Sends().size()), i == 0 ? n : X::ChannelOfInput(i)) << "input " << i;
          if (i == 0) {
            // With A = 1, B = 0 and X = 0.5 the output is the gain of A itself.
            EXPECT_FLOAT_EQ(m.Cell(X::Out(n), voices - 1), sine ? 0.6997594f : 0.5f);
          }
        }
      }
    }
  }
  // Ports that make no whole channel count give X and Pan no routine.
  EventModule odd(158, kLinear, false, 4, 2, 7, 1);
  EXPECT_EQ(odd.Routine(X::kRoutineX), nullptr);
  // These ports and slots do fit nine channels (10 inputs, 18 outputs, 28 slots), but the tables
  // end at eight.
  EventModule wide(159, kLinear, false, 10, 18, 28, 1);
  EXPECT_EQ(wide.Routine(P::kRoutinePan), nullptr);
}

TEST_F(CrossfadeHandlers, ChoiceOutsideTheRangesIsNull) {
  EXPECT_EQ(events::StereoPanRoutine(kLinear, 0, 9, true), nullptr);
  EXPECT_EQ(events::StereoPanRoutine(kLinear, 9, 1, true), nullptr);
  EXPECT_EQ(events::CrossfadeRoutine(kSine, 17, 1, false), nullptr);
  EXPECT_EQ(events::CrossfadeRoutine(2, 1, 1, false), nullptr);
  // The channel count matters only for input 0, so input 16 is granted although one channel is
  // passed.
  EXPECT_NE(events::CrossfadeRoutine(kSine, 16, 1, false), nullptr);
}

}  // namespace
