// The MIDI device on the ALSA sequencer, driven through the driver layer against a second
// sequencer client of the test's own. Without the kernel's sequencer (/dev/snd/seq) those
// tests skip; the "no sequencer" case runs everywhere.
#include "xj/AlsaSeqMidi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
  // A node that this user may not both read and write counts as missing too, because access()
  // fails if either right is lacking.
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return "no /dev/snd/seq (the kernel's sequencer is not loaded)";
  return {};
}

// Client names of this process alone (tests of other processes may run beside).
std::string Own(const char* name) { return std::string(name) + "_" + std::to_string(getpid()); }

// The predicate runs on the calling thread about every 2 ms and may have side effects; the tests
// drain the ring in it, so what it gathers has to pile up across calls. After a sleep that
// overruns the deadline it is tried once more before the wait gives up.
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
// Notify is a plain function with no object of its own, so it finds the running test's Notified
// here. It must point to a live object as long as Notify can be called.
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

// A stand-in for the kernel's sequencer: other clients' ports, subscriptions, and events that
// arrive from a subscribed port (or from any, through ArriveUnsubscribed) waking the reader.
class FakeSequencer final : public AlsaSequencer {
 public:
  static constexpr AlsaSeqAddress kOurs{128, 0};
  int openResult = 0;

  // The comma operator settles open_ first and then returns openResult, so IsOpen agrees with the
  // result.
  int Open(const std::string&, const std::string&) override { return open_ = openResult == 0, openResult; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int GetClientId() const override { return kOurs.client; }
  AlsaSeqAddress GetInputPort() const override { return kOurs; }
  AlsaSeqAddress GetOutputPort() const override { return {kOurs.client, 1}; }
  std::vector<platform::AlsaSeqPortInfo> ListPorts(bool readable) const override {
    std::lock_guard<std::mutex> guard(lock_);
    return readable ? sources_ : dests_;
  }
  bool PortExists(AlsaSeqAddress port) const override {
    std::lock_guard<std::mutex> guard(lock_);
    return Has(sources_, port) || Has(dests_, port);
  }
  int ConnectFrom(AlsaSeqAddress source) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A source taken away by RemoveClient, or never added, fails here as an unknown port. Just the
    // readable ports are looked up, so the address of a pure destination fails as well.
    if (!Has(sources_, source)) return -ENOENT;
    subscribed_.push_back(source);
    return 0;
  }
  int DisconnectFrom(AlsaSeqAddress source) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Removes every entry equal to `source`, so a single disconnect undoes repeated connects of
    // the same port.
    std::erase(subscribed_, source);
    return 0;
  }
  int Send(AlsaSeqAddress dest, const uint8_t* bytes, uint32_t length) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Has(dests_, dest)) return -ENOENT;
    sent_.emplace_back(bytes, bytes + length);
    return 0;
  }
  std::vector<pollfd> GetPollFds() const override { return {pollfd{wake_.GetFd(), POLLIN, 0}}; }
  int Read(AlsaSeqInput& out) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) {
      // Clearing happens under the same lock as Push's append and signal, so an event that arrives
      // around this moment is either seen by this call or signals again afterwards.
      wake_.Clear();
      return 0;
    }
    out = queue_.front().first;
    current_ = queue_.front().second;
    // The event points into current_ instead of owning its bytes, so out.sysEx holds until the
    // next Read replaces current_. The copy above has to come before the queue entry is erased.
    if (out.kind == AlsaSeqInput::Kind::kSysEx) out.sysEx = current_.data(), out.length = uint32_t(current_.size());
    queue_.erase(queue_.begin());
    return 1;
  }

  // The test's side.
  void AddPort(bool readable, AlsaSeqAddress port, std::string name) {
    std::lock_guard<std::mutex> guard(lock_);
    (readable ? sources_ : dests_).push_back({port, std::move(name)});
  }
  void RemoveClient(int client) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto* list : {&sources_, &dests_}) std::erase_if(*list, [&](const auto& p) { return p.address.client == client; });
  }
  // A decoded short event (up to twelve bytes) or a system-exclusive chunk from `source`.
  void Arrive(AlsaSeqAddress source, std::vector<uint8_t> bytes, bool sysEx = false) { Push(source, bytes, sysEx, true); }
  // No subscription is asked for, so the event reaches the reader even from a source that was
  // never connected, or was disconnected. Whether it is dropped is then up to the backend.
  void ArriveUnsubscribed(AlsaSeqAddress source, std::vector<uint8_t> bytes) { Push(source, bytes, false, false); }
  size_t Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
  }
  std::vector<std::vector<uint8_t>> Sent() {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }

 private:
  static bool Has(const std::vector<platform::AlsaSeqPortInfo>& list, AlsaSeqAddress a) {
    for (const auto& p : list)
      if (p.address == a) return true;
    return false;
  }
  void Push(AlsaSeqAddress source, const std::vector<uint8_t>& bytes, bool sysEx, bool needSubscription) {
    std::lock_guard<std::mutex> guard(lock_);
    if (needSubscription && std::find(subscribed_.begin(), subscribed_.end(), source) == subscribed_.end()) return;
    AlsaSeqInput in;
    in.source = source;
    in.kind = sysEx ? AlsaSeqInput::Kind::kSysEx : AlsaSeqInput::Kind::kShort;
    if (!sysEx) {
      // Bytes past kMaxShortBytes are cut off. A system-exclusive chunk gets its pointer and
      // length later, in Read, once its bytes have their place in current_.
      in.length = uint32_t(std::min<size_t>(bytes.size(), AlsaSeqInput::kMaxShortBytes));
      std::copy_n(bytes.begin(), in.length, in.bytes);
    }
    queue_.emplace_back(in, bytes);
    wake_.Signal();
  }

  // Mutable so that const queries can lock. It covers the lists, subscriptions, queue and sent
  // messages, which the test's side and the backend's side both touch; open_ is outside it.
  mutable std::mutex lock_;
  bool open_ = false;
  std::vector<platform::AlsaSeqPortInfo> sources_, dests_;
  std::vector<AlsaSeqAddress> subscribed_;
  std::vector<std::pair<AlsaSeqInput, std::vector<uint8_t>>> queue_;
  std::vector<uint8_t> current_;
  std::vector<std::vector<uint8_t>> sent_;
  platform::PollWake wake_;
};

