// The JACK device against a private dummy jackd (44100 Hz, 256 frames): one block per period,
// the audio through a second client, port enables and actives, the server's events, the
// refused rate, the ports from the settings and the server clock.
#include "xj/LMAJackDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/JackTestServer.h"
#include "qb/Settings.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/JackMidiPort.h"
#include "xj/LoopbackMidiTestSupport.h"
#include "xj/MidiRing.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace VM::XJ {
namespace {

using platform::JackTestServer;
using platform::WaitFor;

constexpr int kRate = 44100;
constexpr int kPeriod = 256;

// What the IO procedure saw; it plays each input doubled on the output of the same index and
// a constant on every other output.
struct Seen {
  std::atomic<int> blocks{0};
  std::atomic<uint32_t> badFrames{0};   // blocks of another size than expected
  std::atomic<uint32_t> expected{kPeriod};
  std::atomic<uint32_t> outCount{0}, firstOutPort{0};
  std::atomic<bool> constant{false};      // play 0.25 everywhere
  std::atomic<int64_t> clockLag{0};       // the block time less the monotonic clock, µs
};

void Play(AudioBlock* block, uintptr_t, uintptr_t userA, uintptr_t) {
  auto& seen = *reinterpret_cast<Seen*>(userA);
  if (block->frames != seen.expected.load()) seen.badFrames.fetch_add(1);
  for (uint32_t o = 0; o < block->outCount; ++o) {
    float* out = block->outBuffers[o];
    const float* in = nullptr;
    for (uint32_t i = 0; i < block->inCount; ++i)
      if (block->inPorts[i] == block->outPorts[o]) in = block->inBuffers[i];
    if (seen.constant.load()) in = nullptr;
    for (uint32_t f = 0; f < block->frames; ++f) out[f] = in != nullptr ? 2.0f * in[f] : 0.25f;
  }
  if (block->ring != nullptr)
    seen.clockLag.store(int64_t(block->ring->GetBlockTime()) - int64_t(platform::monotonicMicroseconds()));
  seen.outCount.store(block->outCount);
  seen.firstOutPort.store(block->outCount > 0 ? block->outPorts[0] : 99);
  seen.blocks.fetch_add(1);
}

// A second client that records the loudest sample on its input since the last Clear.
struct Recorder final : platform::IJackCallback {
  void Process(const platform::JackBlock& block) override {
    float peak = 0;
    for (int32_t f = 0; f < block.frames; ++f) peak = std::max(peak, std::fabs(block.inputs[0][f]));
    if (peak > peak_.load()) peak_.store(peak);
    blocks.fetch_add(1);
  }
  void Clear() { peak_.store(0); }
  float Peak() const { return peak_.load(); }
  std::atomic<float> peak_{0};
  std::atomic<int> blocks{0};
};

// One output's record for "EnableAudioPort" and "ActiveAudioPort".
std::vector<uint8_t> OnePort(uint32_t index, uint8_t active, uint8_t enabled) {
  return test::OnePortRequest(kPortOutput, index, active, enabled);
}

class JackDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error, kRate, kPeriod)) << error;
    platform::JackClientOptions options;
    options.clientName = "qbjack";
    device.Configure(options, false);
    device.SetIOProc(Play, reinterpret_cast<uintptr_t>(&seen), 0);
    device.Register(1, &ring);
  }
  void TearDown() override { device.acquire(false); }
  uint32_t Get(const char* name) {
    uint32_t value = 0, size = 4;
    EXPECT_EQ(device.getProperty(name, &value, &size), 0) << name;
    return value;
  }
#if QUORBEL_HAVE_JACK
  // Acquires and primes the device and joins the peer, its MIDI output to the device's input.
  void StartWithPeer(platform::JackTestPeer& peer) {
    ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
    ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
    std::string error;
    ASSERT_TRUE(peer.Open(error)) << error;
    platform::JackClient& c = device.GetClient();
    ASSERT_TRUE(c.Connect(peer.Port("midi_out"), c.GetMidiInputPortName(), error)) << error;
  }
#endif
  // Waits until this many further blocks ran.
  bool Blocks(int more) {
    const int target = seen.blocks.load() + more;
    return WaitFor([&] { return seen.blocks.load() >= target; });
  }

  JackTestServer server;
  Seen seen;
  MidiRing ring;
  LMAJackDevice device;
};

