/*
 * Checks the window layer against a headless backend, so that creation, geometry, painting, input
 * routing and lifetime can be read back without a display. The fixture makes its own backend and
 * message source the current ones, and the windows under test reach the platform through them.
 * Tests act on a window directly or feed it messages, queued and delivered by pump() or handed
 * straight to WindowProc, then compare the recorded events with the backend's state. Invalidations
 * stay pending until pump() or update() paints. Expected sizes rest on a frame that adds 8 to the
 * width and 28 to the height of the client area.
 */
#include "wka/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qb/Region.h"
#include "wka/GraphicsContext.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {
namespace {

// A fresh headless backend and message source for each test.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both setters return what was installed before; it is kept so that TearDown can put it back
    // for the next user.
    previousBackend_ = platform::setWindowBackend(&backend);
    previousSource_ = platform::setEventSource(&source);
  }
  // A window local to a test body is destroyed before this runs, so its cleanup still meets the
  // fixture's backend. The backend itself goes later, with the fixture, when nothing points to it
  // any more.
  void TearDown() override {
    platform::setWindowBackend(previousBackend_);
    platform::setEventSource(previousSource_);
  }
  // Delivers the queued window messages (the paint messages among them).
  void pump() {
    platform::SystemMessage message;
    while (source.getMessage(message)) DispatchWindowMessage(message);
  }

  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;

 private:
  platform::WindowBackend* previousBackend_ = nullptr;
  platform::EventSource* previousSource_ = nullptr;
};

// Records its events; a hook may act inside one.
struct Recorder : MainWindow {
  // The id is logged before the hook runs, so events caused inside the hook come after it in the
  // list. The base handler runs last and still uses this object, which is why a destroy() inside
  // the hook must not free it yet.
  bool onEvent(int id, void* data) override {
    events.push_back(id);
    if (hook) hook(id, data);
    return MainWindow::onEvent(id, data);
  }
  std::vector<int> events;
  std::function<void(int, void*)> hook;
  // Shared by all Recorders and never reset by the fixture: a test that counts deletions sets it
  // to 0 first.
  static inline int deleted = 0;
  ~Recorder() override { ++deleted; }
};

// Turns a position and size into the edges WindowParams wants: 100, 50, 320, 200 gives right 420
// and bottom 250. The flags are added with OR because a fresh WindowParams already carries
// kBackground.
void FillParams(WindowParams& p, int x, int y, int w, int h, std::uint32_t extra = 0) {
  p.flags |= WindowParams::kSize | WindowParams::kPosition | extra;
  p.left = x;
  p.top = y;
  p.right = x + w;
  p.bottom = y + h;
}

TEST(WindowParamsTitle, GrowsToExactlyTheTextAndSetsTheFlag) {
  WindowParams p;
  EXPECT_STREQ(p.title, "");
  EXPECT_EQ(p.flags, WindowParams::kBackground);
  p.setTitle("short");
  // Five characters and the terminator need 6, yet the capacity is 16: short titles get a minimum
  // buffer.
  EXPECT_EQ(p.titleCapacity, 16u);
  p.setTitle("a title longer than sixteen");
  // Past the minimum the buffer is exact: 27 characters and the terminator make 28.
  EXPECT_EQ(p.titleCapacity, 28u);
  EXPECT_STREQ(p.title, "a title longer than sixteen");
  EXPECT_NE(p.flags & WindowParams::kTitle, 0u);
}

