// The snapshot window in the main window's tool pane.
#include "app/dialogs/SnapshotMainForm.h"

#include <algorithm>
#include <cmath>

#include "app/shell/OneWindowFormManager.h"
#include "base/MessageBox.h"
#include "control/SnapshotCommands.h"
#include "control/SnapshotWalks.h"
#include "control/TQuorbel.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/Selector.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

using VM::PXG::ButtonMenuControl;
using VM::PXG::LabelControl;
using VM::PXG::ListControl;
using VM::PXG::ListEvent;
using VM::PXG::SelectorControl;
using VM::PXG::SwitchControl;
using VM::PXG::TextEditControl;
using VM::PXG::ValueEditControl;

// Shows one instrument's snapshot banks in a list beside morph, random and bank controls, and
// turns control events into calls on that instrument. SetInstrument picks the instrument and
// subscribes to its notifier; a notification merely sets a flag, and RefreshIfChanged later
// redraws through Refresh. Storing and inserting take two steps: the switch handlers open a name
// edit in the list and record which kind is pending, and OnEditEnded carries it out when the edit
// closes. The instrument can leave the structure while it is shown, so CheckInstrument has to come
// before mpInstr is used.
constexpr int32_t kRows = TSnapBank::kUserSlots;
constexpr int32_t kNameColumn = 1;
// Also a marker: OnEditEnded does not store a row whose text is still this one, so a snapshot
// cannot get this name through the list.
constexpr const char* kEmpty = "<empty>";
// Events of the buttons and fields outside the list are dropped by onControlEvent unless they
// carry this id.
constexpr int kControlActivated = 100001;

// The forms that exist now, entered by the constructor and removed by the destructor. Commands
// that keep a form pointer ask here, through IsLive, before they use it.
std::vector<SnapshotMainForm*>& LiveForms() {
  static std::vector<SnapshotMainForm*> forms;
  return forms;
}

template <class C>
C* Bound(VM::PXG::Form& form, uint32_t id) {
  // Null when the form has no such control or it is of another class, hence the null tests
  // wherever a bound control is used.
  return dynamic_cast<C*>(form.getControl(id));
}

void SetSwitch(SwitchControl* s, bool on) {
  if (s != nullptr) s->setValue(on ? 1 : 0);
}

bool SwitchOn(const SwitchControl* s) { return s != nullptr && s->value() != 0; }

void Enable(VM::PXG::Control* c, bool on) {
  if (c != nullptr) c->setEnabled(on);
}

// "n: " before a bank's name when the instrument has two banks or more.
std::string BankText(const TInstr& instr, int32_t bank) {
  const TSnapBank* b = instr.GetBank(bank);
  const std::string name = b != nullptr ? b->mName.ToStd() : std::string();
  // The number counts from 1: bank 0 named "Pads" reads "1: Pads" beside a second bank and plain
  // "Pads" when it is alone.
  return instr.GetBankCount() >= 2 ? std::to_string(bank + 1) + ": " + name : name;
}

// Also the guard for the index: a null bank or a slot outside the list counts as unused, so
// callers may read mSnapName after a true answer.
bool SlotUsed(const TSnapBank* bank, int32_t slot) {
  return bank != nullptr && slot >= 0 && slot < kRows && bank->mUsed[static_cast<size_t>(slot)] != 0;
}

// The edit ended by Escape: a key whose 16-bit value is Escape, or the Escape character.
bool IsCancel(int32_t eventId, const void* input) {
  // An end without an input record is no cancel, so OnEditEnded goes on to store the edit.
  if (input == nullptr) return false;
  if (eventId == VM::WKA::kEventKeyDown || eventId == VM::WKA::kEventKeyUp)
    return (static_cast<const VM::WKA::KeyDownEvent*>(input)->code & 0xFFFF) == VM::WKA::KeyCode::kEscape;
  if (eventId == VM::WKA::kEventChar) return static_cast<const VM::WKA::CharEvent*>(input)->character == 27;
  return false;
}

}  // namespace

SnapshotMainForm::SnapshotMainForm(TQuorbel* root)
    : mInstrumentSlot(this, &SnapshotMainForm::OnSnapshotsChanged, TStr("Snapshot Window")), mpQuorbel(root) {
  LiveForms().push_back(this);
}

