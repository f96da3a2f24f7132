// Stop signals and the loop's watch.
#include "app/program/StopSignals.h"

#include <atomic>
#include <utility>

namespace app {
namespace {

// Keeps signal handling in scoped objects and runs LoopWatch's callback from timer events. Each
// guard's constructor saves the previous action and its destructor restores it, so overlapping
// guards must end in reverse order. SIGINT and SIGTERM share one process-wide flag.
std::atomic<bool> gStopRequested{false};
// A signal handler may touch an atomic only when it is lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

}  // namespace

ScopedStopSignals::ScopedStopSignals() {
  // Cleared before the handlers are installed, so a signal arriving between the two still counts.
  gStopRequested.store(false);
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
}

ScopedStopSignals::~ScopedStopSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool ScopedStopSignals::Requested() { return gStopRequested.load(); }

ScopedFileSizeSignal::ScopedFileSizeSignal() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, &old_);
}

ScopedFileSizeSignal::~ScopedFileSizeSignal() { sigaction(SIGXFSZ, &old_, nullptr); }

LoopWatch::LoopWatch(std::function<void()> check) : check_(std::move(check)) { startTimer(&timer_, 0, 0); }

LoopWatch::~LoopWatch() { stopTimer(timer_); }

bool LoopWatch::onEvent(int id, void*) {
  if (id != platform::kTimerEvent) return false;
  check_();
  return true;
}

}  // namespace app
