// Test support of the tests that run the program's window: the main module started as the
// executable starts it, asked for its usage text so that no run of its own starts, and a window
// run of it over a file on the file device, driven by a scripted event source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/dialogs/StepSource.h"
#include "app/shell/WindowRun.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"

namespace app::test {

// The application of the started module; null when the module does not start.
inline VM::PXG::App* StartMainModule() {
  static const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  if (!app::TheMainModule().init()) return nullptr;
  return static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
}

// The window run of the ensemble file `file`, which MakeFile writes first (a fatal failure there
// starts no run). A fixture's own SetUp calls this one first and returns on a fatal failure.
class WindowRunTest : public ::testing::Test {
 protected:
  virtual void MakeFile() = 0;
  void SetUp() override {
    application = StartMainModule();
    ASSERT_NE(application, nullptr);
    MakeFile();
    if (HasFatalFailure()) return;
    previous = platform::setEventSource(&source);
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File", file}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    ensemble = app::GetProgramRoot().GetEnsemble();
    ASSERT_NE(ensemble, nullptr);
  }
  // The demo read into `made` and its first instrument, whose name `instrument` keeps; null
  // after a failure.
  TSModul* LoadDemoInstrument(TEnsemble& made) {
    if (!LoadEnsembleFile(&made, VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens"))) {
      ADD_FAILURE() << "the demo does not load";
      return nullptr;
    }
    TSModul* top = made.GetRootModule();
    for (int32_t i = 0; i < top->mNumChildren; ++i)
      if (top->mppChild[i]->mType == kTypeInstrument) {
        instrument = top->mppChild[i]->mName.ToStd();
        return top->mppChild[i];
      }
    ADD_FAILURE() << "the demo has no instrument";
    return nullptr;
  }
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
  }

  std::string file, instrument;
  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  StepSource source;
  platform::EventSource* previous = nullptr;
  TEnsemble* ensemble = nullptr;
};

}  // namespace app::test
