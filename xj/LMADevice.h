// The base of every device of the driver layer: id, kind, the per-block callback with its two
// user words, the block record, the link to the MIDI input ring, the nine operations and the
// three property maps. Also the port-list and name rules every device shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xj/LMAPropertyMap.h"
#include "xj/LMATypes.h"

namespace VM::XJ {

class MidiRing;

// Port list layout: +0 u32 count, then port records of 76 bytes.
constexpr uint32_t kPortRecordSize = 76;
constexpr uint32_t kPortNameSize = 64;
constexpr uint8_t kPortInput = 0;
constexpr uint8_t kPortOutput = 1;

class LMADevice {
 public:
  explicit LMADevice(uint32_t kind) : kind_(kind) {}
  virtual ~LMADevice();
  LMADevice(const LMADevice&) = delete;
  LMADevice& operator=(const LMADevice&) = delete;

  // The base sends nothing.
  virtual int32_t sendMidi(const MidiEventRecord* record);
  virtual int32_t acquire(bool on) = 0;
  virtual bool isAcquired() const = 0;
  virtual int32_t prime(bool on) = 0;
  virtual bool isPrimed() const = 0;
  // Look the name up in the size, set or get map; kLMAErrFailed without a handler.
  virtual int32_t getPropertySize(const char* name, uint32_t* size, uint32_t* writable);
  virtual int32_t setProperty(const char* name, const void* data, uint32_t size);
  virtual int32_t getProperty(const char* name, void* data, uint32_t* size);

  // Set by the manager when it registers the device.
  void Register(uint32_t id, MidiRing* ring) {
    deviceId_ = id;
    ring_ = ring;
  }
  uint32_t GetId() const { return deviceId_; }
  uint32_t GetKind() const { return kind_; }
  MidiRing* GetRing() const { return ring_; }
  // SetDeviceIOProc: the callback and its words. Control thread, while the device is not primed.
  void SetIOProc(LMAIOProc proc, uintptr_t userA, uintptr_t userB) {
    ioProc_ = proc;
    userA_ = userA;
    userB_ = userB;
  }

 protected:
  // The device's streams call this once their block record is filled.
  void CallIOProc() {
    if (ioProc_ != nullptr) ioProc_(&block_, 0, userA_, userB_);
  }

  // Port-list requests. A device tells its ports through the four hooks below; the stride of
  // its full listing is 80 (audio devices) or 76 (the MIDI device).
  virtual uint32_t portCount(uint8_t direction) const { return 0; }
  virtual void portFlags(uint8_t direction, uint32_t index, uint8_t& active, uint8_t& enabled) const {}
  virtual std::string portName(uint8_t direction, uint32_t index) const { return {}; }
  // Switches one port as a set asks; an error code ends the set.
  virtual int32_t switchPort(uint8_t direction, uint32_t index, uint8_t active, uint8_t enabled) { return 0; }
  uint32_t portListSize(uint32_t stride) const { return 4 + stride * (portCount(kPortInput) + portCount(kPortOutput)); }
  int32_t getPortList(void* data, uint32_t* size, uint32_t stride) const;
  int32_t setPortList(const void* data, uint32_t size, uint32_t stride);

  LMAPropertyMap sizeMap_, setMap_, getMap_;
  uintptr_t userB_ = 0;            // the callback's fourth argument
  uintptr_t userA_ = 0;            // the callback's third argument
  AudioBlock block_;               // filled by streaming devices before each callback

 private:
  uint32_t deviceId_ = 0;          // 16-bit id from the manager, 0 until registered
  MidiRing* ring_ = nullptr;       // the manager's MIDI input ring
  LMAIOProc ioProc_ = nullptr;     // the per-block callback
  uint32_t kind_;                  // kLMAKindAudio or kLMAKindMidi
};

// "DeviceName": the size query answers length + 1, not writable; a get copies as much as fits
// and terminates it within the buffer, or copies all and sets the size to the length.
int32_t NameSize(const std::string& name, void* writable, uint32_t* size);
int32_t GetName(const std::string& name, void* data, uint32_t* size);
// A u32 value: a get needs at least 4 bytes and sets the size to 4.
int32_t GetU32(uint32_t value, void* data, uint32_t* size);
// A size query for a fixed size and writable flag.
int32_t FixedSize(uint32_t bytes, bool writable, void* writableOut, uint32_t* size);

// "DeviceDescription": kind and driver type; a get needs at least 8 bytes.
int32_t GetDescription(uint32_t kind, uint32_t driverType, void* data, uint32_t* size);
// "StreamDescription": 28 + 16 x streams bytes, exactly; inputs first, each stream's index
// being its position among the active ports of its direction.
uint32_t StreamListSize(size_t inputs, size_t outputs);
int32_t GetStreamList(const std::vector<uint32_t>& inPorts, const std::vector<uint32_t>& outPorts, uint32_t frames,
                      uint32_t rate, void* data, uint32_t* size);
// "SampleRateList": 4 x n + 8 bytes, exactly; the size query says writable from two rates on.
int32_t RateListSize(uint32_t n, void* writable, uint32_t* size);
int32_t GetRateList(const uint32_t* rates, uint32_t n, void* data, uint32_t* size);

// Little-endian field access within a request's bytes.
inline uint32_t LoadU32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void StoreU32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

}  // namespace VM::XJ
