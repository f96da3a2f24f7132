// Tests of the OSC port manager: settings, the own messages, the senders, the receive road on
// loopback with its limits, the producers of send queue 0, and liblo's tools as a peer.
#include "osc/OSCPortManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "osc/OscTestSupport.h"
#include "qb/Init.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

using osctest::Bytes;

constexpr uint32_t kLoopback = 0x7F000001u;


TOSCNetAddress Endpoint(uint32_t address, uint16_t port) {
  TOSCNetAddress a;
  a.copyEndpoint(UDP::Address{address, port});
  return a;
}

// One packet written by the writer: a bare message (bundle false) or a bundle of one.
template <class Args>
Bytes Packet(const char* pattern, int32_t count, Args&& args, bool bundle = false) {
  Bytes b(1024);
  OSC::TPacketStream s(b.data(), static_cast<uint32_t>(b.size()));
  if (bundle) s.beginBundle(OSC::kTimeTagImmediately);
  s.beginMessage(pattern, count);
  args(s);
  if (bundle) s.endElement();
  b.resize(s.length());
  return b;
}
Bytes Bare(const char* pattern) {
  return Packet(pattern, 0, [](OSC::TPacketStream&) {});
}

// Each test has the settings store of its own folder: the tests of one program may run side by
// side.
class PortManagerTest : public ::testing::Test {
 protected:
  // A fresh, empty settings store.
  void NewStore() {
    VM::QB::ReleaseSettings();
    std::string pattern = std::string(std::getenv("QUORBEL_SETTINGS_DIR") != nullptr ? std::getenv("QUORBEL_SETTINGS_DIR") : "/tmp") + "/oscXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dirs_.push_back(pattern);
    setenv("QUORBEL_SETTINGS_DIR", pattern.c_str(), 1);
    VM::QB::CreateSettings("Quorbel", "QRBL");
  }
  void SetUp() override {
    const char* dir = std::getenv("QUORBEL_SETTINGS_DIR");
    saved_ = dir != nullptr ? dir : "";
    // The library's pools: the locks of the ident list come from one.
    if (!VM::QB::IsInitialized()) {
      ASSERT_TRUE(VM::QB::Init(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild));
    }
    setenv(UDP::kBroadcastVariable, "127.255.255.255", 1);
    NewStore();
  }
  void TearDown() override {
    VM::QB::ReleaseSettings();
    for (const std::string& d : dirs_) std::system(("rm -rf '" + d + "'").c_str());
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
  }
  std::string saved_;
  std::vector<std::string> dirs_;

  // Dispatches the first message of the bytes as if received from the sender.
  static bool Dispatch(TOSCPortManager& m, const Bytes& bytes, const TOSCNetAddress& from) {
    TOSCPacket packet(bytes.data(), static_cast<uint32_t>(bytes.size()), from, nullptr, 0);
    TOSCMessage message;
    EXPECT_TRUE(packet.nextMessage(message));
    return m.dispatch(message);
  }

  // Starts on the first free port of the broadcast range at or above `from`.
  static uint16_t StartInRange(TOSCPortManager& m, uint16_t from = 10000) {
    for (uint16_t port = from; port <= 10015; ++port) {
      m.setLocalIdent("test");
      WriteSettingString(TStr("OscLocalIdent"), TStr(""));
      m.setLocalPort(port);
      if (m.start()) return port;
    }
    return 0;
  }
};

TEST_F(PortManagerTest, SetLocalPortClamps) {
  TOSCPortManager m;
  EXPECT_EQ(m.getLocalPort(), 10000);
  const struct { int32_t in; uint16_t out; } cases[] = {{80, 1025}, {70000, 65535}, {-1, 1025}, {1025, 1025}, {20000, 20000}};
  for (const auto& c : cases) {
    m.setLocalPort(c.in);
    EXPECT_EQ(m.getLocalPort(), c.out) << c.in;
  }
  m.setTimeOffset(-0.5);
  EXPECT_EQ(m.getTimeOffset(), 0.0);
  uint16_t first = 0, last = 0;
  m.getBroadcastPortRange(first, last);
  EXPECT_EQ(first, 10000);
  EXPECT_EQ(last, 10015);
}

