// Tests of the menus: item texts with their shortcuts, the search by command id, the update pass
// of popup menus and of menu-bar menus, the accelerators of the menu bar and the quit command.
#include "wka/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wka/Init.h"
#include "wka/WindowEventsTestSupport.h"

namespace VM::WKA {
namespace {

using testing::Display;
using testing::Recording;
using testing::RecordingWindow;
using testing::Seen;

// Exercises the menus at two levels: the model alone, and the model together with an application,
// windows and recorded events. Small nested menus are built per test, and a scripted presenter
// plays the user by noting what it is shown and answering a preset choice. Events are compared as
// ordered lists of an id with its values, so both the content and the order of an update pass
// count. The presenter and the menus are global state, so the Popups fixture puts the earlier
// presenter back and the Menus fixture clears the menus.
constexpr std::uint32_t kCtrlS = kCtrlBit | 83;
// A shortcut value is a modifier bit joined with a key code; this one is spelled "Ctrl+O" in the
// item texts below.
constexpr std::uint32_t kCtrlO = kCtrlBit | 79;
constexpr std::uint32_t kCtrlE = kCtrlBit | 69;
constexpr std::uint32_t kAltX = kAltBit | 88;

// Works without a display or an application: the key codes are started because item texts spell
// out their shortcuts.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override { StartKeyCodes(); }
  void TearDown() override {
    // A plain HMenu leaves its menu in the global map when it goes out of scope, so the map is
    // emptied between tests.
    EndMenus();
    EndKeyCodes();
  }
};

// Gives one entry per item with "" for a separator, and an empty list for an unknown menu, whose
// count of -1 ends the loop at once.
std::vector<std::string> Texts(const HMenu& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu.getItemCount(); ++i) {
    std::string text;
    menu.getItemText(i, text);
    out.push_back(text);
  }
  return out;
}

