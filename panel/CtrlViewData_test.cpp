// The view mode of a control's panel data: the two mode bits of each panel's view data set to 2
// or 4 and cleared, the views redrawn only when the bits change, the other flags kept.
#include "panel/CtrlViewData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "panel/ViewParamsTestSupport.h"
#include "structure/TSModul.h"

namespace {

class PlainViewData : public CtrlViewData {
 public:
  CtrlView* CreateView() override { return nullptr; }
  using CtrlViewData::mFlags;
};

using PlainCtrlData = CtrlData<PlainViewData>;
using view_params_test::RecordingView;

TEST(CtrlViewMode, TheMaskChoosesThePanelsAndOnlyAChangeRedraws) {
  TSModul m{nullptr, nullptr, 0};
  PlainCtrlData data(&m);
  ICtrlData& panels = data;
  PlainViewData& a = *data.GetViewData(1);
  PlainViewData& b = *data.GetViewData(2);
  RecordingView viewA(&m), viewB(&m);
  a.AttachView(&viewA);
  b.AttachView(&viewB);
  // Hidden label and style bits beside the mode stay as they are.
  a.mFlags = kViewLabelHidden | 0x10000u;
  b.mFlags = 4u | kViewValueBoxHidden;

  struct Step {
    void (*act)(ICtrlData&, PlainViewData&, PlainViewData&);
    uint32_t flagsA, flagsB;
    std::vector<uint32_t> refreshA, refreshB;  // new refreshes of the step
  };
  const Step steps[] = {
      {[](ICtrlData& p, PlainViewData&, PlainViewData&) { p.SetViewModeTwo(1); },
       kViewLabelHidden | 0x10000u | 2u, 4u | kViewValueBoxHidden, {6u}, {}},
      {[](ICtrlData& p, PlainViewData&, PlainViewData&) { p.SetViewModeTwo(3); },
       kViewLabelHidden | 0x10000u | 2u, 2u | kViewValueBoxHidden, {}, {6u}},
      {[](ICtrlData& p, PlainViewData&, PlainViewData&) { p.SetViewModeFour(2); },
       kViewLabelHidden | 0x10000u | 2u, 4u | kViewValueBoxHidden, {}, {6u}},
      {[](ICtrlData& p, PlainViewData&, PlainViewData&) { p.SetViewModeFour(0); },
       kViewLabelHidden | 0x10000u | 2u, 4u | kViewValueBoxHidden, {}, {}},
      {[](ICtrlData&, PlainViewData& pa, PlainViewData&) { pa.ClearViewMode(); },
       kViewLabelHidden | 0x10000u, 4u | kViewValueBoxHidden, {6u}, {}},
      {[](ICtrlData&, PlainViewData& pa, PlainViewData&) { pa.ClearViewMode(); },
       kViewLabelHidden | 0x10000u, 4u | kViewValueBoxHidden, {}, {}},
      {[](ICtrlData&, PlainViewData&, PlainViewData& pb) { pb.ClearViewMode(); },
       kViewLabelHidden | 0x10000u, kViewValueBoxHidden, {}, {6u}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    viewA.refreshes.clear();
    viewB.refreshes.clear();
    steps[i].act(panels, a, b);
    EXPECT_EQ(a.GetFlags(), steps[i].flagsA);
    EXPECT_EQ(b.GetFlags(), steps[i].flagsB);
    EXPECT_EQ(viewA.refreshes, steps[i].refreshA);
    EXPECT_EQ(viewB.refreshes, steps[i].refreshB);
  }
}

}  // namespace
