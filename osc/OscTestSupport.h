// Test helpers of OSC: byte strings, and a child process (liblo's command-line tools) whose
// output is read line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "osc/UDPSocket.h"

extern char** environ;

namespace osctest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

inline Bytes S(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes BigEndian(uint32_t v) { return B({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

inline bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child with its standard output on a pipe; killed and collected on destruction.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    mOut = fds[0];
  }
  ~Child() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
    if (mOut >= 0) close(mOut);
  }
  bool started() const { return mPid > 0; }
  // Everything written until the child ends (for short-lived tools).
  std::string readAll() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(mOut, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    waitpid(mPid, nullptr, 0);
    mPid = -1;
    return out;
  }
  // The next line of output, or "" after the time-out.
  std::string readLine(int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      const size_t nl = mPending.find('\n');
      if (nl != std::string::npos) {
        std::string line = mPending.substr(0, nl);
        mPending.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{mOut, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buffer[1024];
      const ssize_t n = read(mOut, buffer, sizeof buffer);
      if (n <= 0) return "";
      mPending.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  pid_t mPid = -1;
  int mOut = -1;
  std::string mPending;
};

// A socket on 127.0.0.1 (a port of the system's choice) whose receive thread keeps every
// datagram it takes, with a receive buffer of the given size.
class Inbox {
 public:
  explicit Inbox(uint32_t capacity = 2048) : mCapacity(capacity) {
    const UDP::Address bind{0x7F000001u, 0};
    openResult = socket.open(&bind, &Inbox::OnReceive, reinterpret_cast<uintptr_t>(this));
  }
  UDP::Address address() const { return UDP::Address{0x7F000001u, socket.localPort()}; }
  // Waits until n datagrams (or receive failures) have come; false after the time-out.
  bool waitFor(size_t n, int milliseconds = 5000) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mArrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return mPackets.size() + mErrors.size() >= n; });
  }
  std::vector<Bytes> packets() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPackets;
  }
  std::vector<UDP::Address> senders() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrom;
  }
  std::vector<int32_t> errors() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mErrors;
  }

 private:
  static void OnReceive(uintptr_t context) {
    auto* self = reinterpret_cast<Inbox*>(context);
    std::vector<uint8_t> buffer(self->mCapacity);
    UDP::Address sender;
    const int32_t n = self->socket.receiveFrom(buffer.data(), self->mCapacity, &sender);
    if (n == UDP::kErrWouldBlock) return;
    std::lock_guard<std::mutex> lock(self->mMutex);
    if (n >= 0) {
      self->mPackets.emplace_back(buffer.begin(), buffer.begin() + n);
      self->mFrom.push_back(sender);
    } else {
      self->mErrors.push_back(n);
    }
    self->mArrived.notify_all();
  }

  const uint32_t mCapacity;
  std::mutex mMutex;
  std::condition_variable mArrived;
  std::vector<Bytes> mPackets;
  std::vector<UDP::Address> mFrom;
  std::vector<int32_t> mErrors;

 public:
  // Last, so that its receive thread ends before the fields above go.
  TUDPSocket socket;
  int32_t openResult = 0;
};

}  // namespace osctest
