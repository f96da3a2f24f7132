// Tests of the work-folders dialog: typed and chosen folders against the settings, the editor
// row, and the dialog driven with the mouse.
#include "app/dialogs/FolderSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dialogs/DialogTestSupport.h"
#include "app/dialogs/FileChooserDialog.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "base/TStr.h"
#include "control/InstrumentMenu.h"
#include "platform/Launch.h"
#include "pxg/Form.h"
#include "pxg/TextEdit.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"

namespace app {
namespace {

// Answers every folder and file prompt with a fixed choice (none: cancel) and keeps the titles.
class ScriptedChooser : public platform::FileChooser {
 public:
  // An empty answer is passed on as it is and means cancel.
  std::optional<std::string> chooseFolder(const platform::FolderChooserRequest& request) override {
    titles.push_back(request.title);
    return answer;
  }
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& request) override {
    titles.push_back(request.title);
    if (!answer) return std::nullopt;
    return platform::FileChoice{*answer, 1};
  }
  std::optional<std::string> answer;
  std::vector<std::string> titles;
};

std::string Setting(const char* name) { return ReadSettingString(TStr(name), TStr("")).ToStd(); }

// Gives each test its own settings store inside a temporary folder and a scripted chooser in place
// of the real one, so no test touches the user's settings or waits for a prompt. Tests set
// chooser.answer, drive the handler or the dialog, then compare field text and setting.
class FolderSettingsTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // that follows.
    if (const char* saved = std::getenv("QUORBEL_SETTINGS_DIR")) savedDir = saved;
    setenv("QUORBEL_SETTINGS_DIR", (temp / "settings").c_str(), 1);
    std::filesystem::create_directories(temp / "settings");
    // A store left over from an earlier test would mix its values into this one.
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    // Created only after the variable points into the temporary folder, so that the store is kept
    // there.
    VM::QB::CreateSettings("FolderSettingsTest", "FST");
    previousChooser = platform::SetFileChooser(&chooser);
  }
  void TearDown() override {
    // The chooser is a member of this fixture, so the previous one must be back before the fixture
    // is destroyed.
    platform::SetFileChooser(previousChooser);
    VM::QB::ReleaseSettings();
    // With no earlier value the variable is removed, since setting it to an empty string would
    // leave it defined.
    if (savedDir.empty())
      unsetenv("QUORBEL_SETTINGS_DIR");
    else
      setenv("QUORBEL_SETTINGS_DIR", savedDir.c_str(), 1);
    DialogTest::TearDown();
  }
  // Creates the folder and returns its path without a trailing slash; tests add "/" where they
  // expect the stored form.
  std::string folder(const std::string& name) {
    std::filesystem::create_directories(temp / name);
    return temp / name;
  }

  VM::QB::testing::TempFolder temp;
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = nullptr;
  std::string savedDir;
};

// A null input and an empty one differ: null makes the chooser cancel, while "" is empty text
// entered in the field. Typed cases therefore need a non-null input.
struct Case {
  int row;              // of kFolderSettingRows
  bool browse;          // the browse button, else the text field
  const char* input;    // typed text or the chooser's answer (null: cancel), "$" the temp folder
  const char* field;    // the field's text after ("=" the old value)
  const char* setting;  // the setting after ("=" the old value)
};

