// Window objects, their implementations over the window backend, creation and the window
// procedure.
#include "wka/Window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/MessageBox.h"
#include "qb/Region.h"
#include "platform/SdlWindowBackend.h"
#include "platform/PictureStream.h"
#include "platform/Resource.h"
#include "qb/Diagnostics.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/GraphicsContext.h"
#include "wka/Module.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {

using platform::NativeWindowState;
using platform::windowBackend;

// The window procedure gets codes from two sides: the backend's queued messages and the kMsg
// values this file sends itself. Both run through the same comparisons without a translation, so
// each pair has to be equal, and a mismatch stops the build here.
static_assert(kMsgSize == platform::kNativeMessageSize && kMsgExpose == platform::kNativeMessageExpose &&
              kMsgEnter == platform::kNativeMessageEnter);
static_assert(kMsgMouseButton == platform::kNativeMessageMouseButton &&
              kMsgMouseMove == platform::kNativeMessageMouseMove &&
              kMsgMouseWheel == platform::kNativeMessageMouseWheel && kMsgKeyDown == platform::kNativeMessageKeyDown &&
              kMsgKeyUp == platform::kNativeMessageKeyUp && kMsgChar == platform::kNativeMessageChar &&
              kMsgClose == platform::kNativeMessageClose && kMsgToTop == platform::kNativeMessageToTop &&
              kMsgActivate == platform::kNativeMessageActivate && kMsgFocusLost == platform::kNativeMessageFocusLost &&
              kMsgActivateApp == platform::kNativeMessageActivateApp &&
              kMsgDropFiles == platform::kNativeMessageDropFiles &&
              kMsgCaptureLost == platform::kNativeMessageCaptureLost &&
              kMsgInitMenuPopup == platform::kNativeMessageInitMenuPopup &&
              kMsgCommand == platform::kNativeMessageCommand &&
              kMsgCancelMode == platform::kNativeMessageCancelMode && kMsgLeave == platform::kNativeMessageLeave);

namespace {

// An entry is made when WindowProc sees the first message of a new handle, and goes after
// kMsgNcDestroy. The map owns nothing; ReapWindowImpl frees the implementations. Its order by
// handle matters too: RouteToChild walks it backwards to test the highest handle first.
std::map<WindowHandle, WindowImpl*> gWindows;    // association of handles with implementations
// Set by create() and taken by WindowProc for the first handle it does not know. While it is set,
// a nested create() is refused, since a new handle could not be told from the outer one.
FullWindowImpl* gCreating = nullptr;     // the implementation being created

// An empty rectangle counts as nothing, so the other one comes back unchanged; without this an
// empty (0, 0, 0, 0) would drag the bounds to the origin. (0, 0, 10, 10) with (20, 5, 30, 8) gives
// (0, 0, 30, 10).
Rect Unite(const Rect& a, const Rect& b) {
  if (a.mLeft >= a.mRight || a.mTop >= a.mBottom) return b;
  if (b.mLeft >= b.mRight || b.mTop >= b.mBottom) return a;
  return Rect(std::min(a.mLeft, b.mLeft), std::min(a.mTop, b.mTop), std::max(a.mRight, b.mRight),
              std::max(a.mBottom, b.mBottom));
}

// The window's client rectangle (screen) from the outer rectangle and its borders.
Rect ClientOf(const Rect& outer, const platform::FrameInsets& in) {
  return Rect(outer.mLeft + in.left, outer.mTop + in.top, outer.mRight - in.right,
              outer.mBottom - in.bottom);
}

// The inverse of ClientOf. Neither knows of the menu bar, which lies inside the frame at the top,
// so callers add or take off barHeight() themselves.
Rect GrowByFrame(const Rect& client, const platform::FrameInsets& in) {
  return Rect(client.mLeft - in.left, client.mTop - in.top, client.mRight + in.right,
              client.mBottom + in.bottom);
}

}  // namespace

// The zeroed buffer makes title a valid empty string before setTitle() is called, and gives the
// destructor an array to delete.
WindowParams::WindowParams() : title(new char[16]()) {}
WindowParams::~WindowParams() { delete[] title; }

// The text is copied, and null is taken as the empty text. The buffer grows when the text and its
// terminator do not fit and is otherwise reused. kTitle is set even for an empty text, so create()
// then uses that.
void WindowParams::setTitle(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t need = std::strlen(text) + 1;
  if (titleCapacity < need) {
    char* grown = new char[need];
    std::memcpy(grown, title, titleCapacity);
    delete[] title;
    title = grown;
    titleCapacity = static_cast<std::uint32_t>(need);
  }
  std::memcpy(title, text, need);
  flags |= kTitle;
}

WindowImpl::WindowImpl(WindowBase* owner) : owner(owner) {}
WindowImpl::~WindowImpl() = default;

// The order is a running drag, then the owner, then the application if asked for; the first that
// returns true ends it. Running out of memory is reported here and counts as not handled, while
// other exceptions pass to the caller, which for a message is WindowProc.
bool WindowImpl::deliverEvent(int id, void* data, bool toApplication) {
  try {
    if (dragRunning()) {
      // A running drag sees the mouse first; Escape ends it.
      if (id >= kEventMouseButton && id <= 1099 && dragMouseEvent(owner, id, data)) return true;
      // Only the low 16 bits name the key, so a code of 0x00010001 matches as 1 does.
      if (id == kEventKeyDown && (static_cast<const KeyDownEvent*>(data)->code & 0xFFFF) == 1) {
        endDrag();
        return true;
      }
    }
    if (owner != nullptr && owner->sendEvent(id, data)) return true;
    if (!toApplication) return false;
    Application* app = Application::getInstance();
    return app != nullptr && app->sendEvent(id, data);
  } catch (const std::bad_alloc&) {
    VM::QB::OutOfMemory("Cannot process GUI event!");
    return false;
  }
}

// The cursor is remembered as well as shown, so that showOwnCursor() can bring it back later.
void HandleWindowImpl::setCursor(CursorHandle value) {
  cursor = value;
  windowBackend().showCursor(const_cast<platform::NativeCursor*>(value));
}

