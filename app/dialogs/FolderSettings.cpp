// The work-folders dialog and its control handler.
#include "app/dialogs/FolderSettings.h"

#include <memory>

#include "app/dialogs/MessageBoxDialog.h"
#include "app/shell/SharedResources.h"
#include "control/InstrumentMenu.h"
#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/FileSystem.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "wka/Application.h"
#include "wka/FileDialog.h"
#include "wka/WindowEvents.h"

namespace app {

// Fills a form with the stored work folders and writes changed ones back. This table drives it:
// each row ties a setting to a text field, a browse button and a chooser title, and both the
// constructor of the handler and its event method walk the rows. An event finds its row by control
// id, then a check or a chooser runs, and an accepted value goes through StoreFolderSetting and
// back into the field. The form must be loaded before the handler is built on it, and the handler
// must outlive the form's controls, which report to it.
const FolderSettingRow kFolderSettingRows[7] = {
    {kInstrumentFolderSetting, 13, 33, "Choose your Instruments Folder...", false},
    {"AudioWorkDir", 14, 34, "Choose your Audio Files Folder...", false},
    {"TableFilesFolder", 15, 35, "Choose your Table Files Folder...", false},
    {"ImportedFilesFolder", 18, 36, "Choose your Imported Files Folder...", false},
    {"TempFolder", 22, 38, "Choose your Temporary Files Folder...", false},
    {"SampleEditor", 24, 39, "Select Audio File Editor...", true},
    {"SnapshotFilesFolder", 26, 40, "Choose your Snapshot Files Folder...", false},
};

namespace {

std::string AsFolder(const std::string& path) {
  // Empty text stays empty, so an unset folder never turns into the root "/". For example
  // "/data/audio" gives "/data/audio/", and "/data/audio/" is left as it is.
  return !path.empty() && path.back() != '/' ? path + "/" : path;
}

std::string ReadSetting(const char* name) { return ReadSettingString(TStr(name), TStr("")).ToStd(); }

// Null until the application, its main window and that window's impl all exist; the choosers then
// run without an owner.
VM::WKA::WindowBase* MainWindow() {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowBase* main = application != nullptr ? application->getMainWindow() : nullptr;
  return main != nullptr && main->impl != nullptr ? main : nullptr;
}

void Store(const char* setting, const std::string& value) { StoreFolderSetting(setting, value); }

// A switch counts when the mouse is released over it; a report without a mouse record (a
// program's own activation) counts too.
bool Activated(VM::PXG::Form& form, std::uint32_t id, void* data) {
  if (data == nullptr) return true;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  VM::PXG::Control* control = form.getControl(id);
  // A press, or a release after the mouse was dragged off the control, does not count.
  return mouse != nullptr && control != nullptr && mouse->action == VM::WKA::kMouseRelease &&
         control->rect().Contains(TPoint(mouse->x, mouse->y));
}

}  // namespace

// Each field gets its text before the handler starts to listen, so filling the form cannot come
// back as an event and be stored. A row whose control is absent from the form is skipped.
FolderSettingsHandler::FolderSettingsHandler(VM::PXG::Form& form) : mForm(form) {
  for (const FolderSettingRow& row : kFolderSettingRows) {
    if (auto* field = dynamic_cast<VM::PXG::TextEditControl*>(mForm.getControl(row.field))) {
      field->setText(ReadSetting(row.setting));
      field->addListener(this);
    }
    if (VM::PXG::Control* browse = mForm.getControl(row.browse)) browse->addListener(this);
  }
}

// Field and browse button lead to the same row: id 34 matches the row with field 14, so the chosen
// folder ends up in field 14 and in "AudioWorkDir".
bool FolderSettingsHandler::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (eventId != 100001) return false;
  for (const FolderSettingRow& row : kFolderSettingRows) {
    if (controlId != row.field && controlId != row.browse) continue;
    auto* field = dynamic_cast<VM::PXG::TextEditControl*>(mForm.getControl(row.field));
    if (field == nullptr) return true;
    if (controlId == row.field) {
      const auto* report = static_cast<const VM::PXG::TextEditReport*>(data);
      // The text in the report wins over the field's own; the field is asked only when the event
      // brings none.
      const std::string text = report != nullptr && report->text != nullptr ? report->text : field->getText();
      if (row.program)
        CheckProgramField(*field, row.setting, text);
      else
        CheckFolderField(*field, row.setting, text);
    } else if (Activated(mForm, controlId, data)) {
      if (row.program)
        BrowseProgram(*field, row.setting, row.title);
      else
        BrowseFolder(*field, row.setting, row.title);
    }
    // The event counts as handled even when the value was refused, the chooser was cancelled or
    // the release missed the button.
    return true;
  }
  return false;
}

