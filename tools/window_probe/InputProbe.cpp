// Drives a real window on the display with xdotool: a click at client (30, 40), Ctrl+S typed
// into it (the shortcut of an item of the application's menu bar), a popup menu tracked at the
// pointer, a file drop pushed into SDL's queue, and a modal dialog over the window ended by
// Escape typed into it. Exit code 0 when the windows and the application received the framework
// events they should.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/TimerService.h"
#include "wka/Application.h"
#include "wka/Dialog.h"
#include "wka/DragDrop.h"
#include "wka/Init.h"
#include "wka/Menu.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

extern char** environ;

namespace {

using namespace VM::WKA;

constexpr int kSaveCommand = 5001;

struct Probe : AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

struct ProbeApp : Application {
  bool onEvent(int id, void* data) override {
    if (id == kEventCommand) commands.push_back(static_cast<CommandEvent*>(data)->id);
    return Application::onEvent(id, data);
  }
  std::vector<int> commands;
};

struct ProbeWindow : MainWindow {
  bool onEvent(int id, void* data) override {
    if (id == kEventMouseButton) {
      const auto* e = static_cast<const MouseButtonEvent*>(data);
      char text[64];
      std::snprintf(text, sizeof text, "button %d action %d at %d %d", e->button, e->action, e->x, e->y);
      log.emplace_back(text);
    } else if (id == kEventDragOver || id == kEventDrop || id == kEventDragEnd) {
      char text[64];
      if (id == kEventDragOver) {
        auto* state = static_cast<DragState*>(data);
        state->target = this;
        std::snprintf(text, sizeof text, "over %d %d files %zu", state->x, state->y,
                      static_cast<DragDropFileNameData*>(state->data)->size());
      } else if (id == kEventDrop) {
        const auto* drop = static_cast<const DropRecord*>(data);
        std::snprintf(text, sizeof text, "drop %d %d", drop->x, drop->y);
      } else {
        std::snprintf(text, sizeof text, "end");
      }
      log.emplace_back(text);
      return true;
    }
    return MainWindow::onEvent(id, data);
  }
  std::vector<std::string> log;
};

// Runs a program to its end; true when it exited with 0.
bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PushDrop(Uint32 type, Uint32 window, const char* file) {
  SDL_Event e{};
  e.type = type;
  e.drop.windowID = window;
  e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
  SDL_PushEvent(&e);
}

// Notes where a popup menu was shown and chooses nothing.
struct NotingPresenter : MenuPresenter {
  std::int32_t trackPopupMenu(const HMenu&, std::uint32_t, TPoint at) override {
    shownAt = at;
    return 0;
  }
  TPoint shownAt{-1, -1};
};

// A dialog that notes its events.
struct ProbeDialog : Dialog {
  bool onEvent(int id, void* data) override {
    events.push_back(id);
    return Dialog::onEvent(id, data);
  }
  std::vector<int> events;
};

// Types Escape into the dialog once it has shown for a few ticks.
struct DialogScript : platform::EventTarget {
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    if (++ticks == 5) {
      typed = Run({xdotool, "search", "--onlyvisible", "--name", "^Probe dialog$", "windowfocus", "--sync", "key", "Escape"});
      if (!typed) std::fprintf(stderr, "xdotool failed on the dialog\n");
    } else if (ticks == 100) {
      dialog->end();  // Escape never came: the probe fails, but ends
    }
    return true;
  }
  int ticks = 0;
  bool typed = false;
  std::string xdotool;
  Dialog* dialog = nullptr;
};

