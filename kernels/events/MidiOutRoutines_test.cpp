// Tests of the Note and Poly AT handlers: the message on each of the three roads.
#include "kernels/events/MidiOutRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/MidiDispatch.h"
#include "structure/ModuleAccessors.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"

using namespace events;

namespace {

// One record shape serves all three roads so that a whole run of messages can be compared as a
// list. Port messages leave g at 0; the OSC and internal fakes put the kind in b, the number in c
// and the float value in g, with d always 0.
struct Message {
  int32_t a, b, c, d;  // port, status, data 1, data 2 / kind, note, value
  float g = 0.0f;
  // Compares g exactly, so an expected value must be the very float the handler computes, and a
  // NaN in g would never match.
  bool operator==(const Message&) const = default;
};
using Messages = std::vector<Message>;

// Takes the place of the MIDI output behind the ensemble's dispatch. It appends, so an empty list
// proves that the port road stayed silent.
struct PortRecorder : IMidiOutput {
  Messages sent;
  void SendMidi(const MidiEventRecord& r) override { sent.push_back({r.port, r.status, r.data1, r.data2}); }
};

// The module's range and MIDI words, and the OSC relay of the instrument module's parameter.
struct RangeAndOsc : ICtrlParamWords {
  // Identity of the parameter carried by the modules under test. Any other parameter gets the
  // neutral answers: range 0 to 1, number 0, both switches off.
  const TCtrlParam* noteParam = nullptr;
  float from = 0.0f, to = 127.0f;
  int32_t number = 0;
  bool noMidiOutCC = false, sendsInternal = false;
  Messages relayed;
  float GetRangeFrom(const TCtrlParam* p) const override { return p == noteParam ? from : 0.0f; }
  float GetRangeTo(const TCtrlParam* p) const override { return p == noteParam ? to : 1.0f; }
  int32_t GetMidiNumber(const TCtrlParam* p) const override { return p == noteParam ? number : 0; }
  bool GetNoMidiOutCC(const TCtrlParam* p) const override { return p == noteParam && noMidiOutCC; }
  bool GetSendsInternal(const TCtrlParam* p) const override { return p == noteParam && sendsInternal; }
  // The first field tells whose parameter was used: 1 for the tested module's own, 0 for another
  // one. The tests expect 0, because the OSC road must go through the instrument module's
  // parameter.
  void RelayMidiToOsc(TCtrlParam* p, int32_t kind, int32_t number, float value) override {
    relayed.push_back({p == noteParam ? 1 : 0, kind, number, 0, value});
  }
};

// Internal MIDI, and the internal value: the module's parameter has connection id 5, which the
// receiver's list holds.
struct InternalMidi : IConnectionParams {
  Messages received;
  std::vector<float> positions;
  const TCtrlParam* sender = nullptr;
  const TCtrlParam* receiver = nullptr;
  bool IsInternalMidiSendOn(const TSModul*) const override { return true; }
  // The id 5 here and in slot 0 of the receive list form the connection. Both pointers start as
  // null, so a test has to set sender and receiver before a value can get through.
  int32_t GetConnectionId(const TCtrlParam* p) const override { return p == sender ? 5 : -1; }
  bool HasReceiveList(const TCtrlParam* p) const override { return p == receiver; }
  int32_t GetReceiveCount(const TCtrlParam* p) const override { return p == receiver ? 1 : 0; }
  int32_t GetReceiveId(const TCtrlParam* p, int32_t slot) const override { return p == receiver && slot == 0 ? 5 : -1; }
  // Keeps the delivered value and ignores which parameter it was set on.
  void SetPosition(TCtrlParam*, float value, int32_t) override { positions.push_back(value); }
  void ReceiveInternalMidi(TSModul*, int32_t kind, int32_t number, float value) override {
    received.push_back({0, kind, number, 0, value});
  }
};

struct MidiOut : paramtest::HandlerTest {
  static void SetUpTestSuite() { RegisterEventHandlers(); }
  // Builds an instrument whose three roads are all open: the fakes are installed, MIDI out is
  // switched on and the instrument module has a control parameter. Each test then closes or
  // changes single conditions.
  void SetUp() override {
    paramtest::HandlerTest::SetUp();
    // The address of a plain int serves as the parameter's identity. The fakes only compare these
    // pointers, so no real parameter object is needed, and nothing here may dereference them.
    words.noteParam = reinterpret_cast<const TCtrlParam*>(&noteParamObject);
    SetCtrlParamWords(&words);
    SetConnectionParams(&internal);
    ensemble->GetMidiDispatch().SetOutput(&ports);
    instrModule = std::make_unique<TSModul>(ensemble.get(), nullptr, 0);
    instrModule->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&instrParamObject);
    instr = std::make_unique<TInstr>(instrModule.get(), nullptr);
    instr->SetMidiOutActive(1);
    instr->SetMidiOutPort(3, 0);
    // Channel 2 is the low nibble of the status bytes expected below, such as 0x92 for a note and
    // 0xB2 for a controller.
    instr->SetSendChannel(3);  // stored as channel 2
    ensemble->GetConnections()->AddInstrument(instrModule.get());
  }
  // The fakes are members of the fixture, so every pointer to them has to be withdrawn before the
  // fixture goes away. The instrument module likewise leaves the connection tables while it still
  // exists.
  void TearDown() override {
    ensemble->GetConnections()->RemoveInstrument(instrModule.get());
    ensemble->GetMidiDispatch().SetOutput(nullptr);
    SetConnectionParams(nullptr);
    SetCtrlParamWords(nullptr);
    paramtest::HandlerTest::TearDown();
  }
  // A Note (80) or Poly AT (84) module of four voices with its pitch input.
  paramtest::TypedModule& Module(int32_t type) {
    auto& f = Make(type, 1, 4, 0);
    CellCounts counts;
    counts.numIn = 1;
    counts.numOut = 1;
    AllocValueArrays(f.m(), counts, 1);
    f.m()->mpMod = f.mod.get();
    // The input link points at the whole array, one word per voice, so the handler for voice v
    // reads pitch[v].
    f.m()->mppIn[0] = pitch;
    f.mod->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&noteParamObject);
    f.mod->mpInstr = instr.get();
    return f;
  }
  // The recorders only append and the tests compare whole lists, so this has to run before each
  // step that expects an exact list.
  void Clear() {
    ports.sent.clear();
    words.relayed.clear();
    internal.received.clear();
    internal.positions.clear();
  }
  // A one-voice MIDI-out module with `cells` state words and `inputs` input links.
  paramtest::TypedModule& OneVoice(int32_t type, int32_t cells = 0, int32_t inputs = 0) {
    auto& f = Make(type, cells, 1, 0);
    CellCounts counts;
    counts.numIn = inputs;
    counts.numOut = cells;
    AllocValueArrays(f.m(), counts, 1);
    f.m()->mpMod = f.mod.get();
    // A one-voice module reads index 0 of each link, so every input gets its own word of pitch.
    // The array has four words, which limits inputs to 4.
    for (int32_t i = 0; i < inputs; ++i) f.m()->mppIn[i] = &pitch[i];
    f.mod->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&noteParamObject);
    f.mod->mpInstr = instr.get();
    return f;
  }
  int noteParamObject = 0, instrParamObject = 0;
  float pitch[4] = {};
  RangeAndOsc words;
  InternalMidi internal;
  PortRecorder ports;
  std::unique_ptr<TSModul> instrModule;
  std::unique_ptr<TInstr> instr;
};

