// The sample-map editor's panels in the window run on the headless backend: the "Edit Sample
// List" commands with their questions, messages and dialogs, the "Functions" menu, the sample
// page's edits and labels, and follow mode.
#include "app/shell/MainModuleTestSupport.h"
#include "app/dialogs/MapEditorPanels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/program/WavWriter.h"
#include "app/dialogs/WaveLoopControl.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "control/TQuorbel.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/MatrixMappingControl.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedFileChooser.h"
#include "pxg/App.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/KeyCodes.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using Header = app::MapHeaderPanel;
using Page = app::MapSamplePanel;

// A mono 16-bit WAV file of `frames` silent frames.
void WriteWav(const std::string& path, uint32_t frames, uint32_t rate = 44100) {
  // A vector of floats starts at zero, which gives the silence. A failed assertion ends only this
  // helper, not the test that called it, so a missing file shows up again where the test tries to
  // load it.
  std::string error;
  ASSERT_TRUE(app::WriteWavFile(path, std::vector<float>(frames), 1, static_cast<int32_t>(rate), app::WavSampleFormat::kPcm16, error)) << error;
}

using ScriptedChooser = platform::test::ScriptedFileChooser;

class MapEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    // Cleared so that a quit requested earlier does not end this test's run.
    application->quitRequested = false;
    std::string pattern = (fs::temp_directory_path() / "mapeditorXXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so the folder name is taken
    // from the pattern only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The dialogs start in the folder held by this setting, so pointing it at the test's folder
    // makes their start folder predictable.
    WriteSettingString(TStr("AudioWorkDir"), TStr(dir.c_str()));
    // Installed before the window starts, so no real file dialog can open. The previous chooser is
    // kept for TearDown.
    previousChooser = platform::SetFileChooser(&chooser);
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    TSModul* root = app::GetProgramRoot().GetEnsemble()->GetRootModule();
    // The tests need a module that owns a sample map; the check on mpSampleMap below confirms that
    // this type has one.
    sampler = TSModul::CreateByType(root, 220, 0);
    ASSERT_NE(sampler, nullptr);
    ASSERT_TRUE(root->InsertChildModule(sampler));
    // HandedOver looks for exactly this name in the header's owner label.
    sampler->SetName(TStr("Keys"));
    map = sampler->mpSampleMap;
    ASSERT_NE(map, nullptr);
    // Installed last, so sink.shown starts with the messages of the test itself and not with any
    // from the start of the program.
    scoped = std::make_unique<platform::ScopedMessageBoxSink>(&sink);
  }
  void TearDown() override {
    scoped.reset();
    // A hook set by a test refers to that test's local variables, which no longer exist by now, so
    // it must not stay installed.
    platform::setLaunchHook({});
    // The window goes before the audio is stopped and the main module exits, so nothing on screen
    // outlives the program parts it shows.
    window.reset();
    app::StopRootAudio();
    app::TheMainModule().exit(true);
    platform::SetFileChooser(previousChooser);
    // The settings outlive the fixture and would otherwise name files in a folder that is removed
    // two lines further on.
    WriteSettingString(TStr("AudioWorkDir"), TStr(""));
    WriteSettingString(TStr("SampleEditor"), TStr(""));
    fs::remove_all(dir);
  }

  // Writes a silent file into the test's folder and returns its full path. The same name
  // overwrites the earlier file, so Fill can be called repeatedly in one test.
  std::string Wav(const std::string& name, uint32_t frames = 1000, uint32_t rate = 44100) {
    const std::string path = dir + "/" + name;
    WriteWav(path, frames, rate);
    return path;
  }
  // A map of n entries (a0.wav, a1.wav, ...), the entries selected, the current one (-1 none),
  // shown in the editor; the map not modified.
  void Fill(int n, const std::vector<int>& selected, int current) {
    // Adds to whatever the map already holds; a test that fills it more than once calls Clear
    // first, so that entry i is again the file a<i>.wav.
    for (int i = 0; i < n; ++i) ASSERT_NE(map->AddAudioFile(VM::QB::FileName(Wav("a" + std::to_string(i) + ".wav"))), nullptr);
    map->DeselectAll();
    for (int i : selected) map->GetEntry(i)->mSelected = 1;
    // Set after the entries were added and before the editor opens, because the panels read the
    // current entry from this index when they receive the module.
    map->mCurrentIndex = current;
    // Reset once the setup is done, so a mark found later comes from the command under test.
    map->mModified = 0;
    app::GetProgramRoot().OpenMapEditor(sampler);
    ASSERT_TRUE(editor().IsShown());
    ASSERT_EQ(editor().module(), sampler);
  }
  app::MapEditorManager& editor() { return shell->mapEditor; }
  std::string Label(VM::PXG::Form& form, uint32_t id) {
    auto* label = dynamic_cast<VM::PXG::LabelControl*>(form.getControl(id));
    return label != nullptr ? label->getText() : "<none>";
  }
  void SetLabel(VM::PXG::Form& form, uint32_t id, const std::string& text) {
    if (auto* label = dynamic_cast<VM::PXG::LabelControl*>(form.getControl(id))) label->setTextString(text);
  }
  // The user's choice in a button menu or a switch, as the control reports it.
  void Choose(VM::PXG::Form& form, uint32_t id, uint32_t value) {
    VM::PXG::Control* control = form.getControl(id);
    ASSERT_NE(control, nullptr) << id;
    // A real switch already shows its new state when it reports, and handlers such as ApplyToAll
    // read the states from the controls, so the value is set before the report goes out.
    if (auto* s = dynamic_cast<VM::PXG::SwitchControl*>(control)) s->setValue(value);
    VM::PXG::SwitchReport report{};
    report.value = value;
    control->notifyListeners(VM::PXG::kEventSwitch, &report, false);
  }
  // A value typed (final) or dragged into a field of the sample page.
  void Edit(uint32_t id, float value, bool final) {
    auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(editor().samplePage().getControl(id));
    ASSERT_NE(field, nullptr) << id;
    // Goes through the control's own setValue with notification on, so the panel receives the same
    // value report as from the user. The final flag separates a typed value from a step of a drag.
    field->setValue(value, true, VM::PXG::kEventValueEdit, nullptr, final);
  }
  // Whether the panels were handed the module since the owner label was made stale.
  void MakeStale() { SetLabel(editor().header(), Header::kOwnerName, "stale"); }
  bool HandedOver() { return Label(editor().header(), Header::kOwnerName) == "Keys"; }
  // The texts alone, in the order they appeared, so a test can compare them with a plain list.
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const auto& r : sink.shown) texts.push_back(r.text);
    return texts;
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
  // Inserted into the ensemble's root module, so the fixture holds only a plain pointer and does
  // not delete it.
  TSModul* sampler = nullptr;
  // The sampler's own map. Clear and loading a file change its contents while this pointer stays
  // in use; pointers to entries must be fetched again after either.
  TAudioFileMap* map = nullptr;
  std::string dir;
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = nullptr;
  platform::RecordingMessageBoxSink sink;
  // Installs the sink for as long as it lives. It is declared after the sink and is therefore
  // destroyed before it, even when SetUp stops early.
  std::unique_ptr<platform::ScopedMessageBoxSink> scoped;
};