TEST_F(Windows, CreationGivesClientSizeTitleAndTheCreatedEvent) {
  Recorder w;
  WindowParams p;
  FillParams(p, 100, 50, 320, 200, WindowParams::kClientSize);
  p.setTitle("Main");
  ASSERT_TRUE(w.create(p));
  // Creation reports itself once and sends no resize event, although it sets the size.
  EXPECT_EQ(w.events, std::vector<int>{kEventCreated});
  Size client, outer;
  w.getSize(client, true);
  w.getSize(outer, false);
  EXPECT_EQ(client.width, 320);
  EXPECT_EQ(client.height, 200);
  // kClientSize makes 320 by 200 the client area; the frame comes on top, 320 + 8 = 328 and 200 +
  // 28 = 228.
  EXPECT_EQ(outer.width, 328);
  EXPECT_EQ(outer.height, 228);
  EXPECT_EQ(backend.title(w.getWindowHandle()), "Main");
  // The surface covers the client area without the frame, hence 320 and not 328.
  EXPECT_EQ(backend.surface(w.getWindowHandle())->width(), 320);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(Windows, FramelessWindowIsAllClientArea) {
  MainWindow w;
  WindowParams p;
  p.options = 0x80;
  FillParams(p, 0, 0, 100, 60);
  ASSERT_TRUE(w.create(p));
  Rect outer, client;
  w.getRect(outer, false);
  w.getRect(client, true);
  // With no frame the two rectangles share their side edges, and the 60 asked for is the whole
  // outer height.
  EXPECT_EQ(outer.mLeft, client.mLeft);
  EXPECT_EQ(outer.mRight, client.mRight);
  EXPECT_EQ(outer.mBottom - outer.mTop, 60);
}

// Bad sizes and positions are kept inside the limits and the work area.
TEST_F(Windows, SizesAndPositionsAreClamped) {
  struct Case {
    int x, y, w, h;
    int wantX, wantY, wantW, wantH;
  };
  // The first row raises sizes 0 and -3 to 1 and moves -500 to the origin. The second cuts 100000
  // to 16384 and stops the position at 1280, 1024, while the legal height 10 passes unchanged. The
  // third row is within the limits and must come through untouched.
  const Case cases[] = {
      {-500, -500, 0, -3, 0, 0, 1, 1},
      {5000, 3000, 100000, 10, 1280, 1024, 16384, 10},
      {10, 20, 300, 200, 10, 20, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    StandaloneWindow w;
    WindowParams p;
    FillParams(p, c.x, c.y, c.w, c.h);
    ASSERT_TRUE(w.create(p));
    Rect r;
    w.getRect(r, false);
    EXPECT_EQ(r.mLeft, c.wantX);
    EXPECT_EQ(r.mTop, c.wantY);
    EXPECT_EQ(r.mRight - r.mLeft, c.wantW);
    EXPECT_EQ(r.mBottom - r.mTop, c.wantH);
  }
}

// One table of operations: state before, the operation, the state and events after.
TEST_F(Windows, OperationTable) {
  // check runs before the events are compared, so it may query the window but must not cause
  // events of its own.
  struct Case {
    const char* name;
    std::function<void(Recorder&)> before;
    std::function<void(Recorder&)> op;
    std::function<void(Recorder&)> check;
    std::vector<int> events;
  };
  const std::vector<Case> cases = {
      {"setSize restored resizes now", [](Recorder&) {},
       [](Recorder& w) { w.setSize(Size{200, 100}, true); },
       [](Recorder& w) {
         Size s;
         w.getSize(s, true);
         EXPECT_EQ(s.width, 200);
         EXPECT_EQ(s.height, 100);
       },
       {kEventResized}},
      {"setSize maximised changes the restored size", [](Recorder& w) { w.impl->maximize(); },
       [](Recorder& w) { w.setSize(Size{200, 100}, false); },
       [](Recorder& w) {
         Size s;
         w.getSize(s, false);
         EXPECT_EQ(s.width, 1288);  // still maximised over the work area
         // The placement holds the size the window will return to. It takes the 200 by 100 at once
         // while the visible window stays maximised, and the resize event is still delivered.
         Rect placement;
         w.impl->getPlacement(placement, false);
         EXPECT_EQ(placement.mRight - placement.mLeft, 200);
         EXPECT_EQ(placement.mBottom - placement.mTop, 100);
       },
       {kEventResized}},
      {"setPosition beyond the work area", [](Recorder&) {},
       [](Recorder& w) { w.setPosition(Point(5000, 5000), false); },
       [](Recorder& w) {
         Point p;
         w.getPosition(p, false);
         // A later move stops 4 short of the limits for creation: 1280 - 4 = 1276 and 1024 - 4 =
         // 1020.
         EXPECT_EQ(p.mX, 1276);
         EXPECT_EQ(p.mY, 1020);
       },
       {}},
      {"minimise delivers no resize", [](Recorder&) {}, [](Recorder& w) { w.impl->minimize(); },
       [](Recorder& w) { EXPECT_TRUE(w.impl->isMinimized()); }, {}},
      {"restore after maximise", [](Recorder& w) { w.impl->maximize(); },
       [](Recorder& w) { w.impl->restore(); },
       [](Recorder& w) {
         Size s;
         w.getSize(s, true);
         // Back to the client width the window was created with, not the 1280 it had while
         // maximised.
         EXPECT_EQ(s.width, 300);
         EXPECT_TRUE(w.impl->isRestored());
       },
       {kEventResized}},
      {"show and hide", [](Recorder&) {}, [](Recorder& w) { w.show(true); },
       [](Recorder& w) { EXPECT_TRUE(w.isVisible()); }, {}},
      {"destroy", [](Recorder&) {}, [](Recorder& w) { w.destroy(); },
       [](Recorder& w) {
         // destroy() ends the implementation, not the Window object, which stays usable and
         // answers with handle 0.
         EXPECT_EQ(w.impl, nullptr);
         EXPECT_EQ(w.getWindowHandle(), 0u);
       },
       {kEventDestroyed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each row, so no state passes from one operation to the next.
    Recorder w;
    WindowParams p;
    FillParams(p, 40, 40, 300, 200, WindowParams::kClientSize);
    ASSERT_TRUE(w.create(p));
    c.before(w);
    // Drops the created event and whatever the preparation caused; the list then holds the events
    // of the operation alone.
    w.events.clear();
    c.op(w);
    c.check(w);
    EXPECT_EQ(w.events, c.events);
  }
}

TEST_F(Windows, WithoutImplementationTheDefaultsAnswer) {
  Window w;
  // The rectangle and size start with other values, so a getter that returned without writing its
  // result would be noticed.
  Rect r(1, 2, 3, 4);
  Point p;
  Size s{5, 6};
  w.getRect(r, false);
  w.getPosition(p, false);
  w.getSize(s, true);
  EXPECT_EQ(r, Rect());
  EXPECT_EQ(p, Point(-1, -1));
  EXPECT_EQ(s.width, 0);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.releaseCapture());
  EXPECT_FALSE(w.releaseFocus());
  EXPECT_EQ(w.getDC(), nullptr);
  EXPECT_EQ(w.getWindowHandle(), 0u);
  // These have no result to compare: the test is that they do nothing harmful without an
  // implementation.
  w.setSize(Size{10, 10}, false);
  w.invalidate();
  w.destroy();
}

// Destroying an auto-delete window from its own handler has to wait: setSize, onEvent and the hook
// are still on the stack and use the object. Freeing it at once would also destroy the
// std::function being executed. The busy count marks this state, and the object is deleted when
// the outermost call returns.
TEST_F(Windows, DestroyInsideOwnEventFreesWhenTheOutermostCallReturns) {
  Recorder::deleted = 0;
  auto* w = new Recorder;
  w->setAutoDelete(true);
  WindowParams p;
  FillParams(p, 0, 0, 50, 50);
  ASSERT_TRUE(w->create(p));
  // Kept separately because destroy() clears w->impl, and the hook wants to read the busy count
  // after that call.
  WindowImpl* impl = w->impl;
  bool aliveDuringDestroy = false;
  w->hook = [&](int id, void*) {
    if (id == kEventResized) {
      w->destroy();
      // Still inside the resize event: neither object has gone.
      aliveDuringDestroy = impl->busy > 0 && Recorder::deleted == 0;
    }
  };
  w->setSize(Size{60, 60}, false);
  EXPECT_TRUE(aliveDuringDestroy);
  // w is dangling from here on, so the test looks only at the static counter and its own locals.
  EXPECT_EQ(Recorder::deleted, 1);
}

TEST_F(Windows, DestroyFromInsideTheDestroyedEventHappensOnce) {
  Recorder w;
  WindowParams p;
  ASSERT_TRUE(w.create(p));
  // The nested destroy() arrives while the first is still delivering its event. It must return
  // without a second event, or the two would call each other without end.
  w.hook = [&](int id, void*) {
    if (id == kEventDestroyed) w.destroy();
  };
  w.destroy();
  EXPECT_EQ(w.events, (std::vector<int>{kEventCreated, kEventDestroyed}));
  EXPECT_EQ(w.impl, nullptr);
}

// A direct delete makes the destructor take down the native window; the auto-delete setting must
// not then free the object a second time.
TEST_F(Windows, DeletingAnAutoDeleteWindowDirectlyDeletesItOnce) {
  Recorder::deleted = 0;
  auto* w = new Recorder;
  w->setAutoDelete(true);
  WindowParams p;
  FillParams(p, 0, 0, 50, 50);
  ASSERT_TRUE(w->create(p));
  // Read beforehand, because w cannot be asked after the delete. The handle must be gone from the
  // backend and from the lookup that message dispatch depends on.
  const WindowHandle windowHandle = w->getWindowHandle();
  delete w;
  EXPECT_EQ(Recorder::deleted, 1);
  EXPECT_FALSE(backend.exists(windowHandle));
  EXPECT_EQ(FindWindowImpl(windowHandle), nullptr);
}

TEST_F(Windows, MessagesForAGoneWindowAreDropped) {
  Recorder w;
  WindowParams p;
  FillParams(p, 0, 0, 50, 50);
  ASSERT_TRUE(w.create(p));
  w.show(true);  // queues a paint
  w.destroy();
  // Clears the created and destroyed events, so anything found after pump() came from the stale
  // paint message.
  w.events.clear();
  pump();
  EXPECT_TRUE(w.events.empty());
}

// The paint cycle: invalidations gather one rectangle, the queued paint delivers it once.
TEST_F(Windows, PaintCycleGathersTheUpdateRectangleAndBlitsThePicture) {
  Recorder w;
  WindowParams p;
  FillParams(p, 0, 0, 64, 32, WindowParams::kClientSize);
  ASSERT_TRUE(w.create(p));
  Picture picture;
  ASSERT_TRUE(picture.setSize(40, 20, true));  // smaller than the window: only the overlap
  picture.fill(0xFF336699u);
  Rect seen;
  int paints = 0;
  w.hook = [&](int id, void* data) {
    if (id != kEventPaint) return;
    ++paints;
    GraphicsContext* gc = static_cast<PaintEvent*>(data)->context;
    seen = gc->paintRect;
    gc->blitPicture(picture);
  };
  w.invalidateRect(Rect(2, 2, 10, 10));
  w.invalidateRect(Rect(30, 5, 100, 12));  // clipped to the client area
  Rect update;
  ASSERT_TRUE(w.impl->getUpdateRect(update));
  // The result is the bounding box of both: left 2, top 2, bottom 12, and right 100 cut to the
  // client width 64. The gap between the rectangles is included. It also shows that creation left
  // nothing invalid, since that would have widened the box.
  EXPECT_EQ(update, Rect(2, 2, 64, 12));
  pump();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(seen, Rect(2, 2, 64, 12));
  // The paint used up the update rectangle; asking again fails and resets the output instead of
  // leaving the old value.
  EXPECT_FALSE(w.impl->getUpdateRect(update));
  EXPECT_EQ(update, Rect());
  const Picture& surface = *backend.surface(w.getWindowHandle());
  // Pixels are indexed as row * 64 + column. Row 5, column 39 is the last column of the 40 wide
  // picture.
  EXPECT_EQ(surface.pixels()[5 * 64 + 39], 0xFF336699u);   // inside both
  EXPECT_EQ(surface.pixels()[5 * 64 + 40], 0xFF000000u);   // past the picture
  EXPECT_EQ(surface.pixels()[1 * 64 + 5], 0xFF000000u);    // outside the paint rectangle

  // update paints at once; a region invalidates its rectangles.
  VM::QB::Region region(VM::QB::RegionRect{0, 0, 4, 4});
  w.impl->invalidateRegion(region);
  // Paints without the message loop: the count rises to 2 although pump() is not called.
  w.update();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(seen, Rect(0, 0, 4, 4));
}

TEST_F(Windows, PensDrawIntoTheSurface) {
  StandaloneWindow w;
  WindowParams p;
  FillParams(p, 0, 0, 32, 32, WindowParams::kClientSize);
  ASSERT_TRUE(w.create(p));
  Picture& surface = *backend.surface(w.getWindowHandle());
  // Gives the pixels varied colours, so a wrong restore shows up. The product wraps as unsigned,
  // the low 24 bits become the colour and alpha stays 0xFF; i = 1 gives 0xFF3779B1.
  for (int i = 0; i < 32 * 32; ++i) surface.pixels()[i] = 0xFF000000u | (i * 2654435761u & 0xFFFFFFu);
  const std::vector<std::uint32_t> before(surface.pixels(), surface.pixels() + 32 * 32);

  GraphicsContext* gc = w.getDC();
  ASSERT_NE(gc, nullptr);
  // Both modes undo themselves: the first drawing must change the surface, and the same rectangle
  // drawn again must bring back each pixel.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Pen pen;
    pen.createPen(PenDescription{0x00FF00FF, 1, mode});
    gc->drawRect(Rect(3, 4, 20, 25), pen);
    EXPECT_NE(std::vector<std::uint32_t>(surface.pixels(), surface.pixels() + 32 * 32), before);
    gc->drawRect(Rect(3, 4, 20, 25), pen);
    EXPECT_EQ(std::vector<std::uint32_t>(surface.pixels(), surface.pixels() + 32 * 32), before);
    pen.release();
  }

  Pen red;
  red.createPen(PenDescription{0x80FF0000u, 1, 0});  // alpha ignored
  gc->drawLine(0, 0, 5, 0, red);
  // The pen's 0x80 alpha is replaced by 0xFF in the surface. The line from 0 to 5 covers columns 0
  // to 4.
  EXPECT_EQ(surface.pixels()[4], 0xFFFF0000u);
  EXPECT_NE(surface.pixels()[5], 0xFFFF0000u);  // the end point is left out
  gc->drawRect(Rect(10, 10, 11, 30), red);      // narrower than 2: nothing
  // Comparing with the first copy still works here because the loop left the surface as it found
  // it.
  EXPECT_EQ(surface.pixels()[10 * 32 + 10], before[10 * 32 + 10]);
  w.releaseDC(gc);
  // The context is read after it was handed back: releaseDC detaches it but must not free it.
  EXPECT_FALSE(gc->attached());
  EXPECT_GT(backend.presentCount(w.getWindowHandle()), 0);
}

TEST_F(Windows, APaintCopiesTheInvalidPartsAndShowsThemTogether) {
  Recorder w;
  WindowParams p;
  FillParams(p, 10, 10, 64, 32, WindowParams::kClientSize);
  ASSERT_TRUE(w.create(p));
  Picture picture;
  ASSERT_TRUE(picture.setSize(64, 32, true));
  w.hook = [&](int id, void* data) {
    if (id == kEventPaint) static_cast<PaintEvent*>(data)->context->blitPicture(picture);
  };
  // Points in copied must show the new colour and points in kept the old one. In the first row
  // (24, 5) is kept because right edges are exclusive. In the second, nine rectangles collapse to
  // their bounds (0, 0, 34, 22), so (3, 1) in a gap is copied while the corner (34, 22) is not.
  const struct {
    const char* what;
    std::vector<Rect> invalid;
    std::vector<Point> copied, kept;
  } cases[] = {
      {"apart, and two that overlap become one",
       {Rect(2, 2, 6, 6), Rect(40, 20, 50, 30), Rect(10, 2, 20, 6), Rect(18, 4, 24, 10)},
       {Point(2, 2), Point(49, 29), Point(10, 2), Point(23, 9), Point(19, 5)},
       {Point(30, 15), Point(24, 5), Point(6, 6), Point(39, 20)}},
      {"more than a paint keeps apart: their bounds",
       {Rect(0, 0, 2, 2), Rect(4, 0, 6, 2), Rect(8, 0, 10, 2), Rect(12, 0, 14, 2), Rect(16, 0, 18, 2),
        Rect(20, 0, 22, 2), Rect(24, 0, 26, 2), Rect(28, 0, 30, 2), Rect(32, 20, 34, 22)},
       {Point(0, 0), Point(3, 1), Point(33, 21), Point(17, 10)},
       {Point(34, 22), Point(40, 0)}},
  };
  // The colour goes up by one per case, so pixels from the new paint differ from those of the
  // paint before.
  std::uint32_t colour = 0xFF000001u;
  picture.fill(colour);
  w.invalidate();
  pump();
  const Picture& surface = *backend.surface(w.getWindowHandle());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t before = colour;
    picture.fill(++colour);
    for (const Rect& r : c.invalid) w.invalidateRect(r);
    const int presents = backend.presentCount(w.getWindowHandle());
    pump();
    // However many parts were copied, the screen is updated once.
    EXPECT_EQ(backend.presentCount(w.getWindowHandle()), presents + 1);
    for (const Point& at : c.copied) EXPECT_EQ(surface.pixel(at.mX, at.mY), colour) << at.mX << "," << at.mY;
    for (const Point& at : c.kept) EXPECT_EQ(surface.pixel(at.mX, at.mY), before) << at.mX << "," << at.mY;
    // What was left out then is whole again after a paint of all.
    w.invalidate();
    pump();
    EXPECT_EQ(surface.pixel(30, 15), colour);
  }
  // Destroying here delivers the event while the Recorder is whole; from the base destructor a
  // virtual call would no longer reach its onEvent.
  w.destroy();
}

TEST_F(Windows, ReleasingAPenSelectedInTwoStatesPutsTheStockPenBack) {
  DCState a, b;
  Pen pen;
  pen.createPen(PenDescription{0xFF, 1, 2});
  a.selectPen(&pen);
  b.selectPen(&pen);
  EXPECT_EQ(a.rop, kRopXor);
  // One release has to find both states that selected the pen; a null pen stands for the stock
  // pen, so neither keeps a pointer to a dead one.
  pen.release();
  EXPECT_EQ(a.pen, nullptr);
  EXPECT_EQ(b.pen, nullptr);
  EXPECT_FALSE(pen.created());
  Pen none;  // a pen without handle selects nothing
  a.selectPen(&none);
  EXPECT_EQ(a.pen, nullptr);
}

TEST(Fonts, AnsiVarIsTheStockFontUnlessStyleBitThree) {
  Font stock, real;
  EXPECT_TRUE(stock.createFont(FontDescription{"ANSI Var", 0, 0}));
  EXPECT_TRUE(stock.stock);
  // A font object is created once; a second call on it is refused even with the same description.
  EXPECT_FALSE(stock.createFont(FontDescription{"ANSI Var", 0, 0}));
  // Style 8 is 1 << 3, the bit that asks for a real font under the stock name.
  EXPECT_TRUE(real.createFont(FontDescription{"ANSI Var", 0, 8}));
  EXPECT_FALSE(real.stock);
}

TEST_F(Windows, CursorsAndMetrics) {
  StandaloneWindow w;
  WindowParams p;
  FillParams(p, 0, 0, 32, 32);
  ASSERT_TRUE(w.create(p));
  const platform::NativeCursor* cross = LoadStandardCursor(32515);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(LoadStandardCursor(1), nullptr);
  w.setCursor(cross);
  EXPECT_EQ(backend.shownCursor(), cross);
  // Over another window and back: the stored cursor shows again.
  backend.showCursor(backend.systemCursor(3));
  // Builds the enter message by hand after the backend was given another cursor behind the
  // window's back. The window must then show the cursor it stored.
  platform::SystemMessage enter;
  enter.kind = platform::SystemMessage::kWindow;
  enter.id = w.getWindowHandle();
  enter.code = kMsgEnter;
  DispatchWindowMessage(enter);
  EXPECT_EQ(backend.shownCursor(), cross);
  w.resetCursor();
  EXPECT_EQ(backend.shownCursor(), LoadStandardCursor(32512));
  w.setCapture();
  EXPECT_EQ(backend.captured(), w.getWindowHandle());
  EXPECT_TRUE(w.releaseCapture());
  // The capture was already given back, so there is nothing to release and the answer is false.
  EXPECT_FALSE(w.releaseCapture());
  EXPECT_EQ(backend.captured(), 0u);
  EXPECT_EQ(GetWheelDelta(), 120);
  backend.setWorkArea(Rect(0, 0, 800, 600));
  Rect area;
  GetWorkArea(area);
  EXPECT_EQ(area, Rect(0, 0, 800, 600));
  const TPoint max = GetMaxClientSize();
  // The largest client area is the work area less the frame: 800 - 8 = 792 and 600 - 28 = 572.
  EXPECT_EQ(max.mX, 792);
  EXPECT_EQ(max.mY, 572);
}

TEST_F(Windows, ChildWindowIsARectangleInsideItsParentAndFollowsTheFrame) {
  Recorder frame;
  WindowParams p;
  FillParams(p, 0, 0, 200, 100, WindowParams::kClientSize);
  ASSERT_TRUE(frame.create(p));
  frame.show(true);
  Window child;
  WindowParams c;
  FillParams(c, 10, 10, 50, 30, WindowParams::kParent);
  c.parent = &frame;
  ASSERT_TRUE(child.createChild(c));
  EXPECT_EQ(child.parent, &frame);
  // Links the child to the frame by hand, so that the frame's resizes reach it. The cast relies on
  // a MainWindow's implementation being a FrameWindowImpl.
  static_cast<FrameWindowImpl*>(frame.impl)->child = &child;
  frame.setSize(Size{300, 100}, true);
  Size s;
  child.getSize(s, true);
  // The child takes the frame's new client width and keeps its own height of 30.
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 30);
  // The child paints into its parent's surface at its offset.
  TPoint offset;
  EXPECT_EQ(backend.surface(child.getWindowHandle(), &offset),
            backend.surface(frame.getWindowHandle()));
  EXPECT_EQ(offset, TPoint(10, 10));
  // A hidden child keeps its size and the frame gets the resize itself.
  child.show(false);
  frame.events.clear();
  frame.setSize(Size{250, 100}, true);
  child.getSize(s, true);
  // Hidden, the child stays at 300 while the frame shrinks to 250.
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(frame.events, std::vector<int>{kEventResized});
  frame.destroy();
  // The parent goes first here; the child must lose its implementation with it, or its own
  // destructor would work on a window already gone.
  EXPECT_EQ(child.impl, nullptr);  // destroyed with its parent
}

