// The SDL2 window backend: every SDL call runs on the GUI thread. Windows keep a picture of their
// client area; presenting puts a rectangle of it on the display (on X11 with a request of the
// display library, else through SDL's window surface).
#include "platform/SdlWindowBackend.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/SdlInput.h"
#include "platform/TimerService.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

#ifdef QUORBEL_HAVE_SDL2
#include <SDL.h>
#endif
#ifdef QUORBEL_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace platform {
namespace {

std::atomic<DisplayLostHandler> gDisplayLost{nullptr};

}  // namespace

#ifdef QUORBEL_HAVE_SDL2
namespace {

// The up-arrow cursor, which SDL does not have: a 1-bit image of ours (16 x 16).
constexpr const char* kUpArrow[16] = {
    ".......##.......", "......#oo#......", ".....#oooo#.....", "....#oooooo#....",
    "...#oooooooo#...", "..#####oo#####..", "......#oo#......", "......#oo#......",
    "......#oo#......", "......#oo#......", "......#oo#......", "......#oo#......",
    "......#oo#......", "......#oo#......", "......####......", "................",
};

#ifdef QUORBEL_HAVE_X11
// The display and the X window of an SDL window; false when SDL does not run on X11.
bool XWindowOf(SDL_Window* window, Display*& display, Window& x) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  x = info.info.x11.window;
  return display != nullptr && x != 0;
}

// Lets the X server fill the window with the colour 0xAARRGGBB wherever it shows it before the
// program has painted there (as it maps it), instead of leaving what lay below it.
void SetXBackground(SDL_Window* window, std::uint32_t colour) {
  Display* display = nullptr;
  Window x = 0;
  if (!XWindowOf(window, display, x)) return;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, x, &attributes) == 0 || attributes.visual == nullptr) return;
  const Visual& visual = *attributes.visual;
  if (visual.red_mask == 0 || visual.green_mask == 0 || visual.blue_mask == 0) return;
  // Each 8-bit channel scaled into its mask.
  auto channel = [](unsigned long mask, std::uint32_t value) {
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0) ++shift;
    const unsigned long top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
  };
  const unsigned long pixel = channel(visual.red_mask, (colour >> 16) & 0xFFu) |
                              channel(visual.green_mask, (colour >> 8) & 0xFFu) |
                              channel(visual.blue_mask, colour & 0xFFu);
  XSetWindowBackground(display, x, pixel);
}

// The pointer's screen position as the X server has it now. SDL keeps its own copy, renewed only
// when a pointer device reports motion, so a pointer moved otherwise (warped by another program,
// or held by a file manager's drag) would leave it behind. False when SDL does not run on X11.
bool QueryPointer(SDL_Window* window, TPoint& at) {
  Display* display = nullptr;
  Window x = 0;
  if (!XWindowOf(window, display, x)) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask) == 0)
    return false;
  at = TPoint(rootX, rootY);
  return true;
}

// The frame a window manager put around a top-level window: the client's place inside the outer
// rectangle of its ancestor below the root window (border included). False when the window has
// no such frame (no window manager, or not mapped yet).
bool MeasureFrame(SDL_Window* window, FrameInsets& in) {
  Display* display = nullptr;
  Window client = 0;
  if (!XWindowOf(window, display, client)) return false;
  Window top = client, root = 0;
  for (int depth = 0; depth < 16; ++depth) {
    Window parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) break;
    top = parent;
  }
  if (top == client) return false;
  XWindowAttributes frame, inner;
  if (XGetWindowAttributes(display, top, &frame) == 0 || XGetWindowAttributes(display, client, &inner) == 0) {
    return false;
  }
  int cx = 0, cy = 0;
  Window child = 0;
  if (XTranslateCoordinates(display, client, root, 0, 0, &cx, &cy, &child) == 0) return false;
  in.left = cx - frame.x;
  in.top = cy - frame.y;
  in.right = frame.x + frame.width + 2 * frame.border_width - (cx + inner.width);
  in.bottom = frame.y + frame.height + 2 * frame.border_width - (cy + inner.height);
  return true;
}

// Puts a window's pixels on the display straight from its picture, with a request that carries
// them. SDL's window surface would copy them into memory shared with the server and then wait
// until the server has drawn them: a round trip, the thread asleep, on every update. Nothing
// waits for this request; the display library sends it at once.
class DirectPut {
 public:
  DirectPut() = default;
  DirectPut(const DirectPut&) = delete;
  DirectPut& operator=(const DirectPut&) = delete;
  ~DirectPut() { release(); }

  // False when the window's pixels are of another layout: SDL's surface puts them.
  bool usable(SDL_Window* window) {
    if (state_ == kUnknown) state_ = start(window) ? kUsable : kUnusable;
    return state_ == kUsable;
  }
  // Puts the rectangle of the picture (the window's client area, 0xAARRGGBB) at the same place of
  // the window, once usable; flush sends what was put.
  void put(const VM::WKA::Picture& picture, const TRect& rect) {
    if (state_ != kUsable) return;
    const int width = picture.width(), height = picture.height();
    if (image_ == nullptr || image_->width != width || image_->height != height) {
      dropImage();
      image_ = makeImage(width, height);
      if (image_ == nullptr) return;
    }
    const int left = std::max(0, rect.mLeft), top = std::max(0, rect.mTop);
    const int right = std::min(rect.mRight, width), bottom = std::min(rect.mBottom, height);
    if (left >= right || top >= bottom) return;
    // The image only lends the picture's rows for the request, which copies them.
    image_->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(picture.pixels()));
    XPutImage(display_, window_, gc_, image_, left, top, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(bottom - top));
    image_->data = nullptr;
  }
  void flush() {
    if (state_ == kUsable) XFlush(display_);
  }

  // Lets go of what the display holds for the window (before the window goes).
  void release() {
    dropImage();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    gc_ = nullptr;
    state_ = kUnknown;
  }

 private:
  enum State { kUnknown, kUsable, kUnusable };

  // The window's visual takes the picture's words as they are: 8 bits each of red, green and blue
  // in a 32-bit pixel of the host's byte order (as SDL's surface takes them).
  bool start(SDL_Window* window) {
    if (!XWindowOf(window, display_, window_)) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 || attributes.visual == nullptr) return false;
    const Visual& visual = *attributes.visual;
    if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || visual.red_mask != 0xFF0000ul ||
        visual.green_mask != 0xFF00ul || visual.blue_mask != 0xFFul || (attributes.depth != 24 && attributes.depth != 32) ||
        ImageByteOrder(display_) != LSBFirst) {
      return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    image_ = makeImage(1, 1);
    if (image_ == nullptr) return false;
    XGCValues values;
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    return gc_ != nullptr;
  }
  // An image of the picture's rows, without pixels of its own; null unless one word is a pixel.
  XImage* makeImage(int width, int height) {
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (image != nullptr && (image->bits_per_pixel != 32 || image->bytes_per_line != width * 4)) {
      XDestroyImage(image);
      image = nullptr;
    }
    return image;
  }
  void dropImage() {
    if (image_ == nullptr) return;
    image_->data = nullptr;  // the picture's, not the image's
    XDestroyImage(image_);
    image_ = nullptr;
  }

  State state_ = kUnknown;
  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
};
#endif

