// The generic behaviour of panel controls.
#include "panel/ControlBase.h"

#include "panel/ControlContainer.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace {

bool ShiftOrControl(uint32_t modifiers) { return (modifiers & (VM::WKA::kShiftBit | VM::WKA::kCtrlBit)) != 0; }

// Saves the origin and clip of a picture so that Paint can change them for a control and put them
// back. The clip rectangle is read only when a clip is on; Restore removes the clip again when
// there was none.
struct PictureState {
  TPoint origin;
  bool clipOn;
  TRect clip;
  explicit PictureState(const VM::WKA::Picture& p) : origin(p.origin()), clipOn(p.clipOn()) {
    if (clipOn) clip = p.clipRect();
  }
  void Restore(VM::WKA::Picture& p) const {
    p.setOrigin(origin);
    if (clipOn) {
      p.setClipRect(clip);
    } else {
      p.resetClip();
    }
  }
};

}  // namespace

namespace {
// Null while no handler's menu is tracked. Not owned: the client must outlive its
// TrackedMenuScope, and nested scopes must end in reverse order, since each puts back the one it
// found.
QuorbelCmdHandler* gTrackedMenuClient = nullptr;
}  // namespace

TrackedMenuScope::TrackedMenuScope(QuorbelCmdHandler* client) : mPrevious(gTrackedMenuClient) {
  gTrackedMenuClient = client;
}

TrackedMenuScope::~TrackedMenuScope() { gTrackedMenuClient = mPrevious; }

bool QuorbelCmdHandler::OnEvent(int id, void* data) {
  if (data == nullptr) return false;
  if (id == kEventMenuCommand) {
    const auto* d = static_cast<const MenuCommandData*>(data);
    // A command runs only after a mode 1 query; the 1 set here makes a handler that answers
    // without writing count as enabled.
    int32_t value = 1;
    if (HandleCommand(d->command, 1, &value) && value != 0) return HandleCommand(d->command, 0, &value);
    return false;
  }
  if (id == kEventMenuUpdate) {
    const auto* d = static_cast<const MenuUpdateData*>(data);
    QuorbelCmdHandler& handler = gTrackedMenuClient != nullptr ? *gTrackedMenuClient : *this;
    int32_t value = 1;
    if (!handler.HandleCommand(d->command, 1, &value)) return false;
    if (d->menu != nullptr) d->menu->enableItemDeep(d->command, value != 0);
    // Starts at 0, so a handler that answers without writing leaves the item unchecked.
    value = 0;
    if (handler.HandleCommand(d->command, 2, &value) && d->menu != nullptr) d->menu->checkItemDeep(d->command, value != 0);
    return true;
  }
  return false;
}

QuorbelPXGControlBase::QuorbelPXGControlBase(TSModul* module) : TShared(TStr()), mpModule(module) {}

QuorbelPXGControlBase::~QuorbelPXGControlBase() {
  // Takes the control off the container's list, which would otherwise still name a deleted object.
  if (mpContainer != nullptr) mpContainer->mChildren.remove(this);
}

TPoint QuorbelPXGControlBase::GetPosition() { return GetPXGControl()->rect().TopLeft(); }

TPoint QuorbelPXGControlBase::GetSize() {
  const TRect& r = GetPXGControl()->rect();
  return TPoint(r.mRight - r.mLeft, r.mBottom - r.mTop);
}

TRect QuorbelPXGControlBase::GetRect() { return GetPXGControl()->rect(); }

void QuorbelPXGControlBase::SetPosition(const TPoint& p) {
  if (mpContainer != nullptr) {
    mpContainer->MoveControlTo(this, p, true);
    return;
  }
  const TPoint s = GetSize();
  GetPXGControl()->setRect(TRect(p.mX, p.mY, p.mX + s.mX, p.mY + s.mY));
}

void QuorbelPXGControlBase::SetSize(const TPoint& s) {
  if (mpContainer != nullptr) {
    mpContainer->SetControlSize(this, s, true);
    return;
  }
  const TRect r = GetRect();
  GetPXGControl()->setRect(TRect(r.mLeft, r.mTop, r.mLeft + s.mX, r.mTop + s.mY));
}

void QuorbelPXGControlBase::SetRect(const TRect& r) {
  if (mpContainer != nullptr) {
    mpContainer->SetControlRect(this, r, true);
    return;
  }
  GetPXGControl()->setRect(r);
}

// The control may be gone when this returns, so the caller must not use it afterwards.
void QuorbelPXGControlBase::Destroy() {
  if (mpContainer != nullptr) {
    mpContainer->RemoveControl(this, true);
    return;
  }
  delete this;
}

