// The audio setup dialog's pages as the user's choices see them: the device page (driver type,
// output and capture device, sample rate, latencies), the routing page (a device port for each
// instrument channel) and the MIDI page (each MIDI port on or off). Device choices act on the
// driver layer at once; routing and MIDI switches are copies that OK applies. The state the
// pages share belongs to the dialog and dies with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xj/DeviceProperties.h"

namespace VM::XJ {

class BridgeEngine;
class ImpBase;
class AudioRoutingPage;

constexpr int32_t kSetupChannels = 32;  // channel map and MIDI switch entries of each direction

// The name of a driver type; empty for a type without one.
std::string DriverTypeName(uint32_t type);

// What the device page's controls show.
struct DevicePageView {
  std::string driverType = "MultiMedia";      // label 8
  std::string outputDevice = "- not selected -";  // label 6
  std::string captureDevice = "- not selected -";  // label 10
  std::string sampleRate = "44100 Hz";        // label 22
  std::string outputLatencyText = "20 ms";    // label 19
  std::string inputLatencyText = "20 ms";     // label 25
  bool captureActive = false;                 // labels 9, 10 and switch 15
  bool controlPanelActive = false;            // switch 103
  bool outputSelectorActive = false;          // selector 2
  bool inputSelectorActive = false;           // selector 3, labels 25 and 20
  uint32_t outputMin = 0, outputMax = 400, inputMin = 0, inputMax = 400;
  uint32_t outputValue = 0, inputValue = 0;   // the selectors' values
};

// The state the pages share while the dialog exists.
struct AudioSetupState {
  BridgeEngine* engine = nullptr;
  ImpBase* bridge = nullptr;
  AudioRoutingPage* routing = nullptr;
  int32_t device = -1;      // the selected output device
  float sampleRate = 44100.0f;
  uint32_t outputLatency = 10, inputLatency = 10;  // ms
  int32_t driverType = -1;
};

class AudioDevicePage {
 public:
  explicit AudioDevicePage(AudioSetupState& state) : state_(state) {}

  // The device list of the driver layer; then the default device when none is selected and the
  // displays.
  void initialize(const std::vector<uint32_t>& devices);
  // Releases the selected device, selects this one and acquires it; false when that fails (the
  // selection stays on it without an open device). The routing page follows the selection.
  bool selectDevice(uint32_t device);
  void refreshDevice();
  void refreshSampleRate();
  void refreshLatency(bool apply);

  // The items of the menus (texts), and the choice of item k; a k outside the items changes
  // nothing.
  std::vector<std::string> driverTypeItems() const;
  void chooseDriverType(int32_t k);
  std::vector<std::string> deviceItems() const;
  void chooseDevice(int32_t k);
  std::vector<std::string> captureItems() const;
  void chooseCapture(int32_t k);
  std::vector<std::string> sampleRateItems() const;
  void chooseSampleRate(int32_t k);
  // The selectors' values.
  void setOutputLatency(float ms);
  void setInputLatency(float ms);
  void openControlPanel();

  const DevicePageView& view() const { return view_; }

 private:
  std::vector<uint32_t> driverTypes() const;
  std::vector<uint32_t> devicesOfType() const;
  std::vector<uint32_t> usableRates() const;

  AudioSetupState& state_;
  DevicePageView view_;
  std::vector<uint32_t> devices_;
  std::vector<CaptureDevice> captures_;
  bool captureAvailable_ = false;
};

class AudioRoutingPage {
 public:
  explicit AudioRoutingPage(AudioSetupState& state) : state_(state) { inputMap.fill(-1), outputMap.fill(-1); }

  // The direction switches and the first direction shown; the rows.
  void initialize();
  // The one-to-one routing the device and the bridge both have ports and channels for.
  void deviceChanged(int32_t device);
  void showOutputs(bool outputs);
  bool showsOutputs() const { return outputs_; }
  bool outputsEnabled() const { return outputsEnabled_; }
  bool inputsEnabled() const { return inputsEnabled_; }
  // The port menu of a row: "- not connected -" then the device's ports of the shown
  // direction; empty when the device has none or the row is past the channels.
  std::vector<std::string> portItems(int32_t row);
  // Item k of the port menu opened last: port k - 1 for that row, taken from any other row.
  void choosePort(int32_t k);
  // Column 0 (channel name) and column 1 (port) of each row.
  const std::vector<std::array<std::string, 2>>& rows() const { return rows_; }

  std::array<int32_t, kSetupChannels> inputMap, outputMap;

 private:
  void fillRows();
  int32_t channelCount() const;

  AudioSetupState& state_;
  bool outputs_ = true;
  bool outputsEnabled_ = true, inputsEnabled_ = true;
  int32_t openRow_ = -1;
  std::vector<std::array<std::string, 2>> rows_;
};

class AudioMidiPage {
 public:
  explicit AudioMidiPage(AudioSetupState& state) : state_(state) { inputSwitches.fill(0), outputSwitches.fill(0); }
  void initialize() { fillRows(); }
  // A press on a row of the input (list 1) or output (list 2) list turns its port on or off;
  // a row past the ports changes nothing.
  void toggle(bool output, int32_t row);
  // Port name and "on"/"off" of each row of a direction.
  const std::vector<std::array<std::string, 2>>& rows(bool output) const { return output ? outRows_ : inRows_; }

  std::array<uint32_t, kSetupChannels> inputSwitches, outputSwitches;

 private:
  void fillRows();

  AudioSetupState& state_;
  std::vector<std::array<std::string, 2>> inRows_, outRows_;
};

// The dialog's state and pages with what happens before and after it runs.
class AudioSetupForm {
 public:
  AudioSetupForm(BridgeEngine& engine, ImpBase* bridge);

  // Before the dialog shows: copies of the engine's maps and switches, the rate and
  // latencies of the open device, the pages initialised.
  void begin();
  // After it: the selected device released; Cancel loads the stored settings; OK applies the
  // copies to a device that opens, primes it and saves the settings. A device that cannot be
  // opened on OK is reported through `failed` and the stored settings are restored; when those
  // open no device, the device open before the dialog is selected again. Answers
  // whether the setup was applied.
  bool finish(bool ok, bool* failed = nullptr);

  AudioSetupState state;
  AudioRoutingPage routing{state};
  AudioDevicePage devicePage{state};
  AudioMidiPage midi{state};

 private:
  int32_t openedDevice_ = -1;  // the device open when the dialog began
};

}  // namespace VM::XJ
