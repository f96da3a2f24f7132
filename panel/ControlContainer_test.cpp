// The panel control container on test views: placement, moves, fitting around the children,
// the update lock, selection queries and recorded moves in the ensemble's history.
#include "panel/ControlContainer.h"

#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "pxg/Form.h"
#include "qb/Region.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ViewHooks.h"

namespace {

using panel_test::TestControl;
using panel_test::TestPanel;
using panel_test::TestSubPanel;

// Counts the layouts it runs.
class CountingPanel : public TestPanel {
 public:
  void RelayoutChildren() override {
    ++layouts;
    TestPanel::RelayoutChildren();
  }
  int layouts = 0;
};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VM::QB::InitRegions());
    form.open();
  }
  template <class C = TestControl>
  C* Add(QuorbelPXGControlContainer& to, const TRect& r, TSModul* module = nullptr) {
    auto* c = new C(module);
    c->setRect(r);
    form.addControl(c);
    to.AddControl(c, false);
    return c;
  }
  VM::PXG::Form form;  // owns the controls
  CountingPanel panel;
};

TEST_F(ContainerTest, ChildrenArePlacedOnTheGridAndUnchangedMovesRunNoLayout) {
  TestControl* c = Add(panel, TRect(-5, 7, 15, 27));
  EXPECT_EQ(c->GetRect(), TRect(-4, 4, 16, 24));
  EXPECT_EQ(c->GetOwner(), &panel);
  panel.layouts = 0;
  panel.MoveControlTo(c, TPoint(-5, 6), true);  // snaps to where it is
  EXPECT_EQ(panel.layouts, 0);
  panel.MoveControlTo(c, TPoint(9, 9), true);
  EXPECT_EQ(c->GetRect(), TRect(8, 8, 28, 28));
  EXPECT_EQ(panel.layouts, 1);
  panel.SetControlSize(c, TPoint(5, 7), true);  // sizes are not snapped
  EXPECT_EQ(c->GetRect(), TRect(8, 8, 13, 15));
  panel.SetControlRect(c, TRect(-9, 3, 1, 13), true);
  EXPECT_EQ(c->GetRect(), TRect(-8, 0, 2, 10));
  panel.SetFreePlacement(true);
  panel.MoveControlTo(c, TPoint(-9, 3), false);
  EXPECT_EQ(c->GetPosition(), TPoint(-9, 3));
  c->Destroy();  // leaves the container, still on the form
  EXPECT_TRUE(panel.Children().empty());
  EXPECT_EQ(c->GetOwner(), nullptr);
}

TEST_F(ContainerTest, TheUpdateLockHoldsLayoutsUntilItIsLowered) {
  TestControl* a = Add(panel, TRect(0, 0, 8, 8));
  TestControl* b = Add(panel, TRect(16, 0, 24, 8));
  panel.BeginUpdate();
  panel.layouts = 0;
  panel.SetFitToChildren(true);
  panel.MoveControlTo(a, TPoint(4, 4), true);
  panel.MoveChildrenBy(TPoint(8, 0), true);
  EXPECT_EQ(b->GetPosition(), TPoint(24, 0));
  TRect before;
  panel.GetRect(before);
  EXPECT_EQ(before, TRect(0, 0, 400, 300));  // layouts were called but held
  panel.EndUpdate(true);
  TRect after;
  panel.GetRect(after);
  EXPECT_EQ(after, TRect(12, 0, 32, 12));  // moved over the children, which move to the margins (0)
  EXPECT_EQ(a->GetPosition(), TPoint(0, 4));
  EXPECT_EQ(b->GetPosition(), TPoint(12, 0));
}

