// The browser in the main window's tool pane on the headless backend, over the program's form 95
// and a fixture tree in the test's temporary folder: the disk roots and folder pages, listings
// with their icons, the history and up, the splitter, the page switches and the placement, the
// favourites shared by two browsers, the paths kept across runs, and the shell that makes it.
#include "app/browser/BrowserForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/shell/Startup.h"
#include "app/shell/ToolWindows.h"
#include "app/controls/MoverControl.h"
#include "control/TQuorbel.h"
#include "pxg/ButtonMenu.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/Window.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using VM::PXG::TreeItem;
using B = BrowserForm;

// A single byte is enough, since the tests look at names and types. The folder must already exist:
// a stream that can't open its path makes no file and gives no error.
void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

// Each test gets its own settings folder, fixture tree, ensemble and window, and drives the
// browser by handing events straight to its handler. The static helpers work on any browser, so a
// test can open two at once.
class BrowserTest : public test::DialogTest {
 protected:
  // The order matters: the settings folder is redirected before the program starts, the browser
  // module is set up before its disk roots are replaced, and the window with its manager stands
  // before a test opens a browser in the tool pane.
  void SetUp() override {
    DialogTest::SetUp();
    RegisterProgramControlTypes();
    // The process id keeps test processes running side by side out of each other's trees. Tests of
    // one process share the path, so what an earlier one left is removed first.
    temp = fs::path(::testing::TempDir()) / ("browser-" + std::to_string(::getpid()));
    fs::remove_all(temp);
    fs::create_directories(temp / "settings");
    // An unset variable leaves savedDir empty, which is how TearDown knows to unset it again
    // instead of restoring a value.
    if (const char* saved = std::getenv("QUORBEL_SETTINGS_DIR")) savedDir = saved;
    setenv("QUORBEL_SETTINGS_DIR", (temp / "settings").c_str(), 1);
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(VM::QB::gSettings, nullptr);
    // disk/ holds music/ (with a snapshot file and a sample map) and kinds/ (one file per listed
    // type, one unknown and a folder); home/ holds user/.
    for (const char* folder : {"disk/music/deep", "disk/kinds/sub", "disk/home/user/songs", "disk/fav/inner"})
      fs::create_directories(temp / folder);
    // Of these three files the tree shows a.ssf and b.map as leaves, while c.wav appears in the
    // file list alone.
    Touch(temp / "disk/music/a.ssf");
    Touch(temp / "disk/music/b.map");
    Touch(temp / "disk/music/c.wav");
    Touch(temp / "disk/fav/set.ssf");
    for (const char* name : {"a.ens", "b.ism", "c.mdl", "d.ssf", "e.wav", "f.aif", "g.sd2", "h.map", "i.mid", "j.zir",
                             "k.tga", "l.bmp", "m.txt", "X.WAV", "page.htm", "notes.xyz"})
      Touch(temp / "disk/kinds" / name);
    InitBrowserModule();
    // Fixed roots replace those of the machine, so the tests know every item: flag 1 is a fixed
    // disk, 0x40 the home folder and 4 a kind that gets no item. Browsers build their disks page
    // from this list, so it is set before the first one opens.
    GetBrowserShared()->diskRoots = {{disk(), 1}, {disk() + "home/user/", 0x40}, {"/floppy-gone/", 4}};
    ASSERT_TRUE(root.CreateEnsemble());
    // The window made on the next line takes ownership, so this pointer is valid until TearDown
    // resets the window and must not be deleted here.
    manager = new OneWindowFormManager(&root);
    window = std::make_unique<VM::PXG::Window<VM::WKA::StandaloneWindow>>(nullptr, manager, true);
    window->setResourceProvider(&provider);
    VM::WKA::WindowParams params;
    // The 808 by 420 pixels are the client area, without the frame. The height of the tool pane,
    // and with it the browser's, follows from this size.
    params.flags = VM::WKA::WindowParams::kClientSize;
    params.right = 808;
    params.bottom = 420;
    ASSERT_TRUE(window->create(params));
    window->show(true);
    manager->initForms();
  }
  // Takes things down against the order of SetUp: browsers go first, while the pane they stand in
  // still exists, then the program's root, the window and the module data. The environment is
  // restored before the folder it pointed to is removed.
  void TearDown() override {
    for (auto& b : browsers) Close(*b);
    browsers.clear();
    root.Shutdown();
    window.reset();
    ExitBrowserModule();
    if (savedDir.empty())
      unsetenv("QUORBEL_SETTINGS_DIR");
    else
      setenv("QUORBEL_SETTINGS_DIR", savedDir.c_str(), 1);
    fs::remove_all(temp);
    DialogTest::TearDown();
  }

