// The JACK device: one engine block per buffer switch.
#include "app/JackDevice.h"

#include "engine/TAudioEngine.h"

namespace app {

JackDevice::JackDevice(TAudioEngine& engine) : engine_(engine) {}

JackDevice::~JackDevice() { Close(); }

bool JackDevice::Open(const JackDeviceOptions& options, std::string& error) {
  Close();
  platform::JackClientOptions o;
  o.clientName = options.clientName;
  o.serverName = options.serverName;
  o.numInputs = options.numInputs;
  o.numOutputs = options.numOutputs;
  o.midiInput = true;
  connectPhysical_ = options.connectPhysical;
  rateChanged_.store(false, std::memory_order_release);
  silent_.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_.clear();
  }
  return client_.Open(o, this, error);
}

bool JackDevice::Start(std::string& error) {
  if (!client_.IsOpen()) return error = "the JACK device is not open", false;
  if (client_.IsActive()) return true;
  const int32_t rate = client_.GetSampleRate();
  if (engine_.GetSampleRate() != rate) {
    error = "the engine runs at " + std::to_string(engine_.GetSampleRate()) + " Hz, the JACK server at " +
            std::to_string(rate) + " Hz";
    return false;
  }
  startedRate_.store(rate, std::memory_order_release);
  rateChanged_.store(false, std::memory_order_release);
  // Rebuilds from now on are handed to the blocks instead of being applied at once.
  engine_.SetAudioRunning(true);
  if (!client_.Activate(error)) {
    engine_.SetAudioRunning(false);
    startedRate_.store(0, std::memory_order_release);
    return false;
  }
  if (connectPhysical_) client_.ConnectPhysicalPorts();
  return true;
}

void JackDevice::Stop() {
  client_.Deactivate();
  engine_.SetAudioRunning(false);
  startedRate_.store(0, std::memory_order_release);
}

void JackDevice::Close() {
  if (!client_.IsOpen()) return;
  Stop();
  client_.Close();
}

std::string JackDevice::GetShutdownReason() const {
  std::lock_guard<std::mutex> lock(reasonLock_);
  return reason_;
}

// The bridge lock is held around the block as the engine requires, but only tried: while the
// control thread holds it for a structure change the block stays silent instead of waiting.
void JackDevice::Process(const platform::JackBlock& block) {
  if (block.frames <= 0) return;
  if (rateChanged_.load(std::memory_order_acquire)) {
    silent_.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // The MIDI of the block is handed on whether or not the block is processed: a silent block
  // must not swallow a note off.
  if (listener_ != nullptr) listener_->BeforeBlock(block.midi, block.numMidi, block.frames);
  std::unique_lock<std::mutex> lock(engine_.GetBridgeLock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    silent_.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  engine_.ProcessBlock(block.inputs, block.outputs, block.numInputs, block.numOutputs, block.frames);
}

void JackDevice::SampleRateChanged(int32_t rate) {
  const int32_t started = startedRate_.load(std::memory_order_acquire);
  if (started != 0 && rate != started) rateChanged_.store(true, std::memory_order_release);
}

void JackDevice::ServerShutdown(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_ = reason;
  }
  // No block follows: changes to the structure apply at once again.
  engine_.SetAudioRunning(false);
}

}  // namespace app
