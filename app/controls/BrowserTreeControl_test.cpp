/*
 * Exercises the browser tree without a form or window: a small fixed tree is built node by node,
 * and a listener writes down the label of each node announced as expanding. Paths taken from nodes
 * go back into the look-ups, the saved expanded state and the history, so one path format is
 * checked through all three. The remaining tests cover renaming and the items on the nodes. Each
 * test builds its own data, because searching by path leaves nodes expanded.
 */
#include "app/controls/BrowserTreeControl.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "structure/TSModul.h"

namespace {

using Node = BrowserTreeControl::Node;

// Records the nodes announced as expanding.
struct ExpandRecorder : VM::PXG::ControlListener {
  // Labels are kept instead of node pointers, so the record can still be compared after the tree
  // was cleared.
  std::vector<std::string> expanded;
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId == VM::PXG::kTreeExpanded) expanded.push_back(static_cast<VM::PXG::TreeEvent*>(data)->item->name);
    return true;
  }
};

// Joins labels with the zero byte. The flag, not path.empty(), decides about the separator, so an
// empty first label still gets one: {"", "x"} gives a zero byte and then x.
std::string P(std::initializer_list<const char*> labels) {
  std::string path;
  bool first = true;
  for (const char* l : labels) {
    if (!first) path += '\0';
    path += l;
    first = false;
  }
  return path;
}

// A: { x, x, y: { z } }, "": {}, B: { x }, and two modules named "m" (ids 7 and 9).
struct TreeFixture {
  BrowserTreeControl tree;
  ExpandRecorder recorder;
  // The module items only refer to these two, so they live in the fixture beside the tree.
  TSModul m7{nullptr, nullptr, 0}, m9{nullptr, nullptr, 0};
  Node *a, *ax1, *ax2, *ay, *ayz, *empty, *b, *bx, *mod7, *mod9;
  TreeFixture() {
    tree.addListener(&recorder);
    a = tree.AddBrowserNode(nullptr, "A");
    ax1 = tree.AddBrowserNode(a, "x");
    ax2 = tree.AddBrowserNode(a, "x");
    ay = tree.AddBrowserNode(a, "y");
    ayz = tree.AddBrowserNode(ay, "z");
    empty = tree.AddBrowserNode(nullptr, "");
    b = tree.AddBrowserNode(nullptr, "B");
    bx = tree.AddBrowserNode(b, "x");
    // The id becomes the serial in a module's path and is the one thing that tells the two "m"
    // paths apart.
    m7.mId = 7;
    m9.mId = 9;
    BrowserItem* item = nullptr;
    mod7 = tree.AddBrowserNode(nullptr, "m", &item);
    item->SetReference(BrowserItem::kModule, &m7);
    mod9 = tree.AddBrowserNode(nullptr, "m", &item);
    item->SetReference(BrowserItem::kModule, &m9);
  }
  std::string PathOf(Node* n) {
    std::string path;
    EXPECT_TRUE(tree.GetNodePath(tree.root(), n, '\0', path));
    return path;
  }
};

// A node on the way to the target is announced even if the search then fails; the target itself is
// announced only when expand is asked.
TEST(BrowserTreePaths, FindNodeByPathCases) {
  struct Case {
    const char* what;
    std::string path;
    bool expand;
    const char* found;  // "A/x1" style name of the expected node, or null
    std::vector<std::string> events;
  };
  // The serial digit is a separate string because a hex escape takes every hex digit after it:
  // "\x019" would be read as one escape.
  const std::vector<Case> cases = {
      {"top level without separator", "B", false, "b", {}},
      {"top level, expand asked", "B", true, "b", {"B"}},
      {"equal siblings find the first", P({"A", "x"}), false, "ax1", {"A"}},
      {"deeper path expands on the way", P({"A", "y", "z"}), false, "ayz", {"A", "y"}},
      {"same head, other branch", P({"B", "x"}), false, "bx", {"B"}},
      {"empty path is the empty label", "", false, "empty", {}},
      {"module by serial", std::string("m\x01") + "9", false, "mod9", {}},
      {"module name alone finds the first", "m", false, "mod7", {}},
      {"wrong serial", std::string("m\x01") + "8", false, nullptr, {}},
      {"serial with trailing text", std::string("m\x01") + "9x", false, nullptr, {}},
      {"gone node", P({"A", "q"}), false, nullptr, {"A"}},
      {"unknown top level", "C", false, nullptr, {}},
  };
  for (const Case& c : cases) {
    // A fresh tree per case: nodes expanded by an earlier case would not be announced again.
    TreeFixture f;
    const std::map<std::string, Node*> names = {{"b", f.b},     {"ax1", f.ax1},       {"ayz", f.ayz},
                                                {"bx", f.bx},   {"empty", f.empty},   {"mod9", f.mod9},
                                                {"mod7", f.mod7}};
    // Starts at a real node, so the null expected after a failed search proves that the look-up
    // resets it.
    Node* node = f.a;
    const bool ok = f.tree.FindNodeByPath(node, '\0', c.path, c.expand);
    EXPECT_EQ(ok, c.found != nullptr) << c.what;
    EXPECT_EQ(node, c.found ? names.at(c.found) : nullptr) << c.what;
    EXPECT_EQ(f.recorder.expanded, c.events) << c.what;
  }
}

