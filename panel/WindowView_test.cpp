// The scrollable view window in a headless window: mouse sequences against selection, menus,
// capture and band; the fit of its content; a drag as one undo step (and a failing one rolled
// back); the Delete key; wire lines on the surface; hints; placement; commands.
#include "panel/WindowView.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/TQuorbel.h"
#include "panel/PanelTestSupport.h"
#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "pxg/FormManager.h"
#include "pxg/TextEdit.h"
#include "pxg/Window.h"
#include "qb/Region.h"
#include "structure/TEnsemble.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ViewHooks.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/KeyCodes.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace {

using VM::PXG::MouseEventRecord;
// Short names for the modifier bits, so that each event in the tables below fits on its line.
constexpr uint32_t kShift = VM::WKA::kShiftBit, kCtrl = VM::WKA::kCtrlBit, kAlt = VM::WKA::kAltBit;

// A view whose selection is its module's mark, as the panel views' is; it names its module and
// records its context menus.
class ModuleView : public panel_test::TestView {
 public:
  explicit ModuleView(TSModul* module) : TestView(module) {}
  // Selection lives in the module, so clearing the others goes through the root module of the
  // ensemble and reaches views this one knows nothing of. The clearing comes first; the other way
  // round it would also remove the mark just set. Needs a module, though the module may be outside
  // an ensemble.
  void Select(bool select, bool clearOthers) override {
    if (clearOthers && mpModule->mpEnsemble != nullptr) mpModule->mpEnsemble->GetRootModule()->DeselectAll();
    if (select)
      mpModule->Select();
    else
      mpModule->Deselect();
  }
  bool IsSelected() override { return mpModule->mSelected != 0; }
  // Only the full name is given. For a short one the answer is false and out stays as it was.
  bool GetName(TStr& out, bool full) override {
    if (!full) return false;
    out = TStr(name.c_str());
    return true;
  }
  bool BuildContextMenu(const TPoint& p) override {
    menus.push_back(p);
    return true;
  }
  std::string name = "Cutoff";
  std::vector<TPoint> menus;
};
using ModuleControl = QuorbelPXGControl<ModuleView>;

// A view window as the panel views derive it: it records its menus and the Delete command, and
// registers moved views in the recorded move.
class TestWindowView : public WindowView {
 public:
  using WindowView::WindowView;
  bool OnRightButtonDown(const MouseEventRecord&) override {
    ++rightDowns;
    return true;
  }
  bool OnBackgroundMenu(const TPoint& p) override {
    calls.push_back("background");
    return true;
  }
  bool OnSelectionMenu(const TPoint& p) override {
    calls.push_back("selection");
    return true;
  }
  // Mode 1 is the query and writes 1 or 0 to result. Mode 0 runs the command, here just counted,
  // and leaves result alone. Delete is answered with true in every mode, even when disabled; other
  // ids go to the base class.
  bool HandleCommand(int32_t id, int32_t mode, int32_t* result) override {
    if (id != kDeleteCommand) return WindowView::HandleCommand(id, mode, result);
    if (mode == 1) *result = deleteEnabled ? 1 : 0;
    if (mode == 0) ++deletes;
    return true;
  }
  // Needs a recorded move in progress, since the pointer is used unchecked. The base class answers
  // false and registers nothing, so without this override undo would have no rectangles to put
  // back.
  bool KeepsMoveFor(QuorbelPXGControlBase* c) override {
    GetRecordedMove()->AddModule(c->GetModule(), 0, 1, c->GetRect());
    return true;
  }
  // Throws only after the base class has committed, so the rollback has a move to take back that
  // is already complete, not one that never started.
  void CommitMove() override {
    QuorbelPXGControlContainer::CommitMove();
    if (failCommit) throw std::bad_alloc();
  }
  int rightDowns = 0, deletes = 0;
  bool deleteEnabled = true, failCommit = false;
  std::vector<std::string> calls;
};