// Unsubscribe searches the ensemble through mpQuorbel, so a root that was given must still exist
// when the form is destroyed.
SnapshotMainForm::~SnapshotMainForm() {
  Unsubscribe();
  mpInstr = nullptr;
  auto& live = LiveForms();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Compares addresses and does not dereference the argument, so it can be asked about a form that
// is already destroyed.
bool SnapshotMainForm::IsLive(const SnapshotMainForm* form) {
  const auto& live = LiveForms();
  return form != nullptr && std::find(live.begin(), live.end(), form) != live.end();
}

OneWindowFormManager* SnapshotMainForm::windowManager() const {
  return mpQuorbel != nullptr ? dynamic_cast<OneWindowFormManager*>(mpQuorbel->GetMainWindowAreas()) : nullptr;
}

TEnsemble* SnapshotMainForm::ensemble() const { return mpQuorbel != nullptr ? mpQuorbel->GetEnsemble() : nullptr; }

SwitchControl* SnapshotMainForm::switchControl(uint32_t id) const {
  return dynamic_cast<SwitchControl*>(const_cast<SnapshotMainForm*>(this)->getControl(id));
}

// ---- the instrument

std::vector<TSModul*> SnapshotMainForm::Instruments() const {
  // Collected anew on every call, so the answer follows modules that were added or removed in the
  // meantime. Without an ensemble or a root module it is empty.
  std::vector<TSModul*> out;
  TEnsemble* e = ensemble();
  if (e != nullptr && e->GetRootModule() != nullptr) e->GetRootModule()->CollectInstruments(out);
  return out;
}

// Looks for the pointer among the instruments the structure holds now. The argument itself is not
// dereferenced, which lets CheckInstrument ask about an instrument that may be gone.
bool SnapshotMainForm::InStructure(const TInstr* instrument) const {
  if (instrument == nullptr) return false;
  for (TSModul* m : Instruments())
    if (m->mpInstr == instrument) return true;
  return false;
}

TInstr* SnapshotMainForm::FirstInstrument() const {
  const std::vector<TSModul*> all = Instruments();
  return all.empty() ? nullptr : all.front()->mpInstr;
}

// Null for an id that no instrument has; SetInstrument takes that null as a request for the first
// instrument.
TInstr* SnapshotMainForm::FindInstrument(int32_t moduleId) const {
  for (TSModul* m : Instruments())
    if (m->mId == moduleId) return m->mpInstr;
  return nullptr;
}

void SnapshotMainForm::Subscribe(TInstr* instrument) {
  if (instrument == nullptr) return;
  AddListenerQuiet(instrument->GetChangeNotifier(), &mInstrumentSlot);
  mSubscribed = 1;
}

void SnapshotMainForm::Unsubscribe() {
  // The old instrument is reached only while the structure still holds it.
  if (mSubscribed != 0 && InStructure(mpInstr)) mpInstr->GetChangeNotifier()->RemoveListener(&mInstrumentSlot);
  // Cleared even when the instrument was not found, since there is no listener left to remove
  // later.
  mSubscribed = 0;
}

// Just notes the change. Several notifications before the next RefreshIfChanged lead to a single
// redraw, and nothing is redrawn in the middle of the instrument's own work.
void SnapshotMainForm::OnSnapshotsChanged() { mChanged = true; }

void SnapshotMainForm::SetInstrument(TInstr* instrument) {
  // Drops a stale pointer first, so that the comparison and Unsubscribe below work with an
  // instrument that still exists.
  CheckInstrument();
  TEnsemble* e = ensemble();
  // Null asks for the first instrument, except while the ensemble is being cleared: its
  // instruments are about to go, so the form then shows none.
  if (instrument == nullptr && (e == nullptr || !e->IsClearing())) instrument = FirstInstrument();
  if (instrument == nullptr) {
    Unsubscribe();
    mpInstr = nullptr;
    if (isOpen()) Clear();
    return;
  }
  // The same instrument again causes no redraw; a caller that needs one calls Refresh itself, as
  // the follow switch does.
  if (instrument == mpInstr) return;
  Unsubscribe();
  mpInstr = instrument;
  Subscribe(instrument);
  if (isOpen()) Refresh();
}

// Answers whether mpInstr may be used. When the instrument has left the structure, the pointer and
// the subscription mark are dropped without touching the notifier.
bool SnapshotMainForm::CheckInstrument() {
  if (mpInstr == nullptr) return false;
  if (InStructure(mpInstr)) return true;
  // Gone with its notifier, or about to go: never reached through the old pointer.
  mSubscribed = 0;
  mpInstr = nullptr;
  return false;
}

void SnapshotMainForm::RefreshIfChanged() {
  // A shown instrument that left the structure: the first one is shown instead.
  if (mpInstr != nullptr && !CheckInstrument()) mChanged = true;
  if (!mChanged) return;
  // Dropped even while the form is closed, because open() refreshes in any case.
  mChanged = false;
  if (isOpen()) Refresh();
}

// ---- showing

void SnapshotMainForm::open() {
  // Taken before Form::open, which changes the answer; the steps below are for the change from
  // closed to open.
  const bool wasOpen = isOpen();
  Form::open();
  // Done once in the form's life. Binding again at a later opening would add this form as a
  // listener a second time.
  if (!wasOpen && !mBound) {
    mBound = true;
    mSnapList = Bound<ListControl>(*this, kList);
    mStoreSwitch = Bound<SwitchControl>(*this, kStore);
    mStoreAtSwitch = Bound<SwitchControl>(*this, kStoreAt);
    mInsertSwitch = Bound<SwitchControl>(*this, kInsert);
    mCompareSwitch = Bound<SwitchControl>(*this, kCompare);
    mValuesASwitch = Bound<SwitchControl>(*this, kValuesA);
    mValuesBSwitch = Bound<SwitchControl>(*this, kValuesB);
    mPickASwitch = Bound<SwitchControl>(*this, kPickA);
    mPickBSwitch = Bound<SwitchControl>(*this, kPickB);
    mFollowSwitch = Bound<SwitchControl>(*this, kFollow);
    mInstrumentMenu = Bound<ButtonMenuControl>(*this, kInstrumentMenu);
    mBankMenu = Bound<ButtonMenuControl>(*this, kBankMenu);
    mMorphALabel = Bound<LabelControl>(*this, kMorphALabel);
    mMorphBLabel = Bound<LabelControl>(*this, kMorphBLabel);
    mMorphSlider = Bound<SelectorControl>(*this, kSlider);
    mRandomEdit = Bound<ValueEditControl>(*this, kRandomAmount);
    mMorphTimeEdit = Bound<ValueEditControl>(*this, kMorphTime);
    mBankNameEdit = Bound<TextEditControl>(*this, kBankName);
    for (uint32_t id : {kStore, kDefaults, kStoreAt, kInsert, kDelete, kClose, kFollow, kRandom, kPickA, kCompare,
                        kValuesA, kValuesB, kSlider, kRandomAmount, kRandomMorph, kBankMenu, kBankName, kMorphTime,
                        kInstrumentMenu, kPickB})
      if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
    if (mSnapList != nullptr) {
      mSnapList->addListener(this);
      mSnapList->setSortable(false);
      mSnapList->columnWidth[0] = kNumberColumnWidth;
      mSnapList->columnTitle[0] = "#";
      mSnapList->columnMinimumWidth[kNameColumn] = kMinColumnWidth;
      mSnapList->columnEditMode[kNameColumn] = 1;
      mSnapList->columnWidth[kNameColumn] = mColumnWidth;
      // The edit ends with the key that ended it (Return accepts, Escape cancels).
      if (VM::PXG::Control* editor = mSnapList->editor()) editor->addListener(this);
      while (mSnapList->rowCount() < static_cast<size_t>(kRows)) mSnapList->addRow();
    }
  }
  if (!wasOpen) {
    mClosing = 0;
    // A form without a usable instrument starts with the first one of the structure.
    if (!CheckInstrument()) SetInstrument(nullptr);
    Refresh();
  }
}

void SnapshotMainForm::Show() {
  OneWindowFormManager* manager = windowManager();
  if (manager == nullptr) return;
  // The form is loaded and added when the pane does not hold it yet, which also covers a form that
  // Close took out before.
  if (!manager->toolPane().contains(this)) manager->loadAndAddFormBelow(this, kFormId, false);
  manager->showSnapshotPane();
  if (isOpen()) Refresh();
}

bool SnapshotMainForm::IsShown() {
  OneWindowFormManager* manager = windowManager();
  return manager != nullptr && manager->toolPane().contains(this) && manager->isSnapshotPaneShown();
}

void SnapshotMainForm::Close() {
  mClosing = 1;
  if (isOpen()) {
    Unsubscribe();
    mpInstr = nullptr;
  }
  if (OneWindowFormManager* manager = windowManager(); manager != nullptr && manager->toolPane().contains(this)) {
    // Asked before removeForm, since IsShown answers false once the pane no longer contains the
    // form. A pane that shows something else stays open.
    if (IsShown()) manager->showToolPane(false);
    manager->toolPane().removeForm(this);
  }
}

// The display without an instrument: numbered empty rows, no morph ends and empty menus. The row
// data is still set, because handlers read the slot number from it.
void SnapshotMainForm::Clear() {
  if (mInstrumentMenu != nullptr) {
    mInstrumentMenu->menu().clear();
    mInstrumentMenu->setTextString("");
  }
  if (mSnapList != nullptr) {
    for (int32_t r = 0; r < kRows; ++r) {
      mSnapList->setCellText(r, 0, std::to_string(r + 1).c_str(), nullptr);
      mSnapList->setCellText(r, kNameColumn, kEmpty, nullptr);
      mSnapList->setRowData(r, r);
    }
    mSnapList->deselectAll(false);
  }
  if (mMorphALabel != nullptr) mMorphALabel->setTextString("none");
  if (mMorphBLabel != nullptr) mMorphBLabel->setTextString("none");
  if (mMorphSlider != nullptr) mMorphSlider->setValue(0.0f);
  if (mRandomEdit != nullptr) mRandomEdit->setValue(0.0f, false, 0, nullptr, true);
  if (mBankMenu != nullptr) {
    mBankMenu->menu().clear();
    mBankMenu->setTextString(kEmpty);
  }
  if (mBankNameEdit != nullptr) mBankNameEdit->setText("");
  invalidateAll(0);
}

void SnapshotMainForm::Refresh() {
  // mBusy is set while OnEditEnded changes the instrument. A redraw in between would rewrite the
  // rows and the selection; EndPending redraws once afterwards.
  if (!isOpen() || mBusy != 0) return;
  // 1. An instrument that is not one of the structure's is not shown any more.
  if (!CheckInstrument()) {
    TInstr* first = FirstInstrument();
    TEnsemble* e = ensemble();
    if (first == nullptr || (e != nullptr && e->IsClearing())) {
      Clear();
      return;
    }
    // Set directly and not through SetInstrument, which would call Refresh again from inside this
    // one.
    mpInstr = first;
    Subscribe(first);
  }
  TInstr& instr = *mpInstr;
  TSnapBank* bank = instr.GetCurrentBank();
  const int32_t bankNumber = instr.GetCurrentBankNumber();
  const int32_t current = instr.GetCurrentSnapshot();
  // 2. The first refresh takes over the current slot.
  if (mInitialised == 0) {
    if (SlotUsed(bank, current)) {
      instr.SetLastSnapshot(current, bank->mSnapName[static_cast<size_t>(current)]);
      if (instr.GetMorphRef(0) < 0) instr.SetMorphSourceA(bankNumber, current);
    }
    mInitialised = 1;
  }
  // 3. The name column, the instrument menu and button.
  if (mSnapList != nullptr) {
    mSnapList->columnWidth[kNameColumn] = mColumnWidth;
    mSnapList->columnTitle[kNameColumn] = "Name";
  }
  if (mInstrumentMenu != nullptr) {
    VM::PXG::PopupMenu& menu = mInstrumentMenu->menu();
    menu.clear();
    for (TSModul* m : Instruments()) menu.addItem(m->mName.CStr(), m->mName.CStr(), m->mId);
    TSModul* shown = instr.GetModule();
    mInstrumentMenu->setTextString(shown != nullptr ? shown->mName.ToStd() : std::string());
  }
  // 4. The rows.
  if (mSnapList != nullptr) {
    ShowBankRows(bankNumber);
    // During a pending edit the pressed switch and the edited row stay as they are; otherwise the
    // list goes back to the instrument's current snapshot.
    if (mEditPending == 0) {
      SwitchesOff({kStore, kStoreAt, kInsert});
      SelectCurrentRow();
    }
  }
  // 5. The morph ends and values.
  for (int end = 0; end < 2; ++end) {
    LabelControl* label = end == 0 ? mMorphALabel : mMorphBLabel;
    // A reference holds bank * 256 + slot: 259 is bank 1, slot 3. A negative one means no snapshot
    // and shows "default".
    const int32_t ref = instr.GetMorphRef(end);
    std::string text = "default";
    if (ref >= 0) {
      const TSnapBank* b = instr.GetBank(ref / 256);
      if (b == nullptr)
        instr.SetMorphRef(end, -1);  // the bank went
      else
        text = SlotText(ref / 256, ref % 256);
    }
    if (label != nullptr) label->setTextString(text);
  }
  if (mMorphSlider != nullptr) mMorphSlider->setValue(instr.GetMorphPosition());
  SetSwitch(mValuesASwitch, instr.mMorphSide == TInstr::kMorphSideA);
  SetSwitch(mValuesBSwitch, instr.mMorphSide == TInstr::kMorphSideB);
  if (mRandomEdit != nullptr) mRandomEdit->setValue(static_cast<float>(instr.GetRandomAmount()), false, 0, nullptr, true);
  if (mMorphTimeEdit != nullptr) mMorphTimeEdit->setValue(instr.GetMorphTime(), false, 0, nullptr, true);
  // 6. The bank menu: the banks, then (not protected) the bank actions.
  TEnsemble* e = ensemble();
  // Without an ensemble nothing is protected, so the controls stay enabled.
  const bool editable = e == nullptr || !e->IsProtected();
  if (mBankMenu != nullptr) {
    VM::PXG::PopupMenu& menu = mBankMenu->menu();
    menu.clear();
    for (int32_t b = 0; b < TInstr::kBanks; ++b) {
      if (instr.GetBank(b) == nullptr) continue;
      const std::string text = BankText(instr, b);
      // The bank's index is the item's value and comes back in OnBankMenu, where the actions added
      // below have values of their own. Missing banks are left out, so an item's place in the menu
      // need not be its bank number.
      menu.addItem(text.c_str(), text.c_str(), b);
    }
    // 7. The actions on the current bank.
    if (editable) {
      const std::string name = instr.GetCurrentBankName().ToStd();
      mBankMenu->setTextString(BankText(instr, bankNumber));
      menu.addSeparator();
      const std::pair<std::string, int32_t> actions[] = {
          {"New Bank", kNewBank},        {"Sort " + name, kSortBank},   {"Init " + name, kInitBank},
          {"Clone " + name, kCloneBank}, {"Save " + name, kSaveBank},   {"Load " + name, kLoadBank},
          {"Delete " + name, kDeleteBank}};
      for (const auto& [text, value] : actions) menu.addItem(text.c_str(), text.c_str(), value);
    }
  }
  for (uint32_t id : {kStore, kStoreAt, kInsert, kBankName, kDelete}) Enable(getControl(id), editable);
  // 8. The bank name, compare and follow.
  if (mBankNameEdit != nullptr) mBankNameEdit->setText(instr.GetCurrentBankName().ToStd());
  SetSwitch(mCompareSwitch, instr.mCompare != 0);
  SetSwitch(mFollowSwitch, mpQuorbel != nullptr && mpQuorbel->GetSnapshotsFollowSelection());
  // Whatever was notified up to here is now on display, so RefreshIfChanged has nothing left to
  // do.
  mChanged = false;
  invalidateAll(0);
}

// ---- the list

std::string SnapshotMainForm::SlotText(int32_t bank, int32_t slot) const {
  // Answers the "<empty>" text for a missing instrument, bank or snapshot, so callers need no test
  // of their own.
  const TSnapBank* b = mpInstr != nullptr ? mpInstr->GetBank(bank) : nullptr;
  return SlotUsed(b, slot) ? b->mSnapName[static_cast<size_t>(slot)].ToStd() : std::string(kEmpty);
}

// Writes the names as the bank holds them, which also removes a proposed name or a shifted preview
// from the list.
void SnapshotMainForm::ShowBankRows(int32_t bank) {
  if (mSnapList == nullptr) return;
  for (int32_t r = 0; r < kRows; ++r) {
    mSnapList->setCellText(r, 0, std::to_string(r + 1).c_str(), nullptr);
    mSnapList->setCellText(r, kNameColumn, SlotText(bank, r).c_str(), nullptr);
    mSnapList->setRowData(r, r);
  }
  mSnapList->invalidate(0);
}

// Previews an insert at pos in the list alone; the bank is not changed. A free slot at pos needs
// no shift, so the rows then stay as the bank has them.
void SnapshotMainForm::ShowShiftedRows(int32_t pos) {
  if (mSnapList == nullptr || mpInstr == nullptr) return;
  const int32_t bank = mpInstr->GetCurrentBankNumber();
  ShowBankRows(bank);
  const TSnapBank* b = mpInstr->GetCurrentBank();
  if (b == nullptr || !SlotUsed(b, pos)) return;
  // With pos 2 and the next free slot at 4, row 4 shows the name of slot 3 and row 3 that of slot
  // 2, which leaves row 2 for the new name. The bound keeps the loop inside the list when no slot
  // is free.
  const int32_t last = std::min(b->FindFree(pos), kRows - 1);
  for (int32_t r = last; r > pos; --r) mSnapList->setCellText(r, kNameColumn, SlotText(bank, r - 1).c_str(), nullptr);
}

// Puts the text into the row, makes it the one selected row, brings it into view and opens its
// name field. A row outside the list is ignored.
void SnapshotMainForm::EditRow(int32_t row, const std::string& text) {
  if (mSnapList == nullptr || row < 0 || row >= kRows) return;
  mSnapList->setCellText(row, kNameColumn, text.c_str(), nullptr);
  mSnapList->deselectAll(false);
  mSnapList->selectRow(row, true, false, false);
  mSnapList->scrollToRow(row, kNameColumn, false);
  mSnapList->beginCellEdit(row, kNameColumn);
  mSnapList->invalidate(0);
}

// The rows come in ascending order, so front() is the topmost selected one for the callers that
// need a single row.
std::vector<int32_t> SnapshotMainForm::SelectedRows() const {
  std::vector<int32_t> rows;
  if (mSnapList == nullptr) return rows;
  for (int32_t r = 0; r < static_cast<int32_t>(mSnapList->rowCount()); ++r)
    if (mSnapList->row(r)->selected) rows.push_back(r);
  return rows;
}

void SnapshotMainForm::SelectCurrentRow() {
  if (mSnapList == nullptr) return;
  mSnapList->deselectAll(false);
  const int32_t current = mpInstr != nullptr ? mpInstr->GetCurrentSnapshot() : -1;
  // A current snapshot outside the list, or no instrument, leaves nothing selected.
  if (current >= 0 && current < kRows) mSnapList->selectRow(current, true, false, false);
}

// ---- the pending edit

void SnapshotMainForm::SwitchesOff(std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids) SetSwitch(switchControl(id), false);
}

