// The engine's settings read at start-up: "OptimizationOverride" chooses vector or scalar
// kernels (the processor probe when it is -1 or missing), "IgnoreOverload" keeps the overload
// comparison from reporting an excess.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/EngineTestSupport.h"
#include "qb/Processor.h"
#include "qb/TempFolderTestSupport.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

class EngineSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
    saved_ = saved != nullptr ? saved : "";
    ASSERT_FALSE(dir_.path().empty());
    setenv("QUORBEL_SETTINGS_DIR", dir_.path().c_str(), 1);
    VM::QB::CreateSettings("Quorbel", "QRBL");
  }
  void TearDown() override {
    VM::QB::ReleaseSettings();
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
    SetVectorKernelsEnabled(false);
  }
  std::string saved_;
  VM::QB::testing::TempFolder dir_;  // removed after TearDown has released the store
};

TEST_F(EngineSettings, OptimizationOverrideChoosesTheKernelsAndTheWidth) {
  const bool probe = VM::QB::HasSse();
  // A text stored in place of the number counts as -1: "1" and "abc" would read as the words
  // 0x31 and 0x00636261 (both without bit 1), "b" as 0x62 (with it).
  struct Case {
    const char* what;
    int stored;        // kMissing: nothing stored; kText: `text` stored as a string
    const char* text;
    bool machine;      // stored in the machine scope instead of the user's
    bool vector;
  };
  constexpr int kMissing = -100, kText = -101;
  const Case cases[] = {
      {"missing", kMissing, nullptr, false, probe}, {"-1", -1, nullptr, false, probe},
      {"0", 0, nullptr, false, false},              {"1", 1, nullptr, false, false},
      {"2", 2, nullptr, false, true},               {"3", 3, nullptr, false, true},
      {"text 1", kText, "1", false, probe},         {"text abc", kText, "abc", false, probe},
      {"text b", kText, "b", false, probe},         {"machine 1", 1, nullptr, true, false},
      {"machine 2", 2, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "OptimizationOverride " << c.what);
    VM::QB::gSettings->deleteValue("OptimizationOverride", VM::QB::kWriteUser);
    VM::QB::gSettings->deleteValue("OptimizationOverride", VM::QB::kWriteMachine);
    if (c.stored == kText) WriteSettingString(TStr("OptimizationOverride"), TStr(c.text));
    else if (c.stored != kMissing)
      VM::QB::gSettings->setInt("OptimizationOverride", c.stored, c.machine ? VM::QB::kWriteMachine : VM::QB::kWriteUser);
    SetVectorKernelsEnabled(!c.vector);
    EXPECT_EQ(GetOptimizationSetting(), c.vector);
    ApplyOptimizationSetting();
    EXPECT_EQ(AreVectorKernelsEnabled(), c.vector);
    EXPECT_EQ(GetVectorWidth(), c.vector ? 4 : 1);
  }
  // The user's value comes before the machine's.
  VM::QB::gSettings->setInt("OptimizationOverride", 2, VM::QB::kWriteMachine);
  VM::QB::gSettings->setInt("OptimizationOverride", 1, VM::QB::kWriteUser);
  EXPECT_FALSE(GetOptimizationSetting());
}

// Every block takes about 2 ms of 10 ms: far above a "MaxUsage" of 1.
struct SlowBlocks : IEngineHooks {
  int32_t excess = 0, fine = 0;
  void BeginBlock(TAudioEngine&, int32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
  void ReportOverload(bool e) override { ++(e ? excess : fine); }
};

TEST_F(EngineSettings, IgnoreOverloadIsReadWhenTheEngineIsMadeAndSilencesTheExcess) {
  for (int ignore : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "IgnoreOverload " << ignore);
    WriteSettingInt(TStr("IgnoreOverload"), ignore);
    enginetest::EngineFixture f;
    EXPECT_EQ(f.engine->GetIgnoreOverload(), ignore != 0);
    SlowBlocks hooks;
    f.engine->SetHooks(&hooks);
    f.engine->GetLoadMonitor().SetMaxUsage(1);
    for (int b = 0; b < 20; ++b) f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 441);  // 200 ms of audio
    EXPECT_EQ(hooks.excess + hooks.fine, 2);
    EXPECT_EQ(hooks.excess, ignore != 0 ? 0 : 2);
    f.engine->SetHooks(nullptr);
  }
}

}  // namespace
