// A tapedeck on the ensemble's panel in the window run: the program opens a file whose first
// instrument holds a Tapedeck 1-Ch with a 2-second WAV file; its view in the instrument's frame
// shows the recording, the horizontal bar's right end dragged 20 pixels left zooms in, a drag in
// the body selects, and "Cut Data" shortens the recording by the selection. The deck's file
// commands and a sampler's "Load Audio/Map..." run through scripted file choosers.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/shell/MainModuleTestSupport.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/RecordBuffer.h"
#include "panel/CtrlViewData.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/SamplerView.h"
#include "panel/TapedeckView.h"
#include "platform/EventSource.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedFileChooser.h"
#include "pxg/App.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/FileDialog.h"
#include "wka/Menu.h"
#include "wka/WindowEvents.h"

namespace {

constexpr int32_t kTapedeckMono = 440;
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 2 * kRate;
constexpr int32_t kSampler = 220;

using ScriptedChooser = platform::test::ScriptedFileChooser;

// A mono 16-bit WAV file of `frames` frames.
void WriteWav(const std::string& path, int32_t frames) {
  std::string pcm;
  for (int32_t i = 0; i < frames; ++i) {
    const int16_t v = static_cast<int16_t>((i % 200) * 100 - 10000);
    pcm += static_cast<char>(v & 0xFF);
    pcm += static_cast<char>((v >> 8) & 0xFF);
  }
  audiofiles_test::WriteFile(path, audiofiles_test::Wav(1, 1, kRate, 16, pcm).b);
}

// The user picks `choice` from a popup menu when the menu holds it enabled; else the menu closes
// with nothing chosen.
struct MenuPick : VM::WKA::MenuPresenter {
  int32_t choice = 0;
  int shown = 0;
  std::int32_t trackPopupMenu(const VM::WKA::HMenu& menu, std::uint32_t, TPoint) override {
    ++shown;
    VM::WKA::HMenu holder;
    int position = -1;
    if (choice <= 0 || !menu.findItemDeep(choice, holder, position)) return 0;
    return holder.isItemEnabled(position) ? choice : 0;
  }
};

int32_t FramesOnDisk(const std::string& path) { return audiofiles_test::Open(path)->GetFrameCount(); }

class TapedeckPanel : public app::test::WindowRunTest {
 protected:
  static TRect DeckRect() { return TRect(120, 24, 320, 128); }

  void SetUp() override {
    WindowRunTest::SetUp();
    if (HasFatalFailure()) return;
    previousChooser = platform::SetFileChooser(&chooser);
    previousPresenter = VM::WKA::SetMenuPresenter(&menus);
    VM::WKA::ForgetRememberedFolders();
  }
  void TearDown() override {
    if (ensemble != nullptr) {
      platform::SetFileChooser(previousChooser);
      VM::WKA::SetMenuPresenter(previousPresenter);
    }
    VM::WKA::ForgetRememberedFolders();
    WindowRunTest::TearDown();
  }

  // The demo with a Tapedeck 1-Ch named "Tape" in its first instrument, holding the WAV file.
  void MakeFile() override {
    const std::string wav = folder.path() + "/two seconds.wav";
    WriteWav(wav, kFrames);
    TEnsemble made(nullptr);
    TSModul* ins = LoadDemoInstrument(made);
    ASSERT_NE(ins, nullptr);
    TSModul* deck = TSModul::CreateByType(ins, kTapedeckMono, 1);
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(ins->InsertChildModule(deck));
    deck->SetName(TStr("Tape"));
    deck->CreateTypeMemory();
    ASSERT_NE(deck->mpRecordBuffer, nullptr);
    deck->mpRecordBuffer->Load(VM::QB::FileName(wav));
    ASSERT_EQ(deck->mpRecordBuffer->GetRecordedFrames(), kFrames);
    for (int32_t p : {1, 2}) {
      CtrlViewData* d = ViewDataOf(deck, p);
      ASSERT_NE(d, nullptr);
      d->SetRect(DeckRect(), false);
    }
    TSModul* sampler = TSModul::CreateByType(ins, kSampler, 1);
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(ins->InsertChildModule(sampler));
    sampler->SetName(TStr("Sampler"));
    for (int32_t p : {1, 2}) {
      CtrlViewData* d = ViewDataOf(sampler, p);
      ASSERT_NE(d, nullptr);
      d->SetRect(TRect(120, 140, 320, 220), false);
    }
    file = folder.path() + "/tapedeck.ens";
    ASSERT_TRUE(SaveToFile(made.GetRootModule(), VM::QB::FileName(file)));
  }

