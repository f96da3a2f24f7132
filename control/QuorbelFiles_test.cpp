// Tests of the root controller's files: open by name with its MIDI file and settings, a failed
// open, the save and load round trip with progress, the open and save roads against the bytes
// left on disk, instrument and macro import with a truncation sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/Progress.h"
#include "base/TBase.h"
#include "io/TInOut.h"
#include "control/ControlTestSupport.h"
#include "control/InstrumentMenu.h"
#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "platform/MessageBox.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TConnectionManager.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/files/StructureFiles.h"

namespace {

using Bytes = std::vector<char>;

// Module type numbers as AddChild takes them and mType reports them.
constexpr int32_t kFader = 20;
constexpr int32_t kMacro = 4;
constexpr int32_t kAdder = 110;

// A file that can't be opened gives an empty vector, not an error, so two missing files would
// compare equal; the tests assert that a save succeeded before they compare bytes.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Writes the first count bytes, so count must not exceed bytes.size(). An existing file is
// replaced, and a count of 0 leaves an empty file. The stream is a temporary that closes at the
// end of the statement, so the file is complete when the function returns.
void WriteBytes(const std::string& path, const Bytes& bytes, size_t count) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(count));
}

// A display that keeps every value it was moved to.
class RecordingProgress : public TBase, public IProgress {
 public:
  // Values are kept in order of arrival, repeats included, so comparing two lists checks order and
  // number as well as content.
  void SetValue(int value) override { values.push_back(value); }
  void SetAuxiliary(int) override {}
  void Step() override {}
  void Destroy() override {}
  std::vector<int> values;
};

// Each test starts with the same small structure: the root module holds one instrument, whose
// child 0 is a fader and child 1 a macro with an adder in it. The tests reach these modules by
// index, so a change to the order of creation in SetUp() moves what they work on.
class QuorbelFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are a global shared by the whole process, so settings left behind by an earlier
    // test stop this one here.
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    // The folder is named before CreateSettings() runs, so that the variable is already in place
    // when the settings are made.
    setenv("QUORBEL_SETTINGS_DIR", dir.path().c_str(), 1);
    VM::QB::CreateSettings("QuorbelFilesTest", "QFT");
    ASSERT_TRUE(root.CreateEnsemble());
    TSModul* r = Root();
    TSModul* instr = control_test::AddChild(r, kTypeInstrument);
    ASSERT_NE(instr, nullptr);
    ASSERT_NE(control_test::AddChild(instr, kFader), nullptr);
    ASSERT_NE(control_test::AddChild(control_test::AddChild(instr, kMacro), kAdder), nullptr);
    // Drops whatever building the structure left in the history. The tests that expect CanUndo()
    // to be false after a refused open depend on this clean start.
    GetCommandHistory(root.GetEnsemble())->clear();
  }
  void TearDown() override {
    // The controller is closed while the settings still exist; the release comes after it.
    root.Close();
    VM::QB::ReleaseSettings();
    unsetenv("QUORBEL_SETTINGS_DIR");
  }
  // Asks the ensemble anew on each call, so no test has to hold a root module pointer across an
  // open.
  TSModul* Root() { return root.GetEnsemble()->GetRootModule(); }
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  // Saves and then opens the file as the command line's.
  void SaveAndOpen(const std::string& path) {
    // An ASSERT in a helper returns from the helper only: after a failed save the open below is
    // skipped, but the calling test goes on.
    ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(path)));
    root.SetCommandLinePath(path);
    root.OpenEnsemble(VM::QB::FileName(path));
  }

  // Members are destroyed in reverse order, so root, declared last, goes first, while the
  // services, the folder and the message sink are still there. The scoped sink has to follow the
  // sink whose address it takes.
  control_test::InstalledControl services{true};
  VM::QB::testing::TempFolder dir;
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped{&sink};
  TQuorbel root;
};

