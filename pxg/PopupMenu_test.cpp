// The popup menu: its layout at a point in a form, the thumb and its drag, the wheel, the events
// that choose, close and keep it open, and its record.
#include "pxg/PopupMenu.h"

#include <gtest/gtest.h>

#include <memory>

#include "pxg/FormManager.h"
#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {
using test::Bytes;

// A menu whose content is as wide as asked (no font: rows of 12 pixels unless told).
class TestMenu : public PopupMenu {
 public:
  // Without a font a row is 10 pixels plus the spacing, so the default 2 gives rows of 12 and a
  // spacing of 4 gives rows of 14. The expected rectangles and scroll values below rest on this,
  // and a changed default shifts nearly all of them.
  explicit TestMenu(int32_t width = 60, int32_t rowSpacing = 2) : mWidth(width) { mRowSpacing = rowSpacing; }
  // Only the width is raised, after the base class has measured the items, so the height still
  // follows from the rows. A content wider than the asked width keeps its own.
  void getContentSize(int32_t& width, int32_t& height) const override {
    PopupMenu::getContentSize(width, height);
    width = std::max(width, mWidth);
  }
  // The argument counts rows, not pixels: 40 gives a content of 480 pixels at 12 per row. Earlier
  // items are dropped first, and each new item's user value is its index.
  void setContentHeight(int rows) {
    clear();
    for (int i = 0; i < rows; ++i) addItem("x", nullptr, i);
  }

 private:
  int32_t mWidth;
};

struct Heard {
  int eventId;
  int32_t detail;  // the chosen index, or the id of what closed the menu
};

// The record behind the data pointer depends on the event id, so each cast is made only under its
// own id; other events are accepted without being noted. The order of arrival is kept, which lets
// a case check that the choice comes before the closing.
struct MenuListener : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == kEventMenuChoice) heard.push_back({eventId, static_cast<const PopupMenuChoice*>(data)->index});
    if (eventId == kEventMenuClosed) heard.push_back({eventId, static_cast<const PopupMenuClosed*>(data)->eventId});
    return true;
  }
  std::vector<Heard> heard;
};

// Every entry ends in a space, the last one too, so an expected string needs the trailing space:
// "100001:2 100101:1000 " is item 2 chosen, then closed by event 1000.
std::string Describe(const std::vector<Heard>& heard) {
  std::string out;
  for (const Heard& h : heard) out += std::to_string(h.eventId) + ":" + std::to_string(h.detail) + " ";
  return out;
}

