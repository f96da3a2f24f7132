// The panel control base through its form control: events in control coordinates, click
// selection, dragging the selection on the grid, hit tests, commands and painting by region.
#include "panel/ControlBase.h"
#include "wka/DragDrop.h"

#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "pxg/Form.h"
#include "qb/Region.h"
#include "wka/KeyCodes.h"

namespace {

using panel_test::TestControl;
using panel_test::TestPanel;
using VM::WKA::MouseButtonEvent;
using VM::WKA::MouseMoveEvent;

class ControlBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VM::QB::InitRegions());
    form.setSize(TPoint(400, 300));
    form.open();
  }
  // A control on the form and in the panel.
  TestControl* Add(const TRect& r) {
    auto* c = new TestControl(nullptr);
    c->setRect(r);
    form.addControl(c);
    panel.AddControl(c, false);
    return c;
  }
  bool Button(int x, int y, int button, int action, uint32_t modifiers = 0) {
    MouseButtonEvent e{x, y, modifiers, button, action};
    return form.onEvent(VM::PXG::kEventMouseButton, &e);
  }
  bool Move(int x, int y) {
    MouseMoveEvent e{x, y, 0};
    return form.onEvent(VM::PXG::kEventMouseMove, &e);
  }
  VM::PXG::Form form;  // owns the controls; the panel goes first
  TestPanel panel;
};

TEST_F(ControlBaseTest, SnappingClearsTheLowBitsWithoutContainerAndTowardZeroWithOne) {
  TestControl* c = Add(TRect(-5, 7, 15, 17));
  EXPECT_EQ(c->GetRect(), TRect(-4, 4, 16, 14));  // placed by the container
  TPoint p(-3, 5);
  c->SnapPoint(p);
  EXPECT_EQ(p, TPoint(0, 4));
  c->SetPosition(TPoint(-7, 9));  // routed through the container
  EXPECT_EQ(c->GetPosition(), TPoint(-4, 8));

  TestControl loose(nullptr);
  loose.setRect(TRect(0, 0, 10, 10));
  p = TPoint(-3, -1);
  loose.SnapPoint(p);
  EXPECT_EQ(p, TPoint(-4, -4));
  loose.SetPosition(TPoint(-3, 5));  // no container: unsnapped, size kept
  EXPECT_EQ(loose.GetRect(), TRect(-3, 5, 7, 15));
  loose.SetSize(TPoint(4, 6));
  EXPECT_EQ(loose.GetRect(), TRect(-3, 5, 1, 11));
}

TEST_F(ControlBaseTest, HitTestsNeedTheWholeMask) {
  TestControl* c = Add(TRect(20, 20, 40, 30));
  c->wholeHits = false;
  EXPECT_TRUE(c->HitTest(0xFFFFFFFFu, TPoint(20, 20), false));
  EXPECT_FALSE(c->HitTest(0xFFFFFFFFu, TPoint(40, 20), false));
  EXPECT_TRUE(c->HitTest(HitAll, TPoint(19, 9), true));
  EXPECT_FALSE(c->HitTest(HitSelect, TPoint(25, 25), false));
  EXPECT_TRUE(c->IntersectsRect(TRect(39, 29, 50, 50)));
  EXPECT_FALSE(c->IntersectsRect(TRect(40, 20, 50, 50)));
  EXPECT_FALSE(c->IntersectsRect(TRect(25, 25, 25, 26)));
}

TEST_F(ControlBaseTest, ClicksSelectAloneToggleWithModifiersAndKeepAGroup) {
  TestControl* a = Add(TRect(0, 0, 20, 20));
  TestControl* b = Add(TRect(40, 0, 60, 20));
  const struct {
    const char* what;
    bool aBefore, bBefore;
    uint32_t modifiers;
    bool aAfter, bAfter;
  } cases[] = {
      {"plain click on an unselected control selects it alone", false, true, 0, true, false},
      {"plain click on a selected one keeps the group", true, true, 0, true, true},
      {"Shift on a selected one deselects it only", true, true, VM::WKA::kShiftBit, false, true},
      {"Control on an unselected one adds it", false, true, VM::WKA::kCtrlBit, true, true},
  };
  for (const auto& c : cases) {
    a->selected = c.aBefore;
    b->selected = c.bBefore;
    EXPECT_TRUE(Button(5, 5, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress, c.modifiers)) << c.what;
    Button(5, 5, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease);
    EXPECT_EQ(a->selected, c.aAfter) << c.what;
    EXPECT_EQ(b->selected, c.bAfter) << c.what;
  }
  EXPECT_EQ(a->propertiesShown, 4);
}

