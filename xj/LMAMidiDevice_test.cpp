// The MIDI device over the loopback backend: the input rules, system-exclusive assembly, port
// switching and a round trip from an output to an input.
#include "xj/LMAMidiDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "xj/DriverLayerTestSupport.h"
#include "xj/MidiRing.h"

namespace VM::XJ::test {
namespace {

// What the notification callback was told.
struct Notified {
  // Holds every record, system-exclusive ones included, in callback order.
  std::vector<MidiEventRecord> records;
  std::vector<std::vector<uint8_t>> sysEx;
  uintptr_t userA = 0, userB = 0;
};
// The callback is a plain function with no room for captures, so it reaches the running test's
// results through this pointer.
Notified* gNotified = nullptr;

void Notify(const MidiEventRecord* record, uintptr_t, uintptr_t userA, uintptr_t userB) {
  gNotified->records.push_back(*record);
  gNotified->userA = userA;
  gNotified->userB = userB;
  if (record->kind == kMidiRecordSysEx) {
    // The record carries only a pointer into the port's buffer, so the bytes are copied here,
    // before the next message overwrites them.
    const uint8_t* bytes = SysExBytes(*record);
    gNotified->sysEx.emplace_back(bytes, bytes + record->length);
  }
}

struct MidiDevice : DriverLayerFixture {
  // The callback target is set before the callback is installed, and the device is acquired before
  // it is primed. Ports stay closed, so each test opens the ones it needs through Switch.
  void SetUp() override {
    Start(2, false);
    gNotified = &notified;
    SetDriverNotifyCallback(Notify);
    midi = MidiId();
    ASSERT_EQ(AcquireDevice(midi, true), 0);
    SetDeviceIOProc(midi, nullptr, 0xA, 0xB);
    ASSERT_EQ(PrimeDevice(midi, true), 0);
    device = static_cast<LMAMidiDevice*>(FindDevice(midi));
    ring = device->GetRing();
  }
  void TearDown() override {
    // The base fixture is torn down while gNotified is still set, so a late notification would
    // still find its target.
    DriverLayerFixture::TearDown();
    gNotified = nullptr;
    platform::setDebugOutputSink({});
  }
  // Opens or closes port `index` of a direction through "PortDescription".
  int32_t Switch(uint8_t direction, uint32_t index, bool on) {
    return SwitchPort(midi, direction, index, on);
  }
  std::vector<MidiEventRecord> Drain() { return DrainRing(*ring, read); }
  Notified notified;
  uint32_t midi = 0;
  LMAMidiDevice* device = nullptr;
  MidiRing* ring = nullptr;
  // The read position handed to DrainRing on each call, so a later Drain starts from where the
  // last one ended.
  uint64_t read = 0;
};

TEST_F(MidiDevice, ShortMessagesAreStampedFilteredAndCapped) {
  // The input starts at 1000 ms and deliveries happen at 1500 ms, which makes the expected times
  // 1000 + 20 = 1020 ms and, for the stamp of 9000, the cap of 1500 ms. Records hold them times
  // 1000.
  loopback->SetTimeMs(1000);
  ASSERT_EQ(Switch(kPortInput, 1, true), 0);
  loopback->SetTimeMs(1500);
  loopback->DeliverShort(1, 0x403C90, 20);   // note on, 20 ms after the start
  loopback->DeliverShort(1, 0xFE, 30);       // active sensing: dropped
  loopback->DeliverShort(1, 0xF8, 40);       // clock: stored with three bytes
  loopback->DeliverShort(1, 0x003C80, 9000);  // a stamp after now: capped at now
  const auto records = Drain();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].port, 1u);
  EXPECT_EQ(records[0].time, 1020000u);
  EXPECT_EQ(records[0].data[0], 0x90);
  EXPECT_EQ(records[0].data[1], 0x3C);
  EXPECT_EQ(records[0].data[2], 0x40);
  EXPECT_EQ(records[1].data[0], 0xF8);
  EXPECT_EQ(records[1].length, 3u);
  EXPECT_EQ(records[2].time, 1500000u);
  // Filtered messages must not reach the callback either: four deliveries, three notifications.
  ASSERT_EQ(notified.records.size(), 3u);
  EXPECT_EQ(notified.userA, 0xAu);
  EXPECT_EQ(notified.userB, 0xBu);
}

