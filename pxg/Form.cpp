// The form: its controls in layer order, event and mouse routing, control timers, resizing,
// the description's reading and writing, and invalidation and painting.
#include "pxg/Form.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "pxg/FormContainer.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "qb/Diagnostics.h"
#include "qb/FileName.h"
#include "wka/DragDrop.h"

namespace VM::PXG {
namespace {

// Copied into a form when it is constructed; a later change leaves existing forms as they are.
int32_t gDefaultOcclusionMode = 0;

QB::RegionRect regionRect(const TRect& r) { return {r.mLeft, r.mTop, r.mRight, r.mBottom}; }

// Half-open: a rectangle from 10 to 20 holds x = 10 and 19 but not 20, so two abutting controls
// cannot both claim a point. An empty or inverted rectangle holds nothing.
bool contains(const TRect& r, int32_t x, int32_t y) {
  return r.mLeft < r.mRight && r.mTop < r.mBottom && x >= r.mLeft && x < r.mRight && y >= r.mTop && y < r.mBottom;
}

}  // namespace

void setDefaultOcclusionMode(int32_t mode) { gDefaultOcclusionMode = mode; }
int32_t defaultOcclusionMode() { return gDefaultOcclusionMode; }

Form::Form() : mOcclusionMode(gDefaultOcclusionMode) { mBackground.setFillMode(Background::kColour); }

Form::~Form() {
  // A container still holding the form drops it rather than keep a dangling entry.
  FormContainer* container = mContainer;
  // Cleared before the call, so the focus and capture releases further down no longer reach the
  // container.
  mContainer = nullptr;
  if (container != nullptr) container->onFormDestroyed(this);
  Form::close();
  while (!mControls.empty()) {
    Control* control = mControls.back();
    // Taken off the list before it is detached and deleted, so code run by either step does not
    // find a dying control in the list.
    mControls.pop_back();
    forget(control);
    control->detach();
    delete control;
  }
}

// ---- events

bool Form::onEvent(int id, void* data) {
  // Controls get this event through the timers they registered, not through the broadcast at the
  // end.
  if (id == kEventTimerTick) {
    runTimers();
    return true;
  }
  if (id >= 1000 && id <= 1099) return onMouseEvent(id, data);
  // These events stop at the first control that takes them, asked from the top of the list down;
  // hidden and disabled controls are passed over.
  if (id >= 1100 && id <= 1199) {
    for (size_t i = mControls.size(); i-- > 0;) {
      Control* control = mControls[i];
      if (!control->shown() || !control->enabled()) continue;
      if (control->sendEvent(id, data)) return true;
    }
    return false;
  }
  if (id == kEventCaptureLost) {
    // The control hears of the loss while it still counts as the capture; if its handler has
    // already released it, releaseCapture returns at once.
    if (mCapture != nullptr) {
      mCapture->sendEvent(id, data);
      releaseCapture();
    }
    return true;
  }
  if (id == kEventDragOver) {
    const auto* state = static_cast<const WKA::DragState*>(data);
    if (state == nullptr) return false;
    // Goes to the topmost shown and enabled control under the point; if that one declines, the
    // controls beneath it are not asked.
    Control* control = controlAt({state->x, state->y});
    return control != nullptr && control->sendEvent(id, data);
  }
  if (id == kEventDrop) return false;
  bool handled = false;
  // A handler may remove controls: walk a copy and skip those that left.
  const std::vector<Control*> snapshot = mControls;
  for (size_t i = snapshot.size(); i-- > 0;) {
    Control* control = snapshot[i];
    // Compared by address before it is touched, since a control that left may already be deleted.
    if (std::find(mControls.begin(), mControls.end(), control) == mControls.end()) continue;
    if (!control->shown()) continue;
    // sendEvent stands left of the ||, so the remaining controls still get the event after one has
    // handled it.
    handled = control->sendEvent(id, data) || handled;
  }
  return handled;
}

bool Form::onMouseEvent(int id, void* data) {
  const auto* record = static_cast<const MousePointRecord*>(data);
  if (id == kEventMouseLeft) {
    if (mHover != nullptr) {
      // Cleared before the event goes out, so a handler that calls back into the form does not
      // cause a second leave event.
      Control* old = mHover;
      mHover = nullptr;
      old->sendEvent(kEventMouseLeft, data);
    }
    if (mCursorControl != nullptr) resetCursor();
    return false;
  }
  // The capturing control gets these events wherever the pointer is; hit test and hover update are
  // skipped. Leave and captured events pass the data on unread, so the null test can come after
  // them.
  if ((id == kEventMouseButton || id == kEventMouseMove || id == kEventMouseWheel) && mCapture != nullptr)
    return mCapture->sendEvent(id, data);
  if (record == nullptr) return false;
  Control* candidate = nullptr;
  bool handled = false;
  // Taken before the loop because a handler may delete the form; once it has expired no member may
  // be touched, mControls included.
  const std::weak_ptr<const char> alive = lifetime();
  for (size_t i = mControls.size(); i-- > 0;) {
    Control* control = mControls[i];
    if (!control->enabled() || !contains(control->rect(), record->x, record->y)) continue;
    // The topmost hit becomes the hover candidate even if it declines the event; the loop then
    // goes on to the controls beneath until one takes it.
    if (candidate == nullptr) candidate = control;
    const bool taken = control->sendEvent(id, data);
    if (alive.expired()) return taken;  // deleted by the handler
    if (taken) {
      handled = true;
      break;
    }
    // If the handler at index 4 leaves two controls, i becomes 2 and the next round looks at index
    // 1, the new top.
    if (i > mControls.size()) i = mControls.size();  // the handler removed controls
  }
  // The candidate may have left the form in its handler.
  if (candidate != nullptr && std::find(mControls.begin(), mControls.end(), candidate) == mControls.end())
    candidate = nullptr;
  if (candidate != mHover) {
    // The old control hears the leave before the new one hears the enter. The cursor is reset in
    // between, so a cursor the new control sets on entering stays.
    if (mHover != nullptr) {
      Control* old = mHover;
      mHover = nullptr;
      old->sendEvent(kEventMouseLeft, data);
      if (mCursorControl != nullptr) resetCursor();
    }
    if (candidate != nullptr) {
      mHover = candidate;
      candidate->sendEvent(kEventMouseEntered, data);
    }
  }
  return handled;
}

// ---- control timers

void Form::addTimer(Control* control, uint32_t timerId, uint32_t reloadCount) {
  // The countdown starts full and the timer fires on a tick that finds it at 0: a reload count of
  // 2 fires on the third tick and every third after, 0 on each tick. Adding the same timer twice
  // makes two entries.
  mTimers.push_back({control, timerId, reloadCount, reloadCount});
}

// Takes out the first match alone, so a timer added twice needs two calls. During a tick the entry
// is just marked, because erasing would shift the entries runTimers is walking by index.
void Form::removeTimer(Control* control, uint32_t timerId) {
  for (size_t i = 0; i < mTimers.size(); ++i) {
    if (mTimers[i].control != control || mTimers[i].timerId != timerId) continue;
    if (mTicking > 0)
      mTimers[i].control = nullptr;  // swept after the tick
    else
      mTimers.erase(mTimers.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void Form::runTimers() {
  // A counter rather than a flag, since a handler may cause a tick inside a tick; marked entries
  // are swept when the outermost one ends.
  ++mTicking;
  // Entries added by a handler wait for the next tick; removed ones are marked and skipped.
  const size_t count = mTimers.size();
  uint32_t tick[1] = {kEventTimerTick};
  for (size_t i = 0; i < count && i < mTimers.size(); ++i) {
    if (mTimers[i].control == nullptr) continue;
    if (mTimers[i].countdown == 0) {
      // Reloaded before the event goes out, and the entry is reached by index each time: a handler
      // that adds a timer may make the vector move its storage, which would break a held
      // reference.
      mTimers[i].countdown = mTimers[i].reloadCount;
      mTimers[i].control->sendEvent(kEventTimerTick, tick);
    } else {
      --mTimers[i].countdown;
    }
  }
  if (--mTicking == 0)
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [](const ControlTimer& t) { return t.control == nullptr; }),
                  mTimers.end());
}

// ---- the control list

void Form::insertByLayer(Control* control) {
  // The list is sorted by rising layer; later entries are painted over earlier ones and asked
  // first for input. A new control goes above its equals: with layers 0, 1, 1, 3 a new 1 is placed
  // just before the 3. Past this test the last entry has a higher layer, so the search below finds
  // a place.
  if (mControls.empty() || control->layer() >= mControls.back()->layer()) {
    mControls.push_back(control);
    return;
  }
  auto it = std::find_if(mControls.begin(), mControls.end(), [&](Control* c) { return c->layer() > control->layer(); });
  mControls.insert(it, control);
}

// Must run before a control leaves the list for good, or hover, capture and timers would point at
// a deleted object. Timers marked during a tick are left for runTimers to sweep.
void Form::forget(Control* control) {
  // The cursor control stays: it is only tested for being set, so the cursor it set is still
  // reset when the mouse leaves.
  if (mHover == control) mHover = nullptr;
  if (mCapture == control) releaseCapture();
  for (ControlTimer& t : mTimers) {
    if (t.control == control) t.control = nullptr;
  }
  if (mTicking == 0)
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [](const ControlTimer& t) { return t.control == nullptr; }),
                  mTimers.end());
}

