// SDL2 events to window messages: keys through two tables (symbol to virtual key, physical key
// to scan code), characters to Windows-1252, mouse buttons, wheel, window events and file drops.
#include "platform/SdlInput.h"

#ifdef QUORBEL_HAVE_SDL2

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/WindowMessages.h"

namespace platform {

SdlWindowLookup::~SdlWindowLookup() = default;

namespace {

// The added 128 keeps keypad keys apart from the keys they share a code with: Home is 71 and
// keypad 7 is 199, Return is 28 and keypad Enter 156.
struct ScanEntry {
  SDL_Scancode scancode;
  int scan;  // set 1, plus 128 on the keypad
  bool keypad;
};

// The physical keys: SDL's scancodes (USB usage ids) to set-1 scan codes.
constexpr ScanEntry kScanCodes[] = {
    {SDL_SCANCODE_A, 30, false},  {SDL_SCANCODE_B, 48, false},  {SDL_SCANCODE_C, 46, false},
    {SDL_SCANCODE_D, 32, false},  {SDL_SCANCODE_E, 18, false},  {SDL_SCANCODE_F, 33, false},
    {SDL_SCANCODE_G, 34, false},  {SDL_SCANCODE_H, 35, false},  {SDL_SCANCODE_I, 23, false},
    {SDL_SCANCODE_J, 36, false},  {SDL_SCANCODE_K, 37, false},  {SDL_SCANCODE_L, 38, false},
    {SDL_SCANCODE_M, 50, false},  {SDL_SCANCODE_N, 49, false},  {SDL_SCANCODE_O, 24, false},
    {SDL_SCANCODE_P, 25, false},  {SDL_SCANCODE_Q, 16, false},  {SDL_SCANCODE_R, 19, false},
    {SDL_SCANCODE_S, 31, false},  {SDL_SCANCODE_T, 20, false},  {SDL_SCANCODE_U, 22, false},
    {SDL_SCANCODE_V, 47, false},  {SDL_SCANCODE_W, 17, false},  {SDL_SCANCODE_X, 45, false},
    {SDL_SCANCODE_Y, 21, false},  {SDL_SCANCODE_Z, 44, false},  {SDL_SCANCODE_1, 2, false},
    {SDL_SCANCODE_2, 3, false},   {SDL_SCANCODE_3, 4, false},   {SDL_SCANCODE_4, 5, false},
    {SDL_SCANCODE_5, 6, false},   {SDL_SCANCODE_6, 7, false},   {SDL_SCANCODE_7, 8, false},
    {SDL_SCANCODE_8, 9, false},   {SDL_SCANCODE_9, 10, false},  {SDL_SCANCODE_0, 11, false},
    {SDL_SCANCODE_RETURN, 28, false},       {SDL_SCANCODE_ESCAPE, 1, false},
    {SDL_SCANCODE_BACKSPACE, 14, false},    {SDL_SCANCODE_TAB, 15, false},
    {SDL_SCANCODE_SPACE, 57, false},        {SDL_SCANCODE_MINUS, 12, false},
    {SDL_SCANCODE_EQUALS, 13, false},       {SDL_SCANCODE_LEFTBRACKET, 26, false},
    {SDL_SCANCODE_RIGHTBRACKET, 27, false}, {SDL_SCANCODE_BACKSLASH, 43, false},
    {SDL_SCANCODE_NONUSHASH, 43, false},    {SDL_SCANCODE_SEMICOLON, 39, false},
    {SDL_SCANCODE_APOSTROPHE, 40, false},   {SDL_SCANCODE_GRAVE, 41, false},
    {SDL_SCANCODE_COMMA, 51, false},        {SDL_SCANCODE_PERIOD, 52, false},
    {SDL_SCANCODE_SLASH, 53, false},        {SDL_SCANCODE_CAPSLOCK, 58, false},
    {SDL_SCANCODE_F1, 59, false},  {SDL_SCANCODE_F2, 60, false},  {SDL_SCANCODE_F3, 61, false},
    {SDL_SCANCODE_F4, 62, false},  {SDL_SCANCODE_F5, 63, false},  {SDL_SCANCODE_F6, 64, false},
    {SDL_SCANCODE_F7, 65, false},  {SDL_SCANCODE_F8, 66, false},  {SDL_SCANCODE_F9, 67, false},
    {SDL_SCANCODE_F10, 68, false}, {SDL_SCANCODE_F11, 87, false}, {SDL_SCANCODE_F12, 88, false},
    {SDL_SCANCODE_SCROLLLOCK, 70, false},   {SDL_SCANCODE_INSERT, 82, false},
    {SDL_SCANCODE_HOME, 71, false},         {SDL_SCANCODE_PAGEUP, 73, false},
    {SDL_SCANCODE_DELETE, 83, false},       {SDL_SCANCODE_END, 79, false},
    {SDL_SCANCODE_PAGEDOWN, 81, false},     {SDL_SCANCODE_RIGHT, 77, false},
    {SDL_SCANCODE_LEFT, 75, false},         {SDL_SCANCODE_DOWN, 80, false},
    {SDL_SCANCODE_UP, 72, false},           {SDL_SCANCODE_NUMLOCKCLEAR, 197, false},
    {SDL_SCANCODE_KP_DIVIDE, 181, true},    {SDL_SCANCODE_KP_MULTIPLY, 183, true},
    {SDL_SCANCODE_KP_MINUS, 202, true},     {SDL_SCANCODE_KP_PLUS, 206, true},
    {SDL_SCANCODE_KP_ENTER, 156, true},     {SDL_SCANCODE_KP_1, 207, true},
    {SDL_SCANCODE_KP_2, 208, true},         {SDL_SCANCODE_KP_3, 209, true},
    {SDL_SCANCODE_KP_4, 203, true},         {SDL_SCANCODE_KP_5, 204, true},
    {SDL_SCANCODE_KP_6, 205, true},         {SDL_SCANCODE_KP_7, 199, true},
    {SDL_SCANCODE_KP_8, 200, true},         {SDL_SCANCODE_KP_9, 201, true},
    {SDL_SCANCODE_KP_0, 210, true},         {SDL_SCANCODE_KP_PERIOD, 211, true},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, false},
    {SDL_SCANCODE_LCTRL, 29, false},  {SDL_SCANCODE_LSHIFT, 42, false}, {SDL_SCANCODE_LALT, 56, false},
    {SDL_SCANCODE_RCTRL, 29, false},  {SDL_SCANCODE_RSHIFT, 54, false}, {SDL_SCANCODE_RALT, 56, false},
};

// Left and right Shift, Ctrl and Alt share one virtual key each, so only the scan code can still
// tell the two sides apart, and that only for Shift. A symbol missing from the table gives virtual
// key 0, and its key events are dropped.
struct SymbolEntry {
  SDL_Keycode symbol;
  int virtualKey;
};

// The layout's symbols (besides letters and digits) to virtual keys.
constexpr SymbolEntry kSymbols[] = {
    {SDLK_ESCAPE, 27},     {SDLK_BACKQUOTE, 192},  {SDLK_MINUS, 189},      {SDLK_EQUALS, 187},
    {SDLK_BACKSPACE, 8},   {SDLK_TAB, 9},          {SDLK_LEFTBRACKET, 219}, {SDLK_RIGHTBRACKET, 221},
    {SDLK_CAPSLOCK, 20},   {SDLK_SEMICOLON, 186},  {SDLK_QUOTE, 222},      {SDLK_BACKSLASH, 220},
    {SDLK_RETURN, 13},     {SDLK_LSHIFT, 16},      {SDLK_RSHIFT, 16},      {SDLK_COMMA, 188},
    {SDLK_PERIOD, 190},    {SDLK_SLASH, 191},      {SDLK_LCTRL, 17},       {SDLK_RCTRL, 17},
    {SDLK_LALT, kVirtualKeyMenu}, {SDLK_RALT, kVirtualKeyMenu}, {SDLK_SPACE, 32},
    {SDLK_INSERT, 45},     {SDLK_DELETE, 46},      {SDLK_HOME, 36},        {SDLK_END, 35},
    {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34},    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_UP, 38},
    {SDLK_DOWN, 40},       {SDLK_LEFT, 37},        {SDLK_RIGHT, 39},       {SDLK_KP_DIVIDE, 111},
    {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PLUS, 107},    {SDLK_KP_ENTER, 13},
    {SDLK_F1, 112},  {SDLK_F2, 113},  {SDLK_F3, 114},  {SDLK_F4, 115},  {SDLK_F5, 116},
    {SDLK_F6, 117},  {SDLK_F7, 118},  {SDLK_F8, 119},  {SDLK_F9, 120},  {SDLK_F10, kVirtualKeyF10},
    {SDLK_F11, 122}, {SDLK_F12, 123}, {SDLK_SCROLLLOCK, 145},
};

