// The framework's windows: the program's window objects, their implementations over the window
// backend of platform/, creation records and the window messages that reach them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "platform/TPoint.h"
#include "platform/WindowBackend.h"
#include "wka/Menu.h"

namespace VM::QB {
class Region;
}

namespace VM::WKA {

class Application;
class GraphicsContext;
class WindowBase;
using EventTarget = platform::EventTarget;

using Rect = TRect;
using Point = TPoint;
struct Size {
  int width = 0;
  int height = 0;
};
using CursorHandle = const platform::NativeCursor*;
using WindowHandle = std::uint32_t;  // the backend's window id, 0 = none

// Framework events of windows.
constexpr int kEventCreated = 1000000;
constexpr int kEventDestroyed = 1000001;
constexpr int kEventPaint = 1000002;    // data: PaintEvent
constexpr int kEventResized = 1000003;

struct PaintEvent {
  GraphicsContext* context;
};

// Window messages the backend and the implementations hand to the window procedure.
enum WindowMessage : int {
  kMsgCreate = 1,
  kMsgDestroy = 2,
  kMsgNcDestroy = 3,
  kMsgPaint = 4,
  kMsgSize = 5,    // value: the new state (platform::NativeWindowState)
  kMsgExpose = 6,  // the display lost the content: everything is invalid
  kMsgEnter = 7,   // the pointer came over the window: its cursor shows
  // What the user does and the display reports (platform/WindowMessages.h).
  kMsgMouseButton = 10,
  kMsgMouseMove = 11,
  kMsgMouseWheel = 12,
  kMsgKeyDown = 13,
  kMsgKeyUp = 14,
  kMsgChar = 15,
  kMsgClose = 16,
  kMsgToTop = 17,
  kMsgActivate = 18,
  kMsgFocusLost = 19,
  kMsgActivateApp = 20,
  kMsgDropFiles = 21,
  kMsgCaptureLost = 22,
  kMsgInitMenuPopup = 23,  // value: the handle of a menu-bar menu about to open
  kMsgCommand = 24,        // value: the command id of the chosen menu item
  kMsgCancelMode = 25,     // a mode the window holds (the mouse capture) ends: a modal dialog opens
  kMsgLeave = 26,          // the pointer left the window (input: where it is now)
};

// Style bits of the creation call.
constexpr std::uint32_t kStyleChild = 0x40000000;
constexpr std::uint32_t kStylePopup = 0x80000000;
constexpr std::uint32_t kExStyleToolWindow = 0x80;
constexpr std::uint32_t kExStylePopupMenu = 0x100;  // the display's popup-menu kind

// The creation record.
struct WindowParams {
  enum : std::uint32_t {
    kSize = 0x01,
    kPosition = 0x02,
    kClientSize = 0x04,
    kClientPosition = 0x08,
    kTitle = 0x10,
    kBackground = 0x20,
    kParent = 0x40,          // the parent window; a dialog's owner
    kDialogResource = 0x80,  // a dialog made from its dialog resource instead of the record
  };
  WindowParams();
  ~WindowParams();
  WindowParams(const WindowParams&) = delete;
  WindowParams& operator=(const WindowParams&) = delete;
  // Grows the buffer to exactly the text and its terminator when it is too small, copies the
  // text and sets kTitle.
  void setTitle(const char* text);

  std::uint32_t flags = kBackground;
  std::uint32_t options = 0;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  char* title;
  std::uint32_t titleCapacity = 16;
  std::uint32_t background = 0;
  WindowBase* parent = nullptr;
  std::uint32_t dialogResourceId = 0;
};

// Window kinds.
constexpr int kKindNormal = 0, kKindMdiChild = 1, kKindFrameless = 2;

// The platform part of a window: abstract base (owner, autoDelete, busy) with the operations'
// empty defaults.
class WindowImpl {
 public:
  explicit WindowImpl(WindowBase* owner = nullptr);
  virtual ~WindowImpl();
  WindowImpl(const WindowImpl&) = delete;
  WindowImpl& operator=(const WindowImpl&) = delete;

