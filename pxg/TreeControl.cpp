// The tree view: items, geometry, drawing, the mouse, drag and drop, and the record.
#include "pxg/TreeControl.h"

#include <algorithm>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "qb/TextCompare.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace VM::PXG {
namespace {

// attach starts this timer and detach stops it. Its ticks drive the auto-scroll while something is
// dragged near the pane's edge.
constexpr uint32_t kScrollTimer = 1;
constexpr uint32_t kDropFill = 0x80FF0000u;
// Depth in pixels of the band inside the top and bottom edges of the pane where a drag over makes
// the tree scroll.
constexpr int32_t kEdgeZone = 16;
constexpr int32_t kEdgeSpeed = 20;

bool ReadFlag8(QB::BinaryStream& stream) { return stream.readUInt8() != 0; }

// Walks depth first, an item before its children, so results come in top-to-bottom tree order. It
// tests the start item itself and goes into collapsed branches too. A null start adds nothing.
template <class Pick>
void Collect(TreeItem* item, std::vector<TreeItem*>& out, const Pick& pick) {
  if (item == nullptr) return;
  if (pick(*item)) out.push_back(item);
  for (auto& child : item->children) Collect(child.get(), out, pick);
}

// Items hold no parent link, so the parent is found by searching down from the given item. The
// result is null for the root itself and for an item that is not in the tree.
TreeItem* FindParent(TreeItem& from, const TreeItem* item) {
  for (auto& child : from.children) {
    if (child.get() == item) return &from;
    if (TreeItem* found = FindParent(*child, item)) return found;
  }
  return nullptr;
}

}  // namespace

// Every item hangs somewhere under mRoot, and the row walk starts there and goes down only through
// expanded items.
TreeControl::TreeControl() { mRoot.expanded = true; }

TreeControl::~TreeControl() = default;

void TreeControl::registerClass() { RegisterControlClass(&TreeControl::typeName, &TreeControl::create); }

// ---- items

TreeItem* TreeControl::addItem(TreeItem* parent, const std::string& name, std::intptr_t userData, bool sorted,
                               TreeItem* after) {
  // A null parent means the top level. The swap comes before the test of after below, so passing
  // the root as after also works with a null parent.
  if (parent == nullptr) parent = &mRoot;
  auto owned = std::make_unique<TreeItem>(name, userData, parent->level + 1);
  // The raw pointer is taken before ownership moves into the parent's list. It stays valid until
  // deleteChildren removes the item, even when the list grows, because the list holds pointers and
  // not items.
  TreeItem* item = owned.get();
  auto& children = parent->children;
  auto at = children.end();
  // With sorted set, after is ignored. The new name is compared with the first child, then with
  // each neighbouring pair: "b" into "a", "c" fits at k = 0 and is inserted at index 1.
  if (sorted) {
    auto below = [&](const TreeItem& a, const TreeItem& b) { return QB::CompareStringsNoCase(a.name, b.name) < 0; };
    if (!children.empty() && below(*item, *children.front())) {
      at = children.begin();
    } else {
      for (size_t k = 0; k + 1 < children.size(); ++k) {
        if (below(*children[k], *item) && below(*item, *children[k + 1])) {
          at = children.begin() + static_cast<std::ptrdiff_t>(k + 1);
          break;
        }
      }
    }
  } else if (after == parent) {
    // Passing the parent itself as after puts the new item first.
    at = children.begin();
  } else if (after != nullptr) {
    auto found = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == after; });
    // If after is not a child of this parent, the item stays at the end.
    if (found != children.end()) at = found + 1;
  }
  children.insert(at, std::move(owned));
  invalidate(0);
  return item;
}

void TreeControl::deleteChildren(TreeItem* item) {
  if (item == nullptr) return;
  // Descendants go first, so that the drop target check below runs at each level and also catches
  // a target deep in the branch. The item passed in survives, only emptied.
  for (auto& child : item->children) deleteChildren(child.get());
  // An item going away is no longer a drop target.
  for (auto& child : item->children)
    if (child.get() == mDropItem) mDropItem = nullptr;
  item->children.clear();
  invalidate(0);
}

// Clears the whole branch, collapsed parts included. With notifyEach, listeners hear one
// kTreeDeselected per item that was selected, after its flag is cleared, with event id 0 and no
// input record.
void TreeControl::clearSelection(TreeItem& item, bool notifyEach) {
  if (item.selected) {
    item.selected = false;
    if (notifyEach) notify(kTreeDeselected, 0, nullptr, 0, 0, &item);
  }
  for (auto& child : item.children) clearSelection(*child, notifyEach);
}

