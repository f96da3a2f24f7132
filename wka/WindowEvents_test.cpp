// Tests of the window message handler: what the display reports becomes the framework events with
// their records, the accelerators, the close request, activation, capture and the volume list.
#include "wka/WindowEvents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "platform/MessageBox.h"
#include "platform/SdlInput.h"
#include "qb/FileSystem.h"
#include "wka/WindowEventsTestSupport.h"

namespace VM::WKA {
namespace {

using testing::Display;
using testing::RecordingWindow;
using testing::Seen;

// Held in 64 bits so that it can be or-ed into the words of a Seen, as in 149 | kKp.
constexpr std::int64_t kKp = kKeypadBit;

#ifdef QUORBEL_HAVE_SDL2

// The display as the translation sees it: one SDL window (7) that is ours.
struct FakeLookup : platform::SdlWindowLookup {
  // Zero stands for no window, so a test must set this before translating or every event counts as
  // foreign.
  std::uint32_t ours = 0;
  std::uint32_t windowOf(std::uint32_t sdlId) const override { return sdlId == 7 ? ours : 0; }
  // With the default pointer of (130, 90) this origin gives the client point (30, 40).
  TPoint clientOrigin(std::uint32_t) const override { return TPoint(100, 50); }
  TPoint globalMouse() const override { return global; }
  TPoint global{130, 90};
  // Shift is reported as held at all times. Mouse events take their modifiers from here, while key
  // events take theirs from the event's own mod field: the plain A below has code 65 without a
  // Shift bit.
  std::uint32_t modifierKeys() const override { return kShiftBit; }
  bool focusGainWaiting() const override { return false; }
  bool sizeChanged(std::uint32_t) override { return false; }
  int stateOf(std::uint32_t) const override { return 0; }
};

// `clicks` is SDL's own running count of quick presses; the tests vary it to show when the
// translation follows it and when not.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = 7;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.clicks = clicks;
  return e;
}

// The scan code names the physical key and `sym` what the layout puts on it; the two are separate
// so that a case can make them differ.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scan, SDL_Keycode sym, Uint16 mod = 0, Uint8 repeat = 0, Uint32 window = 7) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.keysym.scancode = scan;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// SDL keeps the text in a fixed array inside the event, so snprintf bounds the copy and ends it
// with a zero.
SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = 7;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

SDL_Event WindowEvent(Uint8 what, Uint32 window = 7) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  return e;
}

