// The list control: mouse sequences against selection, sorting, resizing and the rubber band;
// hit tests; sorting; text fitting; the cells drawn; scrolling to a row; drags over the list;
// and its records.
#include "pxg/ListControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "pxg/TextEdit.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {
namespace {

using test::Bytes;

constexpr uint32_t kShift = WKA::kShiftBit, kCtrl = WKA::kCtrlBit;

// Records the notifications as "id-100000 row column" with "h" on the header, "i" on the icon
// and "*" without an input event; answers drag-over as told.
struct Notes : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    const auto* e = static_cast<const ListEvent*>(data);
    std::string s = std::to_string(eventId - 100000) + " " + std::to_string(e->row) + " " + std::to_string(e->column);
    if (e->onHeader) s += " h";
    if (e->onIcon) s += " i";
    if (e->eventId == 0) s += " *";
    got.push_back(s);
    return eventId == kListDragOver && acceptDrops;
  }
  std::vector<std::string> got;
  bool acceptDrops = true;
};

struct DrawnCell {
  int32_t row, column;
  TRect rect;
  std::string text;
  bool highlighted;
  bool operator==(const DrawnCell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DrawnCell& c) {
  return out << "{" << c.row << ", " << c.column << ", (" << c.rect.mLeft << ", " << c.rect.mTop << ", "
             << c.rect.mRight << ", " << c.rect.mBottom << "), \"" << c.text << "\", " << c.highlighted << "}";
}

// A list that records the cells it draws.
class TestList : public ListControl {
 public:
  void drawCell(WKA::Picture& picture, int32_t row, int32_t column, const TRect& rect, const char* text,
                bool highlighted) override {
    cells.push_back({row, column, rect, text, highlighted});
    ListControl::drawCell(picture, row, column, rect, text, highlighted);
  }
  std::vector<DrawnCell> cells;
};

// Glyphs 2 pixels wide and 6 rows high (font 1): with the look's insets of 1 a row is 8 + 2 high.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    std::vector<int> cells(256, 2);
    int width = 0;
    auto px = test::StripPixels(cells, 6, width);
    res.add("PICTURE", 6010, test::Tga(width, 7, px));
    res.add("FNT", 1, Bytes().u32(1).u32(0).u32(1).u32(6010).u32(1).u32(0).u32(1).u32(0).u32(0xFF0000FFu).u32(0xFF000000u).data);
    res.install();
    ASSERT_TRUE(pictures.open(0));
    ASSERT_TRUE(fonts.open(0));
    font = fonts.acquire(1, 0);
    ASSERT_NE(font, nullptr);
    form = std::make_unique<Form>();
    form->setSize({300, 300});
    form->open();
    // 24 frames of 16 x 16 stacked.
    icons.setSize(16, 16 * 24, true);
    icons.setFrameCount(24);
  }
  void TearDown() override {
    form.reset();
    fonts.release(1);
    QB::ExitRegions();
  }
  // A list at (0, 0, 200, 150) (pane from (3, 3)) with columns 50, 40 and 30 and `rows` rows whose
  // cell texts are "r<row>c<column>"; header row 3..13, body from 13, rows 10 high.
  TestList* place(int32_t mode, int rows = 10) {
    auto* list = new TestList();
    list->setRect({0, 0, 200, 150});
    list->setId(5);
    list->setSelectionMode(mode);
    list->columnWidth[0] = 50;
    list->columnWidth[1] = 40;
    list->columnWidth[2] = 30;
    list->columnMinimumWidth[1] = 10;
    list->headerLook().Caption::setResource(font, nullptr);
    list->cellLook().Caption::setResource(font, nullptr);
    form->addControl(list);
    for (int r = 0; r < rows; ++r) {
      list->addRow();
      for (int c = 0; c < 3; ++c)
        list->setCellText(r, c, ("r" + std::to_string(r) + "c" + std::to_string(c)).c_str(), nullptr);
    }
    list->addListener(&notes);
    list->updateLayout();
    return list;
  }
  std::string selected(const ListControl* list) {
    std::string s;
    for (size_t i = 0; i < list->rowCount(); ++i)
      if (list->row(static_cast<int32_t>(i))->selected) s += (s.empty() ? "" : " ") + std::to_string(i);
    return s;
  }

  test::TestResources res;
  PictureManager pictures;
  FontManager fonts{&pictures};
  Font* font = nullptr;
  WKA::Picture icons;
  std::unique_ptr<Form> form;
  Notes notes;
};

