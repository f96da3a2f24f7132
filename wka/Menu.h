// Menus of the framework: menu bars, popup (context) menus and their submenus, the item texts
// with the shortcut spelled after a tab, the search of an item by command id, and the update
// pass that asks a menu's owner and the application for each item's text and state before the
// menu shows.
//
// The display has no menus of its own: a menu is a model kept here and named by a handle. What
// shows it is the menu presenter (SetMenuPresenter), which the form library installs; without one
// a popup menu chooses nothing and a menu bar takes no pixels. With one, a window's bar is a band
// at the top of its surface and the window's client area starts below it. A presenter that opens one of a window's menu-bar menus sends the
// window kMsgInitMenuPopup (value: the menu's handle) and, for the item chosen, kMsgCommand
// (value: the command id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Picture.h"
#include "platform/TPoint.h"
#include "platform/TimerService.h"

namespace VM::WKA {

class WindowBase;
using EventTarget = platform::EventTarget;

// A menu's handle; 0 names no menu, and a destroyed menu's handle is never given out again.
using MenuHandle = std::uint32_t;

// Update events before a menu shows; data: MenuItemRef (id -1 for the whole menu).
constexpr int kEventMenuItem = 1201;
constexpr int kEventMenuOpen = 1202;

// Item kinds by position.
constexpr int kMenuItemCommand = 0, kMenuItemSubMenu = 1, kMenuItemSeparator = 2;
// Flags of insertItem.
constexpr std::uint32_t kMenuFlagGreyed = 1, kMenuFlagChecked = 2, kMenuFlagColumnBreak = 4;
// An item text of this many characters or more is refused.
constexpr std::size_t kMenuTextLimit = 1000;

// Holds a menu's handle; its end leaves the menu alone. Positions are 0-based; a negative
// position appends. Operations on an unknown menu or a position outside it do nothing and answer
// failure (-1, false or the empty text).
class HMenu {
 public:
  HMenu() = default;
  explicit HMenu(MenuHandle menu) : handle(menu) {}
  virtual ~HMenu() = default;
  HMenu(const HMenu&) = default;
  HMenu& operator=(const HMenu&) = default;

  // A new empty menu into the handle (the one held before is left alone).
  bool create();
  // Destroys the menu and the submenus it holds; the handle becomes 0.
  void destroy();
  MenuHandle getHandle() const { return handle; }
  // Whether the handle names a live menu.
  bool exists() const;

  // -1 for an unknown menu.
  int getItemCount() const;
  // The command id of a command item, 0 for a separator, -1 for a submenu or outside the menu.
  std::int32_t getItemId(int position) const;
  // kMenuItemCommand, kMenuItemSubMenu or kMenuItemSeparator; -1 outside the menu.
  int getItemKind(int position) const;
  // The submenu of a submenu item (it stays owned by this menu); handle 0 otherwise.
  HMenu getSubMenu(int position) const;

  // Inserts a command item with the text and the shortcut's text after a tab; the shortcut is
  // kept as the item's data. A refused text or shortcut inserts nothing and answers 0; a
  // position outside the menu answers -1. Otherwise the position given, or the item count after
  // an append.
  int insertItem(int position, const char* text, std::int32_t id, std::uint32_t flags, std::uint32_t shortcut);
  // The item text followed by the shortcut text; false for a text of kMenuTextLimit characters
  // or more and for a shortcut AppendShortcutText refuses.
  static bool BuildMenuText(std::string& out, const char* text, std::uint32_t shortcut);
  // Inserts a submenu item; a menu cannot hold itself, directly or deeper. Same results as
  // insertItem.
  int insertSubMenu(int position, const char* text, const HMenu& submenu);
  int insertSeparator(int position);
  // Deletes the item; a submenu item's menu is destroyed with it.
  bool deleteItem(int position);

  // The first command item with the id among this menu's own items; -1 when none.
  int findItem(std::int32_t id) const;
  // Depth first through this menu and its submenus: the menu and position of the first command
  // item with the id.
  bool findItemDeep(std::int32_t id, HMenu& menu, int& position) const;

  // Sets the text of a command or submenu item (the command id stays).
  bool modifyItem(int position, const char* text);
  void modifyItemDeep(std::int32_t id, const char* text);
  // The item's whole text, the shortcut part after the tab included; empty when nothing is found.
  bool getItemText(int position, std::string& text) const;
  void getItemTextDeep(std::int32_t id, std::string& text) const;
  bool checkItem(int position, bool checked);
  void checkItemDeep(std::int32_t id, bool checked);
  bool enableItem(int position, bool enabled);
  void enableItemDeep(std::int32_t id, bool enabled);

