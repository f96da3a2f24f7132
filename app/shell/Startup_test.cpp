// Tests of the program's start-up and shut-down, through its executable run as a user would:
// the settings store lives from one run to the next, and a damaged store does not stop a run.
#include "app/shell/Startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program/ProgramTestSupport.h"
#include "platform/SettingsFile.h"
#include "qb/Settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One note of a quarter second: the shortest useful render.
const std::string kShortMidi = apptest::OneNoteMidi(48);

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Points QUORBEL_SETTINGS_DIR at a folder while it lives (the children inherit it).
class ScopedSettingsDir {
 public:
  explicit ScopedSettingsDir(const std::string& dir) {
    const char* before = std::getenv("QUORBEL_SETTINGS_DIR");
    had_ = before != nullptr;
    if (had_) before_ = before;
    setenv("QUORBEL_SETTINGS_DIR", dir.c_str(), 1);
  }
  ~ScopedSettingsDir() {
    if (had_) setenv("QUORBEL_SETTINGS_DIR", before_.c_str(), 1);
    else unsetenv("QUORBEL_SETTINGS_DIR");
  }

 private:
  bool had_ = false;
  std::string before_;
};

class ProgramSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorbel-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/short.mid", std::ios::binary) << kShortMidi;
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Outcome {
    int status = -1;
    std::string err;
  };
  // One run of the program's executable: the demo ensemble plays the short phrase into a file.
  Outcome RunOnce() {
    ScopedSettingsDir env(dir_);
    const std::string wav = dir_ + "/out.wav", errPath = dir_ + "/stderr.txt";
    fs::remove(wav);
    std::vector<std::string> args = {QUORBEL_PROGRAM, "--midi", dir_ + "/short.mid", "--out", wav};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, QUORBEL_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.err = ReadAll(errPath);
    if (!fs::exists(wav)) o.status = -2;
    return o;
  }

  // The program's user settings as the next run finds them (-99: missing).
  int32_t Stored(const char* name) {
    ScopedSettingsDir env(dir_);
    VM::QB::RegistrySettings store;
    store.open(app::kApplicationName);
    int32_t value = -99;
    return store.getInt(name, -99, value, VM::QB::kReadUser) ? value : -99;
  }
  void Store(const char* name, int32_t value) {
    ScopedSettingsDir env(dir_);
    VM::QB::RegistrySettings store;
    store.open(app::kApplicationName);
    ASSERT_TRUE(store.setInt(name, value, VM::QB::kWriteUser));
  }
  std::string UserFile() {
    ScopedSettingsDir env(dir_);
    return platform::settingsFilePath(platform::SettingsScope::User, "Vellmark", app::kApplicationName);
  }

  std::string dir_;
};

// The first run leaves its settings behind; what the store holds before a run is what it reads
// (an undo limit below 1 is read as 1 and kept so).
TEST_F(ProgramSettings, ASettingOfOneRunIsReadByTheNext) {
  Outcome first = RunOnce();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Stored("UndoMax"), 20);
  EXPECT_EQ(Stored("QWERTYMidi"), 1);

  Store("UndoMax", 0);
  Store("QWERTYMidi", 7);
  Outcome second = RunOnce();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Stored("UndoMax"), 1);
  EXPECT_EQ(Stored("QWERTYMidi"), 7);
  EXPECT_EQ(second.err.find("damaged"), std::string::npos) << second.err;
}

// A damaged store: the run warns, plays with the defaults, and keeps the damaged file aside.
TEST_F(ProgramSettings, ADamagedSettingsFileGivesAWarningAndTheDefaults) {
  const std::string path = UserFile();
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "dword UndoMax=banana\n[unclosed\n";
  Outcome run = RunOnce();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("The settings file " + path + " is damaged"), std::string::npos) << run.err;
  EXPECT_EQ(Stored("UndoMax"), 20);
  EXPECT_EQ(ReadAll(path + ".damaged"), "dword UndoMax=banana\n[unclosed\n");

  Outcome next = RunOnce();
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err.find("damaged"), std::string::npos) << next.err;
}

}  // namespace
