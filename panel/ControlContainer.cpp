// Placing, moving, fitting, selecting and recording the moves of panel controls.
#include "panel/ControlContainer.h"

#include <algorithm>

#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"

namespace {

// The sign is split off because masking a negative number directly rounds it down: -3 & ~3 is -4,
// while this gives 0. So -5 becomes -4 and 7 becomes 4.
int32_t SnapTowardZero(int32_t v) { return v < 0 ? -((-v) & ~3) : (v & ~3); }

TPoint Sum(const TPoint& a, const TPoint& b) { return TPoint(a.mX + b.mX, a.mY + b.mY); }

}  // namespace

QuorbelPXGControlContainer::~QuorbelPXGControlContainer() {
  // Children that outlive the container (their view data destroys them later) must not reach
  // back into it.
  for (QuorbelPXGControlBase* c : mChildren) c->SetContainer(nullptr);
  mChildren.clear();
  // CommitMove clears this pointer when it hands the command over, so only a recording still held
  // here is freed.
  delete mpRecordedMove;
}

void QuorbelPXGControlContainer::SnapPoint(TPoint& p) {
  p.mX = SnapTowardZero(p.mX);
  p.mY = SnapTowardZero(p.mY);
}

void QuorbelPXGControlContainer::AddControl(QuorbelPXGControlBase* c, bool update) {
  if (!mFreePlacement) {
    TPoint p = c->GetPosition();
    SnapPoint(p);
    c->SetPosition(p);  // outside the container still: its form control moves directly
  }
  mChildren.push_back(c);
  c->SetContainer(this);
  if (update) RelayoutChildren();
}

// A control that is not in the list passes through the removal without effect, but loses its
// container all the same. The relayout comes last so that it fits the remaining children only.
void QuorbelPXGControlContainer::RemoveControl(QuorbelPXGControlBase* c, bool update) {
  c->SetContainer(nullptr);
  mChildren.remove(c);
  if (update) RelayoutChildren();
}

void QuorbelPXGControlContainer::MoveControlTo(QuorbelPXGControlBase* c, const TPoint& p, bool update) {
  TPoint q = p;
  if (!mFreePlacement) SnapPoint(q);
  // The comparison uses the snapped target: from x = 20 a move to 23 snaps back to 20 and ends
  // here, with no geometry notice and no relayout.
  if (q == c->GetPosition()) return;
  const TPoint s = c->GetSize();
  // The form control is set directly because the control's own SetPosition is routed back through
  // its container.
  c->GetPXGControl()->setRect(TRect(q.mX, q.mY, q.mX + s.mX, q.mY + s.mY));
  c->OnGeometryChanged(update);
  if (update) RelayoutChildren();
}

void QuorbelPXGControlContainer::MoveChildrenBy(const TPoint& delta, bool update) {
  ++mUpdateLock;
  // The loop runs over a copy, so a change to the child list during a move cannot invalidate the
  // iteration. The lock turns the relayout in each MoveControlTo into a no-op; one relayout
  // follows when all have moved.
  for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(mChildren.begin(), mChildren.end()))
    if (c->IsMovable()) MoveControlTo(c, Sum(c->GetPosition(), delta), update);
  --mUpdateLock;
  if (update) RelayoutChildren();
}

void QuorbelPXGControlContainer::SetControlSize(QuorbelPXGControlBase* c, const TPoint& s, bool update) {
  if (s == c->GetSize()) return;
  const TRect r = c->GetRect();
  c->GetPXGControl()->setRect(TRect(r.mLeft, r.mTop, r.mLeft + s.mX, r.mTop + s.mY));
  c->OnGeometryChanged(update);
  if (update) RelayoutChildren();
}

// Only the corner is snapped and the size is kept: off free placement, (5, 6, 25, 16) becomes (4,
// 4, 24, 14).
void QuorbelPXGControlContainer::SetControlRect(QuorbelPXGControlBase* c, const TRect& r, bool update) {
  TRect n = r;
  if (!mFreePlacement) {
    TPoint p = r.TopLeft();
    SnapPoint(p);
    n = TRect(p.mX, p.mY, p.mX + (r.mRight - r.mLeft), p.mY + (r.mBottom - r.mTop));
  }
  if (n == c->GetRect()) return;
  c->GetPXGControl()->setRect(n);
  c->OnGeometryChanged(update);
  if (update) RelayoutChildren();
}

