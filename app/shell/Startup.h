// Program start-up and shut-down in one place: the general library and the settings store, then
// the services, engine, kernels and handlers every run needs.
#pragma once

class TEnsemble;

namespace app {

// The application name: the caption of message boxes and the name of the settings store.
inline constexpr const char* kApplicationName = "Orvendel";

// Starts the program, in this order:
//  1. the general library (VM::QB::Init, once; the emergency memory and the application name
//     before it);
//  2. the settings store (VM::QB::CreateSettings, when there is none): the user's settings file
//     under the XDG config folder, or QUORBEL_SETTINGS_DIR; a damaged file is reported once as a
//     warning and read as empty, so every setting has its default; the backup settings are read;
//  3. the device bridge library (Init_XJ, once, with its dsp routines);
//  4. InstallProgramServices;
//  5. with the SDL2 window backend and a running form application, the message-box sink and the
//     file and folder choosers of its dialogs (InstallWindowDialogs); headless runs keep the
//     standard-error sink and the choosers that cancel.
// Everything that reads a setting at start-up comes after step 2. Safe to call more than once.
// False when the library cannot start (the caller reports it and ends).
bool StartProgram();
// Steps 1 to 3 of StartProgram and InstallSharedServices: the program without its device
// bridge, for the instrument plugin, whose host brings the audio and MIDI.
bool StartProgramWithoutDevices();
// Installs the engine, command history and module-memory services, registers the kernels, event
// handlers, record hooks and the file types (InstallSharedServices), builds the device list and
// makes the program's device bridge; once per process (the file types again after a shutdown
// released them). Tools that must not touch the user's settings call only this.
void InstallProgramServices();
// Everything InstallProgramServices installs but the device list and the device bridge; once
// per process.
void InstallSharedServices();
// Shuts the program down: the backup settings written, audio suspended, the root controller
// closed and the bridge deleted, the settings store flushed and deleted, the bridge library's
// exit, then the general library's (which unregisters the program's file types).
void StopProgram();

// Starts OSC for the ensemble when it was running at the end of the last run ("OscWasRunning";
// off by default). False when it should run but its port could not be opened.
bool StartOscFromSettings(TEnsemble& ensemble);

}  // namespace app
