// The main window's form manager in a headless window, driven through the window's own events:
// the areas' sizes and places against the tool pane, the top bar and the view, the user's resize,
// the views, the tool pane's pages, the window's destruction and the stored layouts.
#include "app/shell/OneWindowFormManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control/TQuorbel.h"
#include "panel/WindowView.h"
#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "pxg/Window.h"
#include "qb/Region.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/ViewHooks.h"
#include "structure/ui-records/WindowRecords.h"

namespace app {
namespace {

using VM::PXG::Form;

// A view that records the points of the clicks and the commands reaching it, and its deletion.
class RecordingView : public VM::PXG::ScrollableForm {
 public:
  RecordingView(int32_t width, int32_t height, int* deleted = nullptr) : deleted(deleted) { setSize({width, height}); }
  ~RecordingView() override {
    if (deleted != nullptr) ++*deleted;
  }
  bool onEvent(int id, void* data) override {
    if (id == VM::PXG::kEventMouseButton) {
      const auto* r = static_cast<const VM::PXG::MouseEventRecord*>(data);
      clicks.push_back({r->x, r->y});
      return true;
    }
    if (id >= 1200 && id <= 1299) {
      commands.push_back(id);
      return answer;
    }
    return ScrollableForm::onEvent(id, data);
  }
  int* deleted;
  bool answer = true;
  std::vector<TPoint> clicks;
  std::vector<int> commands;
};

// A form of the given size (the loads fail: there is no form resource).
Form* Sized(int32_t width, int32_t height) {
  auto* form = new Form();
  form->setSize({width, height});
  return form;
}

class OneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousBackend = platform::setWindowBackend(&backend);
    previousSource = platform::setEventSource(&source);
    ASSERT_TRUE(VM::QB::InitRegions());
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    VM::QB::CreateSettings("OneWindowTest", "OWT");
    // Framed windows take 4 + 4 across and 24 + 4 down: the available client area is 1000 x 700.
    backend.setWorkArea(TRect(0, 0, 1008, 728));
    manager = new OneWindowFormManager(&root);
    window = std::make_unique<VM::PXG::Window<VM::WKA::StandaloneWindow>>(nullptr, manager, true);
    VM::WKA::WindowParams params;
    params.flags = VM::WKA::WindowParams::kClientSize;
    params.right = 744;
    params.bottom = 512;
    ASSERT_TRUE(window->create(params));
    window->show(true);
    manager->initForms();
  }
  void TearDown() override {
    // The window's areas let go of the forms the test made before they are deleted.
    window.reset();
    for (Form* form : loose) delete form;
    loose.clear();
    root.Close();
    VM::QB::ReleaseSettings();
    VM::QB::ExitRegions();
    platform::setWindowBackend(previousBackend);
    platform::setEventSource(previousSource);
  }
  TPoint client() const {
    VM::WKA::Size s;
    window->getSize(s, true);
    return {s.width, s.height};
  }
  TRect placeOf(const Form* form) const { return manager->entryOf(form)->rect; }
  // A form offered to the window (the top bar, the tool pane's pages): the test deletes it.
  Form* addLoose(int32_t width, int32_t height, uint32_t id, bool show) {
    Form* form = Sized(width, height);
    loose.push_back(form);
    manager->loadAndAddFormBelow(form, id, show);
    return form;
  }
  Form* addPage(uint32_t id, bool show) { return addLoose(208, 400, id, show); }
  void click(int x, int y) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = VM::WKA::kMsgMouseButton;
    m.input.x = x;
    m.input.y = y;
    m.input.button = 1;
    m.input.action = 1;
    source.post(m);
    while (source.getMessage(m) && m.kind == platform::SystemMessage::kWindow) VM::WKA::DispatchWindowMessage(m);
  }

  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;
  platform::WindowBackend* previousBackend = nullptr;
  platform::EventSource* previousSource = nullptr;
  TQuorbel root;
  OneWindowFormManager* manager = nullptr;  // owned by the window
  std::unique_ptr<VM::PXG::Window<VM::WKA::StandaloneWindow>> window;
  std::vector<Form*> loose;
};