// Column lefts 3, 56, 99; a point inside a cell, on a title, on a divider and on nothing.
TPoint Cell(int row, int column) { return TPoint((column == 0 ? 3 : column == 1 ? 56 : 99) + 5, 13 + 10 * row + 2); }
TPoint Title(int column) { return TPoint((column == 0 ? 3 : column == 1 ? 56 : 99) + 5, 5); }
TPoint Divider(int column) { return TPoint((column == 0 ? 53 : column == 1 ? 96 : 129) + 1, 5); }
const TPoint kEmpty(100, 130);  // below the rows, inside the columns

struct Input {
  enum Kind { kPress, kRelease, kDouble, kMove, kRight } kind;
  TPoint at;
  uint32_t modifiers = 0;
};
Input Press(TPoint p, uint32_t m = 0) { return {Input::kPress, p, m}; }
Input Release(TPoint p, uint32_t m = 0) { return {Input::kRelease, p, m}; }
Input Move(TPoint p, uint32_t m = 0) { return {Input::kMove, p, m}; }
std::vector<Input> Click(TPoint p, uint32_t m = 0) { return {Press(p, m), Release(p, m)}; }
std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Feed(ListControl* list, const std::vector<Input>& inputs) {
  for (const Input& in : inputs) {
    MouseEventRecord r{in.at.mX, in.at.mY, in.modifiers, 1, 0};
    switch (in.kind) {
      case Input::kPress: r.action = 1; break;
      case Input::kRelease: r.action = 2; break;
      case Input::kDouble: r.action = 3; break;
      case Input::kRight: r.button = 2, r.action = 1; break;
      case Input::kMove: r.button = 0; break;
    }
    list->onEvent(in.kind == Input::kMove ? kEventMouseMove : kEventMouseButton, &r);
  }
}

