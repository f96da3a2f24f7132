// The automatic layout of an ensemble's panel: the root module's frame on top, every other
// instrument's frame in rows below it. Frames keep their place as a stored (number, row) pair;
// the rows are re-flowed whenever a frame comes, goes, changes size or collapses.
#pragma once

#include <cstdint>
#include <list>
#include <utility>

#include "platform/TPoint.h"

class TSModul;

// What the layout reaches of the frames and of the window that shows them.
class IPanelFrames {
 public:
  virtual ~IPanelFrames() = default;
  // The stored place of an instrument's frame ((-1, -1): not placed).
  virtual int32_t& PlaceNumber(TSModul* m) = 0;
  virtual int32_t& PlaceRow(TSModul* m) = 0;
  virtual TPoint FrameContentSize(TSModul* m) = 0;
  virtual TRect FrameRect(TSModul* m) = 0;
  virtual void SetFrameRect(TSModul* m, const TRect& r) = 0;
  virtual void SetFrameCollapsed(TSModul* m, bool collapsed) = 0;
  // The frame's control takes the rectangle as it is (no layout).
  virtual void TakeFrameRect(TSModul* m, const TRect& r) = 0;
  // Renumbering waits while the window's update is open.
  virtual bool InUpdate() = 0;
  virtual bool AutoLayout() = 0;
  // The root frame (absent: height 0 and nothing set).
  virtual bool HasRootFrame() = 0;
  virtual int32_t RootFrameHeight() = 0;
  virtual void SetRootFrameRect(const TRect& r) = 0;
  // The window's content size, set only when it differs.
  virtual void SetLayoutContentSize(const TPoint& size) = 0;
};

struct PanelRowEntry {
  TSModul* mpModule = nullptr;
  TRect mRect;  // the frame's slot
};

struct PanelRow {
  int32_t mTop = -1;
  int32_t mHeight = -1;
  int32_t mWidth = -1;
  bool mCollapsed = false;
  std::list<PanelRowEntry> mFrames;
  int32_t mFrameCount = 0;
};

class PanelRowLayout {
 public:
  static constexpr int32_t kGap = 4;
  static constexpr int32_t kNewRow = -2;

  explicit PanelRowLayout(IPanelFrames& frames) : mFrames(frames) {}

  // Snapped to the 4-pixel grid toward zero.
  void SetDropPoint(const TPoint& p);
  // (number, row): number -2 opens a new row before row `row`.
  std::pair<int32_t, int32_t> FindDropSlot(const TPoint& p);
  // frameRect: the frame's rectangle now (its top-left is the drop point when none is used).
  int32_t InsertFrame(TSModul* m, const TRect& frameRect, bool useDropPoint);
  void RemoveFrame(TSModul* m);
  void Renumber();
  void Layout();
  // A frame about to take r: the root frame spans the rows; another frame's collapsed state
  // becomes its row's, and a changed request re-flows the rows and gives back the slot.
  void PlaceFrame(TSModul* m, bool isRoot, bool collapsed, TRect& r);

  const std::list<PanelRow>& Rows() const { return mRows; }
  int32_t RowCount() const { return mRowCount; }
  int32_t LayoutWidth() const { return mLayoutWidth; }
  int32_t LayoutHeight() const { return mLayoutHeight; }
  const TPoint& DropPoint() const { return mDropPoint; }
  bool Guarded() const { return mLayoutGuard > 0; }
  // The row and entry of a module's frame; false when it is in none.
  bool Find(TSModul* m, PanelRow*& row, PanelRowEntry*& entry);

 private:
  IPanelFrames& mFrames;
  std::list<PanelRow> mRows;
  int32_t mRowCount = 0;
  int32_t mLayoutWidth = 100;
  int32_t mLayoutHeight = 0;
  int32_t mLayoutGuard = 0;
  TPoint mDropPoint;
};
