// The form of the dialog "Processing Table Data": adds a value to, scales (from a start to an
// end factor across the columns) and rotates the selected block of a table module's table, and
// sets the value that drawing in style 2D writes. The buttons change the table in place; the
// dialog around it ends with Close.
#pragma once

#include <cstdint>

#include "pxg/Control.h"
#include "pxg/Form.h"

class TSModul;

namespace VM::PXG {
class SwitchControl;
class ValueEditControl;
}  // namespace VM::PXG

namespace VM::WKA {
class Dialog;
}

class TableProcessingForm : public VM::PXG::Form, public VM::PXG::ControlListener {
 public:
  static constexpr uint32_t kFormId = 115;
  enum ControlId : uint32_t { kLink = 3, kAddValue = 22, kScaleFactor = 24, kEndFactor = 25, kAdd = 26, kScale = 27,
                              kRotateX = 30, kRotateY = 32, kRotate = 34, kDrawValue = 35, kClose = 37 };

  TableProcessingForm(TSModul* module, VM::WKA::Dialog* dialog);
  ~TableProcessingForm() override;

  // Loads the description, then runs onLoad.
  bool load(uint32_t id) override;
  // On the first load: the controls are found, the draw value and both factors shown, and the
  // form listens to the buttons and the edits.
  void onLoad();
  // The value changes of the buttons and edits; false for anything else.
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;

 private:
  // An edit's value: truncated for the integer modes, 0 without the edit.
  float EditValue(const VM::PXG::ValueEditControl* edit) const;

  VM::PXG::ValueEditControl* mpAddValue = nullptr;
  VM::PXG::ValueEditControl* mpRotateX = nullptr;
  VM::PXG::ValueEditControl* mpRotateY = nullptr;
  VM::PXG::ValueEditControl* mpScaleFactor = nullptr;
  VM::PXG::ValueEditControl* mpEndFactor = nullptr;
  VM::PXG::ValueEditControl* mpDrawValue = nullptr;
  VM::PXG::SwitchControl* mpLink = nullptr;
  VM::PXG::SwitchControl* mpClose = nullptr;
  VM::PXG::SwitchControl* mpAdd = nullptr;
  VM::PXG::SwitchControl* mpRotate = nullptr;
  VM::PXG::SwitchControl* mpScale = nullptr;
  TSModul* mpModule;           // not owned
  VM::WKA::Dialog* mpDialog;   // not owned
  bool mLoaded = false;
};

// Runs the dialog for a table module (installed by the program at start-up; the default does
// nothing).
using TableDialogRunner = void (*)(TSModul* module);
void SetTableDialogRunner(TableDialogRunner runner);
