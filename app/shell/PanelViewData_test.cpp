// Sample, table and tapedeck views on the ensemble's panel in the window run: the program opens a
// file whose first instrument holds a Sampler, an Audio Table and a Tapedeck 1-Ch. A double
// click on the sampler shows its map editor; files dropped through the views' drag events go
// into the map, the table and the tape; Ctrl+X, Ctrl+C and Ctrl+V on the panel window cut, copy
// and paste the selected view's data; the frame's select-all takes a single selected table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/RealArray.h"
#include "audiofiles/RecordBuffer.h"
#include "control/ShellWindows.h"
#include "control/TQuorbel.h"
#include "panel/CtrlViewData.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/WaveformViewParams.h"
#include "platform/EventSource.h"
#include "platform/MessageBox.h"
#include "pxg/App.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace {

constexpr int32_t kSampler = 220, kAudioTable = 208, kTapedeckMono = 440;
constexpr int32_t kRate = 44100;

class PanelViewData : public app::test::WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    if (HasFatalFailure()) return;
    panel = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData)->GetPanelWindow();
    ASSERT_NE(panel, nullptr);
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == instrument) frame = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)->FindLayoutFrame();
    ASSERT_NE(frame, nullptr);
    sampler = View("Sampler");
    table = View("Table");
    deck = View("Tape");
    ASSERT_NE(sampler, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(deck, nullptr);
  }
  void TearDown() override {
    WindowRunTest::TearDown();
  }

  // A rising ramp of 16-bit samples.
  std::string Wav(const std::string& name, int32_t frames) {
    std::string pcm;
    for (int32_t i = 0; i < frames; ++i) {
      const int16_t v = static_cast<int16_t>(i * 8 - 16000);
      pcm += static_cast<char>(v & 0xFF);
      pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    const std::string path = folder.path() + "/" + name;
    audiofiles_test::WriteFile(path, audiofiles_test::Wav(1, 1, kRate, 16, pcm).b);
    return path;
  }

  void Add(TSModul* ins, int32_t type, const char* name, const TRect& rect) {
    TSModul* m = TSModul::CreateByType(ins, type, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(ins->InsertChildModule(m));
    m->SetName(TStr(name));
    m->CreateTypeMemory();
    for (int32_t p : {1, 2}) {
      CtrlViewData* d = ViewDataOf(m, p);
      ASSERT_NE(d, nullptr) << name;
      d->SetRect(rect, false);
    }
  }

  // The demo with the three modules in its first instrument.
  void MakeFile() override {
    TEnsemble made(nullptr);
    TSModul* ins = LoadDemoInstrument(made);
    ASSERT_NE(ins, nullptr);
    Add(ins, kSampler, "Sampler", TRect(120, 24, 320, 128));
    Add(ins, kAudioTable, "Table", TRect(120, 140, 320, 244));
    Add(ins, kTapedeckMono, "Tape", TRect(120, 256, 320, 360));
    file = folder.path() + "/views.ens";
    ASSERT_TRUE(SaveToFile(made.GetRootModule(), VM::QB::FileName(file)));
  }

  CtrlView* View(const std::string& name) {
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return dynamic_cast<CtrlView*>(c);
    return nullptr;
  }

  // The framework's drag over the view and its drop, as the window hands a file drop on.
  bool DropOn(CtrlView* view, const std::vector<std::string>& paths) {
    VM::WKA::DragDropFileNameData files;
    for (const std::string& p : paths) {
      VM::QB::FileName f(p);
      f.detectType();
      files.add(f);
    }
    const TPoint at = view->GetPosition();
    VM::WKA::DragState over{VM::WKA::kDragTypeFiles, &files, 0, at.mX + 4, at.mY + 4, nullptr, nullptr};
    view->GetPXGControl()->sendEvent(VM::WKA::kEventDragOver, &over);
    if (over.target != view->GetPXGControl()) return false;
    VM::WKA::DropRecord drop{VM::WKA::kDragTypeFiles, &files, 0, at.mX + 4, at.mY + 4, over.target, 0};
    return view->GetPXGControl()->sendEvent(VM::WKA::kEventDrop, &drop);
  }

  // A key with Ctrl pressed on the panel window.
  void CtrlKey(char k) {
    VM::WKA::KeyDownEvent key{static_cast<int32_t>(VM::WKA::kCtrlBit | static_cast<uint32_t>(k)), 0, 1};
    panel->onEvent(VM::WKA::kEventKeyDown, &key);
  }

  IShellWindows& Shell() { return *app::GetProgramRoot().GetShellWindows(); }

  const VM::QB::testing::TempFolder folder;
  EnsemblePanelView* panel = nullptr;
  InstrView* frame = nullptr;
  CtrlView *sampler = nullptr, *table = nullptr, *deck = nullptr;
};

TEST_F(PanelViewData, ADoubleClickOnTheSamplerShowsItsMapEditor) {
  ASSERT_FALSE(Shell().IsMapEditorShown());
  // A double click on the table's view opens no map editor.
  const TPoint t = table->GetPosition();
  VM::WKA::MouseButtonEvent onTable{t.mX + 30, t.mY + 30, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseDoubleClick};
  EXPECT_TRUE(table->GetPXGControl()->sendEvent(VM::PXG::kEventMouseButton, &onTable));
  EXPECT_FALSE(Shell().IsMapEditorShown());
  const TPoint p = sampler->GetPosition();
  VM::WKA::MouseButtonEvent click{p.mX + 30, p.mY + 30, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseDoubleClick};
  EXPECT_TRUE(sampler->GetPXGControl()->sendEvent(VM::PXG::kEventMouseButton, &click));
  EXPECT_TRUE(Shell().IsMapEditorShown());
  EXPECT_EQ(Shell().GetMapEditorModule(), sampler->GetModule());
}

TEST_F(PanelViewData, AudioFilesDroppedOnTheSamplerJoinItsMapAndTheLastIsCurrent) {
  TSModul* m = sampler->GetModule();
  TAudioFileMap* map = m->mpSampleMap;
  ASSERT_NE(map, nullptr);
  app::GetProgramRoot().OpenMapEditor(m);
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string one = Wav("one.wav", 1000), two = Wav("two.wav", 2000);
  const std::string broken = folder.path() + "/broken.wav";
  audiofiles_test::WriteFile(broken, "not a wave file at all");
  EXPECT_TRUE(DropOn(sampler, {one, broken, two}));
  // The unreadable file is reported and left out; the others are added in order.
  EXPECT_FALSE(sink.shown.empty());
  ASSERT_EQ(map->GetNumEntries(), 2);
  TAudioFileMapEntry* last = map->GetEntry(1);
  EXPECT_EQ(map->GetEntry(0)->mSelected, 0);
  EXPECT_NE(last->mSelected, 0);
  EXPECT_EQ(map->mCurrentIndex, 1);
  EXPECT_EQ(Shell().GetMapEditorModule(), m);
  EXPECT_EQ(Shell().GetMapEditorCurrentEntry(), static_cast<void*>(last));

  // The map saved as a file and dropped back replaces a map of one entry; a missing map file
  // leaves the map as it is.
  const std::string mapFile = folder.path() + "/kit.map";
  map->SaveMapFile(VM::QB::FileName(mapFile), false);
  map->mModified = 0;
  map->Clear();
  map->AddAudioFile(VM::QB::FileName(one));
  map->mModified = 0;
  ASSERT_EQ(map->GetNumEntries(), 1);
  sink.shown.clear();
  const std::string brokenMap = folder.path() + "/broken.map";
  audiofiles_test::WriteFile(brokenMap, "not a map");
  EXPECT_TRUE(DropOn(sampler, {brokenMap}));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Couldn't accept dropped file!\n", 0), 0u) << sink.shown[0].text;
  EXPECT_EQ(map->GetNumEntries(), 1);
  EXPECT_TRUE(DropOn(sampler, {mapFile, two}));
  // The map file ends the walk: the audio file after it is not added.
  EXPECT_EQ(map->GetNumEntries(), 2);
  EXPECT_EQ(map->mFileName.path(), mapFile);
  // A table file is not for a sampler: no drop target.
  audiofiles_test::WriteFile(folder.path() + "/values.txt", "1 2\n");
  EXPECT_FALSE(DropOn(sampler, {folder.path() + "/values.txt"}));
}

TEST_F(PanelViewData, TheTableAndTheTapedeckTakeTheirFiles) {
  TSModul* t = table->GetModule();
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  // A text file of values becomes the module's table.
  const std::string text = folder.path() + "/values.txt";
  audiofiles_test::WriteFile(text, "0.5 0.25 -0.5 1\n");
  EXPECT_TRUE(DropOn(table, {text}));
  ASSERT_NE(t->mpTable, nullptr);
  EXPECT_EQ(t->mpTable->mWidth * t->mpTable->mHeight, 4);
  // An audio file loads into the table it has.
  TRealArray* before = t->mpTable;
  EXPECT_TRUE(DropOn(table, {Wav("ramp.wav", 300)}));
  EXPECT_EQ(t->mpTable, before);
  EXPECT_EQ(t->mpTable->mWidth, 300);
  // An unreadable table file is reported and the table stays.
  sink.shown.clear();
  const std::string broken = folder.path() + "/broken.zir";
  audiofiles_test::WriteFile(broken, "not a table");
  EXPECT_TRUE(DropOn(table, {broken}));
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.shown.back().text.find("broken.zir"), std::string::npos) << sink.shown.back().text;
  EXPECT_EQ(t->mpTable, before);
  EXPECT_EQ(t->mpTable->mWidth, 300);

  // The tapedeck's player takes the audio file; a map file is not for it.
  TSModul* d = deck->GetModule();
  ASSERT_NE(d->mpRecordBuffer, nullptr);
  EXPECT_TRUE(DropOn(deck, {Wav("tape.wav", 5000)}));
  EXPECT_EQ(d->mpRecordBuffer->GetRecordedFrames(), 5000);
  // A file the tapedeck refuses is reported with the reason, and the tape keeps what it had.
  sink.shown.clear();
  const std::string damaged = folder.path() + "/damaged.wav";
  audiofiles_test::WriteFile(damaged, "not a wave file at all");
  EXPECT_TRUE(DropOn(deck, {damaged}));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.rfind("Couldn't accept dropped file!\n", 0), 0u) << sink.shown[0].text;
  EXPECT_NE(sink.shown[0].text.find("damaged.wav"), std::string::npos) << sink.shown[0].text;
  EXPECT_EQ(d->mpRecordBuffer->GetRecordedFrames(), 5000);
  audiofiles_test::WriteFile(folder.path() + "/kit.map", "map");
  EXPECT_FALSE(DropOn(deck, {folder.path() + "/kit.map"}));
}

