// Counts the times a file is put in place by a rename (as a settings file is replaced), from
// the folder's change notices: every rename has queued its notice when it returns. The notices
// of the names moved away are watched too: the system merges a notice into an equal one queued
// just before it, and those of the temporary names keep the arrivals apart.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace platform::testing {

class ReplacementCount {
 public:
  explicit ReplacementCount(const std::string& file)
      : name_(std::filesystem::path(file).filename().string()) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, std::filesystem::path(file).parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~ReplacementCount() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReplacementCount(const ReplacementCount&) = delete;
  ReplacementCount& operator=(const ReplacementCount&) = delete;

  bool watching() const { return fd_ >= 0; }
  // The renames onto the file since the count began.
  int count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

}  // namespace platform::testing