TEST_F(JackDeviceTest, OneBlockPerPeriodAtTheServersFormat) {
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  EXPECT_EQ(Get("SampleRate"), uint32_t(kRate));
  EXPECT_EQ(Get("BufferSize"), uint32_t(kPeriod));
  uint8_t d[8] = {};
  uint32_t size = 8;
  ASSERT_EQ(device.getProperty("DeviceDescription", d, &size), 0);
  EXPECT_EQ(LoadU32(d), 0u);
  EXPECT_EQ(LoadU32(d + 4), kDriverTypeJack);
  // No control panel and no clock sources on JACK.
  for (const char* absent : {"ControlPanel", "Clock", "ClockList"}) {
    uint32_t value = 0;
    size = 4;
    EXPECT_EQ(device.getProperty(absent, &value, &size), kLMAErrFailed) << absent;
  }
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  EXPECT_TRUE(device.isPrimed());
  ASSERT_TRUE(Blocks(20));
  device.prime(false);
  const uint64_t frames = device.GetClient().GetProcessedFrames();
  EXPECT_EQ(uint64_t(seen.blocks.load()) * kPeriod, frames);
  EXPECT_EQ(seen.badFrames.load(), 0u);
  EXPECT_EQ(seen.outCount.load(), 2u);
  // Stopped means stopped: no block follows the deactivation.
  const int after = seen.blocks.load();
  EXPECT_FALSE(WaitFor([&] { return seen.blocks.load() != after; }, 100));
}

#if QUORBEL_HAVE_JACK
using platform::JackTestPeer;

TEST_F(JackDeviceTest, TheRampComesBackSampleForSample) {
  JackTestPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartWithPeer(peer));
  std::string error;
  platform::JackClient& c = device.GetClient();
  ASSERT_TRUE(c.Connect(peer.Port("gen"), c.GetInputPortName(0), error)) << error;
  ASSERT_TRUE(c.Connect(c.GetOutputPortName(0), peer.Port("back"), error)) << error;
  ASSERT_TRUE(Blocks(4));
  const auto disturbances = [&] {
    return static_cast<uint64_t>(peer.gaps.load() + peer.xruns.load()) + c.GetXrunCount();
  };
  EXPECT_TRUE(platform::UntilPassed(disturbances, [&] {
    peer.backMismatch.store(0);
    peer.checkBack.store(true);
    const int from = peer.backBlocks.load();
    const bool waited = WaitFor([&] { return peer.backBlocks.load() >= from + 20; });
    peer.checkBack.store(false);
    return waited && peer.backMismatch.load() == 0;
  }));
}

TEST_F(JackDeviceTest, ABufferSizeChangeAsksForAResetAndTheBlocksFollow) {
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  ASSERT_TRUE(Blocks(4));
  device.TakeResetRequest();  // an xrun of a loaded machine may have asked already
  JackTestPeer peer;
  std::string error;
  ASSERT_TRUE(peer.Open(error)) << error;
  seen.expected.store(512);
  ASSERT_EQ(jack_set_buffer_size(peer.Client(), 512), 0);
  ASSERT_TRUE(WaitFor([&] { return device.GetClient().GetBufferSize() == 512; }));
  EXPECT_TRUE(device.TakeResetRequest());
  EXPECT_FALSE(device.TakeResetRequest());  // taken
  seen.badFrames.store(0);
  ASSERT_TRUE(Blocks(4));
  EXPECT_EQ(seen.badFrames.load(), 0u);
  EXPECT_EQ(Get("BufferSize"), 512u);
}

// The family lists one device while its server answers: "JACK (name)" for the server the
// settings name, which it then joins; none for a server that does not answer.
TEST_F(JackDeviceTest, TheListHasADeviceForTheStoredServerWhileItAnswers) {
  QB::CreateSettings("Orvendel", "");
  ASSERT_NE(QB::gSettings, nullptr);
  setenv("JACK_DEFAULT_SERVER", JackTestServer::FreshName().c_str(), 1);  // not this one
  std::vector<std::unique_ptr<LMADevice>> devices;
  EnumerateJackDevices(devices);
  EXPECT_TRUE(devices.empty());
  QB::gSettings->setString(kJackServerSetting, server.Name().c_str(), QB::kWriteUser);
  EnumerateJackDevices(devices);
  QB::gSettings->deleteValue(kJackServerSetting, QB::kWriteUser);
  ASSERT_EQ(devices.size(), 1u);
  auto* named = dynamic_cast<LMAJackDevice*>(devices[0].get());
  ASSERT_NE(named, nullptr);
  char name[64] = {};
  uint32_t size = sizeof name;
  ASSERT_EQ(named->getProperty("DeviceName", name, &size), 0);
  EXPECT_EQ(std::string(name), "JACK (" + server.Name() + ")");
  platform::JackClientOptions options;  // naming no server: the device's own
  options.clientName = "qbnamed";
  named->Configure(options, false);
  ASSERT_EQ(named->acquire(true), 0) << named->GetLastError();
  uint32_t rate = 0;
  size = 4;
  EXPECT_EQ(named->getProperty("SampleRate", &rate, &size), 0);
  EXPECT_EQ(rate, uint32_t(kRate));
  named->acquire(false);
}

