// Event targets and the timers of the GUI thread: one periodic driver of 40 ms serves a list of
// timers, each a countdown that sends a timer event to its target when it runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Event id of a timer expiry, as delivered to EventTarget::sendEvent.
constexpr int kTimerEvent = 2;
// Period of the one driver and the default timer interval, in milliseconds.
constexpr int kTimerPeriodMs = 40;

struct TimerEntry;

// Something that receives events. The default handler takes nothing (answers false).
class EventTarget {
 public:
  virtual ~EventTarget();
  // Delivers one event to this target; answers the handler's result.
  virtual bool sendEvent(int id, void* data) { return onEvent(id, data); }
  // Handles one event; true means it was handled.
  virtual bool onEvent(int id, void* data) { return false; }

  // Starts a timer of the GUI thread for this target (interval 0: the default of 40 ms) and
  // stores its handle in *handle; answers handle.
  TimerEntry** startTimer(TimerEntry** handle, int interval, int priority);
  // Stops a timer of this target; a null handle or one of another target changes nothing.
  void stopTimer(TimerEntry* handle);
};

// One started timer; the handle a client holds points to it.
struct TimerEntry {
  TimerEntry* previous = nullptr;  // links of the timer list
  TimerEntry* next = nullptr;
  int interval = 0;                // period asked for, in ms (never 0)
  int remaining = 0;               // countdown to the next expiry, in ms
  int priority = 0;                // order of service: higher first
  EventTarget* target = nullptr;   // receiver of the timer events
  int busy = 0;                    // ticks of this entry in progress
  bool removed = false;            // stopped during its own tick: freed after it
};

// The data of a timer event.
struct TimerEvent {
  TimerEntry* timer;  // the expired timer
  int interval;       // its interval
};

// The timer list of one thread, ordered by descending priority (equal priorities in start order),
// and its periodic driver, which exists exactly while the list is not empty. The event loop (or a
// test) lets time pass with advance(); each full period of the driver ticks every entry once.
class TimerService {
 public:
  TimerService() = default;
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Adds a timer (interval 0 or less: the default period) and starts the driver when the list
  // was empty.
  TimerEntry* addTimer(EventTarget* target, int interval, int priority);
  // Removes a timer; one in its own tick is marked and freed after it. Stops the driver when the
  // list is then empty. An entry not in the list is ignored.
  void removeTimer(TimerEntry* entry);
  // One period of the driver: every entry counts down by the period, from the head; an entry
  // that runs out sends its event and starts again at its interval. A receiver may start and stop
  // timers; one stopped before its turn is not ticked. A loop run inside an event (a modal box)
  // may call it again: every other entry is ticked, the one whose event is running is skipped.
  void tickTimers();

  // Lets ms milliseconds pass: one tickTimers for each driver period that ends in them. Answers
  // the number of periods.
  int advance(int ms);
  // Milliseconds until the driver's next period ends; -1 without a driver.
  int msToNextTick() const;
  // Identity of the running driver (a new one each start), 0 without one. A driver message of
  // another id is foreign.
  std::uint32_t driverId() const { return driver_; }
  // The message of a driver: lets elapsed ms pass when id is the running driver's; false (and
  // nothing done) for a foreign id.
  bool onDriverMessage(std::uint32_t id, int elapsed);
  // Stops the driver and leaves the entries in the list.
  void stopDriver();
  // Frees every entry and stops the driver.
  void clear();

  bool isRunning(const TimerEntry* entry) const;
  std::size_t count() const;
  TimerEntry* head() const { return head_; }

 private:
  bool contains(const TimerEntry* entry) const;
  void startDriver();
  void unlink(TimerEntry* entry);
  void tick(TimerEntry* entry);

  TimerEntry* head_ = nullptr;
  TimerEntry* tail_ = nullptr;
  std::int64_t now_ = 0;          // ms passed through advance()
  std::int64_t nextTick_ = 0;     // end of the driver's current period
  std::uint32_t driver_ = 0;      // running driver, 0 none
  std::uint32_t lastDriver_ = 0;  // last id given out
};

// The timers of the GUI thread.
TimerService& guiTimers();

}  // namespace platform
