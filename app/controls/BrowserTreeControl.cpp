/*
 * Hangs a heap-allocated BrowserItem on tree nodes through their userData, and finds nodes again
 * by path or by the object their item stands for. Paths serve two ends: the expanded nodes saved
 * and restored around a rebuild, and a visit history that the caller keeps in a BrowserHistory.
 * Looking up a path can notify listeners so that they fill in children, which means a search may
 * change the tree. Nodes hold their items as plain integers, so items must be released before
 * their nodes are deleted.
 */
#include "app/controls/BrowserTreeControl.h"

#include <charconv>

#include "pxg/Library.h"
#include "structure/Port.h"
#include "structure/TSModul.h"

// ---- the item

void BrowserItem::Drop() {
  // mData may point into one of these three owners, so it is cleared along with them. mKind stays
  // as it was; the setters assign it right after.
  mBlock.reset();
  mPort.reset();
  mText.reset();
  mData = nullptr;
}

bool BrowserItem::SetReference(int32_t kind, void* data) {
  // Kinds that own their content are refused before Drop, so a failed call leaves the item as it
  // was. The data accepted here stays borrowed.
  if (OwnsBlock(kind) || OwnsText(kind)) return false;
  Drop();
  mKind = kind;
  mData = data;
  return true;
}

bool BrowserItem::SetBlock(int32_t kind, std::unique_ptr<std::byte[]> block) {
  // A port needs the typed entry that SetPortEntry builds, so kPort is refused here. The block
  // came by value: on refusal it is freed when the call returns.
  if (!OwnsBlock(kind) || kind == kPort) return false;
  Drop();
  mKind = kind;
  mBlock = std::move(block);
  mData = mBlock.get();
  return true;
}

bool BrowserItem::SetText(int32_t kind, const TStr& text) {
  if (!OwnsText(kind)) return false;
  Drop();
  mKind = kind;
  mText = std::make_unique<TStr>(text);
  mData = mText.get();
  return true;
}

// The item owns the entry made here, but only points at the port.
void BrowserItem::SetPortEntry(int32_t portKind, void* port) {
  Drop();
  mKind = kPort;
  mPort = std::make_unique<BrowserPortEntry>();
  mPort->kind = portKind;
  mPort->data = port;
  mData = mPort.get();
}

// ---- the control

namespace {

const TSModul* ModuleOf(const BrowserItem* item) {
  // The cast from void* holds only if the address was stored from a TSModul*. A module item whose
  // data is null counts as no module, so its path part is the bare name.
  return item != nullptr && item->kind() == BrowserItem::kModule ? static_cast<const TSModul*>(item->data()) : nullptr;
}

// A node's share of a path: modules add the serial mark and their number, so equal names stay
// apart.
std::string LabelPart(const VM::PXG::TreeItem& node) {
  // A module named "Lead" with mId 7 gives "Lead", the serial mark and "7".
  std::string part = node.name;
  if (const TSModul* module = ModuleOf(BrowserTreeControl::ItemOf(&node))) {
    part += BrowserTreeControl::kSerialMark;
    part += std::to_string(module->mId);
  }
  return part;
}

bool ParseSerial(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text has to be the number: "12" passes, while "12x" stops early and fails, as does a
  // value too large for int32_t.
  return error == std::errc() && at == end;
}

// Leaves the item of the node itself to the caller. Clearing userData keeps a later pass, such as
// the destructor's, from deleting an item twice.
void DeleteItemsBelow(VM::PXG::TreeItem& node) {
  for (auto& child : node.children) {
    DeleteItemsBelow(*child);
    delete BrowserTreeControl::ItemOf(child.get());
    child->userData = 0;
  }
}

}  // namespace

BrowserTreeControl::~BrowserTreeControl() {
  // Whatever the browser left: the items go with their nodes.
  DeleteItemsBelow(mRoot);
  delete ItemOf(&mRoot);
  mRoot.userData = 0;
}

void BrowserTreeControl::registerClass() {
  VM::PXG::RegisterControlClass(&BrowserTreeControl::typeName, &BrowserTreeControl::create);
}

// The new item has no content yet; the caller fills it through the item argument. It belongs to
// the tree, not to the caller.
BrowserTreeControl::Node* BrowserTreeControl::AddBrowserNode(Node* parent, const std::string& label,
                                                              BrowserItem** item) {
  if (parent == nullptr) parent = &mRoot;
  auto* fresh = new BrowserItem(parent);
  Node* node = addItem(parent, label, reinterpret_cast<std::intptr_t>(fresh), false, nullptr);
  if (item != nullptr) *item = fresh;
  return node;
}

