// Tests of the file-system operations, the directory walk and the volume list.
#include "qb/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"

namespace VM::QB {
namespace {

// Runs the file operations, the directory walk and the volume list against real entries in a
// temporary folder. Entries are made on disk through the fixture's dir, and the answers are
// compared with what the standard library or a second call then finds. The root mappings and the
// mount table path outlive a single test, so TearDown clears the former and the volume test
// restores the latter itself. SetUp registers the built-in types, which the walk needs for its
// filters.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBuiltinFileTypes(); }
  void TearDown() override { platform::clearRootMappings(); }
  testing::TempFolder dir;
};

// Gives the name the type that CreateEmptyFile demands; parsing alone leaves it null.
FileName typedFile(const std::string& path) {
  FileName n(path);
  n.setType(BuiltinFileType(kTypeUnknown));
  return n;
}

TEST_F(FileSystemTest, ParentFolderPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},       {"C:\\Data\\", "C:\\"}, {"C:/Data/", "C:/"}, {"/a/b/c", "/a/b/"},
      {"name", "name"}, {"/a/", "/"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(ParentFolderPath(in), out) << in;
}

TEST_F(FileSystemTest, FoldersAreTestedAndCreatedOneLevelAtATime) {
  EXPECT_FALSE(FolderExists(FileName()));
  EXPECT_TRUE(FolderExists(FileName(dir.path())));
  FileName deep(dir / "a/b/x.wav");
  // Folder a is missing and one level is made at a time, so this fails; once a exists the same
  // call succeeds below.
  EXPECT_FALSE(CreateFolder(deep));
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_TRUE(CreateFolder(FileName(dir / "a/x.wav")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a"));
  EXPECT_TRUE(CreateFolder(deep));
  EXPECT_TRUE(CreateFolder(deep));  // exists already
  EXPECT_TRUE(FolderExists(deep));
  // The entry exists but is a regular file, and the closing separator does not make it a folder.
  EXPECT_FALSE(FolderExists(FileName(dir.write("file", "") + "/")));
}

TEST_F(FileSystemTest, CreateEmptyFileNeverTruncates) {
  EXPECT_FALSE(CreateEmptyFile(FileName(dir / "untyped.wav")));  // no file type
  FileName folder(dir / "sub/");
  // With a type set, the refusal can come only from the folder kind.
  folder.setType(BuiltinFileType(kTypeUnknown));
  EXPECT_FALSE(CreateEmptyFile(folder));

  FileName fresh = typedFile(dir / "new.wav");
  EXPECT_TRUE(CreateEmptyFile(fresh));
  EXPECT_TRUE(FileExists(fresh));
  EXPECT_EQ(std::filesystem::file_size(dir / "new.wav"), 0u);

  dir.write("full.wav", "data");
  EXPECT_TRUE(CreateEmptyFile(typedFile(dir / "full.wav")));
  EXPECT_EQ(testing::TempFolder::read(dir / "full.wav"), "data");
}

TEST_F(FileSystemTest, RenameNeverReplacesAndDeleteRemoves) {
  dir.write("a.txt", "A");
  dir.write("b.txt", "B");
  EXPECT_FALSE(RenameFile(FileName(dir / "a.txt"), FileName(dir / "b.txt")));
  EXPECT_EQ(testing::TempFolder::read(dir / "b.txt"), "B");
  EXPECT_TRUE(RenameFile(FileName(dir / "a.txt"), FileName(dir / "c.txt")));
  EXPECT_EQ(testing::TempFolder::read(dir / "c.txt"), "A");
  EXPECT_FALSE(FileExists(FileName(dir / "a.txt")));
  // The source has moved to c.txt, so there is nothing to rename.
  EXPECT_FALSE(RenameFile(FileName(dir / "a.txt"), FileName(dir / "d.txt")));

  EXPECT_TRUE(DeleteFile(FileName(dir / "c.txt")));
  EXPECT_FALSE(FileExists(FileName(dir / "c.txt")));
  EXPECT_FALSE(DeleteFile(FileName(dir / "c.txt")));
}

TEST_F(FileSystemTest, StoredWindowsNamesReachFilesThroughTheRootMapAndCase) {
  dir.mkdir("Samples");
  dir.write("Samples/Take.WAV", "x");
  EXPECT_TRUE(FileExists(FileName(dir / "Samples/take.wav")));  // found without regard to case
  EXPECT_FALSE(FileExists(FileName(dir / "samples/take.wav")));  // only the last part is searched

  FileName stored("D:\\Samples\\Take.WAV");
  EXPECT_FALSE(FileExists(stored));  // an unmapped drive names nothing
  // The mapping is given as d: and serves a path stored with D:.
  platform::setRootMapping("d:", dir.path());
  EXPECT_TRUE(FileExists(stored));
  EXPECT_TRUE(FolderExists(stored));
  platform::setRootMapping("\\\\studio\\share", dir.path() + "Samples");
  // Server and file name both differ in case from the mapping and the entry, and still match.
  EXPECT_TRUE(FileExists(FileName("\\\\STUDIO\\share\\take.wav")));
}

struct WalkEntry {
  std::string path;
  int level;
};

// One FileName serves the whole walk because next() clears it before each entry.
std::vector<WalkEntry> walk(FileTypeHandle filter, const std::string& folder, bool recursive) {
  std::vector<WalkEntry> result;
  DirectoryIterator it(filter, FileName(folder), recursive);
  FileName n;
  int level = -1;
  while (it.next(n, &level)) result.push_back({n.mPath, level});
  return result;
}

TEST_F(FileSystemTest, RecursiveWalkReportsSubfolderContentsRightAfterTheSubfolder) {
  dir.write("a.wav", "");
  dir.write("b.aif", "");
  dir.mkdir("sub");
  dir.write("sub/c.wav", "");
  std::vector<WalkEntry> all = walk(BuiltinFileType(kTypeUnknown), dir.path(), true);
  ASSERT_EQ(all.size(), 4u);
  // Entries of one folder come in the order the system lists them, so levels are looked up by path
  // and only the place right after sub/ is checked.
  std::map<std::string, int> levels;
  size_t subAt = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    levels[all[i].path] = all[i].level;
    if (all[i].path == dir / "sub/") subAt = i;
  }
  EXPECT_EQ(levels[dir / "a.wav"], 0);
  EXPECT_EQ(levels[dir / "b.aif"], 0);
  EXPECT_EQ(levels[dir / "sub/"], 0);
  ASSERT_LT(subAt + 1, all.size());
  EXPECT_EQ(all[subAt + 1].path, dir / "sub/c.wav");
  EXPECT_EQ(all[subAt + 1].level, 1);

  EXPECT_EQ(walk(BuiltinFileType(kTypeUnknown), dir.path(), false).size(), 3u);

  std::vector<WalkEntry> folders = walk(BuiltinFileType(kTypeDirectory), dir.path(), true);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].path, dir / "sub/");