void HandleWindowImpl::showOwnCursor() {
  platform::WindowBackend& backend = windowBackend();
  backend.showCursor(cursor != nullptr ? const_cast<platform::NativeCursor*>(cursor) : backend.systemCursor(0));
}

// A window that has set no cursor leaves the displayed one alone.
void HandleWindowImpl::resetCursor() {
  if (cursor == nullptr) return;
  cursor = nullptr;
  windowBackend().showCursor(windowBackend().systemCursor(0));
}

FullWindowImpl::~FullWindowImpl() = default;

bool FullWindowImpl::isVisible() { return windowHandle != 0 && windowBackend().isVisible(windowHandle); }

// Each window has one context, which paint() attaches as well. Here it is attached without an
// area, in paint() with the update rectangle, so the two uses should not be mixed.
GraphicsContext* FullWindowImpl::getDC() {
  if (windowHandle == 0 || !context) return nullptr;
  context->attach(windowHandle, nullptr);
  return context.get();
}

void FullWindowImpl::releaseDC(GraphicsContext* value) {
  if (value != nullptr) value->detach();
}

void FullWindowImpl::setTitle(const char* text) {
  if (windowHandle != 0) windowBackend().setTitle(windowHandle, text != nullptr ? text : "");
}

// A child window takes no menu. The old bar's height has to be measured before the menu is
// replaced, as barHeight() reads the current menu.
void FullWindowImpl::setMenu(const HMenu& value) {
  if ((style & kStyleChild) != 0) return;
  // The bar the window held before goes; the window grows or shrinks by the change of the band,
  // so the client size stays.
  const int before = barHeight();
  HMenu old = menu;
  menu = value;
  // A negative height marks the cache as empty, so the next barHeight() measures the new menu.
  cachedBarHeight = -1;
  barDirty = true;
  // Setting the same menu again only measures and draws it anew; destroying it would leave the
  // window with a dead handle.
  if (old.getHandle() != 0 && old.getHandle() != value.getHandle()) old.destroy();
  const int after = barHeight();
  if (windowHandle != 0 && after != before) {
    const Rect outer = windowBackend().outerRect(windowHandle);
    // Only the bottom edge moves. Going from no bar to one of 20 adds 20 to the outer height, and
    // taking it away removes them again.
    windowBackend().setOuterRect(windowHandle, Rect(outer.mLeft, outer.mTop, outer.mRight, outer.mBottom + after - before));
    invalidate();
    paintBar();
  }
}

// The result is 0 for a child window, without a menu and without a presenter, so callers can add
// it to any rectangle without asking first. The cached height is bound to the presenter that
// measured it, and another presenter measures again.
int FullWindowImpl::barHeight() const {
  if ((style & kStyleChild) != 0 || menu.getHandle() == 0) return 0;
  MenuPresenter* presenter = GetMenuPresenter();
  if (presenter == nullptr) return 0;
  // The band's height follows the bar's font, which stays while the bar exists.
  if (cachedBarHeight < 0 || cachedBarPresenter != presenter) {
    cachedBarHeight = std::max(presenter->menuBarHeight(menu), 0);
    cachedBarPresenter = presenter;
  }
  return cachedBarHeight;
}

// The surface and its size are recorded so that paint() can tell when the backend has put another
// one in place and the band is lost. Without a surface barDirty stays as it was, and a later paint
// can try again.
void FullWindowImpl::paintBar() {
  MenuPresenter* presenter = GetMenuPresenter();
  if (windowHandle == 0 || presenter == nullptr || barHeight() == 0) return;
  if (Picture* surface = windowBackend().surface(windowHandle)) {
    presenter->drawMenuBar(menu, windowHandle, *surface);
    barDirty = false;
    barSurface = surface;
    barSurfaceWidth = surface->width();
    barSurfaceHeight = surface->height();
  }
}

void FullWindowImpl::setIcon(int id) {
  // The icon is a TGA picture among the entry module's resources; without one nothing changes.
  AppModule* entry = GetEntry();
  // The range is checked before the conversion to unsigned, where -1 would become a large id.
  if (windowHandle == 0 || entry == nullptr || id < 0 || id > 0xFFFF) return;
  const auto bytes = platform::findResource(entry->instance, "ICON", static_cast<std::uint32_t>(id));
  if (!bytes) return;
  BytePictureStream stream(*bytes);
  Picture icon;
  // The picture is a local that ends with this call, so the backend gets a pointer it can use only
  // during setIcon().
  if (icon.readTGA(stream, true) && icon.width() > 0) windowBackend().setIcon(windowHandle, &icon);
}

void FullWindowImpl::show(bool visible) {
  if (windowHandle == 0) return;
  windowBackend().show(windowHandle, visible);
  if (visible) invalidate();
}

void FullWindowImpl::bringToTop() {
  if (windowHandle != 0) windowBackend().raise(windowHandle);
}

// The steps run from the inside out: children, kMsgDestroy while the window still has its
// association, kMsgNcDestroy which ends it, then the system window and the menu.
void FullWindowImpl::destroy() {
  if (windowHandle == 0 || destroying) return;  // a destroy from inside the destroyed event does nothing
  destroying = true;
  // The handle is copied because kMsgNcDestroy sets windowHandle to 0 and may free this object.
  // After that message only the locals id and bar may be used.
  const WindowHandle id = windowHandle;
  // Child windows go first, as their system windows go with this one.
  for (WindowImpl* child : ChildWindowImpls(owner)) {
    if (child != this) child->destroy();
  }
  WindowProc(id, kMsgDestroy, 0);
  // The menu bar dies with its window (taken first: the reaping may free this implementation).
  HMenu bar = menu;
  menu = HMenu();
  WindowProc(id, kMsgNcDestroy, 0);
  windowBackend().destroy(id);
  bar.destroy();
}

void FullWindowImpl::maximize() {
  if (windowHandle == 0) return;
  windowBackend().setState(windowHandle, NativeWindowState::kMaximized);
  // The state is read back, so the message carries what the backend reports and not what was asked
  // for.
  WindowProc(windowHandle, kMsgSize, static_cast<int>(windowBackend().state(windowHandle)));
}

