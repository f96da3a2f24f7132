// The program's command line: loads an ensemble, renders a MIDI file through it, writes a WAV file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace app {

// Runs the program with its arguments (without the program name); messages go to out and err.
// Starts the program (StartProgram) first; the caller shuts it down (StopProgram) when done.
// Returns the exit status: 0 on success, 1 on a failed load, render or write, 2 on bad usage.
int RunProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The ensemble the window run starts with, loaded into the root controller: the named file
// (the command line's), else the embedded one. A named file that does not load is reported
// (message sink) and the embedded ensemble opens in its place. False (error set) only when the
// embedded one does not load.
bool LoadStartUpEnsemble(const std::string& path, std::string& error);

}  // namespace app