TEST_F(MidiOut, NoteAndVelocityFromPitchRangeAndGate) {
  struct Case {
    float from, to, pitch, gate;
    int32_t note, velocity;
  };
  // Notes are (pitch - from) * 127 / (to - from) + 0.5, truncated and limited to 0..127. Pitch 66
  // in 36..96 gives 30 * 127 / 60 + 0.5 = 64; pitch 90 in the falling range gives -6 * 127 / -60 +
  // 0.5 = 13.2, so 13. Gate 0.25 gives 31.75 + 0.5, so velocity 32. A gate of zero, below zero or
  // NaN is still sent, with velocity 0.
  const Case cases[] = {
      {0, 127, 60, 1.0f, 60, 127},  {0, 127, 200, 1.0f, 127, 127}, {0, 127, -5, 1.0f, 0, 127},
      {0, 127, 60, 0.5f, 60, 64},   {0, 127, 60, 2.0f, 60, 127},   {0, 127, 60, -1.0f, 60, 0},
      {0, 127, 60, 0.0f, 60, 0},    {0, 127, 60, NAN, 60, 0},      {0, 127, NAN, 0.5f, 0, 64},
      {36, 96, 66, 0.25f, 64, 32},  {96, 36, 90, 1.0f, 13, 127},  // a falling range
  };
  for (int32_t type : {80, 84}) {
    auto& n = Module(type);
    const int32_t routine = type == 80 ? kRoutineNoteGate : kRoutinePolyPressure;
    const int32_t kind = type == 80 ? kMidiKindNoteOn : kMidiKindPolyPressure;
    // Follows from 0x80 | kind << 4 | channel: kind 1 gives 0x90, kind 2 gives 0xA0, and the
    // channel is 2.
    const int32_t status = (type == 80 ? 0x90 : 0xA0) | 2;
    for (const Case& c : cases) {
      Clear();
      words.from = c.from;
      words.to = c.to;
      // Only voice 2 gets the pitch. The other words stay 0, so a handler that read the wrong
      // voice would show up as a wrong note.
      pitch[2] = c.pitch;
      n.Send(routine, c.gate, 2);
      // The OSC and internal roads carry the gate limited to 0..1 but not rounded to 7 bits: a
      // gate of 0.5 stays 0.5 there while the port message has 64.
      const float g = std::isnan(c.gate) ? 0.0f : std::fmin(std::fmax(c.gate, 0.0f), 1.0f);
      EXPECT_EQ(ports.sent, (Messages{{3, status, c.note, c.velocity}})) << type << " " << c.pitch << " " << c.gate;
      EXPECT_EQ(words.relayed, (Messages{{0, kind, c.note, 0, g}})) << type << " " << c.pitch << " " << c.gate;
      EXPECT_EQ(internal.received, (Messages{{0, kind, c.note, 0, g}})) << type;
    }
  }
}

