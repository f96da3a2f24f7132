// A drag handle between two areas of a form: it looks and acts like a switch, and while a mouse
// button is held on it, it passes every mouse move on to its listeners, which move the border.
// Holding the keyboard focus marks the dragging state.
#pragma once

#include <cstdint>

#include "pxg/Switch.h"

// What the mover sends with kEventValuePair while dragging: the input event and its record.
struct ForwardedInputEvent {
  int32_t eventId;
  void* data;
};

class MoverControl : public VM::PXG::SwitchControl {
 public:
  MoverControl();
  ~MoverControl() override;
  static const char* typeName() { return "Mover"; }
  static VM::PXG::Control* create() { return new MoverControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;

 private:
  void takeFocus();
  void giveUpFocus();
};