// Takes the control off the form without deleting it; ownership passes to the caller. Focus is
// given up and the control detached before it leaves the list.
void Form::takeOut(size_t index) {
  Control* control = mControls[index];
  forget(control);
  if (control->focused()) requestFocus(control, false);
  control->detach();
  mControls.erase(mControls.begin() + static_cast<std::ptrdiff_t>(index));
}

// The form owns the control from here on and deletes it in the end unless removeControl hands it
// back. A shown or enabled state set before the call is overwritten.
void Form::addControl(Control* control) {
  if (control == nullptr) return;
  control->setEnabled(true);
  control->setShown(true);
  insertByLayer(control);
  // On a closed form the attach is left to open, which attaches the controls then present.
  if (mOpen) control->attach(this);
  control->invalidate(0);
  regionsChanged();
}

void Form::raiseControl(Control* control) {
  auto it = std::find(mControls.begin(), mControls.end(), control);
  if (it == mControls.end()) return;
  auto last = it;
  for (auto next = it + 1; next != mControls.end() && (*next)->layer() == control->layer(); ++next) last = next;
  if (last == it) return;
  // Moves the control to the end of its layer and shifts the others down: A, B, C in one layer
  // become B, C, A. Order within a layer does not enter the layer regions, so they stay valid.
  std::rotate(it, it + 1, last + 1);
  control->invalidate(0);
}

