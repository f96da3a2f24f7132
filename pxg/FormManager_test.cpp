// Form containers and the form manager: placing forms, routing input by form with the capture,
// the keyboard grab and the overlay, forgetting forms that leave, and painting what changed.
#include "pxg/FormManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "wka/Application.h"
#include "wka/GraphicsContext.h"
#include "wka/Module.h"
#include "wka/Window.h"

namespace VM::PXG {
namespace {

struct Heard {
  int id;
  int32_t x, y;
  bool operator==(const Heard&) const = default;
};

// A form that records what reaches it and answers as told.
class RecordingForm : public Form {
 public:
  RecordingForm(const char* name, std::vector<std::pair<std::string, Heard>>* log, int32_t w, int32_t h)
      : mName(name), mLog(log) {
    setSize({w, h});
  }
  bool onEvent(int id, void* data) override {
    const auto* r = static_cast<const MouseEventRecord*>(data);
    const bool mouse = id >= 1000 && id <= 1099 && r != nullptr;
    mLog->push_back({mName, {id, mouse ? r->x : 0, mouse ? r->y : 0}});
    if (onHeard) onHeard(id);
    return handles;
  }
  bool handles = false;
  std::function<void(int)> onHeard;

 private:
  std::string mName;
  std::vector<std::pair<std::string, Heard>>* mLog;
};

// A control that records events and its focus-lost hook.
class Grabber : public Control {
 public:
  bool onEvent(int id, void*) override {
    events.push_back(id);
    return handles;
  }
  void onFocusChanged() override { ++hooks; }
  std::vector<int> events;
  bool handles = false;
  int hooks = 0;
};

// A control painting itself white.
class Painter : public Control {
 public:
  void draw(WKA::Picture& picture) override { picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), 0xFFFFFFFFu); }
};

class FormManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    manager = std::make_unique<FormManager>();
    a = new RecordingForm("A", &log, 100, 50);
    b = new RecordingForm("B", &log, 100, 40);
    manager->setOwnsForms(true);
    manager->addFormBelow(a, true);
    manager->addFormBelow(b, true);
    log.clear();
  }
  void TearDown() override {
    manager.reset();
    QB::ExitRegions();
  }
  bool mouse(int id, int32_t x, int32_t y, int action = 1) {
    MouseEventRecord r{x, y, 0, 1, action};
    const MouseEventRecord before = r;
    const bool handled = manager->onEvent(id, &r);
    EXPECT_EQ(r.x, before.x);  // the caller's record comes back unchanged
    EXPECT_EQ(r.y, before.y);
    return handled;
  }
  std::vector<std::pair<std::string, Heard>> log;
  std::unique_ptr<FormManager> manager;
  RecordingForm* a = nullptr;
  RecordingForm* b = nullptr;
};

using Log = std::vector<std::pair<std::string, Heard>>;

TEST_F(FormManagerTest, FormsStackBelowEachOtherAndHiddenFormsLeaveTheContent) {
  EXPECT_EQ(manager->entryOf(a)->rect, TRect(0, 0, 100, 50));
  EXPECT_EQ(manager->entryOf(b)->rect, TRect(0, 50, 100, 90));
  EXPECT_EQ(manager->getContentSize(), TPoint(100, 90));
  EXPECT_EQ(manager->picture().width(), 100);
  EXPECT_EQ(manager->picture().height(), 90);
  manager->showForm(a, false);
  EXPECT_EQ(manager->entryOf(b)->rect, TRect(0, 0, 100, 40));
  EXPECT_EQ(manager->getContentSize(), TPoint(100, 40));
  log.clear();
  mouse(kEventMouseButton, 10, 10);
  EXPECT_EQ(log, (Log{{"B", {kEventMouseButton, 10, 10}}}));  // the hidden form hears nothing
  FormManager empty;
  EXPECT_EQ(empty.getContentSize(), TPoint(0, 0));
  empty.layoutChanged(nullptr);
  EXPECT_EQ(empty.picture().width(), 0);
}