TEST_F(MapEditor, TheEditSampleListCommandsAskChangeAndHandOverAsTheirPreconditionsSay) {
  // One menu command with the state before it, the scripted answers, and the result. The handed
  // field says whether the header was refreshed, which should happen exactly when the map changed
  // in these cases.
  struct Case {
    const char* name;
    int entries;
    std::vector<int> selected;
    int current;
    int command;
    std::vector<MessageAnswer> answers;
    std::vector<std::string> files;  // chooser answers ("" cancels), relative to the folder
    std::vector<std::string> messages;
    int entriesAfter;
    int modified;
    bool handed;
  };
  // The delete rows show the rule for the question: nothing selected means all entries and asks,
  // two selected asks with the count, and a single selected one goes without asking. A cancel
  // leaves the count, the mark and the panels alone. The last row sends index 1, the separator,
  // which is no command.
  const Case cases[] = {
      {"delete all, OK", 3, {}, 0, Header::kDeleteSamples, {MessageAnswer::Ok}, {}, {"Delete all 3 Sample(s)?"}, 0, 1, true},
      {"delete all, Cancel", 3, {}, 0, Header::kDeleteSamples, {MessageAnswer::Cancel}, {}, {"Delete all 3 Sample(s)?"}, 3, 0, false},
      {"delete two", 3, {0, 2}, 0, Header::kDeleteSamples, {MessageAnswer::Ok}, {}, {"Delete 2 Sample(s)?"}, 1, 1, true},
      {"delete two, Cancel", 3, {0, 2}, 0, Header::kDeleteSamples, {MessageAnswer::Cancel}, {}, {"Delete 2 Sample(s)?"}, 3, 0, false},
      {"delete one unasked", 3, {1}, 1, Header::kDeleteSamples, {}, {}, {}, 2, 1, true},
      {"update an empty map", 0, {}, -1, Header::kUpdateSamples, {}, {}, {"No sample selected to update!"}, 0, 0, false},
      {"update", 2, {}, 0, Header::kUpdateSamples, {}, {}, {}, 2, 1, true},
      {"replace without entry", 2, {}, -1, Header::kReplaceSample, {}, {}, {"No sample selected to replace!"}, 2, 0, false},
      {"replace, cancelled", 2, {}, 0, Header::kReplaceSample, {}, {""}, {}, 2, 0, false},
      {"save sample without entry", 2, {}, -1, Header::kSaveSample, {}, {}, {"No sample selected to save!"}, 2, 0, false},
      {"edit an empty map", 0, {}, -1, Header::kEditExternally, {}, {}, {"No sample selected to edit!"}, 0, 0, false},
      {"add", 2, {0}, 0, Header::kAddSample, {}, {"new.wav"}, {}, 3, 1, true},
      {"add, cancelled", 2, {0}, 0, Header::kAddSample, {}, {""}, {}, 2, 0, false},
      {"open map, cancelled", 2, {}, 0, Header::kOpenMap, {}, {""}, {}, 2, 0, false},
      {"the separator", 2, {}, 0, 1, {}, {}, {}, 2, 0, false},
  };
  // Written once before the loop, because clearing the map does not remove files.
  Wav("new.wav", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->Clear();
    Fill(c.entries, c.selected, c.current);
    sink.shown.clear();
    sink.answers = c.answers;
    chooser.answers.clear();
    // A blank name stays blank, since that is how a script cancels the dialog; any other name
    // becomes a full path in the test's folder.
    for (const std::string& f : c.files) chooser.answers.push_back(f.empty() ? f : dir + "/" + f);
    MakeStale();
    Choose(editor().header(), Header::kEditList, static_cast<uint32_t>(c.command));
    EXPECT_EQ(Shown(), c.messages);
    EXPECT_EQ(map->GetNumEntries(), c.entriesAfter);
    EXPECT_EQ(map->mModified, c.modified);
    EXPECT_EQ(HandedOver(), c.handed);
    // An answer left over would mean that the expected dialog never opened.
    EXPECT_TRUE(chooser.answers.empty());
  }
}