void FullWindowImpl::minimize() {
  if (windowHandle == 0) return;
  windowBackend().setState(windowHandle, NativeWindowState::kMinimized);
  WindowProc(windowHandle, kMsgSize, static_cast<int>(NativeWindowState::kMinimized));
}

void FullWindowImpl::restore() {
  if (windowHandle == 0) return;
  windowBackend().setState(windowHandle, NativeWindowState::kRestored);
  WindowProc(windowHandle, kMsgSize, static_cast<int>(NativeWindowState::kRestored));
}

bool FullWindowImpl::isMaximized() {
  return windowHandle != 0 && windowBackend().state(windowHandle) == NativeWindowState::kMaximized;
}

bool FullWindowImpl::isMinimized() {
  return windowHandle != 0 && windowBackend().state(windowHandle) == NativeWindowState::kMinimized;
}

// Besides the client area this marks the menu band for drawing, which invalidateRect() does not.
void FullWindowImpl::invalidate() {
  barDirty = true;
  Size s;
  getSize(s, true);
  invalidateRect(Rect(0, 0, s.width, s.height));
}

// The rectangle is cut to the client area, and nothing happens if no part is left. In a client of
// 100 by 50, (-5, 10, 20, 60) becomes (0, 10, 20, 50).
void FullWindowImpl::invalidateRect(const Rect& rect) {
  if (windowHandle == 0) return;
  Size s;
  getSize(s, true);
  const Rect clipped(std::max(rect.mLeft, 0), std::max(rect.mTop, 0),
                     std::min(rect.mRight, s.width), std::min(rect.mBottom, s.height));
  if (clipped.mLeft >= clipped.mRight || clipped.mTop >= clipped.mBottom) return;
  // The bounds have to grow before the part is added, because addUpdatePart falls back on
  // updateRect when its array is full.
  updateRect = Unite(updateRect, clipped);
  addUpdatePart(clipped);
  // The paint message goes behind what is queued: it arrives when the window's queue is empty.
  if (!paintPosted) {
    // Further rectangles only add to the area until paint() clears this, so one queued message
    // serves them all.
    paintPosted = true;
    platform::SystemMessage message;
    message.kind = platform::SystemMessage::kWindow;
    message.id = windowHandle;
    message.code = kMsgPaint;
    platform::eventSource().post(message);
  }
}

// Keeps the parts apart from each other. With (0, 0, 10, 10) and (20, 0, 30, 10) stored, a new
// (10, 0, 20, 10) touches the first and becomes (0, 0, 20, 10), then touches the second, and the
// single part (0, 0, 30, 10) is left.
void FullWindowImpl::addUpdatePart(Rect part) {
  // A part that overlaps or touches another takes it in, and the grown part is tried again.
  for (int i = 0; i < updatePartCount;) {
    const Rect& other = updateParts[i];
    if (part.mLeft <= other.mRight && other.mLeft <= part.mRight && part.mTop <= other.mBottom &&
        other.mTop <= part.mBottom) {
      part = Unite(part, other);
      // The last entry fills the gap, since the order of the parts has no meaning. The search
      // starts over because the grown part may now reach entries it had passed. Unite comes first,
      // as other refers to the slot being overwritten.
      updateParts[i] = updateParts[--updatePartCount];
      i = 0;
    } else {
      ++i;
    }
  }
  if (updatePartCount == kUpdateParts) {  // too many: their bounds, which hold this one too
    updateParts[0] = updateRect;
    updatePartCount = 1;
    return;
  }
  updateParts[updatePartCount++] = part;
}

// When the region gives no separate rectangles its box stands for it, unless that is empty too.
void FullWindowImpl::invalidateRegion(const VM::QB::Region& region) {
  const std::vector<VM::QB::RegionRect> rects = region.rects();
  if (rects.empty()) {
    const VM::QB::RegionRect& box = region.box();
    if (!box.isEmpty()) invalidateRect(Rect(box.left, box.top, box.right, box.bottom));
    return;
  }
  for (const VM::QB::RegionRect& r : rects) invalidateRect(Rect(r.left, r.top, r.right, r.bottom));
}

// Paints at once without waiting for the queue. The message already posted still arrives later,
// and paint() returns early if nothing has become invalid since.
void FullWindowImpl::update() {
  if (windowHandle != 0 && updateRect.mLeft < updateRect.mRight) WindowProc(windowHandle, kMsgPaint, 0);
}

bool FullWindowImpl::getUpdateRect(Rect& rect) {
  if (updateRect.mLeft >= updateRect.mRight || updateRect.mTop >= updateRect.mBottom) {
    rect = Rect();
    return false;
  }
  rect = updateRect;
  return true;
}

void FullWindowImpl::paint() {
  // Cleared before the event, so that an invalidation made by the paint handler posts a new
  // message instead of being lost.
  paintPosted = false;
  if (windowHandle == 0 || updateRect.mLeft >= updateRect.mRight) return;
  // The area and its parts are taken and emptied before the handler runs; what it invalidates is
  // then collected for the next paint and not wiped out afterwards.
  const Rect area = updateRect;
  updateRect = Rect();
  context->attach(windowHandle, &area);
  context->paintParts.assign(updateParts, updateParts + updatePartCount);
  updatePartCount = 0;
  PaintEvent event{context.get()};
  deliverEvent(kEventPaint, &event, false);
  // The handler may have destroyed the window, in which case attach(0) has already dropped the
  // context.
  if (context) context->detach();
  // The client's paint never reaches the band: it is drawn again only when it was lost.
  const Picture* surface = windowBackend().surface(windowHandle);
  // The band is lost when invalidate(), onSize() or setMenu() marked it, or when the surface
  // differs in address or size from the one paintBar() recorded. The size is compared too, as a
  // new surface may lie at the old address.
  if (barDirty || surface != barSurface ||
      (surface != nullptr && (surface->width() != barSurfaceWidth || surface->height() != barSurfaceHeight)))
    paintBar();
}

