// The control base: flags, invalidation, the ways to the form and the common record.
#include "pxg/Control.h"

#include <algorithm>
#include <memory>

#include "pxg/Form.h"
#include "pxg/Streams.h"

namespace VM::PXG {
namespace {

// Process-wide, so a change affects every later invalidate(0). Flags a control has already
// collected stay as they are.
uint32_t gAllDirtyMask = 0xFFFFu;

QB::RegionRect regionRect(const TRect& r) { return {r.mLeft, r.mTop, r.mRight, r.mBottom}; }

}  // namespace

void setAllDirtyMask(uint32_t mask) { gAllDirtyMask = mask; }
uint32_t allDirtyMask() { return gAllDirtyMask; }

bool Control::onEvent(int id, void* data) {
  switch (id) {
    case kEventMouseButton: {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      // A left press or double-click asks the form for focus, and a release (action 2) doesn't.
      // The false result leaves the event unhandled, so the caller can still pass it on.
      if (record != nullptr && record->button == 1 && record->action != 2 && mContainer != nullptr)
        mContainer->requestFocus(this, mCanTakeFocus);
      return false;
    }
    case kEventFocusLost:
      onFocusChanged();
      return true;
    default:
      return false;
  }
}

void Control::setLayer(uint32_t layer) {
  // Corrected before the comparison, so setLayer(9) on a control already in layer 6 changes
  // nothing and the form hears nothing. Layer 7 itself is kept.
  if (layer > 7) layer = 6;
  if (layer == mLayer) return;
  mLayer = layer;
  if (mContainer != nullptr) mContainer->onControlLayerChanged(this);
}

void Control::raise() {
  if (mContainer != nullptr) mContainer->raiseControl(this);
}

void Control::setRect(const TRect& rect) {
  if (rect == mRect) return;
  invalidate(0);
  if (mContainer == nullptr) {
    mRect = rect;
    return;
  }
  // The old area has to be captured before mRect is overwritten. Moving from x 0..100 to x 20..120
  // at the same height leaves the strip 0..20 uncovered, and only that strip is handed to the
  // form. The new area is repainted through the dirty flags set above.
  QB::Region uncovered(regionRect(mRect));
  mRect = rect;
  QB::Region now(regionRect(mRect));
  QB::Region::subtract(uncovered, uncovered, now);
  mContainer->invalidateRegion(uncovered);
  mContainer->regionsChanged();
}

bool Control::getOpaqueRegion(QB::Region& region) {
  // For a transparent control the region is left untouched, so callers must check the result
  // before using it.
  if (isTransparent()) return false;
  region.setRect(regionRect(mRect));
  return true;
}

void Control::setEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  mEnabled = enabled;
  if (mContainer != nullptr) mContainer->onControlEnabledChanged(this);
}

// Hiding only tells the form. Showing also marks the control dirty, because its content has to be
// drawn again.
void Control::setShown(bool shown) {
  if (shown == mShown) return;
  mShown = shown;
  if (mContainer != nullptr) mContainer->onControlShownChanged(this);
  if (mShown) invalidate(0);
}

// Flags accumulate: 0x1 followed by 0x4 leaves 0x5 until takeDirtyFlags() clears them.
void Control::invalidate(uint32_t flags) { mDirtyFlags |= flags != 0 ? flags : gAllDirtyMask; }

// Any nonzero flag gives the whole rectangle. The flags aren't mapped to smaller parts here.
bool Control::getUpdateRegion(QB::Region& region, uint32_t flags) {
  if (flags == 0) return false;
  region.setRect(regionRect(mRect));
  return true;
}

// Calls draw() once for each rectangle of the region, so draw() must give the same result when
// repeated within one repaint. The picture's clip and origin are put back after each pass.
void Control::paint(WKA::Picture& picture, const QB::Region& region) {
  if (region.isEmpty()) return;
  for (const QB::RegionRect& r : region.rects()) {
    const bool clipWasOn = picture.clipOn();
    const TRect oldClip = picture.clipRect();
    const TPoint oldOrigin = picture.origin();
    TRect clip(r.left, r.top, r.right, r.bottom);
    if (clipWasOn) {
      clip.Set(std::max(clip.mLeft, oldClip.mLeft), std::max(clip.mTop, oldClip.mTop),
               std::min(clip.mRight, oldClip.mRight), std::min(clip.mBottom, oldClip.mBottom));
      // Rectangles that don't meet would give a negative size: x 60..80 against an old clip of
      // 0..50 yields left 60, right 50. Right is then raised to 60, an empty clip.
      if (clip.mRight < clip.mLeft) clip.mRight = clip.mLeft;
      if (clip.mBottom < clip.mTop) clip.mBottom = clip.mTop;
    }
    picture.setClipRect(clip);
    draw(picture);
    picture.setOrigin(oldOrigin);
    // A picture that had no clip gets clipping switched off again, rather than the rectangle it
    // reported while clipping was off.
    if (clipWasOn)
      picture.setClipRect(oldClip);
    else
      picture.resetClip();
  }
}

