// Tests of the file dialog: the filter entries, labels, patterns, preselection and default
// extension built from file-type groups, and a round trip through a scripted chooser per mode.
#include "wka/FileDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Launch.h"
#include "qb/TempFolderTestSupport.h"
#include "wka/Window.h"

namespace VM::WKA {
namespace {

using VM::QB::BuiltinFileType;
using VM::QB::BuiltinFileTypeGroup;
using VM::QB::FileTypeGroupHandle;
using VM::QB::FileTypeHandle;

// Answers what it is told and keeps what it was asked.
struct ScriptedChooser : platform::FileChooser {
  // Open and save share one scripted answer. The request is kept even when the answer is empty, so
  // a test can check what a cancelled dialog was shown.
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& r) override {
    request = r;
    ++calls;
    return file;
  }
  std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& r) override {
    request = r;
    ++calls;
    return file;
  }
  std::optional<std::string> chooseFolder(const platform::FolderChooserRequest& r) override {
    folderRequest = r;
    ++calls;
    return folder;
  }
  // An unset value plays a cancel. An answer stays in force for later runs until a test changes or
  // resets it.
  std::optional<platform::FileChoice> file;
  std::optional<std::string> folder;
  platform::FileChooserRequest request;
  platform::FolderChooserRequest folderRequest;
  // Counts the three kinds of request together, which lets a test show that a refused mode does
  // not reach the chooser.
  int calls = 0;
};

// The built-in types plus a group of three, a type without extensions, its group and an empty
// group, registered for the test.
class FileDialogs : public ::testing::Test {
 protected:
  // The built-in types come first because the group below is made of them. The test's own types
  // are registered between Begin and End under one token, with which TearDown removes them again.
  void SetUp() override {
    VM::QB::RegisterBuiltinFileTypes();
    token_ = VM::QB::BeginFileTypeRegistration();
    sounds = VM::QB::RegisterFileTypeGroup("Sound", "Sounds");
    // The order of adding matters: the patterns, the single-type entries and the default extension
    // follow it.
    for (int t : {VM::QB::kTypeWav, VM::QB::kTypeAiff, VM::QB::kTypeSd2}) VM::QB::AddFileTypeToGroup(BuiltinFileType(t), sounds);
    // The null extension list gives the case of a label without parentheses and an empty pattern.
    bare = VM::QB::RegisterFileType("Bare", "Bares", nullptr, "bare");
    empty = VM::QB::RegisterFileTypeGroup("Nothing", "Nothings");
    VM::QB::EndFileTypeRegistration(token_);
    // The chooser is set for the whole program, so the one in force before is kept and put back.
    previous_ = platform::SetFileChooser(&chooser);
  }
  void TearDown() override {
    // The scripted chooser is a member of the fixture, so it must be taken out before the fixture
    // is destroyed.
    platform::SetFileChooser(previous_);
    VM::QB::UnregisterFileTypes(token_);
  }
  static FileTypeGroupHandle Group(int index) { return BuiltinFileTypeGroup(index); }
  static FileTypeHandle Type(int index) { return BuiltinFileType(index); }

  FileTypeGroupHandle sounds = nullptr;
  FileTypeHandle bare = nullptr;
  FileTypeGroupHandle empty = nullptr;
  ScriptedChooser chooser;

 private:
  VM::QB::FileTypeRegistrationToken token_;
  platform::FileChooser* previous_ = nullptr;
};

