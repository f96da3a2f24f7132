// The headless message source: a queue, the quit flag and a clock that jumps to timer deadlines.
#include "platform/EventSource.h"

#include "platform/TimerService.h"

namespace platform {

EventSource::~EventSource() = default;

bool HeadlessEventSource::getMessage(SystemMessage& out) {
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  // The quit message comes after the posted messages and before the timer.
  if (quitPosted_) {
    quitPosted_ = false;
    return false;
  }
  const int wait = guiTimers().msToNextTick();
  if (wait < 0) return false;  // nothing queued and no timer: nothing can ever arrive
  now_ += wait;
  out = SystemMessage{};
  out.kind = SystemMessage::kTimer;
  out.id = guiTimers().driverId();
  out.value = wait;
  return true;
}

void HeadlessEventSource::post(const SystemMessage& message) { queue_.push_back(message); }

void HeadlessEventSource::postQuit(int code) {
  quitPosted_ = true;
  quitCode_ = code;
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
