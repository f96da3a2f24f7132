// The driver layer through its flat functions: the life cycle, the device list and one table of
// property requests against their codes and bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xj/DriverLayerTestSupport.h"
#include "xj/LMAFileDevice.h"

namespace VM::XJ::test {
namespace {

using DriverLayer = DriverLayerFixture;

// Runs without the fixture because no manager may exist. The value 77 marks each output, so the
// checks at the end prove that an answer of 0 came with nothing written.
TEST(DriverLayerClosed, EveryFunctionAnswersZeroAndDoesNothing) {
  ASSERT_FALSE(IsDriverLayerInitialized());
  uint32_t size = 77, writable = 77, id = 77;
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(GetDriverPropertySize("AudioDeviceList", &size, &writable), 0);
  EXPECT_EQ(GetDriverProperty("AudioDeviceList", buffer, &size), 0);
  EXPECT_EQ(GetDevicePropertySize("DeviceName", 1, &size, &writable), 0);
  EXPECT_EQ(GetDeviceProperty("DeviceName", 1, buffer, &size), 0);
  EXPECT_EQ(SetDeviceProperty("SampleRate", 1, buffer, 4), 0);
  EXPECT_EQ(AcquireDevice(1, true), 0);
  EXPECT_EQ(IsDeviceAcquired(1), 0);
  EXPECT_EQ(PrimeDevice(1, true), 0);
  EXPECT_EQ(IsDevicePrimed(1), 0);
  EXPECT_EQ(SetDeviceIOProc(1, nullptr, 0, 0), 0);
  EXPECT_EQ(SendMidi(nullptr), 0);
  EXPECT_EQ(SetDriverNotifyCallback(nullptr), 0);
  EXPECT_EQ(GetDefaultDevice(&id), 0);
  // Shutting down a layer that was never opened must also succeed.
  EXPECT_EQ(ShutdownDriverLayer(), 0);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(writable, 77u);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(buffer[0], 1);
}

TEST_F(DriverLayer, SecondInitIsRefusedAndKeepsTheFirstManager) {
  Start(1, false);
  const uint32_t midi = MidiId();
  EXPECT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), kLMAErrAlreadyOpen);
  EXPECT_EQ(MidiId(), midi);
  // Acquiring the device leaves a mark on the first manager. Equal ids alone prove little, since a
  // fresh manager would number its devices from 1 again and give the same MIDI id.
  EXPECT_EQ(AcquireDevice(midi, true), 0);
  EXPECT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), kLMAErrAlreadyOpen);
  // A replaced manager would list a new device that is not acquired, and this would answer 0.
  EXPECT_EQ(IsDeviceAcquired(midi), 1);
}

TEST_F(DriverLayer, ListOrderIdsAndDefault) {
  // JACK first (the default), then MIDI, the ALSA slot, the file device.
  RegisterDeviceEnumerator(DeviceFamily::kJack, [](std::vector<std::unique_ptr<LMADevice>>& out) {
    // Must be registered before Start, because enumerators run only while the layer is being
    // opened.
    out.push_back(std::make_unique<OnePortDevice>());
  });
  Start(1, true);
  const auto audio = List("AudioDeviceList");
  const auto midi = List("MIDIDeviceList");
  // One JACK device, one ALSA device and the file device. The MIDI device appears only in its own
  // list.
  ASSERT_EQ(audio.size(), 3u);
  ASSERT_EQ(midi.size(), 1u);
  EXPECT_EQ(std::count(audio.begin(), audio.end(), midi[0]), 0);
  uint32_t def = 0;
  EXPECT_EQ(GetDefaultDevice(&def), 0);
  EXPECT_EQ(def, audio[0]);
  EXPECT_EQ(FileId(), audio[2]);
  // Ids are masked to 16 bits when they are handed out.
  for (uint32_t id : {audio[0], audio[1], audio[2], midi[0]}) EXPECT_LT(id, 0x10000u);
  EXPECT_EQ(GetDefaultDevice(nullptr), kLMAErrParam);
}

