// The program's device list: what start-up enters in it, and the JACK device reached through
// the driver layer's flat functions against a private jackd.
#include "app/program/Devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "platform/AlsaPcm.h"
#include "platform/MessageBox.h"
#include "qb/Settings.h"
#include "platform/JackTestServer.h"
#include "xj/DriverLayer.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/LMADevice.h"
#include "xj/LMAJackDevice.h"

namespace app {
namespace {

using namespace VM::XJ;

using VM::XJ::test::ListIds;
const auto List = ListIds;

// The buffer starts zeroed, so a failed query is reported by the EXPECT and still gives a
// terminated string.
std::string Name(uint32_t id) {
  char name[64] = {};
  uint32_t size = sizeof name;
  EXPECT_EQ(GetDeviceProperty("DeviceName", id, name, &size), 0);
  return name;
}

// The driver type is the second 32-bit word of the 8-byte description, at offset 4. A query that
// fails gives 0.
uint32_t Type(uint32_t id) {
  uint8_t d[8] = {};
  uint32_t size = 8;
  return GetDeviceProperty("DeviceDescription", id, d, &size) == 0 ? LoadU32(d + 4) : 0;
}

TEST(ProgramDevices, WithoutAServerStartUpListsMidiThenAlsaThenTheFileDevice) {
  // No server answers under a fresh name: the list has no JACK entry.
  setenv("JACK_DEFAULT_SERVER", platform::JackTestServer::FreshName().c_str(), 1);
  // The server name has to be set before this call, because the JACK devices are enumerated while
  // the list is being built.
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(IsDriverLayerInitialized());
  const auto audio = List("AudioDeviceList");
  const auto midi = List("MIDIDeviceList");
  // ALSA lists its null PCM even without a sound card.
  ASSERT_GE(audio.size(), platform::AlsaIsAvailable() ? 2u : 1u);
  ASSERT_EQ(midi.size(), 1u);
  EXPECT_TRUE(FindDevicesOfType(kDriverTypeJack).empty());
  EXPECT_EQ(Name(audio.back()), "File");
  EXPECT_EQ(Type(audio.back()), kDriverTypeFile);
  std::vector<std::string> alsa;
  // Leaves out the last entry, the file device. Writing the bound as i + 1 < size avoids the
  // unsigned wrap of size - 1 on an empty list.
  for (size_t i = 0; i + 1 < audio.size(); ++i) {
    EXPECT_EQ(Type(audio[i]), kDriverTypeAlsa);
    alsa.push_back(Name(audio[i]));
  }
  if (platform::AlsaIsAvailable()) {
    EXPECT_NE(std::find(alsa.begin(), alsa.end(), "ALSA null"), alsa.end());
  }
  EXPECT_EQ(Name(midi[0]), "MIDI");
  EXPECT_LT(midi[0], audio[0]);  // list order: JACK, MIDI, ALSA, the file device
  uint32_t def = 0;
  GetDefaultDevice(&def);
  // With no JACK device listed, the first audio device is the default.
  EXPECT_EQ(def, audio[0]);
  // Start-up builds the list once.
  EXPECT_TRUE(StartProgram());
  EXPECT_EQ(List("AudioDeviceList"), audio);
}

TEST(ProgramDevices, AStoredAlsaPcmThatTheConfigurationDoesNotListIsListed) {
  // The stored names are read only while the list is built, so a list that exists already could
  // not show the one set below.
  if (IsDriverLayerInitialized()) GTEST_SKIP() << "the device list of this process is built already";
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  VM::QB::CreateSettings(kApplicationName, "");
  ASSERT_NE(VM::QB::gSettings, nullptr);
  // The device name prefix is cut off and the rest, qb_stored_pcm, goes to the ALSA enumeration,
  // whose entry carries the prefixed name again.
  VM::QB::gSettings->setString("XJ AudioDevice", "ALSA qb_stored_pcm", VM::QB::kWriteUser);
  VM::QB::gSettings->setString("XJ AudioInputDevice", "JACK", VM::QB::kWriteUser);  // not an ALSA name
  ASSERT_TRUE(StartProgram());
  // The list is built by now, so the values can go; they would otherwise stay in the user
  // settings.
  VM::QB::gSettings->deleteValue("XJ AudioDevice", VM::QB::kWriteUser);
  VM::QB::gSettings->deleteValue("XJ AudioInputDevice", VM::QB::kWriteUser);
  std::vector<std::string> alsa;
  for (uint32_t id : FindDevicesOfType(kDriverTypeAlsa)) alsa.push_back(Name(id));
  // Exactly one: the stored name must be neither lost nor listed twice.
  EXPECT_EQ(std::count(alsa.begin(), alsa.end(), "ALSA qb_stored_pcm"), 1);
  EXPECT_EQ(std::count(alsa.begin(), alsa.end(), "ALSA JACK"), 0);
  // It cannot open (no such PCM): a clear message, no crash.
  uint32_t id = 0;
  for (uint32_t candidate : FindDevicesOfType(kDriverTypeAlsa))
    if (Name(candidate) == "ALSA qb_stored_pcm") id = candidate;
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  // Acquiring succeeds even for a PCM that does not exist; the failure and its message come with
  // priming.
  ASSERT_EQ(AcquireDevice(id, true), 0);
  EXPECT_EQ(PrimeDevice(id, true), kLMAErrParam);
  ASSERT_EQ(sink.shown.size(), 1u);
  // rfind with position 0 tests for a prefix, so the text after the first line is left open.
  EXPECT_EQ(sink.shown[0].text.rfind("Could not open ALSA output device !\n", 0), 0u);
  EXPECT_EQ(AcquireDevice(id, false), 0);
}

// Atomic because the JACK callback runs on another thread than the test that reads them.
std::atomic<int> gBlocks{0};
std::atomic<uint32_t> gFrames{0}, gOutputs{0};
// The block count is raised last, so a reader that sees it also sees the frames and outputs stored
// before it.
void CountBlock(AudioBlock* block, uintptr_t, uintptr_t, uintptr_t) {
  gFrames.store(block->frames);
  gOutputs.store(block->outCount);
  gBlocks.fetch_add(1);
}

TEST(JackListedDevice, PropertiesAndBlocksThroughTheFlatFunctions) {
  if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  platform::JackTestServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 48000, 256)) << error;
  // The server must answer before this call, since the list is built only once per process.
  InstallDeviceList();
  uint32_t id = 0;
  // The cast is needed for Configure and GetLastError, which belong to the device class. It gives
  // null both for no device and for one of another class.
  auto* device = dynamic_cast<LMAJackDevice*>(FindListedDevice(kDriverTypeJack, id));
  ASSERT_NE(device, nullptr);
  // The answering server's device is listed first, before the MIDI device, and is the default.
  EXPECT_EQ(Name(id), "JACK");
  EXPECT_EQ(List("AudioDeviceList").front(), id);
  EXPECT_LT(id, List("MIDIDeviceList").front());
  uint32_t def = 0;
  GetDefaultDevice(&def);
  EXPECT_EQ(def, id);
  platform::JackClientOptions options;
  options.clientName = "qblisted";
  // Configured before the acquire; the client name turns up in the port name checked below,
  // "qblisted:in_1".
  device->Configure(options, false);
  ASSERT_EQ(AcquireDevice(id, true), 0) << device->GetLastError();
  uint32_t value = 0, size = 4;
  EXPECT_EQ(GetDeviceProperty("SampleRate", id, &value, &size), 0);
  EXPECT_EQ(value, 48000u);
  value = 44100;
  EXPECT_EQ(SetDeviceProperty("SampleRate", id, &value, 4), kLMAErrFailed);  // the server decides
  uint8_t rates[12] = {};
  size = sizeof rates;
  ASSERT_EQ(GetDeviceProperty("SampleRateList", id, rates, &size), 0);
  // The list starts with its count, followed by the rates. The buffer has room for two, and the
  // server's single rate is expected.
  EXPECT_EQ(LoadU32(rates), 1u);
  EXPECT_EQ(LoadU32(rates + 4), 48000u);
  // size goes in as the buffer's capacity, so it is set back from the 12 bytes of the rate list.
  size = 4;
  EXPECT_EQ(GetDeviceProperty("BufferSize", id, &value, &size), 0);
  EXPECT_EQ(value, 256u);
  uint32_t writable = 0;
  ASSERT_EQ(GetDevicePropertySize("PortDescription", id, &size, &writable), 0);
  ASSERT_EQ(size, 4u + 80 * 4);
  std::vector<uint8_t> ports(size);
  ASSERT_EQ(GetDeviceProperty("PortDescription", id, ports.data(), &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ports.data() + 4 + 12)), "qblisted:in_1");
  // Port records are read 76 bytes apart after a 4-byte count: 4 + 2 * 76 + 4 = 160 is byte 4 of
  // the third record, the first output after two inputs.
  EXPECT_EQ(ports[4 + 2 * 76 + 4], kPortOutput);
  // Output 2 off: the callback gets one output buffer.
  std::vector<uint8_t> off(80, 0);
  // One record after the count makes 4 + 76 = 80 bytes. The port index counts from zero, so 1 is
  // output 2, and byte 8 is the record's direction.
  StoreU32(off.data(), 1);
  StoreU32(off.data() + 4, 1);
  off[8] = kPortOutput;
  off[10] = 1;
  ASSERT_EQ(SetDeviceProperty("PortDescription", id, off.data(), 80), 0);
  ASSERT_EQ(GetDevicePropertySize("StreamDescription", id, &size, &writable), 0);
  // Three of the four ports remain: 28 + 16 * 3 = 76 bytes.
  EXPECT_EQ(size, 28u + 16 * 3);
  SetDeviceIOProc(id, CountBlock, 0, 0);
  ASSERT_EQ(PrimeDevice(id, true), 0) << device->GetLastError();
  EXPECT_EQ(IsDevicePrimed(id), 1);
  // Blocks arrive on the server's schedule, so the test waits for four of them before it stops the
  // device.
  EXPECT_TRUE(platform::WaitFor([] { return gBlocks.load() >= 4; }));
  EXPECT_EQ(SetDeviceProperty("PortDescription", id, off.data(), 80), kLMAErrParam);  // not while running
  EXPECT_EQ(PrimeDevice(id, false), 0);
  EXPECT_EQ(gFrames.load(), 256u);
  EXPECT_EQ(gOutputs.load(), 1u);
  EXPECT_EQ(AcquireDevice(id, false), 0);
  // The listed device outlives this test, so its callback is taken out again.
  SetDeviceIOProc(id, nullptr, 0, 0);
  EXPECT_EQ(IsDeviceAcquired(id), 0);
}

TEST(JackListedDevice, NoServerListsNoDeviceAndFailsTheAcquireWithAClearMessage) {
  // A fresh name that no server uses, set before the list is built.
  setenv("JACK_DEFAULT_SERVER", platform::JackTestServer::FreshName().c_str(), 1);
  InstallDeviceList();
  uint32_t id = 0;
  EXPECT_EQ(FindListedDevice(kDriverTypeJack, id), nullptr);
  // A device of a server that went away: a clear failure, nothing hangs.
  LMAJackDevice device;
  platform::JackClientOptions options;
  options.clientName = "qbnone";
  device.Configure(options, false);
  EXPECT_EQ(device.acquire(true), kLMAErrDevice);
  EXPECT_FALSE(device.GetLastError().empty());
  EXPECT_FALSE(device.isAcquired());
  // Priming needs an acquired device, so after the failed acquire it is refused with a parameter
  // error.
  EXPECT_EQ(device.prime(true), kLMAErrParam);
}

}  // namespace
}  // namespace app
