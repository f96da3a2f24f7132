// The MIDI device on the ALSA sequencer, driven through the driver layer against a second
// sequencer client of the test's own. Without the kernel's sequencer (/dev/snd/seq) those
// tests skip; the "no sequencer" case runs everywhere.
#include "xj/AlsaSeqMidi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "xj/DriverLayer.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/LMAMidiDevice.h"
#include "xj/MidiRing.h"

namespace VM::XJ::test {
namespace {

using platform::AlsaSeqAddress;
using platform::AlsaSeqInput;
using platform::AlsaSequencer;
using Clock = std::chrono::steady_clock;

// Why the sequencer tests cannot run here, or empty when they can.
std::string SequencerMissing() {
  if (!platform::AlsaIsAvailable()) return "built without the ALSA library";
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return "no /dev/snd/seq (the kernel's sequencer is not loaded)";
  return {};
}

// Client names of this process alone (tests of other processes may run beside).
std::string Own(const char* name) { return std::string(name) + "_" + std::to_string(getpid()); }

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    platform::sleepMs(2);
  }
  return true;
}

// What the notification callback was told (on the reader thread).
struct Notified {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> sysEx;
  size_t shorts = 0;
};
Notified* gNotified = nullptr;

void Notify(const MidiEventRecord* record, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard<std::mutex> guard(gNotified->lock);
  if (record->kind == kMidiRecordSysEx) {
    const uint8_t* bytes = SysExBytes(*record);
    gNotified->sysEx.emplace_back(bytes, bytes + record->length);
  } else {
    ++gNotified->shorts;
  }
}

// The driver layer with the sequencer backend on `device` as the MIDI device's ports.
struct SeqMidi : ::testing::Test {
  void StartLayer(const std::string& device) {
    SetMidiPortBackendFactory([this, device] {
      auto b = std::make_unique<AlsaSeqMidiBackend>(device);
      backend = b.get();
      return b;
    });
    gNotified = &notified;
    SetDriverNotifyCallback(Notify);
    ASSERT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), 0);
    const auto ids = ListIds("MIDIDeviceList");
    ASSERT_EQ(ids.size(), 1u);
    midi = ids[0];
    ASSERT_EQ(AcquireDevice(midi, true), 0);
    ASSERT_EQ(PrimeDevice(midi, true), 0);
    device_ = static_cast<LMAMidiDevice*>(FindDevice(midi));
    ring = device_->GetRing();
    read = ring->GetWriteCount();
  }
  void TearDown() override {
    ShutdownDriverLayer();
    SetMidiPortBackendFactory(nullptr);
    SetDriverNotifyCallback(nullptr);
    gNotified = nullptr;
    platform::setDebugOutputSink({});
  }
  // The index of the port named `name` in a direction, or -1.
  int Find(uint8_t direction, const std::string& name) {
    uint32_t size = 0, writable = 0;
    if (GetDevicePropertySize("PortDescription", midi, &size, &writable) != 0) return -1;
    std::vector<uint8_t> list(size);
    if (GetDeviceProperty("PortDescription", midi, list.data(), &size) != 0) return -1;
    const uint32_t count = LoadU32(list.data());
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = list.data() + 4 + i * kPortRecordSize;
      if (r[4] == direction && name == reinterpret_cast<const char*>(r + 12)) return int(LoadU32(r));
    }
    return -1;
  }
  int32_t Switch(uint8_t direction, int index, bool on) {
    return SwitchPort(midi, direction, uint32_t(index), on);
  }
  std::vector<MidiEventRecord> Drain() { return DrainRing(*ring, read); }
  void PeerSends(std::vector<uint8_t> bytes) {
    ASSERT_EQ(peer.Send(platform::kAlsaSeqSubscribers, bytes.data(), uint32_t(bytes.size())), 0);
  }

  AlsaSequencer peer;
  AlsaSeqMidiBackend* backend = nullptr;
  Notified notified;
  uint32_t midi = 0;
  LMAMidiDevice* device_ = nullptr;
  MidiRing* ring = nullptr;
  uint64_t read = 0;
};

