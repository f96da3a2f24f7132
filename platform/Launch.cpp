// Starting another program and asking the user for a file name to open or save to, each a replaceable hook.
#include "platform/Launch.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::mutex gHookMutex;
LaunchHook gLaunchHook;
SaveFileChooser gSaveChooser;
OpenFileChooser gOpenChooser;

// Asks a chooser installed in `slot` (copied under the lock); cancel without one.
template <typename Chooser, typename Request>
std::optional<std::string> Ask(const Chooser& slot, const Request& request) {
  Chooser chooser;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    chooser = slot;
  }
  if (!chooser) return std::nullopt;
  return chooser(request);
}

template <typename Chooser>
Chooser Exchange(Chooser& slot, Chooser chooser) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  Chooser previous = std::move(slot);
  slot = std::move(chooser);
  return previous;
}

bool spawnDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reap the child when it ends, so that it leaves no zombie; nobody waits for its result.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

bool launchProgram(const std::string& program, const std::vector<std::string>& args) {
  LaunchHook hook;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gLaunchHook;
  }
  if (hook) return hook(program, args);
  if (program.empty()) return false;
  return spawnDetached(program, args);
}

LaunchHook setLaunchHook(LaunchHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  LaunchHook previous = std::move(gLaunchHook);
  gLaunchHook = std::move(hook);
  return previous;
}

std::vector<std::string> splitCommandLine(std::string_view text) {
  std::vector<std::string> result;
  std::string current;
  bool inArgument = false;
  bool inQuotes = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!inQuotes && (c == ' ' || c == '\t')) {
      if (inArgument) {
        result.push_back(current);
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      size_t slashes = 0;
      while (i < text.size() && text[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        current.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // an even count leaves the quote to be read as a grouping quote
      } else {
        current.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (inArgument) result.push_back(current);
  return result;
}

std::optional<std::string> chooseSaveFile(const SaveFileRequest& request) { return Ask(gSaveChooser, request); }

SaveFileChooser setSaveFileChooser(SaveFileChooser chooser) { return Exchange(gSaveChooser, std::move(chooser)); }

std::optional<std::string> chooseOpenFile(const OpenFileRequest& request) { return Ask(gOpenChooser, request); }

OpenFileChooser setOpenFileChooser(OpenFileChooser chooser) { return Exchange(gOpenChooser, std::move(chooser)); }

}  // namespace platform
