// The command-line parser of the windowed start.
#include "wka/CommandLine.h"

#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace VM::WKA {
namespace {

std::vector<std::string> gArguments;

std::uint32_t SwitchKind(const char* word) {
  if (strcasecmp(word, "register") == 0 || strcasecmp(word, "regserver") == 0) return 1;
  if (strcasecmp(word, "unregister") == 0 || strcasecmp(word, "unregserver") == 0) return 2;
  if (std::strcmp(word, "p") == 0) return 16;
  if (std::strcmp(word, "pt") == 0) return 32;
  return 0;
}

}  // namespace

std::string LongPathName(const std::string& path) {
  if (path.empty()) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result(real);
  std::free(real);
  return result;
}

bool CommandLine::handleArgument(const char* text, bool isSwitch, bool isLast) {
  // 4 stands for "no argument at all": any argument ends it.
  flags &= ~4u;
  if (isSwitch) {
    pending = SwitchKind(text);
    flags |= pending;
  } else {
    switch (pending) {
      case 0:
      case 4:
      case 8:
      case 16:
        fileName = LongPathName(text);
        break;
      case 32: {
        std::string* slot = extra1.empty() ? &extra1 : extra2.empty() ? &extra2 : extra3.empty() ? &extra3 : nullptr;
        if (slot == nullptr) return false;
        *slot = text;
        break;
      }
      default:
        return false;
    }
  }
  if (isLast && flags == 0 && !fileName.empty()) flags = 8;
  return true;
}

void parseCommandLine(CommandLine& parser) { parseCommandLine(parser, ProcessArguments()); }

void parseCommandLine(CommandLine& parser, const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const char* text = args[i].c_str();
    // A slash starts a switch only for a switch word that names nothing on disk ("/regserver");
    // every other word with a leading slash is an absolute path.
    const bool isSwitch =
        text[0] == '-' || (text[0] == '/' && SwitchKind(text + 1) != 0 && access(text, F_OK) != 0);
    parser.handleArgument(isSwitch ? text + 1 : text, isSwitch, i + 1 == args.size());
  }
}

void SetProcessArguments(int argc, const char* const* argv) {
  gArguments.clear();
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) gArguments.emplace_back(argv[i]);
}

const std::vector<std::string>& ProcessArguments() { return gArguments; }

}  // namespace VM::WKA