TEST(BrowserTreePaths, PathsRoundTripAndModulesCarryTheirSerial) {
  TreeFixture f;
  for (Node* n : {f.ax2, f.ayz, f.bx, f.mod9, f.empty}) {
    Node* found = nullptr;
    ASSERT_TRUE(f.tree.FindNodeByPath(found, '\0', f.PathOf(n), false));
    EXPECT_EQ(found, n == f.ax2 ? f.ax1 : n);  // equal labels: the first
  }
  EXPECT_EQ(f.PathOf(f.mod9), std::string("m\x01") + "9");
  std::string untouched = "keep";
  // A target equal to start is found with nothing to add, which is why "keep" stays.
  EXPECT_TRUE(f.tree.GetNodePath(f.a, f.a, '/', untouched));
  EXPECT_EQ(untouched, "keep");
  // The z node lies under A, not under B, so the search from B fails.
  EXPECT_FALSE(f.tree.GetNodePath(f.b, f.ayz, '/', untouched));
}

TEST(BrowserTreePaths, ExpandedStateSurvivesARebuild) {
  TreeFixture f;
  f.tree.root()->expanded = true;
  f.ay->expanded = true;
  f.a->expanded = true;
  f.tree.SaveExpandedPaths();
  // Parents come before their children whatever order the flags were set in. The root has no label
  // of its own, so its path is the empty string.
  EXPECT_EQ(f.tree.savedExpandedPaths(), (std::list<std::string>{"", "A", P({"A", "y"})}));
  f.tree.Clear();
  EXPECT_FALSE(f.tree.root()->expanded);
  EXPECT_TRUE(f.tree.root()->children.empty());
  // The browser refills the top level, then each expansion as it is announced.
  Node* a = f.tree.AddBrowserNode(nullptr, "A");
  f.tree.AddBrowserNode(nullptr, "");  // the saved root path finds only this empty label
  Node* y = f.tree.AddBrowserNode(a, "y");
  // From here the fixture's own node pointers belong to the old tree; only a and y are used.
  f.recorder.expanded.clear();
  f.tree.RestoreExpandedPaths();
  EXPECT_TRUE(a->expanded);
  EXPECT_TRUE(y->expanded);
  // A is announced once although two saved paths lead through it: the first leaves it expanded, so
  // "A", "y" announces just y.
  EXPECT_EQ(f.recorder.expanded, (std::vector<std::string>{"", "A", "y"}));
  EXPECT_EQ(f.tree.GetNodeParent(y), a);
  EXPECT_EQ(f.tree.GetNodeParent(f.tree.root()), nullptr);
}

TEST(BrowserTreeHistory, AppendBackAndForward) {
  BrowserHistory h;
  EXPECT_TRUE(BrowserTreeControl::IsHistoryAtFirst(h));
  EXPECT_TRUE(BrowserTreeControl::IsHistoryAtLast(h));
  for (int i = 0; i < 60; ++i) BrowserTreeControl::AppendHistoryPath(h, std::to_string(i));
  // 60 appended with a limit of 51 drops the 9 oldest, "0" to "8", so "9" is now in front.
  EXPECT_EQ(h.entries.size(), 51u);
  EXPECT_EQ(h.entries.front(), "9");
  EXPECT_EQ(*h.current, "59");
  --h.current;
  --h.current;
  BrowserTreeControl::AppendHistoryPath(h, "new");  // drops "58" and "59"
  // 51 entries less the two after the position, plus the new one, make 50.
  EXPECT_EQ(h.entries.size(), 50u);
  EXPECT_EQ(*h.current, "new");
  EXPECT_EQ(*std::prev(h.current), "57");
  EXPECT_TRUE(BrowserTreeControl::IsHistoryAtLast(h));
}