// A menu is its content plus 9 pixels each way, two margins of 4 and a shadow of 1: 100 by 48
// gives 109 by 57. A scrollbar adds 16 to the width, its own 12 and another margin, hence 125.
// When both the form and the maximum height cut the menu, that is still added once.
TEST(PopupMenuLayout, PlacesTheMenuItsItemAreaScrollbarAndThumb) {
  struct Case {
    const char* name;
    int32_t contentWidth, rows;  // rows of 12 pixels
    TPoint form;
    int32_t maxHeight, fixedWidth;
    TPoint at;
    TRect menu, items;
    bool scrollbar;
    TRect track, thumb;
  } cases[] = {
      {"fits", 100, 4, {320, 200}, -1, -1, {10, 10}, {10, 10, 119, 67}, {14, 14, 115, 62}, false, {}, {}},
      {"moved in from the corner", 100, 4, {320, 200}, -1, -1, {300, 180}, {211, 143, 320, 200}, {215, 147, 316, 195},
       false, {}, {}},
      {"pushed from negative", 100, 4, {320, 200}, -1, -1, {-20, -5}, {0, 0, 109, 57}, {4, 4, 105, 52}, false, {}, {}},
      {"cut to the form's width", 400, 2, {320, 200}, -1, -1, {30, 0}, {0, 0, 320, 33}, {4, 4, 316, 28}, false, {}, {}},
      {"fixed width", 100, 4, {320, 200}, -1, 60, {0, 0}, {0, 0, 60, 57}, {4, 4, 56, 52}, false, {}, {}},
      {"max height", 100, 40, {320, 400}, 100, -1, {0, 0}, {0, 0, 125, 100}, {4, 4, 105, 95}, true, {109, 4, 121, 95},
       {111, 6, 119, 21}},
      {"max height and form, one scrollbar", 100, 40, {320, 200}, 300, -1, {0, 0}, {0, 0, 125, 200},
       {4, 4, 105, 195}, true, {109, 4, 121, 195}, {111, 6, 119, 78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMenu menu(c.contentWidth);
    menu.setContentHeight(c.rows);
    menu.setMaxHeight(c.maxHeight);
    menu.setFixedWidth(c.fixedWidth);
    // Only a size is passed in, so no form or manager is needed here. A menu that would overrun is
    // moved before it is cut: at (300, 180) in 320 x 200, a 109 by 57 menu goes to left 320 - 109
    // = 211 and top 200 - 57 = 143.
    menu.layout(c.at.mX, c.at.mY, c.form);
    EXPECT_EQ(menu.menuRect(), c.menu);
    EXPECT_EQ(menu.itemArea(), c.items);
    EXPECT_EQ(menu.scrollbarVisible(), c.scrollbar);
    if (c.scrollbar) {
      EXPECT_EQ(menu.scrollTrack(), c.track);
      EXPECT_EQ(menu.thumbRect(), c.thumb);
    }
  }
}

TEST(PopupMenuLayout, TheThumbFollowsTheScrollAndRowsAreFoundThroughIt) {
  TestMenu menu(100);
  menu.setContentHeight(40);  // 480 pixels in an item area of 191
  menu.layout(0, 0, {320, 200});
  // The share scrolled is below 1 until the end: computed in floating point it moves the thumb.
  menu.setScroll(0, -100);
  EXPECT_EQ(menu.scrollY(), -100);
  // The thumb's top travels from 6 to 121, 115 pixels, while the content scrolls 289. A scroll of
  // 100 is 100 / 289 of that, 39.8, cut to 39; integer division of the share would leave the thumb
  // at the top.
  EXPECT_EQ(menu.thumbRect().mTop, 6 + 39);
  menu.setScroll(0, -1000);
  // Scrolls are zero or negative, and the lowest one puts the content's last pixel at the end of
  // the item area: 191 - 480 = -289.
  EXPECT_EQ(menu.scrollY(), 191 - 480);
  EXPECT_EQ(menu.thumbRect(), TRect(111, 121, 119, 193));
  // Both axes are clamped. A positive y goes back to 0, and x stays 0 because the content of 100
  // pixels fits the item area's width of 101.
  menu.setScroll(-5, 10);
  EXPECT_EQ(menu.scrollY(), 0);
  EXPECT_EQ(menu.scrollX(), 0);
  EXPECT_EQ(menu.itemIndexAt(10, 4), 0);
  EXPECT_EQ(menu.itemIndexAt(10, 16), 1);
  // The item area starts at x 4, so x 3 is in the margin and belongs to no row, although y 16 is
  // the top of row 1.
  EXPECT_EQ(menu.itemIndexAt(3, 16), -1);
  menu.setScroll(0, -24);
  EXPECT_EQ(menu.itemIndexAt(10, 4), 2);
}

// A manager with one 320 x 200 form; menus open in its overlay.
class PopupMenuTest : public ::testing::Test {
 protected:
  // Regions are set up before the manager and its form exist. The manager owns the form, so the
  // plain pointer is valid only until the manager is reset.
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    manager = std::make_unique<FormManager>();
    form = new Form();
    form->setSize({320, 200});
    manager->setOwnsForms(true);
    manager->addFormBelow(form, true);
    form->open();
  }
  // The order matters: the open menu leaves the overlay first, then the menu goes, then the
  // manager with its forms, and the regions last. The menus hold the listener's address, so they
  // must also be gone before the fixture's members are destroyed.
  void TearDown() override {
    PopupMenu::closeAll();
    menu.reset();
    manager.reset();
    QB::ExitRegions();
  }
  // A menu of "A", a separator, an unchecked and a checked item, open at (10, 10) with the capture:
  // rows from y 14 (A), 26 (separator), 38 (C) and 50 (D).
  void openFourItems() {
    menu = std::make_unique<TestMenu>();
    menu->addItem("A", nullptr, 10);
    menu->addSeparator();
    menu->addItem("C", nullptr, 30);
    menu->addItem("D", nullptr, 40);
    menu->setItemCheckState(2, 2);
    menu->setItemCheckState(3, 1);
    menu->addListener(&listener);
    menu->open(10, 10, form, true, true);
  }
  // ACTION is 1 for a press and 2 for a release; WHICH is 1 for the left button and 2 for the
  // right. The event enters through the manager, so it takes the same path to the overlay or the
  // capturing control as any other.
  bool button(int32_t x, int32_t y, int32_t action, int32_t which = 1) {
    MouseEventRecord r{x, y, 0, which, action};
    return manager->onEvent(kEventMouseButton, &r);
  }
  bool move(int32_t x, int32_t y) {
    MouseEventRecord r{x, y, 0, 0, 0};
    return manager->onEvent(kEventMouseMove, &r);
  }
  bool wheel(int32_t delta, uint32_t modifiers = 0) {
    MouseWheelRecord r{20, 20, modifiers, delta};
    return manager->onEvent(kEventMouseWheel, &r);
  }

  std::unique_ptr<FormManager> manager;
  Form* form = nullptr;
  std::unique_ptr<TestMenu> menu;
  MenuListener listener;
};

// A choice needs a move first, which puts the menu under the mouse; without it a press on a row
// does nothing and the menu stays open. Choosing toggles a checkable item between 1 and 2 and
// leaves 0 alone. A separator can be highlighted but not chosen, and a press outside closes the
// menu while the highlight stays at the last row.
TEST_F(PopupMenuTest, EventsChooseCloseOrKeepTheMenuOpen) {
  enum Kind { kMove, kPress, kRelease, kValueChanged };
  struct Step {
    Kind kind;
    int32_t x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool open;
    int32_t current, highlighted;
    int32_t checkC, checkD;
    std::string heard;
  } cases[] = {
      {"a press on a row chooses it and toggles its check", {{kMove, 20, 40}, {kPress, 20, 40}}, false, 2, 2, 1, 1,
       "100001:2 100101:1000 "},
      {"a checked item becomes unchecked", {{kMove, 20, 52}, {kPress, 20, 52}}, false, 3, 3, 2, 2,
       "100001:3 100101:1000 "},
      {"a release on a row chooses it", {{kMove, 20, 16}, {kRelease, 20, 16}}, false, 0, 0, 2, 1,
       "100001:0 100101:1000 "},
      {"a separator chooses nothing", {{kMove, 20, 30}, {kPress, 20, 30}, {kRelease, 20, 30}}, true, -1, 1, 2, 1, ""},
      {"a press before any move chooses nothing", {{kPress, 20, 16}}, true, -1, -1, 2, 1, ""},
      {"a press outside closes without a choice", {{kMove, 20, 40}, {kPress, 200, 150}}, false, -1, 2, 2, 1,
       "100101:1000 "},
      {"a value change closes it", {{kValueChanged, 0, 0}}, false, -1, -1, 2, 1, "100101:100001 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listener outlives the cases, so what the previous case or its final closing reported
    // must be dropped here.
    listener.heard.clear();
    openFourItems();
    ASSERT_TRUE(menu->isOpen());
    ASSERT_EQ(PopupMenu::openMenu(), menu.get());
    ASSERT_TRUE(menu->inOverlay());
    for (const Step& s : c.steps) {
      if (s.kind == kMove) {
        EXPECT_TRUE(move(s.x, s.y));
      }
      if (s.kind == kPress) {
        EXPECT_TRUE(button(s.x, s.y, 1));
      }
      if (s.kind == kRelease) button(s.x, s.y, 2);
      if (s.kind == kValueChanged) {
        uint32_t scratch[8] = {};
        // The value change goes straight to the menu, not through the manager. The listener hears
        // only the closing, with 100001 as its cause, and no choice, since nothing in this menu
        // was picked.
        EXPECT_TRUE(menu->sendEvent(kEventMenuChoice, scratch));
      }
    }
    EXPECT_EQ(menu->isOpen(), c.open);
    EXPECT_EQ(PopupMenu::openMenu() == menu.get(), c.open);
    EXPECT_EQ(menu->inOverlay(), c.open);
    EXPECT_EQ(menu->currentIndex(), c.current);
    EXPECT_EQ(menu->highlightedIndex(), c.highlighted);
    EXPECT_EQ(menu->item(2)->checkState, c.checkC);
    EXPECT_EQ(menu->item(3)->checkState, c.checkD);
    EXPECT_EQ(Describe(listener.heard), c.heard);
    // The menu was opened with the form's mouse capture; closing has to give it back, or the form
    // would go on sending the mouse to a closed menu.
    if (!c.open) {
      EXPECT_EQ(form->captureControl(), nullptr);
    }
    // Two cases leave the menu open. It is closed here, before the next openFourItems replaces and
    // destroys it.
    PopupMenu::closeAll();
  }
}

TEST_F(PopupMenuTest, AThreePixelThumbIsGrabbedWithinSixteenPixels) {
  menu = std::make_unique<TestMenu>();
  menu->setContentHeight(100);
  menu->setMaxHeight(16);  // an item area of 7: the thumb is cut to 3 pixels
  menu->open(0, 0, form, true, true);
  ASSERT_EQ(menu->thumbRect().Height(), 3);
  EXPECT_EQ(menu->thumbRect().mTop, 6);
  const int32_t x = menu->thumbRect().mLeft + 1;
  // The thumb covers y 6 to 8, yet a press at 14 still grabs it and one at 15 does not. The miss
  // comes first because a grab would start the drag; y 15 is inside the menu, which ends at 16, so
  // the miss does not close it.
  EXPECT_TRUE(button(x, 15, 1));
  EXPECT_FALSE(menu->dragging());
  EXPECT_TRUE(menu->isOpen());
  EXPECT_TRUE(button(x, 14, 1));
  EXPECT_TRUE(menu->dragging());
  EXPECT_TRUE(button(x, 14, 2));
  EXPECT_FALSE(menu->dragging());
}

TEST_F(PopupMenuTest, TheThumbDragScrollsByTheShareOfTheVisibleRows) {
  menu = std::make_unique<TestMenu>(100);
  menu->setContentHeight(40);
  menu->open(0, 0, form, true, true);  // item area 191 of 480
  const TRect thumb = menu->thumbRect();
  const int32_t x = thumb.mLeft + 2, y = thumb.mTop + 10;
  ASSERT_TRUE(button(x, y, 1));
  ASSERT_TRUE(menu->dragging());
  EXPECT_TRUE(move(x, y + 10));
  EXPECT_EQ(menu->scrollY(), -25);  // 10 / (191 / 480), toward zero
  // 180 pixels of drag ask for a scroll of 452, more than the 289 available, so the scroll stops
  // at the end of the content. The pointer is then at y 196, below the track, and the drag still
  // goes on.
  EXPECT_TRUE(move(x, y + 180));
  EXPECT_EQ(menu->scrollY(), 191 - 480);
  EXPECT_TRUE(move(x, y - 4));
  EXPECT_EQ(menu->scrollY(), 0);
}

TEST_F(PopupMenuTest, TheWheelScrollsByRowsWithinTheContent) {
  menu = std::make_unique<TestMenu>(100, 4);  // rows of 14
  menu->setContentHeight(20);                 // 280 pixels
  menu->setMaxHeight(100);                    // an item area of 91
  menu->open(0, 0, form, true, true);
  ASSERT_EQ(menu->rowHeight(), 14);
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(menu->scrollY(), -14);
  // A delta of 120 is one row. Three rows up from -14 would pass the top, so the scroll stops at
  // 0; the 30 steps down below ask for 420 pixels and stop at -189.
  EXPECT_TRUE(wheel(120 * 3));
  EXPECT_EQ(menu->scrollY(), 0);
  for (int i = 0; i < 30; ++i) wheel(-120);
  EXPECT_EQ(menu->scrollY(), 91 - 280);
  // With Ctrl the step is the item area's width.
  menu->setScroll(0, 0);
  EXPECT_TRUE(wheel(-60, 0x20000000u));
  // The item area is 101 wide and 60 is half a step, so the scroll is 50.5 cut toward zero, -50.
  // The width sets the distance, but the menu still scrolls vertically.
  EXPECT_EQ(menu->scrollY(), -menu->itemArea().Width() / 2);
}

TEST_F(PopupMenuTest, AMenuOfAFormOpensFromAPressAndGoesBackToItsForm) {
  auto* own = new TestMenu();
  own->setId(5);
  own->setRect({100, 100, 140, 120});
  own->addItem("A", nullptr, 1);
  own->setOpenMode(2);
  form->addControl(own);
  own->addListener(&listener);
  // Open mode 2 lets a left press inside the control's rectangle open the menu at the pointer. The
  // control itself moves to the overlay, so the form no longer finds id 5 until the menu closes
  // and the control returns with its old rectangle.
  EXPECT_TRUE(button(110, 105, 1));
  EXPECT_TRUE(own->isOpen());
  EXPECT_EQ(own->container(), &manager->overlay());
  EXPECT_EQ(form->getControl(5), nullptr);
  EXPECT_EQ(own->menuRect().mLeft, 110);
  EXPECT_TRUE(move(120, 110));
  EXPECT_TRUE(button(120, 110, 1));
  EXPECT_FALSE(own->isOpen());
  EXPECT_EQ(Describe(listener.heard), "100001:0 100101:1000 ");
  EXPECT_EQ(form->getControl(5), own);
  EXPECT_EQ(own->container(), form);
  EXPECT_EQ(own->rect(), TRect(100, 100, 140, 120));
  // A right press opens only with bit 0.
  EXPECT_FALSE(button(110, 105, 1, 2));
  EXPECT_FALSE(own->isOpen());
}

TEST_F(PopupMenuTest, DrawsCornersShadowRowsSeparatorDiamondAndScrollbar) {
  PopupMenu::setDefaults(1, 0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u, false);
  menu = std::make_unique<TestMenu>(20);
  // Colours are taken when a menu is constructed, so the defaults can be put back at once. They
  // are shared by the whole program, and leaving the test's colours in place would change menus
  // made later.
  PopupMenu::setDefaults(1, 0xFFB0B0B0u, 0xFFFFFFFFu, 0xFF0F0F0Fu, 0xFFF0F0F0u, false);
  menu->addItem("A", nullptr, 0);
  menu->addSeparator();
  menu->addItem("C", nullptr, 0);
  menu->setItemCheckState(2, 1);
  menu->open(10, 10, form, true, false);  // menu (10, 10, 39, 55), items (14, 14, 35, 50)
  menu->setHighlightedIndex(0);
  WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(100, 80, true));
  picture.fill(0xFFFFFFFFu);
  menu->draw(picture);
  struct Pixel {
    const char* what;
    int32_t x, y;
    uint32_t colour;
  } pixels[] = {
      {"the top-left corner stays", 10, 10, 0xFFFFFFFFu},
      {"the top row starts one in", 11, 10, 0xFF000010u},
      {"the body left of the items", 10, 20, 0xFF000010u},
      {"the highlighted row", 20, 15, 0xFF000020u},
      {"the separator row", 20, 27, 0xFF000010u},
      {"the separator line", 20, 26 + 6, 0xFF000040u},
      {"the diamond's middle line", 16, 38 + 4, 0xFF000040u},
      {"the diamond's tip", 14, 38 + 6, 0xFF000040u},
      {"beside the diamond's tip", 14, 38 + 5, 0xFF000010u},
      {"the right shadow's first row is narrower", 38, 11, 0xFFFFFFFFu},
      {"the right shadow", 38, 20, 0xFF000030u},
      {"the bottom shadow", 20, 54, 0xFF000030u},
      {"the bottom shadow's end", 38, 54, 0xFFFFFFFFu},
      {"outside", 40, 20, 0xFFFFFFFFu},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(picture.pixel(p.x, p.y), p.colour) << p.what;
  // Closed, nothing is drawn.
  menu->close(true);
  picture.fill(0xFFFFFFFFu);
  menu->draw(picture);
  EXPECT_EQ(picture.pixel(20, 15), 0xFFFFFFFFu);

  // A scrolling menu: the track (79, 14, 91, 45) framed without its corners, a thumb of 4 rows.
  PopupMenu::setDefaults(1, 0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u, false);
  TestMenu scrolling(20);
  PopupMenu::setDefaults(1, 0xFFB0B0B0u, 0xFFFFFFFFu, 0xFF0F0F0Fu, 0xFFF0F0F0u, false);
  scrolling.setContentHeight(20);
  scrolling.setMaxHeight(40);
  // This menu is a local variable shown in the overlay of a manager that outlives it, so it has to
  // be closed before the test returns.
  scrolling.open(50, 10, form, true, false);
  ASSERT_EQ(scrolling.scrollTrack(), TRect(79, 14, 91, 45));
  picture.fill(0xFFFFFFFFu);
  scrolling.draw(picture);
  EXPECT_EQ(picture.pixel(79, 14), 0xFF000010u);  // the corner is the body's
  EXPECT_EQ(picture.pixel(80, 14), 0xFF000040u);
  EXPECT_EQ(picture.pixel(79, 30), 0xFF000040u);
  EXPECT_EQ(picture.pixel(90, 44), 0xFF000010u);
  EXPECT_EQ(picture.pixel(85, 17), 0xFF000040u);  // the thumb
  EXPECT_EQ(picture.pixel(85, 25), 0xFF000010u);
  scrolling.close(true);
}

TEST_F(PopupMenuTest, ItemOperationsRefuseIndexesOutsideTheItems) {
  TestMenu m;
  EXPECT_EQ(m.addItem("One", "1", 7), 0);
  EXPECT_EQ(m.addItem("Two", nullptr, 8), 1);
  EXPECT_EQ(m.item(1)->secondText, "Two");
  EXPECT_EQ(m.newItem(), 2);
  EXPECT_TRUE(m.makeSeparator(2));
  EXPECT_TRUE(m.item(2)->separator);
  // With three items these are the nearest indexes outside on either side: one before the first
  // and one past the last.
  for (int bad : {-1, 3}) {
    EXPECT_FALSE(m.setItemText(bad, "x", nullptr));
    EXPECT_FALSE(m.setItemData(bad, 1));
    EXPECT_FALSE(m.setItemCheckState(bad, 1));
    EXPECT_FALSE(m.makeSeparator(bad));
  }
  EXPECT_TRUE(m.selectByValue(8));
  EXPECT_EQ(m.currentIndex(), 1);
  // A failed search also clears the current item, so the 1 found before does not survive.
  EXPECT_FALSE(m.selectByValue(99));
  EXPECT_EQ(m.currentIndex(), -1);
  m.clear();
  EXPECT_EQ(m.itemCount(), 0);
}

// The common control record (version 6) at (0, 0, 0, 0), transparent, layer 7.
Bytes ControlRecord() {
  Bytes b;
  b.u32(6).u32(0).u32(0).u32(0).u32(0).u8(1).u32(0).u32(7);
  return b;
}

// The fixture is not used here, so the test sets the regions up itself; the inner block destroys
// the menus and streams before ExitRegions. A separator is stored as its flag byte alone, and a
// text item as flag, text and value.
TEST(PopupMenuRecord, WritesAndReadsItsItemsOneByOne) {
  ASSERT_TRUE(QB::InitRegions());
  {
    PopupMenu m;
    m.addItem("Low", "L", 4);
    m.addSeparator();
    m.addItem("High", nullptr, -1);
    m.setItemCheckState(0, 1);
    test::WriteStream out;
    ASSERT_TRUE(m.write(*out));
    Bytes expected = ControlRecord();
    expected.u32(1).u32(3).u8(0).str("Low").u32(4).u8(1).u8(0).str("High").u32(0xFFFFFFFFu);
    EXPECT_EQ(out.bytes(), expected.data);

    PopupMenu back;
    // Reading replaces the items, so "old" must be gone afterwards.
    back.addItem("old", nullptr, 0);
    test::ReadStream in(expected.data);
    ASSERT_TRUE(back.read(*in));
    ASSERT_EQ(back.itemCount(), 3);
    EXPECT_EQ(back.item(0)->text, "Low");
    EXPECT_EQ(back.item(0)->secondText, "Low");  // second texts and checks are not stored
    EXPECT_EQ(back.item(0)->checkState, 0);
    EXPECT_TRUE(back.item(1)->separator);
    EXPECT_EQ(back.item(2)->userValue, -1);

    // A count far beyond the bytes: the items there are read and the read fails at the end.
    Bytes truncated = ControlRecord();
    // The second item breaks off five bytes in and is not kept. The count must neither size an
    // allocation up front nor be read as signed: 0xFFFFFFF0 would be -16, and not even the first
    // item would be read.
    truncated.u32(1).u32(0xFFFFFFF0u).u8(0).str("Only").u32(1).u8(0).u32(200);
    test::ReadStream cut(truncated.data);
    EXPECT_FALSE(back.read(*cut));
    ASSERT_EQ(back.itemCount(), 1);
    EXPECT_EQ(back.item(0)->text, "Only");
  }
  QB::ExitRegions();
}

}  // namespace
}  // namespace VM::PXG
