// Tests of the timer list: schedules against the driver's ticks, the order of service, starts and
// stops inside events, and the life of the one driver.
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using platform::guiTimers;
using platform::TimerEntry;

// Records the driver tick of each of its timer events; may act during an event.
struct Target : platform::EventTarget {
  std::vector<int>* log = nullptr;  // shared order of service across targets
  int tag = 0;
  int* tickNumber = nullptr;
  std::vector<int> fired;           // tick numbers
  std::vector<platform::TimerEvent> events;
  bool answer = true;
  std::function<void()> during;
  bool onEvent(int id, void* data) override {
    if (id != platform::kTimerEvent) return false;
    events.push_back(*static_cast<platform::TimerEvent*>(data));
    if (tickNumber) fired.push_back(*tickNumber);
    if (log) log->push_back(tag);
    if (during) during();
    return answer;
  }
};

// Drives the GUI timers one driver period at a time.
void Ticks(int n, int& tickNumber) {
  for (int i = 0; i < n; ++i) {
    ++tickNumber;
    ASSERT_EQ(guiTimers().advance(platform::kTimerPeriodMs), 1);
  }
}

TEST(Timers, SchedulesFireOnTheirTicks) {
  struct Case {
    int interval;
    std::vector<int> ticks;  // driver ticks with an event, within the first 52
  };
  const Case cases[] = {
      {0, {}},  // filled below: every tick
      {40, {}},
      {10, {}},
      {80, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52}},
      {60, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52}},
      {50, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52}},
      {1000, {25, 50}},
      {120, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51}},
  };
  std::vector<int> everyTick;
  for (int i = 1; i <= 52; ++i) everyTick.push_back(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    ASSERT_EQ(guiTimers().count(), 0u);
    int tick = 0;
    Target t;
    t.tickNumber = &tick;
    TimerEntry* handle = nullptr;
    EXPECT_EQ(t.startTimer(&handle, c.interval, 0), &handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->interval, c.interval == 0 ? 40 : c.interval);
    Ticks(52, tick);
    EXPECT_EQ(t.fired, c.ticks.empty() ? everyTick : c.ticks);
    // Each event names its timer and interval.
    for (const platform::TimerEvent& e : t.events) {
      EXPECT_EQ(e.timer, handle);
      EXPECT_EQ(e.interval, handle->interval);
    }
    t.stopTimer(handle);
  }
}

TEST(Timers, HigherPriorityFirstAndEqualPrioritiesInStartOrder) {
  std::vector<int> log;
  Target a, b, c;
  a.log = b.log = c.log = &log;
  a.tag = 1; b.tag = 2; c.tag = 3;
  TimerEntry *ha, *hb, *hc;
  a.startTimer(&ha, 40, 5);
  b.startTimer(&hb, 40, 10);
  c.startTimer(&hc, 40, 5);
  guiTimers().advance(40);
  EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
  a.stopTimer(ha);
  b.stopTimer(hb);
  c.stopTimer(hc);
}

TEST(Timers, AReceiverThatStopsItsOwnTimerHearsNoMoreAndTheDriverStops) {
  Target t;
  TimerEntry* handle = nullptr;
  t.startTimer(&handle, 40, 0);
  const std::uint32_t driver = guiTimers().driverId();
  EXPECT_NE(driver, 0u);
  t.during = [&] {
    t.stopTimer(handle);
    // Marked, not freed, while its own event runs.
    EXPECT_FALSE(guiTimers().isRunning(handle));
    EXPECT_EQ(guiTimers().count(), 1u);
  };
  guiTimers().advance(200);
  EXPECT_EQ(t.events.size(), 1u);
  EXPECT_EQ(guiTimers().count(), 0u);
  EXPECT_EQ(guiTimers().driverId(), 0u);
  EXPECT_EQ(guiTimers().msToNextTick(), -1);
  // A new timer gets a new driver; a message of the old one is foreign.
  Target u;
  TimerEntry* h2 = nullptr;
  u.startTimer(&h2, 40, 0);
  EXPECT_NE(guiTimers().driverId(), driver);
  EXPECT_FALSE(guiTimers().onDriverMessage(driver, 40));
  EXPECT_TRUE(u.events.empty());
  EXPECT_TRUE(guiTimers().onDriverMessage(guiTimers().driverId(), 40));
  EXPECT_EQ(u.events.size(), 1u);
  u.stopTimer(h2);
}

