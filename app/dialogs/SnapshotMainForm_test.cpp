// The snapshot window in the main window's tool pane on the headless backend, over the program's
// form 96: the pending edits of Store, Store at and Insert typed into the list, the refresh of
// banks, protection and morph ends, the bank and instrument commands with undo, the morph picks,
// the listener's timer refresh, the shown instrument deleted, and the command that shows it.
#include "app/dialogs/SnapshotMainForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/shell/ProgramFileDialogs.h"
#include "control/ControlTestSupport.h"
#include "control/MidiSourceHandlers.h"
#include "control/SnapshotWindow.h"
#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "engine/EngineTestSupport.h"
#include "engine/TAudioEngine.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedFileChooser.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "pxg/Window.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

using VM::PXG::ListControl;
using VM::PXG::SwitchControl;
using S = SnapshotMainForm;

class SnapshotWindowTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The MIDI and snapshot tables of the instrument, as the program's start-up installs them.
    midisrc::RegisterMidiSourceHandlers();
    ASSERT_TRUE(root.CreateEnsemble());
    TSModul* top = root.GetEnsemble()->GetRootModule();
    ins = enginetest::AddInstrument(top, 1);
    instr = ins->mpInstr;
    ins->mName = TStr("Lead Synth");
    ins->mId = 101;
    fader = TSModul::CreateByType(ins, kCtrlFader, 0);
    ins->InsertChildModule(fader);
    GetAudioEngine(root.GetEnsemble())->UpdateAfterChange(top);
    manager = new OneWindowFormManager(&root);
    window = std::make_unique<VM::PXG::Window<VM::WKA::StandaloneWindow>>(nullptr, manager, true);
    window->setResourceProvider(&provider);
    VM::WKA::WindowParams params;
    params.flags = VM::WKA::WindowParams::kClientSize;
    params.right = 808;
    params.bottom = 400;
    ASSERT_TRUE(window->create(params));
    window->show(true);
    manager->initForms();
    root.SetSnapshotWindow(MakeSnapshotWindow(root));
    form = dynamic_cast<S*>(root.GetSnapshotWindow());
    ASSERT_NE(form, nullptr);
    root.ShowSnapshotWindow(true);
    ASSERT_TRUE(form->isOpen());
    form->SetInstrument(instr);
    History().clear();
  }
  void TearDown() override {
    root.Shutdown();
    EXPECT_EQ(root.GetSnapshotWindow(), nullptr);
    window.reset();
    DialogTest::TearDown();
  }

 public:
  CommandHistory& History() { return *GetCommandHistory(root.GetEnsemble()); }
  ListControl& list() { return *form->list(); }
  std::string rowText(int32_t row) { return list().row(row)->text[1]; }
  bool on(uint32_t id) { return form->switchControl(id)->value() != 0; }
  // Fills slots of the current bank without undo, named "S<slot>".
  void Fill(const std::vector<int32_t>& slots, int32_t bank = 0) {
    TSnapBank* b = instr->GetBank(bank);
    ASSERT_NE(b, nullptr);
    for (int32_t s : slots) {
      b->mUsed[s] = 1;
      b->mSnapName[s] = TStr::Formatted("S%d", static_cast<int>(s));
    }
  }
  std::string SlotName(int32_t slot) { return instr->GetSnapshotName(slot).ToStd(); }
  // A switch flipped by the user: its value, then the report.
  void Flip(uint32_t id, bool value) {
    SwitchControl* s = form->switchControl(id);
    ASSERT_NE(s, nullptr) << id;
    s->setValue(value ? 1 : 0);
    VM::PXG::SwitchReport report{0, nullptr, s->value()};
    form->onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }
  // The user's selection (the list reports it), or one made before the case without a report.
  void Select(int32_t row, bool notify = true) {
    list().deselectAll(false);
    list().selectRow(row, true, notify, false);
  }
  void Message(int code, int virtualKey, int scanCode, int value = 0) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = code;
    m.input.virtualKey = virtualKey;
    m.input.scanCode = scanCode;
    m.value = value;
    VM::WKA::DispatchWindowMessage(m);
  }
  void Type(const std::string& text) {
    for (char c : text) Message(VM::WKA::kMsgChar, 0, 0, static_cast<unsigned char>(c));
  }
  void Return() {
    Message(VM::WKA::kMsgKeyDown, 13, 28);
    Message(VM::WKA::kMsgKeyUp, 13, 28);
  }
  void Escape() {
    Message(VM::WKA::kMsgKeyDown, platform::kVirtualKeyEscape, 1);
    Message(VM::WKA::kMsgKeyUp, platform::kVirtualKeyEscape, 1);
  }
  // The pointer moved to a point of the control (form coordinates, its centre by default), then
  // a press and release there (the second pair a double click, for `twice`).
  void ClickControl(uint32_t id, bool twice = false, int x = -1) {
    VM::PXG::Control* c = form->getControl(id);
    ASSERT_NE(c, nullptr) << id;
    const TRect r = c->rect();
    TPoint at(x >= 0 ? x : (r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
    manager->pointToContainer(form, at);
    sendClickAt(window.get(), at, twice);
  }
  // A value typed into a numeric field: a double click opens its text, Return takes it.
  void TypeInto(uint32_t id, const std::string& text) {
    ClickControl(id, true);
    Type(text);
    Return();
  }

  control_test::InstalledControl installed{true};
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink boxScope{&boxes};
  TQuorbel root;
  TSModul* ins = nullptr;
  TInstr* instr = nullptr;
  TSModul* fader = nullptr;
  OneWindowFormManager* manager = nullptr;  // owned by the window
  std::unique_ptr<VM::PXG::Window<VM::WKA::StandaloneWindow>> window;
  S* form = nullptr;
};

// (event, state before) against (pending action, edited row, rows' texts, the model's slots).
TEST_F(SnapshotWindowTest, PendingEditsEditRowsAndStoreThroughTheModel) {
  using Fx = SnapshotWindowTest;
  struct Case {
    const char* name;
    std::vector<int32_t> used;
    std::function<void(Fx&)> steps;
    int32_t pending;  // after the steps
    int32_t editRow;  // the list's edited row, -1 none
    std::vector<std::pair<int32_t, std::string>> rows;
    std::vector<std::pair<int32_t, std::string>> slots;  // the model afterwards
    std::vector<uint32_t> switchesOn;
  };
  const Case cases[] = {
      {"store edits the proposal in the first free row",
       {0, 1},
       [](Fx& t) { t.Flip(S::kStore, true); },
       S::kPendingStore, 2, {{1, "S1"}, {2, "Snap 1"}}, {{2, "<empty>"}}, {S::kStore}},
      {"return stores it",
       {0, 1},
       [](Fx& t) { t.Flip(S::kStore, true); t.Return(); },
       S::kPendingNone, -1, {{2, "Snap 1"}}, {{2, "Snap 1"}}, {}},
      {"typed text replaces the proposal",
       {},
       [](Fx& t) { t.Flip(S::kStore, true); t.Type("Lead"); t.Return(); },
       S::kPendingNone, -1, {{0, "Lead"}}, {{0, "Lead"}}, {}},
      {"store at a used slot edits its name",
       {0, 1},
       [](Fx& t) { t.Select(1); t.Flip(S::kStoreAt, true); },
       S::kPendingStoreAt, 1, {{1, "S1"}}, {}, {S::kStoreAt}},
      {"store at renamed and stored",
       {0, 1},
       [](Fx& t) { t.Select(1); t.Flip(S::kStoreAt, true); t.Type("X"); t.Return(); },
       S::kPendingNone, -1, {{1, "X"}}, {{1, "X"}, {0, "S0"}}, {}},
      {"insert at a used slot shifts the rows below while editing",
       {0, 1, 2},
       [](Fx& t) { t.Select(0, false); t.Flip(S::kInsert, true); },
       S::kPendingInsert, 1, {{0, "S0"}, {1, "Snap 1"}, {2, "S1"}, {3, "S2"}, {4, "<empty>"}}, {{1, "S1"}, {3, "<empty>"}},
       {S::kInsert}},
      {"the accepted insert moves the slots",
       {0, 1, 2},
       [](Fx& t) { t.Select(0, false); t.Flip(S::kInsert, true); t.Return(); },
       S::kPendingNone, -1, {{1, "Snap 1"}, {3, "S2"}}, {{0, "S0"}, {1, "Snap 1"}, {2, "S1"}, {3, "S2"}}, {}},
      {"insert at the last row when it is free",
       {0},
       [](Fx& t) { t.Select(127); t.Flip(S::kInsert, true); },
       S::kPendingInsert, 127, {{127, "Snap 1"}}, {}, {S::kInsert}},
      {"accepting <empty> stores nothing",
       {},
       [](Fx& t) { t.Flip(S::kStore, true); t.Type("<empty>"); t.Return(); },
       S::kPendingNone, -1, {{0, "<empty>"}}, {{0, "<empty>"}}, {}},
      {"escape cancels",
       {},
       [](Fx& t) { t.Flip(S::kStore, true); t.Type("Gone"); t.Escape(); },
       S::kPendingNone, -1, {{0, "<empty>"}}, {{0, "<empty>"}}, {}},
      {"switching store off cancels",
       {},
       [](Fx& t) { t.Flip(S::kStore, true); t.Flip(S::kStore, false); },
       S::kPendingNone, -1, {{0, "<empty>"}}, {{0, "<empty>"}}, {}},
      {"a pending store becomes an insert at another used row",
       {0, 1, 2},
       [](Fx& t) { t.Flip(S::kStore, true); t.Select(1); },
       S::kPendingInsert, 1, {{1, "Snap 1"}, {2, "S1"}, {3, "S2"}}, {}, {S::kStore}},
      {"store at moves its edit to another row",
       {0, 1},
       [](Fx& t) { t.Select(0); t.Flip(S::kStoreAt, true); t.Select(1); t.Return(); },
       S::kPendingNone, -1, {{0, "S0"}, {1, "S0"}}, {{0, "S0"}, {1, "S0"}}, {}},
      {"insert switched on while store is pending takes over",
       {0},
       [](Fx& t) { t.Flip(S::kStore, true); t.Select(0); t.Flip(S::kInsert, true); },
       S::kPendingInsert, 1, {{1, "Snap 1"}}, {}, {S::kInsert}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instr->GetBank(0)->mUsed.fill(0);
    Fill(c.used);
    instr->SetCurrentSnapshot(-1);
    instr->SetLastSnapshot(-1, TStr());
    form->Refresh();
    c.steps(*this);
    EXPECT_EQ(form->pending(), c.pending);
    EXPECT_EQ(form->editPending(), c.pending != S::kPendingNone);
    EXPECT_EQ(list().editRow(), c.editRow);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(rowText(row), text) << "row " << row;
    for (const auto& [slot, name] : c.slots) EXPECT_EQ(SlotName(slot), name) << "slot " << slot;
    for (uint32_t id : {S::kStore, S::kStoreAt, S::kInsert}) {
      const bool expected = std::find(c.switchesOn.begin(), c.switchesOn.end(), id) != c.switchesOn.end();
      EXPECT_EQ(on(id), expected) << "switch " << id;
    }
    // Back to no pending edit for the next case.
    if (form->editPending()) Flip(c.switchesOn.empty() ? S::kStore : c.switchesOn.front(), false);
    ASSERT_FALSE(form->editPending());
  }
}

TEST_F(SnapshotWindowTest, InsertOrStoreWithoutRoomAsksAndEditsNothing) {
  // A used last row: insert there is refused with a notice and switches Insert off.
  Fill({127});
  Select(127);
  Flip(S::kInsert, true);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "You must not insert at this position.");
  EXPECT_FALSE(on(S::kInsert));
  EXPECT_FALSE(form->editPending());
  // Every slot of every bank used: the store is refused, nothing edited, Store stays on and the
  // store stays pending until switched off.
  for (int32_t b = 0; b < TInstr::kBanks; ++b) {
    instr->EnsureBank(b);
    for (int32_t s = 0; s < TSnapBank::kUserSlots; ++s) instr->GetBank(b)->mUsed[s] = 1;
  }
  form->Refresh();
  Flip(S::kStore, true);
  EXPECT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(list().editRow(), -1);
  EXPECT_TRUE(on(S::kStore));
  EXPECT_EQ(form->pending(), S::kPendingStore);
  form->Refresh();
  EXPECT_TRUE(on(S::kStore));
  Flip(S::kStore, false);
  EXPECT_EQ(form->pending(), S::kPendingNone);
  // An edit end with nothing being edited changes nothing, whatever row is selected.
  Select(127, false);
  const int32_t steps = History().countSteps();
  VM::PXG::ListEvent end{0, nullptr, -1, -1, 0, 0};
  form->onControlEvent(S::kList, VM::PXG::kListEditClosed, &end);
  EXPECT_EQ(History().countSteps(), steps);
  EXPECT_EQ(form->pending(), S::kPendingNone);
}

// (banks, protection, morph references, current slot) against (bank menu, enabled controls,
// labels, selection).
TEST_F(SnapshotWindowTest, RefreshShowsBanksProtectionAndMorphEnds) {
  struct Case {
    const char* name;
    int32_t banks;
    bool protect;
    int32_t refA, refB;  // bank * 256 + slot, -1 none
    int32_t current;
    std::vector<std::string> menu;
    std::string button;
    bool editable;
    std::string labelA, labelB;
    int32_t refAAfter;
  };
  const std::vector<std::string> oneBank = {"Bank 1",      "-",           "New Bank",    "Sort Bank 1",
                                            "Init Bank 1", "Clone Bank 1", "Save Bank 1", "Load Bank 1",
                                            "Delete Bank 1"};
  const Case cases[] = {
      {"one bank: no number", 1, false, -1, -1, -1, oneBank, "Bank 1", true, "default", "default", -1},
      {"two banks: numbered",
       2, false, 1, 2, 1,
       {"1: Bank 1", "2: Bank 2", "-", "New Bank", "Sort Bank 1", "Init Bank 1", "Clone Bank 1", "Save Bank 1",
        "Load Bank 1", "Delete Bank 1"},
       "1: Bank 1", true, "S1", "S2", 1},
      {"protected: only the banks", 2, true, -1, -1, 0, {"1: Bank 1", "2: Bank 2"}, "", false, "default", "default", -1},
      {"a deleted bank's end is reset", 1, false, 3 * 256 + 1, -1, 0, oneBank, "Bank 1", true, "default", "default", -1},
  };
  Fill({0, 1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t b = 1; b < TInstr::kBanks; ++b) instr->TakeBank(b);
    for (int32_t b = 1; b < c.banks; ++b) instr->EnsureBank(b);
    instr->SelectCurrentBank(0);
    root.GetEnsemble()->SetProtectedFlag(c.protect ? 1 : 0);
    instr->SetMorphRef(0, c.refA);
    instr->SetMorphRef(1, c.refB);
    instr->SetCurrentSnapshot(c.current);
    form->bankMenu()->setTextString("");
    form->Refresh();
    std::vector<std::string> menu;
    const VM::PXG::PopupMenu& m = form->bankMenu()->menu();
    for (int i = 0; i < m.itemCount(); ++i) menu.push_back(m.item(i)->separator ? "-" : m.item(i)->text);
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(form->bankMenu()->look().text(), c.button);
    for (uint32_t id : {S::kStore, S::kStoreAt, S::kInsert, S::kDelete, S::kBankName})
      EXPECT_EQ(form->getControl(id)->enabled(), c.editable) << id;
    EXPECT_EQ(form->morphLabel(0)->getText(), c.labelA);
    EXPECT_EQ(form->morphLabel(1)->getText(), c.labelB);
    EXPECT_EQ(instr->GetMorphRef(0), c.refAAfter);
    // Only the current snapshot's row is selected.
    for (int32_t r = 0; r < TSnapBank::kUserSlots; ++r) EXPECT_EQ(list().row(r)->selected, r == c.current) << r;
  }
  root.GetEnsemble()->SetProtectedFlag(0);
  // 128 rows numbered 1 to 128 with names or "<empty>", and the instrument menu.
  ASSERT_EQ(list().rowCount(), 128u);
  EXPECT_EQ(list().row(0)->text[0], "1");
  EXPECT_EQ(list().row(127)->text[0], "128");
  EXPECT_EQ(rowText(2), "S2");
  EXPECT_EQ(rowText(3), "<empty>");
  EXPECT_EQ(form->instrumentMenu()->look().text(), "Lead Synth");
}

TEST_F(SnapshotWindowTest, BankRenameAndInstrumentChoiceUndoAndRedo) {
  // The bank name field renames through the history.
  form->bankNameEdit()->setText("Pads");
  VM::PXG::TextEditReport report{0, nullptr, "Pads"};
  form->onControlEvent(S::kBankName, VM::PXG::kEventTextCommitted, &report);
  EXPECT_EQ(instr->GetCurrentBankName().ToStd(), "Pads");
  EXPECT_EQ(History().getUndoName().ToStd(), "Rename Bank");
  root.GetEnsemble()->Undo();
  EXPECT_EQ(instr->GetCurrentBankName().ToStd(), "Bank 1");
  root.GetEnsemble()->Redo();
  EXPECT_EQ(instr->GetCurrentBankName().ToStd(), "Pads");

  // A second instrument chosen from the instrument menu.
  TSModul* other = enginetest::AddInstrument(root.GetEnsemble()->GetRootModule(), 1);
  other->mName = TStr("Bass");
  other->mId = 102;
  form->Refresh();
  const VM::PXG::PopupMenu& menu = form->instrumentMenu()->menu();
  int index = -1;
  for (int i = 0; i < menu.itemCount(); ++i)
    if (menu.item(i)->text == "Bass") index = i;
  ASSERT_GE(index, 0);
  form->instrumentMenu()->setValue(static_cast<uint32_t>(index));
  VM::PXG::SwitchReport choice{0, nullptr, static_cast<uint32_t>(index)};
  form->onControlEvent(S::kInstrumentMenu, VM::PXG::kEventSwitch, &choice);
  EXPECT_EQ(form->GetInstrument(), other->mpInstr);
  EXPECT_EQ(form->instrumentMenu()->look().text(), "Bass");
  EXPECT_EQ(History().getUndoName().ToStd(), "Select Snapshots for Instrument");
  root.GetEnsemble()->Undo();
  EXPECT_EQ(form->GetInstrument(), instr);
  root.GetEnsemble()->Redo();
  EXPECT_EQ(form->GetInstrument(), other->mpInstr);
  // The form listens to the shown instrument only.
  EXPECT_EQ(other->mpInstr->GetChangeNotifier()->GetListenerCount(), 1u);
  EXPECT_EQ(instr->GetChangeNotifier()->GetListenerCount(), 0u);
}

TEST_F(SnapshotWindowTest, PickedMorphEndsTakeUsedRowsOnly) {
  Fill({0, 3});
  form->Refresh();
  Flip(S::kPickA, true);
  EXPECT_TRUE(form->list()->row(0)->selected == false);
  // A free row only clears the selection.
  Select(1);
  EXPECT_EQ(instr->GetMorphRef(0), -1);
  EXPECT_FALSE(list().row(1)->selected);
  EXPECT_FALSE(form->pickMade());
  // A used row becomes end A; the target lies just above the position.
  Select(3);
  EXPECT_EQ(instr->GetMorphRef(0), 3);
  EXPECT_EQ(form->morphLabel(0)->getText(), "S3");
  EXPECT_NEAR(instr->GetMorphTarget(), instr->GetMorphPosition() + 0.0001f, 1e-6f);
  EXPECT_TRUE(form->pickMade());
  // Pick B switches Pick A off; end B below the position when that is above 0.
  Flip(S::kPickB, true);
  EXPECT_FALSE(on(S::kPickA));
  instr->SetMorphPositionValue(0.5f);
  Select(0);
  EXPECT_EQ(instr->GetMorphRef(1), 0);
  EXPECT_EQ(form->morphLabel(1)->getText(), "S0");
  EXPECT_NEAR(instr->GetMorphTarget(), 0.4999f, 1e-6f);
  // The release of the click that picked ends the picking.
  VM::PXG::MouseEventRecord release{0, 0, 0, 1, 2};
  VM::PXG::ListEvent press{VM::PXG::kEventMouseButton, &release, 0, 1, 0, 0};
  form->onControlEvent(S::kList, VM::PXG::kListMouseButton, &press);
  EXPECT_FALSE(on(S::kPickB));
  EXPECT_FALSE(form->pickMade());
}

TEST_F(SnapshotWindowTest, ListenerMarksAndTheTimerRefreshes) {
  form->Refresh();
  EXPECT_TRUE(form->subscribed());
  EXPECT_EQ(rowText(5), "<empty>");
  // A change the audio thread could have made: only the count moves, nothing is drawn yet.
  Fill({5});
  instr->NotifySnapshotListeners();
  EXPECT_EQ(rowText(5), "<empty>");
  root.DeliverSnapshotNotices();
  EXPECT_EQ(rowText(5), "S5");
  // A column narrower than the minimum keeps the minimum.
  list().columnWidth[1] = 5;
  VM::PXG::ListEvent resized{0, nullptr, -1, 1, 0, 0};
  form->onControlEvent(S::kList, VM::PXG::kListColumnResized, &resized);
  EXPECT_EQ(form->columnWidth(), S::kMinColumnWidth);
  list().columnWidth[1] = 90;
  form->onControlEvent(S::kList, VM::PXG::kListColumnResized, &resized);
  EXPECT_EQ(form->columnWidth(), 90);
  // The placement goes into the record and comes back.
  SnapViewProperty record;
  form->StorePlacement(record);
  EXPECT_EQ(record.mNameColumn, 90);
  EXPECT_EQ(record.mSelection, ins->mId);
  EXPECT_EQ(record.mFormSizeX, 208);
  record.mNameColumn = 3;
  record.mSnapLink = 0;
  form->RecallPlacement(record);
  EXPECT_EQ(form->columnWidth(), S::kMinColumnWidth);
  EXPECT_FALSE(root.GetSnapshotsFollowSelection());
}

// Run under AddressSanitizer in CI: the deleted instrument is never touched through the window.
TEST_F(SnapshotWindowTest, DeletingTheShownInstrumentShowsTheFirstOne) {
  Fill({0});
  form->Refresh();
  ASSERT_EQ(form->GetInstrument(), instr);
  const int32_t id = ins->mId;
  ModulDeleteCommand::doDelete(root.GetEnsemble(), ins, true);
  // The engine frees the instrument once it published; the window's timer finds it gone.
  GetAudioEngine(root.GetEnsemble())->UpdateAfterChange(root.GetEnsemble()->GetRootModule());
  root.GetEnsemble()->ReleaseOwnerObjectReleases();
  root.DeliverSnapshotNotices();
  TInstr* first = form->GetInstrument();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, root.GetEnsemble()->GetRootModule()->mpInstr);
  EXPECT_EQ(rowText(0), first->GetSnapshotName(0).ToStd());
  // Undone, the instrument is back (a new object); choosing it and deleting it again is safe.
  root.GetEnsemble()->Undo();
  std::vector<TSModul*> all;
  root.GetEnsemble()->GetRootModule()->CollectInstruments(all);
  TSModul* back = nullptr;
  for (TSModul* m : all)
    if (m->mId == id) back = m;
  ASSERT_NE(back, nullptr);
  form->SetInstrument(back->mpInstr);
  EXPECT_EQ(rowText(0), "S0");
  ModulDeleteCommand::doDelete(root.GetEnsemble(), back, false);
  root.GetEnsemble()->ReleaseOwnerObjectReleases();
  form->Refresh();
  EXPECT_EQ(form->GetInstrument(), first);
  // Clearing the ensemble leaves the window without a deleted instrument.
  root.GetEnsemble()->Clear();
  form->Refresh();
}