// The driver layer with the sequencer backend on `device` (or on the fake, when one is
// given) as the MIDI device's ports.
struct SeqMidi : ::testing::Test {
  // The factory is installed before InitDriverLayer so that the layer builds its backend through
  // it. The fake's raw pointer is taken before ownership moves on, which lets the test keep
  // driving it while the backend holds it.
  void StartLayer(const std::string& device, std::unique_ptr<FakeSequencer> stand = nullptr) {
    fake = stand.get();
    pendingFake = std::move(stand);
    SetMidiPortBackendFactory([this, device] {
      auto b = pendingFake ? std::make_unique<AlsaSeqMidiBackend>(std::move(pendingFake), device)
                           : std::make_unique<AlsaSeqMidiBackend>(device);
      backend = b.get();
      return b;
    });
    ASSERT_EQ(InitDriverLayer(kDriverLayerVersion, nullptr), 0);
    // Set before the callback is registered, because Notify uses the pointer without checking it.
    gNotified = &notified;
    ASSERT_EQ(SetDriverNotifyCallback(Notify), 0);
    const auto ids = ListIds("MIDIDeviceList");
    ASSERT_EQ(ids.size(), 1u);
    midi = ids[0];
    ASSERT_EQ(AcquireDevice(midi, true), 0);
    ASSERT_EQ(PrimeDevice(midi, true), 0);
    device_ = static_cast<LMAMidiDevice*>(FindDevice(midi));
    ring = device_->GetRing();
    // Reading starts at the ring's present end, so Drain returns records that arrive from here on
    // and nothing older.
    read = ring->GetWriteCount();
  }
  // One test calls this by hand after each round and the framework calls it again at the end, so
  // the steps must bear repetition. The layer shuts down before gNotified is cleared, since
  // callbacks use it until then.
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
    // The property begins with a 32-bit count, followed by records of kPortRecordSize bytes: index
    // at offset 0, direction at 4, switched flag at 5 and the name as a zero-ended text from 12.
    // The size is asked first so that the buffer fits.
    if (GetDevicePropertySize("PortDescription", midi, &size, &writable) != 0) return -1;
    std::vector<uint8_t> list(size);
    if (GetDeviceProperty("PortDescription", midi, list.data(), &size) != 0) return -1;
    const uint32_t count = LoadU32(list.data());
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = list.data() + 4 + i * kPortRecordSize;
      // The index comes from the record and not from i, because numbering starts again in each
      // direction: with two inputs and two outputs, index 1 occurs twice.
      if (r[4] == direction && name == reinterpret_cast<const char*>(r + 12)) return int(LoadU32(r));
    }
    return -1;
  }
  int32_t Switch(uint8_t direction, int index, bool on) {
    return SwitchPort(midi, direction, uint32_t(index), on);
  }
  std::vector<MidiEventRecord> Drain() { return DrainRing(*ring, read); }
  void PeerSends(std::vector<uint8_t> bytes) {
    // Addressed to subscribers, so the message reaches the layer only while the layer has its
    // input connected to the peer.
    ASSERT_EQ(peer.Send(platform::kAlsaSeqSubscribers, bytes.data(), uint32_t(bytes.size())), 0);
  }

  AlsaSequencer peer;
  std::unique_ptr<FakeSequencer> pendingFake;
  FakeSequencer* fake = nullptr;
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
    // A failed ASSERT inside StartLayer leaves StartLayer alone; this wrapper carries the failure
    // on and ends SetUp too.
    ASSERT_NO_FATAL_FAILURE(StartLayer("default"));
    ASSERT_TRUE(backend->HasSequencer());
  }
};

