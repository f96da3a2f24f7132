// Timers of the GUI thread: event targets ask for a periodic tick; the loop (or a test) drives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Event id of a timer tick, as delivered to EventTarget::onEvent.
constexpr int kTimerEvent = 2;

// Something that receives events. The default handler takes nothing (answers false).
class EventTarget {
 public:
  virtual ~EventTarget();
  // Delivers one event to this target; answers the handler's result.
  virtual bool sendEvent(int id, void* data) { return onEvent(id, data); }
  // Handles one event; true means it was handled (for a timer tick: keep the timer).
  virtual bool onEvent(int id, void* data) { return false; }
};

// A timer handle; 0 is no timer.
using TimerHandle = std::int32_t;

// The periodic timers of one thread. Nothing runs by itself: the GUI loop calls advance() with
// the elapsed time, tests call advance() or fire() by hand. Timers fire in order of their due
// time, higher priority first on a tie. A tick whose handler answers false stops that timer.
class TimerService {
 public:
  // Starts a timer for target with the given interval (at least 1 ms) and priority.
  TimerHandle start(EventTarget* target, int intervalMs, int priority);
  // Stops a timer; unknown handles are ignored.
  void stop(TimerHandle handle);
  // Lets `ms` milliseconds pass and delivers every tick that falls due, in time order.
  // Returns the number of ticks delivered. Timers started or stopped by a handler take
  // effect at once.
  int advance(int ms);
  // Delivers one tick to a timer now, without moving the clock; false for an unknown handle.
  bool fire(TimerHandle handle);

  bool isRunning(TimerHandle handle) const;
  int intervalOf(TimerHandle handle) const;  // 0 for an unknown handle
  int priorityOf(TimerHandle handle) const;  // 0 for an unknown handle
  std::size_t count() const { return timers_.size(); }

 private:
  struct Timer {
    TimerHandle handle;
    EventTarget* target;
    int interval;
    int priority;
    std::int64_t due;  // clock value of the next tick
  };
  Timer* find(TimerHandle handle);
  const Timer* find(TimerHandle handle) const;
  bool deliver(TimerHandle handle);

  std::vector<Timer> timers_;
  std::int64_t now_ = 0;
  TimerHandle next_ = 1;
};

// The timer service of the GUI thread.
TimerService& guiTimers();

}  // namespace platform
