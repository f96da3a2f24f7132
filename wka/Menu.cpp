// The menu model, its operations, the popup menu's update pass and the presenter hook.
#include "wka/Menu.h"

#include <cctype>
#include <functional>
#include <map>
#include <vector>

#include "platform/WindowBackend.h"
#include "wka/Application.h"
#include "wka/KeyCodes.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {
namespace {

// Keeps the menus as item lists in one map keyed by handle, so an HMenu is just a number and its
// copies name the same menu. Each operation looks the handle up again and answers failure when the
// menu or position is gone. Nesting is by handle too: a submenu item stores the handle of another
// map entry, which is destroyed along with the item's menu. HPopupMenu::track runs the update
// pass, in which handlers change items through MenuItemRef, then hands the menu to the installed
// presenter and sends on the command it answers.
struct MenuItem {
  int kind = kMenuItemCommand;
  std::int32_t id = 0;
  std::string text;
  std::uint32_t data = 0;  // the shortcut value
  bool greyed = false;
  bool checked = false;
  bool columnBreak = false;
  MenuHandle submenu = 0;
};

// A position is the index in this vector, so pointers from ItemAt go stale once an item is
// inserted or erased.
struct MenuData {
  std::vector<MenuItem> items;
};

// Menus live on the GUI thread only. Handles count up, so a stale handle never names a new menu.
std::map<MenuHandle, MenuData> gMenus;
// Starts at 1 because 0 names no menu. EndMenus leaves the counter as it is, so handles from
// before it stay unknown afterwards.
MenuHandle gNextHandle = 1;
// A count and not a flag, because a handler may track a second popup while the first is still
// open.
int gTracked = 0;
// Held but not owned: whoever installs a presenter must replace it here before destroying it.
MenuPresenter* gPresenter = nullptr;

// The pointer stays good while other menus come and go, since map nodes do not move; it ends when
// this menu is erased.
MenuData* Find(MenuHandle handle) {
  const auto it = gMenus.find(handle);
  return it != gMenus.end() ? &it->second : nullptr;
}

MenuItem* ItemAt(MenuHandle handle, int position) {
  MenuData* menu = Find(handle);
  if (menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return nullptr;
  return &menu->items[static_cast<std::size_t>(position)];
}

MenuHandle NewMenu() {
  const MenuHandle handle = gNextHandle++;
  gMenus[handle];
  return handle;
}

// The items are moved out and the entry erased before the descent, so no iterator is used across
// the nested erases. An unknown handle is passed over, which covers a submenu that was already
// destroyed through another holder.
void DestroyTree(MenuHandle handle) {
  const auto it = gMenus.find(handle);
  if (it == gMenus.end()) return;
  const std::vector<MenuItem> items = std::move(it->second.items);
  gMenus.erase(it);
  for (const MenuItem& item : items) {
    if (item.kind == kMenuItemSubMenu) DestroyTree(item.submenu);
  }
}

// Whether `inner` is `outer` or lies somewhere below it.
bool Contains(MenuHandle outer, MenuHandle inner) {
  // With File holding Recent and Recent holding Deeper, Contains(File, Deeper) misses here twice
  // and hits in the second nested call. insertSubMenu uses that answer to refuse File inside
  // Deeper.
  if (outer == inner) return true;
  const MenuData* menu = Find(outer);
  if (menu == nullptr) return false;
  for (const MenuItem& item : menu->items) {
    if (item.kind == kMenuItemSubMenu && Contains(item.submenu, inner)) return true;
  }
  return false;
}

// Inserts at a position (negative appends); answers the position given or the count after an
// append, -1 for an unknown menu or a position past the end.
int Insert(MenuHandle handle, int position, MenuItem item) {
  // With two items, position 2 inserts at the end and answers 2, -1 appends and answers 3, and 3
  // answers -1.
  MenuData* menu = Find(handle);
  if (menu == nullptr) return -1;
  if (position < 0) {
    menu->items.push_back(std::move(item));
    return static_cast<int>(menu->items.size());
  }
  if (static_cast<std::size_t>(position) > menu->items.size()) return -1;
  menu->items.insert(menu->items.begin() + position, std::move(item));
  return position;
}

// Both update passes ask the receiver first and the application for what it leaves.
bool SendToTargetThenApplication(EventTarget* target, int id, void* data) {
  // The application hears the event when there is no target or the target returned false, so a
  // target that takes an event hides it from the application.
  if (target != nullptr && target->sendEvent(id, data)) return true;
  Application* app = Application::getInstance();
  return app != nullptr && app->sendEvent(id, data);
}

// Counts for as long as it is in scope, so every return path of track lowers the count again.
// Copying is deleted because a copy would lower it twice for one raise.
struct TrackedCount {
  TrackedCount() { ++gTracked; }
  ~TrackedCount() { --gTracked; }
  TrackedCount(const TrackedCount&) = delete;
  TrackedCount& operator=(const TrackedCount&) = delete;
};

}  // namespace

bool HMenu::create() {
  handle = NewMenu();
  return true;
}

void HMenu::destroy() {
  // Clears this object's handle; copies keep the number, and for them exists() now answers false.
  DestroyTree(handle);
  handle = 0;
}

bool HMenu::exists() const { return Find(handle) != nullptr; }

int HMenu::getItemCount() const {
  const MenuData* menu = Find(handle);
  return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

std::int32_t HMenu::getItemId(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  if (item == nullptr || item->kind == kMenuItemSubMenu) return -1;
  return item->kind == kMenuItemSeparator ? 0 : item->id;
}

int HMenu::getItemKind(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return item != nullptr ? item->kind : -1;
}

HMenu HMenu::getSubMenu(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return HMenu(item != nullptr && item->kind == kMenuItemSubMenu ? item->submenu : 0);
}

bool HMenu::BuildMenuText(std::string& out, const char* text, std::uint32_t shortcut) {
  const std::string itemText = text != nullptr ? text : "";
  // The limit applies to the item text alone: 999 characters pass and the shortcut text is still
  // added after them. `out` is written once both checks have passed, so a refusal leaves it
  // unchanged.
  if (itemText.size() >= kMenuTextLimit) return false;
  char shortcutText[kShortcutTextRoom] = {};
  if (!AppendShortcutText(shortcutText, shortcut)) return false;
  out = itemText + shortcutText;
  return true;
}

int HMenu::insertItem(int position, const char* text, std::int32_t id, std::uint32_t flags, std::uint32_t shortcut) {
  MenuItem item;
  // The text is built before the menu is looked up, so a refused text answers 0 even when the
  // handle is unknown.
  if (!BuildMenuText(item.text, text, shortcut)) return 0;
  item.id = id;
  item.data = shortcut;
  // The flags are independent bits: 5 gives a greyed item that starts a column and has no check
  // mark.
  item.greyed = (flags & kMenuFlagGreyed) != 0;
  item.checked = (flags & kMenuFlagChecked) != 0;
  item.columnBreak = (flags & kMenuFlagColumnBreak) != 0;
  return Insert(handle, position, std::move(item));
}

int HMenu::insertSubMenu(int position, const char* text, const HMenu& submenu) {
  // A menu inside itself would make every deep search and the update pass loop.
  if (!submenu.exists() || Contains(submenu.handle, handle)) return -1;
  MenuItem item;
  item.kind = kMenuItemSubMenu;
  // The searches by id look at the kind first, so this -1 is not found as a command.
  item.id = -1;
  item.text = text != nullptr ? text : "";
  item.submenu = submenu.handle;
  return Insert(handle, position, std::move(item));
}

int HMenu::insertSeparator(int position) {
  MenuItem item;
  item.kind = kMenuItemSeparator;
  return Insert(handle, position, std::move(item));
}

bool HMenu::deleteItem(int position) {
  MenuData* menu = Find(handle);
  // ItemAt succeeds only for a known menu, so this one check also covers a null `menu`.
  if (ItemAt(handle, position) == nullptr) return false;
  // Copied because the erase destroys the stored item, while its submenu handle is still needed
  // afterwards.
  const MenuItem item = menu->items[static_cast<std::size_t>(position)];
  menu->items.erase(menu->items.begin() + position);
  if (item.kind == kMenuItemSubMenu) DestroyTree(item.submenu);
  return true;
}

int HMenu::findItem(std::int32_t id) const {
  const MenuData* menu = Find(handle);
  if (menu == nullptr) return -1;
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    // Without the kind test a search for 0 would hit a separator and a search for -1 a submenu, as
    // those are the ids they hold.
    if (menu->items[i].kind == kMenuItemCommand && menu->items[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

bool HMenu::findItemDeep(std::int32_t id, HMenu& menu, int& position) const {
  const MenuData* own = Find(handle);
  if (own == nullptr) return false;
  for (std::size_t i = 0; i < own->items.size(); ++i) {
    const MenuItem& item = own->items[i];
    if (item.kind == kMenuItemCommand && item.id == id) {
      menu = HMenu(handle);
      position = static_cast<int>(i);
      return true;
    }
    // The descent happens at the submenu's own place in the order, so a match inside it wins over
    // a later item of this menu. `menu` and `position` are written on a hit alone.
    if (item.kind == kMenuItemSubMenu && HMenu(item.submenu).findItemDeep(id, menu, position)) return true;
  }
  return false;
}

bool HMenu::modifyItem(int position, const char* text) {
  MenuItem* item = ItemAt(handle, position);
  if (item == nullptr || item->kind == kMenuItemSeparator) return false;
  // Replaces the whole text, a shortcut part after the tab included, and leaves the shortcut value
  // in `data`. MenuItemRef::setText is the way to keep that part.
  item->text = text != nullptr ? text : "";
  return true;
}

void HMenu::modifyItemDeep(std::int32_t id, const char* text) {
  HMenu menu;
  int position = -1;
  if (findItemDeep(id, menu, position)) menu.modifyItem(position, text);
}

bool HMenu::getItemText(int position, std::string& text) const {
  const MenuItem* item = ItemAt(handle, position);
  // Assigned on failure as well, so a reused string does not keep the text of an earlier item.
  text = item != nullptr ? item->text : std::string();
  return item != nullptr;
}

void HMenu::getItemTextDeep(std::int32_t id, std::string& text) const {
  HMenu menu;
  int position = -1;
  text.clear();
  if (findItemDeep(id, menu, position)) menu.getItemText(position, text);
}

bool HMenu::checkItem(int position, bool checked) {
  MenuItem* item = ItemAt(handle, position);
  if (item == nullptr) return false;
  item->checked = checked;
  return true;
}

void HMenu::checkItemDeep(std::int32_t id, bool checked) {
  HMenu menu;
  int position = -1;
  if (findItemDeep(id, menu, position)) menu.checkItem(position, checked);
}

bool HMenu::enableItem(int position, bool enabled) {
  MenuItem* item = ItemAt(handle, position);
  if (item == nullptr) return false;
  // The model stores the opposite state; submenus and separators can be greyed too.
  item->greyed = !enabled;
  return true;
}

void HMenu::enableItemDeep(std::int32_t id, bool enabled) {
  HMenu menu;
  int position = -1;
  if (findItemDeep(id, menu, position)) menu.enableItem(position, enabled);
}

std::uint32_t HMenu::getItemData(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return item != nullptr ? item->data : 0;
}

bool HMenu::isItemChecked(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return item != nullptr && item->checked;
}

bool HMenu::isItemEnabled(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return item != nullptr && !item->greyed;
}

bool HMenu::startsColumn(int position) const {
  const MenuItem* item = ItemAt(handle, position);
  return item != nullptr && item->columnBreak;
}

void UpdateMenuItems(HMenu menu, const std::function<bool(int, void*)>& send, bool deep) {
  // Points at this call's own copy of the handle, so a handler may use the reference during the
  // event but must not keep it.
  MenuItemRef whole{-1, &menu};
  // A handler that takes this event has dealt with the whole menu: neither its items nor its
  // submenus are asked.
  if (send(kEventMenuOpen, &whole)) return;
  // The count is read again each step: a handler may change the menu.
  for (int position = 0; position < menu.getItemCount(); ++position) {
    const int kind = menu.getItemKind(position);
    if (kind == kMenuItemCommand) {
      MenuItemRef item{menu.getItemId(position), &menu};
      // The result is ignored, so taking one item's event does not stop the items after it.
      send(kEventMenuItem, &item);
    } else if (kind == kMenuItemSubMenu && deep) {
      UpdateMenuItems(menu.getSubMenu(position), send, true);
    }
  }
}

HPopupMenu::~HPopupMenu() { destroy(); }

bool HPopupMenu::create() {
  // HMenu::create overwrites the handle, so without this the old menu would stay in the map with
  // no holder to destroy it.
  destroy();
  showFirstSubMenu = false;
  return HMenu::create();
}

std::int32_t HPopupMenu::track(EventTarget* target, const WindowBase* owner, bool sendCommand, const TPoint* at) {
  const TrackedCount tracked;
  // Only the owner's window handle is used, read before any handler runs.
  const std::uint32_t ownerWindow = owner != nullptr ? owner->getWindowHandle() : 0;
  TPoint point;
  if (at != nullptr) {
    point = *at;
  } else if (!platform::windowBackend().pointerPosition(point)) {
    return -1;
  }
  const HMenu shown = showFirstSubMenu ? getSubMenu(0) : HMenu(handle);
  // Runs before the presenter is called, so the texts and states set by handlers are in the model
  // when it is drawn.
  UpdateMenuItems(shown, [target](int id, void* data) { return SendToTargetThenApplication(target, id, data); }, true);
  const std::int32_t chosen = gPresenter != nullptr ? gPresenter->trackPopupMenu(shown, ownerWindow, point) : 0;
  // Zero and negative answers count as no choice, so a command needs a positive id to be reported
  // from here.
  if (chosen <= 0) return -1;
  if (sendCommand) {
    CommandEvent command{chosen};
    // Whether anyone takes the command does not matter to the caller, who gets the id either way.
    SendToTargetThenApplication(target, kEventCommand, &command);
  }
  return chosen;
}

void MenuItemRef::setText(const char* text) {
  if (menu == nullptr) return;
  std::string current;
  menu->getItemTextDeep(id, current);
  std::string next = text != nullptr ? text : "";
  const std::size_t tab = current.find('\t');
  // "Open\tCtrl+O" given "Open File..." becomes "Open File...\tCtrl+O". The check on the tab is
  // needed because substr throws for npos.
  if (tab != std::string::npos) next += current.substr(tab);
  menu->modifyItemDeep(id, next.c_str());
}

void MenuItemRef::setChecked(bool checked) {
  if (menu != nullptr) menu->checkItemDeep(id, checked);
}

void MenuItemRef::setEnabled(bool enabled) {
  if (menu != nullptr) menu->enableItemDeep(id, enabled);
}

MenuPresenter::~MenuPresenter() = default;

int MenuBarMnemonicTitle(const HMenu& bar, char character) {
  // The cast matters for characters above 127: tolower is undefined for a negative char.
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  int title = 0;
  for (int position = 0; position < bar.getItemCount(); ++position) {
    if (bar.getItemKind(position) != kMenuItemSubMenu) continue;
    std::string text;
    bar.getItemText(position, text);
    // Writing i + 1 < size keeps an empty text from wrapping below zero and leaves a character
    // after each "&" to read. In "Save && E&xit" the pair at 5 and 6 is stepped over, and the "&"
    // at 9 marks "x".
    for (std::size_t i = 0; i + 1 < text.size() && text[i] != '\t'; ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] != '&' && lower(text[i + 1]) == lower(character)) return title;
      ++i;  // "&&" is a plain "&"; a marked character that differs is passed
    }
    // Counts submenus alone: on a bar holding a plain command and then "&File", "f" answers 0
    // although the item's position is 1.
    ++title;
  }
  return -1;
}

MenuPresenter* SetMenuPresenter(MenuPresenter* presenter) {
  MenuPresenter* previous = gPresenter;
  // Handing back the old pointer lets a caller install a presenter for a while and then restore
  // the one before.
  gPresenter = presenter;
  return previous;
}

MenuPresenter* GetMenuPresenter() { return gPresenter; }

bool CancelMenuTracking() { return gPresenter != nullptr && gPresenter->cancelTracking(); }

int TrackedPopupMenus() { return gTracked; }

bool StartMenus() { return true; }

// Submenus are entries of the same map, so clearing it takes whole trees without walking them.
void EndMenus() { gMenus.clear(); }

}  // namespace VM::WKA