  virtual bool isVisible() { return false; }
  virtual GraphicsContext* getDC() { return nullptr; }
  virtual void releaseDC(GraphicsContext*) {}
  virtual void setTitle(const char*) {}
  virtual void setMenu(const HMenu&) {}
  virtual void setIcon(int) {}
  virtual void setCursor(CursorHandle) {}
  virtual void resetCursor() {}
  virtual void show(bool) {}
  virtual void bringToTop() {}
  virtual void destroy() {}
  virtual void maximize() {}
  virtual void minimize() {}
  virtual void restore() {}
  virtual bool isMaximized() { return false; }
  virtual bool isMinimized() { return false; }
  virtual bool isRestored() { return !isMaximized() && !isMinimized(); }
  virtual void invalidate() {}
  virtual void invalidateRect(const Rect&) {}
  virtual void invalidateRegion(const VM::QB::Region&) {}
  virtual void update() {}
  virtual bool getUpdateRect(Rect& rect) {
    rect = Rect();
    return false;
  }
  virtual void getRect(Rect& rect, bool) { rect = Rect(); }
  virtual void setRect(const Rect&, bool) {}
  virtual void getPosition(Point& p, bool) { p = Point(-1, -1); }
  virtual void setPosition(const Point&, bool) {}
  virtual void getSize(Size& s, bool) { s = Size(); }
  virtual void setSize(const Size&, bool) {}
  virtual void getPlacement(Rect& rect, bool) { rect = Rect(); }
  virtual void setPlacement(const Rect&, bool) {}
  virtual void clientRectToScreen(Rect&) {}
  virtual void clientToScreen(Point&) {}
  virtual void setCapture() {}
  virtual bool releaseCapture() { return false; }
  virtual void setFocus() {}
  virtual bool releaseFocus() { return false; }
  virtual void acceptDrop(int) {}
  // Hands a framework event on: a running drag sees mouse events first (and Escape ends it),
  // then the window object; what it leaves unhandled goes to the application when
  // toApplication is set. Exhausted memory shows "Cannot process GUI event!" and answers false.
  virtual bool deliverEvent(int id, void* data, bool toApplication);
  virtual void attach(WindowHandle) {}
  virtual long callDefault(int, std::int64_t) { return 0; }
  virtual WindowHandle handle() const { return 0; }

  WindowBase* owner;
  bool autoDelete = false;
  int busy = 0;
};

// The window-handle layer: the backend's window, the stored cursor, the gone flag.
class HandleWindowImpl : public WindowImpl {
 public:
  using WindowImpl::WindowImpl;
  WindowHandle handle() const override { return windowHandle; }
  void setCursor(CursorHandle cursor) override;
  void resetCursor() override;
  bool releaseFocus() override { return true; }
  // The stored cursor, or the arrow when none is stored (the pointer came over the window).
  void showOwnCursor();

  WindowHandle windowHandle = 0;
  CursorHandle cursor = nullptr;
  bool destroyed = false;
};

// The full window over the backend.
class FullWindowImpl : public HandleWindowImpl {
 public:
  using HandleWindowImpl::HandleWindowImpl;
  ~FullWindowImpl() override;

  bool isVisible() override;
  GraphicsContext* getDC() override;
  void releaseDC(GraphicsContext* context) override;
  void setTitle(const char* text) override;
  void setMenu(const HMenu& menu) override;
  void setIcon(int id) override;
  void show(bool visible) override;
  void bringToTop() override;
  void destroy() override;
  void maximize() override;
  void minimize() override;
  void restore() override;
  bool isMaximized() override;
  bool isMinimized() override;
  void invalidate() override;
  void invalidateRect(const Rect& rect) override;
  void invalidateRegion(const VM::QB::Region& region) override;
  void update() override;
  bool getUpdateRect(Rect& rect) override;
  void getRect(Rect& rect, bool client) override;
  void setRect(const Rect& rect, bool client) override;
  void getPosition(Point& p, bool client) override;
  void setPosition(const Point& p, bool client) override;
  void getSize(Size& s, bool client) override;
  void setSize(const Size& s, bool client) override;
  void getPlacement(Rect& rect, bool client) override;
  void setPlacement(const Rect& rect, bool client) override;
  void clientRectToScreen(Rect& rect) override;
  void clientToScreen(Point& p) override;
  void setCapture() override;
  bool releaseCapture() override;
  void setFocus() override;
  void acceptDrop(int type) override;
  void attach(WindowHandle handle) override;

  // Creates the backend window for the record (one creation at a time); answers the handle.
  WindowHandle create(const WindowParams& params, int kind, std::uint32_t style, std::uint32_t exStyle,
              bool resizable);
  // Paints the gathered update rectangle now (the paint message), then the menu bar's band when
  // it needs drawing (the whole window invalidated, resized, a new bar or a new surface).
  void paint();
  // The height of the menu bar's band above the client area (0 without a bar or a presenter);
  // asked of the presenter once per bar and presenter.
  int barHeight() const;
  void paintBar();
  // The state changed or the size did: the resized event, unless minimised.
  virtual void onSize(platform::NativeWindowState state);
  // One window message (the window procedure raised the busy count); answers its result.
  virtual long handleMessage(const platform::SystemMessage& message);