TEST_F(MapEditor, AddedSamplesBecomeTheOnlySelectedAndCurrentEntry) {
  // Both old entries start selected, so the count of 1 further on proves that they were deselected
  // and not merely joined by the new one.
  Fill(2, {0, 1}, 0);
  chooser.answers = {Wav("new.wav", 500)};
  Choose(editor().header(), Header::kEditList, Header::kAddSample);
  ASSERT_EQ(map->GetNumEntries(), 3);
  TAudioFileMapEntry* added = map->GetEntry(2);
  EXPECT_EQ(map->GetNumSelected(), 1);
  EXPECT_EQ(added->mSelected, 1);
  EXPECT_EQ(map->mCurrentIndex, 2);
  EXPECT_EQ(editor().sample(), added);
  // The panel must hold the new entry as well as the editor, since its edits work on its own
  // pointer.
  EXPECT_EQ(editor().samplePage().entry(), added);
  // The dialog started in the audio work folder, titled as the command says.
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Add a Sound File");
  // Compared as paths, so that the spelling of the folder matters less than in a plain text
  // comparison.
  EXPECT_EQ(fs::path(chooser.asked[0].initialFolder), fs::path(dir));
}

// Save sample writes the current entry's data under the chosen name, offered its own name first;
// Replace loads the chosen file into the current entry.
TEST_F(MapEditor, SaveSampleAndReplaceActOnTheCurrentEntry) {
  // Entry 1 is current while nothing is selected. Both commands must therefore work from the
  // current entry and not from the selection.
  Fill(2, {}, 1);
  TAudioFileMapEntry* entry = map->GetEntry(1);
  const std::string saved = dir + "/kept/copy.wav";
  fs::create_directories(dir + "/kept");
  chooser.answers = {saved};
  MakeStale();
  Choose(editor().header(), Header::kEditList, Header::kSaveSample);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Save Audio File");
  EXPECT_EQ(chooser.asked[0].initialName, "a1.wav");
  ASSERT_TRUE(fs::exists(saved));
  // After saving under another name the entry's buffer refers to the new file, which is why the
  // next dialog title says copy.wav and not a1.wav.
  EXPECT_EQ(fs::path(entry->mpBuffer->GetFileName().path()), fs::path(saved));
  EXPECT_EQ(editor().sample(), entry);
  EXPECT_EQ(map->mModified, 0);
  // The save folder is the one the next dialog starts in.
  std::string folder = ReadSettingString(TStr("AudioWorkDir"), TStr("")).ToStd();
  // The stored folder may or may not end with a slash, so one is removed before the comparison.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  EXPECT_EQ(folder, dir + "/kept");

  // 22050 frames at 22050 frames per second last exactly one second, which gives the "1.00 s"
  // expected below. The rate differs from the old sample's 44100, so an old label would be
  // noticed.
  chooser.answers = {Wav("other.wav", 22050, 22050)};
  Choose(editor().header(), Header::kEditList, Header::kReplaceSample);
  EXPECT_EQ(chooser.asked.back().title, "Replace copy.wav");
  // Replace starts its dialog without a file, so this folder can only come from the setting that
  // the save stored.
  EXPECT_EQ(fs::path(chooser.asked.back().initialFolder), fs::path(dir + "/kept"));
  ASSERT_EQ(map->GetNumEntries(), 2);
  EXPECT_EQ(fs::path(map->GetEntry(1)->mpBuffer->GetFileName().path()).filename(), "other.wav");
  EXPECT_EQ(map->mModified, 1);
  EXPECT_TRUE(HandedOver());
  EXPECT_EQ(Label(editor().samplePage(), Page::kRate), "22050");
  EXPECT_EQ(Label(editor().samplePage(), Page::kLength), "1.00 s");
}

// The Delete key in the matrix deletes the selected samples as "Delete Samples" does.
TEST_F(MapEditor, TheDeleteKeyInTheMatrixDeletesTheSelectedSamples) {
  // Looked up anew at each use instead of being kept across the cases, which clear the map and
  // open the editor again.
  auto matrix = [this] {
    return dynamic_cast<MatrixMappingControl*>(editor().matrix().getControl(app::MapMatrixPanel::kMatrix));
  };
  uint32_t del = VM::WKA::KeyCode::kDelete;
  struct Case {
    std::vector<int> selected;
    std::vector<MessageAnswer> answers;
    std::vector<std::string> messages;
    int entriesAfter;
  };
  // A cancelled question, a confirmed one, and a single selected sample that needs none. Together
  // they show that the key follows the same path as the menu command.
  const Case cases[] = {
      {{0, 2}, {MessageAnswer::Cancel}, {"Delete 2 Sample(s)?"}, 3},
      {{0, 2}, {MessageAnswer::Ok}, {"Delete 2 Sample(s)?"}, 1},
      {{1}, {}, {}, 2},
  };
  for (const Case& c : cases) {
    map->Clear();
    Fill(3, c.selected, c.selected.front());
    sink.shown.clear();
    sink.answers = c.answers;
    ASSERT_NE(matrix(), nullptr);
    // The event goes to the matrix control and not to the panel, so the control's own translation
    // of the key into a delete notice is tested too. True means that the key was used.
    EXPECT_TRUE(matrix()->onEvent(VM::PXG::kEventKeyDown, &del));
    EXPECT_EQ(Shown(), c.messages);
    EXPECT_EQ(map->GetNumEntries(), c.entriesAfter);
    // The map is marked only when entries are really gone; the cancelled case still has all 3 and
    // stays at 0.
    EXPECT_EQ(map->mModified, c.entriesAfter < 3 ? 1 : 0);
  }
  // Nothing selected: the key is not the matrix's, nothing is asked.
  map->Clear();
  // Entry 0 is current but not selected. The key goes by the selection, so it must be left for
  // others to handle and no question may appear.
  Fill(3, {}, 0);
  sink.shown.clear();
  EXPECT_FALSE(matrix()->onEvent(VM::PXG::kEventKeyDown, &del));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(map->GetNumEntries(), 3);
}

