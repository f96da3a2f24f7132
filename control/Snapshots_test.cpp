// Snapshot store and recall over the control types, the parent and child flags, compare and the
// scratch slots, the bank operations with undo, and the MIDI program change and bank select.
#include "control/Snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/TShared.h"

#include "control/ControlTestSupport.h"
#include "control/CtrlServices.h"
#include "control/CtrlValuePath.h"
#include "control/MidiSourceHandlers.h"
#include "control/SnapshotCommands.h"
#include "control/SnapshotTestSupport.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "engine/MidiInput.h"
#include "platform/MessageBox.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

using namespace enginetest;

namespace {

// SnapValue arrays use this as the mark of a slot that was never stored; a recall that meets it
// leaves the module's output cell alone.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Panel data: lists of four entries, three enabled sends, eight pictures.
class Panel : public ICtrlServices {
 public:
  // The bad-value test relies on this count: a list of four entries has step 4 as its last, and an
  // out-of-range position must stop there.
  int32_t GetListEntryCount(const TSModul*) const override { return 4; }
  float GetListEntryValue(const TSModul*, int32_t i) const override { return static_cast<float>(i); }
  // The Receive row of the control table uses thirds as positions (1/3 stored, 1 moved) to match
  // these three sends.
  int32_t CountEnabledSends(const TSModul*) const override { return 3; }
  TStr GetEnabledSend(const TSModul*, int32_t i) const override { return TStr::Formatted("Send %d", static_cast<int>(i)); }
  int32_t GetPictureCount(const TSModul*) const override { return 8; }
};

// What reached the host and the MIDI output.
struct Owner : IEnsembleOwner {
  // Channels in the order the host was told of a program change. They count from 0, so send
  // channel 3 arrives here as 2.
  std::vector<int32_t> programs;
  void NotifyHostProgram(int32_t channel) override { programs.push_back(channel); }
};

// The member order matters. The control services are installed before the engine fixture is built
// and go after it, and the box sink exists before the scope that points to it. The destructor body
// runs before any member is destroyed, so the previous services are back in place while the panel
// still exists.
struct Snapshots : testing::Test {
  control_test::InstalledControl installed{true};
  Panel panel;
  // The call hands back the services that were set before, and the destructor restores them so
  // that the next test doesn't find a pointer to a dead panel.
  ICtrlServices* previous = SetCtrlServices(&panel);
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink boxScope{&boxes};
  EngineFixture f;
  TSModul* im = nullptr;
  TInstr* instr = nullptr;

  // Each test starts with one instrument under the root. Both im and instr are plain pointers into
  // the fixture's structure, so they are of no use after a test deletes that instrument.
  Snapshots() {
    midisrc::RegisterMidiSourceHandlers();
    im = AddInstrument(f.root, 1);
    instr = im->mpInstr;
  }
  ~Snapshots() override { SetCtrlServices(previous); }

  // The history belongs to the ensemble, not to an instrument, so steps of parent, child and root
  // instruments all land in the one list that the tests count.
  CommandHistory& History() { return *GetCommandHistory(f.ensemble.get()); }

