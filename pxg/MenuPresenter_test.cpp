// The framework's menus drawn by the form library on the headless backend: scripted runs of
// pointer and keys against the menu windows, their answers and the owner's update events, the
// placement inside the work area, the item texts, and the presenter's installation.
#include "pxg/MenuPresenter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "pxg/Library.h"
#include "pxg/MenuBar.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"
#include "wka/Window.h"

namespace VM::PXG {
namespace {

using platform::SystemMessage;

// Window messages made when they are taken, so they can name the menu windows open by then;
// messages posted meanwhile (paints) come first. Nothing left: the quit message.
class ScriptSource : public platform::EventSource {
 public:
  using Step = std::function<SystemMessage()>;
  // Handing out posted messages before the next step lets the windows handle what the previous
  // step set off before the script goes on. Returning false once both queues are empty makes
  // trackPopupMenu() post the quit again and leave its loop, so a menu that fails to close ends
  // the test instead of hanging it.
  bool getMessage(SystemMessage& out) override {
    if (!mPosted.empty()) {
      out = mPosted.front();
      mPosted.pop_front();
      return true;
    }
    if (mSteps.empty()) return false;
    // The tracking loop asks for messages only after the first level has opened, so this hook
    // marks the moment the menu is up. It is cleared after one run and has to be set again for the
    // next tracking.
    if (onFirstStep) {
      onFirstStep();
      onFirstStep = nullptr;
    }
    // The step runs while still at the front of the queue, as popping it first would destroy the
    // function being called. During its own run left() therefore still counts it.
    out = mSteps.front()();
    mSteps.pop_front();
    return true;
  }
  void post(const SystemMessage& message) override { mPosted.push_back(message); }
  // The quit is recorded, not queued, and nothing resets the flag: after one run that exhausts its
  // script it stays true for the rest of the test.
  void postQuit(int) override { quitPosted = true; }
  std::uint32_t mouseButtons() const override { return 0; }
  std::uint32_t modifierKeys() const override { return 0; }
  void add(Step step) { mSteps.push_back(std::move(step)); }
  size_t left() const { return mSteps.size(); }

  std::function<void()> onFirstStep;
  bool quitPosted = false;

