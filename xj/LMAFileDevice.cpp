// The file device: blocks run by its caller, outputs to a sink, inputs from a source.
#include "xj/LMAFileDevice.h"

#include <algorithm>

#include "xj/MidiRing.h"

namespace VM::XJ {

const uint32_t kFileDeviceRates[11] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

namespace {
constexpr uint32_t kNumRates = sizeof kFileDeviceRates / sizeof kFileDeviceRates[0];
}

LMAFileDevice::LMAFileDevice() : LMADevice(kLMAKindAudio) {
  using D = LMAFileDevice;
  sizeMap_.Insert("DeviceName", BindProperty<D, &D::sizeName>(this));
  getMap_.Insert("DeviceName", BindProperty<D, &D::getNameProperty>(this));
  getMap_.Insert("DeviceDescription", BindProperty<D, &D::getDescription>(this));
  sizeMap_.Insert("PortDescription", BindProperty<D, &D::sizePorts>(this));
  getMap_.Insert("PortDescription", BindProperty<D, &D::getPorts>(this));
  setMap_.Insert("PortDescription", BindProperty<D, &D::setPorts>(this));
  sizeMap_.Insert("StreamDescription", BindProperty<D, &D::sizeStreams>(this));
  getMap_.Insert("StreamDescription", BindProperty<D, &D::getStreams>(this));
  sizeMap_.Insert("SampleRateList", BindProperty<D, &D::sizeRates>(this));
  getMap_.Insert("SampleRateList", BindProperty<D, &D::getRates>(this));
  getMap_.Insert("SampleRate", BindProperty<D, &D::getRate>(this));
  setMap_.Insert("SampleRate", BindProperty<D, &D::setRate>(this));
  sizeMap_.Insert("BufferSize", BindProperty<D, &D::sizeU32Writable>(this));
  getMap_.Insert("BufferSize", BindProperty<D, &D::getBufferSize>(this));
  setMap_.Insert("BufferSize", BindProperty<D, &D::setBufferSize>(this));
  sizeMap_.Insert("Latency", BindProperty<D, &D::sizeU32>(this));
  getMap_.Insert("Latency", BindProperty<D, &D::getLatency>(this));
  BuildStreams();
}

LMAFileDevice::~LMAFileDevice() { acquire(false); }

int32_t LMAFileDevice::acquire(bool on) {
  if (on) {
    if (acquired_) return 0;
    memory_.assign(size_t(2) * kPorts * kMaxBlockFrames, 0.0f);
    acquired_ = true;
  } else {
    prime(false);
    acquired_ = false;
    memory_.clear();
    memory_.shrink_to_fit();
  }
  BuildStreams();
  return 0;
}

int32_t LMAFileDevice::prime(bool on) {
  if (on && !acquired_) return kLMAErrParam;
  if (on && !primed_) frames_ = 0;
  primed_ = on;
  return 0;
}

// The buffers of the active ports, inputs then outputs; only an acquired device has memory.
void LMAFileDevice::BuildStreams() {
  inBuffers_.clear();
  outBuffers_.clear();
  inPorts_.clear();
  outPorts_.clear();
  for (uint8_t dir = 0; dir < 2; ++dir) {
    for (uint32_t i = 0; i < kPorts; ++i) {
      if (!ports_[dir][i].active || !ports_[dir][i].enabled) continue;
      float* buffer = memory_.empty() ? nullptr : memory_.data() + (size_t(dir) * kPorts + i) * kMaxBlockFrames;
      (dir == kPortInput ? inBuffers_ : outBuffers_).push_back(buffer);
      (dir == kPortInput ? inPorts_ : outPorts_).push_back(i);
    }
  }
}

int32_t LMAFileDevice::RunBlocks(uint32_t n) {
  if (!primed_) return kLMAErrParam;
  const uint32_t frames = blockFrames_;
  for (uint32_t b = 0; b < n; ++b) {
    if (MidiRing* ring = GetRing()) ring->SetBlockTime(frames_ * 1000000 / rate_);
    for (float* in : inBuffers_) std::fill(in, in + frames, 0.0f);
    if (source_ != nullptr && !inBuffers_.empty())
      source_->ReadBlock(inBuffers_.data(), static_cast<uint32_t>(inBuffers_.size()), frames);
    for (float* out : outBuffers_) std::fill(out, out + frames, 0.0f);
    block_ = AudioBlock{};
    block_.frames = block_.inFrames = block_.outFrames = frames;
    block_.sampleRate = rate_;
    block_.inCount = static_cast<uint32_t>(inBuffers_.size());
    block_.inBuffers = inBuffers_.data();
    block_.inPorts = inPorts_.data();
    block_.outCount = static_cast<uint32_t>(outBuffers_.size());
    block_.outBuffers = outBuffers_.data();
    block_.outPorts = outPorts_.data();
    block_.ring = GetRing();
    CallIOProc();
    frames_ += frames;
    if (sink_ != nullptr &&
        !sink_->WriteBlock(outBuffers_.data(), static_cast<uint32_t>(outBuffers_.size()), frames))
      return kLMAErrFailed;
  }
  return 0;
}

void LMAFileDevice::portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const {
  active = ports_[direction][index].active ? 1 : 0;
  enabled = ports_[direction][index].enabled ? 1 : 0;
}

std::string LMAFileDevice::portName(uint8_t direction, uint32_t index) const {
  return std::string(direction == kPortInput ? "File In " : "File Out ") + std::to_string(index + 1);
}

// The streams change only between runs.
int32_t LMAFileDevice::switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t enabled) {
  if (primed_) return kLMAErrParam;
  ports_[direction][index] = {active != 0, enabled != 0};
  BuildStreams();
  return 0;
}