void FullWindowImpl::getRect(Rect& rect, bool client) {
  if (windowHandle == 0) {
    rect = Rect();
    return;
  }
  platform::WindowBackend& backend = windowBackend();
  Rect outer = backend.outerRect(windowHandle);
  if (isMaximized()) {
    // The position raised to at least 0, the size kept.
    const int left = std::max(outer.mLeft, 0), top = std::max(outer.mTop, 0);
    // An outer rectangle of (-8, -8, 1928, 1048) becomes (0, 0, 1936, 1056).
    outer = Rect(left, top, left + outer.mRight - outer.mLeft, top + outer.mBottom - outer.mTop);
  }
  rect = client ? ClientOf(outer, backend.insets(windowHandle)) : outer;
  // The client starts below the menu band. In a window lower than the band the top stops at the
  // bottom edge, so the height is 0 and not negative.
  if (client) rect.mTop = std::min(rect.mTop + barHeight(), rect.mBottom);
}

// A restored window is moved at once and gets a size message. In another state only the rectangle
// it will return to changes, so the resized event is sent directly.
void FullWindowImpl::setRect(const Rect& value, bool client) {
  if (windowHandle == 0) return;
  Rect outer = client ? GrowByFrame(value, windowBackend().insets(windowHandle)) : value;
  // The band lies above the client area: a client top of 100 with a frame of 30 and a bar of 20
  // gives an outer top of 50.
  if (client) outer.mTop -= barHeight();
  if (isRestored()) {
    windowBackend().setOuterRect(windowHandle, outer);
    WindowProc(windowHandle, kMsgSize, 0);
  } else {
    setPlacement(outer, false);
    deliverEvent(kEventResized, nullptr, false);
  }
}

void FullWindowImpl::getPosition(Point& p, bool client) {
  Rect r;
  getRect(r, client);
  p = Point(r.mLeft, r.mTop);
}

void FullWindowImpl::setPosition(const Point& value, bool client) {
  if (windowHandle == 0) return;
  const platform::FrameInsets in = windowBackend().insets(windowHandle);
  Point p = client ? Point(value.mX - in.left, value.mY - in.top - barHeight()) : value;
  const Rect work = windowBackend().workArea();
  // The corner is kept at least 4 short of the right and bottom edges of the work area, so a piece
  // of the window stays in reach: with a right edge of 1920, an x of 3000 becomes 1916. To the
  // left and upwards there is no limit.
  p = Point(std::min(p.mX, work.mRight - 4), std::min(p.mY, work.mBottom - 4));
  const Rect restored = windowBackend().restoredRect(windowHandle);
  // The size comes from the restored rectangle, so moving a maximized window does not give it the
  // maximized size when it is restored. As the size is kept, no size message follows.
  const Rect moved(p.mX, p.mY, p.mX + (restored.mRight - restored.mLeft),
                   p.mY + (restored.mBottom - restored.mTop));
  if (isRestored()) windowBackend().setOuterRect(windowHandle, moved);
  else windowBackend().setRestoredRect(windowHandle, moved);
}

void FullWindowImpl::getSize(Size& s, bool client) {
  Rect r;
  getRect(r, client);
  s = Size{r.mRight - r.mLeft, r.mBottom - r.mTop};
}

void FullWindowImpl::setSize(const Size& value, bool client) {
  if (windowHandle == 0) return;
  const platform::FrameInsets in = windowBackend().insets(windowHandle);
  const int width = client ? value.width + in.left + in.right : value.width;
  // With a frame of 31 above and 8 below and a bar of 20, a client height of 480 needs an outer
  // height of 539.
  const int height = client ? value.height + in.top + in.bottom + barHeight() : value.height;
  const Rect restored = windowBackend().restoredRect(windowHandle);
  const Rect sized(restored.mLeft, restored.mTop, restored.mLeft + platform::ClampWindowSize(width),
                   restored.mTop + platform::ClampWindowSize(height));
  if (isRestored()) {
    windowBackend().setOuterRect(windowHandle, sized);
    WindowProc(windowHandle, kMsgSize, 0);
  } else {
    windowBackend().setRestoredRect(windowHandle, sized);
    deliverEvent(kEventResized, nullptr, false);
  }
}

// Works as getRect() does, but on the rectangle of the restored state, whatever state the window
// is in now.
void FullWindowImpl::getPlacement(Rect& rect, bool client) {
  if (windowHandle == 0) {
    rect = Rect();
    return;
  }
  const Rect outer = windowBackend().restoredRect(windowHandle);
  rect = client ? ClientOf(outer, windowBackend().insets(windowHandle)) : outer;
  if (client) rect.mTop = std::min(rect.mTop + barHeight(), rect.mBottom);
}

// Sends no event; a caller that wants one sends it itself, as setRect() does.
void FullWindowImpl::setPlacement(const Rect& value, bool client) {
  if (windowHandle == 0) return;
  Rect outer = client ? GrowByFrame(value, windowBackend().insets(windowHandle)) : value;
  if (client) outer.mTop -= barHeight();
  windowBackend().setRestoredRect(windowHandle, outer);
}

void FullWindowImpl::clientRectToScreen(Rect& rect) {
  Point a(rect.mLeft, rect.mTop), b(rect.mRight, rect.mBottom);
  clientToScreen(a);
  clientToScreen(b);
  rect = Rect(a.mX, a.mY, b.mX, b.mY);
}

// The origin is the client corner from getRect(), so the frame and the menu band are already
// counted.
void FullWindowImpl::clientToScreen(Point& p) {
  Rect client;
  getRect(client, true);
  p = Point(p.mX + client.mLeft, p.mY + client.mTop);
}

void FullWindowImpl::setCapture() {
  if (windowHandle == 0) return;
  // The window that held the capture hears that it went.
  std::vector<WindowHandle> losers;
  // The losers are collected first and told after the loop, because a handler may create or
  // destroy windows and so change gWindows. Handles are kept instead of pointers, as an earlier
  // handler may have freed a later implementation.
  for (const auto& [handle, impl] : gWindows) {
    auto* full = dynamic_cast<FullWindowImpl*>(impl);
    if (full != nullptr && full != this && full->capture) {
      full->capture = false;
      losers.push_back(handle);
    }
  }
  capture = true;
  windowBackend().captureMouse(windowHandle);
  for (WindowHandle handle : losers) WindowProc(handle, kMsgCaptureLost, 0);
}