TEST_F(QuorbelFilesTest, SaveThenOpenByNameWritesTheSameBytesAndReportsProgress) {
  const std::string first = Path("a.ens"), second = Path("b.ens");
  RecordingProgress display;
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(first)));
  root.SetCommandLinePath(first);
  // The display is attached after the save and before the open, so the list holds the values of
  // the open.
  root.GetProgressWorker().SetParent(&display, 0, 100);
  root.OpenEnsemble(VM::QB::FileName(first));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(Root()->mNumChildren, 1);
  EXPECT_EQ(root.GetFileOperation(), TQuorbel::kFileIdle);
  // The percents 12, 16, 17, 91, 95 and 100, as a worker maps them onto the display.
  RecordingProgress expected;
  // A second worker with the same range turns the percents into display values. The comparison
  // therefore holds whatever mapping the worker applies, as long as the open reports these six
  // steps in this order.
  TProgressWorker reference;
  reference.SetParent(&expected, 0, 100);
  for (float p : {12.0f, 16.0f, 17.0f, 91.0f, 95.0f, 100.0f}) reference.SetProgress(p);
  EXPECT_EQ(display.values, expected.values);
  // The default "-" differs from each path used here, so a setting that was never written can't
  // pass for a stored one.
  EXPECT_EQ(ReadSettingString(TStr("LastEnsPath"), TStr("-")).ToStd(), first);
  ASSERT_FALSE(root.GetRecentFiles().empty());
  EXPECT_EQ(root.GetRecentFiles().front(), first);
  // The ensemble in memory now comes from the first file. Saving it under another name and
  // comparing bytes shows that nothing the format stores was lost or changed by the load.
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(second)));
  EXPECT_EQ(ReadBytes(first), ReadBytes(second));
  EXPECT_FALSE(root.GetEnsemble()->IsModified());
}

// An opened ensemble starts afresh: MIDI learn off, nothing selected, not modified.
TEST_F(QuorbelFilesTest, AnOpenedEnsembleStartsWithoutLearnSelectionOrModification) {
  const std::string saved = Path("a.ens");
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(saved)));
  // The reference is taken before the open and read after it, so this test needs the open to
  // refill the same TEnsemble object, not to put a new one in its place.
  TEnsemble& ensemble = *root.GetEnsemble();
  // Learn, the modified flag and a selection are all set after the save, so what the checks find
  // afterwards is the work of the open.
  ensemble.SetMidiLearn(1);
  ensemble.SetModified(true);
  ASSERT_GT(Root()->mNumChildren, 0);
  Root()->mppChild[0]->Select();
  root.OpenEnsemble(VM::QB::FileName(saved));
  EXPECT_EQ(ensemble.GetMidiLearn(), 0);
  EXPECT_FALSE(ensemble.IsModified());
  EXPECT_EQ(Root()->GetSingleSelected(), nullptr);
}

TEST_F(QuorbelFilesTest, AFailedSaveIsShownAndLeavesTheEnsembleModified) {
  root.GetEnsemble()->SetModified(true);
  // The folder does not exist, so the file can't be created. The modified flag must survive, since
  // the edits are still stored nowhere.
  EXPECT_FALSE(root.SaveEnsemble(VM::QB::FileName(Path("missing-folder/a.ens"))));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_TRUE(root.GetEnsemble()->IsModified());
  EXPECT_EQ(root.GetFileOperation(), TQuorbel::kFileIdle);
}

TEST_F(QuorbelFilesTest, AMidiFileOfTheSameNameIsLoadedAndEnablesThePlayer) {
  // Starts at a value that is neither 0 nor 1, so a first query that leaves it unwritten fails the
  // comparison.
  int32_t enabled = -1;
  // The case without a MIDI file runs first on the same controller, so the second pass has to
  // switch the player commands from disabled to enabled.
  for (bool withMidi : {false, true}) {
    const std::string path = Path(withMidi ? "song.ens" : "alone.ens");
    // Four bytes are enough here: the test needs a file beside the ensemble with the same base
    // name and the ending .mid, not playable music. It has to exist before SaveAndOpen() opens the
    // ensemble.
    if (withMidi) std::ofstream(Path("song.mid")) << "MThd";
    SaveAndOpen(path);
    EXPECT_EQ(root.IsMidiFileLoaded(), withMidi ? 1 : 0);
    // With 1 as the second argument the command is queried: the call returns 1 and writes the
    // enabled state through the pointer. The recent file test passes 0 to carry a command out.
    for (int32_t id : {1156, 1157, 1158}) {
      ASSERT_EQ(root.HandleCommand(id, 1, &enabled), 1);
      EXPECT_EQ(enabled, withMidi ? 1 : 0) << id;
    }
  }
}