TEST_F(SeqMidi, WithoutASequencerTheDeviceHasNoPortsAndKeepsANoticeWithoutTracing) {
  // A sequencer name the configuration does not know fails to open as a missing device does.
  std::vector<std::string> devices = {"qb_no_such_sequencer"};
  // "default" would open where a sequencer exists, so it joins the rounds only on machines without
  // one.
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
    for (const auto& t : traces) EXPECT_EQ(t.find("no ALSA sequencer"), std::string::npos) << t;
    EXPECT_EQ(AlsaSequencerNotice().rfind("no ALSA sequencer (", 0), 0u) << AlsaSequencerNotice();
    TearDown();
  }
}

TEST_F(SeqMidiPeer, NotesControllersAndSysExArriveActiveSensingNeverAndCloseStopsThem) {
  // Directions are seen from the layer: the peer's "out" port is an input here, and its "in" port
  // an output. Names read client, colon, port.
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
  // Values run from 0 to 126, so no byte inside has the status bit set; just the first and last
  // mark the message's ends.
  for (size_t i = 0; i < sysEx.size(); ++i) sysEx[i] = uint8_t(i % 0x7F);
  sysEx.front() = 0xF0;
  sysEx.back() = 0xF7;
  PeerSends({0xFE});
  PeerSends({0x90, 0x3C, 0x40});
  PeerSends({0xFE});
  PeerSends({0xB0, 0x07, 0x64});
  PeerSends(sysEx);
  std::vector<MidiEventRecord> records;
  // Short messages come through the ring and system-exclusive through the callback, so the wait
  // covers both.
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
  // An absence cannot be waited for, so the note-off gets a fixed time to turn up.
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
  // The call still reports 0; that nothing went out is shown by the exact count of two events
  // further down.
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
  // The wait ends at the second event; this extra time lets an unwanted third one arrive before
  // the count is checked.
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
  // Indexes are looked up after the new list, since ports numbered before it may have moved.
  const int stays = Find(kPortInput, Own("qb_peer") + ":out");
  const int goneIn = Find(kPortInput, Own("qb_gone") + ":out"), goneOut = Find(kPortOutput, Own("qb_gone") + ":in");
  ASSERT_GE(stays, 0);
  ASSERT_GE(goneIn, 0);
  ASSERT_GE(goneOut, 0);
  ASSERT_EQ(Switch(kPortInput, stays, true), 0);
  gone.Close();
  // A port that is in the list but has left the sequencer is an error, whereas an index outside
  // the list is skipped with 0, as the test without a sequencer shows.
  EXPECT_EQ(Switch(kPortInput, goneIn, true), kLMAErrDevice);
  EXPECT_EQ(Switch(kPortOutput, goneOut, true), kLMAErrDevice);
  PeerSends({0x90, 0x30, 0x30});  // the port switched before still delivers
  ASSERT_TRUE(WaitUntil([&] { return !Drain().empty(); }));
}

