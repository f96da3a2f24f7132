// A live run through the JACK server records its output: the Recorder's file equals the
// engine's output sample for sample in 16 bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/program/PlaybackFiles.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "control/TQuorbel.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/JackTestServer.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "xj/BridgeEngine.h"
#include "xj/LMAJackDevice.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace {

#if QUORBEL_HAVE_JACK
// The engine's output blocks before the gain, as the Recorder is handed them (in front of the
// chain, so it sees each block before the Recorder does).
class CapturedOutput : public ChainedEngineHooks {
 public:
  explicit CapturedOutput(size_t frames) : left(frames), right(frames) {}
  void EndBlock(TAudioEngine& engine, float* const* out, int32_t nOut, int32_t frames) override {
    const size_t at = count.load();
    if (nOut >= 2 && at + static_cast<size_t>(frames) <= left.size()) {
      std::copy(out[0], out[0] + frames, left.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy(out[1], out[1] + frames, right.begin() + static_cast<std::ptrdiff_t>(at));
      count.store(at + static_cast<size_t>(frames));
    }
    ChainedEngineHooks::EndBlock(engine, out, nOut, frames);
  }
  std::vector<float> left, right;
  std::atomic<size_t> count{0};
};

// A live run on the JACK server through the program's root controller, recording into a file:
// an ensemble whose Audio In goes straight to its Audio Out, its output blocks captured.
class JackRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(app::StartProgram());
  }
  // Starts the run, recording into a file named after `name`.
  void StartLive(const std::string& name) {
    const std::string stem = ::testing::TempDir() + "quorbel-" + name + "-" + std::to_string(::getpid());
    const std::string ens = stem + ".ens";
    path = stem + ".wav";
    {
      enginetest::EngineFixture f;
      TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
      TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
      ASSERT_TRUE(enginetest::Connect(ain, 0, aout, 0));
      ASSERT_TRUE(enginetest::Connect(ain, 1, aout, 1));
      ASSERT_TRUE(SaveToFile(f.root, VM::QB::FileName(ens)));
    }
    app::DeviceRequest request;
    request.device = VM::XJ::LMAJackDevice::kName;
    std::ostringstream notes;
    ASSERT_EQ(app::ChooseProgramDevice(request, error, notes), 0) << error;
    playback = std::make_unique<app::PlaybackFiles>(*app::GetProgramRoot().GetEnsemble());
    auto load = [&](TEnsemble& ensemble, std::string& e) {
      return LoadEnsembleFile(&ensemble, VM::QB::FileName(ens)) || (e = "the ensemble does not load", false);
    };
    auto prepare = [&](TEnsemble& ensemble, std::string& e) {
      const auto rate = static_cast<int32_t>(app::GetProgramBridge().GetBridgeEngine().getSampleRate());
      return player.Prepare(ensemble, rate, e, &captured) && playback->Start(path, e);
    };
    const bool started = app::StartUpRoot(load, prepare, error);
    std::remove(ens.c_str());
    ASSERT_TRUE(started) << error;
  }
  // Stops the run and finishes the file.
  void Stop() {
    app::StopRootAudio();
    playback->Finish();
  }
  // The recorded file's samples; the file goes.
  std::vector<int16_t> Recorded() {
    std::vector<int16_t> recorded = audiofiles_test::Samples16(path);
    std::remove(path.c_str());
    return recorded;
  }

  platform::JackTestServer server;
  std::string error, path;
  CapturedOutput captured{48000 * 10};
  app::EnsemblePlayer player;
  std::unique_ptr<app::PlaybackFiles> playback;
};

// The recording runs from the first block to the stop: the file holds the output sample for
// sample in 16 bits. The peer's ramp comes in on both inputs and goes straight out; the test
// counts frames, never time.
TEST_F(JackRecording, ALiveRunRecordsItsOutputSampleForSample) {
  StartLive("live");
  if (HasFatalFailure()) return;
  platform::JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  platform::setDebugOutputSink([](std::string_view) {});
  bool connected = true;
  for (const char* input : {"quorbel:in_1", "quorbel:in_2"})
    connected = connected && platform::WaitFor([&] { return jack_connect(peer.Client(), peer.Port("gen").c_str(), input) == 0; });
  platform::setDebugOutputSink({});
  const size_t from = captured.count.load();
  const bool ran = connected && platform::WaitFor([&] { return captured.count.load() >= from + 48000; });
  Stop();
  ASSERT_TRUE(connected);
  ASSERT_TRUE(ran) << captured.count.load();

  const std::vector<int16_t> recorded = Recorded();
  const size_t frames = captured.count.load();
  ASSERT_EQ(recorded.size(), 2 * frames);
  size_t nonZero = 0;
  for (size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(recorded[2 * i], audiofiles_test::To16(captured.left[i])) << i;
    ASSERT_EQ(recorded[2 * i + 1], audiofiles_test::To16(captured.right[i])) << i;
    nonZero += recorded[2 * i] != 0;
  }
  EXPECT_GT(nonZero, frames / 2);  // the ramp, not silence
}

// Audio switched off and on again during a live recording (Ctrl+keypad 0 twice, the root
// controller's command 1200): the recording pauses while no block runs and goes on after, so the
// file holds every block the engine played, in order.
TEST_F(JackRecording, ARecordingPausesWhileAudioIsOffAndGoesOn) {
  StartLive("toggle");
  if (HasFatalFailure()) return;
  TQuorbel& root = app::GetProgramRoot();
  auto toggle = [&] {
    int32_t result = 0;
    root.HandleCommand(1200, 0, &result);
  };
  const bool first = platform::WaitFor([&] { return captured.count.load() >= 24000; });
  toggle();
  const bool off = !root.IsAudioRunning();
  const size_t before = captured.count.load();
  toggle();
  const bool second = platform::WaitFor([&] { return captured.count.load() >= before + 24000; });
  Stop();
  ASSERT_TRUE(first && off && second) << captured.count.load();

  const std::vector<int16_t> recorded = Recorded();
  const size_t frames = captured.count.load();
  ASSERT_EQ(recorded.size(), 2 * frames) << "frames before the switch-off: " << before;
}
#endif

}  // namespace