TEST(BrowserTreeHistory, StepsFindNodesAndStopAtTheEnds) {
  TreeFixture f;
  BrowserHistory h;
  Node* node = nullptr;
  // An empty history has its position at end(), so there is no entry to read and the call must
  // fail.
  EXPECT_FALSE(f.tree.GoToHistoryEntry(h, node));
  EXPECT_TRUE(f.tree.AddToHistory(h, f.ayz));
  EXPECT_TRUE(f.tree.AddToHistory(h, f.bx));
  EXPECT_FALSE(f.tree.GoForward(h, node));  // at the end: nothing moves
  EXPECT_EQ(*h.current, P({"B", "x"}));
  EXPECT_TRUE(f.tree.GoBack(h, node));
  EXPECT_EQ(node, f.ayz);
  EXPECT_TRUE(f.ay->expanded);   // the way there is expanded
  EXPECT_FALSE(f.ayz->expanded);  // the target is not
  // Already at the oldest entry: the step is refused and the position stays, so the forward step
  // below still reaches the second entry.
  EXPECT_FALSE(f.tree.GoBack(h, node));
  EXPECT_EQ(*h.current, P({"A", "y", "z"}));
  EXPECT_TRUE(f.tree.GoForward(h, node));
  EXPECT_EQ(node, f.bx);
}

TEST(BrowserTreeHistory, RenamedModuleNoLongerFoundByItsOldPath) {
  TreeFixture f;
  BrowserHistory h;
  ASSERT_TRUE(f.tree.AddToHistory(h, f.mod9));
  // The new name is set on the module first, as the rename is given nothing but the module.
  f.m9.mName = "renamed";
  f.tree.RenameModuleNode(&f.m9);
  EXPECT_EQ(f.mod9->name, "renamed");
  EXPECT_EQ(f.mod7->name, "m");
  Node* node = f.a;
  // The stored path asks for label "m" with serial 9. The renamed node has lost the label and the
  // other "m" has serial 7, so neither matches.
  EXPECT_FALSE(f.tree.GoToHistoryEntry(h, node));
  EXPECT_EQ(node, nullptr);
  TSModul stranger{nullptr, nullptr, 0};
  f.tree.RenameModuleNode(&stranger);  // no node: nothing changes
  EXPECT_EQ(f.mod7->name, "m");
}

TEST(BrowserTreeItems, PortLookupsTellInputsFromOutputs) {
  TreeFixture f;
  int port = 0;
  BrowserItem* in = nullptr;
  BrowserItem* out = nullptr;
  Node* inNode = f.tree.AddBrowserNode(f.b, "in", &in);
  Node* outNode = f.tree.AddBrowserNode(f.b, "out", &out);
  // Both entries hold the same address, so only the inner kind, 4 or 5, can tell the two nodes
  // apart.
  in->SetPortEntry(4, &port);
  out->SetPortEntry(5, &port);
  Node* node = nullptr;
  EXPECT_TRUE(f.tree.FindNodeOfInputPort(f.tree.root(), node, reinterpret_cast<TInPort*>(&port)));
  EXPECT_EQ(node, inNode);
  EXPECT_TRUE(f.tree.FindNodeOfOutputPort(f.tree.root(), node, reinterpret_cast<TOutPort*>(&port)));
  EXPECT_EQ(node, outNode);
  EXPECT_TRUE(f.tree.FindNodeOfObject(f.tree.root(), node, &f.m7));
  EXPECT_EQ(node, f.mod7);
  EXPECT_FALSE(f.tree.FindNodeOfObject(f.tree.root(), node, &f));
  EXPECT_EQ(node, nullptr);
  // Owned data goes with the item; a kind that owns its data refuses a borrowed pointer.
  EXPECT_FALSE(in->SetReference(7, &port));
  // The item changes from a port entry to a text, kind 7, and owns its copy.
  EXPECT_TRUE(in->SetText(7, "text"));
  EXPECT_EQ(*in->text(), TStr("text"));
  // Removes the children with their items, so in, out and their nodes must not be used afterwards;
  // the collapsed node keeps its own item.
  f.tree.CollapseNode(f.b);
  EXPECT_TRUE(f.b->children.empty());
  EXPECT_NE(BrowserTreeControl::ItemOf(f.b), nullptr);
}

}  // namespace