// The control is not deleted, so the caller needs its own pointer to it. With duplicate ids the
// lowest in the list goes.
void Form::removeControl(uint32_t id) {
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (mControls[i]->id() != id) continue;
    // Copied now because after takeOut index i means the next control or the end of the list.
    const TRect old = mControls[i]->rect();
    takeOut(i);
    invalidateRect(old);
    regionsChanged();
    return;
  }
}

void Form::deleteControl(uint32_t id) {
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (mControls[i]->id() != id) continue;
    Control* control = mControls[i];
    // Must be read before the delete; the area is repainted once the control is gone.
    const TRect old = control->rect();
    takeOut(i);
    delete control;
    invalidateRect(old);
    regionsChanged();
    return;
  }
}

// Works from the end so that no entries shift, and one full repaint replaces a rectangle per
// control.
void Form::removeAllControls() {
  invalidateAll(0);
  mHover = nullptr;
  while (!mControls.empty()) {
    Control* control = mControls.back();
    takeOut(mControls.size() - 1);
    delete control;
  }
  regionsChanged();
}

void Form::onControlLayerChanged(Control* control) {
  auto it = std::find(mControls.begin(), mControls.end(), control);
  if (it == mControls.end()) return;
  // The control already carries its new layer, so the list is out of order until it is taken out;
  // insertByLayer relies on sorted entries and puts it on top of its new layer.
  mControls.erase(it);
  insertByLayer(control);
  regionsChanged();
}

void Form::onControlEnabledChanged(Control* control) {
  // Otherwise buttons and moves would still go to a disabled control, since captured events skip
  // the enabled test.
  if (!control->enabled() && mCapture == control) releaseCapture();
  if (mContainer != nullptr) mContainer->onControlEnabledChanged(control);
}