// Selecting from code is silent: no listener hears of the items deselected or of the new one. Null
// just clears the selection.
void TreeControl::selectItem(TreeItem* item) {
  clearSelection(mRoot, false);
  if (item != nullptr) item->selected = true;
  invalidate(0);
}

// With several items selected, this gives the topmost in tree order, even if it lies in a
// collapsed branch.
TreeItem* TreeControl::getSelectedItem() {
  std::vector<TreeItem*> selected;
  collectSelected(selected, &mRoot);
  return selected.empty() ? nullptr : selected.front();
}

void TreeControl::collectSelected(std::vector<TreeItem*>& out, TreeItem* start) {
  Collect(start, out, [](const TreeItem& i) { return i.selected; });
}

void TreeControl::collectExpanded(std::vector<TreeItem*>& out, TreeItem* start) {
  Collect(start, out, [](const TreeItem& i) { return i.expanded; });
}

// The item itself is added whatever its state; only its children depend on it being expanded.
void TreeControl::collectVisible(TreeItem& item, std::vector<TreeItem*>& out) {
  out.push_back(&item);
  if (!isExpanded(item)) return;
  for (auto& child : item.children) collectVisible(*child, out);
}

std::vector<TreeItem*> TreeControl::visibleItems() {
  std::vector<TreeItem*> out;
  collectVisible(mRoot, out);
  // collectVisible puts the root in first, so there is always an element to erase. Its children
  // keep their level, so hiding the root does not change their indent.
  if (!mShowRoot) out.erase(out.begin());
  return out;
}

bool TreeControl::scrollToItem(TreeItem* item, bool expandPath) {
  if (item == nullptr) return false;
  // Without expandPath, an item inside a collapsed branch is not among the rows, and the call
  // returns false without scrolling.
  if (expandPath)
    for (TreeItem* p = FindParent(mRoot, item); p != nullptr; p = FindParent(mRoot, p)) p->expanded = true;
  // Rows from the root's row, which counts even when hidden.
  std::vector<TreeItem*> rows;
  collectVisible(mRoot, rows);
  const auto found = std::find(rows.begin(), rows.end(), item);
  if (found == rows.end()) return false;
  const int64_t offset = static_cast<int64_t>(found - rows.begin()) * rowHeight();
  // Expanding the path may have changed the content size, so the layout is refreshed before the
  // pane height is read and the scroll is set.
  updateLayout();
  // Scroll offsets go negative as the view moves down. With a pane 200 high, rows of 20 and the
  // item at index 8, the offset is 160 and the requested scroll is 100 - 160 = -60, which puts
  // that row 100 below the top.
  scrollTo(mScrollX, static_cast<int32_t>(std::clamp<int64_t>(mPane.Height() / 2 - offset, INT32_MIN, INT32_MAX)));
  invalidate(0);
  return true;
}

// ---- geometry

int32_t TreeControl::boxWidth() const { return mIconPicture != nullptr ? mIconPicture->getFrameWidth() : 10; }
int32_t TreeControl::boxHeight() const { return mIconPicture != nullptr ? mIconPicture->getFrameHeight() : 10; }

// The taller of font and box, plus the gap: a font of 14, a box of 10 and a gap of 2 give 16.
// Drawing, hit testing and scrolling all step by this value, so they must keep sharing it.
int32_t TreeControl::rowHeight() const {
  const Font* font = mFont.resource();
  return std::max(font != nullptr ? font->height() : 10, boxHeight()) + mRowGap;
}

int32_t TreeControl::nameWidth(const TreeItem& item) const {
  const Font* font = mFont.resource();
  return font != nullptr ? font->textWidth(item.name.c_str(), -1) : 0;
}

// Measures the expanded rows, the root's among them even when it is hidden. Sums are made in 64
// bits and clamped, so a huge tree or indent cannot overflow the result.
void TreeControl::getContentSize(int32_t& width, int32_t& height) {
  std::vector<TreeItem*> rows;
  collectVisible(mRoot, rows);
  int64_t widest = 0;
  for (const TreeItem* item : rows)
    widest = std::max<int64_t>(widest, int64_t(nameWidth(*item)) + int64_t(mIndent) * item->level);
  width = static_cast<int32_t>(std::clamp<int64_t>(mTextGap + widest + boxWidth(), 0, INT32_MAX));
  height = static_cast<int32_t>(std::clamp<int64_t>(int64_t(rows.size()) * rowHeight(), 0, INT32_MAX));
}