 public:
  // Ends in a separator, as the paths of folders do in GetItemPath, so tests can append a name
  // directly and compare the results as text.
  std::string disk() const { return (temp / "disk").string() + "/"; }
  // The returned reference stays valid when more browsers are opened, because the vector holds
  // pointers and growing it doesn't move the forms. It ends when browsers is cleared.
  B& Open() {
    browsers.push_back(std::make_unique<B>(&root));
    B& b = *browsers.back();
    b.show(true);
    return b;
  }
  // Takes the form out of the pane but doesn't destroy it; the browsers vector still owns it. The
  // pane is given the form's address, so this has to happen before the form is destroyed.
  void Close(B& b) {
    b.closeBrowser();
    if (manager->toolPane().contains(&b)) manager->toolPane().removeForm(&b);
  }
  // Direct children only, in the order of the tree, so a comparison with a list checks the sorting
  // as well as the contents.
  static std::vector<std::string> Names(const TreeItem* item) {
    std::vector<std::string> names;
    for (const auto& c : item->children) names.push_back(c->name);
    return names;
  }
  // Gives the first child of that name or null. The pointer belongs to the parent: collapsing or
  // reading the parent again destroys the children, and the item has to be looked up anew.
  static TreeItem* Child(TreeItem* item, const std::string& name) {
    for (auto& c : item->children)
      if (c->name == name) return c.get();
    return nullptr;
  }
  static const BrowserItem* Record(const TreeItem* item) { return BrowserTreeControl::ItemOf(item); }
  // The user's selection of an item, and its opening and closing.
  static void TreeEvent(B& b, int id, TreeItem* item) {
    VM::PXG::TreeEvent event{0, nullptr, 0, 0, item};
    b.onControlEvent(B::kTree, id, &event);
  }
  static void Select(B& b, TreeItem* item) {
    // The control's own selection is moved first and the event sent after it, so the handler finds
    // the tree already standing on the item.
    b.tree()->selectItem(item);
    TreeEvent(b, VM::PXG::kTreeSelected, item);
  }
  static void Expand(B& b, TreeItem* item) {
    // The flag is changed before the event, so the handler sees the item in its new state.
    // Collapse does the same the other way round.
    item->expanded = true;
    TreeEvent(b, VM::PXG::kTreeExpanded, item);
  }
  static void Collapse(B& b, TreeItem* item) {
    item->expanded = false;
    TreeEvent(b, VM::PXG::kTreeCollapsed, item);
  }
  // Returns what the handler returns, which is false for a switch it doesn't act on. The reported
  // value stays 0 for every switch.
  static bool Press(B& b, uint32_t id) {
    VM::PXG::SwitchReport report{0, nullptr, 0};
    return b.onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }
  // The favourites menu: pressed (it rebuilds), then the item at position v chosen.
  static std::string PressMenu(B& b) {
    // The opening record carries the address of the button's own menu, which the handler fills
    // again. The text returned is therefore that of the rebuilt menu.
    VM::PXG::ButtonMenuOpening opening{0, nullptr, &b.favoritesMenu()->menu()};
    b.onControlEvent(B::kFavoritesMenu, VM::PXG::kEventMenuClosed, &opening);
    return MenuText(b);
  }
  // Positions count from 0 and include the separator: in "Disks,-,Add to Favorites" the add item
  // is 2. Position 0 is the disks page and position n favourite n. The menu is not rebuilt here,
  // so positions refer to the one built last.
  static bool Choose(B& b, int32_t v) {
    b.favoritesMenu()->setValue(static_cast<uint32_t>(v));
    VM::PXG::SwitchReport report{0, nullptr, static_cast<uint32_t>(v)};
    return b.onControlEvent(B::kFavoritesMenu, VM::PXG::kEventSwitch, &report);
  }
  static std::string MenuText(B& b) {
    const VM::PXG::PopupMenu& menu = b.favoritesMenu()->menu();
    std::string text;
    // Joins the items with commas and writes a separator as "-", so one string shows the order,
    // the texts and the place of the separator.
    for (int i = 0; i < menu.itemCount(); ++i) text += (i ? "," : "") + (menu.item(i)->separator ? "-" : menu.item(i)->text);
    return text;
  }
  std::vector<std::string> Rows(B& b) {
    std::vector<std::string> rows;
    // Column 1 holds the name. Rows come in list order, so a test that doesn't care about order
    // sorts them first.
    for (size_t r = 0; r < b.list()->rowCount(); ++r) rows.push_back(b.list()->row(static_cast<int32_t>(r))->text[1]);
    return rows;
  }
  static TreeItem* Selected(B& b) { return b.tree()->getSelectedItem(); }
  // Numbers start at 1. The count is a setting of its own, "Browser Num Favorites", which the test
  // writes as well, and both must be stored before the browser that should read them opens.
  void StoreFavorite(int n, const std::string& path, const std::string& label) {
    WriteSettingString(TStr::Formatted("Browser Favorite %d Path", n), TStr::FromStd(path));
    WriteSettingString(TStr::Formatted("Browser Favorite %d Label", n), TStr::FromStd(label));
  }

  fs::path temp;
  std::string savedDir;
  TQuorbel root;
  OneWindowFormManager* manager = nullptr;  // owned by the window
  std::unique_ptr<VM::PXG::Window<VM::WKA::StandaloneWindow>> window;
  // Declared after root and window, so if a test ends without TearDown clearing it, the browsers
  // are still destroyed before the things they were made on.
  std::vector<std::unique_ptr<B>> browsers;
};

// ---- folder pages

TEST_F(BrowserTest, DiskRootsSortHomeByItsTextAndSkipOtherKinds) {
  B& b = Open();
  // The leading space does the sorting: it is a lower character than the "/" that paths start
  // with.
  TreeItem* top = b.tree()->root();
  // " Home" sorts before the path; the floppy (kind 4) gives no item.
  EXPECT_EQ(Names(top), (std::vector<std::string>{" Home", disk()}));
  // The tree shows them as its rows, without the root that holds them.
  const std::vector<TreeItem*> rows = b.tree()->visibleItems();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], top->children[0].get());
  EXPECT_EQ(Record(top->children[0].get())->kind(), B::kKindHome);
  EXPECT_EQ(top->children[0]->closedFrame, 1);
  EXPECT_EQ(Record(top->children[1].get())->kind(), B::kKindFixedDisk);
  EXPECT_EQ(top->children[1]->closedFrame, 2);
  // The first root is selected and listed, and the disks page's history holds it.
  EXPECT_EQ(Selected(b), top->children[0].get());
  // Opening the page counts as the first visit, so later histories start with one entry before the
  // test selects anything.
  EXPECT_EQ(b.history(kHistoryDisks).entries.size(), 1u);

  struct Case {
    int32_t flags, kind, icon;
  };
  // The flags become part of the path, so 0x10 gives "/z16/" and each item can be found by name.
  // These folders needn't exist: a root item is made from the record alone.
  for (const Case& c : {Case{2, B::kKindCdDisk, 3}, Case{8, B::kKindRemovableDisk, 4}, Case{0x10, B::kKindNetworkDisk, 0}}) {
    b.addDiskItem({"/z" + std::to_string(c.flags) + "/", c.flags});
    TreeItem* item = Child(top, "/z" + std::to_string(c.flags) + "/");
    ASSERT_NE(item, nullptr) << c.flags;
    EXPECT_EQ(Record(item)->kind(), c.kind);
    EXPECT_EQ(item->closedFrame, c.icon);
  }
}