// Runs every case on a fresh form and handler, starting from the same old value, and checks the
// field and the setting separately. They can differ: a missing folder changes the field to the
// error text but leaves the setting alone.
TEST_F(FolderSettingsTest, TypedAndChosenValuesAgainstTheFieldAndTheSetting) {
  // Row 1 is the audio folder, row 6 the snapshot folder and row 5 the editor. Typing "$audio" in
  // row 1 must store "$audio/", while in row 5 the same text names a directory and the old value
  // comes back.
  const Case cases[] = {
      {1, false, "$missing", "DOESN'T EXIST: $missing", "="},
      {1, false, "$audio", "$audio/", "$audio/"},
      {1, false, "$audio/", "$audio/", "$audio/"},
      {1, false, "", "=", "="},
      {1, true, nullptr, "=", "="},
      {1, true, "$audio", "$audio/", "$audio/"},
      {6, true, "$audio", "$audio/", "$audio/"},
      {5, false, "$audio", "=", "="},  // the editor: a folder is not a program file
      {5, false, "$audio/editor", "$audio/editor", "$audio/editor"},
      {5, true, nullptr, "=", "="},
  };
  // The old value is a folder that exists, so the browse cases can also hand it to the chooser as
  // the start.
  const std::string old = folder("old");
  folder("audio");
  temp.write("audio/editor", "#!/bin/sh\n");
  // Turns the shorthand of the table into real paths. With a temporary folder "/tmp/x/", "DOESN'T
  // EXIST: $missing" becomes "DOESN'T EXIST: /tmp/x/missing", and "=" becomes the old folder with
  // its slash.
  const auto expand = [&](std::string text) {
    if (text == "=") return old + "/";
    const std::size_t at = text.find('$');
    // The last character of the temporary path is dropped and a slash put in its place, so exactly
    // one slash stands before the name. Only the first "$" is replaced.
    if (at != std::string::npos) text.replace(at, 1, temp.path().substr(0, temp.path().size() - 1) + "/");
    return text;
  };
  for (const Case& c : cases) {
    const FolderSettingRow& row = kFolderSettingRows[c.row];
    SCOPED_TRACE(std::string(row.setting) + " " + (c.input != nullptr ? c.input : "(cancel)"));
    // Has to come before the handler is built, because its constructor reads the setting into the
    // field.
    WriteSettingString(TStr(row.setting), TStr((old + "/").c_str()));
    VM::PXG::Form form;
    form.setResourceProvider(&provider);
    ASSERT_TRUE(form.load(kFolderSettingsFormId));
    FolderSettingsHandler handler(form);
    auto* field = dynamic_cast<VM::PXG::TextEditControl*>(form.getControl(row.field));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), old + "/");
    // Clears what the case before left behind; without an answer the chooser cancels.
    chooser.answer.reset();
    chooser.titles.clear();
    if (c.browse) {
      if (c.input != nullptr) chooser.answer = expand(c.input);
      // Null data stands for an activation without the mouse, so no coordinates over the button
      // are needed.
      EXPECT_TRUE(handler.onControlEvent(row.browse, 100001, nullptr));
      // Exactly one prompt, with the title of this row, also when it is cancelled.
      EXPECT_EQ(chooser.titles, std::vector<std::string>{row.title});
    } else {
      // The report holds only a pointer to the characters, so the string must live until the event
      // is handled.
      const std::string text = expand(c.input);
      VM::PXG::TextEditReport report{0, nullptr, text.c_str()};
      EXPECT_TRUE(handler.onControlEvent(row.field, 100001, &report));
    }
    EXPECT_EQ(field->getText(), expand(c.field));
    EXPECT_EQ(Setting(row.setting), expand(c.setting));
  }
}

TEST_F(FolderSettingsTest, ANewInstrumentsFolderRebuildsTheInstrumentMenu) {
  const std::string instruments = folder("instruments");
  temp.write("instruments/a.ism", "x");
  // Starts from an empty menu, so the entry counted below can only come from the rebuild.
  GetInstrumentMenu().Clear();
  VM::PXG::Form form;
  form.setResourceProvider(&provider);
  ASSERT_TRUE(form.load(kFolderSettingsFormId));
  FolderSettingsHandler handler(form);
  const std::string missing = temp / "none";
  // The missing folder goes first: it is refused, and the existing one after it must still be
  // taken.
  for (const std::string& text : {missing, instruments}) {
    VM::PXG::TextEditReport report{0, nullptr, text.c_str()};
    // True for both texts, since the result says that the event was handled and not that the
    // folder was accepted.
    EXPECT_TRUE(handler.onControlEvent(13, 100001, &report));
  }
  ASSERT_EQ(GetInstrumentMenu().GetChildren().size(), 1u);
  EXPECT_EQ(GetInstrumentMenu().GetChildren()[0]->GetFile().path(), instruments + "/a.ism");
  // The menu is not part of the fixture, so it is emptied here for the tests that follow.
  GetInstrumentMenu().Clear();
}

TEST_F(FolderSettingsTest, OtherControlsAndEventsAreNotHandled) {
  VM::PXG::Form form;
  form.setResourceProvider(&provider);
  ASSERT_TRUE(form.load(kFolderSettingsFormId));
  FolderSettingsHandler handler(form);
  // Field 14 belongs to a row, but the event is not an activation.
  EXPECT_FALSE(handler.onControlEvent(14, 100004, nullptr));
  // Here the event fits, but no row has a control 16.
  EXPECT_FALSE(handler.onControlEvent(16, 100001, nullptr));
  // The close button is left to the dialog, which listens to it itself.
  EXPECT_FALSE(handler.onControlEvent(FolderSettingsDialog::kCloseId, 100001, nullptr));
  EXPECT_TRUE(chooser.titles.empty());
}

