// The framework's menus drawn with the form library: a popup menu (and each submenu) shows in a
// borderless window of the display's popup-menu kind, hosting a form whose menu control lists
// the items; a nested loop runs until the user chooses a command or cancels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventSource.h"
#include "pxg/PopupMenu.h"
#include "wka/Menu.h"

namespace VM::PXG {

class ResourceProvider;

// The text drawn for a menu item: the part before the tab, "&" dropped and "&&" one "&".
std::string MenuItemLabel(const std::string& text);
// The shortcut's text after the tab, drawn right-aligned; empty when there is none.
std::string MenuItemShortcut(const std::string& text);

// The menu control of a menu window: the items of a framework menu with their shortcuts, check
// marks, greyed rows and submenu arrows. Column breaks are ignored.
class MenuListControl : public PopupMenu {
 public:
  struct Row {
    int kind = WKA::kMenuItemCommand;
    int32_t id = 0;
    bool greyed = false;
    std::string shortcut;
  };
  // Fills the items from the menu's positions (an item's user value is its position).
  void fill(const WKA::HMenu& menu);
  void getContentSize(int32_t& width, int32_t& height) const override;
  void draw(WKA::Picture& picture) override;
  // Whether the row can be chosen or opened: not a separator, not greyed.
  bool selectable(int row) const;
  const Row* row(int index) const;
  // The deepest menu is the library's open menu.
  void makeOpenMenu() { setOpenMenu(this); }
  int32_t textWidth(const std::string& text) const;

 private:
  std::vector<Row> mRows;
};

class FormMenuPresenter : public WKA::MenuPresenter {
 public:
  FormMenuPresenter();
  ~FormMenuPresenter() override;
  std::int32_t trackPopupMenu(const WKA::HMenu& menu, std::uint32_t ownerWindow, TPoint at) override;
  // The bar of a window, drawn with MenuBar (MenuBar.h).
  int menuBarHeight(const WKA::HMenu& bar) override;
  void drawMenuBar(const WKA::HMenu& bar, std::uint32_t window, WKA::Picture& surface) override;
  void pressMenuBar(const WKA::HMenu& bar, std::uint32_t window, TPoint at) override;
  void openMenuBarTitle(const WKA::HMenu& bar, std::uint32_t window, int title) override;
  bool cancelTracking() override;
  // The resources of the menus' forms (the application's when none is given).
  void setResourceProvider(ResourceProvider* provider) { mProvider = provider; }
  ResourceProvider* provider() const;

  // A menu of a window's menu bar being tracked: the pointer moving onto another title of the
  // bar (client coordinates of the window's band), or Left and Right, end the tracking with that
  // title to open.
  struct BarTracking {
    std::uint32_t window = 0;
    std::function<int(int32_t x, int32_t y)> titleAt;
    int titleCount = 0;
    int current = -1;
    int switchTo = -1;
  };
  void setBarTracking(BarTracking* bar) { mBar = bar; }

  // While tracking: the open levels, the outermost first (tests read their windows).
  struct Level;
  size_t levelCount() const { return mLevels.size(); }
  std::uint32_t levelWindow(size_t index) const;
  MenuListControl* levelList(size_t index) const;

 private:
  // Opens the menu's window with its top-left at the screen point, kept inside the work area
  // (a submenu beside its row, flipped to the left at the work area's right edge).
  bool openLevel(const WKA::HMenu& menu, TPoint at, int parentRow);
  void closeLevelsAbove(size_t keep);
  Level* levelOfWindow(std::uint32_t handle, size_t* index);
  // The row's submenu in a new level beside it (levels deeper than the row's closed first).
  void openSubMenu(size_t levelIndex, int row);
  void moveHighlight(Level& level, int step);
  void onMouse(const platform::SystemMessage& message);
  void onKey(int code);
  // Ends the tracking of a bar's menu with the title STEP places along (wrapping) to open.
  void switchBarTitle(int step);
  void choose(size_t levelIndex, int row);

  ResourceProvider* mProvider = nullptr;
  std::vector<std::unique_ptr<Level>> mLevels;
  bool mDone = false;
  std::int32_t mAnswer = 0;
  bool mMoved = false;  // the pointer moved over the menus since they opened
  bool mPressed = false;  // a button went down over the menus since they opened
  // The menu window and row the pointer was last seen over (window 0: none).
  std::uint32_t mPointerWindow = 0;
  int mPointerRow = -1;
  BarTracking* mBar = nullptr;
};

// Installs the library's presenter for the framework's menus (Init_PXG) and removes it again
// (Exit_PXG); the presenter of the form library while installed, else null.
void InstallMenuPresenter();
void RemoveMenuPresenter();
FormMenuPresenter* InstalledMenuPresenter();

}  // namespace VM::PXG
