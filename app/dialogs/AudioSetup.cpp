/*
 * Lets the user pick the audio device, its rate and latencies, the channel routing and the MIDI
 * ports, with three pages working on one shared state. begin() copies the engine's setup into that
 * state and the maps, and has to run before the pages are used. Device, rate and latency choices
 * act on the engine or driver at once, and opening a device resets the routing page's maps.
 * Channel maps and MIDI switches stay in the form until finish(true) applies them; otherwise
 * finish() goes back to the stored settings.
 */
#include "app/dialogs/AudioSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/ImpBase.h"
#include "xj/LMADevice.h"
#include "xj/LMATypes.h"

namespace VM::XJ {

namespace {

// Stands both for a channel without a port in the rows and for item 0 of the port menu.
constexpr const char* kNotConnected = "- not connected -";

std::string Ms(uint32_t ms) {
  char text[24];
  std::snprintf(text, sizeof text, "%u ms", ms);
  return text;
}

std::string NameOf(uint32_t device) {
  std::string name;
  GetDeviceName(device, name);
  return name;
}

bool InRange(int32_t k, size_t count) { return k >= 0 && static_cast<size_t>(k) < count; }

}  // namespace

// An unknown type gives an empty string. driverTypeItems() keeps it as an item, so item k still
// matches entry k of driverTypes().
std::string DriverTypeName(uint32_t type) {
  switch (type) {
    case 1: return "ASIO";
    case 2: return "MultiMedia";
    case 3: return "DirectSound";
    case 4: return "SoundManager";
    case 5: return "CoreAudio";
    case kDriverTypeAlsa: return "Alsa";
    case kDriverTypeJack: return "JACK";
    case kDriverTypeFile: return "File";
    default: return {};
  }
}

// ---- device page ----

void AudioDevicePage::initialize(const std::vector<uint32_t>& devices) {
  // Stored first because refreshDevice() looks the current device up in this list before showing
  // its name and type.
  devices_ = devices;
  view_.driverType = "--";
  // With no device open, the default one is opened here, which also gives the routing page its
  // first maps.
  if (state_.device < 0) {
    const int32_t fallback = GetDefaultDeviceId();
    if (fallback >= 0) selectDevice(static_cast<uint32_t>(fallback));
  }
  refreshDevice();
  refreshSampleRate();
  refreshLatency(false);
}

// Lets go of the current device before opening the new one, so passing the current device closes
// and reopens it. On failure state_.device already names the new device, but the channel maps keep
// their former values.
bool AudioDevicePage::selectDevice(uint32_t device) {
  if (state_.engine == nullptr) return false;
  if (state_.device >= 0) state_.engine->acquireOutput(static_cast<uint32_t>(state_.device), false);
  state_.device = static_cast<int32_t>(device);
  if (!state_.engine->acquireOutput(device, true)) return false;
  if (state_.routing != nullptr) state_.routing->deviceChanged(state_.device);
  return true;
}

void AudioDevicePage::refreshDevice() {
  // The engine's open device can differ from the chosen one, for instance after a failed
  // selectDevice(). Name, type and capture list come from the chosen device, the latencies from
  // the open one.
  const int32_t open = state_.engine != nullptr ? state_.engine->getOutputDevice() : -1;
  if (state_.device >= 0 &&
      std::find(devices_.begin(), devices_.end(), static_cast<uint32_t>(state_.device)) != devices_.end()) {
    const auto device = static_cast<uint32_t>(state_.device);
    view_.outputDevice = NameOf(device);
    state_.driverType = static_cast<int32_t>(GetDeviceType(device));
    view_.driverType = DriverTypeName(static_cast<uint32_t>(state_.driverType));
  }
  if (open >= 0) state_.outputLatency = GetLatency(static_cast<uint32_t>(open));
  if (state_.device >= 0) {
    const auto device = static_cast<uint32_t>(state_.device);
    // Zero means success for both capture calls. The result also decides, through
    // refreshLatency(), whether the capture field is active.
    captureAvailable_ = GetCaptureDeviceList(device, captures_) == 0;
    CaptureDevice current;
    if (captureAvailable_ && GetCurrentCaptureDevice(device, current) == 0) view_.captureDevice = current.name;
  }
  if (open >= 0) state_.inputLatency = GetInputLatency(static_cast<uint32_t>(open));
  refreshLatency(false);
}

void AudioDevicePage::refreshSampleRate() {
  char text[32];
  std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(state_.sampleRate));
  view_.sampleRate = text;
  // A latency derived from a buffer size depends on the rate, so its text has to be worked out
  // again.
  refreshLatency(false);
}

