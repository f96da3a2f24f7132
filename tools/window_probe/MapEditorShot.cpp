// map_editor_shot: the sample-map editor as the window run opens it from the same switches and
// settings folder, for the display tests that compare it with the editor on a real display.
// Without --sampler the editor opens as View > Show Map Editor opens it for the ensemble (no
// sample module); with --sampler a Sampler named "Sampler" is added to the ensemble with the
// three samples one.wav, two.wav and three.wav of FOLDER (written there when missing) and the
// editor opens for it with the second entry current; --loop-on then clicks the sample page's
// "Loop" switch on and leaves the pointer over it; --context then right-clicks the current
// entry's zone and prints "context X Y", where it clicked in the window; --drop FILE drops FILE
// on the zone area as the shell does and prints "drop X Y", where, and "entries N" after it.
//
//   map_editor_shot PICTURE.tga [--sampler FOLDER [--loop-on] [--context] [--drop FILE]] [SWITCH...]
//       the headless picture of the editor's window as a TGA file
//   map_editor_shot --show DONE [--sampler FOLDER | --module NAME] [SWITCH...]
//       the same editor on the display (SDL), kept open until the file DONE exists (at most 60 s);
//       with --module, the editor of the ensemble's sample module NAME (the ensemble a switch
//       names); prints "key X Y", where the keyboard strip's key 60 lies in the editor's window,
//       "area LEFT TOP RIGHT BOTTOM KEYWIDTH", the zone area there, and at the end one line
//       "entry KEYLOW KEYHIGH VELLOW VELHIGH ROOT" for each entry of the map
//
// Exit status 0; 1 when the window run does not start or the picture cannot be written; 2 for
// bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/program/WavWriter.h"
#include "app/shell/WindowRun.h"
#include "pxg/Switch.h"
#include "panel/MatrixMappingControl.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "pxg/App.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"
#include "wka/WindowEvents.h"

namespace {

// A mono 16-bit WAV file of `frames` frames of a ramp at 44100 Hz.
bool WriteWav(const std::string& path, uint32_t frames) {
  std::vector<float> ramp(frames);
  for (uint32_t i = 0; i < frames; ++i) ramp[i] = static_cast<float>(static_cast<int32_t>((i * 97) % 20000) - 10000) / 32768.0f;
  std::string error;
  return app::WriteWavFile(path, ramp, 1, 44100, app::WavSampleFormat::kPcm16, error);
}

// The fixture Sampler with three entries, the second current, shown in the editor.
bool OpenFixtureSampler(const std::string& folder) {
  TQuorbel& root = app::GetProgramRoot();
  TSModul* ensemble = root.GetEnsemble() != nullptr ? root.GetEnsemble()->GetRootModule() : nullptr;
  if (ensemble == nullptr) return false;
  TSModul* sampler = TSModul::CreateByType(ensemble, 220, 0);
  if (sampler == nullptr || !ensemble->InsertChildModule(sampler) || sampler->mpSampleMap == nullptr) return false;
  sampler->SetName(TStr("Sampler"));
  const std::pair<const char*, uint32_t> samples[] = {{"one.wav", 22050}, {"two.wav", 44100}, {"three.wav", 66150}};
  for (const auto& [name, frames] : samples) {
    const std::string path = folder + "/" + name;
    if (!std::filesystem::exists(path)) WriteWav(path, frames);
    if (sampler->mpSampleMap->AddAudioFile(VM::QB::FileName(path)) == nullptr) return false;
  }
  sampler->mpSampleMap->mModified = 0;
  root.OpenMapEditor(sampler);
  root.SetMapEditorSample(sampler->mpSampleMap->GetEntry(1));
  return true;
}

}  // namespace

