// Tests of the render's output file through the executable: every kind of target against the
// exit status, the message and what remains. Only a regular file is replaced; a link leads to the
// file it names; a FIFO takes the WAV bytes in place and stays a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program/ProgramTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Equal bytes, reported by their sizes (a WAV file is too long to print).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " bytes, not the " << expected.size() << " expected";
}

bool IsFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Reads a FIFO to its end on a thread of its own. Opening waits for a writer; when the program
// never opens the FIFO, Release lets the reader go with nothing.
class FifoReader {
 public:
  explicit FifoReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          std::ifstream in(path_, std::ios::binary);
          bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }) {}
  ~FifoReader() { Bytes(); }
  const std::string& Bytes() {
    if (thread_.joinable()) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      thread_.join();
    }
    return bytes_;
  }

 private:
  std::string path_;
  std::string bytes_;
  std::thread thread_;
};

class OutputTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorbel-targets-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ + "/settings");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  using Outcome = apptest::Outcome;
  // A short render of the demo on the File device into target, in the test's settings folder.
  Outcome Render(const std::string& target) {
    return apptest::RunExecutable(Path("settings"), {"--device", "File", "--seconds", "1", "--out", target}, "", 120.0);
  }

  std::string dir_;
};

TEST_F(OutputTargets, EveryKindOfTargetAgainstOutcomeAndWhatRemains) {
  // The bytes every written target must get.
  const Outcome first = Render(Path("reference.wav"));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string wav = ReadAll(Path("reference.wav"));
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(wav.substr(0, 4), "RIFF");

  struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the target, answers its path
    int status;
    std::string message;  // part of the error; empty when the render succeeds
    std::function<void(const std::string& target, const std::string& fifoBytes)> check;
  };
  const Case cases[] = {
      {"new regular file", [&] { return Path("new.wav"); }, 0, "",
       [&](const std::string& t, const std::string&) { EXPECT_TRUE(SameBytes(ReadAll(t), wav)); }},
      {"existing regular file",
       [&] {
         std::ofstream(Path("old.wav")) << "an old take";
         return Path("old.wav");
       },
       0, "", [&](const std::string& t, const std::string&) { EXPECT_TRUE(SameBytes(ReadAll(t), wav)); }},
      {"link to a file",
       [&] {
         std::ofstream(Path("named.wav")) << "an old take";
         fs::create_symlink("named.wav", Path("link.wav"));
         return Path("link.wav");
       },
       0, "",
       [&](const std::string& t, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(t));
         EXPECT_TRUE(SameBytes(ReadAll(Path("named.wav")), wav));
       }},
      {"FIFO",
       [&] {
         EXPECT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
         return Path("fifo");
       },
       0, "",
       [&](const std::string& t, const std::string& fifoBytes) {
         EXPECT_TRUE(IsFifo(t));
         EXPECT_TRUE(SameBytes(fifoBytes, wav));
       }},
      {"folder",
       [&] {
         fs::create_directory(Path("folder"));
         return Path("folder");
       },
       1, Path("folder") + ": cannot be created: it is a folder",
       [&](const std::string& t, const std::string&) {
         EXPECT_TRUE(fs::is_directory(t));
         EXPECT_TRUE(fs::is_empty(t));
       }},
      {"missing folder", [&] { return Path("missing/take.wav"); }, 1,
       "the folder " + Path("missing") + " does not exist",
       [&](const std::string&, const std::string&) { EXPECT_FALSE(fs::exists(Path("missing"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.make();
    std::unique_ptr<FifoReader> reader;
    if (IsFifo(target)) reader = std::make_unique<FifoReader>(target);
    const Outcome r = Render(target);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    c.check(target, reader ? reader->Bytes() : std::string());
  }
  // No temporary file is left beside the targets.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string().rfind(".", 0), 0u) << e.path();
}

}  // namespace
