// Form windows and dialogs on the headless backend, driven through the framework's messages: their
// sizes before and after a layout change, the repaint timer's life, what one tick paints, input
// reaching a switch in a modal dialog through its content child, and input that meets forms or
// windows that went.
#include "pxg/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "platform/WindowMessages.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/SubFormControl.h"
#include "pxg/Switch.h"
#include "qb/Region.h"

namespace VM::PXG {
namespace {

// A form that keeps the ids of the events it hears.
class CountingForm : public Form {
 public:
  CountingForm(int32_t w, int32_t h) { setSize({w, h}); }
  bool onEvent(int id, void* data) override {
    // The id is noted before the form handles the event, so it counts whatever Form::onEvent
    // returns.
    heard.push_back(id);
    return Form::onEvent(id, data);
  }
  int count(int id) const { return static_cast<int>(std::count(heard.begin(), heard.end(), id)); }
  std::vector<int> heard;
};

// Keeps the mouse action and the value of each switch report, in order of arrival, so a test can
// compare whole sequences. The data is cast unchecked, so attach this listener to switches only.
struct Reports : ControlListener {
  bool onControlEvent(uint32_t, int, void* data) override {
    const auto* r = static_cast<const SwitchReport*>(data);
    const auto* mouse = static_cast<const MouseEventRecord*>(r->eventRecord);
    // A report without a mouse event behind it is kept as action 0, which keeps both lists the
    // same length.
    actions.push_back(mouse != nullptr ? mouse->action : 0);
    values.push_back(r->value);
    // Called last, after both lists are filled, because the hook may remove or even delete the
    // form that is reporting; r must not be read after it.
    if (then) then();
    return true;
  }
  std::vector<int32_t> actions;
  std::vector<uint32_t> values;
  std::function<void()> then;
};

// The gallery's switch in mode 1 with pressed frames, and a point inside it.
constexpr uint32_t kHoldSwitch = 21;
// The point lies within kHoldRect: 80 <= 110 < 140 and 110 <= 120 < 130.
constexpr int kHoldX = 110, kHoldY = 120;
const TRect kHoldRect(80, 110, 140, 130);

// Runs each test on a headless window backend and event source of its own, with the control types
// registered and the resource provider open. Messages are queued with post and handled only when
// drain, tick or a modal dialog's loop takes them.
class FormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous backend and source are kept so TearDown can put them back; the ones installed
    // here are members and die with the fixture.
    previousBackend = platform::setWindowBackend(&backend);
    previousSource = platform::setEventSource(&source);
    ASSERT_TRUE(QB::InitRegions());
    // The control types are registered before any test calls gallery(), since loading a form has
    // to create its controls by type.
    GenericControl::registerClass();
    LabelControl::registerClass();
    LevelMonitorControl::registerClass();
    SwitchControl::registerClass();
    SubFormControl::registerClass();
    ASSERT_TRUE(provider.open(1, 1));
  }
  void TearDown() override {
    // Undoes SetUp: resources, control types and regions go first, the platform hooks last.
    provider.close();
    ClearControlTypes();
    QB::ExitRegions();
    platform::setWindowBackend(previousBackend);
    platform::setEventSource(previousSource);
  }
  // The gallery form, loaded.
  Form* gallery() {
    // The caller gets an unowned form: either a manager with setOwnsForms(true) takes it over or
    // the test deletes it. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    auto* form = new Form();
    form->setResourceProvider(&provider);
    EXPECT_TRUE(form->load(900));
    return form;
  }
  // Dispatches the queued window messages (a timer message ends it undelivered).
  void drain() {
    platform::SystemMessage m;
    while (source.getMessage(m) && m.kind == platform::SystemMessage::kWindow) WKA::DispatchWindowMessage(m);
  }
  // One timer tick without waiting for a clock: the timers are run by a direct call, then the
  // window messages they queued are dispatched.
  void tick() {
    platform::guiTimers().tickTimers();
    drain();
  }
  // Only queues the message. The button field is set to 1 for key messages as well.
  void post(WKA::WindowHandle window, int code, int x = 0, int y = 0, int action = 0, int key = 0) {
    platform::SystemMessage m;
    m.input.virtualKey = key;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window;
    m.code = code;
    m.input.x = x;
    m.input.y = y;
    m.input.button = 1;
    m.input.action = action;
    source.post(m);
  }
  void postEscape(WKA::WindowHandle window) {
    post(window, WKA::kMsgKeyDown, 0, 0, 0, platform::kVirtualKeyEscape);
  }
  // The true asks for the client area instead of the whole window with its frame.
  static WKA::Size clientOf(const WKA::WindowBase& window) {
    WKA::Size s;
    window.getSize(s, true);
    return s;
  }

  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;
  platform::WindowBackend* previousBackend = nullptr;
  platform::EventSource* previousSource = nullptr;
  ResourceProvider provider;
};

