// Tests of the POSIX file layer: root mapping, case-insensitive look-up, renames, saves, mounts.
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace platform {
namespace {

// Gives each test a private scratch folder. `dir` ends with "/", so a test builds a path as `dir +
// name`. Root mappings are set through free functions and outlive a test, so they are dropped
// together with the folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-plat-XXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, so it needs the string's own
    // writable buffer. On failure `dir` stays empty, the test body is skipped, and TearDown passes
    // remove_all an empty path, which removes nothing.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
  }
  void TearDown() override {
    clearRootMappings();
    // With an error_code, remove_all reports a failed clean-up there instead of throwing out of
    // TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file is closed before the path is returned. An existing file of that name is emptied
    // first.
    std::ofstream(dir + name, std::ios::binary) << bytes;
    return dir + name;
  }
  // Gives the whole content, and an empty string when the file cannot be opened, so comparing with
  // "" would not tell an empty file from a missing one.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

TEST_F(FilesTest, NativePathsOfProgramPaths) {
  setRootMapping("C:", "/mnt/c");
  // Root and folder both end in a separator here, yet the expected path has just one:
  // "//SRV/share/dir/a.wav" becomes "/net/share/" plus "dir/a.wav". The differing case of "srv"
  // and "Share" shows that UNC roots match without regard to case.
  setRootMapping("\\\\srv\\Share\\", "/net/share/");
  struct Case {
    const char* program;
    const char* native;  // nullptr: no native counterpart
  };
  // "C:x.wav" has no separator after the drive and still lands directly in the mapped folder, as
  // "/mnt/c/x.wav"; "C:" alone gives that folder with a closing "/".
  const Case cases[] = {
      {"/home/u/a.wav", "/home/u/a.wav"},
      {"rel\\x.ens", "rel/x.ens"},
      {"C:\\Data\\x.ens", "/mnt/c/Data/x.ens"},
      {"c:/Data/", "/mnt/c/Data/"},
      {"C:x.wav", "/mnt/c/x.wav"},
      {"C:", "/mnt/c/"},
      {"D:\\x", nullptr},
      {"//SRV/share/dir/a.wav", "/net/share/dir/a.wav"},
      {"\\\\other\\share\\a", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::optional<std::string> n = nativePath(c.program);
    if (c.native == nullptr) {
      EXPECT_FALSE(n.has_value());
    } else {
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(*n, c.native);
    }
  }
  setRootMapping("C:", "");
  EXPECT_FALSE(nativePath("C:\\x").has_value());
}

TEST_F(FilesTest, WindowsNamesAreConvertedToUtf8) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("M\xC3\xBCller"));
  // 0xFC is u-umlaut in Windows-1252 but can never start a UTF-8 sequence, which is how such a
  // name is told apart.
  EXPECT_FALSE(isValidUtf8("M\xFCller"));
  EXPECT_FALSE(isValidUtf8("\xC3"));          // cut short
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // a surrogate
  // 0xE4 equals its code point U+00E4, but 0x80 and 0x9F stand for U+20AC and U+0178, so adding
  // nothing but the UTF-8 framing to each byte would give wrong characters.
  EXPECT_EQ(windows1252ToUtf8("\x80\xE4\x9F"), "\xE2\x82\xAC\xC3\xA4\xC5\xB8");
  EXPECT_EQ(nativePath("/s/M\xFCller.wav"), std::optional<std::string>("/s/M\xC3\xBCller.wav"));
  // A name that is already UTF-8 must pass unchanged. Converting it again would turn the two bytes
  // C3 BC into the four bytes C3 83 C2 BC.
  EXPECT_EQ(nativePath("/s/M\xC3\xBCller.wav"), std::optional<std::string>("/s/M\xC3\xBCller.wav"));
}

// Typed text to Windows-1252: characters the code page lacks and malformed bytes give nothing.
TEST_F(FilesTest, Utf8TextBecomesWindows1252Bytes) {
  // The literal holding "b" is split because a hex escape takes every hex digit that follows, so
  // "\xA0b" would be read as one escape. In the malformed row C3 lacks its continuation byte, FF
  // is never valid and E2 82 is cut short; only "(" remains.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC\xC3\xA4\xC5\xB8\xC2\xA0", "\x80\xE4\x9F\xA0"},  // euro, a-umlaut, Y-diaeresis, nbsp
      {"a\xE4\xBD\xA0" "b\xF0\x9F\x8E\xB5", "ab"},               // CJK and an emoji
      {"\xC2\x81", ""},                                            // a C1 control
      {"\xC3(\xFF\xE2\x82", "("},                                  // malformed
  };
  for (const auto& [utf8, expected] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(utf8ToWindows1252(utf8), expected);
  }
  // The curly quotes U+201C and U+201D become the single bytes 0x93 and 0x94 and must come back as
  // the same three-byte sequences.
  EXPECT_EQ(windows1252ToUtf8(utf8ToWindows1252("\xE2\x80\x9Cq\xE2\x80\x9D")), "\xE2\x80\x9Cq\xE2\x80\x9D");
}