void SnapshotMainForm::CancelEdit() {
  // The list's edit is closed first, then EndPending forgets the pending action and shows the
  // bank's real names again.
  if (mSnapList != nullptr) mSnapList->endCellEdit(false, 0, nullptr);
  EndPending();
}

void SnapshotMainForm::EndPending() {
  mPending = kPendingNone;
  // Cleared before Refresh, which restores the switches and the selection when no edit is pending.
  mEditPending = 0;
  // Needed beside the same step in Refresh, because Refresh returns early while the form is
  // closed.
  SwitchesOff({kStore, kStoreAt, kInsert});
  Refresh();
}

void SnapshotMainForm::OnStore(bool on) {
  // The switch works as a toggle: pressing it again gives up the edit it started.
  if (!on) return CancelEdit();
  if (mpInstr == nullptr) return SetSwitch(mStoreSwitch, false);
  // An edit begun by another switch is replaced by this one, so that switch must not stay lit.
  if (mEditPending != 0) SwitchesOff({kStoreAt, kInsert});
  TInstr& instr = *mpInstr;
  int32_t slot = instr.FirstFreeSlot();
  const int32_t mode = instr.PrepareStoreSlot(slot, false);
  const std::string proposal = instr.NextSnapshotName().ToStd();
  // The list shows the bank that will take the snapshot: the current one, an empty list for a bank
  // still to be made, or the next bank with room. Nothing is stored here; OnEditEnded calls
  // AppendSnapshot when the name is accepted.
  if (mode == TInstr::kStoreAsRequested) {
    ShowBankRows(instr.GetCurrentBankNumber());
  } else if (mode == TInstr::kStoreNewBank) {
    for (int32_t r = 0; r < kRows && mSnapList != nullptr; ++r) mSnapList->setCellText(r, kNameColumn, kEmpty, nullptr);
    slot = 0;
  } else if (mode == TInstr::kStoreNextBank) {
    ShowBankRows(instr.FindBankWithFreeSlot());
  }
  if (mode != TInstr::kStoreCancel) {
    EditRow(slot, proposal);
    mEditRow = slot;
    mEditName = proposal;
  }
  mPending = kPendingStore;
  mEditPending = 1;
}