// One table from SDL events to the framework events and records the window and the application
// receive.
TEST_F(Display, SdlEventsBecomeFrameworkEventsWithTheirRecords) {
  // These two are filled in by hand because the helpers above build only button, key, text and
  // window events.
  SDL_Event motion{}, wheel{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = 7;
  motion.motion.x = 5;
  motion.motion.y = -6;
  motion.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;  // pressed by the cases before it, still held
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = 7;
  // Two notches toward the user: the expected delta of -240 is -2 times 120.
  wheel.wheel.y = -2;
  wheel.wheel.mouseX = 17;
  wheel.wheel.mouseY = 18;
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<Seen> window;  // after the window's own events are cleared
  };
  const std::uint32_t shift = kShiftBit;
  // One input state serves all cases, so their order matters. In the mouse records the last two
  // words are button (1 left, 2 right, 4 middle) and action (1 press, 2 release, 3 double click).
  // Key words are code, physical key and first press: Ctrl+Shift+S is 0x20000000 for Ctrl,
  // 0x10000000 for Shift and 0x53 for S, with 83 as the bare key. The Y key that types z gives
  // code 90 but physical 89.
  const Case cases[] = {
      {"left press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40), {{1000, {30, 40, shift, 1, 1}}}},
      {"double click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4, 2), {{1000, {3, 4, shift, 1, 3}}}},
      {"right release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 2), {{1000, {1, 2, shift, 2, 2}}}},
      {"middle press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0), {{1000, {0, 0, shift, 4, 1}}}},
      {"side button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0), {}},
      {"move", motion, {{1001, {5, -6, shift}}}},
      {"wheel two notches toward the user", wheel, {{1002, {17, 18, shift, -240}}}},
      {"Ctrl+Shift+S", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL | KMOD_LSHIFT),
       {{1100, {0x30000053, 83, 1}}}},
      {"a repeat", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 1), {{1100, {65, 65, 0}}}},
      {"key up", KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), {{1101, {65, 65}}}},
      {"layout symbol, physical key", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Y, SDLK_z), {{1100, {90, 89, 1}}}},
      {"grave accent", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE), {{1100, {2, 2, 1}}}},
      {"keypad 5, Num Lock on", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM),
       {{1100, {149 | kKp, 149, 1}}}},
      {"keypad 8, Num Lock off: up", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_8, SDLK_KP_8),
       {{1100, {129 | kKp, 152, 1}}}},
      {"keypad 5, Num Lock off: no key", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_5, SDLK_KP_5), {}},
      {"keypad add", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), {{1100, {157 | kKp, 157, 1}}}},
      {"keypad Enter", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), {{1100, {13 | kKp, -1, 1}}}},
      {"Enter", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN), {{1100, {13, 13, 1}}}},
      {"Alt+F4", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), {{1100, {0x40000000 | 164, 164, 1}}}},
      {"F10 alone", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10), {{1100, {170, 170, 1}}}},
      {"Alt alone", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), {}},
      {"caps lock", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), {}},
      {"shift", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), {}},
      {"an unknown key", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F20, SDLK_F20), {}},
      {"a key of a destroyed window", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 0, 99), {}},
      {"text in the code page", Text("a\xC3\xA9\xE2\x82\xAC"), {{1102, {'a'}}, {1102, {0xE9}}, {1102, {0x80}}}},
      {"text outside it", Text("\xE4\xBD\xA0"), {}},
      {"malformed text", Text("\xC3(\xFF"), {{1102, {'('}}}},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), {{1000004, {}}, {1000005, {}}}},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {{1000006, {}}, {1000008, {}}}},
      {"close request of another window", WindowEvent(SDL_WINDOWEVENT_CLOSE, 3), {}},
  };
  RecordingWindow w;
  make(w);
  FakeLookup lookup;
  // The handle exists only after make(), and the window side of each message is checked through
  // it.
  lookup.ours = w.getWindowHandle();
  // Lives across the cases because the translation remembers held buttons and earlier presses in
  // it.
  platform::SdlInputState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.seen.clear();
    std::vector<platform::SystemMessage> out;
    // One SDL event may give no message, one or several: the text case yields three characters,
    // the side button nothing. All of them are posted before the loop runs.
    platform::TranslateSdlEvent(c.event, state, lookup, out);
    for (const auto& m : out) source.post(m);
    messageLoop(app);
    // The whole list is compared, so an extra event fails the case just as a missing one does.
    EXPECT_EQ(w.seen, c.window);
  }
  // The application heard of becoming active and inactive, and key events no one handled.
  std::vector<int> ids = appIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kEventAppActive), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kEventAppInactive), 1);
  // Counts every key-down case with a non-empty expectation, the repeat included. Adding or
  // removing such a case means changing this number.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kEventKeyDown), 11);
  // Mouse buttons stay with the window; the unhandled ones are not passed on to the application.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kEventMouseButton), 0);
}