// Handles four kinds of device: an adjustable latency gets ranges, values and selectors; a fixed
// one gets just its text; a bare buffer size is converted to milliseconds; anything else shows
// "--". With apply set, the state's latencies go to the device first; without it they are written
// only if they lie outside the range.
void AudioDevicePage::refreshLatency(bool apply) {
  view_.captureActive = captureAvailable_;
  if (state_.device < 0) {
    view_.controlPanelActive = view_.outputSelectorActive = view_.inputSelectorActive = false;
    view_.outputLatencyText = "--";
    return;
  }
  const auto device = static_cast<uint32_t>(state_.device);
  if (apply) {
    SetLatency(device, state_.outputLatency);
    SetInputLatency(device, state_.inputLatency);
  }
  view_.controlPanelActive = HasControlPanel(device);
  bool writable = false, inWritable = false;
  const bool hasLatency = HasLatencyProperty(device, writable);
  if (hasLatency && writable) {
    // 0 to 400 is set beforehand as the range to use where the range calls below leave the values
    // alone.
    view_.outputMin = view_.inputMin = 0;
    view_.outputMax = view_.inputMax = 400;
    GetLatencyRange(device, view_.outputMin, view_.outputMax);
    GetInputLatencyRange(device, view_.inputMin, view_.inputMax);
    // A latency outside the device's range takes its nearest end, on the device and shown.
    const uint32_t out = std::clamp(state_.outputLatency, view_.outputMin, std::max(view_.outputMin, view_.outputMax));
    // With a range of 10 to 100, a latency of 250 becomes 100 here and on the device, while 50
    // causes no write.
    if (out != state_.outputLatency) {
      state_.outputLatency = out;
      SetLatency(device, out);
    }
    const bool hasInput = HasInputLatencyProperty(device, inWritable);
    // std::clamp is undefined when the upper bound lies below the lower one. The inner max turns a
    // reversed range such as 20 to 10 into 20 to 20.
    const uint32_t in = std::clamp(state_.inputLatency, view_.inputMin, std::max(view_.inputMin, view_.inputMax));
    if (in != state_.inputLatency) {
      state_.inputLatency = in;
      // The state is clamped in either case, but the device is written only if it has an input
      // latency property.
      if (hasInput) SetInputLatency(device, in);
    }
    view_.outputValue = state_.outputLatency;
    view_.inputValue = state_.inputLatency;
    // The texts are read back after the writes, so they show what the device reports, while the
    // selector values above show what was asked for.
    view_.outputLatencyText = Ms(GetLatency(device));
    view_.inputLatencyText = Ms(GetInputLatency(device));
    view_.outputSelectorActive = true;
    CaptureDevice current;
    view_.inputSelectorActive = hasInput && GetCurrentCaptureDevice(device, current) == 0 && current.id >= 0;
    return;
  }
  if (hasLatency) {
    view_.outputLatencyText = Ms(GetLatency(device));
  } else if (HasBufferSize(device)) {
    // 512 frames at 44100 Hz give 11.6, cut to "11 ms". A zero buffer or rate shows "--" and
    // avoids the division.
    const uint32_t frames = GetBufferSize(device);
    view_.outputLatencyText =
        frames > 0 && state_.sampleRate > 0
            ? Ms(static_cast<uint32_t>(std::trunc(1000.0 * frames / static_cast<double>(state_.sampleRate))))
            : "--";
  } else {
    view_.outputLatencyText = "--";
  }
  view_.outputSelectorActive = view_.inputSelectorActive = false;
}

// Lists each type once, in the order of its first device: types 3, 1, 3 give 3, 1.
// chooseDriverType() takes its index from this order.
std::vector<uint32_t> AudioDevicePage::driverTypes() const {
  std::vector<uint32_t> types;
  for (uint32_t device : devices_) {
    const uint32_t type = GetDeviceType(device);
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }
  return types;
}

std::vector<std::string> AudioDevicePage::driverTypeItems() const {
  std::vector<std::string> items;
  for (uint32_t type : driverTypes()) items.push_back(DriverTypeName(type));
  return items;
}

void AudioDevicePage::chooseDriverType(int32_t k) {
  const std::vector<uint32_t> types = driverTypes();
  if (!InRange(k, types.size())) return;
  const auto type = static_cast<int32_t>(types[static_cast<size_t>(k)]);
  if (type == state_.driverType) return;
  state_.driverType = type;
  for (uint32_t device : devices_)
    if (static_cast<int32_t>(GetDeviceType(device)) == type) selectDevice(device);
  refreshDevice();
}

