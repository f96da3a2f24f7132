// The browser's tree: the form library's tree with paths that find a place again after the tree
// was rebuilt, a history of visited places with back and forward, the expanded state kept across
// a rebuild, and the look-ups and renames of the nodes that stand for modules and ports.
// Paths are label texts joined by a separator; the paths the browser keeps use the zero byte,
// so they are handled as std::string with their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/TStr.h"
#include "pxg/TreeControl.h"

class TSModul;
class TInPort;
class TOutPort;

// The inner record of a port entry (kind 5): kind 4 an input port, 5 an output port.
struct BrowserPortEntry {
  void* data = nullptr;
  int32_t kind = 0;
};

// The browser's record on each node. The data is owned by kind: 2, 3 and 5 a block, 7 to 12,
// 14 and 15 a text; other kinds point at something the item does not own.
class BrowserItem {
 public:
  static constexpr int32_t kModule = 1;
  static constexpr int32_t kPort = 5;

  explicit BrowserItem(VM::PXG::TreeItem* parentNode) : mParentNode(parentNode) {}
  BrowserItem(const BrowserItem&) = delete;
  BrowserItem& operator=(const BrowserItem&) = delete;

  void* data() const { return mData; }
  int32_t kind() const { return mKind; }
  VM::PXG::TreeItem* parentNode() const { return mParentNode; }

  // Data the item does not own; false (and nothing changed) for a kind that owns its data.
  bool SetReference(int32_t kind, void* data);
  // A block for kinds 2, 3 and 5; false for another kind.
  bool SetBlock(int32_t kind, std::unique_ptr<std::byte[]> block);
  // A text for kinds 7 to 12, 14 and 15; false for another kind.
  bool SetText(int32_t kind, const TStr& text);
  // Kind 5 with its inner record (portKind 4 input, 5 output).
  void SetPortEntry(int32_t portKind, void* port);
  const BrowserPortEntry* portEntry() const { return mKind == kPort ? static_cast<BrowserPortEntry*>(mData) : nullptr; }
  const TStr* text() const { return mText.get(); }

  static bool OwnsBlock(int32_t kind) { return kind == 2 || kind == 3 || kind == 5; }
  static bool OwnsText(int32_t kind) { return (kind >= 7 && kind <= 12) || kind == 14 || kind == 15; }

 private:
  void Drop();

  void* mData = nullptr;
  int32_t mKind = 0;
  VM::PXG::TreeItem* mParentNode;
  std::unique_ptr<std::byte[]> mBlock;
  std::unique_ptr<BrowserPortEntry> mPort;
  std::unique_ptr<TStr> mText;
};

// Visited places, oldest first; the position marks the current entry (end() while empty).
struct BrowserHistory {
  BrowserHistory() = default;
  BrowserHistory(const BrowserHistory&) = delete;
  BrowserHistory& operator=(const BrowserHistory&) = delete;
  std::list<std::string> entries;
  std::list<std::string>::iterator current = entries.end();
};

class BrowserTreeControl : public VM::PXG::TreeControl {
 public:
  using Node = VM::PXG::TreeItem;
  static constexpr char kPathSeparator = '\0';
  static constexpr char kSerialMark = '\1';
  // The history holds at most this many entries.
  static constexpr std::size_t kHistoryLimit = 51;

  BrowserTreeControl() = default;
  ~BrowserTreeControl() override;
  static const char* typeName() { return "BrowserTree"; }
  static VM::PXG::Control* create() { return new BrowserTreeControl(); }
  static void registerClass();

  // A new node under parent (null: the root) carrying a fresh item whose parent is that node.
  Node* AddBrowserNode(Node* parent, const std::string& label, BrowserItem** item = nullptr);
  static BrowserItem* ItemOf(const Node* node) {
    return node == nullptr ? nullptr : reinterpret_cast<BrowserItem*>(node->userData);
  }

  // The labels from below start down to target, joined by separator; true when found. The
  // path is left as it was when target is start.
  bool GetNodePath(Node* start, Node* target, char separator, std::string& path) const;
  // Top-level nodes in order; a node still collapsed on the way is announced with
  // kTreeExpanded first (so the browser fills it) and then marked expanded.
  bool FindNodeByPath(Node*& node, char separator, const std::string& path, bool expand);

  void SaveExpandedPaths();
  void RestoreExpandedPaths();
  const std::list<std::string>& savedExpandedPaths() const { return mExpandedPaths; }

  bool AddToHistory(BrowserHistory& history, Node* node) const;
  static void AppendHistoryPath(BrowserHistory& history, const std::string& path);
  static bool IsHistoryAtFirst(const BrowserHistory& history);
  static bool IsHistoryAtLast(const BrowserHistory& history);
  bool GoToHistoryEntry(BrowserHistory& history, Node*& node);
  bool GoForward(BrowserHistory& history, Node*& node);
  bool GoBack(BrowserHistory& history, Node*& node);

  bool FindNodeOfObject(Node* start, Node*& node, const void* object) const;
  bool FindNodeOfInputPort(Node* start, Node*& node, const TInPort* port) const;
  bool FindNodeOfOutputPort(Node* start, Node*& node, const TOutPort* port) const;
  void RenameModuleNode(const TSModul* module);
  void RenameInputPortNode(const TInPort* port);
  void RenameOutputPortNode(const TOutPort* port);

  // Deletes the items of every node below node (node keeps its own).
  void ReleaseItemsBelow(Node* node);
  void CollapseNode(Node* node);
  void Clear();
  Node* GetNodeParent(const Node* node) const;
  bool IsRootNode(const Node* node) const { return node == &mRoot; }

 private:
  template <class Match>
  bool FindNodeWhere(Node* start, Node*& node, const Match& match) const;
  template <class Match>
  void RenameFirst(const Match& match, const TStr& name);
  bool MatchPath(Node* node, char separator, const std::string& path, bool expand, Node*& found);
  void CollectExpandedPaths(Node* node);

  std::list<std::string> mExpandedPaths;
};
