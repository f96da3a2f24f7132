// Snapshot slot editing: insert, append and compress over bank states, copy, delete and rename
// with undo, the bank clone and rename, the name proposal and the menu, and a store's child
// insert.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/SnapshotTestSupport.h"
#include "control/SnapshotCommands.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "platform/MessageBox.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

using namespace enginetest;

namespace {

using platform::MessageAnswer;

using SnapshotSlots = control_test::SnapshotFixture;

// Everything a slot edit may change, per bank and slot.
struct SlotState {
  int32_t used;
  std::string name;
  // Fill gives this the slot number, so a shift shows in it as it does in the name and the values.
  int32_t noteShift;
  float values[3];
  // The name of a free slot is not compared. Values are compared exactly, since an undo has to
  // bring back the very same numbers.
  bool operator==(const SlotState& o) const {
    return used == o.used && (used == 0 || name == o.name) && noteShift == o.noteShift &&
           values[0] == o.values[0] && values[1] == o.values[1] && values[2] == o.values[2];
  }
};

std::vector<SlotState> State(TInstr& instr, TSModul* fader, TSModul* xy) {
  std::vector<SlotState> st;
  for (int32_t b = 0; b < TInstr::kBanks; ++b) {
    const TSnapBank* bank = instr.GetBank(b);
    // Missing banks are skipped, so adding or removing a bank changes the length and two states
    // with different bank counts are unequal.
    if (bank == nullptr) continue;
    // -7.0 stands for a parameter that has no array in this bank.
    auto value = [&](TCtrlParam* p, int32_t s) { return p->mppBank[b] != nullptr ? p->mppBank[b][s] : -7.0f; };
    for (int32_t s = 0; s < TSnapBank::kUserSlots; ++s)
      st.push_back({bank->mUsed[s], bank->mSnapName[s].ToStd(), bank->mNoteShift[s],
                    {value(fader->mpCtrlParam, s), value(xy->mpCtrlParam, s), value(xy->mpCtrlParam2, s)}});
  }
  return st;
}

// The names of the used slots of a bank, "" for free ones, up to the last used slot.
std::vector<std::string> Names(const TInstr& instr, int32_t bank) {
  const TSnapBank* b = instr.GetBank(bank);
  std::vector<std::string> names;
  if (b == nullptr) return names;
  // Stops at the last used slot, so an empty bank gives an empty list while gaps in between show
  // as "".
  for (int32_t s = 0; s <= b->GetLastUsed(); ++s) names.push_back(b->mUsed[s] != 0 ? b->mSnapName[s].ToStd() : "");
  return names;
}

// Both ends are included: Seq(3, 9) gives S3 to S9. Used with 100 and 101 it names the first two
// slots of the second bank.
std::vector<std::string> Seq(int from, int to, int offset = 0) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("S" + std::to_string(i + offset));
  return v;
}

TEST_F(SnapshotSlots, InsertShiftsTheFollowingSlotsUp) {
  // Slot n gets the name Sn, the fader value n / 1000, the second XY value 1 - n / 1000 and the
  // note shift n, so each slot can be recognised after a move.
  Fill(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // No filled slot holds 0.5, so finding it in slot 3 shows a fresh store and not a shifted one.
  fader->mpCtrlParam->mPos = 0.5f;
  const auto before = State(*instr, fader, xy);
  // Slots 3 to 9 are used, so this gives 10. The bank has room, and the mode is decided without a
  // question.
  int32_t slot = instr->GetCurrentBank()->FindFree(3);
  EXPECT_EQ(instr->PrepareStoreSlot(slot, true), TInstr::kStoreAsRequested);
  EXPECT_EQ(instr->InsertSnapshot(3, "new"), 3);
  std::vector<std::string> expected = Seq(0, 2);
  expected.push_back("new");
  for (const std::string& s : Seq(3, 9)) expected.push_back(s);
  EXPECT_EQ(Names(*instr, 0), expected);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[10], 0.009f) << "slot 9 moved to 10 with its value";
  EXPECT_EQ(xy->mpCtrlParam2->mpBankValues[10], 1.0f - 0.009f);
  EXPECT_EQ(instr->GetCurrentBank()->mNoteShift[10], 9);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[3], fader->mpCtrlParam->mPos);
  // Seven slots are copied and deleted before the store, yet the history must show a single step.
  EXPECT_EQ(History().countSteps(), 1);
  EXPECT_EQ(History().getUndoName(), TStr("Insert Snapshot"));
  const auto after = State(*instr, fader, xy);
  // The full state is compared and not just the names, so a value or note shift left behind by the
  // undo would fail as well.
  History().undo();
  EXPECT_TRUE(State(*instr, fader, xy) == before);
  History().redo();
  EXPECT_TRUE(State(*instr, fader, xy) == after);
}

