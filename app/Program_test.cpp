// Tests of the command line: usage, the default render and errors for missing or damaged files.
#include "app/Program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Runs the command line in-process and judges it by exit status and by the text sent to the two
// streams. Each test passes its arguments through one helper, which gives the run fresh string
// streams, so no output carries over between runs. Status 0 stands for success, 1 for a file that
// cannot be used and 2 for bad usage. Input and output files use relative names, so they land in
// the working directory.
struct Outcome {
  int status;
  std::string out, err;
};
Outcome Program(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = app::RunProgram(args, out, err);
  return {status, out.str(), err.str()};
}
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Program, HelpAndBadUsage) {
  const Outcome help = Program({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* s : {"--midi", "--out", "--float", "FILE.ens"}) EXPECT_NE(help.out.find(s), std::string::npos) << s;
  EXPECT_EQ(Program({"--bogus"}).status, 2);
  // The switch is known here, but its file name is missing.
  EXPECT_EQ(Program({"--midi"}).status, 2);
}

TEST(Program, DefaultRenderWritesTheDemo) {
  const Outcome r = Program({"--out", "program-demo.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("program-demo.wav"), std::string::npos);
  // Opening at the end makes tellg give the file size; a file that failed to open gives -1 and
  // fails the check.
  std::ifstream f("program-demo.wav", std::ios::binary | std::ios::ate);
  EXPECT_GT(static_cast<long>(f.tellg()), 44100L * 4 * 8);  // more than 8 s of 16-bit stereo
}

TEST(Program, MissingOrDamagedFilesFailWithAMessage) {
  // The length 22 is explicit because the bytes contain zeros, and a plain C string would stop
  // after "MThd". The track header announces 0x40 = 64 bytes, but none follow.
  WriteFile("damaged.mid", std::string("MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\0\x40", 22));
  WriteFile("damaged.ens", "not an ensemble at all");
  struct Case { std::vector<std::string> args; const char* message; };
  const Case cases[] = {
      {{"missing.ens"}, "cannot open missing.ens"},
      {{"damaged.ens"}, "damaged.ens"},
      {{"--midi", "missing.mid"}, "cannot open missing.mid"},
      {{"--midi", "damaged.mid"}, "damaged.mid"},
      {{"--out", "/nonexistent-dir/out.wav"}, "/nonexistent-dir/out.wav"},
  };
  for (const Case& c : cases) {
    const Outcome r = Program(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