class SdlWindowBackend : public WindowBackend {
 public:
  struct Record {
    SDL_Window* window = nullptr;  // null for a child window
    NativeWindowRequest request;
    TRect restored;  // outer; for a child its rectangle in the parent's client area
    int fixedWidth = 0, fixedHeight = 0;
    NativeWindowState lastState = NativeWindowState::kRestored;
    VM::WKA::Picture surface;
    mutable bool framed = false;  // the frame measured (until the window's next event)
    mutable FrameInsets frame;
    // The outer corner asked for, while the window manager has still to bring the frame there.
    bool placing = false;
    int corrections = 0;
    TPoint wanted, asked;  // the outer corner wanted; the position last given to SDL
    // A window of fixed size whose size hints are ours: SDL resizes a window it knows as fixed
    // by moving it to its client's place and raising it as well, which a window manager takes as
    // the frame's place (the window creeps by its title bar) and which hides its tool windows.
    bool ownSizeHints = false;
    unsigned long focusBefore = 0;  // the X focus when the window was last shown (0: unknown)
#ifdef QUORBEL_HAVE_X11
    DirectPut direct;  // what presents a top-level window's pixels
#endif
  };

  ~SdlWindowBackend() override {
    for (auto& [id, r] : windows_) {
#ifdef QUORBEL_HAVE_X11
      r->direct.release();
#endif
      if (r->window != nullptr) SDL_DestroyWindow(r->window);
    }
    for (auto& c : cursors_) {
      if (c->handle != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(c->handle));
    }
  }
  bool headless() const override { return false; }

  Record* find(std::uint32_t id) {
    auto it = windows_.find(id);
    return it != windows_.end() ? it->second.get() : nullptr;
  }
  const Record* find(std::uint32_t id) const {
    auto it = windows_.find(id);
    return it != windows_.end() ? it->second.get() : nullptr;
  }
#ifdef QUORBEL_HAVE_X11
  // The display connection of our windows; null before the first window, or not on X11.
  Display* display() {
    if (display_ != nullptr) return display_;
    for (const auto& [id, r] : windows_) {
      Window x = 0;
      if (r->window != nullptr && XWindowOf(r->window, display_, x)) return display_;
    }
    display_ = nullptr;
    return nullptr;
  }
  // The pointer's screen position from the display of our windows; false without a window.
  bool queryPointer(TPoint& at) const {
    for (const auto& [id, r] : windows_)
      if (r->window != nullptr) return QueryPointer(r->window, at);
    return false;
  }
#endif
  // The id of an SDL window, 0 when it is none of ours.
  std::uint32_t idOf(std::uint32_t sdlId) const {
    auto it = bySdlId_.find(sdlId);
    return it != bySdlId_.end() ? it->second : 0;
  }