TEST_F(PanelViewData, CtrlKeysCutCopyAndPasteTheSelectedViewsData) {
  TSModul* d = deck->GetModule();
  ASSERT_NE(d->mpRecordBuffer, nullptr);
  d->mpRecordBuffer->Load(VM::QB::FileName(Wav("tape.wav", 4000)));
  TWaveformViewParams* wave = FindViewParams<TWaveformViewParams>(d);
  ASSERT_NE(wave, nullptr);
  wave->SetSelection(1000, 500);
  std::vector<QuorbelPXGControlBase*> views;
  panel->CollectViewsWithSelection(views);
  EXPECT_TRUE(views.empty()) << "nothing selected";

  // The deck's and the table's modules selected: only the deck has data and a selection.
  d->mSelected = 1;
  table->GetModule()->mSelected = 1;
  panel->CollectViewsWithSelection(views);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0], static_cast<QuorbelPXGControlBase*>(deck));
  int32_t enabled = -1;
  ASSERT_TRUE(panel->HandleCommand(WindowView::kCopyDataCommand, 1, &enabled));
  EXPECT_EQ(enabled, 1);

  CtrlKey('C');
  ASSERT_NE(ensemble->GetAudioClipboard(), nullptr);
  EXPECT_EQ(ensemble->GetAudioClipboard()->GetNumFrames(), 500);
  EXPECT_EQ(d->mpRecordBuffer->GetRecordedFrames(), 4000);
  CtrlKey('X');
  EXPECT_EQ(d->mpRecordBuffer->GetRecordedFrames(), 3500);
  EXPECT_EQ(wave->GetSelectionLength(), 0);
  // Without a selection nothing takes the paste; with one the clipboard fills it.
  ASSERT_TRUE(panel->HandleCommand(WindowView::kPasteDataCommand, 1, &enabled));
  EXPECT_EQ(enabled, 0);
  wave->SetSelection(0, 100);
  const float first = ensemble->GetAudioClipboard()->GetSampleWrapped(0, -1);
  EXPECT_NE(d->mpRecordBuffer->GetAudioBuf()->GetSampleWrapped(0, -1), first);
  CtrlKey('V');
  EXPECT_EQ(d->mpRecordBuffer->GetAudioBuf()->GetSampleWrapped(0, -1), first);
  EXPECT_EQ(d->mpRecordBuffer->GetRecordedFrames(), 3500);
}

