// Tests of playing live through JACK from the command line: the demo phrase reaches another
// client in tune until SIGINT (Ctrl+C) ends the run cleanly, MIDI from another client reaches
// the ensemble, a lost server ends the run with a message, and the usage errors.
#include "app/program/Program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "app/program/DemoTestSupport.h"
#include "app/program/OutputClipTestSupport.h"
#include "app/program/ProgramTestSupport.h"
#include "control/TQuorbel.h"
#include "xj/BridgeEngine.h"
#include "xj/DeviceProperties.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "platform/JackTestServer.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace app {
namespace {

using platform::JackTestServer;
using platform::WaitFor;

// A listening client: counts the frames and the sounding samples at its input and records the
// samples from the first sounding one on (as interleaved stereo of one channel twice, the
// layout the pitch measurement reads).
class Probe : public platform::IJackCallback {
 public:
  static constexpr size_t kRecorded = 48000 * 3;
  Probe() : recorded(kRecorded * 2, 0.0f) {}
  void Process(const platform::JackBlock& block) override {
    int n = 0;
    for (int i = 0; i < block.frames; ++i) {
      const float v = block.inputs[0][i];
      n += v != 0.0f;
      if ((v != 0.0f || kept > 0) && kept < kRecorded) {
        recorded[kept * 2] = recorded[kept * 2 + 1] = v;
        ++kept;
      }
    }
    if (kept == kRecorded) full.store(true);
    sounding.fetch_add(n);
    frames.fetch_add(block.frames);
  }
  std::atomic<int> sounding{0}, frames{0};
  std::atomic<bool> full{false};
  std::vector<float> recorded;
  size_t kept = 0;  // audio thread until full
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

// Runs the program with args on a thread of its own until Finish.
class ProgramRun {
 public:
  explicit ProgramRun(std::vector<std::string> args) {
    // A SIGINT that arrives after the run has put its handler back must not end the test.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous_);
    thread_ = std::thread([this, args] {
      std::ostringstream out, err;
      outcome.status = RunProgram(args, out, err);
      outcome.out = out.str();
      outcome.err = err.str();
      finished.store(true);
    });
  }
  // Sends SIGINT until the run ends (on a loaded machine its handler may not be in place yet).
  void Finish() {
    const bool ended = WaitFor([&] {
      if (!finished.load()) kill(getpid(), SIGINT);
      return finished.load();
    });
    if (!ended) kill(getpid(), SIGKILL);  // a run that ignores the signal would hang the suite
    Join();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
    sigaction(SIGINT, &previous_, nullptr);
  }
  ~ProgramRun() { Join(); }
  Outcome outcome;
  std::atomic<bool> finished{false};

 private:
  std::thread thread_;
  struct sigaction previous_ = {};
};

class JackLivePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }
  JackTestServer server;
};

// The phrase's first melody notes (E5, then D5 a quarter of 0.6 s later) sound in tune at the
// other client; SIGINT (Ctrl+C) ends the run with 0. A take in which the server missed a deadline
// (a loaded machine) has a gap in its recording and is played again, up to five takes.
TEST_F(JackLivePlayback, PlaysThePhraseInTuneUntilCtrlC) {
  for (int take = 1;; ++take) {
    ProgramRun run({"--jack"});
    Probe probe;
    platform::JackClient client;
    const bool listening = ListenTo(client, probe, "quorbel:out_1");
    const bool recorded = listening && WaitFor([&] { return probe.full.load() || run.finished.load(); });
    run.Finish();
    const Outcome& r = run.outcome;
    ASSERT_TRUE(listening) << r.err;
    ASSERT_TRUE(recorded && probe.full.load()) << "sounding samples: " << probe.sounding.load() << "; " << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("playing the embedded ensemble through JACK as \"quorbel\" at 48000 Hz, 256 frames"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("quorbel: stopped after"), std::string::npos) << r.out;
    const uint64_t xruns = client.GetXrunCount();
    client.Close();
    if (xruns > 0 && take < 5) continue;
    for (const auto& [start, key] : {std::pair{0.1, 76}, std::pair{0.7, 74}}) {
      const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
      const double peak = PeakHz(probe.recorded, static_cast<size_t>(start * 48000), 14400, hz * 0.985, hz * 1.015, 48000.0);
      EXPECT_LT(std::fabs(1200.0 * std::log2(peak / hz)), 8.0)
          << "note " << key << " peaks at " << peak << " (take " << take << ", " << xruns << " xruns)";
    }
    break;
  }
}

