// The list control: rows, geometry, sorting, drawing, the mouse, drag and drop, the cell editor
// and the record.
#include "pxg/ListControl.h"

#include <algorithm>
#include <cstring>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "pxg/TextEdit.h"
#include "wka/Cursors.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace VM::PXG {
namespace {

// Turns mouse, drag and timer events into scrolling, selection, sorting, column resizing and cell
// editing for a list with columns. Rows are addressed by their index in mRows, and positions come
// from mPane, the scroll offsets, the column widths and rowHeight(); drawing and hit testing
// follow the same arithmetic and must change together. Events enter at onEvent, which settles an
// open editor first, then asks the base pane, then passes on to onButton, onMove or onDragEvent,
// and these report through notify. Editing needs attach, which makes the editor control; detach
// gives back what attach took.
constexpr uint32_t kScrollTimer = 1;
// Joined to the list's own id to name its editor, so control 5 has editor 0x80000005;
// onControlEvent recognises the editor by it.
constexpr uint32_t kEditorIdBit = 0x80000000u;
constexpr uint32_t kDropFill = 0x80FF0000u;
constexpr int32_t kEdgeZone = 16;
constexpr int32_t kEdgeSpeed = 20;
constexpr int32_t kPress = 1, kRelease = 2, kDoubleClick = 3;

bool ReadFlag8(QB::BinaryStream& stream) { return stream.readUInt8() != 0; }
int32_t ReadInt(QB::BinaryStream& stream) { return static_cast<int32_t>(stream.readUInt32()); }

// The cell editor: a text field in the cell look's font.
Control* CreateCellEditor(uint32_t fontId) {
  auto* editor = new TextEditControl();
  editor->setFont(static_cast<int32_t>(fontId));
  return editor;
}
// The cast is unchecked; it holds because attach fills mEditor from CreateCellEditor.
TextEditControl* AsEditor(Control* editor) { return static_cast<TextEditControl*>(editor); }
void SetEditorText(Control* editor, const std::string& text) { AsEditor(editor)->setText(text); }
std::string EditorText(Control* editor) { return AsEditor(editor)->getText(); }
bool StartEditing(Control* editor, const TPoint& at) { return AsEditor(editor)->startEditing(at); }
bool EditorEditing(Control* editor) { return AsEditor(editor)->editState() != TextEditControl::kIdle; }

int CompareBytes(const std::string& a, const std::string& b) {
  // Bytes compare as unsigned values and a prefix sorts before the longer string: "ab" comes
  // before "abc", and "10" before "9". The result is exactly -1, 0 or 1, which sortByColumn
  // multiplies by the direction.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

ListControl::ListControl() {
  // A negative width takes a column out of layout, drawing and hit testing. Zero is different:
  // such a column still takes its gap.
  std::fill(std::begin(columnWidth), std::end(columnWidth), -1);
  std::fill(std::begin(columnMinimumWidth), std::end(columnMinimumWidth), 0);
  std::fill(std::begin(columnSortDirection), std::end(columnSortDirection), 1);
  std::fill(std::begin(columnEditMode), std::end(columnEditMode), 0);
}

ListControl::~ListControl() = default;

void ListControl::registerClass() { RegisterControlClass(&ListControl::typeName, &ListControl::create); }

// ---- rows

int32_t ListControl::addRow() {
  mRows.push_back(std::make_unique<ListRow>());
  invalidate(0);
  return static_cast<int32_t>(mRows.size() - 1);
}

void ListControl::removeAllRows() {
  mCurrentRow = -1;
  mRows.clear();
  invalidate(0);
}

bool ListControl::setCellText(int32_t index, int32_t column, const char* text, const char* sortKey) {
  ListRow* r = row(index);
  if (r == nullptr || column < 0 || column >= kListColumns) return false;
  r->text[static_cast<size_t>(column)] = text != nullptr ? text : "";
  // A null key empties the stored one, so the cell sorts by its text from then on; this is what
  // happens when an edit is committed.
  r->sortKey[static_cast<size_t>(column)] = sortKey != nullptr ? sortKey : "";
  // Keeps an open editor in step when the program changes the very cell being edited.
  if (mEditor != nullptr && index == mEditRow && column == mEditColumn)
    SetEditorText(mEditor, r->text[static_cast<size_t>(column)]);
  invalidate(0);
  return true;
}

bool ListControl::setRowData(int32_t index, std::intptr_t value) {
  ListRow* r = row(index);
  if (r == nullptr) return false;
  r->userData = value;
  return true;
}

bool ListControl::setRowIcon(int32_t index, int32_t frame) {
  ListRow* r = row(index);
  if (r == nullptr) return false;
  r->iconFrame1 = frame;
  return true;
}

int32_t ListControl::findRowByData(std::intptr_t value) const {
  for (size_t i = 0; i < mRows.size(); ++i)
    if (mRows[i]->userData == value) return static_cast<int32_t>(i);
  return -1;
}

int32_t ListControl::getSelectedRow() const {
  // Mode 1 is the single selection; the other modes answer -1 even when rows are selected.
  if (mSelectionMode != 1) return -1;
  for (size_t i = 0; i < mRows.size(); ++i)
    if (mRows[i]->selected) return static_cast<int32_t>(i);
  return -1;
}

// The pointers lead to rows the list owns. Sorting moves the owning pointers and not the rows, so
// they survive it, but removeAllRows ends them.
void ListControl::getSelectedRows(std::vector<ListRow*>& out) const {
  out.clear();
  for (const auto& r : mRows)
    if (r->selected) out.push_back(r.get());
}

void ListControl::selectRow(int32_t index, bool select, bool notifyChange, bool onIcon) {
  // Outside mode 2 the old selection goes first, even for a bad index. In mode 0 that is the whole
  // effect of a select; in mode 1, selecting the selected row again deselects and reselects it,
  // with both notifications.
  if (select && mSelectionMode != 2) deselectAll(notifyChange);
  if (mSelectionMode == 0) return;
  ListRow* r = row(index);
  if (r == nullptr || r->selected == select) return;
  if (select) {
    // The new row gets one more than the highest order in use, so gaps are not refilled: with
    // orders 1, 2, 3 and the second deselected, the next row gets 4.
    int32_t highest = 0;
    for (const auto& other : mRows)
      if (other->selected) highest = std::max(highest, other->selectionOrder);
    mCurrentRow = index;
    r->selected = true;
    r->selectionOrder = highest + 1;
    if (notifyChange) notify(kListSelected, 0, nullptr, index, -1, false, onIcon);
  } else {
    if (mCurrentRow == index) mCurrentRow = -1;
    r->selected = false;
    r->selectionOrder = 0;
    if (notifyChange) notify(kListDeselected, 0, nullptr, index, -1, false, onIcon);
  }
  invalidate(0);
}

void ListControl::deselectAll(bool notifyChange) {
  // Listeners called from this loop still see the old mCurrentRow and order numbers, which are
  // reset after it.
  for (size_t i = 0; i < mRows.size(); ++i) {
    ListRow& r = *mRows[i];
    if (!r.selected) continue;
    r.selected = false;
    if (notifyChange) notify(kListDeselected, 0, nullptr, static_cast<int32_t>(i), -1, false, false);
  }
  mCurrentRow = -1;
  for (auto& r : mRows) r->selectionOrder = 0;
}

void ListControl::sortByColumn(int32_t column) {
  if (column < 0 || column >= kListColumns) return;
  const auto c = static_cast<size_t>(column);
  const int32_t direction = columnSortDirection[c];
  auto compare = [&](const ListRow& a, const ListRow& b) {
    // The keys decide only when both rows have one; otherwise the two texts are compared. Because
    // the comparison is by bytes, numbers need keys of equal length, such as "09" and "10".
    if (!a.sortKey[c].empty() && !b.sortKey[c].empty()) return CompareBytes(a.sortKey[c], b.sortKey[c]);
    return CompareBytes(a.text[c], b.text[c]);
  };
  // Adjacent swaps until a pass swaps nothing: equal rows keep their order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < mRows.size(); ++i) {
      // Strictly greater, so equal rows are not swapped; a swap on equality would never let a pass
      // finish without one. Direction -1 turns the result round, and the 64-bit product cannot
      // overflow.
      if (static_cast<int64_t>(compare(*mRows[i], *mRows[i + 1])) * direction > 0) {
        std::swap(mRows[i], mRows[i + 1]);
        swapped = true;
      }
    }
  }
}