TEST_F(MidiOut, RoadsBySwitchPortsAndResend) {
  auto& n = Module(80);
  pitch[0] = 64.0f;
  // An empty range sends nothing anywhere.
  words.from = words.to = 5.0f;
  // With From equal to To the span is 0 and the note would need a division by it, so the handler
  // returns before the first road.
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
  words.from = 0.0f;
  words.to = 127.0f;
  // MIDI out switched off: OSC and internal connections still get the note.
  instr->SetMidiOutActive(0);
  // The instrument's switch guards the port road alone.
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(words.relayed.size(), 1u);
  EXPECT_EQ(internal.received.size(), 1u);
  // Every output port of the ensemble, or none.
  Clear();
  instr->SetMidiOutActive(1);
  ensemble->AddOutPort(0);
  ensemble->AddOutPort(5);
  // With 1 as second argument the message goes to both ports added above, while the pair 3, 0 from
  // SetUp reaches port 3 alone.
  instr->SetMidiOutPort(0, 1);
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_EQ(ports.sent, (Messages{{0, 0x92, 64, 127}, {5, 0x92, 64, 127}}));
  Clear();
  // Port -1 matches no output, yet the switch is still on and the internal road is not affected.
  instr->SetMidiOutPort(-1, 0);
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(internal.received.size(), 1u);
  // While stored values are sent again nothing goes out.
  Clear();
  instr->SetMidiOutPort(3, 0);
  // Raises the recall depth that the handlers test before they look up the instrument, so all
  // three roads close together.
  ensemble->RaiseBulkUpdate();
  n.Send(kRoutineNoteGate, 1.0f, 0);
  // Calls the Poly AT handler straight from the per-voice table on the Note module. This works
  // because both handlers are forms of one template and neither looks at the module's type.
  GetPerVoiceEventRoutine(kRoutinePolyPressure)(n.m(), 0, std::bit_cast<uint32_t>(1.0f));
  ensemble->LowerBulkUpdate();
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
  // Without module or instrument nothing is sent.
  n.mod->mpInstr = nullptr;
  n.Send(kRoutineNoteGate, 1.0f, 0);
  n.mod->mpInstr = instr.get();
  // Without a module there is no way to reach the instrument, the range or the ensemble, so the
  // handler has to return before using any of them.
  n.m()->mpMod = nullptr;
  n.Send(kRoutineNoteGate, 1.0f, 0);
  n.m()->mpMod = n.mod.get();
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
}

