// Tests of the MIDI source handlers: the value mappings, the poly and mono writing styles, the
// note, gate, controller, pitch-bend and program-change handlers.
#include "control/MidiSourceHandlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control/TCtrlParam.h"
#include "kernels/events/EventTestSupport.h"
#include "structure/TInstr.h"

namespace {

using eventtest::CallLog;
using eventtest::FromBits;
using eventtest::LogRoutine;
using eventtest::Node;
using namespace midisrc;

// A MIDI source module of the type with a memory of the voices, a control parameter and a
// logging target of targetVoices voices on output 0.
struct Source {
  // Declared before node and target, because the constructor obtains both references from it and
  // members are initialised in declaration order.
  eventtest::EventFixture f;
  Node& node;
  Node& target;
  std::unique_ptr<TCtrlParam> param;

  // Three cells by default, enough for the spread handler and for the gates' voice marker.
  Source(int32_t type, int32_t voices, int32_t cells = 3, int32_t targetVoices = 4)
      : node(f.Add(voices, cells)), target(f.Add(targetVoices, 1)) {
    node.mod->mType = type;
    param = std::make_unique<TCtrlParam>(node.mod.get());
    node.mod->mpCtrlParam = param.get();
    node.Wire(LogRoutine, target);
    // The call log is shared by all sources, so each new one starts by dropping what earlier ones
    // left behind.
    CallLog().clear();
  }
  // Members are destroyed in reverse order, so param goes before the fixture. Clearing the pointer
  // keeps the module from holding a freed parameter.
  ~Source() { node.mod->mpCtrlParam = nullptr; }
  TModulMem* m() { return node.m(); }
  // The (voice, value) pairs the target received, then forgotten.
  std::vector<std::pair<int32_t, float>> Sent() {
    // Copies the shared log, then clears it, so each call returns only the events since the
    // previous one. With several sources alive it returns the events of all of them.
    std::vector<std::pair<int32_t, float>> out;
    for (const auto& c : CallLog()) out.emplace_back(c.voice, FromBits(c.bits));
    CallLog().clear();
    return out;
  }
  using Sends = std::vector<std::pair<int32_t, float>>;
  // Lists four voices, which fits the default targetVoices; a source with another target size
  // would need its own list.
  Sends ToAllVoices(float v) const { return {{0, v}, {1, v}, {2, v}, {3, v}}; }
};

TEST(MidiValueMapping, NormalisedAndIntegerDataThroughTheRange) {
  TSModul owner(nullptr, nullptr, 0);
  owner.mType = 57;
  TCtrlParam p(&owner);
  p.mFrom = -1.0f;
  p.mTo = 3.0f;
  // Data 27..100 spans 73 steps over a value range of 4, so each data step adds 4 / 73, about
  // 0.0548.
  p.mMidiLow = 27;
  p.mSteps = 127 - 27;  // range ends at data 100
  struct Case {
    int32_t data;
    float expected;
  };
  // The cases sit on both ends, one step inside each and beyond them: 28 gives -1 + 4 / 73 and 99
  // gives -1 + 4 * 72 / 73.
  const Case cases[] = {{0, -1.0f}, {27, -1.0f}, {28, -0.945205f}, {52, 0.369863f}, {99, 2.945205f},
                        {100, 3.0f}, {127, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_NEAR(MidiIntToValue(&p, c.data), c.expected, 1e-5f);
    // The same data as a normalised value must agree with the integer mapping. The tolerance
    // covers the rounding of data / 127.
    EXPECT_NEAR(MidiToValue(&p, static_cast<float>(c.data) * TCtrlParam::kMidiUnit), c.expected, 1e-5f);
  }
  // Without a parameter the mappings are the identity of 0..1.
  EXPECT_EQ(MidiToValue(nullptr, 0.25f), 0.25f);
  EXPECT_EQ(MidiIntToValue(nullptr, 127), 1.0f);
  // A reversed range maps downwards.
  p.mFrom = 1.0f;
  p.mTo = 0.0f;
  p.mMidiLow = 0;
  p.mSteps = 127;
  // 127 / 4 is integer division and gives data byte 31, hence the expected 1 - 31 / 127.
  EXPECT_NEAR(MidiIntToValue(&p, 127 / 4), 1.0f - 31.0f / 127.0f, 1e-6f);
}

TEST(MidiValueMapping, UnisonFactorsAlternateAroundTheNote) {
  const float expected[] = {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 3.0f};
  for (int u = 0; u < 6; ++u) EXPECT_EQ(UnisonFactor(u), expected[u]) << u;
}

TEST(MidiSourceHandlers, NotePitchAddsTuningAndUnisonSpreadPerVoice) {
  Source s(50, 4);
  TInstr instr(nullptr, nullptr);
  instr.SetTune(0.5f, false);
  instr.SetUnisonSpread(0.25f);
  s.node.mod->mpInstr = &instr;
  // A range of 0..127 makes the mapped note equal its number, so only tune and spread shift the
  // result.
  s.param->mFrom = 0.0f;
  s.param->mTo = 127.0f;
  struct Case {
    int32_t voice, unison;
    float pitch;
  };
  // Tune adds 0.5 to every case; unison indices 0, 1 and 2 then add 0, +0.25 and -0.25 to note 60.
  const Case cases[] = {{0, 0, 60.5f}, {1, 1, 60.75f}, {3, 2, 60.25f}};
  for (const Case& c : cases) {
    NotePitchHandler(s.m(), 60, 0.5f, c.voice, c.unison);
    EXPECT_EQ(s.node.Cell(0, c.voice), c.pitch) << c.voice;
    EXPECT_EQ(s.Sent(), (Source::Sends{{c.voice, c.pitch}}));  // poly style: that voice only
  }
  // Voice 2 played no note, so its cell must still be untouched.
  EXPECT_EQ(s.node.Cell(0, 2), 0.0f);
  // instr is declared after s and destroyed first, so the module must let go of it before the test
  // ends.
  s.node.mod->mpInstr = nullptr;
}

TEST(MidiSourceHandlers, SpreadWritesUnisonIndexAndScaledAmount) {
  Source s(463, 4);
  s.node.Cell(2, 3) = 0.5f;  // spread amount of voice 3
  SpreadHandler(s.m(), 60, 1.0f, 3, 2);
  // The index is stored in cell 1, yet the log below holds a single event: only the offset in cell
  // 0 is sent.
  EXPECT_EQ(s.node.Cell(1, 3), 2.0f);
  // Unison index 2 has the factor -1, so the amount 0.5 becomes -0.5.
  EXPECT_EQ(s.node.Cell(0, 3), -0.5f);
  EXPECT_EQ(s.Sent(), (Source::Sends{{3, -0.5f}}));
}

TEST(MidiSourceHandlers, VelocitiesAndPolyAftertouch) {
  // The three sources write into one log, so each group of calls is read back before the next
  // source is used.
  Source on(55, 4), off(56, 4), at(59, 4);
  OnVelocityHandler(on.m(), 60, 0.75f, 2, 0);
  EXPECT_EQ(on.Sent(), (Source::Sends{{2, 0.75f}}));
  OffVelocityHandler(off.m(), 60, -0.5f, 1, 0);  // the negated release velocity
  EXPECT_EQ(off.Sent(), (Source::Sends{{1, 0.5f}}));
  PolyAftertouchHandler(at.m(), 60, 0.25f, -1, 0);  // no voice plays the note
  EXPECT_TRUE(at.Sent().empty());
  PolyAftertouchHandler(at.m(), 60, 0.25f, 0, 0);
  EXPECT_EQ(at.Sent(), (Source::Sends{{0, 0.25f}}));
  // A one-voice velocity module sends mono style.
  Source mono(55, 1);
  // Voice 3 lies outside this one-voice memory, yet the value must still go out to all target
  // voices.
  OnVelocityHandler(mono.m(), 60, 0.5f, 3, 0);
  EXPECT_EQ(mono.Sent(), mono.ToAllVoices(0.5f));
}

TEST(MidiSourceHandlers, GateFollowsItsVoiceInPolyAndItsLastNoteInMono) {
  Source poly(52, 4);
  GateHandler(poly.m(), 60, 0.8f, 1, 0);
  // The release carries velocity -0.5, but the gate must send 0 and nothing derived from that
  // velocity.
  GateHandler(poly.m(), 60, -0.5f, 2, 0);
  EXPECT_EQ(poly.Sent(), (Source::Sends{{1, 0.8f}, {2, 0.0f}}));
  EXPECT_EQ(poly.node.Cell(0, 1), 0.8f);

  Source mono(52, 1);
  GateHandler(mono.m(), 60, 0.5f, 0, 0);
  GateHandler(mono.m(), 62, 0.25f, 1, 0);  // the newer note takes the gate
  // Drops the events of the two note ons, so the next check sees only what the release causes.
  mono.Sent();
  GateHandler(mono.m(), 60, 0.0f, 0, 0);  // the older note's release changes nothing
  EXPECT_TRUE(mono.Sent().empty());
  // The gate keeps the level of the newer note, 0.25, after the older one is released.
  EXPECT_EQ(mono.node.Cell(0), 0.25f);
  // The marker cell holds voice 1, so this release is the one that closes the gate.
  GateHandler(mono.m(), 62, -0.5f, 1, 0);
  EXPECT_EQ(mono.Sent(), mono.ToAllVoices(0.0f));
}

TEST(MidiSourceHandlers, SingleTriggerGateOpensOnceAndClosesWithTheLastVoice) {
  Source s(53, 1, 2);
  // Set by hand because the handler takes a marker of 0 as a gate held by voice 0, and the first
  // note would then send nothing.
  s.node.Cell(1) = -1.0f;  // closed, as the module's start state
  SingleTriggerGateHandler(s.m(), 60, 0.5f, 0, 0);
  EXPECT_EQ(s.Sent(), s.ToAllVoices(0.5f));
  SingleTriggerGateHandler(s.m(), 64, 1.0f, 1, 0);  // already open: no new trigger
  EXPECT_TRUE(s.Sent().empty());
  // The marker has moved to voice 1 although no event went out; the two releases below depend on
  // that.
  EXPECT_EQ(s.node.Cell(1), 1.0f);
  SingleTriggerGateHandler(s.m(), 60, 0.0f, 0, 0);
  EXPECT_TRUE(s.Sent().empty());
  SingleTriggerGateHandler(s.m(), 64, 0.0f, 1, 0);
  EXPECT_EQ(s.Sent(), s.ToAllVoices(0.0f));
  // With the closed mark restored, the next note on would trigger again.
  EXPECT_EQ(s.node.Cell(1), -1.0f);
}

TEST(MidiSourceHandlers, SelectedGateReactsToItsNoteOnly) {
  Source s(54, 1);
  s.param->mMidiNumber = 64;
  SelectedGateHandler(s.m(), 63, 1.0f, 0, 0);
  EXPECT_TRUE(s.Sent().empty());
  // The note comes on with voice 2 and is released with voice 0, which shows that the handler
  // looks at the note number alone.
  SelectedGateHandler(s.m(), 64, 0.5f, 2, 0);
  EXPECT_EQ(s.Sent(), s.ToAllVoices(0.5f));
  SelectedGateHandler(s.m(), 64, 0.0f, 0, 0);
  EXPECT_EQ(s.Sent(), s.ToAllVoices(0.0f));
}

TEST(MidiSourceHandlers, ControllerTakesItsNumberAndSkipsAnUnchangedValue) {
  Source s(57, 1);
  s.param->mMidiNumber = 7;
  s.param->mFrom = 0.0f;
  s.param->mTo = 127.0f;
  // With a step of 1 over 0..127, data 100 falls on a step, so rounding leaves the position equal
  // to x. The repeated call below relies on that equality to be skipped.
  s.param->mStepSize = 1.0;
  const float x = 100.0f * TCtrlParam::kMidiUnit;
  ControllerHandler(s.m(), 8, x, 0, 0);
  EXPECT_TRUE(s.Sent().empty());
  ControllerHandler(s.m(), 7, x, 0, 0);
  EXPECT_EQ(s.Sent(), s.ToAllVoices(100.0f));
  EXPECT_EQ(s.param->mPos, x);
  ControllerHandler(s.m(), 7, x, 0, 0);
  EXPECT_TRUE(s.Sent().empty());
}

TEST(MidiSourceHandlers, SoftTakeoverWaitsUntilTheControllerPassesThePosition) {
  Source s(57, 1);
  s.param->mMidiNumber = 1;
  s.param->mSoftTakeover = 1;
  s.param->mPos = 0.5f;
  // The controller starts at data 20, below the control at 0.5, so only an upward move past 0.5
  // can be taken.
  s.param->mLastRemotePos = 20.0f * TCtrlParam::kMidiUnit;
  // 63 / 127 is about 0.496, still just below 0.5, so even the last of these values is held back.
  for (int data : {20, 30, 45, 63}) {
    ControllerHandler(s.m(), 1, static_cast<float>(data) * TCtrlParam::kMidiUnit, 0, 0);
    EXPECT_TRUE(s.Sent().empty()) << data;
    EXPECT_EQ(s.param->mPos, 0.5f);
  }
  // 66 / 127 is about 0.520; the last remote value is 63 / 127, so this step crosses 0.5. The log
  // then holds one event for each of the four target voices.
  ControllerHandler(s.m(), 1, 66.0f * TCtrlParam::kMidiUnit, 0, 0);
  EXPECT_EQ(s.Sent().size(), 4u);
  EXPECT_EQ(s.param->mPos, 66.0f * TCtrlParam::kMidiUnit);
  EXPECT_EQ(s.param->mLastRemotePos, 66.0f * TCtrlParam::kMidiUnit);
  // From then on it follows in both directions.
  ControllerHandler(s.m(), 1, 60.0f * TCtrlParam::kMidiUnit, 0, 0);
  EXPECT_EQ(s.Sent().size(), 4u);
}

TEST(MidiSourceHandlers, PitchBendAroundTheCentre) {
  Source s(51, 1);
  s.param->mFrom = -2.0f;
  s.param->mTo = 12.0f;
  struct Case {
    int32_t lsb, msb;
    float value;
  };
  // Full bend gives 12 * 0.99988 = 11.9985 rather than 12, a high byte of 96 gives half of the
  // upper range, and a high byte of 0 gives the whole lower range.
  const Case cases[] = {{0, 64, 0.0f}, {0, 0, -2.0f}, {127, 127, 11.9985f}, {0, 96, 6.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lsb << "/" << c.msb);
    // The dispatch passes the high byte as data / 127 in its own float constant.
    PitchBendHandler(s.m(), c.lsb, static_cast<float>(c.msb) * 0.007874016f);
    EXPECT_NEAR(s.node.Cell(0), c.value, 2e-4f);
    EXPECT_EQ(s.Sent().size(), 4u);
  }
  PitchBendHandler(s.m(), 0, 64.0f * 0.007874016f);
  // Compared exactly, unlike the cases above: a wheel at rest must not leave even a small offset
  // on the output.
  EXPECT_EQ(s.node.Cell(0), 0.0f);
}

TEST(MidiSourceHandlers, ChannelAftertouchAndProgramChange) {
  Source at(58, 1), prog(61, 1);
  ChannelAftertouchHandler(at.m(), 127);
  EXPECT_EQ(at.Sent(), at.ToAllVoices(1.0f));
  // With a range of 0..127 the sent value equals the program number.
  prog.param->mTo = 127.0f;
  ProgramChangeHandler(prog.m(), 5);
  EXPECT_EQ(prog.Sent(), prog.ToAllVoices(5.0f));
  // The position keeps the raw program number, against which the repeated call is compared.
  EXPECT_EQ(prog.param->mPos, 5.0f);
  ProgramChangeHandler(prog.m(), 5);  // the same program again sends nothing
  EXPECT_TRUE(prog.Sent().empty());
}

TEST(MidiSourceHandlers, MemoriesWithoutOwnerAreLeftAlone) {
  Source s(55, 4);
  // Cuts the link from the memory to its module, so both handlers must stop before they write or
  // send, although outputs and voices are still there.
  s.node.mem->mpMod = nullptr;
  OnVelocityHandler(s.m(), 60, 0.5f, 1, 0);
  GateHandler(s.m(), 60, 0.5f, 1, 0);
  EXPECT_EQ(s.node.Cell(0, 1), 0.0f);
  EXPECT_TRUE(s.Sent().empty());
  // Restores the link so that the source is torn down in the state in which it was built.
  s.node.mem->mpMod = s.node.mod.get();
}

}  // namespace
