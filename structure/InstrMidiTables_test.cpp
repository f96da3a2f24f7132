// Tests of the instrument's MIDI tables: registration by module type and remote settings, the
// front entries of pitch and spread, full tables and their messages, unregistration and the
// calls of the list and controller entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/InstrTestSupport.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// One distinct recording handler per role, so a test can tell which routine an entry holds.
template <int Role>
void RoleHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison) {
  // The role goes into the unison field of the recorded call in place of the real unison argument,
  // so a test reads unison back to learn which handler ran.
  RecordedCalls().push_back(SourceCall{mem, note, value, voice, Role});
}
// Numbering from 100 keeps the roles apart from -1 and -2, which the table test uses for an entry
// without handler and for a table that must stay empty.
enum Role { kPitch = 100, kSpread, kOnVel, kOffVel, kGate, kStGate, kSelGate, kCtrl, kPolyAt, kSelPolyAt, kPanel };

// The pitch bend, channel aftertouch and program change routines have other signatures than the
// source handlers, so their calls are recorded here. The two that take no float leave value at 0.
struct ListCall {
  int kind;  // 0 pitch bend, 1 channel aftertouch, 2 program change
  TModulMem* mem;
  int32_t data;
  float value;
};
// One list for the whole process, which the capture-free lambdas in SetUp can reach. It outlives a
// test, so SetUp has to empty it.
std::vector<ListCall>& ListCalls() {
  static std::vector<ListCall> calls;
  return calls;
}

// The answer of the hasCurrentBankArray routine for whatever module is asked about. A test that
// turns it off needs no cleanup, because SetUp turns it on again.
bool gBankArrays = true;
int gMasterEmptied = 0;

// Each test runs with recording routines installed process-wide and with modules that the fixture
// owns. Handlers only note their call, so the tests see which entry was reached, in which order
// and with which arguments.
class MidiTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the recorders go in, so that TearDown can put the former routines back. Without
    // that, later tests in the same process would still call these recorders.
    saved_ = GetMidiSourceRoutines();
    MidiSourceRoutines r;
    r.notePitch = RoleHandler<kPitch>;
    r.spread = RoleHandler<kSpread>;
    r.onVelocity = RoleHandler<kOnVel>;
    r.offVelocity = RoleHandler<kOffVel>;
    r.gate = RoleHandler<kGate>;
    r.singleTriggerGate = RoleHandler<kStGate>;
    r.selectedGate = RoleHandler<kSelGate>;
    r.controller = RoleHandler<kCtrl>;
    r.polyAftertouch = RoleHandler<kPolyAt>;
    r.selectedPolyAftertouch = RoleHandler<kSelPolyAt>;
    r.panel = RoleHandler<kPanel>;
    r.pitchBend = [](TModulMem* m, int32_t lsb, float x) { ListCalls().push_back({0, m, lsb, x}); };
    r.channelAftertouch = [](TModulMem* m, int32_t p) { ListCalls().push_back({1, m, p, 0.0f}); };
    r.programChange = [](TModulMem* m, int32_t p) { ListCalls().push_back({2, m, p, 0.0f}); };
    r.hasCurrentBankArray = [](const TSModul*) { return gBankArrays; };
    r.masterListEmptied = [](TInstr&) { ++gMasterEmptied; };
    InstallMidiSourceRoutines(r);
    RecordedCalls().clear();
    ListCalls().clear();
    gBankArrays = true;
    gMasterEmptied = 0;
  }
  void TearDown() override {
    // The memories belong to mems_, which is declared after modules_ and therefore destroyed
    // first. Clearing the pointers here keeps the module destructors from seeing freed memory.
    for (auto& m : modules_) m->mpMem = nullptr;
    InstallMidiSourceRoutines(saved_);
  }
  // A free-standing module of the type whose memory is a stand-in.
  TSModul* Module(int32_t type, const char* name = "") {
    // Holding each module through a unique_ptr keeps the returned raw pointers valid while the
    // vector grows, which the tests with 128 and more modules depend on.
    modules_.push_back(std::make_unique<TSModul>(nullptr, nullptr, 0));
    mems_.push_back(std::make_unique<FakeMem>());
    TSModul* m = modules_.back().get();
    m->mType = type;
    m->mName = TStr(name);
    m->mpMem = AsMem(mems_.back().get());
    return m;
  }
  // A panel control with remote switched on. As the case table below shows, remote type 0 leads to
  // the controller table, 1 to the poly aftertouch table and 2 to both note tables.
  TSModul* RemoteControl(int32_t type, int32_t remoteType) {
    TSModul* m = Module(type, "Knob");
    m->mFlags.Set(kFlagByte1, kFlag1Remote, true);
    m->mFlags.SetField(kFlagByte1, kFlag1RemoteTypeMask, kFlag1RemoteTypeShift, remoteType);
    return m;
  }
  // Finds the role by calling the handler with dummy arguments and reading what it recorded. This
  // empties RecordedCalls(), so calls that a test still wants to check must be checked first. The
  // result is -1 for an entry without handler.
  static int RoleAt(const TInstr& in, int table, int i) {
    MidiSourceHandler h = in.GetSourceHandler(table, i);
    if (h == nullptr) return -1;
    RecordedCalls().clear();
    h(nullptr, 0, 0.0f, 0, 0);
    return RecordedCalls().empty() ? -1 : RecordedCalls()[0].unison;
  }
  static bool InSnapshotList(const TInstr& in, const TModulMem* mem) {
    for (int32_t i = 0; i < in.GetSnapshotControlCount(); ++i)
      if (in.GetSnapshotControl(i) == mem) return true;
    return false;
  }

  TInstr instr_{nullptr, nullptr};
  FakeAccess access_;
  // Must stay declared before scoped_, which takes its address: the sink is then constructed first
  // and destroyed last.
  platform::RecordingMessageBoxSink sink_;
  platform::ScopedMessageBoxSink scoped_{&sink_};

 private:
  MidiSourceRoutines saved_;
  std::vector<std::unique_ptr<TSModul>> modules_;
  std::vector<std::unique_ptr<FakeMem>> mems_;
};