TEST_F(FileDialogs, EntriesLabelsPreselectionAndDefaultExtension) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // One case: what goes into the dialog, then the label and pattern pairs wanted, the preselected
  // entry counted from 0 (-1 for none) and the default extension.
  struct Row {
    const char* what;
    std::vector<FileTypeGroupHandle> groups;
    int mode;
    FileTypeGroupHandle preferred;
    FileTypeHandle chosen;
    Pairs want;
    int selected;
    const char* defaultExtension;
  };
  // The all-files group has a wildcard as its extension, audio has two types and midi has one.
  // Between them they cover the branches for the group kept last, for groups that also list their
  // types and for those that do not.
  const FileTypeGroupHandle all = Group(0), audio = Group(1), midi = Group(4);
  const Row rows[] = {
      {"a group of one gives only the group entry", {midi}, kBrowseOpen, nullptr, nullptr,
       {{"Midi Sequences (*.mid)", "*.mid"}}, -1, "mid"},
      {"a group of three gives the group and its three types", {sounds}, kBrowseOpen, nullptr, Type(VM::QB::kTypeAiff),
       {{"Sounds (*.wav;*.aif;*.aiff;*.sd2)", "*.wav;*.aif;*.aiff;*.sd2"},
        {"WAV Files (*.wav)", "*.wav"},
        {"AIFF Files (*.aif;*.aiff)", "*.aif;*.aiff"},
        {"SD2 Files (*.sd2)", "*.sd2"}},
       2, "wav"},
      {"group entries come before the types; the preferred group is preselected", {audio, midi}, kBrowseOpen, midi,
       nullptr,
       {{"Audio Files (*.wav;*.aif;*.aiff)", "*.wav;*.aif;*.aiff"},
        {"Midi Sequences (*.mid)", "*.mid"},
        {"WAV Files (*.wav)", "*.wav"},
        {"AIFF Files (*.aif;*.aiff)", "*.aif;*.aiff"}},
       1, "wav"},
      {"a group's first type chosen preselects the group", {audio}, kBrowseOpen, nullptr, Type(VM::QB::kTypeWav),
       {{"Audio Files (*.wav;*.aif;*.aiff)", "*.wav;*.aif;*.aiff"},
        {"WAV Files (*.wav)", "*.wav"},
        {"AIFF Files (*.aif;*.aiff)", "*.aif;*.aiff"}},
       1, "wav"},
      {"save offers the singular names of the types", {audio}, kBrowseSave, nullptr, nullptr,
       {{"WAV File (*.wav)", "*.wav"}, {"AIFF File (*.aif;*.aiff)", "*.aif;*.aiff"}}, -1, "wav"},
      {"the preferred all-files group is preselected and comes last", {all, midi}, kBrowseOpen, all, nullptr,
       {{"Midi Sequences (*.mid)", "*.mid"}, {"All Files (*.*)", "*.*"}}, 1, "mid"},
      {"wildcards never become the default extension", {all}, kBrowseOpen, nullptr, nullptr,
       {{"All Files (*.*)", "*.*"}}, -1, ""},
      {"save leaves the all-files group out", {all, midi}, kBrowseSave, all, Type(VM::QB::kTypeMidi),
       {{"MIDI File (*.mid)", "*.mid"}}, 0, "mid"},
      {"empty groups and types without extensions", {empty, VM::QB::FileTypeGroupOf(bare), nullptr}, kBrowseOpen,
       nullptr, nullptr, {{"Bares", ""}}, -1, ""},
      {"the folder mode has no entries", {audio}, kBrowseFolder, audio, nullptr, {}, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FileDialog dialog;
    // Null groups from the table are added too, so that buildFilters has to skip them.
    for (FileTypeGroupHandle g : row.groups) dialog.addFileTypeGroup(g);
    dialog.preferredGroup = row.preferred;
    dialog.chosenType = row.chosen;
    const FileDialogFilters filters = dialog.buildFilters(row.mode);
    EXPECT_EQ(filters.labelsAndPatterns, row.want);
    // The entries and the pairs must have the same count, since a filter index is looked up in the
    // entries.
    EXPECT_EQ(dialog.entries.size(), row.want.size());
    EXPECT_EQ(filters.selected, row.selected);
    EXPECT_EQ(filters.defaultExtension, row.defaultExtension);
  }
}