TEST_F(BrowserTest, ItemPathsJoinObjectsWithOneSeparator) {
  B& b = Open();
  // A root that is only a separator is the edge case of joining: it must stay "/" and not become
  // "//".
  b.addDiskItem({"/", 1});
  TreeItem* slash = Child(b.tree()->root(), "/");
  ASSERT_NE(slash, nullptr);
  EXPECT_EQ(GetItemPath(Record(slash)), "/");
  TreeItem* home = Child(b.tree()->root(), " Home");
  // The item's text is " Home", but its path comes from the disk root it stands for.
  EXPECT_EQ(GetItemPath(Record(home)), disk() + "home/user/");
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  TreeItem* music = Child(d, "music");
  ASSERT_NE(music, nullptr);
  // The root already ends in a separator, so none is put before "music"; a folder's path then gets
  // one at its end.
  EXPECT_EQ(GetItemPath(Record(music)), disk() + "music/");
  Expand(b, music);
  // Snapshot files and sample maps are leaves of their kinds; other files stay out of the tree.
  EXPECT_EQ(Names(music), (std::vector<std::string>{"a.ssf", "b.map", "deep"}));
  TreeItem* snap = Child(music, "a.ssf");
  EXPECT_EQ(Record(snap)->kind(), B::kKindSnapshotFile);
  EXPECT_EQ(snap->closedFrame, 10);
  EXPECT_EQ(Child(music, "b.map")->closedFrame, 13);
  // A file's path has no separator at its end, unlike a folder's.
  EXPECT_EQ(GetItemPath(Record(snap)), disk() + "music/a.ssf");
  // Sub-folders keep the kind of the disk they were opened from.
  EXPECT_EQ(Record(Child(music, "deep"))->kind(), B::kKindFixedDisk);
}

TEST_F(BrowserTest, AFolderIsReadAgainEachTimeItOpens) {
  B& b = Open();
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  TreeItem* music = Child(d, "music");
  Expand(b, music);
  // The three are a.ssf, b.map and deep; c.wav is not a type the tree shows.
  EXPECT_EQ(Names(music).size(), 3u);
  Collapse(b, music);
  // Closing lets the children go, so any pointer to an item below music is dead from here on.
  EXPECT_TRUE(music->children.empty());
  // Made while music is closed, so it can only show up if opening reads the folder again and
  // doesn't bring back old children.
  fs::create_directories(temp / "disk/music/later");
  Expand(b, music);
  EXPECT_EQ(Names(music), (std::vector<std::string>{"a.ssf", "b.map", "deep", "later"}));
  // A folder removed while shown opens empty.
  TreeItem* later = Child(music, "later");
  // Only the folder on disk goes. The item stays valid, since its parent is not read again, and
  // must cope with a path that no longer exists: no children and no rows.
  fs::remove(temp / "disk/music/later");
  Expand(b, later);
  EXPECT_TRUE(later->children.empty());
  Select(b, later);
  EXPECT_TRUE(Rows(b).empty());
}

TEST_F(BrowserTest, AFolderListsItsFilesWithTheIconOfTheirType) {
  B& b = Open();
  // Added before the folder is selected, because the list is filled at that moment. Without it
  // page.htm would be left out like notes.xyz; with it the file is listed with icon -1.
  b.listTypes().push_back(VM::QB::gFileTypeWebDocument);  // a listed type without an icon
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  Select(b, Child(d, "kinds"));
  // X.WAV gets the same icon as e.wav, so the case of the extension doesn't matter. Keyed by name,
  // the comparison is independent of row order but fails on a missing or an extra row.
  const std::map<std::string, int32_t> expected = {
      {"a.ens", 7},  {"b.ism", 8},  {"c.mdl", 9},  {"d.ssf", 10}, {"e.wav", 12}, {"f.aif", 12},
      {"g.sd2", 12}, {"h.map", 13}, {"i.mid", 14}, {"j.zir", 15}, {"k.tga", 16}, {"l.bmp", 16},
      {"m.txt", 17}, {"X.WAV", 12}, {"page.htm", -1}};
  std::map<std::string, int32_t> listed;
  for (size_t r = 0; r < b.list()->rowCount(); ++r) {
    const VM::PXG::ListRow* row = b.list()->row(static_cast<int32_t>(r));
    listed[row->text[1]] = row->iconFrame1;
    // File rows carry no value of their own, whereas rows made from group entries carry the
    // entry's value.
    EXPECT_EQ(row->userData, 0);
  }
  // Folders and files of other types are not listed.
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(b.list()->columnTitle[1], "Name");
  EXPECT_EQ(b.list()->columnWidth[2], -1);
  EXPECT_EQ(b.list()->selectionMode(), 2);
  // The icon is found from the name alone: no such file exists in the fixture.
  EXPECT_EQ(FileTypeIcon("NOTES.TXT"), 17);
  EXPECT_EQ(FileTypeIcon("noextension"), -1);
}