 private:
  std::deque<SystemMessage> mPosted;
  std::deque<Step> mSteps;
};

// Records the update events and commands it hears.
struct Owner : platform::EventTarget {
  // Both ways of delivering an event end in the same log, so the order of entries is the order in
  // which the owner heard them.
  bool sendEvent(int id, void* data) override { return onEvent(id, data); }
  // The casts depend on the id: the two menu events carry a MenuItemRef, 1200 a CommandEvent. An
  // entry reads "id:item", such as "1201:101" for the update of item 101 and "1202:-1" for a menu
  // as a whole. False leaves the event unhandled, so the items keep the states they were given.
  bool onEvent(int id, void* data) override {
    if (id == WKA::kEventMenuOpen || id == WKA::kEventMenuItem)
      log.push_back(std::to_string(id) + ":" + std::to_string(static_cast<WKA::MenuItemRef*>(data)->id));
    if (id == 1200) log.push_back("1200:" + std::to_string(static_cast<WKA::CommandEvent*>(data)->id));
    return false;
  }
  std::vector<std::string> log;
};

// These are virtual keys as a window message carries them; the presenter translates them with
// VirtualKeyToKeyCode() before onKey() compares them with its own codes, so Down is 40 here but
// 130 there.
constexpr int kVkReturn = 13, kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

class MenuPresenterTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    WKA::StartKeyCodes();
    // The script and the presenter are members of the fixture, so the ones they displace are kept
    // and put back in TearDown(); otherwise the framework would be left with pointers to destroyed
    // objects.
    previousSource = platform::setEventSource(&script);
    previousPresenter = WKA::SetMenuPresenter(&presenter);
    // Open "Open  Ctrl+O" (101), Greyed (102), a separator, More > {Deep (201), Deeper (202, checked)}, Last (104).
    popup.create();
    // The text holds no tab: the shortcut is given as a key, and the framework's item text then
    // comes back with "Ctrl+O" behind a tab, which fill() splits off into the row's shortcut.
    popup.insertItem(-1, "&Open", 101, 0, WKA::kCtrlBit | 79);
    popup.insertItem(-1, "Greyed", 102, WKA::kMenuFlagGreyed, 0);
    popup.insertSeparator(-1);
    WKA::HMenu sub;
    sub.create();
    sub.insertItem(-1, "Deep", 201, 0, 0);
    sub.insertItem(-1, "Dee&&per", 202, WKA::kMenuFlagChecked, 0);
    // The separator takes a position of its own, so "More" is position 3 and "Last" position 4;
    // the row numbers in the scripts count the same way.
    popup.insertSubMenu(-1, "&More", sub);
    popup.insertItem(-1, "Last", 104, 0, 0);
  }
  void TearDown() override {
    popup.destroy();
    WKA::SetMenuPresenter(previousPresenter);
    platform::setEventSource(previousSource);
    WKA::EndMenus();
    WKA::EndKeyCodes();
    QB::ExitRegions();
  }
  // A message to level l's window at row r (or at a point of its own when r is -1).
  ScriptSource::Step at(size_t l, int r, int code, int action = 0) {
    // The level is looked up when the step is taken. If it is not open by then, the window is 0
    // and the point (0, 0), which onMouse() treats as outside the menus: a press there cancels the
    // tracking.
    return [this, l, r, code, action] {
      // The library's presenter while installed, else the test's own.
      FormMenuPresenter& shown = InstalledMenuPresenter() != nullptr ? *InstalledMenuPresenter() : presenter;
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.id = shown.levelWindow(l);
      m.code = code;
      MenuListControl* list = shown.levelList(l);
      if (list != nullptr && r >= 0) {
        m.input.x = list->itemArea().mLeft;
        // One pixel below the row's top edge falls inside the row. With rows 12 high and no
        // scrolling, row 3 is hit at 3 * 12 + 1 = 37 pixels below the top of the item area; a
        // scrolled list has a negative scrollY() that moves the point up with the row.
        m.input.y = list->itemArea().mTop + list->scrollY() + r * list->rowHeight() + 1;
      }
      m.input.button = 1;
      m.input.action = action;
      return m;
    };
  }
  // A press at the point (x, y) of level l's window.
  ScriptSource::Step beyond(size_t l, int x, int y) {
    // The point is relative to the menu's window and is passed on unclipped, so it may be negative
    // or past the window's size. The handle comes from the fixture's own presenter, so this step
    // does not suit tests that use the installed one.
    return [this, l, x, y] {
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.id = presenter.levelWindow(l);
      m.code = WKA::kMsgMouseButton;
      m.input.x = x;
      m.input.y = y;
      m.input.button = 1;
      m.input.action = 1;
      return m;
    };
  }
  ScriptSource::Step move(size_t l, int r) { return at(l, r, WKA::kMsgMouseMove); }
  // A motion to one pixel right of where move(l, r) points, in the same row.
  ScriptSource::Step nudge(size_t l, int r) {
    // The base step is built now but evaluated when taken. The message still names the same window
    // and row, which is what makes onMouse() return early through mPointerWindow and mPointerRow.
    return [step = at(l, r, WKA::kMsgMouseMove)] {
      SystemMessage m = step();
      ++m.input.x;
      return m;
    };
  }
  ScriptSource::Step press(size_t l, int r) { return at(l, r, WKA::kMsgMouseButton, 1); }
  ScriptSource::Step release(size_t l, int r) { return at(l, r, WKA::kMsgMouseButton, 2); }
  // No window is named, since the tracking loop hands a key press to the deepest open menu
  // whatever window it was sent to.
  static ScriptSource::Step key(int virtualKey) {
    return [virtualKey] {
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.code = WKA::kMsgKeyDown;
      m.input.virtualKey = virtualKey;
      return m;
    };
  }
  // For windows that are not menus. Window 0 matches no level, because levelOfWindow() refuses a
  // zero handle, so a press sent to it counts as one outside the menus.
  static ScriptSource::Step message(std::uint32_t window, int code, std::int64_t value, int action = 0) {
    return [=] {
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.id = window;
      m.code = code;
      m.value = value;
      m.input.button = 1;
      m.input.action = action;
      return m;
    };
  }
  // The presenter answers 0 for a cancelled menu, which track() turns into -1; the cases below
  // therefore expect -1 for a cancel.
  std::int32_t track(TPoint point = {100, 100}) { return popup.track(&owner, nullptr, true, &point); }

