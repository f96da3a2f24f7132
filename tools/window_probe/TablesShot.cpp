// tables_shot: the headless pictures of the program's main window with the sample tool's
// tables.ens (the Audio Table "Wave" and the Event Table "Grid" of the instrument "Tables") as
// the window run opens it from the same switches and settings folder, through the same input as
// the display test gives the real program:
//   1. two clicks on Wave's mode box (Control, Select, Draw) and a stroke across its body;
//   2. a click on Grid's mode box (Select), a selection of 4 × 2 cells, and a Shift-drag of the
//      block by one cell to the right;
//   3. a right click on Grid, "Process" and "Rotate/Add/Scale ..." of its context menu; in the
//      dialog "Processing Table Data" a click on "Add Value", 0.5 typed and Return, "Add !",
//      then "Close".
//
//   tables_shot FOLDER FILE.ens [SWITCH...]
//     FOLDER/panel.tga   the window after steps 1 and 2
//     FOLDER/dialog.tga  the dialog's window after "Add !"
//     FOLDER/closed.tga  the window after the dialog closed
//   Standard output: the points of the input as "NAME X Y" (surface pixels of the main window;
//   for the menus, pixels of their windows; for the dialog, of its window): wavebox, wave1,
//   wave2, wave3, gridbox, select1, select2, rotate1, rotate2, context, process, rotateadd,
//   addvalue, add, close; "modebox LEFT TOP RIGHT BOTTOM", Wave's mode box; "area LEFT TOP
//   RIGHT BOTTOM", the window's view area below the
//   toolbox; "cells ok" when the file saved after the run and read back holds the Grid's
//   expected cells.
//
// Exit status 0; 1 when the run does not start, a view or control is missing, the input misses
// its target or a file cannot be written; 2 for bad arguments.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/program/ProgramAudio.h"
#include "app/dialogs/TableProcessingDialog.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/RealArray.h"
#include "control/TQuorbel.h"
#include "panel/ArrayView.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/TableProcessingForm.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "pxg/MenuPresenter.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/PanelRunViews.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/WindowEvents.h"

