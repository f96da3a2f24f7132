// The rows of the ensemble's panel: where a dropped frame goes, how the rows are numbered and
// re-flowed, collapsing, and frames keeping their rectangles without the automatic layout.
#include "panel/PanelRowLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct FakeFrame {
  int32_t number = -1, row = -1;
  TPoint size;
  TRect rect;
  bool collapsed = false;
  int collapses = 0;
};

// Frames keyed by module pointers that are never dereferenced.
class FakeFrames : public IPanelFrames {
 public:
  int32_t& PlaceNumber(TSModul* m) override { return frames[m].number; }
  int32_t& PlaceRow(TSModul* m) override { return frames[m].row; }
  TPoint FrameContentSize(TSModul* m) override {
    const FakeFrame& f = frames[m];
    return TPoint(f.size.mX, f.collapsed ? 0 : f.size.mY);
  }
  TRect FrameRect(TSModul* m) override { return frames[m].rect; }
  void SetFrameRect(TSModul* m, const TRect& r) override { frames[m].rect = r; }
  void SetFrameCollapsed(TSModul* m, bool c) override {
    frames[m].collapsed = c;
    ++frames[m].collapses;
  }
  void TakeFrameRect(TSModul* m, const TRect& r) override { frames[m].rect = r; }
  bool InUpdate() override { return inUpdate; }
  bool AutoLayout() override { return autoLayout; }
  bool HasRootFrame() override { return rootHeight >= 0; }
  int32_t RootFrameHeight() override { return rootHeight; }
  void SetRootFrameRect(const TRect& r) override { rootRect = r; }
  void SetLayoutContentSize(const TPoint& s) override { content = s; }

  std::map<TSModul*, FakeFrame> frames;
  bool inUpdate = false, autoLayout = true;
  int32_t rootHeight = 40;
  TRect rootRect;
  TPoint content;
};

class PanelRows : public ::testing::Test {
 protected:
  TSModul* M(int i) { return reinterpret_cast<TSModul*>(&keys[i]); }
  // A frame of the size inserted at the next new place given, then laid out.
  void Insert(int i, TPoint size, int32_t number, int32_t row) {
    FakeFrame& f = frames.frames[M(i)];
    f.size = size;
    f.number = number;
    f.row = row;
    rows.InsertFrame(M(i), TRect(0, 0, size.mX, size.mY), true);
    rows.Layout();
  }
  // Three frames in the first row, one in the second.
  void FixedLayout() {
    Insert(0, {100, 60}, 0, 0);
    Insert(1, {120, 60}, 1, 0);
    Insert(2, {100, 60}, 2, 0);
    Insert(3, {100, 40}, 3, 1);
  }
  std::vector<int> Order() {
    std::vector<int> out;
    for (const PanelRow& row : rows.Rows()) {
      for (const PanelRowEntry& e : row.mFrames)
        for (int i = 0; i < 8; ++i)
          if (e.mpModule == M(i)) out.push_back(i);
      out.push_back(-1);
    }
    return out;
  }
  TRect Rect(int i) { return frames.frames[M(i)].rect; }

  char keys[8] = {};
  FakeFrames frames;
  PanelRowLayout rows{frames};
};

TEST_F(PanelRows, FixedLayoutPlacesRowsBelowTheRootFrame) {
  FixedLayout();
  EXPECT_EQ(Rect(0), TRect(4, 48, 104, 108));
  EXPECT_EQ(Rect(1), TRect(108, 48, 228, 108));
  EXPECT_EQ(Rect(2), TRect(232, 48, 332, 108));
  // The short row's last frame ends flush with the widest row.
  EXPECT_EQ(Rect(3), TRect(4, 112, 332, 152));
  EXPECT_EQ(frames.rootRect, TRect(4, 4, 332, 44));
  EXPECT_EQ(frames.content, TPoint(336, 160));
  EXPECT_EQ(rows.LayoutHeight(), 152);
}

