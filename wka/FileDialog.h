// The open, save and folder dialogs: the filter entries built from the registered file-type groups,
// their labels and patterns, the preselected entry and the default extension, and the chosen file
// or folder with its type. The choosers themselves are the platform's (platform/Launch.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qb/FileName.h"
#include "qb/FileTypes.h"

namespace VM::WKA {

class WindowBase;

// Modes of FileDialog::browse.
constexpr int kBrowseOpen = 0, kBrowseSave = 1, kBrowseFolder = 2;

// One filter entry: a group (its first member type) or a single type (group null).
struct FileDialogEntry {
  VM::QB::FileTypeGroupHandle group = nullptr;
  VM::QB::FileTypeHandle type = nullptr;
  bool singular = false;  // labelled with the singular name (save mode)
  bool operator==(const FileDialogEntry&) const = default;
};

// What the chooser is shown for the entries.
struct FileDialogFilters {
  std::vector<std::pair<std::string, std::string>> labelsAndPatterns;  // "Wave Files (*.wav;*.aif)", "*.wav;*.aif"
  int selected = -1;                                                    // entry preselected, -1 none
  std::string defaultExtension;  // the first extension of the entries without '*' or '?'
};

class FileDialog {
 public:
  FileDialog() = default;
  // Empties both names, the groups, the entries, the preferred group, the chosen type, the
  // all-files flag and the title.
  void reset();
  // Copies the title; null removes it.
  void setTitle(const char* text);
  // The file or folder to start in.
  void setInitialFolder(const VM::QB::FileName& name);
  void addFileTypeGroup(VM::QB::FileTypeGroupHandle group);

  // Empties the result and asks the user: kBrowseOpen an existing file (its type detected from
  // the extension), kBrowseSave a file to write (the type of the chosen entry; its first
  // extension added when the name has none), kBrowseFolder a folder (the folder type). True when
  // something was chosen; any other mode, a cancel or an empty answer give false. The chooser
  // shows over the owner's window.
  bool browse(int mode, const WindowBase* owner);

  // Rebuilds the entries for the mode (none for the folder mode) and answers what the chooser
  // shows.
  FileDialogFilters buildFilters(int mode);

  VM::QB::FileName result;
  VM::QB::FileName initial;
  std::vector<VM::QB::FileTypeGroupHandle> groups;
  std::vector<FileDialogEntry> entries;
  VM::QB::FileTypeGroupHandle preferredGroup = nullptr;  // its entry is preselected
  VM::QB::FileTypeHandle chosenType = nullptr;  // before a run: preselects; after a save: chosen
  bool allFiles = false;
  std::string title;
  bool hasTitle = false;

 private:
  bool browseFile(int mode, std::uint32_t ownerWindow);
  bool browseFolder(std::uint32_t ownerWindow);
};

// The folder chooser is the same dialog in kBrowseFolder mode.
using FolderDialog = FileDialog;

// The open dialog titled `title` for the files of one group, over the application's main window.
// It starts in the folder of the file last chosen through it for that group (the current folder
// before the first), and remembers the chosen file's folder for the group. True when a file was
// chosen (into `chosen`); a cancel leaves `chosen` as it was.
bool ChooseFileToOpen(const char* title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen);
// The same for the files of several groups, the first preselected; the folder is remembered for
// the first group.
bool ChooseFileToOpen(const char* title, const std::vector<VM::QB::FileTypeGroupHandle>& groups,
                      VM::QB::FileName& chosen);
// The save dialog titled `title` for the files of one group, over the application's main window.
// It proposes `chosen` when it names a file or folder (its folder, and its name for a file), else
// the folder last remembered for the group; the chosen file's folder is remembered for the group.
// True when a name was chosen (into `chosen`, typed by the entry in force); a cancel leaves
// `chosen` as it was.
bool ChooseFileToSave(const char* title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen);
// The folder remembered for the group (empty when none), and forgetting every remembered folder.
std::string RememberedFolder(VM::QB::FileTypeGroupHandle group);
void ForgetRememberedFolders();

}  // namespace VM::WKA