TEST_F(FormWindowTest, WindowsAndDialogsTakeTheContentSizeUnlessGivenOneUntilTheLayoutChanges) {
  // One row describes a window or dialog and the sizes expected before and after a layout change.
  // An empty given means the record carries no size, and a zero content means no form is added.
  struct Case {
    const char* what;
    bool dialog;
    std::optional<WKA::Size> given;
    WKA::Size content;
    WKA::Size before;         // the window's (the dialog's) client area after creation
    WKA::Size contentBefore;  // a dialog's content child
    WKA::Size after;          // after layoutChanged: the window, or the dialog's content child
  };
  // A given size holds only until layoutChanged: the 200 by 50 window becomes 100 by 90. In the
  // larger dialog the content child first covers all 300 by 200, then goes to 100 by 90. Without
  // content the client area is expected to be 1 by 1, not 0 by 0.
  const Case cases[] = {
      {"window without a size", false, std::nullopt, {100, 90}, {100, 90}, {}, {100, 90}},
      {"window with a size", false, WKA::Size{200, 50}, {100, 90}, {200, 50}, {}, {100, 90}},
      {"borderless window without content", false, std::nullopt, {0, 0}, {1, 1}, {}, {1, 1}},
      {"dialog without a size", true, std::nullopt, {100, 90}, {100, 90}, {100, 90}, {100, 90}},
      {"dialog larger than its content", true, WKA::Size{300, 200}, {100, 90}, {300, 200}, {300, 200}, {100, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WKA::WindowParams params;
    if (c.given) {
      // Flagged as a client size so the numbers can be compared directly with what clientOf
      // returns.
      params.flags |= WKA::WindowParams::kSize | WKA::WindowParams::kClientSize;
      params.right = c.given->width;
      params.bottom = c.given->height;
    }
    auto fill = [&](FormManager& manager) {
      // The manager owns the forms, so the form created here is deleted along with it at the end
      // of each case.
      manager.setOwnsForms(true);
      if (c.content.width > 0) manager.addFormBelow(new CountingForm(c.content.width, c.content.height), true);
    };
    auto expect = [](WKA::Size got, WKA::Size want) {
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
    };
    if (!c.dialog && c.content.width == 0) {
      Window<WKA::PopupWindow> window;
      fill(*window.formManager());
      params.options = 0x80;  // no frame: the window is its client area
      ASSERT_TRUE(window.create(params));
      // With no form the picture has no width, yet the window must still exist with a client area
      // of one pixel.
      EXPECT_EQ(window.formManager()->picture().width(), 0);
      expect(clientOf(window), c.before);
      window.formManager()->layoutChanged(nullptr);
      expect(clientOf(window), c.after);
    } else if (!c.dialog) {
      Window<WKA::StandaloneWindow> window;
      fill(*window.formManager());
      ASSERT_TRUE(window.create(params));
      expect(clientOf(window), c.before);
      window.formManager()->layoutChanged(nullptr);
      expect(clientOf(window), c.after);
    } else {
      Dialog dialog;
      fill(*dialog.formManager());
      ASSERT_TRUE(dialog.open(params, WKA::kDialogModeless));
      // Messages queued by the opening are handled before anything is measured.
      drain();
      expect(clientOf(dialog), c.before);
      expect(clientOf(dialog.content()), c.contentBefore);
      dialog.formManager()->layoutChanged(nullptr);
      expect(clientOf(dialog.content()), c.after);
      // The dialog keeps its size because the manager's owner window is the content child, and the
      // layout change resizes only that.
      expect(clientOf(dialog), c.before);
    }
  }
}

TEST_F(FormWindowTest, TheRepaintTimerRunsFromCreationToDestructionAndPaintsNeverReachTheForms) {
  Window<WKA::StandaloneWindow> window;
  // The pointer stays valid for the whole test: destroying the system window does not delete the
  // manager or the forms it owns.
  auto* form = new CountingForm(40, 30);
  window.formManager()->setOwnsForms(true);
  window.formManager()->addFormBelow(form, true);
  // No timer runs before creation; Window starts it on kEventCreated.
  EXPECT_EQ(window.timer(), nullptr);
  WKA::WindowParams params;
  ASSERT_TRUE(window.create(params));
  window.show(true);
  ASSERT_NE(window.timer(), nullptr);
  EXPECT_EQ(window.timer()->interval, platform::kTimerPeriodMs);
  EXPECT_EQ(window.timer()->priority, kRepaintTimerPriority);
  // Delivers the paint that showing the window queued. The present count rises here although no
  // tick has run yet, since creation already painted the picture to copy.
  drain();
  EXPECT_GT(backend.presentCount(window.getWindowHandle()), 0);
  tick();
  // Exactly one tick event, and no paint event: Window::onEvent answers kEventPaint itself and
  // returns before it would pass the event to the manager.
  EXPECT_EQ(form->count(kEventTimerTick), 1);
  EXPECT_EQ(form->count(WKA::kEventPaint), 0);  // the paint copied the picture only
  // Destruction raises kEventDestroyed, which stops the timer and clears the pointer. The tick
  // that follows must leave the form's count at 1.
  window.destroy();
  EXPECT_EQ(window.timer(), nullptr);
  tick();
  EXPECT_EQ(form->count(kEventTimerTick), 1);
  // Created again, it ticks again.
  ASSERT_TRUE(window.create(params));
  tick();
  // From 1 to 2: the second creation started a timer, and just one, since a second timer would
  // have made it 3.
  EXPECT_EQ(form->count(kEventTimerTick), 2);
}

TEST_F(FormWindowTest, ReplacingTheManagerDeletesTheOldOneOnlyWhenOwned) {
  // Sets the caller's flag when it is destroyed. The flag must outlive the manager, so both flags
  // are declared outside the window's scope.
  struct Watched : FormManager {
    explicit Watched(bool* gone) : gone(gone) {}
    ~Watched() override { *gone = true; }
    bool* gone;
  };
  for (bool owned : {true, false}) {
    bool firstGone = false, secondGone = false;
    auto* first = new Watched(&firstGone);
    {
      // The inner scope ends the window, so the second manager, always passed as owned, can be
      // checked for deletion afterwards.
      Window<WKA::StandaloneWindow> window(nullptr, first, owned);
      window.setFormManager(new Watched(&secondGone), true);
      // With owned true the first manager is gone as soon as it is replaced; with false it is
      // still alive and is deleted by hand after the scope.
      EXPECT_EQ(firstGone, owned);
      EXPECT_EQ(window.formManager()->getOwner(), &window);
    }
    EXPECT_TRUE(secondGone);
    if (!owned) delete first;
  }
}

TEST_F(FormWindowTest, OneTickPaintsOnlyWhatChanged) {
  Window<WKA::StandaloneWindow> window;
  window.formManager()->setOwnsForms(true);
  Form* form = gallery();
  window.formManager()->addFormBelow(form, true);
  WKA::WindowParams params;
  ASSERT_TRUE(window.create(params));
  window.show(true);
  drain();
  tick();  // what the forms marked before the window existed
  const WKA::WindowHandle handle = window.getWindowHandle();
  // Taken after the first tick, so later presents can be counted from a settled state.
  const int presents = backend.presentCount(handle);
  const WKA::Picture* surface = backend.surface(handle);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->width(), 320);
  // A copy of all 320 * 200 = 64000 pixels, needed because surface points at the live pixels that
  // the next tick changes.
  const std::vector<uint32_t> before(surface->pixels(), surface->pixels() + 320 * 200);
  tick();
  EXPECT_EQ(backend.presentCount(handle), presents);  // nothing changed, nothing shown

  auto* hold = dynamic_cast<SwitchControl*>(form->getControl(kHoldSwitch));
  ASSERT_NE(hold, nullptr);
  // Setting the state only marks the switch for repainting, so the present count may not move
  // until the tick.
  hold->setState(1);
  EXPECT_EQ(backend.presentCount(handle), presents);  // painted on the tick, not at once
  tick();
  EXPECT_EQ(backend.presentCount(handle), presents + 1);
  int changed = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Right and bottom are exclusive, so the switch covers 60 by 20 pixels: x 80 to 139 and y
      // 110 to 129.
      const bool inside = x >= kHoldRect.mLeft && x < kHoldRect.mRight && y >= kHoldRect.mTop && y < kHoldRect.mBottom;
      const bool differs = surface->pixels()[y * 320 + x] != before[static_cast<size_t>(y) * 320 + x];
      if (!inside) {
        // ASSERT ends the test at the first stray pixel instead of reporting thousands of them.
        ASSERT_FALSE(differs) << x << "," << y;
      }
      changed += differs;
    }
  }
  // At least one pixel inside must differ, or an update that presented the window without drawing
  // the switch would pass.
  EXPECT_GT(changed, 0);
}