// --- over the stand-in sequencer (runs everywhere) ---

constexpr AlsaSeqAddress kKeys{20, 0}, kLong{30, 0}, kKeysIn{20, 1}, kSynth{40, 0};
// 39 characters long; cut at 32 it reads "A client with a very long name:i".
const std::string kLongName = "A client with a very long name:its port";

struct FakeSeqMidi : SeqMidi {
  void SetUp() override {
    auto f = std::make_unique<FakeSequencer>();
    f->AddPort(true, kKeys, "Keyboard:Keyboard MIDI 1");
    f->AddPort(true, kLong, kLongName);
    f->AddPort(false, kKeysIn, "Keyboard:Keyboard MIDI 1");
    f->AddPort(false, kSynth, "Synth:in");
    ASSERT_NO_FATAL_FAILURE(StartLayer("default", std::move(f)));
  }
  bool InputOpen(uint32_t index) {
    uint32_t size = 0, writable = 0;
    GetDevicePropertySize("PortDescription", midi, &size, &writable);
    std::vector<uint8_t> list(size);
    GetDeviceProperty("PortDescription", midi, list.data(), &size);
    // Byte 5 of a record is the switched flag. The input index is used as the record number, which
    // holds as long as inputs lead the list.
    return list[4 + index * kPortRecordSize + 5] != 0;
  }
};

TEST_F(FakeSeqMidi, PortsAreTheSequencersInListOrderWithNamesCutAt32) {
  EXPECT_EQ(Find(kPortInput, "Keyboard:Keyboard MIDI 1"), 0);
  EXPECT_EQ(Find(kPortInput, kLongName.substr(0, 32)), 1);
  EXPECT_EQ(Find(kPortOutput, "Keyboard:Keyboard MIDI 1"), 0);
  EXPECT_EQ(Find(kPortOutput, "Synth:in"), 1);
  EXPECT_TRUE(backend->IsReaderRunning());
}

TEST_F(FakeSeqMidi, ArrivalsAreStampedSplitIntoMessagesAndFiltered) {
  ASSERT_EQ(Switch(kPortInput, 1, true), 0);
  fake->ArriveUnsubscribed(kKeys, {0x90, 0x10, 0x10});  // an input not switched on
  fake->Arrive(kLong, {0xFE});                          // active sensing
  fake->Arrive(kLong, {0x90, 0x3C, 0x40});
  // Six bytes in a single event, since controller 0x21 carries the low part of controller 0x01;
  // the ring has to get them as two three-byte records.
  fake->Arrive(kLong, {0xB0, 0x01, 0x10, 0xB0, 0x21, 0x05});  // a 14-bit controller: two messages
  fake->Arrive(kLong, {0xF8});
  std::vector<uint8_t> sysEx(600, 0x11);
  sysEx.front() = 0xF0;
  sysEx.back() = 0xF7;
  // Cut into 256 and 344 bytes; the backend has to join them, so one notification of 600 bytes is
  // expected.
  fake->Arrive(kLong, {sysEx.begin(), sysEx.begin() + 256}, true);
  fake->Arrive(kLong, {sysEx.begin() + 256, sysEx.end()}, true);
  std::vector<MidiEventRecord> records;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& r : Drain()) records.push_back(r);
    std::lock_guard<std::mutex> guard(notified.lock);
    return records.size() >= 4 && !notified.sysEx.empty();
  })) << records.size() << " records, " << notified.sysEx.size() << " system-exclusive";
  const uint64_t now = platform::monotonicMicroseconds();
  // The one-byte clock message is stored as a three-byte record padded with zeros, which is why
  // length 3 is expected throughout.
  const uint8_t expected[4][3] = {{0x90, 0x3C, 0x40}, {0xB0, 0x01, 0x10}, {0xB0, 0x21, 0x05}, {0xF8, 0, 0}};
  ASSERT_EQ(records.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].port, 1u);
    EXPECT_EQ(records[i].length, 3u);
    EXPECT_EQ(std::memcmp(records[i].data, expected[i], 3), 0);
    EXPECT_LE(records[i].time, now);
  }
  std::lock_guard<std::mutex> guard(notified.lock);
  ASSERT_EQ(notified.sysEx.size(), 1u);
  EXPECT_EQ(notified.sysEx[0], sysEx);
}

