// Tests of the file-name object: splitting, conversions, the record, and single-file operations.
#include "io/TFileName.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>

#include "base/MessageError.h"
#include "io/FileErrors.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"

namespace {

using Bytes = std::string;

// Gives each test a fresh temporary folder and helpers to make files in it, to name them and to
// catch the error a call throws.
class TFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Path values find their types among the registered ones, so this comes before a test builds
    // one.
    VM::QB::RegisterBuiltinFileTypes();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-name-XXXXXX").string();
    // mkdtemp writes the final letters over the X's in place, so it needs the string's own buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;  // without a trailing separator, as TFileName keeps folders
  }
  void TearDown() override {
    // Mappings outlive the test that set them and would redirect paths in the next one.
    platform::clearRootMappings();
    // With an error code the file-system calls report instead of throwing, so a failed clean-up
    // does not fail the test.
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
      // Gives the owner full rights back, as the rename test leaves a read-only file behind.
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  }
  TFileName at(const std::string& name) {
    TFileName n;
    // The name needs a recognised extension; without one SetPath would take the whole path for a
    // folder.
    n.SetPath(TStr::FromStd(dir + "/" + name));
    return n;
  }
  // The id and the text of the error f throws.
  static std::pair<unsigned, std::string> thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const TMessageError& e) {
      return {e.Id(), e.what()};
    }
    // Id 0 stands for no error, so a comparison with an expected Error fails with readable text.
    // Exceptions of other types pass through.
    return {0, "(nothing thrown)"};
  }
  using Error = std::pair<unsigned, std::string>;
  std::string dir;
};

TEST_F(TFileNameTest, SetPathSplitsFolderNameAndType) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    int type;
    const char* composed;  // GetPath afterwards
  };
  // The rows cover both separators, a trailing one, a bare drive, upper case and a name without
  // folder. Extensions that are not recognised, such as "sd2" and "gz", turn the whole path into
  // the folder.
  const Case cases[] = {
      {"C:/Data/x.ens", "C:/Data", "x", kFileEnsemble, "C:/Data/x.ens"},
      {"C:\\Data\\x.ens", "C:/Data", "x", kFileEnsemble, "C:/Data/x.ens"},
      {"C:\\Data\\readme", "C:/Data/readme", "", kFileNone, "C:/Data/readme"},
      {"C:\\Data\\", "C:/Data", "", kFileNone, "C:/Data"},
      {"C:x.wav", "C:", "x", kFileWav, "C:/x.wav"},
      {"C:\\Data\\take.WAV", "C:/Data", "take", kFileWav, "C:/Data/take.wav"},
      {"/home/u/loop.sd2", "/home/u/loop.sd2", "", kFileNone, "/home/u/loop.sd2"},
      {"/home/u/a.tar.gz", "/home/u/a.tar.gz", "", kFileNone, "/home/u/a.tar.gz"},
      {"x.mid", "", "x", kFileMidi, "x.mid"},
      {"/m/song.MaP", "/m", "song", kFileMap, "/m/song.map"},
      {"/bin/tool.exe", "/bin", "tool", kFileProgram, "/bin/tool.exe"},
      {"/t/wave.vtf", "/t", "wave", kFileTable, "/t/wave.vtf"},
      {"/t/old.zir", "/t/old.zir", "", kFileNone, "/t/old.zir"},  // kept as written, so it still opens
  };
  for (const Case& c : cases) {
    // Adds the path to a failure's message, as the checks share their lines between all rows.
    SCOPED_TRACE(c.path);
    TFileName n;
    n.SetPath(TStr(c.path));
    EXPECT_EQ(n.GetFolder(), TStr(c.folder));
    EXPECT_EQ(n.GetName(false), TStr(c.name));
    EXPECT_EQ(n.GetType(), c.type);
    EXPECT_EQ(n.GetPath(), TStr(c.composed));
  }
}

