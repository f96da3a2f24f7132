// The disc import form on the headless backend over copies of the generated disc images: what
// its five lists show and select after each user action, which actions read the medium, the
// messages, the load into the sample map with its failures, a disc taken away, damaged images,
// and the dialog as the map editor and a Sampler's context menu open it in the window run.
#include "app/dialogs/AkaiImportForm.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "akai/AkaiDisc.h"
#include "akai/AkaiProgram.h"
#include "akai/AkaiTestSupport.h"
#include "akai/AkaiTree.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/shell/MainModuleTestSupport.h"
#include "app/dialogs/MapEditorPanels.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/SampleImportManager.h"
#include "app/shell/Startup.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "control/TQuorbel.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "platform/MessageBox.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "qb/Settings.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/WindowEvents.h"

namespace {

namespace fs = std::filesystem;
using app::AkaiImportForm;
using Rows = std::vector<std::string>;

constexpr const char* kSampleError = "Error while reading from AKAI-Disk:\nCouldn't access AKAI Sample!";
constexpr const char* kNoDisc = "Error - Can not access AKAI CD!";
constexpr const char* kChanged = "Error while reading from AKAI-Disk:\nDevice not ready or changed!";

class CountingOwner : public IEnsembleOwner {
 public:
  bool SuspendAudio() override {
    ++suspends;
    return false;
  }
  bool ResumeAudio() override {
    ++resumes;
    return false;
  }
  int suspends = 0, resumes = 0;
};

// Whether files were read: their access events (the kernel merges repeated events of a file, so
// the count tells none from some, not how many).
class ReadWatch {
 public:
  explicit ReadWatch(const std::vector<std::string>& paths) : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::string& p : paths) inotify_add_watch(mFd, p.c_str(), IN_ACCESS);
  }
  ~ReadWatch() { close(mFd); }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;
  int Take() {
    int events = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(mFd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        ++events;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return events;
  }

 private:
  int mFd;
};

// Every message, with the drive and partition rows the form showed when it appeared.
struct Sink : platform::MessageBoxSink {
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    drivesShown.push_back(form != nullptr && form->list(0) != nullptr ? form->list(0)->rowCount() : 0);
    partitionsShown.push_back(form != nullptr && form->list(1) != nullptr ? form->list(1)->rowCount() : 0);
    if (answers.empty()) return platform::defaultAnswer(request);
    const platform::MessageAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  AkaiImportForm* form = nullptr;
  std::vector<std::string> texts;
  std::vector<size_t> drivesShown, partitionsShown;
  std::vector<platform::MessageAnswer> answers;
};

// The program's ensemble keeps the disc library, whose drive list is made once: made again, it
// lists the images configured now, as at a start of the program.
void FreshDiscLibrary() {
  akai::ALDestroy();
  akai::ALCreate();
}

Rows RowsOf(const VM::PXG::ListControl* list) {
  Rows rows;
  for (size_t i = 0; list != nullptr && i < list->rowCount(); ++i) rows.push_back(list->row(static_cast<int32_t>(i))->text[0]);
  return rows;
}

int32_t SelectedOf(const VM::PXG::ListControl* list) { return list != nullptr ? list->getSelectedRow() : -2; }

