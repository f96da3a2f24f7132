// Tests of the JACK device against a private jackd: the engine renders each buffer switch (an
// Audio In to Audio Out ensemble between two clients), MIDI reaches the engine through the
// bridge at its frame offsets, structure changes leave blocks silent instead of waiting, and the failures.
#include "app/JackDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "engine/EngineTestSupport.h"
#include "platform/JackTestServer.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace app {
namespace {

using enginetest::AddAudio;
using enginetest::Connect;
using enginetest::EngineFixture;
using platform::JackTestServer;
using platform::WaitFor;

// Counts the blocks the bridge lets through.
class Listener : public IBridgeBlockListener {
 public:
  void BeforeBlock(int32_t frames) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

// The bridge's MIDI input as the engine's hooks, recording each event with its frame and the
// engine's frame count at the block start instead of dispatching it.
class MidiRecorder : public BridgeMidiInput {
 public:
  static constexpr int kMaxEvents = 32;
  struct Event {
    uint64_t blockStart;  // frames the engine had processed when the event's block began
    int32_t frame;
    uint8_t bytes[3];
  };
  MidiRecorder() : BridgeMidiInput(GetProgramBridge()) {}
  void BeginBlock(TAudioEngine& engine, int32_t frames) override {
    blockStart_ = engine.GetRunningCounter();
    BridgeMidiInput::BeginBlock(engine, frames);
  }
  std::atomic<int> events{0};
  std::array<Event, kMaxEvents> event{};

 protected:
  void Dispatch(TAudioEngine& engine, const VM::XJ::MidiEvent& e, int32_t frame) override {
    const int k = events.load();
    if (k == kMaxEvents) return;
    event[static_cast<size_t>(k)] = {blockStart_, frame, {e.data[0], e.data[1], e.data[2]}};
    events.store(k + 1);
  }

 private:
  uint64_t blockStart_ = 0;
};

// Audio In channels 0 and 1 straight to Audio Out, at the server's rate, with the master gain
// at 2 so that the output is the peer's ramp doubled.
struct PassThrough {
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  explicit PassThrough(int32_t rate) {
    EXPECT_TRUE(Connect(ain, 0, aout, 0));
    EXPECT_TRUE(Connect(ain, 1, aout, 1));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.ensemble->SetSampleRate(rate, true);
    f.engine->UpdateAfterChange(f.root);
    f.engine->SetMasterGain(2.0f);
  }
};

// Stops the device before a test's listener goes, also when an assertion ends the test early:
// a running device would call the listener after it is gone.
struct StopBeforeListenerGoes {
  JackDevice& device;
  ~StopBeforeListenerGoes() { device.Stop(); }
};

JackDeviceOptions TestOptions() {
  JackDeviceOptions o;
  o.clientName = "qbdevice";
  o.connectPhysical = false;
  return o;
}

class JackDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
  }
  JackTestServer server;
  PassThrough chain{48000};
  JackDevice device{*chain.f.engine};
};

#if QUORBEL_HAVE_JACK
using platform::JackTestPeer;
using platform::Ramp;

// Xruns and frame-counter jumps of either client, which excuse a failed try on a loaded machine.
std::function<uint64_t()> Disturbances(JackDevice& device, const JackTestPeer& peer) {
  return [&] { return static_cast<uint64_t>(peer.gaps.load() + peer.xruns.load()) + device.GetClient().GetXrunCount(); };
}

