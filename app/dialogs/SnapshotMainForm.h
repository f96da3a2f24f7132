// The snapshot window: the tool-pane form (96) in which the user works with one instrument's
// snapshots. It lists the 128 slots of the instrument's current bank, stores, inserts, renames,
// recalls and deletes snapshots through in-place edits of the list, picks the two morph ends,
// drives morph, random and compare, and manages the instrument's banks.
//
// The shown instrument's snapshot-change notifier only marks the window (a change can start on
// the audio thread and is handed to the GUI thread by the root controller's timer); the timer
// then refreshes it. The shown instrument is reached only while a walk of the structure finds
// it: one that was deleted is forgotten without being touched, and the first one is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/TShared.h"
#include "control/SnapshotWindow.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "structure/commands/BaseCommand.h"

class TEnsemble;
class TInstr;
class TQuorbel;
class TSModul;

namespace VM::PXG {
class ButtonMenuControl;
class LabelControl;
class ListControl;
class SelectorControl;
class SwitchControl;
class TextEditControl;
class ValueEditControl;
}  // namespace VM::PXG

namespace app {

class OneWindowFormManager;

class SnapshotMainForm : public VM::PXG::Form, public VM::PXG::ControlListener, public ISnapshotWindow {
 public:
  static constexpr uint32_t kFormId = 96;
  static constexpr uint32_t kList = 1, kStore = 2, kDefaults = 3, kStoreAt = 4, kInsert = 5, kDelete = 6, kClose = 8,
                            kFollow = 10, kRandom = 12, kPickA = 13, kCompare = 14, kValuesA = 16, kValuesB = 17,
                            kSlider = 21, kRandomAmount = 22, kRandomMorph = 26, kBankMenu = 28, kBankName = 30,
                            kMorphTime = 37, kInstrumentMenu = 39, kMorphALabel = 40, kMorphBLabel = 41, kPickB = 44;
  // The pending actions of an in-place edit.
  static constexpr int32_t kPendingStore = 0, kPendingStoreAt = 1, kPendingInsert = 2, kPendingNone = 3;
  static constexpr int32_t kNumberColumnWidth = 28, kMinColumnWidth = 40, kDefaultColumnWidth = 140;
  // The bank menu's action items.
  static constexpr int32_t kNewBank = -1, kCloneBank = -2, kDeleteBank = -3, kSortBank = -4, kLoadBank = -5,
                           kSaveBank = -6, kInitBank = -7;

  explicit SnapshotMainForm(TQuorbel* root);
  ~SnapshotMainForm() override;
  SnapshotMainForm(const SnapshotMainForm&) = delete;
  SnapshotMainForm& operator=(const SnapshotMainForm&) = delete;

  // Whether the form is alive (commands of the history reach it only then).
  static bool IsLive(const SnapshotMainForm* form);

  // The first open binds the controls (a missing one is skipped), then the window refreshes.
  void open() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  // ---- ISnapshotWindow
  void Show() override;
  bool IsShown() override;
  // Null takes the structure's first instrument (none while the ensemble is being cleared);
  // without one an open window is cleared.
  void SetInstrument(TInstr* instrument) override;
  TInstr* GetInstrument() const override { return mpInstr; }
  // Steps 1 to 8 of showing the instrument; nothing while closed or while a name is stored.
  void Refresh() override;
  void RefreshIfChanged() override;
  void Close() override;
  void StorePlacement(SnapViewProperty& record) override;
  void RecallPlacement(const SnapViewProperty& record) override;

  // The instrument module of the structure with the id, or null.
  TInstr* FindInstrument(int32_t moduleId) const;
  // Every row "<empty>", no instrument, no morph ends, no banks.
  void Clear();

  // ---- state, for the window's tests
  int32_t pending() const { return mPending; }
  bool editPending() const { return mEditPending != 0; }
  int32_t editRow() const { return mEditRow; }
  const std::string& editName() const { return mEditName; }
  int32_t columnWidth() const { return mColumnWidth; }
  bool pickMade() const { return mPickMade != 0; }
  bool subscribed() const { return mSubscribed != 0; }
  VM::PXG::ListControl* list() const { return mSnapList; }
  VM::PXG::SwitchControl* switchControl(uint32_t id) const;
  VM::PXG::ButtonMenuControl* bankMenu() const { return mBankMenu; }
  VM::PXG::ButtonMenuControl* instrumentMenu() const { return mInstrumentMenu; }
  VM::PXG::LabelControl* morphLabel(int end) const { return end == 0 ? mMorphALabel : mMorphBLabel; }
  VM::PXG::TextEditControl* bankNameEdit() const { return mBankNameEdit; }

