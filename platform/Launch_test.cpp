// Tests of starting programs (argument lists, never a shell) and of the save-chooser hook.
#include "platform/Launch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Each case compares the whole list, so a lost or an extra empty argument fails too.
TEST(LaunchTest, CommandLinesSplitByWindowsRules) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // In the case that starts with "say, each doubled quote inside the quotes gives a literal one
  // and the last single quote closes the group. The case with two backslashes before a quote keeps
  // one backslash and still groups "b c". The semicolon case shows that shell signs are plain
  // characters here.
  const Case cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\\\\server\\share", {"\\\\server\\share"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"x; rm -rf /", {"x;", "rm", "-rf", "/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitCommandLine(c.text), c.args);
  }
}

TEST(LaunchTest, HookReceivesProgramAndArguments) {
  std::string program;
  std::vector<std::string> args;
  // The hook writes to the locals above by reference, so it has to be removed before they go out
  // of scope.
  setLaunchHook([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    args = a;
    return true;
  });
  EXPECT_TRUE(launchProgram("/opt/editor", {"one", "two words"}));
  setLaunchHook(nullptr);
  EXPECT_EQ(program, "/opt/editor");
  EXPECT_EQ(args, (std::vector<std::string>{"one", "two words"}));
  // With the hook gone these calls take the real path: the empty name is refused before a spawn,
  // the missing program by the spawn itself.
  EXPECT_FALSE(launchProgram("", {}));
  EXPECT_FALSE(launchProgram("/no/such/program", {}));
}

TEST(LaunchTest, ArgumentsReachTheProgramUnparsedByAShell) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorbel-launch-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why folder is a writable string; the
  // later paths are built from the result.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  // A path is taken as it is, a bare name is found on PATH.
  for (const char* program : {"/usr/bin/touch", "touch"}) {
    // A shell would split this name at the blank and the semicolon and run the part in brackets.
    // The file appears under exactly this name only if the argument arrives whole. The different
    // endings keep the second round from finding the first round's file.
    std::string odd = folder + "/a b;$(echo x) " + (program[0] == '/' ? "path" : "name");
    ASSERT_TRUE(launchProgram(program, {odd})) << program;
    // launchProgram does not wait for the child, so the test polls: at most 2000 times 10 ms,
    // about 20 seconds, and it leaves as soon as the file exists.
    for (int i = 0; i < 2000 && !std::filesystem::exists(odd); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::exists(odd)) << program;
  }
  EXPECT_FALSE(launchProgram("quorbel-no-such-program", {}));
  std::filesystem::remove_all(folder);
}

// Answers what it was told and keeps the requests.
struct ScriptedChooser : FileChooser {
  std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& r) override {
    opened.push_back(r);
    return FileChoice{"/tmp/a.wav", 2};
  }
  std::optional<FileChoice> chooseSaveFile(const FileChooserRequest& r) override {
    // Builds the answer from the request, so the test can tell that folder and filter index came
    // through unchanged.
    return FileChoice{r.initialFolder + "/x", r.filterIndex};
  }
  std::vector<FileChooserRequest> opened;
};

// Covers the three states of each call: no chooser, a chooser that overrides it, and, for the
// folder, one that leaves the default.
TEST(LaunchTest, ChoosersCancelWithoutAChooserAndAnswerThroughTheInstalledOne) {
  FileChooserRequest request;
  request.title = "Save";
  request.initialFolder = "/tmp";
  FolderChooserRequest folder{"Folder", "/"};
  EXPECT_FALSE(chooseSaveFile(request).has_value());
  EXPECT_FALSE(chooseOpenFile(request).has_value());
  EXPECT_FALSE(chooseFolder(folder).has_value());
  ScriptedChooser chooser;
  FileChooser* previous = SetFileChooser(&chooser);
  EXPECT_EQ(previous, nullptr);
  request.filterIndex = 3;
  const auto saved = chooseSaveFile(request);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, "/tmp/x");
  EXPECT_EQ(saved->filterIndex, 3);
  EXPECT_EQ(chooseOpenFile(request)->filterIndex, 2);
  EXPECT_EQ(chooser.opened.size(), 1u);
  // A chooser that leaves a call alone cancels it.
  EXPECT_FALSE(chooseFolder(folder).has_value());
  // Uninstalls the chooser before the local object is destroyed; the global pointer would
  // otherwise dangle into later tests.
  EXPECT_EQ(SetFileChooser(nullptr), &chooser);
  EXPECT_FALSE(chooseOpenFile(request).has_value());
}

TEST(LaunchTest, FilterPatternsMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // The pairs mark the limits: '?' takes exactly one character, so take12 fails, and a pattern
  // must reach the end of the name, so a.ens.bak fails. Empty alternatives before "*.WAV" are
  // passed over.
  const Case cases[] = {
      {"loop.wav", "*.wav;*.aif", true},     {"LOOP.WAV", "*.wav;*.aif", true},
      {"Drums.Aif", "*.wav;*.aif", true},    {"drums.aiff", "*.wav;*.aif", false},
      {"readme", "*.*", true},               {"a.ens", "*.ens", true},
      {"a.ens.bak", "*.ens", false},         {"take1.wav", "take?.wav", true},
      {"take12.wav", "take?.wav", false},    {"x.wav", "", false},
      {"x.wav", ";;*.WAV", true},            {"", "*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFilterPattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
  }
}

TEST(LaunchTest, OpenChooserIsItsOwnCallAndAnswersCancelWithoutOne) {
  // Overrides one method, so opening falls to the base class and cancels even while a chooser is
  // installed.
  struct SaveOnly : FileChooser {
    std::optional<FileChoice> chooseSaveFile(const FileChooserRequest&) override { return FileChoice{"/save", 1}; }
  } saveOnly;
  struct Both : SaveOnly {
    std::optional<FileChoice> chooseOpenFile(const FileChooserRequest& r) override { return FileChoice{r.title, 0}; }
  } both;
  OpenFileRequest request;
  request.title = "Where is \"a.wav\"?";
  EXPECT_FALSE(chooseOpenFile(request).has_value());
  FileChooser* previous = SetFileChooser(&saveOnly);
  EXPECT_FALSE(chooseOpenFile(request).has_value());
  SetFileChooser(&both);
  EXPECT_EQ(chooseOpenFile(request)->path, request.title);
  EXPECT_EQ(chooseSaveFile(request)->path, "/save");
  // Puts back what was there before the first install, which the last check expects to be no
  // chooser.
  SetFileChooser(previous);
  EXPECT_FALSE(chooseOpenFile(request).has_value());
}

}  // namespace
}  // namespace platform
