// Running the program's command line inside a test, with what it writes collected.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"

extern char** environ;

namespace apptest {

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome Program(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = app::RunProgram(args, out, err);
  return {status, out.str(), err.str()};
}

struct ExecutableOutcome {
  int status = -1;  // -1: no exit status (killed, or not started)
  std::string out, err;
};

// One run of the program's executable with the settings folder as QUORBEL_SETTINGS_DIR; what it
// writes goes to stdout.txt and stderr.txt in that folder. With untilOut set, SIGTERM is sent
// once stdout holds that text; a run still going after timeoutS is killed.
inline ExecutableOutcome RunExecutable(const std::string& program, std::vector<std::string> args,
                                       const std::string& settingsDir, const std::string& untilOut = "",
                                       double timeoutS = 60.0) {
  const std::string outPath = settingsDir + "/stdout.txt", errPath = settingsDir + "/stderr.txt";
  auto readAll = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QUORBEL_SETTINGS_DIR=", 21) != 0) env.emplace_back(*e);
  env.push_back("QUORBEL_SETTINGS_DIR=" + settingsDir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ExecutableOutcome o;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return o;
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
    if (!untilOut.empty() && !signalled && readAll(outPath).find(untilOut) != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  o.out = readAll(outPath);
  o.err = readAll(errPath);
  return o;
}

}  // namespace apptest
