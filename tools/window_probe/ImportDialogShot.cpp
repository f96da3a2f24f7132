// import_dialog_shot: the disc import dialog as a Sampler's "AKAI Import" opens it in the window
// run, with one disc image as the only configured image: its drive, partition A, the first volume,
// program and sample selected. For the display test that compares it with the same dialog on a
// real display.
//
//   import_dialog_shot OPENED.tga CLICKED.tga IMAGE [SWITCH...]
//       the headless pictures of the dialog's window as TGA files: as it opens, and after a click
//       on partition B (printed as "click X Y", the point in the dialog's client area)
//   import_dialog_shot --show DONE IMAGE [SWITCH...]
//       the same dialog on the display (SDL), kept open until the file DONE exists (at most 60 s)
//   import_dialog_shot --two DONE IMAGE SECOND [SWITCH...]
//       as --show with SECOND as the second configured image; prints "drive1 X Y" and "drive2 X Y"
//       (the rows of both images' drives) and "load X Y" (the "Load Prg as Map" switch) in the
//       dialog's client area, then "entries N" whenever the Sampler's map changes its count
//   import_dialog_shot --write ENSEMBLE.ens IMAGE [SWITCH...]
//       the ensemble of the window run with the Sampler on its panel, saved as ENSEMBLE.ens
//   import_dialog_shot --panel ENSEMBLE.ens IMAGE [SWITCH...]
//       the window run on ENSEMBLE.ens: "sampler X Y", the Sampler view's centre in the main
//       window's surface, and after a right click there "item X Y", the centre of the context
//       menu's "AKAI Import" in the menu's window
// (IMAGE becomes the only configured disc image in every mode but --two.)
//
// Exit status 0; 1 when the window run does not start, the dialog does not open or the picture
// cannot be written; 2 for bad arguments.
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "akai/AkaiDisc.h"
#include "app/dialogs/AkaiImportForm.h"
#include "app/shell/MainModule.h"
#include "app/dialogs/StepSource.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/SampleImportManager.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/AudioFileMap.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "platform/TimerService.h"
#include "pxg/App.h"
#include "pxg/ListControl.h"
#include "pxg/MenuPresenter.h"
#include "pxg/Window.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/PanelRunViews.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"

namespace {

// Takes the messages of another source until a file exists or a minute has passed; then it
// answers the quit message, which ends the dialog's loop.
class UntilFileSource : public platform::EventSource {
 public:
  UntilFileSource(platform::EventSource& inner, std::string done)
      : mInner(inner), mDone(std::move(done)), mUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60)) {}
  bool getMessage(platform::SystemMessage& out) override {
    if (std::filesystem::exists(mDone) || std::chrono::steady_clock::now() > mUntil) return false;
    return mInner.getMessage(out);
  }
  void post(const platform::SystemMessage& message) override { mInner.post(message); }
  void postQuit(int code) override { mInner.postQuit(code); }
  std::uint32_t mouseButtons() const override { return mInner.mouseButtons(); }
  std::uint32_t modifierKeys() const override { return mInner.modifierKeys(); }

 private:
  platform::EventSource& mInner;
  std::string mDone;
  std::chrono::steady_clock::time_point mUntil;
};

// The --two mode's points of the dialog, once it shows, and the count of the map's entries.
class TwoDrivesSource : public UntilFileSource {
 public:
  TwoDrivesSource(platform::EventSource& inner, std::string done, std::vector<std::string> images, TSModul* sampler)
      : UntilFileSource(inner, std::move(done)), mImages(std::move(images)), mSampler(sampler) {}
  bool getMessage(platform::SystemMessage& out) override {
    if (!mPrinted) PrintPoints();
    const int32_t entries = mSampler->mpSampleMap != nullptr ? mSampler->mpSampleMap->GetNumEntries() : 0;
    if (entries != mEntries) {
      mEntries = entries;
      std::cout << "entries " << entries << std::endl;
    }
    return UntilFileSource::getMessage(out);
  }

 private:
  void PrintPoints();
  std::vector<std::string> mImages;
  TSModul* mSampler;
  bool mPrinted = false;
  int32_t mEntries = 0;
};

using app::test::StepSource;

StepSource gSource;
bool gFailed = false;

// The innermost dialog, the import dialog.
VM::PXG::Dialog* ImportDialog() { return dynamic_cast<VM::PXG::Dialog*>(app::ModalDialogOwner()); }

