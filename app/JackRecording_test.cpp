// A live run through the JACK server records its output: the Recorder's file equals the
// engine's output sample for sample in 16 bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/JackDevice.h"
#include "app/PlaybackFiles.h"
#include "app/Startup.h"
#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/FilePlaybackHooks.h"
#include "engine/EngineTestSupport.h"
#include "platform/JackTestServer.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace {

#if QUORBEL_HAVE_JACK
// The engine's output blocks before the gain, as the Recorder is handed them.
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

// A live run on the JACK server records from its first block to its stop: the file holds the
// output sample for sample in 16 bits. The peer's ramp comes in on both inputs and goes straight
// out; the test counts frames, never time.
TEST(JackRecording, ALiveRunRecordsItsOutputSampleForSample) {
  if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  platform::JackTestServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  ASSERT_TRUE(app::StartProgram());
  enginetest::EngineFixture f;
  TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
  TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
  ASSERT_TRUE(enginetest::Connect(ain, 0, aout, 0));
  ASSERT_TRUE(enginetest::Connect(ain, 1, aout, 1));
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.ensemble->SetSampleRate(48000, true);
  f.engine->UpdateAfterChange(f.root);

  CapturedOutput captured(48000 * 10);
  FilePlaybackHooks files;
  files.Attach(nullptr, dynamic_cast<AudioEngineDecks*>(f.engine->GetDecks()));
  files.SetNext(&captured);
  f.engine->SetHooks(&files);
  app::JackDevice device(*f.engine);
  app::JackDeviceOptions options;
  options.clientName = "qbrecord";
  options.connectPhysical = false;
  ASSERT_TRUE(device.Open(options, error)) << error;
  app::PlaybackFiles playback(*f.ensemble);
  const std::string path = ::testing::TempDir() + "quorbel-live-" + std::to_string(::getpid()) + ".wav";
  ASSERT_TRUE(playback.Start(path, error)) << error;
  ASSERT_TRUE(device.Start(error)) << error;
  platform::JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  platform::JackClient& c = device.GetClient();
  ASSERT_TRUE(c.Connect(peer.Port("gen"), c.GetInputPortName(0), error)) << error;
  ASSERT_TRUE(c.Connect(peer.Port("gen"), c.GetInputPortName(1), error)) << error;
  ASSERT_TRUE(platform::WaitFor([&] { return captured.count.load() >= 48000; }));
  device.Stop();
  playback.Finish();
  f.engine->SetHooks(nullptr);

  const std::vector<int16_t> recorded = audiofiles_test::Samples16(path);
  std::remove(path.c_str());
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
#endif

}  // namespace
