// Tests of the JACK client against a private jackd with the dummy driver: buffer switches, audio
// both ways, MIDI with frame offsets, buffer-size changes, server loss and the failure paths.
#include "platform/JackClient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/JackTestServer.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace platform {
namespace {

#if QUORBEL_HAVE_JACK
// Records what the buffer switches hand over, in fixed storage (no allocation on the audio thread).
class Recorder : public IJackCallback {
 public:
  static constexpr int kMaxEvents = 64;
  struct Event {
    uint32_t frameTime, frame, size;
    uint8_t bytes[8];
  };

  void Process(const JackBlock& block) override {
    const int n = blocks.load();
    if (n > 0 && block.frameTime != lastFrameTime + static_cast<uint32_t>(lastFrames)) gaps.fetch_add(1);
    lastFrameTime = block.frameTime;
    lastFrames = block.frames;
    if (block.frames != expectedFrames.load()) wrongSize.fetch_add(1);
    // A port switched off has no buffer.
    for (int o = 0; o < block.numOutputs; ++o)
      for (int i = 0; block.outputs[o] != nullptr && i < block.frames; ++i)
        if (block.outputs[o][i] != 0.0f) dirtyOutputs.fetch_add(1);
    // Input 0 carries the peer's ramp once connected; output 0 plays it back doubled, output 1
    // is left dirty so the next block shows whether outputs arrive zeroed.
    if (block.numInputs > 0 && checkInput.load()) {
      for (int i = 0; i < block.frames; ++i)
        if (block.inputs[0][i] != Ramp(block.frameTime + static_cast<uint32_t>(i))) inputMismatch.fetch_add(1);
      inputBlocks.fetch_add(1);
    }
    if (block.numOutputs > 0 && block.numInputs > 0)
      for (int i = 0; i < block.frames; ++i) block.outputs[0][i] = 2.0f * block.inputs[0][i];
    if (block.numOutputs > 1 && block.outputs[1] != nullptr)
      for (int i = 0; i < block.frames; ++i) block.outputs[1][i] = 1.0f;
    for (int e = 0; e < block.numMidi; ++e) {
      const int k = events.load();
      if (k == kMaxEvents) break;
      Event& r = event[k];
      r.frameTime = block.frameTime;
      r.frame = block.midi[e].frame;
      r.size = block.midi[e].size;
      std::memcpy(r.bytes, block.midi[e].data, std::min<uint32_t>(block.midi[e].size, sizeof r.bytes));
      events.store(k + 1);
    }
    frames.fetch_add(block.frames);
    blocks.store(n + 1);
  }
  void BufferSizeChanged(int32_t f) override { bufferSizeTold.store(f); }
  void ServerShutdown(const std::string&) override { shutdowns.fetch_add(1); }

  std::atomic<int> blocks{0}, gaps{0}, wrongSize{0}, dirtyOutputs{0}, inputMismatch{0}, inputBlocks{0};
  std::atomic<int> events{0}, bufferSizeTold{0}, shutdowns{0}, expectedFrames{256};
  std::atomic<bool> checkInput{false};
  std::atomic<uint64_t> frames{0};
  uint32_t lastFrameTime = 0;  // audio thread only
  int32_t lastFrames = 0;      // audio thread only
  std::array<Event, kMaxEvents> event{};
};


class JackClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }

  JackClientOptions Options() const {
    JackClientOptions o;
    o.clientName = "qbclient";
    return o;
  }

  JackTestServer server;
  Recorder rec;
  JackClient client;
};