// Moves the views of modules, as the panel views do on undo.
class ViewsOfControls : public IStructureViewHooks {
 public:
  // Goes through every control without stopping at the first match, so several views of one module
  // would all move. A module without a view here is ignored.
  void SetViewRect(TSModul* module, int32_t, const TRect& rect) override {
    for (QuorbelPXGControlBase* c : controls)
      if (c->GetModule() == module) c->GetPXGControl()->setRect(rect);
  }
  std::vector<QuorbelPXGControlBase*> controls;
};

constexpr int32_t kAdder = commands_test::kAdder;

// Builds a 400 by 300 window without a screen, holding one view window with three module views.
// Most tests hand events straight to the view's onEvent, so nothing depends on a message loop or
// on real time: a timer tick happens when a test calls Tick, and a repaint when it calls Paint.
class WindowViewTest : public ::testing::Test {
 protected:
  // The headless backend and event source go in before the window is created, so that it is made
  // on them; the previous ones are kept for TearDown.
  void SetUp() override {
    previousBackend = platform::setWindowBackend(&backend);
    previousSource = platform::setEventSource(&source);
    ASSERT_TRUE(VM::QB::InitRegions());
    window = std::make_unique<VM::PXG::Window<VM::WKA::StandaloneWindow>>(nullptr, nullptr, true);
    VM::WKA::WindowParams params;
    // The size given is that of the client area, so the 400 by 300 view fills it exactly.
    params.flags = VM::WKA::WindowParams::kClientSize;
    params.right = 400;
    params.bottom = 300;
    ASSERT_TRUE(window->create(params));
    window->show(true);
    view = new TestWindowView(ensemble.Root());
    view->BeginUpdate();
    view->resize({400, 300});
    // From here the manager deletes the view, so a test must not delete it. That is why resetting
    // the window is enough in TearDown.
    window->formManager()->setOwnsForms(true);
    window->formManager()->addFormBelow(view, true);
    // Three 40 by 40 views: the first two side by side in a top row, the third below the first.
    // The band tests count on these gaps: a band ending at y = 50 reaches the top row but not the
    // third view, which starts at y = 100.
    const TRect rects[3] = {{20, 20, 60, 60}, {80, 20, 120, 60}, {20, 100, 60, 140}};
    for (const TRect& r : rects) {
      auto* c = new ModuleControl(ensemble.Add(ensemble.Root(), kAdder));
      c->setRect(r);
      view->AddControl(c, false);
      views.push_back(c);
    }
    view->EndUpdate();
    hooks.controls.assign(views.begin(), views.end());
    // The hooks are global. Undo reaches the views through them, so they are set once the list of
    // controls is filled.
    SetStructureViewHooks(&hooks);
  }
  // Undoes SetUp in reverse. The hooks go first because they point at views about to be deleted;
  // the window goes while the regions and the headless backend it was made with are still in
  // place.
  void TearDown() override {
    SetStructureViewHooks(nullptr);
    window.reset();  // deletes the view and its views
    VM::QB::ExitRegions();
    platform::setWindowBackend(previousBackend);
    platform::setEventSource(previousSource);
  }

