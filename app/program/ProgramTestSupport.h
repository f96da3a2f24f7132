// Running the program's command line inside a test, with what it writes collected.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/Program.h"

extern char** environ;

namespace apptest {

// A MIDI file of one note, middle C at velocity 100 held `ticks` (below 128) at 96 ticks a
// quarter, 120 BPM: 96 ticks are half a second.
inline std::string OneNoteMidi(unsigned char ticks) {
  return std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0c\0\x90\x3c\x64", 26) + static_cast<char>(ticks) +
         std::string("\x80\x3c\0\0\xff\x2f\0", 7);
}

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome Program(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = app::RunProgram(args, out, err);
  return {status, out.str(), err.str()};
}

#ifdef QUORBEL_PROGRAM
inline std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Starts the executable in the folder dir, which is also its settings folder
// (QUORBEL_SETTINGS_DIR) and keeps its standard output and error (stdout.txt, stderr.txt);
// answers its process id, 0 when it could not start. A fileSizeLimit above 0 limits the size of
// every file the run writes (RLIMIT_FSIZE, in bytes), as a full disk does.
inline pid_t StartExecutable(const std::string& dir, std::vector<std::string> args, rlim_t fileSizeLimit = 0) {
  const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
  args.insert(args.begin(), QUORBEL_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QUORBEL_SETTINGS_DIR=", 21) != 0) env.emplace_back(*e);
  env.push_back("QUORBEL_SETTINGS_DIR=" + dir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  // The child takes the limit from this process as it starts; this process gets its own back.
  rlimit before = {};
  getrlimit(RLIMIT_FSIZE, &before);
  if (fileSizeLimit > 0) {
    const rlimit limited = {fileSizeLimit, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  const bool spawned = posix_spawn(&pid, QUORBEL_PROGRAM, &actions, nullptr, argv.data(), envp.data()) == 0;
  if (fileSizeLimit > 0) setrlimit(RLIMIT_FSIZE, &before);
  posix_spawn_file_actions_destroy(&actions);
  return spawned ? pid : 0;
}

// One run of the executable as StartExecutable starts it; status -1 when it gave no exit status
// (killed). With untilOut set, SIGTERM is sent once stdout holds that text; a run still going
// after timeoutS is killed.
inline Outcome RunExecutable(const std::string& dir, std::vector<std::string> args, const std::string& untilOut = "",
                             double timeoutS = 60.0, rlim_t fileSizeLimit = 0) {
  const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
  Outcome o{-1, {}, {}};
  const pid_t pid = StartExecutable(dir, std::move(args), fileSizeLimit);
  if (pid == 0) return o;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutS);
  bool signalled = false;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (!untilOut.empty() && !signalled && ReadWhole(outPath).find(untilOut) != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  o.out = ReadWhole(outPath);
  o.err = ReadWhole(errPath);
  return o;
}
#endif

}  // namespace apptest