TEST_F(FilesTest, TheMountTableWatchReportsNoChangeWhileNothingIsMounted) {
  MountTableWatch watch;
  ASSERT_TRUE(watch.watching());
  // Opening the watch must not itself count as a change. This reads the live mount table, so it
  // relies on nothing being mounted between the two calls.
  EXPECT_FALSE(watch.changed());
  MountTableWatch missing(dir + "no-such-table");
  EXPECT_FALSE(missing.watching());
  EXPECT_FALSE(missing.changed());
}

TEST_F(FilesTest, ResolveExistingFindsTheLastPartWithoutRegardToCase) {
  write("Take.WAV", "x");
  EXPECT_EQ(resolveExisting(dir + "Take.WAV"), dir + "Take.WAV");
  EXPECT_EQ(resolveExisting(dir + "take.wav"), dir + "Take.WAV");
  EXPECT_EQ(resolveExisting(dir + "other.wav"), dir + "other.wav");
  // When the folder itself is missing there is nothing to list, and the path comes back as given.
  EXPECT_EQ(resolveExisting(dir + "nofolder/take.wav"), dir + "nofolder/take.wav");
}

TEST_F(FilesTest, RenameNoReplaceKeepsAnExistingTarget) {
  std::string a = write("a", "A");
  std::string b = write("b", "B");
  EXPECT_FALSE(renameNoReplace(a, b));
  // errno is compared before read() opens a stream, since that could overwrite it.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read(b), "B");
  EXPECT_TRUE(renameNoReplace(a, dir + "c"));
  EXPECT_EQ(read(dir + "c"), "A");
  EXPECT_FALSE(entryExists(a));
  EXPECT_FALSE(renameNoReplace(dir + "missing", dir + "d"));
}

TEST_F(FilesTest, PendingWriteCommitsOrDiscards) {
  std::string target = write("t.bin", "old");
  std::optional<PendingWrite> p = beginPendingWrite(target);
  ASSERT_TRUE(p.has_value());
  std::fputs("new", p->file);
  // The new bytes go to the temporary file, so the target keeps its old content until
  // finishPendingWrite renames over it.
  EXPECT_EQ(read(target), "old");
  EXPECT_TRUE(finishPendingWrite(*p, true));
  EXPECT_EQ(read(target), "new");

  p = beginPendingWrite(target);
  ASSERT_TRUE(p.has_value());
  // Copied now because finishPendingWrite takes the PendingWrite by reference, and the path is
  // needed afterwards to show that the file is gone.
  std::string temp = p->tempPath;
  // Beside the target, under a name that says what a killed save left there.
  EXPECT_EQ(temp.rfind(dir + kUnfinishedSavePrefix + "t.bin.", 0), 0u) << temp;
  std::fputs("lost", p->file);
  // Discarding also answers false, so false after `keep` false is the normal result and no sign of
  // an error.
  EXPECT_FALSE(finishPendingWrite(*p, false));
  EXPECT_EQ(read(target), "new");
  EXPECT_FALSE(entryExists(temp));

  // Through a link the file it points at is replaced, and the link stays.
  ASSERT_EQ(::symlink(target.c_str(), (dir + "link").c_str()), 0);
  p = beginPendingWrite(dir + "link");
  ASSERT_TRUE(p.has_value());
  std::fputs("via link", p->file);
  EXPECT_TRUE(finishPendingWrite(*p, true));
  EXPECT_TRUE(isSymlink(dir + "link"));
  EXPECT_EQ(read(target), "via link");

  ::chmod(target.c_str(), 0444);
  // isWritable asks for a write bit as well as access(W_OK), so this holds even for root, whom
  // access alone would let through.
  EXPECT_FALSE(isWritable(target));
  EXPECT_FALSE(beginPendingWrite(target).has_value());
  EXPECT_FALSE(beginPendingWrite(dir).has_value());
  EXPECT_FALSE(beginPendingWrite(dir + "no/such/file").has_value());
}