class ImportForm : public app::test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(app::StartProgram());
    std::string pattern = (fs::temp_directory_path() / "akaiformXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    scoped.reset();
    form.reset();
    ensemble.reset();
    for (int i = 1; i <= 8; ++i) VM::QB::gSettings->deleteValue(("DiscImage" + std::to_string(i)).c_str(), VM::QB::kWriteUser);
    VM::QB::gSettings->deleteValue(akai::kSettingImportedFilesFolder, VM::QB::kWriteUser);
    fs::remove_all(dir);
    DialogTest::TearDown();
  }

 public:
  // Copies of the images, configured as the drives' images; a new ensemble with a Sampler.
  void Images(const std::vector<std::string>& names, const std::vector<std::vector<uint8_t>>& bytes = {}) {
    form.reset();
    ensemble.reset();
    paths.clear();
    for (int i = 1; i <= 8; ++i) VM::QB::gSettings->deleteValue(("DiscImage" + std::to_string(i)).c_str(), VM::QB::kWriteUser);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string path = dir + "/" + names[i] + ".img";
      const std::vector<uint8_t> data = i < bytes.size() ? bytes[i] : akai::testing::LoadDiscImage(names[i]);
      ASSERT_FALSE(data.empty()) << names[i];
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      VM::QB::gSettings->setString(("DiscImage" + std::to_string(i + 1)).c_str(), path, VM::QB::kWriteUser);
      paths.push_back(path);
    }
    VM::QB::gSettings->setString(akai::kSettingImportedFilesFolder, dir + "/imported", VM::QB::kWriteUser);
    FreshDiscLibrary();
    ensemble = std::make_unique<TEnsemble>(&owner);
    TSModul* root = ensemble->GetRootModule();
    sampler = TSModul::CreateByType(root, 220, 1);
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(root->InsertChildModule(sampler));
    ASSERT_NE(sampler->mpSampleMap, nullptr);
    if (!scoped) scoped = std::make_unique<platform::ScopedMessageBoxSink>(&sink);
  }
  // A new opening of the form on the ensemble (the one before goes).
  void Open() {
    form.reset();
    sink.form = nullptr;
    form = std::make_unique<AkaiImportForm>(nullptr, sampler, 1);
    sink.form = form.get();
    form->setResourceProvider(&provider);
    ASSERT_TRUE(form->load(AkaiImportForm::kFormId));
    for (int i = 0; i < AkaiImportForm::kListCount; ++i) ASSERT_NE(form->list(i), nullptr) << i;
  }
  // The row of the drive of an image, as the list shows the drives.
  int32_t DriveRow(const std::string& name) const {
    const std::string path = dir + "/" + name + ".img";
    const auto& drives = akai::ALLibrary()->drive.Drives();
    for (size_t i = 0; i < drives.size(); ++i)
      if (drives[i].devicePath == path) return static_cast<int32_t>(i);
    return -1;
  }
  // The user clicks row `row` of list `i` (the list selects it and reports it).
  void Click(int i, int32_t row) {
    form->list(i)->deselectAll(false);
    form->list(i)->selectRow(row, true, true, false);
  }
  // The drive of the image chosen unless it is already.
  void Choose(const std::string& image) {
    const int32_t row = DriveRow(image);
    ASSERT_GE(row, 0) << image;
    if (SelectedOf(form->list(0)) != row) Click(0, row);
  }
  // The user releases the mouse over a switch.
  void Press(uint32_t id) {
    VM::PXG::Control* control = form->getControl(id);
    ASSERT_NE(control, nullptr) << id;
    VM::PXG::MouseEventRecord mouse;
    mouse.x = (control->rect().mLeft + control->rect().mRight) / 2;
    mouse.y = (control->rect().mTop + control->rect().mBottom) / 2;
    mouse.button = 1;
    mouse.action = VM::WKA::kMouseRelease;
    VM::PXG::SwitchReport report{VM::PXG::kEventMouseButton, &mouse, 0};
    form->onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }
  TAudioFileMap& Map() { return *sampler->mpSampleMap; }

  std::string dir;
  std::vector<std::string> paths;
  CountingOwner owner;
  Sink sink;
  std::unique_ptr<platform::ScopedMessageBoxSink> scoped;
  std::unique_ptr<TEnsemble> ensemble;
  TSModul* sampler = nullptr;
  std::unique_ptr<AkaiImportForm> form;
};

using Step = std::function<void(ImportForm&)>;

