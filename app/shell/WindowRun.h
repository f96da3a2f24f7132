// The program's desktop run: the main window over the root controller's start-up.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/QuorbelMainWindow.h"
#include "pxg/ManagerContainer.h"

namespace app {

// The window run's start-up: the devices (the command line's device switches, else the stored
// choice), the menu bar handed to the application, the main window created, placed from the
// settings and shown, then the root controller's start-up with the named ensemble (the embedded
// one when none is named or it does not load). Answers the window, or null with the reason on
// err after a failed start-up (the window is then gone again). The run plays the MIDI file of
// --midi on the transport (else the demo phrase from its first block) and records its output to
// the file of --record.
std::unique_ptr<QuorbelMainWindow> StartWindowRun(const std::vector<std::string>& args,
                                                  VM::PXG::ResourceProvider& resources, std::ostream& err);

// Ends what the window run plays and records: audio stops and the recording is finished. After
// the run (the program's exit); nothing when no run started.
void EndWindowRun();

}  // namespace app
