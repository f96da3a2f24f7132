// The controls switch-like and text views show their entries through, over a switch module of
// the running program: selection on clicks, the spin's drag, shared tinted frames and the list's
// frame.
#include "panel/PanelEntryControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/shell/Startup.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "panel/CtrlView.h"
#include "panel/PanelControls.h"
#include "platform/Picture.h"
#include "qb/Region.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

constexpr int32_t kSwitch = 24;

// A panel view that draws nothing and counts what the controls ask of it.
class OwnerView : public CtrlView {
 public:
  using CtrlView::CtrlView;
  void Draw(IDrawContext&, const TRect&) override {}
  void ShowInProperties() override { ++propertiesShown; }
  int propertiesShown = 0;
};
using Owner = QuorbelPXGControl<OwnerView>;

// Records the switch reports of a control.
class Reports : public VM::PXG::ControlListener {
 public:
  // The payload is cast after the id matches, because data has the SwitchReport layout for
  // kEventSwitch and other events may carry something else or null. Other events are still
  // answered with true, so this listener refuses nothing.
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == VM::PXG::kEventSwitch) entries.push_back(static_cast<VM::PXG::SwitchReport*>(data)->value);
    return true;
  }
  std::vector<uint32_t> entries;
};

// In these tests button 1 is the left and 2 the right; action 1 is a press, 2 a release and 3 a
// double click. The spin's drag reads y, so the click tests leave it at 0.
VM::PXG::MouseEventRecord Button(int32_t button, int32_t action, uint32_t modifiers = 0, int32_t y = 0) {
  VM::PXG::MouseEventRecord r;
  r.y = y;
  r.button = button;
  r.action = action;
  r.modifiers = modifiers;
  return r;
}

// Puts two switch modules side by side in one ensemble, each behind its own panel view. The first
// is the owner under test; the second shows what a click does to the rest of the selection.
class PanelEntryControls : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
    // Taken by reference, so the loop fills the fixture's array and not a copy. An ASSERT failing
    // here ends SetUp, and the test body is then not run.
    for (TSModul*& m : modules) {
      m = TSModul::CreateByType(ensemble->GetRootModule(), kSwitch, 1);
      ASSERT_NE(m, nullptr);
      ASSERT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    }
    // Runs once both modules are in the tree and before the views are built over them.
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    first = std::make_unique<Owner>(modules[0]);
    second = std::make_unique<Owner>(modules[1]);
  }
  bool Selected(int i) const { return modules[i]->mSelected != 0; }
  // Goes through Select and Deselect without touching the other module. The table of clicks relies
  // on this: it needs both modules selected at once before a press.
  void SetSelected(int i, bool on) {
    if (on) {
      modules[i]->Select();
    } else {
      modules[i]->Deselect();
    }
  }

  // Declared before the views because members are destroyed in reverse order: the views go first,
  // while the modules they point to still exist. The module pointers are not deleted here, since
  // the root module has taken them in.
  std::unique_ptr<TEnsemble> ensemble;
  TSModul* modules[2] = {};
  std::unique_ptr<Owner> first, second;
};

