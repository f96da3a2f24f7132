/*
 * Turns the text lines of an input script into window messages and plays them to a window through
 * an event source. ReadInputLines hands each line to a caller's parser, which can build a step
 * from SplitInputLine, ParseInt and the message makers. The messages carry no window until postTo
 * stamps one on them and queues them. getMessage then hands them out and moves to the next step
 * only when the queue is empty, so a step's effects settle before the next begins.
 */
#include "tools/form_viewer/ScriptedInput.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/PictureStream.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace tools {

bool ParseInt(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll stops at the first character it cannot use, so "12x" leaves end at the x and is
  // refused. A number too large for long long comes back as its limit and fails any narrower
  // range. Leading blanks and a sign are accepted.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

void SplitInputLine(const std::string& line, std::string& word, std::vector<std::string>& args) {
  std::istringstream in(line);
  word.clear();
  args.clear();
  in >> word;
  for (std::string a; in >> a;) args.push_back(a);
}

bool ReadInputLines(const char* program, const std::string& path, const std::function<bool(const std::string&)>& parse) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << program << ": cannot read " << path << "\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipped lines still advance the number, so the message below names the line as an editor
    // shows it. A # starts a comment in the first column only.
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    if (!parse(line)) {
      std::cerr << program << ": " << path << ":" << number << ": not an input line: " << line << "\n";
      return false;
    }
  }
  return true;
}

platform::SystemMessage InputMessage(int code) {
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.code = code;
  return m;
}

platform::SystemMessage MoveMessage(int x, int y) {
  platform::SystemMessage m = InputMessage(VM::WKA::kMsgMouseMove);
  m.input.x = x;
  m.input.y = y;
  return m;
}

platform::SystemMessage ButtonMessage(int x, int y, int button, int action) {
  platform::SystemMessage m = InputMessage(VM::WKA::kMsgMouseButton);
  m.input.x = x;
  m.input.y = y;
  m.input.button = button;
  m.input.action = action;
  return m;
}

// The table is indexed by the letter's place in the alphabet: 'C' is index 2 and gives 46. Other
// characters give 0.
int LetterScanCode(char upper) {
  static constexpr int kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  return upper >= 'A' && upper <= 'Z' ? kLetterScans[upper - 'A'] : 0;
}

void AddKey(std::vector<platform::SystemMessage>& messages, int virtualKey, int scanCode, int character) {
  platform::SystemMessage down = InputMessage(VM::WKA::kMsgKeyDown);
  down.input.virtualKey = virtualKey;
  down.input.scanCode = scanCode;
  messages.push_back(down);
  if (character != 0) {
    platform::SystemMessage typed = InputMessage(VM::WKA::kMsgChar);
    typed.value = character;
    messages.push_back(typed);
  }
  // Copied from the key-down message so that both carry the same key and scan code.
  platform::SystemMessage up = down;
  up.code = VM::WKA::kMsgKeyUp;
  messages.push_back(up);
}

bool CopySurface(std::uint32_t window, VM::WKA::Picture& copy) {
  const VM::WKA::Picture* surface = window != 0 ? platform::windowBackend().surface(window) : nullptr;
  // Returns before touching the copy, so a caller keeps its last picture once the surface is gone.
  if (surface == nullptr) return false;
  copy.setSize(surface->width(), surface->height(), true);
  const std::size_t n = static_cast<std::size_t>(surface->width()) * static_cast<std::size_t>(surface->height());
  if (n > 0) std::memcpy(copy.pixels(), surface->pixels(), n * sizeof(std::uint32_t));
  return true;
}

bool WritePictureFile(const char* program, const VM::WKA::Picture* picture, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  VM::WKA::BytePictureStream stream(&bytes);
  std::ofstream file(path, std::ios::binary);
  // The order matters: writeTGA fills the byte buffer that the file write then sends out.
  if (picture == nullptr || picture->writeTGA(stream) == 0 || !file ||
      !file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    std::cerr << program << ": cannot write " << path << "\n";
    return false;
  }
  return true;
}

// With two steps and no first tick, the order is idle, step 0 and its messages, idle, tick, idle,
// step 1 and its messages, idle, tick, idle, onEnd. Messages posted while a tick is handled go out
// before the next step.
bool ScriptedSource::getMessage(platform::SystemMessage& out) {
  for (;;) {
    bool quit = false;
    if (posted_.take(out, quit)) return true;
    // Once finished, later calls return false here, so onEnd runs at most once. A quit ends the
    // wait without onEnd.
    if (quit || finished_) return false;
    onIdle();
    // While driverId() is 0 the tick is dropped, and the run goes on to the next step.
    if (tickDue_ && platform::guiTimers().driverId() != 0) {
      tickDue_ = false;
      out = platform::SystemMessage();
      out.kind = platform::SystemMessage::kTimer;
      out.id = platform::guiTimers().driverId();
      out.value = platform::kTimerPeriodMs;
      return true;
    }
    tickDue_ = false;
    if (next_ >= steps_) {
      finished_ = true;
      onEnd();
      return false;
    }
    if (!runStep(next_++)) {
      failed_ = true;
      finished_ = true;
      return false;
    }
    tickDue_ = true;
  }
}

void ScriptedSource::postTo(std::uint32_t window, const std::vector<platform::SystemMessage>& messages) {
  // Each message is taken by value, so stamping the window leaves the caller's step unchanged.
  for (platform::SystemMessage m : messages) {
    m.id = window;
    if (m.code == VM::WKA::kMsgMouseButton) {
      // The button value serves as a bit mask: a release clears its bits, any other action sets
      // them, and other held buttons stay as they were.
      const std::uint32_t bit = static_cast<std::uint32_t>(m.input.button);
      setMouseButtons(m.input.action == VM::WKA::kMouseRelease ? mouseButtons() & ~bit : mouseButtons() | bit);
      setModifierKeys(m.input.modifiers);
    }
    posted_.post(m);
  }
}

}  // namespace tools
