// The services the control subsystem installs into the structure at start-up.
#include "control/ControlInstall.h"

#include <gtest/gtest.h>

#include "control/TCtrlParam.h"
#include "structure/ModuleAccessors.h"

namespace {

// Event handlers read a parameter's range through the structure's words service.
TEST(ControlInstall, RangeWordsReadTheParameter) {
  InstallControlServices();
  TCtrlParam p(nullptr);
  p.SetFrom(-24.0f);
  p.SetTo(36.0f);
  EXPECT_EQ(GetCtrlParamWords().GetRangeFrom(&p), -24.0f);
  EXPECT_EQ(GetCtrlParamWords().GetRangeTo(&p), 36.0f);
  EXPECT_EQ(GetCtrlParamWords().GetRangeTo(nullptr), 1.0f);
}

}  // namespace
