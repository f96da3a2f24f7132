// The SDL2 window backend and its message source: real windows with software surfaces on the
// display. Made by SelectWindowBackend when a display is there.
#pragma once

#include "platform/EventSource.h"
#include "platform/WindowBackend.h"
#include "platform/WindowMessages.h"

namespace platform {

// Whether SDL2 support was built in.
bool SdlAvailable();

// Starts SDL2 video and makes its backend and message source; false when there is no display
// or SDL2 cannot start. Both are installed as the GUI thread's backend and source.
bool StartSdlWindows();
void StopSdlWindows();

}  // namespace platform
