// Tests of the settings file: persistence, key trees, escaping, damage and sharing.
#include "platform/SettingsFile.h"

#include "platform/DebugOutput.h"
#include "platform/ReplacementCountTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

SettingValue sz(const std::string& text) { return {SettingType::String, text + '\0'}; }
SettingValue dword(uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return {SettingType::Dword, b};
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qsettingsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "app" / "settings").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string readRaw() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsFileTest, ValuesSurviveANewObjectWithTypesAndKeys) {
  {
    SettingsFile f(path_);
    EXPECT_FALSE(f.get("", "Latency"));
    EXPECT_FALSE(fs::exists(path_));  // reading creates nothing
    EXPECT_TRUE(f.set("", "Latency", dword(0xBF800000u)));
    EXPECT_TRUE(f.set("", "Empty", sz("")));
    EXPECT_TRUE(f.set("Sub\\Deeper", "Name", sz("text")));
  }
  SettingsFile g(path_);
  auto v = g.get("", "latency");  // names compare without case
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, SettingType::Dword);
  EXPECT_EQ(v->bytes, dword(0xBF800000u).bytes);
  ASSERT_TRUE(g.get("", "Empty"));
  EXPECT_EQ(g.get("", "Empty")->bytes, std::string(1, '\0'));
  ASSERT_TRUE(g.get("\\sub\\DEEPER\\", "name"));
  EXPECT_EQ(g.get("Sub\\Deeper", "Name")->bytes, sz("text").bytes);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFileTest, AwkwardNamesAndTextsRoundTrip) {
  const std::string name = "a=b %20 [x] ;c";
  std::string text = "line1\nline2\r\t100% \x01\xE9";
  text.push_back('\0');
  text += "after zero";
  {
    SettingsFile f(path_);
    ASSERT_TRUE(f.set("K]ey[", name, sz(text)));
    ASSERT_TRUE(f.set("", "", sz("default value")));
  }
  SettingsFile g(path_);
  ASSERT_TRUE(g.get("K]ey[", name));
  EXPECT_EQ(g.get("K]ey[", name)->bytes, sz(text).bytes);
  ASSERT_TRUE(g.get("", ""));
  EXPECT_FALSE(g.damaged());
}

TEST_F(SettingsFileTest, EraseValueAndKeyTrees) {
  SettingsFile f(path_);
  ASSERT_TRUE(f.set("A", "v", dword(1)));
  ASSERT_TRUE(f.set("A\\B\\C", "v", dword(2)));
  ASSERT_TRUE(f.set("AB", "v", dword(3)));
  EXPECT_TRUE(f.erase("A", "V"));
  EXPECT_FALSE(f.erase("A", "v"));  // already gone
  EXPECT_TRUE(f.hasKey("A"));        // a key outlives its values
  EXPECT_TRUE(f.eraseKey("a"));
  EXPECT_FALSE(f.hasKey("A"));
  EXPECT_FALSE(f.get("A\\B\\C", "v"));
  EXPECT_TRUE(f.get("AB", "v"));  // a sibling with the same prefix stays
  EXPECT_FALSE(f.eraseKey("A"));
  EXPECT_FALSE(f.eraseKey(""));   // the top key stays
  SettingsFile g(path_);
  EXPECT_FALSE(g.hasKey("A\\B"));
  EXPECT_TRUE(g.hasKey("AB"));
}

TEST_F(SettingsFileTest, DamagedFileReadsEmptyIsReportedOnceAndKept) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::vector<std::string> damaged = {
      "; Quorbel settings 1\nsz Name\n",          // no '='
      "dword X=0x123\n",                          // short number
      "blob X=00\n",                              // unknown type
      "sz X=100%\n",                              // broken escape
      "[unclosed\n",
  };
  for (const std::string& content : damaged) {
    { std::ofstream(path_, std::ios::trunc) << content; }
    std::vector<std::string> traces;
    setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
    SettingsFile f(path_);
    EXPECT_FALSE(f.get("", "X")) << content;
    EXPECT_FALSE(f.get("", "Name")) << content;
    EXPECT_TRUE(f.damaged()) << content;
    setDebugOutputSink({});
    EXPECT_EQ(traces.size(), 1u) << content;
  }
  SettingsFile f(path_);
  ASSERT_TRUE(f.set("", "X", dword(7)));
  EXPECT_FALSE(f.damaged());
  EXPECT_TRUE(fs::exists(path_ + ".damaged"));
  SettingsFile g(path_);
  ASSERT_TRUE(g.get("", "X"));
}