TEST_F(JackClientTest, BufferSwitchesCountFramesAtTheServerFormat) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  EXPECT_EQ(client.GetSampleRate(), 48000);
  EXPECT_EQ(client.GetBufferSize(), 256);
  EXPECT_EQ(client.GetInputPortName(1), client.GetClientName() + ":in_2");
  EXPECT_EQ(client.GetOutputPortName(0), client.GetClientName() + ":out_1");
  EXPECT_EQ(client.GetMidiInputPortName(), client.GetClientName() + ":midi_in");
  EXPECT_EQ(client.GetOutputPortName(2), "");
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= 300; }));
  client.Deactivate();
  const int blocks = rec.blocks.load();
  // The server goes on (the peer counts its blocks) without switching the deactivated client.
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return peer.blocks.load() >= 20; }));
  EXPECT_EQ(rec.blocks.load(), blocks) << "a buffer switch ran after Deactivate";
  EXPECT_EQ(rec.frames.load(), static_cast<uint64_t>(blocks) * 256);
  EXPECT_EQ(client.GetProcessedFrames(), rec.frames.load());
  EXPECT_EQ(rec.wrongSize.load(), 0);
  // Output 1 is left dirty by every block; each block still gets it zeroed.
  EXPECT_EQ(rec.dirtyOutputs.load(), 0);
}

// A block that is running when the client is stopped ends whole: the library stops the client's
// thread by cancelling it wherever it runs, so Deactivate lets the block finish first. The client
// then starts again and its blocks go on.
TEST_F(JackClientTest, DeactivateLetsTheRunningBlockEnd) {
  struct SlowBlock : IJackCallback {
    void Process(const JackBlock&) override {
      if (holdNext.exchange(false)) {
        entered.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ended.store(true);
      }
      blocks.fetch_add(1);
    }
    std::atomic<bool> holdNext{false}, entered{false}, ended{false};
    std::atomic<int> blocks{0};
  } slow;
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &slow, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return slow.blocks.load() >= 5; }));
  slow.holdNext.store(true);
  ASSERT_TRUE(WaitFor([&] { return slow.entered.load(); }));
  client.Deactivate();
  EXPECT_TRUE(slow.ended.load()) << "the running block was cut off";
  const int blocks = slow.blocks.load();
  ASSERT_TRUE(client.Activate(error)) << error;
  EXPECT_TRUE(WaitFor([&] { return slow.blocks.load() >= blocks + 5; })) << "no blocks after starting again";
  client.Close();
}

// What disturbs a check on a loaded machine: xruns of either client and jumps of their frame
// counters.
std::function<uint64_t()> Disturbances(const Recorder& rec, const JackClient& client, const JackTestPeer& peer) {
  return [&] {
    return static_cast<uint64_t>(rec.gaps.load() + peer.gaps.load() + peer.xruns.load()) + client.GetXrunCount();
  };
}

TEST_F(JackClientTest, AudioPassesThroughBothWays) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  ASSERT_TRUE(client.Connect(peer.Port("gen"), client.GetInputPortName(0), error)) << error;
  ASSERT_TRUE(client.Connect(client.GetOutputPortName(0), peer.Port("back"), error)) << error;
  EXPECT_TRUE(client.Connect(peer.Port("gen"), client.GetInputPortName(0), error)) << "a second connect is no error";
  // Connections take effect between blocks; start checking a little later.
  const int start = rec.blocks.load();
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= start + 4; }));
  bool waited = true;
  EXPECT_TRUE(UntilPassed(Disturbances(rec, client, peer), [&] {
    rec.inputMismatch.store(0);
    rec.inputBlocks.store(0);
    peer.backMismatch.store(0);
    peer.backBlocks.store(0);
    rec.checkInput.store(true);
    peer.checkBack.store(true);
    waited = waited && WaitFor([&] { return rec.inputBlocks.load() >= 100 && peer.backBlocks.load() >= 100; });
    rec.checkInput.store(false);
    peer.checkBack.store(false);
    return rec.inputMismatch.load() == 0 && peer.backMismatch.load() == 0;
  })) << "input mismatches " << rec.inputMismatch.load() << ", output mismatches " << peer.backMismatch.load();
  ASSERT_TRUE(waited);
  client.Deactivate();
}

