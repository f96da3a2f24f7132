// A headless display, an entry module with a recording application and recording windows, for
// the tests of window events and drag and drop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/WindowMessages.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"
#include "wka/Menu.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace VM::WKA::testing {

// One event as a receiver saw it: its id and the words of its record (bytes for 1100's flag and
// 1102's character).
struct Seen {
  int id;
  std::vector<std::int64_t> words;
  // Equality covers the id and the words in order, so one EXPECT_EQ can check a whole sequence of
  // events.
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints, for example,
// "1101 { 65 65 }" rather than raw bytes.
inline void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.id << " {";
  for (std::int64_t w : s.words) *os << " " << w;
  *os << " }";
}

// Copies the fields out at once, because the record belongs to the sender and a hook may change it
// afterwards. Null data and ids without a case give an empty word list, so such events compare by
// id alone.
inline Seen Record(int id, const void* data) {
  Seen s{id, {}};
  if (data == nullptr) return s;
  // The order of the fields given here is the order the expected lists in the tests must follow;
  // adding a field to a case changes every expectation for that id.
  auto words = [&](std::initializer_list<std::int64_t> w) { s.words = w; };
  switch (id) {
    case kEventMouseButton: {
      const auto* e = static_cast<const MouseButtonEvent*>(data);
      words({e->x, e->y, e->modifiers, e->button, e->action});
      break;
    }
    case kEventMouseMove: {
      const auto* e = static_cast<const MouseMoveEvent*>(data);
      words({e->x, e->y, e->modifiers});
      break;
    }
    case kEventMouseWheel: {
      const auto* e = static_cast<const MouseWheelEvent*>(data);
      words({e->x, e->y, e->modifiers, e->delta});
      break;
    }
    case kEventKeyDown: {
      const auto* e = static_cast<const KeyDownEvent*>(data);
      words({e->code, e->physical, e->first});
      break;
    }
    case kEventKeyUp: {
      const auto* e = static_cast<const KeyUpEvent*>(data);
      words({e->code, e->physical});
      break;
    }
    case kEventChar: words({static_cast<const CharEvent*>(data)->character}); break;
    case kEventCommand: words({static_cast<const CommandEvent*>(data)->id}); break;
    case kEventMenuItem:
    case kEventMenuOpen: words({static_cast<const MenuItemRef*>(data)->id}); break;
    // The word is allow as it stood on arrival. A hook that clears it later still leaves a
    // recorded 1.
    case kEventCloseRequest:
    case kEventCancelRequest: words({static_cast<const CloseRequestEvent*>(data)->allow}); break;
    case kEventDragOver: {
      const auto* e = static_cast<const DragState*>(data);
      words({e->kind, e->x, e->y});
      break;
    }
    case kEventDrop: {
      const auto* e = static_cast<const DropRecord*>(data);
      words({e->kind, e->x, e->y, e->flag});
      break;
    }
    case kEventDragPrepare:
    case kEventDragLeave:
    case kEventDragEnd: {
      const auto* e = static_cast<const DragNotifyRecord*>(data);
      words({e->kind, e->flag});
      break;
    }
    default: break;
  }
  return s;
}

// Records what it receives; handles the ids in `handles`, and a hook may act inside an event.
template <class Base>
struct Recording : Base {
  // The order is fixed: record, run the hook, look in `handles`, then fall back to Base. An id
  // listed in `handles` never reaches the base class, so the default behaviour of the window is
  // left out for it.
  bool onEvent(int id, void* data) override {
    seen.push_back(Record(id, data));
    // A hook that throws leaves the event recorded but skips both `handles` and Base.
    if (hook) hook(id, data);
    for (int h : handles) {
      if (h == id) return true;
    }
    return Base::onEvent(id, data);
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const Seen& s : seen) out.push_back(s.id);
    return out;
  }
  std::vector<Seen> seen;
  std::vector<int> handles;
  std::function<void(int, void*)> hook;
};

using RecordingWindow = Recording<MainWindow>;
using RecordingPopup = Recording<PopupWindow>;