  // Adds a control under the given parent, or under the test's instrument. With an input count of
  // 0 or more it goes through AddModule and makes the parameter itself, because the switch needs
  // three inputs; otherwise, or if that yields nothing, the module comes from CreateByType. A type
  // that can't be created fails the test and gives null.
  TSModul* Control(int32_t type, TSModul* parent = nullptr, int32_t inputs = -1) {
    TSModul* p = parent != nullptr ? parent : im;
    TSModul* m = inputs >= 0 ? AddModule(p, type, false, inputs) : nullptr;
    if (m != nullptr) m->mpCtrlParam = GetCtrlModuleOps().CreateCtrlParam(m, 0);
    if (m == nullptr) {
      m = TSModul::CreateByType(p, type, 0);
      EXPECT_NE(m, nullptr) << type;
      if (m == nullptr) return nullptr;
      p->InsertChildModule(m);
    }
    return m;
  }
  // Brings the engine up to date with the structure. The tests that read a module's cells through
  // mpMem call it after adding their controls and before taking that pointer.
  void Build() { f.engine->UpdateAfterChange(f.root); }
};

using control_test::Move;

// One control type of the store-and-recall table.
struct TypeCase {
  // A row is played as one full round: move to the stored position, store, move away, recall,
  // undo, redo.
  const char* what;
  int32_t type;
  int32_t buttonMode;
  int32_t inputs;   // -1: the catalogue's
  // A y of -1 stands for a control with a single axis; it is passed on to Move as it is.
  float stored[2];  // x (and y) stored
  float moved[2];   // x (and y) after the store
  // When false, the control must stay where it was moved to after the store, although its bank
  // array did receive the stored position.
  bool recalled;    // the recall brings the stored position back
  bool rebuild;     // the recall needs an engine rebuild
};

// Positions are fractions from 0 to 1. The switch has three inputs, so its positions are thirds,
// and it shares the need for a rebuild with Receive. Multi Picture is the one row whose position
// is stored but not recalled: after the recall x is still at 0.75, not back at 0.25.
const TypeCase kTypeCases[] = {
    {"Fader", kCtrlFader, 1, -1, {0.25f, -1}, {0.75f, -1}, true, false},
    {"Button trigger", kCtrlButton, 1, -1, {0.5f, -1}, {0.0f, -1}, true, false},
    {"Button gate", kCtrlButton, 2, -1, {0.5f, -1}, {0.0f, -1}, true, false},
    {"Button toggle", kCtrlButton, 3, -1, {0.0f, -1}, {0.5f, -1}, true, false},
    {"List", kCtrlList, 1, -1, {0.75f, -1}, {0.25f, -1}, true, false},
    {"Switch", kCtrlSwitch, 1, 3, {2.0f / 3.0f, -1}, {1.0f / 3.0f, -1}, true, true},
    {"Receive", kCtrlReceive, 1, -1, {1.0f / 3.0f, -1}, {1.0f, -1}, true, true},
    {"XY", kCtrlXY, 1, -1, {0.25f, 0.75f}, {0.5f, 0.125f}, true, false},
    {"Multi Picture", kCtrlMultiPicture, 1, -1, {0.25f, 0.5f}, {0.75f, 0.25f}, false, false},
    {"Controller", kCtrlMidiController, 1, -1, {0.5f, -1}, {0.125f, -1}, true, false},
    {"SelPolyAT", kCtrlSelPolyAT, 1, -1, {0.375f, -1}, {1.0f, -1}, true, false},
};

// The rows share one instrument, so each ends by emptying the history and deleting its control;
// otherwise the controls of earlier rows would be stored along with the next one.
TEST_F(Snapshots, StoreAndRecallOverTheControlTypes) {
  int32_t slot = 0;
  for (const TypeCase& c : kTypeCases) {
    ++slot;  // a slot of its own for each case
    SCOPED_TRACE(c.what);
    TSModul* m = Control(c.type, nullptr, c.inputs);
    m->mButtonMode = c.buttonMode;
    Build();
    TCtrlParam& x = *m->mpCtrlParam;
    TCtrlParam* y = m->mpCtrlParam2;
    Move(m, c.stored[0], c.stored[1]);
    // Read back after the move instead of taken from the table, because a control may round a
    // position to its own steps. The exact float comparisons below hold only against the rounded
    // value.
    const float storedX = x.mPos;
    const float storedY = y != nullptr ? y->mPos.load() : 0.0f;
    const int32_t steps = History().countSteps();

    EXPECT_EQ(instr->StoreSnapshot(slot, "five", true, 0), slot);
    // The value, the used flag and the name are all written within a single step, so one undo can
    // take back the whole store.
    EXPECT_EQ(History().countSteps(), steps + 1) << "one undoable step";
    EXPECT_EQ(x.mpBankValues[slot], storedX);
    if (c.type == kCtrlXY) {
      EXPECT_EQ(y->mpBankValues[slot], storedY);
    }
    EXPECT_NE(instr->GetCurrentBank()->mUsed[slot], 0);
    EXPECT_EQ(instr->GetCurrentBank()->mSnapName[slot], TStr("five"));
    EXPECT_EQ(instr->GetCurrentSnapshot(), slot);

    Move(m, c.moved[0], c.moved[1]);
    const float movedX = x.mPos;
    // Resets the rebuild request after the move and right before the recall, so that the check
    // below sees only what the recall itself asked for.
    f.ensemble->RequestRebuild(0);
    instr->RecallSnapshot(slot);
    EXPECT_EQ(x.mPos, c.recalled ? storedX : movedX);
    if (y != nullptr && c.recalled) {
      EXPECT_EQ(y->mPos, storedY);
    }
    // The output cell must carry the recalled value at once, with no Build in between. Switch and
    // Receive are left out because they take effect through a rebuild.
    if (c.recalled && c.type != kCtrlSwitch && c.type != kCtrlReceive) {
      EXPECT_EQ(m->mpMem->GetCellValue(0), x.GetOutputValue());
    }
    EXPECT_EQ(f.ensemble->GetRebuildRequest() != 0, c.rebuild);

    // One undo reaches the store even though a recall came after it, so the recall added no step
    // of its own. The slot returns to the never-stored mark and to unused.
    History().undo();
    EXPECT_EQ(x.mpBankValues[slot], TCtrlParam::kNoValue);
    EXPECT_EQ(instr->GetCurrentBank()->mUsed[slot], 0);
    History().redo();
    EXPECT_EQ(x.mpBankValues[slot], storedX);
    EXPECT_NE(instr->GetCurrentBank()->mUsed[slot], 0);
    EXPECT_EQ(instr->GetCurrentBank()->mSnapName[slot], TStr("five"));
    // The steps in the history refer to this module, so they are dropped before it is deleted.
    History().clear();
    im->DeleteChild(m, 1, 0);
    Build();
  }
}

// The module's position depends on how the slot was reached. With slot 3 a store gives 1 - 4/4 = 0
// and a recall gives 1 - 3/4 = 0.25, so the two paths can't share one formula.
TEST_F(Snapshots, SnapshotModuleShowsStoreAndRecallDifferently) {
  TSModul* snap = Control(kCtrlSnapshot);
  Build();
  TModulMem* mem = snap->mpMem;
  for (int32_t s = 0; s < 3; ++s) instr->StoreSnapshot(s, "s", true, 0);
  instr->StoreSnapshot(3, "s", true, 0);
  EXPECT_EQ(snap->mpCtrlParam->mPos, 0.0f) << "store: 1 - (3 + 1) / 4";
  EXPECT_EQ(mem->GetCellValue(0), 4.0f);
  EXPECT_EQ(mem->GetCellValue(1), 1.0f);
  EXPECT_EQ(mem->GetCellValue(3), 1.0f);
  // Four stores have left cell 2 at zero; only the recall below sets it, which makes it the cell
  // that tells a recall from a store.
  EXPECT_EQ(mem->GetCellValue(2), 0.0f);

  instr->RecallSnapshot(3);
  EXPECT_EQ(snap->mpCtrlParam->mPos, 0.25f) << "recall: 1 - 3 / 4";
  EXPECT_EQ(mem->GetCellValue(2), 1.0f);
  // The recalled slot becomes the nearer morph end. The morph position is in the lower half here,
  // so end A changes: slot 3 shows as 4 in cell 4, while cell 5 stays at 0.
  EXPECT_EQ(mem->GetCellValue(4), 4.0f) << "source A below the middle";
  EXPECT_EQ(mem->GetCellValue(5), 0.0f);
}

// This module keeps the value at its input, not a panel position, so the usual range of 0 to 1
// doesn't bind it and negative numbers are ordinary content.
TEST_F(Snapshots, SnapValueStoresItsInputAndSkipsTheNoValueMark) {
  TSModul* sv = Control(kCtrlSnapValue);
  Build();
  TCtrlParam& c = *sv->mpCtrlParam;
  EXPECT_EQ(c.mpBankValues[0], kInf) << "never stored";
  instr->StoreSnapshot(0, "a", true, 0);
  EXPECT_EQ(c.mpBankValues[0], 0.0f) << "the unconnected input";
  // Written straight into the bank array, as the unconnected input can only deliver 0.
  c.mpBankValues[0] = -2.5f;  // negative values are legal
  instr->StoreSnapshot(1, "b", true, 0);
  // The slot stays marked as used while its value is the empty mark. The recall therefore gets
  // past the test for a free slot and has to skip this one control by its value.
  c.mpBankValues[1] = kInf;
  // A number that no slot holds; if it is still there after the recall, nothing was written to the
  // output.
  sv->mpMem->SetOutputCell(0, 7.0f);
  instr->RecallSnapshot(1);
  EXPECT_EQ(sv->mpMem->GetCellValue(0), 7.0f) << "+infinity is skipped";
  instr->RecallSnapshot(0);
  EXPECT_EQ(sv->mpMem->GetCellValue(0), -2.5f);
  History().undo();  // the second store
  EXPECT_EQ(c.mpBankValues[1], kInf);
}

// A free slot still counts as a selection: the current number moves and the listeners' change
// count rises by one, but no control moves and the last recalled slot stays at -1.
TEST_F(Snapshots, RecallOfAFreeSlotOnlyMovesTheCurrentNumber) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  Move(fader, 0.5f);
  const uint32_t notified = instr->GetSnapshotChangeCount();
  instr->RecallSnapshot(7);
  EXPECT_EQ(instr->GetCurrentSnapshot(), 7);
  EXPECT_EQ(instr->GetSnapshotChangeCount(), notified + 1);
  // The expected position is 0.5 rounded to the fader's steps, as the move already stored it that
  // way.
  EXPECT_EQ(fader->mpCtrlParam->mPos, fader->mpCtrlParam->StepToPosition(fader->mpCtrlParam->PositionToStep(0.5f)));
  EXPECT_EQ(instr->GetLastSlot(), -1);
}

