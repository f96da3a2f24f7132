// What every streaming audio device of the driver layer shares: its name and driver type, its
// ports with their active and enabled flags, the streams (the active ports) and the block
// record handed to the per-block callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xj/LMADevice.h"

namespace VM::XJ {

// Answers "DeviceName", "DeviceDescription", "PortDescription" (size, get, set) and
// "StreamDescription" (size, get); a device adds its own names to the maps.
class LMAAudioDevice : public LMADevice {
 public:
  LMAAudioDevice(std::string name, uint32_t driverType);

 protected:
  // Sets the number of ports of each direction, all active and enabled.
  void SetPorts(uint32_t inputs, uint32_t outputs);
  // Sets the flags of one port (an index out of range changes nothing).
  void SetPortFlags(uint8_t direction, uint32_t index, bool active, bool enabled);
  // The frames and rate "StreamDescription" tells.
  virtual uint32_t streamFrames() const = 0;
  virtual uint32_t streamRate() const = 0;
  // Fills the block record with the active ports' buffers (taken from per-port arrays; a port
  // beyond an array gets no buffer), ready for CallIOProc. The audio thread: it neither
  // allocates nor waits.
  void FillBlock(float* const* inputs, uint32_t numInputs, float* const* outputs, uint32_t numOutputs,
                 uint32_t frames, uint32_t rate);
  // The same from given stream lists and their buffer arrays (for a device whose streams the
  // audio thread rebuilds itself).
  void FillBlockFrom(const uint32_t* inPorts, uint32_t inCount, float** inBuffers, const uint32_t* outPorts,
                     uint32_t outCount, float** outBuffers, float* const* inputs, uint32_t numInputs,
                     float* const* outputs, uint32_t numOutputs, uint32_t frames, uint32_t rate);
  // A port's flags (both 0 out of range).
  void PortFlagsOf(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const;
  // Whether a port is one of the streams (active and enabled); false out of range.
  bool IsStream(uint8_t direction, uint32_t index) const;

  // "EnableAudioPort" set: a port-list request that changes only the enabled byte of each port
  // it names.
  int32_t setPortEnables(const void* data, uint32_t size);
  // "ActiveAudioPort" set: likewise for the active byte.
  int32_t setPortActives(const void* data, uint32_t size);
  // A device whose enables take effect at its next block accepts "EnableAudioPort" while
  // primed; it hears of every change of the flags (on the thread that changes them).
  virtual bool enablesWhilePrimed() const { return false; }
  virtual void portsSwitched() {}

  std::vector<uint32_t> inPorts_, outPorts_;     // the active ports, in order
  std::vector<float*> inBuffers_, outBuffers_;   // per block: their buffers

 private:
  uint32_t portCount(uint8_t direction) const override;
  void portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const override;
  // The streams change only while the blocks are stopped.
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

  struct PortState {
    bool active = true;
    bool enabled = true;
  };
  std::string name_;                  // "DeviceName"
  uint32_t driverType_;               // "DeviceDescription"
  std::vector<PortState> ports_[2];   // per direction
  enum class SwitchOnly { kBoth, kEnabled, kActive };
  SwitchOnly switchOnly_ = SwitchOnly::kBoth;   // what a port switch changes
};

}  // namespace VM::XJ
