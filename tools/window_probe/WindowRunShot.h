// What the headless pictures of the window run share: the program's module started as the
// program starts it (without its own run), and the dispatch of the messages posted so far.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program/ProgramAudio.h"
#include "app/shell/MainModule.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "app/shell/ToolboxForm.h"
#include "pxg/FormManager.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "platform/WindowMessages.h"
#include "pxg/App.h"
#include "pxg/MenuBar.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Menu.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace window_probe {

// Dispatches the messages posted so far (the first paint among them): a marker is posted behind
// them and the loop's messages are dispatched until it comes back.
inline void DispatchPosted() {
  platform::SystemMessage marker;
  marker.kind = platform::SystemMessage::kNone;
  marker.code = -1;
  platform::eventSource().post(marker);
  platform::SystemMessage taken;
  for (int i = 0; i < 10000 && platform::eventSource().getMessage(taken); ++i) {
    if (taken.kind == marker.kind && taken.code == marker.code) return;
    VM::WKA::DispatchSystemMessage(taken);
  }
}

// A message posted to the window, as the display's input posts it.
inline void PostTo(VM::WKA::WindowBase& window, platform::SystemMessage m) {
  m.kind = platform::SystemMessage::kWindow;
  m.id = window.getWindowHandle();
  platform::eventSource().post(m);
}

// A key pressed and released in the window (virtual key, scan code, modifier bits), posted as
// the display's input posts it; the caller dispatches.
inline void PressKey(VM::WKA::WindowBase& window, int virtualKey, int scanCode, std::uint32_t modifiers) {
  platform::SystemMessage m;
  m.input.virtualKey = virtualKey;
  m.input.scanCode = scanCode;
  m.input.modifiers = modifiers;
  for (int code : {VM::WKA::kMsgKeyDown, VM::WKA::kMsgKeyUp}) {
    m.code = code;
    PostTo(window, m);
  }
}

// The pointer moved to a point of the window's surface, posted.
inline void PostMove(VM::WKA::WindowBase& window, TPoint at) {
  platform::SystemMessage m;
  m.code = VM::WKA::kMsgMouseMove;
  m.input.x = at.mX;
  m.input.y = at.mY;
  PostTo(window, m);
}

// A press and release of the left button at a point of the window's surface, posted.
inline void PostPressAndRelease(VM::WKA::WindowBase& window, TPoint at) {
  platform::SystemMessage m;
  m.code = VM::WKA::kMsgMouseButton;
  m.input.x = at.mX;
  m.input.y = at.mY;
  m.input.button = 1;
  for (int action : {1, 2}) {
    m.input.action = action;
    PostTo(window, m);
  }
}

// The pointer moved to a point of the window's surface and `button` pressed there, as messages
// of the display's input.
inline std::vector<platform::SystemMessage> PressAt(TPoint at, int button) {
  return {tools::MoveMessage(at.mX, at.mY), tools::ButtonMessage(at.mX, at.mY, button, VM::WKA::kMousePress)};
}
// `button` released at a point of the window's surface, as a message of the display's input.
inline std::vector<platform::SystemMessage> ReleaseAt(TPoint at, int button) {
  return {tools::ButtonMessage(at.mX, at.mY, button, VM::WKA::kMouseRelease)};
}

// A left click at a point of the window's surface, posted for the running loop to dispatch.
inline void PostClick(VM::WKA::WindowBase& window, TPoint at) {
  PostMove(window, at);
  PostPressAndRelease(window, at);
}

// The pointer moved to a point of the window's surface, then dispatched.
inline void MoveTo(VM::WKA::WindowBase& window, TPoint at) {
  PostMove(window, at);
  DispatchPosted();
}

// A left click (press and release) at a point of the window's surface, then dispatched.
inline void ClickAt(VM::WKA::WindowBase& window, TPoint at) {
  MoveTo(window, at);
  PostPressAndRelease(window, at);
  DispatchPosted();
}

// One tick of the window's timer: the toolbox refreshes and the window repaints. With audio
// stopped, as many more as the MIDI lamp, lit by the notes played before, stays lit: it has gone
// out on the display by the time its picture is compared.
template <class Window>
void TickWindowTimer(Window& window, bool audioStopped) {
  if (window.formManager() == nullptr) return;
  const int ticks = audioStopped ? app::MidiLampCountdown::kRefreshes + 1 : 1;
  for (int tick = 0; tick < ticks; ++tick) window.formManager()->onTimer(nullptr);
}

// Starts the program's module with its application on the headless backend (with `display`,
// on the display's backend as the program starts it); the application's
// own run on these arguments is the usage text, which is not wanted here. Null (with a message
// naming the tool) when the program does not start.
inline VM::PXG::App* StartProgramModule(const char* tool, bool display = false) {
  setenv("QUORBEL_HEADLESS", display ? "0" : "1", 1);
  static const char* moduleArgs[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, moduleArgs);
  VM::WKA::SetInstance(platform::instanceModule());
  std::ostringstream usage;
  std::streambuf* out = std::cout.rdbuf(usage.rdbuf());
  const bool initialised = app::TheMainModule().init();
  std::cout.rdbuf(out);
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  if (!initialised || application == nullptr) {
    std::cerr << tool << ": the program does not start\n";
    return nullptr;
  }
  application->quitRequested = false;
  return application;
}