// The other module starts selected in every row, so a press that selects alone shows up as its
// loss and a press that adds shows up as its survival.
TEST_F(PanelEntryControls, ClicksSelectTheOwnerByModifiersAndFormerSelection) {
  struct Case {
    const char* name;
    int32_t button, action;
    uint32_t modifiers;
    bool ownerBefore, otherBefore;
    bool ownerAfter, otherAfter;
    bool handled;
  };
  const uint32_t ctrl = panel_entry::kControlKey;
  const Case cases[] = {
      {"plain press selects alone", 1, 1, 0, false, true, true, false, true},
      {"plain press on a selected owner keeps the others", 1, 1, 0, true, true, true, true, true},
      {"control press adds the owner", 1, 1, ctrl, false, true, true, true, true},
      {"control press removes the owner", 1, 1, ctrl, true, true, false, true, true},
      {"double click selects like a press", 1, 3, 0, false, true, true, false, true},
      {"release changes nothing", 1, 2, 0, false, true, false, true, false},
      {"right button changes nothing", 2, 1, 0, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both states are set anew for each row, since the modules keep their selection from the row
    // before.
    SetSelected(0, c.ownerBefore);
    SetSelected(1, c.otherBefore);
    first->propertiesShown = 0;
    VM::PXG::MouseEventRecord r = Button(c.button, c.action, c.modifiers);
    EXPECT_EQ(panel_entry::SelectOwnerOnClick(first.get(), VM::PXG::kEventMouseButton, &r), c.handled);
    EXPECT_EQ(Selected(0), c.ownerAfter);
    EXPECT_EQ(Selected(1), c.otherAfter);
    // A handled click shows the properties once, even the control press that takes the owner out
    // of the selection.
    EXPECT_EQ(first->propertiesShown, c.handled ? 1 : 0);
  }
  // No owner, or no record: nothing.
  VM::PXG::MouseEventRecord r = Button(1, 1);
  EXPECT_FALSE(panel_entry::SelectOwnerOnClick(nullptr, VM::PXG::kEventMouseButton, &r));
  EXPECT_FALSE(panel_entry::SelectOwnerOnClick(first.get(), VM::PXG::kEventMouseButton, nullptr));
}

TEST_F(PanelEntryControls, EveryControlSelectsItsOwnerAfterItsOwnHandling) {
  QuorbelPanelMenu menu(first.get(), 1);
  QuorbelPanelButton button(first.get(), 2, panel_entry::kMenuPicture);
  QuorbelPanelList list(first.get(), 3);
  QuorbelPanelTextEdit text(first.get(), 4);
  QuorbelPanelSpin spin(first.get(), 5);
  VM::PXG::Control* controls[] = {&menu, &button, &list, &text, &spin};
  for (VM::PXG::Control* c : controls) {
    SCOPED_TRACE(c->id());
    // The previous control has left the owner selected and the other module not; without this
    // reset the next control would pass without doing anything.
    SetSelected(0, false);
    SetSelected(1, true);
    VM::PXG::MouseEventRecord press = Button(1, 1);
    EXPECT_TRUE(c->onEvent(VM::PXG::kEventMouseButton, &press));
    EXPECT_TRUE(Selected(0));
    EXPECT_FALSE(Selected(1));
    VM::PXG::MouseEventRecord release = Button(1, 2);
    c->onEvent(VM::PXG::kEventMouseButton, &release);
    EXPECT_TRUE(Selected(0));
  }
  // Five controls share this owner, and each press counts once. A release that also showed the
  // properties would raise the number above 5.
  EXPECT_EQ(first->propertiesShown, 5);
}

// Needs no fixture, as the calculation takes plain numbers. The rows fit pressStep + dy * entries
// / steps, halves rounded up, limited to 0..entries: with 8 steps, 4 entries, press step 1 and dy
// 1, 1 + 4 / 8 = 1.5 gives 2. Without steps or entries the answer is -1.
TEST(PanelSpinDrag, EntryByStepsEntriesPressStepAndTravel) {
  struct Case {
    int32_t steps, entries, pressStep, dy, entry;
  };
  const Case cases[] = {
      {4, 4, 0, 4, 4},     // up by N pixels from entry 0 reaches E
      {4, 4, 0, -3, 0},    // below the start stays at 0
      {4, 4, 2, 1, 3},     // one pixel, one step
      {4, 4, 2, 100, 4},   // limited to the top
      {8, 4, 1, 2, 2},     // two pixels per entry
      {8, 4, 1, 1, 2},     // half way rounds up
      {3, 4, 0, 3, 4},     // fewer steps than entries: limited to 0..E
      {0, 4, 0, 5, -1},    // no steps: nothing
      {4, 0, 0, 5, -1},    // no entries: nothing
      {-1, 4, 0, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.entries << " entries, from " << c.pressStep
                                    << " by " << c.dy);
    // The press step comes first in the call but third in the table's rows; all are int32_t, so
    // the compiler would not notice a swap.
    EXPECT_EQ(panel_entry::SpinEntryForDrag(c.pressStep, c.steps, c.entries, c.dy), c.entry);
  }
}

TEST_F(PanelEntryControls, SpinDragReportsEntriesUntilReleaseOrFocusLoss) {
  TSModul* m = modules[0];
  ASSERT_NE(m->mpCtrlParam, nullptr);
  // With no entries or no steps SpinEntryForDrag gives -1 and the move below would have nothing to
  // report, so these are checked first.
  ASSERT_GT(m->mpCtrlParam->GetEntryCount(), 0);
  ASSERT_GT(m->GetCtrlNumSteps(), 0);
  QuorbelPanelSpin spin(first.get(), 7);
  Reports reports;
  spin.addListener(&reports);
  VM::PXG::MouseEventRecord press = Button(1, 1, 0, 50);
  EXPECT_TRUE(spin.onEvent(VM::PXG::kEventMouseButton, &press));
  EXPECT_TRUE(spin.IsDragging());
  EXPECT_EQ(spin.GetPressY(), 50);
  EXPECT_EQ(spin.GetPressStep(), m->GetCtrlStep());
  const int32_t n = m->GetCtrlNumSteps(), e = m->mpCtrlParam->GetEntryCount();
  // y grows downwards, so moving up by n pixels means 50 - n; with n = 4 the pointer goes from 50
  // to 46 and the travel is +4.
  VM::PXG::MousePointRecord move{0, 50 - n, 0};
  EXPECT_TRUE(spin.onEvent(VM::PXG::kEventMouseMove, &move));
  ASSERT_EQ(reports.entries.size(), 1u);
  // The expected entry comes from the same helper, so this checks what the spin passes to it: the
  // step kept at the press and the upward travel. The arithmetic itself is tested in
  // PanelSpinDrag.
  EXPECT_EQ(reports.entries[0], static_cast<uint32_t>(panel_entry::SpinEntryForDrag(spin.GetPressStep(), n, e, n)));
  // Another button ends the drag; later moves report nothing.
  VM::PXG::MouseEventRecord right = Button(2, 1);
  // SelectOwnerOnClick leaves a right press unhandled, so the true here comes from the spin ending
  // its drag.
  EXPECT_TRUE(spin.onEvent(VM::PXG::kEventMouseButton, &right));
  EXPECT_FALSE(spin.IsDragging());
  spin.onEvent(VM::PXG::kEventMouseMove, &move);
  EXPECT_EQ(reports.entries.size(), 1u);
  // The form taking the mouse away ends it too, and is not the base's business.
  spin.onEvent(VM::PXG::kEventMouseButton, &press);
  // The event arrives without a record, so the spin must end the drag without reading data.
  EXPECT_TRUE(spin.onEvent(VM::PXG::kEventCaptureLost, nullptr));
  EXPECT_FALSE(spin.IsDragging());
  spin.onEvent(VM::PXG::kEventMouseMove, &move);
  EXPECT_EQ(reports.entries.size(), 1u);
}

TEST_F(PanelEntryControls, ASpinOverAModuleWithoutEntriesReportsNothing) {
  TSModul* m = modules[0];
  ASSERT_NE(m->mpCtrlParam, nullptr);
  // A switch without inputs has no entries; the module gets its ports back to delete them.
  struct KeepPorts {
    // Restores the count in its destructor, so that it also happens when an ASSERT below leaves
    // the test early, and before the fixture destroys the ensemble.
    TSModul* m;
    int32_t count;
    ~KeepPorts() { m->mNumInPorts = count; }
  } keep{m, m->mNumInPorts};
  m->mNumInPorts = 0;
  ASSERT_EQ(m->mpCtrlParam->GetEntryCount(), 0);
  QuorbelPanelSpin spin(first.get(), 7);
  Reports reports;
  spin.addListener(&reports);
  VM::PXG::MouseEventRecord press = Button(1, 1, 0, 50);
  spin.onEvent(VM::PXG::kEventMouseButton, &press);
  VM::PXG::MousePointRecord move{0, 10, 0};
  // The move still counts as handled while the drag is on, although there is no entry to report.
  // The -1 must not reach the listeners, whose value is unsigned.
  EXPECT_TRUE(spin.onEvent(VM::PXG::kEventMouseMove, &move));
  EXPECT_TRUE(reports.entries.empty());
}

TEST_F(PanelEntryControls, FramesAreTintedPicturesSharedByTheInstrument) {
  const uint32_t a = 0xFF306090u, b = 0xFFC0A020u;
  QuorbelPanelMenu menu1(first.get(), 1), menu2(second.get(), 2);
  ASSERT_EQ(modules[0]->mpInstr, modules[1]->mpInstr);
  // The count covers the whole program, so it is compared with its value before and not with a
  // fixed number.
  const size_t before = TintedPictureCount();
  menu1.SetLook(&a, &b);
  menu2.SetLook(&a, &b);
  EXPECT_EQ(TintedPictureCount(), before + 1);
  const VM::WKA::Picture* picture = menu1.look().picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture, menu2.look().picture());
  EXPECT_TRUE(picture->transparent());
  EXPECT_EQ(picture->frameCount(), 2u);
  EXPECT_EQ(picture->orientation(), 1u);
  EXPECT_EQ(picture->borderFlags(), 2u);
  EXPECT_EQ(picture->leftBorder(), 4);
  EXPECT_EQ(picture->rightBorder(), 16);

  QuorbelPanelSpin spin(first.get(), 3);
  spin.SetLook(&a, &b);
  const VM::WKA::Picture* spinFrame = spin.look().picture();
  ASSERT_NE(spinFrame, nullptr);
  // Same instrument and same two colours, yet another picture: the source picture takes part in
  // the sharing too.
  EXPECT_NE(spinFrame, picture);
  EXPECT_EQ(spinFrame->borderFlags(), 2u);
  EXPECT_EQ(spinFrame->leftBorder(), 4);

  QuorbelPanelButton button(first.get(), 4, panel_entry::kSpinPicture);
  button.SetLook(&a, &b);
  const VM::WKA::Picture* buttonFrame = button.look().picture();
  ASSERT_NE(buttonFrame, nullptr);
  EXPECT_EQ(buttonFrame->frameCount(), 2u);
  ReleaseTintedPictures(modules[0]->mpInstr);
}