// ---- geometry

int32_t ListControl::getIconHeight() {
  int32_t h = 0;
  for (const WKA::Picture* p : {mIconPicture1, mIconPicture2})
    if (p != nullptr) h = std::max(h, p->getFrameHeight());
  return h;
}

// Each picture brings its own gap after it: two icons 16 wide with a gap of 2 reserve 36, and
// drawRow puts the second at 18.
int32_t ListControl::getIconAreaWidth() {
  int32_t w = 0;
  for (const WKA::Picture* p : {mIconPicture1, mIconPicture2})
    if (p != nullptr) w += p->getFrameWidth() + mIconGap;
  return w;
}

// This is the distance from one row's top to the next, gap included: text 14, icon 16 and gap 1
// give 17. The painted part of a row is this less mRowGap.
int32_t ListControl::rowHeight() { return std::max(mCellLook.preferredHeight(), getIconHeight()) + mRowGap; }

// The gap follows each shown column, the last one too: widths 50, -1 and 30 with a gap of 2 give
// 84. The sum is 64-bit and clamped so that huge widths cannot wrap.
int32_t ListControl::getColumnsWidth() {
  int64_t total = 0;
  for (int32_t w : columnWidth)
    if (w >= 0) total += int64_t(w) + mColumnGap;
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

// What is left for the columns themselves: width 200, border 2, bar space 16 and three columns
// with gap 1 leave 200 - 4 - 16 - 3 = 177. A negative rest becomes 0.
int32_t ListControl::getWidthBesideBar(int32_t columns) const {
  const int64_t width = int64_t(mRect.Width()) - 2 * int64_t(mBorder) - getBarSpace() - int64_t(columns) * mColumnGap;
  return static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX));
}

void ListControl::getContentSize(int32_t& width, int32_t& height) {
  width = getColumnsWidth();
  // The header counts as one more row of the same height, so ten rows of 17 with a header need
  // 187.
  const int64_t h = (int64_t(mRows.size()) + (headerShown() ? 1 : 0)) * rowHeight();
  height = static_cast<int32_t>(std::clamp<int64_t>(h, 0, INT32_MAX));
}

// Leaves out mScrollY because the header stays put; callers that want a row's position add the
// scroll offset themselves.
int32_t ListControl::bodyTop() { return mPane.mTop + (headerShown() ? rowHeight() : 0); }

TRect ListControl::getCellRect(int32_t index, int32_t column) {
  // Scroll offsets are added, so content scrolled up has a negative mScrollY: with the body at 20,
  // rows of 17 and an offset of -34, row 2 lands at 20 - 34 + 34 = 20. The rectangle stops before
  // the row gap.
  int64_t x = int64_t(mPane.mLeft) + mScrollX;
  for (int32_t c = 0; c < column && c < kListColumns; ++c)
    if (columnWidth[c] >= 0) x += int64_t(columnWidth[c]) + mColumnGap;
  const int32_t h = rowHeight();
  const int64_t y = int64_t(bodyTop()) + mScrollY + int64_t(index) * h;
  const int32_t w = column >= 0 && column < kListColumns ? std::max(columnWidth[column], 0) : 0;
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return TRect(clamp(x), clamp(y), clamp(x + w), clamp(y + h - mRowGap));
}