// The keypad's digits and point: with Num Lock on the number keys, with it off the navigation
// keys (5 then is the clear key, 12).
struct KeypadEntry {
  // Matched by physical key, not by symbol, because the Num Lock state chooses between the two
  // values.
  SDL_Scancode scancode;
  int number;
  int navigation;
};
// Keypad 7, for example, is 103 with Num Lock on and 36, the same as Home, with it off.
constexpr KeypadEntry kKeypad[] = {
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},  {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37}, {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36}, {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
};

// The SDL masks cover the left and the right key together, so either side sets the one modifier
// bit.
std::uint32_t ModifiersOf(std::uint16_t mod) {
  return ((mod & KMOD_SHIFT) != 0 ? kModifierShift : 0u) | ((mod & KMOD_CTRL) != 0 ? kModifierControl : 0u) |
         ((mod & KMOD_ALT) != 0 ? kModifierAlt : 0u);
}

// Fills only the common fields; mouse and key events add their input record afterwards.
SystemMessage WindowMessage(std::uint32_t id, int code, std::int64_t value = 0) {
  SystemMessage m;
  m.kind = SystemMessage::kWindow;
  m.id = id;
  m.code = code;
  m.value = value;
  return m;
}

// 0 stands for a button that is not passed on, such as a side button; the caller then drops the
// event.
std::int32_t ButtonOf(std::uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return static_cast<std::int32_t>(kMouseLeft);
    case SDL_BUTTON_RIGHT: return static_cast<std::int32_t>(kMouseRight);
    case SDL_BUTTON_MIDDLE: return static_cast<std::int32_t>(kMouseMiddle);
    default: return 0;
  }
}

