// The tree view: sorted and placed insertion, clicks against selection, expansion and the
// notifications, geometry with a hidden root, scrolling to an item, the "+" box, drags over
// the tree, and its records.
#include "pxg/TreeControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace VM::PXG {
namespace {

using test::Bytes;

// These tests drive a tree view through its public methods and through events handed straight to
// onEvent, with no window behind it. The fixture supplies two small fonts, a form and a listener
// that writes notifications down as short strings. Most cases build the same little tree, work out
// click points from its visible rows and compare whole lists of names and notes, so order and
// count matter as much as content. The pixel numbers all follow from a pane starting at 3, an
// indent of 4, a box of 10 and a text gap of 3. The record tests need no form until the last step,
// which loads two trees through one.
constexpr uint32_t kShift = WKA::kShiftBit;

// Joins the names with single spaces, so a whole row order can be compared as one string; an empty
// list gives "".
std::string Names(const std::vector<TreeItem*>& items) {
  std::string out;
  for (const TreeItem* i : items) out += (out.empty() ? "" : " ") + i->name;
  return out;
}

// Records the notifications as "id-100000 item" ("(clear)" for those without an input event)
// and answers drag-over as told.
struct Notes : ControlListener {
  // The data is read as a TreeEvent, whose item may be null and is then written as "-". Taking
  // 100000 off the id turns kTreeSelected, 100105, into "105".
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    const auto* e = static_cast<const TreeEvent*>(data);
    std::string s = std::to_string(eventId - 100000) + " " + (e->item != nullptr ? e->item->name : "-");
    if (e->eventId == 0) s += " (clear)";
    got.push_back(s);
    // Drag-over is the one notification whose answer counts here; the others get false whatever
    // acceptDrops says.
    return eventId == kTreeDragOver && acceptDrops;
  }
  std::vector<std::string> got;
  bool acceptDrops = true;
};

