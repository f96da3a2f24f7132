// Ending a run from outside: SIGINT and SIGTERM become a flag the GUI thread's message loop looks
// at, and a watch looks at a run every timer period.
#pragma once

#include <functional>
#include <signal.h>

#include "platform/TimerService.h"

namespace app {

// Catches SIGINT and SIGTERM for its lifetime (the handler only sets a flag), then puts the
// previous handlers back. The flag is cleared when the object is made.
class ScopedStopSignals {
 public:
  ScopedStopSignals();
  ~ScopedStopSignals();
  ScopedStopSignals(const ScopedStopSignals&) = delete;
  ScopedStopSignals& operator=(const ScopedStopSignals&) = delete;

  // Whether a stop signal came since the object was made.
  static bool Requested();

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

// Ignores SIGXFSZ for its lifetime: a write beyond the file-size limit then fails with an error
// the writer handles (a save removing its temporary file, a recording keeping what it wrote)
// instead of the signal killing the program.
class ScopedFileSizeSignal {
 public:
  ScopedFileSizeSignal();
  ~ScopedFileSizeSignal();
  ScopedFileSizeSignal(const ScopedFileSizeSignal&) = delete;
  ScopedFileSizeSignal& operator=(const ScopedFileSizeSignal&) = delete;

 private:
  struct sigaction old_ = {};
};

// Calls check at every period of the GUI thread's timer while it lives (the message loop runs
// the timers).
class LoopWatch : public platform::EventTarget {
 public:
  explicit LoopWatch(std::function<void()> check);
  ~LoopWatch() override;
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;
  bool onEvent(int id, void*) override;

 private:
  std::function<void()> check_;
  platform::TimerEntry* timer_ = nullptr;
};

}  // namespace app