// A right click on a zone selects it alone and opens the "Edit Sample List" commands at the
// pointer; a command chosen there acts on that zone as the list's does; a right click on the
// keyboard strip opens nothing.
TEST_F(MapEditor, ARightClickOnAZoneOffersTheListsCommandsForIt) {
  // Another entry than the one clicked is selected and current at first, so the test can see both
  // move to entry 2.
  Fill(3, {0}, 0);
  auto* matrix = dynamic_cast<MatrixMappingControl*>(editor().matrix().getControl(app::MapMatrixPanel::kMatrix));
  ASSERT_NE(matrix, nullptr);
  auto* list = dynamic_cast<VM::PXG::ButtonMenuControl*>(editor().header().getControl(Header::kEditList));
  ASSERT_NE(list, nullptr);
  const TRect zone = matrix->GetZoneRect(*map->GetEntry(2));
  VM::PXG::MouseEventRecord press;
  // A point of the zone inside the visible zone area.
  const TRect area = matrix->GetZoneAreaRect();
  // A zone may begin outside the visible part of the matrix. Taking the larger of the two left and
  // top edges, plus 2, gives a point inside both rectangles, which the next assertion confirms.
  press.x = std::max(zone.mLeft, area.mLeft) + 2;
  press.y = std::max(zone.mTop, area.mTop) + 2;
  ASSERT_TRUE(zone.Contains(TPoint(press.x, press.y)) && area.Contains(TPoint(press.x, press.y)));
  press.button = 2;
  press.action = 1;
  // Checks the start condition, so the menu found after the click is known to come from that
  // click.
  ASSERT_EQ(VM::PXG::PopupMenu::openMenu(), nullptr);
  EXPECT_TRUE(matrix->onEvent(VM::PXG::kEventMouseButton, &press));
  VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
  ASSERT_NE(menu, nullptr);
  // Equal counts, texts and separators at each index are needed because a choice here is passed on
  // by its index alone to the header's commands.
  ASSERT_EQ(menu->itemCount(), list->menu().itemCount());
  for (int i = 0; i < menu->itemCount(); ++i) {
    EXPECT_EQ(menu->item(i)->text, list->menu().item(i)->text) << i;
    EXPECT_EQ(menu->item(i)->separator, list->menu().item(i)->separator) << i;
  }
  EXPECT_EQ(map->GetNumSelected(), 1);
  EXPECT_EQ(map->GetEntry(2)->mSelected, 1);
  EXPECT_EQ(editor().matrix().entry(), map->GetEntry(2));
  // "Delete Samples" of the menu: the one selected sample goes without a question.
  sink.shown.clear();
  // The record must carry the pointer of the panel's present menu; the panel ignores a choice from
  // any other. The index is the number of the command.
  VM::PXG::PopupMenuChoice choice{0, nullptr, Header::kDeleteSamples, menu};
  // Closed before the choice is delivered, which the panel accepts because it still keeps the
  // closed menu object.
  menu->close(true);
  EXPECT_TRUE(editor().matrix().onControlEvent(app::MapMatrixPanel::kContextMenu, VM::PXG::kEventMenuChoice, &choice));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(map->GetNumEntries(), 2);
  EXPECT_EQ(map->mModified, 1);
  // A right click on the keyboard strip opens nothing.
  press.y = matrix->GetKeyboardRect().mTop + 2;
  EXPECT_FALSE(matrix->onEvent(VM::PXG::kEventMouseButton, &press));
  EXPECT_EQ(VM::PXG::PopupMenu::openMenu(), nullptr);
}

// A key of the matrix's keyboard strip plays its note on the computer keyboard's channel while it
// is held; its release sends the note off.
TEST_F(MapEditor, AKeyOfTheStripPlaysItsNoteUntilReleased) {
  Fill(1, {0}, 0);
  TMidiDispatch& midi = app::GetProgramRoot().GetEnsemble()->GetMidiDispatch();
  MatrixInputRecord record;
  // The record is given directly to the panel, without a click on the strip, so this tests just
  // the step from the notice to the note.
  record.mKey = 64;
  record.mVelocity = 90;
  editor().matrix().onControlEvent(app::MapMatrixPanel::kMatrix, MatrixMappingControl::kNotifyKeyDown, &record);
  EXPECT_EQ(midi.GetLastData1(), 64);
  // A velocity between 1 and 127 passes through unchanged.
  EXPECT_EQ(midi.GetLastData2(), 90);
  EXPECT_EQ(midi.GetLastChannel(), 0);
  record.mVelocity = 0;
  editor().matrix().onControlEvent(app::MapMatrixPanel::kMatrix, MatrixMappingControl::kNotifyKeyUp, &record);
  EXPECT_EQ(midi.GetLastData1(), 64);
  // The last message now has velocity 0 for the same key, which ends the note.
  EXPECT_EQ(midi.GetLastData2(), 0);
}

