// The panel views' context menus and command table, and the ensemble panel window's own table.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/DelayBuffer.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/GraphView.h"
#include "panel/EnsemblePanelView.h"
#include "panel/PanelData.h"
#include "panel/PanelTestSupport.h"
#include "panel/WaveformViewParams.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/ICtrlData.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ViewHooks.h"
#include "wka/FileDialog.h"
#include "wka/Menu.h"

namespace {

// Checks which menu items each module type gets and how the command handlers of a single view and
// of the whole ensemble panel answer in the run, enabled and checked modes. PlainView is a minimal
// view that counts how often its properties are opened, and the fixture puts such views on a test
// panel that records popups. Tables of cases cover the queries, while separate steps run commands
// and look at the module, the ensemble or the undo history. The longer tests follow a delay buffer
// to a saved file and a deletion through undo and failure.
class PlainView : public CtrlView {
 public:
  using CtrlView::CtrlView;
  void Draw(IDrawContext&, const TRect&) override {}
  void OpenProperties() override { ++properties; }
  int properties = 0;
};
using PlainControl = QuorbelPXGControl<PlainView>;

// Owns the ensemble, the test panel and the views. The views hold raw pointers to the modules, and
// the panel gets raw pointers to the views, so the order of teardown matters.
class ViewCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the ensemble, so it is in place for every module a test adds; TearDown
    // clears the factory once the ensemble is gone.
    InstallPanelData();
    fixture = std::make_unique<commands_test::EnsembleFixture>();
  }
  void TearDown() override {
    // Each view leaves the panel before it is destroyed, and all views go before the ensemble
    // whose modules they show.
    for (auto& v : views) panel.RemoveControl(v.get(), false);
    views.clear();
    fixture.reset();
    SetCtrlDataFactory(nullptr);
  }
  TSModul* Add(int32_t type, const char* name) {
    TSModul* m = fixture->Add(fixture->Root(), type);
    m->mName = name;
    return m;
  }
  PlainControl* ViewOf(TSModul* m) {
    views.push_back(std::make_unique<PlainControl>(m));
    panel.AddControl(views.back().get(), false);
    return views.back().get();
  }
  // Flattens a menu to strings: a submenu becomes its title in brackets, an item without text a
  // dash. It calls the builder directly, so no view and no enabled state is involved.
  static std::vector<std::string> Items(const TSModul& m) {
    VM::WKA::HPopupMenu menu;
    EXPECT_TRUE(menu.create());
    BuildViewContextMenu(menu, m);
    std::vector<std::string> out;
    for (int i = 0; i < menu.getItemCount(); ++i) {
      std::string text;
      menu.getItemText(i, text);
      out.push_back(menu.getSubMenu(i).getHandle() != 0 ? "[" + text + "]" : text.empty() ? "-" : text);
    }
    return out;
  }

  std::unique_ptr<commands_test::EnsembleFixture> fixture;
  panel_test::TestPanel panel;
  std::vector<std::unique_ptr<PlainControl>> views;
};

TEST_F(ViewCommands, ContextMenusByModuleType) {
  EXPECT_TRUE(Items(*Add(commands_test::kMacro, "M")).empty());
  EXPECT_TRUE(Items(*Add(kTypeInstrument, "I")).empty());
  EXPECT_TRUE(Items(*Add(commands_test::kAdder, "A")).empty());
  EXPECT_EQ(Items(*Add(20, "Cutoff")), std::vector<std::string>{"MIDI Learn"});
  // Same name as the fader above but another type, which shows that the type alone picks the menu.
  const std::vector<std::string> deck = Items(*Add(440, "Cutoff"));
  // Four tape commands, a separator, three data commands, a separator and Properties make 10.
  ASSERT_EQ(deck.size(), 10u);
  EXPECT_EQ(deck.front(), "Load Audio in Tapedeck...");
  EXPECT_EQ(deck.back(), "\"Cutoff\" Properties");
  const std::vector<std::string> table = Items(*Add(208, "T"));
  // Submenus are compared by title only; their contents are not checked here.
  const std::vector<std::string> expected = {"Table Draw Mode", "Table Select Mode", "Table Control Mode", "-",
                                             "[File]", "[Show]", "[Graph]", "[View]", "[Select]", "[Process]", "-",
                                             "Table Undo", "-", "Copy Data", "Cut Data", "Paste Data", "-",
                                             "\"T\" Properties"};
  EXPECT_EQ(table, expected);
  // A view whose menu would hold nothing opens none; one with items does.
  ASSERT_TRUE(ViewOf(Add(commands_test::kMacro, "Frame"))->ShowContextMenu());
  EXPECT_TRUE(panel.popups.empty());
  ASSERT_TRUE(ViewOf(Add(20, "Knob"))->ShowContextMenu());
  // Still one popup after two calls: the macro's empty menu returned true without reaching the
  // panel.
  EXPECT_EQ(panel.popups.size(), 1u);
}

