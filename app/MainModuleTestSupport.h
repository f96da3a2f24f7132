// Test support of the tests that run the program's window: the main module started as the
// executable starts it, asked for its usage text so that no run of its own starts.
#pragma once

#include "app/MainModule.h"
#include "pxg/App.h"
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

}  // namespace app::test
