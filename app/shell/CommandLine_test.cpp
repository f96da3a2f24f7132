// The executable's command line as a user meets it: every misuse, missing or damaged file and
// silent run answers with its exit status and one first line on standard error in the form
// "quorbel: SUBJECT: reason"; the rendered WAV files read in independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program/ProgramTestSupport.h"
#include "app/shell/Startup.h"
#include "app/program/WavWriter.h"
#include "engine/EngineTestSupport.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/files/StructureFiles.h"

#ifdef QUORBEL_PROGRAM
namespace {

using apptest::Outcome;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Standard output and error of a shell command, with its exit status.
Outcome Shell(const std::string& command) {
  VM::QB::testing::TempFolder dir;
  const int status = std::system((command + " >" + dir / "out" + " 2>" + dir / "err").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, apptest::ReadWhole(dir / "out"), apptest::ReadWhole(dir / "err")};
}

bool HasProgram(const std::string& name) { return Shell("command -v " + name).status == 0; }

// One note: a quarter at 120 BPM; the render adds its 1.5 s tail.
const std::string kNoteMidi = apptest::OneNoteMidi(96);
// A track that ends at once: no note at all.
const std::string kEmptyMidi("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26);

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::StartProgram());  // the file types the ensemble below is saved as
    dir_.write("note.mid", kNoteMidi);
    dir_.write("empty.mid", kEmptyMidi);
    dir_.write("damaged.mid", std::string("MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\0\x40", 22));
    dir_.write("damaged.ens", "not an ensemble at all");
    dir_.write("damaged.wav", std::string("RIFF\4\0\0\0WAVE", 12));
    {
      enginetest::EngineFixture f;  // an Audio In alone
      enginetest::AddAudio(f.root, kTypeAudioIn);
      ASSERT_TRUE(SaveToFile(f.root, VM::QB::FileName(dir_ / "no-out.ens")));
    }
    std::vector<float> tone(2 * 4410, 0.25f);
    std::string error;
    ASSERT_TRUE(app::WriteWavFile(dir_ / "tone.wav", tone, 2, 44100, app::WavSampleFormat::kPcm16, error)) << error;
  }
  Outcome Run(const std::vector<std::string>& args) { return apptest::RunExecutable(dir_.path(), args); }
  VM::QB::testing::TempFolder dir_;
};

TEST_F(CommandLine, EachMisuseAndBadFileHasItsStatusAndOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  };
  const std::string tmp = dir_.path();
  const Case cases[] = {
      // Bad usage: one line pointing to --help, exit 2.
      {{"--bogus"}, 2, "quorbel: --bogus: unknown switch; see --help"},
      {{"-x"}, 2, "quorbel: -x: unknown switch; see --help"},
      {{"--midi"}, 2, "quorbel: --midi needs a file name; see --help"},
      {{"--seconds", "0"}, 2, "quorbel: --seconds needs a whole number from 1 to 600000, not 0; see --help"},
      {{"--record", "r.wav", "--out", "o.wav"}, 2, "quorbel: --record records a live run; a render writes --out; see --help"},
      {{"--device", "Nothing"}, 2, "quorbel: Nothing: no device of that name; --list-devices shows them"},
      // Missing and damaged files: the file first, then the reason.
      {{"missing.ens"}, 1, "quorbel: missing.ens: cannot open: No such file or directory"},
      {{"damaged.ens"}, 1, "quorbel: damaged.ens: Not a valid Ensemble file !"},
      {{"--midi", "missing.mid"}, 1, "quorbel: missing.mid: the file does not exist"},
      {{"--midi", "damaged.mid"}, 1, "quorbel: damaged.mid: the data ends early"},
      {{"--play-file", "missing.wav"}, 1, "quorbel: missing.wav: cannot open: No such file or directory"},
      {{"--play-file", "damaged.wav"}, 1,
       "quorbel: damaged.wav: the Player cannot play it: The file " + tmp + "damaged.wav cannot be opened. damaged.wav is "
       "not a valid wavefile !"},
      {{"--out", "/nonexistent-dir/o.wav"}, 1,
       "quorbel: /nonexistent-dir/o.wav: cannot be created: the folder /nonexistent-dir does not exist"},
      // Runs that can only be silent go on, with a warning.
      {{"no-out.ens", "--out", "o.wav"}, 0, "quorbel: no-out.ens: warning: the ensemble has no Audio Out; the run is silent"},
      {{"--midi", "empty.mid", "--out", "o.wav"}, 0, "quorbel: empty.mid: warning: the MIDI file plays no note"},
      {{"--play-file", "tone.wav", "--out", "o.wav"}, 0,
       "quorbel: tone.wav: warning: the ensemble has no Audio In; the Player is not heard"},
      // A plain render says nothing on standard error (no MIDI notice either).
      {{"--midi", "note.mid", "--out", "o.wav"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "'" + a + "' ";
    SCOPED_TRACE(line);
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(FirstLine(r.err), c.firstLine) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

TEST_F(CommandLine, VersionIsTheAboutBoxVersion) {
  for (const char* sw : {"--version", "-V"}) {
    const Outcome r = Run({sw});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Quorbel " QUORBEL_VERSION_TEXT "\n");
    EXPECT_EQ(r.err, "");
  }
}

// --seconds bounds a render: the file holds exactly that long and the message says it stopped
// it; without it the message states the file's true length.
TEST_F(CommandLine, RenderLengthIsTrueAndSecondsEndsIt) {
  const Outcome whole = Run({"--midi", "note.mid", "--out", "whole.wav"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find("to whole.wav (2 s)"), std::string::npos) << whole.out;
  dir_.write("long.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0d\0\x90\x3c\x64\x83\x60\x80\x3c\0\0\xff\x2f\0",
                                     35));  // a note of 480 ticks: 2.5 s, then the tail
  const Outcome cut = Run({"--midi", "long.mid", "--seconds", "1", "--out", "cut.wav"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("to cut.wav (1 s; --seconds 1 ended it, the whole would be 4 s)"), std::string::npos)
      << cut.out;
  EXPECT_EQ(std::filesystem::file_size(dir_ / "cut.wav"), 112u + 44100u * 4);
}

// The float render opens in sox without a warning; the 16-bit one in Python's wave module.
TEST_F(CommandLine, RenderedFilesReadInOtherReaders) {
  ASSERT_EQ(Run({"--midi", "note.mid", "--float", "--out", "f.wav"}).status, 0);
  ASSERT_EQ(Run({"--midi", "note.mid", "--out", "i.wav"}).status, 0);
  if (HasProgram("python3")) {
    const Outcome py = Shell("python3 -c \"import wave; w = wave.open('" + dir_ / "i.wav" +
                             "'); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\"");
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "2 2 44100 88200\n") << py.err;
  }
  if (!HasProgram("sox") || !HasProgram("soxi")) GTEST_SKIP() << "sox is not installed";
  for (const std::string command : {"sox --i", "soxi"}) {
    const Outcome info = Shell(command + " " + dir_ / "f.wav");
    EXPECT_EQ(info.status, 0) << command;
    EXPECT_EQ(info.err, "") << command;
    EXPECT_NE(info.out.find("32-bit Floating Point PCM"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("88200 samples"), std::string::npos) << info.out;
  }
}

}  // namespace
#endif