TEST_F(SnapshotWindowTest, TheViewCommandShowsThePaneAndCloseHidesIt) {
  manager->showToolPane(false);
  EXPECT_FALSE(form->IsShown());
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1261));
  EXPECT_TRUE(form->IsShown());
  EXPECT_TRUE(manager->isSnapshotPaneShown());
  // Close hides the pane; ShowSnapshotsFor with open clear leaves a hidden window alone.
  Flip(S::kClose, true);
  EXPECT_FALSE(manager->isToolPaneShown());
  TSModul* other = enginetest::AddInstrument(root.GetEnsemble()->GetRootModule(), 1);
  root.ShowSnapshotsFor(other->mpInstr, false);
  EXPECT_EQ(form->GetInstrument(), instr);
  root.ShowSnapshotsFor(other->mpInstr, true);
  EXPECT_TRUE(form->IsShown());
  EXPECT_EQ(form->GetInstrument(), other->mpInstr);
}

TEST_F(SnapshotWindowTest, DeleteRemovesTheSelectedSlotsAsOneStepAndTheWindowFollowsTheSelection) {
  Fill({0, 1, 2});
  form->Refresh();
  list().deselectAll(false);
  list().setSelectionMode(2);
  list().selectRow(0, true, false, false);
  list().selectRow(2, true, false, false);
  Flip(S::kDelete, true);
  EXPECT_EQ(SlotName(0), "<empty>");
  EXPECT_EQ(SlotName(1), "S1");
  EXPECT_EQ(SlotName(2), "<empty>");
  EXPECT_EQ(rowText(2), "<empty>");
  EXPECT_EQ(History().getUndoName().ToStd(), "Delete Snapshots");
  root.GetEnsemble()->Undo();
  EXPECT_EQ(SlotName(0), "S0");
  EXPECT_EQ(SlotName(2), "S2");
  // A new current instrument is shown while the window follows the selection, not after Follow
  // was switched off.
  TSModul* other = enginetest::AddInstrument(root.GetEnsemble()->GetRootModule(), 1);
  ASSERT_TRUE(root.GetSnapshotsFollowSelection());
  root.SetCurrentInstrument(other->mpInstr);
  EXPECT_EQ(form->GetInstrument(), other->mpInstr);
  Flip(S::kFollow, false);
  EXPECT_FALSE(root.GetSnapshotsFollowSelection());
  root.SetCurrentInstrument(instr);
  EXPECT_EQ(form->GetInstrument(), other->mpInstr);
  // Switched on again, the window takes the current instrument.
  Flip(S::kFollow, true);
  EXPECT_EQ(form->GetInstrument(), instr);
}