// The application's counterpart of Recording, without a hook but with an answer to the quit
// question.
struct RecordingApp : Application {
  bool onEvent(int id, void* data) override {
    seen.push_back(Record(id, data));
    // The question is answered through the pointer, not through the return value. The event still
    // goes on to Application::onEvent unless its id is in `handles`.
    if (id == kEventMayQuit && data != nullptr) *static_cast<bool*>(data) = mayQuit;
    for (int h : handles) {
      if (h == id) return true;
    }
    return Application::onEvent(id, data);
  }
  std::vector<Seen> seen;
  std::vector<int> handles;  // ids taken as handled
  bool mayQuit = true;
};

// The least a module needs for installApplication() to be tried: init() succeeds and exit() does
// nothing.
struct TestModule : AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

// A fresh headless display and an installed application; windows made through make().
class Display : public ::testing::Test {
 protected:
  // The headless backend and event source go in before the application is installed, so nothing it
  // does reaches a real display.
  void SetUp() override {
    previousBackend_ = platform::setWindowBackend(&backend);
    previousSource_ = platform::setEventSource(&source);
    StartKeyCodes();
    // The fixture does not delete this object; TearDown() leaves its end to
    // module.destroyApplication().
    app = new RecordingApp;
    ASSERT_TRUE(module.installApplication(app));
  }
  // The drag and the application end while the headless display is still installed. The previous
  // backend and source must be put back before the fixture dies, since the installed ones are its
  // members.
  void TearDown() override {
    endDrag();
    module.destroyApplication();
    EndMenus();
    EndKeyCodes();
    clearDragTypes();
    platform::setWindowBackend(previousBackend_);
    platform::setEventSource(previousSource_);
  }
  // W needs a `seen` list, so this takes the Recording types. A failed assertion returns from
  // make() only; the calling test runs on.
  template <class W>
  void make(W& window, int x = 10, int y = 10, int w = 200, int h = 100) {
    WindowParams p;
    p.flags |= WindowParams::kSize | WindowParams::kPosition | WindowParams::kClientSize;
    p.left = x;
    p.top = y;
    // The parameters hold edges, not sizes: the defaults 10, 10, 200, 100 give right 210 and
    // bottom 110.
    p.right = x + w;
    p.bottom = y + h;
    ASSERT_TRUE(window.create(p));
    // Drops the events of creation, so a test starts from an empty list.
    window.seen.clear();
  }
  // Posts one message of the display to the window and runs the event loop until it is idle.
  void post(WindowBase& window, int code, const platform::InputRecord& input = {}, std::int64_t value = 0) {
    postTo(window.getWindowHandle(), code, input, value);
  }
  // Takes a bare handle, so that a test can also address a window that no longer exists.
  void postTo(WindowHandle handle, int code, const platform::InputRecord& input = {}, std::int64_t value = 0) {
    queue(handle, code, input, value);
    messageLoop(app);
  }
  // Posts one message of the display to the window without running any loop.
  void queue(WindowHandle handle, int code, const platform::InputRecord& input = {}, std::int64_t value = 0) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = handle;
    m.code = code;
    m.input = input;
    m.value = value;
    source.post(m);
  }
  static platform::InputRecord Key(int vk, int scan, std::uint32_t modifiers = 0, bool repeat = false,
                                   bool keypad = false) {
    platform::InputRecord r;
    r.virtualKey = vk;
    r.scanCode = scan;
    r.modifiers = modifiers;
    r.repeat = repeat;
    r.keypad = keypad;
    // Set when Alt is held or is the key itself: Key('X', 45, kAltBit) is a system key, Key('X',
    // 45) is not.
    r.systemKey = (modifiers & kAltBit) != 0 || vk == platform::kVirtualKeyMenu;
    return r;
  }
  static platform::InputRecord Mouse(int x, int y, int button = 0, int action = 0) {
    platform::InputRecord r;
    r.x = x;
    r.y = y;
    r.button = button;
    r.action = action;
    return r;
  }
  std::vector<int> appIds() const {
    std::vector<int> out;
    for (const Seen& s : app->seen) out.push_back(s.id);
    return out;
  }

  // Destroyed after TearDown() has run, which is why TearDown() must uninstall the first two.
  platform::HeadlessWindowBackend backend;
  platform::HeadlessEventSource source;
  TestModule module;
  RecordingApp* app = nullptr;

 private:
  platform::WindowBackend* previousBackend_ = nullptr;
  platform::EventSource* previousSource_ = nullptr;
};

}  // namespace VM::WKA::testing