  bool Button(int button, int action, int x, int y, uint32_t modifiers = 0) {
    MouseEventRecord r;
    r.x = x;
    r.y = y;
    r.modifiers = modifiers;
    r.button = button;
    r.action = action;
    return view->onEvent(VM::PXG::kEventMouseButton, &r);
  }
  // The record carries no button. Whether a move extends a band or drags views follows from the
  // press sent before it.
  bool Move(int x, int y, uint32_t modifiers = 0) {
    MouseEventRecord r;
    r.x = x;
    r.y = y;
    r.modifiers = modifiers;
    return view->onEvent(VM::PXG::kEventMouseMove, &r);
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) view->onEvent(VM::PXG::kEventTimerTick, nullptr);
  }
  // One digit per view in the order of creation: "101" means the first and third are selected.
  std::string Selection() {
    std::string s;
    for (ModuleControl* c : views) s += c->IsSelected() ? '1' : '0';
    return s;
  }
  const VM::WKA::Picture& Surface() { return *backend.surface(window->getWindowHandle()); }
  // A tick of the manager's repaint, then the window's paint: the picture copied to the surface.
  void Paint() {
    window->formManager()->onTimer(nullptr);
    window->update();
  }
  // Returns a copy, since the surface itself changes with the next paint. Reads width times height
  // pixels in one run, so it relies on rows that follow each other without padding.
  std::vector<uint32_t> Pixels() {
    const VM::WKA::Picture& p = Surface();
    return std::vector<uint32_t>(p.pixels(), p.pixels() + static_cast<size_t>(p.width()) * p.height());
  }

  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;
  platform::WindowBackend* previousBackend = nullptr;
  platform::EventSource* previousSource = nullptr;
  // Declared before the window because members are destroyed in reverse order, and the views point
  // at this ensemble's modules.
  commands_test::EnsembleFixture ensemble;  // outlives the window and its views
  std::unique_ptr<VM::PXG::Window<VM::WKA::StandaloneWindow>> window;
  TestWindowView* view = nullptr;  // owned by the window's manager
  // Not owned: the view window holds them. A test that removes them must delete them and clear
  // this list and the hooks' list, as the fit test does.
  std::vector<ModuleControl*> views;
  ViewsOfControls hooks;
};

TEST_F(WindowViewTest, ViewsGetControlIdsAndKeepTheirPositions) {
  EXPECT_EQ(views[0]->id(), 1u);
  EXPECT_EQ(views[2]->id(), 3u);
  auto* odd = new ModuleControl(ensemble.Add(ensemble.Root(), kAdder));
  odd->setRect(TRect(13, 201, 43, 221));
  view->AddControl(odd, false);
  EXPECT_EQ(odd->id(), 4u);
  EXPECT_EQ(odd->GetRect(), TRect(13, 201, 43, 221));  // not snapped
  EXPECT_EQ(view->getControl(4), odd);
  // Removing a control gives it back without deleting it, so the test still reads it afterwards
  // and deletes it itself.
  view->RemoveControl(odd, false);
  EXPECT_EQ(view->getControl(4), nullptr);
  EXPECT_EQ(odd->GetOwner(), nullptr);
  delete odd;
}

// A mouse sequence on the background against what it leaves: the selection (views 1 to 3), the
// menus called, the pane's capture and the band.
struct Sequence {
  const char* name;
  std::string before;  // the selection before
  struct Event {
    enum { kPress, kMove, kRelease } kind;
    int button, x, y;
    uint32_t modifiers;
  };
  std::vector<Event> events;
  std::string selection;
  std::vector<std::string> calls;
  std::vector<TPoint> contextMenus;  // of view 1
  // Expected after the last event: both true in the rows that end with the left button held, both
  // false after a release.
  bool capture, band;
};