TEST_F(PortManagerTest, SettingsAreReadAsStored) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> texts;
    std::vector<std::pair<const char*, int32_t>> ints;
    bool buildIdentity;
    std::string ident;
    uint16_t port;
    std::vector<std::string> idents;
  };
  const Case cases[] = {
      {"ident without port", {{"OscLocalIdent", "me"}}, {}, true, "", 10000, {}},
      {"port without ident", {}, {{"OscLocalPort", 12000}}, true, "", 10000, {}},
      {"ident and port", {{"OscLocalIdent", "me"}}, {{"OscLocalPort", 80}}, false, "me", 1025, {}},
      {"target 3 alone", {{"OscTarget3", "Quorbel-7|localhost|10001"}}, {}, true, "", 10000, {"Quorbel-7"}},
      {"targets without bar, host or port",
       {{"OscTarget1", "nobar"}, {"OscTarget2", "a||10001"}, {"OscTarget4", "b|127.0.0.1|"}, {"OscTarget8", "c|127.0.0.1|9"}},
       {}, true, "", 10000, {"c"}},
  };
  for (const Case& c : cases) {
    NewStore();
    for (const auto& [k, v] : c.texts) WriteSettingString(TStr(k), TStr(v.c_str()));
    for (const auto& [k, v] : c.ints) WriteSettingInt(TStr(k), v);
    TOSCPortManager m;
    EXPECT_EQ(m.readSettings(), c.buildIdentity) << c.name;
    EXPECT_EQ(m.getLocalIdent(), c.ident) << c.name;
    EXPECT_EQ(m.getLocalPort(), c.port) << c.name;
    std::vector<TOSCIdentEntry*> known;
    m.identList().CopyNames(known);
    std::vector<std::string> names;
    for (TOSCIdentEntry* e : known) names.push_back(e->ident);
    EXPECT_EQ(names, c.idents) << c.name;
  }
}