  ScriptSource script;
  platform::EventSource* previousSource = nullptr;
  FormMenuPresenter presenter;
  WKA::MenuPresenter* previousPresenter = nullptr;
  WKA::HPopupMenu popup;
  Owner owner;
};

TEST_F(MenuPresenterTest, ScriptedRunsChooseOrCancel) {
  // The steps come from a function taking the fixture, since the table's lambdas capture nothing
  // and the steps need the presenter of the running test.
  struct Case {
    const char* name;
    std::function<std::vector<ScriptSource::Step>(MenuPresenterTest&)> steps;
    std::int32_t answer;
  } cases[] = {
      {"a click on a command",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 0), t.press(0, 0), t.release(0, 0)}; }, 101},
      {"a press on a command waits for its release",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 0), t.press(0, 0), key(kVkEscape)}; }, -1},
      {"a greyed item chooses nothing",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 1), t.press(0, 1), key(kVkEscape)}; }, -1},
      {"a separator chooses nothing",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 2), t.press(0, 2), key(kVkEscape)}; }, -1},
      {"a submenu's command",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 3), t.move(1, 1), t.press(1, 1), t.release(1, 1)}; },
       202},
      {"a release after moving chooses",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 4), t.at(0, 4, WKA::kMsgMouseButton, 2)}; }, 104},
      {"keys down to the submenu and into it",
       [](MenuPresenterTest&) {
         // The highlight starts at -1. Down goes to row 0, then to row 1, as greyed rows are not
         // skipped, then past the separator to row 3. Right opens the submenu with its row 0
         // highlighted, Down goes to row 1 and Return chooses 202.
         return std::vector{key(kVkDown), key(kVkDown), key(kVkDown), key(kVkRight), key(kVkDown), key(kVkReturn)};
       },
       202},
      // The pointer rests on "Greyed" while the keys open "More" and go down to "Deeper"; the
      // hand moving the pointer a little within that row leaves the keys' highlight.
      {"a motion within the row under the pointer keeps the keys' highlight",
       [](MenuPresenterTest& t) {
         // Down goes from row 1 past the separator to row 3, Right opens the submenu at row 0 and
         // Down reaches row 1. If the nudge counted as a new row, it would highlight "Greyed"
         // again and close the submenu, and Return would find nothing to choose.
         return std::vector{t.move(0, 1), key(kVkDown), key(kVkRight), key(kVkDown), t.nudge(0, 1), key(kVkReturn)};
       },
       202},
      {"up wraps to the last item", [](MenuPresenterTest&) { return std::vector{key(kVkUp), key(kVkReturn)}; }, 104},
      {"left closes the submenu, then Escape",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 3), key(kVkLeft), key(kVkEscape)}; }, -1},
      {"a press outside the menus", [](MenuPresenterTest&) { return std::vector{message(0, WKA::kMsgMouseButton, 0, 1)}; },
       -1},
      // The menu holding the pointer is given a press on another program's window, beyond its
      // own rectangle: left of it, and below it in the column of the first row.
      {"a press beyond the menu's window, given to it",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 0), t.beyond(0, -5, 1)}; }, -1},
      {"a press below the menu's window, given to it",
       [](MenuPresenterTest& t) { return std::vector{t.move(0, 0), t.beyond(0, 1, 4000)}; }, -1},
      {"the application deactivated", [](MenuPresenterTest&) { return std::vector{message(0, WKA::kMsgActivateApp, 0)}; },
       -1},
  };
  // All cases share one fixture, so each run must leave the presenter ready for the next:
  // trackPopupMenu() answers 0 at once while any level is still open.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.log.clear();
    for (auto& step : c.steps(*this)) script.add(step);
    // Set anew for each case, because the source drops it after use. The "shown" entry divides the
    // log into what the owner heard before the menu opened and what came after.
    script.onFirstStep = [this] { owner.log.push_back("shown"); };
    EXPECT_EQ(track(), c.answer);
    // No step left means that the tracking did not end early; no quit posted means that it did not
    // outlast the script. Together they tie the end of the tracking to the last step.
    EXPECT_EQ(script.left(), 0u);
    EXPECT_FALSE(script.quitPosted);
    EXPECT_EQ(presenter.levelCount(), 0u);
    EXPECT_EQ(PopupMenu::openMenu(), nullptr);
    // The owner hears the update pass before the menu shows, and the command after it.
    const std::vector<std::string> update{"1202:-1", "1201:101", "1201:102", "1202:-1", "1201:201", "1201:202",
                                          "1201:104", "shown"};
    // Stops the test before the range below could reach past the end of a shorter log.
    ASSERT_GE(owner.log.size(), update.size());
    // The submenu's update is nested where its item stands, between 102 and 104, and the separator
    // gets none. The whole menu is updated before it shows, not each submenu as it opens.
    EXPECT_EQ(std::vector<std::string>(owner.log.begin(), owner.log.begin() + static_cast<std::ptrdiff_t>(update.size())),
              update);
    if (c.answer > 0) {
      EXPECT_EQ(owner.log.back(), "1200:" + std::to_string(c.answer));
    } else {
      EXPECT_EQ(owner.log.back(), "shown");
    }
  }
}

