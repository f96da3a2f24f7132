// What the root controller reaches of the main window's areas: the tool pane on the left and the
// top bar that shows the toolbox. The main window's form manager (above this library) installs
// itself with TQuorbel::SetMainWindowAreas.
#pragma once

#include <cstdint>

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
};
