// Tests of the block load: the "MaxUsage" range, smoothing and the 100 ms comparison.
#include "engine/LoadMonitor.h"

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

TEST(LoadMonitor, MaxUsageAcceptsOneToHundred) {
  struct Case { int32_t stored, used; };
  const Case cases[] = {{95, 95}, {1, 1}, {100, 100}, {0, 95}, {101, 95}, {-5, 95}, {50, 50}};
  VM::QB::CreateSettings("Quorbel", "QRBL");  // in the test's private settings folder
  for (const Case& c : cases) {
    WriteSettingInt(TStr("MaxUsage"), c.stored);
    LoadMonitor m;
    m.ReadMaxUsageSetting();
    EXPECT_EQ(m.GetMaxUsage(), c.used) << c.stored;
  }
  WriteSettingInt(TStr("MaxUsage"), 95);
  VM::QB::ReleaseSettings();
}

TEST(LoadMonitor, ComparesAboutEvery100MsOfSmoothedLoad) {
  LoadMonitor m;
  m.SetMaxUsage(50);
  // 441 frames at 44100 Hz last 10 ms: a comparison every tenth block.
  const double duration = 0.01;
  int32_t reports = 0, last = 0;
  for (int b = 1; b <= 30; ++b) {
    const int32_t r = m.AddBlock(0.8 * duration, 441, 44100);  // 80 % load
    if (r != 0) {
      ++reports;
      last = r;
      EXPECT_EQ(b % 10, 0) << b;
    }
  }
  EXPECT_EQ(reports, 3);
  EXPECT_EQ(last, 1);
  EXPECT_NEAR(m.GetSmoothedLoad(), 80.0f, 0.01f);
  // Light blocks bring the smoothed load under the limit again.
  for (int b = 0; b < 20; ++b)
    if (const int32_t r = m.AddBlock(0.1 * duration, 441, 44100); r != 0) last = r;
  EXPECT_EQ(last, -1);
  EXPECT_EQ(m.AddBlock(0.1, 0, 44100), 0);  // empty blocks count nothing
}

struct OverloadHooks : IEngineHooks {
  int32_t excess = 0, fine = 0;
  void ReportOverload(bool e) override { ++(e ? excess : fine); }
};

TEST(LoadMonitor, EngineReportsTheComparisonThroughItsHooks) {
  enginetest::EngineFixture f;
  OverloadHooks hooks;
  f.engine->SetHooks(&hooks);
  f.engine->GetLoadMonitor().SetMaxUsage(100);
  for (int b = 0; b < 20; ++b) f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 441);  // 200 ms
  EXPECT_EQ(hooks.excess + hooks.fine, 2);
  f.engine->SetHooks(nullptr);
}

}  // namespace