// Margins (8, 4, 8, 8), origin at the container's corner, one child at (20, 30, 63, 50): the
// child lands on the margins, the width 43 rounds up to 44 and the container moves by (12, 26).
TEST_F(ContainerTest, FittingAroundTheChildrenWithMargins) {
  auto* sub = new TestSubPanel(nullptr);
  sub->setRect(TRect(100, 40, 200, 140));
  form.addControl(sub);
  sub->SetMargins(8, 4, 8, 8);
  sub->SetFreePlacement(true);
  TestControl* child = Add(*sub, TRect(20, 30, 63, 50));
  sub->SetFitToChildren(true);
  sub->RelayoutChildren();
  EXPECT_EQ(child->GetRect(), TRect(8, 4, 51, 24));
  EXPECT_EQ(sub->rect(), TRect(112, 66, 172, 98));
  EXPECT_EQ(sub->content, TPoint(60, 32));
  TRect bounds;
  sub->GetChildrenBounds(bounds, nullptr);
  EXPECT_EQ(bounds, TRect(0, 0, 43, 16));  // each edge less its margin
  sub->GetChildrenBounds(bounds, child);
  EXPECT_EQ(bounds, TRect());

  // Emptied, it shrinks to its margins and keeps its corner.
  sub->RemoveControl(child, true);
  EXPECT_EQ(sub->rect(), TRect(112, 66, 128, 78));
}

// Keeping the children's places (an instrument's frame, whose controls stand where the file put
// them): the child at (20, 30) stays and the container grows to hold it; a child moved beyond
// the top-left margins takes every child back inside and the corner moves the other way.
TEST_F(ContainerTest, FittingKeepsTheChildrensPlacesUnlessOneLiesBeyondTheMargins) {
  auto* sub = new TestSubPanel(nullptr);
  sub->setRect(TRect(100, 40, 200, 140));
  form.addControl(sub);
  sub->SetMargins(8, 4, 8, 8);
  sub->SetFreePlacement(true);
  sub->SetKeepChildPlaces(true);
  TestControl* child = Add(*sub, TRect(20, 30, 63, 50));
  sub->SetFitToChildren(true);
  sub->RelayoutChildren();
  EXPECT_EQ(child->GetRect(), TRect(20, 30, 63, 50));
  EXPECT_EQ(sub->rect(), TRect(100, 40, 172, 98));
  EXPECT_EQ(sub->content, TPoint(72, 58));
  TestControl* left = Add(*sub, TRect(2, -6, 12, 4));
  sub->RelayoutChildren();
  EXPECT_EQ(left->GetRect(), TRect(8, 4, 18, 14));
  EXPECT_EQ(child->GetRect(), TRect(26, 40, 69, 60));
  EXPECT_EQ(sub->rect(), TRect(94, 30, 174, 98));
}

TEST_F(ContainerTest, SelectionCountsAndAreaSelectionDescendIntoNestedPanels) {
  commands_test::EnsembleFixture ensemble;
  TSModul* a = ensemble.Add(ensemble.Root(), commands_test::kAdder);
  TSModul* b = ensemble.Add(ensemble.Root(), commands_test::kMacro);
  TSModul* c = ensemble.Add(b, commands_test::kAdder);
  TestControl* top = Add(panel, TRect(0, 0, 20, 20), a);
  auto* sub = Add<TestSubPanel>(panel, TRect(100, 0, 200, 100), b);
  TestControl* inner = Add(*sub, TRect(4, 4, 24, 24), c);
  top->selected = inner->selected = true;
  QuorbelPXGControlBase* single = top;
  SelectionStats stats;
  EXPECT_EQ(panel.CountSelected(single, stats), 2);
  EXPECT_EQ(single, nullptr);
  top->selected = false;
  EXPECT_EQ(panel.CountSelected(single, stats), 1);
  EXPECT_EQ(single, inner);
  inner->SetSelectable(false);
  EXPECT_EQ(panel.CountSelected(single, stats), 0);
  inner->SetSelectable(true);

  // The area (2, 2, 30, 30) meets the top control and, in content coordinates, the inner one.
  std::vector<TSModul*> keep{b};
  sub->selected = true;
  panel.SelectInRect(TRect(2, 2, 30, 30), keep);
  EXPECT_TRUE(top->selected);
  EXPECT_TRUE(sub->selected);  // kept although outside
  EXPECT_TRUE(inner->selected);
  keep.clear();
  panel.SelectInRect(TRect(300, 200, 310, 210), keep);
  EXPECT_FALSE(top->selected || sub->selected || inner->selected);
}

