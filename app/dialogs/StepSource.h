// A headless event source that runs a script of steps, for the tests and probes that drive the
// program's dialogs: posted messages first; when none is left the timer ticks once after the last
// step, then the next step runs; after the last step the source answers no message, which ends
// a dialog left open, so nothing can hang.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "platform/WindowMessages.h"

namespace app::test {

class StepSource : public platform::HeadlessEventSource {
 public:
  // The steps, run from the first; messages still waiting are dropped unless `keepPosted`.
  void setSteps(std::vector<std::function<void()>> steps, bool keepPosted = false) {
    steps_ = std::move(steps);
    next_ = 0;
    tickDue_ = true;
    if (!keepPosted) posted_ = platform::PostedMessages();
  }
  bool getMessage(platform::SystemMessage& out) override {
    for (;;) {
      bool quit = false;
      if (posted_.take(out, quit)) return true;
      if (quit) return false;
      if (tickDue_ && platform::guiTimers().driverId() != 0) {
        tickDue_ = false;
        out = platform::SystemMessage();
        out.kind = platform::SystemMessage::kTimer;
        out.id = platform::guiTimers().driverId();
        out.value = platform::kTimerPeriodMs;
        return true;
      }
      if (next_ >= steps_.size()) return false;
      tickDue_ = true;
      steps_[next_++]();
    }
  }
  void post(const platform::SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }
  std::size_t stepsRun() const { return next_; }

 private:
  platform::PostedMessages posted_;
  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0;
  bool tickDue_ = true;
};

}  // namespace app::test