TEST_F(WindowViewTest, MouseSequencesSelectOpenMenusAndDrawTheBand) {
  using E = Sequence::Event;
  // A view counts as soon as the band overlaps it: (10, 10) to (100, 50) takes views 1 and 2
  // although both reach down to y = 60. In the Ctrl row the band then shrinks to x = 40 and lets
  // go of view 2, while view 3, selected before the press, stays: "101". With Ctrl or Shift the
  // number of selected views picks the menu: none the background's, one that view's own, two the
  // selection's.
  const std::vector<Sequence> table = {
      {"band over two views, button held", "000",
       {{E::kPress, 1, 10, 10, 0}, {E::kMove, 1, 100, 50, 0}}, "110", {}, {}, true, true},
      {"band over two views, released", "000",
       {{E::kPress, 1, 10, 10, 0}, {E::kMove, 1, 100, 50, 0}, {E::kRelease, 1, 100, 50, 0}}, "110", {}, {}, false, false},
      {"a press without modifiers deselects", "011", {{E::kPress, 1, 200, 200, 0}}, "000", {}, {}, true, true},
      {"Ctrl keeps the selection while the band grows and shrinks", "001",
       {{E::kPress, 1, 10, 10, kCtrl}, {E::kMove, 1, 100, 50, kCtrl}, {E::kMove, 1, 40, 50, kCtrl}}, "101", {}, {},
       true, true},
      {"Shift keeps it too", "010", {{E::kPress, 1, 10, 90, kShift}, {E::kMove, 1, 30, 120, kShift}}, "011", {}, {},
       true, true},
      {"a band of zero width changes nothing", "001",
       {{E::kPress, 1, 30, 10, kCtrl}, {E::kMove, 1, 30, 150, kCtrl}}, "001", {}, {}, true, true},
      {"a right click without modifiers: background menu", "100",
       {{E::kPress, 2, 200, 200, 0}, {E::kRelease, 2, 200, 200, 0}}, "100", {"background"}, {}, false, false},
      {"Shift right click, one selected: the view's menu at the mouse", "100",
       {{E::kPress, 2, 200, 200, kShift}, {E::kRelease, 2, 200, 200, kShift}}, "100", {}, {{-1, -1}}, false, false},
      {"Ctrl right click, two selected: the selection menu", "110",
       {{E::kPress, 2, 200, 200, kCtrl}, {E::kRelease, 2, 200, 200, kCtrl}}, "110", {"selection"}, {}, false, false},
      {"Ctrl right click, none selected: background menu", "000",
       {{E::kPress, 2, 200, 200, kCtrl}, {E::kRelease, 2, 200, 200, kCtrl}}, "000", {"background"}, {}, false, false},
  };
  for (const Sequence& s : table) {
    SCOPED_TRACE(s.name);
    // All rows share one view window, so the selection and the recorded calls are reset before
    // each.
    ensemble.Root()->DeselectAll();
    for (size_t i = 0; i < views.size(); ++i)
      if (s.before[i] == '1') views[i]->GetModule()->Select();
    view->calls.clear();
    views[0]->menus.clear();
    for (const E& e : s.events) {
      if (e.kind == E::kMove) {
        EXPECT_TRUE(Move(e.x, e.y, e.modifiers));
      } else {
        EXPECT_TRUE(Button(e.button, e.kind == E::kPress ? VM::WKA::kMousePress : VM::WKA::kMouseRelease, e.x, e.y,
                           e.modifiers));
      }
    }
    EXPECT_EQ(Selection(), s.selection);
    EXPECT_EQ(view->calls, s.calls);
    EXPECT_EQ(views[0]->menus, s.contextMenus);
    EXPECT_EQ(view->hasMouse(), s.capture);
    EXPECT_EQ(view->RubberBandShown(), s.band);
    // Rows that end with the button held leave the band up; it must be gone before the next row
    // starts.
    view->EndRubberBand();
  }
  // The middle button is not the view's.
  EXPECT_FALSE(Button(VM::WKA::kMouseButtonMiddle, VM::WKA::kMousePress, 200, 200));
  EXPECT_FALSE(Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease, 200, 200));  // no capture
}

// The band is shown over the window's picture: drawn by each paint, it survives a repaint of
// what lies under it (a meter or a view animating), and its release leaves the window as it was.
TEST_F(WindowViewTest, TheBandShowsOverWhatRepaintsUnderItAndLeavesNothingBehind) {
  Paint();
  const std::vector<uint32_t> before = Pixels();
  const int w = Surface().width();
  Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress, 10, 10);
  Move(70, 50);
  Paint();
  Move(100, 50);
  Paint();
  const VM::WKA::Picture& s = Surface();
  // The pen inverts the colour, so the edge shows the complement of the earlier pixel. The mask
  // leaves the top byte out of the comparison.
  EXPECT_EQ(s.pixel(10, 30) & 0xFFFFFFu, ~before[30 * w + 10] & 0xFFFFFFu);  // the left edge
  // The band's right side is exclusive: a band from 10 to 70 has its last column at 69, and the
  // one to 100 at 99.
  EXPECT_EQ(s.pixel(69, 30), before[30 * w + 69]);  // the first frame's edge was erased
  // Everything under the band repaints, twice.
  for (int i = 0; i < 2; ++i) {
    view->invalidateAll(0);
    Paint();
    EXPECT_EQ(s.pixel(10, 30) & 0xFFFFFFu, ~before[30 * w + 10] & 0xFFFFFFu);
    EXPECT_EQ(s.pixel(99, 30) & 0xFFFFFFu, ~before[30 * w + 99] & 0xFFFFFFu);  // the right edge
  }
  Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease, 100, 50);
  Paint();
  // Two views are selected by now, so this comparison also relies on the test views looking the
  // same selected or not.
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(Selection(), "110");
}