// Inserting into a full bank: Yes sends slot 127 to the next bank's first free slot, No drops it.
TEST_F(SnapshotSlots, InsertIntoAFullBankShiftsOrDropsTheLast) {
  for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
    SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
    FillFull(0);
    const int32_t b1 = instr->CreateBank(false);
    // The next bank gets two used slots, so the slot pushed out must land in its slot 2.
    Fill(b1, {0, 1});
    // Drops the steps of the setup, so the one undo below takes back the insert and nothing else.
    History().clear();
    const auto before = State(*instr, fader, xy);
    // The bank is full, so the search ends past the last slot, which is what makes
    // PrepareStoreSlot ask.
    int32_t slot = instr->GetCurrentBank()->FindFree(3);
    boxes.shown.clear();
    boxes.answers = {answer};
    const int32_t mode = instr->PrepareStoreSlot(slot, true);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "No free snapshot in bank! Shift last snapshot to next Bank?");
    EXPECT_EQ(mode, answer == MessageAnswer::Yes ? TInstr::kStoreNextBank : TInstr::kStoreDropLast);
    EXPECT_EQ(instr->InsertSnapshot(3, "new"), 3);
    std::vector<std::string> expected = Seq(0, 2);
    expected.push_back("new");
    // 3 names, the new one and the 124 from S3 to S126 make 128; S127 is gone from this bank with
    // either answer.
    for (const std::string& s : Seq(3, 126)) expected.push_back(s);
    EXPECT_EQ(Names(*instr, 0), expected);
    std::vector<std::string> next = Seq(100, 101);
    if (answer == MessageAnswer::Yes) next.push_back("S127");
    EXPECT_EQ(Names(*instr, b1), next);
    if (answer == MessageAnswer::Yes) {
      // The value travels with the name: slot 127 was filled with 127 / 1000.
      EXPECT_EQ(fader->mpCtrlParam->mppBank[b1][2], 0.127f);
    }
    // Back to the default, or the next insert would follow this answer without asking.
    EXPECT_EQ(instr->mStoreMode, TInstr::kStoreAsRequested);
    const auto after = State(*instr, fader, xy);
    History().undo();
    EXPECT_TRUE(State(*instr, fader, xy) == before);
    History().redo();
    EXPECT_TRUE(State(*instr, fader, xy) == after);
    History().clear();
    // The next round must start with one bank. The history is cleared before, so that no step
    // still refers to the bank being deleted, and again afterwards.
    instr->DeleteBank(b1);
    History().clear();
  }
}

TEST_F(SnapshotSlots, StoreModeDecision) {
  struct Case {
    const char* what;
    int32_t banks;   // banks made, all full but the last when lastFree
    bool lastFree;
    bool insert;
    MessageAnswer answer;
    const char* question;  // null: none
    // The slot is passed by reference: 0 when the store goes on in another bank, and 128 unchanged
    // when it is cancelled or the last slot is dropped.
    int32_t mode, slot;
  };
  const Case cases[] = {
      {"one full bank, Yes", 1, false, false, MessageAnswer::Yes, "No free snapshot in bank! Create new Bank?",
       TInstr::kStoreNewBank, 0},
      {"one full bank, No", 1, false, false, MessageAnswer::No, "No free snapshot in bank! Create new Bank?",
       TInstr::kStoreCancel, 128},
      {"insert, one full bank, Yes", 1, false, true, MessageAnswer::Yes,
       "No free snapshot in bank! Shift last snapshot to new Bank?", TInstr::kStoreNewBank, 0},
      {"insert, one full bank, No", 1, false, true, MessageAnswer::No,
       "No free snapshot in bank! Shift last snapshot to new Bank?", TInstr::kStoreDropLast, 128},
      {"next bank, Yes", 2, true, false, MessageAnswer::Yes, "No free snapshot in bank! Proceed with next Bank?",
       TInstr::kStoreNextBank, 0},
      {"sixteen full banks", 16, false, false, MessageAnswer::Yes, "No free snapshot in instrument.",
       TInstr::kStoreCancel, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Banks left by the previous case would change the question asked.
    EnsembleReset();
    FillFull(0);
    for (int32_t b = 1; b < c.banks; ++b) {
      instr->CreateBank(false);
      // With two banks and lastFree set, bank 1 stays empty, and the question offers the next bank
      // instead of a new one.
      if (b < c.banks - 1 || !c.lastFree) FillFull(b);
    }
    boxes.shown.clear();
    boxes.answers = {c.answer};
    int32_t slot = instr->FirstFreeSlot();
    // A full bank is reported as 129, while the expected results use 128, the place just behind
    // the last slot, so the value is brought down first.
    EXPECT_EQ(slot, 129);
    if (slot == 129) slot = 128;
    EXPECT_EQ(instr->PrepareStoreSlot(slot, c.insert), c.mode);
    EXPECT_EQ(instr->mStoreMode, c.mode);
    EXPECT_EQ(slot, c.slot);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.question);
  }
  // The bank is still full from the last case, so slot 5 is in use. A slot within the range is
  // accepted all the same, without a question.
  int32_t slot = 5;
  EXPECT_EQ(instr->PrepareStoreSlot(slot, false), TInstr::kStoreAsRequested);
  slot = -1;
  EXPECT_EQ(instr->PrepareStoreSlot(slot, false), TInstr::kStoreCancel);
}