TEST_F(MidiDevice, NothingPassesBeforeTheInputStartsOrWhileNotPrimed) {
  // Holding the start keeps started_ false although the port is open, so the first delivery is
  // stopped in the port itself. The second is stopped by the device, which is not primed; only the
  // third passes both gates.
  loopback->HoldStart(true);
  ASSERT_EQ(Switch(kPortInput, 0, true), 0);
  loopback->DeliverShort(0, 0x403C90, 0);
  EXPECT_TRUE(Drain().empty());
  loopback->StartInput(0);
  PrimeDevice(midi, false);
  loopback->DeliverShort(0, 0x403C90, 0);
  EXPECT_TRUE(Drain().empty());
  PrimeDevice(midi, true);
  loopback->DeliverShort(0, 0x403C90, 0);
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(MidiDevice, AShortMessageOfNoBytesIsLostWithItsTrace) {
  std::vector<std::string> traces;
  platform::setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  const uint8_t bytes[4] = {};
  // The device is called directly because an input port hands over three bytes each time and could
  // not produce a length of zero.
  device->onShortMessage(0, bytes, 0, 5);
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(notified.records.empty());
  // No port is opened after the sink is installed, so the lost-message trace is the only one
  // expected.
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("!!lost!!"), std::string::npos);
}

TEST_F(MidiDevice, SysExIsAssembledOverAnyChunking) {
  ASSERT_EQ(Switch(kPortInput, 0, true), 0);
  std::vector<uint8_t> message = {0xF0, 0x7E, 0x7F};
  // Masking with 0x7F keeps the payload below 0x80, so no payload byte can look like 0xF0 or 0xF7.
  for (int i = 0; i < 1200; ++i) message.push_back(uint8_t(i & 0x7F));
  message.push_back(0xF0);  // appended like any byte, restarts nothing
  message.push_back(0xF7);
  // Chunk sizes: one piece, three 512-byte headers, byte by byte, and with noise before F0.
  for (size_t chunk : {message.size(), size_t(512), size_t(1), size_t(7)}) {
    SCOPED_TRACE(chunk);
    notified.sysEx.clear();
    const uint8_t noise[2] = {0x12, 0x34};
    // The noise arrives outside a message, so it must neither appear in the result nor disturb the
    // state left by the previous round.
    loopback->DeliverSysEx(0, noise, 2);
    for (size_t at = 0; at < message.size(); at += chunk)
      loopback->DeliverSysEx(0, message.data() + at, uint32_t(std::min(chunk, message.size() - at)));
    ASSERT_EQ(notified.sysEx.size(), 1u);
    EXPECT_EQ(notified.sysEx[0], message);
    EXPECT_EQ(notified.records.back().kind, kMidiRecordSysEx);
    EXPECT_EQ(notified.records.back().port, 0u);
  }
  EXPECT_TRUE(Drain().empty());  // system-exclusive messages never enter the ring
}

TEST_F(MidiDevice, ASysExOf32768BytesIsDroppedWhole) {
  ASSERT_EQ(Switch(kPortInput, 0, true), 0);
  std::vector<uint8_t> big(LMAMidiInPort::kSysExCapacity, 0x01);
  big.front() = 0xF0;
  // The end byte is the one that fills the buffer, the tightest case: the length test fires before
  // the end test, and nothing is reported.
  big.back() = 0xF7;
  loopback->DeliverSysEx(0, big.data(), uint32_t(big.size()));
  EXPECT_TRUE(notified.sysEx.empty());
  // The next message starts clean.
  const uint8_t small[3] = {0xF0, 0x01, 0xF7};
  loopback->DeliverSysEx(0, small, 3);
  ASSERT_EQ(notified.sysEx.size(), 1u);
  EXPECT_EQ(notified.sysEx[0].size(), 3u);
}