// Child rectangles and a scroll origin against the shift of the views, the content size and the
// scroll origin after the fit.
TEST_F(WindowViewTest, FitKeepsEveryViewEightPixelsInside) {
  struct Case {
    const char* name;
    std::vector<TRect> children;
    TPoint origin;
    TPoint shift, content, originAfter;
  };
  // In the first row the view at x = -20 must reach 8, a shift of 28. The origin moves by -28 to
  // hold the picture still, and the width becomes 28 scrolled plus 400 visible, 428; the height is
  // just 60 + 8 = 68. In the last row the shift is -30, not -32, because the scroll origin has
  // then reached 0; the view ends at x = 10 and the width is the visible 400.
  const std::vector<Case> table = {
      {"a view at x = -20", {{-20, 20, 20, 60}}, {0, 0}, {28, 0}, {428, 68}, {-28, 0}},
      {"a view 3 pixels from the top", {{20, 3, 60, 43}, {100, 40, 140, 80}}, {0, 0}, {0, 5}, {148, 305}, {0, -5}},
      {"views well inside", {{40, 40, 80, 80}}, {0, 0}, {0, 0}, {88, 88}, {0, 0}},
      {"no views", {}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {"scrolled right by 30: the content closes up, nothing moves on screen", {{40, 40, 80, 80}}, {-30, 0},
       {-30, 0}, {400, 88}, {0, 0}},
  };
  // The fixture's views would count in the fit, so they leave the window first. They are deleted
  // at the end of the test.
  for (ModuleControl* c : views) view->RemoveControl(c, false);
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ModuleControl>> made;
    // Fitting is off while the row is set up, or the views and the scroll origin could be moved
    // before the check. EnableAutoFit then fits at once, which is why the layout is no longer
    // dirty right after it.
    view->SetFitToChildren(false);
    view->scrollTo(c.origin.mX, c.origin.mY, true);
    for (const TRect& r : c.children) {
      auto* v = new ModuleControl(nullptr);
      v->setRect(r);
      view->AddControl(v, false);
      made.emplace_back(v);
    }
    view->EnableAutoFit();
    for (size_t i = 0; i < made.size(); ++i) {
      const TRect& r = c.children[i];
      EXPECT_EQ(made[i]->GetPosition(), TPoint(r.mLeft + c.shift.mX, r.mTop + c.shift.mY));
    }
    EXPECT_EQ(view->getContentSize(), c.content);
    EXPECT_EQ(view->scrollOrigin(), c.originAfter);
    EXPECT_FALSE(view->LayoutDirty());
    // Each view is taken out before its unique_ptr deletes it, so the window is left with no
    // pointer to a deleted control.
    for (auto& v : made) view->RemoveControl(v.get(), false);
  }
  // Nothing owns the removed views any more. Both lists are emptied as well, since they would hold
  // dangling pointers.
  for (ModuleControl* c : views) delete c;
  views.clear();
  hooks.controls.clear();
}