TEST_F(JackClientTest, MidiReachesTheBlockWithItsFrameOffsets) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  ASSERT_TRUE(client.Connect(peer.Port("midi_out"), client.GetMidiInputPortName(), error)) << error;
  const int start = rec.blocks.load();
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= start + 4; }));
  const std::vector<JackTestPeer::Midi> burst = {
      {0, {0x90, 60, 100}},
      {17, {0xB0, 7, 64}},
      {17, {0xC0, 5}},
      {100, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {255, {0x80, 60, 0}},
  };
  bool waited = true;
  // A try passes when the whole burst arrived once, in the block it was sent in.
  auto arrivedWhole = [&] {
    if (rec.events.load() != static_cast<int>(burst.size())) return false;
    for (size_t i = 0; i < burst.size(); ++i)
      if (rec.event[i].frameTime != peer.SentAt()) return false;
    return true;
  };
  EXPECT_TRUE(UntilPassed(Disturbances(rec, client, peer), [&] {
    rec.events.store(0);
    peer.Arm(burst);
    waited = waited && WaitFor([&] { return peer.Sent(); });
    // Some blocks more, to see everything arrive and nothing twice.
    const int after = rec.blocks.load();
    waited = waited && WaitFor([&] { return rec.blocks.load() >= after + 10; });
    return arrivedWhole();
  }));
  ASSERT_TRUE(waited);
  client.Deactivate();
  ASSERT_EQ(peer.Written(), static_cast<int>(burst.size()));
  ASSERT_EQ(rec.events.load(), static_cast<int>(burst.size()));
  for (size_t i = 0; i < burst.size(); ++i) {
    SCOPED_TRACE(i);
    const Recorder::Event& e = rec.event[i];
    EXPECT_EQ(e.frameTime, peer.SentAt()) << "delivered in the block it was sent in";
    EXPECT_EQ(e.frame, burst[i].frame);
    ASSERT_EQ(e.size, burst[i].bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(e.bytes, e.bytes + e.size), burst[i].bytes);
  }
  EXPECT_EQ(client.GetDroppedMidiEvents(), 0u);
}

TEST_F(JackClientTest, BufferSizeChangeIsToldAndFollowed) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= 10; }));
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  rec.expectedFrames.store(128);
  ASSERT_EQ(jack_set_buffer_size(peer.Client(), 128), 0);
  ASSERT_TRUE(WaitFor([&] { return rec.bufferSizeTold.load() == 128; }));
  EXPECT_EQ(client.GetBufferSize(), 128);
  const int wrong = rec.wrongSize.load();
  const int start = rec.blocks.load();
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= start + 100; }));
  client.Deactivate();
  EXPECT_EQ(rec.wrongSize.load(), wrong) << "blocks of the old size after the change was told";
}

TEST_F(JackClientTest, ServerLossIsReportedAndClosingDoesNotHang) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= 10; }));
  setDebugOutputSink([](std::string_view) {});  // the library complains about the lost server
  server.Stop();
  const bool told = WaitFor([&] { return client.WasShutDown(); });
  setDebugOutputSink({});
  ASSERT_TRUE(told);
  EXPECT_EQ(rec.shutdowns.load(), 1);
  EXPECT_FALSE(client.Activate(error));
  EXPECT_NE(error.find("gone away"), std::string::npos) << error;
  client.Close();
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(client.GetSampleRate(), 0);
}

// A callback that goes before its client closes the client: no buffer switch can reach the
// freed object later (an Activate would, and AddressSanitizer builds would see it), and the
// client opens again with another callback.
TEST_F(JackClientTest, ACallbackThatGoesFirstClosesItsClient) {
  std::string error;
  auto early = std::make_unique<Recorder>();
  ASSERT_TRUE(client.Open(Options(), early.get(), error)) << error;
  JackClient other;
  EXPECT_FALSE(other.Open(Options(), early.get(), error));
  EXPECT_EQ(error, "the JACK callback already serves another client");
  early.reset();
  EXPECT_FALSE(client.IsOpen());
  EXPECT_FALSE(client.Activate(error));
  EXPECT_EQ(error, "the JACK client is not open");
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= 10; }));
}

TEST_F(JackClientTest, ReopeningReplacesTheFirstClient) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  JackClientOptions o = Options();
  o.numInputs = 0;
  o.numOutputs = 1;
  o.midiInput = false;
  ASSERT_TRUE(client.Open(o, &rec, error)) << error;
  EXPECT_EQ(client.GetClientName(), "qbclient") << "the first client left the server";
  EXPECT_EQ(client.GetNumInputs(), 0);
  EXPECT_EQ(client.GetMidiInputPortName(), "");
  ASSERT_TRUE(client.Activate(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return rec.blocks.load() >= 20; }));
}