TEST_F(FakeSeqMidi, CloseStopsDeliveryAndAPortGoneSinceTheListFailsItsSwitch) {
  ASSERT_EQ(Switch(kPortInput, 0, true), 0);
  ASSERT_EQ(Switch(kPortInput, 0, false), 0);
  // Arrives past the closed subscription, so the backend itself has to drop it.
  fake->ArriveUnsubscribed(kKeys, {0x90, 0x3C, 0x40});
  platform::sleepMs(50);
  EXPECT_TRUE(Drain().empty());

  ASSERT_EQ(Switch(kPortInput, 0, true), 0);
  fake->RemoveClient(kLong.client);
  fake->RemoveClient(kSynth.client);
  std::vector<std::string> traces;
  platform::setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  EXPECT_EQ(Switch(kPortInput, 1, true), kLMAErrDevice);
  EXPECT_EQ(Switch(kPortOutput, 1, true), kLMAErrDevice);
  EXPECT_FALSE(InputOpen(1));
  EXPECT_TRUE(InputOpen(0));  // switched before: stays switched and delivers
  fake->Arrive(kKeys, {0x80, 0x3C, 0x00});
  EXPECT_TRUE(WaitUntil([&] { return !Drain().empty(); }));
  EXPECT_EQ(traces.size(), 2u);
}

// The length sent follows from the status byte: one byte for 0xF8, two for 0xC0, three for 0x91
// and 0xE0, though the record has three in each of these cases.
TEST_F(FakeSeqMidi, OutputSendsEachMessageWithItsOwnBytesOnly) {
  const int out = Find(kPortOutput, "Synth:in");
  ASSERT_EQ(Switch(kPortOutput, out, true), 0);
  struct Case {
    uint8_t bytes[3];
    uint32_t length;
    std::vector<uint8_t> sent;  // empty: nothing sent
  } cases[] = {
      {{0x91, 0x40, 0x7F}, 3, {0x91, 0x40, 0x7F}},
      {{0xF8, 0, 0}, 3, {0xF8}},
      {{0xC0, 0x05, 0}, 3, {0xC0, 0x05}},
      {{0xE0, 0x00, 0x40}, 3, {0xE0, 0x00, 0x40}},
      {{0x91, 0x40, 0x7F}, 2, {}},  // only three-byte records
      {{0x3C, 0x40, 0}, 3, {}},     // no status byte
      {{0xF0, 0x7E, 0xF7}, 3, {}},  // system-exclusive is not a short message
  };
  std::vector<std::vector<uint8_t>> expected;
  for (const Case& c : cases) {
    MidiEventRecord r{};
    r.port = uint32_t(out);
    r.length = c.length;
    std::memcpy(r.data, c.bytes, 3);
    // 0 comes back for rejected records too, so the result cannot tell whether anything was sent;
    // Sent() does.
    EXPECT_EQ(SendMidi(&r), 0);
    if (!c.sent.empty()) expected.push_back(c.sent);
  }
  EXPECT_EQ(fake->Sent(), expected);
}

