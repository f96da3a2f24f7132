// The program's snapshot prompts go through the file dialog and the installed chooser: a bank
// saved under a name typed without an extension and opened again, and a cancel that does nothing.
#include "app/shell/ProgramFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/program/DemoTestSupport.h"
#include "app/shell/Startup.h"
#include "platform/Launch.h"
#include "qb/SettingFunctions.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Runs the snapshot prompts end to end without a window, with a scripted chooser in place of the
// platform's. The chooser returns a preset answer, where an empty one means cancel, and keeps a
// copy of the last open and save requests so that titles, filters and folders can be checked
// afterwards. Both tests start the program first, install the chooser, drive the prompts through
// an instrument of the demo ensemble, and put the earlier chooser back at the end.
struct ScriptedChooser : platform::FileChooser {
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& r) override {
    open = r;
    return answer;
  }
  std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& r) override {
    save = r;
    return answer;
  }
  std::optional<platform::FileChoice> answer;
  platform::FileChooserRequest open, save;
};

TInstr* FirstInstrument(TEnsemble& e) {
  TSModul* root = e.GetRootModule();
  // Only direct children of the root are searched, in child order; an instrument nested deeper is
  // not found and the result is null.
  for (int32_t i = 0; i < root->mNumChildren; ++i)
    if (root->mppChild[i]->mType == kTypeInstrument) return root->mppChild[i]->mpInstr;
  return nullptr;
}

TEST(ProgramFileDialogs, SnapshotBankSavedAndOpenedThroughTheChooser) {
  app::StartProgram();
  ScriptedChooser chooser;
  platform::FileChooser* previous = platform::SetFileChooser(&chooser);
  auto a = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*a);
  TInstr* ia = FirstInstrument(*a);
  ASSERT_NE(ia, nullptr);
  ASSERT_EQ(ia->StoreSnapshot(0, TStr("Take"), true, 0), 0);

  VM::QB::testing::TempFolder folder;
  // The typed name has no extension, so "bank" has to come out on disk as "bank.ssf".
  chooser.answer = platform::FileChoice{folder / "bank", 1};
  ia->SaveSnapshots();
  EXPECT_EQ(chooser.save.title, "Save Snapshots");
  ASSERT_EQ(chooser.save.filters.size(), 1u);
  EXPECT_EQ(chooser.save.filters[0].first, "Snapshot File (*.ssf)");
  // The index counts from 1, so 1 means filters[0].
  EXPECT_EQ(chooser.save.filterIndex, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "bank.ssf"));  // the type's extension added

  // A second ensemble does the opening, so the "Take" it ends up with can only come from the file.
  auto b = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*b);
  TInstr* ib = FirstInstrument(*b);
  ASSERT_NE(ib, nullptr);
  const int before = ib->CountUsedSnapshots();
  chooser.answer.reset();  // cancelled: nothing is read
  ib->OpenSnapshots();
  EXPECT_EQ(ib->CountUsedSnapshots(), before);
  chooser.answer = platform::FileChoice{folder / "bank.ssf", 1};
  ib->OpenSnapshots();
  ASSERT_EQ(chooser.open.filters.size(), 2u);
  EXPECT_EQ(chooser.open.filters[0].second, "*.ssf");
  EXPECT_EQ(chooser.open.filters[1].first, "All Files (*.*)");
  EXPECT_EQ(chooser.open.filterIndex, 1);
  EXPECT_EQ(ib->CountUsedSnapshots(), 1);
  EXPECT_EQ(ib->GetSnapshotName(0), TStr("Take"));
  // The registered pointer refers to a local of this test, so the earlier chooser goes back before
  // that local is destroyed.
  platform::SetFileChooser(previous);
}

// Both bank prompts start in the snapshot files folder of the settings while it exists.
TEST(ProgramFileDialogs, BankPromptsStartInTheSnapshotFilesFolder) {
  app::StartProgram();
  ScriptedChooser chooser;
  platform::FileChooser* previous = platform::SetFileChooser(&chooser);
  auto e = std::make_unique<TEnsemble>(nullptr);
  app::LoadKeptDemo(*e);
  TInstr* instrument = FirstInstrument(*e);
  ASSERT_NE(instrument, nullptr);
  VM::QB::testing::TempFolder folder;
  const std::string banks = folder / "banks";
  std::filesystem::create_directories(banks);
  struct Case {
    std::string setting, expected;
  };
  // The folder is given without and with its trailing separator, then as a path that was never
  // created, which SnapshotFolder turns into an empty string.
  for (const Case& c : {Case{banks, banks}, Case{banks + "/", banks}, Case{folder / "gone", ""}}) {
    SCOPED_TRACE(c.setting);
    WriteSettingString(TStr("SnapshotFilesFolder"), TStr(c.setting.c_str()));
    // With no answer both prompts cancel, yet the chooser still records what it was asked.
    chooser.answer.reset();
    // Cleared so that a request left from the case before cannot satisfy the checks.
    chooser.open = chooser.save = {};
    instrument->OpenSnapshots();
    instrument->SaveSnapshots();
    for (const platform::FileChooserRequest* r : {&chooser.open, &chooser.save}) {
      // SnapshotFolder appends a separator, so trailing ones are stripped before comparing; the
      // size test keeps a lone "/" whole.
      std::string shown = r->initialFolder;
      while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
      // For the missing folder the test only rules out starting there and leaves open where the
      // prompt does start.
      if (c.expected.empty()) EXPECT_NE(shown, folder / "gone");
      else EXPECT_EQ(shown, c.expected);
    }
  }
  // The setting is emptied so that prompts opened later do not look for this test's temporary
  // folder.
  WriteSettingString(TStr("SnapshotFilesFolder"), TStr(""));
  platform::SetFileChooser(previous);
}

}  // namespace