// A recall replaces the morph end that is nearer to the current position and then puts the
// position exactly on that end. From 0.7 it takes end B (reference 1) and goes to 1.0; from 0.3 it
// takes end A (reference 0) and goes to 0.0.
TEST_F(Snapshots, ProgramChangeBecomesTheNearerMorphEnd) {
  Control(kCtrlFader);
  Build();
  instr->StoreSnapshot(9, "nine", true, 0);
  instr->SetMorphPositionValue(0.7f);
  instr->RecallSnapshot(9);
  EXPECT_EQ(instr->GetMorphRef(1), 9);
  EXPECT_EQ(instr->mMorphSide, TInstr::kMorphSideB);
  EXPECT_EQ(instr->GetMorphPosition(), 1.0f);
  // The first recall left the position at 1.0, so it has to be moved below the middle before the
  // other end can be reached.
  instr->SetMorphPositionValue(0.3f);
  instr->RecallSnapshot(9);
  EXPECT_EQ(instr->GetMorphRef(0), 9);
  EXPECT_EQ(instr->mMorphSide, TInstr::kMorphSideA);
  EXPECT_EQ(instr->GetMorphPosition(), 0.0f);
  EXPECT_EQ(instr->GetLastSnapshotName(), TStr("nine"));
}

TEST_F(Snapshots, BadSlotsAndStoredValuesAreHarmless) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* list = Control(kCtrlList);
  Build();
  instr->StoreSnapshot(0, "a", true, 0);
  Move(fader, 0.5f);
  const float before = fader->mpCtrlParam->mPos;
  // Recall accepts 0 to 127. Slots 128 and 129 do exist in the value arrays, but they are the
  // scratch slots of compare, so they must be refused just like numbers outside the array.
  for (int32_t slot : {-1, 128, 129, 1000}) {
    instr->RecallSnapshot(slot);
    EXPECT_FALSE(instr->ApplySnapshot(slot, false));
    EXPECT_EQ(fader->mpCtrlParam->mPos, before) << slot;
  }
  // A store refuses a negative slot with -1. Slot 128 is a different case there: it means that the
  // bank is full and leads to a question.
  EXPECT_EQ(instr->StoreSnapshot(-1, "x", true, 0), -1);

  // The bank arrays are overwritten directly to imitate damaged content. Slot 0 was stored above,
  // so it is marked as used and the recall really reads these values.
  fader->mpCtrlParam->mpBankValues[0] = std::nanf("");
  list->mpCtrlParam->mpBankValues[0] = 1.5f;
  instr->RecallSnapshot(0);
  EXPECT_EQ(fader->mpCtrlParam->mPos, before) << "NaN is skipped";
  EXPECT_EQ(list->mpCtrlParam->PositionToStep(list->mpCtrlParam->mPos), 4) << "the last step, never past it";
  EXPECT_LE(list->mpCtrlParam->mPos, 1.0f);
  // A finite value above the range is limited, not skipped: 3.0 ends at position 1.0, whereas NaN
  // left the fader where it was.
  fader->mpCtrlParam->mpBankValues[0] = 3.0f;
  instr->RecallSnapshot(0);
  EXPECT_EQ(fader->mpCtrlParam->mPos, 1.0f);
}