TEST_F(MidiOut, OneVoiceModuleReadsItsOnePitch) {
  auto& f = Make(84, 1, 1, 0);
  CellCounts counts;
  counts.numIn = 1;
  counts.numOut = 1;
  AllocValueArrays(f.m(), counts, 1);
  f.m()->mpMod = f.mod.get();
  f.m()->mppIn[0] = pitch;
  f.mod->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&noteParamObject);
  f.mod->mpInstr = instr.get();
  pitch[0] = 72.0f;
  // Voice 3 does not exist in this memory. The one-voice form skips the voice check and reads
  // index 0, so the message still goes out with pitch[0]; the per-voice form would drop it.
  f.Send(kRoutinePolyPressure, 0.5f, 3);
  EXPECT_EQ(ports.sent, (Messages{{3, 0xA2, 72, 64}}));
}

// ---------------------------------------------------------------- channel messages

TEST_F(MidiOut, ChannelMessagesFromTheRange) {
  using M = kernels::MidiOutModules;
  struct Case {
    int32_t type, routine;
    float from, to, v;
    Message port;      // port, status, data 1, data 2
    Message osc;       // kind, number, value in g
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Controller and selected Poly AT round the position t: 0.5 * 127 + 0.5 = 64. Pitch bend uses 14
  // bits, low part first: t 0.5 gives 8192, which splits into 0x00 and 0x40. Program change and
  // channel pressure map the value directly, 10.4 + 0.5 truncated to 10, and pass the data byte as
  // the number with a value of 0 on the other two roads.
  const Case cases[] = {
      {82, M::kController, 0, 1, 1.0f, {3, 0xB2, 7, 127}, {0, 3, 7, 0, 1.0f}},
      {82, M::kController, 0, 1, 0.5f, {3, 0xB2, 7, 64}, {0, 3, 7, 0, 0.5f}},
      {82, M::kController, 0, 1, -0.2f, {3, 0xB2, 7, 0}, {0, 3, 7, 0, 0.0f}},
      {82, M::kController, 0, 1, nan, {3, 0xB2, 7, 0}, {0, 3, 7, 0, 0.0f}},
      {82, M::kController, 0, 1, inf, {3, 0xB2, 7, 127}, {0, 3, 7, 0, 1.0f}},
      {85, M::kSelectedPolyPressure, 0, 1, 0.5f, {3, 0xA2, 7, 64}, {0, 2, 7, 0, 0.5f}},
      {81, M::kPitchBend, -1, 1, 0.0f, {3, 0xE2, 0x00, 0x40}, {0, 6, 0, 0, 0.5f}},
      {81, M::kPitchBend, -1, 1, 1.0f, {3, 0xE2, 0x7F, 0x7F}, {0, 6, 0, 0, 1.0f}},
      {81, M::kPitchBend, -1, 1, -3.0f, {3, 0xE2, 0x00, 0x00}, {0, 6, 0, 0, 0.0f}},
      {86, M::kProgramChange, 0, 127, 200.0f, {3, 0xC2, 127, 0}, {0, 4, 127, 0, 0.0f}},
      {86, M::kProgramChange, 0, 127, -5.0f, {3, 0xC2, 0, 0}, {0, 4, 0, 0, 0.0f}},
      {86, M::kProgramChange, 0, 127, 10.4f, {3, 0xC2, 10, 0}, {0, 4, 10, 0, 0.0f}},
      {86, M::kProgramChange, 0, 127, nan, {3, 0xC2, 0, 0}, {0, 4, 0, 0, 0.0f}},
      {86, M::kProgramChange, 0, 127, inf, {3, 0xC2, 127, 0}, {0, 4, 127, 0, 0.0f}},
      {83, M::kChannelPressure, 0, 127, 64.0f, {3, 0xD2, 64, 0}, {0, 5, 64, 0, 0.0f}},
  };
  // Used as controller number and as note of the selected Poly AT. Pitch bend, program change and
  // channel pressure ignore it, which their expected rows confirm.
  words.number = 7;
  for (const Case& c : cases) {
    auto& mod = OneVoice(c.type);
    Clear();
    words.from = c.from;
    words.to = c.to;
    mod.Send(c.routine, c.v);
    EXPECT_EQ(ports.sent, (Messages{c.port})) << c.routine << " " << c.v;
    EXPECT_EQ(words.relayed, (Messages{c.osc})) << c.routine << " " << c.v;
    EXPECT_EQ(internal.received, (Messages{c.osc})) << c.routine << " " << c.v;
    // An empty range sends nothing.
    Clear();
    words.to = c.from;
    mod.Send(c.routine, c.v);
    EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty()) << c.routine;
  }
  // A controller number outside the data bytes is limited to them.
  words.from = 0.0f;
  words.to = 1.0f;
  words.number = 300;
  Clear();
  OneVoice(82).Send(M::kController, 1.0f);
  EXPECT_EQ(ports.sent, (Messages{{3, 0xB2, 127, 127}}));
}