TEST_F(ImportForm, ListsSelectionsReadsAndMessagesAfterEachAction) {
  struct Case {
    const char* name;
    std::vector<std::string> images;
    Step before;  // an earlier opening of the form on the same ensemble (null: none)
    Step prepare;  // after this opening, before the action is watched
    Step action;
    // Expected: the image whose drive is selected (empty: none), then the rows and selected
    // rows of the partition, volume, program and sample lists.
    std::string drive;
    Rows partitions;
    int32_t partitionRow;
    Rows volumes;
    int32_t volumeRow;
    Rows programs;
    int32_t programRow;
    Rows samples;
    int32_t sampleRow;
    int reads;  // -1: not looked at; 0: the action read nothing; 1: it read
    std::vector<std::string> messages;  // from this opening on
    int entries;  // entries of the Sampler's map afterwards
  };
  const Rows kPartitions = {"A", "B", "C"}, kVolumes = {"VOL 1", "VOL 2", "DAMAGED", "SAMPLES ONLY"};
  const Step none = [](ImportForm&) {};
  const Step chooseBrowse = [](ImportForm& t) { t.Choose("browse"); };
  const Case cases[] = {
      {"a second opening chooses the drive again with the first rows",
       {"browse"},
       [](ImportForm& t) {
         t.Choose("browse");
         t.Click(1, 1);
         t.Click(1, 0);
         t.Click(2, 1);
         t.Click(3, 0);
       },
       none, none, "browse", kPartitions, 0, kVolumes, 0, {"PROG 1"}, 0, {"ONE", "TWO"}, 0, -1, {}, 0},
      {"two drives, none chosen before: none selected", {"browse", "import"}, nullptr, none, none,
       "", {}, -1, {}, -1, {}, -1, {}, -1, -1, {}, 0},
      {"the partition already selected reads nothing", {"browse"}, nullptr,
       [](ImportForm& t) {
         t.Choose("browse");
         t.Click(2, 1);
       },
       [](ImportForm& t) { t.Click(1, 0); },
       "browse", kPartitions, 0, kVolumes, 1, {"PROG 2"}, 0, {"THREE"}, 0, 0, {}, 0},
      {"another partition lists its volumes", {"browse"}, nullptr, chooseBrowse, [](ImportForm& t) { t.Click(1, 2); },
       "browse", kPartitions, 2, {"C VOL"}, 0, {}, -1, {}, -1, 1, {}, 0},
      {"partition B", {"browse"}, nullptr, chooseBrowse, [](ImportForm& t) { t.Click(1, 1); },
       "browse", kPartitions, 1, {"B VOL"}, 0, {"B PROG"}, 0, {"B_SAMPLE"}, 0, 1, {}, 0},
      {"another volume lists its programs and samples", {"browse"}, nullptr, chooseBrowse,
       [](ImportForm& t) { t.Click(2, 2); },
       "browse", kPartitions, 0, kVolumes, 2, {"HALF"}, 0, {"GOOD"}, 0, 0, {}, 0},
      {"a list event for a row beyond the list changes nothing", {"browse"}, nullptr, chooseBrowse,
       [](ImportForm& t) {
         VM::PXG::ListEvent event{VM::PXG::kListSelected, nullptr, 4, 0, 0, 0};
         EXPECT_TRUE(t.form->onControlEvent(AkaiImportForm::kVolumes, VM::PXG::kListSelected, &event));
         event.row = -1;
         EXPECT_TRUE(t.form->onControlEvent(AkaiImportForm::kPrograms, VM::PXG::kListSelected, &event));
       },
       "browse", kPartitions, 0, kVolumes, 0, {"PROG 1"}, 0, {"ONE", "TWO"}, 0, 0, {}, 0},
      {"Load Prg as Map loads the selected program", {"browse"}, nullptr, chooseBrowse,
       [](ImportForm& t) { t.Press(AkaiImportForm::kLoad); },
       "browse", kPartitions, 0, kVolumes, 0, {"PROG 1"}, 0, {"ONE", "TWO"}, 0, 1, {}, 2},
      {"a medium without a sampler disc: the rescan says so once", {"signature5"}, nullptr, none,
       [](ImportForm& t) { t.Press(AkaiImportForm::kReload); },
       "signature5", {}, -1, {}, -1, {}, -1, {}, -1, -1, {kNoDisc, kNoDisc}, 0},
      {"Load Prg as Map without a readable disc does nothing", {"signature5"}, nullptr, none,
       [](ImportForm& t) { t.Press(AkaiImportForm::kLoad); },
       "signature5", {}, -1, {}, -1, {}, -1, {}, -1, 0, {kNoDisc}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Images(c.images);
    if (c.before) {
      Open();
      c.before(*this);
    }
    sink.texts.clear();
    owner.suspends = owner.resumes = 0;
    Open();
    c.prepare(*this);
    ReadWatch watch(paths);
    c.action(*this);
    const int reads = watch.Take();
    EXPECT_EQ(SelectedOf(form->list(0)), c.drive.empty() ? -1 : DriveRow(c.drive));
    EXPECT_EQ(RowsOf(form->list(1)), c.partitions);
    EXPECT_EQ(SelectedOf(form->list(1)), c.partitionRow);
    EXPECT_EQ(RowsOf(form->list(2)), c.volumes);
    EXPECT_EQ(SelectedOf(form->list(2)), c.volumeRow);
    EXPECT_EQ(RowsOf(form->list(3)), c.programs);
    EXPECT_EQ(SelectedOf(form->list(3)), c.programRow);
    EXPECT_EQ(RowsOf(form->list(4)), c.samples);
    EXPECT_EQ(SelectedOf(form->list(4)), c.sampleRow);
    if (c.reads >= 0) {
      EXPECT_EQ(reads > 0, c.reads > 0) << reads;
    }
    EXPECT_EQ(sink.texts, c.messages);
    EXPECT_EQ(Map().GetNumEntries(), c.entries);
    EXPECT_EQ(owner.suspends, c.entries > 0 ? 1 : 0);
    EXPECT_EQ(owner.resumes, owner.suspends);
  }
}

// The first form's controls after loading: the close switch and the switches without an
// operation are hidden, every list shows its header with its column.
TEST_F(ImportForm, TheFirstLoadBindsTheControls) {
  Images({"browse"});
  Open();
  auto* close = form->getControl(AkaiImportForm::kClose);
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->shown());
  EXPECT_FALSE(close->enabled());
  for (uint32_t id : {AkaiImportForm::kVolumeToMap, AkaiImportForm::kCdToMap, AkaiImportForm::kSaveToMap})
    EXPECT_FALSE(form->getControl(id)->shown()) << id;
  for (uint32_t id : {AkaiImportForm::kReload, AkaiImportForm::kLoad}) EXPECT_TRUE(form->getControl(id)->shown()) << id;
  const int32_t widths[] = {100, 50, 90, 90, 90};
  const char* titles[] = {"Drive", "Partition", "Volume", "Program", "Sample"};
  for (int i = 0; i < AkaiImportForm::kListCount; ++i) {
    EXPECT_EQ(form->list(i)->columnWidth[0], widths[i]);
    EXPECT_EQ(form->list(i)->columnTitle[0], titles[i]);
  }
  EXPECT_EQ(form->list(0)->drawTag(), 0x11);
  // Each row holds its own index.
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(form->list(1)->row(r)->userData, r);
}