// A file that cannot be read (cut short, damaged at the start, missing) is named in one message
// and leaves the ensemble as it was: its modules, its edits, its name and its undo.
TEST_F(QuorbelFilesTest, AFileThatCannotBeReadLeavesTheEnsembleAsItWas) {
  const std::string saved = Path("current.ens");
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(saved)));
  // Opening the file just saved makes it the current one, which gives the later check of
  // GetEnsembleFile() a known name.
  root.OpenEnsemble(VM::QB::FileName(saved));
  const Bytes bytes = ReadBytes(saved);
  const std::string cut = Path("cut.ens"), damaged = Path("damaged.ens");
  // Half the bytes gives a file that starts correctly and then ends too soon, while the damaged
  // copy below has its full length and a wrong beginning.
  WriteBytes(cut, bytes, bytes.size() / 2);
  Bytes garbled = bytes;
  // The second condition keeps the loop inside the data if the file were shorter than 16 bytes.
  for (size_t i = 0; i < 16 && i < garbled.size(); ++i) garbled[i] = 0x5A;
  WriteBytes(damaged, garbled, garbled.size());
  // An edit with undo: a module deleted from the instrument.
  TSModul* instrument = Root()->mppChild[0];
  const int32_t before = instrument->mNumChildren;
  // Runs through the command history, so there is an undo step that a failed open could lose.
  GetCommandHistory(root.GetEnsemble())->execute(new ModulDeleteCommand(instrument->mppChild[0]));
  root.GetEnsemble()->SetModified(true);
  ASSERT_EQ(instrument->mNumChildren, before - 1);
  ASSERT_TRUE(root.GetEnsemble()->CanUndo());
  // A marker no open would write, so a failed open that touched the setting shows up.
  WriteSettingString(TStr("LastEnsPath"), TStr("before"));
  // All three passes run on the same ensemble, so each one also checks that the failure before it
  // left a usable state. The last path was never written.
  for (const std::string& path : {cut, damaged, Path("missing.ens")}) {
    SCOPED_TRACE(path);
    sink.shown.clear();
    // Puts the path at the head of the recent list, which is the entry command 1021 opens.
    root.AddRecentFile(path);
    ASSERT_EQ(root.HandleCommand(1021, 0, nullptr), 1);  // the first file of the recent list
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(sink.shown[0].text.find(path), std::string::npos) << sink.shown[0].text;
    ASSERT_EQ(Root()->mNumChildren, 1);
    // Compares the pointer, not just the content: the instrument must be the very same object, not
    // an equal one read back from disk.
    EXPECT_EQ(Root()->mppChild[0], instrument);
    EXPECT_EQ(instrument->mNumChildren, before - 1);
    EXPECT_TRUE(root.GetEnsemble()->IsModified());
    EXPECT_TRUE(root.GetEnsemble()->CanUndo());
    EXPECT_EQ(root.GetEnsembleFile().path(), saved);
    EXPECT_EQ(ReadSettingString(TStr("LastEnsPath"), TStr("")).ToStd(), "before");
    EXPECT_EQ(root.GetFileOperation(), TQuorbel::kFileIdle);
  }
}

TEST_F(QuorbelFilesTest, WithoutTheEmbeddedEnsembleTheStartUpOpenFails) {
  // No reader is installed in this test: the program carries no ensemble.
  root.OpenEnsemble(VM::QB::FileName());
  EXPECT_EQ(sink.shown.size(), 1u);
  // The fixture's instrument is gone too. A failed start-up open leaves an empty root, unlike a
  // failed open of a named file, which keeps the current ensemble.
  EXPECT_EQ(Root()->mNumChildren, 0);
}