TEST_F(MidiOut, ControllerSwitchesAndInternalValue) {
  using M = kernels::MidiOutModules;
  auto& mod = OneVoice(82);
  words.from = 0.0f;
  words.to = 1.0f;
  words.number = 1;
  // Without the external controller message the other roads still carry it.
  words.noMidiOutCC = true;
  mod.Send(M::kController, 0.5f);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(words.relayed.size(), 1u);
  EXPECT_EQ(internal.received.size(), 1u);
  // The internal value has a switch of its own, off here, and is separate from the internal MIDI
  // message that was just delivered.
  EXPECT_TRUE(internal.positions.empty());
  // The internal value reaches the receiving control.
  Clear();
  words.noMidiOutCC = false;
  words.sendsInternal = true;
  int receiverObject = 0;
  TSModul receiver(ensemble.get(), nullptr, 0);
  receiver.mpCtrlParam = reinterpret_cast<TCtrlParam*>(&receiverObject);
  internal.sender = mod.mod->mpCtrlParam;
  internal.receiver = receiver.mpCtrlParam;
  // The receiver has to be in the connection tables, with its list holding the sender's id, before
  // the controller event is sent.
  ensemble->GetConnections()->AddModule(&receiver);
  mod.Send(M::kController, 0.75f);
  // The receiver is a local object, so the tables must drop it before it goes out of scope.
  ensemble->GetConnections()->RemoveModule(&receiver);
  receiver.mpCtrlParam = nullptr;
  // 0.75 * 127 + 0.5 = 95.75, truncated to 95. The internal value below keeps the full 0.75.
  EXPECT_EQ(ports.sent, (Messages{{3, 0xB2, 1, 95}}));
  EXPECT_EQ(internal.positions, (std::vector<float>{0.75f}));
  // MIDI out off: OSC and internal MIDI only. During a recall: nothing.
  Clear();
  instr->SetMidiOutActive(0);
  mod.Send(M::kController, 0.75f);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(words.relayed.size(), 1u);
  EXPECT_EQ(internal.received.size(), 1u);
  Clear();
  instr->SetMidiOutActive(1);
  ensemble->RaiseBulkUpdate();
  // The routine id picks the handler, so one module can take the whole list.
  for (int32_t routine : {M::kController, M::kPitchBend, M::kProgramChange, M::kClock, 347, 350})
    mod.Send(routine, 1.0f);
  ensemble->LowerBulkUpdate();
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
}

