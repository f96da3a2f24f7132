// The SDL2 window backend and its message source: real windows with software surfaces on the
// display. Made by SelectWindowBackend when a display is there.
#pragma once

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"

namespace platform {

// Window message codes the SDL2 source posts besides those of the framework's own calls.
constexpr int kNativeMessageExpose = 6;  // the window's content was lost: paint it all
constexpr int kNativeMessageSize = 5;    // value: the new state (NativeWindowState)
constexpr int kNativeMessageEnter = 7;   // the pointer came over the window

// Whether SDL2 support was built in.
bool SdlAvailable();

// Starts SDL2 video and makes its backend and message source; false when there is no display
// or SDL2 cannot start. Both are installed as the GUI thread's backend and source.
bool StartSdlWindows();
void StopSdlWindows();

}  // namespace platform