  // Folders are entered though the filter does not answer them, which is how sub/c.wav is found.
  std::vector<WalkEntry> wavs = walk(BuiltinFileType(kTypeWav), dir.path(), true);
  ASSERT_EQ(wavs.size(), 2u);
  for (const WalkEntry& e : wavs) EXPECT_EQ(FileName(e.path).mExtension, ".wav");

  std::vector<FileTypeHandle> accepted = {BuiltinFileType(kTypeAiff)};
  TypedDirectoryIterator typed(FileName(dir.path()), true, &accepted);
  FileName n;
  ASSERT_TRUE(typed.next(n));
  EXPECT_EQ(n.mPath, dir / "b.aif");
  EXPECT_FALSE(typed.next(n));

  EXPECT_TRUE(walk(BuiltinFileType(kTypeUnknown), dir / "missing/", true).empty());
}

TEST_F(FileSystemTest, WalkDoesNotFollowFolderLinksAndStopsAtLevel99) {
  dir.mkdir("loop");
  // The link points back to the top folder; entering it would repeat the tree until the level
  // limit.
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "loop/back").c_str()), 0);
  std::vector<WalkEntry> entries = walk(BuiltinFileType(kTypeUnknown), dir.path(), true);
  ASSERT_EQ(entries.size(), 2u);  // loop/ and loop/back/, which is not entered
  EXPECT_EQ(entries[1].path, dir / "loop/back/");

  testing::TempFolder deep;
  std::string rel;
  // The first d is at level 0, so the hundredth is at level 99 and is answered but not entered;
  // the 101st is not reached. That gives 100 entries.
  for (int i = 0; i < 101; ++i) {
    rel += "d/";
    deep.mkdir(rel);
  }
  int maxLevel = -1;
  size_t count = 0;
  for (const WalkEntry& e : walk(BuiltinFileType(kTypeUnknown), deep.path(), true)) {
    maxLevel = std::max(maxLevel, e.level);
    ++count;
  }
  EXPECT_EQ(maxLevel, 99);
  EXPECT_EQ(count, 100u);
}

