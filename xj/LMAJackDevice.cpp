// The JACK device: a JACK client's buffer switch as the device's block.
#include "xj/LMAJackDevice.h"

#include <algorithm>

#include "platform/Clock.h"
#include "qb/Settings.h"
#include "xj/JackMidiPort.h"
#include "xj/MidiRing.h"

namespace VM::XJ {

namespace {
int32_t StoredInt(const char* name, int32_t fallback) {
  int32_t value = fallback;
  if (QB::gSettings != nullptr) QB::gSettings->getInt(name, fallback, value, QB::kReadUserThenMachine);
  return value;
}
}  // namespace

std::string JackDeviceName(const std::string& server) {
  return server.empty() ? std::string(LMAJackDevice::kName) : std::string(LMAJackDevice::kName) + " (" + server + ")";
}

bool ProbeJackServer(const std::string& server, std::string& error) {
  // A server answers when a client without ports can join it; it is left at once.
  struct Probe final : platform::IJackCallback {
    void Process(const platform::JackBlock&) override {}
  } probe;
  platform::JackClient client;
  platform::JackClientOptions options;
  options.clientName = "quorbel_probe";
  options.serverName = server;
  options.numInputs = options.numOutputs = 0;
  options.midiInput = false;
  if (!client.Open(options, &probe, error)) return false;
  client.Close();
  return true;
}

void EnumerateJackDevices(std::vector<std::unique_ptr<LMADevice>>& devices) {
  std::string server;
  if (QB::gSettings != nullptr) QB::gSettings->getString(kJackServerSetting, "", server, QB::kReadUserThenMachine);
  std::string error;
  if (ProbeJackServer(server, error)) devices.push_back(std::make_unique<LMAJackDevice>(server));
}

LMAJackDevice::LMAJackDevice(const std::string& server) : LMAAudioDevice(JackDeviceName(server), kDriverTypeJack) {
  server_ = server;
  options_.serverName = server;
  CountJackDevice(+1);
  using D = LMAJackDevice;
  sizeMap_.Insert("EnableAudioPort", BindProperty<D, &D::sizePortsNothing>(this));
  getMap_.Insert("EnableAudioPort", BindProperty<D, &D::getPortsNothing>(this));
  setMap_.Insert("EnableAudioPort", BindProperty<D, &D::setEnabled>(this));
  sizeMap_.Insert("ActiveAudioPort", BindProperty<D, &D::sizePortsNothing>(this));
  getMap_.Insert("ActiveAudioPort", BindProperty<D, &D::getPortsNothing>(this));
  setMap_.Insert("ActiveAudioPort", BindProperty<D, &D::setActive>(this));
  sizeMap_.Insert("SampleRateList", BindProperty<D, &D::sizeRates>(this));
  getMap_.Insert("SampleRateList", BindProperty<D, &D::getRates>(this));
  getMap_.Insert("SampleRate", BindProperty<D, &D::getRate>(this));
  setMap_.Insert("SampleRate", BindProperty<D, &D::setRate>(this));
  sizeMap_.Insert("BufferSize", BindProperty<D, &D::sizeU32>(this));
  getMap_.Insert("BufferSize", BindProperty<D, &D::getBufferSize>(this));
  sizeMap_.Insert("Latency", BindProperty<D, &D::sizeU32>(this));
  getMap_.Insert("Latency", BindProperty<D, &D::getLatency>(this));
}

LMAJackDevice::~LMAJackDevice() {
  acquire(false);
  CountJackDevice(-1);
}

void LMAJackDevice::Configure(const platform::JackClientOptions& options, bool connectPhysical) {
  if (isAcquired()) return;
  options_ = options;
  if (options_.serverName.empty()) options_.serverName = server_;
  connectPhysical_ = connectPhysical;
}

int32_t LMAJackDevice::acquire(bool on) {
  if (!on) {
    client_.Close();
    SetPorts(0, 0);
    return 0;
  }
  if (isAcquired()) return 0;
  error_.clear();
  platform::JackClientOptions options = options_;
  const int32_t stored = StoredInt(kJackPortsSetting, 0);
  if (stored > 0) options.numInputs = options.numOutputs = std::min(stored, kMaxJackPorts);
  options.numInputs = std::clamp(options.numInputs, 0, kMaxJackPorts);
  options.numOutputs = std::clamp(options.numOutputs, 0, kMaxJackPorts);
  if (!client_.Open(options, this, error_)) return kLMAErrDevice;
  SetPorts(static_cast<uint32_t>(client_.GetNumInputs()), static_cast<uint32_t>(client_.GetNumOutputs()));
  return 0;
}

int32_t LMAJackDevice::prime(bool on) {
  if (!on) {
    client_.Deactivate();
    return 0;
  }
  if (!isAcquired()) return kLMAErrParam;
  if (isPrimed()) return 0;
  framesRun_.store(0, std::memory_order_relaxed);
  startUs_.store(platform::monotonicMicroseconds(), std::memory_order_relaxed);
  resetRequest_.store(false, std::memory_order_relaxed);
  blockFrames_.store(client_.GetBufferSize(), std::memory_order_relaxed);
  prepare_.store(true, std::memory_order_release);
  if (!client_.Activate(error_)) return kLMAErrFailed;
  if (connectPhysical_ && StoredInt(kJackConnectSetting, 1) != 0) client_.ConnectPhysicalPorts();
  return 0;
}

// Control thread: the streams the next block takes over.
void LMAJackDevice::portsSwitched() {
  for (uint8_t dir = 0; dir < 2; ++dir) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxJackPorts); ++i)
      if (IsStream(dir, i)) mask |= 1u << i;
    streamMask_[dir].store(mask, std::memory_order_relaxed);
  }
  prepare_.store(true, std::memory_order_release);
}