void Form::onControlShownChanged(Control* control) {
  if (!control->shown() && mCapture == control) releaseCapture();
  // A hidden control no longer covers what lies beneath it, so the opaque regions change with it.
  regionsChanged();
  if (mContainer != nullptr) mContainer->onControlShownChanged(control);
}

// Focus is decided by the container; a form without one drops the request and keeps no record of
// it.
void Form::requestFocus(Control* control, bool canTakeFocus) {
  if (mContainer != nullptr) mContainer->requestFocus(control, this, canTakeFocus);
}
void Form::setKeyboardGrab(Control* control, bool on) {
  if (mContainer != nullptr) mContainer->setKeyboardGrab(control, on);
}
void Form::setCursor(Control* control, int cursor) {
  mCursorControl = control;
  if (mContainer != nullptr) mContainer->setCursor(this, cursor);
}
void Form::resetCursor() {
  mCursorControl = nullptr;
  if (mContainer != nullptr) mContainer->resetCursor();
}
void Form::notifyControls() {
  for (size_t i = 0; i < mControls.size(); ++i) mControls[i]->onNotify();
}
void Form::pointToScreen(TPoint& point) {
  if (mContainer != nullptr) mContainer->pointToScreen(this, point);
}
void Form::pointToWindow(TPoint& point) {
  if (mContainer != nullptr) mContainer->pointToWindow(this, point);
}
void Form::pointFromWindow(TPoint& point) {
  // The form sits in its window by a translation: the window's place of the form's origin.
  TPoint origin(0, 0);
  // For a form at (30, 20) in its window the origin becomes (30, 20), and window point (50, 25)
  // turns into (20, 5). Without a container the point stays as it is.
  pointToWindow(origin);
  point.mX -= origin.mX;
  point.mY -= origin.mY;
}
void Form::rectToScreen(TRect& rect) {
  if (mContainer != nullptr) mContainer->rectToScreen(this, rect);
}
void Form::rectToWindow(TRect& rect) {
  if (mContainer != nullptr) mContainer->rectToWindow(this, rect);
}

Control* Form::getControl(uint32_t id) const {
  for (Control* control : mControls)
    if (control->id() == id) return control;
  return nullptr;
}

Control* Form::controlAt(const TPoint& point) const {
  for (size_t i = mControls.size(); i-- > 0;) {
    Control* control = mControls[i];
    if (control->shown() && control->enabled() && contains(control->rect(), point.mX, point.mY)) return control;
  }
  return nullptr;
}

void Form::setCapture(Control* control) {
  if (control == mCapture) return;
  // The container sees the old capture released before the new one is taken. The control that
  // loses it gets no event from here.
  releaseCapture();
  mCapture = control;
  if (mContainer != nullptr) mContainer->captureMouse(this);
}

void Form::releaseCapture() {
  if (mCapture == nullptr) return;
  // Cleared before the container is told, so a call back into the form finds no capture left to
  // release.
  mCapture = nullptr;
  if (mContainer != nullptr) mContainer->releaseMouse();
}

void Form::setActive(bool active) {
  mActive = active;
  if (!active) {
    releaseCapture();
    // The hover is forgotten without a leave event to its control.
    mHover = nullptr;
  }
}

void Form::setViewSize(const TPoint& size) {
  mViewWidth = size.mX;
  mViewHeight = size.mY;
}

// ---- background, size, open and close

void Form::setBackgroundFillMode(uint32_t mode) {
  if (!mBackground.setFillMode(mode)) return;
  // open works out transparency and fitted size again. On a closed form it also opens it and
  // attaches the controls.
  open();
  invalidateAll(0);
}

void Form::setBackgroundPicture(uint32_t id) {
  if (id == mBackground.pictureId()) return;
  mBackground.setId(id, getPictureManager(), mResourceFlag);
  open();
  invalidateAll(0);
}

void Form::setBackgroundColour(uint32_t colour) {
  if (!mBackground.setColour(colour)) return;
  open();
  invalidateAll(0);
}

void Form::setResizable(bool resizable, const TPoint& minimumSize) {
  mResizable = resizable;
  if (resizable) {
    mMinWidth = minimumSize.mX;
    mMinHeight = minimumSize.mY;
  } else {
    // A fixed form has its present size as its minimum. A resizable one keeps its size even below
    // the new minimum until the next setSize.
    mMinWidth = mWidth;
    mMinHeight = mHeight;
  }
}

