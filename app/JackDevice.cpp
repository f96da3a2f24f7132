// The JACK device of the device list: one engine block per buffer switch.
#include "app/JackDevice.h"

#include <algorithm>

#include "app/Devices.h"
#include "engine/TAudioEngine.h"
#include "xj/DriverLayer.h"
#include "xj/MidiRing.h"

namespace app {

JackDevice::JackDevice(TAudioEngine& engine) : engine_(engine) {}

JackDevice::~JackDevice() { Close(); }

platform::JackClient& JackDevice::GetClient() const {
  static platform::JackClient closed;
  return device_ != nullptr ? device_->GetClient() : closed;
}

bool JackDevice::Open(const JackDeviceOptions& options, std::string& error) {
  Close();
  InstallDeviceList();
  uint32_t id = 0;
  auto* device = dynamic_cast<VM::XJ::LMAJackDevice*>(FindListedDevice(VM::XJ::kDriverTypeJack, id));
  if (device == nullptr) return error = "the device list has no JACK device", false;
  if (VM::XJ::IsDeviceAcquired(id) == 1) return error = "the JACK device is in use", false;
  platform::JackClientOptions o;
  o.clientName = options.clientName;
  o.serverName = options.serverName;
  o.numInputs = options.numInputs;
  o.numOutputs = options.numOutputs;
  o.midiInput = true;
  device->Configure(o, options.connectPhysical);
  rateChanged_.store(false, std::memory_order_release);
  silent_.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(reasonLock_);
    reason_.clear();
  }
  device->SetEvents(this);
  VM::XJ::SetDeviceIOProc(id, &JackDevice::Block, reinterpret_cast<uintptr_t>(this), 0);
  if (VM::XJ::AcquireDevice(id, true) != 0) {
    error = device->GetLastError();
    device->SetEvents(nullptr);
    VM::XJ::SetDeviceIOProc(id, nullptr, 0, 0);
    return false;
  }
  read_ = device->GetRing() != nullptr ? device->GetRing()->GetWriteCount() : 0;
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
  startedRate_.store(rate, std::memory_order_release);
  rateChanged_.store(false, std::memory_order_release);
  // Rebuilds from now on are handed to the blocks instead of being applied at once.
  engine_.SetAudioRunning(true);
  if (VM::XJ::PrimeDevice(id_, true) != 0) {
    error = device_->GetLastError();
    engine_.SetAudioRunning(false);
    startedRate_.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

void JackDevice::Stop() {
  if (device_ != nullptr) VM::XJ::PrimeDevice(id_, false);
  engine_.SetAudioRunning(false);
  startedRate_.store(0, std::memory_order_release);
}

void JackDevice::Close() {
  if (device_ == nullptr) return;
  Stop();
  VM::XJ::AcquireDevice(id_, false);
  VM::XJ::SetDeviceIOProc(id_, nullptr, 0, 0);
  device_->SetEvents(nullptr);
  device_ = nullptr;
  id_ = 0;
}

std::string JackDevice::GetShutdownReason() const {
  std::lock_guard<std::mutex> lock(reasonLock_);
  return reason_;
}

void JackDevice::Block(VM::XJ::AudioBlock* block, uintptr_t, uintptr_t self, uintptr_t) {
  reinterpret_cast<JackDevice*>(self)->Process(*block);
}

// The bridge lock is held around the block as the engine requires, but only tried: while the
// control thread holds it for a structure change the block stays silent instead of waiting.
void JackDevice::Process(const VM::XJ::AudioBlock& block) {
  if (block.frames == 0) return;
  if (rateChanged_.load(std::memory_order_acquire)) {
    silent_.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // The records that arrived since the last block, each at its frame in this one (those
  // stamped before the block at its start).
  int32_t count = 0;
  if (block.ring != nullptr) {
    const uint64_t start = block.ring->GetBlockTime();
    VM::XJ::MidiEventRecord r;
    while (block.ring->Read(read_, r)) {
      if (count == static_cast<int32_t>(records_.size()) || r.kind != VM::XJ::kMidiRecordShort) continue;
      const uint64_t offset = r.time > start ? ((r.time - start) * block.sampleRate + 500000) / 1000000 : 0;
      records_[static_cast<size_t>(count)] = r;
      events_[static_cast<size_t>(count)] = {static_cast<uint32_t>(std::min<uint64_t>(offset, block.frames - 1)),
                                             std::min<uint32_t>(r.length, sizeof r.data),
                                             records_[static_cast<size_t>(count)].data};
      ++count;
    }
  }
  // The MIDI of the block is handed on whether or not the block is processed: a silent block
  // must not swallow a note off.
  if (listener_ != nullptr) listener_->BeforeBlock(events_.data(), count, static_cast<int32_t>(block.frames));
  std::unique_lock<std::mutex> lock(engine_.GetBridgeLock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    silent_.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  engine_.ProcessBlock(block.inBuffers, block.outBuffers, static_cast<int32_t>(block.inCount),
                       static_cast<int32_t>(block.outCount), static_cast<int32_t>(block.frames));
}

void JackDevice::JackRateChanged(int32_t rate) {
  const int32_t started = startedRate_.load(std::memory_order_acquire);
  if (started != 0 && rate != started) rateChanged_.store(true, std::memory_order_release);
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