TEST_F(SnapshotSlots, AppendGoesToTheNextOrANewBankAndNeverPastTheLast) {
  // A full bank and a second with room: the append selects it and stores at its first free slot.
  FillFull(0);
  const int32_t b1 = instr->CreateBank(false);
  // The gap at slot 2 tells the first free slot apart from the place after the last used one.
  Fill(b1, {0, 1, 3});
  History().clear();
  boxes.answers = {MessageAnswer::Yes};
  int32_t slot = instr->FirstFreeSlot();
  instr->PrepareStoreSlot(slot, false);
  EXPECT_EQ(instr->AppendSnapshot(slot, "appended"), 2);
  // The append also changes the selected bank, so the undo below has to bring back bank 0 along
  // with the slot.
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, b1);
  EXPECT_EQ(Names(*instr, b1), (std::vector<std::string>{"S100", "S101", "appended", "S103"}));
  EXPECT_EQ(History().getUndoName(), TStr("Append Snapshot"));
  History().undo();
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0);
  EXPECT_EQ(Names(*instr, b1), (std::vector<std::string>{"S100", "S101", "", "S103"}));
  History().redo();
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, b1);

  // Sixteen full banks: "No free snapshot in instrument." and nothing stored.
  FillFull(b1);
  // Banks 0 and 1 exist already; the remaining ones are made and filled until the instrument holds
  // all 16.
  for (int32_t b = 2; b < TInstr::kBanks; ++b) FillFull(instr->CreateBank(false));
  History().clear();
  const auto before = State(*instr, fader, xy);
  boxes.shown.clear();
  slot = instr->FirstFreeSlot();
  instr->PrepareStoreSlot(slot, false);
  // The mode is cancel here, so 0 means nothing was stored, which the unchanged state confirms.
  EXPECT_EQ(instr->AppendSnapshot(slot, "none"), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No free snapshot in instrument.");
  EXPECT_TRUE(State(*instr, fader, xy) == before);
  // Not even an empty group may be left in the history.
  EXPECT_EQ(History().countSteps(), 0);
}

TEST_F(SnapshotSlots, AppendIntoANewBank) {
  FillFull(0);
  boxes.answers = {MessageAnswer::Yes};
  int32_t slot = instr->FirstFreeSlot();
  EXPECT_EQ(instr->PrepareStoreSlot(slot, false), TInstr::kStoreNewBank);
  // Here 0 is a real result, the first slot of the new bank, as the name check below shows.
  EXPECT_EQ(instr->AppendSnapshot(slot, "fresh"), 0);
  EXPECT_EQ(instr->GetBankCount(), 2);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 1);
  EXPECT_EQ(Names(*instr, 1), std::vector<std::string>{"fresh"});
  // Creating the bank, selecting it and storing are one step, so a single undo leaves one bank,
  // with bank 0 current.
  History().undo();
  EXPECT_EQ(instr->GetBankCount(), 1);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 0);
}