#if QUORBEL_HAVE_JACK
// A note from another client's MIDI output reaches the ensemble's instruments through the
// bridge's block MIDI. The run plays a MIDI file of one short note (its sound says the ensemble
// plays) in place of the demo phrase, whose notes would go on arriving after the peer's.
TEST_F(JackLivePlayback, ANoteFromAnotherClientReachesTheEnsemble) {
  VM::QB::testing::TempFolder dir;
  ProgramRun run({"--jack", "--midi", dir.write("note.mid", apptest::OneNoteMidi(24))});  // 125 ms
  Probe probe;
  platform::JackClient client;
  // Half a second of the server's time after the note sounded, its note off has gone by too.
  bool sent = ListenTo(client, probe, "quorbel:out_1") && WaitFor([&] { return probe.sounding.load() >= 480; });
  const int heard = probe.frames.load();
  sent = sent && WaitFor([&] { return probe.frames.load() >= heard + 24000; });
  platform::JackTestPeer peer;
  std::string error;
  sent = sent && peer.Open(error);
  platform::setDebugOutputSink([](std::string_view) {});
  sent = sent && WaitFor([&] { return jack_connect(peer.Client(), peer.Port("midi_out").c_str(), "quorbel:midi_in") == 0; });
  platform::setDebugOutputSink({});
  // A note on channel 4; the dispatch keeps the last channel message it handled. Sent a few
  // times, since a block skipped on a loaded machine loses its MIDI.
  for (int i = 0; i < 5 && sent; ++i) {
    peer.Arm({{5, {0x93, 81, 99}}});
    sent = WaitFor([&] { return peer.Sent(); });
    const int after = peer.blocks.load();
    sent = sent && WaitFor([&] { return peer.blocks.load() >= after + 10; });
  }
  run.Finish();
  ASSERT_TRUE(sent) << error << run.outcome.err;
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  const TMidiDispatch& dispatch = GetProgramRoot().GetEnsemble()->GetMidiDispatch();
  EXPECT_EQ(dispatch.GetLastChannel(), 3);
  EXPECT_EQ(dispatch.GetLastData1(), 81);
  EXPECT_EQ(dispatch.GetLastData2(), 99);
}

// The server's block size changes under the run: the sound goes on in the new blocks.
TEST_F(JackLivePlayback, ANewBlockSizeKeepsTheSoundGoing) {
  ProgramRun run({"--jack"});
  Probe probe;
  platform::JackClient client;
  bool sounded = ListenTo(client, probe, "quorbel:out_1") && WaitFor([&] { return probe.sounding.load() >= 4800; });
  platform::JackTestPeer peer;
  std::string error;
  sounded = sounded && peer.Open(error) && jack_set_buffer_size(peer.Client(), 512) == 0;
  const int before = probe.sounding.load();
  const bool goesOn = sounded && WaitFor([&] { return probe.sounding.load() >= before + 24000; });
  const uint32_t frames = VM::XJ::GetBufferSize(static_cast<uint32_t>(GetProgramBridge().GetBridgeEngine().getOutputDevice()));
  run.Finish();
  ASSERT_TRUE(sounded) << error << run.outcome.err;
  EXPECT_TRUE(goesOn) << probe.sounding.load() - before;
  EXPECT_EQ(frames, 512u);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
}
#endif

// Counts at its two inputs the samples that are not finite, the left ones that are not 0 and
// the right ones at 0.5.
class ClipProbe : public platform::IJackCallback {
 public:
  void Process(const platform::JackBlock& block) override {
    if (block.numInputs < 2) return;
    for (int i = 0; i < block.frames; ++i) {
      const float l = block.inputs[0][i], r = block.inputs[1][i];
      if (!std::isfinite(l) || !std::isfinite(r)) notFinite.fetch_add(1);
      if (l != 0.0f) leftSounding.fetch_add(1);
      if (std::fabs(r - 0.5f) < 1e-3f) rightHalf.fetch_add(1);
    }
  }
  std::atomic<int> notFinite{0}, leftSounding{0}, rightHalf{0};
};