// Acts at fixed ticks of the event loop, then ends it.
struct Script : platform::EventTarget {
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    ++ticks;
    if (ticks == 10) {
      Rect client;
      window->getRect(client, true);
      ok = Run({xdotool, "mousemove", std::to_string(client.mLeft + 30), std::to_string(client.mTop + 40),
                "click", "1"}) &&
           Run({xdotool, "search", "--onlyvisible", "--name", "^Input probe$", "windowfocus", "--sync", "key", "ctrl+s"});
      if (!ok) std::fprintf(stderr, "xdotool failed\n");
    } else if (ticks == 20) {
      // A popup menu without a point shows at the pointer, which the click left at (30, 40).
      NotingPresenter presenter;
      MenuPresenter* previous = SetMenuPresenter(&presenter);
      HPopupMenu popup;
      popup.create();
      popup.insertItem(-1, "Item", 1, 0, 0);
      const bool cancelled = popup.track(this, window, true, nullptr) == -1;
      SetMenuPresenter(previous);
      Point expected(30, 40);
      window->clientToScreen(expected);
      popupAtPointer = cancelled && presenter.shownAt == expected;
      if (!popupAtPointer) {
        std::fprintf(stderr, "popup at %d %d, pointer at %d %d\n", presenter.shownAt.mX, presenter.shownAt.mY,
                     expected.mX, expected.mY);
      }
    } else if (ticks == 30) {
      SDL_Window* sdlWindow = SDL_GetMouseFocus();
      const Uint32 id = sdlWindow != nullptr ? SDL_GetWindowID(sdlWindow) : 0;
      PushDrop(SDL_DROPBEGIN, id, nullptr);
      PushDrop(SDL_DROPFILE, id, "/tmp");
      PushDrop(SDL_DROPFILE, id, "/tmp/input-probe-missing.wav");
      PushDrop(SDL_DROPCOMPLETE, id, nullptr);
    } else if (ticks == 40) {
      // A modal dialog over the window runs its own loop until Escape ends it.
      ProbeDialog dialog;
      DialogScript typist;
      typist.xdotool = xdotool;
      typist.dialog = &dialog;
      platform::TimerEntry* timer = nullptr;
      typist.startTimer(&timer, 40, 0);
      WindowParams params;
      params.flags |= WindowParams::kParent;
      params.parent = window;
      params.setTitle("Probe dialog");
      const bool ran = dialog.open(params, kDialogModal);
      typist.stopTimer(timer);
      dialogEnded = ran && typist.typed &&
                    dialog.events == std::vector<int>{kEventCreated, kEventCancelRequest, kEventDestroyed};
      std::printf("dialog:");
      for (int e : dialog.events) std::printf(" %d", e);
      std::printf("\n");
    } else if (ticks == 50) {
      app->requestQuit();
    }
    return true;
  }
  int ticks = 0;
  bool ok = false;
  bool popupAtPointer = false;
  bool dialogEnded = false;
  std::string xdotool;
  WindowBase* window = nullptr;
  Application* app = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wka_input_probe XDOTOOL\n");
    return 2;
  }
  Probe module;
  if (!platform::SelectWindowBackend()) {
    std::fprintf(stderr, "SDL2 cannot open the display\n");
    return 1;
  }
  if (!Init_WKA(kLibraryVersion, kLibraryBuild)) return 1;
  DragType files;
  registerDragType(files, kDragTypeFiles);
  auto* app = new ProbeApp;
  module.installApplication(app);
  // The bar goes on the main window created next; its shortcut becomes the accelerator.
  HMenuBar bar;
  bar.create();
  HMenu file;
  file.create();
  file.insertItem(-1, "Save", kSaveCommand, 0, 0x20000053);  // Ctrl+S
  bar.insertSubMenu(-1, "File", file);
  app->setMenuBar(bar);
  int status = 1;
  {
    ProbeWindow window;
    WindowParams params;
    params.flags |= WindowParams::kSize | WindowParams::kPosition | WindowParams::kClientSize |
                    WindowParams::kClientPosition;
    params.left = 40;
    params.top = 30;
    params.right = 360;
    params.bottom = 230;
    params.setTitle("Input probe");
    if (window.create(params)) {
      window.acceptDrop(static_cast<int>(kDragTypeFiles));
      window.show(true);
      Script script;
      script.xdotool = argv[1];
      script.window = &window;
      script.app = app;
      platform::TimerEntry* timer = nullptr;
      script.startTimer(&timer, 40, 0);
      messageLoop(app);
      script.stopTimer(timer);
      const std::vector<std::string> want = {"button 1 action 1 at 30 40", "button 1 action 2 at 30 40",
                                             "over 30 40 files 2", "drop 30 40", "end"};
      for (const std::string& line : window.log) std::printf("%s\n", line.c_str());
      std::printf("commands:");
      for (int c : app->commands) std::printf(" %d", c);
      std::printf("\n");
      const bool commandsRight = app->commands == std::vector<int>{kSaveCommand};
      status = script.ok && script.popupAtPointer && script.dialogEnded && window.log == want && commandsRight ? 0 : 1;
    }
  }
  module.destroyApplication();
  clearDragTypes();
  Exit_WKA();
  platform::ReleaseWindowBackend();
  return status;
}