TEST_F(ListTest, MouseSequencesSelectAndNotify) {
  struct Case {
    const char* name;
    int32_t mode;
    bool drag;
    std::vector<Input> inputs;
    const char* selected;
    int32_t current;
    std::vector<std::string> notes;
  } cases[] = {
      {"plain click", 1, false, Click(Cell(2, 0)), "2", 2, {"101 2 0", "105 2 -1 *", "101 2 0"}},
      {"mode 1: ctrl is a plain click", 1, false, Click(Cell(2, 0)) + Click(Cell(4, 1), kCtrl), "4", 4,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 4 1", "106 2 -1 *", "105 4 -1 *", "101 4 1"}},
      {"mode 1: shift is a plain click", 1, false, Click(Cell(2, 0)) + Click(Cell(4, 0), kShift), "4", 4,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 4 0", "106 2 -1 *", "105 4 -1 *", "101 4 0"}},
      {"mode 0 tells and never selects", 0, false, Click(Cell(3, 2)), "", -1, {"101 3 2", "107 3 2", "101 3 2"}},
      {"mode 2: shift adds a range", 2, false, Click(Cell(2, 0)) + Click(Cell(5, 0), kShift), "2 3 4 5", 5,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 5 0", "105 3 -1 *", "105 4 -1 *", "105 5 -1 *", "101 5 0"}},
      {"mode 2: ctrl toggles", 2, false, Click(Cell(1, 0)) + Click(Cell(3, 0), kCtrl) + Click(Cell(1, 0), kCtrl), "3", 3,
       {"101 1 0", "105 1 -1 *", "101 1 0", "101 3 0", "105 3 -1 *", "101 3 0", "101 1 0", "106 1 -1 *", "101 1 0"}},
      // The press keeps the selection; the release reduces it to the row.
      {"a press on the selection", 2, false,
       Click(Cell(2, 0)) + Click(Cell(4, 0), kShift) + std::vector<Input>{Press(Cell(3, 1))}, "2 3 4", 4,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 4 0", "105 3 -1 *", "105 4 -1 *", "101 4 0", "101 3 1", "107 3 1"}},
      // Deselecting row 4, the current row, leaves no current row.
      {"its release", 2, false, Click(Cell(2, 0)) + Click(Cell(4, 0), kShift) + Click(Cell(3, 1)), "3", -1,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 4 0", "105 3 -1 *", "105 4 -1 *", "101 4 0", "101 3 1", "107 3 1",
        "101 3 1", "106 2 -1 *", "106 4 -1 *"}},
      {"a right press only tells", 2, false, {{Input::kRight, Cell(2, 0)}}, "", -1, {"101 2 0"}},
      // Rows 2 to 9 meet a band from (100, 130) to (100, 40); during it buttons tell nothing.
      {"rubber band", 2, false, {Press(kEmpty), Move(TPoint(100, 40)), Release(TPoint(100, 40))}, "2 3 4 5 6 7 8 9", 9,
       {"101 -1 -1", "106 -1 -1", "105 2 -1 *", "105 3 -1 *", "105 4 -1 *", "105 5 -1 *", "105 6 -1 *", "105 7 -1 *",
        "105 8 -1 *", "105 9 -1 *"}},
      {"mode 1: no rubber band", 1, false, {Press(kEmpty), Move(TPoint(100, 40)), Release(TPoint(100, 40))}, "", -1,
       {"101 -1 -1", "101 2 2"}},
      {"a drag starts on the move after a press", 1, true, {Press(Cell(2, 0)), Move(Cell(3, 0)), Move(Cell(4, 0))}, "2", 2,
       {"101 2 0", "105 2 -1 *", "102 -1 -1"}},
      {"a double-click disarms the drag", 1, true, Click(Cell(2, 0)) + std::vector<Input>{{Input::kDouble, Cell(2, 0)}, Move(Cell(3, 0))}, "2", 2,
       {"101 2 0", "105 2 -1 *", "101 2 0", "101 2 0", "107 2 0"}},
      // The first title click sorts descending, the second ascending; the current row stays 1.
      {"title clicks sort", 1, false, Click(Cell(1, 0)) + Click(Title(0)) + Click(Title(0)), "1", 1,
       {"101 1 0", "105 1 -1 *", "101 1 0", "101 -1 0 h", "111 -1 0 h", "101 -1 0 h", "101 -1 0 h", "111 -1 0 h",
        "101 -1 0 h"}},
      // A divider drag of -60 stops at the minimum 10; resize presses and releases tell nothing else.
      {"a divider drag", 1, false, {Press(Divider(1)), Move(TPoint(Divider(1).mX - 60, 5)), Release(TPoint(40, 5))}, "", -1,
       {"101 -1 1 h", "110 -1 1 *"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->removeAllControls();
    notes.got.clear();
    TestList* list = place(c.mode);
    list->setDragEnabled(c.drag);
    Feed(list, c.inputs);
    EXPECT_EQ(selected(list), c.selected);
    EXPECT_EQ(list->currentRow(), c.current);
    EXPECT_EQ(notes.got, c.notes);
    EXPECT_FALSE(list->rubberBandActive());
    EXPECT_EQ(list->resizeColumn(), -1);
    EXPECT_EQ(form->captureControl(), list->rubberBandActive() ? list : nullptr);
  }
}

TEST_F(ListTest, TitleClicksSortAndDividersResize) {
  TestList* list = place(1);
  list->setCellText(0, 0, "b", nullptr);
  list->setCellText(1, 0, "a", nullptr);
  list->setCellText(2, 0, "c", nullptr);
  for (int r = 3; r < 10; ++r) list->setCellText(r, 0, "a", nullptr);
  Feed(list, Click(Cell(0, 0)));
  Feed(list, Click(Title(0)));
  EXPECT_EQ(list->row(0)->text[0], "c");  // descending
  EXPECT_EQ(list->row(0)->selected, false);  // the selected row moved, the current row did not
  EXPECT_EQ(list->currentRow(), 0);
  Feed(list, Click(Title(0)));
  // Ascending, the "a" rows in their first order.
  EXPECT_EQ(list->row(0)->text[1], "r1c1");
  EXPECT_EQ(list->row(1)->text[1], "r3c1");
  EXPECT_EQ(list->row(8)->text[0], "b");
  EXPECT_TRUE(list->row(8)->selected);

  // Dividers: pressed at x 97, moved by +30 gives 70; the cursor shows the resize.
  Feed(list, {Press(Divider(1)), Move(TPoint(Divider(1).mX + 30, 40))});
  EXPECT_EQ(list->columnWidth[1], 70);
  EXPECT_EQ(list->cursorState(), 2);
  Feed(list, {Release(TPoint(0, 0)), Move(Title(2))});
  EXPECT_EQ(list->cursorState(), 1);
  Feed(list, {Move(Cell(3, 0))});
  EXPECT_EQ(list->cursorState(), 0);
  // A lost capture ends a resize.
  Feed(list, {Press(Divider(0))});
  EXPECT_EQ(list->resizeColumn(), 0);
  EXPECT_TRUE(list->onEvent(kEventCaptureLost, nullptr));
  EXPECT_EQ(list->resizeColumn(), -1);
  EXPECT_FALSE(list->onEvent(kEventCaptureLost, nullptr));
}

TEST_F(ListTest, ARubberBandLeavingTheBodyScrollsTheList) {
  TestList* list = place(2, 30);
  // Pressed right of the columns (no row), dragged below the pane's bottom (147): rows 3 to 14
  // meet the band, and the list scrolls by the 14 pixels the point lies beyond the body.
  Feed(list, {Press(TPoint(150, 50)), Move(TPoint(100, 160))});
  EXPECT_TRUE(list->rubberBandActive());
  EXPECT_EQ(form->captureControl(), list);
  EXPECT_EQ(selected(list), "3 4 5 6 7 8 9 10 11 12 13 14");
  EXPECT_EQ(list->scrollY(), -14);
  EXPECT_EQ(list->cursorState(), 4);
  // Back up with Shift: rows outside the band stay selected.
  Feed(list, {Move(TPoint(100, 60), kShift)});
  EXPECT_EQ(selected(list), "3 4 5 6 7 8 9 10 11 12 13 14");
  Feed(list, {Move(TPoint(100, 60))});
  // The band runs from (150, 36), its start moved with the content, to (100, 60).
  EXPECT_EQ(selected(list), "3 4 5 6");
  EXPECT_TRUE(list->onEvent(kEventCaptureLost, nullptr));
  EXPECT_FALSE(list->rubberBandActive());
  EXPECT_EQ(form->captureControl(), nullptr);
}

TEST_F(ListTest, HitTestsFindRowsColumnsIconsAndDividers) {
  TestList* list = place(1, 5);
  list->setIconPictures(&icons, nullptr);
  list->updateLayout();
  // Rows 18 high (icon 16 + gap 2): header 3..21, row r from 21 + 18 r, cells 16 high.
  struct Case {
    TPoint at;
    int32_t row, column;
    bool onIcon, onHeader;
    int32_t divider;
  } cases[] = {
      {{1, 1}, -1, -1, false, false, -1},      // outside the pane
      {{10, 5}, -1, 0, false, true, -1},
      {{54, 5}, -1, 0, false, true, 0},        // divider zone [52, 57)
      {{57, 5}, -1, 1, false, true, -1},
      {{140, 5}, -1, -1, false, true, -1},     // header band past the columns
      {{10, 23}, 0, 0, true, false, -1},       // icon area [3, 20)
      {{25, 23}, 0, 0, false, false, -1},
      {{55, 23}, 0, 0, false, false, -1},      // the column gap belongs to the column
      {{60, 44}, 1, 1, false, false, -1},
      {{60, 38}, -1, -1, false, false, -1},    // in the row gap
      {{140, 23}, -1, -1, false, false, -1},   // past the columns
      {{60, 21 + 90 + 2}, -1, -1, false, false, -1},  // below the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.mX << ", " << c.at.mY);
    const ListHit hit = list->hitTest(c.at);
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.column, c.column);
    EXPECT_EQ(hit.onIcon, c.onIcon);
    EXPECT_EQ(hit.onHeader, c.onHeader);
    EXPECT_EQ(list->dividerAt(c.at), c.divider);
  }
  EXPECT_EQ(list->getCellRect(1, 1), TRect(56, 39, 96, 55));
  // A first column of width 0 has no icon area to hit.
  list->columnWidth[0] = 0;
  EXPECT_FALSE(list->hitTest(TPoint(4, 23)).onIcon);
}

TEST_F(ListTest, SortingIsStableByKeyOrTextInTheColumnsDirection) {
  struct Row {
    const char* text;
    const char* key;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int32_t direction;
    const char* order;  // the rows' original indices
  } cases[] = {
      {"ascending", {{"b", ""}, {"a", ""}, {"c", ""}}, 1, "1 0 2"},
      {"descending", {{"b", ""}, {"a", ""}, {"c", ""}}, -1, "2 0 1"},
      {"both keys: by key", {{"x", "2"}, {"y", "1"}}, 1, "1 0"},
      {"one key empty: by text", {{"b", "1"}, {"a", ""}}, 1, "1 0"},
      {"equal rows keep their order", {{"a", ""}, {"b", ""}, {"a", ""}}, -1, "1 0 2"},
      {"bytes compare unsigned", {{"\xC3", ""}, {"z", ""}, {"", ""}}, 1, "2 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListControl list;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      list.addRow();
      list.setCellText(static_cast<int32_t>(i), 4, c.rows[i].text, c.rows[i].key);
      list.setRowData(static_cast<int32_t>(i), static_cast<std::intptr_t>(i));
    }
    list.columnSortDirection[4] = c.direction;
    list.sortByColumn(4);
    std::string order;
    for (size_t i = 0; i < list.rowCount(); ++i)
      order += (order.empty() ? "" : " ") + std::to_string(list.row(static_cast<int32_t>(i))->userData);
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(ListTest, TextsAreFittedWithATilde) {
  const std::string longText(1500, 'a');
  struct Case {
    std::string text;
    int32_t space;
    std::string shown;
  } cases[] = {
      {"abcdef", 12, "abcdef"},
      {"abcdef", 11, "abcd~"},
      {"abcdef", 3, "~"},
      {"abcdef", 0, "~"},  // drawn even though it does not fit
      {"", 0, ""},
      {longText, 4000, std::string(1023, 'a')},
      {longText, 100, std::string(49, 'a') + "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    char buffer[1024];
    EXPECT_EQ(std::string(ListControl::FitText(font, c.text, c.space, buffer)), c.shown);
  }
}

TEST_F(ListTest, RowsDrawTheirCellsInThePresentColumns) {
  TestList* list = place(1, 2);
  list->setCellText(0, 0, "a much longer cell text here", nullptr);
  list->columnWidth[1] = 0;
  list->selectRow(1, true, false, false);
  WKA::Picture picture;
  picture.setSize(300, 300, true);
  list->draw(picture);
  // Column 2 starts after column 0 and the gap of the width-0 column 1, which draws no text. The
  // long text is shortened to the 48 pixels its caption has inside the look's insets of 1.
  EXPECT_EQ(list->cells, (std::vector<DrawnCell>{{0, 0, TRect(3, 13, 53, 21), "a much longer cell text~", false},
                                                  {0, 2, TRect(59, 13, 89, 21), "r0c2", false},
                                                  {1, 0, TRect(3, 23, 53, 21 + 10), "r1c0", true},
                                                  {1, 2, TRect(59, 23, 89, 31), "r1c2", true}}));
  int32_t w = 0, h = 0;
  list->getContentSize(w, h);
  EXPECT_EQ(w, 53 + 3 + 33);
  EXPECT_EQ(h, 3 * 10);

  // All columns absent: nothing drawn, no content width.
  for (int32_t& width : list->columnWidth) width = -1;
  list->cells.clear();
  list->draw(picture);
  EXPECT_TRUE(list->cells.empty());
  list->getContentSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(list->hitTest(TPoint(10, 20)).row, -1);
}

TEST_F(ListTest, ScrollingToARowKeepsItBelowTheHeader) {
  TestList* list = place(1, 30);  // content 310 high in a pane of 144
  ASSERT_EQ(list->pane().Height(), 144);
  list->scrollTo(0, -200);
  ASSERT_TRUE(list->scrollToRow(2, 0, false));
  EXPECT_EQ(list->scrollY(), -20);
  EXPECT_EQ(list->getCellRect(2, 0).mTop, 13);  // the body top, just below the header
  // A row below the view comes up to the bottom: 144 - (25 x 10 + 10 + 10).
  list->scrollToRow(25, 0, false);
  EXPECT_EQ(list->scrollY(), 144 - 270);
  list->scrollToRow(10, 0, true);
  EXPECT_EQ(list->scrollY(), 72 - 110);
  // Already visible: nothing moves.
  list->scrollToRow(11, 0, false);
  EXPECT_EQ(list->scrollY(), 72 - 110);
}

TEST_F(ListTest, ColumnsSizedToTheWidthBesideTheBarNeedNoHorizontalBar) {
  TestList* list = place(1, 30);  // more rows than the pane holds: the vertical bar shows
  const int32_t width = list->getWidthBesideBar(3);
  EXPECT_EQ(width, 200 - 6 - 15 - 9);
  list->columnWidth[0] = width / 2;
  list->columnWidth[1] = width - width / 2 - 20;
  list->columnWidth[2] = 20;
  list->updateLayout();
  EXPECT_TRUE(list->verticalBarShown());
  EXPECT_FALSE(list->horizontalBarShown());
  EXPECT_EQ(list->getCellRect(0, 2).mRight + 3, list->pane().mRight);  // the last gap ends at the bar
  // One pixel more and the rows no longer fit: the horizontal bar shows.
  list->columnWidth[2] = 21;
  list->updateLayout();
  EXPECT_TRUE(list->horizontalBarShown());
  // A list too narrow for its bar leaves nothing, never a negative width.
  list->setRect({0, 0, 20, 150});
  EXPECT_EQ(list->getWidthBesideBar(3), 0);
}

TEST_F(ListTest, DragsOverTheListScrollNearTheEdgesAndChooseTheDropRow) {
  TestList* list = place(1, 30);
  list->setAcceptsDrops(true);
  // The body runs from 13 to 147.
  struct Case {
    int32_t y;
    bool accept;
    int32_t step;
    int32_t drop;
  } cases[] = {
      {18, true, 15, 0}, {13, true, 20, 0}, {142, true, -15, -1}, {80, true, 0, 6}, {80, false, 0, -1}, {5, true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    notes.acceptDrops = c.accept;
    WKA::DragState state;
    state.x = 20;
    state.y = c.y;
    EXPECT_TRUE(list->onEvent(WKA::kEventDragOver, &state));
    EXPECT_EQ(list->autoScrollStep(), c.step);
    EXPECT_EQ(list->dropRow(), c.drop);
    EXPECT_EQ(state.target, c.accept ? list : nullptr);
  }
  // Every tick applies the step.
  WKA::DragState bottom;
  bottom.x = 20;
  bottom.y = 142;
  list->onEvent(WKA::kEventDragOver, &bottom);
  EXPECT_FALSE(list->onEvent(kEventTimerTick, nullptr));
  EXPECT_FALSE(list->onEvent(kEventTimerTick, nullptr));
  EXPECT_EQ(list->scrollY(), -30);
  WKA::DragState over;
  over.x = 20;
  over.y = 80;  // row 9 after the scroll of 30
  list->onEvent(WKA::kEventDragOver, &over);
  notes.got.clear();
  WKA::DropRecord drop{};
  EXPECT_TRUE(list->onEvent(WKA::kEventDrop, &drop));
  EXPECT_EQ(notes.got, std::vector<std::string>{"104 9 -1"});
  WKA::DragNotifyRecord end{};
  EXPECT_TRUE(list->onEvent(WKA::kEventDragEnd, &end));
  EXPECT_EQ(list->dropRow(), -1);
  EXPECT_EQ(list->autoScrollStep(), 0);
  // Not accepting drops: taken without effect.
  list->setAcceptsDrops(false);
  notes.got.clear();
  EXPECT_TRUE(list->onEvent(WKA::kEventDragOver, &bottom));
  EXPECT_TRUE(notes.got.empty());
  EXPECT_EQ(list->autoScrollStep(), 0);
}

TEST_F(ListTest, RowSettersCheckTheirRange) {
  ListControl list;
  EXPECT_EQ(list.addRow(), 0);
  EXPECT_EQ(list.addRow(), 1);
  EXPECT_FALSE(list.setCellText(2, 0, "x", nullptr));
  EXPECT_FALSE(list.setCellText(0, 24, "x", nullptr));
  EXPECT_FALSE(list.setCellText(-1, 0, "x", nullptr));
  EXPECT_TRUE(list.setCellText(1, 23, "x", "k"));
  EXPECT_TRUE(list.setCellText(1, 23, nullptr, nullptr));
  EXPECT_EQ(list.row(1)->text[23], "");
  EXPECT_EQ(list.row(1)->sortKey[23], "");
  EXPECT_FALSE(list.setRowData(2, 1));
  EXPECT_FALSE(list.setRowIcon(-1, 1));
  const auto pointer = reinterpret_cast<std::intptr_t>(&list);
  EXPECT_TRUE(list.setRowData(1, pointer));
  EXPECT_EQ(list.findRowByData(pointer), 1);
  EXPECT_EQ(list.findRowByData(7), -1);
  list.selectRow(1, true, false, false);
  EXPECT_EQ(list.getSelectedRow(), 1);
  list.setSelectionMode(2);
  EXPECT_EQ(list.getSelectedRow(), -1);
  list.selectRow(0, true, false, false);
  std::vector<ListRow*> rows;
  list.getSelectedRows(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], list.row(0));
  EXPECT_EQ(rows[1]->selectionOrder, 1);
  EXPECT_EQ(rows[0]->selectionOrder, 2);
  list.removeAllRows();
  EXPECT_EQ(list.rowCount(), 0u);
  EXPECT_EQ(list.currentRow(), -1);
}

// Editing through a form in a form manager, which moves the keyboard focus.
TEST_F(ListTest, CellsAreEditedInPlaceAndCommittedIntoTheCell) {
  FormManager manager;
  manager.setOwnsForms(true);
  auto* host = new Form();
  host->setSize({300, 300});
  manager.addFormBelow(host, true);
  host->open();
  auto* list = new TestList();
  list->setRect({0, 0, 200, 150});
  list->setId(5);
  list->setSelectionMode(2);
  list->columnWidth[0] = 50;
  list->columnWidth[1] = 40;
  list->columnWidth[2] = 0;
  list->columnEditMode[1] = 1;
  list->columnEditMode[2] = 1;
  list->cellLook().Caption::setResource(font, nullptr);
  host->addControl(list);
  for (int r = 0; r < 10; ++r) {
    list->addRow();
    list->setCellText(r, 1, ("v" + std::to_string(r)).c_str(), "key");
  }
  list->addListener(&notes);
  auto* editor = dynamic_cast<TextEditControl*>(list->editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(host->getControl(5 | 0x80000000u), editor);
  EXPECT_EQ(editor->layer(), list->layer() + 1);
  EXPECT_FALSE(editor->shown());
  auto mouse = [&](int id, TPoint p, int action) {
    MouseEventRecord r{p.mX, p.mY, 0, id == kEventMouseMove ? 0 : 1, action};
    manager.onEvent(id, &r);
  };
  auto type = [&](const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      WKA::CharEvent ch{static_cast<uint8_t>(*c)};
      manager.onEvent(WKA::kEventChar, &ch);
    }
  };

  // A click selects row 5; a click on the selected row's editable cell opens the editor there.
  mouse(kEventMouseButton, Cell(5, 1), 1);
  mouse(kEventMouseButton, Cell(5, 1), 2);
  notes.got.clear();
  mouse(kEventMouseButton, Cell(5, 1), 1);
  ASSERT_TRUE(editor->shown());
  EXPECT_EQ(editor->editState(), TextEditControl::kEditing);
  EXPECT_EQ(list->editRow(), 5);
  EXPECT_EQ(list->editColumn(), 1);
  // The cell less the look's insets of 1.
  EXPECT_EQ(editor->rect(), TRect(57, 64, 95, 70));
  mouse(kEventMouseButton, Cell(5, 1), 2);
  // Typing replaces the selected text; Return commits it into the cell, emptying its key.
  type("x");
  WKA::KeyDownEvent enter{WKA::KeyCode::kEnter, WKA::KeyCode::kEnter, 1};
  manager.onEvent(WKA::kEventKeyDown, &enter);
  EXPECT_EQ(list->row(5)->text[1], "x");
  EXPECT_EQ(list->row(5)->sortKey[1], "");
  // The next event the list sees closes the editor that stopped editing; a tick does not.
  EXPECT_FALSE(list->onEvent(kEventTimerTick, nullptr));
  EXPECT_TRUE(editor->shown());
  mouse(kEventMouseMove, Cell(8, 0), 0);
  EXPECT_FALSE(editor->shown());
  EXPECT_EQ(list->editRow(), -1);
  // The release, which the editor left to the list, tells too.
  EXPECT_EQ(notes.got, (std::vector<std::string>{"101 5 1", "107 5 1", "101 5 1", "108 5 1"}));

  // The owner commits: 100109, and the editor, losing the focus, stores its text.
  notes.got.clear();
  ASSERT_TRUE(list->beginCellEdit(3, 1));
  type("yz");
  list->commitCellEdit();
  EXPECT_FALSE(editor->shown());
  EXPECT_EQ(list->row(3)->text[1], "yz");
  EXPECT_EQ(notes.got, std::vector<std::string>{"109 3 1 *"});

  // While editing the wheel is swallowed, and a press on another cell closes the edit.
  ASSERT_TRUE(list->beginCellEdit(2, 1));
  MouseWheelRecord wheel{20, 20, 0, -120};
  const int32_t before = list->scrollY();
  EXPECT_TRUE(list->onEvent(kEventMouseWheel, &wheel));
  EXPECT_EQ(list->scrollY(), before);
  notes.got.clear();
  mouse(kEventMouseButton, Cell(7, 0), 1);
  EXPECT_FALSE(editor->shown());
  ASSERT_FALSE(notes.got.empty());
  EXPECT_EQ(notes.got.front(), "108 2 1");
  EXPECT_EQ(list->row(2)->text[1], "v2");

  // A cell with no room refuses the edit.
  EXPECT_FALSE(list->beginCellEdit(1, 2));
  EXPECT_FALSE(editor->shown());
  EXPECT_EQ(list->editRow(), -1);
  EXPECT_FALSE(list->beginCellEdit(10, 1));
  // Taken off the form, the list deletes its editor.
  host->removeControl(5);
  EXPECT_EQ(host->getControl(5 | 0x80000000u), nullptr);
  EXPECT_EQ(list->editor(), nullptr);
  delete list;
}

// Common record at (1, 2)-(61, 18), shown, layer 3.
Bytes& Common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(61).u32(18).u8(1).u32(0).u32(3); }
Bytes& Look(Bytes& b, uint32_t fontId) {
  return b.u32(2).u32(1).u32(1).u32(0xFFFFFFFFu).u32(1).u32(0).u32(1).u32(1).u32(fontId).u32(2).u32(1).str("")
      .u32(1).u32(1).u32(1).u32(1);
}
Bytes& Colours(Bytes& b, bool ignoredWord) {
  b.u32(0xFF000001u).u32(0xFF000002u).u32(0xFF000003u).u32(0xFF000004u);
  if (ignoredWord) b.u32(0xDEADBEEFu);
  return b.u32(0xFF000005u).u8(1).u32(0xFF000006u);
}

// What a record set, as the list shows it.
struct Read {
  int32_t mode;
  uint32_t cellFont;
  uint32_t cellAlignment;
  int32_t rowHeight;  // 8 without a font, insets 1 and 1, row gap
  bool sortable, behind;
  uint32_t firstIcon;
};

TEST_F(ListTest, RecordsRoundTripOlderVersionsReadAndOthersFail) {
  Bytes v1, v2, v3, v4, v5, v6, v7, v8, v9, v10;
  Common(v1).u32(1);
  auto caption = [](Bytes& b) -> Bytes& { return b.u32(1).u32(1).u32(4).u32(1).u32(2).str("c"); };
  caption(Look(Common(v2).u32(2), 3));
  caption(Look(Common(v3).u32(3), 3)).u32(2);
  caption(Look(Common(v4).u32(4), 3)).u32(2).u32(5).u32(6);
  Colours(caption(Look(Common(v5).u32(5), 3)).u32(2).u32(5).u32(6), true);
  Colours(Look(Look(Common(v6).u32(6), 3), 4).u32(0).u32(5).u32(6), true);
  Colours(Look(Look(Common(v7).u32(7), 3), 4).u32(0).u32(5).u32(6).u32(2), true).u32(30).u32(0);
  Colours(Look(Look(Common(v8).u32(8), 3), 4).u32(2).u32(5).u32(6).u32(2), false).u32(30).u32(0).u8(0);
  Colours(Look(Look(Common(v9).u32(9), 3), 4).u32(2).u32(5).u32(6).u32(2), false).u32(30).u32(31).u8(0).u8(1);
  Common(v10).u32(10);
  struct Case {
    const char* name;
    const Bytes& bytes;
    bool ok;
    Read read;
  } cases[] = {
      {"1", v1, true, {1, 0, 0, 12, true, false, 0}},
      {"2", v2, true, {1, 4, 1, 12, true, false, 0}},
      {"3", v3, true, {2, 4, 1, 12, true, false, 0}},
      {"4", v4, true, {2, 4, 1, 16, true, false, 0}},
      {"5 skips its word", v5, true, {2, 4, 1, 16, true, false, 0}},
      {"6", v6, true, {0, 4, 2, 16, true, false, 0}},
      {"7", v7, true, {0, 4, 2, 16, true, false, 30}},
      {"8 has no word", v8, true, {2, 4, 2, 16, false, false, 30}},
      {"9", v9, true, {2, 4, 2, 16, false, true, 30}},
      {"10", v10, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListControl list;
    test::ReadStream in(c.bytes.data);
    ASSERT_EQ(list.read(*in), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(list.rect(), TRect(1, 2, 61, 18));
    EXPECT_EQ(list.selectionMode(), c.read.mode);
    EXPECT_EQ(list.cellLook().fontId(), c.read.cellFont);
    EXPECT_EQ(list.cellLook().horizontalAlignment(), c.read.cellAlignment);
    EXPECT_EQ(list.rowHeight(), c.read.rowHeight);
    test::WriteStream first;
    ASSERT_TRUE(list.write(*first));
    const std::vector<uint8_t> bytes = first.bytes();
    // The version 9 tail: sortable, highlight behind text; the icon ids before them.
    EXPECT_EQ(bytes[bytes.size() - 2], c.read.sortable ? 1 : 0);
    EXPECT_EQ(bytes[bytes.size() - 1], c.read.behind ? 1 : 0);
    EXPECT_EQ(bytes[bytes.size() - 10], c.read.firstIcon);
    ListControl again;
    test::ReadStream back(bytes);
    ASSERT_TRUE(again.read(*back));
    test::WriteStream second;
    ASSERT_TRUE(again.write(*second));
    EXPECT_EQ(second.bytes(), bytes);
    if (std::string(c.name) == "9") {
      EXPECT_EQ(bytes, c.bytes.data);
    }
  }
  // The colour block of version 5: the word after the marked colour is skipped.
  ListControl list;
  test::ReadStream in(v5.data);
  ASSERT_TRUE(list.read(*in));
  test::WriteStream out;
  list.write(*out);
  Bytes tail;
  Colours(tail, false);
  const std::vector<uint8_t> bytes = out.bytes();
  ASSERT_GE(bytes.size(), 10 + tail.data.size());
  const size_t start = bytes.size() - 10 - tail.data.size();
  for (size_t i = 0; i < tail.data.size(); ++i) EXPECT_EQ(bytes[start + i], tail.data[i]) << i;
}

}  // namespace
}  // namespace VM::PXG