// Audio thread: the stream lists from the masks, without allocating.
void LMAJackDevice::PrepareStreams() {
  for (uint8_t dir = 0; dir < 2; ++dir) {
    const uint32_t mask = streamMask_[dir].load(std::memory_order_relaxed);
    Streams& s = live_[dir];
    s.count = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxJackPorts); ++i)
      if ((mask >> i) & 1u) s.ports[s.count++] = i;
  }
}

// The server's thread: block time and the MIDI input into the ring, then the callback with
// the active ports' buffers.
void LMAJackDevice::Process(const platform::JackBlock& block) {
  if (block.frames <= 0) return;
  if (prepare_.exchange(false, std::memory_order_acq_rel)) PrepareStreams();
  const auto frames = static_cast<uint32_t>(block.frames);
  const auto rate = static_cast<uint32_t>(client_.GetSampleRate());
  MidiRing* ring = GetRing();
  // The block clock counts the frames switched since priming, and the block time is the end
  // of the block: its events are stamped inside the period that ends there, so the bridge
  // reads each one back at its own frame of this block, whatever the server's clock.
  const uint64_t run = framesRun_.load(std::memory_order_relaxed);
  framesRun_.store(run + frames, std::memory_order_relaxed);
  if (ring != nullptr && rate > 0) {
    const uint64_t start = startUs_.load(std::memory_order_relaxed);
    const uint64_t begin = start + run * 1000000 / rate;
    ring->SetBlockTime(start + (run + frames) * 1000000 / rate);
    // The MIDI device's "JACK midi_in" decides whether the events go in, and as which port.
    const int32_t port = JackMidiInputPort();
    for (int32_t i = 0; port >= 0 && i < block.numMidi; ++i) {
      const platform::JackMidiEvent& e = block.midi[i];
      // Short messages only; system-exclusive bytes are not ring records.
      if (e.size == 0 || e.size > 3 || e.data[0] == 0xF0) continue;
      ring->WriteShort(static_cast<uint32_t>(port), e.data, e.size, begin + uint64_t(e.frame) * 1000000 / rate);
    }
  }
  // The block record hands out non-const buffers; the callback only reads the inputs. The
  // outputs arrive zeroed, so a port that is not a stream stays silent.
  Streams& in = live_[kPortInput];
  Streams& out = live_[kPortOutput];
  FillBlockFrom(in.ports.data(), in.count, in.buffers.data(), out.ports.data(), out.count, out.buffers.data(),
                const_cast<float* const*>(block.inputs), uint32_t(block.numInputs), block.outputs,
                uint32_t(block.numOutputs), frames, rate);
  CallIOProc();
}

void LMAJackDevice::SampleRateChanged(int32_t rate) {
  if (events_ != nullptr) events_->JackRateChanged(rate);
}