TEST(Timers, ATimerStoppedByTheOneBeforeItIsNotTickedInThatPass) {
  Target first, second;
  TimerEntry *h1, *h2;
  first.startTimer(&h1, 40, 1);
  second.startTimer(&h2, 40, 0);
  first.during = [&] { second.stopTimer(h2); };
  guiTimers().advance(40);
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_TRUE(second.events.empty());
  EXPECT_EQ(guiTimers().count(), 1u);
  first.stopTimer(h1);
}

TEST(Timers, StopWithANullOrAForeignHandleChangesNothingAndTheAnswerDoesNotStop) {
  Target owner, other;
  owner.answer = false;
  TimerEntry* handle = nullptr;
  owner.startTimer(&handle, 0, 0);
  other.stopTimer(handle);
  other.stopTimer(nullptr);
  EXPECT_TRUE(guiTimers().isRunning(handle));
  guiTimers().advance(120);
  EXPECT_EQ(owner.events.size(), 3u);  // answering false keeps the timer
  owner.stopTimer(handle);
  owner.stopTimer(handle);  // a second stop of a freed handle is ignored
  EXPECT_EQ(guiTimers().count(), 0u);
}

TEST(Timers, TheDriverPeriodRunsFromItsStartAndClearFreesEveryEntry) {
  Target t;
  TimerEntry* handle = nullptr;
  guiTimers().advance(25);  // no driver: time passes without ticks
  t.startTimer(&handle, 40, 0);
  EXPECT_EQ(guiTimers().msToNextTick(), 40);
  EXPECT_EQ(guiTimers().advance(39), 0);
  EXPECT_EQ(guiTimers().msToNextTick(), 1);
  EXPECT_EQ(guiTimers().advance(1 + 80), 3);
  guiTimers().stopDriver();
  EXPECT_EQ(guiTimers().advance(400), 0);
  EXPECT_EQ(guiTimers().count(), 1u);
  guiTimers().clear();
  EXPECT_EQ(guiTimers().count(), 0u);
  EXPECT_EQ(t.events.size(), 3u);
}

// A box opened from inside a timer event runs a loop of its own that drives the timers as the
// outer loop does (the driver's messages, as much time as the box stays open). Meanwhile every
// other timer fires and the opener is not entered again; once the box is closed, the next period
// is one period away, never as far off as the box was open.
TEST(Timers, ALoopRunInsideATimerEventKeepsTheOtherTimersGoing) {
  Target opener, watch;
  int nested = 0;
  TimerEntry *h1 = nullptr, *h2 = nullptr;
  opener.startTimer(&h1, 40, 5);
  watch.startTimer(&h2, 40, 0);
  opener.during = [&] {
    if (opener.events.size() != 1) return;
    // The box's loop: 100 driver messages of 40 ms each.
    for (int i = 0; i < 100; ++i) {
      const int wait = guiTimers().msToNextTick();
      ASSERT_EQ(wait, platform::kTimerPeriodMs);
      guiTimers().onDriverMessage(guiTimers().driverId(), wait);
      ++nested;
    }
  };
  guiTimers().advance(40);
  EXPECT_EQ(nested, 100);
  EXPECT_EQ(opener.events.size(), 1u);  // not entered from its own box
  EXPECT_EQ(watch.events.size(), 101u);
  // After the box: one period to the next tick, and both timers fire on it.
  EXPECT_EQ(guiTimers().msToNextTick(), platform::kTimerPeriodMs);
  guiTimers().advance(40);
  EXPECT_EQ(opener.events.size(), 2u);
  EXPECT_EQ(watch.events.size(), 102u);
  opener.stopTimer(h1);
  watch.stopTimer(h2);
}

}  // namespace
