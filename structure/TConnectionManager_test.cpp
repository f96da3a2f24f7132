// Tests of the connection manager's OSC side as the ensemble owns it: realtime messages reach
// the ensemble's engine, and the toolbox is refreshed from the ensemble's timer.
#include "structure/TConnectionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"

namespace {

// Records its calls as text in order, so a case can compare the whole sequence at once. The
// position is cut to an int, which turns 0.0 into "pos 0".
struct Engine : IAudioEngine {
  void SetSongPosition(double clocks) override { calls.push_back("pos " + std::to_string(static_cast<int>(clocks))); }
  void Start(int32_t c) override { calls.push_back("start " + std::to_string(c)); }
  void Stop() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
};
// Points at the engine the ensemble owns, so it is valid only until that ensemble is destroyed.
Engine* gEngine = nullptr;

struct Owner : IEnsembleOwner {
  bool IsAudioRunning() const override { return audio; }
  void UpdateToolbox() override { ++toolbox; }
  bool audio = false;
  int toolbox = 0;
};

struct PortManager : IOscServices {
  int32_t GetSyncState() override { return state; }
  void ExternalClockTick(IAudioEngine& engine) override {
    // The cast holds because the createEngine hook below hands the ensemble an Engine.
    static_cast<Engine&>(engine).calls.push_back("clock tick");
  }
  void SetClockReceived() override { ++received; }
  int32_t state = 0;
  int received = 0;
};

TEST(ConnectionManagerOsc, RealtimeMessagesDriveTheEnsembleEngine) {
  // The hooks must be set before the ensemble is built, since its constructor calls createEngine.
  // The inner scope destroys the ensemble before the previous hooks return.
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createEngine = [](TEnsemble*) -> IAudioEngine* { return gEngine = new Engine(); };
  const EnsembleHooks previous = SetEnsembleHooks(hooks);
  {
    Owner owner;
    TEnsemble ensemble(&owner);
    TConnectionManager* manager = ensemble.GetConnections();
    ASSERT_NE(manager, nullptr);
    PortManager ports;
    manager->SetOscServices(&ports);

    // With sync state 4 a clock (0xF8) counts as received whether or not audio runs, but ticks the
    // engine only while it does; with state 2 it does neither.
    struct Case { int state, code; bool audio; std::vector<std::string> calls; int received, toolbox; } cases[] = {
        {2, 0xFA, false, {"pos 0", "start 1"}, 0, 1},
        {0, 0xFA, false, {}, 0, 0},
        {4, 0xFC, false, {"stop"}, 0, 1},
        {4, 0xF8, true, {"clock tick"}, 1, 0},
        {4, 0xF8, false, {}, 1, 0},
        {2, 0xF8, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
      gEngine->calls.clear();
      ports.state = c.state;
      ports.received = 0;
      owner.audio = c.audio;
      owner.toolbox = 0;
      // An OSC int32 is big-endian, so the status code goes into the last byte.
      const uint8_t data[4] = {0, 0, 0, static_cast<uint8_t>(c.code)};
      OscMessageView message{"/__REALTIME", "i", data, data + 4, 0, 1};
      EXPECT_EQ(TConnectionManager::OnOscMessage(manager, message), 1);
      EXPECT_EQ(gEngine->calls, c.calls) << c.state << " " << c.code;
      EXPECT_EQ(ports.received, c.received) << c.state << " " << c.code;
      EXPECT_EQ(owner.toolbox, 0);  // never from the network thread
      // One period fires the ensemble's timer, whose tick runs the manager's pending GUI work.
      platform::guiTimers().advance(TEnsemble::kTimerMs);
      EXPECT_EQ(owner.toolbox, c.toolbox) << c.state << " " << c.code;
    }
  }
  SetEnsembleHooks(previous);
}

}  // namespace