  TapedeckView* DeckView() { return dynamic_cast<TapedeckView*>(ViewOf("Tape")); }
  SamplerView* SamplerOnPanel() { return dynamic_cast<SamplerView*>(ViewOf("Sampler")); }
  QuorbelPXGControlBase* ViewOf(const std::string& name) {
    EnsemblePanelView* panel = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData)->GetPanelWindow();
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == instrument)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData))
            for (QuorbelPXGControlBase* c : d->FindLayoutFrame()->Children())
              if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return c;
    return nullptr;
  }
  static VM::WKA::MouseButtonEvent Button(const TPoint& p, int action) {
    return VM::WKA::MouseButtonEvent{p.mX, p.mY, 0, VM::WKA::kMouseButtonLeft, action};
  }
  // A press at `from`, a drag to `to` and the release there, in view coordinates.
  static void Gesture(TapedeckView& view, const TPoint& from, const TPoint& to) {
    auto press = Button(from, VM::WKA::kMousePress);
    view.OnMouseDown(press);
    VM::WKA::MouseMoveEvent move{to.mX, to.mY, 0};
    view.OnMouseDrag(move);
    auto release = Button(to, VM::WKA::kMouseRelease);
    view.OnMouseUp(release);
  }

  std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
  // The view's context menu, the user picking `id` when it is enabled there.
  void Choose(CtrlView& view, int32_t id) {
    menus.choice = id;
    const int before = menus.shown;
    view.ShowContextMenu();
    EXPECT_EQ(menus.shown, before + 1);
    menus.choice = 0;
  }
  static bool Enabled(QuorbelPXGControlBase& view, int32_t id) {
    int32_t v = 0;
    view.HandleCommand(id, 1, &v);
    return v != 0;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& r : boxes.shown) texts.push_back(r.text);
    boxes.shown.clear();
    return texts;
  }

  const VM::QB::testing::TempFolder folder;
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = nullptr;
  MenuPick menus;
  VM::WKA::MenuPresenter* previousPresenter = nullptr;
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scoped{&boxes};
};