// While a button is held its motion and release go to the window it was pressed in, also when
// the display names no window (the pointer is outside): the drag ends where the button comes up.
// A release never heard is made up at the next motion without the button.
TEST(SdlInput, HeldButtonsBelongToTheWindowTheyWerePressedIn) {
  // `buttons` is the mask of buttons SDL reports as held during the motion. A zero mask while the
  // state still remembers a press is what reveals a lost release.
  const auto motion = [](Uint32 window, int x, int y, Uint32 buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    return e;
  };
  // Works on a copy of the event and clears its window id, which is how the display reports a
  // button with the pointer outside.
  const auto outside = [](SDL_Event e) {
    e.button.windowID = 0;
    return e;
  };
  // Just the parts of a message this test compares; the window id is checked separately.
  struct Out {
    int code, x, y, button, action;
    bool operator==(const Out&) const = default;
  };
  constexpr int kButton = platform::kNativeMessageMouseButton, kMove = platform::kNativeMessageMouseMove;
  // The cases form one story and must run in this order, since each starts from the buttons the
  // previous ones left held. Outside the window the position comes from the screen pointer: (90,
  // 20) minus the origin (100, 50) is (-10, -30), and (99, 70) gives (-1, 20). For the lost
  // release the made-up release comes before the move, both at (12, 14).
  const struct Case {
    const char* name;
    SDL_Event event;
    TPoint pointer;  // on the screen; the client area's origin is (100, 50)
    std::vector<Out> out;
  } cases[] = {
      {"press in the window", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40), {130, 90}, {{kButton, 30, 40, 1, 1}}},
      {"held, moved outside", motion(0, 0, 0, SDL_BUTTON_LMASK), {90, 20}, {{kMove, -10, -30, 0, 0}}},
      {"released outside", outside(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0)), {90, 20},
       {{kButton, -10, -30, 1, 2}}},
      {"back in, no button", motion(7, 5, 6, 0), {105, 56}, {{kMove, 5, 6, 0, 0}}},
      {"moved outside, no button", motion(0, 0, 0, 0), {90, 20}, {}},
      {"a release outside never pressed", outside(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0)), {90, 20}, {}},
      {"pressed again", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), {110, 60}, {{kButton, 10, 10, 1, 1}}},
      {"its release lost: the motion brings it", motion(7, 12, 14, 0), {112, 64},
       {{kButton, 12, 14, 1, 2}, {kMove, 12, 14, 0, 0}}},
      {"the pointer leaves", WindowEvent(SDL_WINDOWEVENT_LEAVE), {99, 70},
       {{platform::kNativeMessageLeave, -1, 20, 0, 0}}},
  };
  FakeLookup lookup;
  // No real window is needed, because the messages are inspected and never posted; any handle
  // other than 0 would do.
  lookup.ours = 42;
  platform::SdlInputState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before translating, since an event that names no window has no usable
    // coordinates of its own.
    lookup.global = c.pointer;
    std::vector<platform::SystemMessage> out;
    platform::TranslateSdlEvent(c.event, state, lookup, out);
    std::vector<Out> got;
    for (const platform::SystemMessage& m : out) {
      // Holds for the events with window id 0 too: they are credited to the window where the
      // button went down.
      EXPECT_EQ(m.id, 42u);
      got.push_back({m.code, m.input.x, m.input.y, m.input.button, m.input.action});
    }
    EXPECT_EQ(got, c.out);
  }
}

// A double click is two quick presses of one button in one window with no focus change between:
// the display library's count of quick clicks anywhere (a menu item chosen, then a button of the
// window it opened; a box answered by a key between) makes no double click of a first press, and
// a third quick press starts again.
TEST(SdlInput, ADoubleClickIsTwoPressesOfOneButtonInOneWindow) {
  // Maps SDL windows 7 to 10 to the handles 70 to 100, so that presses in different windows can be
  // told apart.
  struct FourWindows : FakeLookup {
    std::uint32_t windowOf(std::uint32_t sdlId) const override { return sdlId >= 7 && sdlId <= 10 ? sdlId * 10 : 0; }
  } lookup;
  const auto press = [](Uint32 window, Uint8 button, Uint8 clicks) {
    SDL_Event e = Button(SDL_MOUSEBUTTONDOWN, button, 5, 5, clicks);
    e.button.windowID = window;
    return e;
  };
  // The sequence shares one state and depends on its order. In window 8 the counts 2, 3, 4 and 5
  // give the actions 1, 3, 1 and 3: the first press there follows one in window 7, the next
  // completes a pair, and a completed pair is used up, so the third press starts a new one.
  // Changing the button or the window also starts again, whatever SDL has counted.
  const struct Case {
    const char* name;
    SDL_Event event;
    int action;  // 1 a press, 3 a double click
  } cases[] = {
      {"a menu item", press(7, SDL_BUTTON_LEFT, 1), 1},
      {"the opened window, counted second", press(8, SDL_BUTTON_LEFT, 2), 1},
      {"its second press", press(8, SDL_BUTTON_LEFT, 3), 3},
      {"a third", press(8, SDL_BUTTON_LEFT, 4), 1},
      {"and a fourth", press(8, SDL_BUTTON_LEFT, 5), 3},
      {"the other button", press(8, SDL_BUTTON_RIGHT, 2), 1},
      {"another window", press(9, SDL_BUTTON_RIGHT, 2), 1},
      {"a box took the focus and went, pressed again", press(9, SDL_BUTTON_RIGHT, 3), 1},
  };
  platform::SdlInputState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<platform::SystemMessage> out;
    // The extra focus events hang on the name of the case, so renaming it also means changing this
    // test. Without them the press would be the second of the right button in window 9 and so a
    // double click.
    if (std::string(c.name).starts_with("a box")) {
      platform::TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 10), state, lookup, out);
      platform::TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 9), state, lookup, out);
      // Only the press and the release are to be counted below, so whatever the focus changes
      // produced is thrown away.
      out.clear();
    }
    platform::TranslateSdlEvent(c.event, state, lookup, out);
    // Each press is released again, so that no button is still held when the next case begins.
    SDL_Event up = c.event;
    up.type = SDL_MOUSEBUTTONUP;
    platform::TranslateSdlEvent(up, state, lookup, out);
    // Fatal, because the lines after it read out[0].
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, c.event.button.windowID * 10);
    EXPECT_EQ(out[0].input.action, c.action);
  }
}