  std::uint32_t create(const NativeWindowRequest& request) override {
    auto record = std::make_unique<Record>();
    record->request = request;
    const int left = ClampWindowCoordinate(request.outer.mLeft), top = ClampWindowCoordinate(request.outer.mTop);
    const int width = ClampWindowSize(request.outer.mRight - request.outer.mLeft);
    const int height = ClampWindowSize(request.outer.mBottom - request.outer.mTop);
    record->restored = TRect(left, top, left + width, top + height);
    const std::uint32_t id = nextWindowId();
    if (request.parent != 0) {
      if (find(request.parent) == nullptr) return 0;
      windows_[id] = std::move(record);
      return id;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (request.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (request.utility && !request.popupMenu) flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    if (request.popupMenu) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
#ifdef QUORBEL_HAVE_X11
    const bool ownSizeHints = !request.resizable && !request.popupMenu;
#else
    const bool ownSizeHints = false;
#endif
    if (request.resizable || ownSizeHints) flags |= SDL_WINDOW_RESIZABLE;
    const FrameInsets in = request.borderless ? FrameInsets() : framedInsets();
    const int cw = std::max(1, width - in.left - in.right), ch = std::max(1, height - in.top - in.bottom);
    // A window manager puts the frame's corner where a new window asks to be (the gravity of the
    // window's hints): the outer position is asked for as it is.
    SDL_Window* window = SDL_CreateWindow(request.title.c_str(), left, top, cw, ch, flags);
    if (window == nullptr) return 0;
    record->window = window;
    record->ownSizeHints = ownSizeHints;
    if (ownSizeHints) fixSizeHints(*record, cw, ch);
    setOwner(*record);
    startPlacing(*record, TPoint(left, top), TPoint(left, top));
    record->surface.setSize(cw, ch, true);
    const bool background = (request.background >> 24) != 0;
    record->surface.fill(background ? request.background | 0xFF000000u : 0xFF000000u);
#ifdef QUORBEL_HAVE_X11
    if (background) SetXBackground(window, request.background);
#endif
    bySdlId_[SDL_GetWindowID(window)] = id;
    windows_[id] = std::move(record);
    return id;
  }

  void destroy(std::uint32_t id) override {
    for (std::uint32_t child : ChildWindowIds(windows_, id)) destroy(child);
    Record* r = find(id);
    if (r == nullptr) return;
    if (r->window != nullptr) {
      if (r->request.popupMenu) dropMenuGrab(id);
#ifdef QUORBEL_HAVE_X11
      else giveFocusBack(*r);
#endif
      bySdlId_.erase(SDL_GetWindowID(r->window));
#ifdef QUORBEL_HAVE_X11
      r->direct.release();
#endif
      SDL_DestroyWindow(r->window);
    }
    windows_.erase(id);
  }
  bool exists(std::uint32_t id) const override { return find(id) != nullptr; }

  void show(std::uint32_t id, bool visible) override {
    Record* r = find(id);
    if (r == nullptr) return;
    if (r->window == nullptr) {
      childHidden_[id] = !visible;
      return;
    }
    if (visible) {
#ifdef QUORBEL_HAVE_X11
      // Told from the first showing on: a window put over the menu as it shows is seen too.
      if (r->request.popupMenu) watchCovering(id);
      // SDL gives a window it shows the focus when no window manager says it manages the
      // screen: the focus before is given back when the window goes.
      const bool shown = isVisible(id);
      const unsigned long before = inputFocus();
      if (!shown && (!r->request.popupMenu || menus_.empty())) {
        if (r->request.popupMenu) menuFocusBefore_ = before;
        else r->focusBefore = before;
      }
#endif
      SDL_ShowWindow(r->window);
      r->framed = false;  // a window manager has framed it now
#ifdef QUORBEL_HAVE_X11
      if (!shown && !r->request.popupMenu) leaveFocusToManager(*r, before);
#endif
      if (r->request.popupMenu) takeMenuGrab(id);
      else raiseOwned(id);
    } else {
      if (r->request.popupMenu) dropMenuGrab(id);
#ifdef QUORBEL_HAVE_X11
      else giveFocusBack(*r);
#endif
      SDL_HideWindow(r->window);
    }
  }
  bool isVisible(std::uint32_t id) const override {
    const Record* r = find(id);
    if (r == nullptr) return false;
    if (r->window == nullptr) {
      auto it = childHidden_.find(id);
      return it == childHidden_.end() || !it->second;
    }
    return (SDL_GetWindowFlags(r->window) & SDL_WINDOW_SHOWN) != 0;
  }
  void raise(std::uint32_t id) override {
    Record* r = find(id);
    if (r == nullptr || r->window == nullptr) return;
    SDL_RaiseWindow(r->window);
    raiseOwned(id);
  }
  void setState(std::uint32_t id, NativeWindowState state) override {
    Record* r = find(id);
    if (r == nullptr || r->window == nullptr) return;
    if (this->state(id) == NativeWindowState::kRestored) r->restored = outerRect(id);
    switch (state) {
      case NativeWindowState::kMaximized:
        if (r->fixedWidth > 0) return;
        SDL_MaximizeWindow(r->window);
        break;
      case NativeWindowState::kMinimized: SDL_MinimizeWindow(r->window); break;
      default:
        SDL_RestoreWindow(r->window);
        applyOuter(*r, r->restored);
        break;
    }
    r->lastState = state;
    syncSurface(*r);
  }
  NativeWindowState state(std::uint32_t id) const override {
    const Record* r = find(id);
    if (r == nullptr || r->window == nullptr) return NativeWindowState::kRestored;
    const Uint32 flags = SDL_GetWindowFlags(r->window);
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) return NativeWindowState::kMinimized;
    if ((flags & SDL_WINDOW_MAXIMIZED) != 0) return NativeWindowState::kMaximized;
    return NativeWindowState::kRestored;
  }
  void setTitle(std::uint32_t id, const std::string& title) override {
    Record* r = find(id);
    if (r == nullptr) return;
    r->request.title = title;
    if (r->window != nullptr) SDL_SetWindowTitle(r->window, title.c_str());
  }
  void setIcon(std::uint32_t id, const VM::WKA::Picture* picture) override {
    Record* r = find(id);
    if (r == nullptr || r->window == nullptr || picture == nullptr || picture->pixels() == nullptr) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(picture->pixels()), picture->width(), picture->height(), 32,
        picture->width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(r->window, icon);
    SDL_FreeSurface(icon);
  }
  void setFixedClientSize(std::uint32_t id, int width, int height) override {
    Record* r = find(id);
    if (r == nullptr || r->window == nullptr) return;
    r->fixedWidth = width > 0 ? ClampWindowSize(width) : 0;
    r->fixedHeight = height > 0 ? ClampWindowSize(height) : 0;
    if (r->fixedWidth > 0 && r->ownSizeHints) {
      fixSizeHints(*r, r->fixedWidth, r->fixedHeight);
      SDL_SetWindowSize(r->window, r->fixedWidth, r->fixedHeight);
      syncSurface(*r);
    } else if (r->fixedWidth > 0) {
      SDL_SetWindowMinimumSize(r->window, r->fixedWidth, r->fixedHeight);
      SDL_SetWindowMaximumSize(r->window, r->fixedWidth, r->fixedHeight);
      SDL_SetWindowSize(r->window, r->fixedWidth, r->fixedHeight);
      syncSurface(*r);
    }
  }

  TRect outerRect(std::uint32_t id) const override {
    const Record* r = find(id);
    if (r == nullptr) return TRect();
    if (r->window == nullptr) return r->restored;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(r->window, &x, &y);
    SDL_GetWindowSize(r->window, &w, &h);
    const FrameInsets in = insets(id);
    // While the window manager has still to bring the frame to its place, the window is where
    // it goes.
    if (r->placing) {
      return TRect(r->wanted.mX, r->wanted.mY, r->wanted.mX + in.left + w + in.right,
                   r->wanted.mY + in.top + h + in.bottom);
    }
    return TRect(x - in.left, y - in.top, x + w + in.right, y + h + in.bottom);
  }
  // Where the client area shows on the screen now.
  TPoint clientOrigin(std::uint32_t id) const {
    const Record* r = find(id);
    if (r == nullptr || r->window == nullptr) {
      const TRect outer = outerRect(id);
      return TPoint(outer.mLeft, outer.mTop);
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(r->window, &x, &y);
    return TPoint(x, y);
  }
  TRect restoredRect(std::uint32_t id) const override {
    const Record* r = find(id);
    if (r == nullptr) return TRect();
    if (r->window != nullptr && state(id) == NativeWindowState::kRestored) return outerRect(id);
    return r->restored;
  }
  // The frame around the window: measured on the display when a window manager put one around
  // it (not every manager says how large its frames are), else what SDL knows of it.
  FrameInsets insets(std::uint32_t id) const override {
    const Record* r = find(id);
    if (r == nullptr || r->window == nullptr || r->request.borderless) return FrameInsets();
    return insetsOf(*r);
  }
  FrameInsets insetsOf(const Record& r) const {
    if (r.window == nullptr || r.request.borderless) return FrameInsets();
    if (r.framed) return r.frame;
    FrameInsets in;
#ifdef QUORBEL_HAVE_X11
    const bool measured = MeasureFrame(r.window, in);
#else
    const bool measured = false;
#endif
    if (!measured && SDL_GetWindowBordersSize(r.window, &in.top, &in.left, &in.bottom, &in.right) != 0) {
      in = FrameInsets();
    }
    r.framed = true;
    r.frame = in;
    return in;
  }
  // The frame changes with the window's events (mapped, moved, sized): measured anew after them.
  void forgetFrame(std::uint32_t id) {
    if (Record* r = find(id)) r->framed = false;
  }
  void applyOuter(Record& r, const TRect& outer) {
    const FrameInsets in = insetsOf(r);
    // A shown window that stays where it is (a change of size) has nothing to wait for.
    int x = 0, y = 0;
    SDL_GetWindowPosition(r.window, &x, &y);
    const bool shown = (SDL_GetWindowFlags(r.window) & SDL_WINDOW_SHOWN) != 0;
    const bool stays = shown && !r.placing && x - in.left == outer.mLeft && y - in.top == outer.mTop;
    // SDL moves the window by its own idea of the frame (what the window manager announces):
    // the position asked for is the client's place by that idea, so that the frame's corner
    // comes to the outer position, which is where a window manager puts it.
    FrameInsets told;
    if (!r.request.borderless && SDL_GetWindowBordersSize(r.window, &told.top, &told.left, &told.bottom, &told.right) != 0) {
      told = FrameInsets();
    }
    if (!stays) SDL_SetWindowPosition(r.window, outer.mLeft + told.left, outer.mTop + told.top);
    int width = std::max(1, outer.mRight - outer.mLeft - in.left - in.right);
    int height = std::max(1, outer.mBottom - outer.mTop - in.top - in.bottom);
    if (r.ownSizeHints) {
      if (r.fixedWidth > 0) {
        width = r.fixedWidth;
        height = r.fixedHeight;
      }
      fixSizeHints(r, width, height);
    }
    SDL_SetWindowSize(r.window, width, height);
    r.framed = false;
    if (!stays) startPlacing(r, TPoint(outer.mLeft, outer.mTop), TPoint(outer.mLeft + told.left, outer.mTop + told.top));
    // A window manager may raise a window it resizes: its tool windows come back above it.
    if (shown) raiseOwned(idOfRecord(r));
  }
  std::uint32_t idOfRecord(const Record& r) const {
    for (const auto& [id, record] : windows_)
      if (record.get() == &r) return id;
    return 0;
  }
  // Holds the window's client area at width x height: the window manager is told the smallest
  // and largest size are both that (SDL then resizes it as any resizable window, in place).
  void fixSizeHints(Record& r, int width, int height) {
#ifdef QUORBEL_HAVE_X11
    Display* display = nullptr;
    Window x = 0;
    if (!XWindowOf(r.window, display, x)) return;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long supplied = 0;
    if (XGetWMNormalHints(display, x, hints, &supplied) == 0) hints->flags = 0;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    hints->flags |= PMinSize | PMaxSize;
    XSetWMNormalHints(display, x, hints);
    XFree(hints);
#else
    (void)r;
    (void)width;
    (void)height;
#endif
  }
  void startPlacing(Record& r, TPoint wanted, TPoint asked) {
    r.placing = !r.request.popupMenu;
    r.corrections = 0;
    r.wanted = wanted;
    r.asked = asked;
  }
  // Window managers differ in where a move puts the frame (its corner at the position asked
  // for, or the client there, or either less a border), and they do it differently at the first
  // showing and later: once the frame has come, its corner is compared with the one wanted and
  // the move asked again by the difference (a few times at most).
  void checkPlace(std::uint32_t id) {
    Record* r = find(id);
    if (r == nullptr || r->window == nullptr || !r->placing || !isVisible(id)) return;
#ifdef QUORBEL_HAVE_X11
    FrameInsets in;
    if (!MeasureFrame(r->window, in)) {
      r->placing = false;  // no frame: the window is where it was asked to be
      return;
    }
    int x = 0, y = 0;
    Display* display = nullptr;
    Window client = 0, child = 0;
    if (!XWindowOf(r->window, display, client) ||
        XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
      r->placing = false;
      return;
    }
    const TPoint outer(x - in.left, y - in.top);
    if ((outer.mX == r->wanted.mX && outer.mY == r->wanted.mY) || r->corrections >= 3) {
      r->placing = false;
      return;
    }
    r->corrections += 1;
    r->asked = TPoint(r->asked.mX + r->wanted.mX - outer.mX, r->asked.mY + r->wanted.mY - outer.mY);
    SDL_SetWindowPosition(r->window, r->asked.mX, r->asked.mY);
    r->framed = false;
#else
    r->placing = false;
#endif
  }
  void setOuterRect(std::uint32_t id, const TRect& outer) override {
    Record* r = find(id);
    if (r == nullptr) return;
    const int left = ClampWindowCoordinate(outer.mLeft), top = ClampWindowCoordinate(outer.mTop);
    const TRect clamped(left, top, left + ClampWindowSize(outer.mRight - outer.mLeft),
                        top + ClampWindowSize(outer.mBottom - outer.mTop));
    r->restored = clamped;
    if (r->window == nullptr) return;
    applyOuter(*r, clamped);
    syncSurface(*r);
  }
  void setRestoredRect(std::uint32_t id, const TRect& outer) override {
    Record* r = find(id);
    if (r == nullptr) return;
    if (r->window == nullptr || state(id) == NativeWindowState::kRestored) {
      setOuterRect(id, outer);
      return;
    }
    const int left = ClampWindowCoordinate(outer.mLeft), top = ClampWindowCoordinate(outer.mTop);
    r->restored = TRect(left, top, left + ClampWindowSize(outer.mRight - outer.mLeft),
                        top + ClampWindowSize(outer.mBottom - outer.mTop));
  }

  // A tool window stays above its owner: the window manager is told (transient-for), and the
  // owner's raise raises it after (for managers that leave stacking to the program).
  void setOwner(Record& r) {
#ifdef QUORBEL_HAVE_X11
    const Record* owner = find(r.request.owner);
    Display* display = nullptr;
    Window x = 0, ownerX = 0;
    if (owner == nullptr || owner->window == nullptr || !XWindowOf(r.window, display, x) ||
        !XWindowOf(owner->window, display, ownerX)) {
      return;
    }
    XSetTransientForHint(display, x, ownerX);
#else
    (void)r;
#endif
  }
  // Raises the shown windows that id owns (and theirs) above it, without taking the focus, then
  // the open menus above them all (a manager that raises a window the pointer enters may do so
  // after a menu opened over it).
  void raiseOwned(std::uint32_t id) {
#ifdef QUORBEL_HAVE_X11
    raiseOwnedWindows(id);
    raiseMenus();
#else
    (void)id;
#endif
  }
#ifdef QUORBEL_HAVE_X11
  // The open menus above every window, the deepest on top.
  void raiseMenus() {
    Display* shown = nullptr;
    for (std::uint32_t menu : menus_) {
      Display* display = nullptr;
      Window x = 0;
      const Record* r = find(menu);
      if (r != nullptr && XWindowOf(r->window, display, x)) {
        XRaiseWindow(display, x);
        shown = display;
      }
    }
    if (shown != nullptr) XFlush(shown);
  }
  // A window put over an open menu: a window manager carries out a raise we asked for (the
  // owner's, before the menu showed) only when it gets to it, on a busy machine after the menu
  // has shown, and its frame then covers the menu, which stays unseen and leaves the clicks
  // meant for it to the window above. The display reports the menu covered; when a window other
  // than the menus lies above it, the menus are raised again (a few times per opening at most,
  // so that a program keeping its own window on top does not make the two raise each other for
  // ever). Our menus covering one another are left as they are.
  void onDisplayEvent(const XEvent& event) {
    if (event.type == ButtonPress) lastInputTime_ = event.xbutton.time;
    if (event.type == KeyPress) lastInputTime_ = event.xkey.time;
    if (event.type == ClientMessage) {
      onClientMessage(event.xclient);
      return;
    }
    if (event.type != VisibilityNotify || event.xvisibility.state == VisibilityUnobscured || menus_.empty()) return;
    std::vector<Window> menuWindows;
    Display* display = nullptr;
    bool covered = false;
    for (std::uint32_t menu : menus_) {
      Window x = 0;
      const Record* r = find(menu);
      if (r != nullptr && XWindowOf(r->window, display, x)) {
        menuWindows.push_back(x);
        covered = covered || x == event.xvisibility.window;
      }
    }
    if (!covered || display == nullptr || menuRaises_ >= kMenuRaisesPerOpening) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return;
    // The root's children from the bottom of the stack up: is a window other than the menus
    // above the covered one?
    bool seen = false, otherAbove = false;
    for (unsigned i = 0; i < count && !otherAbove; ++i) {
      const bool isMenu = std::find(menuWindows.begin(), menuWindows.end(), children[i]) != menuWindows.end();
      if (children[i] == event.xvisibility.window) seen = true;
      else if (seen && !isMenu) otherAbove = true;
    }
    if (children != nullptr) XFree(children);
    if (!otherAbove) return;
    menuRaises_ += 1;
    raiseMenus();
  }
  // A window manager offering one of our windows the focus (WM_TAKE_FOCUS): taken, at the
  // time the offer names.
  void onClientMessage(const XClientMessageEvent& message) {
    if (message.format != 32) return;
    if (takeFocus_ == None) {
      protocols_ = XInternAtom(message.display, "WM_PROTOCOLS", False);
      takeFocus_ = XInternAtom(message.display, "WM_TAKE_FOCUS", False);
    }
    if (message.message_type != protocols_ || static_cast<Atom>(message.data.l[0]) != takeFocus_) return;
    const Record* r = recordOfX(message.window);
    if (r == nullptr || r->request.popupMenu || !menus_.empty()) return;
    const std::uint32_t id = idOfRecord(*r);
    if (!isVisible(id)) return;
    XSetInputFocus(message.display, message.window, RevertToParent, static_cast<Time>(message.data.l[1]));
    XFlush(message.display);
  }
  // The last press the display reported (its time; 0 before the first).
  unsigned long lastInputTime() const { return lastInputTime_; }

  // Asks the display to tell when the menu's window is covered.
  void watchCovering(std::uint32_t id) {
    const Record* r = find(id);
    Display* display = nullptr;
    Window x = 0;
    XWindowAttributes attributes;
    if (r == nullptr || !XWindowOf(r->window, display, x) || XGetWindowAttributes(display, x, &attributes) == 0) return;
    XSelectInput(display, x, attributes.your_event_mask | VisibilityChangeMask);
  }

  // The display of our windows (null without one).
  Display* display() const {
    for (const auto& [id, r] : windows_) {
      Display* display = nullptr;
      Window x = 0;
      if (XWindowOf(r->window, display, x)) return display;
    }
    return nullptr;
  }
  // The record of our top-level window x, null when x is none of ours.
  const Record* recordOfX(Window x) const {
    if (x == None || x == PointerRoot) return nullptr;
    for (const auto& [id, r] : windows_) {
      Display* display = nullptr;
      Window own = 0;
      if (XWindowOf(r->window, display, own) && own == x) return r.get();
    }
    return nullptr;
  }
  std::uint32_t idOfX(Window x) const {
    const Record* r = recordOfX(x);
    return r != nullptr ? idOfRecord(*r) : 0;
  }
  // The window that has the X server's keyboard focus now (None, PointerRoot or a window).
  unsigned long inputFocus() const {
    Display* d = display();
    if (d == nullptr) return None;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
  }
  // Our window the X server gives the keys to now: the focus window, or under a focus that
  // follows the pointer (PointerRoot) the one of ours under the pointer; 0 when none of ours.
  std::uint32_t keyboardWindow() const {
    Display* d = display();
    if (d == nullptr) return 0;
    const Window focus = inputFocus();
    if (focus != PointerRoot) return idOfX(focus);
    Window at = DefaultRootWindow(d);
    for (int depth = 0; depth < 16; ++depth) {
      Window root = 0, child = 0;
      int rootX = 0, rootY = 0, x = 0, y = 0;
      unsigned int mask = 0;
      if (XQueryPointer(d, at, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0 || child == None) return 0;
      if (const std::uint32_t id = idOfX(child)) return id;
      at = child;
    }
    return 0;
  }
  // Whether the program may move the keyboard focus itself (a client that takes input may do so
  // while the focus is its own, or follows the pointer, or is nobody's).
  bool focusIsOurs() const {
    const Window focus = inputFocus();
    return focus == None || focus == PointerRoot || recordOfX(focus) != nullptr;
  }
  // Gives the keyboard focus to the shown window id at the time given (an X server time, or 0
  // for now), when the focus is ours to move and is elsewhere.
  void focusWindow(std::uint32_t id, unsigned long time) {
    const Record* r = find(id);
    Display* d = nullptr;
    Window x = 0;
    if (r == nullptr || r->request.popupMenu || !isVisible(id) || !XWindowOf(r->window, d, x)) return;
    if (inputFocus() == x || !focusIsOurs()) return;
    XSetInputFocus(d, x, RevertToParent, time != 0 ? time : CurrentTime);
    XFlush(d);
  }
  // SDL gives a window it shows the focus unless the window manager speaks the desktop
  // conventions; a manager that framed it (it manages the screen) decides the focus itself, by
  // its own rule (such as a focus that follows the pointer): the focus SDL moved goes back.
  void leaveFocusToManager(const Record& r, unsigned long before) {
    Display* d = nullptr;
    Window x = 0;
    FrameInsets in;
    if (before == None || !XWindowOf(r.window, d, x) || inputFocus() != x || before == x) return;
    if (!MeasureFrame(r.window, in)) return;  // no manager: the window keeps the focus
    if (before != PointerRoot && recordOfX(before) == nullptr) return;
    XSetInputFocus(d, before, before == PointerRoot ? RevertToPointerRoot : RevertToParent, CurrentTime);
    XFlush(d);
  }
  // A window going away with the keyboard focus gives it back: to the window that had it before
  // (the pointer's, when it followed the pointer), else to the window's owner.
  void giveFocusBack(Record& r) {
    restoreFocus(r, r.focusBefore, r.request.owner);
    r.focusBefore = 0;
  }
  void restoreFocus(const Record& r, unsigned long before, std::uint32_t owner) {
    Display* d = nullptr;
    Window x = 0;
    if (!XWindowOf(r.window, d, x)) return;
    const Window focus = inputFocus();
    if (focus != x && focus != None) return;
    Window target = None;
    if (before == PointerRoot) {
      target = PointerRoot;
    } else if (const Record* b = recordOfX(before); b != nullptr && b != &r && isVisible(idOfRecord(*b))) {
      target = before;
    } else {
      // A submenu's owner is the menu it opened from: the window the menus belong to is sought.
      const Record* o = find(owner);
      for (int depth = 0; o != nullptr && o->request.popupMenu && depth < 16; ++depth) {
        owner = o->request.owner;
        o = find(owner);
      }
      Display* od = nullptr;
      if (o == nullptr || o->window == nullptr || !isVisible(owner) || !XWindowOf(o->window, od, target)) target = None;
    }
    if (target == None) return;
    XSetInputFocus(d, target, target == PointerRoot ? RevertToPointerRoot : RevertToParent, CurrentTime);
    XFlush(d);
  }
#endif
#ifdef QUORBEL_HAVE_X11
  void raiseOwnedWindows(std::uint32_t id) {
    for (const auto& [owned, r] : windows_) {
      if (owned == id || r->request.owner != id || r->window == nullptr || !isVisible(owned)) continue;
      Display* display = nullptr;
      Window x = 0;
      if (XWindowOf(r->window, display, x)) XRaiseWindow(display, x);
      raiseOwnedWindows(owned);
    }
  }
#endif
  // Whether the window owns a shown window.
  bool ownsShown(std::uint32_t id) const {
    for (const auto& [owned, r] : windows_) {
      if (owned != id && r->request.owner == id && isVisible(owned)) return true;
    }
    return false;
  }

  // An open menu holds the pointer and the keyboard: a window manager then sees neither the
  // pointer entering the menu nor leaving the owner, so it moves no focus while the user
  // chooses. Our own windows go on receiving their input; input elsewhere comes to the menu
  // (a click outside it). The deepest open menu holds the grab.
  void takeMenuGrab(std::uint32_t id) {
    if (menus_.empty()) menuRaises_ = 0;
    menus_.erase(std::remove(menus_.begin(), menus_.end(), id), menus_.end());
    menus_.push_back(id);
    grabMenu(id);
  }
  void dropMenuGrab(std::uint32_t id) {
    const bool held = !menus_.empty() && menus_.back() == id;
    menus_.erase(std::remove(menus_.begin(), menus_.end(), id), menus_.end());
#ifdef QUORBEL_HAVE_X11
    // The last menu closing gives the keyboard back to the window that had it before the first
    // opened (SDL gave the menu the focus as it showed it, without a window manager).
    if (menus_.empty()) {
      if (const Record* r = find(id)) restoreFocus(*r, menuFocusBefore_, r->request.owner);
      menuFocusBefore_ = 0;
    }
#endif
    if (!held) return;
    if (!menus_.empty()) {
      grabMenu(menus_.back());
      return;
    }
#ifdef QUORBEL_HAVE_X11
    const Record* r = find(id);
    Display* display = nullptr;
    Window x = 0;
    if (r != nullptr && XWindowOf(r->window, display, x)) {
      XUngrabKeyboard(display, CurrentTime);
      XUngrabPointer(display, CurrentTime);
      XFlush(display);
    }
#endif
  }
  void grabMenu(std::uint32_t id) {
#ifdef QUORBEL_HAVE_X11
    const Record* r = find(id);
    Display* display = nullptr;
    Window x = 0;
    if (r == nullptr || !XWindowOf(r->window, display, x)) return;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    const int pointer = XGrabPointer(display, x, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(display, x, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (pointer != GrabSuccess || keyboard != GrabSuccess) {
      debugOutput("the menu's grab was refused: pointer " + std::to_string(pointer) + ", keyboard " +
                  std::to_string(keyboard));
    }
    XFlush(display);
#else
    (void)id;
#endif
  }
  bool focusWithAnotherProgram() const override {
#ifdef QUORBEL_HAVE_X11
    Display* display = nullptr;
    Window x = 0;
    for (const auto& [id, r] : windows_) {
      if (XWindowOf(r->window, display, x)) break;
    }
    if (display == nullptr) return true;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) return false;
    for (const auto& [id, r] : windows_) {
      Window own = 0;
      Display* d = nullptr;
      if (XWindowOf(r->window, d, own) && own == focus) return false;
    }
    return true;
#else
    return true;
#endif
  }
  // The grab again, after SDL let it go (it does as the pointer enters a window of its own).
  void regrabMenu() {
    if (!menus_.empty()) grabMenu(menus_.back());
  }

  // The open menu that holds the grab (0: none).
  std::uint32_t grabbingMenu() const { return menus_.empty() ? 0 : menus_.back(); }
  std::uint32_t sdlIdOf(std::uint32_t id) const {
    const Record* r = find(id);
    return r != nullptr && r->window != nullptr ? SDL_GetWindowID(r->window) : 0;
  }

  // Sizes the picture to the window's client area; the window surface follows on present.
  void syncSurface(Record& r) {
    if (r.window == nullptr) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(r.window, &w, &h);
    w = std::max(1, w);
    h = std::max(1, h);
    if (w != r.surface.width() || h != r.surface.height()) {
      r.surface.setSize(w, h, true);
      r.surface.fill(0xFF000000u);
    }
  }

  VM::WKA::Picture* surface(std::uint32_t id, TPoint* offset) override {
    Record* r = find(id);
    if (r == nullptr) return nullptr;
    if (r->window == nullptr) {
      TPoint parentOffset;
      VM::WKA::Picture* parent = surface(r->request.parent, &parentOffset);
      if (offset != nullptr) {
        *offset = TPoint(parentOffset.mX + r->restored.mLeft, parentOffset.mY + r->restored.mTop);
      }
      return parent;
    }
    syncSurface(*r);
    if (offset != nullptr) *offset = TPoint();
    return &r->surface;
  }

  using WindowBackend::present;
  void present(std::uint32_t id, const TRect* rects, int count) override {
    Record* r = find(id);
    if (r == nullptr || count <= 0) return;
    TPoint offset;  // a child presents through its parent
    while (r != nullptr && r->window == nullptr) {
      offset = TPoint(offset.mX + r->restored.mLeft, offset.mY + r->restored.mTop);
      r = find(r->request.parent);
    }
    if (r == nullptr) return;
    auto place = [&](const TRect& rect) {
      return TRect(rect.mLeft + offset.mX, rect.mTop + offset.mY, rect.mRight + offset.mX, rect.mBottom + offset.mY);
    };
#ifdef QUORBEL_HAVE_X11
    if (r->direct.usable(r->window)) {
      for (int i = 0; i < count; ++i) r->direct.put(r->surface, place(rects[i]));
      r->direct.flush();
      return;
    }
#endif
    SDL_Surface* screen = SDL_GetWindowSurface(r->window);
    if (screen == nullptr) return;
    shownRects_.clear();
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    for (int i = 0; i < count; ++i) {
      const TRect area = place(rects[i]);
      const int left = std::max(0, area.mLeft), top = std::max(0, area.mTop);
      const int right = std::min({area.mRight, r->surface.width(), screen->w});
      const int bottom = std::min({area.mBottom, r->surface.height(), screen->h});
      if (left >= right || top >= bottom) continue;
      // 0xAARRGGBB is the byte layout of ARGB8888 and XRGB8888: a row copy; other formats convert.
      const Uint32 format = screen->format->format;
      const std::uint32_t* src = r->surface.pixels() + static_cast<std::int64_t>(top) * r->surface.width() + left;
      auto* dst = static_cast<std::uint8_t*>(screen->pixels) + static_cast<std::int64_t>(top) * screen->pitch +
                  left * screen->format->BytesPerPixel;
      if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        for (int y = top; y < bottom; ++y) {
          std::memcpy(dst, src, static_cast<std::size_t>(right - left) * 4);
          src += r->surface.width();
          dst += screen->pitch;
        }
      } else {
        SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_ARGB8888, src, r->surface.width() * 4,
                          format, dst, screen->pitch);
      }
      shownRects_.push_back(SDL_Rect{left, top, right - left, bottom - top});
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    if (!shownRects_.empty()) {
      SDL_UpdateWindowSurfaceRects(r->window, shownRects_.data(), static_cast<int>(shownRects_.size()));
    }
  }

  NativeCursor* systemCursor(int index) override {
    if (index < 0 || index >= 12) return nullptr;
    if (system_[index] != nullptr) return system_[index];
    static constexpr SDL_SystemCursor kMap[12] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT};
    auto cursor = std::make_unique<NativeCursor>();
    cursor->systemIndex = index;
    if (index == 10) {
      std::uint8_t data[32] = {}, mask[32] = {};
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const char c = kUpArrow[y][x];
          const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
          if (c == '#') data[y * 2 + x / 8] |= bit;
          if (c != '.') mask[y * 2 + x / 8] |= bit;
        }
      }
      cursor->handle = SDL_CreateCursor(data, mask, 16, 16, 7, 0);
    } else {
      cursor->handle = SDL_CreateSystemCursor(kMap[index]);
    }
    system_[index] = cursor.get();
    cursors_.push_back(std::move(cursor));
    return system_[index];
  }
  NativeCursor* bitmapCursor(const std::uint8_t* data, const std::uint8_t* mask, int width, int height,
                             int hotX, int hotY) override {
    auto cursor = std::make_unique<NativeCursor>();
    cursor->handle = SDL_CreateCursor(data, mask, width, height, hotX, hotY);
    if (cursor->handle == nullptr) return nullptr;
    cursors_.push_back(std::move(cursor));
    return cursors_.back().get();
  }
  void showCursor(NativeCursor* cursor) override {
    shown_ = cursor;
    if (cursor != nullptr && cursor->handle != nullptr) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor->handle));
  }
  NativeCursor* shownCursor() const override { return shown_; }
  void captureMouse(std::uint32_t id) override { SDL_CaptureMouse(id != 0 ? SDL_TRUE : SDL_FALSE); }
  bool pointerPosition(TPoint& at) const override {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    at = TPoint(x, y);
    return true;
  }

  TRect workArea() const override {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) return TRect(0, 0, 1280, 1024);
    return TRect(area.x, area.y, area.x + area.w, area.y + area.h);
  }
  FrameInsets framedInsets() const override {
    // Known only for a window that exists: the borders of any framed window of ours.
    for (const auto& [id, r] : windows_) {
      if (r->window != nullptr && !r->request.borderless) return insets(id);
    }
    return FrameInsets();
  }

  // A size or state change the display reports: the picture follows. False when our own call
  // made it already (its resize was delivered then).
  bool onResized(std::uint32_t id) {
    Record* r = find(id);
    if (r == nullptr) return false;
    const int width = r->surface.width(), height = r->surface.height();
    syncSurface(*r);
    const NativeWindowState now = state(id);
    const bool changed = width != r->surface.width() || height != r->surface.height() || now != r->lastState;
    r->lastState = now;
    return changed;
  }

 private:
  std::map<std::uint32_t, std::unique_ptr<Record>> windows_;
  std::map<std::uint32_t, std::uint32_t> bySdlId_;
  std::map<std::uint32_t, bool> childHidden_;
  std::vector<SDL_Rect> shownRects_;  // the rectangles of the present under way