// Walks the rows with the same steps as draw, so a change to the row layout must be made in both.
// A hit needs the point between the start of the box and the end of the name; the empty space to
// the right of a name gives null.
TreeItem* TreeControl::itemAt(const TPoint& point, bool* onExpander) {
  if (onExpander != nullptr) *onExpander = false;
  if (!mPane.Contains(point)) return nullptr;
  const int32_t h = rowHeight();
  int64_t y = int64_t(mPane.mTop) + mScrollY;
  for (TreeItem* item : visibleItems()) {
    const int64_t x = int64_t(mPane.mLeft) + mScrollX + int64_t(mIndent) * item->level;
    const int64_t end = x + boxWidth() + mTextGap + nameWidth(*item);
    if (point.mY >= y && point.mY < y + h && point.mX >= x && point.mX < end) {
      // With a box of 10, a text gap of 4 and an inset of 2, the first 12 pixels of the row count
      // as the expander and the rest as the name.
      if (onExpander != nullptr) *onExpander = point.mX < x + boxWidth() + mTextGap - mExpanderInset;
      return item;
    }
    y += h;
  }
  return nullptr;
}

// ---- drawing

void TreeControl::draw(WKA::Picture& picture) {
  picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), mLightColour);
  ScrollablePaneControl::draw(picture);
  // The caller's clip is saved here and put back at the end, since the picture is shared with
  // whatever is drawn next.
  const bool hadClip = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  TRect clip = mPane;
  picture.clip(clip);
  picture.setClipRect(clip);
  const Font* font = mFont.resource();
  // Without a font no row is drawn, only the background and what the base class draws.
  if (font != nullptr) {
    const int32_t h = rowHeight(), bw = boxWidth(), bh = boxHeight(), fh = font->height();
    int64_t y = int64_t(mPane.mTop) + mScrollY;
    for (TreeItem* item : visibleItems()) {
      // Rows run downwards, so the first one below the clip ends the loop. Rows above it are only
      // skipped, as y must still advance past them.
      if (y >= clip.mBottom) break;
      if (y + h > clip.mTop) {
        const auto iy = static_cast<int32_t>(y);
        const auto x = static_cast<int32_t>(int64_t(mPane.mLeft) + mScrollX + int64_t(mIndent) * item->level);
        // An expanded item without children shows its closed frame. A frame of -1 means that no
        // picture frame is drawn.
        const int32_t frame = isExpanded(*item) && !item->children.empty() ? item->openFrame : item->closedFrame;
        if (frame == -1) {
          if (fh < bh) {
            const int32_t pw = font->textWidth("+", -1);
            font->drawText(picture, x + (bw - pw) / 2, iy + (bh - fh) / 2, 0, 0, pw, fh, "+", false);
          }
        } else if (mIconPicture != nullptr) {
          picture.drawFrame(x, iy, *mIconPicture, frame);
        }
        // Centres the name on the box: a box of 16 and a font of 10 move the text down by 3.
        const int32_t nx = x + bw + mTextGap, ny = iy + (bh - fh) / 2, nw = nameWidth(*item);
        if (item->selected || item->marked) {
          // Selected wins over marked when an item is both.
          picture.fillRect(nx, ny, nw, fh, item->selected ? mSelectedColour : mMarkedColour);
          font->drawHighlightedText(picture, nx, ny, 0, 0, nw, fh, item->name.c_str(), false);
        } else {
          font->drawText(picture, nx, ny, 0, 0, nw, fh, item->name.c_str(), false);
        }
        // Painted last, so it lies over the name and over any selection colour.
        if (item == mDropItem) picture.fillRect(nx, ny, nw, fh, kDropFill);
      }
      y += h;
    }
  }
  if (hadClip)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
}

// ---- events

void TreeControl::notify(int id, int32_t eventId, void* input, int32_t x, int32_t y, TreeItem* item) {
  TreeEvent event{eventId, input, x, y, item};
  notifyListeners(id, &event, false);
}

void TreeControl::setDropItem(TreeItem* item) {
  // A drag over arrives again and again for the same item; this avoids a repaint each time.
  if (item == mDropItem) return;
  mDropItem = item;
  invalidate(0);
}