// SDL reports a drop of several files as a begin, one event for each file and a completion. The
// translation keeps the names in its state and sends a single message at the end.
TEST_F(Display, SdlFileDropsGatherTheirNamesAndTakeThePointerAsTheDropPoint) {
  FakeLookup lookup;
  lookup.ours = 42;
  platform::SdlInputState state;
  std::vector<platform::SystemMessage> out;
  SDL_Event e{};
  e.drop.windowID = 7;
  e.type = SDL_DROPBEGIN;
  platform::TranslateSdlEvent(e, state, lookup, out);
  // These are arrays on the stack, so the translation may read and copy the names but must not
  // free them.
  char first[] = "/tmp/a.wav", second[] = "/tmp/b";
  e.type = SDL_DROPFILE;
  e.drop.file = first;
  platform::TranslateSdlEvent(e, state, lookup, out);
  e.drop.file = second;
  platform::TranslateSdlEvent(e, state, lookup, out);
  // Nothing may be sent before the completion, as more names could still follow.
  EXPECT_TRUE(out.empty());
  e.type = SDL_DROPCOMPLETE;
  e.drop.file = nullptr;
  platform::TranslateSdlEvent(e, state, lookup, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, 42u);
  EXPECT_EQ(out[0].code, platform::kNativeMessageDropFiles);
  // The drop events here carry no position, so the point comes from the pointer: (130, 90) minus
  // the origin (100, 50) is (30, 40).
  EXPECT_EQ(out[0].input.x, 30);
  EXPECT_EQ(out[0].input.y, 40);
  EXPECT_EQ(*out[0].files, (std::vector<std::string>{"/tmp/a.wav", "/tmp/b"}));
  // A drop on a window not ours gives nothing.
  out.clear();
  // The lookup knows only window 7 and answers 0 for this one.
  e.drop.windowID = 8;
  for (Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE}) {
    e.type = type;
    // Only the file event carries a name; begin and completion have a null pointer.
    e.drop.file = type == SDL_DROPFILE ? first : nullptr;
    platform::TranslateSdlEvent(e, state, lookup, out);
  }
  EXPECT_TRUE(out.empty());
}

#endif

