// Message-box sinks: standard error, recording, and the installed-sink switch.
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {

// The order matters: defaultAnswer uses a button's index as the index into this list. A value
// outside the enum falls through to a lone Ok, so the list is never empty.
std::vector<MessageAnswer> answersOf(MessageButtons buttons) {
  using A = MessageAnswer;
  switch (buttons) {
    case MessageButtons::Ok: return {A::Ok};
    case MessageButtons::OkCancel: return {A::Ok, A::Cancel};
    case MessageButtons::AbortRetryIgnore: return {A::Abort, A::Retry, A::Ignore};
    case MessageButtons::YesNoCancel: return {A::Yes, A::No, A::Cancel};
    case MessageButtons::YesNo: return {A::Yes, A::No};
    case MessageButtons::RetryCancel: return {A::Retry, A::Cancel};
  }
  return {A::Ok};
}

MessageAnswer defaultAnswer(const MessageBoxRequest& request) {
  const auto answers = answersOf(request.buttons);
  // For YesNo, index 1 gives No, while 5 or -1 falls back to Yes.
  if (request.defaultButton >= 0 && request.defaultButton < static_cast<int>(answers.size())) {
    return answers[request.defaultButton];
  }
  return answers.front();
}

MessageAnswer StderrMessageBoxSink::show(const MessageBoxRequest& request) {
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  return defaultAnswer(request);
}

MessageAnswer RecordingMessageBoxSink::show(const MessageBoxRequest& request) {
  shown.push_back(request);
  if (!answers.empty()) {
    // Copied before the erase, which would leave a reference into the queue pointing at something
    // else.
    const MessageAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  return defaultAnswer(request);
}

namespace {
StderrMessageBoxSink gStderrSink;
std::atomic<MessageBoxSink*> gSink{nullptr};
// One pointer per thread, so it needs no atomic; the installed sink is shared by all threads and
// does.
thread_local MessageBoxSink* tThreadSink = nullptr;
}  // namespace

MessageBoxSink* setThreadMessageBoxSink(MessageBoxSink* sink) {
  MessageBoxSink* previous = tThreadSink;
  tThreadSink = sink;
  return previous;
}

MessageBoxSink* setMessageBoxSink(MessageBoxSink* sink) { return gSink.exchange(sink); }

MessageAnswer showMessageBox(const MessageBoxRequest& request) {
  // The thread's own sink wins over the installed one. Neither is owned here, so a sink must
  // outlive the calls that may reach it.
  if (tThreadSink != nullptr) return tThreadSink->show(request);
  MessageBoxSink* sink = gSink.load();
  return (sink != nullptr ? sink : &gStderrSink)->show(request);
}

}  // namespace platform