void Keep(const std::string& path) {
  VM::PXG::Dialog* dialog = ImportDialog();
  VM::WKA::Picture picture;
  const bool copied = dialog != nullptr && tools::CopySurface(dialog->getWindowHandle(), picture);
  if (!tools::WritePictureFile("import_dialog_shot", copied ? &picture : nullptr, path)) gFailed = true;
}

// A click on row `row` of the partition list, printed as "click X Y" in the dialog's client area.
void ClickPartition(int32_t row) {
  VM::PXG::Dialog* dialog = ImportDialog();
  auto* manager = dialog != nullptr ? dynamic_cast<app::SampleImportManager*>(dialog->formManager()) : nullptr;
  app::AkaiImportForm* form = manager != nullptr ? manager->form() : nullptr;
  VM::PXG::ListControl* list = form != nullptr ? form->list(1) : nullptr;
  if (list == nullptr || static_cast<size_t>(row) >= list->rowCount()) {
    gFailed = true;
    return;
  }
  const TRect cell = list->getCellRect(row, 0);
  TPoint at((cell.mLeft + cell.mRight) / 2, (cell.mTop + cell.mBottom) / 2);
  dialog->formManager()->pointToContainer(form, at);
  std::cout << "click " << at.mX << " " << at.mY << std::endl;
  window_probe::PostClick(*dialog, at);
}

void TwoDrivesSource::PrintPoints() {
  VM::PXG::Dialog* dialog = ImportDialog();
  auto* manager = dialog != nullptr ? dynamic_cast<app::SampleImportManager*>(dialog->formManager()) : nullptr;
  app::AkaiImportForm* form = manager != nullptr ? manager->form() : nullptr;
  VM::PXG::ListControl* drives = form != nullptr ? form->list(0) : nullptr;
  VM::PXG::Control* load = form != nullptr ? form->getControl(app::AkaiImportForm::kLoad) : nullptr;
  if (drives == nullptr || load == nullptr || drives->rowCount() < mImages.size()) return;
  const auto& listed = akai::ALLibrary()->drive.Drives();
  for (size_t n = 0; n < mImages.size(); ++n) {
    for (size_t row = 0; row < listed.size() && row < drives->rowCount(); ++row) {
      if (listed[row].devicePath != mImages[n]) continue;
      const TRect cell = drives->getCellRect(static_cast<int32_t>(row), 0);
      TPoint at((cell.mLeft + cell.mRight) / 2, (cell.mTop + cell.mBottom) / 2);
      manager->pointToContainer(form, at);
      std::cout << "drive" << n + 1 << " " << at.mX << " " << at.mY << "\n";
    }
  }
  TPoint at((load->rect().mLeft + load->rect().mRight) / 2, (load->rect().mTop + load->rect().mBottom) / 2);
  manager->pointToContainer(form, at);
  std::cout << "load " << at.mX << " " << at.mY << std::endl;
  mPrinted = true;
}

// The right click on the Sampler's view, then where the context menu shows "AKAI Import".
class PanelSource : public tools::ScriptedSource {
 public:
  PanelSource() : tools::ScriptedSource(4, true) {}
  std::uint32_t window = 0;
  TPoint sampler;
  TPoint item{-1, -1};

 private:
  bool runStep(std::size_t index) override {
    switch (index) {
      case 0:
        postTo(window, window_probe::PressAt(sampler, VM::WKA::kMouseButtonRight));
        return true;
      case 1:
        postTo(window, window_probe::ReleaseAt(sampler, VM::WKA::kMouseButtonRight));
        return true;
      case 2:
        return true;  // the menu's window paints
      default: {
        const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
        const VM::PXG::MenuListControl* list = menus != nullptr ? menus->levelList(0) : nullptr;
        if (list == nullptr) {
          std::cerr << "import_dialog_shot: the right click on the Sampler opens no menu\n";
          return false;
        }
        for (int r = 0; list->row(r) != nullptr; ++r) {
          // The item must be there to be chosen.
          if (list->row(r)->id != 4200 || list->row(r)->greyed) continue;
          const int32_t h = list->rowHeight();
          item = TPoint(list->itemArea().mLeft + 20, list->itemArea().mTop + list->scrollY() + r * h + h / 2);
        }
        std::vector<platform::SystemMessage> escape;
        tools::AddKey(escape, 27, 1, 27);
        postTo(menus->levelWindow(0), escape);
        return item.mX >= 0;
      }
    }
  }
};

