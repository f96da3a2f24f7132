// The browser's folder pages: the disk roots and the home folder, folders opened lazily in the
// tree, a folder's files listed with an icon per type, and the refresh of the folder pages.
#include <algorithm>
#include <cstdlib>

#include "app/browser/BrowserForm.h"
#include "app/shell/OneWindowFormManager.h"
#include "audiofiles/RecordBuffer.h"
#include "control/TQuorbel.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"

namespace app {

using VM::PXG::TreeItem;
using VM::QB::FileName;
using VM::QB::FileTypeHandle;
using VM::QB::kPathSeparator;

namespace {

// Fills the tree with disks and folders, and the list with the files of one folder. A tree item is
// backed by a record that holds a kind and a piece of path: top-level records hold full paths and
// deeper ones hold just a name, and GetItemPath joins them by walking up the parents. Folders are
// read one level at a time, and the type lists of the form decide which entries appear. A refresh
// has to save the expanded paths before it clears the page and restore them once the items are
// back.
constexpr int32_t kHomeFlag = 0x40;
constexpr int32_t kFolderClosedIcon = 5, kFolderOpenIcon = 6, kSnapshotIcon = 10, kSampleMapIcon = 13;

// A null type does not match, even if the list holds a null handle itself.
bool Holds(const std::vector<FileTypeHandle>& types, FileTypeHandle type) {
  return type != nullptr && std::find(types.begin(), types.end(), type) != types.end();
}

// A folder path with its trailing separators dropped (the root keeps its one).
std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

// The last name of a folder path.
std::string FolderName(const std::string& folder) {
  // "/a/b/" gives "b", while the root "/" gives an empty name.
  const std::string path = WithoutSeparator(folder);
  const size_t cut = path.find_last_of(kPathSeparator);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A folder setting as a folder path: "\\" read as "/", one trailing separator.
std::string AsFolderPath(const std::string& setting) {
  return VM::QB::NormalizeSeparators(setting, FileName::kFolder);
}

}  // namespace

// Lists the mounted volumes with their kinds, then the home folder under a flag of its own. If
// HOME is unset or empty, there is no home entry.
std::vector<BrowserDiskRoot> ReadDiskRoots() {
  std::vector<BrowserDiskRoot> roots;
  for (const VM::QB::Volume& volume : VM::QB::CurrentVolumes()) roots.push_back({volume.mRoot, volume.mKind});
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    std::string folder = home;
    if (folder.back() != kPathSeparator) folder += kPathSeparator;
    roots.push_back({folder, kHomeFlag});
  }
  return roots;
}

// Finds the icon by the text after the last dot. Returns -1 for a name without a dot, a name that
// ends in one, an extension with no unique type and a type without an icon.
int32_t FileTypeIcon(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot + 1 >= fileName.size()) return -1;
  const FileTypeHandle type = VM::QB::FindUniqueFileTypeByExtension(fileName.substr(dot + 1));
  if (type == nullptr) return -1;
  using namespace VM::QB;
  const std::pair<FileTypeHandle, int32_t> icons[] = {
      {gFileTypeEnsemble, 7}, {gFileTypeInstrument, 8}, {gFileTypeMacro, 9}, {gFileTypeSnapshot, 10},
      {gFileTypeWav, 12},     {gFileTypeAiff, 12},      {gFileTypeSd2, 12},  {gFileTypeSampleMap, 13},
      {gFileTypeMidi, 14},    {gFileTypeTable, 15},     {gFileTypeTga, 16},  {gFileTypeBitmap, 16},
      {gFileTypeText, 17}};
  // Handles that are null are passed over, so a type that is not registered cannot match.
  for (const auto& [t, icon] : icons)
    if (t != nullptr && t == type) return icon;
  return -1;
}

// Walks from the record up to the top and puts each part in front of the path. A record "Kits"
// below "/home/a" gives "/home/a/Kits/". A null record gives an empty path.
std::string GetItemPath(const BrowserItem* record) {
  std::string path;
  for (const BrowserItem* at = record; at != nullptr;) {
    const TStr* text = at->text();
    std::string part = text != nullptr ? text->ToStd() : std::string();
    const bool file = at->kind() == BrowserForm::kKindSnapshotFile || at->kind() == BrowserForm::kKindSampleMapFile;
    // Each part ends in a separator, except a snapshot or sample map file that is the starting
    // record: its path must end in the file name.
    if (!(file && at == record) && (part.empty() || part.back() != kPathSeparator)) part += kPathSeparator;
    path = part + path;
    at = BrowserTreeControl::ItemOf(at->parentNode());
  }
  return path;
}