// ---------------------------------------------------------------- transport

TEST_F(MidiOut, StartStopClockAndSongPosition) {
  using S = kernels::StartStopCells;
  // The single cell is the reset flag. Both handlers of this module check that it can be written
  // before they do anything.
  auto& startStop = OneVoice(87, 1);
  // A reset sends nothing itself; it only changes what the next positive gate means.
  startStop.Send(S::kRoutineReset, 1.0f);
  EXPECT_EQ(startStop.Cell(S::kResetFlag), 1.0f);
  EXPECT_TRUE(ports.sent.empty() && internal.received.empty());
  startStop.Send(S::kRoutineGate, 1.0f);   // start, the flag cleared
  startStop.Send(S::kRoutineGate, 1.0f);   // continue
  startStop.Send(S::kRoutineGate, 0.0f);   // stop
  startStop.Send(S::kRoutineReset, 0.0f);  // no reset
  startStop.Send(S::kRoutineGate, 0.5f);   // continue
  // The first gate finds the flag set, sends start and clears it, so later positive gates send
  // continue. A stop leaves the flag as it is, and the reset with value 0 does not set it, so the
  // last gate continues too.
  EXPECT_EQ(ports.sent, (Messages{{3, 0xFA, 0, 0}, {3, 0xFB, 0, 0}, {3, 0xFC, 0, 0}, {3, 0xFB, 0, 0}}));
  EXPECT_EQ(internal.received, (Messages{{0, 9, 0, 0}, {0, 11, 0, 0}, {0, 10, 0, 0}, {0, 11, 0, 0}}));
  EXPECT_TRUE(words.relayed.empty());  // no OSC
  EXPECT_EQ(startStop.Cell(S::kResetFlag), 0.0f);
  ensemble->RaiseBulkUpdate();  // a reset resent with stored values is no reset
  // The flag was already cleared by the first gate, so a 0 afterwards shows that this reset was
  // ignored.
  startStop.Send(S::kRoutineReset, 1.0f);
  ensemble->LowerBulkUpdate();
  EXPECT_EQ(startStop.Cell(S::kResetFlag), 0.0f);

  Clear();
  auto& clock = OneVoice(88);
  // Clock and song position act on values above 0 only, so just the second event of each pair
  // produces a message.
  clock.Send(kernels::MidiOutModules::kClock, 0.0f);
  clock.Send(kernels::MidiOutModules::kClock, 1.0f);
  EXPECT_EQ(ports.sent, (Messages{{3, 0xF8, 0, 0}}));
  EXPECT_EQ(internal.received, (Messages{{0, 8, 0, 0}}));
  EXPECT_TRUE(words.relayed.empty());

  Clear();
  // No state cells and one input: the position is read from the input when the trigger arrives,
  // and the trigger's own value is not sent.
  auto& song = OneVoice(89, 0, 1);
  pitch[0] = 96.0f;  // the Pos input: one bar of 1/96 notes is 16 sixteenths
  song.Send(kernels::SongPositionCells::kRoutineTrigger, 0.0f);
  song.Send(kernels::SongPositionCells::kRoutineTrigger, 1.0f);
  // The port message counts in sixteenths, 96 / 6 = 16, with the low 7 bits first and no channel
  // in the status. The OSC and internal roads carry the position unconverted.
  EXPECT_EQ(ports.sent, (Messages{{3, 0xF2, 16, 0}}));
  EXPECT_EQ(words.relayed, (Messages{{0, 12, 0, 0, 96.0f}}));
  EXPECT_EQ(internal.received, (Messages{{0, 12, 0, 0, 96.0f}}));
}

}  // namespace
