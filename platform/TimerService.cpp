// The timer list of the GUI thread and its one periodic driver.
#include "platform/TimerService.h"

#include <algorithm>

namespace platform {

EventTarget::~EventTarget() = default;

TimerEntry** EventTarget::startTimer(TimerEntry** handle, int interval, int priority) {
  TimerEntry* entry = guiTimers().addTimer(this, interval, priority);
  if (handle != nullptr) *handle = entry;
  return handle;
}

void EventTarget::stopTimer(TimerEntry* handle) {
  // Only this target's own timers; the handle is checked against the list before it is read.
  if (handle == nullptr || !guiTimers().isRunning(handle) || handle->target != this) return;
  guiTimers().removeTimer(handle);
}

TimerService::~TimerService() { clear(); }

TimerEntry* TimerService::addTimer(EventTarget* target, int interval, int priority) {
  const bool wasEmpty = head_ == nullptr;
  auto* entry = new TimerEntry;
  entry->interval = entry->remaining = interval > 0 ? interval : kTimerPeriodMs;
  entry->priority = priority;
  entry->target = target;
  // Before the first entry of a strictly lower priority, so equal priorities keep their order.
  TimerEntry* before = head_;
  while (before != nullptr && before->priority >= priority) before = before->next;
  if (before == nullptr) {
    entry->previous = tail_;
    if (tail_ != nullptr) tail_->next = entry;
    else head_ = entry;
    tail_ = entry;
  } else {
    entry->next = before;
    entry->previous = before->previous;
    if (before->previous != nullptr) before->previous->next = entry;
    else head_ = entry;
    before->previous = entry;
  }
  if (wasEmpty) startDriver();
  return entry;
}

void TimerService::unlink(TimerEntry* entry) {
  if (entry->previous != nullptr) entry->previous->next = entry->next;
  else head_ = entry->next;
  if (entry->next != nullptr) entry->next->previous = entry->previous;
  else tail_ = entry->previous;
  entry->previous = entry->next = nullptr;
}

void TimerService::removeTimer(TimerEntry* entry) {
  if (entry == nullptr || !contains(entry)) return;
  if (entry->busy > 0) {
    entry->removed = true;
  } else {
    unlink(entry);
    delete entry;
  }
  if (head_ == nullptr) stopDriver();
}

void TimerService::tick(TimerEntry* entry) {
  // A loop run from inside this entry's own event (a box opened from a timer tick) ticks every
  // other timer; this one waits until its event has returned, so its receiver is never entered
  // twice.
  if (entry->busy > 0) return;
  struct Busy {
    TimerEntry* e;
    ~Busy() { --e->busy; }  // also when the receiver leaves by an exception
  } busy{entry};
  ++entry->busy;
  entry->remaining -= kTimerPeriodMs;
  if (entry->remaining > 0) return;
  // Every expiry fires, however late the period ends after it, and the countdown starts again at
  // the interval: a multiple of the period fires exactly every interval / period ticks.
  entry->remaining = entry->interval;
  TimerEvent event{entry, entry->interval};
  entry->target->sendEvent(kTimerEvent, &event);  // the answer does not matter
}

void TimerService::tickTimers() {
  for (TimerEntry* entry = head_; entry != nullptr;) {
    tick(entry);
    // The next link is read after the event, which may have stopped or started timers.
    TimerEntry* next = entry->next;
    if (entry->removed) removeTimer(entry);
    entry = next;
  }
}

int TimerService::advance(int ms) {
  const std::int64_t end = now_ + (ms > 0 ? ms : 0);
  int periods = 0;
  while (driver_ != 0 && nextTick_ <= end) {
    now_ = nextTick_;
    nextTick_ += kTimerPeriodMs;
    tickTimers();
    ++periods;
  }
  // A loop run inside one of the events (a modal box) let its own time pass meanwhile: the clock
  // never goes back behind it, or the next period would lie as far ahead as the box was open.
  now_ = std::max(now_, end);
  return periods;
}

int TimerService::msToNextTick() const {
  if (driver_ == 0) return -1;
  return nextTick_ > now_ ? static_cast<int>(nextTick_ - now_) : 0;
}

bool TimerService::onDriverMessage(std::uint32_t id, int elapsed) {
  if (id == 0 || id != driver_) return false;
  advance(elapsed);
  return true;
}

void TimerService::startDriver() {
  if (driver_ != 0) return;
  driver_ = ++lastDriver_;
  if (driver_ == 0) driver_ = ++lastDriver_;
  nextTick_ = now_ + kTimerPeriodMs;
}

void TimerService::stopDriver() { driver_ = 0; }

void TimerService::clear() {
  while (head_ != nullptr) {
    TimerEntry* entry = head_;
    unlink(entry);
    delete entry;
  }
  stopDriver();
}

bool TimerService::contains(const TimerEntry* entry) const {
  for (const TimerEntry* e = head_; e != nullptr; e = e->next)
    if (e == entry) return true;
  return false;
}

bool TimerService::isRunning(const TimerEntry* entry) const { return contains(entry) && !entry->removed; }

std::size_t TimerService::count() const {
  std::size_t n = 0;
  for (const TimerEntry* e = head_; e != nullptr; e = e->next) ++n;
  return n;
}

TimerService& guiTimers() {
  static TimerService service;
  return service;
}

}  // namespace platform
