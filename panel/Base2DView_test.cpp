// The 2-D view base: repaint regions by refresh mask, the covered region and timer ticks only
// while attached.
#include "panel/Base2DView.h"

#include <gtest/gtest.h>

#include "pxg/Form.h"
#include "qb/Region.h"

namespace {

class AreaView : public Base2DView {
 public:
  explicit AreaView(TSModul* module) : Base2DView(module) {}
  void Draw(IDrawContext&, const TRect&) override {}
  void OnTimerTick() override { ++ticks; }
  void SetAreas(const TRect& label, const TRect& title, const TRect& body, const TRect& frame) {
    mLabelRect = label;
    mTitleRect = title;
    mBodyRect = body;
    mFrameRect = frame;
  }
  int ticks = 0;
};

// A form whose timer pass the test runs.
class TickForm : public VM::PXG::Form {
 public:
  using VM::PXG::Form::runTimers;
};

VM::QB::RegionRect Box(const VM::QB::Region& r) { return r.isEmpty() ? VM::QB::RegionRect{} : r.box(); }

class Base2DViewAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VM::QB::InitRegions());
    view.SetRect(TRect(100, 50, 180, 120));
  }
  AreaView view{nullptr};
};

TEST_F(Base2DViewAreas, UpdateRegionByMask) {
  view.SetAreas({0, 0, 30, 8}, {0, 8, 80, 16}, {4, 16, 76, 66}, {0, 8, 80, 70});
  struct Case {
    uint32_t mask;
    bool result;
    VM::QB::RegionRect box;
  };
  const Case cases[] = {
      {0x2, true, {100, 58, 180, 66}},        // title
      {0x4, true, {104, 66, 176, 116}},       // body
      {0x10, true, {100, 58, 180, 120}},      // frame
      {0x6, true, {100, 58, 180, 120}},       // title and body: the frame
      {0x100, true, {100, 50, 130, 58}},      // label
      {0x102, true, {100, 50, 180, 66}},      // label and title
      {0x80000000u, true, {100, 50, 180, 120}},
      {0x7FFFFFFFu, true, {100, 50, 180, 120}},
      {0x8, false, {}},                       // names no area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask);
    VM::QB::Region region;
    EXPECT_EQ(view.getUpdateRegion(region, c.mask), c.result);
    EXPECT_EQ(Box(region), c.box);
  }
  // Mask 0 leaves the caller's region alone.
  VM::QB::Region kept(VM::QB::RegionRect{1, 2, 3, 4});
  EXPECT_FALSE(view.getUpdateRegion(kept, 0));
  EXPECT_EQ(Box(kept), (VM::QB::RegionRect{1, 2, 3, 4}));
  // Empty areas: only the whole-control masks answer a region.
  view.SetAreas({}, {}, {}, {});
  VM::QB::Region region;
  EXPECT_TRUE(view.getUpdateRegion(region, 0x80000000u));
  EXPECT_EQ(Box(region), (VM::QB::RegionRect{100, 50, 180, 120}));
  EXPECT_FALSE(view.getUpdateRegion(region, 0x16));
  EXPECT_FALSE(view.isVisible());
}

TEST_F(Base2DViewAreas, CoveredRegionIsTheFrameOrNothing) {
  VM::QB::Region region(VM::QB::RegionRect{1, 2, 3, 4});
  EXPECT_FALSE(view.getCoveredRegion(region));
  EXPECT_EQ(Box(region), (VM::QB::RegionRect{1, 2, 3, 4}));
  view.SetAreas({0, 0, 10, 4}, {}, {}, {2, 4, 60, 40});
  EXPECT_TRUE(view.getCoveredRegion(region));
  EXPECT_EQ(Box(region), (VM::QB::RegionRect{102, 54, 160, 90}));
  EXPECT_TRUE(view.isVisible());
}

TEST_F(Base2DViewAreas, TicksOnlyBetweenAttachAndDetach) {
  TickForm form;
  form.runTimers();
  EXPECT_EQ(view.ticks, 0);
  view.attach(&form);
  form.runTimers();
  form.runTimers();
  EXPECT_EQ(view.ticks, 2);
  view.detach();
  EXPECT_TRUE(form.timers().empty());
  form.runTimers();
  EXPECT_EQ(view.ticks, 2);
  // A timer event reaching the view directly still ticks it.
  view.onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_EQ(view.ticks, 3);
  // Leaving the view data ends the ticks too.
  view.attach(&form);
  view.DetachFromViewData();
  EXPECT_TRUE(form.timers().empty());
}

}  // namespace