// A NaN of the ensemble reaches the other client as silence, the other channel's 0.5 beside it.
TEST_F(JackLivePlayback, ANanOfTheEnsemblePlaysAsSilence) {
  ASSERT_TRUE(StartProgram());
  VM::QB::testing::TempFolder dir;
  const std::string path = dir / "nan.ens";
  apptest::SaveNanEnsemble(path);
  ProgramRun run({"--jack", path});
  ClipProbe probe;
  platform::JackClient client;
  platform::JackClientOptions o;
  o.clientName = "probe";
  o.numInputs = 2;
  o.numOutputs = 0;
  o.midiInput = false;
  std::string error;
  bool heard = client.Open(o, &probe, error) && client.Activate(error);
  platform::setDebugOutputSink([](std::string_view) {});
  for (int c = 0; c < 2 && heard; ++c)
    heard = WaitFor([&] { return client.Connect("quorbel:out_" + std::to_string(c + 1), client.GetInputPortName(c), error); });
  platform::setDebugOutputSink({});
  heard = heard && WaitFor([&] { return probe.rightHalf.load() >= 24000 || run.finished.load(); });
  run.Finish();
  ASSERT_TRUE(heard && probe.rightHalf.load() >= 24000) << error << run.outcome.err;
  EXPECT_EQ(probe.notFinite.load(), 0);
  EXPECT_EQ(probe.leftSounding.load(), 0);
}

TEST_F(JackLivePlayback, ALostServerEndsTheRunWithAMessage) {
  ProgramRun run({"--jack"});
  Probe probe;
  platform::JackClient client;
  const bool sounded = ListenTo(client, probe, "quorbel:out_1") &&
                       WaitFor([&] { return probe.sounding.load() >= 4800 || run.finished.load(); });
  client.Close();
  platform::setDebugOutputSink([](std::string_view) {});
  server.Stop();
  const bool ended = WaitFor([&] { return run.finished.load(); });
  platform::setDebugOutputSink({});
  if (!ended) run.Finish();
  run.Join();
  EXPECT_TRUE(sounded);
  EXPECT_TRUE(ended) << "the run did not notice the server's loss";
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_NE(run.outcome.err.find("quorbel: the JACK server has gone away"), std::string::npos) << run.outcome.err;
}

// A JACK server running under the default name (the one the test environment gives in
// JACK_DEFAULT_SERVER, else a fresh one made the default here): the executable's --out still
// renders to the file, and --jack plays live through that server.
TEST(JackDefaultServer, OutRendersAndJackPlaysLive) {
  if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  const char* given = std::getenv("JACK_DEFAULT_SERVER");
  const std::string name = given != nullptr && *given != '\0' ? given : JackTestServer::FreshName();
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  JackTestServer server;
  server.UseName(name);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  std::string dir = (std::filesystem::temp_directory_path() / "quorbel-jack-default-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const apptest::Outcome render = apptest::RunExecutable(dir, {"--out", "x.wav"});
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.out.find("rendered the embedded ensemble"), std::string::npos) << render.out;
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(dir + "/x.wav", ec), 44100u * 4u * 8u);  // more than 8 s of 16-bit stereo
  const apptest::Outcome live = apptest::RunExecutable(dir, {"--jack", "--seconds", "1"});
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("playing the embedded ensemble through JACK"), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("quorbel: stopped after 1 s"), std::string::npos) << live.out;
  std::filesystem::remove_all(dir, ec);
}

TEST(JackLivePlaybackErrors, NoServerOrConflictingSwitchesFailAtOnce) {
  const std::string name = JackTestServer::FreshName();
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--jack"}, 2, "quorbel: JACK: no device of that name; --list-devices shows them"},
      {{"--device", "File", "--jack"}, 2, "one device at a time"},
      {{"--alsa", "null", "--out", "x.wav"}, 2, "a live device plays and writes no file"},
      {{"--float", "--alsa", "null"}, 2, "a live device plays and writes no file"},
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