TEST_F(FormManagerTest, ASixtyFifthFormIsRefusedAndTheCountStays) {
  manager->removeAllForms();
  FormManager full;
  std::vector<std::unique_ptr<RecordingForm>> forms;
  for (int i = 0; i < 65; ++i) forms.push_back(std::make_unique<RecordingForm>("F", &log, 1, 1));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(full.addForm(forms[static_cast<size_t>(i)].get(), {0, i, 1, i + 1}, true), static_cast<size_t>(i + 1));
  EXPECT_EQ(full.addForm(forms[64].get(), {0, 64, 1, 65}, true), 64u);
  EXPECT_EQ(forms[64]->container(), nullptr);
  full.removeAllForms();
  EXPECT_EQ(full.formCount(), 0u);
}

TEST_F(FormManagerTest, RoutingByFormCaptureGrabAndOverlay) {
  // A move from A into B: A hears it leave, B enter, each in its own coordinates, then B the move.
  mouse(kEventMouseMove, 5, 5);
  log.clear();
  mouse(kEventMouseMove, 7, 60);
  EXPECT_EQ(log, (Log{{"A", {kEventMouseLeft, 7, 60}}, {"B", {kEventMouseEntered, 7, 10}}, {"B", {kEventMouseMove, 7, 10}}}));
  EXPECT_EQ(manager->hoverForm(), b);

  // The capture: only the capturing form, even outside it, in its coordinates.
  EXPECT_TRUE(manager->captureMouse(a));
  EXPECT_FALSE(manager->captureMouse(a));
  log.clear();
  mouse(kEventMouseButton, 30, 80);
  EXPECT_EQ(log, (Log{{"A", {kEventMouseButton, 30, 80}}}));
  log.clear();
  EXPECT_TRUE(manager->onEvent(1000007, nullptr));  // the window lost the capture
  EXPECT_EQ(log, (Log{{"A", {kEventCaptureLost, 0, 0}}, {"B", {kEventCaptureLost, 0, 0}}}));
  EXPECT_EQ(manager->captureForm(), nullptr);

  // The grab: unhandled keys go on to the forms; a release keeps it, an unhandled press ends it.
  Grabber grab;
  manager->setKeyboardGrab(&grab, true);
  log.clear();
  EXPECT_FALSE(manager->onEvent(1100, nullptr));
  EXPECT_EQ(grab.events, (std::vector<int>{1100}));
  EXPECT_EQ(log.size(), 2u);
  mouse(kEventMouseButton, 10, 10, 2);
  EXPECT_EQ(manager->grabControl(), &grab);
  grab.handles = true;
  log.clear();
  EXPECT_TRUE(manager->onEvent(1101, nullptr));
  EXPECT_TRUE(log.empty());  // taken by the grab
  mouse(kEventMouseButton, 10, 10, 1);
  EXPECT_EQ(manager->grabControl(), nullptr);
  EXPECT_EQ(grab.events.back(), kEventFocusLost);
  EXPECT_EQ(grab.hooks, 1);
  manager->setKeyboardGrab(&grab, true);
  EXPECT_TRUE(manager->onEvent(1000008, nullptr));  // the window lost the keyboard focus
  EXPECT_EQ(manager->grabControl(), nullptr);
  EXPECT_EQ(grab.hooks, 2);

  // The overlay takes clicks first; one it handles never reaches the forms below.
  auto* popup = new Grabber();
  popup->setId(77);
  popup->setRect({0, 0, 20, 20});
  popup->setEnabled(true);
  popup->setShown(true);
  popup->handles = true;
  manager->openOverlay(popup);
  log.clear();
  EXPECT_TRUE(mouse(kEventMouseButton, 5, 5));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(popup->events.front(), kEventMouseButton);
  mouse(kEventMouseButton, 50, 45);  // outside the popup: the form below
  EXPECT_EQ(log, (Log{{"A", {kEventMouseButton, 50, 45}}}));
  EXPECT_TRUE(manager->closeOverlay());
  EXPECT_FALSE(manager->overlay().active());
  EXPECT_EQ(manager->overlay().getControl(77), nullptr);
  delete popup;  // the overlay gives its control back to whoever opened it
}

