// An open menu stays above the windows put over it: a main window and a popup menu window of the
// program's window backend on a real display, then a window of another client (as a window
// manager's frame restacked late) raised over the menu. The menu must come back on top while the
// program reads its events; a second menu opened over the first (a submenu) stays above it and
// both above the other window. Exit code 0 when they do.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "platform/WindowMessages.h"

namespace {

// Ticks the GUI timers, so that the program's loop reads the display often.
struct Ticker : platform::EventTarget {
  bool onEvent(int, void*) override { return true; }
};

// The window of another client that covers the menus.
struct Cover {
  Display* display = nullptr;
  Window window = 0;
};

// The top-level windows of the screen from the bottom of the stack up.
std::vector<Window> Stack(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> order;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    order.assign(children, children + count);
    if (children != nullptr) XFree(children);
  }
  return order;
}

// The X window of the backend's window: the top-level window at its client place, found by
// its size and place among the screen's windows.
Window XWindowAt(Display* display, const TRect& outer) {
  for (Window w : Stack(display)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, w, &a) != 0 && a.map_state == IsViewable && a.x == outer.mLeft &&
        a.y == outer.mTop && a.width == outer.Width() && a.height == outer.Height()) {
      return w;
    }
  }
  return 0;
}

// Whether the windows lie from the bottom up in the order given.
bool InOrder(Display* display, const std::vector<Window>& bottomUp) {
  const std::vector<Window> stack = Stack(display);
  auto at = stack.begin();
  for (Window w : bottomUp) {
    at = std::find(at, stack.end(), w);
    if (at == stack.end()) return false;
  }
  return true;
}

// Reads the program's events until the windows lie in the order given (at most 20 s); says what
// it waited for when they never do.
bool ReadUntilInOrder(Display* display, const std::vector<Window>& bottomUp, const char* what) {
  platform::EventSource& source = platform::eventSource();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (InOrder(display, bottomUp)) return true;
    platform::SystemMessage m;
    if (!source.getMessage(m)) break;
    if (m.kind == platform::SystemMessage::kTimer) platform::guiTimers().onDriverMessage(m.id, static_cast<int>(m.value));
  }
  std::fprintf(stderr, "waited 20 s for %s\n", what);
  return false;
}

// Reads the program's events until the window takes the focus (at most 20 s): the display gives
// a shown menu the focus, and the program raises the menus then, so the covering comes after.
bool ReadUntilFocused(std::uint32_t id, const char* what) {
  platform::EventSource& source = platform::eventSource();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    platform::SystemMessage m;
    if (!source.getMessage(m)) break;
    if (m.kind == platform::SystemMessage::kTimer) platform::guiTimers().onDriverMessage(m.id, static_cast<int>(m.value));
    if (m.kind == platform::SystemMessage::kWindow && m.id == id && m.code == platform::kNativeMessageActivate &&
        m.value != 0) {
      return true;
    }
  }
  std::fprintf(stderr, "waited 20 s for %s to take the focus\n", what);
  return false;
}

std::uint32_t MenuWindow(const TRect& outer) {
  platform::NativeWindowRequest request;
  request.popupMenu = true;
  request.borderless = true;
  request.resizable = false;
  request.outer = outer;
  return platform::windowBackend().create(request);
}

}  // namespace

int main() {
  if (!platform::SelectWindowBackend()) {
    std::fprintf(stderr, "the display cannot be opened\n");
    return 1;
  }
  platform::WindowBackend& backend = platform::windowBackend();
  int status = 1;
  Ticker ticker;
  platform::TimerEntry* timer = nullptr;
  ticker.startTimer(&timer, 20, 0);
  Cover cover;
  cover.display = XOpenDisplay(nullptr);
  do {
    if (cover.display == nullptr) {
      std::fprintf(stderr, "a second connection to the display cannot be opened\n");
      break;
    }
    platform::NativeWindowRequest mainRequest;
    mainRequest.borderless = true;
    mainRequest.outer = TRect(20, 20, 420, 320);
    mainRequest.title = "Stacking probe";
    const std::uint32_t main = backend.create(mainRequest);
    const TRect menuRect(100, 80, 220, 200), subRect(200, 120, 320, 240);
    const std::uint32_t menu = MenuWindow(menuRect);
    if (main == 0 || menu == 0) {
      std::fprintf(stderr, "the windows cannot be made\n");
      break;
    }
    backend.show(main, true);
    backend.show(menu, true);
    if (!ReadUntilFocused(menu, "the menu")) break;
    XSync(cover.display, False);
    const Window menuX = XWindowAt(cover.display, menuRect);
    if (menuX == 0) {
      std::fprintf(stderr, "the menu's window is not on the screen\n");
      break;
    }
    // Another client's window raised over the menu, as a window manager restacks its frame.
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    cover.window = XCreateWindow(cover.display, DefaultRootWindow(cover.display), 60, 60, 300, 220, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(cover.display, cover.window);
    XSync(cover.display, False);
    if (!ReadUntilInOrder(cover.display, {cover.window, menuX}, "the menu raised above the window put over it")) break;
    // Once more, with a submenu open over the menu: both come back above, the submenu on top.
    const std::uint32_t sub = MenuWindow(subRect);
    if (sub == 0) break;
    backend.show(sub, true);
    if (!ReadUntilFocused(sub, "the submenu")) break;
    XSync(cover.display, False);
    const Window subX = XWindowAt(cover.display, subRect);
    if (subX == 0) {
      std::fprintf(stderr, "the submenu's window is not on the screen\n");
      break;
    }
    XRaiseWindow(cover.display, cover.window);
    XSync(cover.display, False);
    if (!ReadUntilInOrder(cover.display, {cover.window, menuX, subX},
                          "the menu and its submenu raised above the window put over them")) {
      break;
    }
    backend.destroy(sub);
    backend.destroy(menu);
    backend.destroy(main);
    std::printf("the open menus came back above the window put over them\n");
    status = 0;
  } while (false);
  ticker.stopTimer(timer);
  if (cover.display != nullptr) {
    if (cover.window != 0) XDestroyWindow(cover.display, cover.window);
    XCloseDisplay(cover.display);
  }
  platform::ReleaseWindowBackend();
  return status;
}
