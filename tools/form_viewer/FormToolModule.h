// The module of the form tools (form_viewer, form_probe): the framework and the form library
// started as the program starts them (with the program's own control types), then the tool's application APP installed.
#pragma once

#include "app/shell/FormLibrary.h"
#include "app/shell/MainModule.h"
#include "platform/WindowBackend.h"
#include "pxg/Library.h"
#include "wka/Init.h"
#include "wka/Module.h"

namespace tools {

template <class APP>
class FormToolModule : public VM::WKA::AppModule {
 public:
  bool init() override {
    platform::SelectWindowBackend();
    if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
    if (!app::StartFormLibrary()) return false;
    // The program's own control types, so that its forms show as in the program.
    app::RegisterProgramControlTypes();
    return installApplication(new APP());
  }
  void exit(bool) override {
    destroyApplication();
    VM::PXG::Exit_PXG();
    VM::WKA::Exit_WKA();
    platform::ReleaseWindowBackend();
  }
};

}  // namespace tools
