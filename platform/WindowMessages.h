// The window messages a message source posts for what the display reports (SystemMessage kind
// kWindow, id the window). The SDL2 source makes them from SDL events; tests post the same ones
// to the headless source.
#pragma once

namespace platform {

constexpr int kNativeMessageSize = 5;         // value: the new state (NativeWindowState)
constexpr int kNativeMessageExpose = 6;       // the window's content was lost: paint it all
constexpr int kNativeMessageEnter = 7;        // the pointer came over the window
constexpr int kNativeMessageMouseButton = 10; // input: x, y, modifiers, button, action
constexpr int kNativeMessageMouseMove = 11;   // input: x, y, modifiers
constexpr int kNativeMessageMouseWheel = 12;  // input: x, y, modifiers, delta
constexpr int kNativeMessageKeyDown = 13;     // input: virtual key, scan code, keypad, repeat,
                                              // system key, modifiers
constexpr int kNativeMessageKeyUp = 14;       // input as for a key down
constexpr int kNativeMessageChar = 15;        // value: the Windows-1252 byte
constexpr int kNativeMessageClose = 16;       // the user asks to close the window
constexpr int kNativeMessageToTop = 17;       // the window came to the top
constexpr int kNativeMessageActivate = 18;    // value: 1 activated, 0 deactivated
constexpr int kNativeMessageFocusLost = 19;   // the keyboard focus left the window
constexpr int kNativeMessageActivateApp = 20; // value: 1 the first of the program's windows
                                              // gained the focus, 0 the last one lost it
constexpr int kNativeMessageDropFiles = 21;   // files: the names; input: x, y the drop point
constexpr int kNativeMessageCaptureLost = 22; // another window took the mouse capture
constexpr int kNativeMessageInitMenuPopup = 23; // value: the handle of a menu-bar menu about to
                                                // open (sent by the menu presenter)
constexpr int kNativeMessageCommand = 24;     // value: the command id of the chosen menu item
constexpr int kNativeMessageCancelMode = 25;  // a mode the window holds ends (a modal dialog
                                              // opens over it)
constexpr int kNativeMessageLeave = 26;       // the pointer left the window; input: x, y where
                                              // it is now, in the window's client coordinates

// Virtual keys the key messages use besides the letters and digits.
constexpr int kVirtualKeyMenu = 18;  // Alt
constexpr int kVirtualKeyEscape = 27;
constexpr int kVirtualKeyF10 = 121;

}  // namespace platform