TEST_F(TFileNameTest, TablesOfExtensionsAndDialogs) {
  const char* expected[] = {"",    "ens", "ism", "mdl", "wav", "aif", "sd2", "map", "mid",
                            "ssf", "vtf", "tga", "txt", "dll", "exe", "",    "",    ""};
  for (int code = 0; code < kFileNameTypeCount; ++code) {
    EXPECT_STREQ(FileNameTypeExtension(code), expected[code]) << code;
  }
  EXPECT_STREQ(FileNameTypeExtension(18), "");
  EXPECT_STREQ(FileNameTypeExtension(-1), "");
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int count = -1;
  EXPECT_EQ(FileDialogFilters(0, count), nullptr);
  EXPECT_EQ(count, 0);
  const FileDialogFilter* f = FileDialogFilters(14, count);
  ASSERT_EQ(count, 5);
  // Entry 1 is the joined filter; entry 0 is the plain ensemble filter that supplies the default
  // extension.
  EXPECT_STREQ(f[1].description, "Structure Files (*.ens)(*.ism)(*.mdl)");
  EXPECT_STREQ(f[1].pattern, "*.ens;*.ism;*.mdl");
  f = FileDialogFilters(12, count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(f[0].description, "TXT Files (Space Separated Numerical Data) (*.txt)");
  // The count still holds 1 from the call before, so 0 shows that a code out of range resets it.
  FileDialogFilters(99, count);
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(FileDialogDefaultExtension(2), "ism");
  // Codes 13 and 14 answer with what their lists offer first, not with "dll" and "exe" from the
  // extension table.
  EXPECT_STREQ(FileDialogDefaultExtension(13), "exe");
  EXPECT_STREQ(FileDialogDefaultExtension(14), "ens");
  EXPECT_STREQ(FileDialogDefaultExtension(16), "");

  TFileName n;
  n.SetName(TStr("x"));
  n.SetType(40);  // any code is stored; out of the table it has no extension
  EXPECT_EQ(n.GetName(true), TStr("x"));
}

// One table of extensions: every road that types a name by its extension (splitting a path,
// taking over a path value, reading a record, the free look-up) gives the AIFF type both of its
// spellings in any case, and writes the name back as it was spelled.
TEST_F(TFileNameTest, EveryRoadReadsTheOneTableOfExtensions) {
  struct Case {
    const char* name;
    int type;
    const char* written;  // GetName(true)
  } cases[] = {
      {"take.wav", kFileWav, "take.wav"},    {"take.WAV", kFileWav, "take.wav"},
      {"take.aif", kFileAiff, "take.aif"},   {"take.AIF", kFileAiff, "take.aif"},
      {"take.aiff", kFileAiff, "take.aiff"}, {"take.AIFF", kFileAiff, "take.aiff"},
      {"take.Aiff", kFileAiff, "take.aiff"}, {"take.aiffx", kFileNone, "take.aiffx"},
      {"take.sd2", kFileNone, "take.sd2"},   {"take.txt", kFileText, "take.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    // The look-ups take the extension without its dot.
    const std::string ext = name.substr(name.rfind('.') + 1);
    EXPECT_EQ(FileNameTypeOfExtension(ext), c.type);
    // Code 0 has no spelling, so the rows without a type, "sd2" among them, expect false.
    EXPECT_EQ(FileNameTypeHasExtension(c.type, ext), c.type != kFileNone);
    TFileName split;
    split.SetPath(TStr::FromStd("/s/" + name));
    EXPECT_EQ(split.GetType(), c.type);
    // Without a type SetPath has put everything in the folder and the name is empty, so there is
    // no written name to compare.
    if (c.type != kFileNone) {
      EXPECT_EQ(split.GetName(true), TStr(c.written));
      EXPECT_EQ(split.GetPath(), TStr::FromStd(std::string("/s/") + c.written));
    }
    TFileName taken;
    // A path value splits the name by its own rules; the type must still come out the same.
    taken.SetFrom(VM::QB::FileName("/s/" + name));
    EXPECT_EQ(taken.GetType(), c.type);
    if (c.type != kFileNone) {
      EXPECT_EQ(taken.GetName(true), TStr(c.written));
    }
    // The record keeps the spelling: it is written and read back as it was.
    MemoryFile out;
    out.openOwned(3, 0, 64);
    split.Write(out);
    // Back to the start, so that the same file is read from where the record begins.
    out.seek(0, 0);
    TFileName read;
    read.Read(out);
    EXPECT_EQ(read.GetType(), c.type);
    // Holds for the rows without a type too: their whole path travels in the folder string.
    EXPECT_EQ(read.GetPath(), split.GetPath());
    EXPECT_TRUE(read.IsEqual(&split));
  }
  EXPECT_FALSE(FileNameTypeHasExtension(kFileWav, "aiff"));
  // "take.aif" and "take.aiff" are two files.
  TFileName a, b;
  a.SetPath(TStr("/s/take.aif"));
  b.SetPath(TStr("/s/take.aiff"));
  // Both have type 5 and the base name "take"; only the extension in the composed name tells them
  // apart.
  EXPECT_FALSE(a.IsEqual(&b));
  b.Assign(&a);
  // Assign has to copy the spelling as well; with "aiff" left in place the path would still end in
  // it.
  EXPECT_EQ(b.GetPath(), TStr("/s/take.aif"));
  // The dialogs offer both spellings.
  int count = 0;
  EXPECT_STREQ(FileDialogFilters(kFileAiff, count)[0].pattern, "*.aif;*.aiff");
  EXPECT_STREQ(FileDialogFilters(kFileAudio, count)[0].pattern, "*.wav;*.aif;*.aiff");
}

TEST_F(TFileNameTest, RecordReadsFolderNameAndType) {
  // The literals are split so that a hex escape ends before the text: "\x00" followed directly by
  // "C" would read as one longer escape. The 30 bytes are 4 + 10 for the folder, 4 + 8 for the
  // name and 4 for the type.
  Bytes record = Bytes("\x0A\x00\x00\x00" "C:\\Samples" "\x08\x00\x00\x00" "loop.sd2" "\x06\x00\x00\x00", 30);
  MemoryFile in;
  in.openBuffer(1, record.data(), static_cast<unsigned>(record.size()));
  TFileName n;
  n.Read(in);
  EXPECT_EQ(n.GetFolder(), TStr("C:/Samples"));
  EXPECT_EQ(n.GetName(false), TStr("loop.sd2"));
  // The split does not recognise "sd2", so the type comes from the stored code 6.
  EXPECT_EQ(n.GetType(), kFileSd2);
  EXPECT_EQ(n.GetName(true), TStr("loop.sd2.sd2"));

  // The split wins over the stored code; stored codes outside 1..14 are ignored.
  Bytes other = Bytes("\x00\x00\x00\x00" "\x05\x00\x00\x00" "a.wav" "\x07\x00\x00\x00"
                      "\x00\x00\x00\x00" "\x01\x00\x00\x00" "b" "\x0F\x00\x00\x00", 30);
  // Holds two records, 17 and 13 bytes long; the second Read goes on where the first one stopped.
  in.openBuffer(1, other.data(), static_cast<unsigned>(other.size()));
  n.Read(in);
  // The name says wav and the stored code says 7, a map; the name decides.
  EXPECT_EQ(n.GetType(), kFileWav);
  n.Read(in);
  EXPECT_EQ(n.GetName(false), TStr("b"));
  // The object still had type 4 from the first record, so this also shows that reading replaces
  // the old type. The stored 15 is a dialog code and is ignored.
  EXPECT_EQ(n.GetType(), kFileNone);
}

TEST_F(TFileNameTest, RecordIsWrittenWithTheExtension) {
  TFileName n;
  n.SetPath(TStr("/s/kick.wav"));
  n.SetExtra(5, 6);  // not stored
  MemoryFile out;
  out.openOwned(2, 0, 64);
  n.Write(out);
  // The type word follows the name directly, so the extra words 5 and 6 are not in the record.
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out.data()), out.usedSize()),
            Bytes("\x02\x00\x00\x00" "/s" "\x08\x00\x00\x00" "kick.wav" "\x04\x00\x00\x00", 22));

  MemoryFile out2;
  out2.openOwned(2, 0, 64);
  WriteFileNameRecord(out2, VM::QB::FileName("/s/kick.wav"));
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out2.data()), out2.usedSize()),
            Bytes(reinterpret_cast<const char*>(out.data()), out.usedSize()));
}

