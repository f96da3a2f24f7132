// The panel view base: the layout of label, control area and value box, zones, refreshes and
// the update region of a refresh.
#include "panel/CtrlView.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "panel/CtrlViewData.h"
#include "panel/PanelFonts.h"
#include "panel/PanelTestSupport.h"
#include "platform/MessageBox.h"
#include "qb/ProgramFileTypes.h"
#include "qb/Region.h"
#include "wka/DragDrop.h"
#include "structure/TSModul.h"

namespace {

// A view data of any size that makes no views itself.
class PlainViewData : public CtrlViewData {
 public:
  CtrlView* CreateView() override { return nullptr; }
};

// A view over the base's layout; its value update may ask for a refresh, as views do.
class LayoutView : public CtrlView {
 public:
  using CtrlView::CtrlView;
  void Draw(IDrawContext&, const TRect&) override {}
  void UpdateValue() override {
    ++values;
    if (refreshInValue) Refresh(1);
  }
  void LayoutControl() override {
    ++layouts;
    CtrlView::LayoutControl();
  }
  void Set(bool side, uint32_t look, int32_t anchor) {
    mSideBySide = side;
    mLookFlags = look;
    mAnchor = anchor;
  }
  int layouts = 0, values = 0;
  bool refreshInValue = false;
};
using LayoutControlView = QuorbelPXGControl<LayoutView>;

class CtrlViewLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VM::QB::InitRegions());
    InitPanelFonts(&fonts.fonts);
  }
  void TearDown() override { ReleasePanelFonts(&fonts.fonts); }
  // Glyph 'a' is 37 pixels wide, 'c' 30; the test fonts are 2 pixels high.
  panel_test::TestFonts fonts{{8, 10, 11, 13}};
};

TEST_F(CtrlViewLayout, LabelControlAndValueBoxPlaces) {
  struct Case {
    const char* name;
    const char* label;
    uint32_t flags;
    bool side;
    uint32_t look;
    int32_t anchor;
    TRect labelRect, control, value, bounds;
  };
  const Case cases[] = {
      // A stacked label wider than its control grows by 2 x 12 and moves the control by 12.
      {"stacked wide label", "a", kViewValueBoxHidden, false, 0, 0, {0, 0, 44, 4}, {12, 4, 32, 44}, {}, {12, 4, 32, 44}},
      // The value box goes on the next 4-grid line below, the control centred over it.
      {"stacked with value", "c", 0, false, 0, 0, {0, 0, 41, 4}, {12, 4, 32, 44}, {0, 48, 41, 61}, {0, 4, 41, 61}},
      // Side by side: the value box right of the control, centred on its middle, the label on
      // the value box's line.
      {"side by side", "a", 0, true, 0, 0, {0, 14, 40, 16}, {44, 0, 64, 40}, {68, 12, 109, 25}, {44, 0, 109, 40}},
      // Without a value box the label centres on the control instead.
      {"side by side, value hidden", "a", kViewValueBoxHidden, true, 0, 0, {0, 18, 40, 20}, {44, 0, 64, 40}, {},
       {44, 0, 64, 40}},
      // Small: the control drops by 2, the value box follows one gap below on the grid.
      {"small, no label", "a", 4 | kViewLabelHidden, false, 0, 0, {}, {4, 2, 24, 42}, {0, 44, 25, 54}, {0, 2, 25, 54}},
      // Medium: the preset box is (2, 0, 39, 13); a bounding box not at 0 gets a right margin.
      {"medium, control hidden", "c", 2 | kViewControlHidden | kViewLabelHidden, false, 0, 0, {}, {},
       {2, 0, 39, 13}, {2, 0, 41, 13}},
      // The look flag without value box empties it; free alignment keeps the places.
      {"no value box look", "c", kViewLabelHidden, false, CtrlView::kLookNoValueBox, 0, {}, {0, 0, 20, 40}, {},
       {0, 0, 20, 40}},
      {"free alignment", "c", kViewLabelHidden, false, CtrlView::kLookFreeAlign, 0, {}, {0, 0, 20, 40},
       {0, 44, 41, 57}, {0, 0, 41, 57}},
      // An anchor centres the value box on it: d = 20 - 30 moves the box right by 8.
      {"anchored", "c", kViewLabelHidden, false, 0, 30, {}, {0, 0, 20, 40}, {8, 44, 49, 57}, {0, 0, 49, 57}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSModul module(nullptr, nullptr, 0);
    module.mName = c.label;
    PlainViewData data;
    data.SetSize(20, 40);
    data.SetFlags(c.flags);
    LayoutControlView view(&module);
    view.SetViewData(&data);
    view.Set(c.side, c.look, c.anchor);
    view.UpdateLayout();
    EXPECT_EQ(view.GetLabelRect(), c.labelRect);
    EXPECT_EQ(view.GetControlRect(), c.control);
    if (c.value.IsEmpty()) {
      EXPECT_TRUE(view.GetValueRect().IsEmpty());
    } else {
      EXPECT_EQ(view.GetValueRect(), c.value);
    }
    EXPECT_EQ(view.GetBoundsRect(), c.bounds);
    TRect all = c.bounds;
    all.Unite(c.labelRect);
    EXPECT_EQ(view.GetSize(), TPoint(all.mRight, all.mBottom));
    view.SetViewData(nullptr);
  }
}

TEST(LayoutAmounts, RoundUpToFourAndNegativeAmountsMoveTheOtherWay) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 4}, {4, 4}, {9, 12}, {-1, 0}, {-14, 12}, {-16, 16}};
  for (auto [d, moved] : cases) EXPECT_EQ(RoundLayoutAmount(d), moved) << d;
}