TEST_F(SnapshotSlots, CompressClosesTheGaps) {
  struct Case {
    std::vector<int32_t> used;
    bool moved;
    std::vector<std::string> after;
  };
  // Covers gaps between slots, a bank with none, a free first slot together with the last one
  // used, and an empty bank. The order of the names must not change.
  const Case cases[] = {
      {{0, 4, 9}, true, {"S0", "S4", "S9"}},
      {{0, 1, 2}, false, {"S0", "S1", "S2"}},
      {{5, 127}, true, {"S5", "S127"}},
      {{}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used.size());
    EnsembleReset();
    Fill(0, c.used);
    const auto before = State(*instr, fader, xy);
    EXPECT_EQ(instr->CompressSnapshots(), c.moved);
    EXPECT_EQ(Names(*instr, 0), c.after);
    if (!c.moved) {
      // A compress that moves nothing leaves no step behind, although it opens a group.
      EXPECT_EQ(History().countSteps(), 0);
      continue;
    }
    // The second used slot ends at index 1 with its own value: slot 4 brings 0.004 and slot 127
    // brings 0.127.
    EXPECT_EQ(fader->mpCtrlParam->mpBankValues[1], static_cast<float>(c.used[1]) / 1000.0f);
    // The slot left behind must lose its value too, not just its used flag.
    EXPECT_EQ(fader->mpCtrlParam->mpBankValues[c.used.back()], TCtrlParam::kNoValue);
    EXPECT_EQ(History().getUndoName(), TStr("Compress SnapShots"));
    const auto after = State(*instr, fader, xy);
    History().undo();
    EXPECT_TRUE(State(*instr, fader, xy) == before);
    History().redo();
    EXPECT_TRUE(State(*instr, fader, xy) == after);
  }
}

TEST_F(SnapshotSlots, CopyDeleteInitAndRenameUndo) {
  Fill(0, {1, 2});
  const auto before = State(*instr, fader, xy);
  instr->CopySnapshot(0, 1, 0, 2);  // onto a used slot
  EXPECT_EQ(Names(*instr, 0), (std::vector<std::string>{"", "S1", "S1"}));
  EXPECT_EQ(xy->mpCtrlParam2->mpBankValues[2], 1.0f - 0.001f);
  // Slot 5 is free, so the copy amounts to freeing slot 1, and it takes one undo step like any
  // other copy.
  instr->CopySnapshot(0, 5, 0, 1);  // a free slot frees the target
  EXPECT_EQ(instr->GetCurrentBank()->mUsed[1], 0);
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues[1], TCtrlParam::kNoValue);
  instr->DeleteSnapshot(0, 2);
  instr->DeleteSnapshot(0, 7);  // free: nothing
  instr->DeleteSnapshot(9, 2);  // no such bank: nothing
  EXPECT_EQ(instr->CountUsedSnapshots(), 0);
  // Three steps for two copies and one deletion. The two deletions that did nothing must not have
  // recorded any, or three undos would not reach the start.
  for (int i = 0; i < 3; ++i) History().undo();
  EXPECT_TRUE(State(*instr, fader, xy) == before);

  Fill(0, {3, 4});
  History().clear();
  instr->InitSnapshots();
  EXPECT_EQ(instr->CountUsedSnapshots(), 0);
  EXPECT_EQ(History().getUndoName(), TStr("Init Snapshots"));
  History().undo();
  // Slots 1 and 2 came back through the undos and 3 and 4 were filled afterwards, which makes
  // four.
  EXPECT_EQ(instr->CountUsedSnapshots(), 4);

  EXPECT_TRUE(instr->RenameSnapshot(3, "Lead"));
  EXPECT_EQ(instr->GetSnapshotName(3), TStr("Lead"));
  EXPECT_EQ(History().getUndoName(), TStr("Rename Snap"));
  const int32_t steps = History().countSteps();
  EXPECT_TRUE(instr->RenameSnapshot(3, "Lead"));
  EXPECT_EQ(History().countSteps(), steps) << "the same name records nothing";
  // 128 is the first number past the user slots.
  EXPECT_FALSE(instr->RenameSnapshot(128, "x"));
  History().undo();
  EXPECT_EQ(instr->GetSnapshotName(3), TStr("S3"));
  // A free slot reads as "<empty>", while a slot out of range gives an empty string.
  EXPECT_EQ(instr->GetSnapshotName(0), TStr("<empty>"));
  EXPECT_EQ(instr->GetSnapshotName(130), TStr());
}