TEST_F(TFileNameTest, RandomAndTruncatedRecordsNeverCrash) {
  // The fixed seed repeats the same inputs in every run, so a failure can be reproduced.
  std::mt19937 rng(4242);
  Bytes good = Bytes("\x02\x00\x00\x00" "/s" "\x08\x00\x00\x00" "kick.wav" "\x04\x00\x00\x00", 22);
  for (int round = 0; round < 300; ++round) {
    // The + 1 lets the full record through as well as every shorter length down to 0.
    Bytes data = good.substr(0, rng() % (good.size() + 1));
    // Overwrites up to three bytes; the test for empty data keeps the modulo below from dividing
    // by zero.
    for (int flips = rng() % 4; flips > 0 && !data.empty(); --flips) {
      data[rng() % data.size()] = static_cast<char>(rng());
    }
    MemoryFile in;
    in.openBuffer(1, data.data(), static_cast<unsigned>(data.size()));
    // The other byte order turns a length of 2 into 33554432, far beyond the data.
    in.SetByteOrder(static_cast<int>(rng() % 2));
    TFileName n;
    n.Read(in);
    // The strings together cannot be longer than the input, however large a damaged length is.
    EXPECT_LE(static_cast<size_t>(n.GetFolder().Length() + n.GetName(false).Length()), data.size());
    EXPECT_GE(n.GetType(), 0);
    // A recognised extension and an accepted stored code both lie within 1 to 14, and 0 stands for
    // none.
    EXPECT_LE(n.GetType(), 14);
  }
}