// Filters by state_.driverType, which refreshDevice() or chooseDriverType() must have set;
// deviceItems() and chooseDevice() share the resulting order.
std::vector<uint32_t> AudioDevicePage::devicesOfType() const {
  std::vector<uint32_t> list;
  for (uint32_t device : devices_)
    if (static_cast<int32_t>(GetDeviceType(device)) == state_.driverType) list.push_back(device);
  return list;
}

std::vector<std::string> AudioDevicePage::deviceItems() const {
  std::vector<std::string> items;
  for (uint32_t device : devicesOfType()) items.push_back(NameOf(device));
  return items;
}

void AudioDevicePage::chooseDevice(int32_t k) {
  const std::vector<uint32_t> list = devicesOfType();
  if (!InRange(k, list.size())) return;
  const uint32_t device = list[static_cast<size_t>(k)];
  // Choosing the current device again doesn't reopen it, so its channel maps survive.
  if (static_cast<int32_t>(device) != state_.device) selectDevice(device);
  refreshDevice();
}

std::vector<std::string> AudioDevicePage::captureItems() const {
  std::vector<std::string> items;
  for (const CaptureDevice& c : captures_) items.push_back(c.name);
  return items;
}

void AudioDevicePage::chooseCapture(int32_t k) {
  if (!InRange(k, captures_.size()) || state_.device < 0) return;
  const auto device = static_cast<uint32_t>(state_.device);
  SetCaptureDevice(device, captures_[static_cast<size_t>(k)]);
  // Reopens the same device after the capture change. This also counts its ports anew and puts
  // both channel maps back to one-to-one.
  selectDevice(device);
  refreshDevice();
}

std::vector<uint32_t> AudioDevicePage::usableRates() const {
  std::vector<uint32_t> rates;
  if (state_.device < 0 || state_.engine == nullptr) return rates;
  // A local copy lets the lambda hold the engine pointer itself instead of capturing this.
  BridgeEngine* engine = state_.engine;
  GetUsableSampleRates(static_cast<uint32_t>(state_.device),
                       [engine](uint32_t rate) { return engine->isSampleRateUsable(rate); }, rates);
  return rates;
}

std::vector<std::string> AudioDevicePage::sampleRateItems() const {
  std::vector<std::string> items;
  for (uint32_t rate : usableRates()) items.push_back(std::to_string(rate));
  return items;
}

void AudioDevicePage::chooseSampleRate(int32_t k) {
  const std::vector<uint32_t> rates = usableRates();
  if (!InRange(k, rates.size())) return;
  const uint32_t rate = rates[static_cast<size_t>(k)];
  state_.sampleRate = static_cast<float>(rate);
  // Engine and device need no check here: without either, usableRates() is empty and InRange() has
  // already returned.
  state_.engine->setOutputSampleRate(static_cast<uint32_t>(state_.device), rate);
  refreshSampleRate();
}

void AudioDevicePage::setOutputLatency(float ms) {
  // Cuts to whole milliseconds, 12.9 to 12. Negative values and NaN become 0, since converting
  // them to an unsigned type would be undefined.
  state_.outputLatency = ms > 0 ? static_cast<uint32_t>(std::trunc(ms)) : 0;
  refreshLatency(true);
}

void AudioDevicePage::setInputLatency(float ms) {
  state_.inputLatency = ms > 0 ? static_cast<uint32_t>(std::trunc(ms)) : 0;
  // Applying sends both latencies, so the output latency is written again along with this one.
  refreshLatency(true);
}

void AudioDevicePage::openControlPanel() {
  if (state_.device >= 0) OpenControlPanel(static_cast<uint32_t>(state_.device));
  refreshLatency(false);
}

// ---- routing page ----

int32_t AudioRoutingPage::channelCount() const {
  if (state_.bridge == nullptr) return 0;
  // The cap is the length of the channel maps, which keeps every row index inside them.
  return std::min(kSetupChannels, outputs_ ? state_.bridge->getNumOutputs() : state_.bridge->getNumInputs());
}

void AudioRoutingPage::initialize() {
  const int32_t ins = state_.bridge != nullptr ? state_.bridge->getNumInputs() : 0;
  const int32_t outs = state_.bridge != nullptr ? state_.bridge->getNumOutputs() : 0;
  if (ins == 0 || outs == 0) {
    outputsEnabled_ = outs > 0;
    inputsEnabled_ = ins > 0;
    // With 0 inputs and 2 outputs the outputs are shown; with 2 and 0, the inputs. If both are 0,
    // both sides are disabled and there are no rows.
    outputs_ = ins <= 0;
  }
  fillRows();
}