int32_t ListControl::headerColumnAt(const TPoint& p) {
  if (!headerShown() || p.mY < mPane.mTop || p.mY >= mPane.mBottom) return -1;
  if (p.mY >= int64_t(mPane.mTop) + rowHeight()) return -1;
  // The header follows the horizontal scroll only. The gap after a column belongs to that column,
  // so there is no dead strip between titles.
  int64_t x = int64_t(mPane.mLeft) + mScrollX;
  for (int32_t c = 0; c < kListColumns; ++c) {
    if (columnWidth[c] < 0) continue;
    const int64_t end = x + columnWidth[c] + mColumnGap;
    if (p.mX >= x && p.mX < end) return c;
    x = end;
  }
  return -1;
}

int32_t ListControl::dividerAt(const TPoint& p) {
  if (p.mY < mPane.mTop || p.mY >= int64_t(mPane.mTop) + rowHeight()) return -1;
  int64_t x = int64_t(mPane.mLeft) + mScrollX;
  for (int32_t c = 0; c < kListColumns; ++c) {
    if (columnWidth[c] < 0) continue;
    const int64_t right = x + columnWidth[c];
    // The grip reaches from one pixel inside the right edge to one past the gap: an edge at 50
    // with a gap of 2 accepts 49 to 52. Where two grips overlap, the left column wins because the
    // scan runs left to right.
    if (p.mX >= right - 1 && p.mX < right + 1 + mColumnGap) return c;
    x = right + mColumnGap;
  }
  return -1;
}

ListHit ListControl::hitTest(const TPoint& p) {
  ListHit hit;
  if (!mPane.Contains(p)) return hit;
  const int32_t h = rowHeight();
  if (headerShown() && p.mY < int64_t(mPane.mTop) + h) {
    // The header band: a title or nothing, never a row.
    hit.onHeader = true;
    hit.column = headerColumnAt(p);
    return hit;
  }
  const int64_t left = int64_t(mPane.mLeft) + mScrollX;
  if (p.mX < left || p.mX >= left + getColumnsWidth()) return hit;
  const int64_t offset = int64_t(p.mY) - bodyTop() - mScrollY;
  // A negative offset must be refused before the division, which rounds towards zero: -5 / 17
  // would give row 0. The height test keeps the divisor above zero.
  if (offset < 0 || h <= 0) return hit;
  const int64_t index = offset / h;
  if (index >= static_cast<int64_t>(mRows.size())) return hit;
  const auto r = static_cast<int32_t>(index);
  const int32_t iconArea = getIconAreaWidth();
  const bool onIcon = columnWidth[0] > 0 && p.mX < left + iconArea;
  for (int32_t c = 0; c < kListColumns; ++c) {
    if (columnWidth[c] < 0) continue;
    const TRect cell = getCellRect(r, c);
    // The gap to the right counts as part of the cell, but the gap below does not, so a press
    // between two rows hits no row.
    if (p.mX >= cell.mLeft && p.mX < int64_t(cell.mRight) + mColumnGap && p.mY >= cell.mTop && p.mY < cell.mBottom) {
      hit.row = r;
      hit.column = c;
      hit.onIcon = onIcon;
      return hit;
    }
  }
  return hit;
}

