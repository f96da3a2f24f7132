// The idle window's repaints: the program's window run on the headless display (the demo on the
// file device), its toolbox's CPU label set to another text and painted, as the toolbox's timer
// does several times a second, and the whole window painted again.
//
//   bench_window [label|full]
//   valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=label.cg build/bench/bench_window label
//
// It prints the wall time of one label repaint and of one full repaint (medians). Under callgrind
// only the measured repaints of the kind named are counted: the file's total ("summary")
// divided by the repaints the program prints is the instructions of one repaint. Goal: a label
// repaint within 0.2 M instructions.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/dialogs/StepSource.h"
#include "app/shell/ToolboxForm.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "pxg/ValueEdit.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepaints = 200;

// Runs `act` (which paints what it changed) `count` times, one round per step of the event
// source (the program's timer ticks between them, outside the measure); the median wall time of
// one round in microseconds. Callgrind counts only these rounds when `counted`.
double Measure(app::test::StepSource& source, VM::WKA::Application* application, VM::WKA::WindowBase& window,
               int count, bool counted, const std::function<void(int)>& act) {
  std::vector<double> times;
  std::vector<std::function<void()>> steps;
  for (int i = 0; i < count; ++i) {
    steps.push_back([&, i] {
      window.update();  // what the timer tick invalidated, outside the measure
      if (counted) CALLGRIND_START_INSTRUMENTATION;
      const Clock::time_point started = Clock::now();
      act(i);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
      if (counted) CALLGRIND_STOP_INSTRUMENTATION;
    });
  }
  source.setSteps(std::move(steps));
  // The start-up asked for the usage text only, which left a quit request behind.
  application->quitRequested = false;
  VM::WKA::messageLoop(application);
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (!kind.empty() && kind != "label" && kind != "full") {
    std::fprintf(stderr, "usage: bench_window [label|full]\n");
    return 2;
  }
  static const char* program[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, program);
  if (!app::TheMainModule().init()) {
    std::fprintf(stderr, "bench_window: the main module does not start\n");
    return 1;
  }
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  app::test::StepSource source;
  platform::EventSource* previous = platform::setEventSource(&source);
  std::ostringstream err;
  std::unique_ptr<app::QuorbelMainWindow> window =
      app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  if (window == nullptr) {
    std::fprintf(stderr, "bench_window: %s\n", err.str().c_str());
    return 1;
  }
  auto* toolbox = dynamic_cast<app::ToolboxForm*>(app::GetProgramRoot().GetToolbox());
  auto* load = toolbox != nullptr ? dynamic_cast<VM::PXG::ValueEditControl*>(toolbox->getControl(37)) : nullptr;
  if (load == nullptr) {
    std::fprintf(stderr, "bench_window: the toolbox has no CPU label\n");
    return 1;
  }
  // Settle: the first paints of the window, its bar and its toolbox.
  Measure(source, application, *window, 3, false, [&](int) {
    window->invalidate();
    window->update();
  });
  // A label changes as the toolbox's timer changes it: the form manager paints the dirty
  // controls and presents them.
  VM::PXG::FormManager* forms = window->formManager();
  const double label = Measure(source, application, *window, kRepaints, kind == "label", [&](int i) {
    load->setLabel(i % 2 == 0 ? "12.5 %" : "13.5 %");
    forms->paint(forms->picture(), true);
  });
  const double full = Measure(source, application, *window, kRepaints, kind == "full", [&](int) {
    window->invalidate();
    window->update();
  });
  std::printf("idle window repaints, %d of each kind%s\n", kRepaints,
              kind.empty() ? "" : (" (callgrind counts the " + kind + " repaints)").c_str());
  std::printf("%-28s %10.1f us\n", "CPU label repaint (median)", label);
  std::printf("%-28s %10.1f us\n", "full repaint (median)", full);
  window.reset();
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  platform::setEventSource(previous);
  return 0;
}
