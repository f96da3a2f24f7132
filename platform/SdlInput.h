// The translation of SDL2 events into the window messages of platform/WindowMessages.h: a
// function of the event, a small state the caller keeps and what the display answers about its
// windows, so tests can feed it events without a display.
#pragma once

#ifdef QUORBEL_HAVE_SDL2

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EventSource.h"
#include "platform/TPoint.h"

namespace platform {

// What the translation asks of the display.
class SdlWindowLookup {
 public:
  virtual ~SdlWindowLookup();
  // Our id of an SDL window; 0 when it is none of ours (or destroyed).
  virtual std::uint32_t windowOf(std::uint32_t sdlWindowId) const = 0;
  // The screen position of the window's client area.
  virtual TPoint clientOrigin(std::uint32_t id) const = 0;
  // The pointer in screen coordinates.
  virtual TPoint globalMouse() const = 0;
  // The kModifier* bits held now.
  virtual std::uint32_t modifierKeys() const = 0;
  // True when a focus gain of one of our windows is already waiting (the focus moves between
  // our windows, so the program stays active).
  virtual bool focusGainWaiting() const = 0;
  // The window's size or state changed as the display reports; false when our own call made
  // the change already.
  virtual bool sizeChanged(std::uint32_t id) = 0;
  // The window's state now (a NativeWindowState).
  virtual int stateOf(std::uint32_t id) const = 0;
};

// What the translation keeps between events.
struct SdlInputState {
  std::uint32_t focused = 0;            // our window with the keyboard focus, 0 none
  std::uint32_t dropWindow = 0;         // the window of the drop being gathered
  std::vector<std::string> dropNames;   // its names so far
  std::uint32_t pressWindow = 0;        // the window the held mouse buttons were pressed in
  std::uint32_t buttonsHeld = 0;        // those buttons (kMouse* bits), until released
  std::uint32_t lastPressWindow = 0;    // the window and button of the last press, and whether
  std::int32_t lastPressButton = 0;     // it was the second of a double click: a double click
  bool lastPressDouble = false;         // is two presses of one button in one window, with no
                                        // focus change between
};

// The virtual key and scan code of an SDL key: the virtual key from the layout's symbol (the
// keypad's digits and point from the Num Lock state: the navigation keys while it is off), the
// scan code from the physical key, plus 128 and the keypad flag for the keypad's keys. A key
// unknown here gives virtual key 0.
void TranslateSdlKey(const SDL_Keysym& key, InputRecord& out);

// Appends the messages of one event to out (none for an event of no window of ours). While mouse
// buttons are held, their motion and releases go to the window they were pressed in, wherever the
// pointer is (in that window's client coordinates): a drag ends where its button comes up, also
// outside every window of ours. A motion without a held button that was never seen released
// first brings that release.
void TranslateSdlEvent(const SDL_Event& event, SdlInputState& state, SdlWindowLookup& lookup,
                       std::vector<SystemMessage>& out);

}  // namespace platform

#endif