// The connections of the client's ports, as the server lists them (peer names, sorted).
std::vector<std::string> PeersOf(const JackTestPeer& peer, const std::string& port) {
  std::vector<std::string> names;
  const char** list = jack_port_get_all_connections(peer.Client(), jack_port_by_name(peer.Client(), port.c_str()));
  for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) names.push_back(list[i]);
  if (list != nullptr) jack_free(list);
  std::sort(names.begin(), names.end());
  return names;
}

// Connections made outside the program survive the client being stopped and started again, or
// closed and opened again (as the audio setup does); a connection the user removed is not put
// back by the automatic connection to the physical ports, and a port switched off meanwhile is
// left out.
TEST_F(JackClientTest, ConnectionsMadeOutsideSurviveAStopAndAReopen) {
  std::string error;
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  client.ConnectPhysicalPorts();
  const std::string out1 = client.GetOutputPortName(0), out2 = client.GetOutputPortName(1);
  const std::string in1 = client.GetInputPortName(0), midi = client.GetMidiInputPortName();
  ASSERT_TRUE(WaitFor([&] { return PeersOf(peer, out1) == std::vector<std::string>{"system:playback_1"}; }))
      << "output 1 on the speakers";
  // The user moves output 1 from the speakers to the peer and plugs the peer into the inputs.
  ASSERT_EQ(jack_disconnect(peer.Client(), out1.c_str(), "system:playback_1"), 0);
  ASSERT_TRUE(client.Connect(out1, peer.Port("back"), error)) << error;
  ASSERT_TRUE(client.Connect(peer.Port("gen"), in1, error)) << error;
  ASSERT_TRUE(client.Connect(peer.Port("midi_out"), midi, error)) << error;
  const auto expected = [&] {
    return std::vector<std::vector<std::string>>{PeersOf(peer, out1), PeersOf(peer, in1), PeersOf(peer, midi)};
  };
  // The server lists a change of connections once it has taken it in, which may be a cycle later.
  const auto has = [](const std::vector<std::string>& peers, const std::string& port) {
    return std::find(peers.begin(), peers.end(), port) != peers.end();
  };
  ASSERT_TRUE(WaitFor([&] {
    return PeersOf(peer, out1) == std::vector<std::string>{peer.Port("back")} && has(PeersOf(peer, in1), peer.Port("gen")) &&
           has(PeersOf(peer, midi), peer.Port("midi_out"));
  })) << "the connections the user made";
  const auto before = expected();

  client.Deactivate();
  ASSERT_TRUE(client.Activate(error)) << error;
  EXPECT_EQ(client.ConnectPhysicalPorts(), 0);
  EXPECT_TRUE(WaitFor([&] { return expected() == before; })) << "after a stop and a start";

  client.Close();
  ASSERT_TRUE(client.Open(Options(), &rec, error)) << error;
  // Output 2 is switched off while the client is stopped.
  ASSERT_TRUE(client.SetPortRegistered(true, 1, false, error)) << error;
  ASSERT_TRUE(client.Activate(error)) << error;
  EXPECT_EQ(client.ConnectPhysicalPorts(), 0);
  EXPECT_TRUE(WaitFor([&] { return expected() == before; })) << "after a close and an open";
  EXPECT_EQ(jack_port_by_name(peer.Client(), out2.c_str()), nullptr);
}