TEST_F(FormManagerTest, FormsThatLeaveAreForgottenEvenFromInsideTheirOwnEvents) {
  Grabber focus;
  focus.setCanTakeFocus(true);
  focus.attach(a);
  mouse(kEventMouseMove, 5, 5);
  manager->captureMouse(a);
  manager->setCursor(a, 0);
  manager->requestFocus(&focus, a, true);
  manager->setKeyboardGrab(&focus, true);
  EXPECT_EQ(manager->focusControl(), &focus);
  manager->removeForm(a);  // owned: deleted
  a = nullptr;
  focus.detach();
  EXPECT_EQ(manager->hoverForm(), nullptr);
  EXPECT_EQ(manager->captureForm(), nullptr);
  EXPECT_EQ(manager->cursorForm(), nullptr);
  EXPECT_EQ(manager->focusControl(), nullptr);
  EXPECT_EQ(manager->focusForm(), nullptr);
  EXPECT_EQ(manager->grabControl(), nullptr);
  EXPECT_EQ(manager->formCount(), 1u);
  EXPECT_FALSE(mouse(kEventMouseMove, 5, 5));  // nothing freed is touched (run under ASan)

  // A form deleted while held leaves no entry; one removed or deleted by its own handler leaves
  // the walk safe.
  auto* c = new RecordingForm("C", &log, 10, 10);
  manager->addFormBelow(c, true);
  delete c;
  EXPECT_EQ(manager->formCount(), 1u);
  auto* d = new RecordingForm("D", &log, 10, 10);
  manager->addFormBelow(d, true);
  b->onHeard = [&](int id) {
    if (id == 1200) delete d;
  };
  log.clear();
  manager->onEvent(1200, nullptr);
  EXPECT_EQ(log.size(), 1u);  // D went before its turn
  EXPECT_EQ(manager->formCount(), 1u);
  manager->setOwnsForms(false);  // the handler's own form still runs after the removal
  b->onHeard = [&](int id) {
    if (id == kEventMouseButton) manager->removeForm(b);
  };
  mouse(kEventMouseButton, 5, 5);
  delete b;
  b = nullptr;
  EXPECT_EQ(manager->formCount(), 0u);
  EXPECT_EQ(manager->hoverForm(), nullptr);
}

struct GrabModule : WKA::AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

// The application hears whether any window's control holds the keyboard, however the grab ends.
TEST_F(FormManagerTest, TheApplicationKnowsWhileAControlOfAnyWindowHoldsTheKeyboard) {
  GrabModule module;
  auto* app = new WKA::Application;
  ASSERT_TRUE(module.installApplication(app));
  ASSERT_EQ(WKA::Application::getInstance(), app);
  FormManager other;
  auto* form = new RecordingForm("C", &log, 10, 10);
  other.setOwnsForms(true);
  other.addFormBelow(form, true);
  Grabber one, two;
  const std::vector<std::pair<const char*, std::function<void()>>> endings = {
      {"given back", [&] { manager->setKeyboardGrab(&one, false); }},
      {"click elsewhere", [&] { mouse(kEventMouseButton, 10, 10, 1); }},
      {"window lost the focus", [&] { manager->onEvent(1000008, nullptr); }},
      {"focus cleared", [&] { manager->requestFocus(&one, a, false); }},
      {"its form removed", [&] { one.attach(a); manager->removeForm(a); a = nullptr; one.detach(); }},
  };
  for (const auto& [name, end] : endings) {
    manager->setKeyboardGrab(&one, true);
    EXPECT_TRUE(app->keyboardGrabbed) << name;
    other.setKeyboardGrab(&two, true);
    manager->setKeyboardGrab(&two, false);  // not this manager's grab control: nothing changes
    end();
    EXPECT_EQ(manager->grabControl(), nullptr) << name;
    EXPECT_TRUE(app->keyboardGrabbed) << name << ": the other window still holds it";
    other.endKeyboardGrab();
    EXPECT_FALSE(app->keyboardGrabbed) << name;
  }
  // A manager that goes while its control holds the keyboard gives it back.
  auto gone = std::make_unique<FormManager>();
  gone->setKeyboardGrab(&two, true);
  gone->setKeyboardGrab(&one, true);  // a second control of the same window
  EXPECT_TRUE(app->keyboardGrabbed);
  gone.reset();
  EXPECT_FALSE(app->keyboardGrabbed);
  module.destroyApplication();
}

