// The program's command line: loads an ensemble, renders a MIDI file through it, writes a WAV file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/program/MidiFileReader.h"
#include "app/program/ProgramAudio.h"

namespace app {

// Runs the program with its arguments (without the program name); messages go to out and err.
// Starts the program (StartProgram) first; the caller shuts it down (StopProgram) when done.
// Returns the exit status: 0 on success, 1 on a failed load, render or write, 2 on bad usage.
int RunProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One device switch at args[i] into the request: --device NAME, --jack, --alsa PCM, --midi-in
// PORT, --midi-out PORT, --rate HZ, --latency MS, --save-settings; i moves past its value. kOther
// when args[i] is none of them; kBad (error set) for a missing or wrong value or a second device.
enum class DeviceSwitch { kOther, kTaken, kBad };
DeviceSwitch ReadDeviceSwitch(const std::vector<std::string>& args, size_t& i, DeviceRequest& request,
                              std::string& error);
// The device switches of a whole command line (the window run's); the other words are passed
// over with their values. False (error set) as ReadDeviceSwitch.
bool ReadDeviceSwitches(const std::vector<std::string>& args, DeviceRequest& request, std::string& error);

// The ensemble the window run starts with, loaded into the root controller: the named file
// (the command line's), else the embedded one. A named file that does not load is reported
// (message sink) and the embedded ensemble opens in its place. False (error set) only when the
// embedded one does not load.
bool LoadStartUpEnsemble(const std::string& path, std::string& error);

// The program's demo phrase (its MIDI resource 1). False (error set) when it is missing or bad.
bool ReadDemoPhrase(MidiFile& midi, std::string& error);
// The file of the command line's --record switch (a relative name taken in the current folder),
// empty without one. False (error set) when the switch has no file name.
bool ReadRecordSwitch(const std::vector<std::string>& args, std::string& path, std::string& error);
// The file of the command line's --midi switch, empty without one. False (error set) when the
// switch has no file name.
bool ReadMidiSwitch(const std::vector<std::string>& args, std::string& path, std::string& error);

}  // namespace app