void QuorbelPXGControlContainer::VisitAutomatedChildren() {
  for (QuorbelPXGControlBase* c : mChildren) {
    // A child with a negative id is not visited itself, only searched for a nested container. A
    // child with an id is visited, and its nested container is not entered from here.
    if (c->GetAutomationId() < 0) {
      if (QuorbelPXGControlContainer* nested = c->GetContainer()) nested->VisitAutomatedChildren();
    } else {
      c->VisitAutomated();
    }
  }
}

// Unlike MoveChildrenBy, this moves the children that are not movable too and does not lay out
// afterwards, which lets RelayoutChildren use it for its own shift.
void QuorbelPXGControlContainer::OffsetChildren(const TPoint& delta) {
  ++mUpdateLock;
  for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(mChildren.begin(), mChildren.end()))
    c->SetPosition(Sum(c->GetPosition(), delta));
  --mUpdateLock;
}

void QuorbelPXGControlContainer::EndUpdate(bool layout) {
  // The lock is a counter, so with nested updates the relayout takes effect only when the
  // outermost one ends.
  --mUpdateLock;
  if (layout) RelayoutChildren();
}

int32_t QuorbelPXGControlContainer::CountSelected(QuorbelPXGControlBase*& single, SelectionStats& stats) {
  int32_t count = 0;
  QuorbelPXGControlBase* candidate = nullptr;
  for (QuorbelPXGControlBase* c : mChildren) {
    if (c->IsSelectable() && c->IsSelected() && !c->IsExcludedFromCount()) {
      ++count;
      candidate = c;
      c->CountSelection(stats);
    }
    if (QuorbelPXGControlContainer* nested = c->GetContainer()) {
      QuorbelPXGControlBase* found = nullptr;
      count += nested->CountSelected(found, stats);
      // A nested container answers a control only when it counted exactly one, so with a total of
      // one the candidate is that control at whatever depth. Larger totals discard it below.
      if (found != nullptr) candidate = found;
    }
  }
  single = count == 1 ? candidate : nullptr;
  return count;
}

void QuorbelPXGControlContainer::CollectViewsWithSelection(std::vector<QuorbelPXGControlBase*>& out) {
  for (QuorbelPXGControlBase* c : mChildren) {
    if (QuorbelPXGControlContainer* nested = c->GetContainer()) {
      nested->CollectViewsWithSelection(out);
      continue;
    }
    if (!c->IsSelected()) continue;
    TSModul* m = c->GetModule();
    bool selection = false;
    // A table's record also fills the waveform slot: a table view needs both selections.
    if (const TArrayViewParams* table = FindViewParams<TArrayViewParams>(m))
      selection = m->mpTable != nullptr && table->GetSelectionLength() != 0 && table->GetRowSelectionLength() != 0;
    else if (const TWaveformViewParams* wave = FindViewParams<TWaveformViewParams>(m))
      selection = wave->GetSelectionLength() != 0;
    if (selection) out.push_back(c);
  }
}

void QuorbelPXGControlContainer::CollectSelectedInstruments(std::vector<TSModul*>& out) {
  if (IsEditLocked()) return;
  for (QuorbelPXGControlBase* c : mChildren) {
    if (!c->IsSelectable()) continue;
    TSModul* m = c->GetModule();
    const bool instrument = m != nullptr && m->mType == kTypeInstrument &&
                            (m->mpEnsemble == nullptr || m->mpEnsemble->GetRootModule() != m);
    // A selected instrument is taken whole, without searching its contents. The ensemble's root
    // module does not count as an instrument, so the search goes on inside it.
    if (c->IsSelected() && instrument) {
      out.push_back(m);
    } else if (QuorbelPXGControlContainer* nested = c->GetContainer()) {
      nested->CollectSelectedInstruments(out);
    }
  }
}