TEST_F(PanelRows, DropPointTable) {
  FixedLayout();
  struct Case {
    TPoint point;
    int32_t number, row;
  };
  const Case cases[] = {
      {{200, 60}, 2, 0},   // right half of the second frame: between second and third
      {{167, 60}, 1, 0},   // just left of its centre: before it
      {{10, 60}, 0, 0},    // left half of the first: first
      {{320, 87}, 3, 0},   // right half of the last: after it
      {{50, 100}, -2, 1},  // lowest third of the first row: a new row below it
      {{50, 20}, -2, 0},   // above the first row: a new first row
      {{50, 47}, -2, 0},
      {{50, 120}, 3, 1},   // second row, left half of its frame
      {{200, 137}, 4, 1},  // right half (the frame is stretched to the widest row)
      {{50, 200}, 0, 2},   // below every row: a new last row
  };
  for (const Case& c : cases) {
    const auto slot = rows.FindDropSlot(c.point);
    EXPECT_EQ(slot.first, c.number) << c.point.mX << "," << c.point.mY;
    EXPECT_EQ(slot.second, c.row) << c.point.mX << "," << c.point.mY;
  }
  // No rows: a first row.
  PanelRowLayout empty(frames);
  EXPECT_EQ(empty.FindDropSlot(TPoint(10, 10)), std::make_pair(0, 0));
}

TEST_F(PanelRows, DroppedFramesTakeTheirSlotAndAreNumberedInReadingOrder) {
  FixedLayout();
  struct Case {
    TPoint drop;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{200, 60}, {0, 1, 4, 2, -1, 3, -1}},
      {{10, 60}, {4, 0, 1, 2, -1, 3, -1}},
      {{50, 100}, {0, 1, 2, -1, 4, -1, 3, -1}},
      {{50, 20}, {4, -1, 0, 1, 2, -1, 3, -1}},
      {{50, 200}, {0, 1, 2, -1, 3, -1, 4, -1}},
  };
  for (const Case& c : cases) {
    rows.SetDropPoint(c.drop);
    Insert(4, {100, 20}, -1, -1);
    EXPECT_EQ(Order(), c.order) << c.drop.mX << "," << c.drop.mY;
    // Numbers run on across rows; rows count from 0.
    int32_t number = 0, rowIndex = 0;
    for (const PanelRow& row : rows.Rows()) {
      for (const PanelRowEntry& e : row.mFrames) {
        EXPECT_EQ(frames.frames[e.mpModule].number, number++);
        EXPECT_EQ(frames.frames[e.mpModule].row, rowIndex);
      }
      ++rowIndex;
    }
    rows.RemoveFrame(M(4));
    rows.Layout();
    EXPECT_EQ(frames.frames[M(4)].number, -1);
    EXPECT_EQ(frames.frames[M(4)].row, -1);
  }
}

