// The program's module and application in the framework's life cycle.
#include "app/MainModule.h"

#include <iostream>

#include "app/FormLibrary.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "pxg/Library.h"
#include "base/TStr.h"
#include "panel/PanelFonts.h"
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

VM::WKA::DragType gDragTypeFiles = 0, gDragTypeWire = 0, gDragTypeModule = 0;

namespace {

}  // namespace

bool QuorbelApp::init() {
  VM::PXG::App::init();
  // The shared panel resources, after the form resources they come from.
  InitPanelFonts(resourceProvider().fontManager());
  status_ = RunProgram(args_, std::cout, std::cerr);
  requestQuit();
  return true;
}

bool MainModule::init() {
  status_ = 1;
  // SDL2 when a display is there and nothing forces the headless backend.
  platform::SelectWindowBackend();
  if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
  if (!StartFormLibrary()) return false;
  LoadProgramCursors();
  VM::WKA::SetDragDropCursors(static_cast<const platform::NativeCursor*>(gDragAcceptCursor),
                              static_cast<const platform::NativeCursor*>(gDragRefuseCursor));
  // Files first, then the program's own drag types (they become 0x8001 and 0x8002).
  VM::WKA::registerDragType(gDragTypeFiles, VM::WKA::kDragTypeFiles);
  VM::WKA::newDragType(gDragTypeWire, "Quorbel::Wire");
  VM::WKA::newDragType(gDragTypeModule, "Quorbel::Module");
  const std::vector<std::string>& all = VM::WKA::ProcessArguments();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  auto* application = new QuorbelApp(std::move(args), status_);
  LoadResourceString(title_, kProductNameId);
  application->setTitle(title_.c_str());
  return installApplication(application);
}

void MainModule::exit(bool) {
  destroyApplication();
  VM::WKA::clearDragTypes();
  ReleaseProgramCursors();
  VM::PXG::Exit_PXG();
  VM::WKA::Exit_WKA();
  StopProgram();
  platform::ReleaseWindowBackend();
}

void QuorbelApp::exit(bool initResult) {
  ReleasePanelFonts(resourceProvider().fontManager());
  VM::PXG::App::exit(initResult);
}

MainModule& TheMainModule() { return gMainModule; }

int RunMain(int argc, const char* const* argv) {
  VM::WKA::SetProcessArguments(argc, argv);
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gMainModule.status();
}

}  // namespace app