void RefreshFolderBrowsers() {
  static bool running = false;
  BrowserShared* shared = GetBrowserShared();
  // The static flag stops a refresh that is set off from within a running one.
  if (running || shared == nullptr) return;
  running = true;
  // A refresh may not add or remove browsers; a copy keeps the walk safe if one does.
  const std::vector<BrowserForm*> browsers = shared->openBrowsers;
  for (BrowserForm* browser : browsers)
    if (browser->isShown()) browser->refreshFolderPage();
  running = false;
}

// ---- the tree

void BrowserForm::addDiskItems() {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return;
  for (const BrowserDiskRoot& entry : shared->diskRoots) addDiskItem(entry);
}

// Adds one top-level item. The flags are compared as whole values, not tested as bits, so a
// combination such as 1 with 8 matches no case and adds nothing.
void BrowserForm::addDiskItem(const BrowserDiskRoot& entry) {
  if (mTree == nullptr) return;
  int32_t kind = 0, icon = 0;
  std::string text = entry.name, object = entry.name;
  switch (entry.flags) {
    case kHomeFlag:
      kind = kKindHome;
      icon = 1;
      text = " Home";
      // The caption does not contain the path, so the record keeps the real folder, without its
      // last separator.
      object = WithoutSeparator(FileName(entry.name).getFolderPath());
      break;
    case 1: kind = kKindFixedDisk, icon = 2; break;
    case 2: kind = kKindCdDisk, icon = 3; break;
    case 8: kind = kKindRemovableDisk, icon = 4; break;
    case 0x10: kind = kKindNetworkDisk, icon = 0; break;
    default: return;
  }
  auto* record = new BrowserItem(mTree->root());
  record->SetText(kind, TStr::FromStd(object));
  TreeItem* node = mTree->addItem(mTree->root(), text, reinterpret_cast<std::intptr_t>(record), true, nullptr);
  node->closedFrame = node->openFrame = icon;
}

void BrowserForm::addInstrumentsFolder() {
  // The folder of the ensemble file serves as the default when the setting is absent; without a
  // root object the default is empty, and then no items are added.
  const std::string fallback = mRoot != nullptr ? mRoot->GetEnsembleFile().getFolderPath() : std::string();
  const std::string folder = ReadSettingString(TStr(kInstrumentsFolderSetting), TStr::FromStd(fallback)).ToStd();
  // No record stands above these items, so they are added as top-level ones with full paths.
  if (!folder.empty()) addFolderItems(AsFolderPath(folder), nullptr, kKindFolder, true);
}

void BrowserForm::addMacrosFolder() {
  // The audio work folder: the "AudioWorkDir" setting, else the program's own folder.
  const std::string folder = AudioWorkFolder().getFolderPath();
  if (!folder.empty()) addFolderItems(AsFolderPath(folder), nullptr, kKindFolder, true);
}