TEST_F(TFileNameTest, ConversionsWithPathValues) {
  TFileName n;
  n.SetFrom(VM::QB::FileName("C:\\a\\b.tar.gz"));
  EXPECT_EQ(n.GetFolder(), TStr("C:/a"));
  // The path value splits at the last dot even when the extension is unknown, whereas SetPath
  // would make the same path a folder.
  EXPECT_EQ(n.GetName(false), TStr("b.tar"));
  EXPECT_EQ(n.GetType(), kFileNone);

  n.SetFrom(VM::QB::FileName("C:\\a\\"));
  EXPECT_EQ(n.GetFolder(), TStr("C:/a"));
  // A path ending in a separator is a folder value, so the name is emptied.
  EXPECT_TRUE(n.GetName(false).IsEmpty());

  TFileName take;
  take.SetPath(TStr("/tmp/x/take.wav"));
  VM::QB::FileName value = take.GetAsFileName();
  EXPECT_EQ(value.mPath, "/tmp/x/take.wav");
  EXPECT_EQ(value.mKind, VM::QB::FileName::kFile);
  EXPECT_EQ(value.mType, VM::QB::BuiltinFileType(VM::QB::kTypeWav));

  TFileName nameOnly;
  nameOnly.SetName(TStr("orphan"));
  // Starts with a path in it, so the empty result below shows that CopyTo cleared it.
  VM::QB::FileName target("/keep/this.wav");
  nameOnly.CopyTo(target);
  EXPECT_EQ(target.mPath, "");
  EXPECT_EQ(target.mKind, VM::QB::FileName::kUndecided);
}