// A loop dragged in the waveform: the sample page's fields follow each move, and the map changes
// once, when the drag ends.
TEST_F(MapEditor, ALoopDraggedInTheWaveformShowsInTheFieldsAndChangesTheMapAtItsEnd) {
  Fill(2, {}, 1);
  TAudioFileMapEntry* entry = map->GetEntry(1);
  VM::PXG::Control* wave = editor().wave().getControl(app::MapWavePanel::kWave);
  ASSERT_NE(wave, nullptr);
  // Reads what the field shows and not what the entry holds, since the point of the test is that
  // the field follows.
  auto field = [this](uint32_t id) {
    return dynamic_cast<VM::PXG::ValueEditControl*>(editor().samplePage().getControl(id))->value();
  };
  MakeStale();
  app::WaveLoopNotice notice;
  // In the program the waveform writes the points into the entry before it reports. The test does
  // the same by hand, because the panel reads them from there and not from the notice.
  entry->mLoopStart = 100;
  entry->mLoopEnd = 700;  // as the drag wrote them
  wave->notifyListeners(app::kWaveLoopMoved, &notice, false);
  EXPECT_FLOAT_EQ(field(Page::kLoopStart), 100.0f);
  EXPECT_FLOAT_EQ(field(Page::kLoopEnd), 700.0f);
  // A move in progress refreshes the two fields and nothing else: no mark on the map, and the
  // header still shows the stale text.
  EXPECT_EQ(map->mModified, 0);
  EXPECT_FALSE(HandedOver());
  entry->mLoopEnd = 800;
  wave->notifyListeners(app::kWaveLoopEndMoved, &notice, false);
  // Moving just one end sends another event, which must refresh the fields in the same way.
  EXPECT_FLOAT_EQ(field(Page::kLoopEnd), 800.0f);
  wave->notifyListeners(app::kWaveLoopDragEnded, &notice, false);
  EXPECT_EQ(map->mModified, 1);
  EXPECT_TRUE(HandedOver());
  EXPECT_EQ(entry->mLoopEnd, 800);
}

TEST_F(MapEditor, DeletingClearsTheEditorsEntry) {
  // One selected entry is deleted without a question, so no scripted answer is needed. It is also
  // the current one, which is the case where an old pointer would matter.
  Fill(3, {1}, 1);
  ASSERT_NE(editor().sample(), nullptr);
  Choose(editor().header(), Header::kEditList, Header::kDeleteSamples);
  EXPECT_EQ(editor().sample(), nullptr);
  EXPECT_EQ(editor().samplePage().entry(), nullptr);
  // The label is written anew from a state without an entry, so it shows that the page was
  // refreshed and not just its pointer cleared.
  EXPECT_EQ(Label(editor().samplePage(), Page::kLength), "Data Missing");
}

