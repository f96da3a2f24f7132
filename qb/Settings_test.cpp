// Tests of the settings store and the program's setting functions.
#include "qb/Settings.h"

#include "platform/SettingsFile.h"
#include "qb/SettingFunctions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace VM::QB {
namespace {

namespace fs = std::filesystem;

// Each test gets its own settings folder, so tests may run side by side.
class SettingsTest : public ::testing::Test {
 protected:
  // The folder variable must be set before CreateSettings, because the store works out its file
  // paths while it opens. The previous value is kept for TearDown.
  void SetUp() override {
    const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
    mSaved = saved != nullptr ? saved : "";
    std::string pattern = (fs::temp_directory_path() / "qbsettingsXXXXXX").string();
    // mkdtemp writes the folder's final name over the XXXXXX, so it needs the string's own
    // writable buffer, and pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    setenv("QUORBEL_SETTINGS_DIR", mDir.c_str(), 1);
    CreateSettings("Orvendel", "ORVD");
    // The cast holds because CreateSettings makes a RegistrySettings; the tests need it for
    // userFile, which ISettings does not have.
    mStore = static_cast<RegistrySettings*>(gSettings);
  }
  // Releases the store first, so that its last flush still finds the folder, and only then removes
  // the folder and restores the variable.
  void TearDown() override {
    ReleaseSettings();
    fs::remove_all(mDir);
    // An unset variable and an empty one were both saved as the empty string, and both end up
    // unset here.
    if (mSaved.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", mSaved.c_str(), 1);
  }
  // Has to match the path the store builds for the user scope from its maker and the application
  // name given in SetUp.
  fs::path userFile() const { return mDir / "user" / "Vellmark" / "Orvendel" / "settings"; }

  std::string mSaved;
  fs::path mDir;
  RegistrySettings* mStore = nullptr;
};

// The same name gets different numbers in the two scopes, so each result shows which file
// answered.
TEST_F(SettingsTest, ScopesOverrideAndMissingValuesStayMissing) {
  ASSERT_TRUE(mStore->setInt("Latency", 256, kWriteUser));
  ASSERT_TRUE(mStore->setInt("Latency", 512, kWriteMachine));
  ASSERT_TRUE(mStore->setString("Driver", "machine", kWriteMachine));
  int32_t v = 0;
  EXPECT_TRUE(mStore->getInt("Latency", -1, v, kReadUserThenMachine));
  EXPECT_EQ(v, 256);
  // The lower-case name finds the value stored as "Latency": names match without regard to case.
  EXPECT_TRUE(mStore->getInt("latency", -1, v, kReadMachine));
  EXPECT_EQ(v, 512);
  std::string s;
  EXPECT_TRUE(mStore->getString("Driver", "none", s, kReadUserThenMachine));  // falls through
  EXPECT_EQ(s, "machine");
  EXPECT_FALSE(mStore->getString("Driver", "none", s, kReadUser));
  EXPECT_EQ(s, "none");

  // Taken after the writes above and compared after the failed read, so a default written back
  // would show as a newer file time.
  const auto before = fs::last_write_time(userFile());
  EXPECT_FALSE(mStore->getInt("Missing", 42, v, kReadUserThenMachine));
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(mStore->userFile()->get("", "Missing"));  // nothing written back
  EXPECT_EQ(fs::last_write_time(userFile()), before);
}

TEST_F(SettingsTest, TypedValuesByTheirBytes) {
  ASSERT_TRUE(mStore->setFloat("Gain", -1.0f, kWriteUser));
  auto raw = mStore->userFile()->get("", "Gain");
  ASSERT_TRUE(raw);
  // A float has no type of its own in the file; setFloat passes its bits to setDword.
  EXPECT_EQ(raw->type, platform::SettingType::Dword);
  // The explicit length is needed because the bytes begin with zeros, at which a plain literal
  // would end.
  EXPECT_EQ(raw->bytes, std::string("\x00\x00\x80\xBF", 4));  // 0xBF800000
  float f = 0;
  EXPECT_TRUE(mStore->getFloat("Gain", 0.5f, f, kReadUserThenMachine));
  EXPECT_EQ(f, -1.0f);
  uint32_t word = 0;
  EXPECT_TRUE(mStore->getDword("Gain", 0, word, kReadUser));
  EXPECT_EQ(word, 0xBF800000u);
  EXPECT_FALSE(mStore->getFloat("Nothing", 0.5f, f, kReadUser));
  EXPECT_EQ(f, 0.5f);

  ASSERT_TRUE(mStore->setBool("On", 1, kWriteUser));
  uint32_t b = 0;
  EXPECT_TRUE(mStore->getBool("On", 0, b, kReadUser));
  EXPECT_EQ(b, 1u);

  // The type is ignored on reading: the text "5" is the bytes 35 00.
  ASSERT_TRUE(mStore->setString("Five", "5", kWriteUser));
  int32_t i = 0;
  EXPECT_TRUE(mStore->getInt("Five", 0, i, kReadUser));
  // 0x35 is 53, and the terminator adds 0 << 8.
  EXPECT_EQ(i, 53);
  ASSERT_TRUE(mStore->setString("Long", "12345", kWriteUser));  // six bytes: too long
  EXPECT_FALSE(mStore->getInt("Long", 9, i, kReadUser));
  EXPECT_EQ(i, 9);
}

TEST_F(SettingsTest, StringLengthLimit) {
  std::string s;
  ASSERT_TRUE(mStore->setString("Empty", "", kWriteUser));
  // One stored zero byte is what tells an empty text from a missing one, so the read below
  // succeeds and does not give the default.
  EXPECT_EQ(mStore->userFile()->get("", "Empty")->bytes, std::string(1, '\0'));
  EXPECT_TRUE(mStore->getString("Empty", "default", s, kReadUser));
  EXPECT_EQ(s, "");
  struct Case { size_t length; bool found; };
  // With the terminator these lengths take 256, 257 and 301 bytes against a limit of 256, so only
  // the first is found.
  for (const Case c : {Case{255, true}, Case{256, false}, Case{300, false}}) {
    ASSERT_TRUE(mStore->setString("Text", std::string(c.length, 'a'), kWriteUser));
    EXPECT_EQ(mStore->getString("Text", "default", s, kReadUser), c.found) << c.length;
    EXPECT_EQ(s, c.found ? std::string(c.length, 'a') : "default") << c.length;
  }
}

TEST_F(SettingsTest, DeleteValueAndKeyTrees) {
  ASSERT_TRUE(mStore->setInt("X", 1, kWriteUser));
  EXPECT_TRUE(mStore->deleteValue("X", kWriteUser));
  EXPECT_FALSE(mStore->deleteValue("X", kWriteUser));
  platform::SettingsFile* f = mStore->userFile();
  // Written through the file itself, since the store's own setters write at the top level only.
  // Backslashes separate the levels of a subkey.
  ASSERT_TRUE(f->set("Old\\Deep\\Deeper", "v", {platform::SettingType::Dword, "1234"}));
  ASSERT_TRUE(f->set("Old", "v", {platform::SettingType::Dword, "1234"}));
  EXPECT_TRUE(mStore->deleteKey("Old", kWriteUser));
  EXPECT_FALSE(f->hasKey("Old\\Deep"));
  EXPECT_FALSE(mStore->deleteKey("Old", kWriteUser));
  // Nothing was put under this subkey in the machine scope, so the delete has nothing to remove.
  EXPECT_FALSE(mStore->deleteKey("Old", kWriteMachine));
}

TEST_F(SettingsTest, SettingsSurviveARestart) {
  WriteSettingInt("WindowCount", 3);
  WriteSettingString("WorkFolder", "/home/user/ensembles");
  WriteSettingPoint("WindowPos", TPoint(3, 4));
  // A point is stored as an ordinary text, with its terminator.
  EXPECT_EQ(mStore->userFile()->get("", "WindowPos")->bytes, std::string("3 4") + '\0');
  // mStore points at a deleted store from here until it is taken again after CreateSettings.
  ReleaseSettings();
  EXPECT_EQ(gSettings, nullptr);
  EXPECT_EQ(ReleaseSettings(), 1);  // a second release does nothing
  // The file still holds 3, so the 7 shows that nothing is read without a store.
  EXPECT_EQ(ReadSettingInt("WindowCount", 7), 7);  // no store: the default
  CreateSettings("Orvendel", "ORVD");
  mStore = static_cast<RegistrySettings*>(gSettings);
  EXPECT_EQ(ReadSettingInt("WindowCount", 0), 3);
  EXPECT_STREQ(ReadSettingString("WorkFolder", "").CStr(), "/home/user/ensembles");
  EXPECT_EQ(ReadSettingPoint("WindowPos", TPoint(0, 0)), TPoint(3, 4));
  EXPECT_STREQ(ReadSettingString("Missing", "fallback").CStr(), "fallback");
}

// Covers hexadecimal (0x10 is 16), octal (010 is 8), leading and repeated spaces, and trailing
// text, which is ignored. No valid case expects the default (-7, -7), so a fallback cannot pass
// for a parsed point.
TEST_F(SettingsTest, PointsFromText) {
  struct Case { const char* text; TPoint expected; };
  const TPoint def(-7, -7);
  const Case cases[] = {
      {"12 -5", TPoint(12, -5)}, {"0x10 8", TPoint(16, 8)}, {"010 1", TPoint(8, 1)},
      {"  4   5 rest", TPoint(4, 5)}, {"letters", def}, {"12", def}, {"", def},
      {"99999999999 1", def},  // out of the 32-bit range
  };
  for (const Case& c : cases) {
    WriteSettingString("Point", c.text);
    EXPECT_EQ(ReadSettingPoint("Point", def), c.expected) << c.text;
  }
  EXPECT_EQ(ReadSettingPoint("NoSuchPoint", def), def);
}

TEST_F(SettingsTest, DamagedFileReadsAsDefaults) {
  // Nothing has been written in this test yet, so the folders may not exist.
  fs::create_directories(userFile().parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the new store opens it.
  std::ofstream(userFile()) << "\x7F\x45LF binary garbage = = =\n";
  CreateSettings("Orvendel", "ORVD");  // a fresh store over the damaged file
  EXPECT_EQ(ReadSettingInt("Anything", 5), 5);
  // The damage does not block writing: the new value is accepted and read back.
  WriteSettingInt("Anything", 6);
  EXPECT_EQ(ReadSettingInt("Anything", 5), 6);
}

// A user settings file that is a FIFO: the store reads defaults, refuses every write and its
// release at exit returns (the FIFO has no other end).
TEST_F(SettingsTest, AFifoInThePlaceOfTheFileIsNeverWrittenAndTheStoreEnds) {
  // The store is ended before the FIFO takes the file's place, so the next one meets it from the
  // start.
  ReleaseSettings();
  fs::create_directories(userFile().parent_path());
  ASSERT_EQ(::mkfifo(userFile().c_str(), 0600), 0);
  CreateSettings("Orvendel", "ORVD");
  EXPECT_EQ(ReadSettingInt("Anything", 5), 5);
  for (int v : {6, 7}) WriteSettingInt("Anything", v);
  // Still the default: a refused write is not kept in memory either.
  EXPECT_EQ(ReadSettingInt("Anything", 5), 5);
  ReleaseSettings();
  // The release must not have replaced the FIFO with a regular file.
  EXPECT_TRUE(fs::is_fifo(userFile()));
  CreateSettings("Orvendel", "ORVD");  // for TearDown
}

}  // namespace
}  // namespace VM::QB