void SnapshotMainForm::OnStoreAt(bool on) {
  if (!on) return CancelEdit();
  if (mpInstr == nullptr) return SetSwitch(mStoreAtSwitch, false);
  if (mEditPending != 0) SwitchesOff({kStore, kInsert});
  const std::vector<int32_t> rows = SelectedRows();
  // With several rows selected the topmost one is taken, with none the first row.
  const int32_t slot = rows.empty() ? 0 : rows.front();
  if (slot < 0 || slot >= kRows) return;
  ShowBankRows(mpInstr->GetCurrentBankNumber());
  const TSnapBank* bank = mpInstr->GetCurrentBank();
  // A used slot offers its own name, so accepting it unchanged overwrites the snapshot under the
  // same name. A free slot gets the next proposed name.
  const std::string text = SlotUsed(bank, slot) ? SlotText(mpInstr->GetCurrentBankNumber(), slot)
                                                : mpInstr->NextSnapshotName().ToStd();
  EditRow(slot, text);
  mEditRow = slot;
  mEditName = text;
  mPending = kPendingStoreAt;
  mEditPending = 1;
}

void SnapshotMainForm::OnInsert(bool on) {
  if (!on) return CancelEdit();
  if (mpInstr == nullptr) return SetSwitch(mInsertSwitch, false);
  if (mEditPending != 0) SwitchesOff({kStore, kStoreAt});
  TInstr& instr = *mpInstr;
  const TSnapBank* bank = instr.GetCurrentBank();
  const std::vector<int32_t> rows = SelectedRows();
  const int32_t selected = rows.empty() ? 0 : rows.front();
  // The new snapshot goes behind a used slot but into a free one: row 5 selected gives 6 when used
  // and 5 when free. If the last row is used, the position falls outside the bank and the message
  // below appears.
  const int32_t pos = SlotUsed(bank, selected) ? selected + 1 : selected;
  if (pos >= kRows || bank == nullptr) {
    ShowMessage(TMessage("You must not insert at this position."), kButtonsOk);
    SetSwitch(mInsertSwitch, false);
    // Whatever edit was pending has been switched off with it.
    if (mEditPending != 0) CancelEdit();
    return;
  }
  int32_t slot = bank->FindFree(pos);
  const int32_t mode = instr.PrepareStoreSlot(slot, true);
  if (mode != TInstr::kStoreCancel) {
    ShowBankRows(instr.GetCurrentBankNumber());
    // The same preview as in ShowShiftedRows: the names from pos to the next free slot move down
    // one row on screen, and the bank changes when the edit is accepted.
    const int32_t last = std::min(bank->FindFree(pos), kRows - 1);
    for (int32_t r = last; r > pos; --r)
      mSnapList->setCellText(r, kNameColumn, SlotText(instr.GetCurrentBankNumber(), r - 1).c_str(), nullptr);
    const std::string proposal = instr.NextSnapshotName().ToStd();
    EditRow(pos, proposal);
    mEditRow = pos;
    mEditName = proposal;
  }
  mPending = kPendingInsert;
  mEditPending = 1;
}