TEST_F(FormManagerTest, PaintingAllOrWhatChangedAndNotDuringALayout) {
  a->setBackgroundFillMode(Background::kColour);
  a->setBackgroundColour(0xFF00FF00u);
  b->setBackgroundColour(0xFFFF0000u);
  a->open();
  b->open();
  WKA::Picture& picture = manager->picture();
  ASSERT_TRUE(manager->paint(picture, false));
  EXPECT_EQ(picture.pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(picture.pixel(5, 60), 0xFFFF0000u);
  // Only what changed: a rectangle of B painted over with another colour shows; A stays.
  picture.fill(0xFF000000u);
  b->setBackgroundColour(0xFF0000FFu);
  QB::Region none;
  a->takeUpdateRegion(none, 0);
  b->takeUpdateRegion(none, 0);
  b->invalidateRect({0, 0, 10, 10});
  ASSERT_TRUE(manager->paint(picture, true));
  EXPECT_EQ(picture.pixel(5, 55), 0xFF0000FFu);
  EXPECT_EQ(picture.pixel(15, 65), 0xFF000000u);
  EXPECT_EQ(picture.pixel(5, 5), 0xFF000000u);
  EXPECT_EQ(picture.origin(), TPoint(0, 0));
  EXPECT_FALSE(picture.clipOn());
  // A full paint repaints everything whatever the update regions.
  ASSERT_TRUE(manager->paint(picture, false));
  EXPECT_EQ(picture.pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(picture.pixel(15, 65), 0xFF0000FFu);

  // The overlay is painted again wherever a form below it repaints; a timer tick paints.
  auto* popup = new Painter();
  popup->setId(5);
  popup->setRect({0, 0, 20, 20});
  popup->setShown(true);
  manager->openOverlay(popup);
  a->takeUpdateRegion(none, 0);
  b->takeUpdateRegion(none, 0);
  QB::Region overlayRegion;
  manager->overlay().takeUpdateRegion(overlayRegion, 0);
  picture.fill(0xFF000000u);
  a->invalidateRect({0, 0, 10, 10});
  EXPECT_TRUE(manager->onEvent(kEventTimerTick, nullptr));
  EXPECT_EQ(picture.pixel(5, 5), 0xFFFFFFFFu);    // the popup over the repainted A
  EXPECT_EQ(picture.pixel(15, 15), 0xFF000000u);  // neither changed there
  manager->closeOverlay();
  delete popup;
  // Removing every form closes each one.
  manager->setOwnsForms(false);
  ASSERT_TRUE(a->isOpen());
  manager->removeAllForms();
  EXPECT_EQ(manager->formCount(), 0u);
  EXPECT_FALSE(a->isOpen());
  EXPECT_EQ(a->container(), nullptr);
  delete a;
  delete b;
  a = b = nullptr;
}

}  // namespace
}  // namespace VM::PXG

namespace VM::PXG {
namespace {

// A headless window showing a manager.
class Shown : public ManagerContainer {
 public:
  Shown() : ManagerContainer(nullptr, nullptr, true) {}
  WKA::WindowBase* getWindow() override { return &window; }
  WKA::StandaloneWindow window;
};

class FormManagerWindowTest : public FormManagerTest {
 protected:
  void SetUp() override {
    previousBackend = platform::setWindowBackend(&backend);
    previousSource = platform::setEventSource(&source);
    FormManagerTest::SetUp();
    WKA::WindowParams p;
    p.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kPosition | WKA::WindowParams::kClientSize;
    p.right = 50;
    p.bottom = 50;
    ASSERT_TRUE(shown.window.create(p));
    manager->setOwnerWindow(&shown);
  }
  void TearDown() override {
    FormManagerTest::TearDown();
    shown.window.destroy();
    platform::setWindowBackend(previousBackend);
    platform::setEventSource(previousSource);
  }
  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;
  platform::WindowBackend* previousBackend = nullptr;
  platform::EventSource* previousSource = nullptr;
  Shown shown;
};

TEST_F(FormManagerWindowTest, TheClientAreaFollowsTheContentAndTheCaptureIsTheWindows) {
  manager->layoutChanged(nullptr);
  WKA::Size client;
  shown.window.getSize(client, true);
  EXPECT_EQ(client.width, 100);
  EXPECT_EQ(client.height, 90);
  EXPECT_TRUE(manager->fitWindow());
  manager->showForm(b, false);
  shown.window.getSize(client, true);
  EXPECT_EQ(client.height, 50);
  manager->captureMouse(a);
  EXPECT_EQ(backend.captured(), shown.window.getWindowHandle());
  manager->removeForm(a);
  a = nullptr;
  EXPECT_EQ(backend.captured(), 0u);  // removing the capture form released the window's capture
  TPoint p(3, 4);
  EXPECT_TRUE(manager->pointToWindow(b, p));
  EXPECT_EQ(p, TPoint(3, 54));  // hidden forms keep their place
  manager->showForm(b, true);
  p = TPoint(3, 4);
  EXPECT_TRUE(manager->pointToWindow(b, p));
  EXPECT_EQ(p, TPoint(3, 4));
  shown.window.getSize(client, true);
  EXPECT_EQ(client.height, 40);
  // No content: a 0 x 0 picture and the backend's smallest client area.
  manager->showForm(b, false);
  EXPECT_EQ(manager->picture().width(), 0);
  EXPECT_EQ(manager->picture().height(), 0);
  shown.window.getSize(client, true);
  EXPECT_LE(client.width, 1);
  EXPECT_LE(client.height, 1);
}

}  // namespace
}  // namespace VM::PXG