// Restoring the remembered rows notifies nobody: a rescan that selects every list's row again
// reports no selection to a listener of the lists.
TEST_F(ImportForm, RestoredSelectionsStartNoHandler) {
  struct Counter : VM::PXG::ControlListener {
    bool onControlEvent(uint32_t, int eventId, void*) override {
      if (eventId == VM::PXG::kListSelected) ++selected;
      return false;
    }
    int selected = 0;
  } counter;
  Images({"browse"});
  Open();
  Choose("browse");
  for (int i = 0; i < AkaiImportForm::kListCount; ++i) form->list(i)->addListener(&counter);
  Press(AkaiImportForm::kReload);
  EXPECT_EQ(counter.selected, 0);
  for (int i = 0; i < AkaiImportForm::kListCount; ++i) EXPECT_EQ(SelectedOf(form->list(i)), i == 0 ? DriveRow("browse") : 0) << i;
  for (int i = 0; i < AkaiImportForm::kListCount; ++i) form->list(i)->removeListener(&counter);
}

// A program whose second keygroup's sample is not on the disc is not loaded: the map stays as it
// was; the reader's text is shown; audio and the module's sample playback run again.
TEST_F(ImportForm, ADamagedSecondSampleLeavesTheMapAsItWas) {
  Images({"browse"});
  Open();
  Choose("browse");
  Click(2, 2);
  ASSERT_EQ(RowsOf(form->list(3)), Rows{"HALF"});
  Click(3, 0);
  const int32_t quality = sampler->GetQuality();
  sink.texts.clear();
  Press(AkaiImportForm::kLoad);
  EXPECT_EQ(sink.texts, std::vector<std::string>{kSampleError});
  EXPECT_EQ(Map().GetNumEntries(), 0);
  EXPECT_EQ(Map().GetZoneEntry(30, 100), nullptr);
  EXPECT_EQ(owner.suspends, 1);
  EXPECT_EQ(owner.resumes, 1);
  EXPECT_EQ(sampler->GetQuality(), quality);
  EXPECT_EQ(sampler->mWaitingForSamples, 0);
}

