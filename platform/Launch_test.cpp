// Tests of starting programs (argument lists, never a shell) and of the save-chooser hook.
#include "platform/Launch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace platform {
namespace {

TEST(LaunchTest, CommandLinesSplitByWindowsRules) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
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
  setLaunchHook([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    args = a;
    return true;
  });
  EXPECT_TRUE(launchProgram("/opt/editor", {"one", "two words"}));
  setLaunchHook(nullptr);
  EXPECT_EQ(program, "/opt/editor");
  EXPECT_EQ(args, (std::vector<std::string>{"one", "two words"}));
  EXPECT_FALSE(launchProgram("", {}));
  EXPECT_FALSE(launchProgram("/no/such/program", {}));
}

TEST(LaunchTest, ArgumentsReachTheProgramUnparsedByAShell) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorbel-launch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::string odd = folder + "/a b;$(echo x)";
  ASSERT_TRUE(launchProgram("/usr/bin/touch", {odd}));
  for (int i = 0; i < 200 && !std::filesystem::exists(odd); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(odd));
  std::filesystem::remove_all(folder);
}

TEST(LaunchTest, SaveChooserAnswersCancelWithoutAChooser) {
  SaveFileRequest request;
  request.title = "Save";
  EXPECT_FALSE(chooseSaveFile(request).has_value());
  setSaveFileChooser([](const SaveFileRequest& r) { return std::optional<std::string>(r.initialFolder + "/x"); });
  request.initialFolder = "/tmp";
  EXPECT_EQ(chooseSaveFile(request), std::optional<std::string>("/tmp/x"));
  setSaveFileChooser(nullptr);
  EXPECT_FALSE(chooseSaveFile(request).has_value());
}

TEST(LaunchTest, OpenChooserIsItsOwnHookAndAnswersCancelWithoutOne) {
  OpenFileRequest request;
  request.title = "Where is \"a.wav\"?";
  EXPECT_FALSE(chooseOpenFile(request).has_value());
  setSaveFileChooser([](const SaveFileRequest&) { return std::optional<std::string>("/save"); });
  EXPECT_FALSE(chooseOpenFile(request).has_value());
  setOpenFileChooser([](const OpenFileRequest& r) { return std::optional<std::string>(r.title); });
  EXPECT_EQ(chooseOpenFile(request), std::optional<std::string>(request.title));
  EXPECT_EQ(chooseSaveFile(request), std::optional<std::string>("/save"));
  setOpenFileChooser(nullptr);
  setSaveFileChooser(nullptr);
  EXPECT_FALSE(chooseOpenFile(request).has_value());
}

}  // namespace
}  // namespace platform
