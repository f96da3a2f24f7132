// snapshot_window_shot: the headless picture of the program's main window with the snapshot pane
// as the window run shows it from the same switches and settings folder: audio stopped (keypad
// 0), Shift+F6, a click on the pane's Store switch, "Lead" typed and Return; as a TGA file, for
// the display test that compares it with a screenshot of the running program. Standard output
// says "band N" (the menu bar's height), "store X Y", the Store switch's centre in the client
// area, and "title0", "title1", "row0", "row4" and "list" with LEFT TOP RIGHT BOTTOM in the client
// area: the list's two header cells, its rows 0 and 4 and the list itself; then "snapshot SLOT
// NAME" for every stored snapshot of the instruments' first banks; last "bankmenu X Y", the bank
// menu's button, and "loadbank X Y", the Load item of the menu it opens, in the client area (the
// menu is opened after the picture is taken). Then, in surface coordinates of the window (the band included):
// "slider LEFT TOP RIGHT BOTTOM", the morph fader; "instrument L T R B", the instrument button;
// "pickA X Y", "pickB X Y" and "delete X Y", the switches' middles; "line0" and "line1" with
// LEFT TOP RIGHT BOTTOM, rows 0 and 1; "cutoff X Y", the middle of the demo's Cutoff handle, and
// "cutoffview L T R B", its view; "descender L T R B", the rows of row 0's name editor below its
// inner box in which a "q" typed first has ink and an "a" none, over the first glyph's columns.
//
//   snapshot_window_shot PICTURE.tga [SWITCH...]
//
// Exit status 0; 1 when the window run does not start, shows no snapshot pane or the picture
// cannot be written; 2 for bad arguments.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/OneWindowFormManager.h"
#include "app/program/ProgramAudio.h"
#include "app/dialogs/SnapshotMainForm.h"
#include "pxg/ButtonMenu.h"
#include "pxg/PopupMenu.h"
#include "app/shell/WindowRun.h"
#include "pxg/ListControl.h"
#include "pxg/Font.h"
#include "pxg/Selector.h"
#include "pxg/TextEdit.h"
#include "tools/window_probe/PanelRunViews.h"
#include "control/TQuorbel.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "platform/WindowMessages.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Window.h"