bool TreeControl::onEvent(int id, void* data) {
  // The base class sees each event first, and what it handles never reaches the tree.
  if (ScrollablePaneControl::onEvent(id, data)) return true;
  switch (id) {
    case kEventMouseButton:
      if (data == nullptr) return false;
      return onButton(*static_cast<MouseEventRecord*>(data));
    case kEventMouseMove:
      // onButton arms the drag on a press. The first move after it sends kTreeDragStart and
      // disarms, so each press starts at most one drag.
      if (!mDragArmed) return false;
      notify(kTreeDragStart, kEventMouseMove, data, 0, 0, nullptr);
      mDragArmed = false;
      return true;
    case kEventMouseLeft:
      mDragArmed = false;
      setDropItem(nullptr);
      return false;
    case kEventTimerTick:
      // The step is set by the drag over and stays in force between its events, so scrolling goes
      // on while the pointer rests near an edge.
      if (mAutoScrollStep != 0) {
        scrollTo(mScrollX, mScrollY + mAutoScrollStep);
        invalidate(0);
      }
      return false;
    case WKA::kEventDragOver: {
      if (!mAcceptsDrops || data == nullptr) return true;
      auto* state = static_cast<WKA::DragState*>(data);
      TreeItem* candidate = itemAt(TPoint(state->x, state->y), nullptr);
      TreeEvent event{WKA::kEventDragOver, data, state->x, state->y, candidate};
      // The listeners decide: only if they accept does this control become the drag's target and
      // the item under the pointer get highlighted.
      if (notifyListeners(kTreeDragOver, &event, false))
        state->target = this;
      else
        candidate = nullptr;
      mAutoScrollStep = 0;
      // The step grows towards the edge and beyond it. With the top at 100, a pointer at 110 gives
      // -10 + 20 = 10 and one at 100 gives 20. With the bottom at 300, a pointer at 295 gives 5 -
      // 20 = -15. A positive step brings earlier rows into view.
      if (state->y < mPane.mTop + kEdgeZone)
        mAutoScrollStep = (mPane.mTop - state->y) + kEdgeSpeed;
      else if (state->y > mPane.mBottom - kEdgeZone)
        mAutoScrollStep = (mPane.mBottom - state->y) - kEdgeSpeed;
      setDropItem(candidate);
      return true;
    }
    case WKA::kEventDrop: {
      const auto* drop = static_cast<const WKA::DropRecord*>(data);
      // The drop record comes straight from the window, in its pixels: the listeners hear the
      // point in the form's, as the drag over gave it.
      TPoint at(drop != nullptr ? drop->x : 0, drop != nullptr ? drop->y : 0);
      if (drop != nullptr && container() != nullptr) container()->pointFromWindow(at);
      // The item reported is the one the last drag over accepted, not one looked up again from the
      // drop point. It is null if that drag over was refused.
      notify(kTreeDrop, WKA::kEventDrop, data, at.mX, at.mY, mDropItem);
      return true;
    }
    case WKA::kEventDragEnd:
      setDropItem(nullptr);
      mAutoScrollStep = 0;
      return true;
    default:
      return false;
  }
}

bool TreeControl::onButton(const MouseEventRecord& record) {
  void* input = const_cast<MouseEventRecord*>(&record);
  bool onExpander = false;
  TreeItem* item = itemAt(TPoint(record.x, record.y), &onExpander);
  // Listeners hear of every button event first, whatever the button and even with no item under
  // it. The item is still used afterwards, so a listener must not delete it here.
  notify(kTreeMouseButton, kEventMouseButton, input, record.x, record.y, item);
  if (record.button != 1) return false;
  auto toggle = [&](bool notifyFirst) {
    // The id is chosen before the flag flips, so it names the change being made whichever side of
    // it the notification falls on.
    const int id = item->expanded ? kTreeCollapsed : kTreeExpanded;
    if (notifyFirst) notify(id, kEventMouseButton, input, record.x, record.y, item);
    item->expanded = !item->expanded;
    if (!notifyFirst) notify(id, kEventMouseButton, input, record.x, record.y, item);
    invalidate(0);
  };
  if (record.action == 2) {
    mDragArmed = false;
    return false;
  }
  if (item == nullptr) return false;
  if (record.action == 3) {
    if (onExpander) return false;
    // On the name, listeners hear before the item opens, so they can still add its children. The
    // expander path below notifies after the flip.
    toggle(true);
    return true;
  }
  if (record.action != 1) return false;
  if (onExpander) {
    toggle(false);
    return true;
  }
  mDragArmed = false;
  if (item == &mRoot) {
    // Pressing the root deselects everything, with a notification for each item, and does not
    // select the root.
    clearSelection(mRoot, true);
  } else {
    const bool was = item->selected;
    // With shift and multiple selection only this item flips. A plain press on an unselected item
    // clears the others first; on one already selected it changes nothing, so a drag begun there
    // keeps the whole selection.
    if ((record.modifiers & WKA::kShiftBit) != 0 && mMultipleSelection) {
      item->selected = !item->selected;
    } else if (!item->selected) {
      clearSelection(mRoot, true);
      item->selected = true;
    }
    // Items cleared above have sent their own notifications, so this one speaks only for the
    // pressed item, and only if its state really changed.
    if (item->selected != was)
      notify(item->selected ? kTreeSelected : kTreeDeselected, kEventMouseButton, input, record.x, record.y, item);
  }
  if (mDragEnabled) mDragArmed = true;
  invalidate(0);
  return true;
}