TEST_F(CtrlViewLayout, ZonesRefreshesAndUpdateRegions) {
  TSModul module(nullptr, nullptr, 0);
  module.mName = "c";
  PlainViewData data;
  data.SetSize(20, 40);
  LayoutControlView view(&module);
  view.SetViewData(&data);
  view.setRect(TRect(100, 50, 100, 50));
  view.UpdateLayout();
  // Label (0, 0, 41, 4), control (12, 4, 32, 44), value box (0, 48, 41, 61).
  ASSERT_EQ(view.GetControlRect(), TRect(12, 4, 32, 44));
  EXPECT_TRUE(view.HitTest(HitSelect, TPoint(1, 1), true));  // the label too
  EXPECT_TRUE(view.HitTest(0x1, TPoint(101, 51), false));
  EXPECT_FALSE(view.HitTest(0x1, TPoint(13, 5), true));
  EXPECT_TRUE(view.HitTest(0x4, TPoint(13, 5), true));
  EXPECT_FALSE(view.HitTest(0x4, TPoint(13, 50), true));
  EXPECT_TRUE(view.HitTest(0x2, TPoint(13, 50), true));
  EXPECT_FALSE(view.HitTest(HitMove, TPoint(2, 46), true));  // between control and value box
  EXPECT_TRUE(view.HitTest(HitAll, TPoint(2, 46), true));

  // A refresh from inside the layout pass does nothing; outside it lays out or updates.
  view.refreshInValue = true;
  view.layouts = view.values = 0;
  view.Refresh(kRefreshLayout);
  EXPECT_EQ(view.layouts, 1);
  view.refreshInValue = false;
  view.Refresh(kRefreshValue);
  EXPECT_EQ(view.layouts, 1);
  EXPECT_EQ(view.values, 2);

  VM::QB::Region region;
  EXPECT_FALSE(view.GetUpdateRegion(region, 0));
  ASSERT_TRUE(view.GetUpdateRegion(region, kRefreshLayout));
  EXPECT_EQ(region.box(), (VM::QB::RegionRect{100, 50, 141, 111}));
  ASSERT_TRUE(view.GetUpdateRegion(region, kRefreshValue));  // control area and value box
  EXPECT_EQ(region.box(), (VM::QB::RegionRect{100, 54, 141, 111}));
  EXPECT_EQ(region.testRect(VM::QB::RegionRect{100, 50, 141, 54}), VM::QB::kRectOutside);
  ASSERT_TRUE(view.GetUpdateRegion(region, 0x100));  // the label alone
  EXPECT_EQ(region.box(), (VM::QB::RegionRect{100, 50, 141, 54}));
  // Area selection wants the whole view inside; a fader counts as a value control.
  EXPECT_TRUE(view.IntersectsRect(TRect(90, 40, 150, 120)));
  EXPECT_FALSE(view.IntersectsRect(TRect(110, 40, 150, 120)));
  EXPECT_FALSE(view.IntersectsRect(TRect(150, 120, 90, 40)));
  SelectionStats stats;
  view.CountSelection(stats);
  EXPECT_EQ(stats.counts[2], 0);
  module.mType = kTypeFaderModule;
  view.CountSelection(stats);
  EXPECT_EQ(stats.counts[2], 1);
  EXPECT_EQ(stats.counts[0], 0);  // no instrument: no unlocked panel
  data.SetFlags(kViewLabelHidden | kViewValueBoxHidden | kViewControlHidden);
  view.UpdateLayout();
  EXPECT_FALSE(view.GetUpdateRegion(region, 0x117));
  view.SetViewData(nullptr);
}

TEST(CtrlViewSnap, WithoutContainerTheGridIsFourPixels) {
  TSModul module(nullptr, nullptr, 0);
  LayoutControlView view(&module);
  TPoint p(13, 7);
  view.SnapPoint(p);
  EXPECT_EQ(p, TPoint(12, 4));
}


// A view drawing its label and a value box; it takes dropped files as its module type allows,
// refusing those named "bad".
class DrawingView : public LayoutView {
 public:
  using LayoutView::LayoutView;
  void Draw(IDrawContext& dc, const TRect& update) override {
    DrawLabel(dc, update);
    DrawValueBox(dc, update, 0.25f);
  }
  bool TakeDroppedFile(DropKind kind, const VM::QB::FileName& file, DropOutcome&) override {
    taken.push_back(std::to_string(kind) + " " + file.name());
    if (file.name() == "bad") throw std::runtime_error("no room");
    return kind == kDropSampleMapIntoPlayer || kind == kDropAudioIntoTapedeck || kind == kDropTableFile;
  }
  std::vector<std::string> taken;
};
using DrawingControl = QuorbelPXGControl<DrawingView>;