// A dialog that posts what the user does once it exists, and tries to open itself again.
class ScriptedDialog : public Dialog {
 public:
  std::function<void()> onCreated;
  bool onEvent(int id, void* data) override {
    // The base runs first, so the content child exists by the time onCreated uses its handle.
    const bool result = Dialog::onEvent(id, data);
    if (id == WKA::kEventCreated && onCreated) onCreated();
    return result;
  }
};

TEST_F(FormWindowTest, AClickReachesASwitchInAModalDialogAndEscapeEndsIt) {
  ScriptedDialog dialog;
  dialog.setResourceProvider(&provider);
  dialog.formManager()->setOwnsForms(true);
  Form* form = gallery();
  dialog.formManager()->addFormBelow(form, true);
  Reports reports;
  form->getControl(kHoldSwitch)->addListener(&reports);
  bool reopened = true;
  // A modal open returns only when the dialog has ended, so the user's input has to be queued from
  // inside the creation event, for the dialog's own loop to take.
  dialog.onCreated = [&] {
    WKA::WindowParams again;
    // The dialog already has its window at this point, so this nested call must return false and
    // not start a second loop.
    reopened = dialog.open(again, WKA::kDialogModal);
    const WKA::WindowHandle handle = dialog.getWindowHandle();
    // Posted to the dialog's handle, not the child's, so the test also covers the way from the
    // dialog to its content.
    post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMousePress);
    post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMouseRelease);
    postEscape(handle);
  };
  WKA::WindowParams params;
  params.setTitle("Gallery");
  EXPECT_TRUE(dialog.open(params, WKA::kDialogModal));
  EXPECT_FALSE(reopened);  // a dialog already open is not opened again
  // The switch reports twice: value 1 on the press and 0 on the release.
  EXPECT_EQ(reports.actions, (std::vector<int32_t>{WKA::kMousePress, WKA::kMouseRelease}));
  EXPECT_EQ(reports.values, (std::vector<uint32_t>{1, 0}));
  // Once the modal call is back, the dialog's window, the content child's handle and the repaint
  // timer must all be gone.
  EXPECT_EQ(dialog.impl, nullptr);
  EXPECT_EQ(dialog.content().getWindowHandle(), 0u);
  EXPECT_EQ(dialog.content().timer(), nullptr);
}