// A test process that dies mid-run (a sanitizer's abort, a kill) takes its server with it. A
// server that outlives it anyway (here: stopped, so it cannot act on its signal) is ended by the
// next test that takes its slot, and servers come up again after that, twice in a row.
TEST(JackTestServerLifetime, NoServerOutlivesItsTest) {
  if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  struct Left {
    pid_t server = -1;
    std::string name;
  };
  // A child process starts a server, reports it and is killed.
  auto killedMidRun = [](bool stopServer) {
    Left left;
    int fds[2];
    if (pipe(fds) != 0) return left;
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      JackTestServer s;
      std::string error;
      if (!s.Start(error)) _exit(3);
      if (stopServer) kill(s.Pid(), SIGSTOP);
      const std::string report = std::to_string(s.Pid()) + " " + s.Name();
      if (write(fds[1], report.data(), report.size()) < 0) _exit(4);
      kill(getpid(), SIGKILL);
    }
    close(fds[1]);
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (n > 0 && WIFSIGNALED(status)) std::istringstream(std::string(buffer, static_cast<size_t>(n))) >> left.server >> left.name;
    return left;
  };

  const Left died = killedMidRun(false);
  ASSERT_GT(died.server, 0);
  EXPECT_TRUE(WaitFor([&] { return JackTestServer::ProcessEnded(died.server); }, 10000))
      << "the server outlived its test";

  const Left stale = killedMidRun(true);
  ASSERT_GT(stale.server, 0);
  EXPECT_FALSE(JackTestServer::ProcessEnded(stale.server));
  // Servers are started until one takes the slot of the stale one (a slot may be held by a
  // test run elsewhere on the machine).
  std::vector<std::unique_ptr<JackTestServer>> servers;
  std::string error;
  while (servers.size() < static_cast<size_t>(JackTestServer::kSlots) && (servers.empty() || servers.back()->Name() != stale.name)) {
    servers.push_back(std::make_unique<JackTestServer>());
    ASSERT_TRUE(servers.back()->Start(error)) << error;
  }
  ASSERT_EQ(servers.back()->Name(), stale.name);
  EXPECT_TRUE(JackTestServer::ProcessEnded(stale.server)) << "the stale server was left running";
  JackTestServer& server = *servers.back();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    server.Stop();
    ASSERT_TRUE(server.Start(error)) << error;
    Recorder rec;
    JackClient client;
    ASSERT_TRUE(client.Open(JackClientOptions{}, &rec, error)) << error;
    ASSERT_TRUE(client.Activate(error)) << error;
    EXPECT_TRUE(WaitFor([&] { return rec.blocks.load() >= 10; }));
  }
}

#endif

// Failures that need no server.
TEST(JackClientErrors, FailuresAreClearAndLeaveTheClientClosed) {
  if (!JackClient::IsAvailable()) {
    JackClient c;
    std::string error;
    EXPECT_FALSE(c.Open(JackClientOptions{}, nullptr, error));
    EXPECT_NE(error.find("no JACK support"), std::string::npos) << error;
    return;
  }
  const std::string name = JackTestServer::FreshName();
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  setDebugOutputSink([](std::string_view) {});
  struct Case {
    const char* what;
    JackClientOptions options;
    std::string expected;
  };
  JackClientOptions ok;
  JackClientOptions named = ok;
  named.serverName = name + "-other";
  JackClientOptions noName = ok;
  noName.clientName = "";
  JackClientOptions longName = ok;
  longName.clientName = std::string(300, 'x');
  JackClientOptions manyInputs = ok;
  manyInputs.numInputs = JackClient::kMaxPorts + 1;
  JackClientOptions negativeOutputs = ok;
  negativeOutputs.numOutputs = -1;
  const Case cases[] = {
      {"no server under the default name", ok, "cannot connect to the JACK server \"" + name + "\": no server is running"},
      {"no server under the given name", named, "\"" + name + "-other\": no server is running"},
      {"empty client name", noName, "client name has 1 to"},
      {"client name too long", longName, "client name has 1 to"},
      {"too many inputs", manyInputs, "0 to 64 audio ports"},
      {"negative outputs", negativeOutputs, "0 to 64 audio ports"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JackClient client;
    std::string error;
    EXPECT_FALSE(client.Open(c.options, nullptr, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.Activate(error));
    EXPECT_EQ(error, "the JACK client is not open");
    EXPECT_FALSE(client.Connect("a:b", "c:d", error));
    EXPECT_EQ(client.ConnectPhysicalPorts(), 0);
  }
  setDebugOutputSink({});
}

}  // namespace
}  // namespace platform
