// The form library's start-up of the program (its executable and its development tools).
#include "app/shell/FormLibrary.h"

#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/Selector.h"
#include "pxg/SubFormControl.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/TreeControl.h"
#include "pxg/ValueEdit.h"
#include "wka/WindowEvents.h"

namespace app {

bool StartFormLibrary() {
  // The form library and its control types, in the order form descriptions expect; new forms
  // cache their occlusion per layer.
  if (!VM::PXG::Init_PXG(VM::PXG::kLibraryVersion, VM::PXG::kLibraryBuild)) return false;
  VM::PXG::GenericControl::registerClass();
  VM::PXG::LabelControl::registerClass();
  VM::PXG::LevelMonitorControl::registerClass();
  VM::PXG::ListControl::registerClass();
  VM::PXG::SelectorControl::registerClass();
  VM::PXG::SubFormControl::registerClass();
  VM::PXG::SwitchControl::registerClass();
  VM::PXG::TextEditControl::registerClass();
  VM::PXG::TreeControl::registerClass();
  VM::PXG::ValueEditControl::registerClass();
  // The button menu comes last; popup menus (not a control type of descriptions) take the
  // program's menu look.
  VM::PXG::ButtonMenuControl::registerClass();
  VM::PXG::PopupMenu::setDefaults(14, 0xFF335478u, 0xFFCCD4DDu, 0x80000000u, 0xC0FFFFFFu, true);
  VM::PXG::setDefaultOcclusionMode(2);
  return true;
}

bool SwitchReleasedOver(const VM::PXG::Form& form, std::uint32_t id, void* data) {
  if (data == nullptr) return true;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  if (mouse == nullptr) return true;
  const VM::PXG::Control* control = form.getControl(id);
  return control != nullptr && mouse->action == VM::WKA::kMouseRelease &&
         control->rect().Contains(TPoint(mouse->x, mouse->y));
}

}  // namespace app