TEST_F(MidiDevice, AFailedSwitchStopsTheSetAndKeepsTheSwitchesBeforeIt) {
  // The request is a 32-bit count followed by fixed-size records, each with the port index at
  // offset 0, the direction at 4 and the flag that opens the port at 5.
  std::vector<uint8_t> request(4 + 3 * kPortRecordSize, 0);
  StoreU32(request.data(), 3);
  // The failing port sits in the middle, so the test sees both an entry handled before the failure
  // and one that comes after it.
  const struct { uint8_t dir; uint32_t index; } ports[3] = {{kPortInput, 0}, {kPortOutput, 1}, {kPortOutput, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    uint8_t* r = request.data() + 4 + i * kPortRecordSize;
    StoreU32(r, ports[i].index);
    r[4] = ports[i].dir;
    r[5] = 1;
  }
  loopback->FailNextOpen(1, false);
  EXPECT_EQ(SetDeviceProperty("PortDescription", midi, request.data(), uint32_t(request.size())), kLMAErrDevice);
  auto query = OnePortRequest(kPortInput, 0);
  uint32_t size = 80;
  ASSERT_EQ(GetDeviceProperty("PortDescription", midi, query.data(), &size), 0);
  // Byte 9 is the flag at offset 5 of the first record, after the 4-byte count.
  EXPECT_EQ(query[9], 1);  // switched before the failure
  query = OnePortRequest(kPortOutput, 0);
  ASSERT_EQ(GetDeviceProperty("PortDescription", midi, query.data(), &size), 0);
  EXPECT_EQ(query[9], 0);  // after it: not reached
}

TEST_F(MidiDevice, LoopbackRoundTripFromAnOutputToItsInput) {
  ASSERT_EQ(Switch(kPortInput, 1, true), 0);
  ASSERT_EQ(Switch(kPortOutput, 1, true), 0);
  loopback->SetTimeMs(250);
  MidiEventRecord out{};
  out.port = 1;
  out.length = 3;
  out.data[0] = 0xB0;
  out.data[1] = 7;
  out.data[2] = 100;
  // Every send below returns 0, whether or not anything went out, so the single record drained at
  // the end is the proof that only the first message was sent.
  EXPECT_EQ(SendMidi(&out), 0);
  out.length = 2;  // only three-byte messages are sent
  EXPECT_EQ(SendMidi(&out), 0);
  out.length = 3;
  out.port = 0;  // a closed output sends nothing
  EXPECT_EQ(SendMidi(&out), 0);
  out.port = 9;  // no such output
  EXPECT_EQ(SendMidi(&out), 0);
  EXPECT_EQ(SendMidi(nullptr), 0);
  const auto records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].port, 1u);
  EXPECT_EQ(records[0].time, 250000u);
  EXPECT_EQ(records[0].data[0], 0xB0);
  EXPECT_EQ(records[0].data[1], 7);
  EXPECT_EQ(records[0].data[2], 100);
  // Released, the ports are closed and the list is gone.
  ASSERT_EQ(AcquireDevice(midi, false), 0);
  uint32_t size = 0, writable = 0;
  // Releasing the device empties its port lists, and the size query then fails instead of
  // reporting an empty list.
  EXPECT_EQ(GetDevicePropertySize("PortDescription", midi, &size, &writable), kLMAErrParam);
  loopback->DeliverShort(1, 0x403C90, 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MidiDevice, PortNamesComeFromTheBackend) {
  // Room for four records: two inputs, then two outputs.
  std::vector<uint8_t> list(4 + 4 * kPortRecordSize);
  uint32_t size = uint32_t(list.size());
  ASSERT_EQ(GetDeviceProperty("PortDescription", midi, list.data(), &size), 0);
  EXPECT_EQ(LoadU32(list.data()), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + 4 + 12), "Loopback In 1");
  // The name starts at offset 12 of a record. Record 3 is the second output, so inputs are listed
  // first; the backend's names count from 1 while port numbers count from 0.
  EXPECT_STREQ(reinterpret_cast<const char*>(list.data() + 4 + 3 * kPortRecordSize + 12), "Loopback Out 2");
}

}  // namespace
}  // namespace VM::XJ::test
