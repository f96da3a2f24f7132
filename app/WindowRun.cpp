// The program's desktop run.
#include "app/WindowRun.h"

#include <cstdlib>

#include "app/Devices.h"
#include "app/MainMenu.h"
#include "app/Program.h"
#include "app/ProgramAudio.h"
#include "app/ProgramRun.h"
#include "app/SplashScreen.h"
#include "app/Startup.h"
#include "control/MainWindowPlacement.h"
#include "platform/WindowBackend.h"
#include "structure/TEnsemble.h"
#include "wka/Application.h"
#include "xj/LMAAlsaDevice.h"
#include "xj/LMAJackDevice.h"

namespace app {
namespace {

// The device switches of the command line (the other switches are the headless run's).
bool ReadDeviceRequest(const std::vector<std::string>& args, DeviceRequest& request, std::string& error) {
  // Arguments that match no switch here are passed over without an error.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // Reads the argument after the switch as a whole decimal number and moves i past it. The text
    // must be used up to its end, so "48000" passes and "48k" is refused, as are an empty text, a
    // negative number, one above the limit and a missing argument.
    auto number = [&](int32_t limit, int32_t& to) {
      char* end = nullptr;
      const long v = hasValue ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
      if (!hasValue || end == args[i + 1].c_str() || *end != '\0' || v < 0 || v > limit) {
        error = a + " needs a number from 0 to " + std::to_string(limit);
        return false;
      }
      to = static_cast<int32_t>(v);
      ++i;
      return true;
    };
    if (a == "--jack" || a == "--device" || a == "--alsa") {
      // A device name already in the request means that an earlier switch chose one. The message
      // shows that choice by its device name and the new one by its switch.
      if (!request.device.empty()) {
        error = "one device at a time (" + request.device + " and " + a + ")";
        return false;
      }
      if (a == "--jack") {
        request.device = VM::XJ::LMAJackDevice::kName;
        continue;
      }
      if (!hasValue) {
        error = a + " needs a name";
        return false;
      }
      const std::string& value = args[++i];
      if (a == "--device") {
        request.device = value;
      } else {
        request.device = VM::XJ::AlsaDeviceName(value);
        // The PCM is announced under the name as typed, while the request carries the device name
        // derived from it.
        AddAlsaPcm(value);
      }
    } else if (a == "--midi-in" || a == "--midi-out") {
      if (!hasValue) {
        error = a + " needs a port name";
        return false;
      }
      (a == "--midi-in" ? request.midiIn : request.midiOut).push_back(args[++i]);
    } else if (a == "--rate") {
      if (!number(768000, request.rate)) return false;
    } else if (a == "--latency") {
      if (!number(10000, request.latencyMs)) return false;
    } else if (a == "--save-settings") {
      request.save = true;
    }
  }
  return true;
}

}  // namespace

// Brings the program up in a fixed order: switches, program start, audio device, menu and window,
// then the root controller with the start-up ensemble. A fatal step writes its message to err and
// returns null. From the choice of the device onwards, such an exit also stops the root audio
// first, so a new early return placed there must do the same.
std::unique_ptr<QuorbelMainWindow> StartWindowRun(const std::vector<std::string>& args,
                                                  VM::PXG::ResourceProvider& resources, std::ostream& err) {
  DeviceRequest request;
  std::string error;
  if (!ReadDeviceRequest(args, request, error)) {
    err << "quorbel: " << error << "\n";
    return nullptr;
  }
  if (!StartProgram()) {
    err << "quorbel: the general library could not be started\n";
    return nullptr;
  }
  const int chosen = ChooseProgramDevice(request, error, err);
  if (chosen != 0) {
    // Result 2 gets the hint about the device list added; any other nonzero result shows the bare
    // error.
    err << "quorbel: " << error << (chosen == 2 ? "; --list-devices shows them" : "") << "\n";
    StopRootAudio();
    return nullptr;
  }
  TQuorbel& root = GetProgramRoot();
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::HMenu menu;
  // A menu that cannot be made does not end the run; the menu bar is just not set.
  if (menu.create() && BuildMainMenu(menu) && application != nullptr) application->setMenuBar(menu);
  auto window = std::make_unique<QuorbelMainWindow>(&root, &resources);
  if (!window->create()) {
    err << "quorbel: the main window cannot be made\n";
    StopRootAudio();
    return nullptr;
  }
  root.SetMainMenu(menu.getHandle());
  // The stored placement is applied before the window is first shown, so it does not appear in one
  // place and then move. The loader gets the work area as width and height: edges at 100 and 1920
  // give a width of 1820.
  if (TEnsemble* ensemble = root.GetEnsemble()) {
    TWndProperty& record = ensemble->MainWindowRecord(0);
    const TRect area = platform::windowBackend().workArea();
    LoadMainWindowPlacement(record, area.mRight - area.mLeft, area.mBottom - area.mTop);
    window->applyPlacement(record);
  }
  window->show(true);
  // The start-up window shows while the root controller starts; it goes on either path.
  auto splash = std::make_unique<SplashScreen>(&resources, window.get());
  if (!splash->show()) err << "quorbel: the start-up picture (form 28) cannot be shown\n";

  const StartUpCommandLine line = ReadStartUpCommandLine(args);
  // Both callbacks hold references to locals of this function, so they must not be kept beyond it.
  auto load = [&line](TEnsemble&, std::string& e) { return LoadStartUpEnsemble(line.file, e); };
  auto prepare = [&err](TEnsemble& ensemble, std::string&) {
    // The run listens to OSC when it did at the end of the last run.
    if (!StartOscFromSettings(ensemble)) err << "quorbel: OSC could not open its network port\n";
    // A port that cannot be opened is reported but counts as success, so start-up goes on without
    // OSC.
    return true;
  };
  const bool started = StartUpProgramRoot(load, prepare, error);
  // The splash screen was given a pointer to the window, so it goes before the window can be
  // destroyed below.
  splash.reset();
  if (!started) {
    StopRootAudio();
    window->destroy();
    err << "quorbel: " << error << "\n";
    return nullptr;
  }
  return window;
}

}  // namespace app