TEST_F(TapedeckPanel, ZoomSelectAndCutTheRecordingOnTheLockedPanel) {
  TapedeckView* view = DeckView();
  ASSERT_NE(view, nullptr);
  TSModul* deck = view->GetModule();
  ASSERT_TRUE(view->IsPanelLocked());
  ASSERT_TRUE(view->HasData());
  EXPECT_EQ(view->GetLength(), kFrames);
  TWaveformViewParams& params = *view->GetParams();
  EXPECT_EQ(params.GetEditMode(), TWaveformViewParams::kEditSelect);
  EXPECT_EQ(params.GetTitle().ToStd(), "two seconds.wav");
  // The horizontal bar's right end, 20 pixels to the left.
  const TRect bar = view->GetHScrollRect();
  const int32_t width = bar.Width();
  view->CalcXBar();
  ASSERT_EQ(view->GetHBarEnd(1), width);
  const TPoint end(bar.mLeft + width - 3, bar.mTop + 3);
  Gesture(*view, end, TPoint(end.mX - 20, end.mY));
  EXPECT_EQ(params.mXRange.mAuto, 0);
  EXPECT_NEAR(params.mXRange.mStoredSpan, kFrames * (1.0 - 20.0 / width), 1.0);
  view->OnTimerTick();
  EXPECT_NEAR(view->ScreenToPosition(0), 0.0, 1.0);
  // A drag over a quarter of the body selects (snapped to the grid when it has a level).
  params.mSnapSelection = 0;
  const TRect body = view->GetBodyRect();
  const TPoint a(body.mLeft + body.Width() / 4, body.mTop + 10), b(body.mLeft + body.Width() / 2, body.mTop + 10);
  Gesture(*view, a, b);
  const int32_t start = params.GetSelectionStart(), length = params.GetSelectionLength();
  EXPECT_NEAR(start, view->ScreenToPosition(body.Width() / 4), 1.0);
  EXPECT_GT(length, kFrames / 8);
  // "Cut Data" of the context menu.
  int32_t enabled = 0;
  ASSERT_TRUE(view->HandleCommand(TapedeckView::kCmdCut, 1, &enabled));
  ASSERT_EQ(enabled, 1);
  ASSERT_TRUE(view->HandleCommand(TapedeckView::kCmdCut, 0, nullptr));
  EXPECT_EQ(deck->mpRecordBuffer->GetRecordedFrames(), kFrames - length);
  EXPECT_EQ(params.GetSelectionLength(), 0);
  ASSERT_NE(ensemble->GetAudioClipboard(), nullptr);
  EXPECT_EQ(ensemble->GetAudioClipboard()->GetNumFrames(), length);
  // The next tick shows the shorter recording.
  view->OnTimerTick();
  EXPECT_EQ(view->GetLength(), kFrames - length);
}

// Load Audio in Tapedeck, an edit, Overwrite, Export and Reload, against the files on disk and
// the tape.
TEST_F(TapedeckPanel, TheDecksFileCommandsLoadOverwriteExportAndReload) {
  TapedeckView* view = DeckView();
  ASSERT_NE(view, nullptr);
  TSModul* deck = view->GetModule();
  IRecordBuffer& tape = *deck->mpRecordBuffer;
  const std::string one = Path("one second.wav");
  WriteWav(one, kRate);
  chooser.answers = {one};
  ASSERT_TRUE(Enabled(*view, 4001));
  Choose(*view, 4001);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Open Audio File");
  EXPECT_EQ(tape.GetRecordedFrames(), kRate);
  EXPECT_TRUE(std::filesystem::equivalent(tape.GetFileName().path(), one));
  EXPECT_NEAR(deck->mLength, 1.0f, 0.001f);
  EXPECT_EQ(view->GetParams()->GetTitle().ToStd(), "one second.wav");
  EXPECT_FALSE(tape.IsModified());
  // A cut half makes the tape modified; Overwrite writes it to its own file.
  view->GetParams()->SetSelection(0, kRate / 2);
  view->HandleCommand(TapedeckView::kCmdCut, 0, nullptr);
  ASSERT_TRUE(tape.IsModified());
  ASSERT_TRUE(Enabled(*view, 4004));
  Choose(*view, 4004);
  EXPECT_EQ(FramesOnDisk(one), kRate - kRate / 2);
  EXPECT_FALSE(tape.IsModified());
  // Export puts the tape into another file, which becomes the tape's.
  const std::string exported = Path("exported.wav");
  chooser.answers = {exported};
  Choose(*view, 4003);
  ASSERT_EQ(chooser.asked.size(), 2u);
  EXPECT_EQ(chooser.asked[1].title, "Save Audio File");
  EXPECT_EQ(FramesOnDisk(exported), kRate - kRate / 2);
  EXPECT_TRUE(std::filesystem::equivalent(tape.GetFileName().path(), exported));
  // Reload takes back an edit made after the export.
  view->GetParams()->SetSelection(0, 1000);
  view->HandleCommand(TapedeckView::kCmdCut, 0, nullptr);
  ASSERT_EQ(tape.GetRecordedFrames(), kRate - kRate / 2 - 1000);
  ASSERT_TRUE(Enabled(*view, 4002));
  Choose(*view, 4002);
  EXPECT_EQ(tape.GetRecordedFrames(), kRate - kRate / 2);
  EXPECT_FALSE(tape.IsModified());
  EXPECT_EQ(FramesOnDisk(one), kRate - kRate / 2);
  // Nothing is left to overwrite or reload: the menu offers neither.
  const auto written = std::filesystem::last_write_time(exported);
  Choose(*view, 4004);
  Choose(*view, 4002);
  EXPECT_EQ(std::filesystem::last_write_time(exported), written);
  EXPECT_EQ(chooser.asked.size(), 2u);
  EXPECT_TRUE(Messages().empty());
}