// Priming connects the outputs to the playback ports unless "XJ JackConnect" is 0.
TEST_F(JackDeviceTest, PrimingConnectsThePlaybackPortsAsTheSettingSays) {
  QB::CreateSettings("Orvendel", "");
  ASSERT_NE(QB::gSettings, nullptr);
  JackTestPeer peer;  // a view of the graph
  std::string error;
  ASSERT_TRUE(peer.Open(error)) << error;
  platform::JackClientOptions options;
  options.clientName = "qbjack";
  device.Configure(options, true);
  for (int32_t connect : {0, 1, -1}) {  // -1: unset, which connects
    SCOPED_TRACE(connect);
    if (connect < 0) QB::gSettings->deleteValue(kJackConnectSetting, QB::kWriteUser);
    else QB::gSettings->setInt(kJackConnectSetting, connect, QB::kWriteUser);
    ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
    ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
    jack_port_t* out = jack_port_by_name(peer.Client(), device.GetClient().GetOutputPortName(0).c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(jack_port_connected_to(out, "system:playback_1"), connect != 0 ? 1 : 0);
    ASSERT_EQ(device.acquire(false), 0);
  }
}

// The server's clock is CLOCK_MONOTONIC_RAW, not the monotonic clock of the MIDI port threads
// (the two part by the clock's slewing, here by a good 0.3 s): the block time is therefore
// the monotonic clock at priming plus the frames switched since, never the server's time.
// "JACK midi_in" follows the other ports while a JACK device exists; the device writes the JACK
// MIDI input into the ring, as that port, only while it is on.
TEST_F(JackDeviceTest, JackMidiReachesTheRingOnlyWhileItsInputIsOn) {
  JackMidiPortBackend ports(std::make_unique<LoopbackMidiBackend>(2, 1));
  ports.ListPorts();
  ASSERT_EQ(ports.GetNumInputs(), 3u);
  EXPECT_EQ(ports.GetNumOutputs(), 1u);
  std::string name;
  ASSERT_TRUE(ports.GetInputName(2, name));
  EXPECT_EQ(name, kJackMidiInputName);
  ASSERT_TRUE(ports.GetInputName(0, name));
  EXPECT_NE(name, kJackMidiInputName);
  JackTestPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartWithPeer(peer));
  ASSERT_TRUE(Blocks(4));
  // Off: nothing goes in.
  EXPECT_EQ(JackMidiInputPort(), -1);
  peer.Arm({{10, {0x90, 60, 100}}});
  ASSERT_TRUE(WaitFor([&] { return peer.Sent(); }));
  ASSERT_TRUE(Blocks(4));
  EXPECT_EQ(ring.GetWriteCount(), 0u);
  // On: the note comes in as port 2, inside the block that ends at the block time.
  ASSERT_TRUE(ports.OpenInput(2, nullptr));
  EXPECT_EQ(JackMidiInputPort(), 2);
  peer.Arm({{100, {0x90, 62, 90}}});
  // Read as the bridge reads: a record counts once its writer has published it whole.
  uint64_t read = 0;
  MidiEventRecord r{};
  ASSERT_TRUE(WaitFor([&] { return ring.Read(read, r); }));
  EXPECT_EQ(ring.GetWriteCount(), 1u);
  EXPECT_EQ(r.port, 2u);
  EXPECT_EQ(r.data[0], 0x90);
  EXPECT_EQ(r.data[1], 62);
  // Off again.
  ports.CloseInput(2);
  EXPECT_EQ(JackMidiInputPort(), -1);
  peer.Arm({{10, {0x80, 62, 0}}});
  ASSERT_TRUE(WaitFor([&] { return peer.Sent(); }));
  ASSERT_TRUE(Blocks(4));
  EXPECT_EQ(ring.GetWriteCount(), 1u);
}

