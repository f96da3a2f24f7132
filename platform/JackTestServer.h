// Test support: a private JACK server (jackd with the dummy driver, no realtime scheduling),
// started and stopped by the test that needs it and never outliving it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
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

  // Why no private server can run here (a build without the JACK library, no jackd), or
  // empty when one can: the reason a test skips.
  static std::string WhyNoServer() {
    if (!JackClient::IsAvailable()) return "built without the JACK library";
    if (FindJackd().empty()) return "jackd is not installed";
    return {};
  }

  // A name no server runs under, for tests of a missing server.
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
  // start a server; the wait for a slot is bounded. Each slot has a server name of its own:
  // the registry frees the entry of a server that died without leaving it only when a server
  // of the same name comes up, so a fresh name per run would let dead entries fill it.
  static constexpr int kSlots = 4;
  static std::string SlotName(int slot) { return "qbtest-" + std::to_string(getuid()) + "-" + std::to_string(slot); }

  // Serves under this name instead of its slot's (it still takes a slot): a test of the server
  // a user runs under the default name. Before Start.
  void UseName(const std::string& name) { fixedName_ = name; }

  // Starts the server, makes it the default of this process (JACK_DEFAULT_SERVER) and waits,
  // at most timeoutMs, until a client can connect.
  bool Start(std::string& error, int rate = 48000, int period = 256, int timeoutMs = 15000) {
    Stop();
    const std::string jackd = FindJackd();
    if (jackd.empty()) return error = "jackd is not installed", false;
    if (slot_ < 0 && !TakeSlot()) return error = "no free slot for a test server within two minutes", false;
    if (!fixedName_.empty()) name_ = fixedName_;
    // Holding the slot, no live test owns a server of its name: one still running was left by
    // a test that died.
    // (A name given by UseName may be a user's server: it is left alone.)
    if (fixedName_.empty()) EndStaleServers(name_);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // The registry counts a server that has ended but is still unreaped as running, and a
    // server of the name refuses to start meanwhile: a few tries, bounded.
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) sleepMs(500);
      if (Launch(jackd, rate, period, timeoutMs, error) || error != "jackd exited at start") break;
    }
    return pid_ > 0;
  }

 private:
  bool Launch(const std::string& jackd, int rate, int period, int timeoutMs, std::string& error) {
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
      // A process group of its own, which Stop ends whole. The server also goes when the test
      // process goes, even when it crashes or is killed: the kernel sends the signal when the
      // forking thread ends, and jackd stops cleanly on SIGTERM.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      if (std::getenv("QUORBEL_JACKD_LOG") == nullptr) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);  // also here, so that Stop finds the group whichever runs first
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

 public:
  // Ends the server's process group: SIGTERM, then SIGKILL when the server has not gone after
  // a bounded wait. The leader is reaped last, so the group's id cannot have been reused when
  // what is left of the group is killed.
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0 &&
           std::chrono::steady_clock::now() < deadline)
      sleepMs(5);
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // True when the process has ended (gone, or a zombie waiting for its parent).
  static bool ProcessEnded(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
  }

  bool IsRunning() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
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
          name_ = SlotName(i);
          return true;
        }
        close(fd);
      }
      sleepMs(50);
    }
    return false;
  }

  // The processes of jackd serving under the given name ("jackd ... -n name ...").
  static std::vector<pid_t> ServersNamed(const std::string& name) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* e = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline", std::ios::binary);
      const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::string> words;
      for (size_t at = 0; at < cmdline.size();) {
        const size_t zero = cmdline.find('\0', at);
        words.push_back(cmdline.substr(at, zero == std::string::npos ? std::string::npos : zero - at));
        at = zero == std::string::npos ? cmdline.size() : zero + 1;
      }
      if (words.empty() || words[0].size() < 5 || words[0].compare(words[0].size() - 5, 5, "jackd") != 0) continue;
      for (size_t k = 1; k + 1 < words.size(); ++k)
        if ((words[k] == "-n" || words[k] == "--name") && words[k + 1] == name) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
  }

  // Ends servers of the name left behind: SIGTERM (with SIGCONT for a stopped one), then SIGKILL
  // after a bounded wait.
  static void EndStaleServers(const std::string& name) {
    for (const pid_t pid : ServersNamed(name)) {
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!ProcessEnded(pid) && std::chrono::steady_clock::now() < deadline) sleepMs(10);
      if (!ProcessEnded(pid)) kill(pid, SIGKILL);
      const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!ProcessEnded(pid) && std::chrono::steady_clock::now() < last) sleepMs(10);
    }
  }

  int slot_ = -1;  // the locked slot file, or -1
  pid_t pid_ = -1;
  std::string name_;
  std::string fixedName_;  // UseName's, or empty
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
