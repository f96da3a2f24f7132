// The shared part of the streaming audio devices.
#include "xj/LMAAudioDevice.h"

namespace VM::XJ {

namespace {
// The audio devices' full port listing gives each record 80 bytes.
constexpr uint32_t kAudioPortStride = kPortRecordSize + 4;
}  // namespace

// Binds each property name to a member function of this object, which stays valid because
// LMADevice forbids copying. A name gets a handler only in the maps for the operations it
// supports: "DeviceName" has none in setMap_ here, so setting it ends in kLMAErrFailed unless a
// derived device adds one. No ports exist yet; the derived device calls SetPorts.
LMAAudioDevice::LMAAudioDevice(std::string name, uint32_t driverType)
    : LMADevice(kLMAKindAudio), name_(std::move(name)), driverType_(driverType) {
  using D = LMAAudioDevice;
  sizeMap_.Insert("DeviceName", BindProperty<D, &D::sizeName>(this));
  getMap_.Insert("DeviceName", BindProperty<D, &D::getNameProperty>(this));
  getMap_.Insert("DeviceDescription", BindProperty<D, &D::getDescription>(this));
  sizeMap_.Insert("PortDescription", BindProperty<D, &D::sizePorts>(this));
  getMap_.Insert("PortDescription", BindProperty<D, &D::getPorts>(this));
  setMap_.Insert("PortDescription", BindProperty<D, &D::setPorts>(this));
  sizeMap_.Insert("StreamDescription", BindProperty<D, &D::sizeStreams>(this));
  getMap_.Insert("StreamDescription", BindProperty<D, &D::getStreams>(this));
}

// Replaces both flag lists, so flags set earlier are lost, then rebuilds the streams to match.
void LMAAudioDevice::SetPorts(uint32_t inputs, uint32_t outputs) {
  ports_[kPortInput].assign(inputs, PortState{});
  ports_[kPortOutput].assign(outputs, PortState{});
  BuildStreams();
}

// Unlike switchPort, this does not ask isPrimed(), so the caller must pick a moment when no block
// is using the stream lists.
void LMAAudioDevice::SetPortFlags(uint8_t direction, uint32_t index, bool active, bool enabled) {
  if (direction > kPortOutput || index >= ports_[direction].size()) return;
  ports_[direction][index] = {active, enabled};
  BuildStreams();
}

// Derives the stream lists from the flags. With four ports of which port 1 is disabled, the list
// becomes {0, 2, 3}: a stream's position and its port number then differ. Each change of ports_
// has to be followed by this call, or the lists and the flags disagree.
void LMAAudioDevice::BuildStreams() {
  for (uint8_t dir = 0; dir < 2; ++dir) {
    std::vector<uint32_t>& streams = dir == kPortInput ? inPorts_ : outPorts_;
    streams.clear();
    for (uint32_t i = 0; i < ports_[dir].size(); ++i)
      if (ports_[dir][i].active && ports_[dir][i].enabled) streams.push_back(i);
  }
  // The buffer arrays must be as long as the stream lists, because FillBlock writes one entry per
  // stream without checking. Sizing them here keeps allocation out of the block path.
  inBuffers_.assign(inPorts_.size(), nullptr);
  outBuffers_.assign(outPorts_.size(), nullptr);
  // Comes last so that an override finds the lists complete. A set that names several ports gets
  // here once per switched port, not once per request.
  portsSwitched();
}

void LMAAudioDevice::FillBlock(float* const* inputs, uint32_t numInputs, float* const* outputs, uint32_t numOutputs,
                               uint32_t frames, uint32_t rate) {
  FillBlockFrom(inPorts_.data(), static_cast<uint32_t>(inPorts_.size()), inBuffers_.data(), outPorts_.data(),
                static_cast<uint32_t>(outPorts_.size()), outBuffers_.data(), inputs, numInputs, outputs, numOutputs,
                frames, rate);
}

// The block record keeps the given pointers and copies nothing, so the lists and buffer arrays
// must outlive the callback and stay unchanged while it runs.
void LMAAudioDevice::FillBlockFrom(const uint32_t* inPorts, uint32_t inCount, float** inBuffers,
                                   const uint32_t* outPorts, uint32_t outCount, float** outBuffers,
                                   float* const* inputs, uint32_t numInputs, float* const* outputs,
                                   uint32_t numOutputs, uint32_t frames, uint32_t rate) {
  // Maps stream to port to buffer: with inPorts {1} and two inputs, inBuffers[0] is inputs[1].
  // With only one input it becomes null, but the stream keeps its place, so the count and port
  // numbers still line up and the callback has to expect null entries.
  for (uint32_t i = 0; i < inCount; ++i) inBuffers[i] = inPorts[i] < numInputs ? inputs[inPorts[i]] : nullptr;
  for (uint32_t i = 0; i < outCount; ++i) outBuffers[i] = outPorts[i] < numOutputs ? outputs[outPorts[i]] : nullptr;
  // Starting from a fresh record keeps values of the previous block out of fields not assigned
  // below.
  block_ = AudioBlock{};
  block_.frames = block_.inFrames = block_.outFrames = frames;
  block_.sampleRate = rate;
  block_.inCount = inCount;
  block_.inBuffers = inBuffers;
  block_.inPorts = inPorts;
  block_.outCount = outCount;
  block_.outBuffers = outBuffers;
  block_.outPorts = outPorts;
  // Null until the device has been registered with a ring.
  block_.ring = GetRing();
}

// The range check has to come first, since portFlags indexes the lists unchecked.
void LMAAudioDevice::PortFlagsOf(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const {
  active = enabled = 0;
  if (direction <= kPortOutput && index < ports_[direction].size()) portFlags(direction, index, active, enabled);
}

bool LMAAudioDevice::IsStream(uint8_t direction, uint32_t index) const {
  return direction <= kPortOutput && index < ports_[direction].size() && ports_[direction][index].active &&
         ports_[direction][index].enabled;
}

// Does no check of its own: a direction above kPortOutput must be turned away before the call.
uint32_t LMAAudioDevice::portCount(uint8_t direction) const { return static_cast<uint32_t>(ports_[direction].size()); }

void LMAAudioDevice::portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const {
  active = ports_[direction][index].active ? 1 : 0;
  enabled = ports_[direction][index].enabled ? 1 : 0;
}

// Called by setPortList for each record, after it has checked direction and index. While primed, a
// change passes only if it concerns the enabled flag alone and the device allows that; other
// changes are refused, because a rebuild replaces the lists the block record points into.
int32_t LMAAudioDevice::switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t enabled) {
  if (isPrimed() && !(switchOnly_ == SwitchOnly::kEnabled && enablesWhilePrimed())) return kLMAErrParam;
  PortState& port = ports_[direction][index];
  // The flag outside the request keeps its value. In a kEnabled request, a record with active 0
  // and enabled 1 sets enabled and leaves active as it was.
  if (switchOnly_ != SwitchOnly::kEnabled) port.active = active != 0;
  if (switchOnly_ != SwitchOnly::kActive) port.enabled = enabled != 0;
  BuildStreams();
  return 0;
}

// switchOnly_ works as a hidden argument that reaches switchPort through setPortList. It must
// return to kBoth on success and on error alike, or a later "PortDescription" set would change
// just one flag. As it is a member, port sets on one device must not overlap.
int32_t LMAAudioDevice::setPortEnables(const void* data, uint32_t size) {
  switchOnly_ = SwitchOnly::kEnabled;
  const int32_t result = setPortList(data, size, kAudioPortStride);
  switchOnly_ = SwitchOnly::kBoth;
  return result;
}

int32_t LMAAudioDevice::setPortActives(const void* data, uint32_t size) {
  switchOnly_ = SwitchOnly::kActive;
  const int32_t result = setPortList(data, size, kAudioPortStride);
  switchOnly_ = SwitchOnly::kBoth;
  return result;
}

int32_t LMAAudioDevice::sizeName(void* writable, uint32_t* size) { return NameSize(name_, writable, size); }
int32_t LMAAudioDevice::getNameProperty(void* data, uint32_t* size) { return GetName(name_, data, size); }
int32_t LMAAudioDevice::getDescription(void* data, uint32_t* size) {
  return GetDescription(kLMAKindAudio, driverType_, data, size);
}
// Two inputs and two outputs give 4 + 80 * 4 = 324 bytes. The get and the set use the same stride,
// so a buffer of this size is taken as the full listing.
int32_t LMAAudioDevice::sizePorts(void* writable, uint32_t* size) {
  return FixedSize(portListSize(kAudioPortStride), true, writable, size);
}
int32_t LMAAudioDevice::getPorts(void* data, uint32_t* size) { return getPortList(data, size, kAudioPortStride); }
int32_t LMAAudioDevice::setPorts(void* data, uint32_t* size) { return setPortList(data, *size, kAudioPortStride); }
// The size follows the flags: four streams take 92 bytes, three take 76. A size asked for before a
// port switch may therefore no longer fit the get, which wants an exact match.
int32_t LMAAudioDevice::sizeStreams(void* writable, uint32_t* size) {
  return FixedSize(StreamListSize(inPorts_.size(), outPorts_.size()), false, writable, size);
}
int32_t LMAAudioDevice::getStreams(void* data, uint32_t* size) {
  return GetStreamList(inPorts_, outPorts_, streamFrames(), streamRate(), data, size);
}

}  // namespace VM::XJ
