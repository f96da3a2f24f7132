// The program's module and application in the framework's life cycle.
#include "app/MainModule.h"

#include <iostream>

#include "app/FormLibrary.h"
#include "app/FileTypeTable.h"
#include "app/Program.h"
#include "app/SharedResources.h"
#include "app/WaveLoopControl.h"
#include "qb/Settings.h"
#include "structure/files/Backups.h"
#include "app/Startup.h"
#include "pxg/Library.h"
#include "base/TStr.h"
#include "panel/PanelFonts.h"
#include "panel/PanelSubForm.h"
#include "platform/WindowBackend.h"
#include "qb/ProgramCursors.h"
#include "wka/CommandLine.h"
#include "wka/Cursors.h"
#include "wka/DragDrop.h"
#include "wka/Init.h"

namespace app {
namespace {

// String-table id of the product name.
constexpr unsigned kProductNameId = 20000;

MainModule gMainModule;

}  // namespace

bool QuorbelApp::init() {
  VM::PXG::App::init();
  LoadSettings(resourceProvider());
  status_ = RunProgram(args_, std::cout, std::cerr);
  requestQuit();
  return true;
}

void RegisterProgramControlTypes() {
  // The program's own control and form types, in this order: control "WaveLoopControl",
  // control "MatrixMappingControl", form type "QuorbelPXGSubForm", controls "Mover",
  // "BrowserTree" and "PicturePreview", form types "SubReceiveInt", "SubReceiveExt",
  // "SubMidiReceive" and "SubAutomation". Each type's line comes with the type.
  // -- the waveform display
  WaveLoopControl::registerClass();
  // --
  QuorbelPXGSubForm::registerType();
}

void QuorbelApp::exit(bool initResult) {
  SaveSettings(resourceProvider());
  // The panel fonts go back before the resource set closes.
  ReleasePanelFonts(resourceProvider().fontManager());
  VM::PXG::App::exit(initResult);
}

void QuorbelApp::LoadSettings(VM::PXG::ResourceProvider& resources) {
  SetUpSharedResources();
  // The shared panel fonts, from the form resources just opened.
  InitPanelFonts(resources.fontManager());
}

void QuorbelApp::SaveSettings(VM::PXG::ResourceProvider&) {
  if (!AreSharedResourcesSetUp()) return;
  if (VM::QB::gSettings != nullptr) WriteBackupSettings();
  ReleaseSharedResources();
}

bool MainModule::init() {
  status_ = 1;
  // SDL2 when a display is there and nothing forces the headless backend.
  platform::SelectWindowBackend();
  // The general library, the settings store and the device bridge library first: everything
  // below may read a setting.
  if (!StartProgramWithoutDevices()) return false;
  if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
  if (!StartFormLibrary()) return false;
  RegisterProgramControlTypes();
  RegisterFileTypes();
  LoadProgramCursors();
  RegisterDataTypeIds();
  VM::WKA::SetDragDropCursors(static_cast<const platform::NativeCursor*>(gDragAcceptCursor),
                              static_cast<const platform::NativeCursor*>(gDragRefuseCursor));
  const std::vector<std::string>& all = VM::WKA::ProcessArguments();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  auto* application = new QuorbelApp(std::move(args), status_);
  LoadResourceString(title_, kProductNameId);
  application->setTitle(title_.c_str());
  return installApplication(application);
}

void MainModule::exit(bool) {
  destroyApplication();
  UnregisterDataTypeIds();
  UnregisterFileTypes();
  ReleaseProgramCursors();
  VM::PXG::Exit_PXG();
  VM::WKA::Exit_WKA();
  StopProgram();
  platform::ReleaseWindowBackend();
}

MainModule& TheMainModule() { return gMainModule; }

int RunMain(int argc, const char* const* argv) {
  VM::WKA::SetProcessArguments(argc, argv);
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gMainModule.status();
}

}  // namespace app
