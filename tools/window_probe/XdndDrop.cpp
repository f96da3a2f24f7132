// xdnd_drop: drops files on a window of the X display as a file manager does, through the XDND
// protocol (version 5): enter with the type text/uri-list, a position at the pointer's place on
// the screen, the drop once the target accepts, the file list handed over through the
// XdndSelection selection as file:// addresses, and the target's finish awaited. For the display
// tests that drop files on the program's windows; the pointer is moved to the drop point first.
//
//   xdnd_drop WINDOW FILE...
//
// Exit status 0 when the target accepted and finished the drop; 1 when it refused it or did not
// answer within 10 s; 2 for bad arguments or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* gDisplay = nullptr;

// A path as a file:// address: every byte outside the unreserved set and "/" percent-encoded.
std::string FileAddress(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = gDisplay;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(gDisplay, target, False, NoEventMask, &e);
  XFlush(gDisplay);
}

// The window itself, or the nearest ancestor, that announces XDND (XdndAware); 0 when none.
Window AwareWindow(Window w, Atom aware) {
  while (w != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(gDisplay, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        type != None) {
      if (data != nullptr) XFree(data);
      return w;
    }
    if (data != nullptr) XFree(data);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(gDisplay, w, &root, &parent, &children, &n) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root) return 0;
    w = parent;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xdnd_drop WINDOW FILE...\n");
    return 2;
  }
  gDisplay = XOpenDisplay(nullptr);
  if (gDisplay == nullptr) {
    std::fprintf(stderr, "xdnd_drop: no display\n");
    return 2;
  }
  const Atom aware = XInternAtom(gDisplay, "XdndAware", False), enter = XInternAtom(gDisplay, "XdndEnter", False),
             position = XInternAtom(gDisplay, "XdndPosition", False), status = XInternAtom(gDisplay, "XdndStatus", False),
             drop = XInternAtom(gDisplay, "XdndDrop", False), finished = XInternAtom(gDisplay, "XdndFinished", False),
             leave = XInternAtom(gDisplay, "XdndLeave", False), selection = XInternAtom(gDisplay, "XdndSelection", False),
             copy = XInternAtom(gDisplay, "XdndActionCopy", False), uriList = XInternAtom(gDisplay, "text/uri-list", False);
  const Window target = AwareWindow(static_cast<Window>(std::strtoul(argv[1], nullptr, 0)), aware);
  if (target == 0) {
    std::fprintf(stderr, "xdnd_drop: window %s takes no drops (no XdndAware)\n", argv[1]);
    return 1;
  }
  std::string list;
  for (int i = 2; i < argc; ++i) list += FileAddress(argv[i]) + "\r\n";

  const Window root = DefaultRootWindow(gDisplay);
  const Window source = XCreateSimpleWindow(gDisplay, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(gDisplay, selection, source, CurrentTime);
  // The drop point: where the pointer is.
  Window r = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(gDisplay, root, &r, &child, &x, &y, &wx, &wy, &mask);

  Send(target, enter, static_cast<long>(source), 5L << 24, static_cast<long>(uriList), 0, 0);
  Send(target, position, static_cast<long>(source), 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
       static_cast<long>(copy));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool accepted = false, dropped = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (XPending(gDisplay) == 0) {
      pollfd p{ConnectionNumber(gDisplay), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(gDisplay, &e);
    if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
      accepted = (e.xclient.data.l[1] & 1) != 0;
      if (!accepted) {
        Send(target, leave, static_cast<long>(source), 0, 0, 0, 0);
        std::fprintf(stderr, "xdnd_drop: the window refuses the drop\n");
        return 1;
      }
      Send(target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (e.type == SelectionRequest) {
      // The target asks for the list: written into its property, then told.
      XSelectionRequestEvent& q = e.xselectionrequest;
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.display = gDisplay;
      answer.xselection.requestor = q.requestor;
      answer.xselection.selection = q.selection;
      answer.xselection.target = q.target;
      answer.xselection.time = q.time;
      answer.xselection.property = None;
      if (q.selection == selection && q.property != None) {
        XChangeProperty(gDisplay, q.requestor, q.property, q.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        answer.xselection.property = q.property;
      }
      XSendEvent(gDisplay, q.requestor, False, NoEventMask, &answer);
      XFlush(gDisplay);
    } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
      XDestroyWindow(gDisplay, source);
      XCloseDisplay(gDisplay);
      return 0;
    }
  }
  std::fprintf(stderr, "xdnd_drop: the window did not %s within 10 s\n", dropped ? "finish the drop" : "answer the drag");
  return 1;
}
