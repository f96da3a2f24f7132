// The MIDI device, its input ports (stamping, active-sensing filter, system-exclusive assembly)
// and its output ports.
#include "xj/LMAMidiDevice.h"

#include <cstring>

#include "platform/DebugOutput.h"
#include "xj/MidiRing.h"

namespace VM::XJ {

namespace {

// The whole packed word is compared with this, so a message matches only when its upper bytes are
// zero.
constexpr uint32_t kActiveSensing = 0xFE;
constexpr size_t kPortNameChars = 32;

// Turns a backend's answer into a port name. A failed query gives "Error" whatever the name holds;
// a longer name is cut to its first 32 characters.
std::string PortNameOrError(bool ok, std::string name) {
  if (!ok) return "Error";
  if (name.size() > kPortNameChars) name.resize(kPortNameChars);
  return name;
}

}  // namespace

// --- input port ---

bool LMAMidiInPort::open(bool on) {
  if (on == open_) return true;
  if (on) {
    // The buffer must exist before the backend opens, because AssembleSysEx drops bytes while
    // there is none. A failed open releases it again and leaves open_ false, so a later call can
    // retry.
    sysEx_ = std::make_unique<uint8_t[]>(kSysExCapacity);
    sysExLength_ = 0;
    inSysEx_ = false;
    if (!backend_.OpenInput(number_, this)) {
      sysEx_.reset();
      return false;
    }
    open_ = true;
    return true;
  }
  // The backend is closed before the buffer is released, since the assembler writes into that
  // buffer on the delivery thread.
  backend_.CloseInput(number_);
  open_ = false;
  sysEx_.reset();
  return true;
}

std::string LMAMidiInPort::getName() const {
  std::string name;
  const bool ok = backend_.GetInputName(number_, name);
  return PortNameOrError(ok, std::move(name));
}

void LMAMidiInPort::OnInputOpen() {
  startTime_.store(backend_.GetTimeMs(), std::memory_order_relaxed);
  // The release store publishes startTime_: a delivery that sees started_ true through its acquire
  // load also sees the time stored before it. Swapping the two stores would break this.
  started_.store(true, std::memory_order_release);
  platform::debugOutput("\nMidi Open");
}

void LMAMidiInPort::OnInputData(uint32_t message, uint32_t stampMs) {
  if (message == kActiveSensing) return;
  if (!started_.load(std::memory_order_acquire)) return;
  // The stamp counts from the input's start, so it is added to the start time and capped at the
  // present. Started at 1000 with the clock at 1500, stamp 20 gives 1020, while stamp 9000 gives
  // 10000 and is cut to 1500.
  uint32_t time = startTime_.load(std::memory_order_relaxed) + stampMs;
  const uint32_t now = backend_.GetTimeMs();
  if (time > now) time = now;
  // The status byte is the lowest one: 0x403C90 unpacks to 0x90, 0x3C, 0x40, 0. Three bytes are
  // passed on whatever the status, so a one-byte message arrives padded with the word's upper
  // bytes.
  const uint8_t bytes[4] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16), uint8_t(message >> 24)};
  device_.onShortMessage(number_, bytes, 3, time);
}

// State lives in sysExLength_ and inSysEx_ between calls, so a message may be split at any byte.
// Bytes before an 0xF0 are skipped; an 0xF0 inside a message is stored like the others.
void LMAMidiInPort::AssembleSysEx(const uint8_t* bytes, uint32_t length) {
  if (!sysEx_) return;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0xF0) inSysEx_ = true;
    if (!inSysEx_) continue;
    sysEx_[static_cast<size_t>(sysExLength_++)] = b;
    // This test comes before the end test, so a message whose 0xF7 is byte 32768 is dropped too;
    // the longest one delivered has 32767 bytes. The rest of a dropped message is skipped until
    // the next 0xF0.
    if (sysExLength_ >= kSysExCapacity) {
      // Too long: dropped whole.
      sysExLength_ = 0;
      inSysEx_ = false;
      continue;
    }
    if (b == 0xF7) {
      device_.onSysEx(number_, sysEx_.get(), static_cast<uint32_t>(sysExLength_));
      sysExLength_ = 0;
      inSysEx_ = false;
    }
  }
}

// --- output port ---

bool LMAMidiOutPort::open(bool on) {
  if (on == open_) return true;
  if (on) {
    if (!backend_.OpenOutput(number_)) return false;
    open_ = true;
    return true;
  }
  backend_.CloseOutput(number_);
  open_ = false;
  return true;
}

std::string LMAMidiOutPort::getName() const {
  std::string name;
  const bool ok = backend_.GetOutputName(number_, name);
  return PortNameOrError(ok, std::move(name));
}

bool LMAMidiOutPort::send(const uint8_t* bytes, uint32_t length) {
  if (!open_ || length != 3) return false;
  return backend_.SendShort(number_, bytes);
}

// --- device ---

LMAMidiDevice::LMAMidiDevice(std::unique_ptr<IMidiPortBackend> backend, const LMANotifyProc* notify)
    : LMADevice(kLMAKindMidi), backend_(std::move(backend)), notify_(notify) {
  // Each handler keeps a raw pointer to this device, so the maps must not outlive it. "DeviceName"
  // gets no set handler here, unlike "PortDescription".
  sizeMap_.Insert("DeviceName", BindProperty<LMAMidiDevice, &LMAMidiDevice::sizeName>(this));
  getMap_.Insert("DeviceName", BindProperty<LMAMidiDevice, &LMAMidiDevice::getNameProperty>(this));
  sizeMap_.Insert("PortDescription", BindProperty<LMAMidiDevice, &LMAMidiDevice::sizePorts>(this));
  getMap_.Insert("PortDescription", BindProperty<LMAMidiDevice, &LMAMidiDevice::getPorts>(this));
  setMap_.Insert("PortDescription", BindProperty<LMAMidiDevice, &LMAMidiDevice::setPorts>(this));
}