TEST_F(WindowViewTest, AFitWaitsForTheButtonsRelease) {
  view->EnableAutoFit();
  view->MoveControlTo(views[0], TPoint(-20, 20), true);
  EXPECT_TRUE(view->LayoutDirty());
  // A tick asks the event source for the button state, and while a button is down it puts the fit
  // off: views must not shift under a drag.
  source.setMouseButtons(1);
  Tick();
  EXPECT_TRUE(view->LayoutDirty());
  EXPECT_EQ(views[0]->GetPosition(), TPoint(-20, 20));
  // The release itself triggers the fit, even though the event source still reports the button as
  // down and the view holds no capture. The view goes from -20 to the margin at 8.
  Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease, 300, 250);
  EXPECT_FALSE(view->LayoutDirty());
  EXPECT_EQ(views[0]->GetPosition(), TPoint(8, 20));
  view->MoveControlTo(views[0], TPoint(-20, 20), true);
  source.setMouseButtons(0);
  Tick();
  EXPECT_FALSE(view->LayoutDirty());
}

TEST_F(WindowViewTest, ADragOfThreeViewsIsOneUndoStep) {
  CommandHistory& history = ensemble.History();
  for (ModuleControl* c : views) c->GetModule()->Select();
  // Pressed on the first view and dragged by (12, 8) in two moves.
  Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress, 30, 30);
  // Two moves of (6, 4) each. They must add up to (12, 8) and still leave one step: the first view
  // goes from (20, 20) to (32, 28), the third from (20, 100) to (32, 108).
  Move(36, 34);
  Move(42, 38);
  Button(VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease, 42, 38);
  ASSERT_EQ(Selection(), "111");
  EXPECT_EQ(views[0]->GetPosition(), TPoint(32, 28));
  EXPECT_EQ(views[2]->GetPosition(), TPoint(32, 108));
  EXPECT_EQ(history.countSteps(), 1);
  EXPECT_EQ(history.getUndoName().ToStd(), "Move Module");
  EXPECT_EQ(view->GetRecordState(), 3);
  history.undo();
  EXPECT_EQ(views[0]->GetPosition(), TPoint(20, 20));
  EXPECT_EQ(views[1]->GetPosition(), TPoint(80, 20));
  EXPECT_EQ(views[2]->GetPosition(), TPoint(20, 100));
  // Nothing is left to undo after one step, so neither the two moves nor the adding of the modules
  // in SetUp left steps of their own.
  EXPECT_FALSE(history.canUndo());
}

TEST_F(WindowViewTest, AFailingCommitRollsTheStepBack) {
  CommandHistory& history = ensemble.History();
  for (ModuleControl* c : views) c->GetModule()->Select();
  view->failCommit = true;
  // The views move during the drag, before anything is committed: the second goes from (80, 20) to
  // (88, 24). The failure comes later, in EndDrag, which must not let the exception out.
  view->DragSelectionBy(TPoint(8, 4), false);
  EXPECT_EQ(views[1]->GetPosition(), TPoint(88, 24));
  EXPECT_NO_THROW(view->EndDrag());
  EXPECT_EQ(history.getGroupDepth(), 0);
  EXPECT_TRUE(history.wasRolledBack());
  EXPECT_FALSE(history.canUndo());
  EXPECT_EQ(views[1]->GetPosition(), TPoint(80, 20));  // the rollback undid the move
  EXPECT_EQ(view->GetRecordState(), 3);
  EXPECT_EQ(view->GetRecordedMove(), nullptr);
  // The next drag records normally.
  view->failCommit = false;
  view->DragSelectionBy(TPoint(4, 0), false);
  view->EndDrag();
  // Only the second drag counts; the step rolled back is not in the history.
  EXPECT_EQ(history.countSteps(), 1);
}