// With two images listed, choosing the second drive after the first lists the second disc's
// partitions, volumes and programs, and "Load Prg as Map" loads the second disc's program.
TEST_F(ImportForm, ASecondDriveShowsItsOwnDiscAndLoadsItsProgram) {
  Images({"good", "browse"});
  Open();
  Choose("good");
  const Rows goodVolumes = RowsOf(form->list(2));
  ASSERT_FALSE(goodVolumes.empty());
  EXPECT_EQ(goodVolumes[0], "VOL A");
  Choose("browse");
  EXPECT_EQ(RowsOf(form->list(1)), (Rows{"A", "B", "C"}));
  EXPECT_EQ(RowsOf(form->list(2)), (Rows{"VOL 1", "VOL 2", "DAMAGED", "SAMPLES ONLY"}));
  EXPECT_EQ(RowsOf(form->list(3)), Rows{"PROG 1"});
  sink.texts.clear();
  Press(AkaiImportForm::kLoad);
  EXPECT_TRUE(sink.texts.empty()) << sink.texts.front();
  EXPECT_EQ(Map().GetNumEntries(), 2);
}

// The image cut short in place (the disc taken out): selecting another volume finds the device
// not ready, lists the drives again and then says so; the other lists are empty. (What was read
// before is kept: the volume chosen holds no program, so the form looks at the device.)
TEST_F(ImportForm, ADiscTakenOutIsRescannedBeforeItIsReported) {
  Images({"browse"});
  Open();
  Choose("browse");
  const size_t drives = form->list(0)->rowCount();
  sink.texts.clear();
  fs::resize_file(paths[0], 1000);
  // A volume without programs: the form asks whether the device is still ready.
  Click(2, 3);
  ASSERT_FALSE(sink.texts.empty());
  EXPECT_EQ(sink.texts.back(), kChanged);
  // When the report appeared the drives were listed again and the medium gave no partitions.
  EXPECT_EQ(sink.drivesShown.back(), drives);
  EXPECT_EQ(sink.partitionsShown.back(), 0u);
  for (size_t i = 0; i + 1 < sink.texts.size(); ++i) EXPECT_EQ(sink.texts[i], kNoDisc);
  for (int i = 1; i < AkaiImportForm::kListCount; ++i) EXPECT_TRUE(RowsOf(form->list(i)).empty()) << i;
  // Loading now does nothing.
  Press(AkaiImportForm::kLoad);
  EXPECT_EQ(owner.suspends, 0);
}

