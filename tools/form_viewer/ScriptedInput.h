// The scripted input of the form tools' headless runs: the lines of an --input file read one by
// one, the window messages they stand for, and an event source that posts one step after the
// other to a window, each followed by one timer tick so the window paints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventSource.h"
#include "platform/Picture.h"

namespace tools {

// A whole number from LOW to HIGH; false for anything else.
bool ParseInt(const std::string& text, long long low, long long high, long long& out);

// A line's first word and the words after it.
void SplitInputLine(const std::string& line, std::string& word, std::vector<std::string>& args);

// Reads the input file PATH; each line that is not blank or a # comment (a closing \r dropped)
// goes to PARSE. False, with "PROGRAM: ..." on standard error, when the file cannot be read or
// PARSE refuses a line.
bool ReadInputLines(const char* program, const std::string& path, const std::function<bool(const std::string&)>& parse);
// The steps of the input file PATH, one a line, each made by PARSE.
template <class Step>
bool ReadSteps(const char* program, bool (*parse)(const std::string&, Step&), const std::string& path,
               std::vector<Step>& steps) {
  return ReadInputLines(program, path, [&](const std::string& line) {
    Step step;
    if (!parse(line, step)) return false;
    steps.push_back(std::move(step));
    return true;
  });
}

// A window message with CODE; its window is filled in when it is posted.
platform::SystemMessage InputMessage(int code);
platform::SystemMessage MoveMessage(int x, int y);
platform::SystemMessage ButtonMessage(int x, int y, int button, int action);
// The scan code of the letter key A to Z.
int LetterScanCode(char upper);
// A key pressed, its character typed (unless CHARACTER is 0) and the key released.
void AddKey(std::vector<platform::SystemMessage>& messages, int virtualKey, int scanCode, int character);

// A copy of WINDOW's surface; false when the window has none.
bool CopySurface(std::uint32_t window, VM::WKA::Picture& copy);
// PICTURE as a TGA file at PATH; false, with "PROGRAM: cannot write PATH" on standard error, when
// there is no picture or it cannot be written.
bool WritePictureFile(const char* program, const VM::WKA::Picture* picture, const std::string& path);

// The headless run: the posted messages first; whenever none is left onIdle runs, then the timer
// ticks once after each step, the next step runs, and after the last one the run ends (onEnd).
class ScriptedSource : public platform::HeadlessEventSource {
 public:
  // With TICKFIRST the timer ticks once (the first paint) before the first step.
  ScriptedSource(std::size_t steps, bool tickFirst) : steps_(steps), tickDue_(tickFirst) {}

  bool getMessage(platform::SystemMessage& out) override;
  void post(const platform::SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }

  bool failed() const { return failed_; }

 protected:
  virtual void onIdle() {}
  // Runs step INDEX (posting its messages with postTo); false ends the run as failed.
  virtual bool runStep(std::size_t index) = 0;
  virtual void onEnd() {}

  // Posts MESSAGES to WINDOW, the mouse buttons held following the button messages.
  void postTo(std::uint32_t window, const std::vector<platform::SystemMessage>& messages);
  void setFailed() { failed_ = true; }

 private:
  platform::PostedMessages posted_;
  std::size_t steps_;
  std::size_t next_ = 0;
  bool tickDue_;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace tools