  // What a presenter draws: the item's shortcut value, check mark, greyed state and column
  // break (false and 0 outside the menu).
  std::uint32_t getItemData(int position) const;
  bool isItemChecked(int position) const;
  bool isItemEnabled(int position) const;
  bool startsColumn(int position) const;

 protected:
  MenuHandle handle = 0;
};

// A popup menu, destroyed with its holder.
class HPopupMenu : public HMenu {
 public:
  HPopupMenu() = default;
  ~HPopupMenu() override;
  HPopupMenu(const HPopupMenu&) = delete;
  HPopupMenu& operator=(const HPopupMenu&) = delete;

  // A new menu in place of the one held (which is destroyed); the first-submenu flag is cleared.
  bool create();
  // Shows the menu (or its first submenu when showFirstSubMenu is set) at the screen point, or at
  // the pointer when none is given. First the update pass: 1202 for the whole menu to the target
  // and, unhandled, to the application; when neither takes it, 1201 for each command item the
  // same way, and each submenu the same pass. Then the presenter lets the user choose; with
  // sendCommand a chosen command goes to the target as 1200 and, unhandled, to the application.
  // Answers the chosen command, -1 when none (or when the pointer's position is unknown).
  std::int32_t track(EventTarget* target, const WindowBase* owner, bool sendCommand, const TPoint* at = nullptr);

  bool showFirstSubMenu = false;
};

// The application's and the main windows' menu bar; its window destroys it.
class HMenuBar : public HMenu {
 public:
  using HMenu::HMenu;
};

// The data of the update events: an item of a menu (id -1 for the whole menu).
struct MenuItemRef {
  std::int32_t id;
  HMenu* menu;

  // The new text, with the tab and the shortcut text of the current one kept; null is "".
  void setText(const char* text);
  void setChecked(bool checked);
  void setEnabled(bool enabled);
};

// Shows popup menus and lets the user choose.
class MenuPresenter {
 public:
  virtual ~MenuPresenter();
  // Shows the menu at the screen point for the owner's window until the user chooses or
  // cancels; answers the chosen command id, 0 when none.
  virtual std::int32_t trackPopupMenu(const HMenu& menu, std::uint32_t ownerWindow, TPoint at) = 0;
  // A window's menu bar as a band at the top of its surface: its height (0: the bar takes no
  // pixels and the client area is the whole surface), its drawing over the surface's top rows,
  // and a press at a point of the band (the window hears kMsgInitMenuPopup and kMsgCommand).
  virtual int menuBarHeight(const HMenu& bar) { return 0; }
  virtual void drawMenuBar(const HMenu& bar, std::uint32_t window, Picture& surface) {}
  virtual void pressMenuBar(const HMenu& bar, std::uint32_t window, TPoint at) {}
  // Opens the bar's menu of the title (the bar's submenus counted from 0), as a press on it does.
  virtual void openMenuBarTitle(const HMenu& bar, std::uint32_t window, int title) {}
  // Ends the tracking in progress (a bar's menus included) as Escape at the outermost level
  // ends it: no command is chosen and no other title opens. Answers whether one was in progress.
  virtual bool cancelTracking() { return false; }
};

// The title of the bar (its submenus counted from 0, as the bar shows them) whose text marks the
// character with "&" (either letter case; "&&" marks none); -1 when none does.
int MenuBarMnemonicTitle(const HMenu& bar, char character);

// The update pass before a menu shows: `send` delivers 1202 for the whole menu and, when that is
// not taken, 1201 for each command item in order; with `deep` each submenu gets the same pass.
void UpdateMenuItems(HMenu menu, const std::function<bool(int, void*)>& send, bool deep);

// Installs the presenter (null: none); answers the previous one.
MenuPresenter* SetMenuPresenter(MenuPresenter* presenter);
MenuPresenter* GetMenuPresenter();
// Ends the installed presenter's tracking in progress (MenuPresenter::cancelTracking); answers
// whether a menu was open. Its loop returns at its next message.
bool CancelMenuTracking();
// How many popup menus are being tracked now.
int TrackedPopupMenus();

// Start and end of the framework's menu support: the end destroys every menu still there.
bool StartMenus();
void EndMenus();

}  // namespace VM::WKA
