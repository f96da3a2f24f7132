// Test support: a private JACK server (jackd with the dummy driver, no realtime scheduling)
// under a fresh name, started and stopped by the test that needs it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/JackClient.h"

namespace platform {

class JackTestServer {
 public:
  // Full path of jackd on PATH, empty when it is not installed.
  static std::string FindJackd() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string dir(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/jackd";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
  }

  // A name no other test run uses.
  static std::string FreshName() {
    static std::atomic<int> counter{0};
    const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
    return "qbtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(ns % 1000000007);
  }

  JackTestServer() = default;
  JackTestServer(const JackTestServer&) = delete;
  JackTestServer& operator=(const JackTestServer&) = delete;
  ~JackTestServer() {
    Stop();
    if (slot_ >= 0) close(slot_);
  }

  // The JACK library keeps one registry of at most 8 servers per machine, so tests running in
  // parallel take one of kSlots slots (a file lock, freed when the process ends) before they
  // start a server; the wait for a slot is bounded.
  static constexpr int kSlots = 4;

  // Starts the server, makes it the default of this process (JACK_DEFAULT_SERVER) and waits,
  // at most timeoutMs, until a client can connect.
  bool Start(std::string& error, int rate = 48000, int period = 256, int timeoutMs = 15000) {
    const std::string jackd = FindJackd();
    if (jackd.empty()) return error = "jackd is not installed", false;
    if (slot_ < 0 && !TakeSlot()) return error = "no free slot for a test server within two minutes", false;
    name_ = FreshName();
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // A long client timeout: on a loaded machine a client that answers late is waited for
    // rather than thrown out or refused.
    const std::vector<std::string> args = {jackd, "-n", name_, "--no-realtime", "-t", "10000", "-d", "dummy",
                                           "-r", std::to_string(rate), "-p", std::to_string(period)};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return error = "fork failed", false;
    if (pid_ == 0) {
      // The server goes when the test process goes, even when it crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      if (std::getenv("QUORBEL_JACKD_LOG") == nullptr) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Probe until a client connects; the library's complaints about the missing server are
    // kept out of the test output meanwhile.
    setDebugOutputSink([](std::string_view) {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      JackClient probe;
      std::string ignored;
      JackClientOptions options;
      options.clientName = "probe";
      options.numInputs = options.numOutputs = 0;
      options.midiInput = false;
      up = probe.Open(options, nullptr, ignored);
      if (!up) sleepMs(20);
    }
    setDebugOutputSink({});
    if (!up) {
      error = pid_ < 0 ? "jackd exited at start" : "jackd did not come up in time";
      Stop();
      return false;
    }
    return true;
  }

  // Ends the server: SIGTERM, then SIGKILL when it has not gone after a bounded wait.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      sleepMs(5);
    }
    pid_ = -1;
  }

  bool IsRunning() const { return pid_ > 0; }
  const std::string& Name() const { return name_; }

 private:
  bool TakeSlot() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      for (int i = 0; i < kSlots; ++i) {
        const std::string path = dir + "/quorbel-jack-test-slot-" + std::to_string(i) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
          slot_ = fd;
          return true;
        }
        close(fd);
      }
      sleepMs(50);
    }
    return false;
  }

  int slot_ = -1;  // the locked slot file, or -1
  pid_t pid_ = -1;
  std::string name_;
};

// Waits until the condition holds or the bound passes; true when it holds. Tests pace
// themselves by what the server has processed, never by a fixed sleep.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    sleepMs(1);
  }
  return true;
}

// Runs a check until it passes. A loaded machine makes the dummy server skip clients or blocks
// now and then; a failed try is tried again only when such a disturbance (as counted by
// disturbances) happened during it, and a failure without one is final.
inline bool UntilPassed(const std::function<uint64_t()>& disturbances, const std::function<bool()>& attempt,
                        int tries = 10) {
  for (int i = 0; i < tries; ++i) {
    const uint64_t before = disturbances();
    if (attempt()) return true;
    if (disturbances() == before) return false;
  }
  return false;
}

}  // namespace platform