 private:
  OneWindowFormManager* windowManager() const;
  TEnsemble* ensemble() const;
  // The instruments of the structure, first the ensemble's own.
  std::vector<TSModul*> Instruments() const;
  // Whether the instrument is one of the structure's, found by walking the structure.
  bool InStructure(const TInstr* instrument) const;
  // Forgets the shown instrument when the structure no longer holds it (true: still shown).
  bool CheckInstrument();
  TInstr* FirstInstrument() const;
  void Subscribe(TInstr* instrument);
  void Unsubscribe();
  void OnSnapshotsChanged();

  // ---- the list
  std::string SlotText(int32_t bank, int32_t slot) const;
  void ShowBankRows(int32_t bank);
  // Rows pos+1 .. the next free slot at or after pos (at most the last row) show the names of
  // the slots above them; the other rows their own names.
  void ShowShiftedRows(int32_t pos);
  // Puts the text into the row, selects only that row and edits its name cell.
  void EditRow(int32_t row, const std::string& text);
  std::vector<int32_t> SelectedRows() const;
  void SelectCurrentRow();

  // ---- the pending edit
  void OnStore(bool on);
  void OnStoreAt(bool on);
  void OnInsert(bool on);
  void OnSelectionChanged();
  void OnCellPress(const VM::PXG::MouseEventRecord* record);
  void OnEditEnded(int32_t eventId, const void* input, int32_t editedRow);
  // No edit pending any more: the three switches off and the window refreshed.
  void EndPending();
  void CancelEdit();
  void SwitchesOff(std::initializer_list<uint32_t> ids);
  void PickMorphEnd(int end, int32_t slot);

  // ---- the other controls
  void OnBankMenu(int32_t value);
  void OnInstrumentMenu(int32_t moduleId);
  void RebuildIfAsked(bool asked);

  Slot<SnapshotMainForm> mInstrumentSlot;
  TQuorbel* mpQuorbel;
  TInstr* mpInstr = nullptr;
  uint8_t mClosing = 0;
  VM::PXG::ListControl* mSnapList = nullptr;
  VM::PXG::SwitchControl* mStoreSwitch = nullptr;
  VM::PXG::SwitchControl* mStoreAtSwitch = nullptr;
  VM::PXG::SwitchControl* mInsertSwitch = nullptr;
  VM::PXG::SwitchControl* mCompareSwitch = nullptr;
  VM::PXG::SwitchControl* mValuesASwitch = nullptr;
  VM::PXG::SwitchControl* mValuesBSwitch = nullptr;
  VM::PXG::SwitchControl* mPickASwitch = nullptr;
  VM::PXG::SwitchControl* mPickBSwitch = nullptr;
  VM::PXG::SwitchControl* mFollowSwitch = nullptr;
  VM::PXG::ButtonMenuControl* mInstrumentMenu = nullptr;
  VM::PXG::ButtonMenuControl* mBankMenu = nullptr;
  VM::PXG::LabelControl* mMorphALabel = nullptr;
  VM::PXG::LabelControl* mMorphBLabel = nullptr;
  VM::PXG::SelectorControl* mMorphSlider = nullptr;
  VM::PXG::ValueEditControl* mRandomEdit = nullptr;
  VM::PXG::ValueEditControl* mMorphTimeEdit = nullptr;
  VM::PXG::TextEditControl* mBankNameEdit = nullptr;
  bool mBound = false;
  uint8_t mInitialised = 0;
  uint8_t mPickMade = 0;
  uint8_t mEditPending = 0;
  uint8_t mBusy = 0;
  uint8_t mSubscribed = 0;
  bool mChanged = false;  // the notifier told of a change since the last refresh
  int32_t mColumnWidth = kDefaultColumnWidth;
  std::string mEditName;
  int32_t mEditRow = -1;
  int32_t mPending = kPendingNone;
};

// "Select Snapshots for Instrument": the window shows another instrument. The instruments are
// kept as module ids and found again in the structure on do and undo.
class SelInstrumentCommand final : public BaseCommand {
 public:
  SelInstrumentCommand(SnapshotMainForm* form, TInstr* instrument);
  void doCmd() override;
  void undoCmd() override;
  bool refersToModule(const ModuleIdSet& ids) const override;

 private:
  void Show(int32_t moduleId);
  SnapshotMainForm* mpForm;
  int32_t mNew;
  int32_t mPrevious = -1;
};

// The window run's maker (SetSnapshotWindowMaker): the form, handed to the main window's tool
// pane as form 96 (hidden).
std::unique_ptr<ISnapshotWindow> MakeSnapshotWindow(TQuorbel& root);

}  // namespace app
