// The form manager of a window.
#include "pxg/FormManager.h"

#include <algorithm>

#include "pxg/PopupMenu.h"
#include "qb/Region.h"
#include "wka/Application.h"
#include "wka/Cursors.h"
#include "wka/KeyCodes.h"
#include "wka/GraphicsContext.h"
#include "wka/Window.h"

namespace VM::PXG {

namespace {
TRect ToRect(const QB::RegionRect& r) { return TRect(r.left, r.top, r.right, r.bottom); }

// The managers (one per window) whose grab control holds the keyboard now: while any does, the
// application leaves key events to the control (its keyboard notes and key commands rest).
int gGrabbingManagers = 0;
}  // namespace

// The overlay form lives as long as the manager and starts inactive, which is the state
// overlayShown() tests. It fills no background, so the forms beneath stay visible around its
// control.
FormManager::FormManager() : mPicture(std::make_unique<WKA::Picture>()), mOverlay(std::make_unique<Form>()) {
  mOverlay->setBackgroundFillMode(Background::kNothing);
  mOverlay->setOcclusionMode(0);
  mOverlay->setActive(false);
}

FormManager::~FormManager() {
  // The dialog that owns this manager (and may hear its controls) is being destroyed: the
  // controls going with the forms report nothing to it.
  mEnding = true;
  // gGrabbingManagers counts across all windows, so a manager that goes during a grab must take
  // itself out of it, or keyboardGrabbed would stay true for good.
  setGrabControl(nullptr);
  // An open menu's control belongs to its form, not to the overlay that shows it.
  closeOverlay();
  mPicture.reset();
  mOverlay.reset();
  removeAllForms();
}

// Focus and grab are checked separately because a control can hold the keyboard grab without being
// the focus control. Both pointers must go before the form does.
void FormManager::forgetForm(Form* form) {
  if (form == nullptr) return;
  if (mFocusForm == form) clearFocus();
  if (mGrabControl != nullptr && mGrabControl->container() == form) setGrabControl(nullptr);
  FormContainer::forgetForm(form);
}

void FormManager::removeForm(Form* form) { FormContainer::removeForm(form); }

void FormManager::removeAllForms() {
  // Each form is closed before it goes (and deleted when owned).
  FormContainer::removeAllForms();
}

void FormManager::onFormDestroyed(Form* form) {
  forgetForm(form);
  FormContainer::onFormDestroyed(form);
}

// ---- events

bool FormManager::onEvent(int id, void* data) {
  // Escape closes an open menu first, whichever window has the keys.
  if (id == kEventKeyDown && data != nullptr && (*static_cast<const int32_t*>(data) & 0xFFFF) == WKA::KeyCode::kEscape &&
      PopupMenu::closeByKey())
    return true;
  if (mOverlay && overlayShown()) {
    if (id >= 1000 && id <= 1199 && mOverlay->onEvent(id, data)) return true;
    // The overlay is not among the entries the container walks, so it is told of the lost capture
    // here. Its answer is ignored and the forms still hear of the loss through dispatchEvent.
    if (id == 1000007) {
      uint32_t scratch[8] = {};
      mOverlay->onEvent(kEventCaptureLost, scratch);
    }
  }
  return dispatchEvent(id, data);
}

// With a grab, ids 1100 to 1199 go to the grab control first and reach the forms only if it
// declines them. Window notices from 1000000 up take the second branch with or without a grab:
// 1000007 is above 1199, so the first test fails, and it is at least 1100, so the second holds.
// Mouse ids such as 1000 skip both branches during a grab.
bool FormManager::dispatchEvent(int id, void* data) {
  if (mGrabControl != nullptr && id >= 1100 && id <= 1199) {
    if (mGrabControl->sendEvent(id, data)) return true;
  } else if (mGrabControl == nullptr || id >= 1100) {
    if (id >= 1000000 && id < 1001000) {
      if (id == 1000007) {
        FormContainer::dispatchEvent(kEventCaptureLost, nullptr);
        return true;
      }
      if (id == 1000008) {
        // The control must hear of the loss before the grab ends, since ending it clears
        // mGrabControl. The focus control is left as it is.
        if (mGrabControl != nullptr) {
          uint32_t record[3] = {};
          mGrabControl->sendEvent(kEventFocusLost, record);
          endKeyboardGrab();
        }
        return true;
      }
      // Other window notices are passed on only when there is exactly one form, and its answer is
      // dropped: the caller gets false either way.
      if (mCount == 1) mEntries[0].form->onEvent(id, data);
      return false;
    }
  }
  const bool handled = FormContainer::dispatchEvent(id, data);
  if (!handled && mGrabControl != nullptr && id == kEventMouseButton) {
    const auto* record = static_cast<const MouseEventRecord*>(data);
    // Action 2, a button release, keeps the grab. Any other action, or a missing record, ends it.
    if (record == nullptr || record->action != 2) {
      // A click outside the editing control ends the editing.
      uint32_t lost[3] = {};
      mGrabControl->sendEvent(kEventFocusLost, lost);
      endKeyboardGrab();
    }
  }
  return handled;
}

void FormManager::onTimer(void* data) {
  // A tick that arrives while another is being handled is dropped. The depth is raised around the
  // paint below too, so painting cannot start a second tick.
  if (mTimerDepth > 0) return;
  if (overlayShown()) mOverlay->onEvent(kEventTimerTick, data);
  FormContainer::onTimer(data);
  if (mTimerDepth == 0) {
    ++mTimerDepth;
    paint(*mPicture, true);
    --mTimerDepth;
  }
}

// ---- focus, grab, capture, cursor

void FormManager::clearFocus() {
  Control* control = mFocusControl;
  // Both fields are cleared before the control is told, so a handler that calls back in finds no
  // focus and cannot be told of the same loss twice.
  mFocusControl = nullptr;
  mFocusForm = nullptr;
  if (control != nullptr && !mEnding) control->setFocused(false);
  endKeyboardGrab();
}

void FormManager::requestFocus(Control* control, Form* form, bool canTakeFocus) {
  if (!canTakeFocus) {
    clearFocus();
    return;
  }
  // Asking again for the control that already has the focus skips clearFocus, so it sees no loss
  // and a running keyboard grab survives.
  if (control == mFocusControl) {
    if (control != nullptr) control->setFocused(true);
    return;
  }
  clearFocus();
  if (WKA::WindowBase* window = getWindow()) window->setFocus();
  mFocusControl = control;
  mFocusForm = form;
  if (control != nullptr) control->setFocused(true);
}

void FormManager::onControlEnabledChanged(Control* control) {
  if (control != nullptr && control == mFocusControl && !control->enabled()) clearFocus();
}

void FormManager::onControlShownChanged(Control* control) {
  if (control != nullptr && control == mFocusControl && !control->shown()) clearFocus();
}

void FormManager::setGrabControl(Control* control) {
  const bool had = mGrabControl != nullptr;
  mGrabControl = control;
  // The count moves only between none and some: null to A adds one, A to null takes one off, and A
  // to B leaves it alone, so each manager counts at most once.
  if (had == (control != nullptr)) return;
  gGrabbingManagers += control != nullptr ? 1 : -1;
  if (WKA::Application* application = WKA::Application::getInstance())
    application->keyboardGrabbed = gGrabbingManagers > 0;
}

void FormManager::setKeyboardGrab(Control* control, bool on) {
  if (!on) {
    // A control that does not hold the grab cannot end another's; null ends it whoever holds it.
    // Unlike endKeyboardGrab, this does not call onFocusChanged.
    if (control == mGrabControl || control == nullptr) setGrabControl(nullptr);
    return;
  }
  setGrabControl(control);
  if (WKA::WindowBase* window = getWindow()) window->setFocus();
}

void FormManager::endKeyboardGrab() {
  if (mGrabControl == nullptr) return;
  // The pointer is kept aside and the grab cleared before the callback, so onFocusChanged already
  // sees no grab and a nested call returns at once.
  Control* control = mGrabControl;
  setGrabControl(nullptr);
  control->onFocusChanged();
}

bool FormManager::captureMouse(Form* form) {
  if (!FormContainer::captureMouse(form)) return false;
  if (WKA::WindowBase* window = getWindow()) window->setCapture();
  return true;
}

bool FormManager::releaseMouse() {
  const bool had = FormContainer::releaseMouse();
  // The window's capture is given up only if a form held the mouse; otherwise the call leaves the
  // window alone.
  if (had)
    if (WKA::WindowBase* window = getWindow()) window->releaseCapture();
  return had;
}

void FormManager::setCursor(Form* form, int cursor) {
  FormContainer::setCursor(form, cursor);
  // A standard cursor's id (the arrow, the hand, the sizing cursors) or a cursor resource's.
  if (WKA::WindowBase* window = getWindow()) {
    const platform::NativeCursor* shape = WKA::LoadStandardCursor(cursor);
    // Standard ids are tried first: 32649 finds a shape and is used directly, while 1000 finds
    // none and is loaded by its low 16 bits.
    window->setCursor(shape != nullptr ? shape : WKA::LoadSystemCursor(static_cast<uint16_t>(cursor)));
  }
}

void FormManager::resetCursor() {
  FormContainer::resetCursor();
  if (WKA::WindowBase* window = getWindow()) window->resetCursor();
}

// ---- coordinates (the overlay's are the container's)

void FormManager::rectToContainer(Form* form, TRect& rect) { FormContainer::rectToContainer(form, rect); }
void FormManager::pointToContainer(Form* form, TPoint& point) { FormContainer::pointToContainer(form, point); }
void FormManager::pointToForm(Form* form, TPoint& point) { FormContainer::pointToForm(form, point); }

// The picture's origin is the client area's origin, so container coordinates already are window
// coordinates: with a form placed at y 50, its point (3, 4) becomes (3, 54).
bool FormManager::rectToWindow(Form* form, TRect& rect) {
  rectToContainer(form, rect);
  return true;
}
bool FormManager::pointToWindow(Form* form, TPoint& point) {
  pointToContainer(form, point);
  return true;
}
bool FormManager::rectToScreen(Form* form, TRect& rect) {
  rectToContainer(form, rect);
  // Without a window the rectangle stays in container coordinates, and the result is still true.
  if (WKA::WindowBase* window = getWindow()) window->clientRectToScreen(rect);
  return true;
}
bool FormManager::pointToScreen(Form* form, TPoint& point) {
  pointToContainer(form, point);
  if (WKA::WindowBase* window = getWindow()) window->clientToScreen(point);
  return true;
}

// ---- overlay

void FormManager::openOverlay(Control* control) {
  closeOverlay();
  if (mOwner != nullptr) mOverlay->setResourceProvider(mOwner->getResourceProvider());
  mOverlay->setSize(getContentSize());
  mOverlay->setContainer(this);
  mOverlay->setActive(true);
  mOverlay->open();
  if (control != nullptr) {
    mOverlay->addControl(control);
    // closeOverlay finds the control again by this id, so the id must not change while the overlay
    // shows.
    mOverlayControlId = control->id();
  }
}

bool FormManager::closeOverlay() {
  if (overlayShown()) {
    // The forms repaint where the overlay's control was drawn into the picture.
    if (const Control* shown = mOverlay->getControl(mOverlayControlId)) {
      // The rectangle is read before the control is removed, and joined to mUncovered rather than
      // replacing it, since several overlays may close before the next paint.
      const TRect r = shown->rect();
      QB::Region area, united;
      area.setRect(QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
      QB::Region::unite(united, mUncovered, area);
      mUncovered.takeFrom(united);
    }
    // The control is only taken out, not deleted: it stays with whoever opened the overlay.
    // Forgetting the overlay form then drops any focus or grab held inside it.
    mOverlay->removeControl(mOverlayControlId);
    forgetForm(mOverlay.get());
    mOverlay->setActive(false);
  }
  return true;
}

// ---- painting and sizing

TPoint FormManager::getContentSize() const {
  // Starting from zero makes a manager without active forms 0 x 0. Forms of 100 x 50 and 100 x 40,
  // stacked, give (100, 90).
  TPoint size(0, 0);
  for (size_t i = 0; i < mCount; ++i) {
    if (!mEntries[i].form->active()) continue;
    size.mX = std::max(size.mX, mEntries[i].rect.mRight);
    size.mY = std::max(size.mY, mEntries[i].rect.mBottom);
  }
  return size;
}

// Forms are painted in entry order while `accumulated` gathers, in container coordinates, what has
// been repainted so far. Later forms and finally the overlay repaint wherever something beneath
// them did. The lock also turns away a paint started from within this one.
bool FormManager::paint(WKA::Picture& picture, bool dirtyOnly) {
  if (mLayoutLock > 0) return false;
  ++mLayoutLock;
  WKA::WindowBase* window = getWindow();
  QB::Region accumulated;
  // The overlay has no background of its own, so the forms under its changed parts must repaint
  // first; its region therefore seeds the walk.
  if (overlayShown()) mOverlay->takeUpdateRegion(accumulated, 0);
  if (!mUncovered.isEmpty()) {
    QB::Region united;
    QB::Region::unite(united, accumulated, mUncovered);
    accumulated.takeFrom(united);
    mUncovered.clear();
  }
  for (size_t i = 0; i < mCount; ++i) {
    Form* form = mEntries[i].form;
    if (!form->active()) continue;
    const TRect& e = mEntries[i].rect;
    TPoint o(0, 0);
    pointToContainer(form, o);
    const TPoint savedOrigin = picture.origin();
    const bool clipWasOn = picture.clipOn();
    const TRect savedClip = picture.clipRect();
    picture.setOrigin(TPoint(savedOrigin.mX + o.mX, savedOrigin.mY + o.mY));
    QB::Region region;
    const QB::RegionRect bounds{0, 0, e.Width(), e.Height()};
    if (!dirtyOnly) {
      if (!bounds.isEmpty()) region.setRect(bounds);
    } else {
      form->takeUpdateRegion(region, 0);
      if (!accumulated.isEmpty()) {
        QB::Region below;
        accumulated.copyTo(below);
        // Container to form coordinates: with the form at (0, 50), a repainted strip from y 55 to
        // 65 becomes 5 to 15.
        below.offset(-o.mX, -o.mY);
        QB::Region united;
        QB::Region::unite(united, region, below);
        region.takeFrom(united);
      }
      QB::Region clipped;
      // Cuts off what belongs to other forms: a repaint at y 0 to 10 becomes -50 to -40 for a form
      // at y 50, so nothing is left and that form is not painted.
      QB::Region::intersect(clipped, region, QB::Region(bounds));
      region.takeFrom(clipped);
    }
    if (!region.isEmpty()) {
      form->paint(picture, region);
      if (window != nullptr) {
        const std::vector<QB::RegionRect> rects =
            region.isSimple() ? std::vector<QB::RegionRect>{region.box()} : region.rects();
        for (const QB::RegionRect& r : rects) {
          TRect moved = ToRect(r);
          moved.mLeft += o.mX;
          moved.mRight += o.mX;
          moved.mTop += o.mY;
          moved.mBottom += o.mY;
          window->invalidateRect(moved);
        }
      }
      // Back to container coordinates before joining, as the next form subtracts its own origin
      // from the sum.
      region.offset(o.mX, o.mY);
      QB::Region united;
      QB::Region::unite(united, accumulated, region);
      accumulated.takeFrom(united);
    }
    // The next form adds its offset to the origin found here, so leaving this form's in place
    // would shift everything after it. The caller also gets its clip back.
    picture.setOrigin(savedOrigin);
    if (clipWasOn)
      picture.setClipRect(savedClip);
    else
      picture.resetClip();
  }
  if (overlayShown() && !accumulated.isEmpty()) {
    mOverlay->paint(picture, accumulated);
    if (window != nullptr)
      for (const QB::RegionRect& r : accumulated.isSimple() ? std::vector<QB::RegionRect>{accumulated.box()} : accumulated.rects())
        window->invalidateRect(ToRect(r));
  }
  --mLayoutLock;
  return true;
}

// ---- inverted figures

namespace {
// The pixels of a line from `from` towards `to` (end point left out): its bounding box.
TRect LineBounds(const TPoint& from, const TPoint& to) {
  // Right and bottom are exclusive, hence the added 1: a level line from (2, 3) to (7, 3) gives 2,
  // 3, 8, 4, where without it the box would have no height.
  return TRect(std::min(from.mX, to.mX), std::min(from.mY, to.mY), std::max(from.mX, to.mX) + 1,
               std::max(from.mY, to.mY) + 1);
}
}  // namespace

void FormManager::invalidateFigure(const TRect& bounds) {
  if (WKA::WindowBase* window = getWindow()) window->invalidateRect(bounds);
}

void FormManager::setInvertedFrame(const TRect* frame) {
  if (frame == nullptr ? !mInvertedFrame : mInvertedFrame && *mInvertedFrame == *frame) return;
  // The old place is invalidated before the field is overwritten; copying the picture there again
  // is what erases the old frame.
  if (mInvertedFrame) invalidateFigure(*mInvertedFrame);
  if (frame != nullptr) {
    mInvertedFrame = *frame;
    invalidateFigure(*frame);
  } else {
    mInvertedFrame.reset();
  }
}

void FormManager::setInvertedLine(const TPoint* from, const TPoint* to) {
  const bool none = from == nullptr || to == nullptr;
  if (none ? !mInvertedLine : mInvertedLine && mInvertedLine->from == *from && mInvertedLine->to == *to) return;
  if (mInvertedLine) invalidateFigure(LineBounds(mInvertedLine->from, mInvertedLine->to));
  if (!none) {
    mInvertedLine = InvertedLine{*from, *to};
    invalidateFigure(LineBounds(*from, *to));
  } else {
    mInvertedLine.reset();
  }
}

void FormManager::drawInvertedFigures(WKA::GraphicsContext& context) {
  if (!mInvertedFrame && !mInvertedLine) return;
  // Only where the picture was copied: the paint rectangle within the picture.
  const TRect paintRect = context.paintRect;
  // Inverting works only over freshly copied pixels, since a second inversion would undo the
  // first. On a picture 100 wide, a paint rectangle from -10 to 200 is cut to 0 to 100.
  const TRect copied(std::max(paintRect.mLeft, 0), std::max(paintRect.mTop, 0),
                     std::min(paintRect.mRight, mPicture->width()), std::min(paintRect.mBottom, mPicture->height()));
  if (!context.painting || copied.mLeft >= copied.mRight || copied.mTop >= copied.mBottom) return;
  context.paintRect = copied;
  WKA::Pen pen;
  pen.createPen(WKA::PenDescription{0xFF000000u, 1, 1});
  if (mInvertedFrame) context.drawRect(*mInvertedFrame, pen);
  if (mInvertedLine) context.drawLine(mInvertedLine->from.mX, mInvertedLine->from.mY, mInvertedLine->to.mX,
                                      mInvertedLine->to.mY, pen);
  context.state.deselect(0);
  pen.release();
  context.paintRect = paintRect;
}

void FormManager::arrangeForms(Form* form) {
  int32_t y = 0;
  bool reached = form == nullptr || !contains(form);
  for (size_t i = 0; i < mCount; ++i) {
    Entry& e = mEntries[i];
    // Tested before the active check, so that hiding `form` itself still moves the forms after it:
    // with A hidden above B, y stays 0 and B moves up to the top. Hidden forms keep their old
    // rectangle, and a null or unknown form restacks everything.
    if (e.form == form) reached = true;
    if (!e.form->active()) continue;
    if (reached) {
      e.rect = TRect(0, y, e.rect.Width(), y + e.rect.Height());
      e.form->invalidateAll(0);
    }
    y += e.rect.Height();
  }
}

void FormManager::layoutChanged(Form* form) {
  if (mLayoutGuard) return;
  mLayoutGuard = true;
  // Painting is refused while the forms' rectangles and the picture's size may disagree. The lock
  // has to be released again before the full paint below, which would otherwise return false.
  ++mLayoutLock;
  arrangeForms(form);
  if (form != nullptr && form == mFocusForm && !form->active()) clearFocus();
  const TPoint content = getContentSize();
  mPicture->setSize(content.mX, content.mY, true);
  --mLayoutLock;
  WKA::WindowBase* window = getWindow();
  if (window != nullptr) {
    if (mFitWindow) {
      mFitWindow = false;
      WKA::Size client;
      window->getSize(client, true);
      if (client.width != content.mX || client.height != content.mY) {
        // The window copies from the picture, so the picture is repainted in full at its new size
        // before the window is resized. If the client area already fits, the forms invalidated by
        // arrangeForms wait for the next timer tick.
        paint(*mPicture, false);
        window->setSize(WKA::Size{content.mX, content.mY}, true);
      }
      mFitWindow = true;
    } else {
      window->invalidate();
    }
  }
  mLayoutGuard = false;
}

}  // namespace VM::PXG
