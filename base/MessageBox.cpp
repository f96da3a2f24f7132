// Message boxes of the program's classes over the platform sink; errors and assertion report.
#include "base/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/MessageError.h"
#include "platform/MessageBox.h"

namespace {

// Translates the program's button and answer numbers to the platform's and back. The ShowMessage
// functions all end in ShowMessageBoxText: std strings are converted, messages are expanded, and
// the variants without a caption argument use text 20000. The assertion report takes the same path
// and then returns, whereas ThrowError and ThrowMessageId leave by exception.
int MapAnswer(platform::MessageAnswer answer) {
  switch (answer) {
    case platform::MessageAnswer::Cancel: return kAnswerCancel;
    case platform::MessageAnswer::Yes: return kAnswerYes;
    case platform::MessageAnswer::No: return kAnswerNo;
    // Retry has no number of its own, so with kButtonsRetryCancel an answer of 0 means retry.
    default: return kAnswerOk;
  }
}

// For a number outside the five sets, out stays untouched and the caller has to choose the
// buttons.
bool MapButtons(int buttons, platform::MessageButtons& out) {
  switch (buttons) {
    case kButtonsOk: out = platform::MessageButtons::Ok; return true;
    case kButtonsOkCancel: out = platform::MessageButtons::OkCancel; return true;
    case kButtonsYesNo: out = platform::MessageButtons::YesNo; return true;
    case kButtonsYesNoCancel: out = platform::MessageButtons::YesNoCancel; return true;
    case kButtonsRetryCancel: out = platform::MessageButtons::RetryCancel; return true;
    default: return false;
  }
}

TStr EngineCaption() { return TMessage(20000).Expand(); }

}  // namespace

int ShowMessageBoxText(const TStr& text, const TStr& caption, int buttons) {
  platform::MessageBoxRequest request;
  request.icon = platform::MessageIcon::None;
  request.defaultButton = 0;
  // The test itself fills request.buttons. Only the fallback sets them by hand; it keeps the
  // caller's caption but drops the caller's text.
  if (MapButtons(buttons, request.buttons)) {
    request.caption = caption.CStr();
    request.text = text.CStr();
  } else {
    request.caption = caption.CStr();
    request.text = "Code missing";
    request.buttons = platform::MessageButtons::Ok;
  }
  return MapAnswer(platform::showMessageBox(request));
}

int ShowMessageBoxStd(const std::string& text, const std::string& caption, int buttons) {
  return ShowMessageBoxText(TStr::FromStd(text), TStr::FromStd(caption), buttons);
}

// Expansion happens here, so arguments must be set on both messages before the call.
int ShowMessageBoxMsg(const TMessage& text, const TMessage& caption, int buttons) {
  return ShowMessageBoxText(text.Expand(), caption.Expand(), buttons);
}

int ShowMessage(const TMessage& text, int buttons) {
  TMessage caption(20000);
  return ShowMessageBoxMsg(text, caption, buttons);
}

int ShowMessageOk(const TMessage& text) { return ShowMessage(text, kButtonsOk); }

int ShowMessageId(unsigned id) {
  TMessage message(static_cast<int>(id));
  return ShowMessage(message, kButtonsOk);
}

int ShowMessageText(const std::string& text, int buttons) {
  return ShowMessageBoxStd(text, EngineCaption().ToStd(), buttons);
}

int ShowMessageTextOk(const std::string& text) { return ShowMessageText(text, kButtonsOk); }

TStr AssertionReportText(const char* expression, const char* message, const char* file,
                         int line) {
  std::string report;
  if (message && *message) {
    report += message;
    report += "\n";
  }
  // Appending a null pointer to a std::string is undefined, so a null file becomes an empty name
  // between the quotes.
  const char* f = file ? file : "";
  // A 32-bit int needs at most eleven characters with its sign, plus the terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%d", line);
  if (expression && *expression) {
    report += "Expression '";
    report += expression;
    report += "' in File '";
    report += f;
    report += "' in Line ";
    report += number;
    report += " is FALSE!";
  } else {
    report += "in File '";
    report += f;
    report += "' in Line ";
    report += number;
  }
  return TStr::FromStd(report);
}

void ReportAssertion(const char* expression, const char* message, const char* file, int line) {
  ShowMessageBoxText(AssertionReportText(expression, message, file, line), TStr("Assertion"),
                     kButtonsOk);
}

void ThrowError(const std::string& text) { throw std::logic_error(text); }

void ThrowMessageId(unsigned id) { throw TMessageError(id); }

std::string LastErrorText() {
  // Saved first, since the library calls below may change errno.
  const int code = errno;
  // strerror_r makes up a text even for unknown numbers, so the missing name is what tells that
  // there is no such error.
  if (strerrorname_np(code) == nullptr) return std::string();
  char buffer[256];
  // The GNU strerror_r may return a fixed string and leave buffer unused, so only the returned
  // pointer counts.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

void Beep() {
  const char* headless = std::getenv("QUORBEL_HEADLESS");
  // Unset, empty and exactly "0" let the beep sound; any other value silences it, even "false".
  if (headless && *headless && std::strcmp(headless, "0") != 0) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

void DebugTrace(TStr text) { (void)text; }