TEST_F(PortManagerTest, TargetsSplitAtTheFirstAndTheLastBar) {
  const struct { const char* value; bool ok; const char* ident; const char* host; uint16_t port; } cases[] = {
      {"a|b|c|10002", true, "a", "b|c", 10002},
      {"Quorbel-7|studio|10001", true, "Quorbel-7", "studio", 10001},
      {"|host|70001", true, "", "host", 70001 & 0xFFFF},
      {"a|b", false, "", "", 0},
      {"a||1", false, "", "", 0},
      {"a|b|", false, "", "", 0},
      {"plain", false, "", "", 0},
  };
  for (const auto& c : cases) {
    std::string ident, host;
    uint16_t port = 0;
    ASSERT_EQ(OSC::SplitTarget(c.value, ident, host, port), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(ident, c.ident);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST_F(PortManagerTest, TheOtherSettingsAndTheirWriting) {
  WriteSettingString(TStr("OscTarget1"), TStr("m|127.0.0.1|10005"));
  WriteSettingString(TStr("OscTimeMasterIdent"), TStr("m"));
  WriteSettingInt(TStr("OscNetSyncState"), 2);
  VM::QB::gSettings->setFloat("OscTimeOffset", 0.25f, VM::QB::kWriteUser);
  {
    TOSCPortManager m;
    m.readSettings();
    ASSERT_NE(m.getTimeMaster(), nullptr);
    EXPECT_EQ(m.getTimeMaster()->ident, "m");
    EXPECT_EQ(m.getNetSyncState(), 2);
    EXPECT_TRUE(m.takeTransportReset());
    EXPECT_FLOAT_EQ(m.getTimeOffset(), 0.25);
    // Nine idents: eight are stored. State 2 without a known master keeps the stored master.
    for (int i = 0; i < 9; ++i)
      m.identList().AddOrUpdate("i" + std::to_string(i), Endpoint(kLoopback, static_cast<uint16_t>(11000 + i)));
    m.identList().Forget("m");
    m.writeSettings();
    EXPECT_EQ(ReadSettingString(TStr("OscTarget1"), TStr("")).ToStd(), "i0|127.0.0.1|11000");
    EXPECT_EQ(ReadSettingString(TStr("OscTarget8"), TStr("")).ToStd(), "i7|127.0.0.1|11007");
    EXPECT_EQ(ReadSettingString(TStr("OscTimeMasterIdent"), TStr("")).ToStd(), "m");
    for (int i = 0; i < 9; ++i) m.identList().Forget("i" + std::to_string(i));
    m.writeSettings();
    for (int n = 1; n <= 8; ++n)
      EXPECT_EQ(ReadSettingString(TStr(("OscTarget" + std::to_string(n)).c_str()), TStr("gone")).ToStd(), "gone");
    // The was-running flag: 0 for a manager that is not running.
  }
  EXPECT_EQ(ReadSettingInt(TStr("OscWasRunning"), -1), 0);
  WriteSettingInt(TStr("OscNetSyncState"), 1);
  WriteSettingString(TStr("OscTimeMasterIdent"), TStr("nobody"));
  TOSCPortManager m;
  m.readSettings();
  EXPECT_EQ(m.getTimeMaster(), nullptr);
  EXPECT_EQ(m.timeSync().mode(), TOSCTimeSync::kModeMaster);
  EXPECT_FALSE(m.takeTransportReset());
}

TEST_F(PortManagerTest, OwnMessages) {
  TOSCPortManager m;
  ASSERT_TRUE(m.setup());
  m.setLocalIdent("me");
  // A ping is answered through queue 0 to its sender.
  EXPECT_TRUE(Dispatch(m, Bare("/__PING"), Endpoint(0x0A000005u, 10003)));
  EXPECT_EQ(m.sendQueue(0).waiting(), 1u);
  // Pongs: without arguments ignored, the own one ignored, another instance listed.
  EXPECT_TRUE(Dispatch(m, Bare("/__PONG"), Endpoint(0x0A000005u, 10003)));
  auto pong = [](const char* ident) { return Packet("/__PONG", 1, [&](OSC::TPacketStream& s) { s.addString(ident); }); };
  EXPECT_TRUE(Dispatch(m, pong("me"), Endpoint(kLoopback, m.getLocalPort())));
  EXPECT_EQ(m.identList().Find("me"), nullptr);
  EXPECT_TRUE(Dispatch(m, pong("other"), Endpoint(0x0A000005u, 10003)));
  TOSCIdentEntry* other = m.identList().Find("other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->copyAddress().address, 0x0A000005u);
  EXPECT_EQ(other->copyAddress().port, 10003);
  // Tempo as an integer or a float.
  double bpm = 0;
  EXPECT_TRUE(Dispatch(m, Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addInt(120); }), Endpoint(kLoopback, 1)));
  ASSERT_TRUE(m.takeReceivedTempo(bpm));
  EXPECT_EQ(bpm, 120.0);
  EXPECT_TRUE(Dispatch(m, Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(99.5f); }), Endpoint(kLoopback, 1)));
  ASSERT_TRUE(m.takeReceivedTempo(bpm));
  EXPECT_EQ(bpm, 99.5);
  EXPECT_FALSE(Dispatch(m, Bare("/Cutoff"), Endpoint(kLoopback, 1)));
}

TEST_F(PortManagerTest, MalformedOwnMessagesChangeNothing) {
  TOSCPortManager m;
  ASSERT_TRUE(m.setup());
  const Bytes bad[] = {
      Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addString("x"); }),
      Packet("/__PONG", 1, [](OSC::TPacketStream& s) { s.addFloat(1); }),
      Packet("/__PONG", 1, [](OSC::TPacketStream& s) { s.addInt(3); }),
  };
  for (const Bytes& b : bad) {
    try {
      Dispatch(m, b, Endpoint(0x0A000005u, 10003));
      ADD_FAILURE() << "no parse error";
    } catch (const OSC::TError& e) {
      EXPECT_STREQ(e.what(), "OSC: parse error");
    }
  }
  // A bpm message cut inside its argument.
  Bytes cut = Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(10); });
  cut.resize(cut.size() - 2);
  EXPECT_THROW(Dispatch(m, cut, Endpoint(kLoopback, 1)), OSC::TParseError);
  double bpm = 0;
  EXPECT_FALSE(m.takeReceivedTempo(bpm));
  std::vector<TOSCIdentEntry*> known;
  m.identList().CopyNames(known);
  EXPECT_TRUE(known.empty());
}