// A store is all or nothing over the controls of an instrument. When one command throws, the group
// is closed, the values already written are taken back and the exception still goes on to the
// caller.
TEST_F(Snapshots, AFailingCommandRollsTheStoreBackAndReachesTheCaller) {
  TSModul* a = Control(kCtrlFader);
  TSModul* b = Control(kCtrlFader);
  Build();
  Move(a, 0.25f);
  b->mpCtrlParam->Release();  // a control that keeps no snapshot values at all
  const int32_t steps = History().countSteps();
  EXPECT_THROW(instr->StoreSnapshot(2, "x", true, 0), BadDoCmdException);
  EXPECT_EQ(History().countSteps(), steps);
  // An open group would swallow later steps, and a busy mark left standing would outlast the
  // failed store, so both must be back at zero after the exception.
  EXPECT_EQ(History().getGroupDepth(), 0);
  EXPECT_EQ(a->mpCtrlParam->mpBankValues[2], TCtrlParam::kNoValue) << "rolled back";
  EXPECT_EQ(instr->GetCurrentBank()->mUsed[2], 0);
  EXPECT_EQ(instr->mSnapBusy.load(), 0);
  // The next store works again.
  im->DeleteChild(b, 1, 0);
  EXPECT_EQ(instr->StoreSnapshot(2, "x", true, 0), 2);
}

// Slot 128 passed to a store is one past the last real slot and stands for a full bank. The user's
// answer then decides whether a bank is created.
TEST_F(Snapshots, AFullBankAsksForANewOne) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  Move(fader, 0.25f);
  // With No the store gives back the 128 it was given, creates no bank and leaves no undo step.
  boxes.answers = {platform::MessageAnswer::No};
  EXPECT_EQ(instr->StoreSnapshot(128, "full", true, 0), 128);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No free snapshot in Bank! Create new Bank?");
  EXPECT_EQ(instr->GetBankCount(), 1);
  EXPECT_EQ(History().countSteps(), 0);

  // With Yes bank number 1 is created and selected, and the snapshot goes into its slot 0, which
  // is the value returned.
  boxes.answers = {platform::MessageAnswer::Yes};
  EXPECT_EQ(instr->StoreSnapshot(128, "full", true, 0), 0);
  EXPECT_EQ(instr->GetBankCount(), 2);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 1);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[1][0], fader->mpCtrlParam->mPos);
  // mpBankValues is a shortcut to the current bank's entry of mppBank. The two must be switched
  // together, on undo as well, or the control would go on writing into another bank.
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, fader->mpCtrlParam->mppBank[1]);
  EXPECT_EQ(History().countSteps(), 1) << "the new bank belongs to the store";
  History().undo();
  EXPECT_EQ(instr->GetBankCount(), 1);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[1], nullptr);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, fader->mpCtrlParam->mppBank[0]);

  // With all sixteen banks taken, no new bank is made and nothing is overwritten.
  for (int32_t i = 1; i < TInstr::kBanks; ++i) instr->CreateBank(false);
  // Slot 0 of the current bank is where a store would land if it went on with slot 0 after failing
  // to get a new bank. The name "keep" would then be lost.
  instr->StoreSnapshot(0, "keep", true, 0);
  boxes.shown.clear();
  boxes.answers = {platform::MessageAnswer::Yes};
  EXPECT_EQ(instr->StoreSnapshot(128, "full", true, 0), -1);
  // Two boxes are shown: first the question about a new bank, then the message that none is free.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "No free bank in instrument.");
  EXPECT_EQ(instr->GetCurrentBank()->mSnapName[0], TStr("keep"));
}

// Compare works with two scratch slots behind the 128 real ones. The first edit copies the
// unedited state to 128; switching on copies the edited state to 129 and loads 128; switching off
// loads 129 again.
TEST_F(Snapshots, CompareSwitchesBetweenEditedAndStored) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  TCtrlParam& c = *fader->mpCtrlParam;
  Move(fader, 0.25f);
  instr->StoreSnapshot(0, "a", true, 0);
  const float stored = c.mPos;
  EXPECT_EQ(instr->mEdited, 0);
  fader->SetCtrlStep(100);  // a panel edit keeps the unedited state first
  const float edited = c.mPos;
  EXPECT_EQ(instr->mUneditedKept, 1);
  EXPECT_EQ(instr->mEdited, 1);
  // The copy has to be taken before the control moves, otherwise the scratch slot would hold the
  // edited position and compare would have nothing to go back to.
  EXPECT_EQ(c.mpBankValues[128], stored);
  instr->CompareSnapshot(true);
  EXPECT_EQ(c.mPos, stored);
  EXPECT_EQ(instr->mCompare, 1);
  EXPECT_EQ(c.mpBankValues[129], edited);
  instr->CompareSnapshot(false);
  EXPECT_EQ(c.mPos, edited);
  EXPECT_EQ(instr->mCompare, 0);
  // Leaving compare drops the kept state, so that a later edit can keep a fresh one.
  EXPECT_EQ(instr->mUneditedKept, 0);
}

// While a bulk update is raised, changes come from a recall and not from the user, so the call
// neither sets the flag nor touches scratch slot 128. The same call works once the update is
// lowered.
TEST_F(Snapshots, KeepUneditedStateWaitsWhileARecallSendsValues) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  Move(fader, 0.25f);
  f.ensemble->RaiseBulkUpdate();
  instr->KeepUneditedState();
  f.ensemble->LowerBulkUpdate();
  EXPECT_EQ(instr->mUneditedKept, 0);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[128], TCtrlParam::kNoValue);
  instr->KeepUneditedState();
  EXPECT_EQ(instr->mUneditedKept, 1);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[128], fader->mpCtrlParam->mPos);
}