// The backend is called only if this window held the capture, so that another window's capture is
// not ended by mistake. The result tells whether it did.
bool FullWindowImpl::releaseCapture() {
  const bool had = capture;
  if (had) windowBackend().captureMouse(0);
  capture = false;
  return had;
}

void FullWindowImpl::setFocus() {
  if (windowHandle == 0) return;
  // A child's focus is recorded in its top window, which the display gives the keys.
  FullWindowImpl* top = this;
  // Climbs over nested child windows to the first that is not a child, and stops early where a
  // parent is missing or has no system window.
  while ((top->style & kStyleChild) != 0 && top->owner != nullptr && top->owner->parent != nullptr) {
    auto* up = dynamic_cast<FullWindowImpl*>(top->owner->parent->impl);
    if (up == nullptr || up->windowHandle == 0) break;
    top = up;
  }
  // RouteToChild reads this to pass the keys on; 0 means that the top window keeps them itself.
  top->focusChild = top == this ? 0 : windowHandle;
  windowBackend().raise(top->windowHandle);
}

void FullWindowImpl::acceptDrop(int type) {
  // Only the file type changes anything; other types are the program's own drags.
  if (static_cast<std::uint32_t>(type) == kDragTypeFiles) acceptsFiles = true;
}

// A new handle gets a fresh context, 0 drops it, and the same handle again changes nothing.
// WindowProc calls this at both ends of a window's life.
void FullWindowImpl::attach(WindowHandle value) {
  if (value != windowHandle) {
    if (context) context->detach();
    context.reset();
    if (value != 0) context = std::make_unique<GraphicsContext>();
  }
  windowHandle = value;
}

// Turns the parameters into a backend request and binds the new window through gCreating. The
// result is the handle, or 0 on failure, after which CreateWith deletes this object.
WindowHandle FullWindowImpl::create(const WindowParams& params, int kind, std::uint32_t styleBits,
                            std::uint32_t exStyle, bool resizable) {
  if (gCreating != nullptr) return 0;
  if (owner != nullptr) autoDelete = owner->autoDelete;
  style = styleBits;
  hasBackground = (params.flags & WindowParams::kBackground) != 0;
  background = params.background;
  WindowBase* parentWindow = (params.flags & WindowParams::kParent) != 0 ? params.parent : nullptr;
  if (owner != nullptr) owner->parent = parentWindow;
  const bool child = (styleBits & kStyleChild) != 0;

  platform::WindowBackend& backend = windowBackend();
  platform::NativeWindowRequest request;
  // A top-level window is without a frame if its style has neither bit of 0x00C00000: 0x82000000
  // has none, 0x82480000 has one.
  request.borderless = kind == kKindFrameless || (!child && (styleBits & 0x00C00000u) == 0);
  request.utility = (exStyle & kExStyleToolWindow) != 0;
  request.popupMenu = (exStyle & kExStylePopupMenu) != 0;
  if (hasBackground) request.background = background;
  // The argument counts only for an MDI child. Otherwise the style decides: 0xCF0000 contains
  // 0x00040000, 0xCB0000 does not.
  request.resizable = kind == kKindMdiChild ? resizable : (styleBits & 0x00040000u) != 0;
  request.parent = child && parentWindow != nullptr ? parentWindow->getWindowHandle() : 0;
  // A top-level window with a parent is owned by it: it stays above it.
  request.owner = !child && parentWindow != nullptr ? parentWindow->getWindowHandle() : 0;
  // Refused before gCreating is set, so there is nothing to undo.
  if (child && request.parent == 0) return 0;
  const platform::FrameInsets in = request.borderless || child ? platform::FrameInsets() : backend.framedInsets();

  int width = 640, height = 480;
  if ((params.flags & WindowParams::kSize) != 0) {
    width = params.right - params.left;
    height = params.bottom - params.top;
    // The caller gave the inner size, so the frame is added. The menu bar is not counted here;
    // setMenu() enlarges the window for it later.
    if ((params.flags & WindowParams::kClientSize) != 0) {
      width += in.left + in.right;
      height += in.top + in.bottom;
    }
  }
  width = platform::ClampWindowSize(width);
  height = platform::ClampWindowSize(height);
  const Rect work = backend.workArea();
  int x = work.mLeft + 32, y = work.mTop + 32;
  if ((params.flags & WindowParams::kPosition) != 0) {
    x = params.left;
    y = params.top;
    if ((params.flags & WindowParams::kClientPosition) != 0) {
      x -= in.left;
      y -= in.top;
    }
    // A child's position is relative to its parent, so the limits of the screen's work area do not
    // apply to it.
    if (!child) {
      x = std::clamp(x, work.mLeft, work.mRight);
      y = std::clamp(y, work.mTop, work.mBottom);
    }
  }
  x = platform::ClampWindowCoordinate(x);
  y = platform::ClampWindowCoordinate(y);
  request.outer = Rect(x, y, x + width, y + height);
  request.title = (params.flags & WindowParams::kTitle) != 0 && params.title != nullptr ? params.title : "";
  if (kind == kKindMdiChild && !resizable) {
    fixedWidth = width;
    fixedHeight = height;
  }

  // Has to be set before the backend is called, as messages for the new handle may arrive before
  // create() returns and need an implementation.
  gCreating = this;
  const WindowHandle id = backend.create(request);
  if (id == 0) {
    gCreating = nullptr;
    return 0;
  }
  if (fixedWidth > 0) {
    backend.setFixedClientSize(id, width - in.left - in.right, height - in.top - in.bottom);
  }
  // If no message has come for the handle yet, this one makes the association.
  WindowProc(id, kMsgCreate, 0);
  gCreating = nullptr;
  if (child) backend.show(id, true);
  return id;
}

