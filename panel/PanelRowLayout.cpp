// The rows of an ensemble's panel: drop slots, insertion, removal, numbering and the re-flow.
#include "panel/PanelRowLayout.h"

#include <algorithm>
#include <iterator>

namespace {

// Integer division drops the remainder towards zero, so 7 becomes 4 and -7 becomes -4, while -3 to
// 3 all become 0.
int32_t SnapTowardZero(int32_t v) { return v / 4 * 4; }

}  // namespace

void PanelRowLayout::SetDropPoint(const TPoint& p) { mDropPoint = TPoint(SnapTowardZero(p.mX), SnapTowardZero(p.mY)); }

// The pointers lead into mRows and hold only while no row or frame is added or removed. When the
// module is not found, both are left untouched.
bool PanelRowLayout::Find(TSModul* m, PanelRow*& row, PanelRowEntry*& entry) {
  for (PanelRow& r : mRows) {
    for (PanelRowEntry& e : r.mFrames) {
      if (e.mpModule == m) {
        row = &r;
        entry = &e;
        return true;
      }
    }
  }
  return false;
}

// Answers a frame number and a row index, with kNewRow as the number when a new row is to open at
// that index. In the upper two thirds of a row the point goes before the first frame whose middle
// lies to its right, or after the last frame.
std::pair<int32_t, int32_t> PanelRowLayout::FindDropSlot(const TPoint& p) {
  int32_t i = 0;
  for (PanelRow& row : mRows) {
    if (p.mY < row.mTop) return {kNewRow, i};
    if (p.mY < row.mTop + (2 * row.mHeight) / 3) {
      int32_t n = 0;
      for (PanelRowEntry& e : row.mFrames) {
        n = mFrames.PlaceNumber(e.mpModule);
        if (p.mX < e.mRect.mLeft + e.mRect.Width() / 2) break;
        n += 1;
      }
      return {n, i};
    }
    if (p.mY < row.mTop + kGap) return {kNewRow, i + 1};
    ++i;
  }
  // Below the rows, or with none at all, the index is one past the last row; InsertFrame then adds
  // that row.
  return {0, mRowCount};
}

int32_t PanelRowLayout::InsertFrame(TSModul* m, const TRect& frameRect, bool useDropPoint) {
  PanelRowEntry entry;
  entry.mpModule = m;
  entry.mRect = TRect(0, 0, frameRect.Width(), frameRect.Height());
  int32_t& storedNumber = mFrames.PlaceNumber(m);
  int32_t& storedRow = mFrames.PlaceRow(m);
  int32_t n = storedNumber, r = storedRow;
  // A number of -1 means the module has no place yet. Otherwise the stored place is used and the
  // drop point is ignored.
  if (n == -1) {
    const auto slot = FindDropSlot(useDropPoint ? mDropPoint : frameRect.TopLeft());
    n = slot.first;
    r = slot.second;
    storedNumber = n;
    storedRow = r;
  }
  // A stored row beyond the rows there are (a place read from a file) becomes the next new row;
  // empty rows between would vanish at the next renumbering anyway.
  r = std::clamp(r, 0, mRowCount);
  while (mRowCount <= r) {
    mRows.emplace_back();
    ++mRowCount;
  }
  auto rowIt = std::next(mRows.begin(), r);
  // The loop above may have just added an empty row at r. The new row goes in front of it, and
  // Renumber drops the empty one.
  if (n == kNewRow) {
    PanelRow row;
    row.mFrames.push_back(entry);
    row.mFrameCount = 1;
    mRows.insert(rowIt, std::move(row));
    ++mRowCount;
  } else {
    // Stopping at the first number not below n puts the new frame before the one that holds n.
    // Dropped between frames 2 and 3 it has n = 3 and goes before the old 3, which Renumber then
    // makes 4.
    auto at = std::find_if(rowIt->mFrames.begin(), rowIt->mFrames.end(),
                           [&](const PanelRowEntry& e) { return mFrames.PlaceNumber(e.mpModule) >= n; });
    rowIt->mFrames.insert(at, entry);
    ++rowIt->mFrameCount;
  }
  Renumber();
  return r;
}

void PanelRowLayout::RemoveFrame(TSModul* m) {
  for (auto rowIt = mRows.begin(); rowIt != mRows.end(); ++rowIt) {
    for (auto it = rowIt->mFrames.begin(); it != rowIt->mFrames.end(); ++it) {
      if (it->mpModule != m) continue;
      // Setting both to -1 makes a later InsertFrame look for a new slot instead of returning to
      // this place.
      mFrames.PlaceNumber(m) = -1;
      mFrames.PlaceRow(m) = -1;
      rowIt->mFrames.erase(it);
      --rowIt->mFrameCount;
      if (rowIt->mFrames.empty()) {
        mRows.erase(rowIt);
        --mRowCount;
      }
      Renumber();
      // The erased iterators are no longer valid, so the search must end here.
      return;
    }
  }
}