// A damaged snapshot file chosen through the bank menu's Load item is refused in a message box
// that names the file and its kind; the bank stays as it was and the window goes on.
TEST_F(SnapshotWindowTest, ADamagedFileLoadedThroughTheBankMenuIsReportedAndTheWindowGoesOn) {
  VM::QB::RegisterProgramFileTypes();
  InstallProgramFileDialogs();
  platform::test::ScriptedFileChooser chooser;
  platform::FileChooser* previousChooser = platform::SetFileChooser(&chooser);
  const std::string folder = ::testing::TempDir() + "snapshot-damage/";
  std::filesystem::create_directories(folder);
  Fill({0, 1});
  const std::string good = folder + "good.ssf";
  instr->SaveSnapshots(VM::QB::FileName(good));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 60u);
  // The entry count follows the signature, the strings and the version: its top byte flipped
  // asks for more entries than the file holds.
  const size_t signature = bytes.find("snapshot bank file");
  ASSERT_NE(signature, std::string::npos);
  const size_t count = bytes.find(std::string("\x02\x00\x00\x00", 4), signature);
  ASSERT_NE(count, std::string::npos);
  std::string flipped = bytes;
  flipped[count + 3] = '\x40';
  TSnapBank* bank = instr->GetBank(0);
  bank->mUsed[0] = bank->mUsed[1] = 0;
  struct Case {
    const char* name;
    std::string content;
  };
  // Also the file cut in half, an ensemble's header under the name and a folder under it.
  const Case cases[] = {{"flipped.ssf", flipped},
                        {"truncated.ssf", bytes.substr(0, 8)},
                        {"empty.ssf", ""},
                        {"half.ssf", bytes.substr(0, bytes.size() / 2)},
                        {"other.ssf", std::string("\x3A\x01\x01\x00\x00\x5D\x01\x00\x00", 9)},
                        {"folder.ssf", "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + c.name;
    if (c.content == "-") std::filesystem::create_directories(path);
    else std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    boxes.shown.clear();
    chooser.answers = {path};
    // The user presses the bank menu's button, then the Load item of the menu that opens.
    VM::PXG::ButtonMenuControl* button = form->bankMenu();
    ASSERT_NE(button, nullptr);
    sendClickAt(window.get(), inClient(*manager, form, button->rect()));
    const VM::PXG::PopupMenu& menu = button->menu();
    ASSERT_TRUE(menu.isOpen());
    int load = -1;
    for (int i = 0; i < menu.itemCount(); ++i)
      if (menu.item(i)->userValue == S::kLoadBank) load = i;
    ASSERT_GE(load, 0);
    sendClickAt(window.get(), TPoint(menu.itemArea().mLeft + 4, menu.itemArea().mTop + menu.scrollY() +
                                                                  load * menu.rowHeight() + menu.rowHeight() / 2));
    ASSERT_EQ(chooser.answers.size(), 0u) << "the Load item did not ask for a file";
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& text = boxes.shown[0].text;
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    EXPECT_NE(text.find("Not a valid Snapshot file !"), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_EQ(SlotName(0), "<empty>");
    EXPECT_FALSE(menu.isOpen());
  }
  // The window goes on: a switch of the form still acts.
  Flip(S::kFollow, false);
  EXPECT_FALSE(root.GetSnapshotsFollowSelection());
  platform::SetFileChooser(previousChooser);
}

// The morph time and the random amount typed into their fields, by the user's clicks and keys:
// the time sets the pace of the next morph the fader starts; the amount bounds how far Random
// moves a control around its position (none at 0); out-of-range times are held to the model's.
TEST_F(SnapshotWindowTest, TheMorphTimeAndTheRandomAmountTypedIntoTheirFieldsAct) {
  TEnsemble* ensemble = root.GetEnsemble();
  const float rate = static_cast<float>(GetAudioEngine(ensemble)->GetControlRate());
  struct Time {
    const char* typed;
    float stored;
  } times[] = {{"2", 2.0f}, {"0.5", 0.5f}, {"0", 0.0001f}};
  for (const Time& t : times) {
    SCOPED_TRACE(t.typed);
    instr->SetMorphTarget(0.0f, true);
    TypeInto(S::kMorphTime, t.typed);
    EXPECT_FLOAT_EQ(ensemble->GetMorphTime(), t.stored);
    // The fader's track clicked near end B starts a morph at that pace.
    ClickControl(S::kSlider, false, form->getControl(S::kSlider)->rect().mRight - 8);
    ASSERT_GT(instr->GetMorphTarget(), 0.5f);
    EXPECT_NEAR(instr->GetMorphStep() * rate * t.stored, instr->GetMorphTarget() - instr->GetMorphPosition(), 1e-4f);
  }
  instr->SetMorphTarget(0.0f, true);
  TCtrlParam& cutoff = *fader->mpCtrlParam;
  // Random moves the controls that snapshots store: one is stored first.
  instr->StoreSnapshot(0, TStr("Dark"), false, 0);
  ASSERT_EQ(instr->GetSnapshotControlCount(), 1);
  struct Amount {
    const char* typed;
    int32_t stored;
    float reach;  // how far Random may move the control from 0.5
  } amounts[] = {{"40", 40, 0.2f}, {"0", 0, 0.0f}, {"100", 100, 0.5f}};
  for (const Amount& a : amounts) {
    SCOPED_TRACE(a.typed);
    TypeInto(S::kRandomAmount, a.typed);
    EXPECT_EQ(instr->GetRandomAmount(), a.stored);
    cutoff.SetPosition(0.5f, false);
    const float centre = cutoff.mPos;  // the fader's step nearest 0.5
    float lowest = 1.0f, highest = 0.0f;
    for (int k = 0; k < 40; ++k) {
      cutoff.SetPosition(centre, false);
      ClickControl(S::kRandom);
      const float now = cutoff.mPos;
      lowest = std::min(lowest, now);
      highest = std::max(highest, now);
    }
    EXPECT_GE(lowest, centre - a.reach - 0.01f);
    EXPECT_LE(highest, centre + a.reach + 0.01f);
    // Random moved the control at all, and widely, whenever the amount allows it.
    if (a.reach > 0.0f) {
      EXPECT_GT(highest - lowest, a.reach);
    }
  }
  // The field shows the instrument's values after a refresh.
  instr->SetRandomAmount(25, false);
  form->Refresh();
  EXPECT_EQ(static_cast<VM::PXG::ValueEditControl*>(form->getControl(S::kRandomAmount))->value(), 25.0f);
  EXPECT_FLOAT_EQ(static_cast<VM::PXG::ValueEditControl*>(form->getControl(S::kMorphTime))->value(), 0.0001f);
}

// "Values A" and "Values B" by mouse: switched on, the other goes off and the switch-like
// controls take that end's stored values (a fader does not move); switched off, neither end is
// taken; a refresh shows the side the instrument keeps.
TEST_F(SnapshotWindowTest, TheValuesSwitchesSendTheSwitchLikeValuesOfTheirEnd) {
  TSModul* sw = TSModul::CreateByType(ins, kCtrlSwitch, 0);
  ins->InsertChildModule(sw);
  GetAudioEngine(root.GetEnsemble())->UpdateAfterChange(root.GetEnsemble()->GetRootModule());
  ASSERT_NE(sw->mpCtrlParam, nullptr);
  TCtrlParam& choice = *sw->mpCtrlParam;
  TCtrlParam& cutoff = *fader->mpCtrlParam;
  choice.SetPosition(0.0f, false);
  cutoff.SetPosition(0.2f, false);
  instr->StoreSnapshot(0, TStr("Dark"), false, 0);
  choice.SetPosition(1.0f, false);
  cutoff.SetPosition(0.9f, false);
  instr->StoreSnapshot(1, TStr("Bright"), false, 0);
  const float storedA = choice.GetSnapValue(instr->GetCurrentBankNumber(), 0);
  const float storedB = choice.GetSnapValue(instr->GetCurrentBankNumber(), 1);
  ASSERT_NE(storedA, storedB);
  instr->SetMorphSourceA(instr->GetCurrentBankNumber(), 0);
  instr->SetMorphSourceB(instr->GetCurrentBankNumber(), 1);
  cutoff.SetPosition(0.5f, false);
  const float held = cutoff.mPos;
  form->Refresh();
  ASSERT_TRUE(on(S::kValuesA));  // a new instrument takes end A
  ClickControl(S::kValuesB);
  EXPECT_TRUE(on(S::kValuesB));
  EXPECT_FALSE(on(S::kValuesA));
  EXPECT_EQ(instr->mMorphSide, TInstr::kMorphSideB);
  EXPECT_FLOAT_EQ(choice.mPos, storedB);
  EXPECT_FLOAT_EQ(cutoff.mPos, held);
  ClickControl(S::kValuesA);
  EXPECT_TRUE(on(S::kValuesA));
  EXPECT_FALSE(on(S::kValuesB));
  EXPECT_EQ(instr->mMorphSide, TInstr::kMorphSideA);
  EXPECT_FLOAT_EQ(choice.mPos, storedA);
  EXPECT_FLOAT_EQ(cutoff.mPos, held);
  ClickControl(S::kValuesA);
  EXPECT_FALSE(on(S::kValuesA));
  EXPECT_EQ(instr->mMorphSide, 2);
  EXPECT_FLOAT_EQ(choice.mPos, storedA);
  form->Refresh();
  EXPECT_FALSE(on(S::kValuesA));
  EXPECT_FALSE(on(S::kValuesB));
  ClickControl(S::kValuesB);
  ClickControl(S::kValuesB);
  EXPECT_EQ(instr->mMorphSide, 4);
  EXPECT_FLOAT_EQ(choice.mPos, storedB);
}

}  // namespace
}  // namespace app