// Escape with a dropdown open in the dialog closes the dropdown alone; the next Escape asks the
// dialog to cancel.
TEST_F(FormWindowTest, EscapeClosesADropdownOpenInADialogBeforeTheDialog) {
  // Notes, for each cancel request that gets as far as onEvent, whether the dropdown was still
  // open at that moment, before the base class acts on it.
  struct CancelDialog : ScriptedDialog {
    bool onEvent(int id, void* data) override {
      if (id == WKA::kEventCancelRequest) openWhenCancelled.push_back(menu != nullptr && menu->menu().isOpen());
      return ScriptedDialog::onEvent(id, data);
    }
    ButtonMenuControl* menu = nullptr;
    std::vector<bool> openWhenCancelled;
  } dialog;
  dialog.formManager()->setOwnsForms(true);
  auto* form = new Form();
  form->setSize({200, 100});
  dialog.formManager()->addFormBelow(form, true);
  // This form is built by hand and not loaded, so the test opens it itself.
  form->open();
  dialog.menu = new ButtonMenuControl();
  dialog.menu->setId(12);
  dialog.menu->setRect({10, 10, 60, 26});
  dialog.menu->setItems("Off,Low,High");
  form->addControl(dialog.menu);
  bool openedByClick = false;
  dialog.onCreated = [&] {
    const WKA::WindowHandle content = dialog.content().getWindowHandle();
    // The point 20, 15 lies inside the button's rectangle, 10, 10 to 60, 26.
    post(content, WKA::kMsgMouseButton, 20, 15, WKA::kMousePress);
    post(content, WKA::kMsgMouseButton, 20, 15, WKA::kMouseRelease);
    // The click is handled here, inside the creation event, so the open state can be read before
    // the Escapes are queued.
    drain();
    openedByClick = dialog.menu->menu().isOpen() && dialog.formManager()->overlayShown();
    // The first Escape is used up by the dropdown, the second ends the dialog. With only one, the
    // modal open would not return.
    postEscape(content);
    postEscape(content);
  };
  WKA::WindowParams params;
  EXPECT_TRUE(dialog.open(params, WKA::kDialogModal));
  EXPECT_TRUE(openedByClick);
  // A single entry, false: Dialog::sendEvent stopped the first request before onEvent, and the
  // second arrived with the dropdown already closed.
  EXPECT_EQ(dialog.openWhenCancelled, std::vector<bool>{false});
  EXPECT_FALSE(dialog.formManager()->overlayShown());
  EXPECT_EQ(dialog.impl, nullptr);
}