const char* ListControl::FitText(const Font* font, const std::string& text, int32_t space, char (&buffer)[1024]) {
  // Text beyond 1023 bytes is cut before measuring. The returned pointer is the caller's buffer,
  // so its content lasts until the next call with that buffer.
  const size_t length = std::min<size_t>(text.size(), sizeof(buffer) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  if (font == nullptr || font->textWidth(buffer, -1) <= space) return buffer;
  // The last character becomes "~", then ever shorter prefixes until one fits or only "~" is left.
  for (size_t keep = length == 0 ? 0 : length - 1;; --keep) {
    buffer[keep] = '~';
    buffer[keep + 1] = '\0';
    if (keep == 0 || font->textWidth(buffer, -1) <= space) return buffer;
  }
}

// ---- scrolling

void ListControl::moveRubberBand(int32_t dx, int32_t dy) {
  // The band is kept in control coordinates, so both corners must move with the content or the
  // start would slide off the place where it was pressed.
  mBandStart = TPoint(mBandStart.mX + dx, mBandStart.mY + dy);
  mBandEnd = TPoint(mBandEnd.mX + dx, mBandEnd.mY + dy);
}

void ListControl::applyScroll(int32_t x, int32_t y) {
  // The old offsets are kept so that the band moves by the change scrollTo really made, not by the
  // one asked for.
  const int32_t oldX = mScrollX, oldY = mScrollY;
  scrollTo(x, y);
  moveRubberBand(mScrollX - oldX, mScrollY - oldY);
  invalidate(0);
}

bool ListControl::scrollToRow(int32_t index, int32_t column, bool center) {
  // The pane and offsets must be up to date before positions are worked out from them.
  updateLayout();
  const int32_t h = rowHeight();
  const int64_t offset = int64_t(index) * h;
  const int64_t header = headerShown() ? h : 0;
  int64_t y = mScrollY;
  if (center) {
    // Puts the row's top at the middle of the pane: height 200, rows of 20, a header and index 10
    // give 100 - 220 = -120, and 20 - 120 + 200 = 100.
    y = mPane.Height() / 2 - (offset + header);
  } else {
    // A row already in full view keeps the offset. One above is brought to the body's top; one
    // below has its bottom set on the pane's bottom: height 200, rows of 20, a header and index 10
    // give 200 - 240 = -40.
    const int64_t top = int64_t(bodyTop()) + mScrollY + offset;
    if (top < bodyTop())
      y = -offset;
    else if (top + h > mPane.mBottom)
      y = mPane.Height() - (offset + h + header);
  }
  y = std::clamp<int64_t>(y, INT32_MIN, INT32_MAX);
  if (y != mScrollY) applyScroll(mScrollX, static_cast<int32_t>(y));
  return true;
}

void ListControl::keepVisible(const TPoint& p) {
  const TRect body(mPane.mLeft, bodyTop(), mPane.mRight, mPane.mBottom);
  int32_t dx = 0, dy = 0;
  // The shift is just enough to bring the point to the edge pixel: with the body ending at 200, a
  // point at 210 gives 199 - 210 = -11.
  if (p.mX < body.mLeft) dx = body.mLeft - p.mX;
  else if (p.mX >= body.mRight) dx = body.mRight - 1 - p.mX;
  if (p.mY < body.mTop) dy = body.mTop - p.mY;
  else if (p.mY >= body.mBottom) dy = body.mBottom - 1 - p.mY;
  if (dx == 0 && dy == 0) return;
  applyScroll(mScrollX + dx, mScrollY + dy);
}

// ---- drawing

void ListControl::draw(WKA::Picture& picture) {
  // A fill colour with zero alpha means no fill, leaving whatever was drawn below.
  if ((mLightColour >> 24) != 0) picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), mLightColour);
  ScrollablePaneControl::draw(picture);
  // Clip and origin belong to the shared picture and are changed below, so they are put back at
  // the end for the controls drawn next.
  const bool hadClip = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TPoint oldOrigin = picture.origin();
  TRect clip = mPane;
  if (picture.clip(clip)) {
    picture.setClipRect(clip);
    const int32_t h = rowHeight();
    int64_t top = mPane.mTop;
    if (headerShown()) {
      drawHeader(picture, clip);
      top += h;
    }
    // The rows get a clip that begins under the header; without it a partly scrolled row would
    // paint over the titles.
    TRect body(clip.mLeft, static_cast<int32_t>(std::max<int64_t>(top, clip.mTop)), clip.mRight, clip.mBottom);
    if (body.mBottom > body.mTop && picture.clip(body)) {
      picture.setClipRect(body);
      const auto x = static_cast<int32_t>(int64_t(mPane.mLeft) + mScrollX);
      for (size_t i = 0; i < mRows.size(); ++i) {
        const int64_t y = top + mScrollY + int64_t(i) * h;
        // Rows run downwards, so the first one below the clip ends the loop; rows above it are
        // passed over without drawing.
        if (y >= body.mBottom) break;
        if (y + h >= body.mTop) drawRow(picture, x, static_cast<int32_t>(y), static_cast<int32_t>(i), body);
      }
      if (mRubberBand) {
        // The corners are in the order of the drag and may be reversed, so they are sorted first.
        // The + 1 includes both ends: a band from 10 to 10 is one pixel wide.
        const int32_t l = std::min(mBandStart.mX, mBandEnd.mX), r = std::max(mBandStart.mX, mBandEnd.mX);
        const int32_t t = std::min(mBandStart.mY, mBandEnd.mY), b = std::max(mBandStart.mY, mBandEnd.mY);
        picture.drawHLine(l, t, r - l + 1, mRubberBandColour);
        picture.drawHLine(l, b, r - l + 1, mRubberBandColour);
        picture.drawVLine(l, t, b - t + 1, mRubberBandColour);
        picture.drawVLine(r, t, b - t + 1, mRubberBandColour);
      }
    }
  }
  picture.setOrigin(oldOrigin);
  if (hadClip)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
}

void ListControl::drawHeader(WKA::Picture& picture, const TRect& clip) {
  if (mHeaderLook.font() == nullptr) return;
  char fitted[1024];
  int64_t x = int64_t(mPane.mLeft) + mScrollX;
  const int32_t height = mHeaderLook.preferredHeight();
  for (int32_t c = 0; c < kListColumns; ++c) {
    const int32_t w = columnWidth[c];
    if (w < 0) continue;
    // The cell is as high as the look prefers, which can be less than rowHeight(), the band that
    // hit testing treats as header.
    const TRect cell(static_cast<int32_t>(x), mPane.mTop, static_cast<int32_t>(x + w), mPane.mTop + height);
    // Each title is drawn in its own cell: the look's colour fill covers its clip.
    TRect cellClip = cell;
    if (w > 0 && cellClip.Intersects(clip) && picture.clip(cellClip)) {
      // The title fits the cell less the look's insets, where its caption is drawn.
      const int32_t space = w - mHeaderLook.getLeftInset() - mHeaderLook.getRightInset();
      const char* text = space > 0 ? FitText(mHeaderLook.font(), columnTitle[c], space, fitted) : "";
      mHeaderLook.draw(picture, cell, 0, cellClip, text, false);
    }
    // Advances for columns that were not drawn as well, or the later titles would shift left.
    x += int64_t(w) + mColumnGap;
  }
}

