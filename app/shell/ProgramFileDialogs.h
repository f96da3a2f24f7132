// The program's file dialogs for the subsystems below the window framework: the snapshot files'
// open and save prompts and the sample-editing application's locator go through the framework's
// file dialog (and so through the installed chooser; headless, they cancel).
#pragma once

namespace app {

// Installs the dialogs; called once at start-up.
void InstallProgramFileDialogs();

}  // namespace app