// Reads a FIFO to its end on a thread of its own (opening waits for the writer).
class FifoReader {
 public:
  // The thread captures `path` by value, because the caller's string may be gone before the thread
  // opens it.
  explicit FifoReader(const std::string& path)
      : thread_([this, path] {
          std::ifstream in(path, std::ios::binary);
          bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }) {}
  ~FifoReader() {
    // Destroying a joinable std::thread ends the program, so the thread is joined here unless
    // bytes() has done it. The join returns only after a writer has opened and closed the FIFO.
    if (thread_.joinable()) thread_.join();
  }
  // Joining first waits for the end of the data and makes reading `bytes_` free of a race. Call it
  // once: a second join on the same thread throws.
  const std::string& bytes() {
    thread_.join();
    return bytes_;
  }

 private:
  // Must stay declared before `thread_`: members are built in this order, and the thread starts
  // writing to `bytes_` as soon as it is constructed.
  std::string bytes_;
  std::thread thread_;
};

bool isFifo(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a FIFO answers false, as does a path that does not
  // exist yet.
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Every kind of target a save can meet, against what the save answers and what remains: only a
// regular file is ever replaced; a link leads to the file it names; a FIFO is written in place.
TEST_F(FilesTest, SavesToEveryKindOfTarget) {
  struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the target, answers its path
    int refused;                        // errno of a refused save, 0 when it is written
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {"new regular file", [&] { return dir + "new.bin"; }, 0,
       [&](const std::string& t) {
         EXPECT_TRUE(isRegularFile(t));
         EXPECT_EQ(read(t), "saved");
       }},
      {"existing regular file", [&] { return write("old.bin", "old bytes"); }, 0,
       [&](const std::string& t) { EXPECT_EQ(read(t), "saved"); }},
      {"link to a file",
       [&] {
         write("named.bin", "old bytes");
         // A relative link text is resolved from the link's own folder, so the save must find
         // "named.bin" in `dir` and not in the working directory.
         EXPECT_EQ(::symlink("named.bin", (dir + "link.bin").c_str()), 0);
         return dir + "link.bin";
       },
       0,
       [&](const std::string& t) {
         EXPECT_TRUE(isSymlink(t));
         EXPECT_EQ(read(dir + "named.bin"), "saved");
       }},
      {"link to a file not made yet",
       [&] {
         // The link exists but its file does not: the save has to create "later.bin" and leave the
         // link alone.
         EXPECT_EQ(::symlink((dir + "later.bin").c_str(), (dir + "dangling.bin").c_str()), 0);
         return dir + "dangling.bin";
       },
       0,
       [&](const std::string& t) {
         EXPECT_TRUE(isSymlink(t));
         EXPECT_EQ(read(dir + "later.bin"), "saved");
       }},
      {"FIFO",
       [&] {
         EXPECT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
         return dir + "fifo";
       },
       0, [&](const std::string& t) { EXPECT_TRUE(isFifo(t)); }},
      {"folder",
       [&] {
         std::filesystem::create_directory(dir + "folder");
         return dir + "folder";
       },
       EISDIR, [&](const std::string& t) { EXPECT_TRUE(isDirectory(t)); }},
      {"missing folder", [&] { return dir + "missing/file.bin"; }, ENOENT,
       [&](const std::string&) { EXPECT_FALSE(entryExists(dir + "missing")); }},
      {"path through a file", [&] { return write("plain", "x") + "/file.bin"; }, ENOTDIR,
       [&](const std::string&) { EXPECT_EQ(read(dir + "plain"), "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.make();
    std::unique_ptr<FifoReader> reader;
    // The reader must be running before the save is finished: opening a FIFO for writing waits for
    // a reader, and on a single thread that wait would never end.
    if (isFifo(target)) reader = std::make_unique<FifoReader>(target);
    // Cleared so that a value left by making the target cannot pass for the errno of the refusal.
    errno = 0;
    std::optional<PendingWrite> p = beginPendingWrite(target);
    if (c.refused != 0) {
      EXPECT_FALSE(p.has_value());
      EXPECT_EQ(errno, c.refused);
      EXPECT_FALSE(saveRefusalText(target, errno).empty());
    } else {
      ASSERT_TRUE(p.has_value()) << lastErrorText();
      EXPECT_EQ(p->inPlace, reader != nullptr);
      std::fputs("saved", p->file);
      EXPECT_TRUE(finishPendingWrite(*p, true)) << lastErrorText();
      if (reader) {
        // The content is compared here because a FIFO's bytes can be read only once, and the
        // case's own check could not read them again.
        EXPECT_EQ(reader->bytes(), "saved");
      }
    }
    c.check(target);
  }
  // Nothing but the targets is left: no temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path();
  EXPECT_EQ(saveRefusalText(dir + "missing/file.bin", ENOENT), "the folder " + dir + "missing does not exist");
  EXPECT_EQ(saveRefusalText(dir + "folder", EISDIR), "it is a folder");
}

// The rename that commits a save never replaces anything but a regular file.
TEST_F(FilesTest, RenameReplacesOnlyRegularFiles) {
  ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "folder");
  const std::string from = write("from", "new");
  // Both refusals must leave `from` in place, because the rename through the link below uses the
  // same file.
  EXPECT_FALSE(renameReplace(from, dir + "fifo"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(isFifo(dir + "fifo"));
  EXPECT_FALSE(renameReplace(from, dir + "folder"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(isDirectory(dir + "folder"));
  write("named", "old");
  ASSERT_EQ(::symlink("named", (dir + "link").c_str()), 0);
  EXPECT_TRUE(renameReplace(from, dir + "link"));
  EXPECT_TRUE(isSymlink(dir + "link"));
  EXPECT_EQ(read(dir + "named"), "new");
  EXPECT_FALSE(entryExists(from));
}

TEST_F(FilesTest, SingleFileOperations) {
  std::string f = dir + "f";
  EXPECT_TRUE(createFileExclusive(f));
  EXPECT_FALSE(createFileExclusive(f));
  EXPECT_TRUE(entryExists(f));
  EXPECT_FALSE(isDirectory(f));
  EXPECT_TRUE(makeDirectory(dir + "sub"));
  // Fails because "a" does not exist and only one level is made at a time.
  EXPECT_FALSE(makeDirectory(dir + "a/b"));
  EXPECT_TRUE(isDirectory(dir + "sub"));
  EXPECT_TRUE(isRegularFile(f));
  EXPECT_FALSE(isRegularFile(dir + "sub"));
  EXPECT_FALSE(isRegularFile(dir + "none"));
  // One file under other spellings and a hard link; a missing path is nobody's twin.
  EXPECT_TRUE(isSameEntry(f, dir + "sub/../f"));
  ASSERT_EQ(::link(f.c_str(), (dir + "hard").c_str()), 0);
  EXPECT_TRUE(isSameEntry(f, dir + "hard"));
  EXPECT_FALSE(isSameEntry(f, dir + "sub"));
  // Equal text is not enough: both paths must exist, so even a missing path compared with itself
  // answers false.
  EXPECT_FALSE(isSameEntry(dir + "none", dir + "none"));
  std::optional<std::string> temp = makeTempFile(dir + "sub", "X");
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(temp->rfind(dir + "sub/X", 0), 0u);
  EXPECT_TRUE(removeFile(*temp));
  EXPECT_FALSE(makeTempFile(dir + "none", "X").has_value());
  EXPECT_FALSE(entryExists(""));
  EXPECT_FALSE(executablePath().empty());
  EXPECT_FALSE(lastErrorText().empty());
}

TEST_F(FilesTest, ListingSkipsDotsAndMarksFolderLinks) {
  write("file", "");
  makeDirectory(dir + "sub");
  ::symlink((dir + "sub").c_str(), (dir + "link").c_str());
  ::symlink((dir + "gone").c_str(), (dir + "dangling").c_str());
  DirectoryListing l;
  ASSERT_TRUE(l.open(dir));
  // Keyed by name because the file system decides the order of entries; the pair holds isFolder,
  // then isLink.
  std::map<std::string, std::pair<bool, bool>> seen;
  DirectoryEntry e;
  while (l.next(e)) seen[e.name] = {e.isFolder, e.isLink};
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen["file"], std::make_pair(false, false));
  EXPECT_EQ(seen["sub"], std::make_pair(true, false));
  EXPECT_EQ(seen["link"], std::make_pair(true, true));
  EXPECT_FALSE(l.open(dir + "missing"));
}

TEST_F(FilesTest, MountTableFieldsAreDecoded) {
  // Fields are separated by spaces, so the table writes a space within one as \040, octal for 32.
  // The line "short" has a single field and must be dropped, leaving one entry.
  std::string table = write("mounts", "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\nshort\n");
  std::vector<MountEntry> m = readMountTable(table);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].device, "/dev/sdb1");
  EXPECT_EQ(m[0].mountPoint, "/media/My Disk");
  EXPECT_EQ(m[0].fsType, "vfat");
  EXPECT_TRUE(readMountTable(dir + "none").empty());
  // "tmpfs" names no block device, so it cannot be reported as removable.
  EXPECT_FALSE(isRemovableDevice("tmpfs"));
}

}  // namespace
}  // namespace platform