TEST_F(QuorbelFilesTest, TheStartUpOpenReadsTheEmbeddedEnsembleAndStoresAnEmptyPath) {
  const std::string path = Path("embedded.ens");
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(path)));
  // Static, so the lambda below can use it without a capture. It is assigned separately because a
  // static initialiser runs once per process, while a repeated test gets a new folder.
  static std::string gPath;
  gPath = path;
  // The reader opens the saved file and hands it to the callback, which does the loading while the
  // file object is still alive.
  SetEmbeddedEnsembleReader([](const std::function<bool(TInOut&)>& read) {
    TFile file;
    file.OpenRead(VM::QB::FileName(gPath));
    read(file);
    return true;
  });
  WriteSettingString(TStr("LastEnsPath"), TStr("before"));
  root.OpenEnsemble(VM::QB::FileName());
  // The reader is shared beyond this fixture and has to be removed, as the test without an
  // embedded ensemble relies on none being installed.
  SetEmbeddedEnsembleReader(nullptr);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(Root()->mNumChildren, 1);
  // Reading "" and not the default "-" proves that an empty path was stored over "before".
  EXPECT_EQ(ReadSettingString(TStr("LastEnsPath"), TStr("-")).ToStd(), "");
}

// Every road that opens a named file reads that file, never the embedded ensemble: after the
// open, two saves leave the user's bytes in the file and in its backup.
TEST_F(QuorbelFilesTest, OpenAndSaveTwiceKeepTheUsersFileAndItsBackup) {
  const std::string user = Path("user.ens"), embedded = Path("embedded.ens");
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(user)));
  // The reference for every comparison below, taken before the structure is changed.
  const Bytes users = ReadBytes(user);
  // The embedded ensemble differs: one instrument more.
  ASSERT_NE(control_test::AddChild(Root(), kTypeInstrument), nullptr);
  ASSERT_TRUE(root.SaveEnsemble(VM::QB::FileName(embedded)));
  // If both files held the same bytes, the later checks could not tell which one an open had read.
  ASSERT_NE(ReadBytes(embedded), users);
  static std::string gEmbedded;
  gEmbedded = embedded;
  SetEmbeddedEnsembleReader([](const std::function<bool(TInOut&)>& read) {
    TFile file;
    file.OpenRead(VM::QB::FileName(gEmbedded));
    read(file);
    return true;
  });
  // Each road is a plain function pointer, which a lambda without captures converts to.
  struct Road {
    const char* name;
    void (*open)(TQuorbel&, const std::string&);
  };
  const Road roads[] = {
      {"OpenEnsemble", [](TQuorbel& r, const std::string& p) { r.OpenEnsemble(VM::QB::FileName(p)); }},
      {"recent file 1021",
       [](TQuorbel& r, const std::string& p) {
         r.AddRecentFile(p);
         r.HandleCommand(1021, 0, nullptr);
       }},
      {"the command line's file",
       [](TQuorbel& r, const std::string& p) {
         r.SetCommandLinePath(p);
         r.OpenEnsemble(VM::QB::FileName(p));
       }},
  };
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // Gives song0.ens, song1.ens and song2.ens. With a name of its own, no road can pass thanks to
    // the file or backup an earlier one left behind.
    const std::string name = "song" + std::to_string(n++) + ".ens", path = Path(name);
    WriteBytes(path, users, users.size());
    road.open(root, path);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(root.GetEnsembleFile().path(), path);
    // One child means the user's file was read; the embedded ensemble has two.
    EXPECT_EQ(Root()->mNumChildren, 1);
    // The first save writes over the opened file and the second over the result of the first. The
    // checks then want the user's bytes under both names.
    ASSERT_TRUE(root.SaveEnsemble(root.GetEnsembleFile()));
    ASSERT_TRUE(root.SaveEnsemble(root.GetEnsembleFile()));
    EXPECT_EQ(ReadBytes(path), users);
    EXPECT_EQ(ReadBytes(Path("Backup of " + name)), users);
  }
  SetEmbeddedEnsembleReader(nullptr);
  // An instrument file opened into the ensemble is read from the named file and left as it was;
  // the ensemble's two saves keep their backup road.
  const std::string instrument = Path("i.ism");
  // Child 0 comes from the ensemble opened last. The pointer is used again after the instrument is
  // added, for comparing child count and name.
  TSModul* original = Root()->mppChild[0];
  ASSERT_TRUE(SaveToFile(original, VM::QB::FileName(instrument)));
  const Bytes instrumentBytes = ReadBytes(instrument);
  TSModul* added = root.OpenStructureFile(Root(), VM::QB::FileName(instrument));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->mNumChildren, original->mNumChildren);
  EXPECT_EQ(added->mName.ToStd(), original->mName.ToStd());
  EXPECT_EQ(ReadBytes(instrument), instrumentBytes);
  // A named file that is missing is an open that fails: nothing of the embedded ensemble, and
  // the ensemble stays as it was.
  sink.shown.clear();
  const std::string current = root.GetEnsembleFile().path();
  const int32_t children = Root()->mNumChildren;
  // The expected child count and file name were read just before, so this holds whatever the
  // earlier steps added to the root.
  root.OpenEnsemble(VM::QB::FileName(Path("missing.ens")));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(Root()->mNumChildren, children);
  EXPECT_EQ(root.GetEnsembleFile().path(), current);
}