// Gives SDL's button mask in the same bits as SdlInputState::buttonsHeld, so that the two can be
// compared directly.
std::uint32_t ButtonsOfMask(std::uint32_t mask) {
  return ((mask & SDL_BUTTON_LMASK) != 0 ? kMouseLeft : 0u) | ((mask & SDL_BUTTON_RMASK) != 0 ? kMouseRight : 0u) |
         ((mask & SDL_BUTTON_MMASK) != 0 ? kMouseMiddle : 0u);
}

// The window a mouse event goes to while buttons are held: the one they were pressed in, with
// the point moved into its client coordinates (from the pointer's screen position when the
// display names no window of ours, as when the pointer is outside all of them).
std::uint32_t HeldTarget(std::uint32_t id, TPoint& at, const SdlInputState& state, const SdlWindowLookup& lookup) {
  const std::uint32_t target = state.pressWindow;
  // With no press window, or with the pointer still in it, the window and the point stay as they
  // are.
  if (target == 0 || id == target) return id;
  const TPoint origin = lookup.clientOrigin(target);
  if (id != 0) {
    const TPoint from = lookup.clientOrigin(id);
    // Goes through screen coordinates: point (10, 20) in a window at (100, 50) becomes (-190, 20)
    // for a target at (300, 50). Negative values are normal during a drag and mean left of or
    // above the client area.
    at = TPoint(at.mX + from.mX - origin.mX, at.mY + from.mY - origin.mY);
  } else {
    const TPoint mouse = lookup.globalMouse();
    at = TPoint(mouse.mX - origin.mX, mouse.mY - origin.mY);
  }
  return target;
}

// The press window is given up only with the last button. When left and right are held and one is
// released, the drag goes on in the same window.
void Released(SdlInputState& state, std::uint32_t bit) {
  state.buttonsHeld &= ~bit;
  if (state.buttonsHeld == 0) state.pressWindow = 0;
}