TEST_F(Snapshots, RecallMarksTheSnapshotAndSendsTheProgramChange) {
  // The owner is declared before the ensemble that holds a pointer to it, so it is destroyed after
  // it. The fixture's own ensemble isn't used because it has no such owner to record the host's
  // notice.
  Owner owner;
  auto ensemble = std::make_unique<TEnsemble>(&owner);
  TSModul* i = AddInstrument(ensemble->GetRootModule(), 1);
  MidiOutRecorder out(*ensemble);
  i->mpInstr->SetMidiOutPort(-1, 1);
  // Send channels count from 1 and the MIDI status byte from 0, so channel 3 goes out as 0xC0 + 2
  // = 0xC2.
  i->mpInstr->SetSendChannel(3);
  i->mpInstr->StoreSnapshotValues(4);
  i->mpInstr->RecallSnapshot(4);
  EXPECT_EQ(out.Count(0xC2), 1) << "program change on the send channel";
  EXPECT_EQ(owner.programs, std::vector<int32_t>{2});
  i->mpInstr->MarkSnapshotsModified();
  EXPECT_EQ(i->mpInstr->mModifiedShown, 1);
  EXPECT_TRUE(ensemble->IsModified());
  // With the MIDI output off the count of messages stays at 1, but the recall still does the rest
  // of its work and clears the modified mark.
  i->mpInstr->SetMidiOutActive(0);
  i->mpInstr->RecallSnapshot(4);
  EXPECT_EQ(out.Count(0xC2), 1);
  EXPECT_EQ(i->mpInstr->mModifiedShown, 0);
}

TEST_F(Snapshots, DiffersAndDefaults) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* mp = Control(kCtrlMultiPicture);
  Build();
  // A free slot has nothing to compare with, so it reports no difference instead of differing from
  // everything.
  EXPECT_FALSE(instr->SnapshotDiffers(0)) << "free slot";
  Move(fader, 0.25f);
  instr->StoreSnapshot(0, "a", true, 0);
  EXPECT_FALSE(instr->SnapshotDiffers(0));
  // Multi pictures aren't restored by a recall, so a moved picture must not make the snapshot look
  // edited.
  Move(mp, 0.75f);
  EXPECT_FALSE(instr->SnapshotDiffers(0)) << "pictures do not count";
  Move(fader, 0.5f);
  EXPECT_TRUE(instr->SnapshotDiffers(0));

  instr->SetUnisonSpread(0.3f);
  instr->SetNoteShift(5);
  // Applying the defaults also resets unison spread to 0.05 and note shift to 0, leaves pictures
  // alone and counts as an edit.
  instr->ApplyDefaults(false);
  const TCtrlParam& fc = *fader->mpCtrlParam;
  // The default is rounded to the fader's steps first, as the position actually reached need not
  // equal mDefaultPos exactly.
  EXPECT_EQ(fc.mPos, fc.StepToPosition(fc.PositionToStep(fc.mDefaultPos)));
  EXPECT_EQ(mp->mpCtrlParam->PositionToStep(mp->mpCtrlParam->mPos), mp->mpCtrlParam->PositionToStep(0.75f));
  EXPECT_EQ(instr->GetUnisonSpread(), 0.05f);
  EXPECT_EQ(instr->GetNoteShift(), 0);
  EXPECT_EQ(instr->mEdited, 1);
}

// A slot holds settings of the instrument besides the control values: voice count, unison, spread
// and note shift. The tempo is kept only by the root instrument's banks.
TEST_F(Snapshots, ApplyRestoresTheInstrumentSettingsAndTheRootTempo) {
  TInstr* root = f.root->mpInstr;
  ASSERT_NE(root, nullptr);
  instr->SetVoiceCounts(4, 2, 1);
  instr->SetUnisonSpread(0.2f);
  instr->SetNoteShift(-3);
  instr->StoreSnapshot(0, "a", true, 0);
  // Each setting is changed to something other than its stored value, so that the checks can't
  // pass without a real restore.
  instr->SetVoiceCounts(-1, 1, 1);
  instr->SetUnisonSpread(0.4f);
  instr->SetNoteShift(2);
  instr->RecallSnapshot(0);
  EXPECT_EQ(instr->GetMaxUnison(), 2);
  EXPECT_EQ(instr->GetVoiceCount(), 4);
  EXPECT_EQ(instr->GetUnisonSpread(), 0.2f);
  EXPECT_EQ(instr->GetNoteShift(), -3);

  f.engine->SetTempo(90.0f);
  root->StoreSnapshot(0, "tempo", true, 0);
  EXPECT_EQ(root->GetCurrentBank()->mpTempo[0], 90.0f);
  f.engine->SetTempo(140.0f);
  root->RecallSnapshot(0);
  // The tempo is stored in either case, but a recall applies it only with the ensemble's switch
  // on: it stays at 140 first and returns to 90 after the switch is set.
  EXPECT_EQ(f.engine->GetTempo(), 140.0f) << "without Set BPM by Snapshot";
  f.ensemble->SetSetBpmBySnapshot(1);
  root->RecallSnapshot(0);
  EXPECT_EQ(f.engine->GetTempo(), 90.0f);
}

// ---------------------------------------------------------------- parents and children