void QuorbelPXGControlBase::SnapPoint(TPoint& p) {
  if (mpContainer != nullptr) {
    mpContainer->SnapPoint(p);
    return;
  }
  // Clears the low two bits, which rounds down to a multiple of 4, for negative values too: 7
  // becomes 4 and -1 becomes -4.
  p.mX &= ~3;
  p.mY &= ~3;
}

// Answers only for the full mask HitAll; a single part such as HitSelect or HitMove gives false,
// so the clicks and drags of this class need a derived class that overrides it. The right and
// bottom edges are outside.
bool QuorbelPXGControlBase::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  if ((mask & 0x7FFFFFFFu) != 0x7FFFFFFFu) return false;
  TPoint q = p;
  if (!pointIsLocal) {
    const TPoint pos = GetPosition();
    q = TPoint(p.mX - pos.mX, p.mY - pos.mY);
  }
  const TPoint s = GetSize();
  return q.mX >= 0 && q.mX < s.mX && q.mY >= 0 && q.mY < s.mY;
}

bool QuorbelPXGControlBase::IntersectsRect(const TRect& r) {
  const TRect c = GetRect();
  // Empty rectangles meet nothing, and touching edges do not count: (0, 0, 4, 4) and (4, 0, 8, 4)
  // do not intersect.
  if (r.mLeft >= r.mRight || r.mTop >= r.mBottom || c.mLeft >= c.mRight || c.mTop >= c.mBottom) return false;
  return r.mLeft < c.mRight && c.mLeft < r.mRight && r.mTop < c.mBottom && c.mTop < r.mBottom;
}

bool QuorbelPXGControlBase::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const TPoint p(e.x, e.y);
  bool result = false;
  if (HitTest(HitSelect, p, true)) {
    mpContainer->PrepareClick();
    if (ShiftOrControl(e.modifiers)) {
      Select(!IsSelected(), false);
    } else {
      // Clears the other selections only when this control was not selected yet, so a press on one
      // of several selected controls keeps them together for a drag.
      Select(true, !IsSelected());
    }
    ShowInProperties();
    result = true;
  }
  if (!IsPanelLocked() && HitTest(HitMove, p, true)) {
    mpContainer->PrepareClick();
    GetPXGControl()->captureMouse();  // the following mouse events come to this control
    mDragging = true;
    const TPoint pos = GetPosition();
    mDragPoint = TPoint(pos.mX + p.mX, pos.mY + p.mY);
    // Snapped like the later points in DragTo, so that grid point is compared with grid point. On
    // the 4-pixel grid a press at (103, 57) is kept as (100, 56), and a move to (105, 57) gives
    // the step (4, 0).
    SnapPoint(mDragPoint);
    result = true;
  }
  return result;
}

void QuorbelPXGControlBase::DragTo(const TPoint& local, bool final) {
  const TPoint pos = GetPosition();
  TPoint q(pos.mX + local.mX, pos.mY + local.mY);
  SnapPoint(q);
  if (q != mDragPoint) {
    const TPoint delta(q.mX - mDragPoint.mX, q.mY - mDragPoint.mY);
    // Updated before the move, so each call passes only the step since the last one, not the whole
    // distance.
    mDragPoint = q;
    mpContainer->DragSelectionBy(delta, final);
  }
}

bool QuorbelPXGControlBase::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  // A drag whose capture was lost stops here, at the next move.
  if (mDragging) mDragging = GetPXGControl()->hasCapture();
  if (!mDragging) return false;
  DragTo(TPoint(e.x, e.y), false);
  return true;
}

bool QuorbelPXGControlBase::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  if (!mDragging) return false;
  GetPXGControl()->releaseMouse();
  mDragging = false;
  // The last step must be made before EndDrag closes the drag.
  DragTo(TPoint(e.x, e.y), true);
  mpContainer->EndDrag();
  return true;
}

bool QuorbelPXGControlBase::OnFocusLost() {
  if (!GetPXGControl()->hasCapture() || !mDragging) return false;
  mDragging = false;
  mpContainer->EndDrag();
  return true;
}

bool QuorbelPXGControlBase::OnRightMouseDown(VM::WKA::MouseButtonEvent& e) {
  // Such a control gets its menu on the button's release, in OnEvent.
  if (HasContextMenu()) return false;
  const TPoint p(e.x, e.y);
  if (!HitTest(HitContextClick, p, true)) return false;
  if (!IsSelected()) Select(true, !ShiftOrControl(e.modifiers));
  mRightClickPoint = p;
  mpContainer->SetRightClickFlag(false);
  return true;
}