void QuorbelPXGControlContainer::GetChildrenBounds(TRect& out, QuorbelPXGControlBase* except) {
  TRect u(0, 0, 0, 0);
  for (QuorbelPXGControlBase* c : mChildren)
    if (c != except) u.Unite(c->GetRect());
  if (!u.IsEmpty()) u = TRect(u.mLeft - mMarginLeft, u.mTop - mMarginTop, u.mRight - mMarginRight, u.mBottom - mMarginBottom);
  out = u;
}

void QuorbelPXGControlContainer::SelectInRect(const TRect& r, std::vector<TSModul*>& keep) {
  if (!AcceptsAreaSelection()) return;
  for (QuorbelPXGControlBase* c : mChildren) {
    if (c->IntersectsRect(r)) {
      c->Select(true, false);
      // A module touched once leaves the list for good: if the caller passes the same list again
      // with a rectangle that misses the control, it is deselected.
      keep.erase(std::remove(keep.begin(), keep.end(), c->GetModule()), keep.end());
    } else if (std::find(keep.begin(), keep.end(), c->GetModule()) == keep.end()) {
      c->Select(false, false);
    }
    if (QuorbelPXGControlContainer* nested = c->GetContainer()) nested->SelectInRect(r, keep);
  }
}

// With margins of 8, an origin of (100, 100) and children spanning (20, 12, 50, 30), the shift is
// (12, 4) and the span rounds up to 32 by 20. The container becomes (112, 104, 160, 140) and the
// children move by (-12, -4), so the first stays at 120, 112 outside.
void QuorbelPXGControlContainer::RelayoutChildren() {
  if (mUpdateLock > 0 || !mFitToChildren) return;
  // Moving the children below can lead back into this method; the lock makes such calls return at
  // once.
  ++mUpdateLock;
  TRect u(0, 0, 0, 0);
  for (QuorbelPXGControlBase* c : mChildren) u.Unite(c->GetRect());
  TRect n;
  if (!u.IsEmpty()) {
    TPoint shift(u.mLeft - mMarginLeft, u.mTop - mMarginTop);
    // Only negative shifts survive: children starting at 20 with a margin of 8 stay put, while a
    // start at 2 gives -6 and moves them right by 6.
    if (mKeepChildPlaces) shift = TPoint(std::min(0, shift.mX), std::min(0, shift.mY));
    if (Recording()) mpRecordedMove->Offset(shift);
    int32_t height = u.mBottom - u.mTop, width = u.mRight - u.mLeft;
    // Rounds up to the grid: 18 becomes 20. The test keeps exact multiples, which would otherwise
    // grow by 4.
    if ((height & 3) != 0) height = (height + 4) & ~3;
    if ((width & 3) != 0) width = (width + 4) & ~3;
    u.mRight = u.mLeft + width;
    u.mBottom = u.mTop + height;
    n = TRect(shift.mX, shift.mY, u.mRight + mMarginRight, u.mBottom + mMarginBottom);
    TPoint o;
    GetOrigin(o);
    if (!mKeepPosition) {
      n = TRect(n.mLeft + o.mX, n.mTop + o.mY, n.mRight + o.mX, n.mBottom + o.mY);
    } else {
      // The corner stays at the origin and only the size is taken over, though the children are
      // still shifted.
      n = TRect(o.mX, o.mY, o.mX + (n.mRight - n.mLeft), o.mY + (n.mBottom - n.mTop));
    }
    if (shift != TPoint(0, 0)) {
      Refresh(0x7FFFFFFF);
      OffsetChildren(TPoint(-shift.mX, -shift.mY));
    }
    if (Recording()) {
      // The shift has changed the children's positions, so the selected ones are entered in the
      // record again.
      for (QuorbelPXGControlBase* c : mChildren)
        if (c->IsMovable() && c->IsSelected()) mpRecordedMove->SetModulePosition(c->GetModule(), c->GetPosition());
    }
  } else {
    TRect r;
    GetRect(r);
    // Without children the container keeps its corner and shrinks to its margins.
    n = TRect(r.mLeft, r.mTop, r.mLeft + mMarginLeft + mMarginRight, r.mTop + mMarginTop + mMarginBottom);
  }
  TRect current;
  GetRect(current);
  if (n != current) {
    SetContentSize(TPoint(n.mRight - n.mLeft, n.mBottom - n.mTop));
    SetRect(n);
  }
  --mUpdateLock;
}

