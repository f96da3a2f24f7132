// The button menu control.
#include "pxg/ButtonMenu.h"

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"

namespace VM::PXG {
namespace {
// Joins a switch to a popup menu: a press opens the menu, and the choice comes back through
// onControlEvent to become the switch's value, its caption and a report to listeners. The control
// is a listener of its own menu from attach to detach, and menu events are recognised by the
// button's id, which attach passes on to the menu. A choice made in code goes through selectItem,
// which sets both the value and the menu's current item.
constexpr int32_t kPress = 1, kRelease = 2;
constexpr int32_t kEscape = 1;
}  // namespace

ButtonMenuControl::ButtonMenuControl() {
  // Value changes come from the menu alone.
  mToggles = false;
  mSilent = true;
  mMenu.setOpenMode(0);
}

ButtonMenuControl::~ButtonMenuControl() {
  // The menu is closed while this control is still registered, and both steps run before the
  // member mMenu is itself destroyed.
  if (mMenu.isOpen()) mMenu.close(true);
  if (mListening) mMenu.removeListener(this);
}

void ButtonMenuControl::registerClass() { RegisterControlClass(&ButtonMenuControl::typeName, &ButtonMenuControl::create); }

void ButtonMenuControl::updateCaption() {
  const PopupMenuItem* current = mMenu.item(mMenu.currentIndex());
  // Without a current item the caption stays as it was; it is not cleared.
  if (mShowSelection && current != nullptr) setTextString(current->secondText);
}

void ButtonMenuControl::selectItem(int32_t index) {
  // Stored numbers (a favourite's index) may name an item that is gone.
  if (index < -1 || index >= mMenu.itemCount()) index = -1;
  // For -1 the unsigned value becomes 0xFFFFFFFF.
  setValue(static_cast<uint32_t>(index));
  mMenu.setCurrentIndex(index);
  updateCaption();
}

void ButtonMenuControl::setItems(const std::string& list) {
  mMenu.clear();
  if (list.empty()) return;
  int32_t value = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Separators use up no number: "A,-,B" gives A the value 0 and B the value 1. A trailing comma
    // adds one more item with empty text.
    if (piece == "-")
      mMenu.addSeparator();
    else
      mMenu.addItem(piece.c_str(), nullptr, value++);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void ButtonMenuControl::setShowSelection(bool on) {
  if (on == mShowSelection) return;
  mShowSelection = on;
  updateCaption();
  invalidate(0);
}

void ButtonMenuControl::attach(Form* form) {
  SwitchControl::attach(form);
  mMenu.setId(mId);
  // The flag keeps a repeated attach from registering the control twice.
  if (!mListening) {
    mMenu.addListener(this);
    mListening = true;
  }
  updateCaption();
}

void ButtonMenuControl::detach() {
  if (mMenu.isOpen()) mMenu.close(true);
  if (mListening) {
    mMenu.removeListener(this);
    mListening = false;
  }
  SwitchControl::detach();
}

bool ButtonMenuControl::onEvent(int id, void* data) {
  if (id == kEventMouseButton && data != nullptr) {
    auto* record = static_cast<MouseEventRecord*>(data);
    if (record->action == kPress && (!mLeftButtonOnly || record->button == 1)) {
      ButtonMenuOpening opening{kEventMouseButton, data, &mMenu};
      // Listeners are told before the menu opens, so items they change now are the ones shown. The
      // record lives on the stack and must not be kept after the call.
      notifyListeners(kEventMenuClosed, &opening, false);
      mMenu.open(mRect.mLeft, mRect.mTop, mContainer, true, false);
    } else if (record->action == kRelease && mMenu.isOpen()) {
      mMenu.captureMouse();
    }
    return SwitchControl::onEvent(id, data);
  }
  if (id == kEventMouseMove && data != nullptr && mMenu.isOpen()) {
    release(id, data);
    mMenu.captureMouse();
    // The menu lies in the window's overlay: the point goes there in the window's coordinates.
    // A move record ends after the modifiers.
    const auto* record = static_cast<const MouseEventRecord*>(data);
    MouseEventRecord moved;
    moved.x = record->x;
    moved.y = record->y;
    moved.modifiers = record->modifiers;
    if (mMenu.inOverlay() && mContainer != nullptr) {
      TPoint p(moved.x, moved.y);
      mContainer->pointToWindow(p);
      moved.x = p.mX;
      moved.y = p.mY;
    }
    mMenu.sendEvent(kEventMouseMove, &moved);
    return true;
  }
  if (id == kEventKeyDown && data != nullptr && mMenu.isOpen() &&
      (*static_cast<const int32_t*>(data) & 0xFFFF) == kEscape) {
    mMenu.close(true);
    return true;
  }
  return SwitchControl::onEvent(id, data);
}

bool ButtonMenuControl::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (controlId != mId) return false;
  if (eventId == kEventMenuChoice && data != nullptr) {
    const auto* choice = static_cast<const PopupMenuChoice*>(data);
    // A negative index changes no value and sends no report, yet the release below still runs.
    if (choice->index >= 0) {
      setValue(static_cast<uint32_t>(choice->index));
      // The report copies mValue, so the value has to be set first.
      SwitchReport report{kEventMenuChoice, data, mValue};
      notifyListeners(kEventSwitch, &report, false);
      updateCaption();
    }
  }
  if (eventId == kEventMenuChoice || eventId == kEventMenuClosed) {
    // Other modes keep their switch state when the menu goes away; the mouse is given back in
    // every mode.
    if (mMode == 0) release(0, nullptr);
    releaseMouse();
  }
  return true;
}

bool ButtonMenuControl::read(QB::BinaryStream& stream) {
  if (!SwitchControl::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  // A version 1 record leaves the flag as it is, which is true on a new control.
  if (version >= 2) mShowSelection = stream.readUInt8() != 0;
  if (!StreamGood(stream)) return false;
  return mMenu.read(stream);
}

bool ButtonMenuControl::write(QB::BinaryStream& stream) {
  if (!SwitchControl::write(stream)) return false;
  stream.writeUInt32(2);
  stream.writeUInt8(mShowSelection ? 1 : 0);
  return mMenu.write(stream);
}

}  // namespace VM::PXG
