// Test support: the driver layer initialised with a loopback MIDI backend and, optionally, a
// one-port audio device in the ALSA slot; shut down and the families cleared afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xj/DriverLayer.h"
#include "xj/LMADevice.h"
#include "xj/LMAManager.h"
#include "xj/LoopbackMidiTestSupport.h"

namespace VM::XJ::test {

// The ids of a driver-level list ("AudioDeviceList", "MIDIDeviceList").
inline std::vector<uint32_t> ListIds(const char* name) {
  uint32_t size = 0, writable = 9;
  EXPECT_EQ(GetDriverPropertySize(name, &size, &writable), 0);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(GetDriverProperty(name, bytes.data(), &size), 0);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i + 4 <= size; i += 4) ids.push_back(LoadU32(bytes.data() + i));
  return ids;
}

// An audio device with one input and one output port, for the port-list size rules.
class OnePortDevice final : public LMADevice {
 public:
  OnePortDevice() : LMADevice(kLMAKindAudio) {
    sizeMap_.Insert("PortDescription", BindProperty<OnePortDevice, &OnePortDevice::sizePorts>(this));
    getMap_.Insert("PortDescription", BindProperty<OnePortDevice, &OnePortDevice::getPorts>(this));
    setMap_.Insert("PortDescription", BindProperty<OnePortDevice, &OnePortDevice::setPorts>(this));
    getMap_.Insert("DeviceDescription", BindProperty<OnePortDevice, &OnePortDevice::getDescription>(this));
  }
  int32_t acquire(bool on) override { return acquired_ = on, 0; }
  bool isAcquired() const override { return acquired_; }
  int32_t prime(bool on) override { return primed_ = on, 0; }
  bool isPrimed() const override { return primed_; }
  bool active[2] = {false, false};

 private:
  uint32_t portCount(uint8_t direction) const override { return direction == kPortInput ? 0 : 1; }
  void portFlags(uint8_t d, uint32_t, uint8_t& a, uint8_t& e) const override { a = active[d], e = 1; }
  std::string portName(uint8_t, uint32_t) const override { return "out"; }
  int32_t switchPort(uint8_t d, uint32_t, uint8_t a, uint8_t) override { return active[d] = a != 0, 0; }
  int32_t sizePorts(void* w, uint32_t* s) { return FixedSize(portListSize(80), true, w, s); }
  int32_t getPorts(void* d, uint32_t* s) { return getPortList(d, s, 80); }
  int32_t setPorts(void* d, uint32_t* s) { return setPortList(d, *s, 80); }
  int32_t getDescription(void* d, uint32_t* s) { return GetDescription(kLMAKindAudio, kDriverTypeAlsa, d, s); }
  bool acquired_ = false, primed_ = false;
};

struct DriverLayerFixture : ::testing::Test {
  // With midiPorts loopback ports each way (or midiOutputs outputs) and, when asked, one
  // OnePortDevice in the ALSA slot.
  void Start(uint32_t midiPorts, bool onePortDevice, int32_t midiOutputs = -1) {
    const uint32_t outputs = midiOutputs < 0 ? midiPorts : uint32_t(midiOutputs);
    SetMidiPortBackendFactory([this, midiPorts, outputs] {
      auto b = std::make_unique<LoopbackMidiBackend>(midiPorts, outputs);
      loopback = b.get();
      return b;
    });
    if (onePortDevice)
      RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, [](std::vector<std::unique_ptr<LMADevice>>& out) {
        out.push_back(std::make_unique<OnePortDevice>());
      });
    ASSERT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), 0);
  }
  void TearDown() override {
    ShutdownDriverLayer();
    RegisterDeviceEnumerator(DeviceFamily::kJack, nullptr);
    RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, nullptr);
    SetMidiPortBackendFactory(nullptr);
  }
  std::vector<uint32_t> List(const char* name) { return ListIds(name); }
  uint32_t MidiId() {
    auto ids = List("MIDIDeviceList");
    return ids.empty() ? 0 : ids[0];
  }
  uint32_t FileId() {
    auto ids = FindDevicesOfType(kDriverTypeFile);
    return ids.empty() ? 0 : ids[0];
  }
  LoopbackMidiBackend* loopback = nullptr;
};

// A port list of one record asking for (direction, index), with its active byte and its
// enabled byte (the active one unless given).
inline std::vector<uint8_t> OnePortRequest(uint8_t direction, uint32_t index, uint8_t active = 0, int enabled = -1) {
  std::vector<uint8_t> b(80, 0);
  StoreU32(b.data(), 1);
  StoreU32(b.data() + 4, index);
  b[8] = direction;
  b[9] = active;
  b[10] = enabled < 0 ? active : static_cast<uint8_t>(enabled);
  return b;
}

// Opens or closes port `index` of a direction of device `id` through "PortDescription".
inline int32_t SwitchPort(uint32_t id, uint8_t direction, uint32_t index, bool on) {
  auto request = OnePortRequest(direction, index, on ? 1 : 0);
  return SetDeviceProperty("PortDescription", id, request.data(), 80);
}

// The ring's records published since `read`, which advances past them.
inline std::vector<MidiEventRecord> DrainRing(const MidiRing& ring, uint64_t& read) {
  std::vector<MidiEventRecord> out;
  MidiEventRecord r;
  while (ring.Read(read, r)) out.push_back(r);
  return out;
}

}  // namespace VM::XJ::test
