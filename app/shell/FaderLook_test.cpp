// The look of faders and knobs in the running program: control areas by look and size class,
// the handle snapped to value steps, the knob frame of a step, what is drawn where, and the
// transparency answers the form paints by.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/shell/Startup.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/PanelTestSupport.h"
#include "platform/Picture.h"
#include "qb/Region.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"

namespace {

constexpr int32_t kFader = 20;
constexpr uint32_t kUpright = FaderViewBase::kKindFader, kLying = FaderViewBase::kKindFader | FaderViewBase::kLyingBit;
constexpr uint32_t kValueFill = 0xFF00C000u, kEmptyFill = 0xFF0000C0u, kBackdrop = 0xFFFF00FFu;

class FaderLook : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
    fader = TSModul::CreateByType(ensemble->GetRootModule(), kFader, 1);
    fader->mName = "Cutoff";
    ASSERT_TRUE(ensemble->GetRootModule()->InsertChildModule(fader));
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    TInstr* instr = fader->mpInstr;
    ASSERT_NE(instr, nullptr);
    if (instr->GetColourCell(0) == nullptr) instr->CreateColourCells();
    instr->SetColour(9, kValueFill);  // the value track: group 2, word 0
    instr->SetColour(5, kEmptyFill);  // the empty track: group 1, word 5
  }
  FaderView* Show(uint32_t flags) {
    CtrlViewData* d = ViewDataOf(fader, 1);
    d->SetRect(TRect(0, 0, 10, 10), false);
    d->SetFlags(flags);
    d->CreateViews(&panel, 1);
    return static_cast<FaderView*>(d->GetFirstView());
  }
  // Draws the view alone into a picture of its size on the backdrop colour.
  void Paint(FaderView* view, VM::WKA::Picture& picture) {
    const TPoint size = view->GetSize();
    ASSERT_TRUE(picture.setSize(size.mX, size.mY, true));
    picture.fill(kBackdrop);
    PXGDrawContext dc(picture);
    view->Draw(dc, TRect(0, 0, size.mX, size.mY));
  }
  std::unique_ptr<TEnsemble> ensemble;
  TSModul* fader = nullptr;
  panel_test::TestPanel panel;
};

TEST_F(FaderLook, ControlAreasByLookAndSizeClass) {
  struct Case {
    const char* name;
    uint32_t flags;
    TRect control;
    int32_t track;
  };
  const uint32_t bare = kViewLabelHidden | kViewValueBoxHidden;
  const Case cases[] = {
      // Handles: upright 18 x 13, 15 x 11, 13 x 9; lying turned; knob frames 30, 24 and 18.
      {"upright large", kUpright | bare, {2, 0, 23, 104}, 91},
      {"upright medium", kUpright | 2 | bare, {3, 0, 20, 102}, 91},
      {"upright small drops by 2", kUpright | 4 | bare, {0, 2, 15, 102}, 91},
      {"smallest draws as small", kUpright | 6 | bare, {0, 2, 15, 102}, 91},
      {"lying large", kLying | bare, {0, 0, 104, 21}, 91},
      {"lying medium", kLying | 2 | bare, {0, 0, 102, 17}, 91},
      {"lying small", kLying | 4 | bare, {0, 0, 100, 15}, 91},
      {"knob large", bare, {1, 0, 31, 30}, 128},
      {"knob medium", 2 | bare, {0, 0, 24, 24}, 128},
      {"knob small", 4 | bare, {3, 2, 21, 20}, 128},
      // With the value box the control centres over it; a medium knob first moves 4 right.
      {"upright large with value box", kUpright | kViewLabelHidden, {14, 0, 35, 104}, 91},
      {"knob medium with value box", 2 | kViewLabelHidden, {8, 0, 32, 24}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaderView* view = Show(c.flags);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetControlRect(), c.control);
    EXPECT_EQ(view->GetTrackLength(), c.track);
    const bool knob = (c.flags & FaderViewBase::kKindMask) == 0;
    EXPECT_EQ(view->GetKnobPicture() != nullptr, knob);
    EXPECT_EQ(view->GetHandlePicture() != nullptr, !knob);
    if (knob) {
      EXPECT_EQ(view->GetKnobPicture()->frameCount(), 128u);
    }
    ViewDataOf(fader, 1)->DestroyViews();
  }
}