// One child setting of the parent-store table.
struct ChildCase {
  const char* what;
  // The child's own flags: whether it follows the parent's recall, whether it stores along with
  // the parent, and whether it does so only after a change.
  int32_t recallByParent, storeByParent, onlyIfChanged;
  // Passed as childMode of the parent's store. In this table 0 overwrites the child's current slot
  // and 1 appends a new one.
  int32_t mode;
  bool changed;       // the child's control moved after its current snapshot was recalled
  int32_t childSlot;  // the slot the child stores, -1 none
  int32_t recalls;    // the child slot the parent's slot recalls, -1 none
};

// The child has slots 0 to 2 in use and slot 1 current before each parent store. Mode 0 therefore
// overwrites slot 1 and mode 1 adds slot 3. When an unchanged child skips its store, the parent's
// slot still refers to the current slot 1.
const ChildCase kChildCases[] = {
    {"neither flag", 0, 0, 0, 0, true, -1, -1},
    {"recall only", 1, 0, 0, 0, true, -1, 1},
    {"store, current slot", 1, 1, 0, 0, true, 1, 1},
    {"store, appended", 1, 1, 0, 1, true, 3, 3},
    {"only if changed, unchanged", 1, 1, 1, 1, false, -1, 1},
    {"only if changed, changed", 1, 1, 1, 1, true, 3, 3},
};

TEST_F(Snapshots, ParentStoreFollowsTheChildFlags) {
  for (const ChildCase& c : kChildCases) {
    SCOPED_TRACE(c.what);
    // The child instrument sits in a macro of the parent instrument.
    TSModul* macro = porttest::AddMacro(im, 0, 0);
    // The macro in between shows that the parent's store finds child instruments below plain
    // containers, not only direct children.
    TSModul* cm = AddInstrument(macro, 1);
    TInstr& child = *cm->mpInstr;
    TSModul* fader = Control(kCtrlFader, cm);
    Control(kCtrlFader);  // one of the parent's own
    Build();
    TCtrlParam& fc = *fader->mpCtrlParam;
    for (int32_t s = 0; s < 3; ++s) {
      Move(fader, 0.1f + 0.2f * static_cast<float>(s));
      child.StoreSnapshot(s, "child", true, 0);
    }
    // Makes slot 1 current and the fader equal to it, so that the optional move on the next line
    // alone decides whether the child has changed.
    child.RecallSnapshot(1);
    if (c.changed) Move(fader, 0.9f);
    const float current = fc.mPos;
    child.SetRecallByParent(c.recallByParent);
    child.SetStoreByParent(c.storeByParent);
    child.SetOnlyIfChanged(c.onlyIfChanged);
    History().clear();

    EXPECT_EQ(instr->StoreSnapshot(4, "parent", true, c.mode), 4);
    EXPECT_EQ(History().countSteps(), 1);
    // The child keeps the link, in a table for each bank of the parent: the index is the parent's
    // slot, the entry is the child's slot. Without the recall flag the table isn't even created.
    const int32_t* map = child.GetParentMap(0);
    if (c.recalls < 0) {
      EXPECT_EQ(map, nullptr);
    } else {
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(map[4], c.recalls);
    }
    // Only an appended snapshot raises the count to 4; overwriting slot 1 or storing nothing
    // leaves it at 3.
    EXPECT_EQ(child.CountUsedSnapshots(), c.childSlot == 3 ? 4 : 3);
    if (c.childSlot >= 0) {
      EXPECT_EQ(fc.mpBankValues[c.childSlot], current);
      EXPECT_EQ(child.GetCurrentBank()->mSnapName[static_cast<size_t>(c.childSlot)], TStr("parent"));
    }

    // The parent's recall brings the child's snapshot back.
    Move(fader, 0.0f);
    instr->RecallSnapshot(4);
    if (c.recalls >= 0) {
      EXPECT_EQ(child.GetCurrentSnapshot(), c.recalls);
      EXPECT_EQ(fc.mPos, fc.mpBankValues[c.recalls]);
    } else {
      EXPECT_EQ(fc.mPos, 0.0f);
    }

    // One undo takes back the parent's and the child's part.
    History().undo();
    // The table was created by the parent's store, so undo removes the whole table and not just
    // its entry.
    EXPECT_EQ(child.GetParentMap(0), nullptr);
    EXPECT_EQ(child.CountUsedSnapshots(), 3);
    History().redo();
    if (c.recalls >= 0) {
      EXPECT_EQ(child.GetParentMap(0)[4], c.recalls);
    }
    History().clear();
    im->DeleteChild(macro, 1, 0);
    Build();
  }
}

// The recall flag is checked at recall time too. The link is written while the flag is on, then
// the flag is turned off, and the existing link must no longer have an effect.
TEST_F(Snapshots, ChildrenWithoutRecallByParentIgnoreTheParent) {
  TSModul* cm = AddInstrument(im, 1);
  TInstr& child = *cm->mpInstr;
  TSModul* fader = Control(kCtrlFader, cm);
  Build();
  Move(fader, 0.25f);
  child.StoreSnapshot(0, "c", true, 0);
  child.SetRecallByParent(1);
  instr->StoreSnapshot(0, "p", true, 0);
  Move(fader, 0.75f);
  const float moved = fader->mpCtrlParam->mPos;
  child.SetRecallByParent(0);
  instr->RecallSnapshot(0);
  EXPECT_EQ(fader->mpCtrlParam->mPos, moved);
  // Calls marked as coming from the parent are refused with false when the child doesn't follow
  // its parent.
  EXPECT_FALSE(child.ApplySnapshot(0, true));
  EXPECT_FALSE(child.ApplyDefaults(true));
}

// ---------------------------------------------------------------- banks