namespace VM::PXG {
namespace {

// What shows a manager in a test: a plain window of the headless backend.
class WindowHolder : public ManagerContainer {
 public:
  WindowHolder() : ManagerContainer(nullptr, nullptr, true) { mManager->setOwnerWindow(this); }
  ~WindowHolder() override { mManager->setOwnerWindow(nullptr); }
  WKA::WindowBase* getWindow() override { return &window; }
  WKA::StandaloneWindow window;
};

// A control's cursor reaches the window: a standard cursor's id as that standard cursor, any
// other id as the cursor resource of the id (none here).
TEST(FormManagerCursors, StandardCursorIdsShowTheStandardCursors) {
  platform::HeadlessWindowBackend backend;
  platform::WindowBackend* previous = platform::setWindowBackend(&backend);
  ASSERT_TRUE(QB::InitRegions());
  {
    WindowHolder holder;
    WKA::WindowParams params;
    params.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kPosition;
    params.right = params.bottom = 32;
    ASSERT_TRUE(holder.window.create(params));
    auto* form = new Form();
    form->setSize({32, 32});
    holder.formManager()->setOwnsForms(true);
    holder.formManager()->addFormBelow(form, true);
    Control control;
    control.attach(form);
    for (int id : {32649, 32644, 32512}) {
      control.setCursor(id);
      EXPECT_EQ(backend.shownCursor(), WKA::LoadStandardCursor(id)) << id;
      EXPECT_NE(backend.shownCursor(), nullptr) << id;
    }
    control.setCursor(1000);
    EXPECT_EQ(backend.shownCursor(), nullptr);
    control.detach();
  }
  QB::ExitRegions();
  platform::setWindowBackend(previous);
}

// A listener that logs what it hears into a log that outlives it.
class LoggingListener : public ControlListener {
 public:
  explicit LoggingListener(std::vector<int>* log) : mLog(log) {}
  bool onControlEvent(uint32_t, int eventId, void*) override {
    mLog->push_back(eventId);
    return false;
  }

 private:
  std::vector<int>* mLog;
};

// Listeners leave the controls they hear when they go, whichever goes first, and a manager being
// destroyed reports no focus loss to the dialog it belongs to, whatever order that dialog ends in.
TEST_F(FormManagerTest, NoControlReportsToAListenerBeingDestroyed) {
  std::vector<int> heard;
  Grabber control;
  control.setCanTakeFocus(true);
  {
    LoggingListener gone(&heard);
    LoggingListener copy(gone);  // a copy hears nothing of its own
    control.addListener(&gone);
    control.addListener(&gone);
    EXPECT_EQ(control.listeners().size(), 2u);
  }
  EXPECT_TRUE(control.listeners().empty());
  control.setFocused(false);
  EXPECT_TRUE(heard.empty());
  {
    // The control going first: the listener's end touches nothing freed (run under ASan).
    LoggingListener stays(&heard);
    auto brief = std::make_unique<Grabber>();
    brief->addListener(&stays);
    brief->removeListener(&stays);
    brief->addListener(&stays);
    brief.reset();
  }

  // A focused control of a manager that is destroyed with its owner.
  auto* listener = new LoggingListener(&heard);
  auto* focus = new Grabber;
  focus->setCanTakeFocus(true);
  a->addControl(focus);  // the form deletes it
  focus->addListener(listener);
  manager->requestFocus(focus, a, true);
  heard.clear();
  manager.reset();
  EXPECT_TRUE(heard.empty()) << "the focus loss reached the ending owner";
  delete listener;
}

}  // namespace
}  // namespace VM::PXG