// Builds the path from the target upwards as the recursion returns. The start node adds no part of
// its own, and when it is the target the path is left untouched.
bool BrowserTreeControl::GetNodePath(Node* start, Node* target, char separator, std::string& path) const {
  if (start == nullptr || target == nullptr) return false;
  if (start == target) return true;
  for (auto& child : start->children) {
    if (child.get() == target) {
      path = LabelPart(*child);
      return true;
    }
    std::string below;
    if (GetNodePath(child.get(), target, separator, below)) {
      path = LabelPart(*child) + separator + below;
      return true;
    }
  }
  return false;
}

// Matches the first part of the path against this node and hands the rest to its children.
// Ancestors of the target are expanded on the way; the target itself only when expand is set.
bool BrowserTreeControl::MatchPath(Node* node, char separator, const std::string& path, bool expand,
                                   Node*& found) {
  const std::size_t cut = path.find(separator);
  const std::string head = cut == std::string::npos ? path : path.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : path.substr(cut + 1);
  bool match = node->name == head;
  if (!match) {
    if (const TSModul* module = ModuleOf(ItemOf(node))) {
      const std::size_t mark = head.find(kSerialMark);
      int32_t serial = 0;
      // Name and number must both fit, so a path stored before a module was renamed no longer
      // finds it.
      match = mark != std::string::npos && node->name == head.substr(0, mark) &&
              ParseSerial(head.substr(mark + 1), serial) && serial == module->mId;
    }
  }
  if (!match) return false;
  const bool more = cut != std::string::npos;
  // Listeners may add the children only on this event, so it has to come before the descent below.
  if (!node->expanded && (more || expand)) {
    VM::PXG::TreeEvent event{0, nullptr, 0, 0, node};
    // A listener may destroy the control during the call; node must not be touched after that.
    const std::weak_ptr<const char> alive = lifetime();
    notifyListeners(VM::PXG::kTreeExpanded, &event, false);
    if (alive.expired()) return false;
    node->expanded = true;
  }
  if (!more) {
    found = node;
    return true;
  }
  for (auto& child : node->children)
    if (MatchPath(child.get(), separator, rest, expand, found)) return true;
  return false;
}

bool BrowserTreeControl::FindNodeByPath(Node*& node, char separator, const std::string& path, bool expand) {
  node = nullptr;
  // Children filled in by a listener may be added while we walk: index, not iterators.
  for (std::size_t i = 0; i < mRoot.children.size(); ++i)
    if (MatchPath(mRoot.children[i].get(), separator, path, expand, node)) return true;
  node = nullptr;
  return false;
}

// Parents are collected before their children, so restoring opens the tree from the top down.
void BrowserTreeControl::CollectExpandedPaths(Node* node) {
  if (node->expanded) {
    std::string path;
    if (GetNodePath(&mRoot, node, kPathSeparator, path)) mExpandedPaths.push_back(path);
  }
  for (auto& child : node->children) CollectExpandedPaths(child.get());
}

void BrowserTreeControl::SaveExpandedPaths() {
  mExpandedPaths.clear();
  CollectExpandedPaths(&mRoot);
}

void BrowserTreeControl::RestoreExpandedPaths() {
  // A path whose node is gone is passed over, and the others are still restored.
  for (const std::string& path : mExpandedPaths) {
    Node* node = nullptr;
    FindNodeByPath(node, kPathSeparator, path, true);
  }
}

// ---- history

bool BrowserTreeControl::AddToHistory(BrowserHistory& history, Node* node) const {
  std::string path;
  if (!GetNodePath(const_cast<Node*>(&mRoot), node, kPathSeparator, path)) return false;
  AppendHistoryPath(history, path);
  return true;
}

void BrowserTreeControl::AppendHistoryPath(BrowserHistory& history, const std::string& path) {
  auto& entries = history.entries;
  // A new visit drops the entries ahead of the current one: with A, B, C and the current at B,
  // adding D leaves A, B, D.
  if (history.current != entries.end()) entries.erase(std::next(history.current), entries.end());
  if (entries.size() >= kHistoryLimit) entries.pop_front();
  entries.push_back(path);
  // Set last, because the pop above may have removed the entry it pointed to.
  history.current = std::prev(entries.end());
}

bool BrowserTreeControl::IsHistoryAtFirst(const BrowserHistory& history) {
  return history.entries.empty() || history.current == history.entries.begin();
}

bool BrowserTreeControl::IsHistoryAtLast(const BrowserHistory& history) {
  return history.entries.empty() || history.current == history.entries.end() ||
         std::next(history.current) == history.entries.end();
}

bool BrowserTreeControl::GoToHistoryEntry(BrowserHistory& history, Node*& node) {
  node = nullptr;
  if (history.entries.empty() || history.current == history.entries.end()) return false;
  // Opens the ancestors but not the node itself. The node is scrolled to and handed back, not
  // selected here.
  if (!FindNodeByPath(node, kPathSeparator, *history.current, false)) return false;
  scrollToItem(node, false);
  return true;
}