#ifdef QUORBEL_HAVE_X11
  Display* display_ = nullptr;  // SDL's connection, once a window has told it
#endif
  std::vector<std::uint32_t> menus_;  // the shown menus, the deepest last
  unsigned long menuFocusBefore_ = 0;  // the X focus before the first of them opened
  unsigned long lastInputTime_ = 0;
  unsigned long protocols_ = 0, takeFocus_ = 0;  // atoms, looked up at the first message
  static constexpr int kMenuRaisesPerOpening = 20;
  int menuRaises_ = 0;  // the menus raised again since the first of them opened
  NativeCursor* system_[12] = {};
  std::deque<std::unique_ptr<NativeCursor>> cursors_;
  NativeCursor* shown_ = nullptr;
};

// The messages of the display, the posted ones, the timer driver's deadlines and changes of the
// mount table.
class SdlEventSource : public EventSource, private SdlWindowLookup {
 public:
  explicit SdlEventSource(SdlWindowBackend& backend) : backend_(backend) {}

  bool getMessage(SystemMessage& out) override {
    for (;;) {
      bool quit = false;
      if (posted_.take(out, quit)) return true;
      if (quit) return false;
      if (mounts_.changed()) {
        out = SystemMessage{};
        out.kind = SystemMessage::kVolume;
        return true;
      }
      SDL_Event event;
      // The mount table is looked at again at least this often.
      constexpr int kMountCheckMs = 500;
      const int timerWait = guiTimers().msToNextTick();
      const int wait = timerWait < 0 ? kMountCheckMs : std::min(timerWait, kMountCheckMs);
      const Uint64 before = SDL_GetTicks64();
      if (!nextEvent(event, wait)) {
        if (timerWait < 0 || wait < timerWait) continue;
        out = SystemMessage{};
        out.kind = SystemMessage::kTimer;
        out.id = guiTimers().driverId();
        out.value = static_cast<std::int64_t>(std::max<Uint64>(SDL_GetTicks64() - before, wait));
        return true;
      }
      keepStacking(event);
      translated_.clear();
      TranslateSdlEvent(event, input_, *this, translated_);
      if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
      for (const SystemMessage& m : translated_) posted_.post(m);
    }
  }
  void post(const SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }

  // The next event of the display within `wait` ms; false when none came. On X11 the connection
  // is read once a wake and slept on with a poll of our own: SDL's own wait reads it over and
  // over on each wake (its event pump before the wait, inside it and after it).
  bool nextEvent(SDL_Event& event, int wait) {
#ifdef QUORBEL_HAVE_X11
    if (Display* display = backend_.display()) {
      const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(wait, 0));
      for (;;) {
        if (SDL_PollEvent(&event) != 0) return true;
        // What is still buffered goes out before the thread sleeps; events read already (by a
        // reply's wait) or queued by our own calls are taken at once.
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
          continue;
        }
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        // Readable, or a signal (SDL turns some into events): read what there is.
        if (::poll(&connection, 1, static_cast<int>(deadline - now)) == 0) return false;
      }
    }
#endif
    return SDL_WaitEventTimeout(&event, wait) != 0;
  }

  // What a window manager may change, before the event is read: an open menu covered raised
  // again; the frame measured anew after a window's own event; the owned windows raised again
  // over an owner brought to the front or clicked; a click elsewhere than on our windows, while
  // a menu holds the grab, given to the menu (it closes on a click outside it).
  void keepStacking(SDL_Event& event) {
#ifdef QUORBEL_HAVE_X11
    if (event.type == SDL_SYSWMEVENT) {
      if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        backend_.onDisplayEvent(event.syswm.msg->msg.x11.event);
      }
      return;
    }