TEST_F(MidiTablesTest, ModulesEnterTheTablesOfTheirType) {
  struct Case {
    int32_t type;
    int remoteType;  // -1: remote off or no panel control
    std::vector<std::pair<int, int>> entries;  // (table, role of the handler; -1 list entry)
    bool snapshot;
  };
  // Each row gives a module type, its remote setting, the tables it must enter and whether it is
  // offered for snapshots. Gates need a note-on and a note-off entry, while 461, 464 and a panel
  // control without remote appear in the snapshot list alone.
  const Case cases[] = {
      {50, -1, {{TInstr::kNoteOnSources, kPitch}}, false},
      {463, -1, {{TInstr::kNoteOnSources, kSpread}}, false},
      {55, -1, {{TInstr::kNoteOnSources, kOnVel}}, false},
      {56, -1, {{TInstr::kNoteOffSources, kOffVel}}, false},
      {52, -1, {{TInstr::kNoteOnSources, kGate}, {TInstr::kNoteOffSources, kGate}}, false},
      {53, -1, {{TInstr::kNoteOnSources, kStGate}, {TInstr::kNoteOffSources, kStGate}}, false},
      {54, -1, {{TInstr::kNoteOnSources, kSelGate}, {TInstr::kNoteOffSources, kSelGate}}, false},
      {57, -1, {{TInstr::kControllerSources, kCtrl}}, true},
      {59, -1, {{TInstr::kPolyAtSources, kPolyAt}}, false},
      {60, -1, {{TInstr::kPolyAtSources, kSelPolyAt}}, true},
      {51, -1, {{TInstr::kPitchBendSources, -1}}, false},
      {58, -1, {{TInstr::kChannelAtSources, -1}}, false},
      {61, -1, {{TInstr::kProgramSources, -1}}, false},
      {461, -1, {}, true},
      {464, -1, {}, true},
      {20, -1, {}, true},
      {20, 0, {{TInstr::kControllerSources, kPanel}}, true},
      {25, 1, {{TInstr::kPolyAtSources, kPanel}}, true},
      {22, 2, {{TInstr::kNoteOnSources, kPanel}, {TInstr::kNoteOffSources, kPanel}}, true},
      {100, -1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " remote " << c.remoteType);
    // A new instrument per row starts with empty tables, so a count of 1 can only come from the
    // module of this row.
    TInstr in(nullptr, nullptr);
    TSModul* m = c.remoteType >= 0 ? RemoteControl(c.type, c.remoteType) : Module(c.type);
    in.RegisterMidiModule(m);
    for (int t = 0; t < TInstr::kSourceTables; ++t) {
      // Stays -2 when the row names no entry for table t. The value -1 is not free for this, since
      // it stands for an entry that has no handler.
      int expected = -2;
      for (const auto& [table, role] : c.entries)
        if (table == t) expected = role;
      if (expected == -2) {
        EXPECT_EQ(in.GetSourceCount(t), 0) << "table " << t;
        continue;
      }
      ASSERT_EQ(in.GetSourceCount(t), 1) << "table " << t;
      EXPECT_EQ(in.GetSource(t, 0), m->mpMem);
      EXPECT_EQ(RoleAt(in, t, 0), expected) << "table " << t;
    }
    EXPECT_EQ(InSnapshotList(in, m->mpMem), c.snapshot);
    // A place in the snapshot list alone is enough to count as registered: type 461 has no table
    // entry and still must report true, while type 100 has neither and must report false.
    EXPECT_EQ(in.IsMidiRegistered(m->mpMem), !c.entries.empty() || c.snapshot);
  }
}

