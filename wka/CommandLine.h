// The command line of the windowed start: switches, the file to open and the print extras.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VM::WKA {

// The parser: fed one argument at a time by parseCommandLine.
class CommandLine {
 public:
  virtual ~CommandLine() = default;

  // Any argument clears the 4 of "no argument at all". A switch (its '-' or '/' dropped) sets
  // its kind ("register"/"regserver" 1, "unregister"/"unregserver" 2, in any letter case; "p" 16
  // and "pt" 32 exactly; any other word nothing). A plain argument after no switch or after "p"
  // becomes the file name (its long form); after "pt" it fills the first empty extra; after a
  // register switch, or with the extras full, it is refused (false). After the last accepted
  // argument, flags of 0 become 8 when there is a file name.
  virtual bool handleArgument(const char* text, bool isSwitch, bool isLast);

  std::uint32_t flags = 4;    // result bits
  std::uint32_t pending = 0;  // kind of the last switch (0 none)
  std::string fileName;       // long form of the last file argument
  std::string extra1, extra2, extra3;
};

// The long form of a path: its real path, or the text as given when it does not exist.
std::string LongPathName(const std::string& path);

// Feeds the process arguments after the program name to the parser. '-' starts a switch; '/'
// only before one of the switch words when no file or folder of that path exists (every
// absolute path begins with '/').
void parseCommandLine(CommandLine& parser);
// The same over the given arguments (program name first).
void parseCommandLine(CommandLine& parser, const std::vector<std::string>& args);

// The process arguments, program name first, as the process entry received them.
void SetProcessArguments(int argc, const char* const* argv);
const std::vector<std::string>& ProcessArguments();

}  // namespace VM::WKA
