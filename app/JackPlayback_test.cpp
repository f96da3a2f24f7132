// Tests of playing through JACK from the command line: sound reaches another client until
// SIGTERM ends the run cleanly, a lost server ends it with a message, and the usage errors.
#include "app/JackPlayback.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>

#include "app/DemoTestSupport.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "platform/JackTestServer.h"
#include "structure/TEnsemble.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace app {
namespace {

using platform::JackTestServer;
using platform::WaitFor;

// A listening client: counts the frames and the sounding samples at its input.
class Probe : public platform::IJackCallback {
 public:
  void Process(const platform::JackBlock& block) override {
    int n = 0;
    for (int i = 0; i < block.frames; ++i) n += block.inputs[0][i] != 0.0f;
    sounding.fetch_add(n);
    frames.fetch_add(block.frames);
  }
  std::atomic<int> sounding{0}, frames{0};
};

// Opens the probe with one input and connects the given output to it, retrying until that
// output exists (bounded).
bool ListenTo(platform::JackClient& client, Probe& probe, const std::string& port) {
  platform::JackClientOptions o;
  o.clientName = "probe";
  o.numInputs = 1;
  o.numOutputs = 0;
  o.midiInput = false;
  std::string error;
  if (!client.Open(o, &probe, error) || !client.Activate(error)) return false;
  platform::setDebugOutputSink([](std::string_view) {});
  const bool connected = WaitFor([&] { return client.Connect(port, client.GetInputPortName(0), error); });
  platform::setDebugOutputSink({});
  return connected;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class JackPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }
  JackTestServer server;
};

TEST_F(JackPlaybackTest, PlaysUntilSigtermAndEndsCleanly) {
  // A SIGTERM that arrives after the run has put its handler back must not end the test.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &previous);
  Outcome r;
  std::atomic<bool> finished{false};
  std::thread run([&] {
    std::ostringstream out, err;
    r.status = RunProgram({"--jack"}, out, err);
    r.out = out.str();
    r.err = err.str();
    finished.store(true);
  });
  // The probe outlives the client that calls it.
  Probe probe;
  platform::JackClient client;
  const bool listening = ListenTo(client, probe, "quorbel:out_1");
  // The demo phrase sounds from its start: wait for a tenth of a second of sound.
  const bool sounded = listening && WaitFor([&] { return probe.sounding.load() >= 4800 || finished.load(); });
  // Sent again while waiting: on a loaded machine the run may not have put its handler in place
  // yet when the first one arrives (until then SIGTERM is ignored).
  const bool ended = WaitFor([&] {
    if (!finished.load()) kill(getpid(), SIGTERM);
    return finished.load();
  });
  if (!ended) kill(getpid(), SIGKILL);  // a run that ignores the signal would hang the suite
  run.join();
  sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(listening) << r.err;
  EXPECT_TRUE(sounded) << "sounding samples: " << probe.sounding.load() << " of " << probe.frames.load();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("playing the embedded ensemble through JACK as \"quorbel\" at 48000 Hz, 256 frames"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("quorbel: stopped after"), std::string::npos) << r.out;
}

TEST_F(JackPlaybackTest, LostServerEndsTheRunWithAMessage) {
  StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  LoadKeptDemo(*ensemble);
  std::atomic<bool> stop{false}, finished{false};
  Outcome r;
  std::thread run([&] {
    std::ostringstream out, err;
    JackDeviceOptions options;
    options.connectPhysical = false;
    r.status = PlayThroughJack(*ensemble, {{0.0, true, 0, 57, 100}}, options, stop, "the demo", out, err);
    r.out = out.str();
    r.err = err.str();
    finished.store(true);
  });
  Probe probe;
  platform::JackClient client;
  const bool sounded = ListenTo(client, probe, "quorbel:out_1") &&
                       WaitFor([&] { return probe.sounding.load() >= 4800 || finished.load(); });
  client.Close();
  platform::setDebugOutputSink([](std::string_view) {});
  server.Stop();
  const bool ended = WaitFor([&] { return finished.load(); });
  platform::setDebugOutputSink({});
  if (!ended) stop.store(true);
  run.join();
  EXPECT_TRUE(sounded);
  EXPECT_TRUE(ended) << "the run did not notice the server's loss";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quorbel: the JACK server has gone away"), std::string::npos) << r.err;
}

#if QUORBEL_HAVE_JACK
TEST_F(JackPlaybackTest, MidiInputReachesTheEnsemblesDispatch) {
  StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  LoadKeptDemo(*ensemble);
  std::atomic<bool> stop{false};
  Outcome r;
  std::thread run([&] {
    std::ostringstream out, err;
    JackDeviceOptions options;
    options.connectPhysical = false;
    r.status = PlayThroughJack(*ensemble, {{0.0, true, 0, 57, 100}}, options, stop, "the demo", out, err);
    r.err = err.str();
  });
  // The phrase's note sounds once the run's blocks go; MIDI sent before would be lost.
  Probe probe;
  platform::JackClient client;
  bool sent = ListenTo(client, probe, "quorbel:out_1") && WaitFor([&] { return probe.sounding.load() >= 480; });
  platform::JackTestPeer peer;
  std::string error;
  sent = sent && peer.Open(error);
  platform::setDebugOutputSink([](std::string_view) {});
  sent = sent && WaitFor([&] { return jack_connect(peer.Client(), peer.Port("midi_out").c_str(), "quorbel:midi_in") == 0; });
  platform::setDebugOutputSink({});
  // A controller on channel 4; the dispatch keeps the last channel message it handled. It is
  // sent a few times, since a block skipped on a loaded machine loses its MIDI.
  for (int i = 0; i < 5 && sent; ++i) {
    peer.Arm({{5, {0xB3, 7, 99}}});
    sent = WaitFor([&] { return peer.Sent(); });
    const int after = peer.blocks.load();
    sent = sent && WaitFor([&] { return peer.blocks.load() >= after + 10; });
  }
  stop.store(true);
  run.join();
  ASSERT_TRUE(sent) << error;
  EXPECT_EQ(r.status, 0) << r.err;
  const TMidiDispatch& dispatch = ensemble->GetMidiDispatch();
  EXPECT_EQ(dispatch.GetLastChannel(), 3);
  EXPECT_EQ(dispatch.GetLastData1(), 7);
  EXPECT_EQ(dispatch.GetLastData2(), 99);
}
#endif

TEST(JackPlaybackErrors, NoServerOrConflictingSwitchesFailAtOnce) {
  const std::string name = JackTestServer::FreshName();
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--jack"}, 1,
       platform::JackClient::IsAvailable() ? "quorbel: cannot connect to the JACK server \"" + name + "\": no server is running"
                                           : "no JACK support"},
      {{"--jack", "--out", "x.wav"}, 2, "--jack plays live and writes no file"},
      {{"--float", "--jack"}, 2, "--jack plays live and writes no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::ostringstream out, err;
    EXPECT_EQ(RunProgram(c.args, out, err), c.status);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace app