TEST_F(BrowserTest, GroupItemsExpandIntoGroupsAndListTheirEntries) {
  B& b = Open();
  // Stays on the stack, and the tree items made from it refer to it and its children. It must
  // outlive them, which the clearPage call at the end takes care of.
  BrowserGroup top;
  auto inner = std::make_unique<BrowserGroup>();
  inner->name = "Leaf group";
  auto nested = std::make_unique<BrowserGroup>();
  nested->name = "Nested";
  // One child is enough to make this a group with groups below it, which has icon 19; the leaf
  // group has 18.
  nested->children.push_back(std::make_unique<BrowserGroup>());
  auto entry = std::make_unique<BrowserGroup>();
  // An entry is not a group: it stays out of the tree and becomes a row of the list, its value 42
  // coming back as the row's userData.
  entry->kind = BrowserGroup::kEntry;
  entry->name = "Osc";
  entry->value = 42;
  top.children.push_back(std::move(inner));
  top.children.push_back(std::move(nested));
  top.children.push_back(std::move(entry));
  BrowserItem* record = nullptr;
  TreeItem* item = b.tree()->AddBrowserNode(nullptr, "Groups", &record);
  // The item made by hand becomes a group item once its record has the kind and the group;
  // expandItem and showItemContents work from these.
  record->SetReference(B::kKindGroup, &top);
  EXPECT_TRUE(b.expandItem(item));
  EXPECT_EQ(Names(item), (std::vector<std::string>{"Leaf group", "Nested"}));
  EXPECT_EQ(item->children[0]->closedFrame, 18);
  EXPECT_EQ(item->children[1]->closedFrame, 19);
  b.showItemContents(item);
  EXPECT_EQ(Rows(b), (std::vector<std::string>{"Osc"}));
  EXPECT_EQ(b.list()->row(0)->userData, 42);
  EXPECT_EQ(b.list()->columnTitle[1], "Module");
  // Removes the items while the groups still exist. The browser itself lives on until TearDown,
  // when top is long gone.
  b.clearPage();
}

// ---- navigation

TEST_F(BrowserTest, SelectingTheListedItemAgainDoesNothing) {
  B& b = Open();
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  Select(b, Child(d, "kinds"));
  const size_t visited = b.history(kHistoryDisks).entries.size();
  // Emptied behind the browser's back, so a second listing of the same folder would show as new
  // rows.
  b.list()->removeAllRows();
  TreeEvent(b, VM::PXG::kTreeSelected, Child(d, "kinds"));
  EXPECT_TRUE(Rows(b).empty());
  EXPECT_EQ(b.history(kHistoryDisks).entries.size(), visited);
}

TEST_F(BrowserTest, BackAndForwardWalkTheHistoryAndDisableAtItsEnds) {
  B& b = Open();
  // The history after these steps is " Home" from the opening, the disk, music and deep. Opening a
  // folder without selecting it adds no entry, so three steps back reach the start.
  TreeItem* d = Child(b.tree()->root(), disk());
  Select(b, d);
  Expand(b, d);
  Select(b, Child(d, "music"));
  Expand(b, Child(d, "music"));
  Select(b, Child(Child(d, "music"), "deep"));
  EXPECT_TRUE(b.button(B::kBack)->enabled());
  EXPECT_FALSE(b.button(B::kForward)->enabled());
  Press(b, B::kBack);
  EXPECT_EQ(Selected(b)->name, "music");
  EXPECT_TRUE(b.button(B::kForward)->enabled());
  Press(b, B::kBack);
  EXPECT_EQ(Selected(b)->name, disk());
  Press(b, B::kBack);  // the first root, from the page's opening
  EXPECT_EQ(Selected(b)->name, " Home");
  EXPECT_FALSE(b.button(B::kBack)->enabled());
  // At the start of the history another press changes nothing, even when the event arrives
  // although the button is disabled.
  Press(b, B::kBack);
  EXPECT_EQ(Selected(b)->name, " Home");
  for (const std::string& name : {disk(), std::string("music"), std::string("deep")}) {
    Press(b, B::kForward);
    EXPECT_EQ(Selected(b)->name, name);
  }
  EXPECT_FALSE(b.button(B::kForward)->enabled());
  // Closing a folder visits it; going back opens it again to find the place before.
  Collapse(b, d);
  EXPECT_EQ(Selected(b), d);
  Press(b, B::kBack);
  EXPECT_EQ(Selected(b)->name, "deep");
  Press(b, B::kBack);
  EXPECT_EQ(Selected(b)->name, "music");
  std::vector<std::string> rows = Rows(b);
  // Only the contents are checked here. c.wav is among them and the folder deep is not, the
  // reverse of what the tree shows below music.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"a.ssf", "b.map", "c.wav"}));
}