  std::unique_ptr<GraphicsContext> context;
  std::uint32_t background = 0;  // background colour, 0 = none
  bool hasBackground = false;
  int fixedWidth = -1, fixedHeight = -1;
  std::uint32_t style = 0;
  HMenu menu;            // the menu bar; destroyed with the window
  mutable int cachedBarHeight = -1;                      // -1: not asked yet for this bar
  mutable const MenuPresenter* cachedBarPresenter = nullptr;  // who answered it
  bool barDirty = true;                  // the band must be drawn at the next paint
  const Picture* barSurface = nullptr;   // the surface the band was last drawn on, and its size
  int barSurfaceWidth = 0, barSurfaceHeight = 0;
  Rect updateRect;       // gathered invalid area, client coordinates
  // The invalid area as a few rectangles within updateRect, none overlapping or touching another:
  // a paint copies and shows these, not all of their bounds.
  static constexpr int kUpdateParts = 8;
  Rect updateParts[kUpdateParts];
  int updatePartCount = 0;
  void addUpdatePart(Rect part);
  bool paintPosted = false;
  bool capture = false;
  bool destroying = false;
  bool acceptsFiles = false;  // acceptDrop with the file type: dropped files reach the window
  WindowHandle focusChild = 0;  // the child window that has the keyboard focus, 0 this window
};

// The main window's implementation: a child that follows the frame's width.
class FrameWindowImpl : public FullWindowImpl {
 public:
  using FullWindowImpl::FullWindowImpl;
  void onSize(platform::NativeWindowState state) override;
  // Gives the visible child the frame's new client width; true when it did.
  virtual bool fitChild(int width, int height);

  class Window* child = nullptr;
};

// The program's window object.
class WindowBase : public EventTarget {
 public:
  WindowBase() = default;
  // Destroys the system window; the implementation is detached first, so its reaping frees only
  // itself and never this object again.
  ~WindowBase() override;
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  bool sendEvent(int id, void* data) override { return onEvent(id, data); }
  bool onEvent(int, void*) override { return false; }
  virtual void setCursor(CursorHandle cursor);
  virtual void resetCursor();

  bool isVisible() const;
  GraphicsContext* getDC();
  void releaseDC(GraphicsContext* context);
  void setTitle(const char* text);
  void setIcon(int id);
  void show(bool visible);
  void bringToTop();
  void destroy();
  void invalidate();
  void invalidateRect(const Rect& rect);
  void update();
  void getRect(Rect& rect, bool client) const;
  void getPosition(Point& p, bool client) const;
  void setPosition(const Point& p, bool client);
  void getSize(Size& s, bool client) const;
  void setSize(const Size& s, bool client);
  void clientRectToScreen(Rect& rect) const;
  void clientToScreen(Point& p) const;
  void setCapture();
  bool releaseCapture();
  void setFocus();
  bool releaseFocus();
  void acceptDrop(int type);
  WindowHandle getWindowHandle() const;

  WindowImpl* impl = nullptr;
  WindowBase* parent = nullptr;
  bool autoDelete = false;
};

class Window : public WindowBase {
 public:
  void setAutoDelete(bool value);
  // A child form of the form library: a rectangle inside the parent's surface. Without both a
  // size and a position it covers the parent's whole client area.
  bool createChild(const WindowParams& params);
};

class PopupWindow : public Window {
 public:
  // Options 0x100: a popup menu's window (borderless, of the display's popup-menu kind).
  bool create(const WindowParams& params);
};

class MainWindow : public Window {
 public:
  // The application forgets a main window that goes.
  ~MainWindow() override;
  bool create(const WindowParams& params);
  // The close request asks the application whether it may quit (event 10002), the destroyed
  // event asks it to quit, and drag events go to it.
  bool onEvent(int id, void* data) override;
};

class StandaloneWindow : public Window {
 public:
  bool create(const WindowParams& params);
};

// Hands one window message to the window of the handle: association during creation, busy
// count, the framework events and the reaping of a gone window.
long WindowProc(WindowHandle windowHandle, int message, std::int64_t value);
long WindowProc(const platform::SystemMessage& message);
// The loop's window messages (SystemMessage::kWindow: id the handle, code the message).
void DispatchWindowMessage(const platform::SystemMessage& message);
// Reaping: once its window is gone and no handler call is in progress, the implementation is
// freed, and with autoDelete its window object. Answers whether it was.
bool ReapWindowImpl(HandleWindowImpl* impl);
// The implementation of a handle, or null.
WindowImpl* FindWindowImpl(WindowHandle windowHandle);
// The implementations of the windows whose parent is the window object.
std::vector<WindowImpl*> ChildWindowImpls(const WindowBase* parent);

// Window classes have no counterpart on this platform; registering succeeds.
bool registerWindowClasses();
void unregisterWindowClasses();

}  // namespace VM::WKA