void FullWindowImpl::onSize(NativeWindowState state) {
  // A new size gives a new surface: the band is drawn on it at the next paint.
  barDirty = true;
  // With a menu bar the whole window has to be painted, as the band spans the new width. A
  // minimized window gets neither a paint nor an event.
  if (state != NativeWindowState::kMinimized && barHeight() > 0) invalidate();
  if (state != NativeWindowState::kMinimized) deliverEvent(kEventResized, nullptr, false);
}

long FullWindowImpl::handleMessage(const platform::SystemMessage& message) {
  return HandleWindowMessage(*this, message);
}

void FrameWindowImpl::onSize(NativeWindowState state) {
  if (state != NativeWindowState::kMinimized) {
    Size s;
    getSize(s, true);
    // fitChild() has sent the resized event itself, so the base method would send it a second
    // time.
    if (fitChild(s.width, s.height)) return;
  }
  FullWindowImpl::onSize(state);
}

// Only the width follows the parent; a child at (0, 20, 300, 200) becomes (0, 20, 500, 200) for a
// width of 500. False means there was no visible child and no event was sent.
bool FrameWindowImpl::fitChild(int width, int) {
  if (child == nullptr || !child->isVisible()) return false;
  // A child's rectangle is kept relative to the parent's client area.
  const WindowHandle handle = child->getWindowHandle();
  const Rect r = windowBackend().outerRect(handle);
  windowBackend().setOuterRect(handle, Rect(r.mLeft, r.mTop, r.mLeft + width, r.mBottom));
  deliverEvent(kEventResized, nullptr, false);
  return true;
}

namespace {

bool IsMouseMessage(int code) {
  return code == kMsgMouseButton || code == kMsgMouseMove || code == kMsgMouseWheel;
}

bool IsFocusMessage(int code) {
  return code == kMsgKeyDown || code == kMsgKeyUp || code == kMsgChar || code == kMsgFocusLost ||
         code == kMsgCaptureLost;
}

// The child window a message of the window concerns, with the message as the child receives it:
// mouse messages go to the child holding the capture or else to the visible child under the
// point, in the child's coordinates; keys, characters and the loss of focus or capture to the
// child with the keyboard focus. Null when the window keeps the message.
FullWindowImpl* RouteToChild(const FullWindowImpl& window, const platform::SystemMessage& m,
                             platform::SystemMessage& out) {
  // Only windows without the child style pass messages on. This also ends the recursion in
  // WindowProc, since the targets found here carry that style.
  if (window.owner == nullptr || (window.style & kStyleChild) != 0) return nullptr;
  if (IsFocusMessage(m.code)) {
    if (window.focusChild == 0 || window.focusChild == window.windowHandle) return nullptr;
    auto* child = dynamic_cast<FullWindowImpl*>(FindWindowImpl(window.focusChild));
    if (child == nullptr || child->windowHandle == 0) return nullptr;  // the child went
    out = m;
    out.id = child->windowHandle;
    return child;
  }
  if (!IsMouseMessage(m.code) || window.capture) return nullptr;
  platform::WindowBackend& backend = windowBackend();
  FullWindowImpl* target = nullptr;
  // The latest child lies on top.
  for (auto it = gWindows.rbegin(); it != gWindows.rend() && target == nullptr; ++it) {
    auto* child = dynamic_cast<FullWindowImpl*>(it->second);
    if (child == nullptr || child == &window || child->owner == nullptr || child->owner->parent != window.owner ||
        (child->style & kStyleChild) == 0 || !child->capture) {
      continue;
    }
    target = child;
  }
  for (auto it = gWindows.rbegin(); it != gWindows.rend() && target == nullptr; ++it) {
    auto* child = dynamic_cast<FullWindowImpl*>(it->second);
    if (child == nullptr || child == &window || child->owner == nullptr || child->owner->parent != window.owner ||
        (child->style & kStyleChild) == 0 || !backend.isVisible(it->first)) {
      continue;
    }
    const Rect r = backend.outerRect(it->first);
    // The right and bottom edges do not belong to the child, so of two children side by side only
    // one gets a point on their border.
    if (m.input.x >= r.mLeft && m.input.x < r.mRight && m.input.y >= r.mTop && m.input.y < r.mBottom) target = child;
  }
  if (target == nullptr) return nullptr;
  const Rect r = backend.outerRect(target->windowHandle);
  out = m;
  out.id = target->windowHandle;
  // A point of (120, 60) over a child at (100, 50) reaches it as (20, 10).
  out.input.x -= r.mLeft;
  out.input.y -= r.mTop;
  return target;
}

}  // namespace

// The test is on the owner's parent and not on the style, so top-level windows owned by the parent
// are listed as well and go with it in destroy(). A null parent gives an empty list; otherwise it
// would match the windows that have no parent.
std::vector<WindowImpl*> ChildWindowImpls(const WindowBase* parent) {
  std::vector<WindowImpl*> children;
  if (parent == nullptr) return children;
  for (const auto& [handle, impl] : gWindows) {
    if (impl->owner != nullptr && impl->owner->parent == parent) children.push_back(impl);
  }
  return children;
}

WindowImpl* FindWindowImpl(WindowHandle windowHandle) {
  auto it = gWindows.find(windowHandle);
  return it != gWindows.end() ? it->second : nullptr;
}

long WindowProc(WindowHandle windowHandle, int message, std::int64_t value) {
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.id = windowHandle;
  m.code = message;
  m.value = value;
  return WindowProc(m);
}