TEST_F(ControlBaseTest, EventsReachTheirHandlersInControlCoordinatesAndThePointIsRestored) {
  TestControl* a = Add(TRect(100, 40, 140, 60));
  TestControl* b = Add(TRect(0, 0, 20, 20));
  b->selected = true;
  MouseButtonEvent e{105, 45, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseDoubleClick};
  EXPECT_TRUE(a->onEvent(VM::PXG::kEventMouseButton, &e));
  EXPECT_EQ(e.x, 105);  // the handler changed its copy
  EXPECT_EQ(a->calls, std::vector<std::string>{"double"});

  // A right double click counts as a press: selects alone, keeps the point, tells the window.
  e = MouseButtonEvent{107, 46, 0, VM::WKA::kMouseButtonRight, VM::WKA::kMouseDoubleClick};
  EXPECT_TRUE(a->onEvent(VM::PXG::kEventMouseButton, &e));
  EXPECT_EQ(a->GetRightClickPoint(), TPoint(7, 6));
  EXPECT_TRUE(a->selected);
  EXPECT_FALSE(b->selected);
  EXPECT_EQ(panel.rightClicks, 1);
  b->selected = true;
  e = MouseButtonEvent{107, 46, VM::WKA::kShiftBit, VM::WKA::kMouseButtonRight, VM::WKA::kMousePress};
  EXPECT_TRUE(a->onEvent(VM::PXG::kEventMouseButton, &e));  // a selected control keeps the group
  EXPECT_TRUE(b->selected);
  e.action = VM::WKA::kMouseRelease;  // no context menu: the release does nothing
  EXPECT_FALSE(a->onEvent(VM::PXG::kEventMouseButton, &e));
  e.button = VM::WKA::kMouseButtonMiddle;
  e.action = VM::WKA::kMousePress;
  EXPECT_FALSE(a->onEvent(VM::PXG::kEventMouseButton, &e));

  // A move without drag over the control makes it the hover control.
  MouseMoveEvent m{110, 50, 0};
  EXPECT_FALSE(a->onEvent(VM::PXG::kEventMouseMove, &m));
  EXPECT_EQ(panel.hover, a);
  EXPECT_EQ(m.x, 110);
  // Drag records keep their data and their point once the control has seen them.
  VM::WKA::DragDropFileNameData files;
  VM::WKA::DragState over;
  over.data = &files;
  over.x = 120;
  over.y = 55;
  EXPECT_FALSE(a->onEvent(VM::PXG::kEventDragOver, &over));
  EXPECT_EQ(over.data, &files);
  EXPECT_EQ(over.x, 120);
  VM::WKA::DropRecord drop{VM::WKA::kDragTypeFiles, &files, 0, 120, 55, nullptr, 0};
  EXPECT_FALSE(a->onEvent(VM::PXG::kEventDrop, &drop));
  EXPECT_EQ(drop.data, &files);
  EXPECT_EQ(drop.y, 55);
  EXPECT_FALSE(a->onEvent(4242, nullptr));
  for (int id : {VM::PXG::kEventMouseButton, VM::PXG::kEventMouseMove, VM::PXG::kEventDrop, kEventMenuCommand})
    EXPECT_FALSE(a->onEvent(id, nullptr)) << id;
}

TEST_F(ControlBaseTest, MenuCommandsAndUpdatesGoThroughHandleCommand) {
  TestControl* a = Add(TRect(0, 0, 20, 20));
  a->selected = true;
  MenuCommandData command{7};
  EXPECT_TRUE(a->onEvent(kEventMenuCommand, &command));
  a->commandEnabled = false;
  EXPECT_FALSE(a->onEvent(kEventMenuCommand, &command));
  MenuUpdateData update{7, nullptr};
  EXPECT_TRUE(a->onEvent(kEventMenuUpdate, &update));
  EXPECT_EQ(a->calls, (std::vector<std::string>{"command 1", "command 0", "command 1", "command 1", "command 2"}));
  MenuCommandData other{8};
  EXPECT_FALSE(a->onEvent(kEventMenuCommand, &other));

  // The update greys the item while the command is disabled and checks it as answered.
  VM::WKA::HMenu menu;
  ASSERT_TRUE(menu.create());
  menu.insertItem(0, "Seven", 7, 0, 0);
  update.menu = &menu;
  EXPECT_TRUE(a->onEvent(kEventMenuUpdate, &update));
  EXPECT_FALSE(menu.isItemEnabled(0));
  EXPECT_TRUE(menu.isItemChecked(0));
  a->commandEnabled = true;
  EXPECT_TRUE(a->onEvent(kEventMenuUpdate, &update));
  EXPECT_TRUE(menu.isItemEnabled(0));

  // While another handler's own menu is tracked, the updates that reach this one (its
  // container's, say) are that handler's answers.
  TestControl* client = Add(TRect(30, 0, 50, 20));
  client->commandEnabled = false;
  {
    const TrackedMenuScope scope(client);
    EXPECT_TRUE(a->onEvent(kEventMenuUpdate, &update));
    EXPECT_FALSE(menu.isItemEnabled(0));
  }
  EXPECT_TRUE(a->onEvent(kEventMenuUpdate, &update));
  // A view that is not selected does not own the menu shown: it leaves the items alone.
  a->selected = false;
  a->commandEnabled = false;
  EXPECT_FALSE(a->onEvent(kEventMenuUpdate, &update));
  EXPECT_TRUE(menu.isItemEnabled(0));
  menu.destroy();
}