// Needs mpInstr and mSnapList; OnSelectionChanged has made sure of both, since it found one
// selected row.
void SnapshotMainForm::PickMorphEnd(int end, int32_t slot) {
  TInstr& instr = *mpInstr;
  // An unused slot cannot be a morph end. The selection is taken back and the pick switch stays on
  // for another try.
  if (!SlotUsed(instr.GetCurrentBank(), slot)) {
    mSnapList->deselectAll(false);
    return;
  }
  const int32_t bank = instr.GetCurrentBankNumber();
  if (end == 0)
    instr.SetMorphSourceA(bank, slot);
  else
    instr.SetMorphSourceB(bank, slot);
  if (LabelControl* label = end == 0 ? mMorphALabel : mMorphBLabel) label->setTextString(SlotText(bank, slot));
  // The target just inside the position, so that the next morph step takes the new end.
  const float position = instr.GetMorphPosition();
  // A position of 0.5 gives the target 0.5001 for end A and 0.4999 for end B. A position already
  // at 1 for A, or at 0 for B, is left alone.
  if (end == 0 && position < 1.0f) instr.SetMorphTarget(position + 0.0001f, false);
  if (end == 1 && position > 0.0f) instr.SetMorphTarget(position - 0.0001f, false);
  // When the values of this same end are being shown, they are switched to the newly picked
  // snapshot at once.
  if (SwitchOn(end == 0 ? mValuesASwitch : mValuesBSwitch)) RebuildIfAsked(instr.SwitchMorphEnd(false, end == 0));
  // Tells OnCellPress that the pick is done, so that it can turn the pick switches off.
  mPickMade = 1;
}