TEST_F(OneWindowTest, TheWindowFitsTheMainViewAreaOnceInitialised) {
  EXPECT_TRUE(manager->initialised());
  EXPECT_EQ(root.GetMainWindowAreas(), manager);
  EXPECT_FALSE(manager->isToolPaneShown());
  EXPECT_EQ(manager->mainArea().getSize(), TPoint(600, 400));
  EXPECT_EQ(placeOf(&manager->mainArea()), TRect(0, 0, 600, 400));
  EXPECT_EQ(client(), TPoint(600, 400));
}

TEST_F(OneWindowTest, AnAttachedManagerGivesTheWindowTheClientSize) {
  // Attached before the window exists: the window is created at the client size.
  VM::PXG::Window<VM::WKA::StandaloneWindow> later;
  OneWindowFormManager* attached = OneWindowFormManager::attach(later, &root, TRect(0, 0, 744, 512));
  EXPECT_EQ(later.formManager(), attached);
  EXPECT_TRUE(attached->initialised());
  VM::WKA::WindowParams params;
  ASSERT_TRUE(later.create(params));
  VM::WKA::Size size;
  later.getSize(size, true);
  EXPECT_EQ(TPoint(size.width, size.height), TPoint(744, 512));
  EXPECT_EQ(attached->mainArea().getSize(), TPoint(744, 512));
  // Attached to a window that exists, it fits the window; a client larger than the screen is cut.
  OneWindowFormManager::attach(*window, &root, TRect(0, 0, 2000, 300));
  EXPECT_EQ(client(), TPoint(1000, 300));
  later.destroy();
}

