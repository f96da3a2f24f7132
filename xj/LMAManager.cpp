// The manager and the flat functions of the driver layer.
#include "xj/LMAManager.h"

#include <array>

#include "xj/LMAFileDevice.h"
#include "xj/LMAMidiDevice.h"

namespace VM::XJ {

namespace {

// A port backend without ports, for a program with no MIDI port backend registered.
class NoMidiPorts final : public IMidiPortBackend {
 public:
  // Both counts are zero, so no port index is valid. The opens and the send still answer false,
  // and a caller that tries one gets a plain failure.
  uint32_t GetNumInputs() override { return 0; }
  uint32_t GetNumOutputs() override { return 0; }
  bool GetInputName(uint32_t, std::string&) override { return false; }
  bool GetOutputName(uint32_t, std::string&) override { return false; }
  bool OpenInput(uint32_t, IMidiInputHandler*) override { return false; }
  void CloseInput(uint32_t) override {}
  bool OpenOutput(uint32_t) override { return false; }
  void CloseOutput(uint32_t) override {}
  bool SendShort(uint32_t, const uint8_t*) override { return false; }
  uint32_t GetTimeMs() override { return 0; }
};

// The program's registrations, kept apart from the manager. A DeviceFamily value indexes the array
// directly, so the array must be as long as the enum's range. An empty slot adds no devices.
struct Families {
  std::array<DeviceEnumerator, 2> enumerators;  // by DeviceFamily
  MidiBackendFactory midiBackend;
};

// Built on first call, so registering works even during static initialization. The registrations
// outlive the manager: they survive ShutdownDriverLayer and apply again at the next
// InitDriverLayer.
Families& GetFamilies() {
  static Families families;
  return families;
}

// Null means the layer is closed. InitDriverLayer hands over ownership and ShutdownDriverLayer
// deletes it.
LMAManager* gManager = nullptr;

}  // namespace

// The window argument is not used. Each handler is bound to this object's address, which is one
// reason the manager cannot be copied. A name needs an entry in both maps to be sized and read. No
// devices exist until Enumerate runs.
LMAManager::LMAManager(void*) {
  driverSizeMap_.Insert("AudioDeviceList", BindProperty<LMAManager, &LMAManager::sizeAudioList>(this));
  driverGetMap_.Insert("AudioDeviceList", BindProperty<LMAManager, &LMAManager::getAudioList>(this));
  driverSizeMap_.Insert("MIDIDeviceList", BindProperty<LMAManager, &LMAManager::sizeMidiList>(this));
  driverGetMap_.Insert("MIDIDeviceList", BindProperty<LMAManager, &LMAManager::getMidiList>(this));
  driverSizeMap_.Insert("ActiveAudioDevice", BindProperty<LMAManager, &LMAManager::sizeActiveAudio>(this));
  driverGetMap_.Insert("ActiveAudioDevice", BindProperty<LMAManager, &LMAManager::getActiveAudio>(this));
  driverSizeMap_.Insert("ActiveMIDIDevice", BindProperty<LMAManager, &LMAManager::sizeActiveMidi>(this));
  driverGetMap_.Insert("ActiveMIDIDevice", BindProperty<LMAManager, &LMAManager::getActiveMidi>(this));
}

// Every device stops and releases itself as it is deleted, last listed first.
LMAManager::~LMAManager() {
  while (!devices_.empty()) devices_.pop_back();
}

// The order of the steps fixes the ids and the default. With one JACK and one ALSA device the ids
// are JACK 1, MIDI 2, ALSA 3, file 4, and the default is 1. Without JACK, MIDI takes id 1 and
// ALSA, id 2, becomes the default.
void LMAManager::Enumerate() {
  Families& families = GetFamilies();
  auto run = [&](DeviceFamily family, bool mayBeDefault) {
    const DeviceEnumerator& enumerate = families.enumerators[static_cast<size_t>(family)];
    if (!enumerate) return;
    std::vector<std::unique_ptr<LMADevice>> made;
    enumerate(made);
    for (auto& device : made)
      if (device) Register(std::move(device), mayBeDefault);
  };
  run(DeviceFamily::kJack, true);
  // A factory that returns null is treated like no factory, so a MIDI device is listed in either
  // case, if need be without ports.
  std::unique_ptr<IMidiPortBackend> backend = families.midiBackend ? families.midiBackend() : nullptr;
  if (!backend) backend = std::make_unique<NoMidiPorts>();
  // The device gets the address of notify_, not its present value, because the callback is
  // normally set only after enumeration. The manager must therefore outlive the device.
  auto midi = std::make_unique<LMAMidiDevice>(std::move(backend), &notify_);
  // Taken before the move, which leaves midi null. The list owns the device; this pointer only
  // borrows it.
  midiDevice_ = midi.get();
  Register(std::move(midi), false);
  run(DeviceFamily::kAlsaPcm, true);
  Register(std::make_unique<LMAFileDevice>(), false);
}

void LMAManager::Register(std::unique_ptr<LMADevice> device, bool mayBeDefault) {
  // Numbering starts at 1 because 0 stands for "none" in defaultDevice_ and Find. The mask keeps
  // ids within 16 bits.
  const uint32_t id = nextId_++ & 0xFFFF;
  device->Register(id, &ring_);
  // The first eligible device wins and later ones leave it alone.
  if (defaultDevice_ == 0 && mayBeDefault) defaultDevice_ = id;
  devices_.push_back(std::move(device));
}

LMADevice* LMAManager::Find(uint32_t id) const {
  if (id == 0) return nullptr;
  for (const auto& d : devices_)
    if (d->GetId() == id) return d.get();
  return nullptr;
}

uint32_t LMAManager::CountOfKind(uint32_t kind) const {
  uint32_t n = 0;
  for (const auto& d : devices_) n += d->GetKind() == kind ? 1 : 0;
  return n;
}

// If several devices of a kind are acquired, only the first in list order is reported as active.
const LMADevice* LMAManager::FirstAcquired(uint32_t kind) const {
  for (const auto& d : devices_)
    if (d->GetKind() == kind && d->isAcquired()) return d.get();
  return nullptr;
}

int32_t LMAManager::GetDriverPropertySize(const char* name, uint32_t* size, uint32_t* writable) {
  // The name is looked up before the pointers are checked, so an unknown name answers
  // kLMAErrFailed even with null pointers.
  const LMAPropertyHandler* h = driverSizeMap_.Find(name);
  if (h == nullptr) return kLMAErrFailed;
  if (size == nullptr || writable == nullptr) return kLMAErrParam;
  // Size and get handlers share one signature, so writable travels in the data position.
  return h->operation(h->object, writable, size);
}

int32_t LMAManager::GetDriverProperty(const char* name, void* data, uint32_t* size) {
  const LMAPropertyHandler* h = driverGetMap_.Find(name);
  if (h == nullptr) return kLMAErrFailed;
  // Null data is accepted with a size of 0, since the handlers then store nothing.
  if (size == nullptr || (data == nullptr && *size != 0)) return kLMAErrParam;
  return h->operation(h->object, data, size);
}

int32_t LMAManager::sizeList(uint32_t kind, void* writable, uint32_t* size) {
  return FixedSize(4 * CountOfKind(kind), false, writable, size);
}

// At most size / 4 ids, in list order; the size becomes the bytes written.
int32_t LMAManager::getList(uint32_t kind, void* data, uint32_t* size) {
  // Whole ids only: a size of 6 gives room for one, and the two spare bytes stay untouched.
  const uint32_t room = *size / 4;
  uint32_t n = 0;
  for (const auto& d : devices_) {
    if (d->GetKind() != kind) continue;
    // Tested before the store, so with no room data is never written and may be null.
    if (n == room) break;
    StoreU32(static_cast<uint8_t*>(data) + 4 * n++, d->GetId());
  }
  *size = 4 * n;
  return 0;
}

int32_t LMAManager::sizeActive(uint32_t kind, void* writable, uint32_t* size) {
  return FixedSize(FirstAcquired(kind) != nullptr ? 4 : 0, true, writable, size);
}

int32_t LMAManager::getActive(uint32_t kind, void* data, uint32_t* size) {
  const LMADevice* d = FirstAcquired(kind);
  // A short buffer is an error only when there is an id to deliver. With nothing acquired the
  // answer is success and size 0.
  if (*size < 4) return d == nullptr ? (*size = 0, 0) : kLMAErrParam;
  // With nothing acquired the four bytes are still set to 0, though the size then says 0.
  StoreU32(data, d != nullptr ? d->GetId() : 0);
  *size = d != nullptr ? 4 : 0;
  return 0;
}

// --- the flat functions ---

int32_t InitDriverLayer(uint32_t, void* window) {
  if (gManager != nullptr) return kLMAErrAlreadyOpen;
  // The global is set only once enumeration is complete. If an enumerator throws, the unique_ptr
  // frees the half-built manager and the layer stays closed.
  auto manager = std::make_unique<LMAManager>(window);
  manager->Enumerate();
  gManager = manager.release();
  return 0;
}

// Deleting null does nothing, so calling this on a closed layer is harmless. Pointers obtained
// from FindDevice dangle afterwards.
int32_t ShutdownDriverLayer() {
  delete gManager;
  gManager = nullptr;
  return 0;
}

bool IsDriverLayerInitialized() { return gManager != nullptr; }

LMADevice* FindDevice(uint32_t id) { return gManager != nullptr ? gManager->Find(id) : nullptr; }

std::vector<uint32_t> FindDevicesOfType(uint32_t driverType) {
  std::vector<uint32_t> ids;
  if (gManager == nullptr) return ids;
  for (const auto& d : gManager->GetDevices()) {
    uint8_t description[8] = {};
    uint32_t size = sizeof description;
    // The type is the second 32-bit word of the description: the file device's words are 0 and 11,
    // so it matches type 11. Devices that refuse the property, as the MIDI device does, are
    // skipped.
    if (d->getProperty("DeviceDescription", description, &size) == 0 && LoadU32(description + 4) == driverType)
      ids.push_back(d->GetId());
  }
  return ids;
}

// On a closed layer this answers 0 and leaves the outputs untouched, so 0 alone does not prove
// that they were filled.
int32_t GetDriverPropertySize(const char* name, uint32_t* size, uint32_t* writable) {
  return gManager != nullptr ? gManager->GetDriverPropertySize(name, size, writable) : 0;
}

int32_t GetDriverProperty(const char* name, void* buffer, uint32_t* size) {
  return gManager != nullptr ? gManager->GetDriverProperty(name, buffer, size) : 0;
}

// A request on a listed device: 0 without the layer, `missing` for an id not in the list.
template <class Request>
int32_t OnDevice(uint32_t id, int32_t missing, Request request) {
  if (gManager == nullptr) return 0;
  LMADevice* d = gManager->Find(id);
  return d != nullptr ? request(*d) : missing;
}

int32_t GetDevicePropertySize(const char* name, uint32_t id, uint32_t* size, uint32_t* writable) {
  return OnDevice(id, kLMAErrDevice, [&](LMADevice& d) { return d.getPropertySize(name, size, writable); });
}

int32_t GetDeviceProperty(const char* name, uint32_t id, void* buffer, uint32_t* size) {
  return OnDevice(id, kLMAErrDevice, [&](LMADevice& d) { return d.getProperty(name, buffer, size); });
}

int32_t SetDeviceProperty(const char* name, uint32_t id, const void* data, uint32_t size) {
  // An unknown id answers 0 here, so the write is dropped silently, unlike in the get and size
  // calls.
  return OnDevice(id, 0, [&](LMADevice& d) { return d.setProperty(name, data, size); });
}

int32_t AcquireDevice(uint32_t id, bool on) {
  return OnDevice(id, kLMAErrDevice, [&](LMADevice& d) { return d.acquire(on); });
}

// The answer is 1, 0 or kLMAErrDevice, so compare with 1 rather than testing for non-zero.
int32_t IsDeviceAcquired(uint32_t id) {
  return OnDevice(id, kLMAErrDevice, [](LMADevice& d) { return d.isAcquired() ? 1 : 0; });
}

int32_t PrimeDevice(uint32_t id, bool on) {
  return OnDevice(id, kLMAErrDevice, [&](LMADevice& d) { return d.prime(on); });
}

int32_t IsDevicePrimed(uint32_t id) {
  return OnDevice(id, kLMAErrDevice, [](LMADevice& d) { return d.isPrimed() ? 1 : 0; });
}

int32_t SetDeviceIOProc(uint32_t id, LMAIOProc proc, uintptr_t userA, uintptr_t userB) {
  return OnDevice(id, 0, [&](LMADevice& d) { return d.SetIOProc(proc, userA, userB), 0; });
}

int32_t SendMidi(const MidiEventRecord* record) {
  if (gManager == nullptr) return 0;
  LMAMidiDevice* midi = gManager->GetMidiDevice();
  return midi != nullptr ? midi->sendMidi(record) : kLMAErrDevice;
}

int32_t SetDriverNotifyCallback(LMANotifyProc callback) {
  // The callback lives in the manager: set it after InitDriverLayer, and again after each restart.
  if (gManager != nullptr) gManager->SetNotifyCallback(callback);
  return 0;
}

int32_t GetDefaultDevice(uint32_t* id) {
  if (gManager == nullptr) return 0;
  if (id == nullptr) return kLMAErrParam;
  *id = gManager->GetDefaultDevice();
  return 0;
}

// Replaces the family's earlier enumerator, and null clears the slot. Devices already listed stay
// as they are; the change shows at the next InitDriverLayer.
void RegisterDeviceEnumerator(DeviceFamily family, DeviceEnumerator enumerator) {
  GetFamilies().enumerators[static_cast<size_t>(family)] = std::move(enumerator);
}

void SetMidiPortBackendFactory(MidiBackendFactory factory) { GetFamilies().midiBackend = std::move(factory); }

}  // namespace VM::XJ
