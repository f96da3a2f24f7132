// The headless message source: a queue, the quit flag and a clock that jumps to timer deadlines.
#include "platform/EventSource.h"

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