// The first selected, movable child creates the command, taking the state from 0 to 1; a request
// to keep it leads to 2. Later steps of the same drag reuse a kept command and enter the new
// positions in it. A locked container records nothing and clears the caller's keep flag.
bool QuorbelPXGControlContainer::RecordMove(const TPoint& delta, bool snap, bool recurse, bool* keep) {
  bool keepIt = keep != nullptr && *keep;
  if (IsEditLocked()) {
    if (keep != nullptr) *keep = false;
    return false;
  }
  if (mRecordState == 3) mRecordState = 0;
  ++mUpdateLock;
  bool moved = false;
  for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(mChildren.begin(), mChildren.end())) {
    if (!c->IsMovable()) continue;
    if (!c->IsSelected()) {
      // Only unselected children are searched, since a selected one takes its contents along. A
      // move kept in a nested container marks this one as kept too, even if it has no command of
      // its own.
      if (recurse) {
        if (QuorbelPXGControlContainer* nested = c->GetContainer()) {
          bool k = false;
          if (nested->RecordMove(delta, snap, recurse, &k)) moved = true;
          if (k) keepIt = true;
        }
      }
      continue;
    }
    TPoint p = Sum(c->GetPosition(), delta);
    if (snap) SnapPoint(p);
    if (mRecordState == 0) {
      mpRecordedMove = new ModulMoveCommand();
      mRecordState = 1;
    }
    // The instrument and macro views register the child in the recorded move here.
    if (mRecordState == 1 && KeepsMoveFor(c)) keepIt = true;
    if (mpRecordedMove != nullptr) mpRecordedMove->SetModulePosition(c->GetModule(), p);
    MoveControlTo(c, p, true);
    moved = true;
  }
  --mUpdateLock;
  // Runs after the lock is released and before an unkept command is deleted, so the layout can
  // still correct the recorded positions.
  if (moved) RelayoutChildren();
  if (keepIt) {
    mRecordState = 2;
  } else if (mRecordState == 0) {
    mRecordState = 3;
  }
  if (mRecordState != 2) {
    delete mpRecordedMove;
    mpRecordedMove = nullptr;
  }
  if (keep != nullptr) *keep = keepIt;
  return moved;
}

void QuorbelPXGControlContainer::CommitMove() {
  CommandHistory* history = nullptr;
  if (mRecordState == 2 && mpRecordedMove != nullptr && !mChildren.empty()) {
    TSModul* first = mChildren.front()->GetModule();
    // The history is found through the first child's module. Without one no group is opened, and
    // the recorded move is deleted below.
    history = first != nullptr ? GetCommandHistory(first->mpEnsemble) : nullptr;
    if (history != nullptr) {
      // The redo half, the nested moves and the move undo as one step.
      history->beginGroup(mpRecordedMove->getName());
      history->push(new ModulMoveRedoCommand(*mpRecordedMove));
    }
  }
  // Nested containers commit even when this one recorded nothing, because RecordMove may have kept
  // moves only there.
  for (QuorbelPXGControlBase* c : mChildren)
    if (QuorbelPXGControlContainer* nested = c->GetContainer()) nested->CommitMove();
  if (mRecordState == 2 && mpRecordedMove != nullptr) {
    // The record is handed over before the push, which owns it from the call on even when it
    // fails: a failure leaves no pointer to a command the history already freed.
    ModulMoveCommand* move = mpRecordedMove;
    mpRecordedMove = nullptr;
    mRecordState = 3;
    if (history != nullptr) {
      history->push(move);
      history->endGroup();
    } else {
      delete move;
    }
  }
  // Back to idle from whatever state, so the next RecordMove starts a new recording.
  mRecordState = 3;
}