TEST_F(FaderLook, TheHandleSnapsToValueStepsAndEndsAtTheTrackEnd) {
  FaderView* view = Show(kUpright);
  VM::WKA::Picture picture;
  // 127 steps, a value step of a quarter of the range: five handle places.
  fader->SetCtrlStepSize(0.25f);
  view->UpdateLayout();
  std::set<int32_t> places;
  for (int32_t step = 0; step <= 127; ++step) {
    fader->SetCtrlPosition(step, true, true);
    Paint(view, picture);
    places.insert(view->GetHandlePosition());
  }
  EXPECT_EQ(places, (std::set<int32_t>{0, 23, 45, 68, 90}));
  ViewDataOf(fader, 1)->DestroyViews();
  // A knob shows frame 0 at the first step and 127 at the top.
  view = Show(0);
  fader->SetCtrlPosition(0, true, true);
  Paint(view, picture);
  EXPECT_EQ(view->GetHandlePosition(), 0);
  fader->SetCtrlPosition(fader->GetCtrlSteps(), true, true);
  Paint(view, picture);
  EXPECT_EQ(view->GetHandlePosition(), 127);
}

TEST_F(FaderLook, TracksAndHandleAreDrawnWhereTheStepPutsThem) {
  fader->SetCtrlPosition(64, true, true);
  FaderView* view = Show(kUpright | kViewLabelHidden | kViewValueBoxHidden);
  VM::WKA::Picture picture;
  Paint(view, picture);
  // Control (2, 0, 23, 104); rails from x 2 to 14; handle top at 90 - position.
  const int32_t pos = view->GetHandlePosition();
  ASSERT_GT(pos, 10);
  const int32_t y = 90 - pos;
  EXPECT_EQ(picture.pixel(8, 3), kEmptyFill);     // above the handle
  EXPECT_EQ(picture.pixel(8, 100), kValueFill);  // below it
  EXPECT_NE(picture.pixel(8, y + 6), kEmptyFill);  // the handle itself
  EXPECT_NE(picture.pixel(8, y + 6), kValueFill);
  EXPECT_EQ(picture.pixel(0, 50), kBackdrop);  // left of the rails nothing is drawn
  // Seven ticks 15 pixels apart right of the rails (x 20 to 22), the first at y 6.
  int ticks = 0;
  for (int32_t row = 0; row < 104; ++row) ticks += picture.pixel(21, row) != kBackdrop ? 1 : 0;
  EXPECT_EQ(ticks, 7);
  EXPECT_NE(picture.pixel(21, 6), kBackdrop);
  EXPECT_NE(picture.pixel(21, 96), kBackdrop);
  ViewDataOf(fader, 1)->DestroyViews();

  // Lying: ticks along the top, the value track left of the handle, the empty track right.
  view = Show(kLying | kViewLabelHidden | kViewValueBoxHidden);
  Paint(view, picture);
  const int32_t x = view->GetHandlePosition();  // the handle's left edge
  ASSERT_GT(x, 10);
  ticks = 0;
  for (int32_t column = 0; column < 104; ++column) ticks += picture.pixel(column, 1) != kBackdrop ? 1 : 0;
  EXPECT_EQ(ticks, 7);
  EXPECT_EQ(picture.pixel(x - 4, 14), kValueFill);
  EXPECT_EQ(picture.pixel(x + 13 + 4, 14), kEmptyFill);
  EXPECT_NE(picture.pixel(x + 6, 14), kValueFill);  // the handle
  EXPECT_NE(picture.pixel(x + 6, 14), kEmptyFill);
  ViewDataOf(fader, 1)->DestroyViews();

  // With the control area hidden only the value box is drawn.
  view = Show(kUpright | kViewLabelHidden | kViewControlHidden);
  Paint(view, picture);
  const TRect box = view->GetValueRect();
  ASSERT_FALSE(box.IsEmpty());
  int outside = 0, inside = 0;
  for (int32_t yy = 0; yy < picture.height(); ++yy)
    for (int32_t xx = 0; xx < picture.width(); ++xx) {
      const bool drawn = picture.pixel(xx, yy) != kBackdrop;
      if (box.Contains(TPoint(xx, yy))) {
        inside += drawn ? 1 : 0;
      } else {
        outside += drawn ? 1 : 0;
      }
    }
  EXPECT_EQ(outside, 0);
  // The bevel and the filled text area; the bevel's top-right and bottom-left corners stay open.
  EXPECT_EQ(inside, box.Width() * box.Height() - 2);
  EXPECT_EQ(picture.pixel(box.mRight - 1, box.mTop), kBackdrop);
  EXPECT_EQ(picture.pixel(box.mLeft, box.mBottom - 1), kBackdrop);
}

