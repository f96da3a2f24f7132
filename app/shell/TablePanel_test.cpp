// An Event Table on the ensemble's panel in the window run: the program opens a file whose first
// instrument holds an Event Table with a 4-cell table; the view's file commands run their dialogs
// over the program's file types: Save Table Data As writes a table file (its extension added by
// the chosen type), Load Data into Table makes a chosen file's table the module's.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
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
#include "audiofiles/RealArray.h"
#include "panel/ArrayView.h"
#include "panel/CtrlViewData.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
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

namespace {

constexpr int32_t kEventTable = 421;

using ScriptedChooser = platform::test::ScriptedFileChooser;

class TablePanel : public app::test::WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    if (HasFatalFailure()) return;
    previousChooser = platform::SetFileChooser(&chooser);
    VM::WKA::ForgetRememberedFolders();
  }
  void TearDown() override {
    if (ensemble != nullptr) platform::SetFileChooser(previousChooser);
    VM::WKA::ForgetRememberedFolders();
    WindowRunTest::TearDown();
  }

  // The demo with an Event Table named "Tab" in its first instrument, holding 1, 2, 3, 4.
  void MakeFile() override {
    TEnsemble made(nullptr);
    TSModul* ins = LoadDemoInstrument(made);
    ASSERT_NE(ins, nullptr);
    TSModul* tab = TSModul::CreateByType(ins, kEventTable, 1);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ins->InsertChildModule(tab));
    tab->SetName(TStr("Tab"));
    auto* table = new TRealArray(&made);
    ASSERT_EQ(table->Resize(4, 1), 0);
    for (int32_t c = 0; c < 4; ++c) table->At(c, 0) = static_cast<float>(c + 1);
    table->AttachTo(tab);
    for (int32_t p : {1, 2}) {
      CtrlViewData* d = ViewDataOf(tab, p);
      ASSERT_NE(d, nullptr);
      d->SetRect(TRect(120, 24, 320, 128), false);
    }
    file = folder.path() + "/table.ens";
    ASSERT_TRUE(SaveToFile(made.GetRootModule(), VM::QB::FileName(file)));
  }

  ArrayView* TableView() {
    EnsemblePanelView* panel = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData)->GetPanelWindow();
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == instrument)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData))
            for (QuorbelPXGControlBase* c : d->FindLayoutFrame()->Children())
              if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == "Tab") return dynamic_cast<ArrayView*>(c);
    return nullptr;
  }
  static std::vector<float> Cells(const TRealArray& t) { return {t.mpData, t.mpData + t.mWidth * t.mHeight}; }

  const VM::QB::testing::TempFolder folder;
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = nullptr;
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scoped{&boxes};
};

TEST_F(TablePanel, SaveAsAndLoadRunThroughTheProgramsTableFiles) {
  ArrayView* view = TableView();
  ASSERT_NE(view, nullptr);
  TSModul* tab = view->GetModule();
  ASSERT_NE(tab->mpTable, nullptr);
  ASSERT_EQ(Cells(*tab->mpTable), (std::vector<float>{1, 2, 3, 4}));
  // Save As: the dialog offers the table files; a name typed without an extension gets the
  // table file's.
  chooser.answers = {folder.path() + "/kept"};
  ASSERT_TRUE(view->HandleCommand(4055, 0, nullptr));
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Save Table Data");
  ASSERT_FALSE(chooser.asked[0].filters.empty());
  const std::string saved = tab->mpTable->GetPath().ToStd();
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(saved).parent_path(), folder.path())) << saved;
  EXPECT_EQ(std::filesystem::path(saved).stem(), "kept");
  ASSERT_TRUE(std::filesystem::exists(saved)) << saved;
  EXPECT_TRUE(boxes.shown.empty());
  // Load Data into Table: another table file, read back through the open dialog.
  {
    TEnsemble other(nullptr);
    TRealArray source(&other);
    ASSERT_EQ(source.Resize(2, 2), 0);
    for (int32_t i = 0; i < 4; ++i) source.mpData[i] = 10.0f + static_cast<float>(i);
    ASSERT_EQ(source.SaveToFile(TStr::FromStd(folder.path() + "/two rows.zir")), 0);
  }
  chooser.answers = {folder.path() + "/two rows.zir"};
  ASSERT_TRUE(view->HandleCommand(4052, 0, nullptr));
  ASSERT_EQ(chooser.asked.size(), 2u);
  EXPECT_EQ(chooser.asked[1].title, "Open Table File");
  // It starts where the last table file went.
  EXPECT_TRUE(std::filesystem::equivalent(chooser.asked[1].initialFolder, folder.path()));
  ASSERT_NE(tab->mpTable, nullptr);
  EXPECT_EQ(tab->mpTable->mHeight, 2);
  EXPECT_EQ(Cells(*tab->mpTable), (std::vector<float>{10, 11, 12, 13}));
  // The saved file is the table as it was.
  chooser.answers = {saved};
  ASSERT_TRUE(view->HandleCommand(4052, 0, nullptr));
  EXPECT_EQ(Cells(*tab->mpTable), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