// What a window heard: the event and, for mouse events, the point.
struct Heard {
  const void* window;
  int id;
  int x, y;
  bool operator==(const Heard&) const = default;
};

template <class Base>
struct Listening : Base {
  explicit Listening(std::vector<Heard>* log) : log(log) {}
  bool onEvent(int id, void* data) override {
    // Relies on the mouse event ids being consecutive from button to wheel. For other ids, or
    // without data, the pointer is not read and the point is logged as 0, 0.
    const bool mouse = id >= kEventMouseButton && id <= kEventMouseWheel && data != nullptr;
    const auto* point = static_cast<const MouseMoveEvent*>(data);
    log->push_back({this, id, mouse ? point->x : 0, mouse ? point->y : 0});
    return Base::onEvent(id, data);
  }
  // Owned by the test and shared by both windows, so an event delivered twice or to the wrong
  // window shows in one list.
  std::vector<Heard>* log;
};

TEST_F(Windows, InputGoesToTheChildUnderThePointHoldingTheCaptureOrTheFocus) {
  std::vector<Heard> log;
  Listening<MainWindow> top(&log);
  WindowParams p;
  FillParams(p, 0, 0, 200, 100, WindowParams::kClientSize);
  ASSERT_TRUE(top.create(p));
  top.show(true);
  Listening<Window> child(&log);
  WindowParams c;
  FillParams(c, 10, 20, 50, 30, WindowParams::kParent);
  c.parent = &top;
  ASSERT_TRUE(child.createChild(c));
  // Sends a message straight through WindowProc and returns what was heard. The handle is the top
  // window's even when the child should get the event, so the routing itself is tested. The input
  // fields are filled for any code.
  auto send = [&](int code, int x = 0, int y = 0) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = top.getWindowHandle();
    m.code = code;
    m.input.x = x;
    m.input.y = y;
    m.input.button = kMouseButtonLeft;
    m.input.action = kMousePress;
    m.input.virtualKey = 'A';
    m.value = 'a';
    // Also removes events caused by the setFocus, show or destroy calls made since the last send.
    log.clear();
    WindowProc(m);
    return log;
  };
  using Log = std::vector<Heard>;
  const void* t = &top;
  const void* k = &child;
  // The child covers (10, 20) to (60, 50), so the point becomes 15 - 10 = 5 and 25 - 20 = 5 in its
  // own coordinates.
  EXPECT_EQ(send(kMsgMouseButton, 15, 25), (Log{{k, kEventMouseButton, 5, 5}}));
  EXPECT_EQ(send(kMsgMouseMove, 5, 5), (Log{{t, kEventMouseMove, 5, 5}}));
  EXPECT_EQ(send(kMsgMouseWheel, 59, 49), (Log{{k, kEventMouseWheel, 49, 29}}));
  EXPECT_EQ(send(kMsgMouseMove, 60, 50), (Log{{t, kEventMouseMove, 60, 50}}));  // right and bottom outside
  child.setCapture();
  // With the capture the child gets points outside itself, still relative to its corner: 150 - 10
  // = 140 and 90 - 20 = 70.
  EXPECT_EQ(send(kMsgMouseButton, 150, 90), (Log{{k, kEventMouseButton, 140, 70}}));
  child.releaseCapture();
  EXPECT_EQ(send(kMsgKeyDown), (Log{{t, kEventKeyDown, 0, 0}}));
  child.setFocus();
  EXPECT_EQ(send(kMsgKeyDown), (Log{{k, kEventKeyDown, 0, 0}}));
  EXPECT_EQ(send(kMsgKeyUp), (Log{{k, kEventKeyUp, 0, 0}}));
  EXPECT_EQ(send(kMsgChar), (Log{{k, kEventChar, 0, 0}}));
  EXPECT_EQ(send(kMsgCaptureLost), (Log{{k, kEventCaptureLost, 0, 0}}));
  EXPECT_EQ(send(kMsgFocusLost), (Log{{k, kEventFocusLost, 0, 0}}));
  top.setFocus();
  EXPECT_EQ(send(kMsgKeyDown), (Log{{t, kEventKeyDown, 0, 0}}));
  child.setFocus();
  child.show(false);
  // A hidden child is passed over even under the point, and the top window receives the
  // coordinates unshifted.
  EXPECT_EQ(send(kMsgMouseButton, 15, 25), (Log{{t, kEventMouseButton, 15, 25}}));
  // The focused child goes: its keys go to the window again.
  child.destroy();
  EXPECT_EQ(send(kMsgKeyDown), (Log{{t, kEventKeyDown, 0, 0}}));
  top.destroy();
}

}  // namespace
}  // namespace VM::WKA