void ListControl::drawRow(WKA::Picture& picture, int32_t x, int32_t y, int32_t index, const TRect& clip) {
  const ListRow& r = *mRows[static_cast<size_t>(index)];
  const int32_t cellHeight = rowHeight() - mRowGap;
  const int32_t total = getColumnsWidth();
  const bool highlighted = r.selected || r.marked;
  // Marked is filled before selected, so on a row that is both the selection colour comes second.
  // The call is made before or after the cells, depending on mHighlightBehindText.
  auto highlight = [&] {
    if (r.marked) picture.fillRect(x, y, total, cellHeight, mMarkedColour);
    if (r.selected) picture.fillRect(x, y, total, cellHeight, mSelectedColour);
  };
  if (mHighlightBehindText) highlight();
  char fitted[1024];
  const int32_t iconArea = getIconAreaWidth();
  bool first = true;
  int64_t cx = x;
  for (int32_t c = 0; c < kListColumns; ++c) {
    const int32_t w = columnWidth[c];
    if (w < 0) continue;
    if (cx >= clip.mRight) break;
    if (cx + w + mColumnGap >= clip.mLeft) {
      // The text fits the cell less the icons and the look's insets, where its caption is drawn.
      const int32_t area = first ? w - iconArea : w;
      const int32_t space = area - mCellLook.getLeftInset() - mCellLook.getRightInset();
      // The cell under the open editor is left out, since its old text would show around or
      // beneath the field.
      const bool editing = index == mEditRow && c == mEditColumn && mEditor != nullptr && mEditor->shown();
      if (!editing && area > 0) {
        const char* text = space > 0 ? FitText(mCellLook.font(), r.text[static_cast<size_t>(c)], space, fitted) : "";
        drawCell(picture, index, c, TRect(static_cast<int32_t>(cx), y, static_cast<int32_t>(cx + w), y + cellHeight), text,
                 highlighted);
      }
      if (mGridLines) picture.fillRect(static_cast<int32_t>(cx + w), y, mColumnGap, cellHeight, mGridColour);
    }
    cx += int64_t(w) + mColumnGap;
    first = false;
  }
  if (mGridLines) picture.fillRect(x, y + cellHeight, total, mRowGap, mGridColour);
  if (r.iconFrame1 != -1 && mIconPicture1 != nullptr) picture.drawFrame(x, y, *mIconPicture1, r.iconFrame1);
  if (r.iconFrame2 != -1 && mIconPicture2 != nullptr) {
    // Space for the first picture is kept even when this row shows no first icon, so second icons
    // line up from row to row.
    const int32_t shift = mIconGap + (mIconPicture1 != nullptr ? mIconPicture1->getFrameWidth() : 0);
    picture.drawFrame(x + shift, y, *mIconPicture2, r.iconFrame2);
  }
  if (!mHighlightBehindText) highlight();
  // Drawn last so that neither cells nor highlight hide the drop mark at the row's top.
  if (index == mDropRow) picture.fillRect(x, y, total, 3, kDropFill);
}

void ListControl::drawCell(WKA::Picture& picture, int32_t index, int32_t column, const TRect& rect, const char* text,
                           bool highlighted) {
  // One look serves all cells, so its fill mode and left inset are saved here, changed for this
  // cell and restored after the draw.
  const uint32_t fill = mCellLook.fillMode();
  const int32_t left = mCellLook.getLeftInset();
  // With the highlight already painted underneath, the look's own background would cover it.
  if (highlighted && mHighlightBehindText) mCellLook.setFillMode(Background::kNothing);
  const int32_t iconArea = getIconAreaWidth();
  if (column == 0 && iconArea > 0) mCellLook.setLeftInset(left + iconArea);
  TRect clip = rect;
  picture.clip(clip);
  // The row's highlight is the row's own fill: a font without selected glyphs draws its normal
  // ones on it rather than covering it with its selection colour.
  const Font* font = mCellLook.font();
  const bool selectedGlyphs = highlighted && font != nullptr && font->selectedGlyphs() != nullptr;
  mCellLook.draw(picture, rect, 0, clip, text, selectedGlyphs);
  mCellLook.setFillMode(fill);
  mCellLook.setLeftInset(left);
}

// ---- events

void ListControl::notify(int id, int32_t eventId, void* input, int32_t r, int32_t column, bool onHeader, bool onIcon) {
  // The event lives on the stack: listeners must copy what they want to keep beyond the call.
  ListEvent event{eventId, input, r, column, static_cast<uint8_t>(onHeader ? 1 : 0), static_cast<uint8_t>(onIcon ? 1 : 0)};
  notifyListeners(id, &event, false);
}

void ListControl::setCursorState(int32_t state) {
  // Acts on changes only, so a stream of moves over the same area does not set the cursor again
  // and again.
  if (state == mCursorState) return;
  mCursorState = state;
  if (state == 0)
    resetCursor();
  else
    setCursor(state);
}

bool ListControl::finishMouseOperation() {
  mDragArmed = false;
  if (mRubberBand) {
    // Cleared before releaseMouse, so that a kEventCaptureLost following from it finds no
    // operation left to finish.
    mRubberBand = false;
    releaseMouse();
    invalidate(0);
    return true;
  }
  if (mResizeColumn >= 0) {
    mResizeColumn = -1;
    releaseMouse();
    invalidate(0);
    return true;
  }
  return false;
}

bool ListControl::onEvent(int id, void* data) {
  if (id == kEventCaptureLost) return finishMouseOperation();
  // The editor closes when it stopped editing or a press lands outside its cell.
  if (mEditor != nullptr && mEditor->shown()) {
    bool close = !EditorEditing(mEditor);
    if (!close && id == kEventMouseButton && data != nullptr) {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      // A press elsewhere closes the editor and then goes on below, so the same click also selects
      // its row.
      if (record->action != kRelease) {
        const ListHit hit = hitTest(TPoint(record->x, record->y));
        close = hit.row != mEditRow || hit.column != mEditColumn;
      }
    } else if (!close && id == kEventMouseWheel) {
      // The wheel is swallowed while editing; scrolling would move the cell away from under the
      // editor.
      return true;
    }
    // A timer tick does not close the editor; the close waits for the next other event, which is
    // handed to the listeners with it.
    if (close && id != kEventTimerTick) endCellEdit(true, id, data);
  }
  if (ScrollablePaneControl::onEvent(id, data)) return true;
  switch (id) {
    case WKA::kEventDragOver:
    case WKA::kEventDrop:
    case WKA::kEventDragEnd:
      return onDragEvent(id, data);
    case kEventTimerTick:
      // Keeps the list scrolling while a drag rests near an edge and sends no new moves.
      if (mAutoScrollStep != 0) {
        scrollTo(mScrollX, mScrollY + mAutoScrollStep);
        invalidate(0);
      }
      return false;
    case kEventMouseLeft:
      mDragArmed = false;
      if (mDropRow != -1) {
        mDropRow = -1;
        invalidate(0);
      }
      mAutoScrollStep = 0;
      return false;
    case kEventMouseMove:
      return data != nullptr && onMove(*static_cast<MouseEventRecord*>(data));
    case kEventMouseButton:
      return data != nullptr && onButton(*static_cast<MouseEventRecord*>(data));
    default:
      return false;
  }
}