TEST_F(FileSystemTest, VolumesComeFromTheMountTable) {
  // Seven rows give four volumes: proc, tmpfs and the garbage row are dropped, and the "/" row
  // falls together with the root that is put in first. \040 is the octal escape of a space in
  // mount tables.
  std::string table = dir.write("mounts",
                                "/dev/sda1 / ext4 rw 0 0\n"
                                "proc /proc proc rw 0 0\n"
                                "/dev/sdz1 /media/usb\\040stick vfat rw 0 0\n"
                                "server:/x /mnt/nfs nfs4 rw 0 0\n"
                                "/dev/sr0 /media/cd iso9660 ro 0 0\n"
                                "tmpfs /tmp tmpfs rw 0 0\n"
                                "garbage\n");
  // Has to come before InitVolumes, which reads the table.
  SetMountTablePath(table);
  EXPECT_EQ(InitVolumes(), 1);
  std::vector<Volume> v = CurrentVolumes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].mRoot, "/");
  EXPECT_EQ(v[0].mKind, kVolumeFixed);
  EXPECT_EQ(v[1].mRoot, "/media/usb stick/");
  EXPECT_EQ(v[2].mRoot, "/mnt/nfs/");
  EXPECT_EQ(v[2].mKind, kVolumeNetwork);
  EXPECT_EQ(v[3].mKind, kVolumeCdRom);

  Volume gone;
  gone.mRoot = "/not/mounted";
  OnVolumeChange(1, gone);
  EXPECT_EQ(CurrentVolumes().size(), 4u);
  // Given without the closing separator, it still matches /mnt/nfs/ because OnVolumeChange adds
  // one.
  gone.mRoot = "/mnt/nfs";
  OnVolumeChange(1, gone);
  ASSERT_EQ(CurrentVolumes().size(), 3u);
  EXPECT_EQ(CurrentVolumes()[2].mKind, kVolumeCdRom);
  OnVolumeChange(0, Volume{});  // an arrival reads the table again
  // The removal changed the list but not the table, so the network mount is back.
  EXPECT_EQ(CurrentVolumes().size(), 4u);

  SetMountTablePath(dir / "no-such-table");
  EXPECT_TRUE(RefreshVolumes());  // the root volume is always there
  EXPECT_EQ(CurrentVolumes().size(), 1u);
  ExitVolumes();
  EXPECT_TRUE(CurrentVolumes().empty());
  OnVolumeChange(0, Volume{});  // not started: nothing happens
  EXPECT_TRUE(CurrentVolumes().empty());
  SetMountTablePath("");
}

}  // namespace
}  // namespace VM::QB