bool BrowserTreeControl::GoForward(BrowserHistory& history, Node*& node) {
  if (IsHistoryAtLast(history)) return false;
  // The position moves before the look-up and stays moved even if the node is not found.
  ++history.current;
  return GoToHistoryEntry(history, node);
}

bool BrowserTreeControl::GoBack(BrowserHistory& history, Node*& node) {
  if (IsHistoryAtFirst(history)) return false;
  --history.current;
  return GoToHistoryEntry(history, node);
}

// ---- look-ups and renames

template <class Match>
bool BrowserTreeControl::FindNodeWhere(Node* start, Node*& node, const Match& match) const {
  node = nullptr;
  if (start == nullptr) return false;
  if (match(ItemOf(start))) {
    node = start;
    return true;
  }
  for (auto& child : start->children)
    if (FindNodeWhere(child.get(), node, match)) return true;
  node = nullptr;
  return false;
}

// Compares addresses only, so one search serves modules and ports of either direction.
bool BrowserTreeControl::FindNodeOfObject(Node* start, Node*& node, const void* object) const {
  return FindNodeWhere(start, node, [object](const BrowserItem* item) {
    if (item == nullptr) return false;
    if (item->kind() == BrowserItem::kModule) return item->data() == object;
    const BrowserPortEntry* port = item->portEntry();
    return port != nullptr && port->data == object;
  });
}

bool BrowserTreeControl::FindNodeOfInputPort(Node* start, Node*& node, const TInPort* port) const {
  return FindNodeWhere(start, node, [port](const BrowserItem* item) {
    const BrowserPortEntry* entry = item != nullptr ? item->portEntry() : nullptr;
    // Kind 4 marks input entries and 5 output entries; the address alone would not tell them
    // apart.
    return entry != nullptr && entry->kind == 4 && entry->data == port;
  });
}

bool BrowserTreeControl::FindNodeOfOutputPort(Node* start, Node*& node, const TOutPort* port) const {
  return FindNodeWhere(start, node, [port](const BrowserItem* item) {
    const BrowserPortEntry* entry = item != nullptr ? item->portEntry() : nullptr;
    return entry != nullptr && entry->kind == 5 && entry->data == port;
  });
}

template <class Match>
void BrowserTreeControl::RenameFirst(const Match& find, const TStr& name) {
  // Only the first node found is renamed. The name is copied into the node, so call this after the
  // object's own name has changed.
  for (auto& top : mRoot.children) {
    Node* node = nullptr;
    if (find(top.get(), node)) {
      node->name = name.ToStd();
      invalidate(0);
      return;
    }
  }
}

void BrowserTreeControl::RenameModuleNode(const TSModul* module) {
  if (module == nullptr) return;
  RenameFirst([&](Node* top, Node*& node) { return FindNodeOfObject(top, node, module); }, module->mName);
}

void BrowserTreeControl::RenameInputPortNode(const TInPort* port) {
  if (port == nullptr) return;
  RenameFirst([&](Node* top, Node*& node) { return FindNodeOfInputPort(top, node, port); }, port->mName);
}

void BrowserTreeControl::RenameOutputPortNode(const TOutPort* port) {
  if (port == nullptr) return;
  RenameFirst([&](Node* top, Node*& node) { return FindNodeOfOutputPort(top, node, port); }, port->mName);
}

// ---- releasing

void BrowserTreeControl::ReleaseItemsBelow(Node* node) {
  if (node != nullptr) DeleteItemsBelow(*node);
}

void BrowserTreeControl::CollapseNode(Node* node) {
  if (node == nullptr) return;
  // Has to come before deleteChildren, as the child nodes hold the only pointers to these items.
  // The node keeps its own item.
  ReleaseItemsBelow(node);
  deleteChildren(node);
}

// Leaves mExpandedPaths alone, so paths saved before clearing can be restored once the tree is
// filled again.
void BrowserTreeControl::Clear() {
  ReleaseItemsBelow(&mRoot);
  delete ItemOf(&mRoot);
  mRoot.userData = 0;
  deleteChildren(&mRoot);
  mRoot.expanded = false;
  mRoot.selected = false;
}

BrowserTreeControl::Node* BrowserTreeControl::GetNodeParent(const Node* node) const {
  if (node == nullptr || IsRootNode(node)) return nullptr;
  const BrowserItem* item = ItemOf(node);
  // The parent comes from the item, so a node without one yields null. For a top-level node it is
  // mRoot, which AddBrowserNode puts in place of a null parent.
  return item != nullptr ? item->parentNode() : nullptr;
}
