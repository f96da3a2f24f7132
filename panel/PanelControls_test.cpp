// The form-control template of plain panel views and the command showing or hiding nested
// panels.
#include "panel/PanelControls.h"

#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "qb/Region.h"

namespace {

using panel_test::TestControl;

TEST(PanelControlTemplate, PaintsTheViewAndTheFormControlOnlyWithALook) {
  ASSERT_TRUE(VM::QB::InitRegions());
  TestControl c(nullptr);
  c.setRect(TRect(0, 0, 10, 10));
  VM::WKA::Picture picture;
  picture.setSize(20, 20, true);
  VM::QB::Region region(VM::QB::RegionRect{0, 0, 10, 10});
  c.paint(picture, region);
  EXPECT_EQ(c.draws.size(), 1u);
  VM::PXG::ControlLook look;
  c.SetLook(&look);
  EXPECT_TRUE(c.PaintRegion(picture, region));
  EXPECT_EQ(c.draws.size(), 2u);
  EXPECT_EQ(c.GetPXGControl(), static_cast<VM::PXG::Control*>(&c));
  c.Refresh(0);
  EXPECT_NE(c.dirtyFlags(), 0u);
}

// Fakes of the control data: each panel's view data names its panel and up to two views.
struct FakeView {
  void ShowNestedPanel() { shown = true; }
  void HideNestedPanel() { shown = false; }
  bool shown = true;
};
struct FakeViewData {
  int32_t GetPanel() const { return panel; }
  FakeView* GetFirstView() { return first; }
  FakeView* GetSecondView() { return second; }
  int32_t panel;
  FakeView* first;
  FakeView* second;
};
struct FakeCtrlData {
  FakeViewData* GetViewData(int32_t panel) { return panel == 1 ? &a : &b; }
  FakeViewData a, b;
};

TEST(PanelHideShowCommand, HidesAndShowsOnItsPanelOnly) {
  FakeView onA, onB1, onB2;
  FakeCtrlData data{{1, &onA, nullptr}, {2, &onB1, &onB2}};
  CtrlDataPanelHideShowCmd<FakeView, FakeCtrlData> hide(&data, 2, false);
  hide.doCmd();
  EXPECT_TRUE(onA.shown);
  EXPECT_FALSE(onB1.shown);
  EXPECT_FALSE(onB2.shown);
  onA.shown = false;
  hide.undoCmd();
  EXPECT_FALSE(onA.shown);  // panel A untouched
  EXPECT_TRUE(onB1.shown);
  EXPECT_TRUE(onB2.shown);
}

}  // namespace
