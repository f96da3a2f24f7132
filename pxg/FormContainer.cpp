// Placing forms in a container, routing events to them and converting their coordinates.
#include "pxg/FormContainer.h"

#include <algorithm>

#include "pxg/Form.h"
#include "pxg/ManagerContainer.h"
#include "wka/DragDrop.h"

namespace VM::PXG {

// The derived part is already gone when this body runs, so removal uses the base versions of
// forgetForm, releaseMouse and resetCursor as well.
FormContainer::~FormContainer() { FormContainer::removeAllForms(); }

FormContainer::Entry* FormContainer::findEntry(const Form* form) {
  for (size_t i = 0; i < mCount; ++i)
    if (mEntries[i].form == form && form != nullptr) return &mEntries[i];
  return nullptr;
}

const FormContainer::Entry* FormContainer::entryOf(const Form* form) const {
  return const_cast<FormContainer*>(this)->findEntry(form);
}

size_t FormContainer::addForm(Form* form, const TRect& rect, bool show) {
  // A refused form, including one already held, is neither changed nor deleted, even when the
  // container owns its forms; an unchanged count is how the caller can tell.
  if (form == nullptr || mCount >= kMaxForms || contains(form)) return mCount;
  ManagerContainer* owner = getOwner();
  if (form->resourceProvider() == nullptr && owner != nullptr) form->setResourceProvider(owner->getResourceProvider());
  // The entry is recorded before the calls below because onFormOpened looks it up to match the
  // rectangle to the size the form really took.
  mEntries[mCount++] = {form, rect};
  form->setContainer(this);
  form->resize({rect.Width(), rect.Height()});
  form->setActive(show);
  onFormOpened(form);
  layoutChanged(form);
  return mCount;
}

size_t FormContainer::addFormBelow(Form* form, bool show) {
  if (form == nullptr) return mCount;
  // Hidden forms don't count towards the stack: with active forms ending at 40 and 90 and a hidden
  // one at 200, a 300 by 200 form lands at (0, 90, 300, 290).
  int32_t bottom = 0;
  for (size_t i = 0; i < mCount; ++i)
    if (mEntries[i].form->active()) bottom = std::max(bottom, mEntries[i].rect.mBottom);
  const TPoint size = form->getSize();
  return addForm(form, TRect(0, bottom, size.mX, bottom + size.mY), show);
}

size_t FormContainer::loadAndAddForm(Form* form, uint32_t formId, const TRect& rect, bool show) {
  if (form == nullptr) return mCount;
  ManagerContainer* owner = getOwner();
  // The provider has to be in place before load; addForm would set it only afterwards.
  if (form->resourceProvider() == nullptr && owner != nullptr) form->setResourceProvider(owner->getResourceProvider());
  form->load(formId);  // a failed load adds what was read
  return addForm(form, rect, show);
}

size_t FormContainer::loadAndAddFormBelow(Form* form, uint32_t formId, bool show) {
  if (form == nullptr) return mCount;
  ManagerContainer* owner = getOwner();
  if (form->resourceProvider() == nullptr && owner != nullptr) form->setResourceProvider(owner->getResourceProvider());
  // Loading comes first because addFormBelow takes the rectangle from the size the form has by
  // then.
  form->load(formId);
  return addFormBelow(form, show);
}

void FormContainer::eraseEntry(Form* form) {
  for (size_t i = 0; i < mCount; ++i) {
    if (mEntries[i].form != form) continue;
    // Shifting the tail down keeps the order, on which formAt depends: removing B from A, B, C
    // leaves A, C and clears the third slot.
    std::copy(mEntries + i + 1, mEntries + mCount, mEntries + i);
    mEntries[--mCount] = {};
    return;
  }
}

void FormContainer::forgetForm(Form* form) {
  // Going through releaseMouse also makes the form release its own capture, so the form must still
  // be alive here.
  if (mCaptureForm == form) releaseMouse();
  if (mHoverForm == form) mHoverForm = nullptr;
  if (mCursorForm == form) resetCursor();
}

void FormContainer::removeForm(Form* form) {
  if (!contains(form)) return;
  if (form->active()) showForm(form, false);
  // Repeated after showForm because an inactive form skips that call.
  forgetForm(form);
  // The form is out of the entries before close() runs, so contains() is already false for it,
  // while its container pointer stays set until close() returns.
  eraseEntry(form);
  form->close();
  form->setContainer(nullptr);
  if (mOwnsForms) delete form;
}

void FormContainer::removeAllForms() {
  // The count is read again on each pass, so a close() that removes further forms does no harm.
  // Unlike removeForm, this loop neither deactivates the forms nor asks for a layout.
  while (mCount > 0) {
    Form* form = mEntries[mCount - 1].form;
    forgetForm(form);
    eraseEntry(form);
    form->close();
    form->setContainer(nullptr);
    if (mOwnsForms) delete form;
  }
  mHoverForm = nullptr;
}

void FormContainer::onFormDestroyed(Form* form) {
  // Only the bookkeeping is dropped: the form is already going away, so it is neither closed nor
  // deleted here.
  if (!contains(form)) return;
  forgetForm(form);
  eraseEntry(form);
}

void FormContainer::showForm(Form* form, bool show) {
  if (!contains(form)) return;
  // The lock is a counter, so nested calls work; it is lowered again before the final
  // layoutChanged so that this last layout isn't held back.
  ++mLayoutLock;
  form->setActive(show);
  if (!show) forgetForm(form);
  onFormOpened(form);
  --mLayoutLock;
  layoutChanged(form);
}

void FormContainer::swapForms(Form* hide, Form* show) {
  ++mLayoutLock;
  if (contains(hide)) {
    hide->setActive(false);
    forgetForm(hide);
    onFormOpened(hide);
  }
  // Membership is tested only now, since hiding the first form may have run handlers that removed
  // this one.
  if (contains(show)) {
    show->setActive(true);
    onFormOpened(show);
  }
  --mLayoutLock;
  layoutChanged(nullptr);
}

void FormContainer::setFormSize(Form* form, int32_t width, int32_t height) {
  Entry* entry = findEntry(form);
  if (entry == nullptr) return;
  // The requested size is stored first; if the form settles on another, onFormOpened corrects it.
  // With left at 10 and width 200, right becomes 210, then 260 if the form reports 250.
  entry->rect.mRight = entry->rect.mLeft + width;
  entry->rect.mBottom = entry->rect.mTop + height;
  ++mLayoutLock;
  form->resize({width, height});
  onFormOpened(form);
  --mLayoutLock;
  layoutChanged(form);
}

bool FormContainer::captureMouse(Form* form) {
  if (form == mCaptureForm) return false;
  releaseMouse();
  mCaptureForm = form;
  return true;
}

bool FormContainer::releaseMouse() {
  if (mCaptureForm == nullptr) return false;
  Form* form = mCaptureForm;
  // Cleared before the form is told, so a call back into releaseMouse finds nothing to release and
  // returns false instead of recursing.
  mCaptureForm = nullptr;
  form->releaseCapture();
  return true;
}

void FormContainer::endKeyboardGrab() {
  if (mParent != nullptr) mParent->endKeyboardGrab();
}

void FormContainer::onFormOpened(Form* form) {
  if (form == nullptr) return;
  Entry* entry = findEntry(form);
  if (entry != nullptr) {
    const TPoint size = form->getSize();
    // The form's own size wins over the entry's; the origin stays, and a layout follows only when
    // the two differ.
    if (size.mX != entry->rect.Width() || size.mY != entry->rect.Height()) {
      entry->rect.mRight = entry->rect.mLeft + size.mX;
      entry->rect.mBottom = entry->rect.mTop + size.mY;
      layoutChanged(form);
    }
  }
  form->notifyControls();
}

void FormContainer::arrangeForms(Form*) {
  for (size_t i = 0; i < mCount; ++i) mEntries[i].form->invalidateAll(0);
}

// The caller's array needs room for kMaxForms pointers, as no bound is checked here.
size_t FormContainer::activeForms(Form** out) const {
  size_t n = 0;
  for (size_t i = 0; i < mCount; ++i)
    if (mEntries[i].form->active()) out[n++] = mEntries[i].form;
  return n;
}

void FormContainer::onTimer(void* data) {
  // A tick arriving while another is being forwarded is dropped, not queued.
  if (mTimerDepth > 0) return;
  ++mTimerDepth;
  Form* forms[kMaxForms];
  const size_t n = activeForms(forms);
  // If the handler of A removes B, the pointer to B fails contains() and is never dereferenced. A
  // form merely hidden meanwhile still gets this tick.
  for (size_t i = 0; i < n; ++i)
    if (contains(forms[i])) forms[i]->onEvent(kEventTimerTick, data);
  --mTimerDepth;
}

void FormContainer::rectToContainer(Form* form, TRect& rect) {
  const Entry* entry = entryOf(form);
  if (entry == nullptr) return;
  rect.mLeft += entry->rect.mLeft;
  rect.mRight += entry->rect.mLeft;
  rect.mTop += entry->rect.mTop;
  rect.mBottom += entry->rect.mTop;
}

void FormContainer::pointToContainer(Form* form, TPoint& point) {
  const Entry* entry = entryOf(form);
  if (entry == nullptr) return;
  point.mX += entry->rect.mLeft;
  point.mY += entry->rect.mTop;
}

void FormContainer::pointToForm(Form* form, TPoint& point) {
  const Entry* entry = entryOf(form);
  if (entry == nullptr) return;
  // The inverse of pointToContainer: for a form at (10, 20), container point (15, 25) becomes (5,
  // 5).
  point.mX -= entry->rect.mLeft;
  point.mY -= entry->rect.mTop;
}

void FormContainer::moveForm(Form* form, const TPoint& point) {
  Entry* entry = findEntry(form);
  if (entry == nullptr) return;
  // Only the entry moves; no layout or repaint is requested here.
  entry->rect = TRect(point.mX, point.mY, point.mX + entry->rect.Width(), point.mY + entry->rect.Height());
}

Form* FormContainer::formAt(const TPoint& point) const {
  for (size_t i = 0; i < mCount; ++i) {
    const Entry& e = mEntries[i];
    if (!e.form->active() || e.rect.Width() <= 0 || e.rect.Height() <= 0) continue;
    // Right and bottom edges are exclusive, so of two forms meeting at x = 100, 99 hits the left
    // one and 100 the right one. Where forms overlap, the one added first wins.
    if (point.mX >= e.rect.mLeft && point.mX < e.rect.mRight && point.mY >= e.rect.mTop && point.mY < e.rect.mBottom)
      return e.form;
  }
  return nullptr;
}

bool FormContainer::sendMouseTo(Form* form, int id, void* data) {
  auto* record = static_cast<MousePointRecord*>(data);
  if (record == nullptr) return form->onEvent(id, data);
  const TPoint saved(record->x, record->y);
  TPoint p = saved;
  pointToForm(form, p);
  record->x = p.mX;
  record->y = p.mY;
  const bool handled = form->onEvent(id, data);
  // Restored from the saved copy, not by adding the origin back, so it holds even if the handler
  // moved or removed the form.
  record->x = saved.mX;
  record->y = saved.mY;
  return handled;
}

bool FormContainer::dispatchMouseEvent(int id, void* data) {
  auto* record = static_cast<MousePointRecord*>(data);
  if (id == kEventMouseLeft) {
    // The pointer left: the form under it hears so, as does the one holding the capture.
    Form* old = mHoverForm;
    // Cleared before any handler runs, and even without a record, in which case no form is told.
    mHoverForm = nullptr;
    if (record == nullptr) return false;
    bool handled = false;
    if (old != nullptr) {
      MousePointRecord left = *record;
      handled = sendMouseTo(old, kEventMouseLeft, &left);
    }
    // The capture is read after the first handler, which may have released it; a form that is both
    // hovered and capturing hears the event once.
    if (mCaptureForm != nullptr && mCaptureForm != old) {
      MousePointRecord left = *record;
      handled = sendMouseTo(mCaptureForm, kEventMouseLeft, &left) || handled;
    }
    if (mCursorForm != nullptr) resetCursor();
    return handled;
  }
  // The capturing form gets events outside its rectangle too, so its coordinates can be negative:
  // for a form at (100, 50), the point (90, 40) arrives as (-10, -10). Hover isn't updated
  // meanwhile.
  if (mCaptureForm != nullptr) return sendMouseTo(mCaptureForm, id, data);
  if (record == nullptr) return false;
  Form* target = formAt({record->x, record->y});
  if (id == kEventMouseMove && target != mHoverForm) {
    if (mHoverForm != nullptr) {
      // Leave and enter get copies, so whatever a handler writes there doesn't reach the original
      // event sent at the end.
      MousePointRecord left = *record;
      Form* old = mHoverForm;
      mHoverForm = nullptr;
      sendMouseTo(old, kEventMouseLeft, &left);
      if (mCursorForm != nullptr) resetCursor();
    }
    // The leave handler may have removed the target.
    if (target != nullptr && !contains(target)) target = nullptr;
    mHoverForm = target;
    if (target != nullptr) {
      MousePointRecord entered = *record;
      sendMouseTo(target, kEventMouseEntered, &entered);
    }
    // The enter handler may have removed the form as well.
    if (target != nullptr && !contains(target)) return false;
  }
  return target != nullptr && sendMouseTo(target, id, data);
}

bool FormContainer::dispatchEvent(int id, void* data) {
  if (id >= 1000 && id <= 1099) return dispatchMouseEvent(id, data);
  Form* forms[kMaxForms];
  const size_t n = activeForms(forms);
  if (id >= 1100 && id <= 1199) {
    // Forms are asked in insertion order and the first to handle the event ends the search.
    for (size_t i = 0; i < n; ++i)
      if (contains(forms[i]) && forms[i]->onEvent(id, data)) return true;
    return false;
  }
  if (id == kEventTimerTick) {
    onTimer(data);
    return true;
  }
  if (id == kEventCaptureLost) {
    for (size_t i = 0; i < n; ++i) {
      // Each form gets a fresh zeroed buffer instead of the caller's data, so nothing one form
      // writes reaches the next.
      uint32_t scratch[8] = {};
      if (contains(forms[i])) forms[i]->onEvent(kEventCaptureLost, scratch);
    }
    // Done last, so the capture form is still recorded while the forms hear of the loss.
    releaseMouse();
    return true;
  }
  if (id == kEventDragOver) {
    auto* state = static_cast<WKA::DragState*>(data);
    if (state == nullptr) return false;
    Form* target = formAt({state->x, state->y});
    if (target == nullptr) return false;
    const int32_t x = state->x, y = state->y;
    TPoint p(x, y);
    pointToForm(target, p);
    state->x = p.mX;
    state->y = p.mY;
    const bool handled = target->onEvent(id, data);
    state->x = x;
    state->y = y;
    return handled;
  }
  // Answered here so that a drop doesn't reach the broadcast below.
  if (id == kEventDrop) return false;
  bool handled = false;
  for (size_t i = 0; i < n; ++i)
    if (contains(forms[i])) handled = forms[i]->onEvent(id, data) || handled;
  return handled;
}

}  // namespace VM::PXG