// A tempo the engine cannot follow is ignored and the one before it stays; the next good one is
// taken.
TEST_F(PortManagerTest, TempoMessagesOutsideTheEngineRangeAreIgnored) {
  TOSCPortManager m;
  ASSERT_TRUE(m.setup());
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Bytes bad;
  } cases[] = {
      {"NaN", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(std::nanf("")); })},
      {"+inf", Packet("/__BPM", 1, [&](OSC::TPacketStream& s) { s.addFloat(inf); })},
      {"-inf", Packet("/__BPM", 1, [&](OSC::TPacketStream& s) { s.addFloat(-inf); })},
      {"0", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(0.0f); })},
      {"-50", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(-50.0f); })},
      {"1e30", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(1e30f); })},
      {"integer 0", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addInt(0); })},
      {"integer -50", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addInt(-50); })},
      {"below the range", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(29.5f); })},
      {"above the range", Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addInt(301); })},
  };
  float good = 100.0f;
  for (const Case& c : cases) {
    double bpm = -1;
    EXPECT_TRUE(Dispatch(m, c.bad, Endpoint(kLoopback, 1))) << c.what;
    EXPECT_FALSE(m.takeReceivedTempo(bpm)) << c.what << " was taken as " << bpm;
    good += 1.0f;
    EXPECT_TRUE(Dispatch(m, Packet("/__BPM", 1, [&](OSC::TPacketStream& s) { s.addFloat(good); }), Endpoint(kLoopback, 1)));
    ASSERT_TRUE(m.takeReceivedTempo(bpm)) << "after " << c.what;
    EXPECT_EQ(bpm, good) << "after " << c.what;
  }
  EXPECT_EQ(m.tempoRejectedCount(), std::size(cases));
  // The ends of the range are tempos.
  double bpm = 0;
  Dispatch(m, Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addInt(30); }), Endpoint(kLoopback, 1));
  ASSERT_TRUE(m.takeReceivedTempo(bpm));
  EXPECT_EQ(bpm, 30.0);
  Dispatch(m, Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(300.0f); }), Endpoint(kLoopback, 1));
  ASSERT_TRUE(m.takeReceivedTempo(bpm));
  EXPECT_EQ(bpm, 300.0);
}

