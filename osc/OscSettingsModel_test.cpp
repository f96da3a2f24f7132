// Tests of the OSC settings form's logic over an ensemble's port manager.
#include "osc/OscSettingsModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "osc/OSCPortManager.h"
#include "osc/OscInstall.h"
#include "platform/MessageBox.h"
#include "qb/Init.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"

namespace {

// Runs the settings model against a real ensemble and its port manager, with a temporary settings
// directory and with message boxes recorded instead of shown. SetUp prepares the directory, the
// settings and the OSC hooks before it makes the ensemble and then the model; TearDown takes them
// apart from the model backwards. The tests cover starting on a port, the remote list with its
// menu, and the time offset with the synchronisation roles. The role test is one sequence, in
// which a step starts from the state the previous one left.
class SettingsModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs once per test, but the library stays initialised for the whole process.
    if (!VM::QB::IsInitialized()) {
      ASSERT_TRUE(VM::QB::Init(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild));
    }
    const char* dir = std::getenv("QUORBEL_SETTINGS_DIR");
    // An empty string stands for "not set", which is why TearDown then removes the variable
    // instead of restoring it.
    saved_ = dir != nullptr ? dir : "";
    std::string pattern = (saved_.empty() ? std::string("/tmp") : saved_) + "/modelXXXXXX";
    // mkdtemp writes the unique name over the X characters, so it needs a writable buffer, and
    // pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("Quorbel", "QRBL");
    // The hooks must be in place before the ensemble is made, because they create its port
    // manager.
    OSC::InstallOscServices();
    ensemble_ = std::make_unique<TEnsemble>(nullptr);
    port_ = ensemble_->GetOscPortManager();
    ASSERT_NE(port_, nullptr);
    model_ = std::make_unique<OscSettingsModel>(*ensemble_);
  }
  void TearDown() override {
    // The model goes first: it holds a reference to the ensemble and a raw pointer to its port
    // manager.
    model_.reset();
    ensemble_.reset();
    VM::QB::ReleaseSettings();
    std::system(("rm -rf '" + dir_ + "'").c_str());
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const auto& r : sink_.shown) out.push_back(r.text);
    return out;
  }
  // Starts on a free port at or above `from`; the port.
  uint16_t StartFree(const std::string& ident, uint16_t from) {
    // Tries up to 200 ports and returns 0 if none could be bound. Each failed try leaves a message
    // in the sink.
    for (uint16_t p = from; p < from + 200; ++p)
      if (model_->applyAndStart(ident, p)) return p;
    return 0;
  }

  std::string saved_, dir_;
  platform::RecordingMessageBoxSink sink_;
  // Declared after sink_, so it is destroyed before the sink it points to.
  platform::ScopedMessageBoxSink scoped_{&sink_};
  std::unique_ptr<TEnsemble> ensemble_;
  TOSCPortManager* port_ = nullptr;
  std::unique_ptr<OscSettingsModel> model_;
};

TEST_F(SettingsModel, ApplyStartsWithTheIdentAndTheClampedPort) {
  // The process id spreads the first port over 20000 to 21999, so test processes running side by
  // side seldom begin at the same one. The last port tried is at most 22198.
  const uint16_t port = StartFree("a|b", static_cast<uint16_t>(20000 + getpid() % 2000));
  ASSERT_NE(port, 0);
  EXPECT_TRUE(model_->isRunning());
  EXPECT_EQ(port_->getLocalIdent(), "a_b");
  EXPECT_EQ(port_->getLocalPort(), port);
  EXPECT_EQ(port_->boundPort(), port);
  // A second ensemble on the same port fails and names it; port 80 is clamped to 1025 first.
  TEnsemble other(nullptr);
  OscSettingsModel second(other);
  // Drops messages that StartFree may have recorded for busy ports, so that only the second
  // model's failure is compared.
  sink_.shown.clear();
  EXPECT_FALSE(second.applyAndStart("x", port));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"allocation of network port " + std::to_string(port) +
                                               " failed, please try a different port"}));
  sink_.shown.clear();
  // Port 1025 may be free or taken on the test machine. Both branches prove the clamp: the failure
  // message names 1025, or the manager reports it.
  if (!second.applyAndStart("x", 80)) {
    EXPECT_EQ(Shown(), (std::vector<std::string>{"allocation of network port 1025 failed, please try a different port"}));
  } else {
    EXPECT_EQ(other.GetOscPortManager()->getLocalPort(), 1025);
  }
  model_->stop();
  EXPECT_FALSE(model_->isRunning());
  // Stopping stored the identity.
  EXPECT_EQ(ReadSettingString(TStr("OscLocalIdent"), TStr("")).ToStd(), "a_b");
}

