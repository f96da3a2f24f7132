// Tests of the path value: splitting, kinds, setters and folder walks.
#include "qb/FileName.h"

#include <gtest/gtest.h>

#include "qb/FileTypes.h"

namespace VM::QB {
namespace {

// Checks how a path text becomes a FileName and how later calls change it. The cases build an
// object, call a setter or a walk, and compare mPath with the split parts, the kind and the type.
// Once decided, the kind steers how the next path is read, so the order of calls inside a test
// matters. SetUp registers the built-in types because several cases compare mType with registry
// handles; a repeated registration returns at once.
class FileNameTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBuiltinFileTypes(); }
};

// In each row drive, directory, name and extension joined in that order give path again, for
// example "C:" + "/Data/" + "x" + ".ens".
struct SplitCase {
  const char* input;
  const char* path;  // mPath after parsing
  const char* drive;
  const char* directory;
  const char* name;
  const char* extension;
  FileName::Kind kind;
};

TEST_F(FileNameTest, SplitsPathsOfBothSeparatorsOnAFreshObject) {
  // The last dot of the name starts the extension, so archive.tar.gz gives archive.tar and .gz,
  // but a dot that opens the name does not (.hidden), nor does one in a folder (/a.b/noext). A
  // closing separator makes a folder, and a bare drive or share a volume.
  const SplitCase cases[] = {
      {"", "", "", "", "", "", FileName::kUndecided},
      {"C:", "C:", "C:", "", "", "", FileName::kVolume},
      {"C:\\", "C:/", "C:", "/", "", "", FileName::kFolder},
      {"C:/Data/x.ens", "C:/Data/x.ens", "C:", "/Data/", "x", ".ens", FileName::kFile},
      {"C:\\Data\\x.ens", "C:/Data/x.ens", "C:", "/Data/", "x", ".ens", FileName::kFile},
      {"//server/share/dir/a.wav", "//server/share/dir/a.wav", "//server/share", "/dir/", "a", ".wav",
       FileName::kFile},
      {"\\\\server\\share", "//server/share", "//server/share", "", "", "", FileName::kVolume},
      {"\\\\server", "//server", "//server", "", "", "", FileName::kVolume},
      {"C:\\dir\\.hidden", "C:/dir/.hidden", "C:", "/dir/", ".hidden", "", FileName::kFile},
      {"C:\\dir\\archive.tar.gz", "C:/dir/archive.tar.gz", "C:", "/dir/", "archive.tar", ".gz",
       FileName::kFile},
      {"C:x.wav", "C:x.wav", "C:", "", "x", ".wav", FileName::kFile},
      {"/home/user/take.wav", "/home/user/take.wav", "", "/home/user/", "take", ".wav", FileName::kFile},
      {"/home/user/", "/home/user/", "", "/home/user/", "", "", FileName::kFolder},
      {"relative.txt", "relative.txt", "", "", "relative", ".txt", FileName::kFile},
      {"/a.b/noext", "/a.b/noext", "", "/a.b/", "noext", "", FileName::kFile},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.input);
    // Each row needs its own object, since a kind decided by one row would change how the next is
    // read.
    FileName n(c.input);
    EXPECT_EQ(n.mPath, c.path);
    EXPECT_EQ(n.mDrive, c.drive);
    EXPECT_EQ(n.mDirectory, c.directory);
    EXPECT_EQ(n.mName, c.name);
    EXPECT_EQ(n.mExtension, c.extension);
    EXPECT_EQ(n.mKind, c.kind);
  }
}

TEST_F(FileNameTest, FoldersAndVolumesCarryTheirBuiltinTypes) {
  EXPECT_EQ(FileName("C:").mType, BuiltinFileType(kTypeVolume));
  EXPECT_EQ(FileName("C:\\").mType, BuiltinFileType(kTypeDirectory));
  EXPECT_EQ(FileName("C:\\a.wav").mType, nullptr);  // a file's type is not set by parsing
  FileName empty;
  EXPECT_TRUE(empty.setPath(""));
  EXPECT_EQ(empty.mKind, FileName::kUndecided);
}

TEST_F(FileNameTest, KindOnceDecidedSurvivesLaterPaths) {
  FileName folder;
  folder.setFolder("D:\\Music");
  EXPECT_EQ(folder.mKind, FileName::kFolder);
  EXPECT_EQ(folder.mPath, "D:/Music/");

  // A folder object reads a file-like path as a folder.
  EXPECT_TRUE(folder.setPathChecked("C:\\a.txt"));
  EXPECT_EQ(folder.mPath, "C:/a.txt/");
  EXPECT_EQ(folder.mDirectory, "/a.txt/");

  FileName file("C:\\x.wav");
  EXPECT_FALSE(file.setPathChecked("C:\\dir\\"));  // a file without a name
  EXPECT_EQ(file.mDirectory, "/dir/");              // the parts stay as split

  // A volume is not normalized: its separators stay as written.
  FileName volume;
  volume.setDrive("C:");
  EXPECT_EQ(volume.mKind, FileName::kVolume);
  volume.setPath("\\\\srv\\share");
  EXPECT_EQ(volume.mPath, "\\\\srv\\share");
  EXPECT_EQ(volume.mDrive, "\\\\srv\\share");

  folder.clear();
  EXPECT_EQ(folder.mKind, FileName::kUndecided);
  EXPECT_EQ(folder.mType, nullptr);
}

