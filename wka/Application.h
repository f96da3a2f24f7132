// The application object: top of the event chain, owner of the quit flag, the accelerators and
// the platform part that drives the timers and keeps the modeless dialogs.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "wka/Menu.h"

namespace VM::WKA {

using EventTarget = platform::EventTarget;
using TimerEntry = platform::TimerEntry;
using TimerEvent = platform::TimerEvent;

class AppModule;
class Application;

// Framework event ids of the application.
constexpr int kEventCommand = 1200;        // menu command: data points to {int32 command id}
constexpr int kEventMayQuit = 10002;       // may the application quit: data points to a bool
constexpr int kCommandQuit = 30002;        // the quit command

class WindowBase;

// A modeless dialog as the event loop sees it: it may take a message before it is dispatched.
class ModelessDialog {
 public:
  virtual ~ModelessDialog();
  virtual bool isDialogMessage(const platform::SystemMessage& message) = 0;
};

// The platform part of the application.
class ApplicationImpl {
 public:
  explicit ApplicationImpl(Application* owner) : owner(owner) {}

  // The timer driver's message: ticks the timers when id is the running driver's (true);
  // any other id is ignored (false).
  bool onSystemTimer(std::uint32_t id, int elapsed);
  // Listed at the front unless already listed; removed when listed.
  void addModelessDialog(ModelessDialog* dialog);
  void removeModelessDialog(ModelessDialog* dialog);

  Application* owner;
  std::list<ModelessDialog*> dialogs;  // newest first
};

// The program's application derives from this; one is installed by the program's module.
class Application : public EventTarget {
 public:
  Application();
  // Frees the platform part, the timers still registered and the accelerators.
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // dispatchEvent with a copy of the main window; exhausted memory shows "Cannot process GUI
  // event!" and answers false.
  bool sendEvent(int id, void* data) override;
  // The quit command (event 1200 with command 30002): asks onEvent(10002) whether the
  // application may quit; when it may, the main window is destroyed and a quit requested.
  // Answers true for the quit command whatever the answer, false for any other event.
  bool onEvent(int id, void* data) override;
  virtual bool init() { return true; }
  // Clears the accelerators and stops the timer driver.
  virtual void exit(bool initResult);
  virtual bool dispatchEvent(int id, void* data, WindowBase** window) { return onEvent(id, data); }

  // The entry module's installed application, or null.
  static Application* getInstance();
  int getDefaultTimerInterval() const { return timerPeriod; }

  // Stores the pointer (not the text); null gives "".
  void setTitle(const char* text) { title = text != nullptr ? text : ""; }
  const char* getTitle() const { return title; }
  void setMainWindow(WindowBase* window) { mainWindow = window; }
  WindowBase* getMainWindow() const { return mainWindow; }
  void requestQuit() { quitRequested = true; }
  bool isQuitRequested() const { return quitRequested; }
  // Keeps the bar (main windows put it on themselves) and makes the accelerators anew from the
  // shortcuts of its items at every depth.
  void setMenuBar(const HMenu& menu);
  HMenu getMenuBar() const { return HMenu(menuBar); }
  // Inserts or replaces the command of a key code.
  void setAccelerator(int keyCode, int commandId) { accelerators[static_cast<std::uint32_t>(keyCode)] = commandId; }

  ApplicationImpl* impl;                          // owned
  AppModule* module = nullptr;                    // installer; null while not installed
  const char* title = "";
  int timerPeriod = platform::kTimerPeriodMs;
  WindowBase* mainWindow = nullptr;
  bool quitRequested = false;
  bool keyboardGrabbed = false;                   // a form control holds the keyboard focus
  MenuHandle menuBar = 0;
  std::map<std::uint32_t, std::int32_t> accelerators;  // key code to command id
};

// Hands one message to its receiver: the timer driver's to the timers, window messages to their
// windows (the step after the modeless dialogs in every loop).
void DispatchSystemMessage(const platform::SystemMessage& message);
// Pumps the GUI thread's messages until the quit message: modeless dialogs are asked first, then
// the message is dispatched; after every message an accepted quit posts the quit message.
void messageLoop(Application* application);
// The mouse buttons held down (1 left, 2 right, 4 middle).
std::uint32_t GetMouseButtons();
// The modifier keys held down (0x10000000 Shift, 0x20000000 Control, 0x40000000 Alt).
std::uint32_t GetModifierKeys();

}  // namespace VM::WKA
