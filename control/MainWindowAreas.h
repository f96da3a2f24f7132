// What the root controller reaches of the main window's areas: the tool pane on the left, the
// top bar that shows the toolbox and the views of the main view area. The main window's form
// manager (above this library) installs itself with TQuorbel::SetMainWindowAreas.
#pragma once

#include <cstdint>

namespace VM::PXG {
class ScrollableForm;
}

class IMainWindowAreas {
 public:
  virtual ~IMainWindowAreas() = default;
  virtual void showToolPane(bool show) = 0;
  virtual bool isToolPaneShown() const = 0;
  virtual void showTopBar(bool show) = 0;
  // Mode 0 or 2 lays the main view area out with its remembered size, 1 takes the current view's
  // content size and 3 its visible size as the new one.
  virtual void sizeMainArea(int32_t mode) = 0;
  virtual bool isMaximised() = 0;

  // The views of the main view area: added sized to the area (which owns them from then on),
  // shown first in the list, or taken out (deleted) with the view shown before coming back.
  virtual void addView(VM::PXG::ScrollableForm*) {}
  virtual void showView(VM::PXG::ScrollableForm*) {}
  virtual void removeView(VM::PXG::ScrollableForm*) {}
};