TEST_F(FileNameTest, SettersComposeAndReparse) {
  FileName a("C:\\Data\\x");
  a.setExtension("wav", false);
  FileName b("C:\\Data\\x");
  b.setExtension(".wav", true);
  EXPECT_EQ(a.mPath, "C:/Data/x.wav");
  EXPECT_EQ(a, b);

  FileName folder("/tmp/samples/");
  ASSERT_EQ(folder.mKind, FileName::kFolder);
  // The directory stays and the kind turns from folder to file, the sequence
  // DirectoryIterator::next uses to build a file's path.
  folder.setFileName("loop.aif");
  EXPECT_EQ(folder.mKind, FileName::kFile);
  EXPECT_EQ(folder.mType, nullptr);  // the folder's type is dropped
  EXPECT_EQ(folder.mPath, "/tmp/samples/loop.aif");

  folder.setBaseName("kick");
  EXPECT_EQ(folder.mPath, "/tmp/samples/kick.aif");
  folder.setDirectory("\\other");
  EXPECT_EQ(folder.mPath, "/other/kick.aif");
  EXPECT_EQ(folder.mKind, FileName::kFile);
  // Drive and directory are replaced while the name part kick.aif stays, so mPath still ends in
  // the file name.
  folder.setFolder("E:\\x\\");
  EXPECT_EQ(folder.mPath, "E:/x/kick.aif");
  EXPECT_EQ(folder.getFolderPath(), "E:/x/");

  FileName typed("/tmp/take");
  typed.setType(BuiltinFileType(kTypeWav));
  EXPECT_TRUE(typed.setExtensionFromType());
  EXPECT_EQ(typed.mPath, "/tmp/take.wav");
  // The answer tells whether something changed: the extension is .wav already, and setting the
  // same type again below also answers false.
  EXPECT_FALSE(typed.setExtensionFromType());
  EXPECT_FALSE(typed.setType(BuiltinFileType(kTypeWav)));
  EXPECT_TRUE(typed.setType(nullptr));

  FileName copy(typed);
  copy.setBaseName("other");
  EXPECT_EQ(typed.mName, "take");
  EXPECT_NE(copy, typed);
}

TEST_F(FileNameTest, FolderPartsWalkBothWays) {
  // mDirectory is /a/b/, with separators at 0, 2 and 4, and the positions taken and answered are
  // these indexes. Backwards, -1 starts at the end: b answers 2, the separator before it, then a
  // answers 0. Forwards from 0, a answers 2, the separator after it, and b answers 4. An answer of
  // -1 ends either walk.
  FileName n("C:\\a\\b\\x.wav");
  std::string out;
  EXPECT_EQ(n.getFolderPart(-1, out, true), 2);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(n.getFolderPart(2, out, true), 0);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(n.getFolderPart(0, out, true), -1);

  EXPECT_EQ(n.getFolderPart(0, out, false), 2);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(n.getFolderPart(2, out, false), 4);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(n.getFolderPart(4, out, false), -1);
  EXPECT_EQ(n.getFolderPart(-1, out, false), -1);

  FileName volume("C:");
  // Without folders the backward walk ends at once, yet out receives the drive.
  EXPECT_EQ(volume.getFolderPart(-1, out, true), -1);
  EXPECT_EQ(out, "C:");
  EXPECT_EQ(FileName().getFolderPart(-1, out, true), -1);
}

TEST_F(FileNameTest, EqualityIsByteExactOnThePath) {
  EXPECT_NE(FileName("C:\\X\\a.ens"), FileName("C:\\x\\a.ens"));
  EXPECT_EQ(FileName("C:\\x\\a.ens"), FileName("C:/x/a.ens"));
}

TEST_F(FileNameTest, LongPathsAreRefusedAndPartsCut) {
  FileName n;
  EXPECT_FALSE(n.setPath(std::string(FileName::kMaxPathLength, 'a')));
  EXPECT_EQ(n.mPath, "");
  EXPECT_EQ(n.mKind, FileName::kUndecided);
  // One separator and kMaxPathLength - 2 letters make kMaxPathLength - 1 characters, which still
  // fits.
  EXPECT_TRUE(n.setPath("/" + std::string(FileName::kMaxPathLength - 2, 'a')));

  FileName longName("/d/" + std::string(300, 'n') + ".wav");
  EXPECT_EQ(longName.mName.size(), FileName::kMaxPartLength);
  EXPECT_EQ(longName.mExtension, ".wav");

  // A long folder survives a setter whole.
  std::string deep = "/" + std::string(300, 'f') + "/";
  FileName inDeep(deep + "a.wav");
  EXPECT_EQ(inDeep.mDirectory, deep);
  inDeep.setBaseName("b");
  EXPECT_EQ(inDeep.mPath, deep + "b.wav");
}

TEST_F(FileNameTest, UncRootSplitsServerAndShare) {
  std::string root;
  // The answer is the length of the root, 2 + 3 + 1 + 5 = 11 for \\srv\share, and root keeps its
  // separators as written.
  EXPECT_EQ(SplitUncRoot("\\\\srv\\share\\dir\\a.wav", root), 11u);
  EXPECT_EQ(root, "\\\\srv\\share");
  EXPECT_EQ(SplitUncRoot("C:\\x", root), 0u);
  EXPECT_EQ(NormalizeSeparators("a\\b", FileName::kFolder), "a/b/");
  // Empty text gets no closing separator, which would turn it into the root folder.
  EXPECT_EQ(NormalizeSeparators("", FileName::kFolder), "");
  EXPECT_EQ(NormalizeSeparators("a\\b", FileName::kFile), "a/b");
}

}  // namespace
}  // namespace VM::QB