// AIFF is set before the run and the scripted answer is a WAV file, so the preselection and the
// detected type cannot be confused. The upper-case name checks that detection ignores case.
TEST_F(FileDialogs, OpenDetectsTheTypeWithoutRegardToCaseAndStartsInTheCurrentFolder) {
  VM::QB::testing::TempFolder folder;
  const std::string path = folder.write("LOOP.WAV", "x");
  FileDialog dialog;
  dialog.addFileTypeGroup(Group(1));
  dialog.setTitle("Open Sample");
  dialog.chosenType = Type(VM::QB::kTypeAiff);
  chooser.file = platform::FileChoice{path, 1};
  ASSERT_TRUE(dialog.browse(kBrowseOpen, nullptr));
  EXPECT_EQ(dialog.result.path(), path);
  EXPECT_EQ(dialog.result.type(), Type(VM::QB::kTypeWav));
  EXPECT_EQ(dialog.chosenType, nullptr);
  EXPECT_EQ(chooser.request.title, "Open Sample");
  // The audio group is entry 0, WAV is 1 and AIFF is 2; adding 1 gives 3.
  EXPECT_EQ(chooser.request.filterIndex, 3);  // the AIFF entry, 1-based
  // Comes from the first entry and not from the preselected AIFF one.
  EXPECT_EQ(chooser.request.defaultExtension, "wav");
  EXPECT_EQ(chooser.request.initialFolder, std::filesystem::current_path().string());
  EXPECT_EQ(chooser.request.initialName, "");
  EXPECT_EQ(chooser.request.ownerWindow, 0u);
  // An initial file: its folder and its name; the chooser shows over the owner.
  PopupWindow owner;
  WindowParams params;
  // The window must be created before its handle can serve as the owner's.
  ASSERT_TRUE(owner.create(params));
  dialog.setInitialFolder(VM::QB::FileName(path));
  ASSERT_TRUE(dialog.browse(kBrowseOpen, &owner));
  // The chooser gets the folder without its last separator, while the test folder's path has one,
  // hence the added "/".
  EXPECT_EQ(chooser.request.initialFolder + "/", folder.path());
  EXPECT_EQ(chooser.request.initialName, "LOOP.WAV");
  EXPECT_NE(chooser.request.ownerWindow, 0u);
  EXPECT_EQ(chooser.request.ownerWindow, owner.getWindowHandle());
  // A cancel empties the result.
  chooser.file.reset();
  // The result still holds the file of the run before, so this shows that browse empties it.
  EXPECT_FALSE(dialog.browse(kBrowseOpen, nullptr));
  EXPECT_TRUE(dialog.result.path().empty());
}

// The open dialog of one group starts where the group's last file came from; each group keeps
// its own folder, and a cancel keeps the name and the folder.
TEST_F(FileDialogs, AGroupsOpenDialogStartsInTheFolderOfItsLastFile) {
  // The remembered folders live as long as the program, so those left by another test would change
  // where the first dialog starts.
  ForgetRememberedFolders();
  VM::QB::testing::TempFolder first, second;
  const std::string loop = first.write("loop.wav", "x"), tune = second.write("tune.mid", "x");
  const FileTypeGroupHandle midi = Group(4);
  VM::QB::FileName chosen;
  chooser.file = platform::FileChoice{loop, 1};
  ASSERT_TRUE(ChooseFileToOpen("Open Sound", sounds, chosen));
  EXPECT_EQ(chosen.path(), loop);
  EXPECT_EQ(chooser.request.title, "Open Sound");
  EXPECT_EQ(chooser.request.initialFolder, std::filesystem::current_path().string());
  // The first filter is the group entry, which joins the extensions of its three types.
  EXPECT_EQ(chooser.request.filters.front().second, "*.wav;*.aif;*.aiff;*.sd2");
  EXPECT_EQ(RememberedFolder(sounds), first.path());

  chooser.file = platform::FileChoice{tune, 1};
  ASSERT_TRUE(ChooseFileToOpen("Open Tune", midi, chosen));
  // The midi group has no folder yet, so it starts in the current folder and not in the one just
  // remembered for the sounds.
  EXPECT_EQ(chooser.request.initialFolder, std::filesystem::current_path().string());

  chooser.file.reset();
  EXPECT_FALSE(ChooseFileToOpen("Open Sound", sounds, chosen));
  // The dialog was cancelled, but its request shows that it started in the folder remembered for
  // the sounds.
  EXPECT_EQ(chooser.request.initialFolder + "/", first.path());
  // chosen holds the tune from the other group's dialog, and the cancel does not touch it.
  EXPECT_EQ(chosen.path(), tune);
  EXPECT_EQ(RememberedFolder(sounds), first.path());
  EXPECT_EQ(RememberedFolder(midi), second.path());
  // Clears the map for the tests that follow and checks that a forgotten group gives an empty
  // folder.
  ForgetRememberedFolders();
  EXPECT_EQ(RememberedFolder(midi), "");
}