TEST_F(Snapshots, CreateTakesTheFirstFreeNumber) {
  TSModul* fader = Control(kCtrlFader);
  instr->CreateBank(false);
  instr->CreateBank(false);
  // Leaves banks 0 and 2, so the next bank must fill the gap at 1 and not become number 3. Its
  // name counts from 1, hence "Bank 2".
  instr->DeleteBank(1);
  ASSERT_EQ(instr->GetBankCount(), 2);
  History().clear();
  EXPECT_EQ(instr->CreateBank(true), 1);
  EXPECT_EQ(instr->GetBank(1)->mName, TStr("Bank 2"));
  EXPECT_FALSE(instr->GetBank(1)->HasTempo());
  EXPECT_NE(fader->mpCtrlParam->mppBank[1], nullptr);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0) << "not selected";
  EXPECT_EQ(History().countSteps(), 1);
  EXPECT_EQ(History().getUndoName(), TStr("Create Snap Bank"));
  History().undo();
  EXPECT_EQ(instr->GetBank(1), nullptr);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[1], nullptr);
  History().redo();
  EXPECT_NE(instr->GetBank(1), nullptr);
  EXPECT_NE(fader->mpCtrlParam->mppBank[1], nullptr);

  TInstr* root = f.root->mpInstr;
  const int32_t n = root->CreateBank(true);
  ASSERT_GE(n, 0);
  EXPECT_TRUE(root->GetBank(n)->HasTempo()) << "the ensemble's own instrument";

  for (int32_t i = instr->GetBankCount(); i < TInstr::kBanks; ++i) instr->CreateBank(false);
  // CreateBank reports a full instrument only through -1; CreateNewBank, the variant for the user,
  // shows a message.
  EXPECT_EQ(instr->CreateBank(true), -1);
  instr->CreateNewBank();
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text, "No free bank in instrument.");
}

TEST_F(Snapshots, DeletingTheCurrentBankSelectsTheLowestOtherAndUndoes) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* xy = Control(kCtrlXY);
  TSModul* macro = porttest::AddMacro(im, 0, 0);
  TSModul* inner = Control(kCtrlFader, macro);
  TSModul* cm = AddInstrument(im, 1);
  TSModul* childFader = Control(kCtrlFader, cm);
  Build();
  for (int32_t i = 0; i < 3; ++i) instr->CreateBank(false);
  instr->DeleteBank(1);
  instr->DeleteBank(2);  // banks {0, 3}
  ASSERT_NE(instr->GetBank(3), nullptr);
  fader->mpCtrlParam->mppBank[0][0] = 0.125f;
  // Remembers the address of the array and not just its content, so that the undo check can tell
  // the same array from a copy.
  float* bank0 = fader->mpCtrlParam->mppBank[0];
  cm->mpInstr->EnsureParentMap(0)[2] = 5;  // the child's recall for the parent's bank 0
  cm->mpInstr->SetRecallByParent(1);
  History().clear();

  instr->DeleteBank(0);
  EXPECT_EQ(instr->GetBank(0), nullptr);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 3);
  // The controls of the instrument itself and of the macro inside it lose the array for bank 0,
  // and their shortcut now points into bank 3. A control left out would keep pointing at the
  // deleted bank.
  for (TSModul* m : {fader, xy, inner}) {
    EXPECT_EQ(m->mpCtrlParam->mppBank[0], nullptr);
    EXPECT_EQ(m->mpCtrlParam->mpBankValues, m->mpCtrlParam->mppBank[3]);
  }
  EXPECT_EQ(xy->mpCtrlParam2->mppBank[0], nullptr);
  EXPECT_NE(childFader->mpCtrlParam->mppBank[0], nullptr) << "instruments are not entered";
  // The child's own banks stay, but its link table for the deleted parent bank goes with that bank
  // and returns on undo.
  EXPECT_EQ(cm->mpInstr->GetParentMap(0), nullptr);
  EXPECT_EQ(History().countSteps(), 1);

  History().undo();
  EXPECT_NE(instr->GetBank(0), nullptr);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0);
  // Undo gives back the very same array, so the delete must keep it alive for as long as the step
  // can be undone.
  EXPECT_EQ(fader->mpCtrlParam->mppBank[0], bank0);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, bank0);
  EXPECT_EQ(bank0[0], 0.125f);
  EXPECT_NE(xy->mpCtrlParam2->mppBank[0], nullptr);
  EXPECT_EQ(cm->mpInstr->GetParentMap(0)[2], 5);
  History().redo();
  EXPECT_EQ(instr->GetBank(0), nullptr);

  // The redo left bank 3 as the only one. An instrument must keep at least one bank, so this is
  // refused with a message.
  instr->DeleteBank(3);
  EXPECT_EQ(boxes.shown.back().text, "You must not remove your last Bank.");
  EXPECT_NE(instr->GetBank(3), nullptr);
}

