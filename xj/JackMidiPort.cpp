// The MIDI device's JACK MIDI input.
#include "xj/JackMidiPort.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "xj/DriverLayer.h"
#include "xj/LMADevice.h"

namespace VM::XJ {

namespace {
std::atomic<int32_t> gJackInputPort{-1};
std::atomic<int> gJackDevices{0};
}  // namespace

int32_t JackMidiInputPort() { return gJackInputPort.load(std::memory_order_acquire); }

void CountJackDevice(int delta) { gJackDevices.fetch_add(delta, std::memory_order_acq_rel); }
bool JackDeviceExists() { return gJackDevices.load(std::memory_order_acquire) > 0; }

JackMidiPortBackend::JackMidiPortBackend(std::unique_ptr<IMidiPortBackend> inner) : inner_(std::move(inner)) {
  // The state is kept until the next ListPorts, so the port count does not change while a caller
  // walks the list.
  jack_ = JackDeviceExists();
}

JackMidiPortBackend::~JackMidiPortBackend() {
  // The JACK input's number is the inner backend's input count, so this withdraws the port if it
  // is still switched on.
  if (jack_) CloseInput(inner_->GetNumInputs());
}

void JackMidiPortBackend::ListPorts() {
  inner_->ListPorts();
  jack_ = JackDeviceExists();
}

// With three inner inputs the JACK input is port 3 and the count is 4.
uint32_t JackMidiPortBackend::GetNumInputs() { return inner_->GetNumInputs() + (jack_ ? 1 : 0); }

bool JackMidiPortBackend::GetInputName(uint32_t port, std::string& name) {
  if (!IsJackPort(port)) return inner_->GetInputName(port, name);
  name = kJackMidiInputName;
  return true;
}

// The JACK device writes the events itself; the input only tells it the port number.
bool JackMidiPortBackend::OpenInput(uint32_t port, IMidiInputHandler* handler) {
  if (!IsJackPort(port)) return inner_->OpenInput(port, handler);
  gJackInputPort.store(static_cast<int32_t>(port), std::memory_order_release);
  return true;
}

void JackMidiPortBackend::CloseInput(uint32_t port) {
  if (!IsJackPort(port)) return inner_->CloseInput(port);
  int32_t open = static_cast<int32_t>(port);
  // Clears the published number only if it is still this port; another one stays.
  gJackInputPort.compare_exchange_strong(open, -1, std::memory_order_acq_rel);
}

// Takes the first MIDI device of the list, finds the JACK input among its port records and sends
// that single record back with its switch changed.
int32_t SwitchJackMidiInput(bool on) {
  uint32_t size = 0, writable = 0;
  if (GetDriverPropertySize("MIDIDeviceList", &size, &writable) != 0 || size < 4) return kLMAErrDevice;
  std::vector<uint8_t> ids(size);
  if (GetDriverProperty("MIDIDeviceList", ids.data(), &size) != 0 || size < 4) return kLMAErrDevice;
  const uint32_t id = LoadU32(ids.data());
  if (IsDeviceAcquired(id) != 1) {
    // An input of a device that is not acquired needs no switching off, so nothing is acquired for
    // it.
    if (!on) return 0;
    if (const int32_t r = AcquireDevice(id, true); r != 0) return r;
  }
  if (GetDevicePropertySize("PortDescription", id, &size, &writable) != 0 || size < 4) return kLMAErrDevice;
  std::vector<uint8_t> ports(size);
  if (GetDeviceProperty("PortDescription", id, ports.data(), &size) != 0) return kLMAErrDevice;
  const uint32_t count = LoadU32(ports.data());
  // The count comes from the data, so a record is read only if it ends within the returned size.
  for (uint32_t i = 0; i < count && 4 + (i + 1) * kPortRecordSize <= size; ++i) {
    const uint8_t* r = ports.data() + 4 + i * kPortRecordSize;
    if (r[4] != kPortInput || std::strncmp(reinterpret_cast<const char*>(r + 12), kJackMidiInputName, kPortNameSize) != 0)
      continue;
    // The list to set has the same layout as the one read: a 32-bit count, here 1, then the
    // records.
    std::vector<uint8_t> one(4 + kPortRecordSize, 0);
    StoreU32(one.data(), 1);
    std::memcpy(one.data() + 4, r, kPortRecordSize);
    // Byte 5 of the record, after the 4 bytes of the count, is the on/off switch.
    one[4 + 5] = on ? 1 : 0;
    return SetDeviceProperty("PortDescription", id, one.data(), static_cast<uint32_t>(one.size()));
  }
  return kLMAErrDevice;
}

}  // namespace VM::XJ
