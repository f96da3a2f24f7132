// The driver layer's process-wide manager: the device list with its ids, the driver-level
// properties, the MIDI input ring and the notification callback.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xj/DriverLayer.h"
#include "xj/LMADevice.h"
#include "xj/LMAPropertyMap.h"
#include "xj/MidiRing.h"

namespace VM::XJ {

class LMAMidiDevice;

class LMAManager {
 public:
  explicit LMAManager(void* window);
  ~LMAManager();
  LMAManager(const LMAManager&) = delete;
  LMAManager& operator=(const LMAManager&) = delete;

  // Calls the families' enumerators in list order and registers what they make.
  void Enumerate();
  LMADevice* Find(uint32_t id) const;
  const std::vector<std::unique_ptr<LMADevice>>& GetDevices() const { return devices_; }
  LMAMidiDevice* GetMidiDevice() const { return midiDevice_; }
  uint32_t GetDefaultDevice() const { return defaultDevice_; }
  void SetNotifyCallback(LMANotifyProc callback) { notify_ = callback; }
  MidiRing& GetRing() { return ring_; }

  int32_t GetDriverPropertySize(const char* name, uint32_t* size, uint32_t* writable);
  int32_t GetDriverProperty(const char* name, void* data, uint32_t* size);

 private:
  void Register(std::unique_ptr<LMADevice> device, bool mayBeDefault);
  uint32_t CountOfKind(uint32_t kind) const;
  const LMADevice* FirstAcquired(uint32_t kind) const;
  int32_t sizeList(uint32_t kind, void* writable, uint32_t* size);
  int32_t getList(uint32_t kind, void* data, uint32_t* size);
  int32_t sizeActive(uint32_t kind, void* writable, uint32_t* size);
  int32_t getActive(uint32_t kind, void* data, uint32_t* size);
  int32_t sizeAudioList(void* w, uint32_t* s) { return sizeList(kLMAKindAudio, w, s); }
  int32_t sizeMidiList(void* w, uint32_t* s) { return sizeList(kLMAKindMidi, w, s); }
  int32_t getAudioList(void* d, uint32_t* s) { return getList(kLMAKindAudio, d, s); }
  int32_t getMidiList(void* d, uint32_t* s) { return getList(kLMAKindMidi, d, s); }
  int32_t sizeActiveAudio(void* w, uint32_t* s) { return sizeActive(kLMAKindAudio, w, s); }
  int32_t sizeActiveMidi(void* w, uint32_t* s) { return sizeActive(kLMAKindMidi, w, s); }
  int32_t getActiveAudio(void* d, uint32_t* s) { return getActive(kLMAKindAudio, d, s); }
  int32_t getActiveMidi(void* d, uint32_t* s) { return getActive(kLMAKindMidi, d, s); }

  LMANotifyProc notify_ = nullptr;            // the notification callback, null until set
  LMAPropertyMap driverSizeMap_, driverGetMap_;
  uint32_t defaultDevice_ = 0;                // 0: none
  MidiRing ring_;                             // the MIDI input ring
  LMAMidiDevice* midiDevice_ = nullptr;       // the one MIDI device (in the list)
  std::vector<std::unique_ptr<LMADevice>> devices_;  // in list order, owned
  uint32_t nextId_ = 1;                       // the next 16-bit id
};

}  // namespace VM::XJ
