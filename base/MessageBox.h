// The program's message boxes, thrown errors, assertion report, last system error and traces.
#pragma once

#include <string>

#include "base/TMessage.h"
#include "base/TStr.h"

// Button sets of the program's boxes (argument `buttons`) and their answers:
//   0 OK; 1 OK, Cancel; 2 Yes, No; 3 Yes, No, Cancel; 4 Retry, Cancel.
// Answers: 0 OK (and every answer that is not Cancel, Yes or No, Retry included), 1 Cancel,
// 2 Yes, 3 No. Boxes are task-modal, without owner and icon, with the first button as default.
// They are shown through the platform's message-box sink, on the GUI thread.
enum : int {
  kButtonsOk = 0,
  kButtonsOkCancel = 1,
  kButtonsYesNo = 2,
  kButtonsYesNoCancel = 3,
  kButtonsRetryCancel = 4,
};
enum : int { kAnswerOk = 0, kAnswerCancel = 1, kAnswerYes = 2, kAnswerNo = 3 };

// Shows a box; returns the answer. A set outside 0 to 4 shows "Code missing" with OK.
int ShowMessageBoxText(const TStr& text, const TStr& caption, int buttons);
int ShowMessageBoxStd(const std::string& text, const std::string& caption, int buttons);
// Expands both messages and shows them.
int ShowMessageBoxMsg(const TMessage& text, const TMessage& caption, int buttons);
// Captioned with the engine's name (string-table text 20000).
int ShowMessage(const TMessage& text, int buttons);
int ShowMessageOk(const TMessage& text);
// Shows string-table message `id` (no arguments) with OK.
int ShowMessageId(unsigned id);
int ShowMessageText(const std::string& text, int buttons);
int ShowMessageTextOk(const std::string& text);

// The assertion report: the message and a line feed (when a message is given), then
// "Expression '<e>' in File '<f>' in Line <n> is FALSE!" or, without an expression,
// "in File '<f>' in Line <n>".
TStr AssertionReportText(const char* expression, const char* message, const char* file,
                         int line);
// Shows the assertion report captioned "Assertion" with OK and returns; it never ends the
// program.
void ReportAssertion(const char* expression, const char* message, const char* file, int line);

// Throws std::logic_error carrying the text.
[[noreturn]] void ThrowError(const std::string& text);
// Throws TMessageError carrying string-table message `id` without arguments.
[[noreturn]] void ThrowMessageId(unsigned id);

// The system's text for the calling thread's last error (errno); empty when it has none.
std::string LastErrorText();
// The default beep (nothing in a headless run).
void Beep();
// The program's debug-trace sink: accepts a text and discards it.
void DebugTrace(TStr text);
