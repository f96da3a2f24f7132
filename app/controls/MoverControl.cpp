#include "app/controls/MoverControl.h"

#include "pxg/Form.h"
#include "pxg/Library.h"

MoverControl::MoverControl() { mCanTakeFocus = true; }
MoverControl::~MoverControl() = default;

void MoverControl::registerClass() { VM::PXG::RegisterControlClass(&MoverControl::typeName, &MoverControl::create); }

void MoverControl::takeFocus() {
  if (mContainer != nullptr) mContainer->requestFocus(this, true);
  if (!focused()) setFocused(true);
}

void MoverControl::giveUpFocus() {
  if (hasCapture()) releaseMouse();
  if (mContainer != nullptr) mContainer->requestFocus(this, false);
  if (focused()) setFocused(false);
}

bool MoverControl::onEvent(int id, void* data) {
  if (id == VM::PXG::kEventSwitch) {
    giveUpFocus();
    return true;
  }
  const bool handled = VM::PXG::SwitchControl::onEvent(id, data);
  if (id == VM::PXG::kEventMouseButton && data != nullptr) {
    const auto* record = static_cast<const VM::PXG::MouseEventRecord*>(data);
    if (record->action == 1 && !focused()) takeFocus();
    // The drag also holds the mouse (the form may have given the focus before the press came):
    // a border moves farther than the handle is wide, and the moves past its edge must reach it.
    if (record->action == 1 && !hasCapture()) captureMouse();
    if (record->action == 2 && focused()) giveUpFocus();
  } else if (id == VM::PXG::kEventMouseMove && focused()) {
    ForwardedInputEvent forwarded{id, data};
    notifyListeners(VM::PXG::kEventValuePair, &forwarded, false);
    return true;
  }
  return handled;
}