#endif
    if (event.type == SDL_WINDOWEVENT) {
      const std::uint32_t id = backend_.idOf(event.window.windowID);
      if (id == 0) return;
      backend_.forgetFrame(id);
      if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_MOVED) {
        backend_.checkPlace(id);
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) backend_.raiseOwned(id);
      // SDL lets the grab go as the pointer enters a window of its own (a grab of ours there
      // would come back to it as an entering, and so on); it is taken again when the focus moves.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) backend_.regrabMenu();
      return;
    }
    const bool key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
    if ((key && backend_.idOf(event.key.windowID) == 0) ||
        (event.type == SDL_TEXTINPUT && backend_.idOf(event.text.windowID) == 0)) {
      // Keys SDL names no window for: while a menu holds the grab, the menu's (the pointer over
      // it leaves the focus nobody's); else the window the X server gives them to, which under a
      // focus following the pointer SDL never takes for focused.
      std::uint32_t target = backend_.grabbingMenu();
#ifdef QUORBEL_HAVE_X11
      if (target == 0) target = backend_.keyboardWindow();
#endif
      if (target == 0) return;
      if (key) event.key.windowID = backend_.sdlIdOf(target);
      else event.text.windowID = backend_.sdlIdOf(target);
      return;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) return;
    const std::uint32_t id = backend_.idOf(event.button.windowID);
    if (id != 0) {
      if (event.type != SDL_MOUSEBUTTONDOWN) return;
      if (backend_.ownsShown(id)) backend_.raiseOwned(id);
#ifdef QUORBEL_HAVE_X11
      // A click into a window that takes keys gives it the keyboard focus.
      if (backend_.grabbingMenu() == 0) backend_.focusWindow(id, backend_.lastInputTime());
#endif
      return;
    }
    const std::uint32_t menu = backend_.grabbingMenu();
    if (menu == 0) return;
    const TPoint origin = clientOrigin(menu);
    const TPoint at = globalMouse();
    event.button.windowID = backend_.sdlIdOf(menu);
    event.button.x = at.mX - origin.mX;
    event.button.y = at.mY - origin.mY;
  }
  std::uint32_t mouseButtons() const override {
    const Uint32 state = SDL_GetMouseState(nullptr, nullptr);
    return ((state & SDL_BUTTON_LMASK) != 0 ? kMouseLeft : 0u) | ((state & SDL_BUTTON_RMASK) != 0 ? kMouseRight : 0u) |
           ((state & SDL_BUTTON_MMASK) != 0 ? kMouseMiddle : 0u);
  }
  std::uint32_t modifierKeys() const override {
    const SDL_Keymod mod = SDL_GetModState();
    return ((mod & KMOD_SHIFT) != 0 ? kModifierShift : 0u) | ((mod & KMOD_CTRL) != 0 ? kModifierControl : 0u) |
           ((mod & KMOD_ALT) != 0 ? kModifierAlt : 0u);
  }

 private:
  std::uint32_t windowOf(std::uint32_t sdlWindowId) const override { return backend_.idOf(sdlWindowId); }
  TPoint clientOrigin(std::uint32_t id) const override { return backend_.clientOrigin(id); }
  TPoint globalMouse() const override {
#ifdef QUORBEL_HAVE_X11
    TPoint at;
    if (backend_.queryPointer(at)) return at;
#endif
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return TPoint(x, y);
  }
  bool focusGainWaiting() const override {
    SDL_Event waiting[16];
    SDL_PumpEvents();
    const int n = SDL_PeepEvents(waiting, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i) {
      if (waiting[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED && backend_.idOf(waiting[i].window.windowID) != 0) {
        return true;
      }
    }
    return false;
  }
  bool sizeChanged(std::uint32_t id) override { return backend_.onResized(id); }
  int stateOf(std::uint32_t id) const override { return static_cast<int>(backend_.state(id)); }

  SdlWindowBackend& backend_;
  PostedMessages posted_;
  SdlInputState input_;
  std::vector<SystemMessage> translated_;
  MountTableWatch mounts_;
};

