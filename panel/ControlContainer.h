// What holds panel controls: the panel window and every sub-form control. Keeps its children in
// order (not owning them), places them on the 4-pixel grid, moves single children or the whole
// selection, fits itself around its children with margins, selects by area and records
// selection moves as undoable commands in the ensemble's history.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "panel/ControlBase.h"

class ModulMoveCommand;

class QuorbelPXGControlContainer {
 public:
  QuorbelPXGControlContainer() = default;
  // Empties the child list without deleting the children, which are told they have no
  // container; drops an unfinished recording.
  virtual ~QuorbelPXGControlContainer();
  QuorbelPXGControlContainer(const QuorbelPXGControlContainer&) = delete;
  QuorbelPXGControlContainer& operator=(const QuorbelPXGControlContainer&) = delete;

  virtual void AddControl(QuorbelPXGControlBase* c, bool update);
  virtual void RemoveControl(QuorbelPXGControlBase* c, bool update);
  virtual void MoveControlTo(QuorbelPXGControlBase* c, const TPoint& p, bool update);
  virtual void MoveChildrenBy(const TPoint& delta, bool update);
  virtual void SetControlSize(QuorbelPXGControlBase* c, const TPoint& size, bool update);
  virtual void SetControlRect(QuorbelPXGControlBase* c, const TRect& r, bool update);
  virtual void VisitAutomatedChildren();
  virtual void DragSelectionBy(const TPoint& delta, bool final) = 0;
  virtual void EndDrag() = 0;
  virtual void GetOrigin(TPoint& out) = 0;
  virtual void GetSize(TPoint& out) = 0;
  virtual void GetContentSize(TPoint& out) = 0;
  virtual void GetRect(TRect& out) = 0;
  // Rounds each coordinate toward zero to a multiple of 4.
  virtual void SnapPoint(TPoint& p);
  virtual void SetPosition(const TPoint& p) = 0;
  virtual void SetSize(const TPoint& s) = 0;
  virtual void SetContentSize(const TPoint& s) = 0;
  virtual void SetRect(const TRect& r) = 0;
  virtual void Refresh(uint32_t flags) = 0;
  virtual void DetachHost() = 0;
  // Shows a popup menu at (x, y) in content coordinates (negative: at the mouse); answers the
  // chosen command.
  virtual int32_t TrackPopupMenu(VM::WKA::HMenu* menu, int x, int y) = 0;
  virtual void PrepareClick() = 0;
  virtual void SetHoverControl(QuorbelPXGControlBase* c) = 0;
  virtual void ClearHoverControl(QuorbelPXGControlBase* c) = 0;
  virtual void SetRightClickFlag(bool on) = 0;
  virtual void SetDeletePending(bool on) { mDeletePending = on; }
  virtual bool AcceptsAreaSelection() { return false; }
  // Selects the children inside r and deselects the others, unless their module is in keep.
  virtual void SelectInRect(const TRect& r, std::vector<TSModul*>& keep);
  virtual void OffsetChildren(const TPoint& delta);
  virtual bool IsEditLocked() { return false; }
  // Fits the container around its children (with fit-to-children set): the children move by
  // one distance so the first lies on the top and left margins, and the container's corner
  // moves the other way (nothing moves on screen). With keep-child-places set they move only
  // when one lies above or left of the margins; a gap between the margins and them stays.
  virtual void RelayoutChildren();
  // Moves the selection by delta and records the move; answers whether anything moved.
  virtual bool RecordMove(const TPoint& delta, bool snap, bool recurse, bool* keep);
  // Hands a kept recording to the ensemble's command history.
  virtual void CommitMove();
  virtual bool KeepsMoveFor(QuorbelPXGControlBase* c) { return false; }

  void BeginUpdate() { ++mUpdateLock; }
  void EndUpdate(bool layout);

  // Selected, selectable children here and in nested containers; `single` is the one when
  // there is exactly one.
  int32_t CountSelected(QuorbelPXGControlBase*& single, SelectionStats& stats);
  // Selected views whose table (both selections) or waveform (horizontal) has a selection, here
  // and in nested containers; a child holding a container is not itself considered.
  void CollectViewsWithSelection(std::vector<QuorbelPXGControlBase*>& out);
  void CollectSelectedInstruments(std::vector<TSModul*>& out);
  // The union of the children's rectangles but `except`, widened by the margins when not empty.
  void GetChildrenBounds(TRect& out, QuorbelPXGControlBase* except);

  const std::list<QuorbelPXGControlBase*>& Children() const { return mChildren; }
  void SetFitToChildren(bool on) { mFitToChildren = on; }
  bool GetFitToChildren() const { return mFitToChildren; }
  void SetKeepPosition(bool on) { mKeepPosition = on; }
  bool GetKeepPosition() const { return mKeepPosition; }
  bool IsDeletePending() const { return mDeletePending; }
  void SetFreePlacement(bool on) { mFreePlacement = on; }
  void SetKeepChildPlaces(bool on) { mKeepChildPlaces = on; }
  bool GetKeepChildPlaces() const { return mKeepChildPlaces; }
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    mMarginLeft = left;
    mMarginTop = top;
    mMarginRight = right;
    mMarginBottom = bottom;
  }
  // The top-left corner of the content inside the margins.
  TPoint ContentCorner() const { return TPoint(mMarginLeft, mMarginTop); }
  int32_t GetRecordState() const { return mRecordState; }
  ModulMoveCommand* GetRecordedMove() const { return mpRecordedMove; }

 protected:
  // A child that is deleted while still in the list takes itself out.
  friend class QuorbelPXGControlBase;

  bool Recording() const { return mRecordState != 3 && mpRecordedMove != nullptr; }

  bool mFitToChildren = false;
  bool mKeepPosition = false;
  bool mDeletePending = false;
  bool mFreePlacement = false;
  bool mKeepChildPlaces = false;
  int32_t mMarginLeft = 0, mMarginTop = 0, mMarginRight = 0, mMarginBottom = 0;
  int32_t mUpdateLock = 0;
  std::list<QuorbelPXGControlBase*> mChildren;  // not owned, in the order of addition
  // 3 idle, 0 started, 1 recording, 2 kept.
  int32_t mRecordState = 3;
  ModulMoveCommand* mpRecordedMove = nullptr;  // owned until handed to the history
};
