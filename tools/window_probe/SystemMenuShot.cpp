// system_menu_shot: headless pictures of the main menu's System menu as the window run opens it
// from the same switches and settings folder, as TGA files, for the display test that compares
// them with screenshots of the running program. The menu is opened by a click on its title and
// the pointer moved onto its first item (the audio switch); that picture is STOP.tga; the item is
// then chosen, the menu opened again the same way and pictured as RUN.tga, then closed with
// Escape.
//
//   system_menu_shot STOP.tga RUN.tga [SWITCH...]
//
// Standard output: "1200 X Y" and "30002 X Y" (the audio item and File > Exit: the title's centre
// in the bar, the item's centre below the open menu's top-left corner), then after each picture
// "text 1200 TEXT" (the item's text) and "audio on" or "audio off".
//
// Exit status 0; 1 when the window run does not start, a menu does not open or a picture cannot
// be written; 2 for bad arguments.
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "pxg/App.h"
#include "pxg/MenuPresenter.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"

namespace {

constexpr int32_t kAudioItem = 1200, kExitItem = 30002;
// The pointer's column inside the open menu (the display test moves to the same point).
constexpr int kItemX = 20;

// The steps after the first paint, each followed by one timer tick; a step that finds no open
// menu ends the run as failed.
class MenuSteps : public tools::ScriptedSource {
 public:
  explicit MenuSteps(std::vector<std::function<bool(MenuSteps&)>> steps)
      : tools::ScriptedSource(steps.size(), true), steps_(std::move(steps)) {}
  using tools::ScriptedSource::postTo;
  using tools::ScriptedSource::setFailed;

 private:
  bool runStep(std::size_t index) override { return steps_[index](*this); }
  std::vector<std::function<bool(MenuSteps&)>> steps_;
};

// The window of the outermost open menu (0: none open).
uint32_t OpenMenuWindow() {
  const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
  return menus != nullptr && menus->levelCount() > 0 ? menus->levelWindow(0) : 0;
}

void Click(std::vector<platform::SystemMessage>& messages, int x, int y) {
  messages.push_back(tools::MoveMessage(x, y));
  messages.push_back(tools::ButtonMessage(x, y, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress));
  messages.push_back(tools::ButtonMessage(x, y, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease));
}

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 2, "system_menu_shot", "STOP.tga RUN.tga [SWITCH...]");
  if (run.application == nullptr) return run.status;
  VM::PXG::App* application = run.application;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    window_probe::MenuItemPlace audio, exit;
    if (window != nullptr && window_probe::FindMenuItem(*application, kAudioItem, audio) &&
        window_probe::FindMenuItem(*application, kExitItem, exit)) {
      window_probe::PrintMenuItem(*application, kAudioItem);
      window_probe::PrintMenuItem(*application, kExitItem);
      window_probe::DispatchPosted();
      const uint32_t main = window->getWindowHandle();
      TQuorbel& root = app::GetProgramRoot();
      auto openMenu = [&](MenuSteps& steps) {
        std::vector<platform::SystemMessage> messages;
        Click(messages, audio.titleX, audio.titleY);
        steps.postTo(main, messages);
        return true;
      };
      auto pointAtItem = [&](MenuSteps& steps) {
        const uint32_t menu = OpenMenuWindow();
        if (menu == 0) {
          std::cerr << "system_menu_shot: the System menu does not open\n";
          return false;
        }
        steps.postTo(menu, {tools::MoveMessage(kItemX, audio.itemY)});
        return true;
      };
      // The open menu's picture and what the item says then.
      auto keep = [&](MenuSteps& steps, const char* path) {
        VM::WKA::Picture picture;
        const uint32_t menu = OpenMenuWindow();
        const bool copied = menu != 0 && tools::CopySurface(menu, picture);
        if (!tools::WritePictureFile("system_menu_shot", copied ? &picture : nullptr, path)) steps.setFailed();
        std::string text;
        application->getMenuBar().getItemTextDeep(kAudioItem, text);
        std::cout << "text " << kAudioItem << " " << text << "\naudio " << (root.IsAudioRunning() ? "on" : "off")
                  << "\n";
        return menu != 0;
      };
      MenuSteps steps({openMenu, pointAtItem,
                       [&](MenuSteps& s) {
                         if (!keep(s, argv[1])) return false;
                         std::vector<platform::SystemMessage> messages;
                         Click(messages, kItemX, audio.itemY);
                         s.postTo(OpenMenuWindow(), messages);
                         return true;
                       },
                       openMenu, pointAtItem,
                       [&](MenuSteps& s) {
                         if (!keep(s, argv[2])) return false;
                         std::vector<platform::SystemMessage> messages;
                         tools::AddKey(messages, 27, 1, 27);  // Escape
                         s.postTo(OpenMenuWindow(), messages);
                         return true;
                       }});
      platform::EventSource* previous = platform::setEventSource(&steps);
      platform::SystemMessage message;
      while (steps.getMessage(message)) VM::WKA::DispatchSystemMessage(message);
      platform::setEventSource(previous);
      if (!steps.failed()) status = 0;
    } else if (window != nullptr) {
      std::cerr << "system_menu_shot: the menu bar has no audio or Exit item\n";
    }
  }
  return status;
}
