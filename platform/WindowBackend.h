// The windows of the display: created, placed, shown and painted through one interface with two
// implementations. The headless one keeps windows as records with a surface picture, so tests
// can compare pixels; the SDL2 one (SdlWindowBackend.h) opens real windows. Windows are named by
// ids (0 = none); every call runs on the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "platform/TPoint.h"

namespace platform {

// Sizes and positions are kept inside this many pixels.
constexpr int kMaxWindowExtent = 16384;
// Keeps a width or height in 1..kMaxWindowExtent.
int ClampWindowSize(int extent);
// Keeps a coordinate in -kMaxWindowExtent..kMaxWindowExtent.
int ClampWindowCoordinate(int coordinate);

// The ids of the child windows of parent in a backend's map of window records.
template <class Records>
std::vector<std::uint32_t> ChildWindowIds(const Records& records, std::uint32_t parent) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, record] : records) {
    if (record->request.parent == parent) ids.push_back(id);
  }
  return ids;
}

// What a new window looks like.
struct NativeWindowRequest {
  bool borderless = false;  // no caption and no border: the whole window is client area
  bool utility = false;     // a tool window without a taskbar entry
  bool popupMenu = false;   // a popup menu: borderless, above the others, no taskbar entry
  bool resizable = true;
  std::uint32_t parent = 0;  // a child window: a rectangle inside this window's surface
  std::uint32_t owner = 0;   // a top-level window kept above this top-level window
  TRect outer;               // outer rectangle in screen coordinates (of the parent's client
                             // area for a child)
  std::string title;
  std::uint32_t background = 0;  // 0xAARRGGBB the window shows before its first paint; alpha 0: none
};

enum class NativeWindowState : int { kRestored = 0, kMaximized = 1, kMinimized = 2 };

// The borders of a framed window: client area = outer rectangle less these.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A cursor of the display; made by the backend, never freed while the program runs.
struct NativeCursor {
  int systemIndex = -1;  // one of the standard cursors, or -1 for a bitmap cursor
  void* handle = nullptr;  // the display's cursor, when there is one
};

class WindowBackend {
 public:
  WindowBackend();
  virtual ~WindowBackend();
  virtual bool headless() const = 0;
  // Different for every backend made in the process (its cursors belong to it alone).
  std::uint64_t serial() const { return serial_; }
  // Window ids are unique in the process, whichever backend makes them.
  static std::uint32_t nextWindowId();

  // A new hidden window; 0 when it cannot be made.
  virtual std::uint32_t create(const NativeWindowRequest& request) = 0;
  virtual void destroy(std::uint32_t id) = 0;
  virtual bool exists(std::uint32_t id) const = 0;

  virtual void show(std::uint32_t id, bool visible) = 0;
  virtual bool isVisible(std::uint32_t id) const = 0;
  virtual void raise(std::uint32_t id) = 0;
  virtual void setState(std::uint32_t id, NativeWindowState state) = 0;
  virtual NativeWindowState state(std::uint32_t id) const = 0;
  virtual void setTitle(std::uint32_t id, const std::string& title) = 0;
  // The icon from a picture; a null picture changes nothing.
  virtual void setIcon(std::uint32_t id, const VM::WKA::Picture* picture) = 0;
  // Fixed size: the client area can be neither smaller nor larger (0, 0 = not fixed).
  virtual void setFixedClientSize(std::uint32_t id, int width, int height) = 0;

  // The rectangle the window shows now (outer), and the one it returns to when restored.
  virtual TRect outerRect(std::uint32_t id) const = 0;
  virtual TRect restoredRect(std::uint32_t id) const = 0;
  virtual FrameInsets insets(std::uint32_t id) const = 0;
  // Moves and sizes the window as it shows now (restored window).
  virtual void setOuterRect(std::uint32_t id, const TRect& outer) = 0;
  // Moves and sizes the restored placement; a maximised or minimised window keeps showing as it
  // is.
  virtual void setRestoredRect(std::uint32_t id, const TRect& outer) = 0;

  // The client area's pixels (0xAARRGGBB, rows top first), sized to the client area; a child
  // window answers its parent's surface and its offset inside it.
  virtual VM::WKA::Picture* surface(std::uint32_t id, TPoint* offset = nullptr) = 0;
  // Shows rectangles of the surface (client coordinates of the window) on the screen, together.
  virtual void present(std::uint32_t id, const TRect* rects, int count) = 0;
  void present(std::uint32_t id, const TRect& rect) { present(id, &rect, 1); }

  // The standard cursors by index (0..11: arrow, cross, hand, I-beam, no, size-all, size NE-SW,
  // size N-S, size NW-SE, size W-E, up-arrow, wait).
  virtual NativeCursor* systemCursor(int index) = 0;
  // A 1-bit cursor: rows of width / 8 bytes, bit 7 first; data and mask as the display takes
  // them (data 1 = black, mask 1 = shown).
  virtual NativeCursor* bitmapCursor(const std::uint8_t* data, const std::uint8_t* mask, int width,
                                     int height, int hotX, int hotY) = 0;
  virtual void showCursor(NativeCursor* cursor) = 0;
  virtual NativeCursor* shownCursor() const = 0;
  // The mouse goes to this window even outside it (0: to the window under the pointer).
  virtual void captureMouse(std::uint32_t id) = 0;
  // The pointer's position on the screen; false when the display cannot tell.
  virtual bool pointerPosition(TPoint& at) const = 0;