TEST_F(FolderSettingsTest, TheDialogTakesATypedFolderAndTheNextRunReadsIt) {
  const std::string audio = folder("audio");
  {
    FolderSettingsDialog dialog(&provider);
    ASSERT_TRUE(dialog.built());
    // The steps are run while run() is showing the dialog: focus the field, type, confirm with
    // Enter, close. Enter is what makes the field report its text to the handler.
    source.setSteps({[&] { click(&dialog, dialog.form(), 14); },
                     [&] { type(&dialog, audio); },
                     [&] { enter(&dialog); },
                     [&] { click(&dialog, dialog.form(), FolderSettingsDialog::kCloseId); }});
    ASSERT_TRUE(dialog.run(nullptr));
    EXPECT_EQ(source.stepsRun(), 4u);
  }
  EXPECT_EQ(Setting("AudioWorkDir"), audio + "/");
  // The settings are kept: a new store reads them back.
  VM::QB::ReleaseSettings();
  // Opened under the same names as in SetUp, so it finds what the released store has written.
  VM::QB::CreateSettings("FolderSettingsTest", "FST");
  // Never shown: building the dialog is enough to fill its fields from the store.
  FolderSettingsDialog again(&provider);
  auto* field = dynamic_cast<VM::PXG::TextEditControl*>(again.form()->getControl(14));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getText(), audio + "/");
}

// Escape while a field still has the focus: the dialog goes with the field's focus loss reported
// to nobody that is gone.
TEST_F(FolderSettingsTest, EscapeWithAFocusedFieldClosesTheDialog) {
  {
    FolderSettingsDialog dialog(&provider);
    ASSERT_TRUE(dialog.built());
    // Enter has the folder refused while the field keeps the focus, and Escape then closes the
    // dialog from that state.
    source.setSteps({[&] { click(&dialog, dialog.form(), 14); }, [&] { type(&dialog, "/no/such/folder"); },
                     [&] { enter(&dialog); }, [&] { escape(&dialog); }});
    dialog.run(nullptr);
    EXPECT_EQ(source.stepsRun(), 4u);
  }
  // Nothing wrote this setting in the new store, so an empty value shows that the refused folder
  // was not kept, neither on Enter nor on the way out.
  EXPECT_EQ(Setting("AudioWorkDir"), "");
}

// The folder chooser of a browse button, ended every way a user ends it after a field of it took
// the focus: the settings dialog goes on. (Ending the chooser
// once reported the focus loss to the chooser being destroyed.)
TEST_F(FolderSettingsTest, TheFolderChooserEndsEveryWayWithAFocusedFieldAndTheDialogGoesOn) {
  const std::string start = folder("start");
  // This test needs the program's own chooser dialog, with real fields that can take the focus, so
  // it replaces the scripted one.
  DialogFileChooser dialogs(&provider);
  platform::SetFileChooser(&dialogs);
  struct Ending {
    const char* name;
    std::function<void(test::DialogTest&, FileChooserDialog&)> end;
  };
  const Ending endings[] = {
      {"Cancel", [](test::DialogTest& t, FileChooserDialog& d) { t.click(&d, d.form(), FileChooserDialog::kCancelId); } },
      {"Escape", [](test::DialogTest& t, FileChooserDialog& d) { t.escape(&d); }},
      {"close box", [](test::DialogTest& t, FileChooserDialog& d) { t.closeBox(&d); }},
      {"OK", [](test::DialogTest& t, FileChooserDialog& d) { t.click(&d, d.form(), FileChooserDialog::kOkId); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    // Written anew in each round, so that every ending starts from the same folder whatever the
    // round before stored.
    WriteSettingString(TStr("AudioWorkDir"), TStr::FromStd(start + "/"));
    FolderSettingsDialog dialog(&provider);
    ASSERT_TRUE(dialog.built());
    // A failed ASSERT inside a step leaves only that step's lambda, so the flag tells the test
    // body whether the chooser was really reached.
    bool chooserSeen = false;
    // The first step opens the chooser on top of the settings dialog, and the next two act on it:
    // one focuses its name field, the other ends it. The last step runs once it is gone.
    source.setSteps({[&] { click(&dialog, dialog.form(), 34); },
                     [&] {
                       auto* chooser = openDialog<FileChooserDialog>();
                       ASSERT_NE(chooser, nullptr) << "no folder chooser open";
                       chooserSeen = true;
                       click(chooser, chooser->form(), FileChooserDialog::kNameId);
                     },
                     [&] {
                       auto* chooser = openDialog<FileChooserDialog>();
                       ASSERT_NE(chooser, nullptr);
                       e.end(*this, *chooser);
                     },
                     [&] {
                       EXPECT_EQ(openDialog<FileChooserDialog>(), nullptr);
                       // Reaches the settings dialog only if it outlived the chooser, and closes
                       // it so that run() returns.
                       escape(&dialog);
                     }});
    dialog.run(nullptr);
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(source.stepsRun(), 4u);
    // Every ending keeps the folder the chooser started in (OK takes the folder shown).
    EXPECT_EQ(Setting("AudioWorkDir"), start + "/");
  }
  // The chooser dialog object is local to this test, so it must not stay installed after the
  // return.
  platform::SetFileChooser(&chooser);
}

}  // namespace
}  // namespace app
