// browser_structure_shot: the headless picture of the program's main window with the browser's
// Structure page in its tool pane as the window run shows it: Shift+F5, a click on the "Struct"
// switch and one on the first instrument item below the ensemble's root item; as a TGA file, for
// the display test that compares the browser's rectangle with a screenshot of the running
// program. Standard output says "struct X Y" and "item X Y" (the points clicked, in the window's
// surface) and "browser L T R B" (the browser's rectangle in the surface).
//
//   browser_structure_shot PICTURE.tga [SWITCH...]
//
// Exit status 0; 1 when the window run does not start, the browser does not show, the item is
// not listed or the picture cannot be written; 2 for bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/OneWindowFormManager.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/WindowMessages.h"
#include "pxg/Switch.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Window.h"

namespace {

// The middle of the row of the first tree item the test accepts, a few pixels into its name;
// (-1, -1) when none shows.
template <class Accept>
TPoint ItemPoint(app::BrowserForm& browser, Accept accept) {
  const TRect t = browser.tree()->rect();
  for (int32_t y = t.mTop; y < t.mBottom; ++y) {
    for (int32_t x = t.mLeft + 2; x < t.mRight - 20; x += 2) {
      bool onExpander = false;
      VM::PXG::TreeItem* hit = browser.tree()->itemAt(TPoint(x, y), &onExpander);
      if (hit == nullptr || onExpander || !accept(hit)) continue;
      int32_t bottom = y;
      while (bottom + 1 < t.mBottom && browser.tree()->itemAt(TPoint(x, bottom + 1), nullptr) == hit) ++bottom;
      return TPoint(x + 8, (y + bottom) / 2);
    }
  }
  return TPoint(-1, -1);
}

// An instrument's item that is not the root item.
bool IsInstrumentItem(const VM::PXG::TreeItem* item) {
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  if (record == nullptr || record->kind() != app::BrowserForm::kKindModule || record->data() == nullptr) return false;
  const auto* module = static_cast<const TSModul*>(record->data());
  return module->mType == kTypeInstrument && module->mpParent != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 1, "browser_structure_shot", "PICTURE.tga [SWITCH...]");
  if (run.application == nullptr) return run.status;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    app::OneWindowFormManager* manager = window_probe::MainWindowAreas();
    if (window != nullptr && manager != nullptr) {
      app::BrowserForm* browser = window_probe::ShowBrowser(*window);
      VM::PXG::Control* structSwitch =
          browser != nullptr ? browser->getControl(app::BrowserForm::kStructureSwitch) : nullptr;
      if (browser != nullptr && browser->isShown() && structSwitch != nullptr && browser->tree() != nullptr) {
        const int32_t band = window_probe::SurfaceBand(*window);
        auto inSurface = [&](TPoint at) { return window_probe::ToolPaneOnSurface(*manager, at, band); };
        const TRect s = structSwitch->rect();
        const TPoint structAt = inSurface(TPoint((s.mLeft + s.mRight) / 2, (s.mTop + s.mBottom) / 2));
        window_probe::ClickAt(*window, structAt);
        TPoint item(-1, -1);
        if (browser->page() == app::BrowserForm::kPageStructure) {
          const TPoint at = ItemPoint(*browser, IsInstrumentItem);
          if (at.mX >= 0) item = inSurface(at);
        }
        if (item.mX >= 0) window_probe::ClickAt(*window, item);
        if (window->formManager() != nullptr) window->formManager()->onTimer(nullptr);
        window_probe::DispatchPosted();
        const bool listed = IsInstrumentItem(browser->listedItem());
        if (!listed) std::cerr << "browser_structure_shot: no instrument item of the Structure page was listed\n";
        VM::WKA::Picture picture;
        const bool copied = listed && tools::CopySurface(window->getWindowHandle(), picture);
        if (copied) {
          const TPoint corner = inSurface(TPoint(0, 0));
          const TPoint size = manager->toolPane().getSize();
          std::cout << "struct " << structAt.mX << " " << structAt.mY << "\nitem " << item.mX << " " << item.mY
                    << "\nbrowser " << corner.mX << " " << corner.mY << " " << corner.mX + size.mX << " "
                    << corner.mY + size.mY << "\n";
        }
        if (tools::WritePictureFile("browser_structure_shot", copied ? &picture : nullptr, argv[1])) status = 0;
      } else {
        std::cerr << "browser_structure_shot: Shift+F5 shows no browser\n";
      }
    }
  }
  return status;
}
