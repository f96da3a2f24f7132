// The system messages of the GUI thread: where the event loop waits for input, window messages
// and the timer driver. The headless source here keeps a queue and a clock of its own; a windowed
// source takes its messages from the display.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the display reports with an input message (platform/WindowMessages.h names the codes).
struct InputRecord {
  std::int32_t x = 0, y = 0;     // client pixels of the window
  std::uint32_t modifiers = 0;   // kModifier* bits held at the event
  std::int32_t button = 0;       // kMouse* bit of the button
  std::int32_t action = 0;       // 1 press, 2 release, 3 double click
  std::int32_t delta = 0;        // wheel: 120 per notch, positive away from the user
  std::int32_t virtualKey = 0;   // keys: the layout's virtual key (0 = none)
  std::int32_t scanCode = 0;     // the physical key's set-1 scan code, plus 128 on the keypad
  bool keypad = false;           // a key of the numeric keypad
  bool repeat = false;           // an automatic repeat of a key held down
  bool systemKey = false;        // Alt was held: the menu-key family of key messages
};

// One message of the GUI thread.
struct SystemMessage {
  enum Kind : int {
    kNone = 0,
    kTimer = 1,   // the timer driver's period ended: id is the driver, value the ms passed
    kWindow = 2,  // a message for a window: window, code, value and data
    kVolume = 3,  // the mount table changed
  };
  int kind = kNone;
  std::uint32_t id = 0;
  void* window = nullptr;
  int code = 0;
  std::int64_t value = 0;
  void* data = nullptr;
  InputRecord input;
  std::shared_ptr<const std::vector<std::string>> files;  // the names of a file drop
};

// Mouse-button bits of the input state.
constexpr std::uint32_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4;
// Modifier-key bits of the input state (the framework's key-code bits).
constexpr std::uint32_t kModifierShift = 0x10000000, kModifierControl = 0x20000000, kModifierAlt = 0x40000000;

// The posted messages of a source and its quit request: the messages first, then the quit.
class PostedMessages {
 public:
  // The next posted message (true); else, when a quit was asked for, takes it (quit true).
  bool take(SystemMessage& out, bool& quit);
  void post(const SystemMessage& message) { queue_.push_back(message); }
  void postQuit() { quitPosted_ = true; }

 private:
  std::deque<SystemMessage> queue_;
  bool quitPosted_ = false;
};

// A source of GUI-thread messages.
class EventSource {
 public:
  virtual ~EventSource();
  // Waits for the next message. False when it is the quit message (out untouched).
  virtual bool getMessage(SystemMessage& out) = 0;
  // Queues a message behind those waiting.
  virtual void post(const SystemMessage& message) = 0;
  // Asks for the quit message: it is delivered once the messages queued before it are taken.
  virtual void postQuit(int code) = 0;
  // The buttons and modifier keys held down now.
  virtual std::uint32_t mouseButtons() const = 0;
  virtual std::uint32_t modifierKeys() const = 0;
};

// A source without a display: messages posted to it, timer messages at the driver's deadlines on
// a clock of its own that jumps to each deadline (so a simulated second passes at once), and an
// input state set by hand. With nothing queued and no timer running nothing can ever arrive, and
// it answers the quit message.
class HeadlessEventSource : public EventSource {
 public:
  bool getMessage(SystemMessage& out) override;
  void post(const SystemMessage& message) override;
  void postQuit(int code) override;
  std::uint32_t mouseButtons() const override { return buttons_; }
  std::uint32_t modifierKeys() const override { return modifiers_; }

  void setMouseButtons(std::uint32_t buttons) { buttons_ = buttons; }
  void setModifierKeys(std::uint32_t modifiers) { modifiers_ = modifiers; }
  // Milliseconds on the source's clock.
  std::int64_t now() const { return now_; }
  int quitCode() const { return quitCode_; }

 private:
  PostedMessages posted_;
  int quitCode_ = 0;
  std::int64_t now_ = 0;
  std::uint32_t buttons_ = 0;
  std::uint32_t modifiers_ = 0;
};

// A source without a display on the steady clock: messages posted to it, and timer messages when
// the driver's deadlines have passed in real time (it sleeps until then), for a run that keeps
// time with a sound device. With nothing queued and no timer running it answers the quit message.
class ClockedEventSource : public EventSource {
 public:
  bool getMessage(SystemMessage& out) override;
  void post(const SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }
  std::uint32_t mouseButtons() const override { return 0; }
  std::uint32_t modifierKeys() const override { return 0; }

 private:
  PostedMessages posted_;
  std::int64_t last_ = -1;  // steady-clock ms of the last timer message, -1 before the first
};

// The source of the GUI thread (a headless one unless replaced).
EventSource& eventSource();
// Replaces the source of the GUI thread; null restores the headless one. Answers the previous.
EventSource* setEventSource(EventSource* source);

}  // namespace platform