namespace {

using VM::WKA::kMouseButtonLeft;
using VM::WKA::kMouseButtonRight;
using VM::WKA::kMousePress;
using VM::WKA::kMouseRelease;

// The rows of the table views' context menu: "Process" and its "Rotate/Add/Scale ...".
constexpr int kProcessRow = 9, kRotateAddRow = 2;

TPoint Centre(const TRect& r) { return TPoint((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2); }

platform::SystemMessage With(platform::SystemMessage m, uint32_t modifiers) {
  m.input.modifiers = modifiers;
  return m;
}

class TablesSource : public tools::ScriptedSource {
 public:
  static constexpr std::size_t kSteps = 30;
  TablesSource() : tools::ScriptedSource(kSteps, true) {}

  std::uint32_t window = 0;
  std::string folder;
  TPoint waveBox, wave[3], gridBox, select[2], rotate[2], context;
  TPoint process, rotateAdd, addValue, add, close;

 private:
  bool Picture(std::uint32_t target, const char* name) {
    VM::WKA::Picture copy;
    const bool have = target != 0 && tools::CopySurface(target, copy);
    return tools::WritePictureFile("tables_shot", have ? &copy : nullptr, folder + "/" + name);
  }
  void Click(std::uint32_t target, TPoint p, int button = kMouseButtonLeft) {
    postTo(target, {tools::MoveMessage(p.mX, p.mY), tools::ButtonMessage(p.mX, p.mY, button, kMousePress),
                    tools::ButtonMessage(p.mX, p.mY, button, kMouseRelease)});
  }
  std::uint32_t Menu(size_t level) const {
    const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
    return menus != nullptr ? menus->levelWindow(level) : 0;
  }
  // The row's centre in its menu's window: rows of one height, the first 2 pixels down.
  TPoint Row(size_t level, int row) const {
    const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
    const VM::PXG::MenuListControl* list = menus != nullptr ? menus->levelList(level) : nullptr;
    const int32_t h = list != nullptr ? list->rowHeight() : 0;
    return TPoint(20, 2 + row * h + h / 2);
  }
  app::TableProcessingDialog* Dialog() const { return dynamic_cast<app::TableProcessingDialog*>(app::ModalDialogOwner()); }
  TPoint InDialog(app::TableProcessingDialog& d, uint32_t id) const {
    VM::PXG::Control* c = d.form()->getControl(id);
    TPoint p = c != nullptr ? Centre(c->rect()) : TPoint();
    d.formManager()->pointToContainer(d.form(), p);
    return p;
  }
  bool runStep(std::size_t index) override {
    const uint32_t shift = platform::kModifierShift;
    switch (index) {
      case 0: Click(window, waveBox); return true;
      case 1: Click(window, waveBox); return true;
      case 2:
        postTo(window, window_probe::PressAt(wave[0], VM::WKA::kMouseButtonLeft));
        return true;
      case 3: postTo(window, {tools::MoveMessage(wave[1].mX, wave[1].mY)}); return true;
      case 4: postTo(window, {tools::MoveMessage(wave[2].mX, wave[2].mY)}); return true;
      case 5: postTo(window, window_probe::ReleaseAt(wave[2], VM::WKA::kMouseButtonLeft)); return true;
      case 6: Click(window, gridBox); return true;
      case 7:
        postTo(window, window_probe::PressAt(select[0], VM::WKA::kMouseButtonLeft));
        return true;
      case 8: postTo(window, {tools::MoveMessage(select[1].mX, select[1].mY)}); return true;
      case 9: postTo(window, window_probe::ReleaseAt(select[1], VM::WKA::kMouseButtonLeft)); return true;
      case 10:
        postTo(window, {With(tools::MoveMessage(rotate[0].mX, rotate[0].mY), shift),
                        With(tools::ButtonMessage(rotate[0].mX, rotate[0].mY, kMouseButtonLeft, kMousePress), shift)});
        return true;
      case 11: postTo(window, {With(tools::MoveMessage(rotate[1].mX, rotate[1].mY), shift)}); return true;
      case 12:
        postTo(window, {With(tools::ButtonMessage(rotate[1].mX, rotate[1].mY, kMouseButtonLeft, kMouseRelease), shift),
                        tools::MoveMessage(2000, 2000)});
        return true;
      case 13:
        if (!Picture(window, "panel.tga")) return false;
        postTo(window, window_probe::PressAt(context, VM::WKA::kMouseButtonRight));
        return true;
      case 14:
        postTo(window, window_probe::ReleaseAt(context, VM::WKA::kMouseButtonRight));
        return true;
      case 15:
        return true;  // the menu's window paints
      case 16: {
        if (Menu(0) == 0) {
          std::cerr << "tables_shot: the right click on Grid opens no menu\n";
          return false;
        }
        process = Row(0, kProcessRow);
        postTo(Menu(0), {tools::MoveMessage(process.mX, process.mY)});
        return true;
      }
      case 17:
        return true;  // the submenu opens
      case 18: {
        if (Menu(1) == 0) {
          std::cerr << "tables_shot: \"Process\" opens no submenu\n";
          return false;
        }
        rotateAdd = Row(1, kRotateAddRow);
        postTo(Menu(1), {tools::MoveMessage(rotateAdd.mX, rotateAdd.mY)});
        return true;
      }
      case 19:
        postTo(Menu(1), {tools::ButtonMessage(rotateAdd.mX, rotateAdd.mY, kMouseButtonLeft, kMousePress)});
        return true;
      case 20:
        postTo(Menu(1), {tools::ButtonMessage(rotateAdd.mX, rotateAdd.mY, kMouseButtonLeft, kMouseRelease)});
        return true;
      case 21:
        return true;  // the dialog opens and paints
      case 22: {
        app::TableProcessingDialog* d = Dialog();
        if (d == nullptr || d->form() == nullptr) {
          std::cerr << "tables_shot: \"Rotate/Add/Scale ...\" opens no dialog\n";
          return false;
        }
        addValue = InDialog(*d, TableProcessingForm::kAddValue);
        add = InDialog(*d, TableProcessingForm::kAdd);
        close = InDialog(*d, TableProcessingForm::kClose);
        Click(d->getWindowHandle(), addValue);
        return true;
      }
      case 23: {
        std::vector<platform::SystemMessage> keys;
        tools::AddKey(keys, '0', 11, '0');
        tools::AddKey(keys, 190, 52, '.');
        tools::AddKey(keys, '5', 6, '5');
        tools::AddKey(keys, 13, 28, 0);
        if (Dialog() != nullptr) postTo(Dialog()->getWindowHandle(), keys);
        return true;
      }
      case 24:
        if (Dialog() != nullptr) Click(Dialog()->getWindowHandle(), add);
        return true;
      case 25:
        if (Dialog() != nullptr) postTo(Dialog()->getWindowHandle(), {tools::MoveMessage(add.mX + 200, add.mY + 200)});
        return true;
      case 26:
        if (Dialog() == nullptr || !Picture(Dialog()->getWindowHandle(), "dialog.tga")) return false;
        Click(Dialog()->getWindowHandle(), close);
        return true;
      case 27:
        postTo(window, {tools::MoveMessage(2000, 2000)});
        return true;
      case 28:
        return Dialog() == nullptr && Picture(window, "closed.tga");
      default:
        return true;
    }
  }
};

// The Grid's cells after the run: the block of columns 2 to 5, rows 1 and 2 (values c / 16)
// shifted one cell right, then 0.5 added.
bool GridAsExpected(TSModul* grid) {
  const TRealArray* t = grid != nullptr ? grid->mpTable : nullptr;
  if (t == nullptr || t->mWidth != 16 || t->mHeight != 8) return false;
  const int shifted[4] = {5, 2, 3, 4};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) {
      const bool inside = r >= 1 && r <= 2 && c >= 2 && c <= 5;
      const float want = inside ? static_cast<float>(shifted[c - 2]) / 16.0f + 0.5f : static_cast<float>(c) / 16.0f;
      if (std::fabs(t->At(c, r) - want) > 1e-5f) {
        std::cerr << "tables_shot: cell " << c << ", " << r << " is " << t->At(c, r) << ", not " << want << "\n";
        return false;
      }
    }
  return true;
}

TSModul* Named(TEnsemble* ensemble, const std::string& name) {
  TSModul* found = nullptr;
  ensemble->GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName.ToStd() == name) found = m;
    return found == nullptr;
  });
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 2, "tables_shot", "FOLDER FILE.ens [SWITCH...]", 2);
  if (run.application == nullptr) return run.status;
  TablesSource source;
  source.folder = argv[1];
  platform::EventSource* previous = nullptr;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    TEnsemble* ensemble = window != nullptr ? app::GetProgramRoot().GetEnsemble() : nullptr;
    EnsemblePanelView* panel = window_probe::ProgramPanel(ensemble);
    ArrayView* wave = panel != nullptr ? window_probe::FindPanelView<ArrayView>(*panel, "Wave") : nullptr;
    ArrayView* grid = panel != nullptr ? window_probe::FindPanelView<ArrayView>(*panel, "Grid") : nullptr;
    if (window != nullptr && (wave == nullptr || grid == nullptr))
      std::cerr << "tables_shot: the panel shows no table views \"Wave\" and \"Grid\"\n";
    if (wave != nullptr && grid != nullptr) {
      VM::WKA::Size client;
      window->getSize(client, true);
      const int32_t band = window_probe::SurfaceBand(*window);
      source.waveBox = window_probe::ViewOnSurface(*wave, Centre(wave->GetModeBoxRect()), band);
      const TRect wb = wave->GetBodyRect();
      const TPoint strokes[3] = {{20, 16}, {120, 48}, {230, 8}};
      for (int i = 0; i < 3; ++i)
        source.wave[i] = window_probe::ViewOnSurface(*wave, TPoint(wb.mLeft + strokes[i].mX, wb.mTop + strokes[i].mY), band);
      source.gridBox = window_probe::ViewOnSurface(*grid, Centre(grid->GetModeBoxRect()), band);
      const TRect gb = grid->GetBodyRect();
      // Cells of 16 × 16 pixels: from cell (2, 1) to cell (6, 2) selects columns 2 to 5.
      auto cell = [&](int c, int r) { return window_probe::ViewOnSurface(*grid, TPoint(gb.mLeft + c * 16 + 8, gb.mTop + r * 16 + 8), band); };
      source.select[0] = cell(2, 1);
      source.select[1] = cell(6, 2);
      source.rotate[0] = cell(3, 1);
      source.rotate[1] = cell(4, 1);
      source.context = cell(10, 5);
      TPoint origin(0, 0);
      panel->pointToWindow(origin);
      source.window = window->getWindowHandle();
      window_probe::DispatchPosted();
      previous = platform::setEventSource(&source);
      VM::WKA::messageLoop(run.application);
      const auto print = [](const char* name, TPoint p) { std::cout << name << " " << p.mX << " " << p.mY << "\n"; };
      print("wavebox", source.waveBox);
      print("wave1", source.wave[0]);
      print("wave2", source.wave[1]);
      print("wave3", source.wave[2]);
      print("gridbox", source.gridBox);
      print("select1", source.select[0]);
      print("select2", source.select[1]);
      print("rotate1", source.rotate[0]);
      print("rotate2", source.rotate[1]);
      print("context", source.context);
      print("process", source.process);
      print("rotateadd", source.rotateAdd);
      print("addvalue", source.addValue);
      print("add", source.add);
      print("close", source.close);
      {
        // Wave's mode box, where its letter stands.
        const TRect box = wave->GetModeBoxRect();
        const TPoint a = window_probe::ViewOnSurface(*wave, TPoint(box.mLeft, box.mTop), band);
        std::cout << "modebox " << a.mX << " " << a.mY << " " << a.mX + box.Width() << " " << a.mY + box.Height() << "\n";
      }
      std::cout << "area 0 " << origin.mY + band << " " << client.width << " " << client.height + band << "\n";
      // The table as saved and read back.
      MemoryFile saved;
      saved.openOwned(3, 4096, 4096);
      WriteEnsembleStructure(ensemble, saved);
      TEnsemble back(nullptr);
      MemoryFile in;
      std::vector<uint8_t> bytes(saved.data(), saved.data() + saved.usedSize());
      in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
      bool read = true;
      try {
        ReadEnsembleStructure(&back, in);
      } catch (const std::exception& e) {
        std::cerr << "tables_shot: the saved ensemble does not read: " << e.what() << "\n";
        read = false;
      }
      if (read && GridAsExpected(Named(&back, "Grid"))) std::cout << "cells ok\n";
      if (!source.failed()) status = 0;
    }
  }
  run.window.reset();
  if (previous != nullptr) platform::setEventSource(previous);
  return status;
}