TEST_F(MidiTablesTest, SnapshotListConditions) {
  // Excluded Controllers and SelPolyATs stay out; panel controls are offered all the same.
  TSModul* ctrl = Module(57);
  // The same mark has a different effect by type: it keeps the Controller (57) out of the list but
  // not the panel control (20).
  ctrl->mNoSnapshot = 1;
  TSModul* fader = Module(20);
  fader->mNoSnapshot = 1;
  instr_.RegisterMidiModule(ctrl);
  instr_.RegisterMidiModule(fader);
  EXPECT_FALSE(InSnapshotList(instr_, ctrl->mpMem));
  EXPECT_TRUE(InSnapshotList(instr_, fader->mpMem));
  // Without a current bank array only a Snapshot module is taken.
  gBankArrays = false;
  TSModul* snapshot = Module(461);
  TSModul* snapValue = Module(464);
  instr_.RegisterMidiModule(snapshot);
  instr_.RegisterMidiModule(snapValue);
  EXPECT_TRUE(InSnapshotList(instr_, snapshot->mpMem));
  EXPECT_FALSE(InSnapshotList(instr_, snapValue->mpMem));
  // A module without memory enters nothing.
  TSModul* bare = Module(50);
  // Only the module's pointer is cleared; the memory itself stays owned by mems_. Entries are
  // keyed by memory, so there is nothing to register.
  bare->mpMem = nullptr;
  instr_.RegisterMidiModule(bare);
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOnSources), 0);
}

TEST_F(MidiTablesTest, PitchAndSpreadComeBeforeEveryGate) {
  TSModul* gate1 = Module(52);
  TSModul* vel = Module(55);
  TSModul* gate2 = Module(53);
  TSModul* pitch = Module(50);
  TSModul* spread = Module(463);
  // Pitch and spread are registered last on purpose, so their place at the front cannot come from
  // the order of registration. The other three must keep their order among themselves.
  for (TSModul* m : {gate1, vel, gate2, pitch, spread}) instr_.RegisterMidiModule(m);
  const std::vector<TModulMem*> expected = {spread->mpMem, pitch->mpMem, gate1->mpMem, vel->mpMem, gate2->mpMem};
  ASSERT_EQ(instr_.GetSourceCount(TInstr::kNoteOnSources), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(instr_.GetSource(TInstr::kNoteOnSources, i), expected[i]) << i;
  // A note reaches them in that order.
  instr_.SetVoiceCounts(2, 1, 1);
  RecordedCalls().clear();
  instr_.NoteOn(64, 0.5f);
  // Five entries and five calls: with these voice counts the note reaches each entry once.
  ASSERT_EQ(RecordedCalls().size(), 5u);
  EXPECT_EQ(RecordedCalls()[0].unison, kSpread);
  EXPECT_EQ(RecordedCalls()[1].unison, kPitch);
  EXPECT_EQ(RecordedCalls()[2].unison, kGate);
}

// Covers both kinds of placement: the gate is an ordinary entry and the pitch a front entry.
// Neither may be doubled, and the pitch must still be at index 0 after the second round.
TEST_F(MidiTablesTest, RegisteringAgainKeepsOneEntryEach) {
  TSModul* gate = Module(52);
  TSModul* pitch = Module(50);
  instr_.RegisterMidiModule(gate);
  instr_.RegisterMidiModule(pitch);
  instr_.RegisterMidiModule(gate);
  instr_.RegisterMidiModule(pitch);
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOnSources), 2);
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOffSources), 1);
  EXPECT_EQ(instr_.GetSource(TInstr::kNoteOnSources, 0), pitch->mpMem);
}