// Fonts of glyphs 2 pixels wide: font 1 six rows high, font 2 twelve.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    // One cell for each of the 256 character codes, so a text of n characters is 2 * n pixels
    // wide: "<root>" takes 12.
    std::vector<int> cells(256, 2);
    int width = 0;
    auto small = test::StripPixels(cells, 6, width);
    res.add("PICTURE", 6010, test::Tga(width, 7, small));
    auto tall = test::StripPixels(cells, 12, width);
    res.add("PICTURE", 6011, test::Tga(width, 13, tall));
    // The font record names its picture by id: 6009 + 1 is the low strip stored as 6010, 6009 + 2
    // the tall one stored as 6011.
    for (uint32_t id : {1u, 2u})
      res.add("FNT", id, Bytes().u32(1).u32(0).u32(1).u32(6009 + id).u32(1).u32(0).u32(1).u32(0).u32(0xFF0000FFu).u32(0xFF000000u).data);
    res.install();
    ASSERT_TRUE(pictures.open(0));
    ASSERT_TRUE(fonts.open(0));
    form = std::make_unique<Form>();
    form->setSize({200, 200});
    form->open();
  }
  void TearDown() override {
    // The form goes before the fonts are released, because the trees placed on it were given bare
    // Font pointers.
    form.reset();
    // place() adds one id for each acquire, repeats included, so this loop gives back exactly as
    // many references as were taken.
    for (uint32_t id : heldIds) fonts.release(id);
    QB::ExitRegions();
  }
  // A tree at (0, 0, 100, 100): pane (3, 3, 97, 97); A (A1, A2), B, C under the root.
  TreeControl* place(bool showRoot, bool multiple, uint32_t fontId = 1) {
    // The test never deletes the tree itself: it hands it to the form and later clears it with
    // removeAllControls() or with the form.
    auto* tree = new TreeControl();
    tree->setRect({0, 0, 100, 100});
    tree->setId(7);
    tree->setShowRoot(showRoot);
    tree->setMultipleSelection(multiple);
    form->addControl(tree);
    Font* font = fonts.acquire(fontId, 0);
    heldIds.push_back(fontId);
    tree->setFontResource(font);
    TreeItem* a = tree->addItem(tree->root(), "A", 1, false, nullptr);
    tree->addItem(a, "A1", 11, false, nullptr);
    tree->addItem(a, "A2", 12, false, nullptr);
    tree->addItem(tree->root(), "B", 2, false, nullptr);
    tree->addItem(tree->root(), "C", 3, false, nullptr);
    // The listener joins after the items are in, so nothing from building the tree can turn up in
    // the notes.
    tree->addListener(&notes);
    tree->updateLayout();
    return tree;
  }
  // Walks the child lists with its own stack instead of the visible rows, so it also finds items
  // inside collapsed branches. The last child is looked at first, which matters when names repeat.
  // Null when nothing matches.
  TreeItem* find(TreeControl* tree, const std::string& name) {
    std::vector<TreeItem*> stack{tree->root()};
    while (!stack.empty()) {
      TreeItem* i = stack.back();
      stack.pop_back();
      if (i->name == name) return i;
      for (auto& c : i->children) stack.push_back(c.get());
    }
    return nullptr;
  }
  // The point on an item's name or its expander, from its visible row.
  TPoint at(TreeControl* tree, const std::string& name, bool expander) {
    // The rows are asked for on each call, since expanding or collapsing an item moves those below
    // it.
    const auto rows = tree->visibleItems();
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r]->name == name) {
        // For "B" with the root hidden, level 1 in row 1: x = 3 + 4 = 7 and y = 3 + 11 + 1 = 15.
        // The expander point is then x 8, one pixel into the box, and the name point x 21, past
        // box and gap.
        const int32_t x = 3 + 4 * rows[r]->level;
        const int32_t y = 3 + static_cast<int32_t>(r) * tree->rowHeight() + 1;
        return expander ? TPoint(x + 1, y) : TPoint(x + 10 + 3 + 1, y);
      }
    return TPoint(90, 90);  // no item
  }
  // Calls onEvent directly, so the form's own routing takes no part. The actions used are 1 for a
  // press, 2 for a release and 3 for a double-click; button 2 is the right one.
  void send(TreeControl* tree, TPoint p, int action, uint32_t modifiers = 0, int button = 1) {
    MouseEventRecord r{p.mX, p.mY, modifiers, button, action};
    tree->onEvent(kEventMouseButton, &r);
  }
  test::TestResources res;
  PictureManager pictures;
  // Must stay declared after pictures: it is built with that manager's address and is destroyed
  // before it.
  FontManager fonts{&pictures};
  std::unique_ptr<Form> form;
  // Registered with the trees by address. It would be destroyed before the form, but TearDown has
  // reset the form by then.
  Notes notes;
  std::vector<uint32_t> heldIds;
};