TEST_F(PanelViewData, SelectAllTakesTheSingleSelectedTableElseEveryModule) {
  TSModul* t = table->GetModule();
  const std::string text = folder.path() + "/values.txt";
  audiofiles_test::WriteFile(text, "1 2 3 4 5 6\n");
  ASSERT_NE(TRealArray::GetOrCreateFromFile(TStr::FromStd(text), t, ensemble), nullptr);
  TArrayViewParams* params = FindViewParams<TArrayViewParams>(t);
  ASSERT_NE(params, nullptr);
  params->ChangeEditMode(TWaveformViewParams::kEditSelect);
  params->ShowAll();
  TSModul* instr = frame->GetModule();
  instr->DeselectAll();
  t->mSelected = 1;
  frame->HandleCommand(4096, 0, nullptr);
  ASSERT_GT(t->mpTable->mWidth, 1);
  EXPECT_EQ(params->GetSelectionStart(), 0);
  EXPECT_EQ(params->GetSelectionLength(), t->mpTable->mWidth);
  EXPECT_GT(params->GetRowSelectionLength(), 0);
  EXPECT_EQ(deck->GetModule()->mSelected, 0) << "the other modules stay unselected";
  // With the tapedeck selected too, every module is selected.
  deck->GetModule()->mSelected = 1;
  frame->HandleCommand(4096, 0, nullptr);
  for (int32_t i = 0; i < instr->mNumChildren; ++i) EXPECT_NE(instr->mppChild[i]->mSelected, 0) << i;
  // Both selections of the table: its view is collected among the selected ones.
  std::vector<QuorbelPXGControlBase*> views;
  panel->CollectViewsWithSelection(views);
  EXPECT_NE(std::find(views.begin(), views.end(), static_cast<QuorbelPXGControlBase*>(table)), views.end());
}

}  // namespace
