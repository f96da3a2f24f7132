// Tests of the command line: usage, the default render, errors for missing or damaged files,
// refused arguments that would lose data, and a failed write that keeps the old file.
#include "app/program/Program.h"
#include "app/program/ProgramTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/TModulMem.h"

namespace {

namespace fs = std::filesystem;

using apptest::Outcome;
using apptest::Program;
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder for one test, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quorbel-program-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Every file in the folder with its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(path_))
      files[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<folder>";
    return files;
  }

 private:
  std::string path_;
};

// One track: a note on and its note off a quarter later.
std::string SmallMidiFile() { return apptest::OneNoteMidi(96); }

TEST(Program, HelpAndBadUsage) {
  const Outcome help = Program({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* s : {"--midi", "--out", "--float", "--scalar", "FILE.ens"}) EXPECT_NE(help.out.find(s), std::string::npos) << s;
  EXPECT_EQ(Program({"--bogus"}).status, 2);
  EXPECT_EQ(Program({"--midi"}).status, 2);
}

TEST(Program, DefaultRenderWritesTheDemo) {
  Folder d;
  const Outcome r = Program({"--out", d / "program-demo.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("program-demo.wav"), std::string::npos);
  std::ifstream f(d / "program-demo.wav", std::ios::binary | std::ios::ate);
  EXPECT_GT(static_cast<long>(f.tellg()), 44100L * 4 * 8);  // more than 8 s of 16-bit stereo
}

// --scalar renders on scalar kernels for that run only; the next run follows the setting again,
// and both sound alike within two 16-bit steps.
TEST(Program, ScalarRendersOnScalarKernelsForOneRun) {
  Folder d;
  WriteFile(d / "note.mid", SmallMidiFile());
  const Outcome scalar = Program({"--scalar", "--midi", d / "note.mid", "--out", d / "scalar.wav"});
  ASSERT_EQ(scalar.status, 0) << scalar.err;
  EXPECT_FALSE(AreVectorKernelsEnabled());
  const Outcome chosen = Program({"--midi", d / "note.mid", "--out", d / "chosen.wav"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(AreVectorKernelsEnabled(), GetOptimizationSetting());
  const std::string a = ReadFile(d / "scalar.wav"), b = ReadFile(d / "chosen.wav");
  ASSERT_EQ(a.size(), b.size());
  const size_t data = a.find("data");
  ASSERT_NE(data, std::string::npos);
  ASSERT_EQ(b.find("data"), data);
  int worst = 0;
  for (size_t i = data + 8; i + 1 < a.size(); i += 2) {
    const int x = static_cast<int16_t>(static_cast<uint8_t>(a[i]) | static_cast<uint8_t>(a[i + 1]) << 8);
    const int y = static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    worst = std::max(worst, std::abs(x - y));
  }
  EXPECT_LE(worst, 2);
}

TEST(Program, MissingOrDamagedFilesFailWithAMessage) {
  Folder d;
  WriteFile(d / "damaged.mid", std::string("MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\0\x40", 22));
  WriteFile(d / "damaged.ens", "not an ensemble at all");
  struct Case { std::vector<std::string> args; const char* message; };
  const Case cases[] = {
      {{"missing.ens"}, "missing.ens: cannot open"},
      {{d / "damaged.ens"}, "damaged.ens"},
      {{"--midi", "missing.mid"}, "missing.mid: the file does not exist"},
      {{"--midi", d / "damaged.mid"}, "damaged.mid"},
      {{"--out", "/nonexistent-dir/out.wav"}, "/nonexistent-dir/out.wav"},
  };
  for (const Case& c : cases) {
    const Outcome r = Program(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Arguments that would destroy an input, write a file named after a switch, read a switch as a
// file or read a folder: each is refused with its reason, and no file changes.
TEST(Program, RefusedArgumentsLeaveEveryFileAsItWas) {
  Folder d;
  const std::string ens = d / "in.ens", mid = d / "in.mid";
  fs::copy_file(QUORBEL_SOURCE_DIR "/resources/demo.ens", ens);
  WriteFile(mid, SmallMidiFile());
  WriteFile(d / "old.wav", "an old take");
  ASSERT_EQ(link(mid.c_str(), (d / "linked.mid").c_str()), 0);
  fs::create_directory(d / "sub");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{ens, "--out", ens}, 2, "--out " + ens + " is the ensemble being read"},
      {{"--midi", mid, "--out", mid}, 2, "is the MIDI file being read"},
      {{"--midi", mid, "--out", d / "sub/../in.mid"}, 2, "is the MIDI file being read"},
      {{"--midi", d / "linked.mid", "--out", mid}, 2, "is the MIDI file being read"},
      {{ens, "--midi", mid, "--out", ens}, 2, "is the ensemble being read"},
      {{"--out", "--float"}, 2, "--out needs a file name, not the switch --float"},
      {{"--midi", "--out", d / "old.wav"}, 2, "--midi needs a file name, not the switch --out"},
      {{"--midi", ""}, 2, "--midi needs a file name, not an empty word"},
      {{"--out", ""}, 2, "--out needs a file name, not an empty word"},
      {{"--out"}, 2, "--out needs a file name"},
      {{""}, 2, "an empty word is not an ensemble file name"},
      {{ens, ens}, 2, "one ensemble at a time"},
      {{"--bogus"}, 2, "--bogus: unknown switch"},
      {{"--midi", d / "sub", "--out", d / "old.wav"}, 1, d / "sub: it is not a file"},
      {{d / "sub", "--out", d / "old.wav"}, 1, d / "sub: is not a file"},
      {{"--out", d / "sub"}, 1, d / "sub: cannot be created"},
  };
  const auto before = d.Contents();
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "'" + a + "' ";
    SCOPED_TRACE(line);
    const Outcome r = Program(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind("quorbel: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(d.Contents(), before);
  }
  EXPECT_FALSE(fs::exists("--float"));
}

// A FIFO named as the ensemble, the MIDI file or the file to play is refused at once, without
// waiting for a writer. Should a run open the FIFO, a writer comes after 30 s so that the test
// ends and fails.
TEST(Program, AFifoIsRefusedAtOnce) {
  Folder d;
  const std::string fifo = d / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case { std::vector<std::string> args; std::string message; };
  const Case cases[] = {
      {{fifo, "--out", d / "o.wav"}, fifo + ": is not a file"},
      {{"--midi", fifo, "--out", d / "o.wav"}, fifo + ": it is not a file"},
      {{"--play-file", fifo, "--out", d / "o.wav"}, fifo + ": is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::mutex m;
    std::condition_variable cv;
    bool done = false, waitedOn = false;
    std::thread writer([&] {
      std::unique_lock<std::mutex> lock(m);
      if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
      waitedOn = true;
      lock.unlock();
      // The run waits in its open for reading: an open for writing now meets it.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    const Outcome r = Program(c.args);
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_one();
    writer.join();
    EXPECT_FALSE(waitedOn) << "the run waited 30 s for a writer of the FIFO";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d / "o.wav"));
  }
}

#ifdef QUORBEL_PROGRAM
// The program itself in a child process under a file-size limit smaller than its WAV file: the
// write fails with a message and exit 1, the old file stays whole and no temporary file is left.
// Either way the file-size signal is set up, the program gets the error, not the signal.
TEST(Program, FailedWriteKeepsTheOldFile) {
  for (const bool ignoreSignal : {true, false}) {
    SCOPED_TRACE(ignoreSignal ? "SIGXFSZ ignored" : "SIGXFSZ default");
    Folder d;
    const std::string target = d / "take.wav", log = d.path() + ".log";
    WriteFile(target, "the old take, kept");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit limit = {64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(QUORBEL_PROGRAM, "quorbel", "--out", target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string messages = ReadFile(log);
    std::remove(log.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << messages;
    EXPECT_NE(messages.find("quorbel: " + target + ": cannot be written: File too large"), std::string::npos) << messages;
    const std::map<std::string, std::string> kept = {{"take.wav", "the old take, kept"}};
    EXPECT_EQ(d.Contents(), kept);
  }
}
#endif

}  // namespace