TEST_F(ViewCommands, CommandTable) {
  TSModul* fader = Add(20, "Cutoff");
  TSModul* table = Add(208, "Table");
  PlainControl* faderView = ViewOf(fader);
  PlainControl* tableView = ViewOf(table);
  // The table modes are read from and written to these parameters, so the mouse mode can be set
  // without a real table view.
  auto* params = FindViewParams<TWaveformViewParams>(table);
  ASSERT_NE(params, nullptr);
  TEnsemble* ensemble = fixture->ensemble.get();
  // What a row sets up before its query; mouseMode is the edit mode of the table's parameters.
  struct State {
    bool locked, learn, muted;
    int32_t mouseMode;
  };
  struct Case {
    const char* name;
    bool onTable;
    int32_t id, mode;
    State state;
    bool handled;
    int32_t result;
  };
  const State plain{false, false, false, 0};
  const Case cases[] = {
      {"properties enabled", false, 4000, 1, plain, true, 1},
      {"properties never checked", false, 4000, 2, plain, true, 0},
      {"paste without a structure", false, 4005, 1, plain, true, 0},
      {"4006 does nothing but is handled", false, 4006, 1, plain, true, 1},
      {"4008", false, 4008, 2, plain, true, 0},
      {"mute shows the active mark", false, 4009, 2, plain, true, 1},
      {"a muted module", false, 4009, 2, {false, false, true, 0}, true, 0},
      {"solo off", false, 4010, 2, plain, true, 0},
      {"learn off", false, 4011, 2, plain, true, 0},
      {"learn on", false, 4011, 2, {false, true, false, 0}, true, 1},
      {"paste data without a selection", true, 4027, 1, plain, true, 0},
      {"table undo without the table view", true, 4020, 1, plain, true, 0},
      {"control mode in mouse mode 6", true, 4064, 2, {false, false, false, 6}, true, 1},
      {"control mode in mouse mode 1", true, 4064, 2, {false, false, false, 1}, true, 0},
      {"draw mode in mouse mode 1", true, 4036, 2, {false, false, false, 1}, true, 1},
      {"insert menus run only", false, 5000, 1, plain, false, 0},
      {"library menus run only", false, 9000, 2, plain, false, 0},
      {"an id of nobody", false, 4999, 1, plain, false, 0},
      {"panel cut", false, 1550, 1, plain, true, 1},
  };
  // Every row sets the whole state again, so none depends on the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ensemble->SetPanelLock(c.state.locked ? 1 : 0);
    ensemble->SetMidiLearn(c.state.learn ? 1 : 0);
    // Muting is the inverse of active ports, so a muted row passes false.
    fader->SetPortsActive(!c.state.muted);
    params->SetEditMode(c.state.mouseMode);
    // 77 is neither 0 nor 1, so an answer that was never written fails the comparison.
    int32_t result = 77;
    PlainControl* view = c.onTable ? tableView : faderView;
    EXPECT_EQ(view->HandleCommand(c.id, c.mode, &result), c.handled);
    if (c.handled) {
      EXPECT_EQ(result, c.result);
    }
  }
  // Executing: properties, the table modes, mute through the history.
  faderView->HandleCommand(4000, 0, nullptr);
  EXPECT_EQ(faderView->properties, 1);
  tableView->HandleCommand(4037, 0, nullptr);
  // The last row left the mode at 0, so 2 can only come from running 4037.
  EXPECT_EQ(params->GetEditMode(), 2);
  fader->SetPortsActive(true);
  faderView->HandleCommand(4009, 0, nullptr);
  EXPECT_FALSE(fader->IsPortsActive());
  // Mute runs as a history command, so a single undo has to bring the ports back.
  fixture->History().undo();
  EXPECT_TRUE(fader->IsPortsActive());
}