// A picture tool's window run: the command line "TOOL ARGUMENT... [SWITCH...]" with `fixed`
// arguments before the program's switches, the program's module started as StartProgramModule
// starts it and its window run on the switches, with the ensemble file named by argument
// `fileArgument` (none when 0) after them, as the program takes a file named last. `status` is
// what the tool returns when it goes no further: 2 (after the usage) when fewer arguments are
// given, 1 when the program or its window does not start. The end of the run closes the window
// and stops the program.
class ToolRun {
 public:
  ToolRun(int argc, char** argv, int fixed, const char* tool, const char* usage, int fileArgument = 0) {
    if (argc <= fixed) {
      std::cerr << "usage: " << tool << " " << usage << "\n";
      status = 2;
      return;
    }
    application = StartProgramModule(tool);
    if (application == nullptr) return;
    started_ = true;
    std::vector<std::string> switches(argv + fixed + 1, argv + argc);
    if (fileArgument > 0) switches.push_back(argv[fileArgument]);
    window = app::StartWindowRun(switches, application->resourceProvider(), std::cerr);
  }
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;
  ~ToolRun() {
    window.reset();
    if (!started_) return;
    app::StopRootAudio();
    app::TheMainModule().exit(true);
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  int status = 1;

 private:
  bool started_ = false;
};

// The height of the band above the window's client area on its surface.
inline int32_t SurfaceBand(app::QuorbelMainWindow& window) {
  VM::WKA::Size client;
  window.getSize(client, true);
  VM::WKA::Picture surface;
  return tools::CopySurface(window.getWindowHandle(), surface) ? surface.height() - client.height : 0;
}

// A point of the main window's tool pane (its form's coordinates) on the window's surface, below
// the band of `band` pixels.
inline TPoint ToolPaneOnSurface(app::OneWindowFormManager& manager, TPoint at, int32_t band) {
  manager.pointToContainer(&manager.toolPane(), at);
  return TPoint(at.mX, at.mY + band);
}

// The main window's areas (its view area and tool pane) of the program's window run.
inline app::OneWindowFormManager* MainWindowAreas() {
  return dynamic_cast<app::OneWindowFormManager*>(app::GetProgramRoot().GetMainWindowAreas());
}

// Shift+F<n> pressed in the window (Shift+F5 shows the browser in the main window's tool pane,
// Shift+F6 the snapshot pane) once the messages posted so far are dispatched, then dispatched.
inline void ShowToolPane(VM::WKA::WindowBase& window, int n) {
  DispatchPosted();
  PressKey(window, 0x6F + n, 58 + n, platform::kModifierShift);
  DispatchPosted();
}

// The program's browser after Shift+F5 (see ShowToolPane); null without the tool windows.
inline app::BrowserForm* ShowBrowser(VM::WKA::WindowBase& window) {
  ShowToolPane(window, 5);
  auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
  return shell != nullptr ? shell->browser.get() : nullptr;
}

// Where a command's item of the menu bar lies: its title's centre in the bar (window coordinates,
// the bar's band at the top) and the item's centre below its menu's top-left corner (rows of one
// height, the first 2 pixels below the menu's top). False when no menu of the bar holds it.
struct MenuItemPlace {
  int32_t titleX = 0, titleY = 0, itemY = 0;
};
inline bool FindMenuItem(VM::PXG::App& application, int32_t id, MenuItemPlace& place) {
  const VM::WKA::HMenu bar = application.getMenuBar();
  VM::WKA::HMenu menu;
  int position = -1;
  if (!bar.findItemDeep(id, menu, position)) return false;
  VM::PXG::MenuBar drawn(bar, &application.resourceProvider());
  for (int t = 0; t < bar.getItemCount() && t < drawn.titleCount(); ++t) {
    if (bar.getSubMenu(t).getHandle() != menu.getHandle()) continue;
    const TRect& title = drawn.titleRect(t);
    const int32_t row = drawn.bandHeight() - 4;
    place.titleX = (title.mLeft + title.mRight) / 2;
    place.titleY = drawn.bandHeight() / 2;
    place.itemY = 2 + position * row + row / 2;
    return true;
  }
  return false;
}
// Where a command's item of a submenu of a bar's menu lies: the bar title's centre, the centre of
// the submenu's own item below its menu's top-left corner, and the command's item's centre below
// the submenu's top-left corner, printed as "sub COMMAND TITLE_X PARENT_Y ITEM_Y". False when no
// submenu of the bar's menus holds it.
inline bool PrintSubmenuItem(VM::PXG::App& application, int32_t id) {
  const VM::WKA::HMenu bar = application.getMenuBar();
  VM::PXG::MenuBar drawn(bar, &application.resourceProvider());
  const int32_t row = drawn.bandHeight() - 4;
  for (int t = 0; t < bar.getItemCount() && t < drawn.titleCount(); ++t) {
    const VM::WKA::HMenu menu = bar.getSubMenu(t);
    for (int i = 0; i < menu.getItemCount(); ++i) {
      const VM::WKA::HMenu sub = menu.getSubMenu(i);
      if (!sub.exists()) continue;
      for (int p = 0; p < sub.getItemCount(); ++p) {
        if (sub.getItemId(p) != id) continue;
        const TRect& title = drawn.titleRect(t);
        std::cout << "sub " << id << " " << (title.mLeft + title.mRight) / 2 << " " << 2 + i * row + row / 2 << " "
                  << 2 + p * row + row / 2 << "\n";
        return true;
      }
    }
  }
  return false;
}
// The same as the line "COMMAND TITLE_X ITEM_Y" on standard output.
inline bool PrintMenuItem(VM::PXG::App& application, int32_t id) {
  MenuItemPlace place;
  if (!FindMenuItem(application, id, place)) return false;
  std::cout << id << " " << place.titleX << " " << place.itemY << "\n";
  return true;
}

}  // namespace window_probe
