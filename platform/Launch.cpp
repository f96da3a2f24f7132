// Starting another program, and the file and folder choosers; both are replaceable hooks.
#include "platform/Launch.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

// Passed to posix_spawnp so that the child inherits this process's environment; POSIX leaves it to
// the program to declare this variable.
extern char** environ;

namespace platform {

namespace {

// Guards both hooks below. It is held just long enough to copy or swap one, not while a hook or
// chooser runs.
std::mutex gHookMutex;
LaunchHook gLaunchHook;
// Not owned: nothing here deletes it, so whoever installs a chooser must keep it alive until it is
// replaced and running calls have returned.
FileChooser* gFileChooser = nullptr;

bool spawnDetached(const std::string& program, const std::vector<std::string>& args) {
  // Holds pointers into program and args, not copies, so both must stay unchanged until
  // posix_spawnp returns. The two extra places are for the program name and the closing null.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A bare name is looked up on PATH, as a shell would; a path is taken as it is.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reap the child when it ends, so that it leaves no zombie; nobody waits for its result.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended; giving up on EINTR would leave
    // the zombie.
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
    // The hook is copied and then called without the lock, so a hook may itself call setLaunchHook
    // without locking the same mutex twice.
    hook = gLaunchHook;
  }
  if (hook) return hook(program, args);
  // Checked after the hook, so an installed hook also receives calls with an empty program name.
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
  // Kept apart from current being empty, so that a pair of quotes with nothing between them still
  // yields one empty argument.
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
      // The run is counted whole because its meaning depends on what follows. Three backslashes
      // and a quote give one backslash and a literal quote; three before a letter stay three.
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
  // The end of the text also closes an argument whose quote was left open.
  if (inArgument) result.push_back(current);
  return result;
}

FileChooser::~FileChooser() = default;

std::optional<FileChoice> FileChooser::chooseOpenFile(const FileChooserRequest&) { return std::nullopt; }
std::optional<FileChoice> FileChooser::chooseSaveFile(const FileChooserRequest&) { return std::nullopt; }
std::optional<std::string> FileChooser::chooseFolder(const FolderChooserRequest&) { return std::nullopt; }

namespace {

FileChooser* installedChooser() {
  std::lock_guard<std::mutex> lock(gHookMutex);
  return gFileChooser;
}

}  // namespace

std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& request) {
  FileChooser* chooser = installedChooser();
  return chooser != nullptr ? chooser->chooseOpenFile(request) : std::nullopt;
}

std::optional<FileChoice> chooseSaveFile(const FileChooserRequest& request) {
  FileChooser* chooser = installedChooser();
  return chooser != nullptr ? chooser->chooseSaveFile(request) : std::nullopt;
}

std::optional<std::string> chooseFolder(const FolderChooserRequest& request) {
  FileChooser* chooser = installedChooser();
  return chooser != nullptr ? chooser->chooseFolder(request) : std::nullopt;
}

FileChooser* SetFileChooser(FileChooser* chooser) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  FileChooser* previous = gFileChooser;
  gFileChooser = chooser;
  return previous;
}

namespace {

char Folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One alternative: '*' any run, '?' one character, others equal without regard to case.
bool MatchesOne(std::string_view name, std::string_view pattern) {
  // On a mismatch the last '*' swallows one more character and matching resumes behind it. With
  // "aab" against "*ab", the first try fails at the second 'a'; resumeAt becomes 1 and "ab" then
  // matches. Earlier stars need no retry.
  std::size_t n = 0, p = 0, starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && Folded(pattern[p]) == Folded(name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesFilterPattern(std::string_view name, std::string_view pattern) {
  std::size_t start = 0;
  // Empty alternatives are skipped, so an empty pattern matches nothing. After the last
  // alternative, start is one past the size, which ends the loop.
  while (start <= pattern.size()) {
    const std::size_t end = std::min(pattern.find(';', start), pattern.size());
    const std::string_view one = pattern.substr(start, end - start);
    // "*.*" stands for every file, with or without an extension.
    if (!one.empty() && (one == "*.*" ? true : MatchesOne(name, one))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace platform