// The server also tells its size at activation: only a change asks for a reset.
void LMAJackDevice::BufferSizeChanged(int32_t frames) {
  if (blockFrames_.exchange(frames, std::memory_order_acq_rel) != frames) resetRequest_.store(true, std::memory_order_release);
}
void LMAJackDevice::Xrun() { resetRequest_.store(true, std::memory_order_release); }

void LMAJackDevice::ServerShutdown(const std::string& reason) {
  if (events_ != nullptr) events_->JackShutdown(reason);
}

std::string LMAJackDevice::portName(uint8_t direction, uint32_t index) const {
  const int32_t i = static_cast<int32_t>(index);
  const std::string name = direction == kPortInput ? client_.GetInputPortName(i) : client_.GetOutputPortName(i);
  if (!name.empty() || !isAcquired()) return name;
  // Not registered (inactive): the name it has when registered.
  return client_.GetClientName() + (direction == kPortInput ? ":in_" : ":out_") + std::to_string(index + 1);
}

// The server's rate alone; none without a client.
int32_t LMAJackDevice::sizeRates(void* writable, uint32_t* size) { return RateListSize(isAcquired() ? 1 : 0, writable, size); }
int32_t LMAJackDevice::getRates(void* data, uint32_t* size) {
  const auto rate = static_cast<uint32_t>(client_.GetSampleRate());
  return GetRateList(&rate, isAcquired() ? 1 : 0, data, size);
}
int32_t LMAJackDevice::getRate(void* data, uint32_t* size) {
  return GetU32(static_cast<uint32_t>(client_.GetSampleRate()), data, size);
}
// The server decides the rate: only its own is accepted, another fails and changes nothing.
int32_t LMAJackDevice::setRate(void* data, uint32_t* size) {
  if (*size != 4 || !isAcquired()) return kLMAErrParam;
  return LoadU32(data) == static_cast<uint32_t>(client_.GetSampleRate()) ? 0 : kLMAErrFailed;
}

int32_t LMAJackDevice::sizePortsNothing(void* writable, uint32_t* size) {
  const int32_t none = FixedSize(0, false, writable, size);
  return isAcquired() ? none : kLMAErrParam;
}
int32_t LMAJackDevice::getPortsNothing(void*, uint32_t*) { return isAcquired() ? 0 : kLMAErrParam; }
// Takes effect at the next block, also while primed.
int32_t LMAJackDevice::setEnabled(void* data, uint32_t* size) {
  return isAcquired() ? setPortEnables(data, *size) : kLMAErrParam;
}
// Takes effect through a stop and start.
int32_t LMAJackDevice::setActive(void* data, uint32_t* size) {
  if (!isAcquired()) return kLMAErrParam;
  const bool primed = isPrimed();
  if (primed) prime(false);
  int32_t result = setPortActives(data, *size);
  // An active port is a registered one.
  for (uint8_t dir = 0; dir < 2 && result == 0; ++dir) {
    const bool output = dir == kPortOutput;
    const int32_t n = output ? client_.GetNumOutputs() : client_.GetNumInputs();
    for (int32_t i = 0; i < n && result == 0; ++i) {
      uint8_t active = 0, enabled = 0;
      PortFlagsOf(dir, static_cast<uint32_t>(i), active, enabled);
      if (!client_.SetPortRegistered(output, i, active != 0, error_)) result = kLMAErrFailed;
    }
  }
  if (primed) {
    const int32_t restarted = prime(true);
    if (restarted != 0) return restarted;
  }
  return result;
}
int32_t LMAJackDevice::sizeU32(void* writable, uint32_t* size) { return FixedSize(4, false, writable, size); }
int32_t LMAJackDevice::getBufferSize(void* data, uint32_t* size) {
  return GetU32(static_cast<uint32_t>(client_.GetBufferSize()), data, size);
}
// The output latency in milliseconds, rounded up.
int32_t LMAJackDevice::getLatency(void* data, uint32_t* size) {
  const auto rate = static_cast<uint32_t>(client_.GetSampleRate());
  const auto frames = static_cast<uint32_t>(std::max(client_.GetOutputLatency(), client_.GetBufferSize()));
  return GetU32(rate > 0 ? static_cast<uint32_t>((uint64_t(frames) * 1000 + rate - 1) / rate) : 0, data, size);
}

}  // namespace VM::XJ
