// Tests of the hand-driven timer service.
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CountingTarget : platform::EventTarget {
  int ticks = 0;
  bool keep = true;
  std::vector<int>* order = nullptr;
  int tag = 0;
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    ++ticks;
    if (order) order->push_back(tag);
    return keep;
  }
};

TEST(TimerService, TicksOncePerIntervalAndStops) {
  platform::TimerService timers;
  CountingTarget target;
  const auto h = timers.start(&target, 40, 5);
  EXPECT_EQ(timers.intervalOf(h), 40);
  EXPECT_EQ(timers.priorityOf(h), 5);
  EXPECT_EQ(timers.advance(39), 0);
  EXPECT_EQ(timers.advance(1), 1);
  EXPECT_EQ(timers.advance(120), 3);
  EXPECT_EQ(target.ticks, 4);
  timers.stop(h);
  EXPECT_FALSE(timers.isRunning(h));
  EXPECT_EQ(timers.advance(400), 0);
}

TEST(TimerService, HandlerAnsweringFalseStopsItsTimer) {
  platform::TimerService timers;
  CountingTarget target;
  target.keep = false;
  const auto h = timers.start(&target, 10, 0);
  timers.advance(100);
  EXPECT_EQ(target.ticks, 1);
  EXPECT_FALSE(timers.isRunning(h));
}

TEST(TimerService, DueTimersFireInTimeThenPriorityOrder) {
  platform::TimerService timers;
  std::vector<int> order;
  CountingTarget low, high, fast;
  low.order = high.order = fast.order = &order;
  low.tag = 1; high.tag = 2; fast.tag = 3;
  timers.start(&low, 20, 1);
  timers.start(&high, 20, 9);
  timers.start(&fast, 15, 0);
  timers.advance(20);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(TimerService, FireDeliversWithoutMovingTheClock) {
  platform::TimerService timers;
  CountingTarget target;
  const auto h = timers.start(&target, 40, 5);
  EXPECT_TRUE(timers.fire(h));
  EXPECT_FALSE(timers.fire(h + 100));
  EXPECT_EQ(target.ticks, 1);
  EXPECT_EQ(timers.advance(40), 1);
}

}  // namespace