void SnapshotMainForm::OnSelectionChanged() {
  const std::vector<int32_t> rows = SelectedRows();
  // Clearing the selection, or selecting several rows, triggers neither a recall nor a pick.
  if (rows.size() != 1 || mpInstr == nullptr) return;
  const int32_t row = rows.front();
  const int32_t slot = static_cast<int32_t>(mSnapList->row(row)->userData);
  // A pick switch comes before the other meanings of a selection: while one is on, the row names a
  // morph end and is neither recalled nor edited.
  if (SwitchOn(mPickASwitch)) return PickMorphEnd(0, slot);
  if (SwitchOn(mPickBSwitch)) return PickMorphEnd(1, slot);
  if (mEditPending == 0) {
    mpInstr->RecallSnapshot(slot);
    return;
  }
  if (mPending == kPendingStore || mPending == kPendingInsert) {
    // Another row: the edit becomes an insert there, the rows below shifted in the list.
    ShowShiftedRows(row);
    EditRow(row, mEditName);
    // EditRow comes after ShowShiftedRows, which rewrites the name column and would wipe out the
    // text of the edit.
    mEditRow = row;
    mPending = kPendingInsert;
  } else if (mPending == kPendingStoreAt) {
    // The row left behind gets the bank's own name back, as the pending text moves on to the new
    // row.
    if (mEditRow >= 0 && mEditRow < kRows)
      mSnapList->setCellText(mEditRow, kNameColumn, SlotText(mpInstr->GetCurrentBankNumber(), mEditRow).c_str(), nullptr);
    EditRow(row, mEditName);
    mEditRow = row;
  }
}

void SnapshotMainForm::OnCellPress(const VM::PXG::MouseEventRecord* record) {
  const std::vector<int32_t> rows = SelectedRows();
  if (rows.size() != 1) return;
  // Ends the pick mode after a successful pick and, without a pending edit, selects the current
  // snapshot again. mPickMade is cleared so that this happens once for each pick.
  if (record != nullptr && record->button == 1 && record->action == 2 && mPickMade != 0) {
    SwitchesOff({kPickA, kPickB});
    if (mEditPending == 0) {
      SwitchesOff({kStore, kStoreAt, kInsert});
      SelectCurrentRow();
    }
    mPickMade = 0;
  }
  if (mEditPending == 0) return;
  const int32_t row = rows.front();
  // Takes over the text of the pressed row, so that a later move of the edit to another row
  // carries this text along.
  mEditName = mSnapList->row(row)->text[kNameColumn];
  mEditRow = row;
  mSnapList->beginCellEdit(row, kNameColumn);
}

void SnapshotMainForm::OnEditEnded(int32_t eventId, const void* input, int32_t editedRow) {
  // A press elsewhere closes the field without ending the edit.
  if (eventId == VM::WKA::kEventMouseButton) return;
  // An end that no edit preceded changes nothing.
  if (mPending == kPendingNone && editedRow < 0) return;
  // A cancelled edit skips the storing and goes straight to EndPending, whose Refresh puts the old
  // names back.
  if (!IsCancel(eventId, input) && mpInstr != nullptr && mSnapList != nullptr) {
    const std::vector<int32_t> rows = SelectedRows();
    if (!rows.empty() && mSnapList->row(rows.front())->text[kNameColumn] != kEmpty) {
      const int32_t slot = static_cast<int32_t>(mSnapList->row(rows.front())->userData);
      // Copied before the instrument is changed, so the name no longer depends on the list's
      // cells.
      const TStr name = TStr::FromStd(mSnapList->row(rows.front())->text[kNameColumn]);
      TInstr& instr = *mpInstr;
      // Keeps Refresh from running while the instrument changes. It must be 0 again before
      // EndPending, or the final redraw would be skipped.
      mBusy = 1;
      switch (mPending) {
        // The name was edited in the list without any switch: a used slot is renamed, and a free
        // one gets a new snapshot with this name.
        case kPendingNone:
          if (slot >= 0 && slot < kRows) {
            if (SlotUsed(instr.GetCurrentBank(), slot))
              instr.RenameSnapshot(slot, name);
            else
              instr.StoreSnapshot(slot, name, true, 1);
          }
          break;
        case kPendingStoreAt:
          instr.StoreSnapshot(slot, name, true, 1);
          break;
        case kPendingStore:
          // Picking another row during a store has turned it into kPendingInsert, so this case
          // sees stores whose row was not moved.
          instr.AppendSnapshot(slot, name);
          break;
        case kPendingInsert:
          instr.InsertSnapshot(slot, name);
          break;
        default:
          break;
      }
      mBusy = 0;
    }
  }
  EndPending();
}

// ---- the other controls

void SnapshotMainForm::RebuildIfAsked(bool asked) {
  // Callers pass the instrument's answer directly, so its values have already changed when the
  // rebuild is requested.
  if (TEnsemble* e = ensemble(); asked && e != nullptr) e->RequestRebuild(1);
}