namespace {

// "snapshot SLOT NAME" for every used slot of the first bank of every instrument below m.
void PrintSnapshots(TSModul* m) {
  if (m == nullptr) return;
  if (m->mType == kTypeInstrument && m->mpInstr != nullptr)
    if (const TSnapBank* bank = m->mpInstr->GetBank(0))
      for (int s = 0; s < TSnapBank::kSlots; ++s)
        if (bank->mUsed[s] != 0) std::cout << "snapshot " << s << " " << bank->mSnapName[s].ToStd() << "\n";
  for (int32_t i = 0; i < m->mNumChildren; ++i) PrintSnapshots(m->mppChild[i]);
}

// The rows of `box` (from its top) in which text drawn at its top-left has ink, over columns
// 0 .. width - 1.
std::vector<bool> InkRows(const VM::PXG::Font& font, const char* text, int32_t width, int32_t height) {
  VM::WKA::Picture picture;
  picture.setSize(width, height, true);
  picture.fill(0xFF00FF00u);
  font.drawText(picture, 0, 0, 0, 0, width, height, text, false);
  std::vector<bool> rows(static_cast<size_t>(height), false);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (picture.pixels()[y * width + x] != 0xFF00FF00u) rows[static_cast<size_t>(y)] = true;
  return rows;
}

bool PrintSurfacePoints(app::QuorbelMainWindow& window, app::SnapshotMainForm& form, app::OneWindowFormManager& manager,
                        int32_t band) {
  auto middleOf = [&](uint32_t id, const char* name) {
    VM::PXG::Control* c = form.getControl(id);
    if (c == nullptr) return false;
    const TRect r = c->rect();
    const TPoint middle((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
    const TPoint p = window_probe::ToolPaneOnSurface(manager, middle, band);
    std::cout << name << " " << p.mX << " " << p.mY << "\n";
    return true;
  };
  auto printRect = [&](const char* name, TRect r) {
    const TPoint a = window_probe::ToolPaneOnSurface(manager, r.TopLeft(), band);
    const TPoint b = window_probe::ToolPaneOnSurface(manager, TPoint(r.mRight, r.mBottom), band);
    std::cout << name << " " << a.mX << " " << a.mY << " " << b.mX << " " << b.mY << "\n";
  };
  VM::PXG::Control* slider = form.getControl(app::SnapshotMainForm::kSlider);
  VM::PXG::ListControl* list = form.list();
  if (slider == nullptr || list == nullptr || !middleOf(app::SnapshotMainForm::kPickA, "pickA") ||
      !middleOf(app::SnapshotMainForm::kPickB, "pickB") || !middleOf(app::SnapshotMainForm::kDelete, "delete")) {
    std::cerr << "snapshot_window_shot: the pane lacks the morph fader, the list or a switch\n";
    return false;
  }
  printRect("slider", slider->rect());
  if (VM::PXG::Control* instrument = form.instrumentMenu()) printRect("instrument", instrument->rect());
  for (int32_t row : {0, 1}) {
    const TRect first = list->getCellRect(row, 0), last = list->getCellRect(row, 1);
    printRect(row == 0 ? "line0" : "line1", TRect(first.mLeft, first.mTop, last.mRight, first.mBottom));
  }
  // Row 0's name editor: the cell less the cell look's insets, as the list gives it.
  VM::PXG::ControlLook& look = list->cellLook();
  const VM::PXG::Font* font = look.font();
  const TRect cell = list->getCellRect(0, 1);
  const TRect box(cell.mLeft + look.getLeftInset(), cell.mTop + look.topInset(), cell.mRight - look.getRightInset(),
                  cell.mBottom - look.bottomInset());
  if (font == nullptr || box.Height() <= 0) {
    std::cerr << "snapshot_window_shot: the list's cells have no font\n";
    return false;
  }
  const int32_t glyph = font->textWidth("q", 1);
  const std::vector<bool> q = InkRows(*font, "q", glyph, font->height());
  const std::vector<bool> a = InkRows(*font, "a", glyph, font->height());
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < font->height(); ++y)
    if (q[static_cast<size_t>(y)] && !a[static_cast<size_t>(y)]) {
      if (first < 0) first = y;
      last = y;
    }
  if (first < 0) {
    std::cerr << "snapshot_window_shot: the list's font draws \"q\" with no descender\n";
    return false;
  }
  // The editor draws the line below its own top inset; a line taller than its inner box moves
  // up into the insets, to end at the box's bottom at most.
  auto* editor = dynamic_cast<VM::PXG::TextEditControl*>(list->editor());
  const int32_t inset = editor != nullptr ? editor->look().topInset() : 0;
  const int32_t inner = box.Height() - inset - (editor != nullptr ? editor->look().bottomInset() : 0);
  int32_t top = box.mTop + inset;
  if (font->height() > inner) top = std::max(box.mTop, std::min(top, box.mBottom - font->height()));
  // Only the rows below the field's inner box: a line clipped to that box leaves them blank.
  const int32_t from = std::max(top + first, box.mTop + inset + inner);
  if (from > top + last) {
    std::cerr << "snapshot_window_shot: the descenders lie inside the name editor's inner box\n";
    return false;
  }
  printRect("descender", TRect(box.mLeft, from, box.mLeft + glyph, top + last + 1));
  // The demo's Cutoff fader; another ensemble may have none, and then its places are not printed
  // (a script that reads them fails on their absence).
  EnsemblePanelView* panel = window_probe::ProgramPanel(app::GetProgramRoot().GetEnsemble());
  auto* cutoff = window_probe::FindPanelView<FaderViewBase>(panel, "Cutoff");
  if (cutoff == nullptr) return true;
  const TPoint handle = window_probe::ViewOnSurface(*cutoff, window_probe::HandleMiddle(*cutoff), band);
  std::cout << "cutoff " << handle.mX << " " << handle.mY << "\n";
  const TRect area = cutoff->GetPXGControl()->rect();
  const TPoint va = window_probe::OnSurface(*cutoff->GetPXGControl(), TPoint(0, 0), band);
  std::cout << "cutoffview " << va.mX << " " << va.mY << " " << va.mX + area.Width() << " " << va.mY + area.Height()
            << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 1, "snapshot_window_shot", "PICTURE.tga [SWITCH...]");
  if (run.application == nullptr) return run.status;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    TQuorbel& root = app::GetProgramRoot();
    auto* form = dynamic_cast<app::SnapshotMainForm*>(root.GetSnapshotWindow());
    app::OneWindowFormManager* manager = window_probe::MainWindowAreas();
    if (window != nullptr && form != nullptr && manager != nullptr) {
      window_probe::DispatchPosted();
      root.HandleCommandEvent(TQuorbel::kEventExecute, 1200);
      window_probe::ShowToolPane(*window, 6);
      VM::PXG::Control* store = form->getControl(app::SnapshotMainForm::kStore);
      if (manager->isSnapshotPaneShown() && store != nullptr) {
        const TRect r = store->rect();
        // The pane's pages lie at its top-left; the pane is one of the window's forms. The
        // window's mouse positions count from the top of its surface, the menu bar's band above
        // the client area included.
        const int32_t band = window_probe::SurfaceBand(*window);
        const TPoint middle((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
        const TPoint on = window_probe::ToolPaneOnSurface(*manager, middle, band);
        const TPoint at(on.mX, on.mY - band);
        window_probe::ClickAt(*window, on);
        for (char c : std::string("Lead")) {
          platform::SystemMessage ch;
          ch.code = VM::WKA::kMsgChar;
          ch.value = static_cast<unsigned char>(c);
          window_probe::PostTo(*window, ch);
        }
        window_probe::PressKey(*window, 13, 28, 0);
        window_probe::DispatchPosted();
        window_probe::TickWindowTimer(*window, true);  // audio was stopped above
        window_probe::DispatchPosted();
        VM::WKA::Picture picture;
        const bool copied = tools::CopySurface(window->getWindowHandle(), picture);
        if (copied) std::cout << "band " << band << "\nstore " << at.mX << " " << at.mY << "\n";
        // The list's header cells and the rects of rows 0 and 4, in the client area.
        if (auto* list = dynamic_cast<VM::PXG::ListControl*>(form->getControl(1)); copied && list != nullptr) {
          auto print = [&](const char* name, TRect r) {
            TPoint a(r.mLeft, r.mTop), b(r.mRight, r.mBottom);
            manager->pointToContainer(&manager->toolPane(), a);
            manager->pointToContainer(&manager->toolPane(), b);
            std::cout << name << " " << a.mX << " " << a.mY << " " << b.mX << " " << b.mY << "\n";
          };
          const int32_t headerBottom = list->pane().mTop + list->headerLook().preferredHeight();
          for (int c = 0; c < 2; ++c) {
            const TRect cell = list->getCellRect(0, c);
            print(c == 0 ? "title0" : "title1", TRect(cell.mLeft, list->pane().mTop, cell.mRight, headerBottom));
          }
          for (int row : {0, 4}) {
            const TRect first = list->getCellRect(row, 0), last = list->getCellRect(row, 1);
            print(row == 0 ? "row0" : "row4", TRect(first.mLeft, first.mTop, last.mRight, first.mBottom));
          }
          print("list", list->rect());
        }
        // The snapshots stored in the instruments' first banks.
        if (TEnsemble* ensemble = root.GetEnsemble()) PrintSnapshots(ensemble->GetRootModule());
        if (tools::WritePictureFile("snapshot_window_shot", copied ? &picture : nullptr, argv[1])) status = 0;
        // The bank menu opened by a click on its button, and its Load item.
        if (VM::PXG::ButtonMenuControl* button = form->bankMenu(); status == 0 && button != nullptr) {
          const TRect b = button->rect();
          const TPoint onButton =
              window_probe::ToolPaneOnSurface(*manager, TPoint((b.mLeft + b.mRight) / 2, (b.mTop + b.mBottom) / 2), band);
          window_probe::ClickAt(*window, onButton);
          window_probe::DispatchPosted();
          const VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
          int load = -1;
          for (int i = 0; menu != nullptr && menu->isOpen() && i < menu->itemCount(); ++i)
            if (menu->item(i)->userValue == app::SnapshotMainForm::kLoadBank) load = i;
          if (load < 0) {
            std::cerr << "snapshot_window_shot: the bank menu shows no Load item\n";
            status = 1;
          } else {
            const TRect area = menu->itemArea();
            TPoint item(area.mLeft + 20, area.mTop + load * menu->rowHeight() + menu->rowHeight() / 2 - menu->scrollY());
            if (!menu->inOverlay() && menu->container() != nullptr) menu->container()->pointToWindow(item);
            std::cout << "bankmenu " << onButton.mX << " " << onButton.mY - band << "\nloadbank " << item.mX << " "
                      << item.mY << "\n";
          }
        }
        if (status == 0 && !PrintSurfacePoints(*window, *form, *manager, band)) status = 1;
      } else {
        std::cerr << "snapshot_window_shot: Shift+F6 shows no snapshot pane\n";
      }
    }
  }
  return status;
}
