// The form-control template of plain panel views and the command showing or hiding nested
// panels.
#include "panel/PanelControls.h"

#include <gtest/gtest.h>

#include "panel/PanelSubForm.h"
#include "panel/PanelTestSupport.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/ManagerContainer.h"
#include "qb/Region.h"

namespace {

using panel_test::TestControl;
using panel_test::TestPanel;
using panel_test::TestView;
using SubFormView = QuorbelPXGSubFormControl<TestView>;

constexpr uint32_t kGrey = 0xFF808080u, kBlue = 0xFF2040C0u, kRed = 0xFFC02020u;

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

// What shows the manager: no window.
class Owner : public VM::PXG::ManagerContainer {
 public:
  explicit Owner(VM::PXG::ResourceProvider* provider) : ManagerContainer(nullptr, nullptr, true) {
    setResourceProvider(provider);
  }
  VM::WKA::WindowBase* getWindow() override { return nullptr; }
};

// A panel (a grey 300 x 200 form in a manager) holding a sub-form view at (100, 40), 80 x 60,
// drawn blue, with three red children on its hosted form.
class SubFormControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VM::QB::InitRegions());
    VM::PXG::SubFormControl::registerClass();
    QuorbelPXGSubForm::registerType();
    manager.setOwnerWindow(&owner);
    outer.setSize({300, 200});
    manager.addFormBelow(&outer, true);
    outer.setBackgroundColour(kGrey);
    sub->colour = kBlue;
    sub->setId(5);
    sub->setRect(TRect(100, 40, 180, 100));
    outer.addControl(sub);
    panel.AddControl(sub, false);
    for (int i = 0; i < 3; ++i) {
      children[i] = new TestControl(nullptr);
      children[i]->colour = kRed;
      children[i]->setRect(TRect(4 + 20 * i, 4, 20 + 20 * i, 20));
      sub->AddControl(children[i], false);
    }
  }
  void TearDown() override {
    panel.RemoveControl(sub, false);
    outer.removeControl(sub->id());
    delete sub;  // leaves its children to their owner
    for (TestControl* c : children) delete c;
    manager.removeAllForms();
    VM::PXG::ClearFormTypes();
    VM::PXG::ClearControlTypes();
  }
  bool Mouse(int id, int32_t x, int32_t y, int button, int action, uint32_t modifiers = 0) {
    VM::PXG::MouseEventRecord r{x, y, modifiers, button, action};
    return manager.onEvent(id, &r);
  }

  VM::PXG::ResourceProvider provider;
  Owner owner{&provider};
  VM::PXG::FormManager manager;
  VM::PXG::Form outer;
  TestPanel panel;
  SubFormView* sub = new SubFormView(nullptr);
  TestControl* children[3] = {};
};

TEST_F(SubFormControlTest, HostsAPanelSubFormWhoseChildIdsCountUpAndAreNeverReused) {
  EXPECT_TRUE(sub->IsSubForm());
  EXPECT_EQ(sub->GetContainer(), static_cast<QuorbelPXGControlContainer*>(sub));
  EXPECT_EQ(sub->GetPXGControl(), static_cast<VM::PXG::Control*>(static_cast<VM::PXG::SubFormControl*>(sub)));
  auto* hosted = dynamic_cast<QuorbelPXGSubForm*>(sub->hostedForm());
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(hosted->GetOwnerView(), static_cast<QuorbelPXGControlBase*>(sub));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(children[i]->id(), i);
    EXPECT_EQ(hosted->getControl(i), children[i]);
    EXPECT_EQ(children[i]->GetOwner(), static_cast<QuorbelPXGControlContainer*>(sub));
  }
  sub->RemoveControl(children[1], false);
  EXPECT_EQ(hosted->getControl(1), nullptr);  // taken off, not deleted
  EXPECT_EQ(children[1]->GetOwner(), nullptr);
  sub->AddControl(children[1], false);
  EXPECT_EQ(children[1]->id(), 3u);
  EXPECT_EQ(hosted->getControl(3), children[1]);
  EXPECT_EQ(sub->Children().size(), 3u);
}