TEST_F(SettingsModel, RemotesRowsAndMenu) {
  EXPECT_FALSE(model_->addRemote("", "127.0.0.1", 10001));
  EXPECT_FALSE(model_->addRemote("r", "", 10001));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"please provide an Identifier for your remote host",
                                               "please provide an IP-Address or Domain Name for your remote host"}));
  EXPECT_TRUE(model_->addRemote("r|1", "127.0.0.1", 10001));
  // The host resolves, but port 0 alone is enough for the row to read "missing".
  EXPECT_TRUE(model_->addRemote("gone", "localhost", 0));
  const auto rows = model_->rows();
  // The two refused calls above added nothing, so only the two accepted remotes are listed.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ident, "r_1");
  EXPECT_EQ(rows[0].address, "127.0.0.1");
  EXPECT_EQ(rows[0].port, 10001u);
  EXPECT_EQ(rows[1].address, "missing");
  EXPECT_EQ(rows[1].port, 0u);
  const auto menu = model_->masterMenu();
  // Two fixed items plus one for each of the two rows.
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].text, "Off");
  EXPECT_EQ(menu[1].text, "Clock Sync");
  EXPECT_EQ(menu[2].text, "r_1");
  EXPECT_EQ(menu[2].value, 2);
  model_->forget("gone");
  EXPECT_EQ(model_->rows().size(), 1u);
  // The test message needs OSC running.
  sink_.shown.clear();
  // rows is a copy taken earlier, so a row is selected and the message can only come from OSC not
  // running.
  model_->sendTestMessage(&rows[0], "hello");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"OSC is inactivate!"}));
}

TEST_F(SettingsModel, TimeOffsetAndSyncRoles) {
  // The middle case shows a negative offset, -40 ms, ending up as 0.
  const struct { double ms; double seconds; } offsets[] = {{250, 0.25}, {-40, 0}, {0, 0}};
  for (const auto& o : offsets) {
    model_->setTimeOffsetMs(o.ms);
    EXPECT_DOUBLE_EQ(port_->getTimeOffset(), o.seconds) << o.ms;
  }
  model_->addRemote("m", "127.0.0.1", 10002);
  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t state;
    bool clock, time, enabled;
    const char* text;
    bool reset;
    int32_t mode;  // of the time sync
  };
  // The order matters. Forgetting "m" while following it keeps state 2 and mode 2 and only changes
  // the text; choosing the forgotten ident again then clears the master, and the mode drops to 0.
  const Step steps[] = {
      {"clock master on", [&] { model_->setClockMaster(true); }, 3, true, false, false, "disabled", false, 0},
      {"time master on", [&] { model_->setTimeMaster(true); }, 1, false, true, false, "disabled", false, 1},
      {"time master off", [&] { model_->setTimeMaster(false); }, 0, false, false, true, "Off", false, 0},
      {"follow the clock", [&] { model_->chooseMaster(1, ""); }, 4, false, false, true, "Clock Sync", true, 0},
      {"follow m", [&] { model_->chooseMaster(2, "m"); }, 2, false, false, true, "m", true, 2},
      {"m forgotten", [&] { model_->forget("m"); }, 2, false, false, true, "invalid", false, 2},
      {"follow a forgotten ident", [&] { model_->chooseMaster(2, "m"); }, 2, false, false, true, "invalid", true, 0},
      {"off", [&] { model_->chooseMaster(0, ""); }, 0, false, false, true, "Off", false, 0},
  };
  for (const Step& s : steps) {
    s.act();
    const auto v = model_->syncView();
    EXPECT_EQ(port_->getNetSyncState(), s.state) << s.what;
    EXPECT_EQ(v.clockMaster, s.clock) << s.what;
    EXPECT_EQ(v.timeMaster, s.time) << s.what;
    EXPECT_EQ(v.menuEnabled, s.enabled) << s.what;
    EXPECT_EQ(v.menuText, s.text) << s.what;
    // Taking the request also clears it, so each step sees only its own; the three chooseMaster
    // steps with value 1 or 2 raise one.
    EXPECT_EQ(port_->takeTransportReset(), s.reset) << s.what;
    EXPECT_EQ(port_->timeSync().mode(), s.mode) << s.what;
  }
  // The last choice of a master was the forgotten ident, which left none, and "Off" did not set
  // one.
  EXPECT_EQ(port_->getTimeMaster(), nullptr);
}

}  // namespace