// Connects channel c to port c as far as both exist: 2 ports and 8 channels give 0, 1 and then -1.
// A negative device disconnects everything.
void AudioRoutingPage::deviceChanged(int32_t device) {
  const int32_t outPorts = device >= 0 ? GetDevicePortCount(static_cast<uint32_t>(device), kPortOutput) : 0;
  const int32_t inPorts = device >= 0 ? GetDevicePortCount(static_cast<uint32_t>(device), kPortInput) : 0;
  const int32_t outs = state_.bridge != nullptr ? state_.bridge->getNumOutputs() : 0;
  const int32_t ins = state_.bridge != nullptr ? state_.bridge->getNumInputs() : 0;
  for (int32_t c = 0; c < kSetupChannels; ++c) {
    outputMap[static_cast<size_t>(c)] = c < outPorts && c < outs ? c : -1;
    inputMap[static_cast<size_t>(c)] = c < inPorts && c < ins ? c : -1;
  }
  fillRows();
}

void AudioRoutingPage::showOutputs(bool outputs) {
  outputs_ = outputs;
  fillRows();
}

void AudioRoutingPage::fillRows() {
  rows_.clear();
  const std::array<int32_t, kSetupChannels>& map = outputs_ ? outputMap : inputMap;
  const uint8_t direction = outputs_ ? kPortOutput : kPortInput;
  for (int32_t c = 0; c < channelCount(); ++c) {
    // One byte longer than a port name, so that the terminator set below fits even after a name
    // that fills the whole field.
    char name[kPortNameSize + 1] = {};
    if (outputs_) {
      state_.bridge->getOutputChannelName(c, name);
    } else {
      state_.bridge->getInputChannelName(c, name);
    }
    name[kPortNameSize] = 0;
    std::string port;
    const int32_t p = map[static_cast<size_t>(c)];
    if (p < 0 || state_.device < 0 || !GetDevicePortName(static_cast<uint32_t>(state_.device), direction, p, port) ||
        port.empty())
      port = kNotConnected;
    rows_.push_back({name, " " + port});
  }
}

std::vector<std::string> AudioRoutingPage::portItems(int32_t row) {
  // Cleared first, so when no menu can be offered a following choosePort() has no row to change.
  openRow_ = -1;
  std::vector<std::string> items;
  if (row < 0 || row >= channelCount() || state_.device < 0) return items;
  const auto device = static_cast<uint32_t>(state_.device);
  const uint8_t direction = outputs_ ? kPortOutput : kPortInput;
  const int32_t count = GetDevicePortCount(device, direction);
  if (count <= 0) return items;
  openRow_ = row;
  items.push_back(kNotConnected);
  for (int32_t p = 0; p < count; ++p) {
    std::string name;
    GetDevicePortName(device, direction, p, name);
    // A port whose name is empty still gets its item, because choosePort() relies on port p being
    // item p + 1.
    items.push_back(name);
  }
  return items;
}

void AudioRoutingPage::choosePort(int32_t k) {
  // The row is checked again because the shown side, and with it the channel count, may have
  // changed since the menu was built.
  if (openRow_ < 0 || openRow_ >= channelCount() || state_.device < 0) return;
  const int32_t count = GetDevicePortCount(static_cast<uint32_t>(state_.device), outputs_ ? kPortOutput : kPortInput);
  // k may equal count, as the menu has one item more than there are ports. Item 0 becomes port -1,
  // which disconnects; item 3 becomes port 2.
  if (k < 0 || k > count) return;
  const int32_t port = k - 1;
  std::array<int32_t, kSetupChannels>& map = outputs_ ? outputMap : inputMap;
  // A device port feeds at most one channel.
  if (port >= 0) std::replace(map.begin(), map.end(), port, -1);
  // Must follow the replacement, which would otherwise wipe the new entry too. With map 0, 1 and
  // row 0 taking port 1, the map becomes 0, -1 and then 1, -1.
  map[static_cast<size_t>(openRow_)] = port;
  fillRows();
}

// ---- MIDI page ----