TEST_F(Snapshots, SelectingABankSwitchesEveryControlsArray) {
  TSModul* fader = Control(kCtrlFader);
  TSModul* xy = Control(kCtrlXY);
  Build();
  const int32_t b = instr->CreateBank(false);
  History().clear();
  instr->SelectBank(b, true);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, b);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, fader->mpCtrlParam->mppBank[b]);
  EXPECT_EQ(xy->mpCtrlParam->mpBankValues, xy->mpCtrlParam->mppBank[b]);
  // An XY control has a second parameter with arrays of its own, which has to follow the bank as
  // well.
  EXPECT_EQ(xy->mpCtrlParam2->mpBankValues, xy->mpCtrlParam2->mppBank[b]);
  EXPECT_EQ(History().getUndoName(), TStr("Select Snap Bank"));
  History().undo();
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, fader->mpCtrlParam->mppBank[0]);
  EXPECT_EQ(xy->mpCtrlParam2->mpBankValues, xy->mpCtrlParam2->mppBank[0]);
  instr->SelectBank(b, false);
  EXPECT_EQ(xy->mpCtrlParam2->mpBankValues, xy->mpCtrlParam2->mppBank[b]);
  EXPECT_FALSE(History().canRedo() && History().countSteps() > 1);
  // A number without a bank is ignored and the selection stays.
  instr->SelectBank(9, true);  // no such bank
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, b);

  instr->SetBankName("Leads");
  EXPECT_EQ(instr->GetCurrentBank()->mName, TStr("Leads"));
  EXPECT_TRUE(instr->IsParentRecallTableEmpty(0));
  instr->EnsureParentMap(0);
  // A table that was just created and a missing table both count as empty, yet the count of tables
  // below includes only one that exists.
  EXPECT_TRUE(instr->IsParentRecallTableEmpty(0)) << "a new table recalls nothing";
  instr->GetParentMap(0)[7] = 3;
  EXPECT_FALSE(instr->IsParentRecallTableEmpty(0));
  EXPECT_EQ(instr->CountParentRecallTables(), 1);
}

TEST_F(Snapshots, CommandsReferToTheirModules) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  instr->StoreSnapshot(0, "a", true, 0);
  ASSERT_EQ(History().countSteps(), 1);
  // Deleting the instrument without undo purges the steps that point into it.
  f.root->DeleteChild(im, 1, 0);
  EXPECT_EQ(History().countSteps(), 0);
  (void)fader;
}

// ---------------------------------------------------------------- MIDI

// A program change in a block recalls on the thread that runs the block; a bank select before
// it switches the bank and every control's values.
TEST_F(Snapshots, ProgramChangeAndBankSelectInABlock) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  TCtrlParam& c = *fader->mpCtrlParam;
  instr->SetRecallByMidi(1);
  Move(fader, 0.25f);
  instr->StoreSnapshot(2, "bank 1", true, 0);
  const float first = c.mPos;
  // Unlike CreateBank, this also selects the new bank, so the following store into slot 2 lands in
  // bank 1 and not over the snapshot stored before.
  instr->CreateNewBank();
  Move(fader, 0.75f);
  instr->StoreSnapshot(2, "bank 2", true, 0);
  const float second = c.mPos;
  instr->SelectBank(0, false);
  Move(fader, 0.5f);

  EngineMidiInput midi;
  f.engine->SetHooks(&midi);
  // Runs one block on a thread of its own and joins it, so the checks that follow read the
  // controls only after the block has finished.
  auto block = [&] {
    std::thread audio([&] {
      float l[64], r[64];
      float* out[2] = {l, r};
      f.engine->ProcessBlock(nullptr, out, 0, 2, 64);
    });
    audio.join();
  };
  midi.Add(3, 0, 0xC0, 2, 0);
  block();
  EXPECT_EQ(c.mPos, first);
  EXPECT_EQ(instr->GetCurrentSnapshot(), 2);

  Move(fader, 0.5f);
  // Controller 32 is the low part of the MIDI bank select; value 1 picks the bank with number 1.
  // It has to come before the program change, or slot 2 would be recalled from bank 0.
  midi.Add(1, 0, 0xB0, 32, 1);
  midi.Add(2, 0, 0xC0, 2, 0);
  block();
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 1);
  EXPECT_EQ(c.mpBankValues, c.mppBank[1]);
  EXPECT_EQ(c.mPos, second);
  EXPECT_EQ(instr->GetLastSnapshotName(), TStr("bank 2"));
  // The engine lives in the fixture and outlasts this local input, so the pointer is taken out
  // before the test ends.
  f.engine->SetHooks(nullptr);
}

// The snapshot list's subscribers are told on the GUI thread only: a store there tells them at
// once, a recall by program change inside a block on the audio thread waits for the GUI's tick.
TEST_F(Snapshots, ListChangesReachSubscribersOnTheGuiThreadOnly) {
  TSModul* fader = Control(kCtrlFader);
  Build();
  instr->SetRecallByMidi(1);
  struct Subscriber {
    std::vector<std::thread::id> calls;
    void Changed() { calls.push_back(std::this_thread::get_id()); }
  } window;
  Slot<Subscriber> slot(&window, &Subscriber::Changed);
  AddListenerQuiet(instr->GetChangeNotifier(), &slot);
  Move(fader, 0.25f);
  instr->StoreSnapshot(2, "two", true, 0);
  ASSERT_EQ(window.calls.size(), 1u);
  // The return value says whether a notice was still waiting. The store ran on this thread and
  // told the subscriber directly, so nothing is left to deliver.
  EXPECT_FALSE(instr->DeliverSnapshotNotices()) << "the store was told already";

  EngineMidiInput midi;
  f.engine->SetHooks(&midi);
  midi.Add(3, 0, 0xC0, 2, 0);
  std::thread audio([&] {
    float l[64], r[64];
    float* out[2] = {l, r};
    f.engine->ProcessBlock(nullptr, out, 0, 2, 64);
  });
  audio.join();
  f.engine->SetHooks(nullptr);
  EXPECT_EQ(instr->GetCurrentSnapshot(), 2);
  EXPECT_EQ(window.calls.size(), 1u) << "nothing is called from the block";
  // The recall in the block only left a notice behind; this call passes it on from the calling
  // thread, which the recorded thread id confirms.
  EXPECT_TRUE(instr->DeliverSnapshotNotices());
  ASSERT_EQ(window.calls.size(), 2u);
  EXPECT_EQ(window.calls[1], std::this_thread::get_id());
  // The notifier belongs to the instrument and outlives the local slot, so the slot must be
  // removed before it goes out of scope.
  instr->GetChangeNotifier()->RemoveListener(&slot);
}

}  // namespace