bool QuorbelPXGControlBase::OnEvent(int id, void* data) {
  // A menu update reaches every control of a form; only the selected views own the menu shown
  // (an unselected frame or another view would answer for its own module).
  if (id == kEventMenuUpdate && !IsSelected()) return false;
  if (QuorbelCmdHandler::OnEvent(id, data)) return true;
  // The events that carry a point need their record.
  const bool withPoint = id == VM::PXG::kEventMouseButton || id == VM::PXG::kEventMouseMove ||
                         id == VM::PXG::kEventDragOver || id == VM::PXG::kEventDrop;
  if (withPoint && data == nullptr) return false;
  switch (id) {
    case VM::PXG::kEventMouseButton: {
      auto& e = *static_cast<VM::WKA::MouseButtonEvent*>(data);
      // The handlers see control coordinates: with the control at (100, 50), a pointer at (130,
      // 58) reaches them as (30, 8). The record belongs to the caller, so it is put back whole
      // before returning.
      const VM::WKA::MouseButtonEvent saved = e;
      const TPoint pos = GetPosition();
      e.x -= pos.mX;
      e.y -= pos.mY;
      bool result = false;
      if (e.button == VM::WKA::kMouseButtonLeft) {
        if (e.action == VM::WKA::kMouseDoubleClick) {
          result = OnDoubleClick(e);
        } else if (e.action != VM::WKA::kMouseRelease) {
          result = OnMouseDown(e);
        } else {
          result = OnMouseUp(e);
        }
      } else if (e.button == VM::WKA::kMouseButtonRight) {
        if (e.action != VM::WKA::kMouseRelease) {
          result = OnRightMouseDown(e);
        } else if (HasContextMenu()) {
          result = BuildContextMenu(TPoint(pos.mX + e.x, pos.mY + e.y));
        }
      }
      e = saved;
      return result;
    }
    case VM::PXG::kEventMouseMove: {
      auto& e = *static_cast<VM::WKA::MouseMoveEvent*>(data);
      const VM::WKA::MouseMoveEvent saved = e;
      const TPoint pos = GetPosition();
      e.x -= pos.mX;
      e.y -= pos.mY;
      const bool result = OnMouseDrag(e);
      // A move taken by a drag does not set the hover control.
      if (!result && HitTest(HitSelect, TPoint(e.x, e.y), true)) mpContainer->SetHoverControl(this);
      e = saved;
      return result;
    }
    case kEventKeyDown:
      return OnKey(data);
    case kEventKeyUp:
      return OnKeyUp(data);
    case kEventChar:
      return OnChar(data);
    case VM::PXG::kEventDragOver: {
      auto* state = static_cast<VM::WKA::DragState*>(data);
      const TPoint pos = GetPosition();
      // Only the coordinates are put back, so anything else CanAcceptDrop writes into the record
      // stays.
      const int32_t x = state->x, y = state->y;
      state->x -= pos.mX;
      state->y -= pos.mY;
      const bool result = CanAcceptDrop(data);
      state->x = x;
      state->y = y;
      return result;
    }
    case VM::PXG::kEventDrop: {
      auto* record = static_cast<VM::WKA::DropRecord*>(data);
      const TPoint pos = GetPosition();
      const int32_t x = record->x, y = record->y;
      record->x -= pos.mX;
      record->y -= pos.mY;
      const bool result = Drop(data);
      record->x = x;
      record->y = y;
      return result;
    }
    case kEventDragSourceDrop:
      return OnDragSourceDrop(data);
    case kEventDragLeave:
      return OnDragLeave(data);
    case kEventDragEnd:
      return OnDragEnd(data);
    case kEventPanelFocusLost:
      return OnFocusLost();
    default:
      return false;
  }
}

bool QuorbelPXGControlBase::Paint(VM::WKA::Picture& picture, const VM::QB::Region& region) {
  const TPoint pos = GetPosition();
  const PictureState outer(picture);
  picture.setOrigin(TPoint(outer.origin.mX + pos.mX, outer.origin.mY + pos.mY));
  {
    PXGDrawContext dc(picture);
    std::vector<VM::QB::RegionRect> rects = region.rects();
    // Should a region report no rectangles though its box is not empty, the box is painted
    // instead.
    if (rects.empty() && !region.box().isEmpty()) rects.push_back(region.box());
    for (const VM::QB::RegionRect& r : rects) {
      // The region is in container coordinates and Draw wants the control's: (110, 60, 130, 80)
      // becomes (10, 10, 30, 30) for a control at (100, 50).
      const TRect u(r.left - pos.mX, r.top - pos.mY, r.right - pos.mX, r.bottom - pos.mY);
      const PictureState inner(picture);
      NarrowPictureClip(picture, u);
      Draw(dc, u);
      // Without this each rectangle's clip would be narrowed by the one before, and separate
      // rectangles would leave nothing to paint.
      inner.Restore(picture);
    }
  }
  outer.Restore(picture);
  return true;
}