// A manager started on a free port of the broadcast range and an inbox to talk to.
class RunningTest : public PortManagerTest {
 protected:
  void SetUp() override {
    PortManagerTest::SetUp();
    m_ = std::make_unique<TOSCPortManager>();
    port_ = StartInRange(*m_);
    ASSERT_NE(port_, 0) << "no free port in 10000..10015";
  }
  // Sends raw bytes to the manager from the inbox's socket.
  void Send(const Bytes& b) {
    inbox_.socket.sendTo(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{kLoopback, port_});
  }
  // Processes blocks until the packet queue holds n packets or the time is up.
  bool WaitQueued(uint32_t n) {
    for (int i = 0; i < 500; ++i) {
      m_->processBlock(64, 44100);
      if (m_->packetQueue().count() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void TearDown() override {
    m_.reset();
    PortManagerTest::TearDown();
  }
  std::unique_ptr<TOSCPortManager> m_;
  uint16_t port_ = 0;
  osctest::Inbox inbox_;
};

TEST_F(RunningTest, ValueMessagesLeaveAtTheNextBlock) {
  TOSCIdentEntry* peer = m_->identList().AddOrUpdate("peer", Endpoint(kLoopback, inbox_.address().port));
  m_->sendFloatMessage(1, peer, "/Cutoff", 0.25f);
  std::vector<float> many(40, 1.0f);
  m_->sendFloatArrayMessage(0, peer, "/Many", 0.0, 40, many.data());  // too many values: dropped
  m_->sendFloatArrayMessage(0, peer, "/None", 0.0, 0, nullptr);
  m_->sendFloat3Message(0, peer, "/Three", 1, 2, 3);
  EXPECT_EQ(m_->sendQueue(0).waiting(), 2u);
  m_->processBlock(64, 44100);
  ASSERT_TRUE(inbox_.waitFor(3));
  std::vector<std::string> patterns;
  for (const Bytes& b : inbox_.packets()) {
    TOSCPacket p(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{}, nullptr, 0);
    EXPECT_TRUE(p.isBundle());
    TOSCMessage message;
    ASSERT_TRUE(p.nextMessage(message));
    patterns.push_back(message.addressPattern);
    if (patterns.back() == "/Cutoff") {
      float v = 0;
      EXPECT_TRUE(message.arguments.argumentCount() == 1 && OSC::TPacketStream(message.arguments).readFloat(v));
      EXPECT_EQ(v, 0.25f);
    }
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"/None", "/Three", "/Cutoff"}));
  // A forgotten entry gets nothing.
  m_->identList().Forget("peer");
  m_->sendFloatMessage(1, peer, "/Cutoff", 0.5f);
  EXPECT_EQ(m_->sendQueue(1).waiting(), 0u);
}

TEST_F(RunningTest, ATakenPortMakesStartFail) {
  TOSCPortManager other;
  other.setLocalIdent("x");
  other.setLocalPort(port_);
  WriteSettingString(TStr("OscLocalIdent"), TStr(""));
  EXPECT_FALSE(other.start());
  EXPECT_FALSE(other.isRunning());
}

TEST_F(RunningTest, ReceivedMessagesReachTheListenersOnceWhenDue) {
  struct Seen {
    std::vector<std::string> patterns;
  } seen;
  m_->AddMessageListener(
      [](void* context, const OscMessageView& m) {
        static_cast<Seen*>(context)->patterns.emplace_back(m.address);
        return 0;
      },
      &seen);
  // A bundle of a value message and a ping: the ping is answered on the receive thread and not
  // handed on.
  Bytes b(256);
  OSC::TPacketStream s(b.data(), 256);
  s.beginBundle(OSC::kTimeTagImmediately);
  s.beginMessage("/__PING", 0);
  s.endElement();
  s.beginMessage("/Cutoff", 1);
  s.addFloat(0.5f);
  s.endElement();
  b.resize(s.length());
  Send(b);
  Send(Bare("/__PING"));  // consumed at once: never queued
  ASSERT_TRUE(WaitQueued(1));
  // Both pongs: the bare ping may be answered after the last block above, and answers leave
  // with a block's flush.
  bool answered = false;
  for (int i = 0; i < 500 && !answered; ++i) {
    m_->processBlock(64, 44100);
    answered = inbox_.waitFor(2, 10);
  }
  ASSERT_TRUE(answered);
  m_->deliverDue(0.0);
  EXPECT_EQ(seen.patterns, (std::vector<std::string>{"/Cutoff"}));
  EXPECT_EQ(m_->packetQueue().count(), 0u);
  // The receive thread gives the ping's block back just after it queued the answer.
  const uint32_t all = TOSCPortManager::kReceiveRing + TOSCPacketQueue::kCapacity + 2;
  for (int i = 0; i < 200 && m_->freeDatagramBlocks() != all; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m_->freeDatagramBlocks(), all);
}

TEST_F(RunningTest, AFloodFillsTheRingAndDropsTheRestWithoutLeaks) {
  const uint32_t all = TOSCPortManager::kReceiveRing + TOSCPacketQueue::kCapacity + 2;
  const Bytes value = Packet("/v", 1, [](OSC::TPacketStream& s) { s.addFloat(1); });
  for (int i = 0; i < 10000; ++i) Send(value);
  // Wait until the receive thread has drained the socket (the kernel may drop some as well).
  uint64_t last = ~uint64_t{0};
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t now = m_->ringDroppedCount();
    if (now == last && now > 0) break;
    last = now;
  }
  EXPECT_GT(m_->ringDroppedCount(), 0u);
  EXPECT_EQ(m_->freeDatagramBlocks(), all - (TOSCPortManager::kReceiveRing - 1));
  m_->processBlock(64, 44100);
  m_->deliverDue(0.0);
  m_->stop();
  EXPECT_EQ(m_->freeDatagramBlocks(), all);
}