TEST_F(FaderLook, TransparencyAndTheOpaqueValueBox) {
  struct Case {
    uint32_t flags;
    bool transparent, opaqueBox;
  };
  const Case cases[] = {
      {kUpright, true, true},
      {kUpright | kViewValueBoxHidden, true, false},
      {kUpright | kViewLabelHidden | kViewControlHidden, false, true},
      {kUpright | kViewLabelHidden | kViewControlHidden | kViewValueBoxHidden, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FaderView* view = Show(c.flags);
    view->SetPosition(TPoint(40, 8));
    EXPECT_EQ(view->isTransparent(), c.transparent);
    VM::QB::Region region;
    ASSERT_EQ(view->getOpaqueRegion(region), c.opaqueBox);
    if (c.opaqueBox) {
      TRect box = view->GetValueRect();
      box.Offset(TPoint(40, 8));
      EXPECT_EQ(region.box(), (VM::QB::RegionRect{box.mLeft, box.mTop, box.mRight, box.mBottom}));
    }
    ViewDataOf(fader, 1)->DestroyViews();
  }
}

TEST_F(FaderLook, WithoutStepsTheHandleStaysAtTheLowEndAndADragSendsNothing) {
  fader->SetCtrlPosition(3, true, true);
  FaderView* view = Show(kUpright);
  fader->mpCtrlParam->mSteps = 0;
  view->UpdateLayout();
  VM::WKA::Picture picture;
  Paint(view, picture);
  EXPECT_EQ(view->GetHandlePosition(), 0);
  const int32_t before = fader->GetCtrlStep();
  const float value = fader->GetCtrlValue();
  const TRect c = view->GetControlRect();
  VM::WKA::MouseButtonEvent press{c.mLeft + 4, c.mTop + 20, 0, 1, 1};
  EXPECT_TRUE(view->OnMouseDown(press));
  VM::WKA::MouseMoveEvent move{c.mLeft + 4, c.mTop - 30, 0};
  EXPECT_TRUE(view->OnMouseDrag(move));
  EXPECT_EQ(fader->GetCtrlStep(), before);
  EXPECT_EQ(fader->GetCtrlValue(), value);
  VM::WKA::MouseButtonEvent release{c.mLeft + 4, c.mTop - 30, 0, 1, 2};
  view->OnMouseUp(release);
}


TEST_F(FaderLook, AutomationIndexAndDoubleClick) {
  FaderView* view = Show(kUpright);
  TCtrlParam* c = fader->mpCtrlParam;
  fader->mpInstr->SetBaseAutomationId(10);
  c->mAutomationId = 3;
  EXPECT_EQ(view->GetAutomationIndex(), 12);  // the instrument's range starts at 10, ids at 1
  EXPECT_EQ(view->GetAutomationId(), 12);
  c->mNotAutomatable = 1;
  EXPECT_EQ(view->GetAutomationIndex(), -1);
  c->mNotAutomatable = 0;
  c->mAutomationId = 0;
  EXPECT_EQ(view->GetAutomationIndex(), -1);
  // A double click is always taken and changes nothing.
  const int32_t step = fader->GetCtrlStep();
  const TRect r = view->GetControlRect();
  VM::WKA::MouseButtonEvent e{r.mLeft + 2, r.mTop + 2, 0, 1, 3};
  EXPECT_TRUE(view->OnDoubleClick(e));
  EXPECT_EQ(fader->GetCtrlStep(), step);
}

}  // namespace