TEST_F(SubFormControlTest, ChildrenAddedBeforeTheFormExistsGoOntoItWhenItIsMade) {
  TestControl child(nullptr);
  SubFormView early(nullptr);
  early.setId(6);
  EXPECT_FALSE(early.shown());  // invisible until a form shows it
  EXPECT_EQ(early.hostedForm(), nullptr);
  child.setRect(TRect(0, 0, 8, 8));
  early.AddControl(&child, false);
  TPoint content(7, 7);
  early.GetContentSize(content);
  EXPECT_EQ(content, TPoint(0, 0));
  early.setRect(TRect(0, 0, 40, 40));
  outer.addControl(&early);
  ASSERT_NE(early.hostedForm(), nullptr);
  EXPECT_EQ(early.hostedForm()->getControl(0), &child);
  outer.removeControl(early.id());
}

TEST_F(SubFormControlTest, GeometryIsTheControlsAndTheContentSizeIsKeptInTheHostedForm) {
  TPoint origin;
  sub->GetOrigin(origin);
  EXPECT_EQ(origin, TPoint(100, 40));
  TRect r;
  sub->GetRect(r);
  EXPECT_EQ(r, TRect(100, 40, 180, 100));
  sub->SetContentSize(TPoint(120, 90));
  TPoint content;
  sub->GetContentSize(content);
  EXPECT_EQ(content, TPoint(120, 90));
  // The hosted form follows the size, never below 10 x 10.
  sub->SetSize(TPoint(4, 4));
  EXPECT_EQ(sub->QuorbelPXGControlBase::GetSize(), TPoint(4, 4));
  EXPECT_EQ(sub->hostedForm()->getSize(), TPoint(10, 10));
  sub->SetSize(TPoint(64, 48));
  EXPECT_EQ(sub->hostedForm()->getSize(), TPoint(64, 48));
  // The parent's grid places the control itself.
  sub->SetPosition(TPoint(103, 45));
  EXPECT_EQ(sub->GetPosition(), TPoint(100, 44));
}

// A sub-form view that selects by area, as the instrument and macro views do.
class AreaSubFormView : public SubFormView {
 public:
  explicit AreaSubFormView(TSModul* module) : SubFormView(module) {}
  bool AcceptsAreaSelection() override { return true; }
};

TEST_F(SubFormControlTest, AreaSelectionTakesParentRectanglesAndOnlyViewsAcceptingItSelect) {
  std::vector<TSModul*> keep;
  panel.SelectInRect(TRect(104, 44, 110, 50), keep);
  EXPECT_FALSE(children[0]->selected);  // the plain sub-form view selects nothing inside
  TestControl child(nullptr);
  AreaSubFormView area(nullptr);
  area.setRect(TRect(100, 40, 180, 100));
  child.setRect(TRect(4, 4, 20, 20));
  area.AddControl(&child, false);
  area.SelectInRect(TRect(104, 44, 110, 50), keep);
  EXPECT_TRUE(child.selected);
  area.SelectInRect(TRect(4, 4, 10, 10), keep);  // content coordinates would hit it
  EXPECT_FALSE(child.selected);
}

TEST_F(SubFormControlTest, DetachingTheHostTakesTheControlOffItsForm) {
  ASSERT_EQ(outer.getControl(5), sub);
  sub->DetachHost();
  EXPECT_EQ(outer.getControl(5), nullptr);
}

