// What the program's faces install at start-up: every routine table and hook that the engine,
// the event handlers and the OSC manager declare is filled, and the ensemble's engine runs with
// the hooks of MIDI, the decks and OSC. An empty one leaves a family of modules silent or a road
// that ends in a default that does nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/program/DemoTestSupport.h"
#include "app/shell/StartUpChecksTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/shell/MainModuleTestSupport.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "app/shell/WindowRun.h"
#include "control/CtrlServices.h"
#include "control/CtrlStoreServices.h"
#include "control/TQuorbel.h"
#include "engine/BlockProcessing.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/TAudioEngine.h"
#include "pxg/App.h"
#include "structure/CtrlModuleOps.h"
#include "structure/EnsembleServices.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/PortBinding.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TableAccess.h"

namespace {

using app::test::ExpectEngineHooked;
using app::test::ExpectEveryTableAndServiceFilled;

TEST(StartUpHooks, TheHeadlessRenderFillsEveryTableAndHooksItsEngine) {
  ASSERT_TRUE(app::StartProgram());
  ExpectEveryTableAndServiceFilled(false);
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*ensemble);
  bool prepared = false;
  app::RenderResult result;
  std::string error;
  const auto check = [&](std::string&) {
    ExpectEngineHooked(*ensemble);
    prepared = true;
    return true;
  };
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, {{0.0, true, 0, 57, 100}}, 0.05, result, error, 44100, check)) << error;
  EXPECT_TRUE(prepared);
}

TEST(StartUpHooks, TheWindowRunFillsEveryTableAndHooksTheEnsemblesEngine) {
  VM::PXG::App* application = app::test::StartMainModule();
  ASSERT_NE(application, nullptr);
  std::ostringstream err;
  std::unique_ptr<app::QuorbelMainWindow> window =
      app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  ExpectEveryTableAndServiceFilled(true);
  ASSERT_NE(app::GetProgramRoot().GetEnsemble(), nullptr);
  ExpectEngineHooked(*app::GetProgramRoot().GetEnsemble());
  window.reset();
  app::StopRootAudio();
  app::TheMainModule().exit(true);
}

}  // namespace