void PanelRowLayout::Renumber() {
  // During an update the stored places stay as they are, and empty rows and duplicate numbers may
  // remain until a call outside one.
  if (mFrames.InUpdate()) return;
  for (auto it = mRows.begin(); it != mRows.end();) {
    if (it->mFrames.empty()) {
      it = mRows.erase(it);
      --mRowCount;
    } else {
      ++it;
    }
  }
  // Numbers run on through all rows: rows of two and three frames hold 0, 1 and 2, 3, 4.
  int32_t number = 0, rowIndex = 0;
  for (PanelRow& row : mRows) {
    for (PanelRowEntry& e : row.mFrames) {
      mFrames.PlaceRow(e.mpModule) = rowIndex;
      mFrames.PlaceNumber(e.mpModule) = number++;
    }
    ++rowIndex;
  }
}

// Sizes and left edges come first, then the tops, which need the heights of the rows above, and
// last the final rectangles, which need the widest row. The frames' rectangles are changed only
// here, so inserting or removing a frame needs a Layout afterwards.
void PanelRowLayout::Layout() {
  ++mLayoutGuard;
  for (PanelRow& row : mRows) {
    int32_t x = 0, h = 0;
    for (PanelRowEntry& e : row.mFrames) {
      const TPoint size = mFrames.FrameContentSize(e.mpModule);
      const int32_t fh = row.mCollapsed ? 0 : size.mY;
      h = std::max(h, fh);
      e.mRect.mLeft = x + kGap;
      e.mRect.mTop = row.mTop;
      e.mRect.mRight = e.mRect.mLeft + size.mX;
      x += kGap + size.mX;
    }
    // The width runs from the first frame's left edge to the last one's right edge: frames of 100
    // and 60 give 160 plus one gap.
    row.mWidth = x - kGap;
    for (PanelRowEntry& e : row.mFrames) e.mRect.mBottom = e.mRect.mTop + h;
    row.mHeight = h;
  }
  const bool hasRoot = mFrames.HasRootFrame();
  int32_t y = hasRoot ? mFrames.RootFrameHeight() + kGap : 0;
  mLayoutWidth = 100;
  for (PanelRow& row : mRows) {
    row.mTop = y + kGap;
    y = row.mTop + row.mHeight;
    mLayoutWidth = std::max(mLayoutWidth, row.mWidth);
  }
  for (PanelRow& row : mRows) {
    for (auto it = row.mFrames.begin(); it != row.mFrames.end(); ++it) {
      PanelRowEntry& e = *it;
      // The last frame of a narrower row is stretched to the right edge of the widest, so the rows
      // end flush.
      if (std::next(it) == row.mFrames.end() && row.mWidth < mLayoutWidth) e.mRect.mRight = mLayoutWidth + kGap;
      e.mRect.mTop = row.mTop;
      e.mRect.mBottom = row.mTop + row.mHeight;
      if (e.mRect != mFrames.FrameRect(e.mpModule)) mFrames.SetFrameRect(e.mpModule, e.mRect);
    }
  }
  if (hasRoot) {
    const int32_t w = !mRows.empty() && mFrames.AutoLayout() ? mLayoutWidth : 300;
    mFrames.SetRootFrameRect(TRect(4, 4, 4 + w, 4 + mFrames.RootFrameHeight()));
  }
  if (mRows.empty()) {
    mLayoutHeight = 0;
    mFrames.SetLayoutContentSize(TPoint(308, 8));
  } else {
    const PanelRow& last = mRows.back();
    mLayoutHeight = last.mTop + last.mHeight;
    mFrames.SetLayoutContentSize(TPoint(mLayoutWidth + 8, mLayoutHeight + 8));
  }
  --mLayoutGuard;
}

// The rectangle r is both the request and the answer. Calls made while the guard is up return at
// once, which keeps Layout's own SetFrameRect from starting another layout.
void PanelRowLayout::PlaceFrame(TSModul* m, bool isRoot, bool collapsed, TRect& r) {
  if (!mFrames.AutoLayout() || mLayoutGuard > 0) return;
  if (isRoot) {
    int32_t widest = 100;
    for (const PanelRow& row : mRows) widest = std::max(widest, row.mWidth);
    r = TRect(4, 4, 4 + widest, r.mBottom);
    return;
  }
  // The guard is a counter because Layout below raises and lowers it too; a flag would be cleared
  // too early.
  ++mLayoutGuard;
  PanelRow* row = nullptr;
  PanelRowEntry* entry = nullptr;
  if (Find(m, row, entry)) {
    if (collapsed != row->mCollapsed) {
      row->mCollapsed = collapsed;
      // Collapsing applies to the whole row, so every frame in it follows the one that changed.
      for (PanelRowEntry& e : row->mFrames) mFrames.SetFrameCollapsed(e.mpModule, collapsed);
    }
    const TRect slot(entry->mRect.mLeft, row->mTop, entry->mRect.mRight, row->mTop + row->mHeight);
    if (r != slot) {
      // The frame gets the requested rectangle before Layout asks for the content sizes. Layout
      // adds and removes no rows, so row and entry are still valid when r is read back.
      mFrames.TakeFrameRect(m, r);
      Layout();
      r = TRect(entry->mRect.mLeft, row->mTop, entry->mRect.mRight, row->mTop + row->mHeight);
    }
  }
  --mLayoutGuard;
}
