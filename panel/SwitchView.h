// The panel views of the selecting controls: Switch and Sw. 2x2 modules (their inputs are the
// entries), List modules (the entries their panel data keep), Snapshot modules (the used slots
// of their instrument's snapshot bank) and Receive terminals (the usable Sends they offer). A view shows the entries in one
// of four styles chosen per panel: a column of lamp buttons it draws itself, a button menu, a
// one-column list or a spin label with two arrows; the three last are form controls on the
// view's sub-form. The user's pick goes to the module's value path as a step: with n visible
// entries the k-th is step n - k, and step 0 is "Off".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"
#include "pxg/Control.h"

class IBmp;
class QuorbelPanelButton;
class QuorbelPanelList;
class QuorbelPanelMenu;
class QuorbelPanelSpin;

// Styles of the flags word (kViewStyleMask).
constexpr uint32_t kSwitchStyleButtons = 0;
constexpr uint32_t kSwitchStyleMenu = 0x10000u;
constexpr uint32_t kSwitchStyleList = 0x20000u;
constexpr uint32_t kSwitchStyleSpin = 0x40000u;
// Buttons style: no entry names; one toggle button for all entries.
constexpr uint32_t kSwitchNoNames = 0x08u;
constexpr uint32_t kSwitchOneButton = 0x10u;

class SwitchViewData : public CtrlViewData {
 public:
  SwitchViewData();
  // 0, 2 or 4 when the size is that class's, else 6.
  int32_t GetSizeClass() override;
  void SetSizeClass(int32_t sizeClass) override;
  // Records older than version 3 are repaired: the buttons style takes its row size, the other
  // styles lay out again.
  void Read(TInOut& s, int32_t fileVersion) override;
  CtrlView* CreateView() override;
  int32_t GetVersion() const override { return 3; }

 protected:
  // Sets the style for a new view data.
  void SetStyle(uint32_t style);
};

class ListViewData : public SwitchViewData {
 public:
  ListViewData();
  CtrlView* CreateView() override;
};

// The List module's control data: the view data of both panels and the entries, each a name and
// the value the module sends for it.
class ListCtrlData : public CtrlData<ListViewData> {
 public:
  struct ListEntry {
    TStr mName;
    float mValue = 0.0f;
  };
  using CtrlData<ListViewData>::CtrlData;
  // Appends an entry (empty, value 0; named "Entry N" with value N when asked); its index.
  int32_t AddEntry(bool named);
  void ClearEntries() { mEntries.clear(); }
  const TStr& GetEntryName(int32_t index) const;
  void SetEntry(int32_t index, const TStr& name, float value);
  int32_t GetEntryCount() const override { return static_cast<int32_t>(mEntries.size()); }
  float GetEntryValue(int32_t index) const override;
  // Version 2: the control-data block, then the entries. Throws 20003 on a damaged list, the
  // entries as they were.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 2; }

 private:
  std::vector<ListEntry> mEntries;
};

class SnapViewData : public SwitchViewData {
 public:
  SnapViewData();
  CtrlView* CreateView() override;
};

class ReceiveTerminalViewData : public SwitchViewData {
 public:
  ReceiveTerminalViewData();
  CtrlView* CreateView() override;
};

// The Receive terminal's control data: the view data of both panels and, in its records, the
// send list. The list itself is the module's (TSModul::mSendList), where the structure code and
// the value path reach it.
class ReceiveTerminalCtrlData : public CtrlData<ReceiveTerminalViewData> {
 public:
  using CtrlData<ReceiveTerminalViewData>::CtrlData;
  TReceiveSendList& Sends();
  const TReceiveSendList& Sends() const;

  // The list operations; indices are list indices, out of range they change nothing. An entry
  // is usable offered when its kind is 1 and it is enabled.
  int32_t CountEnabledSends() const { return Sends().CountEnabledSends(); }
  // Appends {kind, name, enabled} unless the name is listed; the index of the last entry.
  int32_t AppendSend(int32_t kind, const TStr& name);
  // Before index (the size appends), unless the name is listed or index is beyond the size.
  bool InsertSend(int32_t index, int32_t kind, const TStr& name) { return Sends().InsertSend(index, kind, name); }
  void RemoveSendAt(int32_t index) { Sends().RemoveSendAt(index); }
  // The first entry with the name, if any.
  void RemoveSend(const TStr& name);
  // A name another entry has is refused: the names stay unique, as FindSend and the reading of
  // records rely on.
  void RenameSendAt(int32_t index, const TStr& name);
  // The name of the n-th usable offered entry; empty when there are fewer.
  TStr GetEnabledSend(int32_t n) const { return Sends().GetEnabledSend(n); }
  void SetEnabledAt(int32_t index, bool enabled) { Sends().SetEnabledAt(index, enabled); }
  bool HasSend(const TStr& name) const { return Sends().HasSend(name); }
  // The index of the first entry with the name; 0 when none (ask HasSend first).
  int32_t FindSend(const TStr& name) const;
  // The list index of the n-th usable offered entry.
  bool FindEnabledSend(int32_t n, int32_t& index) const;
  // For a usable offered entry: how many usable offered entries stand before it.
  bool GetEnabledOrdinal(int32_t index, int32_t& n) const;
  bool IsUsable(int32_t index) const;
  // Re-checks which Sends are usable at the Receive's rate; the views refresh when one changed.
  void UpdateEnabledSends();
  // Version 3: the control-data block, then per entry kind, name and the usable mark. Files of
  // version 335 and below carry none. A name read twice keeps its first entry; the second
  // entry's mark goes with it. Throws 20003 on a damaged list, the module's list as it was.
  void Read(TInOut& s, int32_t fileVersion) override;
  void Write(TInOut& s) override;
  int32_t GetVersion() const override { return 3; }
};