TEST_F(BrowserTest, UpStepsToTheParentOrToTheDisksPage) {
  // The favourite lies inside the home folder, so the parent of its root is a folder the
  // favourite's page doesn't hold: Up must leave for the disks page and find "user" there.
  StoreFavorite(1, disk() + "home/user/songs/", "Songs");
  WriteSettingInt(TStr("Browser Num Favorites"), 1);
  B& b = Open();
  // Each case selects an item on the page of a favourite, or on the disks page for 0, and names
  // the item Up should end at.
  struct Case {
    const char* what;
    int32_t favorite;
    std::vector<std::string> path;  // the item selected before Up, from its root
    std::string selected;           // after Up
    bool disksPage;
  };
  const Case cases[] = {
      {"a sub-folder", 0, {disk(), "music", "deep"}, "music", true},
      {"the home root", 0, {" Home"}, "home", true},
      {"a favourite's root", 1, {"Songs"}, "user", true},
      {"a disk root", 0, {disk()}, disk(), true},
  };
  for (const Case& c : cases) {
    Choose(b, c.favorite);
    ASSERT_EQ(b.favoriteIndex(), c.favorite) << c.what;
    TreeItem* item = Child(b.tree()->root(), c.path[0]);
    ASSERT_NE(item, nullptr) << c.what;
    // path[0] is already found at the root. Each further step opens the item before it, and the
    // last item is selected without being opened.
    for (size_t i = 1; i < c.path.size(); ++i) {
      Expand(b, item);
      item = Child(item, c.path[i]);
      ASSERT_NE(item, nullptr) << c.what;
    }
    Select(b, item);
    Press(b, B::kUp);
    ASSERT_NE(Selected(b), nullptr) << c.what;
    EXPECT_EQ(Selected(b)->name, c.selected) << c.what;
    EXPECT_EQ(b.page(), B::kPageDisks) << c.what;
    EXPECT_EQ(b.favoriteIndex() == 0, c.disksPage) << c.what;
    // Up also lists the folder it arrives at; moving the selection alone would leave the old files
    // on show.
    EXPECT_EQ(b.listedItem(), Selected(b)) << c.what;
  }
  // A disk root has no parent: Up is disabled there.
  EXPECT_FALSE(b.button(B::kUp)->enabled());
  // The parent of a sub-folder is closed: its children were let go.
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  Expand(b, Child(d, "music"));
  Select(b, Child(Child(d, "music"), "deep"));
  Press(b, B::kUp);
  EXPECT_TRUE(Child(d, "music")->children.empty());
  EXPECT_FALSE(Child(d, "music")->expanded);
}

// ---- the splitter, the switches and the placement

TEST_F(BrowserTest, TheSplitterKeepsFortyPixelsAboveAndBelow) {
  B& b = Open();
  const int32_t treeTop = b.tree()->rect().mTop;
  // Taken from the form, not written as a number, so the limits below hold for whatever height the
  // pane gives.
  const int32_t height = b.getSize().mY;
  // The page fills the pane it is shown in, its list down to 5 pixels above the bottom.
  ASSERT_TRUE(manager->toolPane().contains(&b));
  EXPECT_EQ(height, manager->toolPane().getSize().mY);
  EXPECT_EQ(b.list()->rect().mBottom, height - 5);
  // Acts out one drag: the press reaches the form inside a switch report and the move inside a
  // forwarded event. The press sets where on the bar it was taken, and later moves keep that
  // distance.
  auto drag = [&](uint32_t id, int32_t pressY, int32_t moveY) {
    VM::PXG::MouseEventRecord press{10, pressY, 0, 1, 1};
    VM::PXG::SwitchReport report{VM::PXG::kEventMouseButton, &press, 0};
    b.onControlEvent(id, VM::PXG::kEventSwitch, &report);
    VM::PXG::MousePointRecord move{10, moveY, 0};
    ForwardedInputEvent forwarded{VM::PXG::kEventMouseMove, &move};
    EXPECT_TRUE(b.onControlEvent(id, VM::PXG::kEventValuePair, &forwarded));
  };
  const int32_t top = b.mover()->rect().mTop;
  const int32_t moverHeight = b.mover()->rect().Height();
  // Taken 3 pixels below its top and moved to 150, the bar's top lands at 150 - 3 = 147. The tree
  // ends there, and the list starts one bar height lower.
  drag(B::kMover, top + 3, 150);
  EXPECT_EQ(b.mover()->rect().mTop, 147);
  EXPECT_EQ(b.tree()->rect().mBottom, 147);
  EXPECT_EQ(b.list()->rect().mTop, 147 + moverHeight);
  EXPECT_EQ(b.list()->rect().mBottom, height - 5);
  // The second mover drags the same split. Far above the form, the position is held at 40 pixels
  // below the top of the tree.
  drag(B::kMover2, 150, -500);
  EXPECT_EQ(b.mover()->rect().mTop, treeTop + 40);
  drag(B::kMover, treeTop + 40, 5000);
  // At the other end the bar's lower edge stops 40 pixels above the bottom of the page, and the
  // second mover stands at the same height as the first.
  EXPECT_EQ(b.mover()->rect().mTop, height - 40 - moverHeight);
  EXPECT_EQ(b.getControl(B::kMover2)->rect().mTop, b.mover()->rect().mTop);
  // A right press ends the drag: moves change nothing.
  VM::PXG::MouseEventRecord right{10, 100, 0, 2, 1};
  VM::PXG::SwitchReport report{VM::PXG::kEventMouseButton, &right, 0};
  b.onControlEvent(B::kMover, VM::PXG::kEventSwitch, &report);
  VM::PXG::MousePointRecord move{10, 200, 0};
  ForwardedInputEvent forwarded{VM::PXG::kEventMouseMove, &move};
  b.onControlEvent(B::kMover, VM::PXG::kEventValuePair, &forwarded);
  EXPECT_EQ(b.mover()->rect().mTop, height - 40 - moverHeight);
  // In a shorter pane the page takes its height and the splitter moves up with its bottom: the
  // list keeps 40 pixels and ends 5 above the bottom. The page is never shorter than both
  // margins need.
  const int32_t width = b.getSize().mX, least = treeTop + 40 + moverHeight + 40 + 5;
  // The second height is 30 pixels below the least, so the page must come out at the least height
  // instead. The bar's top is then treeTop + 45, which still leaves the tree its 40 pixels.
  for (int32_t shorter : {height - 150, least - 30}) {
    SCOPED_TRACE(shorter);
    b.resize(TPoint(width, shorter));
    const int32_t now = std::max(shorter, least);
    EXPECT_EQ(b.getSize(), TPoint(width, now));
    EXPECT_EQ(b.mover()->rect().mTop, now - 40 - moverHeight);
    EXPECT_EQ(b.getControl(B::kMover2)->rect().mTop, b.mover()->rect().mTop);
    EXPECT_EQ(b.tree()->rect().mBottom, b.mover()->rect().mTop);
    EXPECT_GE(b.tree()->rect().Height(), 40);
    EXPECT_EQ(b.list()->rect().mTop, b.mover()->rect().mBottom);
    EXPECT_EQ(b.list()->rect().mBottom, now - 5);
  }
  // Taller again, the splitter stays where the short window put it.
  const int32_t kept = b.mover()->rect().mTop;
  b.resize(TPoint(width, height));
  EXPECT_EQ(b.mover()->rect().mTop, kept);
  EXPECT_EQ(b.list()->rect().mBottom, height - 5);
}