// The owner's window loses the focus to the menu's window as that shows (as on X): the menu stays;
// another window taking the focus after the owner lost it cancels the menu.
TEST_F(MenuPresenterTest, TheOwnerLosingTheFocusToTheMenuKeepsItOpen) {
  WKA::StandaloneWindow window, other;
  WKA::WindowParams params;
  params.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kPosition;
  params.right = 100;
  params.bottom = 100;
  ASSERT_TRUE(window.create(params));
  ASSERT_TRUE(other.create(params));
  const std::uint32_t owner = window.getWindowHandle();
  // The target is a function because the menu's window has no handle until the tracking has opened
  // it. The step made by message() is called at once, as the source expects a message and not
  // another step.
  auto activate = [this](std::function<std::uint32_t()> target, int value) -> ScriptSource::Step {
    return [target, value] { return message(target(), WKA::kMsgActivate, value)(); };
  };
  auto menuWindow = [this] { return presenter.levelWindow(0); };
  const TPoint point(100, 100);
  for (int focusTo : {0, 1}) {
    SCOPED_TRACE(focusTo == 0 ? "to the menu" : "to another window");
    // This must come first: the loop cancels on another window's activation only after the owner's
    // loss has set ownerLeft. An activation of the menu's own window is recognised by
    // levelOfWindow() and changes nothing.
    script.add(activate([owner] { return owner; }, 0));
    if (focusTo == 0) {
      script.add(activate(menuWindow, 1));
      script.add(move(0, 0));
      script.add(press(0, 0));
      script.add(release(0, 0));
    } else {
      const std::uint32_t handle = other.getWindowHandle();
      script.add(activate([handle] { return handle; }, 1));
    }
    // The local handle hides the fixture's owner, hence this->owner. A real window is passed along
    // because the loop looks at activations only when the menu has an owner window.
    EXPECT_EQ(popup.track(&this->owner, &window, true, &point), focusTo == 0 ? 101 : -1);
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(presenter.levelCount(), 0u);
  }
  other.destroy();
  window.destroy();
}

TEST_F(MenuPresenterTest, ItemsDropTheirMnemonicsAndKeepTheirShortcutsAndStates) {
  EXPECT_EQ(MenuItemLabel("&Open\tCtrl+O"), "Open");
  // A doubled "&" leaves one, while a single one is dropped even at the end of the text, where no
  // letter follows it.
  EXPECT_EQ(MenuItemLabel("Salt && Pepper&"), "Salt & Pepper");
  EXPECT_EQ(MenuItemShortcut("&Open\tCtrl+O"), "Ctrl+O");
  EXPECT_EQ(MenuItemShortcut("Open"), "");
  MenuListControl list;
  list.fill(popup);
  // The separator and the submenu count as rows, which keeps a row's index equal to its position
  // in the menu; getSubMenu() relies on that when a row is opened.
  ASSERT_EQ(list.itemCount(), 5);
  EXPECT_EQ(list.item(0)->text, "Open");
  EXPECT_EQ(list.row(0)->shortcut, "Ctrl+O");
  EXPECT_EQ(list.row(0)->id, 101);
  EXPECT_FALSE(list.selectable(1));
  EXPECT_TRUE(list.item(2)->separator);
  EXPECT_EQ(list.item(3)->text, "More");
  EXPECT_EQ(list.row(3)->kind, WKA::kMenuItemSubMenu);
  EXPECT_TRUE(list.selectable(3));
  MenuListControl deep;
  deep.fill(popup.getSubMenu(3));
  EXPECT_EQ(deep.item(1)->text, "Dee&per");
  EXPECT_EQ(deep.item(1)->checkState, 1);
}