// The table holds 128 entries, so the loop fills it without a message and the next module is
// refused. The full state is reported once and remembered until an entry is removed.
TEST_F(MidiTablesTest, The129thNoteSourceIsRefusedWithOneMessageUntilAnEntryGoes) {
  std::vector<TSModul*> vels;
  for (int i = 0; i < 128; ++i) {
    vels.push_back(Module(55));
    instr_.RegisterMidiModule(vels.back());
  }
  EXPECT_TRUE(sink_.shown.empty());
  TSModul* extra = Module(55);
  instr_.RegisterMidiModule(extra);
  instr_.RegisterMidiModule(Module(52));  // the same table: no second message
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_EQ(sink_.shown[0].text,
            "There are more then 128 MIDI-In modules in this instrument active.\n"
            "Please reduce the number of MIDI-Ins and restart the audio-engine !");
  EXPECT_EQ(sink_.shown[0].caption, "Quorbel");
  EXPECT_TRUE(instr_.IsTableFullReported(TInstr::kNoteOnSources));
  EXPECT_FALSE(instr_.IsMidiRegistered(extra->mpMem));
  // A Gate needs both note tables. Note-off still has room, but half a registration would leave a
  // gate that gets note-offs without note-ons, so it must be refused as a whole.
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOffSources), 0);  // the refused Gate entered neither table

  // Brings the table down to 127 entries and also clears the reported mark, so a later overflow is
  // announced again.
  instr_.UnregisterMidiModule(vels[5]->mpMem);
  EXPECT_FALSE(instr_.IsTableFullReported(TInstr::kNoteOnSources));
  instr_.RegisterMidiModule(extra);  // takes the free entry
  EXPECT_TRUE(instr_.IsMidiRegistered(extra->mpMem));
  // The extra module made it 128 again, so this one is refused, and the cleared mark lets the
  // second message through.
  instr_.RegisterMidiModule(Module(55));
  EXPECT_EQ(sink_.shown.size(), 2u);
}

TEST_F(MidiTablesTest, PanelControlRefusedByAFullControllerTableLosesItsRemote) {
  for (int i = 0; i < 128; ++i) instr_.RegisterMidiModule(Module(57));
  TSModul* fader = RemoteControl(20, 0);
  fader->mName = TStr("Cutoff");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The refusal in the round before switched remote off, so it has to be switched on again to
    // provoke the next one.
    fader->mFlags.Set(kFlagByte1, kFlag1Remote, true);
    instr_.RegisterMidiModule(fader);
    ASSERT_EQ(sink_.shown.size(), static_cast<size_t>(round + 1));  // every time
    EXPECT_EQ(sink_.shown.back().text,
              "There are already 128 controls using MIDI controller messages as remote source.\n"
              "So for the module Cutoff remote is de-activated.");
    EXPECT_FALSE(fader->IsRemote());
    // Losing the remote costs only the controller entry; the control can still be chosen for
    // snapshots.
    EXPECT_TRUE(InSnapshotList(instr_, fader->mpMem));
  }
  // A Controller module refused by the same table gets the once-only message instead.
  instr_.RegisterMidiModule(Module(57));
  instr_.RegisterMidiModule(Module(57));
  // Two messages came from the rounds above, and the two refused Controllers add just one more.
  ASSERT_EQ(sink_.shown.size(), 3u);
  EXPECT_NE(sink_.shown.back().text.find("MIDI-In modules"), std::string::npos);
}