// A slot edit taken back or done again tells the instrument's subscribers, as the edit did:
// the snapshot window and the host's program list show the slot's name and state again.
TEST_F(SnapshotSlots, UndoAndRedoOfSlotEditsTellTheSubscribers) {
  Fill(0, {1, 2});
  struct Edit {
    const char* what;
    std::function<void()> run;
  };
  // The edits build on each other, because the redo at the end of a round leaves its edit in
  // place: the copy takes slot 1 under its new name.
  const Edit edits[] = {
      {"delete", [&] { instr->DeleteSnapshot(0, 2); }},
      {"rename", [&] { instr->RenameSnapshot(1, "Lead"); }},
      {"copy", [&] { instr->CopySnapshot(0, 1, 0, 5); }},
  };
  for (const Edit& e : edits) {
    // With a clean history, the undo can only reach the edit that follows.
    History().clear();
    e.run();
    // Undo has to come first, as there is nothing to redo before it.
    for (bool undo : {true, false}) {
      // Read again for each direction, so the notice from the undo cannot pass for one from the
      // redo.
      const uint32_t before = instr->GetSnapshotChangeCount();
      if (undo)
        History().undo();
      else
        History().redo();
      EXPECT_NE(instr->GetSnapshotChangeCount(), before) << e.what << (undo ? " undone" : " redone");
    }
  }
}

TEST_F(SnapshotSlots, CopyTakesTheChildrensRecallsAlong) {
  TSModul* cm = AddInstrument(im, 1);
  TInstr& child = *cm->mpInstr;
  Build();
  child.SetRecallByParent(1);
  Fill(0, {1});
  // For the parent's slot 1 the child recalls its bank 0, slot 6, coded as 0 * 256 + 6 = 6.
  child.EnsureParentMap(0)[1] = 0 * 256 + 6;
  instr->CopySnapshot(0, 1, 0, 4);
  EXPECT_EQ(child.GetParentMap(0)[4], 6);
  // Deleting the source clears its own entry and leaves the copied one at slot 4 alone.
  instr->DeleteSnapshot(0, 1);
  EXPECT_EQ(child.GetParentMap(0)[1], -1);
  History().undo();
  EXPECT_EQ(child.GetParentMap(0)[1], 6);
  // The first undo took back the deletion; this one takes back the copy, so the entry it gave slot
  // 4 goes as well.
  History().undo();
  EXPECT_EQ(child.GetParentMap(0)[4], -1);
}

TEST_F(SnapshotSlots, CloneAndRenameBank) {
  Fill(0, {1, 7});
  // These are the bits of 1.0f. Just one slot is tuned, so the check below shows that the clone
  // copies tuning slot by slot.
  instr->GetCurrentBank()->mTuning[7] = 0x3F800000u;
  instr->CloneBank();
  ASSERT_EQ(instr->GetBankCount(), 2);
  EXPECT_EQ(instr->GetCurrentBank()->mNumber, 1);
  // The name counts banks from 1, so bank number 1 is "Bank 2".
  EXPECT_EQ(instr->GetCurrentBank()->mName, TStr("Bank 2"));
  EXPECT_EQ(Names(*instr, 1), Names(*instr, 0));
  EXPECT_EQ(instr->GetBank(1)->mTuning[7], 0x3F800000u);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[1][7], 0.007f);
  EXPECT_EQ(xy->mpCtrlParam2->mppBank[1][1], 1.0f - 0.001f);
  // The current values must point into the new bank's array itself, not at an equal copy, or later
  // stores would miss the bank.
  EXPECT_EQ(fader->mpCtrlParam->mpBankValues, fader->mpCtrlParam->mppBank[1]);
  EXPECT_EQ(History().countSteps(), 1);
  EXPECT_EQ(History().getUndoName(), TStr("Clone Bank"));

  History().execute(new SetBankNameCmd(instr, "Leads"));
  EXPECT_EQ(instr->GetCurrentBankName(), TStr("Leads"));
  EXPECT_EQ(History().getUndoName(), TStr("Rename Bank"));
  // The first undo takes back the name, the second the whole clone, including the fader's array
  // for that bank.
  History().undo();
  EXPECT_EQ(instr->GetCurrentBankName(), TStr("Bank 2"));
  History().undo();
  EXPECT_EQ(instr->GetBankCount(), 1);
  EXPECT_EQ(fader->mpCtrlParam->mppBank[1], nullptr);
  // The redo makes the bank again and must also fill it, not just bring back an empty one.
  History().redo();
  EXPECT_EQ(Names(*instr, 1), Names(*instr, 0));

  // The redone clone is the second bank, so the loop fills up from there to the limit of 16.
  for (int32_t b = instr->GetBankCount(); b < TInstr::kBanks; ++b) instr->CreateBank(false);
  boxes.shown.clear();
  instr->CloneBank();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No free bank in instrument.");
}