TEST_F(JackDeviceTest, EngineRendersEveryBufferSwitch) {
  std::string error;
  ASSERT_TRUE(device.Open(TestOptions(), error)) << error;
  EXPECT_EQ(device.GetSampleRate(), 48000);
  ASSERT_TRUE(device.Start(error)) << error;
  EXPECT_TRUE(chain.f.engine->IsAudioRunning());
  JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  platform::JackClient& c = device.GetClient();
  ASSERT_TRUE(c.Connect(peer.Port("gen"), c.GetInputPortName(0), error)) << error;
  ASSERT_TRUE(c.Connect(c.GetOutputPortName(0), peer.Port("back"), error)) << error;
  const int start = peer.blocks.load();
  ASSERT_TRUE(WaitFor([&] { return peer.blocks.load() >= start + 4; }));
  bool waited = true;
  EXPECT_TRUE(platform::UntilPassed(Disturbances(device, peer), [&] {
    peer.backMismatch.store(0);
    peer.backBlocks.store(0);
    peer.checkBack.store(true);
    waited = waited && WaitFor([&] { return peer.backBlocks.load() >= 200; });
    peer.checkBack.store(false);
    return peer.backMismatch.load() == 0;
  })) << "samples off the doubled ramp: " << peer.backMismatch.load();
  ASSERT_TRUE(waited);
  device.Stop();
  EXPECT_FALSE(chain.f.engine->IsAudioRunning());
  // Every switched frame went through the engine, unless its block was left silent.
  EXPECT_EQ(chain.f.engine->GetRunningCounter() + device.GetSilentBlocks() * 256, device.GetProcessedFrames());
  EXPECT_GE(device.GetProcessedFrames(), 200u * 256);
}

// Starts the device with the recorder as the engine's MIDI input, and joins the peer with its
// MIDI output to the device's input.
void StartWithMidiPeer(PassThrough& chain, JackDevice& device, MidiRecorder& midi, Listener& listener, JackTestPeer& peer) {
  std::string error;
  chain.f.engine->SetHooks(&midi);
  ASSERT_TRUE(device.Open(TestOptions(), error)) << error;
  device.SetListener(&listener);
  ASSERT_TRUE(device.Start(error)) << error;
  ASSERT_TRUE(peer.Open(error)) << error;
  platform::JackClient& c = device.GetClient();
  ASSERT_TRUE(c.Connect(peer.Port("midi_out"), c.GetMidiInputPortName(), error)) << error;
}

TEST_F(JackDeviceTest, MidiReachesTheEngineAtItsFrames) {
  MidiRecorder midi;
  Listener listener;
  StopBeforeListenerGoes stopFirst{device};
  JackTestPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartWithMidiPeer(chain, device, midi, listener, peer));
  const int start = listener.calls.load();
  ASSERT_TRUE(WaitFor([&] { return listener.calls.load() >= start + 4; }));
  const std::vector<JackTestPeer::Midi> burst = {{3, {0x90, 64, 90}}, {128, {0x80, 64, 0}}};
  bool waited = true;
  EXPECT_TRUE(platform::UntilPassed(Disturbances(device, peer), [&] {
    midi.events.store(0);
    peer.Arm(burst);
    waited = waited && WaitFor([&] { return peer.Sent(); });
    const int after = listener.calls.load();
    waited = waited && WaitFor([&] { return listener.calls.load() >= after + 10; });
    return midi.events.load() == 2 && midi.event[0].blockStart == midi.event[1].blockStart;
  }));
  ASSERT_TRUE(waited);
  device.Stop();
  chain.f.engine->SetHooks(nullptr);
  ASSERT_EQ(midi.events.load(), 2);
  // Both play in their own block, at their offsets in whole milliseconds of the block clock:
  // frame 3 in the first millisecond, frame 128 in the third (trunc(2 ms x 48 kHz) = 96).
  const int32_t frames[] = {0, 96};
  for (size_t i = 0; i < burst.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(midi.event[i].frame, frames[i]);
    EXPECT_EQ(std::vector<uint8_t>(midi.event[i].bytes, midi.event[i].bytes + 3), burst[i].bytes);
  }
  EXPECT_EQ(midi.event[0].blockStart % 256, 0u);
}