TEST_F(Display, ACloseWhoseReceiverClearsAllowKeepsTheWindow) {
  RecordingWindow w;
  make(w);
  // The hook runs after the event is recorded, so the list below still shows allow as 1.
  w.hook = [](int id, void* data) {
    if (id == kEventCloseRequest) static_cast<CloseRequestEvent*>(data)->allow = 0;
  };
  // Marks the request as handled, which keeps the main window's own answer, asking the
  // application, out of this step.
  w.handles = {kEventCloseRequest};
  post(w, kMsgClose);
  EXPECT_EQ(w.seen, (std::vector<Seen>{{kEventCloseRequest, {1}}}));
  EXPECT_NE(w.getWindowHandle(), 0u);
  // Without a receiver the main window asks the application whether it may quit.
  w.hook = nullptr;
  w.handles.clear();
  app->mayQuit = false;
  post(w, kMsgClose);
  // The application said no, so the window stays.
  EXPECT_NE(w.getWindowHandle(), 0u);
  // The application's list was not cleared since the start, so this also shows that the first
  // close, settled by the window itself, never asked the application.
  EXPECT_EQ(appIds(), std::vector<int>{kEventMayQuit});
  app->mayQuit = true;
  post(w, kMsgClose);
  // Once closed, the window reports handle 0, and its last event is the destruction.
  EXPECT_EQ(w.getWindowHandle(), 0u);
  EXPECT_EQ(w.ids().back(), kEventDestroyed);
  EXPECT_TRUE(app->isQuitRequested());
}

TEST_F(Display, ARightPressRaisesTheWindowBeforeItsEvent) {
  RecordingWindow behind, front;
  make(behind);
  make(front);
  // Raised explicitly, so that the starting order does not depend on which window was created
  // last.
  backend.raise(front.getWindowHandle());
  WindowHandle topAtEvent = 0;
  // Reads the stacking order inside the event itself. Looking after post() would not show whether
  // the raise came before or after it.
  behind.hook = [&](int id, void*) {
    if (id == kEventMouseButton) topAtEvent = backend.topmost();
  };
  // The control case: a left press delivers its event but leaves the other window on top.
  post(behind, kMsgMouseButton, Mouse(1, 2, kMouseButtonLeft, kMousePress));
  EXPECT_EQ(topAtEvent, front.getWindowHandle());
  post(behind, kMsgMouseButton, Mouse(1, 2, kMouseButtonRight, kMousePress));
  EXPECT_EQ(topAtEvent, behind.getWindowHandle());
}