TEST_F(SnapshotSlots, NameProposalAndMenu) {
  // A number at the end is raised by one and loses its leading zeros: Pad07 gives Pad8. A name
  // without one gets " 1", and an empty name becomes "Snap 1". The long run of nines is beyond 64
  // bits and must still carry correctly.
  const std::pair<const char*, const char*> proposals[] = {
      {"Snap", "Snap 1"}, {"", "Snap 1"}, {"Lead 12", "Lead 13"}, {"Snap 9", "Snap 10"},
      {"Pad07", "Pad8"},  {"00", "1"},    {"x99999999999999999999", "x100000000000000000000"},
  };
  for (const auto& [last, next] : proposals) {
    instr->SetLastSnapshot(-1, last);
    EXPECT_EQ(instr->NextSnapshotName(), TStr(next)) << last;
  }

  Fill(0, {2});
  std::vector<TInstr::SnapshotMenuItem> items;
  EXPECT_TRUE(instr->FillSnapshotMenu(items));
  ASSERT_EQ(items.size(), 1u);
  // With a single bank the text holds just the slot, counted from 1: slot 2 shows as 3.
  EXPECT_EQ(items[0].text, TStr("3 - S2"));
  const int32_t b1 = instr->CreateBank(false);
  instr->SelectBank(b1, false);
  // The selected bank is empty, so there is no menu, although bank 0 still has a snapshot.
  EXPECT_FALSE(instr->FillSnapshotMenu(items));
  Fill(b1, {4, 6});
  instr->GetCurrentBank()->mSnapName[4] = "Pad";
  instr->SetCurrentSnapshot(4);
  EXPECT_TRUE(instr->FillSnapshotMenu(items));
  ASSERT_EQ(items.size(), 2u);
  // With a second bank the bank number comes first: bank 1 and slot 4 read as "2: 5".
  EXPECT_EQ(items[0].text, TStr("2: 5 - Pad"));
  // The data keeps the slot counted from 0, unlike the text.
  EXPECT_EQ(items[0].data, 4);
  EXPECT_TRUE(items[0].current);
  EXPECT_FALSE(items[1].current);
}

// A parent's store in child mode 2 inserts into a child that stores by parent.
TEST_F(SnapshotSlots, ParentStoreInsertsIntoTheChild) {
  TSModul* cm = AddInstrument(im, 1);
  TInstr& child = *cm->mpInstr;
  TSModul* childFader = Control(kCtrlFader, cm);
  Build();
  for (int32_t s = 0; s < 3; ++s) {
    // Three different values, stored with child mode 0, give the child slots of its own to shift.
    childFader->mpCtrlParam->mPos = 0.1f * static_cast<float>(s + 1);
    child.StoreSnapshot(s, TStr::Formatted("c%d", static_cast<int>(s)), true, 0);
  }
  child.SetStoreByParent(1);
  child.SetRecallByParent(1);
  // Drops the steps of the child's own stores, so the count below covers the parent's store alone.
  History().clear();
  EXPECT_EQ(instr->StoreSnapshot(1, "parent", true, 2), 1);
  // The child inserts at its slot 1 under the parent's name, and c1 and c2 move up instead of
  // being overwritten.
  EXPECT_EQ(Names(child, 0), (std::vector<std::string>{"c0", "parent", "c1", "c2"}));
  // The entry for the parent's slot 1 now leads to the child's bank 0, slot 1: 0 * 256 + 1 = 1.
  EXPECT_EQ(child.GetParentMap(0)[1], 1);
  // Parent and child change in one step, so a single undo puts both back.
  EXPECT_EQ(History().countSteps(), 1);
  History().undo();
  EXPECT_EQ(Names(child, 0), (std::vector<std::string>{"c0", "c1", "c2"}));
}

}  // namespace
