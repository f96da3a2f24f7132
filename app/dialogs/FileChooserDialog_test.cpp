// The file and folder chooser on the headless backend, in a temporary folder of files, driven
// through the window messages a user makes: what it lists (filters without regard to letter
// case, hidden entries, folders first, order), entering folders by double click, Enter and a
// typed path, the open, save and folder rules with the replace question, a new folder, bad
// names, and a folder that cannot be read.
#include "app/dialogs/FileChooserDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/FileTypes.h"
#include "qb/TempFolderTestSupport.h"
#include "wka/FileDialog.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using Mode = FileChooserDialog::Mode;
using Names = std::vector<std::string>;

// The first entry has plain patterns that can supply an extension; the second has wildcards only.
// The tests count them from 1.
const std::vector<std::pair<std::string, std::string>> kWaveFilters = {
    {"Wave Files (*.wav;*.aif)", "*.wav;*.aif"}, {"All Files (*.*)", "*.*"}};

// Each test gets a fresh folder and goes through the platform calls or a dialog of its own. A
// modal request blocks until it is answered, so the user's part is queued beforehand as steps in
// source, and the results are checked once the request returns.
class Choosers : public test::DialogTest {
 public:
  void SetUp() override {
    test::DialogTest::SetUp();
    VM::QB::RegisterBuiltinFileTypes();
    ASSERT_FALSE(temp_.path().empty());
    // Paths in answers are built without a trailing separator, so the last character is cut off to
    // make dir_ + "/b.aif" compare equal.
    dir_ = temp_.path().substr(0, temp_.path().size() - 1);
    // The capitals in A.WAV test that patterns ignore case, c.txt is a file the first filter must
    // leave out, and .hidden.wav matches that filter but must still not appear.
    for (const char* f : {"A.WAV", "b.aif", "c.txt", ".hidden.wav"}) temp_.write(f, "x");
    for (const char* d : {"sub", "Zeta", ".git"}) fs::create_directory(temp_ / d);
    temp_.write("sub/inner.wav", "x");
    sink_ = std::make_unique<DialogMessageBoxSink>(&provider);
    // The sink has to exist first, since the scope is given its address; the scope then puts the
    // replace question on the screen as a dialog the steps can answer.
    scope_ = std::make_unique<platform::ScopedMessageBoxSink>(sink_.get());
    chooser_ = std::make_unique<DialogFileChooser>(&provider);
    previousChooser_ = platform::SetFileChooser(chooser_.get());
  }
  void TearDown() override {
    // The earlier chooser goes back before this fixture's own is destroyed, so the platform is not
    // left with a pointer to a dead object.
    platform::SetFileChooser(previousChooser_);
    scope_.reset();
    test::DialogTest::TearDown();
  }
  platform::FileChooserRequest request() const {
    platform::FileChooserRequest r;
    r.initialFolder = dir_;
    r.filters = kWaveFilters;
    r.filterIndex = 1;
    r.defaultExtension = "wav";
    return r;
  }
  // Folders get a trailing slash, so one comparison checks the kind of each entry as well as names
  // and order.
  static Names listed(const FileChooserDialog& d) {
    Names names;
    for (const FileChooserDialog::Entry& e : d.entries()) names.push_back(e.folder ? e.name + "/" : e.name);
    return names;
  }
  // A step on the open chooser (which may have a message box over it).
  std::function<void()> on(std::function<void(FileChooserDialog&)> work) {
    // Finds the chooser when the step runs, not when it is queued, as no dialog exists yet at that
    // time. If the lookup gives none while a message box is open, the pointer from an earlier step
    // is kept; with neither open it is cleared, so a step cannot use a dialog that is gone.
    return [this, work] {
      if (auto* d = openDialog<FileChooserDialog>()) chooser = d;
      if (openDialog<MessageBoxDialog>() == nullptr && openDialog<FileChooserDialog>() == nullptr) chooser = nullptr;
      ASSERT_NE(chooser, nullptr) << "no chooser open";
      work(*chooser);
    };
  }
  FileChooserDialog* chooser = nullptr;
  void typeAndEnter(FileChooserDialog& d, const std::string& text) {
    type(&d, text);
    enter(&d);
  }
  void doubleClickRow(FileChooserDialog& d, const std::string& name) {
    auto* list = dynamic_cast<VM::PXG::ListControl*>(d.form()->getControl(FileChooserDialog::kListId));
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < d.entries().size(); ++i) {
      if (d.entries()[i].name != name) continue;
      // The index in entries is turned into a row through the row's data, the same link the dialog
      // uses, and the click then lands on the real cell.
      const std::int32_t row = list->findRowByData(static_cast<std::intptr_t>(i));
      const TRect cell = list->getCellRect(row, 0);
      clickAt(&d, test::DialogTest::inClient(*d.formManager(), d.form(), cell), true);
      return;
    }
    FAIL() << name << " is not listed";
  }

  VM::QB::testing::TempFolder temp_;
  std::string dir_;  // without its trailing separator
  std::unique_ptr<DialogMessageBoxSink> sink_;
  std::unique_ptr<platform::ScopedMessageBoxSink> scope_;
  std::unique_ptr<DialogFileChooser> chooser_;
  platform::FileChooser* previousChooser_ = nullptr;
};