TEST_F(RunningTest, ADatagramLargerThanABlockIsDropped) {
  Bytes big = Packet("/big", 0, [](OSC::TPacketStream&) {});
  big.resize(TOSCDatagramPool::kDatagramBytes + 100, 0);
  Send(big);
  Send(Packet("/small", 1, [](OSC::TPacketStream& s) { s.addFloat(1); }));
  ASSERT_TRUE(WaitQueued(1));
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_->processBlock(64, 44100);
  }
  EXPECT_EQ(m_->packetQueue().count(), 1u);
}

// Datagrams that are not well-formed OSC reach no handler; a well-formed one after them does.
TEST_F(RunningTest, MalformedDatagramsReachNoHandler) {
  struct Seen {
    std::vector<std::string> patterns;
  } seen;
  m_->AddMessageListener(
      [](void* context, const OscMessageView& m) {
        static_cast<Seen*>(context)->patterns.emplace_back(m.address);
        return 0;
      },
      &seen);
  const Bytes missing = osctest::Cat({osctest::S("/junk"), osctest::B({0, 0, 0}), osctest::S(",f"), osctest::B({0, 0})});
  const Bytes good = Packet("/good", 1, [](OSC::TPacketStream& s) { s.addFloat(1); });
  Send(missing);
  Send(osctest::Cat({good, osctest::B({1, 2, 3, 4})}));
  Send(osctest::Cat({osctest::S("/__PING"), osctest::B({0, 0xFF})}));  // a damaged ping gets no answer
  Send(good);
  ASSERT_TRUE(WaitQueued(1));
  for (int i = 0; i < 200 && m_->malformedDroppedCount() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m_->malformedDroppedCount(), 3u);
  m_->processBlock(64, 44100);
  m_->deliverDue(0.0);
  EXPECT_EQ(seen.patterns, std::vector<std::string>{"/good"});
  EXPECT_FALSE(inbox_.waitFor(1, 200)) << "the damaged ping was answered";
}

TEST_F(RunningTest, TheReceiveThreadOutlivesBadMessages) {
  Send(Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addString("x"); }));
  Send(Packet("/__BPM", 1, [](OSC::TPacketStream& s) { s.addFloat(99); }));
  double bpm = 0;
  for (int i = 0; i < 400 && !m_->takeReceivedTempo(bpm); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(bpm, 99.0);
  EXPECT_EQ(m_->messageErrorCount(), 1u);
}