TEST_F(MenuPresenterTest, AMenuTallerThanTheWorkAreaScrolls) {
  WKA::HPopupMenu tall;
  tall.create();
  for (int i = 0; i < 200; ++i) tall.insertItem(-1, "Row", 1000 + i, 0, 0);
  platform::WindowBackend& backend = platform::windowBackend();
  TRect shown;
  int32_t scrolled = 0;
  for (int i = 0; i < 3; ++i) {
    script.add([&] {
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.id = presenter.levelWindow(0);
      m.code = WKA::kMsgMouseWheel;
      m.input.x = 10;
      m.input.y = 10;
      // One notch down. The presenter moves the list by delta * row height / wheel delta, here -12
      // pixels, so three of them give the -36 expected below.
      m.input.delta = -120;
      return m;
    });
  }
  script.add([&] {
    // Read during the tracking, since the level and its window are gone by the time track()
    // returns.
    shown = backend.outerRect(presenter.levelWindow(0));
    scrolled = presenter.levelList(0)->scrollY();
    EXPECT_TRUE(presenter.levelList(0)->scrollbarVisible());
    return move(0, 3)();
  });
  // Rows are still counted from the start of the menu: scrolled by -36, row 6 lies 6 * 12 - 36 =
  // 36 pixels down the item area, and its id is 1000 + 6.
  script.add(press(0, 6));
  script.add(release(0, 6));
  TPoint point(10, 10);
  EXPECT_EQ(tall.track(nullptr, nullptr, false, &point), 1006);
  // The list is laid out within the work area's size, so 200 rows are cut to its height and the
  // rest is reached by scrolling.
  EXPECT_EQ(shown.Height(), backend.workArea().Height());
  EXPECT_EQ(scrolled, -36);
}

TEST_F(MenuPresenterTest, MenusStayInsideTheWorkAreaAndSubmenusFlipAtItsEdge) {
  platform::WindowBackend& backend = platform::windowBackend();
  const TRect work = backend.workArea();
  TRect first, second;
  script.add(move(0, 3));
  script.add([&] {
    first = backend.outerRect(presenter.levelWindow(0));
    second = backend.outerRect(presenter.levelWindow(1));
    EXPECT_EQ(PopupMenu::openMenu(), presenter.levelList(1));  // the deepest menu
    // Both of the display's popup-menu kind.
    auto* headless = dynamic_cast<platform::HeadlessWindowBackend*>(&backend);
    EXPECT_TRUE(headless != nullptr && headless->isPopupMenu(presenter.levelWindow(0)));
    EXPECT_TRUE(headless != nullptr && headless->isPopupMenu(presenter.levelWindow(1)));
    // The window shows the menu's picture.
    const WKA::Picture* surface = backend.surface(presenter.levelWindow(0));
    EXPECT_NE(surface, nullptr);
    if (surface != nullptr) {
      EXPECT_EQ(surface->width(), first.Width());
      EXPECT_EQ(surface->pixel(6, 6), presenter.levelList(0)->backgroundColour() | 0xFF000000u);
    }
    // Escape ends the whole tracking even with a submenu open, unlike Left, which closes just the
    // deepest level.
    return key(kVkEscape)();
  });
  // The point lies 3 pixels from the right edge and 2 from the bottom, too close for the menu to
  // fit, so openLevel() pushes it back until it touches both edges.
  EXPECT_EQ(track({work.mRight - 3, work.mBottom - 2}), -1);
  EXPECT_EQ(first.mRight, work.mRight);
  EXPECT_EQ(first.mBottom, work.mBottom);
  EXPECT_GT(first.Width(), 0);
  EXPECT_EQ(second.mRight, first.mLeft);  // flipped to the left of its menu
  // Its first row level with the row it belongs to.
  EXPECT_EQ(second.mTop, first.mTop + 3 * 12);
}

// A window recording its menu events.
class BarWindow : public WKA::StandaloneWindow {
 public:
  bool onEvent(int id, void* data) override {
    if (id == WKA::kEventMenuOpen || id == WKA::kEventMenuItem)
      log.push_back(std::to_string(id) + ":" + std::to_string(static_cast<WKA::MenuItemRef*>(data)->id));
    if (id == 1200) log.push_back("1200:" + std::to_string(static_cast<WKA::CommandEvent*>(data)->id));
    return false;
  }
  std::vector<std::string> log;
};