TEST_F(CtrlViewLayout, LabelAndValueBoxAreDrawnInThePanelFonts) {
  TSModul module(nullptr, nullptr, 0);
  module.mName = "c";  // 30 pixels in the test font
  PlainViewData data;
  data.SetSize(20, 40);
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "side by side" : "stacked");
    DrawingControl view(&module);
    view.SetViewData(&data);
    view.Set(side, 0, 0);
    view.UpdateLayout();
    VM::WKA::Picture picture;
    const TPoint size = view.GetSize();
    ASSERT_TRUE(picture.setSize(size.mX, size.mY, true));
    picture.fill(0xFFFF00FFu);
    {
      PXGDrawContext dc(picture);
      view.Draw(dc, TRect(0, 0, size.mX, size.mY));
    }
    const TRect label = view.GetLabelRect(), value = view.GetValueRect();
    // Stacked, the name is centred in its area; side by side it starts at the area's corner.
    const int expected = side ? label.mLeft : label.mLeft + (label.Width() - 30 + 1) / 2;
    EXPECT_EQ(panel_test::GlyphStart(picture, 'c', label.mTop), expected);
    // "0.25" (range 0 to 1) inside the value box, the box's corner in its frame colour.
    const int two = panel_test::GlyphStart(picture, '2', value.mTop + 2);
    EXPECT_GT(two, value.mLeft + 2);
    EXPECT_LT(two, value.mRight - 2);
    EXPECT_EQ(picture.pixel(value.mLeft, value.mTop), 0xFF000000u);
    view.SetViewData(nullptr);
  }
}

TEST_F(CtrlViewLayout, DroppedFilesGoByModuleTypeAndARefusedOneIsReported) {
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::RegisterProgramFileTypes();
  using VM::QB::gFileTypeSampleMap, VM::QB::gFileTypeTable, VM::QB::gFileTypeText, VM::QB::gFileTypeWav,
      VM::QB::gFileTypeMidi;
  struct Kind {
    int32_t module;
    VM::QB::FileTypeHandle file;
    CtrlView::DropKind kind;
  };
  const Kind kinds[] = {
      {220, gFileTypeSampleMap, CtrlView::kDropSampleMapIntoPlayer}, {226, gFileTypeWav, CtrlView::kDropAudioIntoPlayer},
      {227, gFileTypeSampleMap, CtrlView::kDropIntoLookup},         {227, gFileTypeWav, CtrlView::kDropIntoLookup},
      {440, gFileTypeWav, CtrlView::kDropAudioIntoTapedeck},         {441, gFileTypeSampleMap, CtrlView::kDropRefused},
      {208, gFileTypeWav, CtrlView::kDropAudioIntoTable},            {421, gFileTypeText, CtrlView::kDropTableFile},
      {208, gFileTypeTable, CtrlView::kDropTableFile},               {220, gFileTypeTable, CtrlView::kDropRefused},
      {20, gFileTypeWav, CtrlView::kDropRefused},                    {226, gFileTypeMidi, CtrlView::kDropRefused},
  };
  for (const Kind& k : kinds) EXPECT_EQ(CtrlView::ClassifyDrop(k.module, k.file), k.kind) << k.module;

  auto name = [](const char* base, VM::QB::FileTypeHandle type) {
    VM::QB::FileName f(base);
    f.setType(type);
    return f;
  };
  TSModul module(nullptr, nullptr, 0);
  module.mType = 220;
  DrawingControl view(&module);
  VM::WKA::DragDropFileNameData files;
  files.add(name("notes", VM::QB::gFileTypeMidi));
  files.add(name("one", gFileTypeWav));
  files.add(name("bad", gFileTypeWav));
  files.add(name("two", gFileTypeWav));
  files.add(name("map", gFileTypeSampleMap));
  files.add(name("three", gFileTypeWav));
  VM::WKA::DragState over;
  over.data = &files;
  EXPECT_TRUE(view.CanAcceptDrop(&over));
  EXPECT_EQ(over.target, static_cast<VM::PXG::Control*>(&view));
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  VM::WKA::DropRecord drop{VM::WKA::kDragTypeFiles, &files, 0, 0, 0, nullptr, 0};
  EXPECT_TRUE(view.Drop(&drop));
  // Audio files go on past a refused one; a sample map ends the walk.
  EXPECT_EQ(view.taken, (std::vector<std::string>{"3 one", "3 bad", "3 two", "1 map"}));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Couldn't accept dropped file!\nno room");
  // A fader takes no file; other drag data is not a drop.
  module.mType = 20;
  over.target = nullptr;
  EXPECT_FALSE(view.CanAcceptDrop(&over));
  drop.kind = 0x1234;
  EXPECT_FALSE(view.Drop(&drop));
}

}  // namespace
