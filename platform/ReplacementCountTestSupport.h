// Counts the times a file is put in place by a rename (as a settings file is replaced), from
// the folder's change notices: every rename has queued its notice when it returns. The notices
// of the names moved away are watched too: the system merges a notice into an equal one queued
// just before it, and those of the temporary names keep the arrivals apart. With inPlace, a
// write of the file itself (opened for writing and closed) counts as a replacement too.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace platform::testing {

class ReplacementCount {
 public:
  explicit ReplacementCount(const std::string& file, bool inPlace = false)
      : name_(std::filesystem::path(file).filename().string()), counted_(inPlace ? IN_MOVED_TO | IN_CLOSE_WRITE : IN_MOVED_TO) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, std::filesystem::path(file).parent_path().c_str(),
                                      IN_MOVED_FROM | counted_) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ReplacementCount() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReplacementCount(const ReplacementCount&) = delete;
  ReplacementCount& operator=(const ReplacementCount&) = delete;

  bool watching() const { return fd_ >= 0; }
  // The renames onto the file (and with inPlace its writes) since the count began.
  int count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & counted_) != 0 && event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  std::string name_;
  uint32_t counted_;
  int fd_ = -1;
  int count_ = 0;
};

}  // namespace platform::testing
