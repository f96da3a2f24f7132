// Tests of the event loop on the headless source: timer ticks on its clock, the end after a quit
// request, modeless dialogs asked first, and the input state.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/EventSource.h"
#include "wka/Application.h"

namespace {

using platform::SystemMessage;

// Installs a fresh headless source for the test.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::setEventSource(&source); }
  void TearDown() override { platform::setEventSource(previous_); }
  platform::HeadlessEventSource source;

 private:
  platform::EventSource* previous_ = nullptr;
};

// Counts its timer events and acts on the n-th.
struct Ticker : platform::EventTarget {
  int events = 0;
  std::vector<long> times;
  platform::HeadlessEventSource* clock = nullptr;
  std::function<void(int)> at;
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    ++events;
    if (clock) times.push_back(static_cast<long>(clock->now()));
    if (at) at(events);
    return true;
  }
};

TEST_F(Loop, TwentyFiveTicksASimulatedSecondAndTheEndRightAfterAQuitRequest) {
  VM::WKA::Application app;
  Ticker ticker;
  ticker.clock = &source;
  VM::WKA::TimerEntry* handle = nullptr;
  ticker.at = [&](int n) {
    if (n == 50) app.requestQuit();
  };
  ticker.startTimer(&handle, 0, 0);
  VM::WKA::messageLoop(&app);
  // The loop ended on the quit after the 50th tick: two simulated seconds.
  EXPECT_EQ(ticker.events, 50);
  EXPECT_EQ(source.now(), 2000);
  EXPECT_EQ(ticker.times[24], 1000);
  ticker.stopTimer(handle);
}

TEST_F(Loop, ModelessDialogsAreAskedFirstNewestFirstAndTheQuitIsPostedUntilTaken) {
  struct Dialog : VM::WKA::ModelessDialog {
    Dialog(std::vector<int>* log, int tag, bool takes) : log(log), tag(tag), takes(takes) {}
    std::vector<int>* log;
    int tag;
    bool takes;
    bool isDialogMessage(const SystemMessage& m) override {
      log->push_back(tag * 100 + m.code);
      return takes && m.code == tag;
    }
  };
  std::vector<int> log;
  VM::WKA::Application app;
  Dialog older(&log, 1, true), newer(&log, 2, true);
  app.impl->addModelessDialog(&older);
  app.impl->addModelessDialog(&newer);
  app.impl->addModelessDialog(&older);  // listed once
  SystemMessage m;
  m.kind = SystemMessage::kWindow;
  for (int code : {2, 1, 3}) {
    m.code = code;
    source.post(m);
  }
  app.requestQuit();  // accepted while dialogs are open: posted after the current message
  VM::WKA::messageLoop(&app);
  // 2 is taken by the newer dialog; 1 passes the newer and is taken by the older; 3 by none.
  EXPECT_EQ(log, (std::vector<int>{202, 201, 101, 203, 103}));
  app.impl->removeModelessDialog(&newer);
  EXPECT_EQ(app.impl->dialogs.size(), 1u);
}

TEST_F(Loop, WithNothingQueuedAndNoTimerTheHeadlessLoopEnds) {
  VM::WKA::Application app;
  VM::WKA::messageLoop(&app);
  EXPECT_EQ(source.now(), 0);
}

TEST_F(Loop, ATimerMessageOfAnotherDriverIsIgnored) {
  VM::WKA::Application app;
  Ticker ticker;
  VM::WKA::TimerEntry* handle = nullptr;
  ticker.startTimer(&handle, 40, 0);
  EXPECT_FALSE(app.impl->onSystemTimer(platform::guiTimers().driverId() + 1, 40));
  EXPECT_FALSE(app.impl->onSystemTimer(0, 40));
  EXPECT_EQ(ticker.events, 0);
  EXPECT_TRUE(app.impl->onSystemTimer(platform::guiTimers().driverId(), 40));
  EXPECT_EQ(ticker.events, 1);
  ticker.stopTimer(handle);
}

TEST_F(Loop, MouseButtonsAndModifierKeysComeFromTheSource) {
  EXPECT_EQ(VM::WKA::GetMouseButtons(), 0u);
  EXPECT_EQ(VM::WKA::GetModifierKeys(), 0u);
  source.setMouseButtons(platform::kMouseLeft | platform::kMouseMiddle);
  source.setModifierKeys(platform::kModifierShift | platform::kModifierAlt);
  EXPECT_EQ(VM::WKA::GetMouseButtons(), 5u);
  EXPECT_EQ(VM::WKA::GetModifierKeys(), 0x50000000u);
}

}  // namespace