// At 44100 Hz a note at frame 100 (2.27 ms) lands on the 2 ms grid line: frame 88 of the same
// block.
TEST(JackDeviceAt44100, ANoteAtFrame100IsReadAtFrame88OfItsBlock) {
  if (const std::string why = JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  JackTestServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 44100, 256)) << error;
  PassThrough chain{44100};
  JackDevice device{*chain.f.engine};
  MidiRecorder midi;
  Listener listener;
  StopBeforeListenerGoes stopFirst{device};
  JackTestPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartWithMidiPeer(chain, device, midi, listener, peer));
  ASSERT_TRUE(WaitFor([&] { return listener.calls.load() >= 4; }));
  bool waited = true;
  EXPECT_TRUE(platform::UntilPassed(Disturbances(device, peer), [&] {
    midi.events.store(0);
    peer.Arm({{100, {0x90, 60, 100}}});
    waited = waited && WaitFor([&] { return peer.Sent(); });
    const int after = listener.calls.load();
    waited = waited && WaitFor([&] { return listener.calls.load() >= after + 4; });
    return midi.events.load() == 1;
  }));
  ASSERT_TRUE(waited);
  device.Stop();
  chain.f.engine->SetHooks(nullptr);
  ASSERT_EQ(midi.events.load(), 1);
  EXPECT_EQ(midi.event[0].frame, 88);
  EXPECT_EQ(midi.event[0].bytes[0], 0x90);
  EXPECT_EQ(midi.event[0].blockStart % 256, 0u);
}
#endif

TEST_F(JackDeviceTest, HeldBridgeLockLeavesBlocksSilentInsteadOfWaiting) {
  std::string error;
  Listener listener;  // called for every block the bridge lets through, silent ones too
  StopBeforeListenerGoes stopFirst{device};
  ASSERT_TRUE(device.Open(TestOptions(), error)) << error;
  device.SetListener(&listener);
  ASSERT_TRUE(device.Start(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return listener.calls.load() >= 10; }));
  {
    std::lock_guard<std::mutex> held(chain.f.engine->GetBridgeLock());
    const uint64_t frames = device.GetProcessedFrames();
    const int before = listener.calls.load();
    // The server goes on switching while the lock is held; those blocks are silent, but the
    // listener still hears of them.
    ASSERT_TRUE(WaitFor([&] { return device.GetProcessedFrames() >= frames + 20 * 256; }));
    EXPECT_GE(device.GetSilentBlocks(), 19u);
    EXPECT_GE(listener.calls.load(), before + 19);
  }
  const int processed = listener.calls.load();
  ASSERT_TRUE(WaitFor([&] { return listener.calls.load() >= processed + 20; }));
}

TEST_F(JackDeviceTest, StartRefusesAnEngineAtAnotherRate) {
  chain.f.ensemble->SetSampleRate(44100, true);
  std::string error;
  ASSERT_TRUE(device.Open(TestOptions(), error)) << error;
  EXPECT_FALSE(device.Start(error));
  EXPECT_EQ(error, "the engine runs at 44100 Hz, the JACK server at 48000 Hz");
  EXPECT_FALSE(device.IsRunning());
  EXPECT_FALSE(chain.f.engine->IsAudioRunning());
}

TEST_F(JackDeviceTest, ServerLossEndsTheAudioRun) {
  std::string error;
  ASSERT_TRUE(device.Open(TestOptions(), error)) << error;
  ASSERT_TRUE(device.Start(error)) << error;
  ASSERT_TRUE(WaitFor([&] { return device.GetProcessedFrames() >= 10 * 256; }));
  platform::setDebugOutputSink([](std::string_view) {});
  server.Stop();
  const bool told = WaitFor([&] { return device.WasShutDown(); });
  platform::setDebugOutputSink({});
  ASSERT_TRUE(told);
  EXPECT_FALSE(chain.f.engine->IsAudioRunning()) << "rebuilds would wait for blocks that never come";
  device.Close();
  EXPECT_FALSE(device.Start(error));
  EXPECT_EQ(error, "the JACK device is not open");
}

TEST(JackDeviceErrors, NoServerIsAClearFailure) {
  EngineFixture f;
  JackDevice device(*f.engine);
  std::string error;
  const std::string name = JackTestServer::FreshName();
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  EXPECT_FALSE(device.Open(TestOptions(), error));
  if (platform::JackClient::IsAvailable()) {
    EXPECT_EQ(error, "cannot connect to the JACK server \"" + name + "\": no server is running");
  }
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.Start(error));
  EXPECT_EQ(error, "the JACK device is not open");
}

}  // namespace
}  // namespace app