// Without a JACK device the MIDI device has no JACK input.
TEST(JackMidiPort, NoJackDeviceNoJackInput) {
  ASSERT_FALSE(JackDeviceExists());
  JackMidiPortBackend ports(std::make_unique<LoopbackMidiBackend>(1, 1));
  ports.ListPorts();
  EXPECT_EQ(ports.GetNumInputs(), 1u);
  {
    LMAJackDevice device;
    ports.ListPorts();
    EXPECT_EQ(ports.GetNumInputs(), 2u);
  }
  ports.ListPorts();
  EXPECT_EQ(ports.GetNumInputs(), 1u);
}

TEST_F(JackDeviceTest, TheBlockTimeIsOnTheMonotonicClockNotOnTheServers) {
  JackTestPeer peer;  // the library's clock is set up by a client
  std::string error;
  ASSERT_TRUE(peer.Open(error)) << error;
  // The library's clock lies between two readings of the monotonic clock taken around it (a busy
  // machine may hold this thread between them for a while).
  const auto rawNow = [] {
    timespec raw{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
    return int64_t(raw.tv_sec) * 1000000 + raw.tv_nsec / 1000;
  };
  const int64_t before = rawNow();
  const int64_t jack = int64_t(jack_get_time());
  const int64_t after = rawNow();
  EXPECT_GE(jack, before - 1000);
  EXPECT_LE(jack, after + 1000);
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  ASSERT_TRUE(Blocks(20));
  // The block time is the end of the block being switched, near now: another clock would be off
  // by far more than the half second a loaded machine may delay a block.
  const int64_t lag = seen.clockLag.load();
  EXPECT_GT(lag, -500000);
  EXPECT_LT(lag, 500000);
}
#endif

TEST_F(JackDeviceTest, AnOutputSwitchedOffIsSilentFromTheNextPeriod) {
  seen.constant.store(true);
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  Recorder recorder;
  platform::JackClient listen;
  platform::JackClientOptions options;
  options.clientName = "qblisten";
  options.numInputs = 1;
  options.numOutputs = 0;
  options.midiInput = false;
  std::string error;
  ASSERT_TRUE(listen.Open(options, &recorder, error)) << error;
  ASSERT_TRUE(listen.Activate(error)) << error;
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  platform::JackClient& c = device.GetClient();
  ASSERT_TRUE(c.Connect(c.GetOutputPortName(0), listen.GetInputPortName(0), error)) << error;
  ASSERT_TRUE(WaitFor([&] { return recorder.Peak() == 0.25f; }));
  // Off while running: the next blocks hand output 1 alone, and output 0 stays silent.
  std::vector<uint8_t> off = OnePort(0, 1, 0);
  uint32_t size = 80;
  ASSERT_EQ(device.setProperty("EnableAudioPort", off.data(), size), 0);
  ASSERT_TRUE(Blocks(2));
  EXPECT_EQ(seen.outCount.load(), 1u);
  EXPECT_EQ(seen.firstOutPort.load(), 1u);
  recorder.Clear();
  const int from = recorder.blocks.load();
  ASSERT_TRUE(WaitFor([&] { return recorder.blocks.load() >= from + 10; }));
  EXPECT_EQ(recorder.Peak(), 0.0f);
  EXPECT_TRUE(device.isPrimed());
  // On again.
  std::vector<uint8_t> on = OnePort(0, 1, 1);
  ASSERT_EQ(device.setProperty("EnableAudioPort", on.data(), size), 0);
  ASSERT_TRUE(WaitFor([&] { return recorder.Peak() == 0.25f; }));
  EXPECT_EQ(seen.outCount.load(), 2u);
  // Inactive takes effect through a stop and a start; the device runs on.
  std::vector<uint8_t> inactive = OnePort(1, 0, 1);
  ASSERT_EQ(device.setProperty("ActiveAudioPort", inactive.data(), size), 0);
  EXPECT_TRUE(device.isPrimed());
  ASSERT_TRUE(Blocks(2));
  EXPECT_EQ(seen.outCount.load(), 1u);
  EXPECT_EQ(seen.firstOutPort.load(), 0u);
  // An inactive port is not registered with the server; it keeps its name in the list.
  EXPECT_FALSE(c.IsPortRegistered(true, 1));
  EXPECT_TRUE(c.IsPortRegistered(true, 0));
  std::vector<uint8_t> ports(4 + 80 * 4);
  size = uint32_t(ports.size());
  ASSERT_EQ(device.getProperty("PortDescription", ports.data(), &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ports.data() + 4 + 3 * 76 + 12)), "qbjack:out_2");
  EXPECT_EQ(ports[4 + 3 * 76 + 5], 0);
  std::vector<uint8_t> active = OnePort(1, 1, 1);
  size = 80;
  ASSERT_EQ(device.setProperty("ActiveAudioPort", active.data(), size), 0);
  EXPECT_TRUE(c.IsPortRegistered(true, 1));
  ASSERT_TRUE(Blocks(2));
  EXPECT_EQ(seen.outCount.load(), 2u);
  listen.Close();
}