bool FolderSettingsHandler::CheckFolderField(VM::PXG::TextEditControl& field, const char* setting,
                                             const std::string& text) {
  if (text.empty()) return false;
  // As a folder: a name without the trailing separator would be taken for a file in its parent.
  const VM::QB::FileName folder(AsFolder(text));
  if (!VM::QB::FolderExists(folder)) {
    // Shows the text as it was typed, without the slash that was added for the lookup.
    field.setText("DOESN'T EXIST: " + text);
    return false;
  }
  // Stores the path of the folder name rather than the typed text, so "/data/audio" and
  // "/data/audio/" leave the same setting.
  Store(setting, folder.path());
  field.setText(folder.path());
  return true;
}

bool FolderSettingsHandler::BrowseFolder(VM::PXG::TextEditControl& field, const char* setting, const char* title) {
  VM::WKA::FolderDialog dialog;
  dialog.setTitle(title);
  const VM::QB::FileName current(AsFolder(ReadSetting(setting)));
  // A stored folder that is unset or has since been removed is not handed to the chooser.
  if (!current.path().empty() && VM::QB::FolderExists(current)) dialog.setInitialFolder(current);
  // Cancelling leaves before anything is written, so setting and field keep their values.
  if (!dialog.browse(VM::WKA::kBrowseFolder, MainWindow())) return false;
  Store(setting, dialog.result.path());
  field.setText(dialog.result.path());
  return true;
}

bool FolderSettingsHandler::CheckProgramField(VM::PXG::TextEditControl& field, const char* setting,
                                              const std::string& text) {
  // The folder test turns away a directory given as the program. A refused text, empty included,
  // is replaced in the field by the stored setting, so this row shows no error text.
  if (text.empty() || !VM::QB::FileExists(VM::QB::FileName(text)) || VM::QB::FolderExists(AsFolder(text))) {
    field.setText(ReadSetting(setting));
    return false;
  }
  Store(setting, text);
  field.setText(text);
  return true;
}

bool FolderSettingsHandler::BrowseProgram(VM::PXG::TextEditControl& field, const char* setting, const char* title) {
  VM::WKA::FileDialog dialog;
  dialog.setTitle(title);
  const VM::QB::FileName current(ReadSetting(setting));
  if (!current.path().empty()) dialog.setInitialFolder(current);
  if (VM::QB::gFileGroupApplications != nullptr) dialog.addFileTypeGroup(VM::QB::gFileGroupApplications);
  dialog.allFiles = true;
  if (!dialog.browse(VM::WKA::kBrowseOpen, MainWindow())) return false;
  Store(setting, dialog.result.path());
  field.setText(dialog.result.path());
  return true;
}

FolderSettingsDialog::FolderSettingsDialog(VM::PXG::ResourceProvider* provider) {
  setResourceProvider(provider);
  formManager()->setOwnsForms(true);
  // On this and the next early return mForm stays null, which built() and run() report as a dialog
  // that cannot be shown.
  if (provider == nullptr || !provider->isOpen()) return;
  auto form = std::make_unique<VM::PXG::Form>();
  form->setResourceProvider(provider);
  if (!form->load(kFolderSettingsFormId)) return;
  // The handler looks its controls up by id as it is built, so the form has to be loaded by now.
  mHandler = std::make_unique<FolderSettingsHandler>(*form);
  if (VM::PXG::Control* close = form->getControl(kCloseId)) close->addListener(this);
  // The plain pointer is taken before release() empties the unique_ptr; from then on the manager
  // owns the form.
  mForm = form.get();
  formManager()->addFormBelow(form.release(), true);
}

FolderSettingsDialog::~FolderSettingsDialog() {
  // The forms go while their listener (the handler) exists: a focused field reports its focus
  // loss as it is removed.
  formManager()->removeAllForms();
  mForm = nullptr;
}

bool FolderSettingsDialog::run(VM::WKA::WindowBase* owner) {
  if (mForm == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle("Folders");
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  // Lives until open() has returned, so it covers the whole modal run.
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

bool FolderSettingsDialog::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch || controlId != kCloseId) return false;
  // Only a real activation ends the dialog, but every switch event of the close button is reported
  // as handled.
  if (mForm != nullptr && Activated(*mForm, controlId, data)) end();
  return true;
}

void ShowFolderSettingsDialog(TQuorbel&) {
  // Built anew for each call, so the fields show the settings as they are now.
  FolderSettingsDialog dialog(RunningAppResources());
  dialog.run(ModalDialogOwner());
}

void StoreFolderSetting(const char* setting, const std::string& value) {
  // The setting is written first, so the menu rebuild below already finds the new folder.
  WriteSettingString(TStr(setting), TStr(value.c_str()));
  // Copied into a string so that the comparisons below look at characters and not at pointers.
  const std::string name = setting;
  if (name == "AudioWorkDir" && gAudioWorkFolder != nullptr) gAudioWorkFolder->setPath(value);
  if (name == kInstrumentFolderSetting) RebuildInstrumentMenu();
}

}  // namespace app
