// The file device: blocks run by its caller, outputs to a sink, inputs from a source.
#include "xj/LMAFileDevice.h"

#include <algorithm>

#include "xj/MidiRing.h"

namespace VM::XJ {

// Runs audio blocks on the caller's thread, with time counted in frames instead of read from a
// clock. The device must be acquired, which allocates the port buffers, and then primed before
// RunBlocks does anything. Each block then goes from the source through the callback to the sink,
// using the block record that the base class fills. Rate, block size and frame count together give
// the block time passed to the MIDI ring, so the rate is fixed while primed, but the block size
// may change.
const uint32_t kFileDeviceRates[11] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

namespace {
constexpr uint32_t kNumRates = sizeof kFileDeviceRates / sizeof kFileDeviceRates[0];
}

LMAFileDevice::LMAFileDevice() : LMAAudioDevice(kName, kDriverTypeFile) {
  using D = LMAFileDevice;
  sizeMap_.Insert("SampleRateList", BindProperty<D, &D::sizeRates>(this));
  getMap_.Insert("SampleRateList", BindProperty<D, &D::getRates>(this));
  getMap_.Insert("SampleRate", BindProperty<D, &D::getRate>(this));
  setMap_.Insert("SampleRate", BindProperty<D, &D::setRate>(this));
  sizeMap_.Insert("BufferSize", BindProperty<D, &D::sizeU32Writable>(this));
  getMap_.Insert("BufferSize", BindProperty<D, &D::getBufferSize>(this));
  setMap_.Insert("BufferSize", BindProperty<D, &D::setBufferSize>(this));
  sizeMap_.Insert("Latency", BindProperty<D, &D::sizeU32>(this));
  getMap_.Insert("Latency", BindProperty<D, &D::getLatency>(this));
  SetPorts(kPorts, kPorts);
}

// Unprimes the device and drops its buffers; the sink and source are not owned and are left alone.
LMAFileDevice::~LMAFileDevice() { acquire(false); }

int32_t LMAFileDevice::acquire(bool on) {
  if (on) {
    // A repeated acquire keeps the buffers, so pointers into memory_ stay valid.
    if (acquired_) return 0;
    // Each port gets room for the largest block, so a new "BufferSize" needs no allocation. That
    // makes 2 * 2 * 8192 = 32768 floats, inputs first: outputs_[0] starts at 16384.
    memory_.assign(size_t(2) * kPorts * kMaxBlockFrames, 0.0f);
    for (uint32_t i = 0; i < kPorts; ++i) {
      inputs_[i] = memory_.data() + size_t(i) * kMaxBlockFrames;
      outputs_[i] = memory_.data() + size_t(kPorts + i) * kMaxBlockFrames;
    }
    acquired_ = true;
    return 0;
  }
  // Comes before the buffers go, so that RunBlocks refuses to run once the port pointers are null.
  prime(false);
  acquired_ = false;
  for (uint32_t i = 0; i < kPorts; ++i) inputs_[i] = outputs_[i] = nullptr;
  memory_.clear();
  // clear() alone would keep the capacity.
  memory_.shrink_to_fit();
  return 0;
}

int32_t LMAFileDevice::prime(bool on) {
  if (on && !acquired_) return kLMAErrParam;
  // Only the step from unprimed to primed restarts the count. Priming again continues it, and
  // unpriming leaves the last position readable.
  if (on && !primed_) frames_ = 0;
  primed_ = on;
  return 0;
}

int32_t LMAFileDevice::RunBlocks(uint32_t n) {
  if (!primed_) return kLMAErrParam;
  // Read once, so a "BufferSize" set made from within the callback takes effect at the next
  // RunBlocks call.
  const uint32_t frames = blockFrames_;
  for (uint32_t b = 0; b < n; ++b) {
    // Microseconds at the block's start, set before the callback runs. Working from the total
    // frame count keeps rounding from adding up: at 44100 Hz, blocks of 64 frames start at 0, 1451
    // and 2902.
    if (MidiRing* ring = GetRing()) ring->SetBlockTime(frames_ * 1000000 / rate_);
    for (uint32_t i = 0; i < kPorts; ++i) {
      // The buffers are reused, so without this the last block's samples would remain wherever the
      // source or the callback writes nothing.
      std::fill(inputs_[i], inputs_[i] + frames, 0.0f);
      std::fill(outputs_[i], outputs_[i] + frames, 0.0f);
    }
    FillBlock(inputs_, kPorts, outputs_, kPorts, frames, rate_);
    if (source_ != nullptr && block_.inCount > 0) source_->ReadBlock(block_.inBuffers, block_.inCount, frames);
    CallIOProc();
    // Counted before the sink is asked, so a refused block is still part of GetFramePosition().
    frames_ += frames;
    if (sink_ != nullptr && !sink_->WriteBlock(block_.outBuffers, block_.outCount, frames)) return kLMAErrFailed;
  }
  return 0;
}

// Names count from 1: input index 0 is "File In 1".
std::string LMAFileDevice::portName(uint8_t direction, uint32_t index) const {
  return std::string(direction == kPortInput ? "File In " : "File Out ") + std::to_string(index + 1);
}

int32_t LMAFileDevice::sizeRates(void* writable, uint32_t* size) { return RateListSize(kNumRates, writable, size); }
int32_t LMAFileDevice::getRates(void* data, uint32_t* size) { return GetRateList(kFileDeviceRates, kNumRates, data, size); }
int32_t LMAFileDevice::getRate(void* data, uint32_t* size) { return GetU32(rate_, data, size); }

// A listed rate, and only between runs (the block time counts in the rate).
int32_t LMAFileDevice::setRate(void* data, uint32_t* size) {
  // A change while primed would make the block time jump: frame 44100 is 1 second at 44100 Hz but
  // half a second at 88200 Hz.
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
  // The upper bound is the room each port has in memory_; a larger block would run into the next
  // port's samples.
  if (frames < 1 || frames > kMaxBlockFrames) return kLMAErrParam;
  blockFrames_ = frames;
  return 0;
}

// One block, in whole milliseconds rounded up.
int32_t LMAFileDevice::getLatency(void* data, uint32_t* size) {
  // Adding rate_ - 1 before dividing rounds up: 64 frames at 44100 Hz last 1.45 ms and give 2,
  // while 441 frames give exactly 10.
  return GetU32(static_cast<uint32_t>((uint64_t(blockFrames_) * 1000 + rate_ - 1) / rate_), data, size);
}

}  // namespace VM::XJ
