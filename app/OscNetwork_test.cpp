// Two ensembles of the program exchange control values and tempo over OSC on loopback: the
// connection manager starts OSC, a ping finds the other instance, a panel control's value path
// sends, and the engine hooks deliver what arrived at the next block.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/Startup.h"
#include "control/CtrlLists.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "osc/OscEnsemble.h"
#include "osc/OscSettingsModel.h"
#include "platform/MessageBox.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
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

}  // namespace