// The fixture Sampler, named "Sampler", in the program's ensemble.
TSModul* AddSampler() {
  TQuorbel& root = app::GetProgramRoot();
  TSModul* ensemble = root.GetEnsemble() != nullptr ? root.GetEnsemble()->GetRootModule() : nullptr;
  if (ensemble == nullptr) return nullptr;
  TSModul* sampler = TSModul::CreateByType(ensemble, 220, 0);
  if (sampler == nullptr || !ensemble->InsertChildModule(sampler)) return nullptr;
  sampler->SetName(TStr("Sampler"));
  return sampler;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: import_dialog_shot OPENED.tga CLICKED.tga IMAGE | --show DONE IMAGE [SWITCH...]\n";
    return 2;
  }
  const std::string mode = argv[1];
  const bool two = mode == "--two";
  const bool show = mode == "--show" || two;
  if (two && argc < 5) return 2;
  const int first = two ? 5 : 4;
  const std::string image = argv[3];
  // With --show on the display's backend, started as the program starts it.
  VM::PXG::App* application = window_probe::StartProgramModule("import_dialog_shot", show);
  if (application == nullptr) return 1;
  // The image as the only configured one.
  for (int i = 1; i <= 8; ++i) VM::QB::gSettings->deleteValue(("DiscImage" + std::to_string(i)).c_str(), VM::QB::kWriteUser);
  VM::QB::gSettings->setString("DiscImage1", image, VM::QB::kWriteUser);
  if (two) VM::QB::gSettings->setString("DiscImage2", argv[4], VM::QB::kWriteUser);
  const std::vector<std::string> args(argv + first, argv + argc);
  int status = 1;
  {
    std::vector<std::string> runArgs = args;
    if (mode == "--panel") runArgs.insert(runArgs.begin(), argv[2]);
    auto window = app::StartWindowRun(runArgs, application->resourceProvider(), std::cerr);
    TEnsemble* ensemble = window != nullptr ? app::GetProgramRoot().GetEnsemble() : nullptr;
    if (mode == "--panel") {
      auto* data = ensemble != nullptr ? dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData) : nullptr;
      EnsemblePanelView* panel = data != nullptr ? data->GetPanelWindow() : nullptr;
      CtrlView* view = panel != nullptr ? window_probe::FindPanelView<CtrlView>(*panel, "Sampler") : nullptr;
      if (view == nullptr) {
        std::cerr << "import_dialog_shot: the panel shows no Sampler\n";
      } else {
        VM::WKA::Size client;
        window->getSize(client, true);
        VM::WKA::Picture surface;
        const int32_t band = tools::CopySurface(window->getWindowHandle(), surface) ? surface.height() - client.height : 0;
        const TRect c = view->GetControlRect();
        PanelSource source;
        source.window = window->getWindowHandle();
        source.sampler = window_probe::ViewOnSurface(*view, TPoint((c.mLeft + c.mRight) / 2, (c.mTop + c.mBottom) / 2), band);
        window_probe::DispatchPosted();
        platform::EventSource* previous = platform::setEventSource(&source);
        VM::WKA::messageLoop(application);
        platform::setEventSource(previous);
        std::cout << "sampler " << source.sampler.mX << " " << source.sampler.mY << "\n"
                  << "item " << source.item.mX << " " << source.item.mY << "\n";
        if (!source.failed()) status = 0;
      }
    }
    TSModul* sampler = window != nullptr && mode != "--panel" ? AddSampler() : nullptr;
    if (mode == "--panel") {
    } else if (sampler == nullptr) {
      std::cerr << "import_dialog_shot: the window run does not start\n";
    } else if (mode == "--write") {
      if (app::GetProgramRoot().SaveEnsemble(VM::QB::FileName(argv[2]))) status = 0;
    } else {
      window_probe::DispatchPosted();
      if (two) {
        TwoDrivesSource until(platform::eventSource(), argv[2], {image, argv[4]}, sampler);
        platform::EventSource* previous = platform::setEventSource(&until);
        sampler->ImportSamples();
        platform::setEventSource(previous);
        status = 0;
      } else if (show) {
        // On the display until the test is done with it.
        UntilFileSource until(platform::eventSource(), argv[2]);
        platform::EventSource* previous = platform::setEventSource(&until);
        sampler->ImportSamples();
        platform::setEventSource(previous);
        status = 0;
      } else {
        const std::string opened = argv[1], clicked = argv[2];
        gSource.setSteps({[&] {
                           Keep(opened);
                           ClickPartition(1);
                         },
                         [&] { Keep(clicked); }}, true);
        platform::EventSource* previous = platform::setEventSource(&gSource);
        sampler->ImportSamples();
        platform::setEventSource(previous);
        if (!gFailed) status = 0;
      }
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