// Needs mpInstr, which onControlEvent has tested before it handles the menu.
void SnapshotMainForm::OnBankMenu(int32_t value) {
  TInstr& instr = *mpInstr;
  switch (value) {
    case kNewBank: instr.CreateNewBank(); break;
    case kCloneBank: instr.CloneBank(); break;
    case kDeleteBank: instr.DeleteBank(instr.GetCurrentBankNumber()); break;
    case kSortBank: instr.CompressSnapshots(); break;
    case kLoadBank: instr.OpenSnapshots(); break;
    case kSaveBank: instr.SaveSnapshots(); break;
    case kInitBank: instr.InitSnapshots(); break;
    default:
      // Values that are no action are bank indexes; a number outside the range of banks is
      // ignored.
      if (value >= 0 && value < TInstr::kBanks) instr.SelectBank(value, true);
      break;
  }
  // The selected rows belonged to the bank shown before; Refresh then selects the current
  // snapshot, unless an edit is pending.
  if (mSnapList != nullptr) mSnapList->deselectAll(false);
  Refresh();
}

void SnapshotMainForm::OnInstrumentMenu(int32_t moduleId) {
  for (TSModul* m : Instruments()) {
    if (m->mId != moduleId) continue;
    // Goes through a command, so the choice can be undone. Picking the instrument already shown
    // creates none, and an id that has left the structure does nothing.
    if (m->mpInstr != mpInstr) ExecuteSnapshotCommand(ensemble(), new SelInstrumentCommand(this, m->mpInstr));
    return;
  }
}

bool SnapshotMainForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  // The list's field: an edit ended by a key ends the list's edit with that key.
  if (mSnapList != nullptr && mSnapList->editor() != nullptr && controlId == mSnapList->editor()->id()) {
    if (eventId == VM::PXG::kEventTextEditEnded && data != nullptr) {
      const auto* report = static_cast<const VM::PXG::TextEditReport*>(data);
      // An end by something other than a key press is not passed on from here.
      if (report->eventId == VM::WKA::kEventKeyDown) mSnapList->endCellEdit(true, report->eventId, report->eventData);
    }
    return false;
  }
  if (controlId == kList && data != nullptr) {
    // The structure may have changed since the last event, and the handlers below use mpInstr.
    CheckInstrument();
    const auto* event = static_cast<const ListEvent*>(data);
    switch (eventId) {
      case VM::PXG::kListSelected: OnSelectionChanged(); break;
      case VM::PXG::kListMouseButton: OnCellPress(static_cast<const VM::PXG::MouseEventRecord*>(event->input)); break;
      case VM::PXG::kListEditClosed: OnEditEnded(event->eventId, event->input, event->row); break;
      // The list has finished its edit, so the pending action is forgotten without being carried
      // out here.
      case VM::PXG::kListEditCommitted: EndPending(); break;
      case VM::PXG::kListColumnResized:
        if (event->column == kNameColumn)
          mColumnWidth = std::max(mSnapList->columnWidth[kNameColumn], mSnapList->columnMinimumWidth[kNameColumn]);
        break;
      default: break;
    }
    return false;
  }
  if (eventId != kControlActivated) return false;
  CheckInstrument();
  SwitchControl* sw = switchControl(controlId);
  // False for a control that is no switch; the cases that use it belong to switches.
  const bool on = SwitchOn(sw);
  if (controlId == kClose) {
    // Hides the pane but leaves the form loaded in it, unlike Close, which also removes the form.
    if (OneWindowFormManager* manager = windowManager(); manager != nullptr && manager->isToolPaneShown())
      manager->showToolPane(false);
    return true;
  }
  if (controlId == kFollow) {
    if (mpQuorbel != nullptr) {
      mpQuorbel->SetSnapshotsFollowSelection(on);
      // The quorbel's current instrument is shown at once, provided that the structure still holds
      // it.
      if (on && mpQuorbel->GetCurrentInstr() != nullptr && InStructure(mpQuorbel->GetCurrentInstr())) {
        SetInstrument(mpQuorbel->GetCurrentInstr());
        Refresh();
      }
    }
    return true;
  }
  // Close and follow were handled above because they work without an instrument; the rest need one
  // and are swallowed here.
  if (mpInstr == nullptr) return true;
  TInstr& instr = *mpInstr;
  switch (controlId) {
    case kStore: OnStore(on); break;
    case kStoreAt: OnStoreAt(on); break;
    case kInsert: OnInsert(on); break;
    case kDefaults: RebuildIfAsked(instr.ApplyDefaults(false)); break;
    case kDelete: {
      // The rows are collected before the first deletion, so changes to the selection on the way
      // do not alter the set.
      const std::vector<int32_t> rows = SelectedRows();
      if (rows.empty()) break;
      {
        // The block ends the group before the listeners are told and the form is redrawn, so both
        // see the finished deletion.
        snapwalk::GroupScope group(ensemble(), "Delete Snapshots");
        for (int32_t r : rows) instr.DeleteSnapshot(instr.GetCurrentBankNumber(), static_cast<int32_t>(mSnapList->row(r)->userData));
      }
      instr.NotifySnapshotListeners();
      Refresh();
      break;
    }
    case kRandom:
      RebuildIfAsked(instr.RandomizeValues(false));
      Refresh();
      break;
    case kPickA:
    case kPickB:
      // The two pick switches exclude each other. Turning one on clears the selection so that the
      // next row selected is the pick; turning it off selects the current snapshot again.
      SetSwitch(controlId == kPickA ? mPickBSwitch : mPickASwitch, false);
      if (on)
        mSnapList->deselectAll(false);
      else
        SelectCurrentRow();
      break;
    case kCompare: instr.CompareSnapshot(on); break;
    case kValuesA:
    case kValuesB: {
      const bool a = controlId == kValuesA;
      if (!on) {
        instr.mMorphSide = a ? 2 : 4;
      } else {
        // A and B exclude each other too, and the instrument is asked to switch to the end whose
        // button was pressed.
        SetSwitch(a ? mValuesBSwitch : mValuesASwitch, false);
        RebuildIfAsked(instr.SwitchMorphEnd(false, a));
      }
      break;
    }
    case kSlider:
      if (mMorphSlider != nullptr) instr.SetMorphTarget(mMorphSlider->getValue(), false);
      break;
    case kRandomAmount:
      // Rounded to the nearest whole number, halves away from zero: 12.5 becomes 13.
      if (mRandomEdit != nullptr) instr.SetRandomAmount(static_cast<int32_t>(std::lround(mRandomEdit->value())), false);
      break;
    case kRandomMorph:
      RebuildIfAsked(instr.RandomMorph(false));
      Refresh();
      break;
    case kBankMenu:
      if (mBankMenu != nullptr && data != nullptr) {
        const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
        // The report carries the item's place in the menu; what counts for the action is the
        // userValue that Refresh gave the item.
        const VM::PXG::PopupMenuItem* item = mBankMenu->menu().item(static_cast<int>(report->value));
        if (item != nullptr && !item->separator) OnBankMenu(item->userValue);
      }
      break;
    case kBankName:
      if (mBankNameEdit != nullptr) {
        ExecuteSnapshotCommand(ensemble(), new SetBankNameCmd(&instr, TStr::FromStd(mBankNameEdit->getText())));
        Refresh();
      }
      break;
    case kMorphTime:
      if (mMorphTimeEdit != nullptr) instr.SetMorphTime(mMorphTimeEdit->value());
      break;
    case kInstrumentMenu:
      if (mInstrumentMenu != nullptr && data != nullptr) {
        const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
        const VM::PXG::PopupMenuItem* item = mInstrumentMenu->menu().item(static_cast<int>(report->value));
        if (item != nullptr && !item->separator) OnInstrumentMenu(item->userValue);
      }
      break;
    default: return false;
  }
  return true;
}

