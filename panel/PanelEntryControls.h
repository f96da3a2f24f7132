// The form controls the switch-like and text views show their entries through: a button menu, a
// spin label dragged up and down, a button per entry, a one-column list and a text field. Each
// remembers the panel view that owns it, takes the panel font and colours, draws its frame from a
// picture tinted with the owner's colours (shared by the owner's instrument), and on a press or
// double click of the left button, after the form control has done its own job, selects the
// owner's module and shows it in the properties window.
#pragma once

#include <cstdint>

#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"

class CtrlView;
class IBmp;

namespace panel_entry {

// The panel font of these controls.
constexpr uint32_t kFont = 13;
// Frame pictures of the menu and the spin.
constexpr int32_t kMenuPicture = 104, kSpinPicture = 105;
// The Control key in a mouse record's modifier bits.
constexpr uint32_t kControlKey = 0x20000000u;

// The owner's selection after a press or double click of the left button: Control toggles the
// owner alone, a plain click selects it (deselecting the others unless it is selected already)
// and shows it in the properties window. Answers whether the event was such a click.
bool SelectOwnerOnClick(CtrlView* owner, int id, void* data);

// The spin's entry for a drag: the start position of the press step on the N steps, moved by
// dy pixels (up is positive) and limited to 0..N, turned back into an entry limited to 0..E.
// -1 when there are no steps or no entries (the drag changes nothing then).
int32_t SpinEntryForDrag(int32_t pressStep, int32_t steps, int32_t entries, int32_t dy);

// The picture `resourceId` tinted with the two colours for the owner's instrument, transparent;
// null when it cannot be had.
IBmp* TintedFrame(CtrlView* owner, int32_t resourceId, uint32_t first, uint32_t second);

}  // namespace panel_entry

class QuorbelPanelMenu : public VM::PXG::ButtonMenuControl {
 public:
  QuorbelPanelMenu(CtrlView* owner, uint32_t id);
  ~QuorbelPanelMenu() override;
  bool onEvent(int id, void* data) override;
  // Frame: two frames stacked, stretching horizontally, margins 4 left and 16 right.
  void SetLook(const uint32_t* first, const uint32_t* second);
  CtrlView* GetOwnerView() const { return mpOwner; }

 private:
  CtrlView* mpOwner;  // not owned
};

class QuorbelPanelSpin : public VM::PXG::LabelControl {
 public:
  QuorbelPanelSpin(CtrlView* owner, uint32_t id);
  ~QuorbelPanelSpin() override;
  // A press of the left button starts a drag in which one pixel up is one step more; every move
  // reports kEventSwitch with (kEventMouseMove, the mouse record, the entry) to the listeners.
  // The drag ends on the release, on any event of another button or when the form takes the
  // mouse away.
  bool onEvent(int id, void* data) override;
  // Frame: as loaded, stretching horizontally, margin 4 left.
  void SetLook(const uint32_t* first, const uint32_t* second);
  int32_t GetPressStep() const { return mPressStep; }
  int32_t GetPressY() const { return mPressY; }
  bool IsDragging() const { return mDragging; }

 private:
  void EndDrag();

  CtrlView* mpOwner;     // not owned
  int32_t mPressStep = -1;
  int32_t mPressY = 0;
  bool mDragging = false;
};

class QuorbelPanelButton : public VM::PXG::SwitchControl {
 public:
  QuorbelPanelButton(CtrlView* owner, uint32_t id, int32_t pictureId);
  ~QuorbelPanelButton() override;
  bool onEvent(int id, void* data) override;
  // Frame: the button's own picture, two frames stacked.
  void SetLook(const uint32_t* first, const uint32_t* second);
  // Held down, the button reports at the press, then after `delay` repeat ticks at every one.
  void SetAutoRepeat(uint32_t delay, uint32_t interval) {
    mMode = 2;
    setRepeatDelay(delay);
    setRepeatInterval(interval);
  }
  int32_t GetPictureId() const { return mPictureId; }

 private:
  CtrlView* mpOwner;  // not owned
  int32_t mPictureId;
};

class QuorbelPanelList : public VM::PXG::ListControl {
 public:
  QuorbelPanelList(CtrlView* owner, uint32_t id);
  ~QuorbelPanelList() override;
  bool onEvent(int id, void* data) override;
  // The background and a two-line frame in the instrument's list colours (at least 3 x 3), then
  // the rows.
  void draw(VM::WKA::Picture& picture) override;
  // The column takes the pane's inner width less 3.
  void FitColumn();
  // Selects the row alone, without a report, and scrolls it into view; a negative row or one past
  // the rows changes nothing.
  void SelectEntry(int32_t row);

 private:
  CtrlView* mpOwner;  // not owned
};

class QuorbelPanelTextEdit : public VM::PXG::TextEditControl {
 public:
  QuorbelPanelTextEdit(CtrlView* owner, uint32_t id);
  ~QuorbelPanelTextEdit() override;
  bool onEvent(int id, void* data) override;

 private:
  CtrlView* mpOwner;  // not owned
};