// Finds or binds the implementation, passes the message to a child if one is concerned, and
// otherwise handles it. The last step may free the implementation, so callers must not rely on it
// afterwards.
long WindowProc(const platform::SystemMessage& m) {
  const WindowHandle windowHandle = m.id;
  const int message = m.code;
  WindowImpl* base = FindWindowImpl(windowHandle);
  if (base == nullptr) {
    if (gCreating == nullptr) return 0;
    // An unknown handle while a window is being created is taken to be that window. Clearing
    // gCreating at once lets handlers of the following messages create further windows.
    gCreating->attach(windowHandle);
    gWindows[windowHandle] = gCreating;
    base = gCreating;
    gCreating = nullptr;
  }
  auto* impl = dynamic_cast<FullWindowImpl*>(base);
  if (impl == nullptr || impl->windowHandle != windowHandle) return 0;
  platform::SystemMessage routed;
  if (RouteToChild(*impl, m, routed) != nullptr) return WindowProc(routed);
  // Counts the calls in progress on this implementation. If a handler destroys its own window, the
  // nested kMsgNcDestroy brings the count from 2 back to 1 and frees nothing; the outer call
  // reaches 0 and does the freeing.
  impl->busy += 1;
  long result = 0;
  try {
    result = impl->handleMessage(m);
  } catch (const std::exception& e) {
    // A handler's error ends the message, never the program: the user reads it and goes on.
    ShowMessageTextOk(e.what());
  } catch (...) {
    ShowMessageTextOk("An unexpected error ended the last action.");
  }
  impl->busy -= 1;
  if (message == kMsgNcDestroy) {
    // The association, the handle and the owner's pointer all go before the reaping, which acts
    // only on a destroyed implementation without a handle.
    gWindows.erase(windowHandle);
    impl->attach(0);
    if (impl->owner != nullptr) impl->owner->impl = nullptr;
    impl->destroyed = true;
  }
  ReapWindowImpl(impl);
  return result;
}

// Frees the implementation once its window is gone and no call is running on it. True means that
// the pointer is no longer valid.
bool ReapWindowImpl(HandleWindowImpl* impl) {
  if (!impl->destroyed || impl->windowHandle != 0 || impl->busy > 0) return false;
  // Cleared first, so that a call made while the owner is being deleted cannot reap a second time.
  impl->destroyed = false;
  WindowBase* owner = impl->owner;
  if (impl->autoDelete && owner != nullptr) {
    impl->owner = nullptr;
    // After kMsgNcDestroy the owner's impl is null, so its destructor returns early and the
    // implementation is freed once, below.
    delete owner;
  }
  delete impl;
  return true;
}

void DispatchWindowMessage(const platform::SystemMessage& message) {
  // The lookup is needed although WindowProc makes its own: there, a stale handle arriving during
  // a creation would be bound to the new window.
  WindowImpl* impl = FindWindowImpl(message.id);
  if (impl == nullptr) return;  // a window gone since the message was posted
  WindowProc(message);
}

bool registerWindowClasses() { return true; }
void unregisterWindowClasses() {}

WindowBase::~WindowBase() {
  forgetDragWindow(this);
  WindowImpl* own = impl;
  if (own == nullptr) return;
  // Detached first: the reaping then frees the implementation alone.
  own->owner = nullptr;
  // With autoDelete left on, the reaping would be set to delete an owner whose destructor is
  // already running.
  own->autoDelete = false;
  own->destroy();
  // WindowProc clears this pointer through the owner, which was detached above, so it has to be
  // done here.
  impl = nullptr;
}

// This method and the ones after it pass the call to the implementation. Before a creation and
// after a destruction there is none, and they then do nothing or give an empty, false or zero
// answer, except for getPosition().
void WindowBase::setCursor(CursorHandle cursor) {
  if (impl != nullptr) impl->setCursor(cursor);
}
void WindowBase::resetCursor() {
  if (impl != nullptr) impl->resetCursor();
}
bool WindowBase::isVisible() const { return impl != nullptr && impl->isVisible(); }
GraphicsContext* WindowBase::getDC() { return impl != nullptr ? impl->getDC() : nullptr; }
void WindowBase::releaseDC(GraphicsContext* context) {
  if (impl != nullptr) impl->releaseDC(context);
}
void WindowBase::setTitle(const char* text) {
  if (impl != nullptr) impl->setTitle(text);
}
void WindowBase::setIcon(int id) {
  if (impl != nullptr) impl->setIcon(id);
}
void WindowBase::show(bool visible) {
  if (impl != nullptr) impl->show(visible);
}
void WindowBase::bringToTop() {
  if (impl != nullptr) impl->bringToTop();
}
void WindowBase::destroy() {
  if (impl != nullptr) impl->destroy();
}
void WindowBase::invalidate() {
  if (impl != nullptr) impl->invalidate();
}
void WindowBase::invalidateRect(const Rect& rect) {
  if (impl != nullptr) impl->invalidateRect(rect);
}
void WindowBase::update() {
  if (impl != nullptr) impl->update();
}
void WindowBase::getRect(Rect& rect, bool client) const {
  if (impl != nullptr) impl->getRect(rect, client);
  else rect = Rect();
}
void WindowBase::getPosition(Point& p, bool client) const {
  // Without an implementation the answer is (-1, -1), not the origin as in getRect().
  if (impl != nullptr) impl->getPosition(p, client);
  else p = Point(-1, -1);
}
void WindowBase::setPosition(const Point& p, bool client) {
  if (impl != nullptr) impl->setPosition(p, client);
}
void WindowBase::getSize(Size& s, bool client) const {
  if (impl != nullptr) impl->getSize(s, client);
  else s = Size();
}
void WindowBase::setSize(const Size& s, bool client) {
  if (impl != nullptr) impl->setSize(s, client);
}
void WindowBase::clientRectToScreen(Rect& rect) const {
  if (impl != nullptr) impl->clientRectToScreen(rect);
}
void WindowBase::clientToScreen(Point& p) const {
  if (impl != nullptr) impl->clientToScreen(p);
}
void WindowBase::setCapture() {
  if (impl != nullptr) impl->setCapture();
}
bool WindowBase::releaseCapture() { return impl != nullptr && impl->releaseCapture(); }
void WindowBase::setFocus() {
  if (impl != nullptr) impl->setFocus();
}
bool WindowBase::releaseFocus() { return impl != nullptr && impl->releaseFocus(); }
void WindowBase::acceptDrop(int type) {
  if (impl != nullptr) impl->acceptDrop(type);
}
WindowHandle WindowBase::getWindowHandle() const { return impl != nullptr ? impl->handle() : 0; }

// ReapWindowImpl reads the implementation's copy, so an existing one is updated too. A value set
// before the creation is picked up by create().
void Window::setAutoDelete(bool value) {
  autoDelete = value;
  if (impl != nullptr) impl->autoDelete = value;
}