// ---- form life

void TreeControl::setFont(uint32_t fontId) {
  FontManager* fonts = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  mFont.setId(fontId, fonts, mContainer != nullptr ? mContainer->resourceFlag() : 0);
  invalidate(0);
}

void TreeControl::attach(Form* form) {
  ScrollablePaneControl::attach(form);
  if (mFont.id() != 0 && mFont.resource() == nullptr && form != nullptr)
    mFont.resolve(form->getFontManager(), form->resourceFlag());
  // detach releases by this same id, so it must not change while the picture is held.
  if (mIconPictureId != 0) mIconPicture = acquirePicture(mIconPictureId);
  startTimer(kScrollTimer, 0);
  // Row sizes depend on the font and the icon picture, so the layout comes after both are fetched.
  updateLayout();
}

void TreeControl::detach() {
  stopTimer(kScrollTimer);
  // The font goes back through the container's manager, so this must run before the base class
  // detaches.
  if (mContainer != nullptr) mFont.release(mContainer->getFontManager());
  if (mIconPictureId != 0 && mIconPicture != nullptr) releasePicture(mIconPictureId);
  mIconPicture = nullptr;
  ScrollablePaneControl::detach();
}

// ---- record

bool TreeControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  // The version comes ahead of the tree's own fields, and they must stay in the order read takes
  // them. A new field needs a new version number here and a matching branch there.
  stream.writeUInt32(4);
  stream.writeUInt8(mMultipleSelection ? 1 : 0);
  stream.writeUInt32(static_cast<uint32_t>(mRowGap));
  stream.writeUInt32(static_cast<uint32_t>(mTextGap));
  stream.writeUInt32(static_cast<uint32_t>(mIndent));
  stream.writeUInt32(mIconPictureId);
  for (uint32_t colour : {mLightColour, mDarkColour, mSelectedColour, mMarkedColour}) stream.writeUInt32(colour);
  stream.writeUInt8(mExtraFlag ? 1 : 0);
  stream.writeUInt32(1);
  stream.writeUInt32(mFont.id());
  return StreamGood(stream);
}

bool TreeControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  // Control records carry no length: a version this reader does not know cannot be skipped.
  if (version < 1 || version > 4) return false;
  // Version 1 holds no further fields, so the control keeps its current values. Version 2 adds the
  // layout and colours, 3 the font, and 4 the flag, which sits before the font.
  if (version >= 2) {
    mMultipleSelection = ReadFlag8(stream);
    mRowGap = static_cast<int32_t>(stream.readUInt32());
    mTextGap = static_cast<int32_t>(stream.readUInt32());
    mIndent = static_cast<int32_t>(stream.readUInt32());
    mIconPictureId = stream.readUInt32();
    mLightColour = stream.readUInt32();
    mDarkColour = stream.readUInt32();
    mSelectedColour = stream.readUInt32();
    mMarkedColour = stream.readUInt32();
  }
  if (version == 4) mExtraFlag = ReadFlag8(stream);
  if (version >= 3) {
    // This value is read only to move past it to the font id.
    stream.readUInt32();
    // Only the id is known at this point; attach finds the font once there is a form.
    mFont.setId(stream.readUInt32(), nullptr, 0);
  }
  // The fields are assigned as they are read, so after a false result the control may be partly
  // changed.
  return StreamGood(stream);
}

}  // namespace VM::PXG