TEST_F(TreeTest, AddingPlacesItemsSortedOrWhereTold) {
  struct Case {
    const char* name;
    std::vector<const char*> sorted;  // added sorted, in this order
    const char* order;
  } cases[] = {
      {"ascending input", {"a", "b", "c"}, "a b c"},
      {"front and middle", {"m", "c", "x", "p"}, "c m p x"},
      {"case is ignored", {"b", "A", "C"}, "A b C"},
      // A twin is never below nor between: it goes to the end.
      {"twin goes to the end", {"a", "b", "c", "B"}, "a b c B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeControl tree;
    for (const char* n : c.sorted) tree.addItem(tree.root(), n, 0, true, nullptr);
    // With the root shown, its name would lead each list.
    tree.setShowRoot(false);
    EXPECT_EQ(Names(tree.visibleItems()), c.order);
  }
  // The second half places items unsorted. The top level grows from "a b" to "front a b", then
  // "front a after a b", and last gains "end".
  TreeControl tree;
  TreeItem* root = tree.root();
  TreeItem* a = tree.addItem(root, "a", 0, false, nullptr);
  tree.addItem(root, "b", 0, false, nullptr);
  tree.addItem(root, "front", 0, false, root);
  tree.addItem(root, "after a", 0, false, a);
  // A child of "a" and so at level 2. While "a" is collapsed it is missing from the visible rows,
  // though it exists.
  TreeItem* stranger = tree.addItem(a, "child", 0, false, nullptr);
  tree.addItem(root, "end", 0, false, stranger);  // not a child of root: at the end
  EXPECT_EQ(Names(tree.visibleItems()), "<root> front a after a b end");
  EXPECT_EQ(stranger->level, 2);
  EXPECT_EQ(stranger->closedFrame, -1);
  // Sets the flag directly, without a click, which is enough for the child to appear right behind
  // its parent.
  a->expanded = true;
  EXPECT_EQ(Names(tree.visibleItems()), "<root> front a child after a b end");
  // Destroys a and stranger too, as parents own their children; both pointers are dead from here
  // on. The root is embedded in the control and stays.
  tree.deleteChildren(root);
  EXPECT_EQ(Names(tree.visibleItems()), "<root>");
}

TEST_F(TreeTest, ClicksSelectExpandAndNotify) {
  enum Kind { kClick, kShiftClick, kExpander, kDouble, kRight, kEmpty };
  struct Step {
    Kind kind;
    // Looked up by name in the rows visible at that moment, so an earlier step must have opened
    // the branch it lies in.
    const char* item;
  };
  struct Case {
    const char* name;
    bool showRoot, multiple;
    std::vector<Step> steps;
    const char* visible;
    const char* selected;
    // A left click leaves a frame of two 101 notes, one for the press and one for the release,
    // with what the press changed between them. The first click on B gives 101, 105, 101.
    std::vector<std::string> notes;
  } cases[] = {
      {"click selects; again sends no selection", true, false, {{kClick, "B"}, {kClick, "B"}},
       "<root> A B C", "B", {"101 B", "105 B", "101 B", "101 B", "101 B"}},
      {"shift without multiple is a plain click", false, false, {{kClick, "A"}, {kShiftClick, "B"}},
       "A B C", "B", {"101 A", "105 A", "101 A", "101 B", "106 A (clear)", "105 B", "101 B"}},
      {"shift with multiple toggles", false, true, {{kClick, "A"}, {kShiftClick, "C"}, {kShiftClick, "A"}},
       "A B C", "C", {"101 A", "105 A", "101 A", "101 C", "105 C", "101 C", "101 A", "106 A", "101 A"}},
      {"the root's row clears the selection", true, true, {{kClick, "A"}, {kShiftClick, "B"}, {kClick, "<root>"}},
       "<root> A B C", "",
       {"101 A", "105 A", "101 A", "101 B", "105 B", "101 B", "101 <root>", "106 A (clear)", "106 B (clear)",
        "101 <root>"}},
      {"a childless expander toggles", false, false, {{kExpander, "B"}, {kExpander, "B"}, {kExpander, "B"}},
       "A B C", "", {"101 B", "107 B", "101 B", "101 B", "108 B", "101 B", "101 B", "107 B", "101 B"}},
      {"collapsing keeps the children's flags", false, false,
       {{kExpander, "A"}, {kClick, "A2"}, {kExpander, "A"}, {kExpander, "A"}}, "A A1 A2 B C", "A2",
       {"101 A", "107 A", "101 A", "101 A2", "105 A2", "101 A2", "101 A", "108 A", "101 A", "101 A", "107 A",
        "101 A"}},
      // Press, release, double-click, release: the double-click toggles once.
      {"a double-click on the name toggles", false, false, {{kDouble, "A"}}, "A A1 A2 B C", "A",
       {"101 A", "105 A", "101 A", "101 A", "107 A", "101 A"}},
      {"a right press only tells", false, false, {{kRight, "A"}}, "A B C", "", {"101 A"}},
      {"a press on no item", false, false, {{kEmpty, ""}}, "A B C", "", {"101 -", "101 -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->removeAllControls();
    // Emptied after the old tree is gone, so nothing its removal may send counts for the next
    // case.
    notes.got.clear();
    TreeControl* tree = place(c.showRoot, c.multiple);
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case kClick:
        case kShiftClick: {
          const uint32_t m = s.kind == kShiftClick ? kShift : 0;
          // Press and release each ask for the point anew, because the press may already have
          // changed the rows.
          send(tree, at(tree, s.item, false), 1, m);
          send(tree, at(tree, s.item, false), 2, m);
          break;
        }
        case kExpander:
          send(tree, at(tree, s.item, true), 1);
          send(tree, at(tree, s.item, true), 2);
          break;
        case kDouble: {
          // One point serves all four events: the item's own row stays put when children open
          // beneath it.
          const TPoint p = at(tree, s.item, false);
          send(tree, p, 1);
          send(tree, p, 2);
          send(tree, p, 3);
          send(tree, p, 2);
          break;
        }
        case kRight:
          // Sends the press alone, which is why the expected list holds a single 101.
          send(tree, at(tree, s.item, false), 1, 0, 2);
          break;
        case kEmpty:
          // Inside the pane but far below the rows: three of 11 pixels from 3 end at 36.
          send(tree, TPoint(90, 90), 1);
          send(tree, TPoint(90, 90), 2);
          break;
      }
    }
    EXPECT_EQ(Names(tree->visibleItems()), c.visible);
    std::vector<TreeItem*> selected;
    tree->collectSelected(selected, tree->root());
    EXPECT_EQ(Names(selected), c.selected);
    // Compares the full list, so a missing, doubled or reordered notification fails the case.
    EXPECT_EQ(notes.got, c.notes);
  }
}

TEST_F(TreeTest, GeometryCountsTheHiddenRootAndScrollsToItems) {
  TreeControl* tree = place(false, false);
  // Row height: max(font 6, box 10) + gap 1.
  EXPECT_EQ(tree->rowHeight(), 11);
  int32_t w = 0, h = 0;
  tree->getContentSize(w, h);
  EXPECT_EQ(h, 4 * 11);  // A B C and the hidden root
  // Widest: "<root>" 12 px at level 0, "A" 2 px + 4 at level 1: gap 3 + 12 + box 10.
  EXPECT_EQ(w, 25);
  bool onExpander = true;
  // A's box covers x 7 to 16, that is 3 + one indent of 4, then ten pixels. The root is hidden, so
  // A is in the first row from y 3.
  EXPECT_EQ(tree->itemAt(TPoint(8, 4), &onExpander)->name, "A");
  EXPECT_TRUE(onExpander);
  // The name starts at 7 + 10 + 3 = 20 and, being one glyph, covers x 20 and 21.
  EXPECT_EQ(tree->itemAt(TPoint(7 + 13, 4), &onExpander)->name, "A");
  EXPECT_FALSE(onExpander);
  EXPECT_EQ(tree->itemAt(TPoint(7 + 15, 4), &onExpander), nullptr);  // past the name "A"
  EXPECT_EQ(tree->itemAt(TPoint(1, 4), &onExpander), nullptr);       // outside the pane

  // Many items: scrolling to one inside a collapsed branch opens its path and centres it.
  TreeItem* a = find(tree, "A");
  for (int i = 0; i < 20; ++i) tree->addItem(find(tree, "C"), "c" + std::to_string(i), i, false, nullptr);
  TreeItem* c15 = find(tree, "c15");
  // C is collapsed and may not be opened, so c15 has no row to scroll to.
  EXPECT_FALSE(tree->scrollToItem(c15, false));
  ASSERT_TRUE(tree->scrollToItem(c15, true));
  EXPECT_TRUE(find(tree, "C")->expanded);
  // A is not on the way from the root to c15 and must stay as it was.
  EXPECT_FALSE(a->expanded);
  // Rows from the root: <root> A B C c0 .. c15 = 19 rows; half the pane 47 - 209.
  tree->updateLayout();
  EXPECT_EQ(tree->scrollY(), 47 - 19 * 11);
  // Eighteen rows stand above c15 (A, B, C and c0 to c14), so its top is at 3 + 18 * 11 - 162 = 39
  // and y 40 lies in it. At level 2 the name starts at 11 + 13 = 24. The expander answer is not
  // wanted, hence the null.
  EXPECT_EQ(tree->itemAt(TPoint(11 + 14, 3 + 47 - 11 + 1), nullptr), c15);
}

TEST_F(TreeTest, APlusShowsOnlyWhenTheFontIsLowerThanTheBox) {
  for (uint32_t fontId : {1u, 2u}) {
    SCOPED_TRACE(fontId);
    form->removeAllControls();
    TreeControl* tree = place(false, false, fontId);
    WKA::Picture picture;
    picture.setSize(200, 200, true);
    picture.fill(0);
    tree->draw(picture);
    // Counts pixels in A's box, x 7 to 16 and y 3 to 13. A glyph is recognised by bits 8 to 15 of
    // the pixel, which are compared with the character code.
    int plus = 0;
    for (int y = 3; y < 14; ++y)
      for (int x = 7; x < 17; ++x)
        if (((picture.pixel(x, y) >> 8) & 0xFF) == '+') ++plus;
    EXPECT_EQ(plus > 0, fontId == 1);
    // The name "A" is drawn in either case behind the box and the gap.
    bool name = false;
    // x 20 is the first column of the name. Going down to y 15 covers the taller row of font 2 as
    // well, max(12, 10) + 1 = 13 pixels.
    for (int y = 3; y < 16; ++y) name = name || ((picture.pixel(20, y) >> 8) & 0xFF) == 'A';
    EXPECT_TRUE(name);
  }
}

TEST_F(TreeTest, DragsStartOnAMoveAndHoverChoosesTheDropItem) {
  TreeControl* tree = place(false, false);
  tree->setDragEnabled(true);
  tree->setAcceptsDrops(true);
  // A press without a release, which leaves the drag armed for the first move.
  send(tree, at(tree, "B", false), 1);
  MouseEventRecord move{50, 50, 0, 0, 0};
  // The first move turns the press into a drag and is taken; the second finds nothing armed. The
  // drag-start note carries no item.
  EXPECT_TRUE(tree->onEvent(kEventMouseMove, &move));
  EXPECT_FALSE(tree->onEvent(kEventMouseMove, &move));
  EXPECT_EQ(notes.got, (std::vector<std::string>{"101 B", "105 B", "102 -"}));

  struct Case {
    // Near the pane's top the expected step is positive, near its bottom negative. At 20, 17
    // pixels into the pane, no scrolling is expected.
    int32_t y;
    bool accept;
    int32_t step;
    const char* drop;
  } cases[] = {
      {4, true, 19, "A"},      // (3 - 4) + 20
      {8, true, 15, "A"},
      {20, true, 0, "B"},
      {20, false, 0, ""},
      {92, true, -15, ""},    // (97 - 92) - 20, over no item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    notes.acceptDrops = c.accept;
    WKA::DragState state;
    state.x = 21;
    state.y = c.y;
    EXPECT_TRUE(tree->onEvent(WKA::kEventDragOver, &state));
    EXPECT_EQ(tree->autoScrollStep(), c.step);
    // The target follows the listener's answer and not the item: the last case is over no item, is
    // accepted and still names the tree.
    EXPECT_EQ(state.target, c.accept ? tree : nullptr);
    EXPECT_EQ(tree->dropItem() != nullptr ? tree->dropItem()->name : "", c.drop);
  }
  notes.got.clear();
  WKA::DragState over;
  over.x = 21;
  over.y = 16;
  tree->onEvent(WKA::kEventDragOver, &over);
  // The record is all zero and tells no place, so the "104 B" below can come only from the hover
  // at y 16, which lies in the second row.
  WKA::DropRecord drop{};
  EXPECT_TRUE(tree->onEvent(WKA::kEventDrop, &drop));
  EXPECT_EQ(notes.got, (std::vector<std::string>{"103 B", "104 B"}));
  WKA::DragNotifyRecord end{};
  EXPECT_TRUE(tree->onEvent(WKA::kEventDragEnd, &end));
  EXPECT_EQ(tree->dropItem(), nullptr);
  EXPECT_EQ(tree->autoScrollStep(), 0);
  // Deleting the item under a drag leaves no drop item behind.
  tree->onEvent(WKA::kEventDragOver, &over);
  ASSERT_NE(tree->dropItem(), nullptr);
  tree->deleteChildren(tree->root());
  EXPECT_EQ(tree->dropItem(), nullptr);
  tree->addItem(tree->root(), "B", 2, false, nullptr);
  // Without accepting drops a drag over is taken and ignored.
  tree->setAcceptsDrops(false);
  notes.got.clear();
  EXPECT_TRUE(tree->onEvent(WKA::kEventDragOver, &over));
  EXPECT_TRUE(notes.got.empty());
}

// Common record at (1, 2)-(61, 18), shown, layer 3.
Bytes& Common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(61).u32(18).u8(1).u32(0).u32(3); }