namespace VM::WKA {
namespace {

// A presenter whose bar is a band of 20 rows painted 0xFF112233; it records band presses.
struct BandPresenter : MenuPresenter {
  std::int32_t trackPopupMenu(const HMenu&, std::uint32_t, TPoint) override { return 0; }
  int menuBarHeight(const HMenu&) override { return 20; }
  void drawMenuBar(const HMenu&, std::uint32_t, Picture& surface) override {
    // Covers rows 0 to 19, matching the height reported above; the two must agree for the client
    // area to start right below the band.
    surface.fillRect(0, 0, surface.width(), 20, 0xFF112233u);
  }
  void pressMenuBar(const HMenu&, std::uint32_t, TPoint at) override { presses.push_back(at); }
  std::vector<TPoint> presses;
};

TEST_F(Windows, AMenuBarTakesABandAboveTheClientArea) {
  BandPresenter presenter;
  MenuPresenter* previous = SetMenuPresenter(&presenter);
  Recorder w;
  WindowParams p;
  FillParams(p, 10, 10, 64, 32, WindowParams::kClientSize);
  ASSERT_TRUE(w.create(p));
  Rect before;
  w.getRect(before, true);
  HMenu bar;
  bar.create();
  w.impl->setMenu(bar);
  // The client area keeps its size below the band; the window grew by it.
  Rect client;
  w.getRect(client, true);
  // The outer top stays in place, so the client area moves down by 20 with its size unchanged, and
  // the frame grows instead.
  EXPECT_EQ(client, Rect(before.mLeft, before.mTop + 20, before.mRight, before.mBottom + 20));
  Size size;
  w.getSize(size, true);
  EXPECT_EQ(size.width, 64);
  EXPECT_EQ(size.height, 32);
  Point origin(0, 0);
  w.clientToScreen(origin);
  EXPECT_EQ(origin, Point(before.mLeft, before.mTop + 20));

  // The program's picture lands below the band, which the presenter draws.
  Picture picture;
  ASSERT_TRUE(picture.setSize(64, 32, true));
  picture.fill(0xFF336699u);
  w.hook = [&](int id, void* data) {
    if (id == kEventPaint) static_cast<PaintEvent*>(data)->context->blitPicture(picture);
  };
  w.invalidate();
  pump();
  const Picture& surface = *backend.surface(w.getWindowHandle());
  // The surface now includes the band: 20 + 32 = 52 rows. Row 19 is the band's last, row 20 the
  // picture's first and row 51 its last.
  ASSERT_EQ(surface.height(), 52);
  EXPECT_EQ(surface.pixel(5, 19), 0xFF112233u);
  EXPECT_EQ(surface.pixel(5, 20), 0xFF336699u);
  EXPECT_EQ(surface.pixel(5, 51), 0xFF336699u);

  // A press on the band goes to the bar; input below it is in client coordinates.
  w.hook = nullptr;
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.id = w.getWindowHandle();
  m.code = kMsgMouseButton;
  m.input.x = 7;
  m.input.y = 5;
  m.input.button = kMouseButtonLeft;
  m.input.action = kMousePress;
  w.events.clear();
  WindowProc(m);
  ASSERT_EQ(presenter.presses.size(), 1u);
  EXPECT_EQ(presenter.presses[0], Point(7, 5));
  // The bar consumes the press; the window must not hear it as well.
  EXPECT_TRUE(w.events.empty());
  Point seen;
  w.hook = [&](int id, void* data) {
    if (id == kEventMouseButton) seen = Point(static_cast<MouseButtonEvent*>(data)->x, static_cast<MouseButtonEvent*>(data)->y);
  };
  m.input.y = 25;
  WindowProc(m);
  // Row 25 less the band's 20 is 5, so the program sees the same point as if there were no menu.
  EXPECT_EQ(seen, Point(7, 5));
  w.destroy();
  // The presenter is a local of this test; leaving it installed would give later tests a dangling
  // pointer. The window goes first, while its presenter is still in place.
  SetMenuPresenter(previous);
}

}  // namespace
}  // namespace VM::WKA
