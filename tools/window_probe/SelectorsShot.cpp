// selectors_shot: the headless pictures of the program's main window with an ensemble of
// selecting controls (the sample tool's selectors.ens) as the window run opens it from the same
// switches and settings folder, the input posted to the window as mouse input:
//   FOLDER/before.tga  before any input
//   FOLDER/open.tga    after a click on the menu of the Snapshot selector "Scenes"
//   FOLDER/scene.tga   after a click on the menu's second entry
//   FOLDER/after.tga   after a click on the bottom row of the Switch "Pitch" and one on the
//                      second row of the List "Choice"
// (all in the instrument "Selectors"). The points clicked (surface pixels of the window) are
// written to standard output as "menu X Y", "scene X Y", "switch X Y" and "list X Y"; then
// "snapshot N" (the instrument's current snapshot after the menu's choice) and "step N" (the
// Switch's step at the end); "panel Y" is the top of the panel window's frames (the toolbox
// above shows live readings); "rowK LEFT TOP RIGHT BOTTOM" the List's rows 0 to 2 at the start
// and "shownK ..." when its row is clicked, and "listbg RRGGBB" its background colour.
//
//   selectors_shot FOLDER FILE.ens [SWITCH...]
//
// Exit status 0; 1 when the window run does not start, a control is missing, the menu does not
// open or a picture cannot be written; 2 for bad arguments.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "panel/PanelEntryControls.h"
#include "panel/SwitchView.h"
#include "pxg/App.h"
#include "pxg/PopupMenu.h"
#include "structure/TInstr.h"
#include "tools/window_probe/PanelRunViews.h"

namespace {

constexpr const char* kTool = "selectors_shot";

// The middle of the open menu's entry on the window's surface.
bool MenuEntry(int index, int32_t band, TPoint& p) {
  const VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
  if (menu == nullptr || !menu->isOpen()) return false;
  const TRect area = menu->itemArea();
  p = TPoint((area.mLeft + area.mRight) / 2,
             area.mTop + index * menu->rowHeight() + menu->rowHeight() / 2 - menu->scrollY());
  if (!menu->inOverlay()) {
    if (menu->container() != nullptr) menu->container()->pointToWindow(p);
  }
  p.mY += band;
  return true;
}

// The List's rows 0 to 2 on the window's surface: "NAMEk LEFT TOP RIGHT BOTTOM".
void PrintRows(VM::PXG::ListControl& list, const char* name, int32_t band) {
  for (int32_t k = 0; k < 3; ++k) {
    const TRect r = list.getCellRect(k, 0);
    // Cell rectangles are in the hosting form's coordinates; OnSurface takes the control's own.
    const TPoint a = window_probe::OnSurface(list, TPoint(r.mLeft - list.rect().mLeft, r.mTop - list.rect().mTop), band);
    std::cout << name << k << " " << a.mX << " " << a.mY << " " << a.mX + r.Width() << " " << a.mY + r.Height() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace window_probe;
  PanelToolRun run(argc, argv, kTool);
  if (run.window == nullptr) return run.status;
  app::QuorbelMainWindow* window = run.window.get();
  TPoint entry;
  SwitchView* pitch = FindPanelView<SwitchView>(run.panel, "Pitch", "Selectors");
  ListView* choice = FindPanelView<ListView>(run.panel, "Choice", "Selectors");
  SnapView* scenes = FindPanelView<SnapView>(run.panel, "Scenes", "Selectors");
  int status = 1;
  if (pitch == nullptr || choice == nullptr || choice->GetList() == nullptr || scenes == nullptr ||
      scenes->GetMenu() == nullptr) {
    std::cerr << "selectors_shot: the file has no Switch \"Pitch\", List \"Choice\" and Snapshot \"Scenes\" in "
                 "\"Selectors\"\n";
  } else if (Shot(*window, kTool, run.folder + "/before.tga")) {
    QuorbelPanelMenu& menuControl = *scenes->GetMenu();
    const TPoint onMenu =
        OnSurface(menuControl, TPoint(menuControl.rect().Width() / 2, menuControl.rect().Height() / 2), run.band);
    const TRect rows = pitch->GetControlRect();
    const TPoint onRow =
        ViewOnSurface(*pitch, TPoint((rows.mLeft + rows.mRight) / 2, rows.mBottom - pitch->GetRowPitch() / 2), run.band);
    const TRect cell = choice->GetList()->getCellRect(1, 0);
    const TRect listRect = choice->GetList()->rect();
    const TPoint onCell = OnSurface(*choice->GetList(),
                                    TPoint(cell.mLeft + 4 - listRect.mLeft, (cell.mTop + cell.mBottom) / 2 - listRect.mTop), run.band);
    // The List's first three rows and its background, where the window shows them.
    PrintRows(*choice->GetList(), "row", run.band);
    char background[8];
    std::snprintf(background, sizeof background, "%06X", choice->Colour(3, 0) & 0xFFFFFFu);
    std::cout << "listbg " << background << "\n";
    if (run.panel->RootFrame() != nullptr)
      std::cout << "panel " << ViewOnSurface(*run.panel->RootFrame(), TPoint(0, 0), run.band).mY << "\n";
    std::cout << "menu " << onMenu.mX << " " << onMenu.mY << "\n";
    Click(*window, onMenu);
    Tick(*window);
    if (!MenuEntry(1, run.band, entry)) {
      std::cerr << "selectors_shot: a click on the Snapshot selector opens no menu\n";
    } else if (Shot(*window, kTool, run.folder + "/open.tga")) {
      std::cout << "scene " << entry.mX << " " << entry.mY << "\n";
      Click(*window, entry);
      Tick(*window);
      std::cout << "snapshot " << scenes->GetModule()->mpInstr->GetCurrentSnapshot() << "\n";
      if (Shot(*window, kTool, run.folder + "/scene.tga")) {
        std::cout << "switch " << onRow.mX << " " << onRow.mY << "\n";
        std::cout << "list " << onCell.mX << " " << onCell.mY << "\n";
        // The rows as the recalled snapshot left them (it may have scrolled the list).
        PrintRows(*choice->GetList(), "shown", run.band);
        Click(*window, onRow);
        Click(*window, onCell);
        std::cout << "step " << pitch->GetModule()->GetCtrlStep() << "\n";
        if (Shot(*window, kTool, run.folder + "/after.tga")) status = 0;
      }
    }
  }
  return status;
}
