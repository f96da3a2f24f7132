// Tests of the run choice and the window run's command line.
#include "app/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::ProgramRun;

TEST(ProgramRun, CommandLinesGiveFlagsFileAndRun) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t flags;
    std::string file;
    ProgramRun run;  // with a display; without one every run is headless
  };
  const Case cases[] = {
      {{}, 4, "", ProgramRun::kMainWindow},
      {{"-REGISTER"}, 1, "", ProgramRun::kMainWindow},
      {{"/regserver"}, 1, "", ProgramRun::kMainWindow},
      {{"-unregserver"}, 2, "", ProgramRun::kMainWindow},
      {{"-UnRegister"}, 2, "", ProgramRun::kMainWindow},
      {{"-P"}, 0, "", ProgramRun::kMainWindow},
      // A file after a register switch is ignored; a file alone is opened.
      {{"-register", "/tmp/a.ens"}, 1, "", ProgramRun::kMainWindow},
      {{"/tmp/a.ens"}, 8, "/tmp/a.ens", ProgramRun::kMainWindow},
      {{"-p", "/tmp/a.ens"}, 16, "", ProgramRun::kMainWindow},
      // The program's own switches choose the device and are not files.
      {{"--alsa", "null"}, 4, "", ProgramRun::kMainWindow},
      {{"--device", "JACK", "--rate", "48000", "/tmp/a.ens"}, 8, "/tmp/a.ens", ProgramRun::kMainWindow},
      {{"--jack", "--scalar", "/tmp/a.ens"}, 8, "/tmp/a.ens", ProgramRun::kMainWindow},
      // These ask for the headless run.
      {{"--out", "x.wav"}, 4, "", ProgramRun::kHeadless},
      {{"--seconds", "2"}, 4, "", ProgramRun::kHeadless},
      {{"--list-devices"}, 4, "", ProgramRun::kHeadless},
      {{"--help"}, 4, "", ProgramRun::kHeadless},
      {{"-h"}, 4, "", ProgramRun::kHeadless},
      {{"--float", "/tmp/a.ens"}, 8, "/tmp/a.ens", ProgramRun::kHeadless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const app::StartUpCommandLine line = app::ReadStartUpCommandLine(c.args);
    EXPECT_EQ(line.flags, c.flags);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(app::ChooseProgramRun(c.args, true), c.run);
    EXPECT_EQ(app::ChooseProgramRun(c.args, false), ProgramRun::kHeadless);
  }
}

}  // namespace
