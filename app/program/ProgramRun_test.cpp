// Tests of the run choice and the window run's command line.
#include "app/program/ProgramRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/program/PlaybackFiles.h"
#include "app/program/Program.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/Startup.h"
#include "platform/MessageBox.h"
#include "qb/TempFolderTestSupport.h"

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
      {{"--version"}, 4, "", ProgramRun::kHeadless},
      {{"-V"}, 4, "", ProgramRun::kHeadless},
      {{"--bogus", "/tmp/a.ens"}, 8, "/tmp/a.ens", ProgramRun::kHeadless},
      {{"--midi", "--bogus"}, 4, "", ProgramRun::kMainWindow},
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

// The window run opens the file the command line names; one that does not load is reported and
// the embedded ensemble opens in its place.
TEST(ProgramRun, TheStartUpEnsembleIsTheNamedFileOrElseTheEmbeddedOne) {
  ASSERT_TRUE(app::StartProgram());
  const VM::QB::testing::TempFolder folder;
  const std::string text = folder / "notes.ens";
  std::ofstream(text) << "not an ensemble";
  const std::string demo = std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens";
  struct Case {
    std::string path;
    bool reported;
    std::string opened;  // the root controller's file ("" the embedded one)
  };
  const Case cases[] = {
      {demo, false, demo},
      {text, true, ""},
      {folder / "missing.ens", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    app::CollectingSink sink;
    platform::ScopedMessageBoxSink scoped(&sink);
    std::string error;
    EXPECT_TRUE(app::LoadStartUpEnsemble(c.path, error)) << error;
    EXPECT_EQ(sink.text.find(c.path) != std::string::npos && !c.path.empty(), c.reported) << sink.text;
    EXPECT_EQ(app::GetProgramRoot().GetCommandLinePath(), c.opened);
    ASSERT_NE(app::GetProgramRoot().GetEnsemble(), nullptr);
  }
  app::StopProgram();
}

}  // namespace