// A peer client with its own ports, then the layer (which lists the peer's ports).
struct SeqMidiPeer : SeqMidi {
  void SetUp() override {
    if (const std::string why = SequencerMissing(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(peer.Open("default", Own("qb_peer")), 0);
    ASSERT_NO_FATAL_FAILURE(StartLayer("default"));
    ASSERT_TRUE(backend->HasSequencer());
  }
};

TEST_F(SeqMidi, WithoutASequencerTheDeviceHasNoPortsAndTracesItOnce) {
  // A sequencer name the configuration does not know fails to open as a missing device does.
  std::vector<std::string> devices = {"qb_no_such_sequencer"};
  if (!SequencerMissing().empty()) devices.push_back("default");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    std::vector<std::string> traces;
    platform::setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
    ASSERT_NO_FATAL_FAILURE(StartLayer(device));
    EXPECT_FALSE(backend->HasSequencer());
    EXPECT_FALSE(backend->IsReaderRunning());
    uint32_t size = 0, writable = 0;
    ASSERT_EQ(GetDevicePropertySize("PortDescription", midi, &size, &writable), 0);
    EXPECT_EQ(size, 4u);  // the count alone
    // A switch of a port that is not there is skipped, not an error.
    EXPECT_EQ(Switch(kPortInput, 0, true), 0);
    size_t found = 0;
    for (const auto& t : traces) found += t.find("no ALSA sequencer") != std::string::npos;
    EXPECT_EQ(found, 1u);
    TearDown();
  }
}

TEST_F(SeqMidiPeer, NotesControllersAndSysExArriveActiveSensingNeverAndCloseStopsThem) {
  const int in = Find(kPortInput, Own("qb_peer") + ":out");
  ASSERT_GE(in, 0);
  // The lists leave out the system client (timer, announce) and the client's own ports.
  for (const bool readable : {true, false})
    for (const auto& p : peer.ListPorts(readable)) {
      EXPECT_NE(p.address.client, 0);
      EXPECT_NE(p.address.client, peer.GetClientId());
    }
  ASSERT_EQ(Switch(kPortInput, in, true), 0);

  std::vector<uint8_t> sysEx(600);
  for (size_t i = 0; i < sysEx.size(); ++i) sysEx[i] = uint8_t(i % 0x7F);
  sysEx.front() = 0xF0;
  sysEx.back() = 0xF7;
  PeerSends({0xFE});
  PeerSends({0x90, 0x3C, 0x40});
  PeerSends({0xFE});
  PeerSends({0xB0, 0x07, 0x64});
  PeerSends(sysEx);
  std::vector<MidiEventRecord> records;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& r : Drain()) records.push_back(r);
    std::lock_guard<std::mutex> guard(notified.lock);
    return records.size() >= 2 && !notified.sysEx.empty();
  }));
  const uint64_t now = platform::monotonicMicroseconds();
  ASSERT_EQ(records.size(), 2u);  // no active sensing
  const uint8_t expected[2][3] = {{0x90, 0x3C, 0x40}, {0xB0, 0x07, 0x64}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i].length, 3u);
    EXPECT_EQ(records[i].port, uint32_t(in));
    EXPECT_EQ(std::memcmp(records[i].data, expected[i], 3), 0);
    EXPECT_LE(records[i].time, now);
    EXPECT_GT(records[i].time, 0u);
  }
  {
    std::lock_guard<std::mutex> guard(notified.lock);
    ASSERT_EQ(notified.sysEx.size(), 1u);  // once, whole
    EXPECT_EQ(notified.sysEx[0], sysEx);
  }

  ASSERT_EQ(Switch(kPortInput, in, false), 0);
  PeerSends({0x80, 0x3C, 0x00});
  platform::sleepMs(100);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SeqMidiPeer, TheOutputPortsMessagesReachThePeerWithTheirOwnLengths) {
  const int out = Find(kPortOutput, Own("qb_peer") + ":in");
  ASSERT_GE(out, 0);
  MidiEventRecord note{}, clock{};
  note.port = clock.port = uint32_t(out);
  note.length = clock.length = 3;
  note.data[0] = 0x91, note.data[1] = 0x40, note.data[2] = 0x7F;
  clock.data[0] = 0xF8;  // a one-byte message passed with two zero bytes
  EXPECT_EQ(SendMidi(&note), 0);  // closed: nothing sent
  ASSERT_EQ(Switch(kPortOutput, out, true), 0);
  EXPECT_EQ(SendMidi(&note), 0);
  EXPECT_EQ(SendMidi(&clock), 0);
  AlsaSeqInput got;
  std::vector<AlsaSeqInput> events;
  auto drain = [&] {
    while (peer.Read(got) > 0)
      if (got.kind == AlsaSeqInput::Kind::kShort) events.push_back(got);
  };
  ASSERT_TRUE(WaitUntil([&] { return drain(), events.size() >= 2; }));
  platform::sleepMs(50);
  drain();
  ASSERT_EQ(events.size(), 2u);  // the clock's zero bytes made no message of their own
  EXPECT_EQ(events[0].source, backend->GetOutputPort());
  EXPECT_EQ(events[0].length, 3u);
  EXPECT_EQ(std::memcmp(events[0].bytes, note.data, 3), 0);
  EXPECT_EQ(events[1].length, 1u);
  EXPECT_EQ(events[1].bytes[0], 0xF8);
}

TEST_F(SeqMidiPeer, APortGoneSinceTheListFailsItsSwitchAndKeepsTheOthersOpen) {
  // The layer was started before this client came, so list again with both present.
  AlsaSequencer gone;
  ASSERT_EQ(gone.Open("default", Own("qb_gone")), 0);
  ASSERT_EQ(AcquireDevice(midi, false), 0);
  ASSERT_EQ(AcquireDevice(midi, true), 0);
  const int stays = Find(kPortInput, Own("qb_peer") + ":out");
  const int goneIn = Find(kPortInput, Own("qb_gone") + ":out"), goneOut = Find(kPortOutput, Own("qb_gone") + ":in");
  ASSERT_GE(stays, 0);
  ASSERT_GE(goneIn, 0);
  ASSERT_GE(goneOut, 0);
  ASSERT_EQ(Switch(kPortInput, stays, true), 0);
  gone.Close();
  EXPECT_EQ(Switch(kPortInput, goneIn, true), kLMAErrDevice);
  EXPECT_EQ(Switch(kPortOutput, goneOut, true), kLMAErrDevice);
  PeerSends({0x90, 0x30, 0x30});  // the port switched before still delivers
  ASSERT_TRUE(WaitUntil([&] { return !Drain().empty(); }));
}

TEST(SeqMidiReader, StartsAndStopsPromptlyWithNoEventEver) {
  if (const std::string why = SequencerMissing(); !why.empty()) GTEST_SKIP() << why;
  for (int round = 0; round < 20; ++round) {
    auto backend = std::make_unique<AlsaSeqMidiBackend>("default");
    ASSERT_TRUE(backend->IsReaderRunning());
    backend->ListPorts();  // stops and restarts the reader
    ASSERT_TRUE(backend->IsReaderRunning());
    const auto begin = Clock::now();
    backend.reset();
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(100));
  }
}

}  // namespace
}  // namespace VM::XJ::test