bool ListControl::onButton(const MouseEventRecord& record) {
  void* input = const_cast<MouseEventRecord*>(&record);
  const ListHit hit = hitTest(TPoint(record.x, record.y));
  // The release that ends a resize or a rubber band is not reported as an ordinary click on
  // whatever lies beneath it.
  if (mResizeColumn < 0 && !mRubberBand)
    notify(kListMouseButton, kEventMouseButton, input, hit.row, hit.column, hit.onHeader, hit.onIcon);
  if (record.button != 1) return false;
  const bool several = mSelectionMode == 2;
  const bool shift = several && (record.modifiers & WKA::kShiftBit) != 0;
  const bool ctrl = several && (record.modifiers & WKA::kCtrlBit) != 0;
  // Looked up after the notification, because a listener may have removed rows; a null row is then
  // handled as empty space.
  ListRow* hitRow = row(hit.row);
  if (record.action == kRelease) {
    if (finishMouseOperation()) return true;
    // The press on a selected row left the others selected so that they could be dragged together;
    // the release without a drag narrows the selection. With rows 2, 3 and 4 selected, a click on
    // 3 keeps all three until the button goes up.
    if (!shift && !ctrl && ((hitRow != nullptr && hitRow->selected) || mSelectionMode == 0)) {
      for (size_t i = 0; i < mRows.size(); ++i)
        if (static_cast<int32_t>(i) != hit.row && mRows[i]->selected)
          selectRow(static_cast<int32_t>(i), false, true, hit.onIcon);
    }
    return true;
  }
  if (record.action != kPress && record.action != kDoubleClick) return false;
  bool noRow = hitRow == nullptr;
  if (hit.onHeader) {
    // Tested before sorting, so a press on a column's edge resizes and does not also sort.
    const int32_t divider = dividerAt(TPoint(record.x, record.y));
    if (divider >= 0) {
      mResizeColumn = divider;
      mResizeStartWidth = columnWidth[divider];
      mResizeStart = TPoint(record.x, record.y);
      captureMouse();
      return true;
    }
    if (mSortable && hit.column >= 0) {
      // Turned round before the sort: a column still at its starting direction of 1 is sorted with
      // -1 on the first click.
      columnSortDirection[hit.column] = -columnSortDirection[hit.column];
      sortByColumn(hit.column);
      notify(kListSorted, kEventMouseButton, input, -1, hit.column, true, hit.onIcon);
      invalidate(0);
      return true;
    }
    noRow = true;
  }
  if (noRow) {
    if (several) {
      // The rows are cleared silently and one event with row -1 stands for them all. With shift
      // held the selection stays, so a new band adds to it.
      if (!shift) {
        deselectAll(false);
        notify(kListDeselected, kEventMouseButton, input, -1, -1, false, hit.onIcon);
      }
      if (!hit.onHeader) {
        mRubberBand = true;
        mBandStart = mBandEnd = TPoint(record.x, record.y);
        captureMouse();
      }
    }
  } else if (!shift && !ctrl && (hitRow->selected || mSelectionMode == 0)) {
    // On a selected row a press arms a drag if dragging is enabled, so editing then takes a double
    // click; with dragging disabled a single press can open the editor.
    if (hit.onIcon) {
      if (mDragEnabled) mDragArmed = true;
    } else if (mDragEnabled && record.action == kPress) {
      mDragArmed = true;
    } else {
      notify(kListClickOnSelection, kEventMouseButton, input, hit.row, hit.column, false, false);
      if (hit.column >= 0 && columnEditMode[hit.column] == 1 && beginCellEdit(hit.row, hit.column)) return true;
      if (mDragEnabled) mDragArmed = true;
    }
  } else if (shift) {
    // A copy is needed because selectRow moves mCurrentRow during the loop. From anchor 2 to a hit
    // on 5, rows 2 to 5 end up selected and 5 becomes the next anchor.
    int32_t anchor = mCurrentRow;
    if (row(anchor) == nullptr) anchor = mCurrentRow = hit.row;
    for (int32_t i = std::min(anchor, hit.row); i <= std::max(anchor, hit.row); ++i) selectRow(i, true, true, hit.onIcon);
  } else if (ctrl) {
    selectRow(hit.row, !hitRow->selected, true, hit.onIcon);
  } else {
    deselectAll(true);
    selectRow(hit.row, true, true, hit.onIcon);
    if (mDragEnabled) mDragArmed = true;
  }
  if (record.action == kDoubleClick) mDragArmed = false;
  invalidate(0);
  return true;
}

void ListControl::updateRubberBandSelection(bool shift) {
  const int32_t l = std::min(mBandStart.mX, mBandEnd.mX), r = std::max(mBandStart.mX, mBandEnd.mX);
  const int32_t t = std::min(mBandStart.mY, mBandEnd.mY), b = std::max(mBandStart.mY, mBandEnd.mY);
  const int64_t left = int64_t(mPane.mLeft) + mScrollX, right = left + getColumnsWidth();
  const int32_t h = rowHeight();
  for (size_t i = 0; i < mRows.size(); ++i) {
    const int64_t top = int64_t(bodyTop()) + mScrollY + int64_t(i) * h;
    // Rows are half-open and the band includes both ends: with row 0 at 20 to 37, a band from 37
    // to 50 misses it and takes row 1. A band shrinking without shift gives rows back.
    const bool inside = left <= r && l < right && top <= b && t < top + h;
    if (inside)
      selectRow(static_cast<int32_t>(i), true, true, false);
    else if (!shift)
      selectRow(static_cast<int32_t>(i), false, true, false);
  }
}

