// The general library's diagnostics: its message box, beep, out-of-memory report, fatal error
// and formatted trace output.
#pragma once

namespace VM::QB {

// Button sets of the library's message box.
enum MessageBoxSet : int {
  kButtonsOk = 0,
  kButtonsOkCancel = 1,
  kButtonsYesNo = 2,
  kButtonsYesNoCancel = 3,
  kButtonsRetryCancel = 4,
  kButtonsAbortRetryIgnore = 5,
};

// Answer codes of the library's message box; kAnswerNone as a default names no button.
enum MessageBoxAnswer : int {
  kAnswerOk = 0,
  kAnswerCancel = 1,
  kAnswerYes = 2,
  kAnswerNo = 3,
  kAnswerAbort = 4,
  kAnswerRetry = 5,
  kAnswerIgnore = 6,
  kAnswerNone = 7,
};

// Shows a task-modal box without icon, captioned with the application name. The default
// button is the first, unless defaultAnswer is the code of the set's second or third button.
// A set outside 0 to 5 shows OK only. Answers the pressed button's code; a failed box 0.
int MessageBox(const char* text, int buttonSet, int defaultAnswer);

// The system's default beep.
void Beep();

// Reports exhausted memory: "Out of memory!" for null, else "Out of memory:\n<text>\n" (cut to
// fit 2048 bytes), with OK only.
void OutOfMemory(const char* text);

// Ends the process after an internal consistency failure: shows "Error <path>:<line>" (at most
// 99 characters), flushes all C streams and exits with code 1. Only the first entry reports;
// a later or nested one ends the process at once.
[[noreturn]] void FatalError(const char* sourcePath, int line);

// Formats at most 511 characters and writes them to the trace output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace VM::QB
