// Tests of the Note and Poly AT handlers: the message on each of the three roads.
#include "kernels/events/MidiOutRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/MidiDispatch.h"
#include "structure/ModuleAccessors.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"

using namespace events;

namespace {

struct Message {
  int32_t a, b, c, d;  // port, status, data 1, data 2 / kind, note, value
  float g = 0.0f;
  bool operator==(const Message&) const = default;
};
using Messages = std::vector<Message>;

struct PortRecorder : IMidiOutput {
  Messages sent;
  void SendMidi(const MidiEventRecord& r) override { sent.push_back({r.port, r.status, r.data1, r.data2}); }
};

// The Note module's range, and the OSC relay of the instrument module's parameter.
struct RangeAndOsc : ICtrlParamWords {
  const TCtrlParam* noteParam = nullptr;
  float from = 0.0f, to = 127.0f;
  Messages relayed;
  float GetRangeFrom(const TCtrlParam* p) const override { return p == noteParam ? from : 0.0f; }
  float GetRangeTo(const TCtrlParam* p) const override { return p == noteParam ? to : 1.0f; }
  void RelayMidiToOsc(TCtrlParam* p, int32_t kind, int32_t number, float value) override {
    relayed.push_back({p == noteParam ? 1 : 0, kind, number, 0, value});
  }
};

struct InternalMidi : IConnectionParams {
  Messages received;
  bool IsInternalMidiSendOn(const TSModul*) const override { return true; }
  void ReceiveInternalMidi(TSModul*, int32_t kind, int32_t number, float value) override {
    received.push_back({0, kind, number, 0, value});
  }
};

struct MidiOut : paramtest::HandlerTest {
  static void SetUpTestSuite() { RegisterEventHandlers(); }
  void SetUp() override {
    paramtest::HandlerTest::SetUp();
    words.noteParam = reinterpret_cast<const TCtrlParam*>(&noteParamObject);
    SetCtrlParamWords(&words);
    SetConnectionParams(&internal);
    ensemble->GetMidiDispatch().SetOutput(&ports);
    instrModule = std::make_unique<TSModul>(ensemble.get(), nullptr, 0);
    instrModule->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&instrParamObject);
    instr = std::make_unique<TInstr>(instrModule.get(), nullptr);
    instr->SetMidiOutActive(1);
    instr->SetMidiOutPort(3, 0);
    instr->SetSendChannel(3);  // stored as channel 2
    ensemble->GetConnections()->AddInstrument(instrModule.get());
  }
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
    CellSpec spec;
    spec.numIn = 1;
    spec.numOut = 1;
    AllocValueArrays(f.m(), spec, 1);
    f.m()->mpMod = f.mod.get();
    f.m()->mppIn[0] = pitch;
    f.mod->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&noteParamObject);
    f.mod->mpInstr = instr.get();
    return f;
  }
  void Clear() {
    ports.sent.clear();
    words.relayed.clear();
    internal.received.clear();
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
    const int32_t status = (type == 80 ? 0x90 : 0xA0) | 2;
    for (const Case& c : cases) {
      Clear();
      words.from = c.from;
      words.to = c.to;
      pitch[2] = c.pitch;
      n.Send(routine, c.gate, 2);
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
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
  words.from = 0.0f;
  words.to = 127.0f;
  // MIDI out switched off: OSC and internal connections still get the note.
  instr->SetMidiOutActive(0);
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(words.relayed.size(), 1u);
  EXPECT_EQ(internal.received.size(), 1u);
  // Every output port of the ensemble, or none.
  Clear();
  instr->SetMidiOutActive(1);
  ensemble->AddOutPort(0);
  ensemble->AddOutPort(5);
  instr->SetMidiOutPort(0, 1);
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_EQ(ports.sent, (Messages{{0, 0x92, 64, 127}, {5, 0x92, 64, 127}}));
  Clear();
  instr->SetMidiOutPort(-1, 0);
  n.Send(kRoutineNoteGate, 1.0f, 0);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(internal.received.size(), 1u);
  // While stored values are sent again nothing goes out.
  Clear();
  instr->SetMidiOutPort(3, 0);
  ensemble->RaiseBulkUpdate();
  n.Send(kRoutineNoteGate, 1.0f, 0);
  GetPerVoiceEventRoutine(kRoutinePolyPressure)(n.m(), 0, std::bit_cast<uint32_t>(1.0f));
  ensemble->LowerBulkUpdate();
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
  // Without module or instrument nothing is sent.
  n.mod->mpInstr = nullptr;
  n.Send(kRoutineNoteGate, 1.0f, 0);
  n.mod->mpInstr = instr.get();
  n.m()->mpMod = nullptr;
  n.Send(kRoutineNoteGate, 1.0f, 0);
  n.m()->mpMod = n.mod.get();
  EXPECT_TRUE(ports.sent.empty() && words.relayed.empty() && internal.received.empty());
}

TEST_F(MidiOut, OneVoiceModuleReadsItsOnePitch) {
  auto& f = Make(84, 1, 1, 0);
  CellSpec spec;
  spec.numIn = 1;
  spec.numOut = 1;
  AllocValueArrays(f.m(), spec, 1);
  f.m()->mpMod = f.mod.get();
  f.m()->mppIn[0] = pitch;
  f.mod->mpCtrlParam = reinterpret_cast<TCtrlParam*>(&noteParamObject);
  f.mod->mpInstr = instr.get();
  pitch[0] = 72.0f;
  f.Send(kRoutinePolyPressure, 0.5f, 3);
  EXPECT_EQ(ports.sent, (Messages{{3, 0xA2, 72, 64}}));
}

}  // namespace