TEST_F(PanelRows, LayoutRunTable) {
  struct Frame {
    TPoint size;
    int32_t number, row;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    int remove;    // frame removed after the layout, -1 none
    int collapse;  // frame collapsed, -1 none
    std::vector<TRect> rects;
    TRect root;
    TPoint content;
  };
  const Case cases[] = {
      {"two rows of two", {{{100, 50}, 0, 0}, {{100, 50}, 1, 0}, {{100, 30}, 2, 1}, {{150, 30}, 3, 1}}, -1, -1,
       {{4, 48, 104, 98}, {108, 48, 258, 98}, {4, 102, 104, 132}, {108, 102, 258, 132}},
       {4, 4, 258, 44}, {262, 140}},
      {"the emptied row goes, the rows below move up by its height + 4",
       {{{100, 50}, 0, 0}, {{100, 30}, 1, 1}, {{100, 20}, 2, 2}}, 1, -1,
       {{4, 48, 104, 98}, {4, 102, 104, 132}, {4, 102, 104, 122}}, {4, 4, 104, 44}, {108, 130}},
      {"collapsing one frame collapses its row", {{{100, 50}, 0, 0}, {{100, 60}, 1, 0}, {{200, 30}, 2, 1}}, -1, 0,
       {{4, 48, 104, 48}, {108, 48, 208, 48}, {4, 52, 208, 82}}, {4, 4, 208, 44}, {212, 90}},
      {"frames narrower than 100 are not widened here", {{{60, 20}, 0, 0}}, -1, -1, {{4, 48, 104, 68}},
       {4, 4, 104, 44}, {108, 76}},
      {"no rows: the root frame is 300 wide", {}, -1, -1, {}, {4, 4, 304, 44}, {308, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrames fake;
    PanelRowLayout layout(fake);
    std::vector<TSModul*> modules;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      TSModul* m = M(static_cast<int>(i));
      modules.push_back(m);
      fake.frames[m].size = c.frames[i].size;
      fake.frames[m].number = c.frames[i].number;
      fake.frames[m].row = c.frames[i].row;
      layout.InsertFrame(m, TRect(0, 0, c.frames[i].size.mX, c.frames[i].size.mY), false);
    }
    layout.Layout();
    if (c.remove >= 0) {
      layout.RemoveFrame(modules[c.remove]);
      layout.Layout();
    }
    if (c.collapse >= 0) {
      TSModul* m = modules[c.collapse];
      TRect r = fake.frames[m].rect;
      r.mBottom = r.mTop + 1;
      layout.PlaceFrame(m, false, true, r);
      for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ(fake.frames[modules[i]].collapsed, c.frames[i].row == c.frames[c.collapse].row) << i;
    }
    for (size_t i = 0; i < c.rects.size(); ++i) EXPECT_EQ(fake.frames[modules[i]].rect, c.rects[i]) << i;
    EXPECT_EQ(fake.rootRect, c.root);
    EXPECT_EQ(fake.content, c.content);
  }
}

TEST_F(PanelRows, PlacingAFrameGivesBackItsSlotAndTheRootSpansTheRows) {
  FixedLayout();
  // A frame asking for another rectangle is re-flowed into its slot, with its new size.
  frames.frames[M(1)].size = TPoint(140, 60);
  TRect r(300, 300, 440, 360);
  rows.PlaceFrame(M(1), false, false, r);
  EXPECT_EQ(r, TRect(108, 48, 248, 108));
  EXPECT_EQ(Rect(2), TRect(252, 48, 352, 108));
  TRect root(0, 0, 10, 50);
  rows.PlaceFrame(nullptr, true, false, root);
  EXPECT_EQ(root, TRect(4, 4, 352, 50));
  // Without the automatic layout nothing is replaced.
  frames.autoLayout = false;
  TRect kept(300, 300, 440, 360);
  rows.PlaceFrame(M(1), false, false, kept);
  EXPECT_EQ(kept, TRect(300, 300, 440, 360));
}

TEST_F(PanelRows, NumberingWaitsForTheEndOfAnUpdateAndStoredRowsAreBounded) {
  frames.inUpdate = true;
  Insert(0, {100, 20}, 5, 0);
  Insert(1, {100, 20}, 2, 0);
  // A place read from a file far beyond the rows opens the next row only.
  Insert(2, {100, 20}, 0, 1000000);
  EXPECT_EQ(frames.frames[M(0)].number, 5);
  EXPECT_EQ(rows.RowCount(), 2);
  frames.inUpdate = false;
  rows.Renumber();
  EXPECT_EQ(Order(), (std::vector<int>{1, 0, -1, 2, -1}));
  EXPECT_EQ(frames.frames[M(1)].number, 0);
  EXPECT_EQ(frames.frames[M(0)].number, 1);
  EXPECT_EQ(frames.frames[M(2)].number, 2);
  EXPECT_EQ(frames.frames[M(2)].row, 1);
}

}  // namespace