TEST_F(MenuPresenterTest, TheBarOpensATitlesMenuBelowItAndSwitchesTitlesWhileOpen) {
  // InstallMenuPresenter() remembers the presenter it displaces and removal puts that one back, so
  // the fixture's own is taken out first and set again at the end of the test.
  WKA::SetMenuPresenter(previousPresenter);
  InstallMenuPresenter();
  FormMenuPresenter& installed = *InstalledMenuPresenter();
  WKA::HMenuBar bar;
  bar.create();
  WKA::HMenu file, edit;
  file.create();
  file.insertItem(-1, "New", 301, 0, 0);
  edit.create();
  edit.insertItem(-1, "Undo", 401, 0, 0);
  edit.insertItem(-1, "Redo", 402, 0, 0);
  bar.insertSubMenu(-1, "&File", file);
  bar.insertSubMenu(-1, "&Edit", edit);
  MenuBar drawn(bar, nullptr);
  ASSERT_EQ(drawn.titleCount(), 2);
  EXPECT_EQ(drawn.titleText(0), "File");
  EXPECT_EQ(drawn.bandHeight(), 12 + 4);
  EXPECT_EQ(drawn.titleAt(drawn.titleRect(1).mLeft, 3), 1);
  // A title's right edge is exclusive, and the last title has no neighbour there, hence -1.
  EXPECT_EQ(drawn.titleAt(drawn.titleRect(1).mRight, 3), -1);

  BarWindow window;
  WKA::WindowParams params;
  params.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kPosition;
  params.left = 50;
  params.top = 60;
  params.right = 350;
  params.bottom = 260;
  ASSERT_TRUE(window.create(params));
  const std::uint32_t handle = window.getWindowHandle();
  TRect firstMenu;
  // File opens; the pointer goes over the Edit title; Edit's second item is chosen.
  script.add([&] {
    // The place of File's menu has to be taken in this step: the message it returns switches
    // titles, which closes that window.
    firstMenu = platform::windowBackend().outerRect(installed.levelWindow(0));
    SystemMessage m;
    m.kind = SystemMessage::kWindow;
    // Sent to the window with the bar, not to a menu. onMouse() then asks the bar for the title at
    // the point, notes it in switchTo and ends this tracking so that Edit's can begin.
    m.id = handle;
    m.code = WKA::kMsgMouseMove;
    m.input.x = drawn.titleRect(1).mLeft + 2;
    m.input.y = 4;
    return m;
  });
  // Level 0 is looked up when the step is taken; by then it is Edit's menu, as File's was closed
  // by the switch.
  const auto on = [&](int r, int code, int action) {
    return [&, r, code, action] {
      SystemMessage m;
      m.kind = SystemMessage::kWindow;
      m.id = installed.levelWindow(0);
      m.code = code;
      MenuListControl* list = installed.levelList(0);
      m.input.x = list->itemArea().mLeft;
      m.input.y = list->itemArea().mTop + r * list->rowHeight() + 1;
      m.input.button = 1;
      m.input.action = action;
      return m;
    };
  };
  script.add(on(1, WKA::kMsgMouseMove, 0));
  script.add([&] {
    EXPECT_EQ(drawn.openTitle(), 1);
    return on(1, WKA::kMsgMouseButton, 1)();
  });
  script.add(on(1, WKA::kMsgMouseButton, 2));
  TRect client;
  window.getRect(client, true);
  EXPECT_EQ(drawn.track(0, handle, TPoint(client.mLeft, client.mTop)), 402);
  EXPECT_EQ(script.left(), 0u);
  EXPECT_EQ(firstMenu.mLeft, client.mLeft);
  // The band lies inside the client area here, because the bar was never set as the window's menu;
  // the menu opens one band height below the client area's top.
  EXPECT_EQ(firstMenu.mTop, client.mTop + drawn.bandHeight());
  EXPECT_EQ(drawn.openTitle(), -1);
  // Each menu gets its update just before it opens, so File's comes first although nothing in it
  // is chosen, and the command follows Edit's.
  EXPECT_EQ(window.log, (std::vector<std::string>{"1202:-1", "1201:301", "1202:-1", "1201:401", "1201:402", "1200:402"}));

  // The band: the popup menus' background with the open title highlighted.
  WKA::Picture band;
  band.setSize(200, drawn.bandHeight(), true);
  drawn.draw(band, 200);
  EXPECT_EQ(band.pixel(190, 2), PopupMenu().backgroundColour() | 0xFF000000u);
  window.destroy();
  RemoveMenuPresenter();
  WKA::SetMenuPresenter(&presenter);
}