// Covers both halves of the default rule: the first device from a JACK or ALSA enumerator wins,
// and the MIDI and file devices are registered as not eligible.
TEST_F(DriverLayer, WithoutJackTheAlsaDeviceIsDefaultAndWithNeitherThereIsNone) {
  Start(0, true);
  uint32_t def = 0;
  GetDefaultDevice(&def);
  EXPECT_EQ(def, List("AudioDeviceList")[0]);
  ShutdownDriverLayer();
  // Registrations survive the shutdown, so the ALSA slot has to be cleared by hand before the
  // layer is opened again.
  RegisterDeviceEnumerator(DeviceFamily::kAlsaPcm, nullptr);
  ASSERT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), 0);
  GetDefaultDevice(&def);
  // def still held the ALSA id from the first half, so this also shows that 0 is really written.
  EXPECT_EQ(def, 0u);  // never the MIDI or the file device
}

TEST_F(DriverLayer, ActiveDevicesFollowAcquisition) {
  Start(1, false);
  uint32_t size = 9, writable = 9, value = 9;
  EXPECT_EQ(GetDriverPropertySize("ActiveAudioDevice", &size, &writable), 0);
  // With nothing acquired there is no id to return, so the size is 0, yet the property still
  // counts as writable.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(writable, 1u);
  // The size query left 0 here. A full four-byte buffer is offered to reach the path that stores a
  // zero id and then answers size 0.
  size = 4;
  EXPECT_EQ(GetDriverProperty("ActiveAudioDevice", &value, &size), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(AcquireDevice(FileId(), true), 0);
  ASSERT_EQ(AcquireDevice(MidiId(), true), 0);
  EXPECT_EQ(GetDriverPropertySize("ActiveAudioDevice", &size, &writable), 0);
  EXPECT_EQ(size, 4u);
  // Reuses the 4 that the size query just stored as the buffer's size, which is the usual
  // query-then-get sequence.
  EXPECT_EQ(GetDriverProperty("ActiveAudioDevice", &value, &size), 0);
  EXPECT_EQ(value, FileId());
  size = 4;
  EXPECT_EQ(GetDriverProperty("ActiveMIDIDevice", &value, &size), 0);
  EXPECT_EQ(value, MidiId());
  // With the MIDI device acquired there is an id to deliver, so two bytes are an error and not an
  // empty answer.
  size = 2;
  EXPECT_EQ(GetDriverProperty("ActiveMIDIDevice", &value, &size), kLMAErrParam);
}

TEST_F(DriverLayer, UnknownIdsAndNames) {
  Start(1, false);
  // Ids count up from 1, so with only a few devices listed this one is not in use.
  const uint32_t unknown = 0xFFFF;
  uint32_t size = 4, writable = 0, value = 0;
  EXPECT_EQ(GetDevicePropertySize("DeviceName", unknown, &size, &writable), kLMAErrDevice);
  EXPECT_EQ(GetDeviceProperty("DeviceName", unknown, &value, &size), kLMAErrDevice);
  // The two setters, this and SetDeviceIOProc, ignore an unknown id and answer 0; the other device
  // calls answer kLMAErrDevice.
  EXPECT_EQ(SetDeviceProperty("SampleRate", unknown, &value, 4), 0);
  EXPECT_EQ(AcquireDevice(unknown, true), kLMAErrDevice);
  EXPECT_EQ(IsDeviceAcquired(unknown), kLMAErrDevice);
  EXPECT_EQ(PrimeDevice(unknown, true), kLMAErrDevice);
  EXPECT_EQ(IsDevicePrimed(unknown), kLMAErrDevice);
  EXPECT_EQ(SetDeviceIOProc(unknown, nullptr, 0, 0), 0);
  // Id 0 means "no device" and is never found.
  EXPECT_EQ(AcquireDevice(0, true), kLMAErrDevice);
  EXPECT_EQ(GetDriverPropertySize("NoSuchList", &size, &writable), kLMAErrFailed);
  // A null name is handled as an unknown one, before the data and size are looked at.
  EXPECT_EQ(GetDriverProperty(nullptr, &value, &size), kLMAErrFailed);
  EXPECT_EQ(GetDriverPropertySize("AudioDeviceList", nullptr, &writable), kLMAErrParam);
  // size is still 4, as none of the failed calls above wrote to it. With a size of 0, null data
  // would have been accepted.
  EXPECT_EQ(GetDriverProperty("AudioDeviceList", nullptr, &size), kLMAErrParam);
}

// Two audio devices are listed but only one id fits. The call succeeds with what fits and reports
// 4 bytes, not the 6 offered.
TEST_F(DriverLayer, ListGetWritesAtMostWhatFits) {
  Start(1, true);
  uint8_t bytes[8];
  std::memset(bytes, 0xAA, sizeof bytes);
  uint32_t size = 6;  // room for one id
  EXPECT_EQ(GetDriverProperty("AudioDeviceList", bytes, &size), 0);
  EXPECT_EQ(size, 4u);
  // The first byte after the stored id keeps its fill, so no part of the second id was written.
  EXPECT_EQ(bytes[4], 0xAA);
}

// One row: a request on a device in a state, and what it must answer.
struct Request {
  const char* device;   // "midi", "file", "one" (the one-port audio device)
  const char* op;       // "size", "get", "set"
  const char* name;
  uint32_t size;        // the size given (get, set)
  // The acquired state that the test puts the device in just before the request.
  bool acquired;
  std::vector<uint8_t> data;  // the request's bytes (the rest zero); empty: all zero
  int32_t code;
  uint32_t outSize;           // the size answered (size query, get); ~0: not checked
  std::vector<uint8_t> head;  // the first answered bytes (get)
};

// Little-endian bytes as the properties store them: 44100 is 0xAC44 and becomes 44 AC 00 00 in
// hex.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Keeps the terminating zero, so "MIDI" gives five bytes. That matches the answered property size
// of 5, while a get reports 4, the length without the zero.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }
// Marks an answered size that the row leaves unchecked.
constexpr uint32_t kAny = ~0u;

TEST_F(DriverLayer, PropertyRequestsAnswerTheirCodesAndBytes) {
  Start(1, true);
  const uint32_t one = List("AudioDeviceList")[0];
  const std::vector<uint8_t> outPort = OnePortRequest(kPortOutput, 0);
  const std::vector<uint8_t> inPort = OnePortRequest(kPortInput, 0);
  // Well formed, but index 5 lies beyond the ports of the MIDI device, so the request must be
  // refused.
  const std::vector<uint8_t> badIndex = OnePortRequest(kPortOutput, 5);
  // Claims two records in a buffer that holds one: the list takes 4 bytes plus 76 per port, so two
  // ports need 156, not 80.
  std::vector<uint8_t> countTwoAt80 = outPort;
  countTwoAt80[0] = 2;
  std::vector<uint8_t> twoPorts(156, 0);
  StoreU32(twoPorts.data(), 2);
  // A mark in the first record. The one-port device answers success to this request without
  // filling it, and the mark must still be there afterwards.
  twoPorts[8] = 0xEE;
  // The rows share one running layer, but every set in the table is refused, so the defaults, such
  // as 44100 and 64, hold throughout. Many sizes come in pairs around a limit: the file device's
  // StreamDescription needs 28 + 16 x 4 = 92 bytes, so 92 succeeds and 91 fails.
  const std::vector<Request> table = {
      // "DeviceName"
      {"midi", "size", "DeviceName", 0, false, {}, 0, 5, {}},
      {"midi", "get", "DeviceName", 4, false, {}, 0, 4, {'M', 'I', 'D', 0}},
      {"midi", "get", "DeviceName", 64, false, {}, 0, 4, Text("MIDI")},
      {"midi", "get", "DeviceName", 1, false, {}, 0, 1, {0}},
      {"file", "get", "DeviceName", 5, false, {}, 0, 4, Text("File")},
      {"midi", "set", "DeviceName", 5, false, {'a'}, kLMAErrFailed, kAny, {}},
      {"midi", "get", "NoSuchProperty", 8, false, {}, kLMAErrFailed, kAny, {}},
      {"midi", "get", "DeviceDescription", 8, false, {}, kLMAErrFailed, kAny, {}},
      // "DeviceDescription"
      {"file", "get", "DeviceDescription", 8, false, {}, 0, 8, Cat(U32(0), U32(11))},
      {"file", "get", "DeviceDescription", 7, false, {}, kLMAErrParam, kAny, {}},
      // the MIDI device's port list: 4 + 76 x ports, and only while acquired
      {"midi", "size", "PortDescription", 0, false, {}, kLMAErrParam, 0, {}},
      {"midi", "get", "PortDescription", 156, false, {}, kLMAErrParam, 0, {}},
      {"midi", "size", "PortDescription", 0, true, {}, 0, 156, {}},
      {"midi", "get", "PortDescription", 156, true, {}, 0, kAny, Cat(Cat(U32(2), U32(0)), {0, 0, 0})},
      {"midi", "get", "PortDescription", 80, true, outPort, 0, kAny, Cat(Cat(U32(1), U32(0)), {1, 0, 0})},
      {"midi", "get", "PortDescription", 80, true, badIndex, kLMAErrParam, kAny, {}},
      {"midi", "get", "PortDescription", 79, true, outPort, kLMAErrParam, kAny, {}},
      {"midi", "get", "PortDescription", 80, true, countTwoAt80, kLMAErrParam, kAny, {}},
      {"midi", "set", "PortDescription", 79, true, outPort, kLMAErrParam, kAny, {}},
      {"midi", "set", "PortDescription", 80, false, outPort, kLMAErrParam, kAny, {}},
      // the one-port audio device: 84 is the full list, 80 one port
      {"one", "size", "PortDescription", 0, true, {}, 0, 84, {}},
      {"one", "get", "PortDescription", 84, true, {}, 0, kAny, Cat(Cat(U32(1), U32(0)), {1, 0, 1})},
      {"one", "get", "PortDescription", 80, true, outPort, 0, kAny, Cat(Cat(U32(1), U32(0)), {1, 0, 1})},
      {"one", "get", "PortDescription", 80, true, inPort, kLMAErrParam, kAny, {}},
      // two ports on a device whose full size is not 156: a trace, nothing filled
      {"one", "get", "PortDescription", 156, true, twoPorts, 0, 156, Cat(Cat(U32(2), U32(0)), {0xEE, 0, 0})},
      // the file device's lists
      {"file", "size", "StreamDescription", 0, false, {}, 0, 28 + 16 * 4, {}},
      {"file", "get", "StreamDescription", 91, false, {}, kLMAErrParam, kAny, {}},
      {"file", "get", "StreamDescription", 92, false, {}, 0, kAny, Cat(Cat(U32(4), U32(64)), U32(44100))},
      {"file", "size", "SampleRateList", 0, false, {}, 0, 4 * 11 + 8, {}},
      {"file", "get", "SampleRateList", 52, false, {}, 0, kAny, Cat(Cat(U32(11), U32(8000)), U32(11025))},
      {"file", "get", "SampleRateList", 51, false, {}, kLMAErrParam, kAny, {}},
      {"file", "set", "SampleRateList", 52, false, U32(2), kLMAErrFailed, kAny, {}},
      {"file", "get", "SampleRate", 4, false, {}, 0, 4, U32(44100)},
      {"file", "get", "SampleRate", 3, false, {}, kLMAErrParam, kAny, {}},
      {"file", "set", "SampleRate", 4, false, U32(44101), kLMAErrParam, kAny, {}},
      {"file", "set", "SampleRate", 2, false, U32(48000), kLMAErrParam, kAny, {}},
      {"file", "get", "BufferSize", 4, false, {}, 0, 4, U32(64)},
      {"file", "set", "BufferSize", 4, false, U32(0), kLMAErrParam, kAny, {}},
      {"file", "set", "BufferSize", 4, false, U32(8193), kLMAErrParam, kAny, {}},
      {"file", "get", "Latency", 4, false, {}, 0, 4, U32(2)},
      {"file", "get", "ControlPanel", 4, false, {}, kLMAErrFailed, kAny, {}},
  };
  for (const Request& r : table) {
    // Names the row in a failure message, since all rows fail at the same source lines.
    SCOPED_TRACE(std::string(r.device) + " " + r.op + " " + r.name + " size " + std::to_string(r.size));
    const uint32_t id = std::string(r.device) == "midi" ? MidiId() : std::string(r.device) == "file" ? FileId() : one;
    // Runs for every row, so asking for the state a device already has must answer 0 as well.
    ASSERT_EQ(AcquireDevice(id, r.acquired), 0);
    // A guard byte after the given size catches a write past it.
    std::vector<uint8_t> buffer(r.size + 1, 0);
    // Copies no more than the given size, so a row may carry more data than it offers: the
    // SampleRate set of size 2 passes only the first two of its four bytes.
    std::copy(r.data.begin(), r.data.begin() + std::min<size_t>(r.data.size(), r.size), buffer.begin());
    buffer[r.size] = 0x5A;
    const std::vector<uint8_t> before = buffer;
    // Size queries start from 0 here, as their rows give size 0.
    uint32_t size = r.size, writable = 0;
    int32_t code;
    if (std::string(r.op) == "size") code = GetDevicePropertySize(r.name, id, &size, &writable);
    else if (std::string(r.op) == "get") code = GetDeviceProperty(r.name, id, buffer.data(), &size);
    else code = SetDeviceProperty(r.name, id, buffer.data(), r.size);
    EXPECT_EQ(code, r.code);
    // Checked for failures too: a get of the port list on a MIDI device that is not acquired
    // answers an error and also sets the size to 0.
    if (r.outSize != kAny) {
      EXPECT_EQ(size, r.outSize);
    }
    EXPECT_EQ(buffer[r.size], 0x5A);
    // A refused get may change the size but not the buffer, so the request bytes must come back
    // unaltered.
    if (code != 0 && std::string(r.op) == "get") {
      EXPECT_EQ(buffer, before);
    }
    // Compares only the leading bytes. A row's head must fit within its size, because the index is
    // not checked against the buffer.
    for (size_t i = 0; i < r.head.size(); ++i) EXPECT_EQ(buffer[i], r.head[i]) << "byte " << i;
  }
}

TEST_F(DriverLayer, OnePortMidiDeviceListsItsPortIn80Bytes) {
  // The third argument, 0, leaves the MIDI device with a single input port.
  Start(1, false, 0);
  const uint32_t midi = MidiId();
  ASSERT_EQ(AcquireDevice(midi, true), 0);
  uint32_t size = 0, writable = 0;
  ASSERT_EQ(GetDevicePropertySize("PortDescription", midi, &size, &writable), 0);
  // 4 + 76 x 1 = 80, the same length as a request for one chosen port, so the size alone does not
  // tell the two apart.
  EXPECT_EQ(size, 80u);
  EXPECT_EQ(writable, 1u);
  // The full list, whatever the buffer's count says.
  std::vector<uint8_t> list(80, 0xCC);
  // The buffer's count field reads 0xCCCCCCCC, which is no valid request. The device must still
  // fill in its whole list.
  ASSERT_EQ(GetDeviceProperty("PortDescription", midi, list.data(), &size), 0);
  EXPECT_EQ(LoadU32(list.data()), 1u);
  EXPECT_EQ(list[8], kPortInput);
  // The record starts at byte 4, and the port's name stands at byte 16 of the buffer.
  EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + 16), "Loopback In 1");
}

