// Message boxes go through one replaceable sink: the GUI shows a dialog, a headless run writes
// the text to standard error and answers with the default button, tests record and answer.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Button sets of a message box (values as stored by callers).
enum class MessageButtons : int {
  Ok = 0,
  OkCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
};

// The icon shown beside the text.
enum class MessageIcon : int { None = 0, Error = 1, Question = 2, Warning = 3, Information = 4 };

// The answer of a message box: which button closed it.
enum class MessageAnswer : int {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
};

struct MessageBoxRequest {
  std::string caption;                          // title bar text
  std::string text;                             // message text
  MessageButtons buttons = MessageButtons::Ok;  // which buttons are offered
  MessageIcon icon = MessageIcon::None;         // icon beside the text
  int defaultButton = 0;                        // index of the default button (0, 1 or 2)
};

// The answers of a button set, in button order.
std::vector<MessageAnswer> answersOf(MessageButtons buttons);

// The answer of the request's default button (the first button when the index is out of range).
MessageAnswer defaultAnswer(const MessageBoxRequest& request);

class MessageBoxSink {
 public:
  virtual ~MessageBoxSink() = default;
  virtual MessageAnswer show(const MessageBoxRequest& request) = 0;
};

// Writes caption and text to standard error and returns the default answer.
class StderrMessageBoxSink : public MessageBoxSink {
 public:
  MessageAnswer show(const MessageBoxRequest& request) override;
};

// Shows a message box through the installed sink (standard error when none is installed).
MessageAnswer showMessageBox(const MessageBoxRequest& request);

// Installs a sink; returns the previous one. nullptr restores the standard-error sink.
MessageBoxSink* setMessageBoxSink(MessageBoxSink* sink);

// A sink for the calling thread only, ahead of the installed one (null: none); returns the
// previous one of this thread. A worker thread collects its boxes so that none opens off the
// GUI thread.
MessageBoxSink* setThreadMessageBoxSink(MessageBoxSink* sink);

// A sink for tests: records every request and answers with a queue of answers, then with the
// default button.
class RecordingMessageBoxSink : public MessageBoxSink {
 public:
  MessageAnswer show(const MessageBoxRequest& request) override;
  std::vector<MessageBoxRequest> shown;   // every request, in order
  std::vector<MessageAnswer> answers;     // answers still to give, front first
};

// Installs a sink for the lifetime of the object and restores the previous one after.
class ScopedMessageBoxSink {
 public:
  explicit ScopedMessageBoxSink(MessageBoxSink* sink) : previous_(setMessageBoxSink(sink)) {}
  ~ScopedMessageBoxSink() { setMessageBoxSink(previous_); }
  // The sink installed before (null: the standard-error sink).
  MessageBoxSink* previous() const { return previous_; }
  ScopedMessageBoxSink(const ScopedMessageBoxSink&) = delete;
  ScopedMessageBoxSink& operator=(const ScopedMessageBoxSink&) = delete;

 private:
  MessageBoxSink* previous_;
};

}  // namespace platform
