// The root controller's file menus over the instruments folder.
#include "control/InstrumentMenu.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "control/TQuorbel.h"
#include "qb/SettingFunctions.h"
#include "structure/files/StructureFiles.h"

// Builds a tree of menu nodes from a folder on disk and opens the file behind a chosen command id.
// RebuildInstrumentMenu empties the instrument menu and refills it through Fill, which calls
// itself for subfolders. OpenFromFileMenu looks the id up with Find and passes the file to the
// root controller.
InstrumentMenuNode::InstrumentMenuNode(InstrumentMenuNode* parent, int32_t commandId, const VM::QB::FileName& file)
    : mpParent(parent), mDepth(parent != nullptr ? parent->mDepth + 1 : 0), mCommandId(commandId), mFile(file) {}

// next is shared by reference through the recursion, so file ids do not repeat across subfolders.
// An error while reading ends the loop and keeps the entries found so far.
void InstrumentMenuNode::Fill(const std::string& folder, int32_t kind, int32_t& next, int32_t last) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end && next <= last; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string path = entry.path().string();
    std::error_code typeError;
    if (entry.is_directory(typeError)) {
      // Limits the recursion: a folder whose node would reach depth kMaxDepth is left out.
      if (mDepth + 1 >= kMaxDepth) continue;
      auto child = std::make_unique<InstrumentMenuNode>(this, kFolderId, VM::QB::FileName(path));
      child->Fill(path, kind, next, last);
      mChildren.push_back(std::move(child));
    } else if (entry.is_regular_file(typeError)) {
      VM::QB::FileName file(path);
      if (StructureFileKindOf(file) == kind) mChildren.push_back(std::make_unique<InstrumentMenuNode>(this, next++, file));
    }
  }
  // Ids were given in directory order, so they need not rise along the sorted menu.
  std::sort(mChildren.begin(), mChildren.end(),
            [](const auto& a, const auto& b) { return a->mFile.path() < b->mFile.path(); });
}

const InstrumentMenuNode* InstrumentMenuNode::Find(int32_t commandId) const {
  if (mCommandId == commandId) return this;
  for (const auto& child : mChildren)
    if (const InstrumentMenuNode* found = child->Find(commandId)) return found;
  return nullptr;
}

InstrumentMenuNode& GetFileMenu() {
  static InstrumentMenuNode menu;
  return menu;
}

InstrumentMenuNode& GetInstrumentMenu() {
  static InstrumentMenuNode menu;
  return menu;
}

bool RebuildInstrumentMenu() {
  InstrumentMenuNode& menu = GetInstrumentMenu();
  menu.Clear();
  const std::string folder = ReadSettingString(TStr(kInstrumentFolderSetting), TStr("")).ToStd();
  int32_t next = kInstrumentMenuFirstId;
  // Without a configured folder the menu stays empty, but the browser is still refreshed.
  if (!folder.empty()) menu.Fill(folder, kFileInstrument, next, kInstrumentMenuLastId);
  if (TQuorbel* root = GetRootController()) root->RefreshBrowserStructure();
  return true;
}

bool OpenFromFileMenu(TQuorbel& root, int32_t commandId, TSModul* parent) {
  if (commandId < kFileMenuFirstId || commandId > kInstrumentMenuLastId) return false;
  // The file menu is searched first and wins if both hold the id.
  const InstrumentMenuNode* node = GetFileMenu().Find(commandId);
  if (node == nullptr) node = GetInstrumentMenu().Find(commandId);
  if (node == nullptr) return false;
  root.OpenStructureFile(parent, node->GetFile());
  return true;
}