TEST_F(TFileNameTest, FoldersExtrasEqualityAndAssignment) {
  TFileName n;
  n.SetFolder(TStr("C:\\Temp\\"));
  EXPECT_EQ(n.GetFolder(), TStr("C:/Temp"));
  // The text ends in two separators and just one is removed.
  n.SetFolder(TStr("C:\\Temp\\\\"));
  EXPECT_EQ(n.GetFolder(), TStr("C:/Temp/"));

  int a = 0, b = 0;
  EXPECT_FALSE(n.GetExtra(a, b));
  n.SetExtra(5, 0);
  EXPECT_TRUE(n.GetExtra(a, b));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0);
  // The first word alone decides: (5, 0) counts as set and (0, 7) does not.
  n.SetExtra(0, 7);
  EXPECT_FALSE(n.GetExtra(a, b));

  TFileName upper, lowerCase;
  upper.SetPath(TStr("C:\\X\\A.ENS"));
  lowerCase.SetPath(TStr("c:\\x\\a.ens"));
  EXPECT_TRUE(upper.IsEqual(&lowerCase));
  // The kept spelling "ens" does not belong to the new code, so the composed names differ as well
  // as the types.
  lowerCase.SetType(kFileInstrument);
  EXPECT_FALSE(upper.IsEqual(&lowerCase));
  TBase plain;
  EXPECT_FALSE(upper.IsEqual(&plain));

  TFileName copy;
  copy.SetExtra(9, 9);
  // The cast selects the IFileName overload; the call with the plain object further down takes the
  // IBase one.
  copy.Assign(static_cast<IFileName*>(&upper));
  EXPECT_EQ(copy.GetPath(), upper.GetPath());
  EXPECT_TRUE(copy.GetExtra(a, b));  // the extra words are not copied
  EXPECT_EQ(a, 9);
  copy.Assign(static_cast<const IBase*>(&plain));
  // An object that is not a TFileName is ignored, so the earlier copy is still there.
  EXPECT_EQ(copy.GetPath(), upper.GetPath());

  TFileName other;
  other.CopyFolder(&upper);
  EXPECT_EQ(other.GetFolder(), TStr("C:/X"));

  EXPECT_EQ(CastToFileName(&plain), nullptr);
  EXPECT_EQ(CastToFileName(nullptr), nullptr);
  EXPECT_EQ(CastToFileName(&upper), static_cast<IFileName*>(&upper));

  EPtr<IFileName> owned(NewFileName());
  ASSERT_TRUE(owned);
  EXPECT_TRUE(owned->GetPath().IsEmpty());
  EXPECT_EQ(owned->GetType(), 0);
  EXPECT_FALSE(owned->Reserved1(TStr("x"), 1, 2));
}

TEST_F(TFileNameTest, ExistsDeleteAndFolders) {
  write("a.wav", "x");
  TFileName a = at("a.wav");
  EXPECT_TRUE(a.Exists());
  TFileName folderOnly;
  folderOnly.SetFolder(TStr::FromStd(dir));
  // With no name set, Exists asks about the folder itself.
  EXPECT_TRUE(folderOnly.Exists());
  EXPECT_TRUE(folderOnly.IsFolderAccessible());
  a.Delete();
  EXPECT_FALSE(a.Exists());
  a.Delete();  // a missing file is left alone

  // A refused delete throws the system's text under its own id; the entry stays.
  std::filesystem::create_directories(dir + "/busy.wav/inside");
  // A folder with something in it bears the file's name, so the system refuses the deletion.
  auto [id, text] = thrown([&] { at("busy.wav").Delete(); });
  EXPECT_EQ(id, kMessageDeleteRefused);
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + "/busy.wav/inside"));

  TFileName sub;
  sub.SetFolder(TStr::FromStd(dir + "/sub"));
  // Checked before CreateFolder, so the same question afterwards shows that the folder was made.
  EXPECT_FALSE(sub.IsFolderAccessible());
  sub.CreateFolder();
  EXPECT_TRUE(sub.IsFolderAccessible());

  // A network folder is probed by making and removing a file in it.
  platform::setRootMapping("//studio/share", dir + "/sub");
  TFileName net;
  // Normalised to "//studio/share", the text the mapping was set under; the two leading separators
  // select the probing branch.
  net.SetFolder(TStr("\\\\studio\\share\\"));
  EXPECT_TRUE(net.IsFolderAccessible());
  // Nothing is left in the mapped folder, so the probe file was deleted.
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub"));
  TFileName unmapped;
  unmapped.SetFolder(TStr("\\\\other\\share"));
  // No mapping leads to this server, so the folder cannot be reached.
  EXPECT_FALSE(unmapped.IsFolderAccessible());
}