TEST_F(WindowViewTest, DeleteSendsItsCommandOnceAndNotWithModifiers) {
  struct Case {
    uint32_t modifiers;
    uint8_t first;
    bool enabled;
    bool consumed;
    int deletes;
  };
  // In the last row the command is disabled: the key is still consumed, but the query answers 0
  // and the command does not run. In the rows with a modifier or with first at 0 the view leaves
  // the key to others.
  const Case table[] = {
      {0, 1, true, true, 1},  {0, 0, true, false, 0},      {kShift, 1, true, false, 0},
      {kCtrl, 1, true, false, 0}, {kAlt, 1, true, false, 0}, {0, 1, false, true, 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << std::hex << c.modifiers << " first " << int(c.first));
    view->deletes = 0;
    view->deleteEnabled = c.enabled;
    // The key code and the modifier bits travel in one value.
    VM::WKA::KeyDownEvent key{static_cast<int32_t>(VM::WKA::KeyCode::kDelete | c.modifiers), 0, c.first};
    EXPECT_EQ(view->onEvent(VM::WKA::kEventKeyDown, &key), c.consumed);
    EXPECT_EQ(view->deletes, c.deletes);
  }
}

TEST_F(WindowViewTest, AWireLineIsShownOverThePictureAndErasedAtTheDragsEnd) {
  // With the type at 0 no drag would match. The type is shared by the whole program, so the end of
  // the test sets it back.
  SetWireDragType(0x8001);
  Paint();
  const std::vector<uint32_t> before = Pixels();
  WireDragData wire;
  wire.anchor = TPoint(150, 150);
  VM::WKA::DragState state;
  state.kind = WireDragType();
  state.data = &wire;
  state.x = 250;
  state.y = 160;
  EXPECT_TRUE(view->onEvent(VM::WKA::kEventDragOver, &state));
  Paint();
  const std::vector<uint32_t> drawn = Pixels();
  EXPECT_NE(drawn, before);
  EXPECT_TRUE(view->onEvent(VM::WKA::kEventDragOver, &state));  // the same point: nothing changes
  view->invalidateAll(0);  // what lies under it repaints
  Paint();
  // Equal to the first drawing although a second drag-over came in between: had that one inverted
  // the line again, it would have vanished.
  EXPECT_EQ(Pixels(), drawn);
  state.x = 260;
  view->onEvent(VM::WKA::kEventDragOver, &state);
  Paint();
  EXPECT_NE(Pixels(), drawn);
  VM::WKA::DragNotifyRecord end{state.kind, &wire, 0};
  EXPECT_TRUE(view->onEvent(VM::WKA::kEventDragEnd, &end));
  EXPECT_FALSE(view->WireLineShown());
  Paint();
  EXPECT_EQ(Pixels(), before);
  // Files are not wires.
  state.kind = VM::WKA::kDragTypeFiles;
  EXPECT_FALSE(view->onEvent(VM::WKA::kEventDragOver, &state));
  SetWireDragType(0);
}

TEST_F(WindowViewTest, AHintShowsAfterTwelveQuietTicks) {
  TQuorbel root;  // hints shown
  // The root controller supplies the flag that allows hints. It is global and points at a local
  // object, so it is cleared at the end of the test.
  SetRootController(&root);
  Move(30, 30);  // over the first view
  ASSERT_EQ(view->HintSource(), views[0]);
  ASSERT_NE(view->HintWindow(), nullptr);
  EXPECT_EQ(view->HintWindow()->id(), WindowView::kHintControlId);
  Tick(6);
  Move(31, 30);  // one pixel: the count starts again
  // Eleven ticks after the last move, 17 in all. The hint is still hidden, so the six ticks before
  // the move no longer count.
  Tick(11);
  ASSERT_NE(view->HintWindow(), nullptr);
  // The hint window exists as soon as the mouse is over a view, but it has no container until it
  // is shown. The twelfth tick puts it into the manager's overlay.
  EXPECT_EQ(view->HintWindow()->container(), nullptr);
  Tick();
  ASSERT_NE(view->HintWindow(), nullptr);
  EXPECT_EQ(view->HintWindow()->container(), &window->formManager()->overlay());
  const TRect r = view->HintWindow()->rect();
  // The hint sits 10 pixels right of the mouse and 10 above it: (31, 30) gives (41, 20). Its size
  // depends on the text, so only limits are checked.
  EXPECT_EQ(r.TopLeft(), TPoint(41, 20));
  EXPECT_GE(r.Width(), 50);
  EXPECT_GE(r.Height(), 12);
  EXPECT_LE(r.Width(), 200);
  // Over the background the hint goes.
  Move(300, 250);
  EXPECT_EQ(view->HintWindow(), nullptr);
  EXPECT_EQ(view->HintSource(), nullptr);
  EXPECT_FALSE(window->formManager()->overlay().active());
  SetRootController(nullptr);
}

