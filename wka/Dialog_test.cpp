// Tests of dialogs on the headless display: the modal loop and its ending by Escape and the close
// box as the answers allow, placement and title from the record, the refused opens, nested modal
// dialogs, timers and a quit during a modal dialog, and modeless dialogs in the event loop.
#include "wka/Dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wka/WindowEventsTestSupport.h"

namespace VM::WKA {
namespace {

using testing::Display;
using testing::Recording;
using testing::RecordingWindow;
using testing::Seen;

using RecordingDialog = Recording<Dialog>;

class Dialogs : public Display {
 protected:
  void queueEscape(WindowHandle handle) { queue(handle, kMsgKeyDown, Key(platform::kVirtualKeyEscape, 1)); }
  // On the created event: queue what the dialog is to receive.
  static void OnCreated(RecordingDialog& dialog, std::function<void()> act) {
    dialog.hook = [act = std::move(act)](int id, void*) {
      if (id == kEventCreated) act();
    };
  }
};

// Acts on each tick of a timer.
struct Ticker : platform::EventTarget {
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    ++ticks;
    if (at) at(ticks);
    return true;
  }
  int ticks = 0;
  std::function<void(int)> at;
};

TEST_F(Dialogs, ModeZeroRunsModalUntilEscapeAndIsCentredAtTwoHundredPixels) {
  RecordingDialog dialog;
  Rect outer, client;
  bool visible = false;
  dialog.hook = [&](int id, void*) {
    if (id == kEventCreated) queueEscape(dialog.getWindowHandle());
    if (id == kEventCancelRequest) {
      dialog.getRect(outer, false);
      dialog.getRect(client, true);
      visible = backend.isVisible(dialog.getWindowHandle());
    }
  };
  WindowParams p;
  ASSERT_TRUE(dialog.open(p, 0));
  EXPECT_EQ(dialog.mode, kDialogModal);
  EXPECT_EQ(dialog.impl, nullptr);  // ended and gone when open returns
  EXPECT_EQ(dialog.seen, (std::vector<Seen>{{kEventCreated, {}}, {kEventCancelRequest, {1}}, {kEventDestroyed, {}}}));
  // 200 x 200 client pixels, framed, centred in the 1280 x 1024 work area.
  EXPECT_EQ(client.mRight - client.mLeft, 200);
  EXPECT_EQ(client.mBottom - client.mTop, 200);
  EXPECT_EQ(outer, Rect(536, 398, 744, 626));
  EXPECT_TRUE(visible);
  EXPECT_TRUE(app->seen.empty());  // the dialog's events do not reach the application
}

TEST_F(Dialogs, EscapeAndTheCloseBoxEndTheDialogOnlyWhenTheAnswersAllow) {
  // The records show the requests as they arrive (allow 1); a refused one is followed by the other.
  struct Row {
    std::uint32_t answers;
    int first;  // message sent first, then the other one
    std::vector<Seen> want;
  };
  const Row rows[] = {
      // Escape is refused, the close box then ends it.
      {kDialogAllowClose, kMsgKeyDown,
       {{kEventCreated, {}}, {kEventCancelRequest, {1}}, {kEventCloseRequest, {1}}, {kEventDestroyed, {}}}},
      // The close box does nothing, Escape then ends it.
      {kDialogAllowCancel, kMsgClose,
       {{kEventCreated, {}}, {kEventCloseRequest, {1}}, {kEventCancelRequest, {1}}, {kEventDestroyed, {}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    RecordingDialog dialog;
    dialog.answers = row.answers;
    OnCreated(dialog, [&] {
      const WindowHandle h = dialog.getWindowHandle();
      if (row.first == kMsgKeyDown) {
        queueEscape(h);
        queue(h, kMsgClose);
      } else {
        queue(h, kMsgClose);
        queueEscape(h);
      }
    });
    WindowParams p;
    ASSERT_TRUE(dialog.open(p, kDialogModal));
    EXPECT_EQ(dialog.seen, row.want);
  }
}

TEST_F(Dialogs, AnUnhandledRequestKeepsTheDialogOpen) {
  // A dialog class that leaves the cancel request unanswered is not ended by Escape.
  struct Stubborn : Dialog {
    bool onEvent(int id, void* data) override { return id == kEventCancelRequest ? false : Dialog::onEvent(id, data); }
  } dialog;
  WindowParams p;
  ASSERT_TRUE(dialog.open(p, kDialogModeless));
  const WindowHandle h = dialog.getWindowHandle();
  post(dialog, kMsgKeyDown, Key(platform::kVirtualKeyEscape, 1));
  EXPECT_TRUE(backend.exists(h));
  post(dialog, kMsgClose);
  EXPECT_FALSE(backend.exists(h));
  EXPECT_EQ(dialog.impl, nullptr);
}

TEST_F(Dialogs, PositionSizeTitleAndFrameComeFromTheRecord) {
  RecordingDialog dialog;
  WindowParams p;
  p.flags |= WindowParams::kSize | WindowParams::kPosition;
  p.left = 100;
  p.top = 50;
  p.right = 401;  // 301 pixels stay 301: no rounding through dialog units
  p.bottom = 171;
  p.options = kDialogOptionNoCaption;
  std::string title = "\xE9";  // Windows-1252 e acute
  title += std::string(299, 'a');
  p.setTitle(title.c_str());
  ASSERT_TRUE(dialog.open(p, kDialogModeless));
  const WindowHandle h = dialog.getWindowHandle();
  EXPECT_EQ(backend.outerRect(h), Rect(100, 50, 401, 171));  // borderless: not centred, no frame
  const std::string shown = backend.title(h);
  EXPECT_EQ(shown.substr(0, 2), "\xC3\xA9");
  EXPECT_EQ(shown.size(), 2u + 254u);  // 255 characters
  EXPECT_TRUE(backend.isVisible(h));
  // What a dialog's window does not do: show, maximise, minimise, placement, graphics context.
  dialog.show(false);
  EXPECT_TRUE(backend.isVisible(h));
  dialog.impl->maximize();
  EXPECT_FALSE(dialog.impl->isMaximized());
  EXPECT_TRUE(dialog.impl->isRestored());
  EXPECT_EQ(dialog.getDC(), nullptr);
  Rect placement(1, 2, 3, 4);
  dialog.impl->getPlacement(placement, false);
  EXPECT_EQ(placement, Rect());
  dialog.destroy();  // a modeless dialog is destroyed
  EXPECT_FALSE(backend.exists(h));
}

TEST_F(Dialogs, ResizableUnlessPlainAndCentredOnTheOwner) {
  RecordingWindow owner;
  make(owner, 100, 100, 400, 300);
  const Rect ownerRect = backend.outerRect(owner.getWindowHandle());
  struct Row {
    std::uint32_t options;
    bool resizable;
  };
  for (const Row row : {Row{kDialogOptionResizable, true}, Row{kDialogOptionResizable | kDialogOptionPlain, false},
                        Row{0, false}}) {
    Dialog dialog;
    WindowParams p;
    p.flags |= WindowParams::kParent;
    p.parent = &owner;
    p.options = row.options;
    ASSERT_TRUE(dialog.open(p, kDialogModeless));
    const Rect r = backend.outerRect(dialog.getWindowHandle());
    EXPECT_EQ((r.mLeft + r.mRight) / 2, (ownerRect.mLeft + ownerRect.mRight) / 2);
    EXPECT_EQ((r.mTop + r.mBottom) / 2, (ownerRect.mTop + ownerRect.mBottom) / 2);
    EXPECT_EQ(static_cast<FullWindowImpl*>(dialog.impl)->style & 0x00040000u, row.resizable ? 0x00040000u : 0u);
    EXPECT_EQ(dialog.parent, &owner);
  }
}

TEST_F(Dialogs, RefusedOpensChangeNothing) {
  // Both mode bits.
  Dialog both;
  WindowParams p;
  EXPECT_FALSE(both.open(p, kDialogModal | kDialogModeless));
  EXPECT_EQ(both.mode, 0u);
  EXPECT_EQ(both.impl, nullptr);
  // A modal dialog from a dialog resource: there are none.
  WindowParams fromResource;
  fromResource.flags |= WindowParams::kDialogResource;
  fromResource.dialogResourceId = 101;
  EXPECT_FALSE(both.open(fromResource, kDialogModal));
  EXPECT_EQ(both.mode, 0u);
  // An open dialog, and another dialog while one is being made.
  RecordingDialog first;
  Dialog second;
  bool secondOpened = true;
  first.hook = [&](int id, void*) {
    if (id == kEventCreated) {
      WindowParams q;
      secondOpened = second.open(q, kDialogModeless);
    }
  };
  ASSERT_TRUE(first.open(fromResource, kDialogModeless));  // a modeless one ignores the resource
  EXPECT_FALSE(secondOpened);
  EXPECT_EQ(second.impl, nullptr);
  EXPECT_EQ(second.mode, 0u);
  const WindowHandle h = first.getWindowHandle();
  EXPECT_FALSE(first.open(p, kDialogModeless));
  EXPECT_EQ(first.getWindowHandle(), h);
  EXPECT_EQ(first.mode, kDialogModeless);
}

TEST_F(Dialogs, AModalDialogInsideAnotherWithTheOwnerCutOff) {
  // The first tick in the outer dialog opens the inner one.
  RecordingDialog outer, inner;
  Ticker ticker;
  TimerEntry* timer = nullptr;
  bool innerOpened = false;
  ticker.at = [&](int tick) {
    if (tick != 1) return;
    outer.seen.clear();
    inner.hook = [&](int id, void*) {
      if (id != kEventCreated) return;
      // Input for the owner while the inner dialog runs is dropped; Escape ends the inner one.
      queue(outer.getWindowHandle(), kMsgClose);
      queueEscape(inner.getWindowHandle());
    };
    WindowParams p;
    p.flags |= WindowParams::kParent;
    p.parent = &outer;
    innerOpened = inner.open(p, kDialogModal);
    queueEscape(outer.getWindowHandle());
  };
  ticker.startTimer(&timer, 0, 0);
  WindowParams p;
  ASSERT_TRUE(outer.open(p, kDialogModal));
  ticker.stopTimer(timer);
  EXPECT_TRUE(innerOpened);
  EXPECT_EQ(inner.seen, (std::vector<Seen>{{kEventCreated, {}}, {kEventCancelRequest, {1}}, {kEventDestroyed, {}}}));
  // The owner gave up capture and focus when the inner dialog opened, and its close box did
  // nothing meanwhile.
  EXPECT_EQ(outer.seen, (std::vector<Seen>{{kEventCaptureLost, {}},
                                           {kEventFocusLost, {}},
                                           {kEventCancelRequest, {1}},
                                           {kEventDestroyed, {}}}));
}

TEST_F(Dialogs, TimersTickInAModalDialogAndAQuitEndsTheMainLoopAfterIt) {
  RecordingDialog dialog;
  Ticker opener, second;
  TimerEntry* openerTimer = nullptr;
  TimerEntry* secondTimer = nullptr;
  std::vector<std::int64_t> times;
  bool destroyedBeforeLoopEnd = false;
  second.at = [&](int tick) {
    times.push_back(source.now());
    if (tick == 2) app->requestQuit();
    if (tick == 3) dialog.end();
  };
  opener.at = [&](int tick) {
    if (tick != 1) return;
    opener.stopTimer(openerTimer);
    second.startTimer(&secondTimer, 1000, 0);
    WindowParams p;
    EXPECT_TRUE(dialog.open(p, kDialogModal));
    destroyedBeforeLoopEnd = dialog.impl == nullptr;
  };
  opener.startTimer(&openerTimer, 0, 0);
  messageLoop(app);
  second.stopTimer(secondTimer);
  EXPECT_EQ(second.ticks, 3);
  EXPECT_EQ(times, (std::vector<std::int64_t>{1040, 2040, 3040}));
  EXPECT_TRUE(destroyedBeforeLoopEnd);
  EXPECT_TRUE(app->isQuitRequested());
}

TEST_F(Dialogs, ModelessDialogsTakeEscapeInTheEventLoopAndSendTheirWindowEvents) {
  RecordingDialog dialog;
  WindowParams p;
  ASSERT_TRUE(dialog.open(p, kDialogModeless));
  EXPECT_EQ(dialog.mode, kDialogModeless);
  ASSERT_EQ(app->impl->dialogs.size(), 1u);
  // The content child covers the client area.
  Window content;
  WindowParams c;
  c.flags |= WindowParams::kParent;
  c.parent = &dialog;
  ASSERT_TRUE(content.createChild(c));
  Size s;
  content.getSize(s, true);
  EXPECT_EQ(s.width, 200);
  EXPECT_EQ(s.height, 200);
  dialog.seen.clear();
  post(dialog, kMsgCaptureLost);
  post(dialog, kMsgFocusLost);
  post(dialog, kMsgCancelMode);
  dialog.setSize(Size{300, 250}, true);
  post(dialog, kMsgMouseButton, Mouse(3, 3, kMouseButtonLeft, kMousePress));  // the dialog's own area: nothing
  EXPECT_EQ(dialog.ids(), (std::vector<int>{kEventCaptureLost, kEventFocusLost, kEventCaptureLost, kEventFocusLost,
                                            kEventResized}));
  // Escape in the content child is the dialog's cancel request.
  dialog.seen.clear();
  const WindowHandle h = dialog.getWindowHandle();
  post(content, kMsgKeyDown, Key(platform::kVirtualKeyEscape, 1));
  EXPECT_EQ(dialog.seen, (std::vector<Seen>{{kEventCancelRequest, {1}}, {kEventDestroyed, {}}}));
  EXPECT_FALSE(backend.exists(h));
  EXPECT_EQ(content.impl, nullptr);  // gone with the dialog
  EXPECT_TRUE(app->impl->dialogs.empty());
  EXPECT_TRUE(app->seen.empty());
  // A closed dialog opens again.
  ASSERT_TRUE(dialog.open(p, kDialogModeless));
  post(dialog, kMsgClose);
  EXPECT_EQ(dialog.impl, nullptr);
}

TEST_F(Dialogs, AModalDialogIgnoresDestroyAndEndsWhenItsObjectGoes) {
  RecordingDialog dialog;
  OnCreated(dialog, [&] {
    dialog.destroy();  // a modal dialog ends through end only
    dialog.bringToTop();
    queueEscape(dialog.getWindowHandle());
  });
  WindowParams p;
  ASSERT_TRUE(dialog.open(p, kDialogModal));
  EXPECT_EQ(dialog.ids(), (std::vector<int>{kEventCreated, kEventCancelRequest, kEventDestroyed}));
  // A modeless dialog's window goes with its object.
  WindowHandle h = 0;
  {
    Dialog modeless;
    ASSERT_TRUE(modeless.open(p, kDialogModeless));
    h = modeless.getWindowHandle();
  }
  EXPECT_FALSE(backend.exists(h));
  EXPECT_TRUE(app->impl->dialogs.empty());
}

TEST_F(Dialogs, ANestedLoopEndsTheDialogOnTheQuitMessageAndPassesItOn) {
  // Nothing can arrive on the headless source: the quit message ends the dialog.
  RecordingDialog dialog;
  WindowParams p;
  ASSERT_TRUE(dialog.open(p, kDialogModal));
  EXPECT_EQ(dialog.ids(), (std::vector<int>{kEventCreated, kEventDestroyed}));
  platform::SystemMessage m;
  EXPECT_FALSE(source.getMessage(m));  // handed on to the loop outside
}

}  // namespace
}  // namespace VM::WKA
