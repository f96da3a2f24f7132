// The sub-form control.
#include "pxg/SubFormControl.h"

#include <algorithm>
#include <string>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "qb/Diagnostics.h"
#include "wka/DragDrop.h"

namespace VM::PXG {
namespace {

// Written by write() after the common record and demanded unchanged by read(), so raising it makes
// records already stored unreadable unless read() learns both.
constexpr uint32_t kTailVersion = 1;
constexpr uint32_t kHostedTimer = 0;

// The description ids whose loads by sub-form controls are running, outermost first (the form
// enclosing the first of them included). Only the GUI thread loads forms.
thread_local std::vector<int32_t> gLoadingChain;

// Ids {5, 7} with last 5 give "5 -> 7 -> 5", which shows the loop in the diagnostic.
std::string chainText(const std::vector<int32_t>& ids, uint32_t last) {
  std::string text;
  for (int32_t id : ids) text += std::to_string(id) + " -> ";
  return text + std::to_string(last);
}

QB::RegionRect regionRect(const TRect& r) { return {r.mLeft, r.mTop, r.mRight, r.mBottom}; }

}  // namespace

SubFormControl::SubFormControl() { mTransparent = false; }

SubFormControl::~SubFormControl() {
  // The member is cleared before the delete, so any call that comes back into this control while
  // the form is being destroyed takes the paths for no hosted form.
  Form* hosted = mHosted;
  mHosted = nullptr;
  delete hosted;  // its destructor takes it out of the entries
}

void SubFormControl::registerClass() { RegisterControlClass(&SubFormControl::typeName, &SubFormControl::create); }

Form* SubFormControl::createForm() {
  if (mFormTypeName.empty()) return nullptr;
  Form* form = CreateFormByName(mFormTypeName);
  return form != nullptr ? form : new Form();
}

// ---- attaching

std::vector<int32_t> SubFormControl::enclosingFormIds() const {
  std::vector<int32_t> ids;
  const Form* form = mContainer;
  // Up through the forms that hold this one: sub-form controls and forms that are containers.
  for (size_t depth = 0; form != nullptr && depth < 1024; ++depth) {
    // Forms with a negative id add nothing to the list, but the walk still goes on through them.
    if (form->descriptionId() >= 0) ids.push_back(form->descriptionId());
    FormContainer* holder = form->container();
    // A sub-form control is not itself a form, so the walk steps to the form it sits in. A holder
    // that is both container and form, like a stacked form, is taken directly; any other holder
    // gives null and ends the loop.
    if (const auto* control = dynamic_cast<const SubFormControl*>(holder))
      form = control->container();
    else
      form = dynamic_cast<const Form*>(holder);
  }
  std::reverse(ids.begin(), ids.end());
  return ids;
}

// Needs mContainer set and mHosted null. Creates the form, then either loads the description or
// leaves the form empty at the control's size, and in both cases enters it shown.
void SubFormControl::makeHostedForm() {
  mHosted = createForm();
  if (mHosted == nullptr) mHosted = new Form();
  mHosted->setResourceProvider(mContainer->resourceProvider());
  bool load = mFormId != 0;
  std::vector<int32_t> chain;
  if (load) {
    // During another sub-form control's load the running chain already names the enclosing forms,
    // so the walk is needed only for the outermost load. If form 5 hosts 7 and 7 hosts 5, the
    // innermost control finds 5 in {5, 7} and loads nothing.
    chain = gLoadingChain.empty() ? enclosingFormIds() : gLoadingChain;
    if (std::find(chain.begin(), chain.end(), static_cast<int32_t>(mFormId)) != chain.end()) {
      // A form holding itself would load without end: this one stays empty.
      QB::DebugPrintf("sub-form control %u: form %u already holds itself (%s); it loads nothing\n", mId, mFormId,
                      chainText(chain, mFormId).c_str());
      load = false;
    }
  }
  if (!load) {
    mHosted->resize({mRect.Width(), mRect.Height()});
    addFormBelow(mHosted, true);
    return;
  }
  chain.push_back(static_cast<int32_t>(mFormId));
  // Puts the former chain back on every way out, exceptions included. It copies the chain before
  // the swap below, which must come before the load so that controls attached during it see this
  // id.
  struct Restore {
    std::vector<int32_t> saved;
    ~Restore() { gLoadingChain.swap(saved); }
  } restore{gLoadingChain};
  gLoadingChain.swap(chain);
  loadAndAddFormBelow(mHosted, mFormId, true);
  // A form of fixed size decides the control's size: a control at (10, 20) hosting a 120 x 80 form
  // gets the rectangle (10, 20, 130, 100). A resizable form takes the control's size instead, and
  // its entry records the size it really settled on.
  if (!mHosted->resizable()) {
    const TPoint size = mHosted->getSize();
    setRect(TRect(mRect.mLeft, mRect.mTop, mRect.mLeft + size.mX, mRect.mTop + size.mY));
  } else {
    mHosted->resize({mRect.Width(), mRect.Height()});
    if (Entry* entry = findEntry(mHosted)) {
      const TPoint size = mHosted->getSize();
      entry->rect = TRect(0, 0, size.mX, size.mY);
    }
  }
}

// May run again after a detach: the hosted form is made once and only reopened later. Without a
// form or a resource provider nothing is hosted yet, and a later attach can still do it.
void SubFormControl::attach(Form* form) {
  Control::attach(form);
  FormContainer::setParent(form != nullptr ? form->container() : nullptr);
  if (form == nullptr || form->resourceProvider() == nullptr) return;
  if (mHosted == nullptr) makeHostedForm();
  mHosted->open();
  form->regionsChanged();
  if (!mTimerStarted) {
    startTimer(kHostedTimer, 0);
    mTimerStarted = true;
  }
}

// The hosted form is closed but kept, with its contents, for the next attach. The timer is stopped
// while the control still belongs to the outer form.
void SubFormControl::detach() {
  if (mTimerStarted) {
    stopTimer(kHostedTimer);
    mTimerStarted = false;
  }
  if (mHosted != nullptr) mHosted->close();
  Control::detach();
}

// Takes the parent afresh from the outer form, whose container may have changed since the attach.
void SubFormControl::onNotify() { FormContainer::setParent(mContainer != nullptr ? mContainer->container() : nullptr); }

void SubFormControl::onFormDestroyed(Form* form) {
  // Forgetting a form deleted elsewhere keeps the destructor from deleting it a second time.
  if (form == mHosted) mHosted = nullptr;
  FormContainer::onFormDestroyed(form);
}

// ---- the control part

bool SubFormControl::onEvent(int id, void* data) {
  if (mHosted == nullptr) return Control::onEvent(id, data);
  if (id >= 1000 && id <= 1099 && data != nullptr) {
    auto* record = static_cast<MouseEventRecord*>(data);
    const int32_t x = record->x, y = record->y;
    // The caller's record is shifted in place and put back after the call, since the caller may go
    // on using it. With the control at (30, 40), the point (35, 50) reaches the hosted form as (5,
    // 10).
    record->x -= mRect.mLeft;
    record->y -= mRect.mTop;
    const bool handled = mHosted->sendEvent(id, data);
    record->x = x;
    record->y = y;
    return handled;
  }
  if (id == kEventDragOver && data != nullptr) {
    auto* state = static_cast<WKA::DragState*>(data);
    const int32_t x = state->x, y = state->y;
    state->x -= mRect.mLeft;
    state->y -= mRect.mTop;
    const bool handled = mHosted->sendEvent(id, data);
    state->x = x;
    state->y = y;
    return handled;
  }
  if (id == kEventDrop) return false;
  if (id == kEventCaptureLost) {
    // The hosted form hears of the loss first, then both capture records are dropped: the
    // container's for the hosted form, and the control's in the outer form if it still holds one.
    mHosted->sendEvent(id, data);
    FormContainer::releaseMouse();
    if (hasCapture()) Control::releaseMouse();
    return true;
  }
  return mHosted->sendEvent(id, data);
}

void SubFormControl::setRect(const TRect& rect) {
  if (!(rect == mRect) && mHosted != nullptr) {
    // Runs before the resize, while the form still has its old size; mRect itself changes last, in
    // Control::setRect. A plain move comes through here too.
    mHosted->invalidateAll(0);
    mHosted->resize({rect.Width(), rect.Height()});
    if (Entry* entry = findEntry(mHosted)) {
      const TPoint size = mHosted->getSize();
      entry->rect = TRect(0, 0, size.mX, size.mY);
    }
    mHosted->regionsChanged();
  }
  Control::setRect(rect);
}

bool SubFormControl::isTransparent() const { return mHosted == nullptr || mHosted->isTransparent(); }

// The answer is in the outer form's coordinates: the whole rectangle when opaque, otherwise the
// hosted form's own opaque parts shifted by the control's top-left.
bool SubFormControl::getOpaqueRegion(QB::Region& region) {
  if (!isTransparent()) {
    region.setRect(regionRect(mRect));
    return true;
  }
  if (mHosted == nullptr || !mHosted->getOpaqueRegion(region)) return false;
  region.offset(mRect.mLeft, mRect.mTop);
  return true;
}

bool SubFormControl::getUpdateRegion(QB::Region& region, uint32_t flags) {
  if (mHosted == nullptr) return Control::getUpdateRegion(region, flags);
  QB::Region hosted;
  // Taken even when the control has an update region of its own, so it must be merged into the
  // result or those areas would go unpainted.
  mHosted->takeUpdateRegion(hosted, 0);
  hosted.offset(mRect.mLeft, mRect.mTop);
  if (Control::getUpdateRegion(region, flags)) {
    QB::Region::unite(region, region, hosted);
    return true;
  }
  if (hosted.isEmpty()) return false;
  region.takeFrom(hosted);
  return true;
}

void SubFormControl::paint(WKA::Picture& picture, const QB::Region& region) {
  if (mHosted == nullptr) return;
  const bool clipWasOn = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TPoint oldOrigin = picture.origin();
  // Origin and region move in opposite directions: for a control at (10, 20) the origin grows by
  // (10, 20) and the region shifts by (-10, -20), so the same pixels are meant.
  picture.setOrigin(TPoint(oldOrigin.mX + mRect.mLeft, oldOrigin.mY + mRect.mTop));
  QB::Region moved;
  region.copyTo(moved);
  moved.offset(-mRect.mLeft, -mRect.mTop);
  mHosted->paint(picture, moved);
  // The origin goes back before the clip, so the old clip rectangle is set under the origin it was
  // read under.
  picture.setOrigin(oldOrigin);
  if (clipWasOn)
    picture.setClipRect(oldClip);
  else
    picture.resetClip();
}

bool SubFormControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  if (!StreamGood(stream) || version != kTailVersion) return false;
  std::string name;
  const bool nameRead = ReadString(stream, name);
  // Stored even when the read failed; the form id then keeps its former value.
  mFormTypeName = name;
  if (!nameRead) return false;
  mFormId = stream.readUInt32();
  return StreamGood(stream);
}