// Destroying the ports closes them while the backend they refer to still exists.
LMAMidiDevice::~LMAMidiDevice() { acquire(false); }

// The port is an index into outputs_, which equals the backend's number because acquire creates
// the ports in order. The result of send is ignored: a null record, an unknown port or a refused
// message also returns 0.
int32_t LMAMidiDevice::sendMidi(const MidiEventRecord* record) {
  if (record != nullptr && record->port < outputs_.size())
    outputs_[record->port]->send(record->data, record->length);
  return 0;
}

int32_t LMAMidiDevice::acquire(bool on) {
  if (on) {
    // Without this return, a second acquire would append every port again and the indexes would no
    // longer match the counts.
    if (acquired_) return 0;
    backend_->ListPorts();
    const uint32_t ins = backend_->GetNumInputs(), outs = backend_->GetNumOutputs();
    // Ports are created closed; switchPort opens them one at a time.
    for (uint32_t i = 0; i < ins; ++i) inputs_.push_back(std::make_unique<LMAMidiInPort>(i, *backend_, *this));
    for (uint32_t i = 0; i < outs; ++i) outputs_.push_back(std::make_unique<LMAMidiOutPort>(i, *backend_));
    acquired_ = true;
    return 0;
  }
  // Clearing the lists runs the port destructors, which close the ports that are still open.
  inputs_.clear();
  outputs_.clear();
  acquired_ = false;
  return 0;
}

int32_t LMAMidiDevice::prime(bool on) {
  primed_.store(on, std::memory_order_release);
  return 0;
}

void LMAMidiDevice::onShortMessage(uint32_t port, const uint8_t* bytes, uint32_t length, uint32_t timeMs) {
  MidiRing* ring = GetRing();
  if (!isPrimed() || ring == nullptr) return;
  if (length == 0) {
    platform::debugOutput("\n!!lost!!");
    return;
  }
  // The ring stores at most four bytes of a short message inline.
  ring->WriteShort(port, bytes, length < 4 ? length : 4, uint64_t(timeMs) * 1000);
  // Both levels are tested for each message because notify_ points at the manager's field, which
  // may be filled in after construction.
  if (notify_ != nullptr && *notify_ != nullptr) {
    MidiEventRecord record{};
    record.length = length < 4 ? length : 4;
    std::memcpy(record.data, bytes, record.length);
    record.port = port;
    // Widening to 64 bits comes before the multiplication; in 32 bits the product would wrap
    // beyond 4294967 ms, about 71 minutes. 1020 ms becomes 1020000.
    record.time = uint64_t(timeMs) * 1000;
    record.kind = kMidiRecordShort;
    (*notify_)(&record, 0, userA_, userB_);
  }
}

void LMAMidiDevice::onSysEx(uint32_t port, const uint8_t* bytes, uint32_t length) {
  if (!isPrimed()) return;
  if (notify_ == nullptr || *notify_ == nullptr) return;
  MidiEventRecord record{};
  record.length = length;
  record.port = port;
  // The address of the bytes is copied into data, not the bytes themselves. The port reuses that
  // buffer for its next message, so a callback must copy what it wants to keep before returning.
  std::memcpy(record.data, &bytes, sizeof bytes);
  record.kind = kMidiRecordSysEx;
  (*notify_)(&record, 0, userA_, userB_);
}

uint32_t LMAMidiDevice::portCount(uint8_t direction) const {
  return static_cast<uint32_t>(direction == kPortInput ? inputs_.size() : outputs_.size());
}

// The index is not checked here; callers must keep it below portCount for the same direction.
LMAMidiPort& LMAMidiDevice::port(uint8_t direction, uint32_t index) const {
  if (direction == kPortInput) return *inputs_[index];
  return *outputs_[index];
}

void LMAMidiDevice::portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const {
  active = enabled = port(direction, index).isOpen() ? 1 : 0;
}

std::string LMAMidiDevice::portName(uint8_t direction, uint32_t index) const { return port(direction, index).getName(); }

// Only the active flag decides; the enabled flag is ignored, and portFlags reports both from the
// one open state.
int32_t LMAMidiDevice::switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t) {
  return port(direction, index).open(active != 0) ? 0 : kLMAErrDevice;
}

int32_t LMAMidiDevice::sizeName(void* writable, uint32_t* size) { return NameSize(kName, writable, size); }
int32_t LMAMidiDevice::getNameProperty(void* data, uint32_t* size) { return GetName(kName, data, size); }

int32_t LMAMidiDevice::sizePorts(void* writable, uint32_t* size) {
  if (!acquired_) {
    *size = 0;
    return kLMAErrParam;
  }
  return FixedSize(portListSize(kPortRecordSize), true, writable, size);
}

int32_t LMAMidiDevice::getPorts(void* data, uint32_t* size) {
  if (!acquired_) {
    *size = 0;
    return kLMAErrParam;
  }
  return getPortList(data, size, kPortRecordSize);
}

int32_t LMAMidiDevice::setPorts(void* data, uint32_t* size) {
  if (!acquired_) return kLMAErrParam;
  return setPortList(data, *size, kPortRecordSize);
}

}  // namespace VM::XJ
