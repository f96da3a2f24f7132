// Two ensembles of the program exchange control values and tempo over OSC on loopback: the
// connection manager starts OSC, a ping finds the other instance, a panel control's value path
// sends, and the engine hooks deliver what arrived at the next block. Malformed time messages and
// junk datagrams from another host change neither the follower's transport nor its connections.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Startup.h"
#include "control/CtrlLists.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "osc/OscEnsemble.h"
#include "osc/OscSettingsModel.h"
#include "osc/OscTestSupport.h"
#include "platform/MessageBox.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// One instance: an ensemble with a fader named "Cutoff" that listens to OSC, its engine built,
// and the OSC engine hooks on its engine.
struct Instance {
  Instance(const char* ident, uint16_t fromPort) {
    ensemble = std::make_unique<TEnsemble>(nullptr);
    port = static_cast<TOSCPortManager*>(ensemble->GetOscPortManager());
    engine = GetAudioEngine(ensemble.get());
    TSModul* root = ensemble->GetRootModule();
    fader = TSModul::CreateByType(root, kCtrlFader, 0);
    root->InsertChildModule(fader);
    fader->mName = "Cutoff";
    fader->mpCtrlParam->mpOscTargets = new TOscTargetList();
    fader->mpCtrlParam->mpOscTargets->mEnabled = 1;
    engine->UpdateAfterChange(root);
    hooks.SetPortManager(port);
    engine->SetHooks(&hooks);
    // Through the settings form's road (the connection manager starts OSC) on a free port of
    // the range the pings reach.
    OscSettingsModel settings(*ensemble);
    for (uint16_t p = fromPort; p <= 10015 && listening == 0; ++p)
      if (settings.applyAndStart(ident, p)) listening = p;
  }
  ~Instance() {
    if (engine != nullptr) engine->SetHooks(nullptr);
  }
  // One block of the engine's OSC steps.
  void Block() {
    hooks.BeginBlock(*engine, 64);
    hooks.Frame(*engine, 0);
  }
  // One block of the engine itself (its OSC steps included): the transport moves.
  void Play() {
    float left[64], right[64];
    float* out[2] = {left, right};
    engine->ProcessBlock(nullptr, out, 0, 2, 64);
  }

  std::unique_ptr<TEnsemble> ensemble;
  TOSCPortManager* port = nullptr;
  TAudioEngine* engine = nullptr;
  TSModul* fader = nullptr;
  TOSCEngineHooks hooks;
  uint16_t listening = 0;
};