int32_t LMAFileDevice::sizeName(void* writable, uint32_t* size) { return NameSize(kName, writable, size); }
int32_t LMAFileDevice::getNameProperty(void* data, uint32_t* size) { return GetName(kName, data, size); }
int32_t LMAFileDevice::getDescription(void* data, uint32_t* size) {
  return GetDescription(kLMAKindAudio, kDriverTypeFile, data, size);
}
int32_t LMAFileDevice::sizePorts(void* writable, uint32_t* size) {
  return FixedSize(portListSize(kPortRecordSize + 4), true, writable, size);
}
int32_t LMAFileDevice::getPorts(void* data, uint32_t* size) { return getPortList(data, size, kPortRecordSize + 4); }
int32_t LMAFileDevice::setPorts(void* data, uint32_t* size) { return setPortList(data, *size, kPortRecordSize + 4); }
int32_t LMAFileDevice::sizeStreams(void* writable, uint32_t* size) {
  return FixedSize(StreamListSize(inPorts_.size(), outPorts_.size()), false, writable, size);
}
int32_t LMAFileDevice::getStreams(void* data, uint32_t* size) {
  return GetStreamList(inPorts_, outPorts_, blockFrames_, rate_, data, size);
}
int32_t LMAFileDevice::sizeRates(void* writable, uint32_t* size) { return RateListSize(kNumRates, writable, size); }
int32_t LMAFileDevice::getRates(void* data, uint32_t* size) { return GetRateList(kFileDeviceRates, kNumRates, data, size); }
int32_t LMAFileDevice::getRate(void* data, uint32_t* size) { return GetU32(rate_, data, size); }

// A listed rate, and only between runs (the block time counts in the rate).
int32_t LMAFileDevice::setRate(void* data, uint32_t* size) {
  if (*size != 4 || primed_) return kLMAErrParam;
  const uint32_t rate = LoadU32(data);
  if (std::find(kFileDeviceRates, kFileDeviceRates + kNumRates, rate) == kFileDeviceRates + kNumRates)
    return kLMAErrParam;
  rate_ = rate;
  return 0;
}

int32_t LMAFileDevice::sizeU32(void* writable, uint32_t* size) { return FixedSize(4, false, writable, size); }
int32_t LMAFileDevice::sizeU32Writable(void* writable, uint32_t* size) { return FixedSize(4, true, writable, size); }
int32_t LMAFileDevice::getBufferSize(void* data, uint32_t* size) { return GetU32(blockFrames_, data, size); }

// 1 .. kMaxBlockFrames frames; also between blocks of a run, so a caller can end a run on a
// frame of its choice.
int32_t LMAFileDevice::setBufferSize(void* data, uint32_t* size) {
  if (*size != 4) return kLMAErrParam;
  const uint32_t frames = LoadU32(data);
  if (frames < 1 || frames > kMaxBlockFrames) return kLMAErrParam;
  blockFrames_ = frames;
  return 0;
}

// One block, in whole milliseconds rounded up.
int32_t LMAFileDevice::getLatency(void* data, uint32_t* size) {
  return GetU32(static_cast<uint32_t>((uint64_t(blockFrames_) * 1000 + rate_ - 1) / rate_), data, size);
}

}  // namespace VM::XJ
