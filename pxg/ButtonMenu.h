// The button menu: a switch that, when pressed, opens the popup menu it owns at its own position
// and, when the user chooses an item, takes the item's index as its value, shows the item's
// second text as its caption and reports the change to its listeners.
#pragma once

#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"

namespace VM::PXG {

// What the button sends its listeners (kEventMenuClosed) before its menu opens, so that the
// owner can refill it: the mouse event's id and record, and the menu.
struct ButtonMenuOpening {
  int32_t eventId;
  void* event;
  PopupMenu* menu;
};

class ButtonMenuControl : public SwitchControl, public ControlListener {
 public:
  ButtonMenuControl();
  ~ButtonMenuControl() override;
  static const char* typeName() { return "ButtonMenu"; }
  static Control* create() { return new ButtonMenuControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  void attach(Form* form) override;
  void detach() override;
  // The switch record, version 2, showSelection, then the menu's record (version 1 has no
  // showSelection).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  // The menu's events under the button's id.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

  // -1 (no current item) or an item's index; any other index is taken as -1.
  void selectItem(int32_t index);
  // Comma-separated pieces: "-" a separator, any other piece an item whose value counts the items.
  void setItems(const std::string& list);
  void setShowSelection(bool on);
  bool showSelection() const { return mShowSelection; }
  bool listening() const { return mListening; }
  PopupMenu& menu() { return mMenu; }
  const PopupMenu& menu() const { return mMenu; }

 protected:
  void updateCaption();

  bool mShowSelection = true;
  PopupMenu mMenu;
  bool mListening = false;
};

}  // namespace VM::PXG