TEST_F(JackDeviceTest, TheServerKeepsItsRate) {
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  uint32_t rate = 48000, size = 4;
  EXPECT_EQ(device.setProperty("SampleRate", &rate, size), kLMAErrFailed);
  rate = kRate;
  EXPECT_EQ(device.setProperty("SampleRate", &rate, size), 0);  // its own rate is accepted
  EXPECT_EQ(Get("SampleRate"), uint32_t(kRate));
  uint8_t list[12] = {};
  size = sizeof list;
  ASSERT_EQ(device.getProperty("SampleRateList", list, &size), 0);
  EXPECT_EQ(LoadU32(list), 1u);
  EXPECT_EQ(LoadU32(list + 4), uint32_t(kRate));
  // The server still runs at its rate: a new client finds it there.
  LMAJackDevice other;
  platform::JackClientOptions options;
  options.clientName = "qbother";
  other.Configure(options, false);
  ASSERT_EQ(other.acquire(true), 0) << other.GetLastError();
  uint32_t value = 0;
  size = 4;
  EXPECT_EQ(other.getProperty("SampleRate", &value, &size), 0);
  EXPECT_EQ(value, uint32_t(kRate));
  other.acquire(false);
}

TEST_F(JackDeviceTest, ALostServerEndsTheBlocksWithoutACrash) {
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  ASSERT_EQ(device.prime(true), 0) << device.GetLastError();
  ASSERT_TRUE(Blocks(10));
  platform::setDebugOutputSink([](std::string_view) {});
  server.Stop();
  const bool told = WaitFor([&] { return device.GetClient().WasShutDown(); });
  platform::setDebugOutputSink({});
  ASSERT_TRUE(told);
  EXPECT_FALSE(device.isPrimed());
  const int after = seen.blocks.load();
  EXPECT_FALSE(WaitFor([&] { return seen.blocks.load() != after; }, 100));
  // Stopping and releasing after the loss are safe; a new start fails clearly.
  EXPECT_EQ(device.prime(false), 0);
  EXPECT_NE(device.prime(true), 0);
  EXPECT_EQ(device.acquire(false), 0);
  EXPECT_FALSE(device.isAcquired());
}

TEST_F(JackDeviceTest, ThePortCountsComeFromTheSettings) {
  QB::CreateSettings("Orvendel", "");
  ASSERT_NE(QB::gSettings, nullptr);
  struct Case {
    int32_t ports;
    int32_t expected;
  };
  for (const Case& k : {Case{4, 4}, Case{40, kMaxJackPorts}}) {
    SCOPED_TRACE(k.ports);
    QB::gSettings->setInt(kJackPortsSetting, k.ports, QB::kWriteUser);
    ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
    EXPECT_EQ(device.GetClient().GetNumInputs(), k.expected);
    EXPECT_EQ(device.GetClient().GetNumOutputs(), k.expected);
    uint32_t size = 0, writable = 0;
    ASSERT_EQ(device.getPropertySize("PortDescription", &size, &writable), 0);
    EXPECT_EQ(size, 4u + 80u * 2 * uint32_t(k.expected));
    ASSERT_EQ(device.acquire(false), 0);
  }
  QB::gSettings->deleteValue(kJackPortsSetting, QB::kWriteUser);
  ASSERT_EQ(device.acquire(true), 0) << device.GetLastError();
  EXPECT_EQ(device.GetClient().GetNumOutputs(), 2);
  ASSERT_EQ(device.acquire(false), 0);
}

}  // namespace
}  // namespace VM::XJ