TEST_F(MidiTablesTest, UnregisteringRemovesFromEveryTableAndList) {
  TSModul* gate = Module(52);
  TSModul* pitch = Module(50);
  TSModul* ctrl = Module(57);
  TSModul* bend = Module(51);
  TSModul* tuning = Module(457);
  TSModul* master = Module(454);
  for (TSModul* m : {gate, pitch, ctrl, bend, tuning, master}) instr_.RegisterMidiModule(m);
  EXPECT_EQ(instr_.GetInfoList(TInstr::kTuningInfo).size(), 1u);
  EXPECT_EQ(instr_.GetInfoList(TInstr::kMasterInfo).size(), 1u);
  // Pitch and master are left out: the pitch shows that the other entries of a shared table
  // survive, and the master is needed for the emptied-list check below.
  for (TSModul* m : {gate, ctrl, bend, tuning}) {
    instr_.UnregisterMidiModule(m->mpMem);
    EXPECT_FALSE(instr_.IsMidiRegistered(m->mpMem));
  }
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOnSources), 1);
  EXPECT_EQ(instr_.GetSource(TInstr::kNoteOnSources, 0), pitch->mpMem);
  EXPECT_EQ(instr_.GetSourceCount(TInstr::kNoteOffSources), 0);
  // The Controller was the only one of these modules in the snapshot list, so its removal empties
  // it.
  EXPECT_EQ(instr_.GetSnapshotControlCount(), 0);
  EXPECT_EQ(gMasterEmptied, 0);
  instr_.UnregisterMidiModule(master->mpMem);
  EXPECT_EQ(gMasterEmptied, 1);  // the last Master left
  // The module is no longer listed, so removing it again must not report the list as emptied a
  // second time.
  instr_.UnregisterMidiModule(master->mpMem);
  EXPECT_EQ(gMasterEmptied, 1);
}

TEST_F(MidiTablesTest, MessagesReachTheListAndControllerEntries) {
  TSModul* ctrl = Module(57);
  TSModul* panel = RemoteControl(20, 0);
  TSModul* bend = Module(51);
  TSModul* pressure = Module(58);
  TSModul* program = Module(61);
  for (TSModul* m : {ctrl, panel, bend, pressure, program}) instr_.RegisterMidiModule(m);
  RecordedCalls().clear();
  // For handler entries the first number arrives as the note argument and the float as the value,
  // with voice 0. Both the Controller module and the remote panel control are called, in order of
  // registration.
  instr_.CallSources(TInstr::kControllerSources, 7, 0.5f);
  ASSERT_EQ(RecordedCalls().size(), 2u);
  EXPECT_EQ(RecordedCalls()[0].mem, ctrl->mpMem);
  EXPECT_EQ(RecordedCalls()[0].note, 7);
  EXPECT_EQ(RecordedCalls()[0].value, 0.5f);
  EXPECT_EQ(RecordedCalls()[0].voice, 0);
  EXPECT_EQ(RecordedCalls()[1].mem, panel->mpMem);
  // These three tables hold entries without handler, so CallSources has to go through the pitch
  // bend, aftertouch and program routines instead. The float reaches pitch bend only.
  instr_.CallSources(TInstr::kPitchBendSources, 3, 0.25f);
  instr_.CallSources(TInstr::kChannelAtSources, 90, 0.0f);
  instr_.CallSources(TInstr::kProgramSources, 12, 0.0f);
  ASSERT_EQ(ListCalls().size(), 3u);
  EXPECT_EQ(ListCalls()[0].mem, bend->mpMem);
  EXPECT_EQ(ListCalls()[0].data, 3);
  EXPECT_EQ(ListCalls()[0].value, 0.25f);
  EXPECT_EQ(ListCalls()[1].mem, pressure->mpMem);
  EXPECT_EQ(ListCalls()[1].data, 90);
  EXPECT_EQ(ListCalls()[2].mem, program->mpMem);
  EXPECT_EQ(ListCalls()[2].data, 12);
}

}  // namespace