// A value longer than a settings line can sensibly be is left out of what is read, said once,
// and gone from the file with the next write; one is never stored either. The other values of
// the file stay.
TEST_F(SettingsFileTest, AnOverlongValueIsLeftOutSaidOnceAndNotWrittenBack) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string huge(SettingsFile::kMaxValueBytes + 1, 'x');
  std::string encoded;  // one byte more than the bound, each written "%0A"
  for (size_t i = 0; i <= SettingsFile::kMaxValueBytes; ++i) encoded += "%0A";
  {
    std::ofstream(path_, std::ios::trunc) << "; Quorbel settings 1\nsz Huge=" << huge << "\nsz Kept=yes\n[Sub]\nsz Escaped="
                                          << encoded << "\nsz Fits=" << std::string(SettingsFile::kMaxValueBytes, 'y')
                                          << "\n";
  }
  std::vector<std::string> traces;
  setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  SettingsFile f(path_);
  EXPECT_FALSE(f.get("", "Huge"));
  EXPECT_FALSE(f.get("Sub", "Escaped"));
  ASSERT_TRUE(f.get("", "Kept"));
  ASSERT_TRUE(f.get("Sub", "Fits"));
  EXPECT_EQ(f.get("Sub", "Fits")->bytes.size(), SettingsFile::kMaxValueBytes + 1);
  EXPECT_FALSE(f.damaged());
  ASSERT_TRUE(f.set("", "Other", dword(1)));
  EXPECT_FALSE(f.set("", "Long", sz(huge)));
  setDebugOutputSink({});
  ASSERT_EQ(traces.size(), 3u);
  EXPECT_NE(traces[0].find("the value Huge is longer than 65536 bytes"), std::string::npos) << traces[0];
  EXPECT_NE(traces[1].find("the value Sub\\Escaped is longer"), std::string::npos) << traces[1];
  EXPECT_NE(traces[2].find("the value Long is longer"), std::string::npos) << traces[2];
  const std::string raw = readRaw();
  EXPECT_EQ(raw.find("Huge"), std::string::npos);
  EXPECT_EQ(raw.find("Escaped"), std::string::npos);
  EXPECT_NE(raw.find("sz Kept=yes"), std::string::npos);
  EXPECT_LT(raw.size(), 2 * SettingsFile::kMaxValueBytes);
}

// A settings file that cannot be read is said so with the reason, and never replaced by what
// this program would write in its place.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsSaidAndLeftAsItIs) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  fs::create_directories(fs::path(path_).parent_path());
  { std::ofstream(path_) << "; Quorbel settings 1\nsz Mine=kept\n"; }
  ASSERT_EQ(::chmod(path_.c_str(), 0200), 0);
  std::vector<std::string> traces;
  setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  {
    SettingsFile f(path_);
    EXPECT_FALSE(f.get("", "Mine"));
    EXPECT_FALSE(f.set("", "X", dword(1)));
  }
  setDebugOutputSink({});
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  ASSERT_FALSE(traces.empty());
  EXPECT_NE(traces[0].find(path_ + " cannot be read (Permission denied)"), std::string::npos) << traces[0];
  EXPECT_TRUE(SettingsFile(path_).get("", "Mine"));
}

TEST_F(SettingsFileTest, TwoStoresOnOneFileKeepEachOthersChanges) {
  SettingsFile a(path_), b(path_);
  ASSERT_TRUE(a.set("", "one", dword(1)));
  EXPECT_TRUE(b.get("", "one"));  // b sees a's write
  ASSERT_TRUE(b.set("", "two", dword(2)));
  ASSERT_TRUE(a.set("", "three", dword(3)));  // a reads again before it writes
  SettingsFile c(path_);
  EXPECT_TRUE(c.get("", "one"));
  EXPECT_TRUE(c.get("", "two"));
  EXPECT_TRUE(c.get("", "three"));
  EXPECT_TRUE(c.flush());
}

