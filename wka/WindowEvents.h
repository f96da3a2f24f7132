// The framework events of windows and their records, and the window message handler that turns
// what the display reports into them: mouse, keys and characters, accelerators, menu commands and
// the update of menu-bar menus, close requests, activation, focus and capture, file drops.
#pragma once

#include <cstdint>

#include "platform/EventSource.h"

namespace VM::WKA {

class FullWindowImpl;

// Input events (records below).
constexpr int kEventMouseButton = 1000;
constexpr int kEventMouseMove = 1001;
constexpr int kEventMouseWheel = 1002;
constexpr int kEventMouseLeftWindow = 1004;  // the pointer left the window; data: MouseMoveEvent
constexpr int kEventKeyDown = 1100;
constexpr int kEventKeyUp = 1101;
constexpr int kEventChar = 1102;
// Window events without a record, and the close request.
constexpr int kEventToTop = 1000004;
constexpr int kEventActivated = 1000005;
constexpr int kEventDeactivated = 1000006;
constexpr int kEventCaptureLost = 1000007;
constexpr int kEventFocusLost = 1000008;
constexpr int kEventCloseRequest = 1000009;  // data: CloseRequestEvent
constexpr int kEventCancelRequest = 1000010; // a dialog's Escape; data: CloseRequestEvent
// Sent to the application: it became active or inactive (no data).
constexpr int kEventAppActive = 10000;
constexpr int kEventAppInactive = 10001;

// Mouse buttons and actions of the button record.
constexpr std::int32_t kMouseButtonLeft = 1, kMouseButtonRight = 2, kMouseButtonMiddle = 4;
constexpr std::int32_t kMousePress = 1, kMouseRelease = 2, kMouseDoubleClick = 3;
// One wheel notch: GetWheelDelta (wka/GraphicsContext.h).

struct MouseButtonEvent {
  std::int32_t x, y;  // client pixels
  std::uint32_t modifiers;
  std::int32_t button;
  std::int32_t action;
};
struct MouseMoveEvent {
  std::int32_t x, y;
  std::uint32_t modifiers;
};
struct MouseWheelEvent {
  std::int32_t x, y;
  std::uint32_t modifiers;
  std::int32_t delta;
};
struct KeyDownEvent {
  std::int32_t code;      // framework code, keypad bit and modifier bits
  std::int32_t physical;  // the framework code of the physical key
  std::uint8_t first;     // 1 when the key was up before
};
struct KeyUpEvent {
  std::int32_t code;
  std::int32_t physical;
};
struct CharEvent {
  std::uint8_t character;  // Windows-1252
};
struct CommandEvent {
  std::int32_t id;
};
struct CloseRequestEvent {
  std::uint8_t allow;  // 1 on entry; a receiver clears it to keep the window
};

// Handles one window message of the implementation (called by the window procedure with the
// busy count raised); answers the message's result.
long HandleWindowMessage(FullWindowImpl& impl, const platform::SystemMessage& message);

// The mount table changed: the volume list learns what arrived and what went.
void OnMountTableChanged();

}  // namespace VM::WKA
