// Which run the program makes, and what the window run reads from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class ProgramRun { kHeadless, kMainWindow };

// The main window opens when the window backend has a display and none of --out, --seconds,
// --list-devices, --help (-h), --version (-V), --float or an unknown "--" switch is given;
// otherwise the headless run (RunProgram), which reports the unknown switch.
// args are without the program name.
ProgramRun ChooseProgramRun(const std::vector<std::string>& args, bool display);

// The window run's command line as the framework's parser reads it, once the program's own
// switches ("--device NAME" and the like, which choose the device) are taken out. The file is
// set only when it is the whole command (flags 8).
struct StartUpCommandLine {
  std::uint32_t flags = 4;
  std::string file;
};
StartUpCommandLine ReadStartUpCommandLine(const std::vector<std::string>& args);

// Whether the program's switch takes the next word as its value ("--device NAME").
bool TakesValue(const std::string& word);

}  // namespace app