TEST_F(Menus, InsertFindModifyCheckAndEnableGiveTheirTexts) {
  // One operation on a fresh two-item menu, with the number it answers and the texts left behind.
  // Operations that answer bool are turned into 1 or 0 so that they fit the same table.
  struct Case {
    const char* name;
    std::function<int(HMenu&)> act;  // on a menu holding "Open\tCtrl+O" (101) and "Close" (102)
    int result;
    std::vector<std::string> texts;
  };
  // One length on each side of kMenuTextLimit: 999 is the longest text accepted and 1000 the
  // shortest refused.
  const std::string long999(999, 'a'), long1000(1000, 'a');
  const Case cases[] = {
      {"no shortcut", [](HMenu& m) { return m.insertItem(-1, "Quit", 103, 0, 0); }, 3,
       {"Open\tCtrl+O", "Close", "Quit"}},
      {"Ctrl+S", [](HMenu& m) { return m.insertItem(-1, "Save", 103, 0, kCtrlS); }, 3,
       {"Open\tCtrl+O", "Close", "Save\tCtrl+S"}},
      {"at a position", [](HMenu& m) { return m.insertItem(1, "New", 103, 0, 0); }, 1,
       {"Open\tCtrl+O", "New", "Close"}},
      {"at the end's position", [](HMenu& m) { return m.insertItem(2, "New", 103, 0, 0); }, 2,
       {"Open\tCtrl+O", "Close", "New"}},
      {"Caps Lock refused", [](HMenu& m) { return m.insertItem(-1, "Caps", 103, 0, 9); }, 0,
       {"Open\tCtrl+O", "Close"}},
      {"keypad bit refused", [](HMenu& m) { return m.insertItem(-1, "Num", 103, 0, kKeypadBit | 83); }, 0,
       {"Open\tCtrl+O", "Close"}},
      {"999 characters", [&](HMenu& m) { return m.insertItem(-1, long999.c_str(), 103, 0, 0); }, 3,
       {"Open\tCtrl+O", "Close", long999}},
      {"1000 characters refused", [&](HMenu& m) { return m.insertItem(-1, long1000.c_str(), 103, 0, 0); }, 0,
       {"Open\tCtrl+O", "Close"}},
      {"past the end refused", [](HMenu& m) { return m.insertItem(3, "Far", 103, 0, 0); }, -1,
       {"Open\tCtrl+O", "Close"}},
      {"separator", [](HMenu& m) { return m.insertSeparator(1); }, 1, {"Open\tCtrl+O", "", "Close"}},
      {"find", [](HMenu& m) { return m.findItem(102); }, 1, {"Open\tCtrl+O", "Close"}},
      {"find nothing", [](HMenu& m) { return m.findItem(555); }, -1, {"Open\tCtrl+O", "Close"}},
      {"modify", [](HMenu& m) { return int(m.modifyItem(1, "Shut")); }, 1, {"Open\tCtrl+O", "Shut"}},
      {"modify deep", [](HMenu& m) { m.modifyItemDeep(101, "Load"); return 0; }, 0, {"Load", "Close"}},
      {"modify outside", [](HMenu& m) { return int(m.modifyItem(2, "X")); }, 0, {"Open\tCtrl+O", "Close"}},
      {"setText keeps the shortcut",
       [](HMenu& m) {
         // Builds the same reference that the update pass hands to a handler, so setText is
         // covered here without any events.
         MenuItemRef{101, &m}.setText("Open File...");
         return 0;
       },
       0, {"Open File...\tCtrl+O", "Close"}},
      {"setText of null",
       [](HMenu& m) {
         MenuItemRef{102, &m}.setText(nullptr);
         return 0;
       },
       0, {"Open\tCtrl+O", ""}},
      {"delete", [](HMenu& m) { return int(m.deleteItem(0)); }, 1, {"Close"}},
      {"delete outside", [](HMenu& m) { return int(m.deleteItem(2)); }, 0, {"Open\tCtrl+O", "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, and its destructor destroys the menu at the end of the round, so
    // no case sees the changes of another.
    HPopupMenu menu;
    ASSERT_TRUE(menu.create());
    // An append answers the count after it, hence 1 here and 2 for the next item.
    ASSERT_EQ(menu.insertItem(-1, "Open", 101, 0, kCtrlO), 1);
    ASSERT_EQ(menu.insertItem(-1, "Close", 102, kMenuFlagChecked, 0), 2);
    // Must come before the texts are compared, since `act` is what changes the menu.
    EXPECT_EQ(c.act(menu), c.result);
    EXPECT_EQ(Texts(menu), c.texts);
  }
  // The flags and states as a presenter reads them.
  HPopupMenu menu;
  menu.create();
  menu.insertItem(-1, "Grey", 1, kMenuFlagGreyed, kCtrlS);
  // All three flags at once show that each bit is read on its own; the item before it has just one
  // set.
  menu.insertItem(-1, "Both", 2, kMenuFlagGreyed | kMenuFlagChecked | kMenuFlagColumnBreak, 0);
  EXPECT_EQ(menu.getItemData(0), kCtrlS);
  EXPECT_FALSE(menu.isItemEnabled(0));
  EXPECT_FALSE(menu.isItemChecked(0));
  EXPECT_FALSE(menu.startsColumn(0));
  EXPECT_TRUE(menu.isItemChecked(1) && !menu.isItemEnabled(1) && menu.startsColumn(1));
  // The 1 is a command id, which belongs to the item at position 0, while the direct calls below
  // take positions.
  MenuItemRef{1, &menu}.setEnabled(true);
  MenuItemRef{1, &menu}.setChecked(true);
  EXPECT_TRUE(menu.isItemEnabled(0) && menu.isItemChecked(0));
  EXPECT_TRUE(menu.checkItem(1, false) && menu.enableItem(1, true));
  EXPECT_TRUE(!menu.isItemChecked(1) && menu.isItemEnabled(1));
}

// File { Open 1, Recent { A 10, Deeper { B 20 } }, separator, Close 2 }.
struct Tree {
  // Fills the innermost menu first, though the order of filling is free: a submenu item stores a
  // handle, so items added to `deeper` later would show up as well. What insertSubMenu does need
  // is that the submenu has already been created.
  Tree() {
    file.create();
    recent.create();
    deeper.create();
    deeper.insertItem(-1, "B", 20, 0, 0);
    recent.insertItem(-1, "A", 10, 0, 0);
    recent.insertSubMenu(-1, "Deeper", deeper);
    file.insertItem(-1, "Open", 1, 0, kCtrlO);
    file.insertSubMenu(-1, "Recent", recent);
    file.insertSeparator(-1);
    file.insertItem(-1, "Close", 2, 0, 0);
  }
  // Destroying this popup takes the two submenus with it. They are held as plain HMenu, whose end
  // leaves the menu alone, so each menu has one owner.
  HPopupMenu file;
  HMenu recent, deeper;
};

TEST_F(Menus, KindsIdsAndTheDeepSearch) {
  Tree t;
  EXPECT_EQ(t.file.getItemCount(), 4);
  const int kinds[] = {kMenuItemCommand, kMenuItemSubMenu, kMenuItemSeparator, kMenuItemCommand};
  // A submenu answers -1 and a separator 0, so an id by itself does not tell the kind of an item.
  const std::int32_t ids[] = {1, -1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.file.getItemKind(i), kinds[i]);
    EXPECT_EQ(t.file.getItemId(i), ids[i]);
  }
  EXPECT_EQ(t.file.getSubMenu(1).getHandle(), t.recent.getHandle());
  // Item 0 is a command, so there is no submenu to give and the handle is 0.
  EXPECT_EQ(t.file.getSubMenu(0).getHandle(), 0u);
  // Only the own items for findItem; depth first for findItemDeep.
  EXPECT_EQ(t.file.findItem(10), -1);
  // Positions count the submenu and the separator too, which puts Close at 3.
  EXPECT_EQ(t.file.findItem(2), 3);
  HMenu found;
  int position = -1;
  // Found two levels down, so the menu reported is the one that holds the item and not the one the
  // search began in.
  ASSERT_TRUE(t.file.findItemDeep(20, found, position));
  EXPECT_EQ(found.getHandle(), t.deeper.getHandle());
  EXPECT_EQ(position, 0);
  // The search goes through Recent and Deeper before it comes back to position 3, and both results
  // are replaced by the new hit.
  ASSERT_TRUE(t.file.findItemDeep(2, found, position));
  EXPECT_EQ(found.getHandle(), t.file.getHandle());
  EXPECT_EQ(position, 3);
  EXPECT_FALSE(t.file.findItemDeep(99, found, position));
  // The deep operations reach every depth.
  t.file.checkItemDeep(20, true);
  t.file.enableItemDeep(10, false);
  t.file.modifyItemDeep(20, "Bee");
  // Read through the handle kept in the tree: the search reached the same model, so the change
  // made through `file` is visible here.
  EXPECT_TRUE(t.deeper.isItemChecked(0));
  EXPECT_FALSE(t.recent.isItemEnabled(0));
  std::string text;
  t.file.getItemTextDeep(20, text);
  EXPECT_EQ(text, "Bee");
  t.file.getItemTextDeep(1, text);
  // The text comes back whole, with the tab and the shortcut, which is what setText relies on.
  EXPECT_EQ(text, "Open\tCtrl+O");
  // Deleting a submenu item destroys the submenu and what it holds.
  EXPECT_TRUE(t.file.deleteItem(1));
  // `recent` still holds its old number; what has gone is the entry behind it, and `deeper` went
  // in the same descent.
  EXPECT_FALSE(t.recent.exists());
  EXPECT_FALSE(t.deeper.exists());
  EXPECT_FALSE(t.file.findItemDeep(20, found, position));
}

TEST_F(Menus, BadInputIsRefusedAndChangesNothing) {
  Tree t;
  const std::vector<std::string> before = Texts(t.file);
  // Unknown ids: the deep operations do nothing, the text is empty.
  t.file.modifyItemDeep(77, "X");
  t.file.checkItemDeep(77, true);
  t.file.enableItemDeep(77, false);
  // The reference finds no current text and then no item to modify, so the call ends without
  // effect.
  MenuItemRef{77, &t.file}.setText("Y");
  // Filled beforehand to show that a failed search empties the string instead of leaving it as it
  // was.
  std::string text = "stale";
  t.file.getItemTextDeep(77, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Texts(t.file), before);
  // Positions outside the menu.
  for (int position : {4, 100, -1}) {
    // With four items, 4 is the first position outside. -1 means append when inserting, but here
    // it names no item.
    SCOPED_TRACE(position);
    EXPECT_EQ(t.file.getItemKind(position), -1);
    EXPECT_EQ(t.file.getItemId(position), -1);
    EXPECT_FALSE(t.file.getItemText(position, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(t.file.modifyItem(position, "X"));
    EXPECT_FALSE(t.file.checkItem(position, true));
    EXPECT_FALSE(t.file.enableItem(position, true));
    EXPECT_FALSE(t.file.deleteItem(position));
  }
  // 4 would be accepted as the end; 5 is the first position an insert refuses.
  EXPECT_EQ(t.file.insertSeparator(5), -1);
  // File does not lie inside Deeper, so the nesting check passes and it is the position that
  // refuses.
  EXPECT_EQ(t.file.insertSubMenu(5, "Far", t.deeper), -1);
  // A menu inside itself, directly or through a submenu, is refused; so is a menu that is gone.
  EXPECT_EQ(t.file.insertSubMenu(-1, "Self", t.file), -1);
  // Deeper already lies two levels below File, so this would close a loop that the deep search
  // could not leave.
  EXPECT_EQ(t.deeper.insertSubMenu(-1, "Loop", t.file), -1);
  EXPECT_EQ(t.deeper.insertSubMenu(-1, "Loop", t.recent), -1);
  HMenu gone;
  gone.create();
  // destroy() sets the handle of `gone` to 0, while the copy keeps the number, which makes it a
  // stale handle to try out.
  HMenu copy = gone;
  gone.destroy();
  EXPECT_EQ(t.file.insertSubMenu(-1, "Gone", copy), -1);
  EXPECT_EQ(Texts(t.file), before);
  // Operations on a destroyed menu find nothing.
  EXPECT_EQ(copy.getItemCount(), -1);
  // The text is acceptable, so the answer comes from the menu lookup: -1 and not the 0 of a
  // refused text.
  EXPECT_EQ(copy.insertItem(-1, "X", 1, 0, 0), -1);
  EXPECT_EQ(copy.findItem(1), -1);
  // The separator is no text item.
  EXPECT_FALSE(t.file.modifyItem(2, "X"));
}

TEST_F(Menus, TheFrameworkEndDestroysTheMenusLeft) {
  ASSERT_TRUE(Init_WKA(kLibraryVersion, kLibraryBuild));
  // Still in scope when the framework ends, so its destructor later runs on a handle that is
  // already unknown and finds nothing to destroy.
  HPopupMenu popup;
  popup.create();
  HMenu left;
  left.create();
  Exit_WKA();
  EXPECT_FALSE(popup.exists());
  EXPECT_FALSE(left.exists());
  // A handle of a menu gone names no later menu.
  HMenu later;
  later.create();
  // The handle counter goes on after the menus are cleared, so the new menu cannot be mistaken for
  // the old one.
  EXPECT_NE(later.getHandle(), left.getHandle());
  EXPECT_FALSE(popup.exists());
}

// Chooses as scripted and notes what the menu showed when it was presented.
struct ScriptedPresenter : MenuPresenter {
  // Called after the update pass, so the texts and states noted here are the ones the handlers
  // left.
  std::int32_t trackPopupMenu(const HMenu& menu, std::uint32_t owner, TPoint at) override {
    shown = menu.getHandle();
    ownerWindow = owner;
    point = at;
    trackedDuring = TrackedPopupMenus();
    texts = Texts(menu);
    // One presenter serves several track calls, so the states of the menu shown before are dropped
    // first.
    enabled.clear();
    checked.clear();
    for (int i = 0; i < menu.getItemCount(); ++i) {
      enabled.push_back(menu.isItemEnabled(i));
      checked.push_back(menu.isItemChecked(i));
    }
    // Runs while the popup still counts as tracked, which lets a test send messages in the middle
    // of tracking.
    if (during) during();
    return choice;
  }
  // Answered as it stands, without checking that the menu has such an item; 0 means the user
  // cancelled.
  std::int32_t choice = 0;
  MenuHandle shown = 0;
  std::uint32_t ownerWindow = 0;
  TPoint point{-1, -1};
  int trackedDuring = 0;
  std::vector<std::string> texts;
  std::vector<bool> enabled, checked;
  std::function<void()> during;
};

class Popups : public Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    // The earlier presenter is kept so that TearDown can put it back.
    previous_ = SetMenuPresenter(&presenter);
  }
  void TearDown() override {
    // The presenter is a member of this fixture, so the global pointer has to leave it before the
    // fixture is destroyed.
    SetMenuPresenter(previous_);
    Display::TearDown();
  }
  ScriptedPresenter presenter;

 private:
  MenuPresenter* previous_ = nullptr;
};

using RecordingTarget = Recording<platform::EventTarget>;

TEST_F(Popups, TheUpdatePassAsksTheOwnerAndThenTheApplication) {
  // Owner's events for the tree: the whole menu, its command items and the submenus the same way.
  const std::vector<Seen> fullPass = {{1202, {-1}}, {1201, {1}}, {1202, {-1}}, {1201, {10}},
                                      {1202, {-1}}, {1201, {20}}, {1201, {2}}};
  struct Case {
    const char* name;
    // The event ids each side takes; an event outside its list is recorded and passed on.
    std::vector<int> ownerHandles, appHandles;
    std::vector<Seen> owner, app;
  };
  // In the last case the owner takes each 1201 but not 1202, so the application hears just the
  // three whole-menu events, one each for File, Recent and Deeper.
  const Case cases[] = {
      {"owner takes 1202", {1202}, {}, {{1202, {-1}}}, {}},
      {"application takes 1202", {}, {1202}, {{1202, {-1}}}, {{1202, {-1}}}},
      {"nobody takes anything", {}, {}, fullPass, fullPass},
      {"owner takes the items", {1201}, {}, fullPass, {{1202, {-1}}, {1202, {-1}}, {1202, {-1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    // The owner is new in each round, while the application is shared and needs its record cleared
    // below.
    RecordingTarget owner;
    owner.handles = c.ownerHandles;
    app->handles = c.appHandles;
    app->seen.clear();
    // With no choice made, no 1200 follows although sendCommand is true, so the lists hold the
    // update pass alone.
    presenter.choice = 0;
    const TPoint at(40, 50);
    EXPECT_EQ(t.file.track(&owner, nullptr, true, &at), -1);
    EXPECT_EQ(owner.seen, c.owner);
    EXPECT_EQ(app->seen, c.app);
  }
  app->handles.clear();
}

TEST_F(Popups, AnOwnerSetsTextsAndStatesAndTheChosenCommandComesBack) {
  Tree t;
  RecordingWindow window;
  make(window);
  RecordingTarget owner;
  // Acts as a program's handler would, changing the items by id while the pass is running.
  owner.hook = [](int id, void* data) {
    auto* item = static_cast<MenuItemRef*>(data);
    // The whole-menu event carries the same type with id -1, so the id of the event has to be
    // looked at first.
    if (id != kEventMenuItem) return;
    if (item->id == 1) {
      item->setText("Open File");
      item->setChecked(true);
    }
    if (item->id == 2) item->setEnabled(false);
  };
  // The hook greys this very item, yet 2 still comes back: track passes on the presenter's answer
  // without looking at the item's state.
  presenter.choice = 2;
  const TPoint at(40, 50);
  EXPECT_EQ(t.file.track(&owner, &window, true, &at), 2);
  EXPECT_EQ(presenter.texts, (std::vector<std::string>{"Open File\tCtrl+O", "Recent", "", "Close"}));
  EXPECT_EQ(presenter.checked, (std::vector<bool>{true, false, false, false}));
  // Recent and the separator get no item event, so they keep the enabled state they were inserted
  // with.
  EXPECT_EQ(presenter.enabled, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(presenter.ownerWindow, window.getWindowHandle());
  EXPECT_EQ(presenter.point, at);
  // The count is 1 during presentation and back to 0 once track has returned.
  EXPECT_EQ(presenter.trackedDuring, 1);
  EXPECT_EQ(TrackedPopupMenus(), 0);
  EXPECT_EQ(owner.seen.back(), (Seen{1200, {2}}));
  // The command unhandled by the owner reaches the application; without sendCommand nobody hears.
  EXPECT_EQ(app->seen.back(), (Seen{1200, {2}}));
  owner.seen.clear();
  app->seen.clear();
  // Taking the whole-menu event ends the pass at once, which leaves a single event to compare.
  owner.handles = {1202};
  // The choice is still answered without sendCommand; just the 1200 event is left out.
  EXPECT_EQ(t.file.track(&owner, &window, false, &at), 2);
  EXPECT_EQ(owner.seen, (std::vector<Seen>{{1202, {-1}}}));
  EXPECT_TRUE(app->seen.empty());
}

TEST_F(Popups, WithoutAChoiceAPresenterOrThePointerTheAnswerIsMinusOne) {
  Tree t;
  RecordingTarget owner;
  // Keeps the owner's record to one event per pass, so the checks below can tell whether a pass
  // ran at all.
  owner.handles = {1202};
  // A scripted cancel.
  presenter.choice = 0;
  EXPECT_EQ(t.file.track(&owner, nullptr, true, nullptr), -1);
  EXPECT_EQ(owner.seen, (std::vector<Seen>{{1202, {-1}}}));
  // At the pointer when no point is given.
  const TPoint pointer(300, 200);
  backend.setPointer(&pointer);
  // An id from the submenu: the answer does not depend on how deep the item lies.
  presenter.choice = 10;
  EXPECT_EQ(t.file.track(&owner, nullptr, true, nullptr), 10);
  EXPECT_EQ(presenter.point, pointer);
  // The pointer's position unknown: nothing is shown.
  owner.seen.clear();
  // Reset because the presentation before left a handle here; staying 0 shows that the presenter
  // was not called.
  presenter.shown = 0;
  backend.setPointer(nullptr);
  EXPECT_EQ(t.file.track(&owner, nullptr, true, nullptr), -1);
  // track gives up on the position before the update pass, so the owner hears nothing either.
  EXPECT_TRUE(owner.seen.empty());
  EXPECT_EQ(presenter.shown, 0u);
  // No presenter.
  SetMenuPresenter(nullptr);
  const TPoint at(1, 1);
  // The point is given, so the call gets as far as the presenter and -1 comes from there being
  // none.
  EXPECT_EQ(t.file.track(&owner, nullptr, true, &at), -1);
  SetMenuPresenter(&presenter);
  // The first submenu instead of the menu.
  HPopupMenu holder;
  holder.create();
  HMenu inner;
  inner.create();
  inner.insertItem(-1, "Inner", 5, 0, 0);
  holder.insertSubMenu(-1, "Context", inner);
  // The outer menu is then just a holder, and both the pass and the presentation start at `inner`.
  holder.showFirstSubMenu = true;
  presenter.choice = 5;
  EXPECT_EQ(holder.track(&owner, nullptr, false, &at), 5);
  EXPECT_EQ(presenter.shown, inner.getHandle());
  // Creating again destroys the old menu, and `inner` with it since it was inserted there, and
  // clears the flag.
  holder.create();
  EXPECT_FALSE(holder.showFirstSubMenu);
  EXPECT_FALSE(inner.exists());
}

// The bar: File { Save Ctrl+S 1001, Plain 1006, separator, Export { Wave Ctrl+E 1003, Deep { X Alt+X
// 1004 } } }, Quit 30002.
struct Bar {
  // Shortcuts sit at three depths, and Plain and Quit have none, so the accelerators taken from
  // the bar can be checked for completeness.
  Bar() {
    bar.create();
    file.create();
    exportMenu.create();
    deep.create();
    deep.insertItem(-1, "X", 1004, 0, kAltX);
    exportMenu.insertItem(-1, "Wave", 1003, 0, kCtrlE);
    exportMenu.insertSubMenu(-1, "Deep", deep);
    file.insertItem(-1, "Save", 1001, 0, kCtrlS);
    file.insertItem(-1, "Plain", 1006, 0, 0);
    file.insertSeparator(-1);
    file.insertSubMenu(-1, "Export", exportMenu);
    bar.insertSubMenu(-1, "File", file);
    bar.insertItem(-1, "Quit", kCommandQuit, 0, 0);
  }
  // HMenuBar does not destroy its menu when it goes out of scope; that is left to the window that
  // carries it or to the end of the framework.
  HMenuBar bar;
  HMenu file, exportMenu, deep;
};

TEST_F(Display, TheMenuBarGivesAcceleratorsFromEveryDepthAndALaterBarReplacesThem) {
  Bar b;
  // Set before the bar and missing from the expected map below, which shows that a bar replaces
  // earlier accelerators instead of adding to them.
  app->setAccelerator(65, 9999);
  app->setMenuBar(b.bar);
  EXPECT_EQ(app->getMenuBar().getHandle(), b.bar.getHandle());
  EXPECT_EQ(app->accelerators,
            (std::map<std::uint32_t, std::int32_t>{{kCtrlS, 1001}, {kCtrlE, 1003}, {kAltX, 1004}}));
  HMenuBar second;
  second.create();
  second.insertItem(-1, "Open", 1005, 0, kCtrlO);
  app->setMenuBar(second);
  // Nothing of the first bar remains, not even the entries from its deeper submenus.
  EXPECT_EQ(app->accelerators, (std::map<std::uint32_t, std::int32_t>{{kCtrlO, 1005}}));
}

// From the key press in the main window to the command, through the accelerators of the bar.
TEST_F(Display, AShortcutOfTheMenuBarGivesTheApplicationItsCommand) {
  Bar b;
  app->setMenuBar(b.bar);
  RecordingWindow main;
  make(main);
  // The main window carries the application's bar.
  EXPECT_EQ(static_cast<FullWindowImpl*>(main.impl)->menu.getHandle(), b.bar.getHandle());
  app->seen.clear();
  // The modifier travels with the key message, and together they have to give the same value as
  // the item's shortcut.
  post(main, kMsgKeyDown, Display::Key('S', 31, kCtrlBit));
  // The application hears the key itself first, as 1100, and then the command that its accelerator
  // stands for.
  EXPECT_EQ(app->seen, (std::vector<Seen>{{1100, {static_cast<std::int64_t>(kCtrlS), 83, 1}}, {1200, {1001}}}));
  EXPECT_EQ(main.seen.back(), (Seen{1200, {1001}}));
}

TEST_F(Display, OpeningAMenuOfTheBarAsksTheWindowAndTheApplication) {
  Bar b;
  app->setMenuBar(b.bar);
  RecordingWindow main;
  make(main);
  // The command items of the menu opened, then those of its submenus, depth first (their items,
  // the sample rates for one, show their ticks when the submenu opens).
  const std::vector<Seen> pass = {{1202, {-1}}, {1201, {1001}}, {1201, {1006}}, {1202, {-1}},
                                  {1201, {1003}}, {1202, {-1}}, {1201, {1004}}};
  app->seen.clear();
  // The value is the handle of the menu being opened, so the pass begins in File and the bar's own
  // items are not asked.
  post(main, kMsgInitMenuPopup, {}, b.file.getHandle());
  EXPECT_EQ(main.seen, pass);
  // The window takes nothing here, so each event goes on to the application and the two records
  // match.
  EXPECT_EQ(app->seen, pass);
  // The window takes the whole menu.
  main.seen.clear();
  app->seen.clear();
  // From here on the window takes the whole-menu event, which ends the pass and keeps it from the
  // application.
  main.handles = {kEventMenuOpen};
  post(main, kMsgInitMenuPopup, {}, b.file.getHandle());
  EXPECT_EQ(main.seen, (std::vector<Seen>{{1202, {-1}}}));
  EXPECT_TRUE(app->seen.empty());
  // While a popup menu is tracked the bar's opening is skipped.
  main.seen.clear();
  ScriptedPresenter presenter;
  MenuPresenter* previous = SetMenuPresenter(&presenter);
  // Sent from inside trackPopupMenu, the one moment at which the tracked count is above 0 in this
  // test.
  presenter.during = [&] { WindowProc(main.getWindowHandle(), kMsgInitMenuPopup, b.file.getHandle()); };
  HPopupMenu popup;
  popup.create();
  // A target apart from the window, so the popup's own update events do not end up in the window's
  // record and blur the check.
  platform::EventTarget quiet;
  const TPoint at(0, 0);
  popup.track(&quiet, &main, false, &at);
  // Restored before the local presenter goes out of scope, as the global pointer would otherwise
  // outlive it.
  SetMenuPresenter(previous);
  EXPECT_TRUE(main.seen.empty());
  // A chosen item of the bar.
  main.handles.clear();
  // Here the value is a command id, not a handle, and it reaches the window and then the
  // application as 1200.
  post(main, kMsgCommand, {}, 1006);
  EXPECT_EQ(main.seen, (std::vector<Seen>{{1200, {1006}}}));
  EXPECT_EQ(app->seen.back(), (Seen{1200, {1006}}));
}

TEST_F(Display, TheQuitItemOfTheBarQuitsUnlessTheProgramVetoes) {
  for (bool veto : {true, false}) {
    SCOPED_TRACE(veto);
    // Built anew for each round, because the round that quits destroys the bar along with its
    // window.
    Bar b;
    app->setMenuBar(b.bar);
    app->mayQuit = !veto;
    app->quitRequested = false;
    RecordingWindow main;
    make(main);
    post(main, kMsgCommand, {}, kCommandQuit);
    // With a veto the request is not recorded, the window stays and so does its bar; without one
    // all three change together.
    EXPECT_EQ(app->isQuitRequested(), !veto);
    EXPECT_EQ(main.impl != nullptr, veto);
    // The bar went with its window.
    EXPECT_EQ(b.bar.exists(), veto);
  }
}

TEST_F(Display, AWindowDestroysTheBarItHeldBefore) {
  RecordingWindow main;
  make(main);
  HMenuBar first, second;
  first.create();
  second.create();
  main.impl->setMenu(first);
  // Setting the same bar again must not count as a replacement: destroying the old one first would
  // leave the window with a dead handle.
  main.impl->setMenu(first);
  EXPECT_TRUE(first.exists());
  main.impl->setMenu(second);
  EXPECT_FALSE(first.exists());
  EXPECT_TRUE(second.exists());
  // The window owns the bar it holds at its end, so `second` goes with it although nobody called
  // destroy on it.
  main.destroy();
  EXPECT_FALSE(second.exists());
}

}  // namespace
}  // namespace VM::WKA