bool ListControl::onMove(const MouseEventRecord& record) {
  const TPoint p(record.x, record.y);
  if (mRubberBand) {
    mBandEnd = p;
    updateRubberBandSelection((record.modifiers & WKA::kShiftBit) != 0);
    // Comes after the selection, as it may scroll and shift both corners; the next move sets the
    // end corner anew.
    keepVisible(p);
    invalidate(0);
    setCursorState(4);
    return true;
  }
  if (mResizeColumn >= 0) {
    // Worked out from the width and place at the press, so repeated moves add no drift: width 80
    // pressed at 300 and now at 320 gives 100. The column's minimum, 0 by default, stops the drag
    // from reaching a negative width, which would hide the column.
    const int64_t width = int64_t(mResizeStartWidth) + (int64_t(record.x) - mResizeStart.mX);
    columnWidth[mResizeColumn] = static_cast<int32_t>(
        std::clamp<int64_t>(std::max<int64_t>(width, columnMinimumWidth[mResizeColumn]), INT32_MIN, INT32_MAX));
    notify(kListColumnResized, 0, nullptr, -1, mResizeColumn, false, false);
    updateLayout();
    // The same offsets are asked for again because the content width has just changed under them.
    scrollTo(mScrollX, mScrollY);
    invalidate(0);
    setCursorState(2);
    return true;
  }
  if (mDragArmed) {
    // The first move after arming starts the drag, with no minimum distance, and disarming makes
    // it a single event per press.
    notify(kListDragStart, kEventMouseMove, const_cast<MouseEventRecord*>(&record), -1, -1, false, false);
    mDragArmed = false;
    return true;
  }
  int32_t state = 0;
  if (headerShown() && mPane.Contains(p) && p.mY < int64_t(mPane.mTop) + rowHeight())
    state = dividerAt(p) >= 0 ? 2 : 1;
  setCursorState(state);
  return false;
}

bool ListControl::onDragEvent(int id, void* data) {
  if (id == WKA::kEventDragOver) {
    if (!mAcceptsDrops || data == nullptr) return true;
    auto* state = static_cast<WKA::DragState*>(data);
    const TPoint p(state->x, state->y);
    int32_t candidate = hitTest(p).row;
    {
      ListEvent event{WKA::kEventDragOver, data, candidate, -1, 0, 0};
      // A listener has to accept the row before the list becomes the drop target; a refusal also
      // removes the drop mark.
      if (notifyListeners(kListDragOver, &event, false))
        state->target = this;
      else
        candidate = -1;
    }
    mAutoScrollStep = 0;
    const int32_t top = bodyTop();
    if (p.mX >= mPane.mLeft && p.mX < mPane.mRight && p.mY >= top && p.mY < mPane.mBottom) {
      // The step grows towards the edge. With the body at 100, y = 100 gives 20 and y = 115 gives
      // 5; with the bottom at 300, y = 285 gives -5 and y = 299 gives -19. Positive steps move the
      // content down.
      if (p.mY < top + kEdgeZone)
        mAutoScrollStep = (top - p.mY) + kEdgeSpeed;
      else if (p.mY > mPane.mBottom - kEdgeZone)
        mAutoScrollStep = (mPane.mBottom - p.mY) - kEdgeSpeed;
    }
    if (candidate != mDropRow) {
      mDropRow = candidate;
      invalidate(0);
    }
    return true;
  }
  if (id == WKA::kEventDrop) {
    // Reports the row accepted by the last drag-over, not the one under the pointer now; -1 means
    // none was.
    notify(kListDrop, WKA::kEventDrop, data, mDropRow, -1, false, false);
    return true;
  }
  if (mDropRow != -1) {
    mDropRow = -1;
    invalidate(0);
  }
  mAutoScrollStep = 0;
  return true;
}

// ---- the cell editor

bool ListControl::beginCellEdit(int32_t index, int32_t column) {
  // Closes an earlier edit without telling listeners, so that one editor can serve the next cell.
  endCellEdit(false, 0, nullptr);
  if (mEditor == nullptr || row(index) == nullptr || column < 0 || column >= kListColumns) return false;
  TRect r = getCellRect(index, column);
  if (column == 0) r.mLeft += getIconAreaWidth();
  // Trimmed by the icons and the look's insets to match the area drawCell uses, so the text keeps
  // its place when editing starts.
  r = TRect(r.mLeft + mCellLook.getLeftInset(), r.mTop + mCellLook.topInset(), r.mRight - mCellLook.getRightInset(),
            r.mBottom - mCellLook.bottomInset());
  mEditor->setRect(r);
  SetEditorText(mEditor, mRows[static_cast<size_t>(index)]->text[static_cast<size_t>(column)]);
  mEditor->setShown(true);
  mEditor->setEnabled(true);
  mEditor->setCanTakeFocus(true);
  // The field is shown and enabled beforehand and hidden again on refusal. The edit position is
  // stored only on success, so until then no cell counts as being edited.
  if (!StartEditing(mEditor, r.TopLeft())) {
    endCellEdit(false, 0, nullptr);
    return false;
  }
  mEditRow = index;
  mEditColumn = column;
  return true;
}

void ListControl::commitCellEdit() {
  // Must come before the close, which resets the row and column it reports.
  notify(kListEditCommitted, 0, nullptr, mEditRow, mEditColumn, false, false);
  endCellEdit(false, 0, nullptr);
}

void ListControl::endCellEdit(bool notifyEnd, int32_t eventId, void* input) {
  // Without an open editor this does nothing, so callers need not check first.
  if (mEditor == nullptr || !mEditor->shown()) return;
  mEditor->setEnabled(false);
  mEditor->setShown(false);
  mEditor->setCanTakeFocus(false);
  // The editor is already hidden here, so a listener that ends the edit again returns at once,
  // while the row and column are still known to it.
  if (notifyEnd) notify(kListEditClosed, eventId, input, mEditRow, mEditColumn, false, false);
  mEditRow = mEditColumn = -1;
}

