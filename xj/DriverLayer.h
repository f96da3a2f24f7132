// The driver layer's flat interface: one process-wide list of sound and MIDI devices behind
// plain functions. Every function returns 0 and does nothing while the layer is not
// initialised. Called from the control thread; the device list is fixed while the layer exists.
//
// No operation adds a listener to the device manager's listener table, so its notifications
// (acquire, prime, property changes) are never delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "xj/LMATypes.h"

namespace VM::XJ {

class LMADevice;
class IMidiPortBackend;

// The version the bridge passes (not examined).
constexpr uint32_t kDriverLayerVersion = 0x10001;

int32_t InitDriverLayer(uint32_t version, void* window);
int32_t ShutdownDriverLayer();
int32_t GetDriverPropertySize(const char* name, uint32_t* size, uint32_t* writable);
int32_t GetDriverProperty(const char* name, void* buffer, uint32_t* size);
int32_t GetDevicePropertySize(const char* name, uint32_t id, uint32_t* size, uint32_t* writable);
int32_t GetDeviceProperty(const char* name, uint32_t id, void* buffer, uint32_t* size);
int32_t SetDeviceProperty(const char* name, uint32_t id, const void* data, uint32_t size);
int32_t AcquireDevice(uint32_t id, bool on);
int32_t IsDeviceAcquired(uint32_t id);
int32_t PrimeDevice(uint32_t id, bool on);
int32_t IsDevicePrimed(uint32_t id);
int32_t SetDeviceIOProc(uint32_t id, LMAIOProc proc, uintptr_t userA, uintptr_t userB);
int32_t SendMidi(const MidiEventRecord* record);
int32_t SetDriverNotifyCallback(LMANotifyProc callback);
int32_t GetDefaultDevice(uint32_t* id);

// --- Device families (instead of the platform's enumeration) ---

// Families whose code lies above this layer (it links no sound library). They are listed in
// this order, with the MIDI device after the JACK devices and the file device last.
enum class DeviceFamily { kJack, kAlsaPcm };
// Appends the family's devices, each created (a device that cannot work fails when acquired).
using DeviceEnumerator = std::function<void(std::vector<std::unique_ptr<LMADevice>>& devices)>;
// Before InitDriverLayer; a second registration of a family replaces the first.
void RegisterDeviceEnumerator(DeviceFamily family, DeviceEnumerator enumerator);
// The MIDI device's port backend, made at each InitDriverLayer (none registered: no ports;
// the program registers the ALSA sequencer's).
using MidiBackendFactory = std::function<std::unique_ptr<IMidiPortBackend>()>;
void SetMidiPortBackendFactory(MidiBackendFactory factory);

bool IsDriverLayerInitialized();
// The device of an id, for a device's own operations beyond the flat interface (the file
// device's RunBlocks, say); null for an id not in the list or without the layer.
LMADevice* FindDevice(uint32_t id);
// The ids of the listed devices of a driver type, in list order ("DeviceDescription").
std::vector<uint32_t> FindDevicesOfType(uint32_t driverType);

}  // namespace VM::XJ