// Accelerators: only on an unhandled first press, with the keypad distinction ignored and the
// modifiers kept; Alt with a key works through the menu-key family, Alt alone does nothing.
TEST_F(Display, UnhandledFirstPressesFireTheirAccelerators) {
  RecordingWindow w;
  make(w);
  // A code is the modifier bits plus the key: 0x20000000 for Ctrl and 0x53 for S.
  app->setAccelerator(0x20000053, 7001);  // Ctrl+S
  app->setAccelerator(0x40000058, 7002);  // Alt+X
  app->setAccelerator(13, 7003);          // Enter
  app->setAccelerator(65, 7004);          // A
  struct Case {
    const char* name;
    platform::InputRecord key;
    std::vector<Seen> app;
  };
  // Each list is what the application receives: the unhandled key-down first, then event 1200 with
  // the accelerator's command if one fires. Keypad Enter has the code 13 | kKp and yet fires 7003,
  // which was set for 13. The repeated A arrives with 0 as its last word and fires nothing.
  const Case cases[] = {
      {"Ctrl+S", Display::Key('S', 31, kCtrlBit), {{1100, {0x20000053, 83, 1}}, {1200, {7001}}}},
      {"S without Ctrl", Display::Key('S', 31), {{1100, {83, 83, 1}}}},
      {"held A: first", Display::Key('A', 30), {{1100, {65, 65, 1}}, {1200, {7004}}}},
      {"held A: repeat", Display::Key('A', 30, 0, true), {{1100, {65, 65, 0}}}},
      {"Alt+X", Display::Key('X', 45, kAltBit), {{1100, {0x40000058, 88, 1}}, {1200, {7002}}}},
      {"Alt alone", Display::Key(18, 56, kAltBit), {}},
      {"Enter", Display::Key(13, 28), {{1100, {13, 13, 1}}, {1200, {7003}}}},
      {"keypad Enter", Display::Key(13, 156, 0, false, true), {{1100, {13 | kKp, -1, 1}}, {1200, {7003}}}},
      {"no code", Display::Key(20, 58), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the application's list is compared, so it must be emptied for each case.
    app->seen.clear();
    post(w, kMsgKeyDown, c.key);
    EXPECT_EQ(app->seen, c.app);
  }
  // A window that handles the key keeps the accelerator from firing.
  w.handles = {kEventKeyDown};
  app->seen.clear();
  post(w, kMsgKeyDown, Display::Key('S', 31, kCtrlBit));
  // Neither the key nor the command gets through: a key handled by the window ends there.
  EXPECT_TRUE(app->seen.empty());
}

// Keys nobody took open the menu bar: Alt with a title's "&" character opens that title, F10
// alone the first; an accelerator, a window that takes the key or Ctrl keep the bar closed.
TEST_F(Display, AltWithATitlesCharacterAndF10OpenTheBar) {
  // Notes which title was to open and returns at once, so no menu loop runs inside the test.
  struct Opened : MenuPresenter {
    std::int32_t trackPopupMenu(const HMenu&, std::uint32_t, TPoint) override { return 0; }
    void openMenuBarTitle(const HMenu&, std::uint32_t window, int title) override { opened.push_back({window, title}); }
    std::vector<std::pair<std::uint32_t, int>> opened;
  } presenter;
  // The presenter is a local object, so the previous one must be put back before the test returns.
  MenuPresenter* previous = SetMenuPresenter(&presenter);
  RecordingWindow w;
  make(w);
  // Titles are numbered by submenu, leaving out the command item: File is 0, Edit 1, R&&D 2 and
  // Help 3. That is why Alt+L expects 3 although Help is the fifth entry on the bar.
  HMenu bar, file, edit, help, odd;
  for (HMenu* m : {&bar, &file, &edit, &help, &odd}) m->create();
  bar.insertSubMenu(-1, "&File", file);
  bar.insertItem(-1, "&Go", 9001, 0, 0);  // a command on the bar is no title
  bar.insertSubMenu(-1, "&Edit", edit);
  bar.insertSubMenu(-1, "R&&D", odd);
  bar.insertSubMenu(-1, "He&lp", help);
  w.impl->setMenu(bar);
  app->setAccelerator(0x40000058, 7002);  // Alt+X
  struct Case {
    const char* name;
    platform::InputRecord key;
    int title;  // -1: nothing opens
  } cases[] = {
      {"Alt+F", Display::Key('F', 33, kAltBit), 0},
      {"Alt+Shift+E", Display::Key('E', 18, kAltBit | kShiftBit), 1},
      {"Alt+L", Display::Key('L', 38, kAltBit), 3},
      {"Alt+D: && marks nothing", Display::Key('D', 32, kAltBit), -1},
      {"Alt+G: a command item", Display::Key('G', 34, kAltBit), -1},
      {"Alt+X: its accelerator", Display::Key('X', 45, kAltBit), -1},
      {"Ctrl+Alt+F", Display::Key('F', 33, kAltBit | kCtrlBit), -1},
      {"F alone", Display::Key('F', 33), -1},
      {"F10", Display::Key(platform::kVirtualKeyF10, 68), 0},
      {"Shift+F10", Display::Key(platform::kVirtualKeyF10, 68, kShiftBit), -1},
      {"Alt+F held: repeat", Display::Key('F', 33, kAltBit, true), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.opened.clear();
    post(w, kMsgKeyDown, c.key);
    if (c.title < 0) {
      EXPECT_TRUE(presenter.opened.empty());
    } else {
      // Exactly one opening is expected, for this window and this title.
      EXPECT_EQ(presenter.opened, (std::vector<std::pair<std::uint32_t, int>>{{w.getWindowHandle(), c.title}}));
    }
  }
  // A window that takes the key keeps the bar closed, even for a title's own character.
  w.handles = {kEventKeyDown};
  presenter.opened.clear();
  post(w, kMsgKeyDown, Display::Key('F', 33, kAltBit));
  EXPECT_TRUE(presenter.opened.empty());
  SetMenuPresenter(previous);
}

// The bar's band: its height asked once per bar, drawn again only when the band was lost (the
// whole window invalidated, exposed or resized, a new bar); a paint of part of the client area,
// the pointer moving over it and pressing in it leave the band alone.
TEST_F(Display, TheBarsHeightIsAskedOnceAndItsBandDrawnOnlyWhenLost) {
  // Counts the two calls of interest. The height is a constant, so the number of questions, not
  // the answer, is what the test looks at.
  struct Counting : MenuPresenter {
    std::int32_t trackPopupMenu(const HMenu&, std::uint32_t, TPoint) override { return 0; }
    int menuBarHeight(const HMenu&) override {
      ++heights;
      return 20;
    }
    void drawMenuBar(const HMenu&, std::uint32_t, Picture&) override { ++draws; }
    int heights = 0, draws = 0;
  } presenter;
  MenuPresenter* previous = SetMenuPresenter(&presenter);
  RecordingWindow w;
  make(w);
  HMenu bar, file;
  bar.create();
  file.create();
  bar.insertSubMenu(-1, "&File", file);
  w.impl->setMenu(bar);
  // Painting waits for the loop, so it has to run once before the counts are taken as a baseline.
  messageLoop(app);
  ASSERT_GE(presenter.draws, 1) << "the band of a new bar is drawn";
  const int heights = presenter.heights;
  // The first drawing may take more than one call, so later checks compare with this count and not
  // with 1.
  const int draws = presenter.draws;
  EXPECT_EQ(heights, 1);
  // Repeated many times so that even an occasional extra measuring or drawing shows up in the
  // counts.
  for (int i = 0; i < 20; ++i) {
    w.impl->invalidateRect(Rect(5, 5, 40, 20));
    messageLoop(app);
    post(w, kMsgMouseMove, Display::Mouse(30, 60));
    post(w, kMsgMouseButton, Display::Mouse(30, 60, kMouseButtonLeft, kMousePress));
    // The release ends each press, so every round starts with no button held.
    post(w, kMsgMouseButton, Display::Mouse(30, 60, kMouseButtonLeft, kMouseRelease));
  }
  Rect client;
  w.impl->getRect(client, true);
  EXPECT_EQ(presenter.heights, heights);
  EXPECT_EQ(presenter.draws, draws) << "a paint of part of the client area drew the band";
  struct Case {
    const char* name;
    // The lambdas capture by reference and are called while the window and the menus are still in
    // scope.
    std::function<void()> lose;
  } cases[] = {
      {"the whole window invalidated", [&] { w.impl->invalidate(); }},
      {"exposed", [&] { post(w, kMsgExpose); }},
      {"resized", [&] { w.impl->setRect(Rect(10, 10, 260, 150), true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so each loss must cost exactly one drawing, independent of the
    // cases before it.
    const int before = presenter.draws;
    c.lose();
    // Needed for the cases that only mark the window for painting or resize it. After the exposed
    // case post() has already run the loop, and a second run must not draw again.
    messageLoop(app);
    EXPECT_EQ(presenter.draws, before + 1);
  }
  // A new bar is measured again.
  HMenu other, edit;
  other.create();
  edit.create();
  other.insertSubMenu(-1, "&Edit", edit);
  w.impl->setMenu(other);
  messageLoop(app);
  // One more question for the new bar, and only one: the height kept for the old bar does not
  // carry over.
  EXPECT_EQ(presenter.heights, heights + 1);
  // The window goes while the presenter that serves its bar is still installed.
  w.destroy();
  SetMenuPresenter(previous);
}

TEST_F(Display, ActivationFocusAndCapture) {
  RecordingWindow a, b;
  make(a);
  make(b);
  // A value of 1 means becoming active. This message reaches the application only, which is why
  // the window's list below has no entry for it.
  post(a, kMsgActivateApp, {}, 1);
  post(a, kMsgActivate, {}, 1);
  post(a, kMsgToTop);
  EXPECT_EQ(a.ids(), (std::vector<int>{kEventActivated, kEventToTop}));
  EXPECT_EQ(appIds(), std::vector<int>{kEventAppActive});
  // The capture taken by another window: the first hears that it lost it.
  a.seen.clear();
  // No loop runs between the two calls and the check, so the loss of the capture is reported
  // directly from within the second setCapture().
  a.setCapture();
  b.setCapture();
  EXPECT_EQ(a.ids(), std::vector<int>{kEventCaptureLost});
  EXPECT_EQ(backend.captured(), b.getWindowHandle());
  // The focus lost while holding the capture cancels it first.
  post(b, kMsgFocusLost);
  // The order matters: a receiver can drop its drag state on the lost capture before it hears
  // about the focus.
  EXPECT_EQ(b.ids(), (std::vector<int>{kEventCaptureLost, kEventFocusLost}));
  EXPECT_EQ(backend.captured(), 0u);
  b.seen.clear();
  // With no capture left to cancel, the same message gives the focus event alone.
  post(b, kMsgFocusLost);
  EXPECT_EQ(b.ids(), std::vector<int>{kEventFocusLost});
}

TEST_F(Display, MessagesForADestroyedWindowAreDropped) {
  RecordingWindow w;
  make(w);
  // Kept before destroy(), because the window gives 0 as its handle afterwards.
  const WindowHandle gone = w.getWindowHandle();
  w.destroy();
  // Clears the events of the destruction itself; the object outlives its window, so its list can
  // still be read.
  w.seen.clear();
  // The activation message is included because it would otherwise reach the application, whose
  // list must stay empty as well.
  for (int code : {kMsgMouseButton, kMsgKeyDown, kMsgChar, kMsgClose, kMsgDropFiles, kMsgActivateApp}) {
    postTo(gone, code, Display::Key('A', 30));
  }
  EXPECT_TRUE(w.seen.empty());
  EXPECT_TRUE(app->seen.empty());
}

TEST_F(Display, OutOfMemoryInAReceiverIsReportedAndTheEventUnhandled) {
  platform::RecordingMessageBoxSink sink;
  // Catches the message box for the length of the test, so that its text can be checked and
  // nothing waits for an answer.
  platform::ScopedMessageBoxSink scoped(&sink);
  RecordingWindow w;
  make(w);
  app->setAccelerator(65, 7004);
  // The throw comes after the event is recorded but before Recording::onEvent can return a result.
  w.hook = [](int id, void*) {
    if (id == kEventKeyDown) throw std::bad_alloc();
  };
  post(w, kMsgKeyDown, Display::Key('A', 30));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Out of memory:\nCannot process GUI event!\n");
  // Unhandled: the accelerator still fires.
  EXPECT_EQ(appIds(), std::vector<int>{kEventCommand});
}

TEST_F(Display, AMountedVolumeArrivesInTheVolumeList) {
  const std::string table = ::testing::TempDir() + "window-events-mounts";
  // The temporary stream closes at the end of the statement, so the table is on disk before it is
  // read.
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n";
  VM::QB::SetMountTablePath(table);
  // The path must be set first, or the initial list would come from another table.
  VM::QB::InitVolumes();
  // Roots are compared with a trailing slash: the mount point /media/stick is listed as
  // "/media/stick/".
  auto has = [](const char* root) {
    for (const VM::QB::Volume& v : VM::QB::CurrentVolumes()) {
      if (v.mRoot == root) return true;
    }
    return false;
  };
  platform::SystemMessage changed;
  changed.kind = platform::SystemMessage::kVolume;
  // Appending keeps the root volume's line. The list is not expected to change until the volume
  // message is handled.
  std::ofstream(table, std::ios::app) << "/dev/sdb1 /media/stick vfat rw 0 0\n";
  source.post(changed);
  messageLoop(app);
  EXPECT_TRUE(has("/media/stick/"));
  // Opening without the append mode empties the file first, so the stick's line is gone, as after
  // an unmount.
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n";
  source.post(changed);
  messageLoop(app);
  EXPECT_FALSE(has("/media/stick/"));
  // The volume list and the table path outlive the test, so both are reset for the tests that
  // follow, and the file is removed last.
  VM::QB::ExitVolumes();
  VM::QB::SetMountTablePath("");
  std::remove(table.c_str());
}

}  // namespace
}  // namespace VM::WKA