TEST_F(QuorbelFilesTest, AMacroIntoTheRootIsRefusedOnce) {
  // Instrument at index 0, then the macro at index 1, as SetUp() creates them.
  TSModul* macro = Root()->mppChild[0]->mppChild[1];
  const std::string path = Path("m.mdl");
  ASSERT_TRUE(SaveToFile(macro, VM::QB::FileName(path)));
  EXPECT_EQ(root.OpenStructureFile(Root(), VM::QB::FileName(path)), nullptr);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Error: It's not possible to open a Macro into the Ensemble-Structure!");
  EXPECT_EQ(Root()->mNumChildren, 1);
  // The refusal must not leave an empty step that the user could undo.
  EXPECT_FALSE(root.GetEnsemble()->CanUndo());
  // Into an instrument it opens, as one undoable step.
  TSModul* added = root.OpenStructureFile(Root()->mppChild[0], VM::QB::FileName(path));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->mType, kMacro);
  EXPECT_EQ(root.GetFileOperation(), TQuorbel::kFileIdle);
  // Counted after the open, so one less is the state before it: the instrument goes from 2
  // children to 3, and Undo() brings it back to 2.
  const int32_t count = Root()->mppChild[0]->mNumChildren;
  root.GetEnsemble()->Undo();
  EXPECT_EQ(Root()->mppChild[0]->mNumChildren, count - 1);
}

TEST_F(QuorbelFilesTest, ATruncatedInstrumentFileChangesNothing) {
  const std::string whole = Path("i.ism"), cut = Path("cut.ism");
  ASSERT_TRUE(SaveToFile(Root()->mppChild[0], VM::QB::FileName(whole)));
  const Bytes bytes = ReadBytes(whole);
  // More than 20 bytes guarantees at least three cuts, at 0, 10 and 20.
  ASSERT_GT(bytes.size(), 20u);
  // Starts with an empty file and stays below the full size, so each length tried is a truncated
  // one. The step of 10 keeps the number of opens down.
  for (size_t n = 0; n < bytes.size(); n += 10) {
    sink.shown.clear();
    WriteBytes(cut, bytes, n);
    // Every cut must give a null result, exactly one message, no new child and no undo step; the
    // printed length tells which cut failed.
    EXPECT_EQ(root.OpenStructureFile(Root(), VM::QB::FileName(cut)), nullptr) << n;
    EXPECT_EQ(sink.shown.size(), 1u) << n;
    EXPECT_EQ(Root()->mNumChildren, 1) << n;
    EXPECT_FALSE(root.GetEnsemble()->CanUndo()) << n;
  }
  sink.shown.clear();
  // The complete file still opens afterwards, which shows that the cuts caused the refusals and
  // that the failures left nothing behind to block a later open.
  TSModul* added = root.OpenStructureFile(Root(), VM::QB::FileName(whole));
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(Root()->mNumChildren, 2);
  EXPECT_TRUE(root.GetEnsemble()->CanUndo());
}