void Form::setOcclusionMode(int32_t mode) {
  if (mode == 2 && mOcclusionMode == 2) mLayerRegionsStale = true;
  mOcclusionMode = mode;
}

PictureManager* Form::getPictureManager() const { return mProvider != nullptr ? mProvider->pictureManager() : nullptr; }
FontManager* Form::getFontManager() const { return mProvider != nullptr ? mProvider->fontManager() : nullptr; }

void Form::regionsChanged() {
  mLayerRegionsStale = true;
  // The area an opaque form covers does not depend on its controls, so its container need not hear
  // of the change.
  if (mContainer != nullptr && isTransparent()) mContainer->onFormRegionsChanged();
}

void Form::setSize(const TPoint& size) {
  if (size.mX == mWidth && size.mY == mHeight) return;
  if (!mResizable) {
    mWidth = size.mX;
    mHeight = size.mY;
  } else {
    // With a minimum of 100 x 80 a request for 60 x 200 gives 100 x 200. The result may equal the
    // present size, which is why it is compared again.
    const int32_t w = std::max(size.mX, mMinWidth);
    const int32_t h = std::max(size.mY, mMinHeight);
    if (w == mWidth && h == mHeight) return;
    const TPoint old(mWidth, mHeight);
    mWidth = w;
    mHeight = h;
    resizeControls(old);
  }
  invalidateAll(0);
  regionsChanged();
}

void Form::resizeControls(const TPoint& oldSize) {
  const int32_t dx = mWidth - oldSize.mX;
  const int32_t dy = mHeight - oldSize.mY;
  // A difference of halves, not half the difference: growing from 101 to 102 and on to 103 moves
  // by 1 and then 0, the same as in one step, while halving each step of 1 would move nothing.
  const int32_t hx = mWidth / 2 - oldSize.mX / 2;
  const int32_t hy = mHeight / 2 - oldSize.mY / 2;
  for (size_t i = 0; i < mControls.size(); ++i) {
    Control* control = mControls[i];
    TRect r = control->rect();
    const TRect before = r;
    // The low four bits steer the horizontal edges, the bits above them the vertical ones: 1
    // stretches, 2 follows the far edge, 3 follows the centre, others stay. With mode 0x12 and a
    // form 20 wider, a control at 10..50 moves to 30..70 and its bottom edge follows the form's.
    switch (control->resizeMode() & 0xFu) {
      case 1: r.mRight += dx; break;
      case 2: r.mLeft += dx; r.mRight += dx; break;
      case 3: r.mLeft += hx; r.mRight += hx; break;
      default: break;
    }
    switch (control->resizeMode() >> 4) {
      case 1: r.mBottom += dy; break;
      case 2: r.mTop += dy; r.mBottom += dy; break;
      case 3: r.mTop += hy; r.mBottom += hy; break;
      default: break;
    }
    if (!(r == before)) control->setRect(r);
  }
}

// May run again on an open form: background, size and regions are refreshed each time, while
// controls are attached when it goes from closed to open.
void Form::open() {
  mBackground.resolve(getPictureManager(), mResourceFlag);
  const WKA::Picture* picture = mBackground.picture();
  switch (mBackground.fillMode()) {
    case Background::kNothing: mBackgroundTransparent = true; break;
    // The top byte is the alpha: 0x80FFFFFF gives 0x80, less than 0xFF, so the form counts as
    // transparent.
    case Background::kColour: mBackgroundTransparent = (mBackground.colour() >> 24) < 0xFFu; break;
    case Background::kPicture:
    case Background::kFittedPicture: mBackgroundTransparent = picture != nullptr && picture->transparent(); break;
    default: mBackgroundTransparent = false; break;
  }
  TRect size(0, 0, mWidth, mHeight);
  mBackground.fitSize(size);
  mWidth = size.Width();
  mHeight = size.Height();
  // Done after the background has had its say on the size, so view and minimum of a fixed form
  // match the final size.
  if (!mResizable) {
    mViewWidth = mMinWidth = mWidth;
    mViewHeight = mMinHeight = mHeight;
  }
  if (mContainer != nullptr) mContainer->onFormOpened(this);
  const bool wasOpen = mOpen;
  // Set before the attach loop, because addControl looks at it to decide whether to attach a
  // control added meanwhile.
  mOpen = true;
  if (!wasOpen) {
    // Controls that add controls of their own while attaching (a list adds its cell editor)
    // have them attached by addControl: only those present now are attached here.
    const std::vector<Control*> present = mControls;
    for (Control* control : present) control->attach(this);
  }
  regionsChanged();
}