void AudioMidiPage::fillRows() {
  const int32_t midi = state_.engine != nullptr ? state_.engine->getMidiDevice() : -1;
  for (bool output : {false, true}) {
    std::vector<std::array<std::string, 2>>& rows = output ? outRows_ : inRows_;
    const std::array<uint32_t, kSetupChannels>& switches = output ? outputSwitches : inputSwitches;
    rows.clear();
    // Skipping after the clear leaves both lists empty without a MIDI device, so toggle() then
    // rejects every row.
    if (midi < 0) continue;
    const uint8_t direction = output ? kPortOutput : kPortInput;
    const int32_t count = std::min(kSetupChannels, GetDevicePortCount(static_cast<uint32_t>(midi), direction));
    for (int32_t n = 0; n < count; ++n) {
      std::string name;
      GetDevicePortName(static_cast<uint32_t>(midi), direction, n, name);
      rows.push_back({name, switches[static_cast<size_t>(n)] != 0 ? "on" : "off"});
    }
  }
}

void AudioMidiPage::toggle(bool output, int32_t row) {
  std::array<uint32_t, kSetupChannels>& switches = output ? outputSwitches : inputSwitches;
  // The rows never outnumber kSetupChannels, so a row that passes is also a valid switch index.
  if (row < 0 || static_cast<size_t>(row) >= rows(output).size()) return;
  uint32_t& value = switches[static_cast<size_t>(row)];
  value = value != 0 ? 0 : 1;
  fillRows();
}

// ---- the dialog ----

AudioSetupForm::AudioSetupForm(BridgeEngine& engine, ImpBase* bridge) {
  state.engine = &engine;
  state.bridge = bridge;
  // Through this pointer selectDevice() on the device page resets the routing page's maps.
  state.routing = &routing;
}

void AudioSetupForm::begin() {
  BridgeEngine& engine = *state.engine;
  state.device = engine.getOutputDevice();
  // Remembered before the device page may open a default device, so finish() can return to what
  // was open before the dialog.
  openedDevice_ = state.device;
  for (int32_t n = 0; n < kSetupChannels; ++n) {
    midi.inputSwitches[static_cast<size_t>(n)] = engine.getMidiSwitch(false, n);
    midi.outputSwitches[static_cast<size_t>(n)] = engine.getMidiSwitch(true, n);
  }
  if (state.device >= 0) {
    const auto device = static_cast<uint32_t>(state.device);
    for (int32_t c = 0; c < kSetupChannels; ++c) {
      routing.inputMap[static_cast<size_t>(c)] = engine.getChannelMap(false, c);
      routing.outputMap[static_cast<size_t>(c)] = engine.getChannelMap(true, c);
    }
    state.sampleRate = static_cast<float>(GetSampleRate(device));
    state.outputLatency = GetLatency(device);
    state.inputLatency = GetInputLatency(device);
  }
  // Runs after the maps are read. An open device is not selected again here, so its maps stay;
  // with none open, selecting the default fills them. The routing page follows because its rows
  // need the final device.
  devicePage.initialize(engine.getAudioDeviceList());
  routing.initialize();
  midi.initialize();
}

// Returns true only when the setup was accepted. On false, failed tells a device that would not
// open (true) from a cancelled dialog (false).
bool AudioSetupForm::finish(bool ok, bool* failed) {
  BridgeEngine& engine = *state.engine;
  if (failed != nullptr) *failed = false;
  // Released on either way out, so that accepting opens the device anew and cancelling lets go of
  // the dialog's choice before the stored settings load.
  if (state.device >= 0) engine.acquireOutput(static_cast<uint32_t>(state.device), false);
  if (ok) {
    engine.applyMidiSwitches(midi.inputSwitches.data(), kSetupChannels, false);
    engine.applyMidiSwitches(midi.outputSwitches.data(), kSetupChannels, true);
    // The MIDI switches are already applied at this point; without an audio device there is no
    // channel map to apply.
    if (state.device < 0) return true;
    const auto device = static_cast<uint32_t>(state.device);
    if (engine.acquireOutput(device, true)) {
      engine.applyChannelMap(device, routing.outputMap.data(), kSetupChannels, true);
      engine.applyChannelMap(device, routing.inputMap.data(), kSetupChannels, false);
      engine.primeOutput(device, true);
      // Comes last, so that a setup is stored only after its device has opened and taken the maps.
      engine.saveSettings();
      return true;
    }
    // The device did not open: nothing is stored and the stored setup comes back.
    if (failed != nullptr) *failed = true;
  }
  // Stored settings that open nothing (none stored yet, or their device gone) would leave the
  // program without a device: the one open before the dialog plays again.
  if (!engine.loadSettings() && openedDevice_ >= 0) engine.selectDevice(static_cast<uint32_t>(openedDevice_), false);
  return false;
}

}  // namespace VM::XJ