// Damaged images (the generated damaged set and images with random bytes changed) browsed to the
// end through the form and every program loaded: no crash, every message one of the import's.
TEST_F(ImportForm, DamagedImagesNeverBreakTheForm) {
  std::vector<std::vector<uint8_t>> images;
  for (const char* name : {"good", "signature4", "count255", "wrapsizes", "badvolumename", "stereo", "browse"})
    images.push_back(akai::testing::LoadDiscImage(name));
  std::mt19937 random(132);
  const std::vector<uint8_t> browse = images.back(), good = images.front();
  for (int i = 0; i < 12; ++i) images.push_back(akai::testing::MutatedImage(i % 2 ? browse : good, random));
  const std::vector<std::string> known = {"Error while reading from AKAI-Disk:\n", kNoDisc, akai::kSampleFailurePrefix,
                                          "Adding"};
  for (size_t n = 0; n < images.size(); ++n) {
    SCOPED_TRACE(n);
    Images({"damaged"}, {images[n]});
    sink.texts.clear();
    owner.suspends = owner.resumes = 0;
    Open();
    if (DriveRow("damaged") >= 0 && SelectedOf(form->list(0)) != DriveRow("damaged")) Click(0, DriveRow("damaged"));
    for (size_t p = 0; p < form->list(1)->rowCount(); ++p) {
      Click(1, static_cast<int32_t>(p));
      for (size_t v = 0; v < form->list(2)->rowCount(); ++v) {
        Click(2, static_cast<int32_t>(v));
        for (size_t g = 0; g < form->list(3)->rowCount(); ++g) {
          Click(3, static_cast<int32_t>(g));
          Press(AkaiImportForm::kLoad);
        }
      }
    }
    for (const std::string& text : sink.texts) {
      bool ok = false;
      for (const std::string& k : known) ok = ok || text.rfind(k, 0) == 0;
      EXPECT_TRUE(ok) << text;
    }
    EXPECT_EQ(owner.suspends, owner.resumes);
  }
}

