// The file menus of the root controller: trees of folders and structure files whose leaves
// carry menu command ids. The instrument menu (ids 10000 .. 11999) is filled from the
// instruments folder; the other menu (ids 8000 .. 9999) stays empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/FileName.h"

class TQuorbel;
class TSModul;

class InstrumentMenuNode {
 public:
  static constexpr int32_t kFolderId = -1;
  static constexpr int32_t kMaxDepth = 4;  // folders below this depth are not entered

  InstrumentMenuNode() = default;
  InstrumentMenuNode(InstrumentMenuNode* parent, int32_t commandId, const VM::QB::FileName& file);
  InstrumentMenuNode(const InstrumentMenuNode&) = delete;
  InstrumentMenuNode& operator=(const InstrumentMenuNode&) = delete;

  // Appends the folder's entries: each file of the kind with the next id from next (none once
  // next passes last), each sub-folder as a node filled the same way while the depth allows.
  // Children are sorted by file name.
  void Fill(const std::string& folder, int32_t kind, int32_t& next, int32_t last);
  void Clear() { mChildren.clear(); }
  // The node with the command id, depth first (null when none has it).
  const InstrumentMenuNode* Find(int32_t commandId) const;

  InstrumentMenuNode* GetParent() const { return mpParent; }
  int32_t GetDepth() const { return mDepth; }
  int32_t GetCommandId() const { return mCommandId; }
  const VM::QB::FileName& GetFile() const { return mFile; }
  const std::vector<std::unique_ptr<InstrumentMenuNode>>& GetChildren() const { return mChildren; }

 private:
  std::vector<std::unique_ptr<InstrumentMenuNode>> mChildren;
  InstrumentMenuNode* mpParent = nullptr;
  int32_t mDepth = 0;
  int32_t mCommandId = kFolderId;
  VM::QB::FileName mFile;
};

inline constexpr int32_t kFileMenuFirstId = 8000, kFileMenuLastId = 9999;
inline constexpr int32_t kInstrumentMenuFirstId = 10000, kInstrumentMenuLastId = 11999;
// The user setting that names the instruments folder.
inline constexpr const char* kInstrumentFolderSetting = "InstrumentDir";

// The program's two menus.
InstrumentMenuNode& GetFileMenu();
InstrumentMenuNode& GetInstrumentMenu();

// Refills the instrument menu from the instruments folder with every instrument file found
// there; true.
bool RebuildInstrumentMenu();
// Opens the file of the menu node with the command id into parent (TQuorbel::OpenStructureFile);
// false for ids outside 8000 .. 11999 and ids no node carries.
bool OpenFromFileMenu(TQuorbel& root, int32_t commandId, TSModul* parent);
