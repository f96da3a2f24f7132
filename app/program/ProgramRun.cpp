// Which run the program makes, and the window run's command line.
#include "app/program/ProgramRun.h"

#include <algorithm>
#include <string_view>

#include "wka/CommandLine.h"

namespace app {
namespace {

// The program's switches that take a value, and those that take none.
constexpr std::string_view kValueSwitches[] = {"--midi",     "--play-file", "--record", "--device", "--alsa",
                                               "--midi-in", "--midi-out",  "--rate",   "--factor", "--latency",
                                               "--seconds", "--out"};
constexpr std::string_view kPlainSwitches[] = {"--jack", "--save-settings", "--scalar", "--list-devices", "--float",
                                               "--help", "-h", "--version", "-V"};

bool IsOneOf(const std::string& word, const auto& list) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

}  // namespace

ProgramRun ChooseProgramRun(const std::vector<std::string>& args, bool display) {
  if (!display) return ProgramRun::kHeadless;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out" || a == "--seconds" || a == "--list-devices" || a == "--help" || a == "-h" || a == "--float" ||
        a == "--version" || a == "-V")
      return ProgramRun::kHeadless;
    // An unknown "--" switch is reported by the headless run; a single dash is the framework's.
    if (a.rfind("--", 0) == 0 && !TakesValue(a) && !IsOneOf(a, kPlainSwitches)) return ProgramRun::kHeadless;
    if (TakesValue(a)) ++i;
  }
  return ProgramRun::kMainWindow;
}

bool TakesValue(const std::string& word) { return IsOneOf(word, kValueSwitches); }

StartUpCommandLine ReadStartUpCommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> rest{"quorbel"};
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakesValue(args[i])) ++i;
    else if (!IsOneOf(args[i], kPlainSwitches)) rest.push_back(args[i]);
  }
  VM::WKA::CommandLine parser;
  VM::WKA::parseCommandLine(parser, rest);
  StartUpCommandLine line;
  line.flags = parser.flags;
  if (parser.flags == 8) line.file = parser.fileName;
  return line;
}

}  // namespace app
