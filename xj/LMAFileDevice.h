// The file device: an audio device with no clock of its own. Its caller runs the blocks; the
// outputs go to a sink and the inputs come from a source the program hands it (a WAV writer, a
// test's buffer). Block time advances by frames x 10^6 / rate, so MIDI stamps map to frames the
// same way on every run.
#pragma once

#include <cstdint>
#include <vector>

#include "xj/LMAAudioDevice.h"

namespace VM::XJ {

// Receives each block's output buffers (the active output ports in order). False stops the run.
class IFileDeviceSink {
 public:
  virtual ~IFileDeviceSink() = default;
  virtual bool WriteBlock(const float* const* buffers, uint32_t count, uint32_t frames) = 0;
};

// Fills each block's input buffers (the active input ports in order).
class IFileDeviceSource {
 public:
  virtual ~IFileDeviceSource() = default;
  virtual void ReadBlock(float* const* buffers, uint32_t count, uint32_t frames) = 0;
};

class LMAFileDevice final : public LMAAudioDevice {
 public:
  static constexpr const char* kName = "File";
  static constexpr uint32_t kPorts = 2;            // inputs and outputs
  static constexpr uint32_t kMaxBlockFrames = 8192;
  static constexpr uint32_t kDefaultBlockFrames = 64;
  static constexpr uint32_t kDefaultRate = 44100;

  LMAFileDevice();
  ~LMAFileDevice() override;

  int32_t acquire(bool on) override;
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override;
  bool isPrimed() const override { return primed_; }

  // Where the blocks go and come from (null: the outputs are dropped, the inputs are silent).
  void SetSink(IFileDeviceSink* sink) { sink_ = sink; }
  void SetSource(IFileDeviceSource* source) { source_ = source; }
  // Runs n blocks of "BufferSize" frames on the calling thread: block time into the ring, the
  // inputs from the source, the callback, the outputs to the sink. kLMAErrParam when not
  // primed; kLMAErrFailed when the sink refuses a block (the blocks before it stay written).
  int32_t RunBlocks(uint32_t n);
  // Frames run since the device was primed.
  uint64_t GetFramePosition() const { return frames_; }

 private:
  std::string portName(uint8_t direction, uint32_t index) const override;
  uint32_t streamFrames() const override { return blockFrames_; }
  uint32_t streamRate() const override { return rate_; }

  int32_t sizeRates(void* writable, uint32_t* size);
  int32_t getRates(void* data, uint32_t* size);
  int32_t getRate(void* data, uint32_t* size);
  int32_t setRate(void* data, uint32_t* size);
  int32_t sizeU32(void* writable, uint32_t* size);
  int32_t sizeU32Writable(void* writable, uint32_t* size);
  int32_t getBufferSize(void* data, uint32_t* size);
  int32_t setBufferSize(void* data, uint32_t* size);
  int32_t getLatency(void* data, uint32_t* size);

  uint32_t rate_ = kDefaultRate;              // Hz
  uint32_t blockFrames_ = kDefaultBlockFrames;
  bool acquired_ = false;
  bool primed_ = false;
  uint64_t frames_ = 0;                       // frames run since priming
  IFileDeviceSink* sink_ = nullptr;
  IFileDeviceSource* source_ = nullptr;
  std::vector<float> memory_;                 // the buffers of every port while acquired
  float* inputs_[kPorts] = {};                // per port: its buffer in memory_
  float* outputs_[kPorts] = {};
};

// The rates the file device runs at, in the order of "SampleRateList".
extern const uint32_t kFileDeviceRates[11];

}  // namespace VM::XJ