bool ListControl::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (controlId != (mId | kEditorIdBit)) return false;
  // The null key drops the cell's old sort key, which would no longer match the new text.
  if (eventId == kEventTextCommitted && mEditor != nullptr) setCellText(mEditRow, mEditColumn, EditorText(mEditor).c_str(), nullptr);
  return true;
}

// ---- form life

void ListControl::setHeaderFont(uint32_t fontId) {
  if (fontId == mHeaderLook.fontId()) return;
  setCaptionFont(mHeaderLook, fontId);
  invalidate(0);
}

void ListControl::setCellFont(uint32_t fontId) {
  if (fontId == mCellLook.fontId()) return;
  setCaptionFont(mCellLook, fontId);
  invalidate(0);
}

void ListControl::attach(Form* form) {
  ScrollablePaneControl::attach(form);
  if (mIconPicture1Id != 0) mIconPicture1 = acquirePicture(mIconPicture1Id);
  if (mIconPicture2Id != 0) mIconPicture2 = acquirePicture(mIconPicture2Id);
  resolveLook(mHeaderLook);
  resolveLook(mCellLook);
  for (int i = 0; i < 4; ++i) mCursors[i] = WKA::LoadSystemCursor(static_cast<uint16_t>(i + 1));
  if (form != nullptr) {
    mEditor = CreateCellEditor(mCellLook.fontId());
    if (mEditor != nullptr) {
      mEditor->setId(mId | kEditorIdBit);
      // One layer above the list, so that the field is not covered by it.
      mEditor->setLayer(mLayer + 1);
      form->addControl(mEditor);
      mEditor->setShown(false);
      mEditor->addListener(this);
    }
  }
  startTimer(kScrollTimer, 0);
  updateLayout();
}

void ListControl::detach() {
  // The container is asked first, since it may no longer hold this editor; deleting by id alone
  // could hit another control or touch a dead one.
  if (mContainer != nullptr && mEditor != nullptr && mContainer->getControl(mId | kEditorIdBit) == mEditor)
    mContainer->deleteControl(mId | kEditorIdBit);
  mEditor = nullptr;
  mEditRow = mEditColumn = -1;
  stopTimer(kScrollTimer);
  // Released only if the acquire in attach succeeded, to keep the two in balance.
  if (mIconPicture1Id != 0 && mIconPicture1 != nullptr) releasePicture(mIconPicture1Id);
  if (mIconPicture2Id != 0 && mIconPicture2 != nullptr) releasePicture(mIconPicture2Id);
  mIconPicture1 = mIconPicture2 = nullptr;
  releaseLook(mHeaderLook);
  releaseLook(mCellLook);
  ScrollablePaneControl::detach();
}

// ---- record

bool ListControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  // The record version. The order of the fields below must match what read expects for it; rows,
  // titles and column widths are not part of the record.
  stream.writeUInt32(9);
  if (!mHeaderLook.write(stream) || !mCellLook.write(stream)) return false;
  stream.writeUInt32(static_cast<uint32_t>(mSelectionMode));
  stream.writeUInt32(static_cast<uint32_t>(mColumnGap));
  stream.writeUInt32(static_cast<uint32_t>(mRowGap));
  stream.writeUInt32(static_cast<uint32_t>(mIconGap));
  for (uint32_t v : {mLightColour, mDarkColour, mSelectedColour, mMarkedColour, mRubberBandColour}) stream.writeUInt32(v);
  stream.writeUInt8(mGridLines ? 1 : 0);
  stream.writeUInt32(mGridColour);
  stream.writeUInt32(mIconPicture1Id);
  stream.writeUInt32(mIconPicture2Id);
  stream.writeUInt8(mSortable ? 1 : 0);
  stream.writeUInt8(mHighlightBehindText ? 1 : 0);
  return StreamGood(stream);
}

bool ListControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  if (version < 1 || version > 9) return false;
  // Version 1 ends here. In later versions, a field newer than the record is not read and keeps
  // the value it had.
  if (version == 1) return StreamGood(stream);
  if (!mHeaderLook.read(stream)) return false;
  // Up to version 5 the cell look was stored as a plain caption, so just its font and alignments
  // are carried over.
  if (version <= 5) {
    Caption caption;
    if (!caption.read(stream)) return false;
    mCellLook.Caption::setId(caption.fontId(), nullptr, 0);
    mCellLook.setHorizontalAlignment(caption.horizontalAlignment());
    mCellLook.setVerticalAlignment(caption.verticalAlignment());
  } else if (!mCellLook.read(stream)) {
    return false;
  }
  if (version >= 3) mSelectionMode = ReadInt(stream);
  if (version >= 4) {
    mColumnGap = ReadInt(stream);
    mRowGap = ReadInt(stream);
  }
  if (version >= 7) mIconGap = ReadInt(stream);
  if (version >= 5) {
    mLightColour = stream.readUInt32();
    mDarkColour = stream.readUInt32();
    mSelectedColour = stream.readUInt32();
    mMarkedColour = stream.readUInt32();
    // Versions 5 to 7 hold one more word here; it is read and dropped so that the fields after it
    // stay aligned.
    if (version <= 7) stream.readUInt32();
    mRubberBandColour = stream.readUInt32();
    mGridLines = ReadFlag8(stream);
    mGridColour = stream.readUInt32();
  }
  if (version >= 7) {
    mIconPicture1Id = stream.readUInt32();
    mIconPicture2Id = stream.readUInt32();
  }
  if (version >= 8) mSortable = ReadFlag8(stream);
  if (version >= 9) mHighlightBehindText = ReadFlag8(stream);
  // A stream that ran short is noticed here, after the fields have been set, so on false the
  // control may hold partly read values.
  return StreamGood(stream);
}

}  // namespace VM::PXG