// The save chooser's answers, front first ("" cancels); the titles asked for are kept.
struct SaveAnswers : platform::FileChooser {
  std::deque<std::string> answers;
  std::vector<std::string> titles;
  std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& r) override {
    // Kept before the answer is looked at, so a cancelled chooser still counts as opened.
    titles.push_back(r.title);
    if (answers.empty() || answers.front().empty()) {
      // An empty answer is used up like a path; an empty queue also cancels and has nothing to
      // remove.
      if (!answers.empty()) answers.pop_front();
      return std::nullopt;
    }
    const std::string path = answers.front();
    answers.pop_front();
    return platform::FileChoice{path, 1};
  }
};

// "Save Delay Buffer..." from the Cloud Delay graph's context menu writes the selected voice as
// an audio file; a cancel writes nothing, a folder that cannot be written is reported, and a
// Cloud Delay without its buffer has the item disabled.
TEST_F(ViewCommands, TheCloudDelaySavesItsBufferFromItsContextMenu) {
  VM::QB::RegisterBuiltinFileTypes();
  InstallAudioFileFactory();
  const VM::QB::testing::TempFolder folder;
  SaveAnswers chooser;
  // The chooser is a local object, so the previous one is kept and put back before the test ends.
  platform::FileChooser* previous = platform::SetFileChooser(&chooser);
  // Cleared here and again at the end, so remembered folders neither reach this test nor leave it.
  VM::WKA::ForgetRememberedFolders();
  platform::RecordingMessageBoxSink boxes;
  const platform::ScopedMessageBoxSink scoped(&boxes);
  TSModul* cloud = Add(kTypeCloudDelayModule, "Cloud");
  ASSERT_NE(cloud, nullptr);
  CtrlViewData* d = ViewDataOf(cloud, 1);
  ASSERT_NE(d, nullptr);
  d->CreateViews(&panel, 1);
  // The base view answers 4080 as disabled, so the test needs the graph view, which handles the
  // command itself.
  auto* view = dynamic_cast<DelayGraphView*>(d->GetFirstView());
  ASSERT_NE(view, nullptr);
  // Goes the way a user does: the panel is told to pick 4080, and ShowContextMenu passes that
  // choice to the view's handler. Titles are cleared, so each call counts its own choosers.
  const auto choose = [&](std::vector<std::string> answers) {
    chooser.answers.assign(answers.begin(), answers.end());
    chooser.titles.clear();
    panel.menuChoice = 4080;
    ASSERT_TRUE(view->ShowContextMenu());
  };
  // Without a buffer the item cannot be chosen.
  ASSERT_EQ(cloud->mpDelayBuffer, nullptr);
  int32_t enabled = 7;
  ASSERT_TRUE(view->HandleCommand(4080, 1, &enabled));
  EXPECT_EQ(enabled, 0);
  // The test panel returns 4080 even though the item is disabled, so this proves that the handler
  // itself refuses: no chooser was opened.
  choose({folder.path() + "/none.wav"});
  EXPECT_TRUE(chooser.titles.empty());
  // The test makes the buffer and destroys it itself at the end, after the views are gone.
  cloud->mpDelayBuffer = CreateDelayBuffer(cloud, 1, 20);
  ASSERT_NE(cloud->mpDelayBuffer, nullptr);
  ASSERT_GT(cloud->mpDelayBuffer->GetLength(), 0);
  ASSERT_TRUE(view->HandleCommand(4080, 1, &enabled));
  EXPECT_EQ(enabled, 1);
  // Saved: a 16-bit mono file of the buffer's length.
  const std::string saved = folder.path() + "/buffer.wav";
  choose({saved});
  EXPECT_EQ(chooser.titles, std::vector<std::string>{"Save Audio File"});
  ASSERT_TRUE(std::filesystem::exists(saved));
  // A plain WAV header takes 44 bytes and each 16-bit mono sample 2, so 1000 samples need at least
  // 2044 bytes. The bound is a minimum because a file may hold further chunks.
  EXPECT_GE(std::filesystem::file_size(saved), 44u + 2u * static_cast<uintmax_t>(cloud->mpDelayBuffer->GetLength()));
  EXPECT_TRUE(boxes.shown.empty());
  // Cancelled: nothing written.
  choose({""});
  // The chooser was opened once and gave no path; no message appears, as cancelling is not an
  // error.
  EXPECT_EQ(chooser.titles.size(), 1u);
  EXPECT_TRUE(boxes.shown.empty());
  // A file where the folder should be.
  std::ofstream(folder.path() + "/plain") << "a file";
  choose({folder.path() + "/plain/buffer.wav"});
  ASSERT_EQ(boxes.shown.size(), 1u);
  // rfind with position 0 tests for a prefix, so whatever follows the first line is left open.
  EXPECT_EQ(boxes.shown[0].text.rfind("Couldn't save audio data to file buffer.wav!\n", 0), 0u) << boxes.shown[0].text;
  d->DestroyViews();
  cloud->mpDelayBuffer->Destroy();
  cloud->mpDelayBuffer = nullptr;
  platform::SetFileChooser(previous);
  VM::WKA::ForgetRememberedFolders();
}