// What a user can get wrong: a file that is no audio, a missing file, a folder that cannot be
// written and cancelled dialogs. Each shows its message (none for a cancel) and leaves the tape,
// its name and its modified mark as they were.
TEST_F(TapedeckPanel, FailuresAndCancelsLeaveTheTape) {
  TapedeckView* view = DeckView();
  ASSERT_NE(view, nullptr);
  IRecordBuffer& tape = *view->GetModule()->mpRecordBuffer;
  std::ofstream(Path("notes.wav")) << "no audio in here";
  std::ofstream(Path("plain")) << "a file, no folder";
  struct Case {
    const char* name;
    int32_t id;
    std::string answer;   // the chooser's answer ("" cancels, "-" none asked)
    std::string message;  // part of the message shown, "" none
  };
  const Case cases[] = {
      {"load a file that is no audio", 4001, Path("notes.wav"), "notes.wav"},
      {"load a missing file", 4001, Path("missing.wav"), "missing.wav"},
      {"load cancelled", 4001, "", ""},
      {"export into a file's name", 4003, Path("plain/x.wav"), "x.wav"},
      {"export cancelled", 4003, "", ""},
      {"overwrite a file under a file's name", 4004, "-", "kept.wav"},
      {"reload a file that is gone", 4002, "-", "gone.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.id == 4004 ? Path("plain/kept.wav") : Path("gone.wav");
    tape.SetFileName(VM::QB::FileName(name));
    tape.MarkModified();
    chooser.asked.clear();
    chooser.answers.clear();
    if (c.answer != "-") chooser.answers = {c.answer};
    const IAudioBuf* before = tape.GetAudioBuf();
    ASSERT_TRUE(Enabled(*view, c.id));
    view->HandleCommand(c.id, 0, nullptr);
    EXPECT_EQ(chooser.asked.size(), c.answer == "-" ? 0u : 1u);
    const std::vector<std::string> shown = Messages();
    if (c.message.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_FALSE(shown.empty());
      EXPECT_NE(shown.back().find(c.message), std::string::npos) << shown.back();
    }
    EXPECT_EQ(tape.GetAudioBuf(), before);
    EXPECT_EQ(tape.GetRecordedFrames(), kFrames);
    EXPECT_EQ(tape.GetFileName().path(), name);
    EXPECT_TRUE(tape.IsModified());
  }
  EXPECT_FALSE(std::filesystem::exists(Path("missing.wav")));
}

// The enable rules (mode 1) of the deck's file commands over its name, modified mark, mode and
// content.
TEST_F(TapedeckPanel, WhichDeckFileCommandsAreEnabled) {
  TapedeckView* view = DeckView();
  ASSERT_NE(view, nullptr);
  IRecordBuffer& tape = *view->GetModule()->mpRecordBuffer;
  struct Case {
    const char* name;
    bool named, modified, disk, empty;
    bool reload, exportable, overwrite;
  };
  const Case cases[] = {
      {"named, modified", true, true, false, false, true, true, true},
      {"no file name", false, true, false, false, false, true, false},
      {"not modified", true, false, false, false, false, true, false},
      {"empty tape", true, true, false, true, true, false, false},
      {"disk mode", true, true, true, false, false, false, false},  // last: it stays on disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tape.SetFileName(VM::QB::FileName(c.named ? Path("t.wav") : folder.path() + "/"));
    if (c.modified) tape.MarkModified();
    else tape.Save(VM::QB::FileName(Path("saved.wav")));
    if (!c.named) tape.SetFileName(VM::QB::FileName(folder.path() + "/"));
    ASSERT_EQ(tape.IsModified(), c.modified);
    ASSERT_EQ(tape.HasFileName(), c.named);
    const int32_t frames = tape.GetRecordedFrames();
    if (c.empty) tape.SetRecordedFrames(0);
    if (c.disk) {
      // The box asking to drop the changes answers Yes; the tape on disk is modified again.
      ASSERT_TRUE(tape.SetDiskMode(true));
      tape.MarkModified();
      ASSERT_TRUE(tape.HasContent());
    }
    EXPECT_TRUE(Enabled(*view, 4001));
    EXPECT_EQ(Enabled(*view, 4002), c.reload);
    EXPECT_EQ(Enabled(*view, 4003), c.exportable);
    EXPECT_EQ(Enabled(*view, 4004), c.overwrite);
    tape.SetRecordedFrames(frames);
  }
}

// Load Audio/Map... of a sampler: an audio file becomes the map's one sample, a map file the
// map; a file that is no audio is reported and a cancel does nothing, both leaving the map.
TEST_F(TapedeckPanel, ASamplersLoadAudioOrMapReplacesItsMap) {
  SamplerView* view = SamplerOnPanel();
  ASSERT_NE(view, nullptr);
  TAudioFileMap* map = view->GetModule()->mpSampleMap;
  ASSERT_NE(map, nullptr);
  const std::string one = Path("one second.wav");
  WriteWav(one, kRate);
  chooser.answers = {one};
  ASSERT_TRUE(Enabled(*view, 4001));
  Choose(*view, 4001);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Open Audio File or Map File");
  EXPECT_GE(chooser.asked[0].filters.size(), 2u);
  ASSERT_EQ(map->GetNumEntries(), 1);
  EXPECT_TRUE(Messages().empty());
  // The map saved as a map file and loaded back after a second sample was added.
  const std::string saved = Path("kept.map");
  map->SaveMapFile(VM::QB::FileName(saved), false);
  map->AddAudioFile(VM::QB::FileName(Path("two seconds.wav")));
  ASSERT_EQ(map->GetNumEntries(), 2);
  // The box asking to drop the map's changes answers Yes.
  chooser.answers = {saved};
  Choose(*view, 4001);
  EXPECT_EQ(map->GetNumEntries(), 1);
  Messages();
  // Failures and a cancel.
  std::ofstream(Path("notes.wav")) << "no audio in here";
  for (const std::string& answer : {Path("notes.wav"), std::string()}) {
    SCOPED_TRACE(answer);
    chooser.answers = {answer};
    Choose(*view, 4001);
    EXPECT_EQ(map->GetNumEntries(), 1);
    EXPECT_EQ(Messages().empty(), answer.empty());
  }
}

// The six damaged forms of a file the user may open: `good` emptied, cut at byte 8, cut in half,
// with the four bytes of the length field at `field` inverted, another kind's file (`other`)
// under the name, and a folder under the name. Each is written to FOLDER/NAME-KIND.EXT.
struct DamagedFile {
  std::string kind, path;
};
std::vector<DamagedFile> MakeDamagedFiles(const std::string& folder, const std::string& name, const std::string& ext,
                                          const std::string& good, size_t field, const std::string& other) {
  std::string flipped = good;
  for (size_t i = field; i < field + 4 && i < flipped.size(); ++i) flipped[i] = static_cast<char>(~flipped[i]);
  const std::pair<std::string, std::string> contents[] = {
      {"empty", ""}, {"cut8", good.substr(0, 8)}, {"half", good.substr(0, good.size() / 2)}, {"flipped", flipped},
      {"other", other}};
  std::vector<DamagedFile> files;
  for (const auto& [kind, bytes] : contents) {
    files.push_back({kind, folder + "/" + name + "-" + kind + ext});
    std::ofstream(files.back().path, std::ios::binary) << bytes;
  }
  files.push_back({"folder", folder + "/" + name + "-folder" + ext});
  std::filesystem::create_directory(files.back().path);
  return files;
}

// Every damaged audio file opened into the deck, and every damaged audio or map file opened into
// the Sampler ("Load Audio/Map..."), ends in one message that names the file (a map's, also what
// it should have been); the tape and the map stay as they were. A WAV file cut short, or whose
// data length reaches beyond its end, is no damage to the reader: it loads the frames it holds.
TEST_F(TapedeckPanel, DamagedFilesOpenedIntoTheDeckAndTheSamplerAreNamedInTheirMessage) {
  TapedeckView* deckView = DeckView();
  SamplerView* samplerView = SamplerOnPanel();
  ASSERT_NE(deckView, nullptr);
  ASSERT_NE(samplerView, nullptr);
  IRecordBuffer& tape = *deckView->GetModule()->mpRecordBuffer;
  TAudioFileMap* map = samplerView->GetModule()->mpSampleMap;
  ASSERT_NE(map, nullptr);
  const std::string wav = Path("good.wav");
  WriteWav(wav, kRate);
  ASSERT_NE(map->AddAudioFile(VM::QB::FileName(wav)), nullptr);
  const std::string mapFile = Path("good.map");
  map->SaveMapFile(VM::QB::FileName(mapFile), false);
  map->mModified = 0;
  std::ifstream wavIn(wav, std::ios::binary), mapIn(mapFile, std::ios::binary);
  const std::string wavBytes((std::istreambuf_iterator<char>(wavIn)), {}), mapBytes((std::istreambuf_iterator<char>(mapIn)), {});
  std::ifstream ensIn(file, std::ios::binary);
  const std::string ensemble((std::istreambuf_iterator<char>(ensIn)), {});
  // The data chunk's length of the WAV file (at 40); the map's entry count (after its "mapp"
  // chunk of 16 bytes and the group count).
  const size_t mapp = mapBytes.find("mapp");
  ASSERT_NE(mapp, std::string::npos);
  struct Road {
    const char* name;
    QuorbelPXGControlBase* view;
    std::string ext, good, kind;
    size_t field;
  };
  const Road roads[] = {{"the deck's audio file", deckView, ".wav", wavBytes, "", 40},
                        {"the Sampler's audio file", samplerView, ".wav", wavBytes, "", 40},
                        {"the Sampler's map file", samplerView, ".map", mapBytes, "map", mapp + 20}};
  for (const Road& road : roads) {
    for (const DamagedFile& damaged :
         MakeDamagedFiles(folder.path(), road.view == deckView ? "deck" : "sampler", road.ext, road.good, road.field,
                          ensemble)) {
      SCOPED_TRACE(std::string(road.name) + ", " + damaged.kind);
      if (road.ext == ".wav" && (damaged.kind == "half" || damaged.kind == "flipped")) continue;
      const IAudioBuf* tapeBefore = tape.GetAudioBuf();
      const int32_t entriesBefore = map->GetNumEntries();
      chooser.answers = {damaged.path};
      try {
        road.view->HandleCommand(4001, 0, nullptr);
      } catch (const std::exception& e) {
        // The window's message road would show it; it must say as much as a box does.
        boxes.shown.push_back({"", e.what()});
      }
      const std::vector<std::string> shown = Messages();
      EXPECT_EQ(shown.size(), 1u) << (shown.empty() ? std::string("none") : shown.back());
      if (shown.empty()) continue;
      const std::string name = VM::QB::FileName(damaged.path).name() + road.ext;
      EXPECT_NE(shown[0].find(name), std::string::npos) << shown[0];
      std::string lower = shown[0];
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(lower.find(road.kind), std::string::npos) << shown[0];
      EXPECT_EQ(tape.GetAudioBuf(), tapeBefore);
      EXPECT_EQ(map->GetNumEntries(), entriesBefore);
    }
  }
}

}  // namespace
