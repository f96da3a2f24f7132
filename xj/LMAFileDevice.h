// The file device: an audio device with no clock of its own. Its caller runs the blocks; the
// outputs go to a sink and the inputs come from a source the program hands it (a WAV writer, a
// test's buffer). Block time advances by frames x 10^6 / rate, so MIDI stamps map to frames the
// same way on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xj/LMADevice.h"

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

class LMAFileDevice final : public LMADevice {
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
  uint32_t portCount(uint8_t direction) const override { return kPorts; }
  void portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const override;
  std::string portName(uint8_t direction, uint32_t index) const override;
  int32_t switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t enabled) override;
  void BuildStreams();

  int32_t sizeName(void* writable, uint32_t* size);
  int32_t getNameProperty(void* data, uint32_t* size);
  int32_t getDescription(void* data, uint32_t* size);
  int32_t sizePorts(void* writable, uint32_t* size);
  int32_t getPorts(void* data, uint32_t* size);
  int32_t setPorts(void* data, uint32_t* size);
  int32_t sizeStreams(void* writable, uint32_t* size);
  int32_t getStreams(void* data, uint32_t* size);
  int32_t sizeRates(void* writable, uint32_t* size);
  int32_t getRates(void* data, uint32_t* size);
  int32_t getRate(void* data, uint32_t* size);
  int32_t setRate(void* data, uint32_t* size);
  int32_t sizeU32(void* writable, uint32_t* size);
  int32_t sizeU32Writable(void* writable, uint32_t* size);
  int32_t getBufferSize(void* data, uint32_t* size);
  int32_t setBufferSize(void* data, uint32_t* size);
  int32_t getLatency(void* data, uint32_t* size);

  struct PortState {
    bool active = true;
    bool enabled = true;
  };
  PortState ports_[2][kPorts];                // per direction
  uint32_t rate_ = kDefaultRate;              // Hz
  uint32_t blockFrames_ = kDefaultBlockFrames;
  bool acquired_ = false;
  bool primed_ = false;
  uint64_t frames_ = 0;                       // frames run since priming
  IFileDeviceSink* sink_ = nullptr;
  IFileDeviceSource* source_ = nullptr;
  std::vector<float> memory_;                 // the buffers of every port while acquired
  std::vector<float*> inBuffers_, outBuffers_;  // the active ports' buffers
  std::vector<uint32_t> inPorts_, outPorts_;    // their port indices
};

// The rates the file device runs at, in the order of "SampleRateList".
extern const uint32_t kFileDeviceRates[11];

}  // namespace VM::XJ