// The window run: the map editor's "AKAI Import..." and a Sampler view's "AKAI Import" open the
// modal "Import" dialog on the module; "Load Prg as Map" clicked in it loads the program, and
// when the dialog is closed the editor shows the module with its new map.
class ImportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
    std::string pattern = (fs::temp_directory_path() / "akaidialogXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    image = dir + "/browse.img";
    const std::vector<uint8_t> bytes = akai::testing::LoadDiscImage("browse");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    VM::QB::gSettings->setString("DiscImage1", image, VM::QB::kWriteUser);
    VM::QB::gSettings->setString(akai::kSettingImportedFilesFolder, dir, VM::QB::kWriteUser);
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    FreshDiscLibrary();
    shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    TSModul* root = app::GetProgramRoot().GetEnsemble()->GetRootModule();
    sampler = TSModul::CreateByType(root, 220, 0);
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(root->InsertChildModule(sampler));
    scoped = std::make_unique<platform::ScopedMessageBoxSink>(&sink);
    previousSource = platform::setEventSource(&source);
  }
  void TearDown() override {
    platform::setEventSource(previousSource);
    scoped.reset();
    window.reset();
    VM::QB::gSettings->deleteValue("DiscImage1", VM::QB::kWriteUser);
    VM::QB::gSettings->deleteValue(akai::kSettingImportedFilesFolder, VM::QB::kWriteUser);
    app::StopRootAudio();
    app::TheMainModule().exit(true);
    fs::remove_all(dir);
  }
  void Post(VM::WKA::WindowBase* window, platform::SystemMessage m) {
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    source.post(m);
  }
  // A press and release over a control of the dialog's form.
  void ClickIn(VM::PXG::Dialog& dialog, AkaiImportForm& form, uint32_t id) {
    VM::PXG::Control* control = form.getControl(id);
    ASSERT_NE(control, nullptr) << id;
    app::test::DialogTest::postClickAt(source, &dialog,
                                       app::test::DialogTest::inClient(*dialog.formManager(), &form, control->rect()));
  }
  // The steps in the dialog: "Load Prg as Map" clicked with the one image's first program
  // selected, then the dialog closed with its close box.
  void ScriptLoadAndClose() {
    auto inDialog = [this](std::function<void(VM::PXG::Dialog&, AkaiImportForm&)> act) {
      return [this, act] {
        auto* dialog = dynamic_cast<VM::PXG::Dialog*>(app::ModalDialogOwner());
        ASSERT_NE(dialog, nullptr);
        auto* manager = dynamic_cast<app::SampleImportManager*>(dialog->formManager());
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->form(), nullptr);
        EXPECT_EQ(manager->form()->dialog(), dialog);
        if (auto* headless = dynamic_cast<platform::HeadlessWindowBackend*>(&platform::windowBackend()))
          titles.push_back(headless->title(dialog->getWindowHandle()));
        act(*dialog, *manager->form());
      };
    };
    source.setSteps({
        inDialog([this](VM::PXG::Dialog& d, AkaiImportForm& f) {
          EXPECT_EQ(f.list(3)->getSelectedRow(), 0);
          ClickIn(d, f, AkaiImportForm::kLoad);
        }),
        inDialog([this](VM::PXG::Dialog& d, AkaiImportForm&) {
          platform::SystemMessage m;
          m.code = VM::WKA::kMsgClose;
          Post(&d, m);
        }),
    });
  }

  VM::PXG::App* application = nullptr;
  std::string dir, image;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
  TSModul* sampler = nullptr;
  platform::RecordingMessageBoxSink sink;
  std::unique_ptr<platform::ScopedMessageBoxSink> scoped;
  app::test::StepSource source;
  platform::EventSource* previousSource = nullptr;
  std::vector<std::string> titles;
};

TEST_F(ImportDialog, TheMapEditorsImportLoadsIntoItsModule) {
  shell->ShowMapEditor(false);
  app::GetProgramRoot().OpenMapEditor(sampler);
  ScriptLoadAndClose();
  shell->mapEditor.header().RunCommand(app::MapHeaderPanel::kImport);
  EXPECT_EQ(source.stepsRun(), 2u);
  EXPECT_EQ(titles, (std::vector<std::string>{"Import", "Import"}));
  EXPECT_TRUE(sink.shown.empty()) << sink.shown.front().text;
  ASSERT_EQ(sampler->mpSampleMap->GetNumEntries(), 2);
  EXPECT_EQ(shell->GetMapEditorModule(), sampler);
  EXPECT_EQ(shell->mapEditor.header().map(), sampler->mpSampleMap);
}

TEST_F(ImportDialog, ASamplersContextMenuCommandOpensTheDialog) {
  CtrlViewData* data = ViewDataOf(sampler, 1);
  ASSERT_NE(data, nullptr);
  std::unique_ptr<CtrlView> view(data->CreateView());
  ASSERT_NE(view, nullptr);
  int32_t enabled = 0;
  ASSERT_TRUE(view->HandleCommand(4200, 1, &enabled));
  EXPECT_EQ(enabled, 1);
  shell->ShowMapEditor(true);
  ScriptLoadAndClose();
  ASSERT_TRUE(view->HandleCommand(4200, 0, nullptr));
  EXPECT_EQ(source.stepsRun(), 2u);
  EXPECT_TRUE(sink.shown.empty()) << sink.shown.front().text;
  EXPECT_EQ(sampler->mpSampleMap->GetNumEntries(), 2);
  EXPECT_EQ(shell->GetMapEditorModule(), sampler);
}

}  // namespace