TEST_F(TreeTest, RecordsRoundTripOlderVersionsReadAndOthersFail) {
  auto colours = [](Bytes& b) -> Bytes& { return b.u32(0xFF000001u).u32(0xFF000002u).u32(0xFF000003u).u32(0xFF000004u); };
  // The streams are built by hand, one for each version. The later ones put a row gap of 5 after
  // the flag byte; version 1 ends at its number and so leaves the defaults.
  Bytes v1, v2, v3, v4, v5;
  Common(v1).u32(1);
  colours(Common(v2).u32(2).u8(1).u32(5).u32(6).u32(7).u32(24));
  colours(Common(v3).u32(3).u8(1).u32(5).u32(6).u32(7).u32(24)).u32(9).u32(3);
  colours(Common(v4).u32(4).u8(0).u32(5).u32(6).u32(7).u32(24)).u8(1).u32(1).u32(3);
  Common(v5).u32(5).u8(0);
  struct Case {
    const char* name;
    // A reference, so v1 to v5 have to outlive the table.
    const Bytes& bytes;
    bool ok;
    int32_t rowHeight;  // row gap 5 read, or the default 1
  } cases[] = {{"1", v1, true, 11}, {"2", v2, true, 15}, {"3", v3, true, 15}, {"4", v4, true, 15}, {"5", v5, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeControl tree;
    test::ReadStream in(c.bytes.data);
    ASSERT_EQ(tree.read(*in), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(tree.rect(), TRect(1, 2, 61, 18));
    // No font is set, so the 10-pixel box decides the height: 10 + 5 = 15 with the gap read, 10 +
    // 1 = 11 without.
    EXPECT_EQ(tree.rowHeight(), c.rowHeight);
    // Written as version 4 and read back, the same bytes again.
    test::WriteStream first;
    ASSERT_TRUE(tree.write(*first));
    // A fresh tree, so that a value missing from the record cannot survive from the first one and
    // hide the loss.
    TreeControl again;
    test::ReadStream back(first.bytes());
    ASSERT_TRUE(again.read(*back));
    test::WriteStream second;
    ASSERT_TRUE(again.write(*second));
    EXPECT_EQ(first.bytes(), second.bytes());
    // Older records come out longer and in the version 4 layout, so the input itself can be
    // compared for version 4 alone.
    if (std::string(c.name) == "4") {
      EXPECT_EQ(first.bytes(), c.bytes.data);
    }
  }

  // An unknown version stops the form load: the controls after it are never read from its bytes.
  TreeControl::registerClass();
  auto record = [](Bytes& b, uint32_t id, const char* type) { b.u32(1).u32(id).str(type).str(""); };
  Bytes d;
  d.u32(4).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(100).u32(50).u32(2);
  record(d, 1, "Tree View");
  Common(d).u32(1);
  record(d, 2, "Tree View");
  Common(d).u32(5);
  Form f;
  test::ReadStream in(d.data);
  EXPECT_FALSE(f.readFrom(*in));
  // The first tree was complete before the failure and stays on the form; the one with version 5
  // is not kept.
  EXPECT_NE(f.getControl(1), nullptr);
  EXPECT_EQ(f.getControl(2), nullptr);
  // The registration outlives the form and would otherwise carry over into later tests.
  ClearControlTypes();
}

}  // namespace
}  // namespace VM::PXG