TEST_F(OneWindowTest, TheViewAreaIsSizedFromTheViewWithinItsBoundsAndTheAreasArePlaced) {
  struct Case {
    const char* what;
    bool pane;
    int32_t barHeight;  // 0: no top bar
    int32_t viewWidth, viewHeight;
    TRect area;          // the main view area's place
    TPoint window;       // the window's client size
  };
  // Scroll bars are 12 thick; the tool pane 208 wide.
  const Case cases[] = {
      {"a view that fits", false, 0, 400, 300, {0, 0, 400, 300}, {400, 300}},
      {"at least 100 x 75", false, 0, 50, 20, {0, 0, 100, 75}, {100, 75}},
      {"at least 200 high beside the tool pane", true, 0, 50, 20, {208, 0, 308, 200}, {308, 200}},
      {"too wide: cut, one scroll bar higher", false, 0, 1200, 300, {0, 0, 1000, 312}, {1000, 312}},
      {"too wide beside the pane", true, 0, 1200, 300, {208, 0, 1000, 312}, {1000, 312}},
      {"too high: cut, one scroll bar wider", false, 0, 400, 900, {0, 0, 412, 700}, {412, 700}},
      {"too high below the top bar", false, 40, 400, 900, {0, 40, 412, 700}, {412, 700}},
      {"both too large: cut to the available size", false, 0, 1200, 900, {0, 0, 1000, 700}, {1000, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();  // a fresh window and manager per case
    SetUp();
    Form* page = addPage(OneWindowFormManagerBase::kBrowserFormId, true);
    Form* bar = c.barHeight > 0 ? addLoose(300, c.barHeight, 154, true) : nullptr;
    if (c.pane) manager->showBrowserPane();
    auto* view = new RecordingView(c.viewWidth, c.viewHeight);
    manager->addView(view);
    manager->showView(view);
    manager->sizeMainArea(1);
    EXPECT_EQ(placeOf(&manager->mainArea()), c.area);
    EXPECT_EQ(client(), c.window);
    EXPECT_EQ(view->getSize(), TPoint(c.area.Width(), c.area.Height()));  // the view shows in all of it
    if (c.pane) {
      EXPECT_EQ(placeOf(&manager->toolPane()), TRect(0, c.area.mTop, 208, c.area.mBottom));
      // The page shown in the pane (400 high when added) takes the pane's height.
      EXPECT_EQ(page->getSize(), TPoint(208, c.area.Height()));
    }
    if (bar != nullptr) {
      EXPECT_EQ(placeOf(bar), TRect(0, 0, c.area.mRight, c.barHeight));
    }
    // A click lands in the view at its own coordinates.
    click(c.area.mLeft + 5, c.area.mTop + 7);
    ASSERT_EQ(view->clicks.size(), 1u);
    EXPECT_EQ(view->clicks[0], TPoint(5, 7));
  }
}

// The browser shown in a short window (a small panel, the pane hidden until then) takes the
// window's height, however tall its form was loaded, and so does the pane; hidden and shown
// again in a taller window it grows with it.
TEST_F(OneWindowTest, AToolPaneShownInAShortWindowTakesItsHeight) {
  Form* page = addPage(OneWindowFormManagerBase::kBrowserFormId, false);
  auto* view = new RecordingView(300, 120);
  manager->addView(view);
  manager->showView(view);
  manager->sizeMainArea(1);
  ASSERT_EQ(client(), TPoint(300, 120));
  manager->showBrowserPane();
  EXPECT_EQ(client().mY, 200);
  EXPECT_EQ(placeOf(&manager->toolPane()).Height(), 200);
  EXPECT_EQ(page->getSize(), TPoint(208, 200));
}

TEST_F(OneWindowTest, ResizingTheWindowResizesTheViewAreaWithinTheAvailableSize) {
  auto* view = new RecordingView(600, 400);
  manager->addView(view);
  manager->showView(view);
  window->setSize(VM::WKA::Size{700, 450}, true);
  EXPECT_EQ(manager->mainArea().getSize(), TPoint(700, 450));
  EXPECT_EQ(manager->rememberedSize(), TPoint(700, 450));
  EXPECT_EQ(client(), TPoint(700, 450));
  EXPECT_FALSE(manager->wasMaximised());
  // Smaller than the least the area may be: 100 x 75.
  window->setSize(VM::WKA::Size{5, 5}, true);
  EXPECT_EQ(manager->mainArea().getSize(), TPoint(100, 75));
  EXPECT_EQ(client(), TPoint(100, 75));
  // Larger than the screen allows: cut, and the window follows.
  window->setSize(VM::WKA::Size{1500, 900}, true);
  EXPECT_EQ(client(), TPoint(1000, 700));
  // Maximised: the whole client area, not cut further.
  window->impl->maximize();
  EXPECT_TRUE(manager->wasMaximised());
  EXPECT_EQ(manager->mainArea().getSize(), client());
}

TEST_F(OneWindowTest, RemovingTheCurrentViewShowsTheOneShownBeforeIt) {
  int deleted = 0;
  RecordingView* views[3];
  for (auto*& view : views) {
    view = new RecordingView(300, 200, &deleted);
    manager->addView(view);
    EXPECT_EQ(view->getSize(), manager->mainArea().getSize());
  }
  manager->showView(views[0]);
  manager->showView(views[2]);
  manager->showView(views[1]);
  EXPECT_EQ(manager->currentView(), views[1]);
  EXPECT_EQ(manager->views(), (std::vector<VM::PXG::ScrollableForm*>{views[1], views[2], views[0]}));

  // Commands go to the current view and its answer is the window's.
  int32_t command = 1234;
  EXPECT_TRUE(window->onEvent(1234, &command));
  views[1]->answer = false;
  EXPECT_FALSE(window->onEvent(1250, &command));
  EXPECT_EQ(views[1]->commands, (std::vector<int>{1234, 1250}));
  EXPECT_TRUE(views[2]->commands.empty());

  manager->removeView(views[1]);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager->currentView(), views[2]);
  EXPECT_TRUE(views[2]->active());
  // A view that is not the current one goes without a switch.
  manager->removeView(views[0]);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(manager->currentView(), views[2]);
  manager->removeView(views[2]);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(manager->currentView(), nullptr);
  EXPECT_TRUE(manager->views().empty());
  // Without a view a command is nobody's.
  EXPECT_FALSE(window->onEvent(1234, &command));
}

TEST_F(OneWindowTest, TheToolPaneShowsOnePageAndTheToolboxIdsBecomeTheTopBar) {
  Form* browser = addPage(OneWindowFormManagerBase::kBrowserFormId, true);
  addPage(OneWindowFormManagerBase::kSnapshotFormId, false);
  EXPECT_FALSE(manager->contains(browser));  // in the pane, not in the window
  EXPECT_FALSE(manager->isBrowserPaneShown());  // the pane is hidden

  manager->showBrowserPane();
  EXPECT_TRUE(manager->isToolPaneShown());
  EXPECT_TRUE(manager->isBrowserPaneShown());
  EXPECT_EQ(client(), TPoint(808, 400));
  manager->showSnapshotPane();
  EXPECT_TRUE(manager->isSnapshotPaneShown());
  EXPECT_FALSE(manager->isBrowserPaneShown());
  EXPECT_FALSE(browser->active());

  // Hiding the pane keeps both pages; the window loses the pane's width.
  manager->showToolPane(false);
  EXPECT_FALSE(manager->isSnapshotPaneShown());
  EXPECT_EQ(manager->toolPane().formCount(), 2u);
  EXPECT_EQ(client(), TPoint(300, 200));  // no view: 300 x 200
  manager->showBrowserPane();
  EXPECT_TRUE(manager->isBrowserPaneShown());

  // The toolbox's ids make the top bar; it spans the pane and the view area.
  for (uint32_t id : {1u, 127u, 154u, 158u}) {
    SCOPED_TRACE(id);
    Form* bar = addLoose(500, 30, id, true);
    EXPECT_EQ(manager->topBar(), bar);
    EXPECT_TRUE(manager->isTopBarShown());
    EXPECT_EQ(placeOf(bar), TRect(0, 0, 508, 30));
    EXPECT_EQ(placeOf(&manager->mainArea()).mTop, 30);
    manager->showTopBar(false);
    EXPECT_EQ(placeOf(&manager->mainArea()).mTop, 0);
    manager->removeForm(bar);
    EXPECT_EQ(manager->topBar(), nullptr);
  }
  // Any other id is an ordinary form below the others.
  Form* other = addLoose(50, 20, 200, true);
  EXPECT_TRUE(manager->contains(other));
  EXPECT_EQ(manager->topBar(), nullptr);
}

TEST_F(OneWindowTest, TheWindowsDestructionShutsTheRootControllerDown) {
  ASSERT_TRUE(root.CreateEnsemble());
  int deleted = 0;
  auto* view = new RecordingView(300, 200, &deleted);
  manager->addView(view);
  manager->showView(view);
  window->destroy();
  EXPECT_FALSE(manager->initialised());
  EXPECT_FALSE(root.HasEnsemble());
  EXPECT_EQ(deleted, 1);  // the views go before the ensemble they show
  EXPECT_EQ(manager->formCount(), 0u);
  EXPECT_EQ(root.GetMainWindowAreas(), nullptr);
}

TEST_F(OneWindowTest, RecalledLayoutsCloseThePaneShowTheToolboxAndFillTheCurrentRecords) {
  ASSERT_TRUE(root.CreateEnsemble());
  TEnsemble& ensemble = *root.GetEnsemble();
  ensemble.SetCurrentLayoutSet(2);
  addPage(OneWindowFormManagerBase::kBrowserFormId, true);
  addLoose(400, 30, 154, false);

  struct Case {
    const char* what;
    bool browserValid, snapshotValid;
    int32_t browserShown, snapshotShown;
    bool paneAfter;
  };
  const Case cases[] = {
      {"both hidden: the pane closes", true, true, 0, 0, false},
      {"the browser shown: the pane stays", true, true, 1, 0, true},
      {"the snapshot window shown: the pane stays", true, true, 0, 1, true},
      {"a record that is not valid says nothing", true, false, 0, 0, true},
  };
  for (int32_t n : {0, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(n);
      TEnsemble::LayoutSet& set = ensemble.GetLayoutSet(2);
      set.browser[n].mVisible = c.browserShown;
      set.browser[n].SetValid(c.browserValid);
      set.snapshot[n].mVisible = c.snapshotShown;
      set.snapshot[n].SetValid(c.snapshotValid);
      manager->showBrowserPane();
      manager->showTopBar(false);
      root.RecallWindowLayout(n, 0);
      EXPECT_EQ(manager->isToolPaneShown(), c.paneAfter);
      EXPECT_EQ(manager->isTopBarShown(), n == 0);  // layout 0 shows the toolbox
      EXPECT_EQ(client().mX, (c.paneAfter ? 208 : 0) + manager->mainArea().getSize().mX);
    }
  }

  // With stored layouts applied the valid records become the current ones; without, nothing
  // changes. The further tool-window arrays are copied like the others.
  for (int32_t restore : {0, 1}) {
    SCOPED_TRACE(restore);
    WriteSettingInt(TStr("Tool Windows Restore Window Settings"), restore);
    TEnsemble::LayoutSet& set = ensemble.GetLayoutSet(2);
    set.browser[5].Setup(0, 11, 12, 0, 0, 100, 100, 0);
    set.browser[5].SetValid(true);
    set.snapshot[5].Setup(0, 21, 22, 0, 0, 100, 100, 0);
    set.snapshot[5].SetValid(false);
    set.ctrlBox[5].Setup(1, 31, 32, 0, 0, 0, 0);
    set.ctrlBox[5].SetValid(true);
    set.modPrpWnd[5].Setup(1, 41, 42, 0, 0, 0, 0);
    set.modPrpWnd[5].SetValid(true);
    set.playerBox[5].Setup(1, 51, 52, 0, 0, 0, 0);
    set.playerBox[5].SetValid(false);
    ensemble.CurrentBrowser().Setup(0, 1, 1, 0, 0, 10, 10, 0);
    ensemble.CurrentSnapshotWindow().Setup(0, 1, 1, 0, 0, 10, 10, 0);
    ensemble.CurrentCtrlBox().Setup(0, 1, 1, 0, 0, 0, 0);
    ensemble.CurrentModPrpWnd().Setup(0, 1, 1, 0, 0, 0, 0);
    ensemble.CurrentPlayerBox().Setup(0, 1, 1, 0, 0, 0, 0);
    root.ApplyToolWindowLayout(5);
    const bool on = restore != 0;
    EXPECT_EQ(ensemble.CurrentBrowser().GetPos().mX, on ? 11 : 1);
    EXPECT_EQ(ensemble.CurrentSnapshotWindow().GetPos().mX, 1);  // not valid: not applied
    EXPECT_EQ(ensemble.CurrentCtrlBox().GetPos().mX, on ? 31 : 1);
    EXPECT_EQ(ensemble.CurrentModPrpWnd().GetPos().mX, on ? 41 : 1);
    EXPECT_EQ(ensemble.CurrentModPrpWnd().GetVisible(), on ? 1 : 0);
    EXPECT_EQ(ensemble.CurrentPlayerBox().GetPos().mX, 1);
  }
  // The structure views of a root instrument store and recall the layout; other roots have none.
  struct Views : IStructureViewHooks {
    void StoreViewLayout(TSModul* root, int32_t layout) override { calls.push_back({'s', layout, 0}); }
    void RecallViewLayout(TSModul* root, int32_t layout, int32_t flag) override {
      calls.push_back({'r', layout, flag});
    }
    struct Call {
      char what;
      int32_t layout, flag;
      bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
  } views;
  SetStructureViewHooks(&views);
  TSModul* top = ensemble.GetRootModule();
  const int32_t type = top->mType;
  top->mType = kTypeMacro;
  root.RecallWindowLayout(4, 1);
  root.StoreStructureViewLayout(4);
  EXPECT_TRUE(views.calls.empty());
  top->mType = kTypeInstrument;
  root.RecallWindowLayout(4, 1);
  root.StoreStructureViewLayout(6);
  // Numbers outside the nine layouts do nothing.
  root.RecallWindowLayout(9, 0);
  root.RecallWindowLayout(-1, 0);
  root.StoreStructureViewLayout(-1);
  top->mType = type;
  SetStructureViewHooks(nullptr);
  EXPECT_EQ(views.calls, (std::vector<Views::Call>{{'r', 4, 1}, {'s', 6, 0}}));
}

// ---- the scrollable view window in the view area

class AreaView : public WindowView {
 public:
  AreaView(int* deleted) : WindowView(nullptr), deleted(deleted) {}
  ~AreaView() override { ++*deleted; }
  bool OnRightButtonDown(const VM::PXG::MouseEventRecord&) override { return true; }
  int* deleted;
};

TEST_F(OneWindowTest, AViewWindowJoinsTheViewAreaThroughTheRootController) {
  SetRootController(&root);
  int deleted = 0;
  auto* view = new AreaView(&deleted);
  view->BeginUpdate();
  EXPECT_TRUE(manager->mainArea().contains(view));
  EXPECT_EQ(view->getSize(), manager->mainArea().getSize());
  view->AddToMainWindow();
  view->EndUpdate();
  EXPECT_EQ(manager->currentView(), view);
  ASSERT_EQ(manager->views().size(), 1u);
  // A restored placement with its size sizes the area from the view's visible size.
  TWndProperty record;
  record.SetRect(TRect(0, 0, 300, 200));
  record.SetValid(true);
  view->RestorePlacement(record, true);
  EXPECT_EQ(manager->mainArea().getSize(), TPoint(300, 200));
  view->RemoveFromMainWindow();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager->currentView(), nullptr);
  SetRootController(nullptr);
}

}  // namespace
}  // namespace app