// In save mode the audio group gives two entries, WAV as filter 1 and AIFF as filter 2. The paths
// are just names: the dialog does not write the files.
TEST_F(FileDialogs, SaveTakesTheChosenEntrysTypeAndAddsItsFirstExtension) {
  struct Row {
    const char* answer;
    int filterIndex;
    const char* path;
    FileTypeHandle type;
  };
  // Indexes 3, 0 and -7 fall outside the two entries on either side. The save still succeeds, but
  // without a type there is no extension to add.
  const Row rows[] = {
      {"/tmp/take", 2, "/tmp/take.aif", Type(VM::QB::kTypeAiff)},
      {"/tmp/take", 1, "/tmp/take.wav", Type(VM::QB::kTypeWav)},
      {"/tmp/take.wav", 2, "/tmp/take.wav", Type(VM::QB::kTypeAiff)},  // a typed extension stays
      {"/tmp/take", 3, "/tmp/take", nullptr},                          // no such entry: no type
      {"/tmp/take", 0, "/tmp/take", nullptr},
      {"/tmp/take", -7, "/tmp/take", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.answer) + " " + std::to_string(row.filterIndex));
    // A fresh dialog for each row, so that no type chosen in one row can preselect an entry in the
    // next.
    FileDialog dialog;
    dialog.addFileTypeGroup(Group(1));
    chooser.file = platform::FileChoice{row.answer, row.filterIndex};
    ASSERT_TRUE(dialog.browse(kBrowseSave, nullptr));
    EXPECT_EQ(dialog.result.path(), row.path);
    EXPECT_EQ(dialog.result.type(), row.type);
    // In save mode chosenType reports the entry used, in contrast to open mode, which leaves it
    // null.
    EXPECT_EQ(dialog.chosenType, row.type);
  }
  FileDialog dialog;
  dialog.addFileTypeGroup(Group(1));
  chooser.file.reset();
  EXPECT_FALSE(dialog.browse(kBrowseSave, nullptr));
  EXPECT_TRUE(dialog.result.path().empty());
  // After a cancel the type is null as well, so a caller cannot take it for a choice.
  EXPECT_EQ(dialog.chosenType, nullptr);
}

TEST_F(FileDialogs, FolderModeGivesTheFolderTypeAndOtherModesAreRefused) {
  FolderDialog dialog;
  dialog.setTitle("Choose a Folder");
  struct Row {
    const char* initial;
    const char* shown;
  };
  // The root keeps its only separator, a folder loses the last one, and a file gives the folder it
  // lies in.
  for (const Row row : {Row{"/", "/"}, Row{"/tmp/a/", "/tmp/a"}, Row{"/tmp/a/file.wav", "/tmp/a"}}) {
    dialog.setInitialFolder(VM::QB::FileName(row.initial));
    chooser.folder = "/tmp";
    ASSERT_TRUE(dialog.browse(kBrowseFolder, nullptr));
    EXPECT_EQ(chooser.folderRequest.initialFolder, row.shown);
    EXPECT_EQ(chooser.folderRequest.title, "Choose a Folder");
    // The chooser answers "/tmp", and the result adds the separator that marks a folder.
    EXPECT_EQ(dialog.result.path(), "/tmp/");
    EXPECT_TRUE(dialog.result.isFolder());
    EXPECT_EQ(dialog.result.type(), Type(VM::QB::kTypeDirectory));
  }
  chooser.folder.reset();
  EXPECT_FALSE(dialog.browse(kBrowseFolder, nullptr));
  EXPECT_TRUE(dialog.result.path().empty());
  // The count is taken before the two unknown modes, one on each side of the valid range, and must
  // not have moved after them.
  const int calls = chooser.calls;
  EXPECT_FALSE(dialog.browse(3, nullptr));
  EXPECT_FALSE(dialog.browse(-1, nullptr));
  EXPECT_EQ(chooser.calls, calls);
  // Without a chooser (headless) every mode cancels.
  platform::FileChooser* mine = platform::SetFileChooser(nullptr);
  // With no chooser set, the platform functions give an empty answer, which browse treats like a
  // cancel.
  for (int mode : {kBrowseOpen, kBrowseSave, kBrowseFolder}) EXPECT_FALSE(dialog.browse(mode, nullptr));
  platform::SetFileChooser(mine);
  // The title and the initial name were set further up, so these checks see them really emptied.
  dialog.reset();
  EXPECT_FALSE(dialog.hasTitle);
  EXPECT_TRUE(dialog.groups.empty());
  EXPECT_EQ(dialog.initial.kind(), VM::QB::FileName::kUndecided);
}

}  // namespace
}  // namespace VM::WKA