// Views that move with the records of their modules, as the panel views do on undo.
class ViewsOfControls : public IStructureViewHooks {
 public:
  void SetViewRect(TSModul* module, int32_t panel, const TRect& rect) override {
    for (QuorbelPXGControlBase* c : controls)
      if (c->GetModule() == module) c->GetPXGControl()->setRect(rect);
  }
  std::vector<QuorbelPXGControlBase*> controls;
};

TEST_F(ContainerTest, MovesRecordedInANestedPanelAreCommittedOnceAndUndone) {
  commands_test::EnsembleFixture ensemble;
  TSModul* instrument = ensemble.Add(ensemble.Root(), commands_test::kMacro);
  TSModul* x = ensemble.Add(instrument, commands_test::kAdder);
  TSModul* y = ensemble.Add(instrument, commands_test::kAdder);
  ASSERT_TRUE(instrument && x && y);
  auto* sub = Add<TestSubPanel>(panel, TRect(100, 40, 300, 200), instrument);
  TestControl* a = Add(*sub, TRect(8, 8, 28, 28), x);
  TestControl* b = Add(*sub, TRect(40, 8, 60, 28), y);
  ViewsOfControls views;
  views.controls = {a, b};
  SetStructureViewHooks(&views);
  a->selected = b->selected = true;

  panel.DragSelectionBy(TPoint(4, 0), false);
  EXPECT_EQ(sub->GetRecordState(), 2);  // kept by the sub-panel
  ASSERT_NE(sub->GetRecordedMove(), nullptr);
  panel.DragSelectionBy(TPoint(4, 4), true);
  panel.EndDrag();
  EXPECT_EQ(a->GetPosition(), TPoint(16, 12));
  EXPECT_EQ(b->GetPosition(), TPoint(48, 12));
  EXPECT_EQ(sub->GetRecordState(), 3);
  EXPECT_EQ(sub->GetRecordedMove(), nullptr);

  CommandHistory& history = ensemble.History();
  ASSERT_TRUE(history.canUndo());
  EXPECT_EQ(history.getUndoName().ToStd(), "Move Module");
  history.undo();
  EXPECT_EQ(a->GetPosition(), TPoint(8, 8));
  EXPECT_EQ(b->GetPosition(), TPoint(40, 8));
  EXPECT_FALSE(history.canUndo());  // one step
  history.redo();
  EXPECT_EQ(a->GetPosition(), TPoint(16, 12));
  EXPECT_EQ(b->GetPosition(), TPoint(48, 12));
  SetStructureViewHooks(nullptr);
}

TEST_F(ContainerTest, MovesNoViewKeepsLeaveNoCommand) {
  commands_test::EnsembleFixture ensemble;
  TSModul* x = ensemble.Add(ensemble.Root(), commands_test::kAdder);
  TestControl* a = Add(panel, TRect(8, 8, 28, 28), x);
  a->selected = true;
  bool keep = false;
  EXPECT_TRUE(panel.RecordMove(TPoint(5, 0), true, true, &keep));
  EXPECT_FALSE(keep);
  EXPECT_EQ(a->GetPosition(), TPoint(12, 8));
  EXPECT_EQ(panel.GetRecordedMove(), nullptr);
  panel.CommitMove();
  EXPECT_FALSE(ensemble.History().canUndo());
  a->selected = false;
  EXPECT_FALSE(panel.RecordMove(TPoint(4, 0), true, true, &keep));
}

}  // namespace