namespace {

// Removes a single entry, the first match, because both lists hold one entry per registration. An
// item that isn't there is ignored.
template <class T>
void EraseOne(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

ControlListener::~ControlListener() {
  // Removes all of this listener's entries at once. If a control was heard twice, the second pass
  // finds nothing left to erase.
  for (Control* control : mHeard) std::erase(control->mListeners, this);
}

Control::~Control() {
  // A listener registered twice appears twice here, so both of its mHeard entries go and none is
  // left pointing at the deleted control.
  for (ControlListener* listener : mListeners) EraseOne(listener->mHeard, this);
}

// Duplicates are accepted: a listener added twice is called twice per event and needs two
// removeListener() calls.
void Control::addListener(ControlListener* listener) {
  if (listener == nullptr) return;
  mListeners.push_back(listener);
  listener->mHeard.push_back(this);
}

void Control::removeListener(ControlListener* listener) {
  auto it = std::find(mListeners.begin(), mListeners.end(), listener);
  // Leaving here keeps a null or unregistered listener from being dereferenced below.
  if (it == mListeners.end()) return;
  mListeners.erase(it);
  EraseOne(listener->mHeard, static_cast<Control*>(this));
}

bool Control::read(QB::BinaryStream& stream) {
  const uint32_t version = stream.readUInt32();
  if (version >= 6) {
    TRect rect;
    rect.mLeft = stream.readInt32();
    rect.mTop = stream.readInt32();
    rect.mRight = stream.readInt32();
    rect.mBottom = stream.readInt32();
    // The rectangle is applied only once it has been read completely, so a record cut short here
    // doesn't move the control.
    if (!StreamGood(stream)) return false;
    setRect(rect);
    mTransparent = stream.readUInt8() != 0;
    mResizeMode = stream.readUInt32();
    mLayer = stream.readUInt32();
    return StreamGood(stream);
  }
  // Legacy records carry a name, which is read to advance the stream and then freed. They leave
  // the rectangle and the layer as they were.
  std::unique_ptr<char[]> name(stream.readShortString());
  if (!StreamGood(stream)) return false;
  stream.readUInt32();  // ignored in every legacy version
  mResizeMode = 0;
  // Versions 2 and 4 add one word, 3 and 5 add two. Unused words must still be consumed, or
  // whatever is read next from the stream would start at the wrong place.
  switch (version) {
    case 2:
      stream.readUInt32();
      break;
    case 3:
      mTransparent = stream.readUInt32() != 0;
      stream.readUInt32();
      break;
    case 4:
      mTransparent = stream.readUInt32() != 0;
      break;
    case 5:
      mTransparent = stream.readUInt32() != 0;
      mResizeMode = stream.readUInt32();
      break;
    default:
      break;
  }
  return StreamGood(stream);
}

// Always writes version 6, in the order read() expects. The casts keep the bits of negative
// coordinates: -5 goes out as 0xFFFFFFFB and comes back as -5.
bool Control::write(QB::BinaryStream& stream) {
  stream.writeUInt32(6);
  stream.writeUInt32(static_cast<uint32_t>(mRect.mLeft));
  stream.writeUInt32(static_cast<uint32_t>(mRect.mTop));
  stream.writeUInt32(static_cast<uint32_t>(mRect.mRight));
  stream.writeUInt32(static_cast<uint32_t>(mRect.mBottom));
  stream.writeUInt8(mTransparent ? 1 : 0);
  stream.writeUInt32(mResizeMode);
  stream.writeUInt32(mLayer);
  return StreamGood(stream);
}

bool Control::notifyListeners(int eventId, void* data, bool stopAtFirst) {
  // A listener may delete the control (with its form): the walk ends then.
  const std::weak_ptr<const char> alive = lifetime();
  // Copied up front, so the loop passes on the id the control had when the event began.
  const uint32_t id = mId;
  bool handled = false;
  for (size_t i = 0; i < mListeners.size(); ++i) {
    // The call stands left of the ||, so later listeners are still called after one has handled
    // the event. The expiry check must follow directly, since the loop condition reads mListeners.
    handled = mListeners[i]->onControlEvent(id, eventId, data) || handled;
    if (alive.expired() || (stopAtFirst && handled)) break;
  }
  return handled;
}

bool Control::notifyListenersPair(int32_t first, int32_t second) {
  int32_t record[2] = {first, second};
  return notifyListeners(kEventValuePair, record, false);
}

// Gaining and losing focus are both reported under kEventFocusLost; the third word tells them
// apart, 1 for gained and 0 for lost. Notifying comes last because a listener may delete the
// control.
void Control::setFocused(bool focused) {
  if (!mCanTakeFocus) return;
  mFocused = focused;
  invalidate(0);
  uint32_t record[3] = {0, 0, focused ? 1u : 0u};
  notifyListeners(kEventFocusLost, record, false);
}

void Control::captureMouse() {
  if (mContainer != nullptr) mContainer->setCapture(this);
}
void Control::releaseMouse() {
  if (mContainer != nullptr) mContainer->releaseCapture();
}
bool Control::hasCapture() const { return mContainer != nullptr && mContainer->captureControl() == this; }

// Asks for focus with true whatever mCanTakeFocus says, unlike the mouse path in onEvent().
// giveUpKeyboardFocus() ends only the grab.
void Control::takeKeyboardFocus() {
  if (mContainer == nullptr) return;
  mContainer->requestFocus(this, true);
  mContainer->setKeyboardGrab(this, true);
}
void Control::giveUpKeyboardFocus() {
  if (mContainer != nullptr) mContainer->setKeyboardGrab(this, false);
}
void Control::setCursor(int cursor) {
  if (mContainer != nullptr) mContainer->setCursor(this, cursor);
}
void Control::resetCursor() {
  if (mContainer != nullptr) mContainer->resetCursor();
}
void Control::pointToScreen(TPoint& point) {
  if (mContainer != nullptr) mContainer->pointToScreen(point);
}
void Control::startTimer(uint32_t timerId, uint32_t reloadCount) {
  if (mContainer != nullptr) mContainer->addTimer(this, timerId, reloadCount);
}
void Control::stopTimer(uint32_t timerId) {
  if (mContainer != nullptr) mContainer->removeTimer(this, timerId);
}
void Control::restartTimer(uint32_t timerId, uint32_t reloadCount) {
  stopTimer(timerId);
  startTimer(timerId, reloadCount);
}

WKA::Picture* Control::acquirePicture(uint32_t id) {
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  // A non-null manager implies a form, so mContainer needs no second check. The caller gets null
  // when either is absent.
  return manager != nullptr ? manager->acquire(id, mContainer->resourceFlag()) : nullptr;
}
void Control::releasePicture(uint32_t id) {
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  if (manager != nullptr) manager->release(id);
}
bool Control::resolveBackground(Background& background) {
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  return manager != nullptr && background.resolve(manager, mContainer->resourceFlag());
}
bool Control::resolveCaption(Caption& caption) {
  FontManager* manager = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  return manager != nullptr && caption.resolve(manager, mContainer->resourceFlag());
}
bool Control::resolveLook(ControlLook& look) {
  if (mContainer == nullptr) return false;
  PictureManager* pictures = mContainer->getPictureManager();
  FontManager* fonts = mContainer->getFontManager();
  // Nothing is resolved unless both managers exist.
  if (pictures == nullptr || fonts == nullptr) return false;
  return look.resolve(pictures, fonts, mContainer->resourceFlag());
}
// Without a form this does nothing, so resources have to be released before detach() clears
// mContainer. The same holds for captions and looks.
void Control::releaseBackground(Background& background) {
  if (mContainer != nullptr) background.release(mContainer->getPictureManager());
}
void Control::releaseCaption(Caption& caption) {
  if (mContainer != nullptr) caption.release(mContainer->getFontManager());
}
void Control::releaseLook(ControlLook& look) {
  if (mContainer != nullptr) look.release(mContainer->getPictureManager(), mContainer->getFontManager());
}
// Unlike resolveBackground(), this goes ahead without a form, passing a null manager and flag 0.
// setCaptionFont() does the same.
bool Control::setBackgroundPicture(Background& background, uint32_t id) {
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  return background.setId(id, manager, mContainer != nullptr ? mContainer->resourceFlag() : 0);
}
bool Control::setCaptionFont(Caption& caption, uint32_t id) {
  FontManager* manager = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  return caption.setId(id, manager, mContainer != nullptr ? mContainer->resourceFlag() : 0);
}

}  // namespace VM::PXG