std::unique_ptr<SdlWindowBackend> gSdlBackend;
std::unique_ptr<SdlEventSource> gSdlSource;
WindowBackend* gPreviousBackend = nullptr;
EventSource* gPreviousSource = nullptr;

#ifdef QUORBEL_HAVE_X11
using XIoHandler = int (*)(Display*);
XIoHandler gPreviousIoHandler = nullptr;
using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction gPreviousErrorHandler = nullptr;

// A request the display refused (the display library's default would end the process): SDL's
// wake-up message to a window destroyed a moment before is refused so, harmlessly. Traced.
int OnDisplayRequestRefused(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text - 1);
  debugOutput("display refused request " + std::to_string(static_cast<int>(error->request_code)) + " for " +
              std::to_string(static_cast<unsigned long>(error->resourceid)) + ": " + text);
  return 0;
}

// The display library's fatal error: the connection is gone. A second entry (the handler
// touched the display) ends at once.
int OnDisplayConnectionLost(Display*) {
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    if (DisplayLostHandler handler = gDisplayLost.load()) {
      handler();
    } else {
      static const char kText[] = "the connection to the display is broken\n";
      [[maybe_unused]] const ssize_t n = ::write(2, kText, sizeof kText - 1);
    }
  }
  _exit(1);
}
#endif

}  // namespace