TEST_F(BrowserTest, PageSwitchesAndThePlacementChooseThePage) {
  // This folder is what the macros page shows. It is stored without a separator at the end, yet
  // the paths below come out with one.
  WriteSettingString(TStr("AudioWorkDir"), TStr::FromStd(disk() + "music"));
  B& b = Open();
  // This switch is not acted on: the handler returns false and the page stays.
  EXPECT_FALSE(Press(b, B::kModulesSwitch));
  EXPECT_EQ(b.page(), B::kPageDisks);
  Press(b, B::kMacrosSwitch);
  EXPECT_EQ(b.page(), B::kPageMacros);
  EXPECT_EQ(b.pageSwitch(B::kMacrosSwitch)->value(), 1u);
  // The macros folder's contents stand at the root, with their full paths.
  EXPECT_EQ(Names(b.tree()->root()), (std::vector<std::string>{"a.ssf", "b.map", "deep"}));
  EXPECT_EQ(GetItemPath(Record(Child(b.tree()->root(), "deep"))), disk() + "music/deep/");
  // The switch of the page on show goes back to the disks.
  Press(b, B::kMacrosSwitch);
  EXPECT_EQ(b.page(), B::kPageDisks);
  EXPECT_EQ(b.pageSwitch(B::kMacrosSwitch)->value(), 0u);
  Press(b, B::kInstrumentsSwitch);
  EXPECT_EQ(b.page(), B::kPageInstruments);
  EXPECT_EQ(b.pageSwitch(B::kInstrumentsSwitch)->value(), 1u);

  // A stored placement shows its page whatever its switch holds.
  BrowserProperty record;
  record.mCurrentSwitch = B::kPageInstruments;
  record.mMover = -1;
  record.SetValid(true);
  // The instruments page is already on show, and pressing its switch again would go back to the
  // disks. Applying a placement must set the page, not toggle it.
  b.applyPlacement(record);
  EXPECT_EQ(b.page(), B::kPageInstruments);
  // A split of -1 leaves the splitter where the form puts it.
  EXPECT_EQ(b.mover()->rect().mTop, 221);
  record.mMover = 150;
  record.mCurrentSwitch = B::kPageMacros;
  b.applyPlacement(record);
  // A split of 0 or more, here 150, is taken as the bar's top as it stands.
  EXPECT_EQ(b.mover()->rect().mTop, 150);
  EXPECT_EQ(b.page(), B::kPageMacros);
  // The way back: storing gives the split and page just applied, marks the record valid and notes
  // that the browser is on show.
  BrowserProperty kept;
  b.storePlacement(kept);
  EXPECT_TRUE(kept.IsValid());
  EXPECT_EQ(kept.mMover, 150);
  EXPECT_EQ(kept.mCurrentSwitch, B::kPageMacros);
  EXPECT_EQ(kept.mVisible, 1);
}

TEST_F(BrowserTest, RefreshReadsTheInstrumentsPageAgainKeepingItsOpenFolders) {
  WriteSettingString(TStr(B::kInstrumentsFolderSetting), TStr::FromStd(disk()));
  B& b = Open();
  Press(b, B::kInstrumentsSwitch);
  TreeItem* music = Child(b.tree()->root(), "music");
  ASSERT_NE(music, nullptr);
  Expand(b, music);
  Select(b, Child(music, "deep"));
  // One new folder goes into an open folder and one into the page's root, so both levels must be
  // read again.
  fs::create_directories(temp / "disk/music/fresh");
  fs::create_directories(temp / "disk/new");
  RefreshFolderBrowsers();
  EXPECT_EQ(b.page(), B::kPageInstruments);
  EXPECT_EQ(b.pageSwitch(B::kInstrumentsSwitch)->value(), 1u);
  EXPECT_NE(Child(b.tree()->root(), "new"), nullptr);
  // The refresh builds the items again, so the pointer from before can't be used and music is
  // looked up anew.
  music = Child(b.tree()->root(), "music");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(Names(music), (std::vector<std::string>{"a.ssf", "b.map", "deep", "fresh"}));
  EXPECT_EQ(Selected(b)->name, "deep");
  // The disks page is not a folder page that refreshes.
  Press(b, B::kInstrumentsSwitch);
  fs::create_directories(temp / "disk/later");
  // The new folder is on disk by now, but a browser showing the disks page is left alone.
  RefreshFolderBrowsers();
  EXPECT_EQ(Child(Child(b.tree()->root(), disk()), "later"), nullptr);
}

// ---- favourites

TEST_F(BrowserTest, TheMagicWrapsAndSkipsMinusOne) {
  B& b = Open();
  // Saving raises the stored number by one, and the other browsers notice the change by it. -1 is
  // passed over, so -2 goes to 0, and the highest value wraps to the lowest.
  struct Case {
    int32_t stored, saved;
  };
  for (const Case& c : {Case{-2, 0}, Case{INT32_MAX, INT32_MIN}, Case{5, 6}}) {
    // The number is changed behind the browser's back each time. The saved result follows from the
    // stored value and not from the one this browser remembers.
    WriteSettingInt(TStr("Browser Favorites Magic"), c.stored);
    b.SaveBrowserFavorites();
    EXPECT_EQ(ReadSettingInt(TStr("Browser Favorites Magic"), 99), c.saved) << c.stored;
    EXPECT_EQ(b.favoritesMagic(), c.saved);
  }
}