// A press, three pixels right: nothing moves; the fourth pixel moves the selection by 4; the
// release ends the drag.
TEST_F(ControlBaseTest, DragsMoveTheWholeSelectionInFourPixelSteps) {
  TestControl* a = Add(TRect(20, 20, 60, 40));
  TestControl* b = Add(TRect(100, 20, 140, 40));
  b->selected = true;
  a->selected = true;
  ASSERT_TRUE(Button(20, 25, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress));
  EXPECT_TRUE(a->IsDragging());
  for (int x = 21; x <= 23; ++x) EXPECT_TRUE(Move(x, 25));
  EXPECT_EQ(a->GetPosition(), TPoint(20, 20));
  EXPECT_TRUE(Move(24, 25));
  EXPECT_EQ(a->GetPosition(), TPoint(24, 20));
  EXPECT_EQ(b->GetPosition(), TPoint(104, 20));
  // The pointer keeps its place on the moved control: 27 is still the step of 24.
  EXPECT_TRUE(Move(27, 25));
  EXPECT_EQ(a->GetPosition(), TPoint(24, 20));
  EXPECT_TRUE(Button(27, 25, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease));
  EXPECT_FALSE(a->IsDragging());
  EXPECT_EQ(panel.ends, 1);
  EXPECT_FALSE(Move(40, 25));  // no drag any more
  EXPECT_EQ(b->GetPosition(), TPoint(104, 20));
}

// Click one, Shift-click another, press the first at x = 1 (mod 4) and drag 9 pixels right:
// both move by 8.
TEST_F(ControlBaseTest, AShiftSelectedPairDraggedNinePixelsMovesByEight) {
  TestControl* a = Add(TRect(40, 40, 80, 60));
  TestControl* b = Add(TRect(120, 40, 160, 60));
  Button(50, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress);
  Button(50, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease);
  Button(130, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress, VM::WKA::kShiftBit);
  Button(130, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease);
  ASSERT_TRUE(a->selected && b->selected);
  Button(45, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress);
  for (int x = 46; x <= 54; ++x) Move(x, 50);
  Button(54, 50, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease);
  EXPECT_EQ(a->GetPosition(), TPoint(48, 40));
  EXPECT_EQ(b->GetPosition(), TPoint(128, 40));
  EXPECT_TRUE(a->selected && b->selected);
}

TEST_F(ControlBaseTest, LosingTheMouseEndsTheDragAndALockedPanelDoesNotDrag) {
  TestControl* a = Add(TRect(20, 20, 60, 40));
  Button(20, 25, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress);
  ASSERT_TRUE(a->IsDragging());
  EXPECT_TRUE(form.onEvent(VM::PXG::kEventCaptureLost, nullptr));
  EXPECT_FALSE(a->IsDragging());
  EXPECT_EQ(panel.ends, 1);
  a->locked = true;
  Button(20, 25, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress);
  EXPECT_FALSE(a->IsDragging());
}

TEST_F(ControlBaseTest, PaintDrawsEachRegionRectangleInItsClipAndRestoresThePicture) {
  TestControl* a = Add(TRect(8, 8, 48, 28));
  VM::WKA::Picture picture;
  picture.setSize(100, 100, true);
  picture.fill(0xFFFFFFFFu);
  picture.setClipRect(TRect(0, 0, 42, 100));
  VM::QB::Region region, two;
  VM::QB::Region::unite(two, VM::QB::Region({10, 10, 20, 12}), VM::QB::Region({15, 14, 25, 16}));
  VM::QB::Region::unite(region, two, VM::QB::Region({30, 20, 45, 25}));
  ASSERT_EQ(region.rects().size(), 3u);
  EXPECT_TRUE(a->Paint(picture, region));
  EXPECT_EQ(a->draws, (std::vector<TRect>{TRect(2, 2, 12, 4), TRect(7, 6, 17, 8), TRect(22, 12, 37, 17)}));
  EXPECT_EQ(picture.origin(), TPoint(0, 0));
  EXPECT_TRUE(picture.clipOn());
  EXPECT_EQ(picture.clipRect(), TRect(0, 0, 42, 100));
  EXPECT_EQ(picture.pixel(10, 10), a->colour);
  EXPECT_EQ(picture.pixel(12, 13), 0xFFFFFFFFu);  // inside the control, outside the region
  EXPECT_EQ(picture.pixel(41, 22), a->colour);
  EXPECT_EQ(picture.pixel(43, 22), 0xFFFFFFFFu);  // outside the picture's clip

  a->draws.clear();
  EXPECT_TRUE(a->Paint(picture, VM::QB::Region()));
  EXPECT_TRUE(a->draws.empty());
}

}  // namespace
