// The JACK device of the device list, through the program's bridge.
#include "app/JackDevice.h"

#include "app/Devices.h"
#include "engine/TAudioEngine.h"
#include "xj/BridgeEngine.h"
#include "xj/DriverLayer.h"
#include "xj/JackMidiPort.h"

namespace app {

JackDevice::JackDevice(TAudioEngine& engine) : engine_(engine) {}

JackDevice::~JackDevice() { Close(); }

platform::JackClient& JackDevice::GetClient() const {
  static platform::JackClient closed;
  return device_ != nullptr ? device_->GetClient() : closed;
}

bool JackDevice::Open(const JackDeviceOptions& options, std::string& error) {
  Close();
  ProgramBridge& bridge = GetProgramBridge();
  uint32_t id = 0;
  auto* device = dynamic_cast<VM::XJ::LMAJackDevice*>(FindListedDevice(VM::XJ::kDriverTypeJack, id));
  if (device == nullptr) {
    // The list has a JACK device only for a server that answered; tell why this one does not.
    if (VM::XJ::ProbeJackServer(options.serverName, error)) error = "the JACK server started after the device list was made";
    return false;
  }
  if (!bridge.IsDeviceFree(id)) return error = "the JACK device is in use", false;
  platform::JackClientOptions o;
  o.clientName = options.clientName;
  o.serverName = options.serverName;
  o.numInputs = options.numInputs;
  o.numOutputs = options.numOutputs;
  o.midiInput = true;
  device->Configure(o, options.connectPhysical);
  rateChanged_.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_.clear();
  }
  device->SetEvents(this);
  if (!bridge.UseDevice(id, error)) {
    error = device->GetLastError().empty() ? error : device->GetLastError();
    device->SetEvents(nullptr);
    return false;
  }
  // The run plays the JACK MIDI input: the MIDI device's "JACK midi_in" on.
  if (VM::XJ::SwitchJackMidiInput(true) != 0) {
    error = "the MIDI device has no JACK MIDI input";
    bridge.ReleaseDevice(id);
    device->SetEvents(nullptr);
    return false;
  }
  silentBase_ = bridge.GetSilentBlocks();
  device_ = device;
  id_ = id;
  return true;
}

bool JackDevice::Start(std::string& error) {
  if (!IsOpen()) return error = "the JACK device is not open", false;
  if (IsRunning()) return true;
  const int32_t rate = GetClient().GetSampleRate();
  if (engine_.GetSampleRate() != rate) {
    error = "the engine runs at " + std::to_string(engine_.GetSampleRate()) + " Hz, the JACK server at " +
            std::to_string(rate) + " Hz";
    return false;
  }
  ProgramBridge& bridge = GetProgramBridge();
  VM::XJ::BridgeEngine& bridgeEngine = bridge.GetBridgeEngine();
  bridgeEngine.setOutputSampleRate(id_, static_cast<uint32_t>(rate));
  if (bridgeEngine.getSampleRate() != static_cast<uint32_t>(rate)) {
    error = "the audio bridge does not run at " + std::to_string(rate) + " Hz";
    return false;
  }
  bridge.SetEngine(&engine_);
  bridge.SetListener(listener_);
  bridge.SetSilenced(false);
  startedRate_.store(rate, std::memory_order_release);
  rateChanged_.store(false, std::memory_order_release);
  // Rebuilds from now on are handed to the blocks instead of being applied at once.
  engine_.SetAudioRunning(true);
  if (!bridgeEngine.primeOutput(id_, true)) {
    error = device_->GetLastError();
    engine_.SetAudioRunning(false);
    startedRate_.store(0, std::memory_order_release);
    bridge.SetEngine(nullptr);
    bridge.SetListener(nullptr);
    return false;
  }
  return true;
}

void JackDevice::Stop() {
  ProgramBridge& bridge = GetProgramBridge();
  if (device_ != nullptr) bridge.GetBridgeEngine().primeOutput(id_, false);
  if (bridge.GetEngine() == &engine_) {
    bridge.SetEngine(nullptr);
    bridge.SetListener(nullptr);
  }
  engine_.SetAudioRunning(false);
  startedRate_.store(0, std::memory_order_release);
}

void JackDevice::Close() {
  if (device_ == nullptr) return;
  Stop();
  VM::XJ::SwitchJackMidiInput(false);
  GetProgramBridge().ReleaseDevice(id_);
  device_->SetEvents(nullptr);
  device_ = nullptr;
  id_ = 0;
}

uint64_t JackDevice::GetSilentBlocks() const { return GetProgramBridge().GetSilentBlocks() - silentBase_; }

std::string JackDevice::GetShutdownReason() const {
  std::lock_guard<std::mutex> lock(reasonLock_);
  return reason_;
}

// Blocks at another rate than the engine's would play at the wrong pitch: silent until the
// device is started again.
void JackDevice::JackRateChanged(int32_t rate) {
  const int32_t started = startedRate_.load(std::memory_order_acquire);
  if (started != 0 && rate != started) {
    GetProgramBridge().SetSilenced(true);
    rateChanged_.store(true, std::memory_order_release);
  }
}

void JackDevice::JackShutdown(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_ = reason;
  }
  // No block follows: changes to the structure apply at once again.
  engine_.SetAudioRunning(false);
}

}  // namespace app
