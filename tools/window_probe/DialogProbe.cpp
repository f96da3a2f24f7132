// dialog_probe: the fixtures and headless pictures of the program's dialogs display test.
//
//   dialog_probe ensemble FOLDER
//     writes FOLDER/a.wav and FOLDER/missing.ens, an ensemble whose sampler plays a.wav from
//     where it lies (the sample data not kept in the ensemble)
//   dialog_probe box SET CAPTION TEXT OUT.tga
//     the client area of the message box of button set SET (the base library's 0 to 4) as the
//     program shows it, at its first paint
//   dialog_probe locate NAME FOLDER OUT.tga
//     the client area of the open chooser the program shows to locate the sample file NAME,
//     starting in FOLDER, at its first paint
//
// The pictures are made on the headless backend (QUORBEL_HEADLESS=1). Exit status 0, 1 when the
// fixture or the picture cannot be made, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/FileChooserDialog.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/shell/Startup.h"
#include "app/program/WavWriter.h"
#include "io/TFileName.h"
#include "platform/EventSource.h"
#include "platform/MessageBox.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "qb/FileTypes.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/Backups.h"
#include "structure/files/StructureFiles.h"
#include "tools/form_viewer/FormToolModule.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "wka/Module.h"

namespace {

std::vector<std::string> gArgs;
int gStatus = 1;

// Ticks the timer once so the dialog paints, keeps the innermost dialog's surface and quits.
class FirstPaint : public platform::HeadlessEventSource {
 public:
  bool getMessage(platform::SystemMessage& out) override {
    bool quit = false;
    if (posted_.take(out, quit)) return true;
    if (quit) return false;
    if (!ticked_ && platform::guiTimers().driverId() != 0) {
      ticked_ = true;
      out = platform::SystemMessage();
      out.kind = platform::SystemMessage::kTimer;
      out.id = platform::guiTimers().driverId();
      out.value = platform::kTimerPeriodMs;
      return true;
    }
    VM::WKA::WindowBase* dialog = app::ModalDialogOwner();
    kept = dialog != nullptr && tools::CopySurface(dialog->getWindowHandle(), picture);
    return false;
  }
  void post(const platform::SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }

  VM::WKA::Picture picture;
  bool kept = false;

 private:
  platform::PostedMessages posted_;
  bool ticked_ = false;
};

// The message box of the base library's button set: the platform set its boxes map it to.
platform::MessageButtons ButtonsOf(int set) {
  switch (set) {
    case 1: return platform::MessageButtons::OkCancel;
    case 2: return platform::MessageButtons::YesNo;
    case 3: return platform::MessageButtons::YesNoCancel;
    case 4: return platform::MessageButtons::RetryCancel;
    default: return platform::MessageButtons::Ok;
  }
}

class ProbeApp : public VM::PXG::App {
 public:
  bool init() override {
    VM::PXG::App::init();
    requestQuit();
    if (!platform::windowBackend().headless()) {
      std::cerr << "dialog_probe: pictures are made on the headless backend (QUORBEL_HEADLESS=1)\n";
      return true;
    }
    // The folder listing tells files from folders by the built-in types, as in the program.
    VM::QB::RegisterBuiltinFileTypes();
    FirstPaint source;
    platform::EventSource* previous = platform::setEventSource(&source);
    std::string out;
    if (gArgs[0] == "box") {
      platform::MessageBoxRequest request;
      request.buttons = ButtonsOf(std::atoi(gArgs[1].c_str()));
      request.caption = gArgs[2];
      request.text = gArgs[3];
      out = gArgs[4];
      app::DialogMessageBoxSink sink(&resourceProvider());
      sink.show(request);
    } else {
      // As the sample locator asks.
      platform::OpenFileRequest request;
      request.title = "Where is \"" + gArgs[1] + "\"?";
      request.initialFolder = gArgs[2];
      request.initialName = gArgs[1];
      int count = 0;
      const FileDialogFilter* filters = FileDialogFilters(kFileAudio, count);
      for (int i = 0; i < count; ++i) request.filters.emplace_back(filters[i].description, filters[i].pattern);
      out = gArgs[3];
      app::DialogFileChooser chooser(&resourceProvider());
      chooser.chooseOpenFile(request);
    }
    platform::setEventSource(previous);
    gStatus = source.kept && tools::WritePictureFile("dialog_probe", &source.picture, out) ? 0 : 1;
    return true;
  }
};

tools::FormToolModule<ProbeApp> gModule;

int WriteEnsemble(const std::string& folder) {
  app::InstallProgramServices();
  GetBackupSettings().createBackups = 0;
  const std::string wav = folder + "/a.wav";
  // A tenth of a second of a rising ramp.
  std::vector<float> samples(4410);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / static_cast<float>(samples.size());
  std::string error;
  if (!app::WriteWavFile(wav, samples, 1, 44100, app::WavSampleFormat::kPcm16, error)) {
    std::cerr << "dialog_probe: " << error << "\n";
    return 1;
  }
  TEnsemble ensemble(nullptr);
  TSModul* instrument = app::BuildSampleEnsemble(ensemble, 220, wav);
  if (instrument == nullptr) return 1;
  for (int i = 0; i < instrument->mNumChildren; ++i)
    instrument->mppChild[i]->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, false);
  if (!SaveToFile(ensemble.GetRootModule(), VM::QB::FileName(folder + "/missing.ens"))) {
    std::cerr << "dialog_probe: cannot write " << folder << "/missing.ens\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gArgs.assign(argv + 1, argv + argc);
  const bool ok = (gArgs.size() == 2 && gArgs[0] == "ensemble") || (gArgs.size() == 5 && gArgs[0] == "box") ||
                  (gArgs.size() == 4 && gArgs[0] == "locate");
  if (!ok) {
    std::cerr << "usage: dialog_probe ensemble FOLDER | box SET CAPTION TEXT OUT.tga | locate NAME FOLDER OUT.tga\n";
    return 2;
  }
  if (gArgs[0] == "ensemble") return WriteEnsemble(gArgs[1]);
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gStatus;
}