// A shown hint goes when the pointer leaves the window, when a menu takes the mouse and when a
// dialog opens over the window; it does not come back by itself.
TEST_F(WindowViewTest, TheHintGoesWhenThePointerLeavesOrAMenuOrADialogTakesTheMouse) {
  TQuorbel root;  // hints shown
  SetRootController(&root);
  // Sends through the window procedure instead of onEvent, because these messages concern the
  // window and must find their own way to the view.
  const auto send = [this](int code, int x, int y) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = code;
    m.input.x = x;
    m.input.y = y;
    VM::WKA::WindowProc(m);
  };
  const struct {
    const char* name;
    int code;
  } cases[] = {{"the pointer leaves", VM::WKA::kMsgLeave},
               {"a menu takes the mouse", VM::WKA::kMsgCaptureLost},
               {"a dialog opens", VM::WKA::kMsgCancelMode}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same point in every round: a hint taken away must not keep the next move there from
    // starting a new one.
    send(VM::WKA::kMsgMouseMove, 30, 30);  // over the first view, through the window
    Tick(12);
    ASSERT_NE(view->HintWindow(), nullptr);
    ASSERT_TRUE(window->formManager()->overlay().active());
    send(c.code, -5, 30);
    EXPECT_EQ(view->HintWindow(), nullptr);
    EXPECT_FALSE(window->formManager()->overlay().active());
    // Twice the delay of 12 ticks, enough for the hint to return if the count were still running.
    Tick(24);
    EXPECT_EQ(view->HintWindow(), nullptr);
  }
  SetRootController(nullptr);
}

TEST_F(WindowViewTest, PlacementRestoresScrollOriginAndVisibleSize) {
  view->SetFitToChildren(false);
  // The content must be larger than the visible 400 by 300, or there would be nothing to scroll.
  // Fitting is off so that it is not shrunk to the views.
  view->setSize({900, 700});
  // Scroll origins are zero or negative: this one shows the content from (120, 40) on.
  view->scrollTo(-120, -40, false);
  TWndProperty record;
  view->SavePlacement(record);
  EXPECT_TRUE(record.IsValid());
  view->resize({300, 200});
  view->scrollTo(0, 0, false);
  view->RestorePlacement(record, true);
  EXPECT_EQ(view->scrollOrigin(), TPoint(-120, -40));
  // The visible size comes back from 300 by 200 to the saved 400 by 300; it is not the content
  // size of 900 by 700.
  EXPECT_EQ(view->getSize(), TPoint(400, 300));
  TWndProperty invalid;
  // A record never filled in is ignored, even with the size asked for: origin and size stay as
  // just restored.
  view->RestorePlacement(invalid, true);
  EXPECT_EQ(view->scrollOrigin(), TPoint(-120, -40));
  EXPECT_EQ(view->getSize(), TPoint(400, 300));
}

TEST_F(WindowViewTest, InsertAndListCommandsAnswerNoQuery) {
  // Both ends of each range, and a neighbouring pair within the second. The 7 in result shows that
  // a refused query writes nothing.
  for (int32_t id : {5000, 6999, 8000, 9999, 10000, 11999}) {
    for (int32_t mode : {1, 2}) {
      int32_t result = 7;
      EXPECT_FALSE(view->HandleCommand(id, mode, &result)) << id << " mode " << mode;
      EXPECT_EQ(result, 7);
    }
  }
  int32_t result = 0;
  // The ids just outside the ranges are refused even in mode 0, the mode that runs commands.
  EXPECT_FALSE(view->HandleCommand(4999, 0, &result));
  EXPECT_FALSE(view->HandleCommand(12000, 0, &result));
}

}  // namespace
