// Message box, beep, out-of-memory report, fatal error and trace output of the general library.
#include "qb/Diagnostics.h"

#include "platform/DebugOutput.h"
#include "platform/FatalExit.h"
#include "platform/MessageBox.h"
#include "qb/Init.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace VM::QB {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;

// Entries into FatalError: only the one that takes it from 1 to 0 reports.
std::atomic<int> gFatalErrorCounter{1};

MessageButtons platformButtons(int set) {
  switch (set) {
    case kButtonsOkCancel: return MessageButtons::OkCancel;
    case kButtonsYesNo: return MessageButtons::YesNo;
    case kButtonsYesNoCancel: return MessageButtons::YesNoCancel;
    case kButtonsRetryCancel: return MessageButtons::RetryCancel;
    case kButtonsAbortRetryIgnore: return MessageButtons::AbortRetryIgnore;
    // kButtonsOk arrives here too, together with values outside the enum.
    default: return MessageButtons::Ok;
  }
}

int answerCode(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return kAnswerOk;
    case MessageAnswer::Cancel: return kAnswerCancel;
    case MessageAnswer::Yes: return kAnswerYes;
    case MessageAnswer::No: return kAnswerNo;
    case MessageAnswer::Abort: return kAnswerAbort;
    case MessageAnswer::Retry: return kAnswerRetry;
    case MessageAnswer::Ignore: return kAnswerIgnore;
    case MessageAnswer::None: break;
  }
  // None shares code 0 with Ok, so a caller cannot tell a failed box from a pressed OK.
  return kAnswerOk;
}

}  // namespace

int MessageBox(const char* text, int buttonSet, int defaultAnswer) {
  platform::MessageBoxRequest request;
  request.caption = ApplicationName();
  request.text = text != nullptr ? text : "";
  request.buttons = platformButtons(buttonSet);
  request.icon = platform::MessageIcon::None;
  request.defaultButton = 0;
  const auto answers = platform::answersOf(request.buttons);
  // The first button is the default already, so the search starts at index 1. If the set's answers
  // are Yes, No, Cancel, a defaultAnswer of kAnswerCancel matches at index 2; kAnswerNone matches
  // nothing, because answerCode yields only 0 to 6.
  for (size_t i = 1; i < answers.size(); ++i) {
    if (answerCode(answers[i]) == defaultAnswer) request.defaultButton = static_cast<int>(i);
  }
  return answerCode(platform::showMessageBox(request));
}

void Beep() {
  const char* headless = std::getenv("QUORBEL_HEADLESS");
  // The bell goes only to a terminal, so redirected error output gets no stray control byte. An
  // empty variable counts as unset.
  if ((headless == nullptr || headless[0] == '\0') && isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

void OutOfMemory(const char* text) {
  char message[2048];
  if (text == nullptr) {
    std::snprintf(message, sizeof message, "Out of memory!");
  } else {
    // A text too long for the buffer loses its end, the closing line break included.
    std::snprintf(message, sizeof message, "Out of memory:\n%s\n", text);
  }
  MessageBox(message, kButtonsOk, kAnswerNone);
}

void FatalError(const char* sourcePath, int line) {
  // fetch_sub returns the old value: the first entry sees 1, gets 0 and goes on, while a second
  // sees 0, gets -1 and leaves. The counter never returns to 1, so a failure inside the message
  // box below cannot open another one.
  if (gFatalErrorCounter.fetch_sub(1) - 1 < 0) {
    gFatalErrorCounter.fetch_add(1);
    platform::immediateExit(1);
  }
  char message[100];
  std::snprintf(message, sizeof message, "Error %s:%d", sourcePath != nullptr ? sourcePath : "",
                line);
  MessageBox(message, kButtonsOk, kAnswerNone);
  platform::fatalExit(1);
}

void DebugPrintf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // The text ends with a null even when it is cut, so the buffer is a valid string for the call
  // below.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::debugOutput(text);
}

}  // namespace VM::QB
