// What the headless pictures of the window run share: the program's module started as the
// program starts it (without its own run), and the dispatch of the messages posted so far.
#pragma once

#include <iostream>
#include <sstream>

#include "app/MainModule.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "pxg/App.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"

namespace window_probe {

// Dispatches the messages posted so far (the first paint among them): a marker is posted behind
// them and the loop's messages are dispatched until it comes back.
inline void DispatchPosted() {
  platform::SystemMessage marker;
  marker.kind = platform::SystemMessage::kNone;
  marker.code = -1;
  platform::eventSource().post(marker);
  platform::SystemMessage taken;
  for (int i = 0; i < 10000 && platform::eventSource().getMessage(taken); ++i) {
    if (taken.kind == marker.kind && taken.code == marker.code) return;
    VM::WKA::DispatchSystemMessage(taken);
  }
}

// Starts the program's module with its application on the headless backend; the application's
// own run on these arguments is the usage text, which is not wanted here. Null (with a message
// naming the tool) when the program does not start.
inline VM::PXG::App* StartProgramModule(const char* tool) {
  setenv("QUORBEL_HEADLESS", "1", 1);
  static const char* moduleArgs[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, moduleArgs);
  VM::WKA::SetInstance(platform::instanceModule());
  std::ostringstream usage;
  std::streambuf* out = std::cout.rdbuf(usage.rdbuf());
  const bool initialised = app::TheMainModule().init();
  std::cout.rdbuf(out);
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  if (!initialised || application == nullptr) {
    std::cerr << tool << ": the program does not start\n";
    return nullptr;
  }
  application->quitRequested = false;
  return application;
}

}  // namespace window_probe
