// Tests of the command-line parser: switches, the file name, the print extras and the final rule.
#include "wka/CommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Goes through SetProcessArguments and the one-argument overload, so the process-wide store is
// tested together with the parser. The word inserted at the front takes the program name's place,
// which the parser skips by starting at index 1.
VM::WKA::CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quorbel");
  // These pointers borrow from the strings in args, so args must not change after this.
  // SetProcessArguments makes its own copies, and nothing borrowed outlives the call.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  VM::WKA::SetProcessArguments(static_cast<int>(argv.size()), argv.data());
  VM::WKA::CommandLine parser;
  VM::WKA::parseCommandLine(parser);
  return parser;
}

TEST(CommandLine, SwitchesFileNamesAndExtras) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t flags;
    std::string fileName;
    std::vector<std::string> extras;
  };
  // For "-p" with a file, the switch clears the initial 4 and sets 16, the file is stored, and the
  // final rule leaves the nonzero flags alone. "-P" matches no kind, so flags drop to 0 and a file
  // after it turns them into 8. The file rows expect the path back unchanged, which holds as long
  // as no such file exists on the machine.
  const Case cases[] = {
      {{}, 4, "", {"", "", ""}},
      {{"/home/u/a.ens"}, 8, "/home/u/a.ens", {"", "", ""}},
      {{"/home/u/a.ens", "/home/u/b.ens"}, 8, "/home/u/b.ens", {"", "", ""}},
      {{"-register"}, 1, "", {"", "", ""}},
      {{"-REGISTER"}, 1, "", {"", "", ""}},
      // A file after a register switch is ignored.
      {{"-REGSERVER", "/home/u/a.ens"}, 1, "", {"", "", ""}},
      {{"-register", "/home/u/a.ens"}, 1, "", {"", "", ""}},
      {{"-Unregister"}, 2, "", {"", "", ""}},
      {{"-unregserver", "/x"}, 2, "", {"", "", ""}},
      {{"-register", "-unregister"}, 3, "", {"", "", ""}},
      {{"-p", "/home/u/a.ens"}, 16, "/home/u/a.ens", {"", "", ""}},
      {{"-P", "/home/u/a.ens"}, 8, "/home/u/a.ens", {"", "", ""}},
      {{"-P"}, 0, "", {"", "", ""}},
      {{"-pt", "a", "b", "c", "d"}, 32, "", {"a", "b", "c"}},
      {{"-pt", "a"}, 32, "", {"a", "", ""}},
      {{"-other"}, 0, "", {"", "", ""}},
      {{"-other", "/home/u/a.ens"}, 8, "/home/u/a.ens", {"", "", ""}},
      // A leading slash before a switch word that names nothing on disk is a switch.
      {{"/regserver"}, 1, "", {"", "", ""}},
      {{"/UnRegServer"}, 2, "", {"", "", ""}},
      // Any other word with a leading slash is a path, and so is an existing one.
      {{"/other"}, 8, "/other", {"", "", ""}},
      {{"/home/u/register"}, 8, "/home/u/register", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const VM::WKA::CommandLine p = Parse(c.args);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.fileName, c.fileName);
    EXPECT_EQ((std::vector<std::string>{p.extra1, p.extra2, p.extra3}), c.extras);
  }
}

// Calls handleArgument directly because parseCommandLine drops its result.
TEST(CommandLine, ARefusedArgumentIsDroppedAndSkipsTheFinalRule) {
  VM::WKA::CommandLine p;
  EXPECT_TRUE(p.handleArgument("register", true, false));
  EXPECT_FALSE(p.handleArgument("/home/u/a.ens", false, true));
  EXPECT_EQ(p.flags, 1u);
  EXPECT_TRUE(p.fileName.empty());
}

TEST(CommandLine, AnExistingFileIsStoredByItsRealPath) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("quorbel-cmdline-" + std::to_string(getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.ens") << "x";
  fs::create_symlink(dir / "a.ens", dir / "link.ens");
  // The temporary folder may itself be reached through a link, so the expected value is resolved
  // too.
  const std::string real = fs::canonical(dir / "a.ens").string();
  EXPECT_EQ(Parse({(dir / "sub" / ".." / "a.ens").string()}).fileName, real);
  EXPECT_EQ(Parse({(dir / "link.ens").string()}).fileName, real);
  fs::remove_all(dir);
}

}  // namespace