bool SdlAvailable() { return true; }

bool StartSdlWindows() {
  if (gSdlBackend) return true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Windows are plain 2-D surfaces copied to the display: the software framebuffer, never a GL
  // context (a software GL driver costs threads, memory and start-up time for no gain).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that reaches a window together with its focus (a dialog just shown, a window the
  // manager focuses as the pointer enters, a loaded machine reading both at once) is a click: the
  // display library would otherwise drop every press read within 10 ms of a focus gain.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
#ifdef QUORBEL_HAVE_X11
  // Before SDL's video starts: SDL chains its own handler to the one it finds and puts that one
  // back before it closes its connections, when refusals still pending are reported.
  gPreviousErrorHandler = XSetErrorHandler(OnDisplayRequestRefused);
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
#ifdef QUORBEL_HAVE_X11
    XSetErrorHandler(gPreviousErrorHandler);
#endif
    // The program goes on without a window; the user learns why.
    std::fprintf(stderr, "quorbel: the display %s cannot be opened (%s); running without a window\n",
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "", SDL_GetError());
    return false;
  }
  gSdlBackend = std::make_unique<SdlWindowBackend>();
  gSdlSource = std::make_unique<SdlEventSource>(*gSdlBackend);
  gPreviousBackend = setWindowBackend(gSdlBackend.get());
  gPreviousSource = setEventSource(gSdlSource.get());
#ifdef QUORBEL_HAVE_X11
  // The display's own events: the times of presses, the window manager's focus offers and the
  // covering of open menus.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  gPreviousIoHandler = XSetIOErrorHandler(OnDisplayConnectionLost);
#endif
  return true;
}

void StopSdlWindows() {
  if (!gSdlBackend) return;
  setWindowBackend(gPreviousBackend);
  setEventSource(gPreviousSource);
  gSdlSource.reset();
  gSdlBackend.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
#ifdef QUORBEL_HAVE_X11
  XSetIOErrorHandler(gPreviousIoHandler);
  XSetErrorHandler(gPreviousErrorHandler);
#endif
}

#else

bool SdlAvailable() { return false; }
bool StartSdlWindows() { return false; }
void StopSdlWindows() {}

#endif

bool SelectWindowBackend() {
  const char* headless = std::getenv("QUORBEL_HEADLESS");
  if (headless != nullptr && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  return StartSdlWindows();
}

void ReleaseWindowBackend() { StopSdlWindows(); }

void setDisplayLostHandler(DisplayLostHandler handler) { gDisplayLost.store(handler); }

}  // namespace platform