// Three producers of queue 0 (the GUI value path, the audio thread's morphing, the receive
// thread's pongs) while the audio thread flushes.
TEST_F(RunningTest, QueueZeroTakesThreeProducersAndTheAudioConsumer) {
  TOSCIdentEntry* peer = m_->identList().AddOrUpdate("peer", Endpoint(kLoopback, inbox_.address().port));
  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int i = 0; i < 300; ++i) m_->sendFloat3Message(0, peer, "/gui", 1, 2, 3, TOSCProducer::kMayWait);
  });
  std::thread pings([&] {
    for (int i = 0; i < 300; ++i) Send(Bare("/__PING"));
  });
  std::thread audio([&] {
    while (!done.load()) {
      m_->sendFloatMessage(0, peer, "/morph", 0.5f, TOSCProducer::kAudioThread);
      m_->processBlock(64, 44100);
      m_->deliverDue(0.0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  gui.join();
  pings.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done = true;
  audio.join();
  for (int i = 0; i < 400 && m_->sendQueue(0).waiting() > 0; ++i) {
    m_->processBlock(64, 44100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(m_->sendQueue(0).waiting(), 0u);
  // Every GUI message was either sent or counted as dropped by the full queue (a loaded machine
  // lets the producers outrun the consumer): what was sent arrives.
  const uint64_t dropped = m_->sendQueue(0).droppedCount();
  EXPECT_TRUE(inbox_.waitFor(dropped >= 300 ? 1 : static_cast<size_t>(300 - dropped))) << dropped << " dropped";
  for (const Bytes& b : inbox_.packets()) {
    TOSCPacket p(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{}, nullptr, 0);
    TOSCMessage message;
    ASSERT_TRUE(p.nextMessage(message));
    const std::string pattern = message.addressPattern;
    EXPECT_TRUE(pattern == "/gui" || pattern == "/morph" || pattern == "/__PONG") << pattern;
  }
}

TEST_F(RunningTest, PingAllFindsTheOtherInstanceAndNotItself) {
  TOSCPortManager b;
  const uint16_t bPort = StartInRange(b, static_cast<uint16_t>(port_ + 1));
  ASSERT_NE(bPort, 0);
  b.setLocalIdent("B");
  m_->pingAll();
  m_->processBlock(64, 44100);
  TOSCIdentEntry* found = nullptr;
  for (int i = 0; i < 400 && found == nullptr; ++i) {
    b.processBlock(64, 44100);  // B's pong leaves at its next block
    found = m_->identList().Find("B");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->copyAddress().port, bPort);
  // Not the own answer (tests running beside this one may answer as well).
  std::vector<TOSCIdentEntry*> known;
  m_->identList().CopyNames(known);
  for (TOSCIdentEntry* e : known) EXPECT_NE(e->copyAddress().port, port_) << e->ident;
}

// liblo's tools as an independent peer.
class LibloTest : public RunningTest {
 protected:
  void SetUp() override {
    if (!osctest::HaveProgram("oscdump") || !osctest::HaveProgram("oscsend")) GTEST_SKIP() << "liblo-tools missing";
    RunningTest::SetUp();
  }
  // A loopback port the system has just given out and taken back.
  static uint16_t FreePort() {
    TUDPSocket probe;
    const UDP::Address bind{kLoopback, 0};
    return probe.open(&bind, nullptr, 0) == 0 ? probe.localPort() : 0;
  }
};

TEST_F(LibloTest, OurValueMessageReadsInOscdump) {
  const uint16_t port = FreePort();
  osctest::Child dump({"oscdump", "-L", std::to_string(port)});
  ASSERT_TRUE(dump.started());
  TOSCIdentEntry* e = m_->identList().AddOrUpdate("dump", Endpoint(kLoopback, port));
  // oscdump may not listen yet: send until the first line comes.
  std::string line;
  for (int i = 0; i < 50 && line.empty(); ++i) {
    m_->sendFloatMessage(1, e, "/Cutoff", 0.25f);
    m_->processBlock(64, 44100);
    line = dump.readLine(100);
  }
  EXPECT_NE(line.find("/Cutoff f 0.250000"), std::string::npos) << line;
}

TEST_F(LibloTest, OscsendTempoAndAPongForwardedToOscdump) {
  const std::string to = std::to_string(port_);
  osctest::Child bad({"oscsend", "127.0.0.1", to, "/__BPM", "s", "x"});
  bad.readAll();
  osctest::Child good({"oscsend", "127.0.0.1", to, "/__BPM", "f", "99"});
  good.readAll();
  double bpm = 0;
  for (int i = 0; i < 400 && !m_->takeReceivedTempo(bpm); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(bpm, 99.0);
  EXPECT_EQ(m_->messageErrorCount(), 1u);  // the text tempo, and the thread went on
  // A ping from a test socket gets a pong; the test forwards it to oscdump.
  m_->setLocalIdent("Quorbel-1");
  Send(Bare("/__PING"));
  for (int i = 0; i < 400 && inbox_.packets().empty(); ++i) {
    m_->processBlock(64, 44100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(inbox_.packets().empty());
  const Bytes pong = inbox_.packets().front();
  const uint16_t port = FreePort();
  osctest::Child dump({"oscdump", "-L", std::to_string(port)});
  std::string line;
  for (int i = 0; i < 50 && line.empty(); ++i) {
    inbox_.socket.sendTo(pong.data(), static_cast<uint32_t>(pong.size()), UDP::Address{kLoopback, port});
    line = dump.readLine(100);
  }
  EXPECT_NE(line.find("/__PONG s \"Quorbel-1\""), std::string::npos) << line;
}

}  // namespace