void TranslateWindowEvent(const SDL_WindowEvent& e, std::uint32_t id, SdlInputState& state,
                          SdlWindowLookup& lookup, std::vector<SystemMessage>& out) {
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: out.push_back(WindowMessage(id, kNativeMessageExpose)); break;
    case SDL_WINDOWEVENT_ENTER: out.push_back(WindowMessage(id, kNativeMessageEnter)); break;
    case SDL_WINDOWEVENT_LEAVE: {
      SystemMessage m = WindowMessage(id, kNativeMessageLeave);
      // The window event carries no pointer position, so it is worked out from the screen
      // position. As the pointer has just left, the result may lie outside the client area.
      const TPoint mouse = lookup.globalMouse(), origin = lookup.clientOrigin(id);
      m.input.x = mouse.mX - origin.mX;
      m.input.y = mouse.mY - origin.mY;
      m.input.modifiers = lookup.modifierKeys();
      out.push_back(m);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      // All four events pass through one check, and a size message goes out only when the lookup
      // confirms a change. The state sent with it is asked from the lookup, not derived from the
      // event's kind.
      if (lookup.sizeChanged(id)) out.push_back(WindowMessage(id, kNativeMessageSize, lookup.stateOf(id)));
      break;
    case SDL_WINDOWEVENT_CLOSE: out.push_back(WindowMessage(id, kNativeMessageClose)); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A window that took the focus between two presses (a box answered by a key) parts them.
      state.lastPressWindow = 0;
      // Has to be tested before `focused` is set below: the application is activated only when no
      // window was recorded as having the focus, and that message comes ahead of the window's own.
      if (state.focused == 0) out.push_back(WindowMessage(id, kNativeMessageActivateApp, 1));
      state.focused = id;
      out.push_back(WindowMessage(id, kNativeMessageToTop));
      out.push_back(WindowMessage(id, kNativeMessageActivate, 1));
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      out.push_back(WindowMessage(id, kNativeMessageActivate, 0));
      // If the gain of another window was handled first, `focused` already names that one. The
      // late loss must then neither clear it nor deactivate the application.
      if (state.focused == id) {
        state.focused = 0;
        // While the lookup reports a waiting focus gain, the application is not told that it
        // became inactive.
        if (!lookup.focusGainWaiting()) out.push_back(WindowMessage(id, kNativeMessageActivateApp, 0));
      }
      out.push_back(WindowMessage(id, kNativeMessageFocusLost));
      break;
    default: break;
  }
}

}  // namespace

// Finds the scan code from the physical key and the virtual key from the layout's symbol, so the
// two can belong to different letters. On a German layout the key at SDL's Y position carries the
// symbol z: scan code 21, virtual key 'Z'.
void TranslateSdlKey(const SDL_Keysym& key, InputRecord& out) {
  // Cleared first, so a key found in none of the tables leaves zeros and not the values of an
  // earlier key.
  out.virtualKey = 0;
  out.scanCode = 0;
  out.keypad = false;
  for (const ScanEntry& e : kScanCodes) {
    if (e.scancode == key.scancode) {
      out.scanCode = e.scan;
      out.keypad = e.keypad;
      break;
    }
  }
  // Comes before the symbol search and returns at once, because the keypad's digits and point are
  // not in the symbol table. The other keypad keys, such as Enter and plus, go on to it.
  for (const KeypadEntry& e : kKeypad) {
    if (e.scancode == key.scancode) {
      out.virtualKey = (key.mod & KMOD_NUM) != 0 ? e.number : e.navigation;
      return;
    }
  }
  const SDL_Keycode sym = key.sym;
  // SDL's letter symbols are the lower-case ASCII codes, while virtual keys use the upper-case
  // ones: 'c' gives 65 + 2 = 67, 'C'.
  if (sym >= SDLK_a && sym <= SDLK_z) {
    out.virtualKey = 'A' + (sym - SDLK_a);
  } else if (sym >= SDLK_0 && sym <= SDLK_9) {
    // For digits the symbol, the ASCII code and the virtual key are the same number, 48 to 57.
    out.virtualKey = static_cast<int>(sym);
  } else {
    for (const SymbolEntry& e : kSymbols) {
      if (e.symbol == sym) {
        out.virtualKey = e.virtualKey;
        break;
      }
    }
  }
}