// Gives up focus and the background picture; the controls stay in the list, and the next open
// attaches them again.
void Form::close() {
  mHover = nullptr;
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i]->focused()) requestFocus(mControls[i], false);
  mBackground.release(getPictureManager());
  mOpen = false;
}

// ---- reading and writing

bool Form::load(uint32_t id) {
  // Stays -1 when there is no provider or no such resource; by then the old controls and
  // background picture are already gone.
  mDescriptionId = -1;
  removeAllControls();
  close();
  if (mProvider == nullptr) return false;
  std::unique_ptr<QB::BinaryStream> stream(mProvider->openResource(id, "FRM"));
  if (!stream) return false;
  bool ok = false;
  mFailedControl.clear();
  try {
    ok = readFrom(*stream);
  } catch (const std::exception&) {
    ok = false;
  }
  // Let go before open, which resolves the background picture.
  stream.reset();
  mDescriptionId = static_cast<int32_t>(id);
  // Opened even after a failed read, with the controls that were read before the failure.
  open();
  if (!ok) {
    QB::DebugPrintf("form %u: description did not read (%s)\n", id,
                    mFailedControl.empty() ? "form record" : mFailedControl.c_str());
  }
  return ok;
}

bool Form::readFrom(QB::BinaryStream& stream) {
  const uint32_t version = stream.readUInt32();
  if (version == 1) {
    const uint32_t picture = stream.readUInt32();
    if (!StreamGood(stream)) return false;
    // The background setters call open, so in version 1 the controls may be attached one by one as
    // they are added.
    setBackgroundFillMode(Background::kPicture);
    setBackgroundPicture(picture);
  } else {
    if (!mBackground.read(stream)) return false;
    if (version >= 3) {
      mWidth = stream.readInt32();
      mHeight = stream.readInt32();
    }
  }
  const uint32_t count = stream.readUInt32();
  if (!StreamGood(stream)) return false;
  // The old controls go only once the header has read well.
  removeAllControls();
  // Each record takes bytes of the stream, so a count larger than the stream ends at its end.
  for (uint32_t i = 0; i < count; ++i) {
    if (!readControl(stream, version <= 3)) return false;
  }
  return StreamGood(stream);
}

bool Form::readControl(QB::BinaryStream& stream, bool legacy) {
  uint32_t id = 0;
  TRect rect;
  Control* made = nullptr;
  std::string name;
  if (!legacy) {
    stream.readUInt32();  // marker
    id = stream.readUInt32();
    std::string preferred;
    if (!ReadString(stream, name) || !ReadString(stream, preferred)) {
      mFailedControl = "record " + std::to_string(id);
      return false;
    }
    // The preferred type is tried first, the plain name is the fallback. The control keeps the
    // preferred name even when the fallback was made, so writeControl does not lose it.
    if (!preferred.empty()) made = CreateControlByName(preferred);
    if (made == nullptr) made = CreateControlByName(name);
    if (made != nullptr && !preferred.empty()) made->setPreferredTypeName(preferred);
  } else {
    id = stream.readUInt32();
    rect.mLeft = stream.readInt32();
    rect.mTop = stream.readInt32();
    rect.mRight = stream.readInt32();
    rect.mBottom = stream.readInt32();
    QB::IStorage* storage = stream.storage();
    if (!StreamGood(stream)) {
      mFailedControl = "record " + std::to_string(id);
      return false;
    }
    // Older records name the type inside the control's own data. Version and name are read ahead
    // to create the control, then the stream goes back so that its read finds them again.
    const int position = storage->tell();
    const uint32_t version = stream.readUInt32();
    std::unique_ptr<char[]> text(stream.readShortString());
    if (!StreamGood(stream) || text == nullptr) {
      mFailedControl = "record " + std::to_string(id);
      return false;
    }
    name = text.get();
    if (version < 4) {
      // Names from before version 4 can carry a path; only file name and extension select the
      // type.
      QB::FileName path(name);
      name = path.name() + path.extension();
    }
    made = CreateControlByName(name);
    storage->seek(position, 0);
  }
  // Owned here, so the failure returns below delete the control; release hands it to the form at
  // the end.
  std::unique_ptr<Control> control(made);
  if (!control) {
    mFailedControl = "control " + std::to_string(id) + " of unknown type \"" + name + "\"";
    return false;
  }
  if (!control->read(stream)) {
    mFailedControl = "control " + std::to_string(id) + " (" + name + ")";
    return false;
  }
  // Set after the control has read its own data, so the record's id, and in older records its
  // rectangle, win.
  control->setId(id);
  if (legacy) control->setRect(rect);
  addControl(control.release());
  return StreamGood(stream);
}

