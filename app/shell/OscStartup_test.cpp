// OSC networking is installed with the program: an ensemble's teardown stops the socket layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "app/shell/Startup.h"
#include "osc/OSCPortManager.h"
#include "osc/UDPSocket.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"

namespace {

TEST(OscStartup, AnEnsembleTeardownStopsTheSocketLayer) {
  ASSERT_TRUE(app::StartProgram());
  ASSERT_TRUE(UDP::Startup());
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  EXPECT_TRUE(UDP::IsStarted());
  ensemble.reset();
  EXPECT_FALSE(UDP::IsStarted());
}

// OSC runs at start-up only when it ran at the end of the last run; the ensemble's end records
// whether it ran.
TEST(OscStartup, OscStartsFromTheSettings) {
  ASSERT_TRUE(app::StartProgram());
  WriteSettingInt(TStr("OscWasRunning"), 0);
  {
    TEnsemble ensemble(nullptr);
    EXPECT_TRUE(app::StartOscFromSettings(ensemble));
    EXPECT_FALSE(ensemble.GetOscPortManager()->isRunning());
  }
  EXPECT_EQ(ReadSettingInt(TStr("OscWasRunning"), -1), 0);
  WriteSettingInt(TStr("OscWasRunning"), 1);
  WriteSettingString(TStr("OscLocalIdent"), TStr("startup"));
  for (int port = 30000 + getpid() % 1000; port < 32000; ++port) {
    WriteSettingInt(TStr("OscLocalPort"), port);
    TEnsemble ensemble(nullptr);
    if (!app::StartOscFromSettings(ensemble)) continue;  // taken by another program
    EXPECT_TRUE(ensemble.GetOscPortManager()->isRunning());
    EXPECT_EQ(ensemble.GetOscPortManager()->getLocalIdent(), "startup");
    break;
  }
  EXPECT_EQ(ReadSettingInt(TStr("OscWasRunning"), -1), 1);
  // The other tests of this program share the store: OSC stays off for them.
  WriteSettingInt(TStr("OscWasRunning"), 0);
  WriteSettingString(TStr("OscLocalIdent"), TStr(""));
}

}  // namespace