TEST_F(MapEditor, AMapSavedWithoutAudioDataReadsBackTheSameEntriesAndOpeningClearsTheMark) {
  Fill(3, {}, 1);
  // A key range of its own for one entry, so the comparison after loading would notice ranges that
  // were not stored.
  map->GetEntry(1)->mKeyLow = 40;
  map->GetEntry(1)->mKeyHigh = 50;
  // The keys were written straight into the entry, so the zone table is rebuilt to match them.
  map->RebuildZoneTable();
  const std::string saved = dir + "/kit.map";
  chooser.answers = {saved};
  sink.answers = {MessageAnswer::No};
  Choose(editor().header(), Header::kEditList, Header::kSaveMap);
  ASSERT_EQ(Shown(), std::vector<std::string>{"Do you want to include the Audio Data in the Sample-Map?"});
  ASSERT_TRUE(fs::exists(saved));
  // File references only: the file is far smaller than the three samples' data.
  EXPECT_LT(fs::file_size(saved), 3u * 2000u);
  std::vector<std::string> before;
  for (int i = 0; i < 3; ++i)
    before.push_back(map->GetEntry(i)->mpBuffer->GetFileName().path() + " " + std::to_string(map->GetEntry(i)->mKeyLow) +
                     "-" + std::to_string(map->GetEntry(i)->mKeyHigh));

  // The mark is set by hand before loading, so the 0 expected at the end has to be the work of the
  // load.
  map->mModified = 1;
  map->Clear();
  chooser.answers = {saved};
  sink.shown.clear();
  Choose(editor().header(), Header::kEditList, Header::kOpenMap);
  ASSERT_EQ(map->GetNumEntries(), 3);
  std::vector<std::string> after;
  for (int i = 0; i < 3; ++i) {
    // The audio is read again from the files the map names, so those must still be in the folder.
    ASSERT_TRUE(map->GetEntry(i)->mpBuffer->HasData()) << i;
    after.push_back(map->GetEntry(i)->mpBuffer->GetFileName().path() + " " + std::to_string(map->GetEntry(i)->mKeyLow) +
                    "-" + std::to_string(map->GetEntry(i)->mKeyHigh));
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(map->mModified, 0);
  EXPECT_EQ(Label(editor().header(), Header::kMapName), map->GetName());
}

TEST_F(MapEditor, BadFilesShowTheirMessageAndLeaveTheMapAsTheLoadLeftIt) {
  Fill(2, {}, 0);
  // A damaged map file: its load message, the map as it was.
  const std::string damaged = dir + "/damaged.map";
  // The length 26 is given because the text contains zero bytes; without it the string would end
  // at the first one. It is the 4 leading bytes plus 22 letters and dashes, so it must be changed
  // along with the text.
  std::ofstream(damaged, std::ios::binary) << std::string("\x05\x00\x00\x00garbage-that-is-no-map", 26);
  chooser.answers = {damaged};
  Choose(editor().header(), Header::kEditList, Header::kOpenMap);
  ASSERT_EQ(sink.shown.size(), 1u);
  // It names the file and what the file should have been.
  EXPECT_NE(sink.shown[0].text.find("Map"), std::string::npos) << sink.shown[0].text;
  EXPECT_NE(sink.shown[0].text.find(damaged), std::string::npos) << sink.shown[0].text;
  EXPECT_EQ(map->GetNumEntries(), 2);
  EXPECT_EQ(editor().module(), sampler);
  // The editor was handed the module again after the failed load, and entry 0 is still the current
  // one.
  EXPECT_EQ(editor().sample(), map->GetEntry(0));

  // A replacement that does not load leaves the entry without data.
  const std::string broken = dir + "/broken.wav";
  std::ofstream(broken, std::ios::binary) << "RIFF-not-really";
  chooser.answers = {broken};
  sink.shown.clear();
  Choose(editor().header(), Header::kEditList, Header::kReplaceSample);
  EXPECT_EQ(chooser.asked.back().title, "Replace a0.wav");
  TAudioFileMapEntry* entry = map->GetEntry(0);
  // Either no buffer or a buffer without data is accepted; the panels treat both alike.
  EXPECT_FALSE(entry->mpBuffer != nullptr && entry->mpBuffer->HasData());
  EXPECT_EQ(Label(editor().samplePage(), Page::kRate), "Data Missing");
  // A failed replacement counts as a change, since the entry no longer has the data it had.
  EXPECT_EQ(map->mModified, 1);
}

TEST_F(MapEditor, EditingExternallyLocatesAMissingApplicationFirst) {
  Fill(2, {1}, 1);
  // Names a program in a folder that does not exist, which makes the command ask before it can
  // start anything.
  WriteSettingString(TStr("SampleEditor"), TStr((dir + "/gone/editor").c_str()));
  std::vector<std::pair<std::string, std::vector<std::string>>> launched;
  // Records the program and its arguments instead of starting a process, and reports success.
  // TearDown removes the hook, which refers to the local list.
  platform::setLaunchHook([&](const std::string& program, const std::vector<std::string>& args) {
    launched.emplace_back(program, args);
    return true;
  });
  // No: nothing is located or started.
  sink.answers = {MessageAnswer::No};
  Choose(editor().header(), Header::kEditList, Header::kEditExternally);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Is there a sample-editing-application installed?"});
  // The No answer must end the command before the dialog for locating the program, not merely
  // before the start.
  EXPECT_TRUE(chooser.asked.empty());
  EXPECT_TRUE(launched.empty());

  // Yes and a program chosen: it starts on the selected sample only, and is kept.
  const std::string program = dir + "/editor";
  std::ofstream(program) << "#!/bin/sh\n";
  sink.shown.clear();
  sink.answers = {MessageAnswer::Yes};
  chooser.answers = {program};
  Choose(editor().header(), Header::kEditList, Header::kEditExternally);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Please locate sample-editing application");
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].first, program);
  // Two entries are in the map but only entry 1 is selected, so there is a single argument and it
  // is a1.wav.
  ASSERT_EQ(launched[0].second.size(), 1u);
  EXPECT_EQ(fs::path(launched[0].second[0]).filename(), "a1.wav");
  EXPECT_EQ(ReadSettingString(TStr("SampleEditor"), TStr("")).ToStd(), program);
  // Starting another program does not alter the map, whatever that program later does to the file.
  EXPECT_EQ(map->mModified, 0);
}