// Writes the layout that readFrom takes for versions above 3. The count precedes the records, so
// the controls are counted first by the same id test that the loop uses.
bool Form::writeTo(QB::BinaryStream& stream) {
  stream.writeUInt32(4);
  mBackground.write(stream);
  stream.writeUInt32(static_cast<uint32_t>(mWidth));
  stream.writeUInt32(static_cast<uint32_t>(mHeight));
  uint32_t count = 0;
  for (Control* control : mControls)
    if (control->id() < kUnsavedControlId) ++count;
  stream.writeUInt32(count);
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (mControls[i]->id() >= kUnsavedControlId) continue;
    if (!writeControl(stream, *mControls[i])) return false;
  }
  return StreamGood(stream);
}

bool Form::writeControl(QB::BinaryStream& stream, Control& control) {
  // Fills the marker word that readControl skips.
  stream.writeUInt32(1);
  stream.writeUInt32(control.id());
  stream.writeString(control.typeName());
  stream.writeString(control.preferredTypeName());
  if (!StreamGood(stream)) return false;
  return control.write(stream);
}

// ---- invalidation and painting

void Form::invalidateAll(uint32_t) { mFullRepaint = true; }

void Form::invalidateRegion(const QB::Region& region) { QB::Region::unite(mUpdateRegion, mUpdateRegion, region); }

void Form::invalidateRect(const TRect& rect) {
  if (rect.mLeft >= rect.mRight || rect.mTop >= rect.mBottom) return;
  QB::Region r(regionRect(rect));
  QB::Region::unite(mUpdateRegion, mUpdateRegion, r);
}

bool Form::takeUpdateRegion(QB::Region& out, uint32_t) {
  if (mFullRepaint) {
    mFullRepaint = false;
    mUpdateRegion.clear();
    // The whole form covers what each control had pending, a hosted form's region included.
    QB::Region covered;
    // The regions are thrown away, but asking for them clears what was pending; otherwise the next
    // call would report the same areas again.
    for (Control* control : mControls) control->getUpdateRegion(covered, control->takeDirtyFlags());
    const TPoint size = getSize();
    if (size.mX > 0 && size.mY > 0)
      out.setRect({0, 0, size.mX, size.mY});
    else
      out.clear();
    return true;
  }
  // Pending areas are handed over, not copied, so the next call starts from what is invalidated
  // after this one.
  out.takeFrom(mUpdateRegion);
  QB::Region part;
  for (Control* control : mControls) {
    const uint32_t flags = control->takeDirtyFlags();
    if (control->getUpdateRegion(part, flags)) QB::Region::unite(out, out, part);
  }
  return !out.isEmpty();
}