TEST_F(TFileNameTest, RenameChangesOnlyTheBaseName) {
  write("old.wav", "data");
  TFileName n = at("old.wav");
  TFileName wanted;
  // The other folder and the ".ens" are there to show that Rename ignores them.
  wanted.SetPath(TStr("/anywhere/new.ens"));
  n.Rename(&wanted);
  EXPECT_EQ(n.GetPath(), TStr::FromStd(dir + "/new.wav"));  // folder and type stay
  EXPECT_TRUE(std::filesystem::exists(dir + "/new.wav"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/old.wav"));

  write("taken.wav", "other");
  TFileName taken;
  taken.SetName(TStr("taken"));
  // A file with the wanted name exists, so the rename must fail.
  EXPECT_EQ(thrown([&] { n.Rename(&taken); }), Error(kMessageRenameFailed, "Error occured during rename."));
  // The object took the new name before the attempt and must have its old one back.
  EXPECT_EQ(n.GetPath(), TStr::FromStd(dir + "/new.wav"));
  std::ifstream in(dir + "/taken.wav");
  // The contents show that the existing file was not overwritten.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "other");

  TFileName missing = at("missing.wav");
  EXPECT_EQ(thrown([&] { missing.Rename(&wanted); }), Error(kMessageFileMissing, "The file does not exist."));

  ::chmod((dir + "/new.wav").c_str(), 0444);
  // The file is now read-only, which is found out before a name changes.
  EXPECT_EQ(thrown([&] { n.Rename(&wanted); }), Error(kMessageFileReadOnly, "File is Read-Only."));
  EXPECT_EQ(n.GetPath(), TStr::FromStd(dir + "/new.wav"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/new.wav"));
}

TEST_F(TFileNameTest, SaveDialogGetsTheCodesTablesAndTakesTheAnswer) {
  // Records the request it gets and answers with the path the test has set, so no window opens.
  struct Chooser : platform::FileChooser {
    std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& r) override {
      seen = r;
      // No answer set means the user cancelled.
      if (!answer) return std::nullopt;
      return platform::FileChoice{*answer, 1};
    }
    platform::FileChooserRequest seen;
    std::optional<std::string> answer;
  } chooser;
  platform::FileChooserRequest& seen = chooser.seen;
  std::optional<std::string>& answer = chooser.answer;
  // The chooser in place before is kept and put back further down, since this one is a local
  // object.
  platform::FileChooser* previous = platform::SetFileChooser(&chooser);
  TFileName n;
  // Has neither folder nor type, so both must be taken from the other object.
  n.SetName(TStr("piano"));
  TFileName other;
  other.SetFolder(TStr("/last/used"));
  other.SetType(kFileInstrument);

  EXPECT_FALSE(n.GetSaveFile(TStr("Save Instrument"), &other, kFileInstrument, nullptr));
  EXPECT_EQ(seen.title, "Save Instrument");
  EXPECT_EQ(seen.initialFolder, "/last/used");
  EXPECT_EQ(seen.initialName, "piano.ism");  // composed with the other's type
  // The instrument list: its own filter and "All Files".
  ASSERT_EQ(seen.filters.size(), 2u);
  EXPECT_EQ(seen.filters[0].first, "Instruments (*.ism)");
  EXPECT_EQ(seen.filters[1].second, "*.*");
  EXPECT_EQ(seen.filterIndex, 1);
  EXPECT_EQ(seen.defaultExtension, "ism");
  // The borrowed type must be gone again after the dialog.
  EXPECT_EQ(n.GetType(), 0);  // cancelled: unchanged
  EXPECT_EQ(n.GetPath(), TStr("piano"));

  answer = "/new/place/grand.ism";
  EXPECT_TRUE(n.GetSaveFile(TStr("Save"), &other, kFileInstrument, nullptr));
  EXPECT_EQ(n.GetFolder(), TStr("/new/place"));
  EXPECT_EQ(n.GetName(false), TStr("grand"));
  EXPECT_EQ(n.GetType(), kFileInstrument);
  EXPECT_EQ(other.GetFolder(), TStr("/new/place"));  // remembered for the next dialog
  platform::SetFileChooser(previous);
  EXPECT_FALSE(n.GetSaveFile(TStr("Save"), nullptr, 1, nullptr));  // no chooser: cancelled
}

TEST_F(TFileNameTest, ObsoletePromptsShowTheirMessageAndAnswerFalse) {
  platform::RecordingMessageBoxSink sink;
  // Collects the message boxes while it is in scope, so the prompts below need no one to answer
  // them.
  platform::ScopedMessageBoxSink scope(&sink);
  TFileName n;
  EXPECT_FALSE(n.GetReadFile(TStr("t"), nullptr, 1, nullptr));
  EXPECT_FALSE(n.GetWriteFile(TStr("t"), nullptr, 1, nullptr));
  EXPECT_FALSE(n.GetReadFileByName(TStr("t"), VM::QB::FileName("/x.ens"), 1, nullptr));
  EXPECT_FALSE(n.GetFileByName(TStr("t"), VM::QB::FileName("/x.ens"), 1, nullptr));
  // Four boxes for four calls: the two forms by name end in GetReadFile and show its message.
  ASSERT_EQ(sink.shown.size(), 4u);
  EXPECT_EQ(sink.shown[0].text, "TFileName::GetReadFile is obsolete! use TQuorbel::getOpenFileName() instead!");
  EXPECT_EQ(sink.shown[1].text, "TFileName::GetWriteFile is obsolete! use TQuorbel::getSaveFileName() instead!");
  EXPECT_EQ(sink.shown[3].text, sink.shown[0].text);
  EXPECT_EQ(sink.shown[0].buttons, platform::MessageButtons::Ok);
}

TEST_F(TFileNameTest, ExecutePassesArgumentsAsAList) {
  // The file may be empty as the hook takes the launch, but it must exist: Execute returns early
  // when it finds no file.
  write("tool.exe", "");
  std::string program;
  std::vector<std::string> args;
  platform::setLaunchHook([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    args = a;
    return true;
  });
  TFileName tool = at("tool.exe");
  // The quotes keep "my file.wav" together as one argument, and ";" arrives as plain text because
  // no shell reads the line.
  tool.Execute(TStr("-open \"my file.wav\" ; rm"));
  // Removed before the checks, as the hook refers to local variables of this test.
  platform::setLaunchHook(nullptr);
  EXPECT_EQ(program, dir + "/tool.exe");
  EXPECT_EQ(args, (std::vector<std::string>{"-open", "my file.wav", ";", "rm"}));
}

TEST_F(TFileNameTest, ProgramFolderIsTheExecutablesFolder) {
  IFileName* folder = ProgramFolder();
  ASSERT_NE(folder, nullptr);
  // The second call returns the same shared object.
  EXPECT_EQ(folder, ProgramFolder());
  std::string exe = platform::executablePath();
  // The executable's path up to its last separator, without the separator, as folders are kept.
  EXPECT_EQ(folder->GetFolder().ToStd(), exe.substr(0, exe.rfind('/')));
  EXPECT_TRUE(folder->GetName(false).IsEmpty());
  EXPECT_EQ(folder->GetType(), 0);
  ReleaseProgramFolder();
  // The second release finds a null pointer and does nothing.
  ReleaseProgramFolder();
}

}  // namespace