// ---- placement

void SnapshotMainForm::StorePlacement(SnapViewProperty& record) {
  // Drops an instrument that has gone, since its module is read below.
  CheckInstrument();
  const TPoint size = getSize();
  record.mFormSizeX = size.mX;
  record.mFormSizeY = size.mY;
  record.mNameColumn = mColumnWidth;
  // The module's id is saved because a pointer would mean nothing when the record is read again;
  // -1 stands for no instrument.
  record.mSelection = mpInstr != nullptr && mpInstr->GetModule() != nullptr ? mpInstr->GetModule()->mId : -1;
  record.mSnapLink = mpQuorbel != nullptr && mpQuorbel->GetSnapshotsFollowSelection() ? 1 : 0;
  record.mVisible = IsShown() ? 1 : 0;
}

void SnapshotMainForm::RecallPlacement(const SnapViewProperty& record) {
  // The columns fill the list's width beside its vertical scroll bar; the name column takes the
  // stored width.
  if (mSnapList != nullptr) {
    const int32_t fit = mSnapList->getWidthBesideBar(2) - mSnapList->columnWidth[0];
    mSnapList->columnWidth[kNameColumn] = std::max(fit, kMinColumnWidth);
  }
  // A record without a positive width leaves the present one, and a narrow one is raised to the
  // minimum.
  if (record.mNameColumn > 0) mColumnWidth = std::max(record.mNameColumn, kMinColumnWidth);
  if (record.mSelection != -1) {
    TInstr* found = FindInstrument(record.mSelection);
    if (found == nullptr) {
      TEnsemble* e = ensemble();
      TSModul* root = e != nullptr ? e->GetRootModule() : nullptr;
      // When the search finds nothing, the root module's own instrument is accepted, provided that
      // the root is an instrument that owns it.
      if (root != nullptr && root->mType == kTypeInstrument && root->mOwnsInstr) found = root->mpInstr;
    }
    // An unknown id keeps the instrument shown now; passing null on would switch to the first one.
    if (found != nullptr) SetInstrument(found);
  }
  if (mpQuorbel != nullptr) mpQuorbel->SetSnapshotsFollowSelection(record.mSnapLink != 0);
  if (isOpen()) Refresh();
}

// ---- the command

SelInstrumentCommand::SelInstrumentCommand(SnapshotMainForm* form, TInstr* instrument)
    : mpForm(form), mNew(instrument != nullptr && instrument->GetModule() != nullptr ? instrument->GetModule()->mId : -1) {
  // The command keeps module ids and no instrument pointers, so each Show looks the instrument up
  // in the structure as it is then.
  setName(TStr("Select Snapshots for Instrument"));
  setRefreshFlags(0);
}

void SelInstrumentCommand::Show(int32_t moduleId) {
  // The command can outlive the window; without a live form it does nothing.
  if (!SnapshotMainForm::IsLive(mpForm)) return;
  // An id that is no longer found gives null, and SetInstrument then falls back to the first
  // instrument.
  mpForm->SetInstrument(mpForm->FindInstrument(moduleId));
}

void SelInstrumentCommand::doCmd() {
  TInstr* shown = SnapshotMainForm::IsLive(mpForm) ? mpForm->GetInstrument() : nullptr;
  // Recorded on every execution, so undo returns to what was shown just before the latest one.
  mPrevious = shown != nullptr && shown->GetModule() != nullptr ? shown->GetModule()->mId : -1;
  Show(mNew);
}

void SelInstrumentCommand::undoCmd() { Show(mPrevious); }

// True when either end of the switch names one of the modules, as undo depends on the previous one
// just as doing depends on the new one.
bool SelInstrumentCommand::refersToModule(const ModuleIdSet& ids) const {
  return ids.count(mNew) != 0 || ids.count(mPrevious) != 0;
}

// ---- the maker

std::unique_ptr<ISnapshotWindow> MakeSnapshotWindow(TQuorbel& root) {
  auto form = std::make_unique<SnapshotMainForm>(&root);
  // The pane receives a plain pointer while the caller owns the form. Without a manager the form
  // is returned unloaded, and Show can load it later.
  if (auto* manager = dynamic_cast<OneWindowFormManager*>(root.GetMainWindowAreas()))
    manager->loadAndAddFormBelow(form.get(), SnapshotMainForm::kFormId, false);
  return form;
}

}  // namespace app