// Appends the messages for one event to `out`: none, one or several. Held buttons, the last press,
// the focus and a drop in progress are carried in `state` from call to call, so events must be
// passed in the order they arrived and with the same state. A window id of 0 from the lookup means
// that the event belongs to no window of ours.
void TranslateSdlEvent(const SDL_Event& event, SdlInputState& state, SdlWindowLookup& lookup,
                       std::vector<SystemMessage>& out) {
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      const std::uint32_t id = lookup.windowOf(event.window.windowID);
      if (id != 0) TranslateWindowEvent(event.window, id, state, lookup, out);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::int32_t button = ButtonOf(event.button.button);
      if (button == 0) break;
      const auto bit = static_cast<std::uint32_t>(button);
      TPoint at(event.button.x, event.button.y);
      std::uint32_t id = lookup.windowOf(event.button.windowID);
      // Only a button recorded as held is redirected to the press window. A release whose press
      // was never seen goes to the window that the event names.
      if (event.type == SDL_MOUSEBUTTONUP && (state.buttonsHeld & bit) != 0) {
        id = HeldTarget(id, at, state, lookup);
      } else if (id != 0 && event.type == SDL_MOUSEBUTTONDOWN && state.buttonsHeld != 0 && id != state.pressWindow) {
        // Pressed while others are held: it belongs to the drag's window as well.
        id = HeldTarget(id, at, state, lookup);
      }
      if (id == 0) break;
      SystemMessage m = WindowMessage(id, kNativeMessageMouseButton);
      m.input.x = at.mX;
      m.input.y = at.mY;
      m.input.modifiers = lookup.modifierKeys();
      m.input.button = button;
      // The display library counts clicks wherever they land: a press quickly after one in
      // another window (a menu item, then a button of the window it opened), or after a focus
      // change, is a first click.
      const bool twice = event.type == SDL_MOUSEBUTTONDOWN && event.button.clicks >= 2 && !state.lastPressDouble &&
                         state.lastPressWindow == id && state.lastPressButton == button;
      // Action 1 is a press, 2 a release and 3 the second press of a double click.
      m.input.action = event.type == SDL_MOUSEBUTTONUP ? 2 : twice ? 3 : 1;
      out.push_back(m);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        state.lastPressWindow = id;
        state.lastPressButton = button;
        state.lastPressDouble = twice;
        // Tested before the new bit is added, so only the first button of a drag chooses the press
        // window; further buttons join it.
        if (state.buttonsHeld == 0) state.pressWindow = id;
        state.buttonsHeld |= bit;
      } else {
        Released(state, bit);
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      TPoint at(event.motion.x, event.motion.y);
      std::uint32_t id = lookup.windowOf(event.motion.windowID);
      // Held buttons bind movement to the press window, even when the display names another window
      // or none.
      if (state.buttonsHeld != 0) id = HeldTarget(id, at, state, lookup);
      if (id == 0) break;
      // Held buttons the display no longer holds were released where we did not hear it: the
      // release comes first, here.
      const std::uint32_t lost = state.buttonsHeld & ~ButtonsOfMask(event.motion.state);
      // The target and point were settled above, so the releases and the move after them reach the
      // same window, although Released() may clear the press window in this loop.
      for (std::uint32_t bit : {kMouseLeft, kMouseRight, kMouseMiddle}) {
        if ((lost & bit) == 0) continue;
        SystemMessage up = WindowMessage(id, kNativeMessageMouseButton);
        up.input.x = at.mX;
        up.input.y = at.mY;
        up.input.modifiers = lookup.modifierKeys();
        up.input.button = static_cast<std::int32_t>(bit);
        up.input.action = 2;
        out.push_back(up);
        Released(state, bit);
      }
      SystemMessage m = WindowMessage(id, kNativeMessageMouseMove);
      m.input.x = at.mX;
      m.input.y = at.mY;
      m.input.modifiers = lookup.modifierKeys();
      out.push_back(m);
      break;
    }
    case SDL_MOUSEWHEEL: {
      const std::uint32_t id = lookup.windowOf(event.wheel.windowID);
      // A purely horizontal turn has y equal to 0 and makes no message.
      if (id == 0 || event.wheel.y == 0) break;
      // A flipped direction means that SDL's values have the opposite sign, so the sign is turned
      // back here.
      const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      SystemMessage m = WindowMessage(id, kNativeMessageMouseWheel);
      m.input.x = event.wheel.mouseX;
      m.input.y = event.wheel.mouseY;
      m.input.modifiers = lookup.modifierKeys();
      // 273 notches give 32760, the largest multiple of 120 within 16 signed bits; 274 would give
      // 32880.
      m.input.delta = std::clamp(notches, -273, 273) * 120;  // a 16-bit delta, as the record has
      out.push_back(m);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::uint32_t id = lookup.windowOf(event.key.windowID);
      if (id == 0) break;
      SystemMessage m = WindowMessage(id, event.type == SDL_KEYDOWN ? kNativeMessageKeyDown : kNativeMessageKeyUp);
      TranslateSdlKey(event.key.keysym, m.input);
      // A key without a virtual key is dropped even if its scan code was found. The text it types
      // arrives by itself as SDL_TEXTINPUT.
      if (m.input.virtualKey == 0) break;
      // Taken from the event and not from the lookup, so they are the modifiers that SDL recorded
      // with this key.
      m.input.modifiers = ModifiersOf(event.key.keysym.mod);
      m.input.repeat = event.key.repeat != 0;
      // The Alt key is tested by its virtual key as well, because on its own release the modifier
      // mask may no longer contain it.
      m.input.systemKey = (event.key.keysym.mod & KMOD_ALT) != 0 || m.input.virtualKey == kVirtualKeyMenu;
      out.push_back(m);
      break;
    }
    case SDL_TEXTINPUT: {
      const std::uint32_t id = lookup.windowOf(event.text.windowID);
      if (id == 0) break;
      // The text is a fixed array, so the search for its end is limited to the array's size.
      const std::size_t length = ::strnlen(event.text.text, sizeof event.text.text);
      for (char c : utf8ToWindows1252(std::string_view(event.text.text, length))) {
        // One message per converted character: "é" comes as two UTF-8 bytes and leaves as the
        // single code 233. Without the cast, a signed char would make it -23.
        out.push_back(WindowMessage(id, kNativeMessageChar, static_cast<unsigned char>(c)));
      }
      break;
    }
    case SDL_DROPBEGIN:
      state.dropWindow = lookup.windowOf(event.drop.windowID);
      state.dropNames.clear();
      break;
    case SDL_DROPFILE:
      if (event.drop.file == nullptr) break;
      // A drop without its begin (older servers) starts its own list.
      if (state.dropWindow == 0 || state.dropWindow != lookup.windowOf(event.drop.windowID)) {
        state.dropWindow = lookup.windowOf(event.drop.windowID);
        state.dropNames.clear();
      }
      // The name is copied, so the list does not depend on the event's buffer. Files dropped on no
      // window of ours are not collected.
      if (state.dropWindow != 0) state.dropNames.emplace_back(event.drop.file);
      break;
    case SDL_DROPCOMPLETE: {
      const std::uint32_t id = lookup.windowOf(event.drop.windowID);
      // The end of a drop counts only for the window whose names were collected, and a drop that
      // brought no files sends nothing.
      if (id != 0 && id == state.dropWindow && !state.dropNames.empty()) {
        // SDL gives no drop point: the pointer's, in the window's client coordinates.
        const TPoint mouse = lookup.globalMouse(), origin = lookup.clientOrigin(id);
        SystemMessage m = WindowMessage(id, kNativeMessageDropFiles);
        m.input.x = mouse.mX - origin.mX;
        m.input.y = mouse.mY - origin.mY;
        // The names move into a shared constant list, so copies of the message share one list.
        m.files = std::make_shared<const std::vector<std::string>>(std::move(state.dropNames));
        out.push_back(m);
      }
      // Reset even when nothing was sent, so that a later file without its begin starts a new
      // list. The clear also brings the moved-from vector back to a known empty state.
      state.dropWindow = 0;
      state.dropNames.clear();
      break;
    }
    default: break;
  }
}

}  // namespace platform

#endif