TEST_F(QuorbelFilesTest, TheInstrumentMenuListsTheInstrumentsFolderAndOpensItsFiles) {
  namespace fs = std::filesystem;
  const std::string folder = Path("instruments");
  // The empty entry creates the folder itself. Counting that as depth 1, b-sub/2/3 is depth 4 and
  // b-sub/2/3/4 is depth 5.
  for (const char* sub : {"", "/b-sub", "/b-sub/2", "/b-sub/2/3", "/b-sub/2/3/4"}) fs::create_directories(folder + sub);
  TSModul* instr = Root()->mppChild[0];
  // Created with z before a, so creation order differs from the sorted order expected below. The
  // file e.ism lies one folder too deep and must not be listed.
  for (const char* name : {"/z.ism", "/a.ism", "/b-sub/c.ism", "/b-sub/2/3/d.ism", "/b-sub/2/3/4/e.ism"})
    ASSERT_TRUE(SaveToFile(instr, VM::QB::FileName(folder + name)));
  std::ofstream(folder + "/notes.txt") << "x";
  // A macro file and the text file lie beside the instruments; the count of three entries shows
  // that neither gets into the menu.
  ASSERT_TRUE(SaveToFile(instr->mppChild[1], VM::QB::FileName(folder + "/m.mdl")));
  WriteSettingString(TStr(kInstrumentFolderSetting), TStr::FromStd(folder));
  ASSERT_TRUE(RebuildInstrumentMenu());
  const InstrumentMenuNode& menu = GetInstrumentMenu();
  // Sorted by name: a.ism, the sub-folder, z.ism; the folder below depth 4 is not entered.
  ASSERT_EQ(menu.GetChildren().size(), 3u);
  EXPECT_EQ(menu.GetChildren()[0]->GetFile().path(), folder + "/a.ism");
  // A sub-folder carries this shared id in place of a command of its own.
  EXPECT_EQ(menu.GetChildren()[1]->GetCommandId(), InstrumentMenuNode::kFolderId);
  EXPECT_EQ(menu.GetChildren()[2]->GetFile().path(), folder + "/z.ism");
  std::vector<std::string> files;
  // Ten ids are tried although four files are expected, so a file listed too many would show.
  // Find() gives null for an id without a node.
  for (int32_t id = kInstrumentMenuFirstId; id < kInstrumentMenuFirstId + 10; ++id)
    if (const InstrumentMenuNode* node = menu.Find(id)) files.push_back(node->GetFile().path());
  // Sorting leaves open which file got which id; the test fixes only the set of files.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder + "/a.ism", folder + "/b-sub/2/3/d.ism", folder + "/b-sub/c.ism",
                                             folder + "/z.ism"}));
  // None of these ids stands for a listed file. Four files take the first four ids, so the last
  // one tried is the first id past them.
  for (int32_t id : {7999, 12000, 8000, kInstrumentMenuFirstId + 4})
    EXPECT_FALSE(OpenFromFileMenu(root, id, Root())) << id;
  EXPECT_EQ(Root()->mNumChildren, 1);
  EXPECT_TRUE(OpenFromFileMenu(root, menu.GetChildren()[0]->GetCommandId(), Root()));
  EXPECT_EQ(Root()->mNumChildren, 2);
  // The menu outlives the fixture, while the folder its paths point into belongs to this test.
  GetInstrumentMenu().Clear();
}

