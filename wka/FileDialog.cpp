// The open, save and folder dialogs over the platform's choosers.
#include "wka/FileDialog.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/Launch.h"
#include "wka/Application.h"
#include "wka/Window.h"

namespace VM::WKA {

namespace {

using VM::QB::FileTypeGroupHandle;
using VM::QB::FileTypeHandle;

// An extension such as "*" fits a filter pattern but cannot be appended to a file name, so both
// places that pick an extension to add ask this first.
bool HasWildcard(const std::string& extension) { return extension.find_first_of("*?") != std::string::npos; }

// The extensions of an entry: a group's of all its member types in order, a type's own.
std::vector<std::string> ExtensionsOf(const FileDialogEntry& entry) {
  std::vector<std::string> out;
  // The group is tested first because a group entry also has a type, its first member, which must
  // not narrow the pattern to that one type.
  if (entry.group != nullptr) {
    for (FileTypeHandle type : entry.group->mTypes) {
      if (type != nullptr) out.insert(out.end(), type->mExtensions.begin(), type->mExtensions.end());
    }
  } else if (entry.type != nullptr) {
    out = entry.type->mExtensions;
  }
  return out;
}

std::string CurrentFolder() {
  // The error_code form does not throw. If the current folder cannot be read, the answer is empty
  // and the chooser gets no initial folder.
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

// The folder part without its trailing separator; the root "/" stays.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && VM::QB::IsPathSeparator(folder.back())) folder.pop_back();
  return folder;
}

}  // namespace

void FileDialog::reset() {
  result.clear();
  initial.clear();
  groups.clear();
  entries.clear();
  preferredGroup = nullptr;
  chosenType = nullptr;
  allFiles = false;
  title.clear();
  hasTitle = false;
}

void FileDialog::setTitle(const char* text) {
  hasTitle = text != nullptr;
  // A std::string cannot be assigned from a null pointer, so null becomes empty text and hasTitle
  // keeps the difference.
  title = text != nullptr ? text : "";
}

void FileDialog::setInitialFolder(const VM::QB::FileName& name) { initial = name; }

// Takes the handle as it is. Null and empty groups are dropped later, in buildFilters; a group
// added twice is listed twice.
void FileDialog::addFileTypeGroup(FileTypeGroupHandle group) { groups.push_back(group); }

// Builds the entries first and then one label and pattern for each, in the same order. browseFile
// relies on that order to turn the chooser's filter index back into an entry.
FileDialogFilters FileDialog::buildFilters(int mode) {
  entries.clear();
  allFiles = false;
  FileDialogFilters filters;
  if (mode != kBrowseOpen && mode != kBrowseSave) return filters;
  const FileTypeGroupHandle all = VM::QB::BuiltinFileTypeGroup(0);
  // The null test keeps an unset chosenType from matching a null member of a group.
  const auto isChosen = [this](FileTypeHandle type) { return chosenType != nullptr && type == chosenType; };
  // The all-files group is held back here: open mode appends it last, save mode leaves it out.
  const auto offered = [all](FileTypeGroupHandle group) {
    return group != nullptr && group != all && !group->mTypes.empty();
  };
  if (mode == kBrowseOpen) {
    // A group entry for each group, before the single types.
    for (FileTypeGroupHandle group : groups) {
      if (group != nullptr && group == all) allFiles = true;
      if (!offered(group)) continue;
      entries.push_back({group, group->mTypes.front(), false});
      // A later match replaces an earlier one. With WAV chosen and a group of WAV and AIFF, the
      // group entry 0 is selected first, then the WAV entry 1 takes over. A group of one has no
      // single entry in open mode, so its group entry stays selected.
      if ((preferredGroup != nullptr && group == preferredGroup) || isChosen(group->mTypes.front())) {
        filters.selected = static_cast<int>(entries.size()) - 1;
      }
    }
  }
  // The single types: in open mode only of groups with two or more, in save mode of all.
  for (FileTypeGroupHandle group : groups) {
    // In open mode a group of one would show the same pattern twice, once as group and once as
    // type.
    if (!offered(group) || (mode == kBrowseOpen && group->mTypes.size() < 2)) continue;
    for (FileTypeHandle type : group->mTypes) {
      if (type == nullptr) continue;
      entries.push_back({nullptr, type, mode == kBrowseSave});
      if (isChosen(type)) filters.selected = static_cast<int>(entries.size()) - 1;
    }
  }
  if (mode == kBrowseOpen && allFiles) {
    // This entry has no type, so code reading entries must look at the group before using the
    // type.
    entries.push_back({all, nullptr, false});
    if (preferredGroup != nullptr && preferredGroup == all) filters.selected = static_cast<int>(entries.size()) - 1;
  }

  for (const FileDialogEntry& entry : entries) {
    const std::string& singular = entry.group != nullptr ? entry.group->mSingular : entry.type->mSingular;
    const std::string& plural = entry.group != nullptr ? entry.group->mPlural : entry.type->mPlural;
    std::string label = entry.singular ? singular : plural;
    std::string pattern;
    const std::vector<std::string> extensions = ExtensionsOf(entry);
    for (std::size_t i = 0; i < extensions.size(); ++i) {
      // The extensions "wav" and "aif" of "Audio Files" give the label "Audio Files (*.wav;*.aif)"
      // and the pattern "*.wav;*.aif". Without extensions the label stays bare and the pattern is
      // empty.
      label += (i == 0 ? " (*." : ";*.") + extensions[i];
      pattern += (i == 0 ? "*." : ";*.") + extensions[i];
      // The first usable extension over the entries wins, whichever entry is preselected: with
      // AIFF selected after WAV it is still "wav".
      if (filters.defaultExtension.empty() && !HasWildcard(extensions[i])) filters.defaultExtension = extensions[i];
    }
    if (!extensions.empty()) label += ")";
    filters.labelsAndPatterns.emplace_back(std::move(label), std::move(pattern));
  }
  return filters;
}

bool FileDialog::browse(int mode, const WindowBase* owner) {
  // Emptied before the mode is looked at, so a refused mode does not leave an earlier choice
  // behind.
  result.clear();
  const std::uint32_t ownerWindow = owner != nullptr ? owner->getWindowHandle() : 0;
  if (mode == kBrowseOpen || mode == kBrowseSave) return browseFile(mode, ownerWindow);
  if (mode == kBrowseFolder) return browseFolder(ownerWindow);
  return false;
}

bool FileDialog::browseFile(int mode, std::uint32_t ownerWindow) {
  // Has to come before chosenType is cleared below, because the old value decides the
  // preselection.
  const FileDialogFilters filters = buildFilters(mode);
  platform::FileChooserRequest request;
  request.ownerWindow = ownerWindow;
  request.title = hasTitle ? title : "";
  request.filters = filters.labelsAndPatterns;
  // The chooser counts filters from 1, so entry 0 becomes 1 and no preselection, -1, becomes 0.
  request.filterIndex = filters.selected + 1;
  request.defaultExtension = filters.defaultExtension;
  // The initial name's folder (the current folder when it has none) and a file's name.
  if (initial.kind() != VM::QB::FileName::kUndecided) {
    request.initialFolder = WithoutTrailingSeparator(initial.getFolderPath());
    if (initial.isFile()) request.initialName = initial.name() + initial.extension();
  }
  if (request.initialFolder.empty()) request.initialFolder = CurrentFolder();

  const std::optional<platform::FileChoice> choice =
      mode == kBrowseOpen ? platform::chooseOpenFile(request) : platform::chooseSaveFile(request);
  // From here on chosenType is a result. It stays null after an open or a cancel, so a caller must
  // set it again to preselect a type in the next run.
  chosenType = nullptr;
  if (!choice || choice->path.empty()) {
    result.clear();
    return false;
  }
  result.setPath(choice->path);
  if (result.path().empty()) return false;  // refused as too long
  if (mode == kBrowseOpen) {
    // Opening goes by the file's own extension; the filter that was in force plays no part.
    result.detectType();
    return true;
  }
  // The type of the entry in force; an index outside the entries gives none.
  const int index = choice->filterIndex - 1;
  // Undoes the 1-based count: filter 2 is entries[1]. The bounds are checked because the index
  // comes from the chooser.
  if (index >= 0 && index < static_cast<int>(entries.size())) chosenType = entries[static_cast<std::size_t>(index)].type;
  result.setType(chosenType);
  // A size of 0 or 1 means no extension or a lone dot. "/tmp/take" saved under the AIFF entry
  // becomes "/tmp/take.aif", while "/tmp/take.wav" keeps its extension and still gets the AIFF
  // type.
  if (chosenType != nullptr && result.extension().size() <= 1) {
    const char* extension = VM::QB::FirstExtensionOf(chosenType);
    if (extension != nullptr && *extension != '\0' && !HasWildcard(extension)) result.setExtension(extension, false);
  }
  return true;
}

bool FileDialog::browseFolder(std::uint32_t ownerWindow) {
  entries.clear();
  platform::FolderChooserRequest request;
  request.ownerWindow = ownerWindow;
  request.title = hasTitle ? title : "";
  // For an initial file this is the folder it lies in. Unlike browseFile, an empty folder is
  // passed on as it is.
  request.initialFolder = WithoutTrailingSeparator(initial.getFolderPath());
  const std::optional<std::string> folder = platform::chooseFolder(request);
  if (!folder || folder->empty()) return false;
  result.setFolder(*folder);
  result.setType(VM::QB::BuiltinFileType(VM::QB::kTypeDirectory));
  return !result.path().empty();
}

namespace {
// The folder of the file last chosen for each group, as a program path with its separator.
std::map<VM::QB::FileTypeGroupHandle, std::string>& RememberedFolders() {
  // Built at the first call and shared by the open and save functions until the program ends. Null
  // is a valid key.
  static std::map<VM::QB::FileTypeGroupHandle, std::string> folders;
  return folders;
}
}  // namespace

std::string RememberedFolder(VM::QB::FileTypeGroupHandle group) {
  // Uses find, since indexing would add an empty entry for each group asked about.
  const auto found = RememberedFolders().find(group);
  return found != RememberedFolders().end() ? found->second : std::string();
}

void ForgetRememberedFolders() { RememberedFolders().clear(); }

bool ChooseFileToOpen(const char* title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen) {
  return ChooseFileToOpen(title, std::vector<VM::QB::FileTypeGroupHandle>{group}, chosen);
}

bool ChooseFileToOpen(const char* title, const std::vector<VM::QB::FileTypeGroupHandle>& groups,
                      VM::QB::FileName& chosen) {
  FileDialog dialog;
  dialog.setTitle(title);
  // Taken before the null groups are skipped: if the first is null, nothing is preselected and the
  // folder is remembered under null.
  const VM::QB::FileTypeGroupHandle first = groups.empty() ? nullptr : groups.front();
  for (VM::QB::FileTypeGroupHandle group : groups)
    if (group != nullptr) dialog.addFileTypeGroup(group);
  dialog.preferredGroup = first;
  const std::string folder = RememberedFolder(first);
  // The remembered path ends with its separator, which makes the name a folder and not a file.
  if (!folder.empty()) dialog.setInitialFolder(VM::QB::FileName(folder));
  Application* application = Application::getInstance();
  if (!dialog.browse(kBrowseOpen, application != nullptr ? application->getMainWindow() : nullptr)) return false;
  chosen = dialog.result;
  RememberedFolders()[first] = chosen.getFolderPath();
  return true;
}

bool ChooseFileToSave(const char* title, VM::QB::FileTypeGroupHandle group, VM::QB::FileName& chosen) {
  FileDialog dialog;
  dialog.setTitle(title);
  if (group != nullptr) dialog.addFileTypeGroup(group);
  dialog.preferredGroup = group;
  if (!chosen.path().empty()) {
    // A name passed in goes before the remembered folder, so saving again starts at the file's
    // present place.
    dialog.setInitialFolder(chosen);
  } else {
    const std::string folder = RememberedFolder(group);
    if (!folder.empty()) dialog.setInitialFolder(VM::QB::FileName(folder));
  }
  Application* application = Application::getInstance();
  if (!dialog.browse(kBrowseSave, application != nullptr ? application->getMainWindow() : nullptr)) return false;
  chosen = dialog.result;
  // Reads the folder after chosen has been replaced, so the new place is remembered and not the
  // one proposed.
  RememberedFolders()[group] = chosen.getFolderPath();
  return true;
}

}  // namespace VM::WKA