namespace {

// Makes the implementation and the system window; false (and no implementation) on failure.
template <class Impl>
bool CreateWith(WindowBase* window, const WindowParams& params, int kind, std::uint32_t style,
                std::uint32_t exStyle, bool resizable) {
  // A window that already has an implementation is not created twice.
  if (window->impl != nullptr) return false;
  auto* impl = new Impl(window);
  // Stored before the creation, because events sent during it may call the window's methods, which
  // need the implementation.
  window->impl = impl;
  if (impl->create(params, kind, style, exStyle, resizable) == 0) {
    // Never associated: nothing else knows the implementation.
    window->impl = nullptr;
    delete impl;
    return false;
  }
  return true;
}

}  // namespace

bool Window::createChild(const WindowParams& params) {
  constexpr std::uint32_t kPlaced = WindowParams::kSize | WindowParams::kPosition;
  const bool hasParent = (params.flags & WindowParams::kParent) != 0 && params.parent != nullptr;
  // Given both size and position, the parameters are used as they are. If one of them is missing
  // and there is a parent, the child covers the parent's whole client area and the other one is
  // ignored.
  if ((params.flags & kPlaced) == kPlaced || !hasParent) {
    return CreateWith<FullWindowImpl>(this, params, kKindNormal, 0x50010000u, 0x10000u, true);
  }
  // The parent's client rectangle moved to (0, 0), below the parent's menu bar.
  WindowParams covering;
  // The rectangle below is already final, so the client flags are removed to keep create() from
  // adding a frame to it.
  covering.flags = (params.flags | kPlaced) & ~(WindowParams::kClientSize | WindowParams::kClientPosition);
  covering.options = params.options;
  Size client;
  params.parent->getSize(client, true);
  const auto* parentImpl = dynamic_cast<const FullWindowImpl*>(params.parent->impl);
  covering.top = parentImpl != nullptr ? parentImpl->barHeight() : 0;
  covering.right = client.width;
  // A parent client of 800 by 600 under a bar of 20 gives a top of 20 and a bottom of 620.
  covering.bottom = covering.top + client.height;
  // Copied with setTitle(), since both parameter objects delete their own title.
  if ((params.flags & WindowParams::kTitle) != 0) covering.setTitle(params.title);
  covering.background = params.background;
  covering.parent = params.parent;
  return CreateWith<FullWindowImpl>(this, covering, kKindNormal, 0x50010000u, 0x10000u, true);
}

// The options are applied in order, and later ones win: 0x08 with 0x20 gives 0x82400000, while
// 0x80 or 0x100 replaces the style with 0x82000000, which create() treats as having no frame.
bool PopupWindow::create(const WindowParams& params) {
  std::uint32_t style = 0x82C80000u;
  if ((params.options & 0x08) != 0) style = 0x82480000u;
  if ((params.options & 0x20) != 0) style &= ~0x00080000u;
  if ((params.options & 0x80) != 0) style = 0x82000000u;
  std::uint32_t exStyle = kExStyleToolWindow;
  if ((params.options & 0x100) != 0) {
    style = 0x82000000u;
    exStyle |= kExStylePopupMenu;
  }
  return CreateWith<FullWindowImpl>(this, params, kKindNormal, style, exStyle, (params.options & 0x02) != 0);
}

bool MainWindow::create(const WindowParams& params) {
  // Option 0x80 removes the frame through the kind, although the style chosen next still has the
  // frame bits.
  const int kind = (params.options & 0x80) != 0 ? kKindFrameless : kKindNormal;
  const std::uint32_t style = (params.options & 0x01) != 0 ? 0xCB0000u : 0xCF0000u;
  if (!CreateWith<FrameWindowImpl>(this, params, kind, style, 0, (params.options & 0x01) == 0)) {
    return false;
  }
  if (Application* app = Application::getInstance()) {
    app->setMainWindow(this);
    // The menu is set once the window exists, so that setMenu() can enlarge it and the client area
    // keeps the size asked for.
    if (app->menuBar != 0 && impl != nullptr) impl->setMenu(app->getMenuBar());
  }
  return true;
}

MainWindow::~MainWindow() {
  Application* app = Application::getInstance();
  // The application is told only if it still points to this window; another main window may have
  // taken the place.
  if (app != nullptr && app->getMainWindow() == this) app->setMainWindow(nullptr);
}

bool MainWindow::onEvent(int id, void* data) {
  Application* app = Application::getInstance();
  if (id == kEventDestroyed) {
    // The loss of the main window ends the program. False leaves the event open for others to
    // handle.
    if (app != nullptr) app->requestQuit();
    return false;
  }
  // The application gets close requests and the ids 1300 to 1399; everything else, and everything
  // when there is no application, goes to the base class.
  if (app == nullptr || (id != kEventCloseRequest && (id < 1300 || id > 1399))) return Window::onEvent(id, data);
  // The implementation outlives a destruction during the call.
  WindowImpl* own = impl;
  // The raised count keeps ReapWindowImpl from freeing the implementation. The local pointer is
  // needed for lowering it again, as a destruction sets impl to null.
  if (own != nullptr) own->busy += 1;
  WindowBase* window = this;
  bool result = true;
  if (id == kEventCloseRequest) {
    // Starts as true, so the window may close unless a handler of kEventMayQuit objects.
    bool mayQuit = true;
    app->dispatchEvent(kEventMayQuit, &mayQuit, &window);
    static_cast<CloseRequestEvent*>(data)->allow = mayQuit ? 1 : 0;
  } else {
    result = app->dispatchEvent(id, data, &window);
  }
  if (own != nullptr) own->busy -= 1;
  return result;
}

bool StandaloneWindow::create(const WindowParams& params) {
  // Options 0x01: a fixed frame, as a main window's.
  const bool fixed = (params.options & 0x01) != 0;
  // Unlike a main window, this one is not registered with the application and does not receive its
  // menu bar.
  return CreateWith<FullWindowImpl>(this, params, kKindNormal, fixed ? 0xCB0000u : 0xCF0000u, 0, !fixed);
}

}  // namespace VM::WKA