class QuorbelWrapTest : public QuorbelFilesTest {
 protected:
  // Uses EXPECT because a fatal assertion can't be used in a function that returns a value; a null
  // result therefore reaches the caller.
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = control_test::AddChild(parent, type);
    EXPECT_NE(m, nullptr) << type;
    return m;
  }
  // The history is cleared first, so a later CanUndo() speaks of the wrap alone and not of how the
  // test built its structure.
  void Wrap() {
    GetCommandHistory(root.GetEnsemble())->clear();
    root.WrapInMasterInstrument(root.GetEnsemble());
  }
  // Searches the direct children of the root by name. Null means that no Master was made, which
  // one test expects.
  TSModul* Master() {
    for (int32_t i = 0; i < Root()->mNumChildren; ++i)
      if (Root()->mppChild[i]->mName.ToStd() == "Master") return Root()->mppChild[i];
    return nullptr;
  }
  // Counts direct children only; modules inside a macro or a nested instrument are not included.
  int32_t CountOfType(TSModul* parent, int32_t type) {
    int32_t n = 0;
    for (int32_t i = 0; i < parent->mNumChildren; ++i) n += parent->mppChild[i]->mType == type ? 1 : 0;
    return n;
  }
};

TEST_F(QuorbelWrapTest, AudioInOutAndInstrumentsStayAsTheyAre) {
  Add(Root(), kTypeAudioIn);
  Add(Root(), kTypeAudioOut);
  Wrap();
  // The fixture's instrument and the two audio modules: nothing here needs wrapping.
  EXPECT_EQ(Root()->mNumChildren, 3);
  EXPECT_EQ(Master(), nullptr);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(QuorbelWrapTest, ALooseModuleMovesIntoMasterWithATerminalPerCrossingWire) {
  TSModul* in = Add(Root(), kTypeAudioIn);
  TSModul* out = Add(Root(), kTypeAudioOut);
  TSModul* adder = Add(Root(), kAdder);
  ASSERT_GT(in->mNumOutPorts, 1);
  ASSERT_GT(adder->mNumInPorts, 1);
  ASSERT_GT(out->mNumInPorts, 0);
  // Connect() is called on the receiving port with the source as its argument, and 0 means
  // success. Two wires lead into the adder and one leads out, hence the two In terminals and one
  // Out terminal expected below.
  ASSERT_EQ(adder->mppInPort[0]->Connect(in->mppOutPort[0]), 0);
  ASSERT_EQ(adder->mppInPort[1]->Connect(in->mppOutPort[1]), 0);
  ASSERT_EQ(out->mppInPort[0]->Connect(adder->mppOutPort[0]), 0);
  Wrap();
  EXPECT_TRUE(sink.shown.empty());
  TSModul* master = Master();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->mType, kTypeInstrument);
  // Master is appended behind the modules that stay at the top level.
  EXPECT_EQ(Root()->mppChild[Root()->mNumChildren - 1], master);
  EXPECT_EQ(CountOfType(Root(), kAdder), 0);
  ASSERT_EQ(CountOfType(master, kAdder), 1);
  EXPECT_EQ(CountOfType(master, kTypeIn), 2);
  EXPECT_EQ(CountOfType(master, kTypeOut), 1);
  ASSERT_EQ(master->mNumInPorts, 2);
  ASSERT_EQ(master->mNumOutPorts, 1);
  // The outer ends of the wires are kept: the sources now feed Master's ports in the order of the
  // adder's inputs.
  EXPECT_EQ(master->mppInPort[0]->GetSource(), in->mppOutPort[0]);
  EXPECT_EQ(master->mppInPort[1]->GetSource(), in->mppOutPort[1]);
  EXPECT_EQ(out->mppInPort[0]->GetSource(), master->mppOutPort[0]);
  // Inside, the moved adder is fed by the In terminals and feeds the Out terminal.
  TSModul* moved = nullptr;
  // The adder is looked up by type inside Master, so the test doesn't depend on the earlier
  // pointer still naming the moved module.
  for (int32_t i = 0; i < master->mNumChildren; ++i)
    if (master->mppChild[i]->mType == kAdder) moved = master->mppChild[i];
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(moved->mppInPort[0]->GetSource(), nullptr);
  EXPECT_EQ(moved->mppInPort[0]->GetSource()->GetOwner()->mType, kTypeIn);
  EXPECT_EQ(moved->mppOutPort[0]->GetNumConnections(), 1);
  EXPECT_EQ(moved->mppOutPort[0]->GetConnection(0)->GetOwner()->mType, kTypeOut);
  // Wrapping is not offered as an undo step.
  EXPECT_FALSE(root.GetEnsemble()->CanUndo());
}

