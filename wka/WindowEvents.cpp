// The window message handler: every message of a framework window becomes its framework events.
#include "wka/WindowEvents.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/WindowMessages.h"
#include "qb/FileSystem.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"
#include "wka/Menu.h"
#include "wka/Window.h"

namespace VM::WKA {
namespace {

// The key-code value of a key message; -1 for a key without a framework code.
int KeyCodeOf(const platform::InputRecord& input) {
  const int code = VirtualKeyToKeyCode(input.virtualKey);
  if (code < 0) return -1;
  return static_cast<int>(static_cast<std::uint32_t>(code) | (input.keypad ? kKeypadBit : 0u) |
                          (input.modifiers & (kShiftBit | kCtrlBit | kAltBit)));
}

// The menu-key family is handled only for a key with Alt (not Alt itself) or for F10 alone.
bool PassesSystemKeyFilter(const platform::InputRecord& input) {
  if (!input.systemKey) return true;
  if ((input.modifiers & kAltBit) != 0) return input.virtualKey != platform::kVirtualKeyMenu;
  return input.virtualKey == platform::kVirtualKeyF10;
}

// The window whose menu bar a key of the window (or of one of its child windows) opens.
FullWindowImpl* BarWindowOf(FullWindowImpl& impl) {
  FullWindowImpl* top = &impl;
  while ((top->style & kStyleChild) != 0 && top->owner != nullptr && top->owner->parent != nullptr) {
    auto* up = dynamic_cast<FullWindowImpl*>(top->owner->parent->impl);
    if (up == nullptr || up->windowHandle == 0) break;
    top = up;
  }
  return top;
}

// A key nobody took opens a menu of the bar: Alt with the character its title marks with "&",
// F10 alone the first.
void OpenBarMenuByKey(FullWindowImpl& impl, const platform::InputRecord& input) {
  FullWindowImpl* top = BarWindowOf(impl);
  MenuPresenter* presenter = GetMenuPresenter();
  if (presenter == nullptr || top->menu.getHandle() == 0) return;
  const std::uint32_t modifiers = input.modifiers & (kShiftBit | kCtrlBit | kAltBit);
  int title = -1;
  if (input.virtualKey == platform::kVirtualKeyF10 && modifiers == 0) {
    title = 0;  // a bar without menus opens nothing
  } else if ((modifiers & kAltBit) != 0 && (modifiers & kCtrlBit) == 0 && !input.keypad &&
             ((input.virtualKey >= 'A' && input.virtualKey <= 'Z') || (input.virtualKey >= '0' && input.virtualKey <= '9'))) {
    title = MenuBarMnemonicTitle(top->menu, static_cast<char>(input.virtualKey));
  }
  if (title >= 0) presenter->openMenuBarTitle(top->menu, top->windowHandle, title);
}

long KeyDown(FullWindowImpl& impl, const platform::InputRecord& input) {
  if (!PassesSystemKeyFilter(input)) return 0;
  const int code = KeyCodeOf(input);
  if (code < 0) return 0;
  KeyDownEvent event{code, ScanCodeToKeyCode(input.scanCode), static_cast<std::uint8_t>(input.repeat ? 0 : 1)};
  if (impl.deliverEvent(kEventKeyDown, &event, true)) return 0;
  if (event.first == 0) return 0;
  // The accelerators ignore the keypad distinction and keep the modifiers.
  Application* app = Application::getInstance();
  if (app == nullptr) return 0;
  const auto it = app->accelerators.find(static_cast<std::uint32_t>(code) & ~0x00FF0000u);
  if (it != app->accelerators.end() && it->second > 0) {
    CommandEvent command{it->second};
    impl.deliverEvent(kEventCommand, &command, true);
    return 0;
  }
  OpenBarMenuByKey(impl, input);
  return 0;
}

// A menu of the bar opens: 1202 for the whole menu and, when nobody takes it, 1201 for each command
// item. A popup menu being tracked has had its own pass.
void InitMenuPopup(FullWindowImpl& impl, MenuHandle handle) {
  if (TrackedPopupMenus() > 0) return;
  // Submenus get the same pass, so that their items (the sample rates) show their ticks.
  UpdateMenuItems(HMenu(handle), [&impl](int id, void* data) { return impl.deliverEvent(id, data, true); }, true);
}

long KeyUp(FullWindowImpl& impl, const platform::InputRecord& input) {
  if (!PassesSystemKeyFilter(input)) return 0;
  const int code = KeyCodeOf(input);
  if (code < 0) return 0;
  KeyUpEvent event{code, ScanCodeToKeyCode(input.scanCode)};
  impl.deliverEvent(kEventKeyUp, &event, true);
  return 0;
}

}  // namespace

long HandleWindowMessage(FullWindowImpl& impl, const platform::SystemMessage& m) {
  // Mouse positions are the client area's, which starts below the menu bar's band; a press on
  // the band goes to the bar (a press counted as a double click too).
  platform::InputRecord input = m.input;
  const bool mouse = m.code == kMsgMouseButton || m.code == kMsgMouseMove || m.code == kMsgMouseWheel ||
                     m.code == kMsgLeave;
  if (const int band = mouse ? impl.barHeight() : 0; band > 0) {
    if (m.code == kMsgMouseButton && (input.action == kMousePress || input.action == kMouseDoubleClick) &&
        input.y < band) {
      if (MenuPresenter* presenter = GetMenuPresenter()) presenter->pressMenuBar(impl.menu, impl.windowHandle, Point(input.x, input.y));
      return 0;
    }
    input.y -= band;
  }
  switch (m.code) {
    case kMsgCreate: impl.deliverEvent(kEventCreated, nullptr, false); break;
    case kMsgDestroy: impl.deliverEvent(kEventDestroyed, nullptr, false); break;
    case kMsgPaint: impl.paint(); break;
    case kMsgSize: impl.onSize(static_cast<platform::NativeWindowState>(m.value)); break;
    case kMsgExpose: impl.invalidate(); break;
    case kMsgEnter: impl.showOwnCursor(); break;
    case kMsgMouseButton: {
      if (input.button == kMouseButtonRight && input.action == kMousePress) impl.bringToTop();
      MouseButtonEvent event{input.x, input.y, input.modifiers, input.button, input.action};
      impl.deliverEvent(kEventMouseButton, &event, false);
      break;
    }
    case kMsgMouseMove: {
      MouseMoveEvent event{input.x, input.y, input.modifiers};
      impl.deliverEvent(kEventMouseMove, &event, false);
      break;
    }
    case kMsgLeave: {
      MouseMoveEvent event{input.x, input.y, input.modifiers};
      impl.deliverEvent(kEventMouseLeftWindow, &event, false);
      // The pointer left the child windows with it, each in its own coordinates.
      platform::WindowBackend& backend = platform::windowBackend();
      for (WindowImpl* child : ChildWindowImpls(impl.owner)) {
        auto* full = dynamic_cast<FullWindowImpl*>(child);
        if (full == nullptr || full == &impl || full->windowHandle == 0 || (full->style & kStyleChild) == 0) continue;
        const Rect r = backend.outerRect(full->windowHandle);
        platform::SystemMessage left = m;
        left.id = full->windowHandle;
        left.input.x = m.input.x - r.mLeft;
        left.input.y = m.input.y - r.mTop;
        WindowProc(left);
      }
      break;
    }
    case kMsgMouseWheel: {
      MouseWheelEvent event{input.x, input.y, input.modifiers, input.delta};
      impl.deliverEvent(kEventMouseWheel, &event, false);
      break;
    }
    case kMsgKeyDown: return KeyDown(impl, input);
    case kMsgKeyUp: return KeyUp(impl, input);
    case kMsgChar: {
      CharEvent event{static_cast<std::uint8_t>(m.value)};
      impl.deliverEvent(kEventChar, &event, true);
      break;
    }
    case kMsgInitMenuPopup: InitMenuPopup(impl, static_cast<MenuHandle>(m.value)); break;
    case kMsgCommand: {
      CommandEvent event{static_cast<std::int32_t>(m.value)};
      impl.deliverEvent(kEventCommand, &event, true);
      break;
    }
    case kMsgClose: {
      CloseRequestEvent event{1};
      impl.deliverEvent(kEventCloseRequest, &event, false);
      if (event.allow == 1) impl.destroy();
      break;
    }
    case kMsgToTop: impl.deliverEvent(kEventToTop, nullptr, false); break;
    case kMsgActivate: impl.deliverEvent(m.value != 0 ? kEventActivated : kEventDeactivated, nullptr, false); break;
    case kMsgFocusLost:
      // A mode the window held (the mouse capture) is cancelled with the focus.
      if (impl.releaseCapture()) impl.deliverEvent(kEventCaptureLost, nullptr, false);
      impl.deliverEvent(kEventFocusLost, nullptr, false);
      break;
    case kMsgCaptureLost: impl.deliverEvent(kEventCaptureLost, nullptr, false); break;
    case kMsgCancelMode:
      impl.releaseCapture();
      impl.deliverEvent(kEventCaptureLost, nullptr, false);
      impl.deliverEvent(kEventFocusLost, nullptr, false);
      break;
    case kMsgActivateApp:
      if (Application* app = Application::getInstance()) {
        app->sendEvent(m.value != 0 ? kEventAppActive : kEventAppInactive, nullptr);
      }
      break;
    case kMsgDropFiles:
      // Every window hears of a drop; only those that accept files take it.
      if (impl.acceptsFiles && m.files && impl.owner != nullptr) {
        dropFiles(impl.owner, *m.files, Point(input.x, input.y));
      }
      return 1;
    default: break;
  }
  return 0;
}

void OnMountTableChanged() {
  const std::vector<VM::QB::Volume> before = VM::QB::CurrentVolumes();
  std::set<std::string> roots;
  for (const VM::QB::Volume& v : before) roots.insert(v.mRoot);
  // An arrival reads the table again; a volume gone since is then told as removed.
  VM::QB::OnVolumeChange(0, VM::QB::Volume{});
  std::set<std::string> now;
  for (const VM::QB::Volume& v : VM::QB::CurrentVolumes()) now.insert(v.mRoot);
  for (const VM::QB::Volume& v : before) {
    if (now.count(v.mRoot) == 0) VM::QB::OnVolumeChange(1, v);
  }
}

}  // namespace VM::WKA