TEST_F(FormWindowTest, InputForFormsAndWindowsThatWentIsDropped) {
  Window<WKA::StandaloneWindow> window;
  Form* form = gallery();
  window.formManager()->addFormBelow(form, true);
  WKA::WindowParams params;
  ASSERT_TRUE(window.create(params));
  window.show(true);
  drain();
  const WKA::WindowHandle handle = window.getWindowHandle();

  // A listener that takes its own form out of the window inside the click.
  Reports reports;
  form->getControl(kHoldSwitch)->addListener(&reports);
  // The hook runs within the press report, while the switch holds the mouse capture, so the form
  // leaves in the middle of its own event.
  reports.then = [&] { window.formManager()->removeForm(form); };
  post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMousePress);
  post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMouseRelease);
  drain();
  tick();
  // The press lost its capture with the form and released at once; the release found no form.
  EXPECT_EQ(reports.actions, (std::vector<int32_t>{WKA::kMousePress, WKA::kMousePress}));
  EXPECT_EQ(reports.values, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(window.formManager()->formCount(), 0u);
  // No capture may stay behind for a form that left, or later input would still be sent to it.
  EXPECT_EQ(window.formManager()->captureForm(), nullptr);
  // The form was taken out of the window, so the test deletes it.
  delete form;

  // One that deletes its own form (and the switch with it) inside the click.
  Form* doomed = gallery();
  window.formManager()->addFormBelow(doomed, true);
  Reports deleting;
  doomed->getControl(kHoldSwitch)->addListener(&deleting);
  // Harsher than removal: the switch is deleted while it is still calling its listeners, so the
  // code after the call must not touch it.
  deleting.then = [&] { delete doomed; };
  post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMousePress);
  post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMouseRelease);
  drain();
  tick();
  // Only the press is reported. Unlike the removed form, the deleted one sends no release with
  // value 0.
  EXPECT_EQ(deleting.values, (std::vector<uint32_t>{1}));
  // The deleted form must also have left the manager's list.
  EXPECT_EQ(window.formManager()->formCount(), 0u);
  EXPECT_EQ(window.formManager()->captureForm(), nullptr);

  // Input queued for a window that is destroyed before it arrives.
  post(handle, WKA::kMsgMouseButton, kHoldX, kHoldY, WKA::kMousePress);
  post(handle, WKA::kMsgKeyDown);
  // Destroyed before the drain, so both queued messages carry a handle whose window no longer
  // exists; dispatching them must do nothing.
  window.destroy();
  drain();
  EXPECT_EQ(window.getWindowHandle(), 0u);
}

}  // namespace
}  // namespace VM::PXG