TEST_F(DriverLayer, NullBuffersAreRefused) {
  Start(1, false);
  uint32_t size = 8, writable = 0;
  EXPECT_EQ(GetDeviceProperty("DeviceName", MidiId(), nullptr, &size), kLMAErrParam);
  // writable serves only as a non-null buffer here; the null size is what must be refused.
  EXPECT_EQ(GetDeviceProperty("DeviceName", MidiId(), &writable, nullptr), kLMAErrParam);
  EXPECT_EQ(GetDevicePropertySize("DeviceName", MidiId(), nullptr, &writable), kLMAErrParam);
  EXPECT_EQ(SetDeviceProperty("SampleRate", FileId(), nullptr, 4), kLMAErrParam);
}

// The call answers 0 whether or not a port was switched, so the test reads the device's own active
// flags to tell the cases apart.
TEST_F(DriverLayer, PortSetSwitchesTheRecordsInRangeAndSkipsTheRest) {
  Start(1, true);
  const uint32_t one = List("AudioDeviceList")[0];
  // The cast relies on the first audio device being the fixture's OnePortDevice. The pointer is
  // borrowed and valid until the layer shuts down.
  auto* device = static_cast<OnePortDevice*>(FindDevice(one));
  // Out of range: skipped, nothing switched, success.
  auto request = OnePortRequest(kPortOutput, 3, 1);
  EXPECT_EQ(SetDeviceProperty("PortDescription", one, request.data(), 80), 0);
  EXPECT_FALSE(device->active[kPortOutput]);
  // Same request with index 0, the device's one output port, so this time the flag must change.
  request = OnePortRequest(kPortOutput, 0, 1);
  EXPECT_EQ(SetDeviceProperty("PortDescription", one, request.data(), 80), 0);
  EXPECT_TRUE(device->active[kPortOutput]);
}

}  // namespace
}  // namespace VM::XJ::test