TEST_F(MapEditor, TheFunctionsMenuRemapsAndResetsTheRootKeys) {
  Fill(3, {}, 1);
  // Moves one entry to key 50, so the map does not start the remapping in the order in which it
  // was filled.
  map->GetEntry(1)->mKeyLow = map->GetEntry(1)->mKeyHigh = 50;
  map->RebuildZoneTable();
  Choose(editor().header(), Header::kFunctions, 0);
  // A range of one key has equal low and high keys, so the difference must be 0 for each entry.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(map->GetEntry(i)->mKeyHigh - map->GetEntry(i)->mKeyLow, 0) << i;
  EXPECT_EQ(map->mModified, 1);
  // Reset between the two functions, so the second check of the mark belongs to the second
  // function.
  map->mModified = 0;
  MakeStale();
  Choose(editor().header(), Header::kFunctions, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(map->GetEntry(i)->mRootKey, map->GetEntry(i)->mKeyLow) << i;
  EXPECT_EQ(map->mModified, 1);
  EXPECT_TRUE(HandedOver());
}

TEST_F(MapEditor, TheSamplePageRoundsLoopEditsAndShowsRateAndLength) {
  // One sample with its loop points, one edit, and the expected points and labels. With field 0
  // nothing is edited and only the labels are checked; kLoop turns the switch on; the other ids
  // are edited as value fields.
  struct Case {
    const char* name;
    uint32_t frames, rate;
    int32_t loopStart, loopEnd;
    uint32_t field;  // 0: none, kLoop: the loop switch turned on
    float value;
    bool final;
    int32_t startAfter, endAfter;
    const char* rateText;
    const char* lengthText;
    bool handed;
  };
  // The lengths follow from frames divided by rate: 1000 at 22050 is 45.35 ms and shows as 45 ms,
  // while 1000 at 44100 is 22.68 ms and shows as 23 ms. Points are kept 4 apart: 498 against an
  // end of 500 gives 496, and 102 against a start of 100 gives 104.
  const Case cases[] = {
      {"one second", 44100, 44100, 0, 0, 0, 0, true, 0, 0, "44100", "1.00 s", false},
      {"half a second", 22050, 44100, 0, 0, 0, 0, true, 0, 0, "44100", "500 ms", false},
      {"typed start rounds half away", 1000, 22050, 0, 500, Page::kLoopStart, 10.5f, true, 11, 500, "22050", "45 ms", true},
      {"start close below the end", 1000, 44100, 0, 500, Page::kLoopStart, 498, true, 496, 500, "44100", "23 ms", true},
      {"end two above the start", 1000, 44100, 100, 900, Page::kLoopEnd, 102, true, 100, 104, "44100", "23 ms", true},
      {"dragged start moves only the loop", 1000, 44100, 0, 500, Page::kLoopStart, 200, false, 200, 500, "44100", "23 ms", false},
      {"loop on at 0, 0", 1000, 44100, 0, 0, Page::kLoop, 1, true, 0, 1000, "44100", "23 ms", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->Clear();
    ASSERT_NE(map->AddAudioFile(VM::QB::FileName(Wav(std::string(c.name) + ".wav", c.frames, c.rate))), nullptr);
    TAudioFileMapEntry* entry = map->GetEntry(0);
    // The loop starts switched off, so the last case really turns it on.
    entry->mLoopOn = 0;
    entry->mLoopStart = c.loopStart;
    entry->mLoopEnd = c.loopEnd;
    map->mCurrentIndex = 0;
    map->mModified = 0;
    // Opened again for each case, because the page has to take up the new entry and the points
    // just written into it.
    app::GetProgramRoot().OpenMapEditor(sampler);
    MakeStale();
    if (c.field == Page::kLoop) Choose(editor().samplePage(), Page::kLoop, 1);
    else if (c.field != 0) Edit(c.field, c.value, c.final);
    EXPECT_EQ(entry->mLoopStart, c.startAfter);
    // The opposite point is checked in each case as well, so an edit that shifts it to make room
    // would fail.
    EXPECT_EQ(entry->mLoopEnd, c.endAfter);
    EXPECT_EQ(Label(editor().samplePage(), Page::kRate), c.rateText);
    EXPECT_EQ(Label(editor().samplePage(), Page::kLength), c.lengthText);
    EXPECT_EQ(HandedOver(), c.handed);
    // The mark and the refresh belong together. The dragged case has neither, although its start
    // point has already moved to 200.
    EXPECT_EQ(map->mModified, c.handed ? 1 : 0);
    EXPECT_TRUE(editor().samplePage().getControl(Page::kLoopStart)->enabled());
  }
}

TEST_F(MapEditor, WithoutAModuleOrDataThePageIsDisabledAndReadsDataMissing) {
  // A looped sample shown first leaves nothing behind.
  Fill(1, {0}, 0);
  map->GetEntry(0)->mLoopStart = 100;
  map->GetEntry(0)->mLoopEnd = 700;
  map->GetEntry(0)->mLoopOn = 1;
  // The fields were filled before the points were changed, so the editor is opened again to show
  // them. The 700 checked next makes sure that there is something to clear.
  app::GetProgramRoot().OpenMapEditor(sampler);
  Page& page = editor().samplePage();
  auto field = [&page](uint32_t id) { return dynamic_cast<VM::PXG::ValueEditControl*>(page.getControl(id))->value(); };
  ASSERT_FLOAT_EQ(field(Page::kLoopEnd), 700.0f);
  // The editor stays open without a module, and each panel receives null for module, map and
  // entry.
  app::GetProgramRoot().OpenMapEditor(nullptr);
  ASSERT_TRUE(editor().IsShown());
  EXPECT_FLOAT_EQ(field(Page::kLoopStart), 0.0f);
  EXPECT_FLOAT_EQ(field(Page::kLoopEnd), 0.0f);
  EXPECT_EQ(dynamic_cast<VM::PXG::SwitchControl*>(page.getControl(Page::kLoop))->value(), 0u);
  for (uint32_t id : {Page::kLoop, Page::kAlternating, Page::kReverse, Page::kParam3, Page::kPhaseAlign, Page::kLoopStart,
                      Page::kLoopEnd, Page::kApplyToAll})
    EXPECT_FALSE(page.getControl(id)->enabled()) << id;
  EXPECT_EQ(Label(page, Page::kRate), "Data Missing");
  EXPECT_EQ(Label(page, Page::kLength), "Data Missing");
  EXPECT_FALSE(editor().header().getControl(Header::kEditList)->enabled());
  EXPECT_FALSE(editor().GetForwardSample());
  // Edits without an entry do nothing.
  Edit(Page::kLoopStart, 10, true);
  // The command reaches the header but returns at once without a map, so not even the delete
  // question appears.
  Choose(editor().header(), Header::kEditList, Header::kDeleteSamples);
  EXPECT_TRUE(sink.shown.empty());
  app::GetProgramRoot().OpenMapEditor(sampler);
  EXPECT_TRUE(editor().GetForwardSample());
}

// Apply to all: (the third loop value switch's state) against every entry's switches after.
TEST_F(MapEditor, ApplyToAllSetsTheThirdLoopValueOnlyWhileItsSwitchIsEnabled) {
  // The enabled and on fields describe the third value's switch before the button is used. The
  // expected values are listed per entry, because in the disabled case they differ from one entry
  // to the next.
  struct Case {
    const char* name;
    bool enabled, on;
    std::vector<int32_t> thirdAfter;  // the entries held 1, 1, 0
  };
  const Case cases[] = {
      {"disabled: the entries keep theirs", false, true, {1, 1, 0}},
      {"enabled and off", true, false, {0, 0, 0}},
      {"enabled and on", true, true, {1, 1, 1}},
  };
  Fill(3, {}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is restored before each case, as the case before has changed every entry. Loop and
    // reverse start off and alternating starts on, the opposite of what the page will apply, so
    // each of them has to change.
    for (int i = 0; i < 3; ++i) {
      TAudioFileMapEntry* e = map->GetEntry(i);
      // The values 1, 1, 0 are mixed on purpose: keeping them, setting all to 0 and setting all to
      // 1 give three different results.
      e->mLoopParam3 = i == 2 ? 0 : 1;
      e->mLoopOn = e->mReverse = 0;
      e->mLoopAlternating = 1;
      e->mLoopStart = e->mLoopEnd = 0;
    }
    app::GetProgramRoot().OpenMapEditor(sampler);
    Page& page = editor().samplePage();
    // The page's switches as the user left them: loop and reverse on, alternating off.
    auto* third = dynamic_cast<VM::PXG::SwitchControl*>(page.getControl(Page::kParam3));
    third->setValue(c.on ? 1 : 0);
    // Must come after the editor was opened, because the page's Refresh enables the switch again
    // for an entry with data.
    third->setEnabled(c.enabled);
    dynamic_cast<VM::PXG::SwitchControl*>(page.getControl(Page::kLoop))->setValue(1);
    dynamic_cast<VM::PXG::SwitchControl*>(page.getControl(Page::kAlternating))->setValue(0);
    dynamic_cast<VM::PXG::SwitchControl*>(page.getControl(Page::kReverse))->setValue(1);
    map->mModified = 0;
    // The value 0 has no meaning here; the button reacts to the report and not to the value in it.
    Choose(page, Page::kApplyToAll, 0);
    for (int i = 0; i < 3; ++i) {
      TAudioFileMapEntry* e = map->GetEntry(i);
      EXPECT_EQ(e->mLoopParam3, c.thirdAfter[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(e->mLoopOn, 1) << i;
      EXPECT_EQ(e->mReverse, 1) << i;
      EXPECT_EQ(e->mLoopAlternating, 0) << i;
      // Loop on with both points at 0: the loop runs over the whole sample.
      EXPECT_EQ(e->mLoopEnd, 1000) << i;
    }
    EXPECT_EQ(map->mModified, 1);
  }
}

TEST_F(MapEditor, FollowModeShowsTheEntryTheModulePlayedLast) {
  Fill(3, {}, 0);
  // Stands in for playing a note. Entry 2 is neither current nor selected, so following it changes
  // both.
  map->mpLastPlayedEntry.store(map->GetEntry(2));
  // Not following: the notice changes nothing.
  sampler->NotifyMapEditor();
  // The notice is only left by the module and takes effect when it is delivered, so the test
  // delivers it by hand both times.
  app::GetProgramRoot().DeliverMapEditorNotice();
  EXPECT_EQ(editor().sample(), map->GetEntry(0));
  Choose(editor().header(), Header::kFollow, 1);
  EXPECT_TRUE(editor().GetFollowSelection());
  sampler->NotifyMapEditor();
  app::GetProgramRoot().DeliverMapEditorNotice();
  EXPECT_EQ(editor().sample(), map->GetEntry(2));
  EXPECT_EQ(map->mCurrentIndex, 2);
  // Nothing was selected before, so following also selects the entry that was played.
  EXPECT_EQ(map->GetNumSelected(), 1);
  EXPECT_EQ(editor().samplePage().entry(), map->GetEntry(2));
}

}  // namespace

namespace {

// Entries deleted by another part of the program without telling the editor are not touched.
TEST_F(MapEditor, AnEntryDeletedBehindTheEditorsBackIsNoLongerEdited) {
  Fill(2, {0}, 0);
  ASSERT_EQ(editor().samplePage().entry(), map->GetEntry(0));
  // Deletes the selected entry directly on the map. The editor is not told, so the panels still
  // hold a pointer to the entry that is gone.
  map->DeleteEntries(true);
  ASSERT_EQ(map->GetNumEntries(), 1);
  Edit(Page::kLoopStart, 10, true);
  // The edit must be dropped when the entry is not found in the map: the mark stays at 0, which
  // also shows that the direct deletion does not set it.
  EXPECT_EQ(map->mModified, 0);
  Choose(editor().header(), Header::kEditList, Header::kReplaceSample);
  EXPECT_EQ(Shown(), std::vector<std::string>{"No sample selected to replace!"});
  // The missing entry is noticed before the dialog, so the user is not asked for a file that could
  // not be used.
  EXPECT_TRUE(chooser.asked.empty());
}

}  // namespace

// "Open Map Editor" in a sample module's context menu shows the editor on that module.
TEST_F(MapEditor, ASamplersViewOpensTheEditorOnItsModule) {
  CtrlViewData* data = ViewDataOf(sampler, 1);
  ASSERT_NE(data, nullptr);
  std::unique_ptr<CtrlView> view(data->CreateView());
  ASSERT_NE(view, nullptr);
  // Hidden first, so that finding the editor shown at the end proves the command opened it.
  shell->ShowMapEditor(false);
  int32_t enabled = 0;
  // The same command number is sent twice. With 1 and a place for the answer it reports whether
  // the command is available; with 0 it carries it out.
  ASSERT_TRUE(view->HandleCommand(4012, 1, &enabled));
  EXPECT_EQ(enabled, 1);
  ASSERT_TRUE(view->HandleCommand(4012, 0, nullptr));
  EXPECT_TRUE(shell->IsMapEditorShown());
  EXPECT_EQ(shell->GetMapEditorModule(), sampler);
}