// Builds dialogs without running them, since the listing is ready as soon as build returns. "sub"
// before "Zeta" shows that case does not affect the order: by plain bytes the capital Z would come
// first.
TEST_F(Choosers, ListsFoldersFirstThenTheFilesOfTheChosenEntryWithoutHiddenOnes) {
  struct Case {
    Mode mode;
    int filterIndex;
    Names want;
  };
  const Case cases[] = {
      {Mode::kOpen, 1, {"sub/", "Zeta/", "A.WAV", "b.aif"}},
      {Mode::kSave, 2, {"sub/", "Zeta/", "A.WAV", "b.aif", "c.txt"}},
      {Mode::kFolder, 0, {"sub/", "Zeta/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FileChooserDialog d(&provider, c.mode);
    // The start folder does not exist, so the search goes one level up and ends at dir_. Folder
    // mode has no type entry, which leaves the index at 0.
    if (c.mode == Mode::kFolder) {
      platform::FolderChooserRequest r;
      r.initialFolder = dir_ + "/nothing-here";  // the nearest folder above is shown
      ASSERT_TRUE(d.build(r));
    } else {
      platform::FileChooserRequest r = request();
      r.filterIndex = c.filterIndex;
      ASSERT_TRUE(d.build(r));
    }
    EXPECT_EQ(d.folder(), dir_);
    EXPECT_EQ(d.filterIndex(), c.filterIndex);
    EXPECT_EQ(listed(d), c.want);
    EXPECT_FALSE(d.folderUnreadable());
  }
}

// Goes through the FileDialog layer instead of the chooser itself, so it also checks how type
// groups become filters and how the answer gets its file type.
TEST_F(Choosers, TheAudioGroupsOpenRequestPreselectsItsEntryAndAnswersTheFileWithItsType) {
  VM::WKA::FileDialog dialog;
  dialog.addFileTypeGroup(VM::QB::BuiltinFileTypeGroup(1));
  dialog.addFileTypeGroup(VM::QB::BuiltinFileTypeGroup(0));
  // This group was added first, so it is entry 1 and its label must show on the type control.
  dialog.preferredGroup = VM::QB::BuiltinFileTypeGroup(1);
  dialog.setInitialFolder(VM::QB::FileName(temp_.path()));
  std::string label;
  Names names;
  source.setSteps({on([&](FileChooserDialog& d) {
                     names = listed(d);
                     auto* menu = d.form()->getControl(FileChooserDialog::kTypeId);
                     label = dynamic_cast<VM::PXG::SwitchControl*>(menu)->look().text();
                     typeAndEnter(d, "a.wav");  // the name as typed, in other letters
                   })});
  ASSERT_TRUE(dialog.browse(VM::WKA::kBrowseOpen, nullptr));
  EXPECT_EQ(label, "Audio Files (*.wav;*.aif;*.aiff)");
  EXPECT_EQ(names, (Names{"sub/", "Zeta/", "A.WAV", "b.aif"}));
  // "a.wav" was typed, but the answer carries the spelling found on the disc.
  EXPECT_EQ(dialog.result.path(), dir_ + "/A.WAV");
  EXPECT_EQ(dialog.result.type(), VM::QB::BuiltinFileType(VM::QB::kTypeWav));
}

TEST_F(Choosers, TheTypeMenuChoosesTheEntryInForceAndTheFilesListed) {
  // Finds a menu item by probing, without assuming a height for the rows. It goes down the middle
  // of the menu until y and y + 4 both fall on the wanted item, then clicks at y + 2, between the
  // two and so clear of the edges.
  const auto clickItem = [this](FileChooserDialog& d, int index) {
    VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
    ASSERT_NE(menu, nullptr) << "the type menu did not open";
    const TRect r = menu->rect();
    const int x = (r.mLeft + r.mRight) / 2;
    for (int y = r.mTop; y < r.mBottom; ++y) {
      if (menu->itemIndexAt(x, y) != index || menu->itemIndexAt(x, y + 4) != index) continue;
      clickAt(&d, TPoint(x, y + 2));
      return;
    }
    FAIL() << "no item " << index;
  };
  Names names;
  // The clicks are separate steps because the popup has to be open before an item in it can be
  // found.
  source.setSteps({on([&](FileChooserDialog& d) { click(&d, d.form(), FileChooserDialog::kTypeId); }),
                   on([&](FileChooserDialog& d) { clickItem(d, 1); }),
                   on([&](FileChooserDialog& d) {
                     names = listed(d);
                     EXPECT_EQ(d.filterIndex(), 2);
                     typeAndEnter(d, "c.txt");
                   })});
  const std::optional<platform::FileChoice> answer = platform::chooseOpenFile(request());
  EXPECT_EQ(names, (Names{"sub/", "Zeta/", "A.WAV", "b.aif", "c.txt"}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->path, dir_ + "/c.txt");
  EXPECT_EQ(answer->filterIndex, 2);
}

// Each case is a list of user actions and the answer expected. An empty want stands for a cancel,
// and filterIndex is then not compared. Choosing only answers a path and writes no file, so a case
// that saves "song" does not disturb those after it.
TEST_F(Choosers, AnswersFollowTheModesRules) {
  struct Case {
    const char* what;
    Mode mode;
    std::vector<std::function<void(Choosers&, FileChooserDialog&)>> steps;
    std::optional<std::string> want;  // relative to the folder; none: a cancel
    int filterIndex;
  };
  const auto typed = [](std::string text) {
    return [text](Choosers& t, FileChooserDialog& d) { t.typeAndEnter(d, text); };
  };
  // Checks that a refusal left the dialog open with the text kept and fully selected. Escape then
  // ends the request, which would otherwise wait for input for ever.
  const auto stillOpenThenEscape = [](std::string field) {
    return [field](Choosers& t, FileChooserDialog& d) {
      EXPECT_EQ(d.nameText(), field);
      // Selected, for typing anew.
      auto* name = dynamic_cast<VM::PXG::TextEditControl*>(d.form()->getControl(FileChooserDialog::kNameId));
      EXPECT_EQ(name->editState(), VM::PXG::TextEditControl::kEditing);
      // The anchor may be at either end of the selection, so the smaller and the larger position
      // are compared with 0 and the length.
      EXPECT_EQ(std::min(name->selectionAnchor(), name->selectionEnd()), 0);
      EXPECT_EQ(std::max(name->selectionAnchor(), name->selectionEnd()), static_cast<int32_t>(field.size()));
      t.escape(&d);
    };
  };
  // Longer than both kChooserMaxName and kChooserMaxPath, so it is refused before it is resolved.
  const std::string longName(10000, 'n');
  const Case cases[] = {
      {"open answers an existing file", Mode::kOpen, {typed("b.aif")}, "b.aif", 1},
      {"open refuses a missing file and keeps the field", Mode::kOpen, {typed("missing.wav"), stillOpenThenEscape("missing.wav")},
       std::nullopt, 0},
      {"a double click enters a folder", Mode::kOpen,
       {[](Choosers& t, FileChooserDialog& d) { t.doubleClickRow(d, "sub"); },
        [](Choosers& t, FileChooserDialog& d) {
          EXPECT_EQ(listed(d), (Names{"inner.wav"}));
          t.typeAndEnter(d, "inner.wav");
        }},
       "sub/inner.wav", 1},
      {"a typed folder path is entered; a relative path leads back", Mode::kOpen,
       {typed("sub"),
        [](Choosers& t, FileChooserDialog& d) {
          EXPECT_EQ(d.folder(), t.dir_ + "/sub");
          // The field must be empty after entering, or "sub" would be looked up inside sub at the
          // next Enter.
          EXPECT_EQ(d.nameText(), "");
          t.typeAndEnter(d, "../A.WAV");
        }},
       "A.WAV", 1},
      {"save adds the chosen entry's extension", Mode::kSave, {typed("song")}, "song.wav", 1},
      {"save into an existing folder named with the name", Mode::kSave, {typed("sub/take")}, "sub/take.wav", 1},
      {"save refuses a missing folder", Mode::kSave, {typed("nowhere/take"), stillOpenThenEscape("nowhere/take")},
       std::nullopt, 0},
      {"save refuses a name of 10000 characters", Mode::kSave,
       {[longName](Choosers& t, FileChooserDialog& d) {
          d.form()->getControl(FileChooserDialog::kNameId);
          dynamic_cast<VM::PXG::TextEditControl*>(d.form()->getControl(FileChooserDialog::kNameId))->setText(longName);
          t.enter(&d);
        },
        stillOpenThenEscape(longName)},
       std::nullopt, 0},
      {"the replace question's No keeps the dialog, Yes answers", Mode::kSave,
       {typed("b.aif"),
        [](Choosers& t, FileChooserDialog&) {
          auto* box = openDialog<MessageBoxDialog>();
          ASSERT_NE(box, nullptr);
          // Shown over the chooser, which gets no input meanwhile.
          EXPECT_EQ(static_cast<VM::WKA::DialogImpl*>(box->impl)->ownerWindow, t.chooser->getWindowHandle());
          EXPECT_EQ(box->lines(), (std::vector<std::string>{"b.aif already exists.", "Do you want to replace it?"}));
          t.click(box, box->buttonForm(), MessageBoxDialog::kFirstButtonId + 1);  // No
        },
        [](Choosers& t, FileChooserDialog& d) {
          // The box is gone but the chooser is still there with b.aif in its field, so another
          // Enter brings the same question again.
          EXPECT_EQ(openDialog<MessageBoxDialog>(), nullptr);
          t.enter(&d);
        },
        [](Choosers& t, FileChooserDialog&) {
          auto* box = openDialog<MessageBoxDialog>();
          ASSERT_NE(box, nullptr);
          t.enter(box);  // Yes
        }},
       "b.aif", 1},
      {"Cancel answers none", Mode::kSave,
       {[](Choosers& t, FileChooserDialog& d) { t.click(&d, d.form(), FileChooserDialog::kCancelId); }}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::function<void()>> steps;
    // The steps take the fixture and the dialog as arguments, so the table can be written before
    // any dialog exists; on() supplies the open one here.
    for (const auto& step : c.steps) steps.push_back(on([this, step](FileChooserDialog& d) { step(*this, d); }));
    source.setSteps(steps);
    const std::optional<platform::FileChoice> answer =
        c.mode == Mode::kOpen ? platform::chooseOpenFile(request()) : platform::chooseSaveFile(request());
    // A request that ended early would leave steps unused and their checks unmade; this catches
    // it.
    EXPECT_EQ(source.stepsRun(), steps.size());
    if (!c.want) {
      // The message is evaluated only when the check fails, and then there is an answer to read
      // the path from.
      EXPECT_FALSE(answer) << answer->path;
      continue;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir_ + "/" + *c.want);
    EXPECT_EQ(answer->filterIndex, c.filterIndex);
  }
}

// Three requests with the same start folder: the preselected one accepted as it is, a cancel, and
// a new folder made and then chosen.
TEST_F(Choosers, FolderModeShowsTheStartSelectedAndMakesNewFolders) {
  platform::FolderChooserRequest r;
  r.initialFolder = dir_ + "/sub";
  std::string selected;
  source.setSteps({on([&](FileChooserDialog& d) {
    // The parent is shown, not the folder asked for; that one is the selected row, and Enter
    // answers it without any typing.
    EXPECT_EQ(d.folder(), dir_);
    selected = d.selectedEntry() != nullptr ? d.selectedEntry()->name : "";
    enter(&d);
  })});
  EXPECT_EQ(platform::chooseFolder(r), dir_ + "/sub");
  EXPECT_EQ(selected, "sub");

  source.setSteps({on([&](FileChooserDialog& d) { click(&d, d.form(), FileChooserDialog::kCancelId); })});
  EXPECT_EQ(platform::chooseFolder(r), std::nullopt);

  source.setSteps({on([&](FileChooserDialog& d) { click(&d, d.form(), FileChooserDialog::kNewFolderId); }),
                   on([&](FileChooserDialog& d) {
                     EXPECT_EQ(d.nameText(), "New Folder");
                     // This Enter makes the folder and leaves the dialog open, so choosing it
                     // takes a further step.
                     typeAndEnter(d, "fresh");
                   }),
                   on([&](FileChooserDialog& d) {
                     EXPECT_TRUE(fs::is_directory(temp_ / "fresh"));
                     ASSERT_NE(d.selectedEntry(), nullptr);
                     EXPECT_EQ(d.selectedEntry()->name, "fresh");
                     // The field and the selected row both say "fresh", so OK answers the folder
                     // rather than going into it.
                     click(&d, d.form(), FileChooserDialog::kOkId);
                   })});
  EXPECT_EQ(platform::chooseFolder(r), dir_ + "/fresh");
}

// Covers two ways for a folder to be unreadable: removed after it was listed, and closed by its
// permissions. The dialog enters both, shows them as empty and can be led out again.
TEST_F(Choosers, AFolderThatCannotBeReadShowsAnEmptyListInTheDisabledLook) {
  fs::create_directory(temp_ / "locked");
  temp_.write("locked/x.wav", "x");
  ::chmod((temp_ / "locked").c_str(), 0);
  const bool readable = fs::exists(temp_ / "locked/x.wav");  // as root everything stays readable
  std::vector<std::function<void()>> steps;
  // A folder listed, then gone by the time it is entered, cannot be read either.
  steps.push_back(on([&](FileChooserDialog&) { fs::remove(temp_ / "Zeta"); }));
  // The row is still there because nothing has listed the folder again since the removal.
  steps.push_back(on([&](FileChooserDialog& d) { doubleClickRow(d, "Zeta"); }));
  steps.push_back(on([&](FileChooserDialog& d) {
    EXPECT_EQ(d.folder(), dir_ + "/Zeta");
    EXPECT_TRUE(d.folderUnreadable());
    EXPECT_TRUE(d.entries().empty());
    auto* line = dynamic_cast<VM::PXG::LabelControl*>(d.form()->getControl(FileChooserDialog::kFolderLineId));
    EXPECT_EQ(line->look().colour(), FileChooserDialog::kFolderLineDisabledColour);
    // The parent is worked out from the path text, so the way back works although the folder
    // itself is gone.
    click(&d, d.form(), FileChooserDialog::kParentId);
  }));
  steps.push_back(on([&](FileChooserDialog& d) {
    EXPECT_FALSE(d.folderUnreadable());
    doubleClickRow(d, "locked");
  }));
  steps.push_back(on([&](FileChooserDialog& d) {
    EXPECT_EQ(d.folder(), dir_ + "/locked");
    // These checks hold only where the permissions really keep this process out.
    if (!readable) {
      EXPECT_TRUE(d.folderUnreadable());
      EXPECT_TRUE(d.entries().empty());
    }
    escape(&d);
  }));
  source.setSteps(steps);
  EXPECT_FALSE(platform::chooseOpenFile(request()));
  EXPECT_EQ(source.stepsRun(), steps.size());
}

// A plain text check that needs no files. It covers a relative name, a typed absolute path with
// doubled and trailing separators, "..", ".." at the root, a mix of both separators, and empty
// text, which gives the folder itself.
TEST_F(Choosers, TypedPathsResolveAgainstTheFolderShown) {
  struct Case {
    const char* folder;
    const char* typed;
    const char* want;
  };
  const Case cases[] = {
      {"/a/b", "c", "/a/b/c"},       {"/a/b", "/x//y/", "/x/y"}, {"/a/b", "../c", "/a/c"},
      {"/", "..", "/"},              {"/a", "./b\\c", "/a/b/c"}, {"/a/b", "", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveChooserPath(c.folder, c.typed), c.want) << c.folder << " " << c.typed;
}

}  // namespace
}  // namespace app