TEST_F(BrowserTest, FavouritesAreAddedShownAndRemovedThroughTheMenu) {
  // The comma is the point of the name: in the label it becomes a space, giving "a b", while the
  // stored path keeps it.
  fs::create_directories(temp / "disk/a,b");
  B& b = Open();
  TreeItem* d = Child(b.tree()->root(), disk());
  Expand(b, d);
  Select(b, Child(d, "a,b"));
  EXPECT_EQ(PressMenu(b), "Disks,-,Add to Favorites");
  // The separator does nothing.
  EXPECT_FALSE(Choose(b, 1));
  // Position 2 is the add item, after Disks and the separator. Adding takes the selected folder of
  // the tree.
  EXPECT_TRUE(Choose(b, 2));
  EXPECT_EQ(ReadSettingString(TStr("Browser Favorite 1 Label"), TStr("")).ToStd(), "a b");
  EXPECT_EQ(ReadSettingString(TStr("Browser Favorite 1 Path"), TStr("")).ToStd(), disk() + "a,b/");
  EXPECT_EQ(ReadSettingInt(TStr("Browser Num Favorites"), 0), 1);
  EXPECT_EQ(PressMenu(b), "Disks,a b,-,Add to Favorites");
  // Favourite 1's page: its folder at the root; the menu offers to remove it.
  Choose(b, 1);
  EXPECT_EQ(b.favoriteIndex(), 1);
  EXPECT_EQ(Names(b.tree()->root()), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(PressMenu(b), "Disks,a b,-,Add to Favorites,Remove Favorite a b");
  // The favourite moved the others down: Disks 0, a b 1, separator 2, add 3, remove 4. Removing
  // the favourite on show leaves no page for it, so the browser returns to the disks.
  EXPECT_TRUE(Choose(b, 4));
  EXPECT_EQ(b.favoriteIndex(), 0);
  EXPECT_EQ(ReadSettingInt(TStr("Browser Num Favorites"), -1), 0);
  // The default comes back, so the entry itself was deleted and not just left out of the count.
  EXPECT_EQ(ReadSettingString(TStr("Browser Favorite 1 Path"), TStr("gone")).ToStd(), "gone");
  EXPECT_EQ(Names(b.tree()->root()), (std::vector<std::string>{" Home", disk()}));
}

TEST_F(BrowserTest, AFavouriteFolderShowsItsSnapshotFileAsALeaf) {
  StoreFavorite(1, disk() + "fav/", "Fav");
  WriteSettingInt(TStr("Browser Num Favorites"), 1);
  B& b = Open();
  Choose(b, 1);
  TreeItem* fav = Child(b.tree()->root(), "Fav");
  ASSERT_NE(fav, nullptr);
  EXPECT_EQ(fav->closedFrame, 5);
  EXPECT_EQ(fav->openFrame, 6);
  // The favourite's root is open from the start, with no Expand here. Files and folders are sorted
  // together by name.
  EXPECT_EQ(Names(fav), (std::vector<std::string>{"inner", "set.ssf"}));
  TreeItem* set = Child(fav, "set.ssf");
  EXPECT_EQ(set->closedFrame, 10);
  // A leaf can't be opened, and the false tells the caller that nothing was added.
  EXPECT_FALSE(b.expandItem(set));
  EXPECT_TRUE(set->children.empty());
  EXPECT_EQ(GetItemPath(Record(set)), disk() + "fav/set.ssf");
}

TEST_F(BrowserTest, TwoBrowsersShareTheFavouritesThroughTheMagic) {
  StoreFavorite(1, disk() + "music/", "Music");
  // Of the five entries one has no path, one no label and one a folder that doesn't exist, which
  // leaves Music and Fav.
  StoreFavorite(2, "", "No path");
  StoreFavorite(3, disk() + "kinds/", "");
  StoreFavorite(4, disk() + "gone/", "Gone");
  StoreFavorite(5, disk() + "fav/", "Fav");
  WriteSettingInt(TStr("Browser Num Favorites"), 5);
  B& first = Open();
  // Both browsers are open before the list changes, so both start from the same magic and the
  // second has to find out about the change by itself.
  B& second = Open();
  // Stored entries without a path or a label are skipped; a folder that is gone drops out when
  // a menu is built.
  ASSERT_EQ(GetBrowserShared()->favorites.size(), 2u);
  EXPECT_EQ(GetBrowserShared()->favorites[1]->label, "Fav");
  EXPECT_EQ(PressMenu(second), "Disks,Music,Fav,-,Add to Favorites");
  TreeItem* d = Child(first.tree()->root(), disk());
  Expand(first, d);
  Select(first, Child(d, "kinds"));
  PressMenu(first);
  // The position of the add item depends on the number of favourites, here 4 after Disks, Music,
  // Fav and the separator, so the browser is asked for it.
  Choose(first, first.addIndex());
  EXPECT_EQ(GetBrowserShared()->favorites.size(), 3u);
  // The other browser reloads at its next press: no add and no remove then.
  EXPECT_EQ(PressMenu(second), "Disks,Music,Fav,kinds");
  // -1 means the menu has no separator. It comes back at the next press, when the magic has not
  // changed again.
  EXPECT_EQ(second.separatorIndex(), -1);
  EXPECT_EQ(PressMenu(second), "Disks,Music,Fav,kinds,-,Add to Favorites");
  // Saving numbers the favourites afresh, so kinds takes number 3 and writes over the stored entry
  // that had no label.
  EXPECT_EQ(ReadSettingString(TStr("Browser Favorite 3 Label"), TStr("")).ToStd(), "kinds");
}

TEST_F(BrowserTest, EachPageReopensAtThePathItWasLeftAt) {
  StoreFavorite(1, disk() + "fav/", "Fav");
  WriteSettingInt(TStr("Browser Num Favorites"), 1);
  {
    B& b = Open();
    Choose(b, 1);
    Select(b, Child(Child(b.tree()->root(), "Fav"), "inner"));
    TreeItem* d = nullptr;
    // Leaving the favourite's page keeps its place; the place on the disks page is kept when the
    // browser closes.
    Choose(b, 0);
    d = Child(b.tree()->root(), disk());
    Expand(b, d);
    Select(b, Child(d, "music"));
    Close(b);
    // Destroys the form b refers to, so that no browser is left when the module is ended and
    // started again below.
    browsers.clear();
  }
  // A path is kept as the texts of the items from the root down, joined by line breaks. The
  // favourite's label stands first, not its folder.
  EXPECT_EQ(ReadSettingString(TStr("Browser Current Favorite 1 Path"), TStr("")).ToStd(), "Fav\ninner");
  EXPECT_EQ(ReadSettingString(TStr("Browser Current Files Path"), TStr("")).ToStd(), disk() + "\nmusic");
  // The macros page was never shown, so nothing was written for it and the default comes back.
  EXPECT_EQ(ReadSettingString(TStr("Browser Current Macros Path"), TStr("none")).ToStd(), "none");
  // Stands in for a new run of the program: the shared data is made again, so the disk roots have
  // to be set once more and everything else must come from the settings.
  ExitBrowserModule();
  InitBrowserModule();
  GetBrowserShared()->diskRoots = {{disk(), 1}};
  B& again = Open();
  // Music lies below a closed disk, so the stored path can only be followed by opening the disk on
  // the way.
  EXPECT_EQ(Selected(again)->name, "music");
  Choose(again, 1);
  EXPECT_EQ(Selected(again)->name, "inner");
}

// ---- the shell

TEST_F(BrowserTest, TheShellMakesShowsKeepsAndClosesTheBrowser) {
  root.SetShellWindows(std::make_unique<ShellToolWindows>(root, nullptr));
  // The root owns the shell; this is a borrowed pointer to reach the members the interface doesn't
  // offer.
  auto* shell = dynamic_cast<ShellToolWindows*>(root.GetShellWindows());
  EXPECT_FALSE(shell->Exists(IShellWindows::PaneWindow::kBrowser));
  root.ShowBrowser(true);  // none yet: nothing
  shell->CreateBrowser();
  EXPECT_TRUE(shell->Exists(IShellWindows::PaneWindow::kBrowser));
  // False is not a request to hide: the browser is on show afterwards.
  root.ShowBrowser(false);
  ASSERT_TRUE(shell->browser->isShown());
  EXPECT_EQ(Names(shell->browser->tree()->root()), (std::vector<std::string>{" Home", disk()}));
  // Writes the placement to the ensemble and the settings and puts the browser into its closing
  // state. The form still exists until CloseBrowser.
  root.KeepToolWindowPlacements();
  EXPECT_TRUE(root.GetEnsemble()->CurrentBrowser().IsValid());
  EXPECT_EQ(ReadSettingInt(TStr("Browser WndProp Visible"), -1), 1);
  EXPECT_TRUE(shell->browser->closing());
  EXPECT_EQ(ReadSettingInt(TStr("Browser ContentProp CurrentSwitch"), -1), B::kPageDisks);
  shell->CloseBrowser();
  EXPECT_FALSE(shell->Exists(IShellWindows::PaneWindow::kBrowser));
  EXPECT_FALSE(manager->isBrowserPaneShown());
}

// View > Recall Layout n (n > 0) shows or hides the browser as the layout's record says, once
// stored layouts are applied; layout 0 (the ensemble file's) leaves it as it is.
TEST_F(BrowserTest, RecalledLayoutsShowAndHideTheBrowser) {
  root.SetShellWindows(std::make_unique<ShellToolWindows>(root, nullptr));
  auto* shell = dynamic_cast<ShellToolWindows*>(root.GetShellWindows());
  shell->CreateBrowser();
  root.ShowBrowser(true);
  ASSERT_TRUE(shell->browser->isShown());
  // Without this setting the stored records wouldn't be applied, and the recalls below would leave
  // the browser alone.
  WriteSettingInt(TStr("Tool Windows Restore Window Settings"), 1);
  TEnsemble& ensemble = *root.GetEnsemble();
  TEnsemble::LayoutSet& set = ensemble.GetLayoutSet(ensemble.GetCurrentLayoutSet());
  // Fills four layouts in pairs: 0 and 2 say hidden, 1 and 3 say shown. Each is a copy of the
  // current placement, so only the visibility differs.
  for (int32_t n : {0, 2}) {
    set.browser[n] = ensemble.CurrentBrowser();
    set.browser[n].mVisible = 0;
    set.browser[n].SetValid(true);
    set.browser[n + 1] = ensemble.CurrentBrowser();
    set.browser[n + 1].mVisible = 1;
    set.browser[n + 1].SetValid(true);
  }
  // The record of layout 0 is valid and says hidden, so the browser staying on show proves that
  // the record is passed over.
  root.RecallWindowLayout(0, 0);
  EXPECT_TRUE(manager->isBrowserPaneShown()) << "layout 0 shows nothing anew";
  root.RecallWindowLayout(2, 0);
  EXPECT_FALSE(manager->isBrowserPaneShown());
  root.RecallWindowLayout(3, 0);
  EXPECT_TRUE(manager->isBrowserPaneShown());
  shell->CloseBrowser();
}

}  // namespace
}  // namespace app
