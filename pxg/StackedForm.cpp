// The stacked form: one sub-form shown at a time.
#include "pxg/StackedForm.h"

#include <algorithm>

#include "pxg/ManagerContainer.h"

namespace VM::PXG {

StackedForm::~StackedForm() {
  // Done here, while the overrides still pass the releases up to the parent.
  removeAllForms();
}

// ---- the form part

bool StackedForm::onEvent(int id, void* data) { return mCurrent != nullptr && mCurrent->sendEvent(id, data); }

// Both entry points lead to the current page alone, so the other pages get no events this way;
// without a current page the result is false.
bool StackedForm::dispatchEvent(int id, void* data) { return onEvent(id, data); }

// Hidden pages are resized too, so they already fit when shown later. The size is read back
// because a page may end up with a different one, and the entry must hold the real rectangle.
void StackedForm::setSize(const TPoint& size) {
  Form::setSize(size);
  for (size_t i = 0; i < mCount; ++i) {
    Entry& e = mEntries[i];
    e.form->resize(size);
    const TPoint now = e.form->getSize();
    e.rect = TRect(0, 0, now.mX, now.mY);
  }
}

// Only the current page follows the active state. A page chosen by showPageById while inactive is
// already mCurrent, so it becomes active here.
void StackedForm::setActive(bool active) {
  Form::setActive(active);
  if (mCurrent != nullptr) mCurrent->setActive(active);
}

bool StackedForm::isTransparent() const { return mCurrent != nullptr && mCurrent->isTransparent(); }

// The class is both a form and a container, and each base is told its link upward: calls forwarded
// for the pages go through mParent, so the two must change together.
void StackedForm::setContainer(FormContainer* container) {
  FormContainer::setParent(container);
  Form::setContainer(container);
}

bool StackedForm::takeUpdateRegion(QB::Region& region, uint32_t flags) {
  if (mFullRepaint) {
    if (mCurrent != nullptr) {
      QB::Region discarded;
      // The whole form is repainted anyway; the page's own region is taken and dropped so that it
      // does not come up again at the next update.
      mCurrent->takeUpdateRegion(discarded, flags);
    }
    return Form::takeUpdateRegion(region, flags);
  }
  // The page fills region first and the form's own part is added after it. No shift is needed,
  // because pages lie at (0, 0).
  if (mCurrent != nullptr)
    mCurrent->takeUpdateRegion(region, flags);
  else
    region.clear();
  QB::Region::unite(region, region, mUpdateRegion);
  mUpdateRegion.clear();
  return !region.isEmpty();
}

void StackedForm::onControlEnabledChanged(Control* control) {
  if (mParent != nullptr) mParent->onControlEnabledChanged(control);
}

void StackedForm::onControlShownChanged(Control* control) {
  if (mParent != nullptr) mParent->onControlShownChanged(control);
}

void StackedForm::setKeyboardGrab(Control* control, bool on) {
  if (mParent != nullptr) mParent->setKeyboardGrab(control, on);
}

void StackedForm::resetCursor() {
  Form::resetCursor();
  FormContainer::resetCursor();
}

void StackedForm::notifyControls() {
  if (mCurrent != nullptr) mCurrent->notifyControls();
}

bool StackedForm::paint(WKA::Picture& picture, const QB::Region& region) {
  if (mCurrent == nullptr) return Form::paint(picture, region);
  // A page smaller than the stacked form leaves the rest to the stacked form's background, so
  // nothing of a larger page shown before stays there.
  const TPoint pageSize = mCurrent->getSize();
  const QB::Region page(QB::RegionRect{0, 0, pageSize.mX, pageSize.mY});
  QB::Region outside;
  QB::Region::subtract(outside, region, page);
  if (!outside.isEmpty()) paintBackground(picture, outside);
  QB::Region inside;
  QB::Region::intersect(inside, region, page);
  // The page may change clip and origin while painting, so both are kept here and put back below,
  // including the case where the clip was off.
  const bool clipWasOn = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TPoint oldOrigin = picture.origin();
  TRect clip(0, 0, mWidth, mHeight);
  // An existing clip can only get smaller: with a form 100 wide and an old clip from 20 to 300,
  // the page gets 20 to 100.
  if (clipWasOn)
    clip = TRect(std::max(clip.mLeft, oldClip.mLeft), std::max(clip.mTop, oldClip.mTop),
                 std::min(clip.mRight, oldClip.mRight), std::min(clip.mBottom, oldClip.mBottom));
  picture.setClipRect(clip);
  // A region wholly outside the page counts as painted without asking the page.
  const bool painted = inside.isEmpty() || mCurrent->paint(picture, inside);
  picture.setOrigin(oldOrigin);
  if (clipWasOn)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
  return painted;
}

// An unknown id changes nothing, and of pages with the same id the first entry wins.
void StackedForm::showPageById(int32_t formId) {
  Form* found = nullptr;
  for (size_t i = 0; i < mCount && found == nullptr; ++i)
    if (mEntries[i].form->descriptionId() == formId) found = mEntries[i].form;
  if (found == nullptr) return;
  // Asking for the page already current stores its own id here; removeForm checks for that before
  // it goes back.
  if (mCurrent != nullptr) mPreviousPageId = mCurrent->descriptionId();
  if (!active())
    mCurrent = found;
  else
    showForm(found, true);
}

// ---- the container part

Form* StackedForm::firstOtherPage(const Form* form) const {
  for (size_t i = 0; i < mCount; ++i)
    if (mEntries[i].form != form) return mEntries[i].form;
  return nullptr;
}

// Returns the count unchanged for a null form, a full list or a form already held. A resizable
// page takes the stacked form's size; a fixed first page gives its size to the stacked form
// instead, and later fixed pages keep their own.
size_t StackedForm::addFormBelow(Form* form, bool show) {
  if (form == nullptr || mCount >= kMaxForms || contains(form)) return mCount;
  if (show && mCurrent != nullptr) showForm(mCurrent, false);
  ManagerContainer* owner = getOwner();
  if (form->resourceProvider() == nullptr && owner != nullptr) form->setResourceProvider(owner->getResourceProvider());
  // Read before addForm, which changes the count.
  const bool first = mCount == 0;
  if (form->resizable())
    form->resize(getSize());
  else if (first)
    setSize(form->getSize());
  const TPoint size = form->getSize();
  // Every page sits at the stacked form's top-left, whichever is shown.
  const size_t count = addForm(form, TRect(0, 0, size.mX, size.mY), show);
  // addForm may refuse the form, so only one that is really held becomes current.
  if (show && contains(form)) {
    mCurrent = form;
    if (active() && first) invalidateAll(0);
  }
  return count;
}

void StackedForm::showForm(Form* form, bool show) {
  if (!contains(form)) return;
  // Worked out before mCurrent changes, because the repaint check at the end needs it.
  const bool switching = show && mCurrent != form;
  if (show && mCurrent != nullptr && mCurrent != form) FormContainer::showForm(mCurrent, false);
  FormContainer::showForm(form, show);
  // Hiding leaves mCurrent alone, so a hidden page can still be the current one.
  if (!show) return;
  mCurrent = form;
  // What the new page does not cover is the stacked form's to repaint.
  const TPoint size = form->getSize();
  // For example, a 100 x 50 page in a 100 x 80 form leaves 30 rows uncovered.
  if (switching && (size.mX < mWidth || size.mY < mHeight)) invalidateAll(0);
}

// A replacement is chosen while the form is still in the list, and the base removes it last, when
// mCurrent already points elsewhere or is null.
void StackedForm::removeForm(Form* form) {
  if (!contains(form)) return;
  if (form == mCurrent) {
    if (mPreviousPageId != -1 && mPreviousPageId != form->descriptionId()) showPageById(mPreviousPageId);
    // Still true when there was no usable previous id or no page carries it now.
    if (mCurrent == form) {
      // No previous page to return to: the first other page in entry order.
      Form* other = firstOtherPage(form);
      if (other == nullptr) {
        mCurrent = nullptr;
        invalidateAll(0);
      } else if (active()) {
        showForm(other, true);
      } else {
        mCurrent = other;
      }
    }
    // showPageById may just have stored the id of the page being removed, which must not remain as
    // the way back.
    mPreviousPageId = -1;
  }
  FormContainer::removeForm(form);
}

void StackedForm::removeAllForms() {
  // Cleared first, so calls that arrive during the removal find no current page.
  mCurrent = nullptr;
  mPreviousPageId = -1;
  FormContainer::removeAllForms();
}

// Unlike removeForm this picks no replacement and calls nothing on the page: the form has no
// current page until another is chosen.
void StackedForm::onFormDestroyed(Form* form) {
  if (!contains(form)) return;
  if (form == mCurrent) {
    mCurrent = nullptr;
    invalidateAll(0);
  }
  FormContainer::onFormDestroyed(form);
}

// Capture goes level by level: the base handles the page, then the parent captures for the stacked
// form. The result is true only if both succeed; releaseMouse follows the same order.
bool StackedForm::captureMouse(Form* form) {
  if (!FormContainer::captureMouse(form)) return false;
  return mParent != nullptr && mParent->captureMouse(this);
}

bool StackedForm::releaseMouse() {
  if (!FormContainer::releaseMouse()) return false;
  return mParent != nullptr && mParent->releaseMouse();
}

// The parent deals with the stacked form, not with its pages, so this takes the place of form here
// and in the calls below.
void StackedForm::requestFocus(Control* control, Form* form, bool canTakeFocus) {
  if (mParent != nullptr) mParent->requestFocus(control, this, canTakeFocus);
}

void StackedForm::setCursor(Form* form, int cursor) {
  FormContainer::setCursor(form, cursor);
  if (mParent != nullptr) mParent->setCursor(this, cursor);
}

void StackedForm::onFormOpened(Form* form) {
  FormContainer::onFormOpened(form);
  if (mParent != nullptr) mParent->onFormOpened(this);
}

// Sub-forms share the stacked form's coordinates: nothing is added for their place.
bool StackedForm::rectToScreen(Form*, TRect& rect) { return mParent != nullptr && mParent->rectToScreen(this, rect); }
// Without a parent these conversions return false and leave their argument as it was.
bool StackedForm::rectToWindow(Form*, TRect& rect) { return mParent != nullptr && mParent->rectToWindow(this, rect); }
bool StackedForm::pointToScreen(Form*, TPoint& point) { return mParent != nullptr && mParent->pointToScreen(this, point); }
bool StackedForm::pointToWindow(Form*, TPoint& point) { return mParent != nullptr && mParent->pointToWindow(this, point); }

}  // namespace VM::PXG