bool SubFormControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  stream.writeUInt32(kTailVersion);
  stream.writeString(mFormTypeName);
  stream.writeUInt32(mFormId);
  return StreamGood(stream);
}

// ---- the container part

void SubFormControl::onControlEnabledChanged(Control* control) {
  if (mContainer != nullptr) mContainer->onControlEnabledChanged(control);
}

void SubFormControl::onControlShownChanged(Control* control) {
  if (mContainer != nullptr) mContainer->onControlShownChanged(control);
}

void SubFormControl::requestFocus(Control* control, Form*, bool canTakeFocus) {
  // The outer form gets the inner control itself, without the hosted form, and treats it like a
  // control of its own.
  if (mContainer != nullptr) mContainer->requestFocus(control, canTakeFocus);
}

void SubFormControl::setKeyboardGrab(Control* control, bool on) {
  if (mContainer != nullptr) mContainer->setKeyboardGrab(control, on);
}

void SubFormControl::onFormRegionsChanged() {
  if (mContainer != nullptr) mContainer->regionsChanged();
}

bool SubFormControl::captureMouse(Form* form) {
  // The container must accept the capture first; only then does the control take it in the outer
  // form. The two records stay paired this way.
  if (!FormContainer::captureMouse(form)) return false;
  Control::captureMouse();
  return true;
}

