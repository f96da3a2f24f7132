// browser_shot: the headless picture of the program's main window with the browser in its tool
// pane as the window run shows it from the same settings folder: Shift+F5, favourite 1 chosen
// from the favourites menu (a click on the menu, then on its second item) and a click on the
// favourite's sub-folder "kinds"; as a TGA file, for the display test that compares the
// browser's rectangle with a screenshot of the running program. Standard output says "band N"
// (the menu bar's height), "menu X Y", "item X Y" and "kinds X Y" (the points clicked, in the
// window's surface), "browser L T R B" (the browser's rectangle in the surface), "up X Y" (the
// Up button) and "list L T R B" (the list's rectangle). With --up, Up is then clicked twice and
// the picture after it written to UP.tga.
//
//   browser_shot PICTURE.tga [--up UP.tga] [SWITCH...]
//   browser_shot --favorite FOLDER LABEL    stores favourite 1 in the settings folder and ends
//
// Exit status 0; 1 when the window run does not start, the browser does not show or the
// picture cannot be written; 2 for bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/browser/BrowserForm.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/WindowMessages.h"
#include "pxg/ButtonMenu.h"
#include "pxg/PopupMenu.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Window.h"

namespace {

int StoreFavorite(const std::string& folder, const std::string& label) {
  if (!app::StartProgramWithoutDevices() || VM::QB::gSettings == nullptr) return 1;
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  WriteSettingInt(TStr("Browser Num Favorites"), 1);
  WriteSettingString(TStr("Browser Favorite 1 Path"), TStr::FromStd(path));
  WriteSettingString(TStr("Browser Favorite 1 Label"), TStr::FromStd(label));
  VM::QB::gSettings->flush();
  app::StopProgram();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--favorite") {
    if (argc != 4) return 2;
    return StoreFavorite(argv[2], argv[3]);
  }
  const bool withUp = argc >= 4 && std::string(argv[2]) == "--up";
  const std::string upPicture = withUp ? argv[3] : "";
  window_probe::ToolRun run(argc, argv, withUp ? 3 : 1, "browser_shot", "PICTURE.tga [--up UP.tga] [SWITCH...]");
  if (run.application == nullptr) return run.status;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    app::OneWindowFormManager* manager = window_probe::MainWindowAreas();
    if (window != nullptr && manager != nullptr) {
      app::BrowserForm* browser = window_probe::ShowBrowser(*window);
      if (browser != nullptr && browser->isShown() && browser->favoritesMenu() != nullptr) {
        const int32_t band = window_probe::SurfaceBand(*window);
        // A point of the browser (its form's coordinates) in the window's surface.
        auto inSurface = [&](TPoint at) { return window_probe::ToolPaneOnSurface(*manager, at, band); };
        const TRect m = browser->favoritesMenu()->rect();
        const TPoint menu = inSurface(TPoint((m.mLeft + m.mRight) / 2, (m.mTop + m.mBottom) / 2));
        window_probe::ClickAt(*window, menu);
        // The open menu's second item: the rows below the button where the pointer lights it.
        const VM::PXG::PopupMenu& popup = browser->favoritesMenu()->menu();
        const TPoint top = inSurface(TPoint(m.mLeft + 20, m.mTop));
        int32_t first = -1, last = -1;
        for (int32_t y = top.mY; y < top.mY + 200 && popup.isOpen(); ++y) {
          window_probe::MoveTo(*window, TPoint(top.mX, y));
          if (popup.highlightedIndex() == 1) {
            if (first < 0) first = y;
            last = y;
          } else if (first >= 0) {
            break;
          }
        }
        const TPoint item(top.mX, (first + last) / 2);
        if (first >= 0) window_probe::ClickAt(*window, item);
        // The sub-folder "kinds" of the favourite, where a click on it selects it.
        TPoint kinds(-1, -1);
        if (browser->favoriteIndex() == 1 && browser->tree() != nullptr) {
          const TRect t = browser->tree()->rect();
          for (int32_t y = t.mTop; y < t.mBottom && kinds.mX < 0; ++y) {
            for (int32_t x = t.mLeft + 2; x < t.mRight - 20; x += 2) {
              bool onExpander = false;
              VM::PXG::TreeItem* hit = browser->tree()->itemAt(TPoint(x, y), &onExpander);
              if (hit != nullptr && hit->name == "kinds" && !onExpander) {
                // The middle of the row, a few pixels into the name.
                int32_t bottom = y;
                while (bottom + 1 < t.mBottom && browser->tree()->itemAt(TPoint(x, bottom + 1), nullptr) == hit) ++bottom;
                kinds = inSurface(TPoint(x + 8, (y + bottom) / 2));
                break;
              }
            }
          }
        }
        if (kinds.mX >= 0) window_probe::ClickAt(*window, kinds);
        // One tick of the window's timer: the toolbox refreshes and the window repaints.
        if (window->formManager() != nullptr) window->formManager()->onTimer(nullptr);
        window_probe::DispatchPosted();
        const bool chosen = browser->listedItem() != nullptr && browser->listedItem()->name == "kinds";
        if (!chosen) std::cerr << "browser_shot: favourite 1's sub-folder \"kinds\" was not listed\n";
        VM::WKA::Picture picture;
        const bool copied = chosen && tools::CopySurface(window->getWindowHandle(), picture);
        if (copied) {
          const TPoint corner = inSurface(TPoint(0, 0));
          const TPoint size = manager->toolPane().getSize();
          std::cout << "band " << band << "\nmenu " << menu.mX << " " << menu.mY << "\nitem " << item.mX << " "
                    << item.mY << "\nkinds " << kinds.mX << " " << kinds.mY << "\nbrowser " << corner.mX << " "
                    << corner.mY << " " << corner.mX + size.mX << " " << corner.mY + size.mY << "\n";
        }
        bool upShot = true;
        VM::PXG::Control* up = browser->getControl(app::BrowserForm::kUp);
        if (copied && up != nullptr && browser->list() != nullptr) {
          const TRect u = up->rect();
          const TPoint at = inSurface(TPoint((u.mLeft + u.mRight) / 2, (u.mTop + u.mBottom) / 2));
          const TRect l = browser->list()->rect();
          const TPoint from = inSurface(TPoint(l.mLeft, l.mTop)), to = inSurface(TPoint(l.mRight, l.mBottom));
          std::cout << "up " << at.mX << " " << at.mY << "\nlist " << from.mX << " " << from.mY << " " << to.mX << " "
                    << to.mY << "\n";
          // Up twice: to the favourite's folder, then on the disks page to the folder above it.
          if (!upPicture.empty()) {
            window_probe::ClickAt(*window, at);
            window_probe::ClickAt(*window, at);
            window->formManager()->onTimer(nullptr);
            window_probe::DispatchPosted();
            VM::WKA::Picture afterUp;
            const bool onDisks = browser->page() == app::BrowserForm::kPageDisks && browser->favoriteIndex() == 0;
            if (!onDisks) std::cerr << "browser_shot: Up twice does not reach the disks page\n";
            upShot = onDisks && tools::CopySurface(window->getWindowHandle(), afterUp) &&
                     tools::WritePictureFile("browser_shot", &afterUp, upPicture.c_str());
          }
        }
        if (tools::WritePictureFile("browser_shot", copied ? &picture : nullptr, argv[1]) && upShot) status = 0;
      } else {
        std::cerr << "browser_shot: Shift+F5 shows no browser\n";
      }
    }
  }
  return status;
}