// Counts what it is told and fails when told anything after it was closed.
struct CountingHandler final : IMidiInputHandler {
  void OnInputOpen() override {}
  void OnInputData(uint32_t, uint32_t) override { Count(); }
  void OnInputSysEx(const uint8_t*, uint32_t) override { Count(); }
  void Count() {
    // `closed` is set after CloseInput has returned, so a call that finds it set came too late.
    if (closed.load()) late.fetch_add(1);
    calls.fetch_add(1);
  }
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0}, late{0};
};

TEST(SeqMidiReader, NothingReachesAnInputOnceItsCloseHasReturned) {
  auto owned = std::make_unique<FakeSequencer>();
  FakeSequencer* fake = owned.get();
  fake->AddPort(true, kKeys, "Keyboard:Keyboard MIDI 1");
  AlsaSeqMidiBackend backend(std::move(owned), "default");
  backend.ListPorts();
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop.load()) {
      // Stops adding at 64 unread events, so the flood stays dense without the queue growing for
      // as long as the reader lags behind.
      if (fake->Pending() < 64)
        fake->ArriveUnsubscribed(kKeys, {0x90, 0x3C, 0x40});
      else
        std::this_thread::yield();
    }
  });
  int delivered = 0;
  // Even rounds wait for a delivery before closing, which guarantees that `delivered` ends above
  // 0. Odd rounds close right after opening, to meet the reader at unforeseen moments.
  for (int round = 0; round < 200; ++round) {
    CountingHandler handler;
    ASSERT_TRUE(backend.OpenInput(0, &handler));
    while (handler.calls.load() == 0 && round % 2 == 0) std::this_thread::yield();
    backend.CloseInput(0);
    handler.closed.store(true);
    platform::sleepMs(0);
    EXPECT_EQ(handler.late.load(), 0);
    delivered += handler.calls.load();
  }
  stop.store(true);
  sender.join();
  EXPECT_GT(delivered, 0);
}

// Starts, restarts and stops the reader of fresh backends; each stop ends it promptly.
void ExpectPromptStops(const std::function<std::unique_ptr<AlsaSeqMidiBackend>()>& make) {
  for (int round = 0; round < 20; ++round) {
    auto backend = make();
    ASSERT_TRUE(backend->IsReaderRunning());
    backend->ListPorts();  // stops and restarts the reader
    ASSERT_TRUE(backend->IsReaderRunning());
    const auto begin = Clock::now();
    // No event arrives, so the reader must be woken by the stop itself. The 100 ms limit would
    // catch one that lingers in its wait.
    backend.reset();
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(100));
  }
}

TEST(SeqMidiReader, StopsPromptlyWithNoEventEverOverTheStandIn) {
  ExpectPromptStops([] { return std::make_unique<AlsaSeqMidiBackend>(std::make_unique<FakeSequencer>(), "default"); });
}

TEST(SeqMidiReader, AStandInThatFailsToOpenGivesNoPortsAndNoReader) {
  auto fake = std::make_unique<FakeSequencer>();
  fake->openResult = -ENOENT;
  // The port is there to be found, so the count of 0 below comes from the failed open and not from
  // an empty sequencer.
  fake->AddPort(true, kKeys, "Keyboard:Keyboard MIDI 1");
  AlsaSeqMidiBackend backend(std::move(fake), "default");
  EXPECT_FALSE(backend.IsReaderRunning());
  backend.ListPorts();
  EXPECT_FALSE(backend.IsReaderRunning());
  EXPECT_EQ(backend.GetNumInputs(), 0u);
}

TEST(SeqMidiReader, StartsAndStopsPromptlyWithNoEventEver) {
  if (const std::string why = SequencerMissing(); !why.empty()) GTEST_SKIP() << why;
  ExpectPromptStops([] { return std::make_unique<AlsaSeqMidiBackend>("default"); });
}

}  // namespace
}  // namespace VM::XJ::test
