// Internal MIDI between instruments: a panel control with Panel to MIDI moves the controls of a
// receiving instrument, and each kind of message reaches the receiver's MIDI source modules as
// the same message from a MIDI port would.
#include <gtest/gtest.h>

#include <string>

#include "control/ControlInstall.h"
#include "control/CtrlValuePath.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "kernels/events/EventHandlers.h"
#include "structure/InstrMidiSwitches.h"
#include "structure/MidiDispatch.h"
#include "structure/SnapshotOperations.h"
#include "structure/TConnectionManager.h"

using namespace enginetest;

namespace {

// Each test adds instruments and modules to the engine's root, sets their parameters, calls Build
// and then sends messages. Messages go in by three routes: SetValueAndSend on a sending fader,
// ReceiveInternalMidi on the instrument module, or DispatchMidi as a port would deliver them.
// Results are read from the first cell of a module's memory, from its control position or from the
// snapshot spy. Build comes before any of this, because the tests read and write module memory
// straight after it.
constexpr int32_t kRemoteController = 0;
constexpr int32_t kNumber = 7;
// Written into a cell before a message; a cell that still holds it was not written. It lies far
// outside the -2 to 3 range set below.
constexpr float kSentinel = -99.0f;

// Keeps the last recalled slot; -1 means no recall happened, which slot 0 could not express.
struct RecallSpy final : ISnapshotOperations {
  int32_t recalled = -1;
  void RecallSnapshot(TInstr&, int32_t slot) override { recalled = slot; }
};

struct InternalMidiFixture : testing::Test {
  EngineFixture f;
  RecallSpy spy;
  InternalMidiFixture() {
    events::RegisterEventHandlers();
    midisrc::RegisterMidiSourceHandlers();
    InstallControlServices();
    SetSnapshotOperations(&spy);
  }
  // The spy is a member of this fixture, so its registered pointer has to be withdrawn before the
  // fixture goes away.
  ~InternalMidiFixture() override {
    SetSnapshotOperations(nullptr);
    SetInstrMidiSwitches(nullptr);
  }
  TSModul* Instrument() {
    TSModul* m = TSModul::CreateByType(f.root, kTypeInstrument, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(f.root->InsertChildModule(m));
    return m;
  }
  static TSModul* Module(TSModul* ins, int32_t type) {
    TSModul* m = TSModul::CreateByType(ins, type, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ins->InsertChildModule(m));
    return m;
  }
  // Sender and receiver get the same remote type and number, so a message from one matches the
  // other.
  static TSModul* Fader(TSModul* ins) {
    TSModul* m = Module(ins, kCtrlFader);
    m->mpCtrlParam->mMidiNumber = kNumber;
    m->SetRemoteType(kRemoteController);
    return m;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
};

TEST_F(InternalMidiFixture, PanelToMidiFaderMovesTheReceiversBoundFader) {
  TSModul* a = Instrument();
  TSModul* b = Instrument();
  TSModul* sender = Fader(a);
  sender->SetPanelToMidi(true);
  TSModul* bound = Fader(b);
  ASSERT_TRUE(bound->SetRemote(true));
  ASSERT_TRUE(f.ensemble->GetConnections()->ConnectInstruments(a, b));
  Build();
  ASSERT_NE(sender->mpMem, nullptr);
  TCtrlParam& got = *bound->mpCtrlParam;

  b->mpInstr->SetMidiInActive(0);
  // The input is inactive, so the bound fader must stay at 0.
  SetValueAndSend(sender->mpMem, 0.5f, 31, false);
  EXPECT_EQ(got.mPos, 0.0f);

  b->mpInstr->SetMidiInActive(1);
  // The sender already stands at 0.5 from the blocked send; going to 0.75 first makes the
  // following 0.5 a real change again.
  SetValueAndSend(sender->mpMem, 0.75f, 31, false);
  SetValueAndSend(sender->mpMem, 0.5f, 31, false);
  EXPECT_EQ(got.PositionToStep(got.mPos), 64);
}

TEST_F(InternalMidiFixture, EveryKindActsAsTheSameMessageFromAPort) {
  TSModul* b = Instrument();
  TSModul* gate = Module(b, 52);
  TSModul* controller = Module(b, kCtrlMidiController);
  controller->mpCtrlParam->mMidiNumber = kNumber;
  TSModul* chanAt = Module(b, 58);
  TSModul* bend = Module(b, 51);
  TSModul* program = Module(b, 61);
  for (TSModul* m : {gate, controller, chanAt, bend, program}) {
    // A range other than 0 to 1 makes a route that scales differently show up as a different cell
    // value.
    m->mpCtrlParam->mFrom = -2.0f;
    m->mpCtrlParam->mTo = 3.0f;
  }
  Build();
  TSModul* modules[] = {gate, controller, chanAt, bend, program};
  // Clears both the cell and the position, so the second delivery cannot pass on what the first
  // one left behind.
  auto reset = [&] {
    for (TSModul* m : modules) {
      m->mpMem->SetCellValue(0, 0, kSentinel);
      m->mpCtrlParam->mPos = 0.0f;
    }
  };
  // For note, controller and bend the internal value is data2 / 127, as in 100 / 127; aftertouch
  // and program change carry their data in the number and leave the value at 0.
  struct Case {
    const char* what;
    int32_t kind, number;
    int32_t data1, data2;  // the port message
    float value;           // the internal value
    TSModul* module;
  };
  const Case cases[] = {
      {"note on", 1, 60, 60, 100, 100.0f / 127.0f, gate},
      {"control change", 3, kNumber, kNumber, 90, 90.0f / 127.0f, controller},
      {"channel aftertouch", 5, 90, 90, 0, 0.0f, chanAt},
      {"pitch bend", 6, 0, 0, 100, 100.0f / 127.0f, bend},
      {"program change", 4, 5, 5, 0, 0.0f, program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    f.ensemble->DispatchMidi(0, c.kind, 0, c.data1, c.data2);
    const float fromPort = c.module->mpMem->GetCellValue(0, 0);
    EXPECT_NE(fromPort, kSentinel);
    // Releases note 60 before the internal run; the reset comes after it because a note off can
    // write the gate cell too.
    f.ensemble->DispatchMidi(0, kMidiNoteOff, 0, 60, 0);
    reset();
    b->ReceiveInternalMidi(c.kind, c.number, c.value);
    EXPECT_EQ(c.module->mpMem->GetCellValue(0, 0), fromPort);
    b->ReceiveInternalMidi(0, 60, 0.0f);
  }
}

TEST_F(InternalMidiFixture, NoteOnThresholdGateClampAndSnapshotRecall) {
  TSModul* b = Instrument();
  TSModul* gate = Module(b, 52);
  TSModul* controller = Module(b, kCtrlMidiController);
  controller->mpCtrlParam->mMidiNumber = kNumber;
  Build();
  auto gateValue = [&] { return gate->mpMem->GetCellValue(0, 0); };

  b->ReceiveInternalMidi(1, 60, 1.0f / 127.0f);  // a data byte of 1 is a note on
  EXPECT_GT(gateValue(), 0.0f);
  // 1 / 127 is about 0.0078740, so this value misses the threshold by roughly 0.0000001.
  b->ReceiveInternalMidi(1, 60, 0.0078739f);  // just under: a note off
  EXPECT_EQ(gateValue(), 0.0f);

  b->ReceiveInternalMidi(3, kNumber, 5.0f);  // clamped to 1
  EXPECT_EQ(controller->mpCtrlParam->mPos, 1.0f);

  // Both messages would show if they got through: the gate would rise from 0 and the controller
  // would fall from 1.
  b->mpInstr->SetMidiInActive(0);
  b->ReceiveInternalMidi(1, 60, 1.0f);
  b->ReceiveInternalMidi(3, kNumber, 0.0f);
  EXPECT_EQ(gateValue(), 0.0f);
  EXPECT_EQ(controller->mpCtrlParam->mPos, 1.0f);
  b->mpInstr->SetMidiInActive(1);

  b->ReceiveInternalMidi(4, 9, 0.0f);
  EXPECT_EQ(spy.recalled, -1);  // the instrument does not recall on program change
  b->mpInstr->SetRecallByMidi(1);
  b->ReceiveInternalMidi(4, 9, 0.0f);
  EXPECT_EQ(spy.recalled, 9);
}

TEST_F(InternalMidiFixture, PolyAftertouchTakesTheNoteShift) {
  TSModul* b = Instrument();
  TSModul* polyAt = Module(b, 59);
  Build();
  b->mpInstr->SetNoteShift(2);
  b->ReceiveInternalMidi(1, 62, 1.0f);
  // Set after the note on, so that what replaces the sentinel is the aftertouch and not the note.
  polyAt->mpMem->SetCellValue(0, 0, kSentinel);
  b->ReceiveInternalMidi(2, 61, 0.5f);  // 63 plays no voice
  EXPECT_EQ(polyAt->mpMem->GetCellValue(0, 0), kSentinel);
  b->ReceiveInternalMidi(2, 60, 0.5f);  // 60 + 2 plays
  EXPECT_NE(polyAt->mpMem->GetCellValue(0, 0), kSentinel);
}

}  // namespace
