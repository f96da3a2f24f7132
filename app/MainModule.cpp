// The program's module and application in the framework's life cycle.
#include "app/MainModule.h"

#include <iostream>

#include "app/Program.h"
#include "app/Startup.h"
#include "base/TStr.h"
#include "wka/CommandLine.h"
#include "wka/Init.h"

namespace app {
namespace {

// String-table id of the product name.
constexpr unsigned kProductNameId = 20000;

MainModule gMainModule;

}  // namespace

bool QuorbelApp::init() {
  status_ = RunProgram(args_, std::cout, std::cerr);
  requestQuit();
  return true;
}

bool MainModule::init() {
  status_ = 1;
  if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
  const std::vector<std::string>& all = VM::WKA::ProcessArguments();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  auto* application = new QuorbelApp(std::move(args), status_);
  LoadResourceString(title_, kProductNameId);
  application->setTitle(title_.c_str());
  return installApplication(application);
}

void MainModule::exit(bool) {
  destroyApplication();
  VM::WKA::Exit_WKA();
  StopProgram();
}

MainModule& TheMainModule() { return gMainModule; }

int RunMain(int argc, const char* const* argv) {
  VM::WKA::SetProcessArguments(argc, argv);
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gMainModule.status();
}

}  // namespace app
