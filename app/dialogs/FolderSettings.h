// The work-folders dialog: a text field and a browse button per work folder and for the audio
// file editor. Typed folders are checked before they are taken; the browse buttons run the
// folder chooser (the file chooser for the editor). Each row writes its user setting, which the
// program reads where it needs the folder.
#pragma once

#include <cstdint>
#include <string>

#include "pxg/Control.h"
#include "pxg/Window.h"

namespace VM::PXG {
class Form;
class ResourceProvider;
class TextEditControl;
}  // namespace VM::PXG

class TQuorbel;

namespace app {

constexpr std::uint32_t kFolderSettingsFormId = 162;

// One row of the dialog: its setting, text field, browse button and chooser title.
struct FolderSettingRow {
  const char* setting;
  std::uint32_t field;
  std::uint32_t browse;
  const char* title;
  bool program;  // a program file (the audio file editor), not a folder
};
extern const FolderSettingRow kFolderSettingRows[7];

// The control handler of the dialog's form: only activations (100001) of the rows' fields and
// buttons are handled.
class FolderSettingsHandler : public VM::PXG::ControlListener {
 public:
  // The form's fields show the settings; the handler listens to every row.
  explicit FolderSettingsHandler(VM::PXG::Form& form);
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;

  // A typed folder: an existing one is taken and shown as its path; another shows
  // "DOESN'T EXIST: " and the text, the setting kept. False (nothing changed) for an empty text
  // or a folder that does not exist.
  bool CheckFolderField(VM::PXG::TextEditControl& field, const char* setting, const std::string& text);
  // The folder chooser with the title, starting at the setting when it is a folder; on OK the
  // setting and the field take the choice. False when cancelled.
  bool BrowseFolder(VM::PXG::TextEditControl& field, const char* setting, const char* title);
  // The editor: a typed path is taken when it names an existing file; the browse button runs
  // the open-file chooser for programs.
  bool CheckProgramField(VM::PXG::TextEditControl& field, const char* setting, const std::string& text);
  bool BrowseProgram(VM::PXG::TextEditControl& field, const char* setting, const char* title);

 private:
  VM::PXG::Form& mForm;
};

class FolderSettingsDialog : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  static constexpr std::uint32_t kCloseId = 1;

  explicit FolderSettingsDialog(VM::PXG::ResourceProvider* provider);
  ~FolderSettingsDialog() override;
  bool built() const { return mForm != nullptr; }
  VM::PXG::Form* form() const { return mForm; }
  // Shows the dialog modally over the owner until Close, Escape or the close box; false when it
  // could not be shown.
  bool run(VM::WKA::WindowBase* owner);
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;

 private:
  VM::PXG::Form* mForm = nullptr;  // owned by the manager
  std::unique_ptr<FolderSettingsHandler> mHandler;
};

// The setting takes the value; the ones the program holds in memory (the audio work folder, the
// instrument menu) follow it.
void StoreFolderSetting(const char* setting, const std::string& value);

// Runs the dialog over the main window (command 1264).
void ShowFolderSettingsDialog(TQuorbel& root);

}  // namespace app
