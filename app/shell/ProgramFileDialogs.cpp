// The program's file dialogs over the framework's file dialog.
#include "app/shell/ProgramFileDialogs.h"

#include "audiofiles/AudioFileMap.h"
#include "control/SnapshotFile.h"
#include "qb/ProgramFileTypes.h"
#include "qb/FileSystem.h"
#include "qb/SettingFunctions.h"
#include "wka/Application.h"
#include "wka/FileDialog.h"

namespace app {

namespace {

// Puts up the snapshot open and save prompts and the sample editor locator through the framework's
// file dialog. Each call builds a fresh dialog, fills in the title, type groups and starting
// place, then browses with the main window as owner, or with no owner when there is no application
// object. The caller's argument is written only after browse succeeds, so a cancel leaves it
// untouched. Other subsystems reach these prompts through what InstallProgramFileDialogs
// registers.
const VM::WKA::WindowBase* DialogOwner() {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  return application != nullptr ? application->getMainWindow() : nullptr;
}

// The snapshot files folder of the settings ("SnapshotFilesFolder", set in the Folders dialog)
// when it names an existing folder, with its trailing separator; else empty.
std::string SnapshotFolder() {
  // Read again for each prompt, so a changed setting or a deleted folder counts from the next
  // prompt on.
  std::string folder = ReadSettingString(TStr("SnapshotFilesFolder"), TStr("")).ToStd();
  if (folder.empty()) return folder;
  // The test for empty above must come first, since back() on an empty string is undefined.
  if (folder.back() != '/') folder += '/';
  return VM::QB::FolderExists(VM::QB::FileName(folder)) ? folder : std::string();
}

class SnapshotDialogs : public ISnapshotFileDialogs {
 public:
  bool ChooseFileToOpen(const TStr& title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen) override {
    VM::WKA::FileDialog dialog;
    dialog.setTitle(title.ToStd().c_str());
    dialog.addFileTypeGroup(group);
    dialog.addFileTypeGroup(VM::QB::BuiltinFileTypeGroup(0));
    // The caller's group is preselected, with the built-in group 0 offered second.
    dialog.preferredGroup = group;
    const std::string folder = SnapshotFolder();
    if (!folder.empty()) dialog.setInitialFolder(VM::QB::FileName(folder));
    if (!dialog.browse(VM::WKA::kBrowseOpen, DialogOwner())) return false;
    chosen = dialog.result;
    return true;
  }

  bool ChooseFileToSave(const TStr& title, const TStr& proposedBaseName, VM::QB::FileTypeHandle type,
                        VM::QB::FileName& chosen) override {
    VM::WKA::FileDialog dialog;
    dialog.setTitle(title.ToStd().c_str());
    dialog.addFileTypeGroup(VM::QB::FileTypeGroupOf(type));
    dialog.chosenType = type;
    const std::string folder = SnapshotFolder();
    // The starting place can carry a whole proposed file: base name "Take" in "/banks/" with an
    // ssf type proposes "/banks/Take.ssf". The type is set before the extension, which is derived
    // from it.
    if (!proposedBaseName.IsEmpty()) {
      VM::QB::FileName proposal;
      if (!folder.empty()) proposal.setFolder(folder);
      proposal.setFileName(proposedBaseName.ToStd());
      proposal.setType(type);
      proposal.setExtensionFromType();
      dialog.setInitialFolder(proposal);
    } else if (!folder.empty()) {
      dialog.setInitialFolder(VM::QB::FileName(folder));
    }
    if (!dialog.browse(VM::WKA::kBrowseSave, DialogOwner())) return false;
    chosen = dialog.result;
    return true;
  }
};

// The sample-editing application, chosen among the programs; the configured path comes first.
bool LocateSampleEditor(std::string& path) {
  VM::WKA::FileDialog dialog;
  dialog.setTitle("Please locate sample-editing application");
  // The path is both input and output: a configured one sets where browsing starts.
  if (!path.empty()) dialog.setInitialFolder(VM::QB::FileName(path));
  if (VM::QB::gFileGroupApplications != nullptr) dialog.addFileTypeGroup(VM::QB::gFileGroupApplications);
  if (!dialog.browse(VM::WKA::kBrowseOpen, DialogOwner())) return false;
  path = dialog.result.path();
  return true;
}

}  // namespace

void InstallProgramFileDialogs() {
  // Static because the registered pointer has to stay valid after this function returns.
  static SnapshotDialogs snapshots;
  SetSnapshotFileDialogs(&snapshots);
  SetSampleEditorLocator(&LocateSampleEditor);
}

}  // namespace app
