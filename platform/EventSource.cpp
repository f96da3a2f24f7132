// The headless message source: a queue, the quit flag and a clock that jumps to timer deadlines.
#include "platform/EventSource.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/TimerService.h"

namespace platform {

EventSource::~EventSource() = default;

bool PostedMessages::take(SystemMessage& out, bool& quit) {
  quit = false;
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  if (quitPosted_) {
    quitPosted_ = false;
    quit = true;
  }
  return false;
}

bool HeadlessEventSource::getMessage(SystemMessage& out) {
  // The quit message comes after the posted messages and before the timer.
  bool quit = false;
  if (posted_.take(out, quit)) return true;
  if (quit) return false;
  const int wait = guiTimers().msToNextTick();
  if (wait < 0) return false;  // nothing queued and no timer: nothing can ever arrive
  now_ += wait;
  out = SystemMessage{};
  out.kind = SystemMessage::kTimer;
  out.id = guiTimers().driverId();
  out.value = wait;
  return true;
}

void HeadlessEventSource::post(const SystemMessage& message) { posted_.post(message); }

void HeadlessEventSource::postQuit(int code) {
  posted_.postQuit();
  quitCode_ = code;
}

bool ClockedEventSource::getMessage(SystemMessage& out) {
  bool quit = false;
  if (posted_.take(out, quit)) return true;
  if (quit) return false;
  const int wait = guiTimers().msToNextTick();
  if (wait < 0) return false;
  auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  if (last_ < 0) last_ = nowMs();
  // Time spent between the messages counts toward the wait.
  const std::int64_t due = last_ + wait;
  for (std::int64_t now = nowMs(); now < due; now = nowMs()) std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
  const std::int64_t now = nowMs();
  // A long stall (a suspended process) lets at most a second pass at once.
  const std::int64_t passed = std::min<std::int64_t>(now - last_, 1000);
  last_ = now;
  out = SystemMessage{};
  out.kind = SystemMessage::kTimer;
  out.id = guiTimers().driverId();
  out.value = passed;
  return true;
}

namespace {

EventSource* gSource = nullptr;

}  // namespace

EventSource& eventSource() {
  static HeadlessEventSource headless;
  return gSource != nullptr ? *gSource : headless;
}

EventSource* setEventSource(EventSource* source) {
  EventSource* previous = gSource;
  gSource = source;
  return previous;
}

}  // namespace platform
