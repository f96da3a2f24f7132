// Timers of the GUI thread, driven by hand: advance the clock, fire what is due.
#include "platform/TimerService.h"

#include <algorithm>
#include <limits>

namespace platform {

EventTarget::~EventTarget() = default;

TimerHandle TimerService::start(EventTarget* target, int intervalMs, int priority) {
  if (target == nullptr) return 0;
  const int interval = std::max(1, intervalMs);
  const TimerHandle handle = next_++;
  timers_.push_back(Timer{handle, target, interval, priority, now_ + interval});
  return handle;
}

void TimerService::stop(TimerHandle handle) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [handle](const Timer& t) { return t.handle == handle; }),
                timers_.end());
}

TimerService::Timer* TimerService::find(TimerHandle handle) {
  for (Timer& t : timers_)
    if (t.handle == handle) return &t;
  return nullptr;
}

const TimerService::Timer* TimerService::find(TimerHandle handle) const {
  for (const Timer& t : timers_)
    if (t.handle == handle) return &t;
  return nullptr;
}

bool TimerService::isRunning(TimerHandle handle) const { return find(handle) != nullptr; }

int TimerService::intervalOf(TimerHandle handle) const {
  const Timer* t = find(handle);
  return t ? t->interval : 0;
}

int TimerService::priorityOf(TimerHandle handle) const {
  const Timer* t = find(handle);
  return t ? t->priority : 0;
}

bool TimerService::deliver(TimerHandle handle) {
  Timer* t = find(handle);
  if (t == nullptr) return false;
  EventTarget* target = t->target;
  // The handler may start or stop timers, so the record is looked up again afterwards.
  const bool keep = target->sendEvent(kTimerEvent, nullptr);
  if (!keep) stop(handle);
  return true;
}

int TimerService::advance(int ms) {
  const std::int64_t end = now_ + std::max(0, ms);
  int delivered = 0;
  for (;;) {
    // The earliest due timer at or before the end; higher priority first on a tie.
    const Timer* next = nullptr;
    for (const Timer& t : timers_) {
      if (t.due > end) continue;
      if (next == nullptr || t.due < next->due || (t.due == next->due && t.priority > next->priority))
        next = &t;
    }
    if (next == nullptr) break;
    const TimerHandle handle = next->handle;
    now_ = next->due;
    Timer* t = find(handle);
    t->due += t->interval;
    deliver(handle);
    ++delivered;
  }
  now_ = end;
  return delivered;
}

bool TimerService::fire(TimerHandle handle) { return deliver(handle); }

TimerService& guiTimers() {
  static TimerService service;
  return service;
}

}  // namespace platform