TEST_F(MenuPresenterTest, AWindowsBarIsABandWhosePressOpensTheMenu) {
  WKA::SetMenuPresenter(previousPresenter);
  InstallMenuPresenter();
  FormMenuPresenter& installed = *InstalledMenuPresenter();
  WKA::HMenu bar, file;
  bar.create();
  file.create();
  file.insertItem(-1, "New", 301, 0, 0);
  file.insertItem(-1, "Quit", 302, 0, 0);
  bar.insertSubMenu(-1, "&File", file);
  BarWindow window;
  WKA::WindowParams params;
  params.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kPosition | WKA::WindowParams::kClientSize;
  params.left = 40;
  params.top = 40;
  params.right = 240;
  params.bottom = 140;
  ASSERT_TRUE(window.create(params));
  window.impl->setMenu(bar);
  const int band = MenuBar(bar, nullptr).bandHeight();
  WKA::Size size;
  window.getSize(size, true);
  // The client area keeps its 100 pixels and the band is added above it, so the surface grows to
  // 100 + 16 = 116.
  EXPECT_EQ(size.height, 100);
  const std::uint32_t handle = window.getWindowHandle();
  const WKA::Picture* surface = platform::windowBackend().surface(handle);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->height(), 100 + band);
  EXPECT_EQ(surface->pixel(150, 2), PopupMenu().backgroundColour() | 0xFF000000u);

  TRect menuWindow;
  std::uint32_t titleColour = 0;
  script.add([&] {
    menuWindow = platform::windowBackend().outerRect(installed.levelWindow(0));
    // The highlight lasts only while the menu is open, so the pixel is taken here and compared
    // after the tracking; the same pixel is back to the background by then.
    titleColour = surface->pixel(2, 2);  // the open title is highlighted meanwhile
    return move(0, 1)();
  });
  script.add([&] { return press(0, 1)(); });
  script.add([&] { return release(0, 1)(); });
  SystemMessage m;
  m.kind = SystemMessage::kWindow;
  m.id = handle;
  m.code = WKA::kMsgMouseButton;
  m.input.x = 3;
  m.input.y = 3;
  m.input.button = 1;
  m.input.action = 1;
  // Returns only after the menu's nested loop has ended, so the script had to be complete before
  // this press.
  WKA::WindowProc(m);
  EXPECT_EQ(script.left(), 0u);
  EXPECT_EQ(window.log, (std::vector<std::string>{"1202:-1", "1201:301", "1201:302", "1200:302"}));
  TRect client;
  window.getRect(client, true);
  EXPECT_EQ(menuWindow.mLeft, client.mLeft);
  EXPECT_EQ(menuWindow.mTop, client.mTop);  // below the band, at the client area's top
  EXPECT_EQ(titleColour, PopupMenu().highlightColour());
  EXPECT_EQ(surface->pixel(2, 2), PopupMenu().backgroundColour() | 0xFF000000u);
  window.destroy();
  RemoveMenuPresenter();
  WKA::SetMenuPresenter(&presenter);
}

TEST(MenuPresenterInstall, TheLibraryInstallsItsPresenterAndRemovesIt) {
  ASSERT_TRUE(Init_PXG(kLibraryVersion, kLibraryBuild));
  FormMenuPresenter* installed = InstalledMenuPresenter();
  ASSERT_NE(installed, nullptr);
  // Setting a presenter returns the one in place, so null is set just to read it and the presenter
  // is put back at once; Exit_PXG() must find its own presenter installed in order to restore the
  // earlier one.
  WKA::MenuPresenter* current = WKA::SetMenuPresenter(nullptr);
  EXPECT_EQ(current, installed);
  WKA::SetMenuPresenter(current);
  Exit_PXG();
  EXPECT_EQ(InstalledMenuPresenter(), nullptr);
  // Null because there was no presenter before Init_PXG(); this also relies on earlier tests
  // having restored what they replaced.
  EXPECT_EQ(WKA::SetMenuPresenter(nullptr), nullptr);
}

}  // namespace
}  // namespace VM::PXG
