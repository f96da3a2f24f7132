// Tests of the file-type registry: built-ins, lookups, registration levels and group queries.
#include "qb/FileTypes.h"

#include <gtest/gtest.h>

#include "qb/TempFolderTestSupport.h"
#include "qb/TextCompare.h"

namespace VM::QB {
namespace {

// Runs the file-type registry through its public functions: the built-in tables, the extension
// lookups, one nested registration level and the filters over collections of file names. The
// fixture fills the registry before each test and has no tear-down, so a test that registers
// something of its own removes it again with its token. Types and groups are compared as handles,
// so an expected value is looked up by built-in index rather than by name. The detection and
// collection tests also need real files, which a temporary folder supplies.
class FileTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBuiltinFileTypes(); }
};

TEST_F(FileTypesTest, BuiltinTypesAndGroups) {
  struct Row {
    int index;
    const char* singular;
    const char* plural;
    const char* first;
  };
  const Row rows[] = {
      {0, "Unknown", "All Files", "*"},         {1, "Directory", "Directories", "*"},
      {2, "Volume", "Volumes", "*"},            {3, "WAV File", "WAV Files", "wav"},
      {4, "AIFF File", "AIFF Files", "aif"},    {5, "SD2 File", "SD2 Files", "sd2"},
      {6, "MIDI File", "MIDI Files", "mid"},    {7, "Executable File", "Executable Files", "exe"},
      {8, "Dynamic Link Library", "Dynamic Link Libraries", "dll"},
      {9, "GIF File", "GIF Files", "gif"},      {10, "Bitmap File", "Bitmap Files", "bmp"},
      {11, "Picture File", "Picture Files", "pic"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    FileTypeHandle t = BuiltinFileType(r.index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mSingular, r.singular);
    EXPECT_EQ(t->mPlural, r.plural);
    EXPECT_STREQ(FirstExtensionOf(t), r.first);
    ASSERT_NE(FileTypeGroupOf(t), nullptr);
    EXPECT_EQ(FileTypeGroupOf(t)->mSingular, r.singular);
  }
  // A null handle is treated as "Unknown", whose first extension is "*".
  EXPECT_STREQ(FirstExtensionOf(nullptr), "*");
  // Valid type indexes run from 0 to 11 and group indexes from 0 to 4, so 12, -1 and 5 lie just
  // outside the tables.
  EXPECT_EQ(BuiltinFileType(12), nullptr);
  EXPECT_EQ(BuiltinFileType(-1), nullptr);
  EXPECT_EQ(BuiltinFileTypeGroup(5), nullptr);

  // Group 0 is not a separate group but the own group of "Unknown". Group 3, checked below, is the
  // opposite case: it shares the name "Bitmap File" with the own group of type 10 and is still a
  // different group.
  EXPECT_EQ(BuiltinFileTypeGroup(0), FileTypeGroupOf(BuiltinFileType(0)));
  EXPECT_EQ(BuiltinFileTypeGroup(1)->mPlural, "Audio Files");
  EXPECT_EQ(BuiltinFileTypeGroup(1)->mTypes,
            (std::vector<FileTypeHandle>{BuiltinFileType(3), BuiltinFileType(4)}));
  EXPECT_TRUE(BuiltinFileTypeGroup(2)->mTypes.empty());
  EXPECT_EQ(BuiltinFileTypeGroup(3)->mSingular, "Bitmap File");
  EXPECT_NE(BuiltinFileTypeGroup(3), FileTypeGroupOf(BuiltinFileType(10)));
  EXPECT_EQ(BuiltinFileTypeGroup(4)->mTypes, std::vector<FileTypeHandle>{BuiltinFileType(6)});
}

TEST_F(FileTypesTest, ExtensionLookupIgnoresCase) {
  const std::pair<const char*, int> cases[] = {
      {"WAV", 3}, {"wav", 3}, {"aif", 4}, {"aiff", 4}, {"AiFf", 4}, {"com", 7},
      {"xyz", 0}, {"", 0},    {"*", 0},
  };
  for (auto& [ext, index] : cases) {
    SCOPED_TRACE(ext);
    // Types 0, 1 and 2 all list "*", and the first in registration order wins, so "*" gives type 0
    // here while the unique lookup below gives null.
    EXPECT_EQ(FindFileTypeByExtension(ext), BuiltinFileType(index));
    EXPECT_EQ(FindUniqueFileTypeByExtension(ext), index == 0 && std::string(ext) == "*"
                                                      ? nullptr  // three built-ins list "*"
                                                      : BuiltinFileType(index));
  }
  // 0xE4 is 228 and "a" is 97, so the result is positive; read as a signed char, 0xE4 would be -28
  // and sort first.
  EXPECT_GT(CompareStrings("\xE4", "a", false), 0);  // bytes above 127 compare as unsigned
  EXPECT_EQ(CompareTextNoCase(nullptr, ""), 0);
  EXPECT_LT(CompareStrings("A", "b", false), 0);
  // With true as the third argument case counts: "a" is 97 and "B" is 66. Ignoring case, "a" would
  // come before "b" and the sign would flip.
  EXPECT_GT(CompareStrings("a", "B", true), 0);
}

TEST_F(FileTypesTest, ProgramLevelRegistersAndUnregistersNested) {
  FileTypeRegistrationToken program = BeginFileTypeRegistration();
  // The built-ins occupy level 0, so a level opened after them is at least 1.
  ASSERT_GE(program.level, 1);
  EXPECT_TRUE(IsFileTypeRegistrationOpen());
  // A second registration cannot open while one is still open; the caller gets a token of -1
  // values instead.
  FileTypeRegistrationToken refused = BeginFileTypeRegistration();
  EXPECT_EQ(refused.level, -1);
  EXPECT_EQ(refused.typeCount, -1);
  EXPECT_EQ(refused.groupCount, -1);

  // This type shares "wav" with built-in type 3 on purpose, which makes the extension ambiguous
  // for the lookups below.
  FileTypeHandle take = RegisterFileType("Take", "Takes", "wav", "TAKE");
  ASSERT_NE(take, nullptr);
  AddFileTypeExtension(nullptr, take);
  EXPECT_EQ(take->mExtensions.size(), 1u);
  FileTypeGroupHandle audio = BuiltinFileTypeGroup(1);
  AddFileTypeToGroup(take, audio);
  EndFileTypeRegistration(refused);  // a refused token changes nothing
  EXPECT_TRUE(IsFileTypeRegistrationOpen());
  EndFileTypeRegistration(program);
  EXPECT_FALSE(IsFileTypeRegistrationOpen());
  // Once the level is closed, registering answers null instead of adding to the finished level.
  EXPECT_EQ(RegisterFileType("Late", "Late", "late", "LATE"), nullptr);

  // The built-in type was registered before "Take", so the first-match lookup still finds it,
  // while the unique lookup sees two candidates and answers null.
  EXPECT_EQ(FindFileTypeByExtension("wav"), BuiltinFileType(kTypeWav));
  EXPECT_EQ(FindUniqueFileTypeByExtension("wav"), nullptr);

  // Only the last level can be removed: the built-in level stays while the program's exists.
  FileTypeRegistrationToken builtin{0, 0, 0};
  // This token describes an empty registry at level 0; if it were honoured here, the built-ins
  // would go while the program's level still stood on them.
  UnregisterFileTypes(builtin);
  EXPECT_NE(BuiltinFileType(kTypeWav), nullptr);
  EXPECT_EQ(FindUniqueFileTypeByExtension("wav"), nullptr);

  UnregisterFileTypes(program);
  EXPECT_EQ(FindUniqueFileTypeByExtension("wav"), BuiltinFileType(kTypeWav));
  // The removed type left the built-in group it had joined.
  EXPECT_EQ(audio->mTypes.size(), 2u);
}

TEST_F(FileTypesTest, DetectTypeOnlyForExistingFiles) {
  testing::TempFolder dir;
  FileName song(dir.write("song.mid", "MThd"));
  // The first call answers true as it fills in the type; the repeated call finds it already set
  // and answers false.
  EXPECT_TRUE(song.detectType());
  EXPECT_EQ(song.mType, BuiltinFileType(kTypeMidi));
  EXPECT_FALSE(song.detectType());

  FileName missing(dir / "gone.mid");
  // The extension alone is not enough: without a file on disk the type stays null, not "Unknown".
  EXPECT_FALSE(missing.detectType());
  EXPECT_EQ(missing.mType, nullptr);

  FileName odd(dir.write("data.xyz", ""));
  // An existing file with an unregistered extension does get a type, "Unknown", and that counts as
  // a detection.
  EXPECT_TRUE(odd.detectType());
  EXPECT_EQ(odd.mType, BuiltinFileType(kTypeUnknown));
}

TEST_F(FileTypesTest, CollectionQueriesByGroupAndType) {
  testing::TempFolder dir;
  FileName folder(dir.path());
  FileName aiff(dir / "missing.aif");
  // This file does not exist, so detection could not supply its type; it has to be set by hand.
  aiff.setType(BuiltinFileType(kTypeAiff));
  FileName wav(dir.write("x.wav", "RIFF"));
  // The file exists but is marked "Unknown", which makes the group query detect its type on a
  // copy.
  wav.setType(BuiltinFileType(kTypeUnknown));
  FileNameColl coll;
  coll.add(folder);
  coll.add(aiff);
  coll.add(wav);

  size_t pos = 0;
  FileName out;
  // The search passes the folder at 0, finds the AIFF name at 1 and leaves the position at 2. The
  // next call finds the wav name at 2 and leaves 3, the collection's size, where the third call
  // fails.
  ASSERT_TRUE(coll.nextOfGroup(BuiltinFileTypeGroup(1), pos, out));
  EXPECT_EQ(out, aiff);
  ASSERT_TRUE(coll.nextOfGroup(BuiltinFileTypeGroup(1), pos, out));
  EXPECT_EQ(out, wav);
  EXPECT_EQ(out.mType, BuiltinFileType(kTypeUnknown));  // copied out unchanged
  EXPECT_FALSE(coll.nextOfGroup(BuiltinFileTypeGroup(1), pos, out));
  EXPECT_EQ(pos, 3u);

  EXPECT_TRUE(coll.containsType(BuiltinFileType(kTypeAiff)));
  EXPECT_FALSE(coll.containsType(BuiltinFileType(kTypeWav)));  // no detection here
  EXPECT_TRUE(coll.containsGroup(nullptr));                    // the wav name is "Unknown"
  EXPECT_FALSE(coll.containsGroup(BuiltinFileTypeGroup(4)));
  FileTypeHandle any[] = {BuiltinFileType(kTypeMidi), BuiltinFileType(kTypeDirectory)};
  EXPECT_TRUE(coll.containsAnyType(std::begin(any), std::end(any)));
  // The position belongs to the caller, so a new search from the front needs it set back to 0.
  pos = 0;
  ASSERT_TRUE(coll.nextOfType(BuiltinFileType(kTypeDirectory), pos, out));
  EXPECT_EQ(out, folder);
  EXPECT_EQ(pos, 1u);
  EXPECT_FALSE(coll.nextOfType(BuiltinFileType(kTypeDirectory), pos, out));
}

}  // namespace
}  // namespace VM::QB