// The sample module of the name, in the module's tree.
TSModul* FindSampleModule(TSModul* module, const std::string& name) {
  if (module == nullptr) return nullptr;
  if (module->IsSampleModule() && module->mName.ToStd() == name) return module;
  for (int32_t i = 0; i < module->mNumChildren; ++i)
    if (TSModul* found = FindSampleModule(module->mppChild[i], name)) return found;
  return nullptr;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: map_editor_shot PICTURE.tga | --show DONE [--sampler FOLDER] [SWITCH...]\n";
    return 2;
  }
  const bool show = std::string(argv[1]) == "--show";
  if (show && argc < 3) return 2;
  int first = show ? 3 : 2;
  std::string samplerFolder;
  if (first + 1 < argc && std::string(argv[first]) == "--sampler") {
    samplerFolder = argv[first + 1];
    first += 2;
  }
  std::string moduleName;
  if (show && samplerFolder.empty() && first + 1 < argc && std::string(argv[first]) == "--module") {
    moduleName = argv[first + 1];
    first += 2;
  }
  bool loopOn = false, context = false;
  if (!show && !samplerFolder.empty() && first < argc && std::string(argv[first]) == "--loop-on") {
    loopOn = true;
    ++first;
  }
  if (!show && !samplerFolder.empty() && first < argc && std::string(argv[first]) == "--context") {
    context = true;
    ++first;
  }
  std::string dropFile;
  if (!show && !samplerFolder.empty() && first + 1 < argc && std::string(argv[first]) == "--drop") {
    dropFile = argv[first + 1];
    first += 2;
  }
  // With --show on the display's backend, started as the program starts it.
  VM::PXG::App* application = window_probe::StartProgramModule("map_editor_shot", show);
  if (application == nullptr) return 1;
  const std::vector<std::string> args(argv + first, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    if (window != nullptr && shell != nullptr) {
      window_probe::DispatchPosted();
      bool opened = true;
      if (!moduleName.empty()) {
        TSModul* module = FindSampleModule(app::GetProgramRoot().GetEnsemble()->GetRootModule(), moduleName);
        opened = module != nullptr;
        if (opened) app::GetProgramRoot().OpenMapEditor(module);
      } else if (samplerFolder.empty()) {
        VM::WKA::CommandEvent command{1262};
        application->sendEvent(VM::WKA::kEventCommand, &command);
      } else {
        opened = OpenFixtureSampler(samplerFolder);
      }
      app::MapEditorManager& editor = shell->mapEditor;
      app::ToolWindow* shown = editor.window();
      if (!opened || shown == nullptr) {
        std::cerr << "map_editor_shot: the editor does not open\n";
      } else if (show) {
        // Where the keyboard strip's middle C lies in the window (its lower, wide part).
        if (auto* matrix = dynamic_cast<MatrixMappingControl*>(editor.matrix().getControl(app::MapMatrixPanel::kMatrix))) {
          TRect upper, lower;
          matrix->GetKeyRects(60, upper, lower);
          TPoint at((lower.mLeft + lower.mRight) / 2, (lower.mTop + lower.mBottom) / 2);
          editor.pointToContainer(&editor.matrix(), at);
          std::cout << "key " << at.mX << " " << at.mY << std::endl;
          // The zone area's corners in the window (right and bottom exclusive) and a key's width.
          const TRect area = matrix->GetZoneAreaRect();
          TPoint topLeft(area.mLeft, area.mTop), bottomRight(area.mRight, area.mBottom);
          editor.pointToContainer(&editor.matrix(), topLeft);
          editor.pointToContainer(&editor.matrix(), bottomRight);
          std::cout << "area " << topLeft.mX << " " << topLeft.mY << " " << bottomRight.mX << " " << bottomRight.mY
                    << " " << matrix->GetKeyWidth() << std::endl;
        }
        // On the display until the test is done with it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        platform::SystemMessage message;
        while (!std::filesystem::exists(argv[2]) && std::chrono::steady_clock::now() < until &&
               platform::eventSource().getMessage(message))
          VM::WKA::DispatchSystemMessage(message);
        // The map as the user left it: one line per entry, its keys, velocities and root.
        const TSModul* edited = editor.module();
        if (edited != nullptr && edited->mpSampleMap != nullptr) {
          for (int32_t i = 0; i < edited->mpSampleMap->GetNumEntries(); ++i) {
            const TAudioFileMapEntry* e = edited->mpSampleMap->GetEntry(i);
            std::cout << "entry " << int(e->mKeyLow) << " " << int(e->mKeyHigh) << " " << int(e->mVelLow) << " "
                      << int(e->mVelHigh) << " " << int(e->mRootKey.load()) << "\n";
          }
        }
        status = 0;
      } else {
        // "Loop" clicked on: its value turns on and its listeners hear it, the pointer over it.
        auto* loop = dynamic_cast<VM::PXG::SwitchControl*>(editor.samplePage().getControl(app::MapSamplePanel::kLoop));
        if (loopOn && loop != nullptr) {
          loop->sendEvent(VM::PXG::kEventMouseEntered, nullptr);
          loop->setValue(1);
          VM::PXG::SwitchReport report{};
          report.value = 1;
          loop->notifyListeners(VM::PXG::kEventSwitch, &report, false);
        }
        // A right click on the current entry's zone, 2 pixels inside its visible top-left corner;
        // its place in the window is printed for the display test.
        auto* matrix = dynamic_cast<MatrixMappingControl*>(editor.matrix().getControl(app::MapMatrixPanel::kMatrix));
        TAudioFileMapEntry* current = editor.module() != nullptr && editor.module()->mpSampleMap != nullptr
                                          ? editor.module()->mpSampleMap->GetEntry(1)
                                          : nullptr;
        if (context && matrix != nullptr && current != nullptr) {
          // The pointer has left "Loop" for the zone.
          if (loop != nullptr) loop->sendEvent(VM::PXG::kEventMouseLeft, nullptr);
          const TRect zone = matrix->GetZoneRect(*current), area = matrix->GetZoneAreaRect();
          VM::PXG::MouseEventRecord press;
          press.x = std::max(zone.mLeft, area.mLeft) + 2;
          press.y = std::max(zone.mTop, area.mTop) + 2;
          press.button = 2;
          press.action = 1;
          TPoint at(press.x, press.y);
          editor.pointToContainer(&editor.matrix(), at);
          std::cout << "context " << at.mX << " " << at.mY << "\n";
          matrix->onEvent(VM::PXG::kEventMouseButton, &press);
        }
        // FILE dropped on the zone area, 40 pixels right of and 20 below its top-left corner, as
        // the window hears a drop from the shell; its place in the window is printed.
        if (!dropFile.empty() && matrix != nullptr) {
          const TRect area = matrix->GetZoneAreaRect();
          TPoint at(area.mLeft + 40, area.mTop + 20);
          editor.pointToContainer(&editor.matrix(), at);
          std::cout << "drop " << at.mX << " " << at.mY << "\n";
          platform::SystemMessage m;
          m.kind = platform::SystemMessage::kWindow;
          m.id = shown->getWindowHandle();
          m.code = VM::WKA::kMsgDropFiles;
          m.input.x = at.mX;
          m.input.y = at.mY;
          m.files = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{dropFile});
          VM::WKA::DispatchWindowMessage(m);
          std::cout << "entries " << editor.module()->mpSampleMap->GetNumEntries() << "\n";
        }
        // The picture as the repaint timer's next tick paints it, copied to the window.
        editor.paint(editor.picture(), false);
        shown->invalidate();
        window_probe::DispatchPosted();
        VM::WKA::Picture picture;
        const bool copied = tools::CopySurface(shown->getWindowHandle(), picture);
        if (tools::WritePictureFile("map_editor_shot", copied ? &picture : nullptr, argv[1])) status = 0;
      }
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