TEST_F(PanelEntryControls, ListFrameIsAtLeastThreePixelsAndRowsSelectQuietly) {
  TInstr* instr = modules[0]->mpInstr;
  ASSERT_NE(instr, nullptr);
  if (instr->GetColourCell(0) == nullptr) instr->CreateColourCells();
  // Four different colours, so that a pixel's value tells which line of the frame painted it.
  const uint32_t bg = 0xFF101010u, light = 0xFFE0E0E0u, dark = 0xFF404040u, inner = 0xFF800000u;
  instr->SetColour(7, bg);     // the text panel
  instr->SetColour(1, light);  // the panel's light and dark shades
  instr->SetColour(3, dark);
  instr->SetColour(8, inner);  // the text panel's dark edge
  first->UpdateLayout();
  QuorbelPanelList list(first.get(), 9);
  list.setRect(TRect(1, 1, 7, 3));  // 6 wide, 2 high: framed as 3 high
  VM::WKA::Picture p;
  // The frame covers x 1 to 6 and y 1 to 3, so a 9 by 6 picture leaves a margin around it. The
  // fill is none of the frame's colours, and the margin pixels checked below must still hold it.
  ASSERT_TRUE(p.setSize(9, 6, true));
  p.fill(0xFF00FF00u);
  list.draw(p);
  EXPECT_EQ(p.pixel(1, 1), light);   // top-left: the light top line
  EXPECT_EQ(p.pixel(5, 1), light);   // top line ends at w - 1
  EXPECT_EQ(p.pixel(6, 1), bg);      // the top line stops short of the right edge
  EXPECT_EQ(p.pixel(6, 2), dark);    // right line
  EXPECT_EQ(p.pixel(1, 2), light);   // left line
  EXPECT_EQ(p.pixel(2, 2), inner);   // inner frame
  EXPECT_EQ(p.pixel(3, 3), dark);    // bottom line at top + 3 - 1
  EXPECT_EQ(p.pixel(6, 3), dark);
  EXPECT_EQ(p.pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(p.pixel(7, 2), 0xFF00FF00u);

  // Gives rows 0 to 2, which makes 3 the first entry past the end.
  for (int i = 0; i < 3; ++i) list.setCellText(list.addRow(), 0, "x", nullptr);
  Reports reports;
  list.addListener(&reports);
  list.SelectEntry(1);
  EXPECT_EQ(list.getSelectedRow(), 1);
  list.SelectEntry(3);   // past the rows
  list.SelectEntry(-1);  // none
  EXPECT_EQ(list.getSelectedRow(), 1);
  list.SelectEntry(2);
  EXPECT_EQ(list.getSelectedRow(), 2);
  // Selecting row 2 must also clear the flag of row 1, not merely move the selected index.
  EXPECT_FALSE(list.row(1)->selected);

  list.setRect(TRect(0, 0, 60, 40));
  // Called after the new rectangle is set, since the column width is taken from the pane.
  list.FitColumn();
  EXPECT_EQ(list.columnWidth[0], list.pane().Width() - 3);
}

}  // namespace