void Form::recomputeLayerRegions() {
  // Region n ends up as the union of the opaque areas in layers n to 6. With opaque controls in
  // layers 5 and 2, region 6 is empty, 5 to 3 hold the first and 2 to 0 hold both. Layers from 7
  // up are left out and hide nothing.
  size_t end = mControls.size();
  while (end > 0 && mControls[end - 1]->layer() >= 7) --end;
  mLayerRegions[6].clear();
  int layer = 6;
  QB::Region part;
  for (size_t i = end; i-- > 0;) {
    Control* control = mControls[i];
    while (static_cast<int64_t>(control->layer()) < layer) {
      --layer;
      if (layer >= 0) mLayerRegions[static_cast<size_t>(layer + 1)].copyTo(mLayerRegions[static_cast<size_t>(layer)]);
    }
    if (static_cast<int64_t>(control->layer()) == layer && control->shown() && control->getOpaqueRegion(part))
      QB::Region::unite(mLayerRegions[static_cast<size_t>(layer)], mLayerRegions[static_cast<size_t>(layer)], part);
  }
  // Layers below the lowest control inherit the sum from above, so region 0 stands for the whole
  // form.
  while (layer > 0) {
    --layer;
    mLayerRegions[static_cast<size_t>(layer + 1)].copyTo(mLayerRegions[static_cast<size_t>(layer)]);
  }
  mLayerRegionsStale = false;
}

void Form::unionOfOpaqueControls(QB::Region& out, bool& any) {
  out.clear();
  any = false;
  QB::Region part;
  for (Control* control : mControls) {
    if (control->shown() && control->getOpaqueRegion(part)) {
      QB::Region::unite(out, out, part);
      any = true;
    }
  }
}

bool Form::getOpaqueRegion(QB::Region& out) {
  if (!mBackground.isTransparent()) {
    if (mWidth >= 1 && mHeight >= 1)
      out.setRect({0, 0, mWidth, mHeight});
    else
      out.clear();
    return true;
  }
  // With a transparent background the controls alone can cover: mode 1 unites them afresh, mode 2
  // uses the cached regions, other modes report no cover. A false result means out is not to be
  // used.
  if (mOcclusionMode == 1) {
    bool any = false;
    unionOfOpaqueControls(out, any);
    return any;
  }
  if (mOcclusionMode == 2) {
    if (mLayerRegionsStale) recomputeLayerRegions();
    if (mLayerRegions[0].isEmpty()) return false;
    mLayerRegions[0].copyTo(out);
    return true;
  }
  return false;
}

bool Form::paint(WKA::Picture& picture, const QB::Region& region) {
  // Must come before the background, which already tests against region 0.
  if (mOcclusionMode == 2 && mLayerRegionsStale) recomputeLayerRegions();
  paintBackground(picture, region);
  QB::Region clip;
  for (size_t i = 0; i < mControls.size(); ++i) {
    Control* control = mControls[i];
    if (!control->shown()) continue;
    const QB::RegionRect r = regionRect(control->rect());
    if (region.testRect(r) == QB::kRectOutside) continue;
    QB::Region box(r);
    QB::Region::intersect(clip, region, box);
    // Removes what opaque controls in higher layers will cover: a control at 0..100 beneath one at
    // 50..100 paints 0..50. Controls of the same layer still paint over each other. The limit of 6
    // keeps layer + 1 inside the regions.
    if (mOcclusionMode == 2 && control->layer() < 6) {
      const QB::Region& above = mLayerRegions[control->layer() + 1];
      if (!above.isEmpty()) {
        QB::Region::subtract(clip, clip, above);
        if (clip.isEmpty()) continue;
      }
    }
    control->paint(picture, clip);
  }
  return true;
}

void Form::paintBackground(WKA::Picture& picture, const QB::Region& region) {
  const TPoint size = getSize();
  const TRect area(0, 0, std::max(mWidth, size.mX), std::max(mHeight, size.mY));
  if (mOcclusionMode == 1) {
    bool any = false;
    // Mode 1 keeps its union in region 0, so the cover test below serves both modes.
    unionOfOpaqueControls(mLayerRegions[0], any);
  }
  const bool useCover = mOcclusionMode != 0 && !mLayerRegions[0].isEmpty();
  for (const QB::RegionRect& r : region.rects()) {
    // Skipped only when wholly covered; a partly covered rectangle is drawn in full and the
    // controls paint over it.
    if (useCover && mLayerRegions[0].testRect(r) == QB::kRectInside) continue;
    drawBackground(picture, area, TRect(r.left, r.top, r.right, r.bottom));
  }
}

void Form::drawBackground(WKA::Picture& picture, const TRect& area, const TRect& clip) {
  mBackground.draw(picture, area, 0, clip);
}

}  // namespace VM::PXG