// Held changes are seen by reads and reach the file in one replacement at the flush, on top of
// what another store wrote meanwhile; after the flush every change is written at once again,
// and what is held when the object ends is written then.
TEST_F(SettingsFileTest, HeldChangesReachTheFileInOneReplacement) {
  SettingsFile f(path_), other(path_);
  ASSERT_TRUE(f.set("", "Before", dword(1)));
  ASSERT_TRUE(f.set("Gone\\Deep", "K", sz("x")));
  testing::ReplacementCount replaced(path_);
  ASSERT_TRUE(replaced.watching());

  f.holdChanges();
  EXPECT_TRUE(f.set("", "A", dword(2)));
  EXPECT_TRUE(f.set("", "A", dword(3)));
  EXPECT_TRUE(f.set("Sub", "Name", sz("text")));
  EXPECT_TRUE(f.erase("", "Before"));
  EXPECT_TRUE(f.eraseKey("Gone"));
  EXPECT_FALSE(f.erase("", "Before"));  // already gone in what the reads see
  EXPECT_EQ(replaced.count(), 0);
  ASSERT_TRUE(other.set("", "Other", dword(5)));
  EXPECT_EQ(replaced.count(), 1);
  ASSERT_TRUE(f.get("", "Other"));  // read again, the held changes still on top
  EXPECT_EQ(f.get("", "A")->bytes, dword(3).bytes);
  EXPECT_FALSE(f.get("", "Before"));
  EXPECT_FALSE(f.hasKey("Gone"));

  EXPECT_TRUE(f.flush());
  EXPECT_EQ(replaced.count(), 2);
  {
    SettingsFile g(path_);
    ASSERT_TRUE(g.get("", "A"));
    EXPECT_EQ(g.get("", "A")->bytes, dword(3).bytes);
    EXPECT_TRUE(g.get("Sub", "Name"));
    EXPECT_TRUE(g.get("", "Other"));
    EXPECT_FALSE(g.get("", "Before"));
    EXPECT_FALSE(g.hasKey("Gone"));
  }
  EXPECT_TRUE(f.set("", "After", dword(6)));
  EXPECT_EQ(replaced.count(), 3);

  {
    SettingsFile h(path_);
    h.holdChanges();
    EXPECT_TRUE(h.set("", "AtTheEnd", dword(7)));
    EXPECT_TRUE(h.set("", "AtTheEnd2", dword(8)));
  }
  EXPECT_EQ(replaced.count(), 4);
  EXPECT_TRUE(SettingsFile(path_).get("", "AtTheEnd2"));
}

TEST_F(SettingsFileTest, UnwritablePlaceFailsQuietly) {
  std::ofstream(dir_ / "plainfile") << "x";
  SettingsFile f((dir_ / "plainfile" / "app" / "settings").string());
  EXPECT_FALSE(f.set("", "X", dword(1)));
  EXPECT_FALSE(f.get("", "X"));
  EXPECT_TRUE(f.flush());
  // Held, a change is taken; the flush that cannot write it says so.
  f.holdChanges();
  EXPECT_TRUE(f.set("", "X", dword(1)));
  EXPECT_FALSE(f.flush());
  EXPECT_FALSE(f.get("", "X"));
}

// A settings file that is a link stays a link (the file it names takes the settings); one that
// is a FIFO is read once, never replaced nor written, and nothing waits for its other end.
TEST_F(SettingsFileTest, ALinkIsFollowedAndAFifoKeepsItsPlace) {
  fs::create_directories(dir_ / "app");
  std::ofstream(dir_ / "kept") << "";
  fs::create_symlink(dir_ / "kept", path_);
  {
    SettingsFile f(path_);
    ASSERT_TRUE(f.set("", "X", dword(7)));
  }
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_TRUE(SettingsFile(path_).get("", "X"));
  EXPECT_TRUE(SettingsFile((dir_ / "kept").string()).get("", "X"));
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  std::vector<std::string> traces;
  setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  {
    SettingsFile f(path_);
    EXPECT_FALSE(f.get("", "X"));
    // Every write is refused at once and said once; the flush at exit returns (an open for
    // reading would wait for a writer of the FIFO).
    for (uint32_t v : {1u, 2u, 3u}) EXPECT_FALSE(f.set("", "X", dword(v)));
    EXPECT_FALSE(f.eraseKey("A"));
    EXPECT_TRUE(f.flush());
  }
  setDebugOutputSink({});
  EXPECT_EQ(traces.size(), 1u);
  EXPECT_TRUE(fs::is_fifo(path_));
}

TEST(SettingsFilePath, ScopesAndOverride) {
  const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
  const std::string keep = saved ? saved : "";
  setenv("QUORBEL_SETTINGS_DIR", "/tmp/qs", 1);
  EXPECT_EQ(settingsFilePath(SettingsScope::User, "Maker", "App"), "/tmp/qs/user/Maker/App/settings");
  EXPECT_EQ(settingsFilePath(SettingsScope::Machine, "Maker", "App"),
            "/tmp/qs/machine/Maker/App/settings");
  EXPECT_EQ(settingsFilePath(SettingsScope::User, "Maker", "../x/y"), "/tmp/qs/user/Maker/.._x_y/settings");
  EXPECT_EQ(settingsFilePath(SettingsScope::User, "Maker", ".."), "/tmp/qs/user/Maker/_../settings");
  unsetenv("QUORBEL_SETTINGS_DIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(settingsFilePath(SettingsScope::User, "M", "A"), "/cfg/M/A/settings");
  EXPECT_EQ(settingsFilePath(SettingsScope::Machine, "M", "A"), "/etc/xdg/M/A/settings");
  unsetenv("XDG_CONFIG_HOME");
  if (saved) setenv("QUORBEL_SETTINGS_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace platform