TEST_F(ViewCommands, DeleteIsDeferredOnAnUnlockedPanelOnly) {
  PlainControl* view = ViewOf(Add(20, "F"));
  // The same command runs twice, first locked and then unlocked, so only the lock can explain the
  // different outcome.
  fixture->ensemble->SetPanelLock(1);
  view->HandleCommand(1553, 0, nullptr);
  EXPECT_FALSE(panel.IsDeletePending());
  fixture->ensemble->SetPanelLock(0);
  view->HandleCommand(1553, 0, nullptr);
  EXPECT_TRUE(panel.IsDeletePending());
}

TEST_F(ViewCommands, TheEnsemblePanelsOwnTable) {
  // The window is a raw pointer, deleted on the last line of the test.
  auto* window = new EnsemblePanelView(fixture->Root());
  struct Case {
    int32_t id, mode;
    bool protectedEnsemble, handled;
    int32_t result;
  };
  // This table differs from a single view's: 5000 and 8000 queried in mode 1 are handled here,
  // while CtrlView returns false for them. 10000 is enabled without protection and 11999 is
  // disabled with it.
  const Case cases[] = {
      {1554, 1, false, true, 0},  {1555, 1, false, true, 0},   {1556, 2, false, true, 0},
      {5000, 1, false, true, 0},  {6999, 1, false, true, 0},   {8000, 1, false, true, 0},
      {9999, 1, false, true, 0},  {10000, 1, false, true, 1},  {11999, 1, true, true, 0},
      {10500, 2, false, false, 0}, {1561, 1, false, true, 0},  {1500, 1, false, true, 1},
      {3022, 1, false, true, 0},  {4009, 2, false, true, 1},   {4010, 2, false, true, 0},
      {1553, 1, true, true, 0},   {12000, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    // Set for each row, so a protected row does not affect the next.
    fixture->ensemble->SetProtectedFlag(c.protectedEnsemble ? 1 : 0);
    int32_t result = 77;
    EXPECT_EQ(window->HandleCommand(c.id, c.mode, &result), c.handled) << c.id << " " << c.mode;
    if (c.handled) {
      EXPECT_EQ(result, c.result) << c.id << " " << c.mode;
    }
  }
  // Settings > MIDI Learn as the panel answers it: ticked while learn is on, and then enabled
  // with nothing selected (so that it can be switched off).
  fixture->ensemble->SetProtectedFlag(0);
  for (int32_t learn : {0, 1}) {
    fixture->ensemble->SetMidiLearn(learn);
    int32_t enabled = 77, checked = 77;
    EXPECT_TRUE(window->HandleCommand(1228, 1, &enabled));
    EXPECT_TRUE(window->HandleCommand(1228, 2, &checked));
    // With nothing selected, the enabled answer follows learn itself: 0 while it is off, 1 while
    // it is on.
    EXPECT_EQ(enabled, learn) << learn;
    EXPECT_EQ(checked, learn) << learn;
  }
  fixture->ensemble->SetMidiLearn(0);
  // 3002 and 3104/3105 change the protection.
  window->HandleCommand(3002, 0, nullptr);
  EXPECT_TRUE(fixture->ensemble->IsProtected());
  window->HandleCommand(3105, 0, nullptr);
  EXPECT_FALSE(fixture->ensemble->IsProtected());
  delete window;
}

// The removal of the modules' views, recorded; one module's removal can be made to fail.
class ViewRemovals : public IStructureViewHooks {
 public:
  void DestroyViews(TSModul* m, int32_t, int32_t) override {
    // Throws before recording, so a failed removal never shows up in the removed list.
    if (m == failing) throw std::runtime_error("the views cannot go");
    removed.push_back(m);
  }
  void CreateViews(TSModul* m, int32_t, int32_t) override { created.push_back(m); }
  std::vector<TSModul*> removed, created;
  TSModul* failing = nullptr;
};

// Delete Controls over the window's selected views: one undo step; a Voice Spreader goes without
// having its views removed; a command that fails takes the whole step back.
TEST_F(ViewCommands, DeleteControlsIsOneStepAndAFailureTakesItBack) {
  TSModul* cutoff = Add(20, "Cutoff");
  TSModul* spreader = Add(kTypeVoiceSpreader, "Spread");
  TSModul* resonance = Add(20, "Resonance");
  ASSERT_NE(spreader, nullptr);
  // The window holds its own views of the three modules, apart from the fixture's panel; the
  // vector below owns them.
  auto* window = new EnsemblePanelView(fixture->Root());
  std::vector<std::unique_ptr<PlainControl>> shown;
  for (TSModul* m : {cutoff, spreader, resonance}) {
    shown.push_back(std::make_unique<PlainControl>(m));
    window->AddControl(shown.back().get(), false);
  }
  ViewRemovals hooks;
  // The hooks are a local object and must be uninstalled before the test returns.
  SetStructureViewHooks(&hooks);
  // Copies the root's children in order, so a comparison after undo also checks that each module
  // returned to its place.
  auto children = [this] {
    std::vector<TSModul*> out;
    for (int32_t i = 0; i < fixture->Root()->mNumChildren; ++i) out.push_back(fixture->Root()->mppChild[i]);
    return out;
  };
  const std::vector<TSModul*> all = children();
  CommandHistory& history = fixture->History();

  // False with an empty selection, and no empty undo step may be left behind.
  EXPECT_FALSE(window->DeleteControls()) << "nothing selected";
  EXPECT_FALSE(history.canUndo());

  // Delete is offered for controls selected on an unlocked panel.
  cutoff->Select();
  int32_t enabled = -1;
  fixture->ensemble->SetPanelLock(1);
  EXPECT_TRUE(window->HandleCommand(1553, 1, &enabled));
  EXPECT_EQ(enabled, 0);
  fixture->ensemble->SetPanelLock(0);
  EXPECT_TRUE(window->HandleCommand(1553, 1, &enabled));
  EXPECT_EQ(enabled, 1);

  // Adds to the selection: Cutoff is still selected from above, so two modules are deleted.
  spreader->Select();
  EXPECT_TRUE(window->DeleteControls());
  // Only Cutoff had its views removed, although the spreader left the structure too.
  EXPECT_EQ(hooks.removed, std::vector<TSModul*>{cutoff});
  EXPECT_EQ(children(), std::vector<TSModul*>{resonance});
  EXPECT_EQ(history.getUndoName().ToStd(), "Delete Controls");
  // Depth 0 shows that the group was closed; left open, it would take in later commands.
  EXPECT_EQ(history.getGroupDepth(), 0);
  history.undo();
  EXPECT_EQ(children(), all);
  // Undo recreates views only where they had been removed, so the spreader is absent here as well.
  EXPECT_EQ(hooks.created, std::vector<TSModul*>{cutoff});

  // The removal of Resonance's views fails: Cutoff comes back and no step is left.
  history.clear();
  hooks.removed.clear();
  hooks.failing = resonance;
  fixture->Root()->DeselectAll();
  cutoff->Select();
  // Cutoff is selected along with the failing module, so the step has other work that must be
  // taken back as well.
  resonance->Select();
  // True although everything is rolled back, so the result does not tell whether the modules went;
  // the children and the history do.
  EXPECT_TRUE(window->DeleteControls());
  EXPECT_EQ(children(), all);
  EXPECT_FALSE(history.canUndo());
  EXPECT_EQ(history.getGroupDepth(), 0);

  SetStructureViewHooks(nullptr);
  // The views leave the window before it is deleted, as the vector and not the window owns them.
  for (auto& v : shown) window->RemoveControl(v.get(), false);
  delete window;
}

}  // namespace