// Adds the accepted entries of one folder below parent, or at the top if parent is null, without
// going into subfolders. Returns false for an empty path, a missing tree or a vanished folder; a
// folder with nothing to show still returns true.
bool BrowserForm::addFolderItems(const std::string& path, TreeItem* parent, int32_t kind, bool atRoot) {
  if (path.empty() || mTree == nullptr) return false;
  if (parent == nullptr) parent = mTree->root();
  const BrowserItem* parentRecord = BrowserTreeControl::ItemOf(parent);
  std::string folder = path;
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  // The folder is checked just when the parent is a plain folder item; for disks, home and
  // top-level calls it goes straight to the listing.
  if (parentRecord != nullptr && parentRecord->kind() == kKindFolder && !VM::QB::FolderExists(FileName(folder)))
    return false;
  VM::QB::DirectoryIterator entries(VM::QB::BuiltinFileType(VM::QB::kTypeUnknown), FileName(folder), false);
  FileName entry;
  while (entries.next(entry)) {
    const bool isFolder = entry.isFolder();
    const FileTypeHandle type = isFolder ? VM::QB::gFileTypeFolder : entry.type();
    // The form's own type list filters first. Of what passes, just folders, snapshots and sample
    // maps get an item below.
    if (!Holds(mFolderTypes, type)) continue;
    int32_t itemKind = kind, icon = kFolderClosedIcon;
    std::string text, object;
    if (isFolder) {
      text = FolderName(entry.path());
      // "/m/Drums/" is stored as "/m/Drums" at the top but as "Drums" deeper down, where
      // GetItemPath supplies the rest from the parents. A full path there would repeat the
      // parent's part.
      object = atRoot ? WithoutSeparator(entry.path()) : text;
    } else if (type == VM::QB::gFileTypeSnapshot || type == VM::QB::gFileTypeSampleMap) {
      itemKind = type == VM::QB::gFileTypeSnapshot ? kKindSnapshotFile : kKindSampleMapFile;
      icon = type == VM::QB::gFileTypeSnapshot ? kSnapshotIcon : kSampleMapIcon;
      text = entry.name() + entry.extension();
      object = atRoot ? entry.path() : text;
    } else {
      continue;
    }
    auto* record = new BrowserItem(parent);
    record->SetText(itemKind, TStr::FromStd(object));
    TreeItem* node = mTree->addItem(parent, text, reinterpret_cast<std::intptr_t>(record), true, nullptr);
    node->closedFrame = icon;
    node->openFrame = isFolder ? kFolderOpenIcon : icon;
  }
  return true;
}

// ---- the list

void BrowserForm::listFolder(const std::string& path) {
  if (mList == nullptr) return;
  // The columns are set up before the path is checked, so an empty path still gets its column
  // layout, but no rows.
  mList->columnTitle[0].clear();
  mList->columnWidth[0] = mList->getIconAreaWidth();
  mList->columnTitle[1] = "Name";
  mList->columnWidth[1] = mWidths.mNameColumn;
  mList->columnEditMode[1] = 0;
  for (int c = 2; c < VM::PXG::kListColumns; ++c) mList->columnWidth[c] = -1;
  mList->setSelectionMode(2);
  if (path.empty()) return;
  VM::QB::DirectoryIterator entries(VM::QB::BuiltinFileType(VM::QB::kTypeUnknown), FileName(path), false);
  FileName entry;
  while (entries.next(entry)) {
    // Folders are left to the tree, and other files need a type the list accepts.
    if (entry.isFolder() || !Holds(mListTypes, entry.type())) continue;
    // The extension stays in the name, because FileTypeIcon works from it.
    const std::string name = entry.name() + entry.extension();
    const int32_t row = mList->addRow();
    mList->setCellText(row, 1, name.c_str(), nullptr);
    if (const int32_t icon = FileTypeIcon(name); icon != -1) mList->setRowIcon(row, icon);
  }
}

// Rebuilds the instruments or macros page in place; with neither switch on, as on the disks page,
// it does nothing. If both switches are on, instruments wins.
void BrowserForm::refreshFolderPage() {
  const bool instruments = pageSwitch(kInstrumentsSwitch) != nullptr && pageSwitch(kInstrumentsSwitch)->value() != 0;
  const bool macros = !instruments && pageSwitch(kMacrosSwitch) != nullptr && pageSwitch(kMacrosSwitch)->value() != 0;
  if ((!instruments && !macros) || mTree == nullptr) return;
  // The earlier value is put back at the end instead of 0, so a refresh made during another update
  // does not end that update's state.
  const uint8_t updating = mUpdating;
  mUpdating = 1;
  // The expanded paths are saved while the old items still exist, since clearPage comes next.
  mTree->SaveExpandedPaths();
  clearPage();
  if (instruments)
    addInstrumentsFolder();
  else
    addMacrosFolder();
  mTree->RestoreExpandedPaths();
  // The history is set to this page's own before restoreSelection runs.
  mActiveHistory = &mHistories[instruments ? kHistoryInstruments : kHistoryMacros];
  if (VM::PXG::SwitchControl* s = pageSwitch(instruments ? kInstrumentsSwitch : kMacrosSwitch)) s->setValue(1);
  restoreSelection();
  invalidateAll(0);
  mUpdating = updating;
}

}  // namespace app