// The last structure-file version without Receive control data.
constexpr int32_t kLastFileVersionWithoutSendList = 335;

class SwitchViewBase : public CtrlView {
 public:
  static constexpr int32_t kMenuId = 1, kListId = 2, kSpinId = 3, kStepDownId = 4, kStepUpId = 5;
  static constexpr int32_t kRowPicture = 99, kSmallRowPicture = 100, kUpPicture = 106, kDownPicture = 107;

  explicit SwitchViewBase(TSModul* module);
  ~SwitchViewBase() override;

  // ---- the entries
  virtual int32_t GetNumEntries();
  virtual int32_t GetNumVisibleEntries() { return GetNumEntries(); }
  virtual const TStr& GetEntryName(int32_t index);
  virtual bool IsEntryVisible(int32_t index) { return true; }
  // The entry index of the k-th visible entry (GetNumEntries when there are fewer).
  int32_t VisibleEntryIndex(int32_t k);

  void UpdateLayout() override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  bool HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  // Gives up the focus and shows the rows unpressed.
  void EndPress();
  void UpdateValue() override;
  // The hosted controls' reports: menu choice, list row, spin entry and the two arrows.
  bool OnEntryControlEvent(uint32_t controlId, int eventId, void* data);

  uint32_t Style() const { return ViewFlags() & kViewStyleMask; }
  int32_t GetNumRows() const { return mNumRows; }
  int32_t GetRowPitch() const { return mRowHeight; }
  bool IsOneButton() const { return mOneButton != 0; }
  bool IsPressed() const { return mPressed != 0; }
  // Whether row i of the buttons style is lit for the step.
  bool IsRowLit(int32_t row, int32_t step) const;
  QuorbelPanelMenu* GetMenu() const { return mpMenu.get(); }
  QuorbelPanelList* GetList() const { return mpList.get(); }
  QuorbelPanelSpin* GetSpin() const { return mpSpinLabel.get(); }
  QuorbelPanelButton* GetStepDown() const { return mpStepDown.get(); }
  QuorbelPanelButton* GetStepUp() const { return mpStepUp.get(); }

 protected:
  void LayoutControl() override;
  void LayoutBounds() override;
  void UpdateChildControls() override;
  // The form the entry controls stand on (null before the view is on a form).
  virtual VM::PXG::Form* EntryForm() = 0;
  virtual VM::PXG::ControlListener* EntryListener() = 0;
  // Puts the controls that are not on the form yet onto it.
  void PlaceEntryControls();

 private:
  bool IsSwitchLike() const;
  // Sends a step through the value path: 1 lets Switch and List rebuild the engine.
  void SendEntryStep(int32_t step);
  template <class C>
  void Drop(std::unique_ptr<C>& control);
  void Host(VM::PXG::Control* control);

  IBmp* mpButtonPicture = nullptr;  // shared tinted picture, not owned
  int32_t mFrameWidth = 0;
  int32_t mRowHeight = 0;
  int32_t mNumRows = 0;
  int32_t mOneButton = 0;
  int32_t mPressed = 0;
  // The view owns its entry controls; they stand on the hosted form while it exists.
  std::unique_ptr<QuorbelPanelMenu> mpMenu;
  std::unique_ptr<QuorbelPanelList> mpList;
  std::unique_ptr<QuorbelPanelSpin> mpSpinLabel;
  std::unique_ptr<QuorbelPanelButton> mpStepDown;
  std::unique_ptr<QuorbelPanelButton> mpStepUp;
};

class SwitchView : public QuorbelPXGSubFormControl<SwitchViewBase>, public VM::PXG::ControlListener {
 public:
  explicit SwitchView(TSModul* module);
  ~SwitchView() override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override {
    return OnEntryControlEvent(controlId, eventId, data);
  }
  void attach(VM::PXG::Form* form) override;
  // Transparent only as a list without label.
  bool isTransparent() const override;
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override;

 protected:
  VM::PXG::Form* EntryForm() override { return hostedForm(); }
  VM::PXG::ControlListener* EntryListener() override { return this; }
};

class ListView : public SwitchView {
 public:
  using SwitchView::SwitchView;
  int32_t GetNumEntries() override;
  const TStr& GetEntryName(int32_t index) override;
};

// The used slots of the current snapshot bank of the module's instrument, in slot order.
class SnapView : public SwitchView {
 public:
  using SwitchView::SwitchView;
  int32_t GetNumEntries() override;
  // The name of the index-th used slot; the shared empty name past the used slots.
  const TStr& GetEntryName(int32_t index) override;

 private:
  TStr mEntryName;
};

// The usable offered Sends of the Receive's send list.
class ReceiveTerminalView : public SwitchView {
 public:
  using SwitchView::SwitchView;
  int32_t GetNumEntries() override;
  int32_t GetNumVisibleEntries() override;
  const TStr& GetEntryName(int32_t index) override;
  bool IsEntryVisible(int32_t index) override;
};