bool SubFormControl::releaseMouse() {
  if (!FormContainer::releaseMouse()) return false;
  // Only the capture this control holds: another control of the outer form may have taken it.
  if (hasCapture()) Control::releaseMouse();
  return true;
}

void SubFormControl::setCursor(Form* form, int cursor) {
  FormContainer::setCursor(form, cursor);
  setControlCursor(cursor);
}

void SubFormControl::resetCursor() {
  Control::resetCursor();
  FormContainer::resetCursor();
}

// The hosted form's (0, 0) is the control's top-left in the outer form.
void SubFormControl::rectToContainer(Form*, TRect& rect) {
  rect.mLeft += mRect.mLeft;
  rect.mRight += mRect.mLeft;
  rect.mTop += mRect.mTop;
  rect.mBottom += mRect.mTop;
}

void SubFormControl::pointToContainer(Form*, TPoint& point) {
  point.mX += mRect.mLeft;
  point.mY += mRect.mTop;
}

// The inverse of pointToContainer; both must use the same offset.
void SubFormControl::pointToForm(Form*, TPoint& point) {
  point.mX -= mRect.mLeft;
  point.mY -= mRect.mTop;
}

bool SubFormControl::rectToScreen(Form* form, TRect& rect) {
  if (mContainer == nullptr) return false;
  // First into the outer form's coordinates, then the outer form converts further through its own
  // container, so nested sub-form controls each add their offset. Without an outer form the
  // rectangle stays untouched.
  rectToContainer(form, rect);
  mContainer->rectToScreen(rect);
  return true;
}

bool SubFormControl::rectToWindow(Form* form, TRect& rect) {
  if (mContainer == nullptr) return false;
  rectToContainer(form, rect);
  mContainer->rectToWindow(rect);
  return true;
}

bool SubFormControl::pointToScreen(Form* form, TPoint& point) {
  if (mContainer == nullptr) return false;
  pointToContainer(form, point);
  mContainer->pointToScreen(point);
  return true;
}

bool SubFormControl::pointToWindow(Form* form, TPoint& point) {
  if (mContainer == nullptr) return false;
  pointToContainer(form, point);
  mContainer->pointToWindow(point);
  return true;
}

}  // namespace VM::PXG