template <class Done>
bool Until(Done&& done, Instance& a, Instance& b) {
  for (int i = 0; i < 400; ++i) {
    a.Block();
    b.Block();
    a.ensemble->GetConnections()->RunPendingGuiWork();
    b.ensemble->GetConnections()->RunPendingGuiWork();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OscNetwork, TwoInstancesFindEachOtherAndExchangeValuesAndTempo) {
  setenv("QUORBEL_OSC_BROADCAST", "127.255.255.255", 1);
  ASSERT_TRUE(app::StartProgram());
  platform::RecordingMessageBoxSink sink;  // the ports found taken
  platform::ScopedMessageBoxSink scoped(&sink);
  Instance a("A", 10000);
  ASSERT_NE(a.listening, 0);
  Instance b("B", static_cast<uint16_t>(a.listening + 1));
  ASSERT_NE(b.listening, 0);

  // The ping lists B with its port, and not A itself.
  a.port->pingAll();
  ASSERT_TRUE(Until([&] { return a.port->identList().Find("B") != nullptr; }, a, b));
  EXPECT_EQ(a.port->identList().Find("B")->copyAddress().port, b.listening);
  EXPECT_EQ(a.port->identList().Find("A"), nullptr);

  // B's fader listens to "/Cutoff"; A's fader sends to B.
  b.ensemble->GetConnections()->AddOscAddress(1, TStr("/Cutoff"));
  b.ensemble->GetConnections()->GetOscConnections().FindConnection("/Cutoff")->AddModule(b.fader);
  a.fader->mpCtrlParam->mpOscTargets->mTargets.push_back(TStr("B"));
  a.fader->mpCtrlParam->SetPosition(0.25f, false);
  ASSERT_TRUE(Until([&] { return b.fader->mpCtrlParam->mPos > 0.2f; }, a, b));
  EXPECT_FLOAT_EQ(b.fader->mpCtrlParam->mPos, a.fader->mpCtrlParam->mPos);

  // A is the tempo master: B, following, plays at A's tempo from its next block.
  a.port->setNetSyncState(1);
  b.port->setNetSyncState(2);
  a.engine->SetTempo(128.0f);
  ASSERT_TRUE(Until([&] { return b.engine->GetTempo() == 128.0f; }, a, b));

  // The event handlers' senders: three values, and two after a delay. B has no connection for
  // their addresses yet: its GUI work makes them with the arity that arrived.
  a.fader->mName = "Pair";
  a.fader->mpCtrlParam->SendOscPair(1, 60, 0.5f);
  a.fader->mName = "Time";
  const float two[2] = {3, 4};
  a.fader->mpCtrlParam->SendOscTime(two, 2);
  TOscConnections& received = b.ensemble->GetConnections()->GetOscConnections();
  ASSERT_TRUE(Until([&] { return received.FindConnection("/Pair") != nullptr && received.FindConnection("/Time") != nullptr; }, a, b));
  EXPECT_EQ(received.FindConnection("/Pair")->GetArity(), 3);
  EXPECT_EQ(received.FindConnection("/Time")->GetArity(), 2);

  // Stopping through the connection manager closes the port.
  a.ensemble->GetConnections()->StopOscListening();
  EXPECT_FALSE(a.port->isRunning());
}

// A realtime byte sent by one ensemble reaches the other as "/__REALTIME": Start starts a
// follower in state 2 and Stop stops it. Only a port in the clock-sending mode marks that a clock
// was sent, and a closed port sends nothing.
TEST(OscNetwork, ARealtimeByteFromOneEnsembleStartsAndStopsTheOther) {
  setenv("QUORBEL_OSC_BROADCAST", "127.255.255.255", 1);
  ASSERT_TRUE(app::StartProgram());
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  Instance a("A", 10000);
  ASSERT_NE(a.listening, 0);
  Instance b("B", static_cast<uint16_t>(a.listening + 1));
  ASSERT_NE(b.listening, 0);
  TOSCNetAddress to;
  to.copyEndpoint(UDP::Address{0x7F000001u, b.listening});
  a.port->identList().AddOrUpdate("peer-b", to);
  b.port->setNetSyncState(2);
  ASSERT_FALSE(b.engine->IsRunning());

  a.ensemble->SendRealtimeOsc(0xFA);
  ASSERT_TRUE(Until([&] { return b.engine->IsRunning(); }, a, b)) << "B started by A's Start";
  EXPECT_FALSE(a.port->clockSent()) << "a port that does not send clock";
  a.port->setMode(TOSCPortManager::kSendsClock);
  a.ensemble->SendRealtimeOsc(0xFC);
  ASSERT_TRUE(Until([&] { return !b.engine->IsRunning(); }, a, b)) << "B stopped by A's Stop";
  EXPECT_TRUE(a.port->clockSent());

  a.port->clearClockSent();
  a.ensemble->GetConnections()->StopOscListening();
  a.ensemble->SendRealtimeOsc(0xFA);
  EXPECT_FALSE(a.port->clockSent()) << "a closed port";
  EXPECT_EQ(a.port->sendQueue(0).waiting(), 0u) << "a closed port queued a message";
}

// A datagram written as the bytes given, from a socket of its own.
struct Host {
  Host() {
    const UDP::Address bind{0x7F000001u, 0};
    socket.open(&bind, nullptr, 0);
  }
  void Send(const osctest::Bytes& b, uint16_t port) {
    socket.sendTo(b.data(), static_cast<uint32_t>(b.size()), UDP::Address{0x7F000001u, port});
  }
  TUDPSocket socket;
};

osctest::Bytes Written(const std::function<void(OSC::TPacketStream&)>& write) {
  osctest::Bytes b(256);
  OSC::TPacketStream s(b.data(), 256);
  write(s);
  b.resize(s.length());
  return b;
}

osctest::Bytes Bpm(const std::function<void(OSC::TPacketStream&)>& argument) {
  return Written([&](OSC::TPacketStream& s) {
    s.beginMessage("/__BPM", 1);
    argument(s);
  });
}

// The 26 malformed time messages: tempos the engine cannot follow, arguments of other kinds and
// damaged packets.
std::vector<osctest::Bytes> MalformedTimeMessages() {
  using osctest::B;
  using osctest::Cat;
  using osctest::S;
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<osctest::Bytes> out;
  for (float v : {std::nanf(""), -std::nanf(""), inf, -inf, 0.0f, -0.0f, -50.0f, 1e30f, -1e30f, 29.99f, 300.5f,
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 1e-30f})
    out.push_back(Bpm([v](OSC::TPacketStream& s) { s.addFloat(v); }));
  for (int32_t v : {0, -50, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 29, 301, 1000000})
    out.push_back(Bpm([v](OSC::TPacketStream& s) { s.addInt(v); }));
  out.push_back(Bpm([](OSC::TPacketStream& s) { s.addString("120"); }));
  out.push_back(Cat({S("/__BPM"), B({0, 0}), S(",T"), B({0, 0})}));
  out.push_back(Cat({S("/__BPM"), B({0, 0}), S(",h"), B({0, 0}), osctest::BigEndian(0), osctest::BigEndian(0)}));
  out.push_back(Cat({S("/__BPM"), B({0, 0}), S(",f"), B({0, 0}), B({0x7F, 0xC0})}));  // cut inside its float
  return out;
}

// B follows A's tempo; then another host sends it 26 malformed time messages. B keeps playing at
// A's tempo, and its song position keeps moving at that tempo.
TEST(OscNetwork, AFollowerKeepsTempoAndPositionThroughMalformedTimeMessages) {
  setenv("QUORBEL_OSC_BROADCAST", "127.255.255.255", 1);
  ASSERT_TRUE(app::StartProgram());
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  Instance a("A", 10000);
  ASSERT_NE(a.listening, 0);
  Instance b("B", static_cast<uint16_t>(a.listening + 1));
  ASSERT_NE(b.listening, 0);
  TOSCNetAddress to;  // A knows B by its address
  to.copyEndpoint(UDP::Address{0x7F000001u, b.listening});
  a.port->identList().AddOrUpdate("peer-b", to);
  a.port->setNetSyncState(1);
  b.port->setNetSyncState(2);
  b.engine->Start(0);
  a.engine->SetTempo(128.0f);
  bool following = false;
  for (int i = 0; i < 400 && !following; ++i) {
    a.Block();
    b.Play();
    following = b.engine->GetTempo() == 128.0f;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(following);

  const std::vector<osctest::Bytes> bad = MalformedTimeMessages();
  ASSERT_EQ(bad.size(), 26u);
  Host host;
  for (const osctest::Bytes& m : bad) host.Send(m, b.listening);
  auto handled = [&] {
    return b.port->tempoRejectedCount() + b.port->messageErrorCount() + b.port->malformedDroppedCount();
  };
  for (int i = 0; i < 400 && handled() < bad.size(); ++i) {
    b.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(handled(), bad.size());
  EXPECT_EQ(b.engine->GetTempo(), 128.0f);
  const double before = b.engine->GetSongPosition();
  ASSERT_TRUE(std::isfinite(before));
  EXPECT_GT(before, 0.0);
  constexpr int kBlocks = 20;
  for (int i = 0; i < kBlocks; ++i) b.Play();
  const double moved = b.engine->GetSongPosition() - before;
  const double expected = kBlocks * 64 * 128.0 * 0.4 / b.engine->GetSampleRate();
  EXPECT_NEAR(moved, expected, expected * 1e-6);
  EXPECT_TRUE(b.engine->IsRunning());
}

// Junk datagrams, each seeming to carry a value for an address of its own, make no connection;
// the real peer that comes after them gets its connection.
TEST(OscNetwork, JunkMakesNoConnectionsAndARealPeerIsAccepted) {
  setenv("QUORBEL_OSC_BROADCAST", "127.255.255.255", 1);
  ASSERT_TRUE(app::StartProgram());
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  Instance b("B", 10000);
  ASSERT_NE(b.listening, 0);
  TOscConnections& table = b.ensemble->GetConnections()->GetOscConnections();
  using osctest::B;
  using osctest::Cat;
  using osctest::S;
  Host host;
  constexpr int kJunk = 200;  // more than the table holds
  for (int i = 0; i < kJunk; ++i) {
    char address[8];
    std::snprintf(address, sizeof address, "/j%03d", i);  // 5 characters: padded with 3 NULs
    const osctest::Bytes head = Cat({S(address), B({0, 0, 0})});
    const osctest::Bytes value = osctest::BigEndian(0x3F000000u);
    switch (i % 5) {
      case 0: host.Send(Cat({head, S(",f"), B({0, 0})}), b.listening); break;                  // value missing
      case 1: host.Send(Cat({head, S(",ff"), B({0}), value}), b.listening); break;            // second missing
      case 2: host.Send(Cat({head, S(",f"), B({0, 0}), value, value}), b.listening); break;   // bytes after it
      case 3: host.Send(Cat({head, S(",f"), B({0, 0}), value, B({0})}), b.listening); break;  // odd length
      default: host.Send(Cat({head, S(",fs"), B({0}), value, S("abcd")}), b.listening); break;  // no NUL
    }
    if (i % 10 == 9) {
      // Let the receive thread and the blocks keep up, as a host of its own pace would.
      for (int k = 0; k < 40 && b.port->malformedDroppedCount() < static_cast<uint64_t>(i + 1); ++k) {
        b.Block();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      b.ensemble->GetConnections()->RunPendingGuiWork();
    }
  }
  EXPECT_EQ(b.port->malformedDroppedCount(), static_cast<uint64_t>(kJunk));
  EXPECT_EQ(table.GetConnectionCount(), 0);

  // The peer knows B by its address (the settings of the tests before may name the instances).
  Instance a("A", static_cast<uint16_t>(b.listening + 1));
  ASSERT_NE(a.listening, 0);
  a.port->setNetSyncState(0);
  b.port->setNetSyncState(0);
  TOSCNetAddress to;
  to.copyEndpoint(UDP::Address{0x7F000001u, b.listening});
  a.port->identList().AddOrUpdate("peer-b", to);
  a.fader->mpCtrlParam->mpOscTargets->mTargets.push_back(TStr("peer-b"));
  a.fader->mpCtrlParam->SetPosition(0.75f, false);
  ASSERT_TRUE(Until([&] { return table.FindConnection("/Cutoff") != nullptr; }, a, b))
      << "malformed " << b.port->malformedDroppedCount() << ", errors " << b.port->messageErrorCount() << ", ring "
      << b.port->ringDroppedCount() << ", pool " << b.port->poolDroppedCount() << ", queued "
      << b.port->packetQueue().count() << ", connections " << table.GetConnectionCount();
  EXPECT_EQ(table.GetConnectionCount(), 1);
  for (const auto& shown : sink.shown) EXPECT_EQ(shown.text.find("Too many OSC connections"), std::string::npos);
}

// Three values sent to an instrument reach it as a MIDI event (kind, number, value): a note on
// opens the gate of its Gate module and a note off closes it; nothing while its MIDI In is off.
TEST(OscNetwork, ThreeValuesToAnInstrumentPlayItAsMidi) {
  app::InstallProgramServices();
  TEnsemble ensemble(nullptr);
  auto* port = dynamic_cast<TOSCEnsemblePort*>(ensemble.GetOscPortManager());
  ASSERT_NE(port, nullptr);
  TSModul* root = ensemble.GetRootModule();
  TSModul* synth = TSModul::CreateByType(root, kTypeInstrument, 0);
  ASSERT_TRUE(root->InsertChildModule(synth));
  synth->mName = "Synth";
  TSModul* gate = TSModul::CreateByType(synth, 52, 0);
  ASSERT_TRUE(synth->InsertChildModule(gate));
  GetAudioEngine(&ensemble)->UpdateAfterChange(root);
  ASSERT_NE(synth->mpCtrlParam, nullptr);
  synth->mpCtrlParam->mpOscTargets = new TOscTargetList();
  synth->mpCtrlParam->mpOscTargets->mEnabled = 1;
  TOscConnections connections(*port);
  connections.AddOscAddress(3, TStr("/Synth"));
  ASSERT_NE(connections.FindConnection("/Synth"), nullptr);
  ASSERT_TRUE(connections.FindConnection("/Synth")->AddModule(synth));
  auto send = [&](float kind, float number, float value) {
    const float args[3] = {kind, number, value};
    OscMessageView m;
    m.address = "/Synth";
    m.typeTags = "fff";
    m.data = reinterpret_cast<const uint8_t*>(args);
    m.dataEnd = m.data + sizeof args;
    m.hostOrder = 1;
    m.argCount = 3;
    connections.DispatchOsc(m);
  };
  auto gateValue = [&] { return gate->mpMem->GetCellValue(0, 0); };
  send(1.0f, 60.0f, 0.8f);
  EXPECT_GT(gateValue(), 0.0f);
  send(0.0f, 60.0f, 0.0f);
  EXPECT_EQ(gateValue(), 0.0f);
  synth->mpInstr->SetMidiInActive(0);
  send(1.0f, 60.0f, 0.8f);
  EXPECT_EQ(gateValue(), 0.0f);
}

}  // namespace