TEST_F(SubFormControlTest, MenusHoverClicksDeletionAndRightClicksGoUpToThePanel) {
  EXPECT_EQ(sub->TrackPopupMenu(nullptr, 5, 5), 0);
  sub->TrackPopupMenu(nullptr, -1, -1);  // at the mouse: no point to move
  EXPECT_EQ(panel.popups, (std::vector<TPoint>{TPoint(105, 45), TPoint(-1, -1)}));
  sub->SetDeletePending(true);
  EXPECT_TRUE(panel.IsDeletePending());
  EXPECT_FALSE(sub->IsDeletePending());

  // Window points: the first child sits at (104, 44) of the panel. The sub-form view itself
  // answers no hit here, so the hover request is the child's.
  sub->wholeHits = false;
  Mouse(VM::PXG::kEventMouseMove, 110, 50, 0, 0);
  EXPECT_EQ(panel.hover, static_cast<QuorbelPXGControlBase*>(children[0]));
  Mouse(VM::PXG::kEventMouseButton, 110, 50, 2, 1);
  Mouse(VM::PXG::kEventMouseButton, 110, 50, 2, 2);
  EXPECT_EQ(panel.rightClicks, 1);
  EXPECT_TRUE(children[0]->selected);
  EXPECT_EQ(children[0]->GetRightClickPoint(), TPoint(6, 6));
  Mouse(VM::PXG::kEventMouseButton, 130, 50, 1, 1);
  Mouse(VM::PXG::kEventMouseButton, 130, 50, 1, 2);
  EXPECT_EQ(panel.clicks, 2);  // selecting and taking the mouse each prepare the click
  EXPECT_TRUE(children[1]->selected);
  EXPECT_FALSE(children[0]->selected);
  // A child leaving the sub-form is no longer the hover control.
  panel.hover = children[2];
  sub->RemoveControl(children[2], false);
  EXPECT_EQ(panel.hover, nullptr);
  sub->AddControl(children[2], false);
}

TEST_F(SubFormControlTest, EventsTheHostedFormHandlesNeverReachTheSubFormViewItself) {
  Mouse(VM::PXG::kEventMouseButton, 110, 50, 1, 1);
  Mouse(VM::PXG::kEventMouseButton, 110, 50, 1, 2);
  EXPECT_EQ(children[0]->calls, std::vector<std::string>{"down"});
  EXPECT_TRUE(sub->calls.empty());
  // Over no child the sub-form view handles the press as any panel control.
  Mouse(VM::PXG::kEventMouseButton, 170, 90, 1, 1);
  Mouse(VM::PXG::kEventMouseButton, 170, 90, 1, 2);
  EXPECT_EQ(sub->calls, std::vector<std::string>{"down"});
  EXPECT_TRUE(sub->selected);
}

TEST_F(SubFormControlTest, DraggingANestedChildMovesItThroughThePanelsRecordingOnTheGrid) {
  Mouse(VM::PXG::kEventMouseButton, 109, 50, 1, 1);
  Mouse(VM::PXG::kEventMouseMove, 111, 50, 0, 0);
  EXPECT_EQ(children[0]->GetPosition(), TPoint(4, 4));  // still in the same grid cell
  Mouse(VM::PXG::kEventMouseMove, 118, 50, 0, 0);
  EXPECT_EQ(children[0]->GetPosition(), TPoint(12, 4));
  Mouse(VM::PXG::kEventMouseButton, 118, 50, 1, 2);
  EXPECT_EQ(panel.ends, 1);
  EXPECT_EQ(children[1]->GetPosition(), TPoint(24, 4));  // unselected children stay
}

TEST_F(SubFormControlTest, TheOwnerViewPaintsBehindTheChildrenUntilItLetsTheFormGo) {
  VM::WKA::Picture picture;
  picture.setSize(300, 200, true);
  manager.paint(picture, false);
  EXPECT_EQ(picture.pixel(99, 50), kGrey);
  EXPECT_EQ(picture.pixel(100, 40), kBlue);
  EXPECT_EQ(picture.pixel(105, 45), kRed);
  EXPECT_EQ(picture.pixel(179, 99), kBlue);
  EXPECT_EQ(picture.pixel(180, 99), kGrey);
  EXPECT_EQ(picture.origin(), TPoint(0, 0));
  EXPECT_FALSE(picture.clipOn());
  ASSERT_FALSE(sub->draws.empty());

  auto* hosted = dynamic_cast<QuorbelPXGSubForm*>(sub->hostedForm());
  sub->DetachFromViewData();
  EXPECT_EQ(hosted->GetOwnerView(), nullptr);
  const size_t draws = sub->draws.size();
  picture.fill(kGrey);
  hosted->invalidateAll(0);
  VM::QB::Region all(VM::QB::RegionRect{0, 0, 80, 60});
  hosted->paint(picture, all);
  EXPECT_EQ(sub->draws.size(), draws);
}

}  // namespace