  // Whether the keyboard focus went to another program's window (not to one of ours, nor to the
  // screen or nobody, as a window manager's focus following the pointer leaves it): only then has
  // the program lost the user's attention.
  virtual bool focusWithAnotherProgram() const { return true; }

  // The part of the screen that windows may take, and whether a window manager frames windows.
  virtual TRect workArea() const = 0;
  virtual FrameInsets framedInsets() const = 0;

 private:
  std::uint64_t serial_;
};

// A backend without a display. Framed windows get fixed borders (framedInsets), the work area is
// configurable (1280 x 1024 by default) and a maximised window covers it.
class HeadlessWindowBackend : public WindowBackend {
 public:
  HeadlessWindowBackend();
  ~HeadlessWindowBackend() override;
  bool headless() const override { return true; }

  std::uint32_t create(const NativeWindowRequest& request) override;
  void destroy(std::uint32_t id) override;
  bool exists(std::uint32_t id) const override { return windows_.count(id) != 0; }
  void show(std::uint32_t id, bool visible) override;
  bool isVisible(std::uint32_t id) const override;
  void raise(std::uint32_t id) override;
  void setState(std::uint32_t id, NativeWindowState state) override;
  NativeWindowState state(std::uint32_t id) const override;
  void setTitle(std::uint32_t id, const std::string& title) override;
  void setIcon(std::uint32_t id, const VM::WKA::Picture* picture) override;
  void setFixedClientSize(std::uint32_t id, int width, int height) override;
  TRect outerRect(std::uint32_t id) const override;
  TRect restoredRect(std::uint32_t id) const override;
  FrameInsets insets(std::uint32_t id) const override;
  void setOuterRect(std::uint32_t id, const TRect& outer) override;
  void setRestoredRect(std::uint32_t id, const TRect& outer) override;
  VM::WKA::Picture* surface(std::uint32_t id, TPoint* offset = nullptr) override;
  using WindowBackend::present;
  void present(std::uint32_t id, const TRect* rects, int count) override;
  NativeCursor* systemCursor(int index) override;
  NativeCursor* bitmapCursor(const std::uint8_t* data, const std::uint8_t* mask, int width,
                             int height, int hotX, int hotY) override;
  void showCursor(NativeCursor* cursor) override { shownCursor_ = cursor; }
  NativeCursor* shownCursor() const override { return shownCursor_; }
  void captureMouse(std::uint32_t id) override { captured_ = id; }
  std::uint32_t captured() const { return captured_; }
  bool pointerPosition(TPoint& at) const override;
  // Where the pointer is (at the screen's origin at first); null: the position is unknown.
  void setPointer(const TPoint* at);
  TRect workArea() const override { return workArea_; }
  FrameInsets framedInsets() const override { return framedInsets_; }

  void setWorkArea(const TRect& area) { workArea_ = area; }
  // What the window was given: title, topmost order, icon, the popup-menu kind, number of
  // presents.
  std::string title(std::uint32_t id) const;
  std::uint32_t topmost() const { return topmost_; }
  bool hasIcon(std::uint32_t id) const;
  bool isPopupMenu(std::uint32_t id) const;
  int presentCount(std::uint32_t id) const;

 private:
  struct Record;
  Record* find(std::uint32_t id);
  const Record* find(std::uint32_t id) const;
  void resizeSurface(Record& record);

  std::map<std::uint32_t, std::unique_ptr<Record>> windows_;
  std::uint32_t topmost_ = 0;
  TRect workArea_{0, 0, 1280, 1024};
  FrameInsets framedInsets_{4, 24, 4, 4};
  NativeCursor systemCursors_[12];
  std::map<int, std::unique_ptr<NativeCursor>> bitmapCursors_;
  NativeCursor* shownCursor_ = nullptr;
  std::uint32_t captured_ = 0;
  TPoint pointer_{0, 0};
  bool pointerKnown_ = true;
};

// The backend of the GUI thread: set by SelectWindowBackend, a headless one until then.
WindowBackend& windowBackend();
// Replaces the backend (null restores the headless one); answers the previous one.
WindowBackend* setWindowBackend(WindowBackend* backend);
// The program's choice: SDL2 when a display is there (DISPLAY set, QUORBEL_HEADLESS not set to
// anything but "0") and SDL2 starts; headless otherwise. The SDL2 backend also becomes the GUI
// thread's event source. Answers whether a display is used.
bool SelectWindowBackend();
// Undoes SelectWindowBackend.
void ReleaseWindowBackend();

// When the connection to the display breaks (its server went away) the display library cannot
// go on: in place of its exit the handler runs on the GUI thread, once, to report and keep what
// can be kept without the display; the process then ends at once with status 1 (no exit
// handlers, no destructors: they would wait on the display). Null: a line on standard error.
// Has effect with the SDL2 backend on X11.
using DisplayLostHandler = void (*)();
void setDisplayLostHandler(DisplayLostHandler handler);

}  // namespace platform