TEST_F(QuorbelWrapTest, FortyOneIncomingWiresLeaveTheLastModuleAtTheTopLevel) {
  TSModul* in = Add(Root(), kTypeAudioIn);
  std::vector<TSModul*> adders;
  // One incoming wire per adder, so 41 adders would need 41 In terminals, one more than Master
  // takes. The remainder spreads the wires over the available output ports.
  for (int k = 0; k < 41; ++k) {
    adders.push_back(Add(Root(), kAdder));
    ASSERT_EQ(adders.back()->mppInPort[0]->Connect(in->mppOutPort[k % in->mNumOutPorts]), 0) << k;
  }
  Wrap();
  ASSERT_EQ(sink.shown.size(), 1u);
  TSModul* master = Master();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(CountOfType(master, kAdder), 40);
  EXPECT_EQ(master->mNumInPorts, 40);
  ASSERT_EQ(CountOfType(Root(), kAdder), 1);
  // The adder left over keeps both its place in the root and its original wire, so it still sounds
  // as before the wrap.
  EXPECT_EQ(adders.back()->mpParent, Root());
  EXPECT_EQ(adders.back()->mppInPort[0]->GetSource(), in->mppOutPort[40 % in->mNumOutPorts]);
}

// Internal connections survive the move both ways: a moved fader still receives from a control
// of an instrument, and one that sends still reaches a control of an instrument (as the
// controls' connection lists show them, and the table a sent value walks holds the receiver).
TEST_F(QuorbelWrapTest, MovedControlsKeepTheirInternalConnections) {
  TSModul* instr = Root()->mppChild[0];
  TSModul* instrSender = instr->mppChild[0];
  TSModul* instrReceiver = Add(instr, kFader);
  TSModul* receiver = Add(Root(), kFader);
  TSModul* sender = Add(Root(), kFader);
  // The commands below dereference these parameters, so a missing one has to end the test here.
  for (TSModul* m : {instrSender, instrReceiver, receiver, sender}) ASSERT_NE(m->mpCtrlParam, nullptr);
  // The receiver comes first and the source second: here a loose fader receives from the
  // instrument's fader, and in the next command a loose fader sends to one.
  ExecuteCommand(root.GetEnsemble(), new AddConnectionCommand(receiver->mpCtrlParam, instrSender->mpCtrlParam));
  ExecuteCommand(root.GetEnsemble(), new AddConnectionCommand(instrReceiver->mpCtrlParam, sender->mpCtrlParam));
  Wrap();
  TSModul* master = Master();
  ASSERT_NE(master, nullptr);
  std::vector<TSModul*> faders;
  for (int32_t i = 0; i < master->mNumChildren; ++i)
    if (master->mppChild[i]->mType == kFader) faders.push_back(master->mppChild[i]);
  // The wrap keeps the order of the modules, so faders[0] is the receiver and faders[1] the
  // sender, in the order they were added.
  ASSERT_EQ(faders.size(), 2u);
  // Gives the sources that a control's own connection list names, in list order, so an exact
  // comparison also catches a lost or doubled connection.
  auto sources = [](TSModul* m) {
    std::vector<TCtrlConnectionEntry> list;
    m->mpCtrlParam->ListSources(list);
    std::vector<TCtrlParam*> out;
    for (const TCtrlConnectionEntry& e : list) out.push_back(e.mpSource);
    return out;
  };
  EXPECT_EQ(sources(faders[0]), std::vector<TCtrlParam*>{instrSender->mpCtrlParam});
  EXPECT_EQ(sources(instrReceiver), std::vector<TCtrlParam*>{faders[1]->mpCtrlParam});
  // The list and the table are separate records of a connection, so both are checked after the
  // move.
  EXPECT_TRUE(root.GetEnsemble()->GetConnections()->ContainsModule(faders[0]));
  EXPECT_TRUE(root.GetEnsemble()->GetConnections()->ContainsModule(instrReceiver));
}

}  // namespace
