// Tests of the dsp start-up: the version checks and a second start end the process.
#include "xj/dsp/Init.h"

#include <gtest/gtest.h>

namespace {

// The started flag is shared by the whole process, so each start here is paired with an Exit_DSP;
// left set, it would make the next Init_DSP fatal.
TEST(DspInit, StartsStopsAndStartsAgain) {
  EXPECT_EQ(Init_DSP(kDspVersion, kDspBuild), 1);
  EXPECT_TRUE(IsDSPInitialized());
  Exit_DSP();
  EXPECT_FALSE(IsDSPInitialized());
  EXPECT_EQ(Init_DSP(kDspVersion, kDspBuild), 1);
  Exit_DSP();
  CheckDSPVersion(kDspVersion, kDspBuild);  // returns
}

TEST(DspInitDeathTest, WrongVersionsAndSecondStartEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint32_t version, build;
    const char* text;
  };
  // Each row departs from the accepted pair in one part, which picks the check that fires:
  // 0x00070031 passes on its low half 0x0031, then fails on its high half, 7 against 6.
  const Case cases[] = {
      {0x00060001, kDspBuild, "Error dsp/src/Init_DSP:93"},
      {0x01020000, kDspBuild, "Error dsp/src/Init_DSP:93"},
      {kDspVersion, 0x00060030, "Error dsp/src/Init_DSP:96"},
      {kDspVersion, 0x00070031, "Error dsp/src/Init_DSP:99"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(CheckDSPVersion(c.version, c.build), ::testing::ExitedWithCode(1), c.text);
    EXPECT_EXIT(Init_DSP(c.version, c.build), ::testing::ExitedWithCode(1), c.text);
  }
  // The first start succeeds inside the child process; the second stops at the flag, before its
  // versions are looked at.
  EXPECT_EXIT(
      {
        Init_DSP(kDspVersion, kDspBuild);
        Init_DSP(kDspVersion, kDspBuild);
      },
      ::testing::ExitedWithCode(1), "Error dsp/src/Init_DSP:53");
}

}  // namespace
