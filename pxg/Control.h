// The base of every control: a rectangle on a form with an id, a layer, input and display flags,
// dirty flags the form collects when it repaints, listeners, and the ways to its form (capture,
// focus, cursors, timers, the set's pictures and fonts). Reads and writes the common record of a
// control in a form description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TimerService.h"
#include "pxg/ControlLook.h"
#include "qb/Region.h"

namespace VM::PXG {

class Form;
class Control;

// Hears what controls report. A listener knows the controls it hears and leaves them when it
// goes, so that no control reports to a listener being destroyed.
class ControlListener {
 public:
  ControlListener() = default;
  // A copy hears no control.
  ControlListener(const ControlListener&) {}
  ControlListener& operator=(const ControlListener&) { return *this; }
  virtual ~ControlListener();
  virtual bool onControlEvent(uint32_t controlId, int eventId, void* data) = 0;

 private:
  friend class Control;
  std::vector<Control*> mHeard;  // one entry per registration
};

// The mask a control takes when it is invalidated with flags 0 (0xFFFF until changed).
void setAllDirtyMask(uint32_t mask);
uint32_t allDirtyMask();

// Control ids of this value and above are never written to descriptions.
constexpr uint32_t kUnsavedControlId = 0x80000000u;

// Event ids the library routes.
constexpr int kEventTimerTick = 2;
constexpr int kEventMouseButton = 1000;
constexpr int kEventMouseMove = 1001;
constexpr int kEventMouseWheel = 1002;
constexpr int kEventMouseEntered = 1003;
constexpr int kEventMouseLeft = 1004;
constexpr int kEventDragOver = 1300;
constexpr int kEventDrop = 1301;
constexpr int kEventCaptureLost = 100001;
constexpr int kEventFocusLost = 100002;
constexpr int kEventValuePair = 100003;

// The framework's mouse-button record, the point in the receiver's coordinates. Move records
// (x, y, modifiers) and wheel records (x, y, modifiers, delta) share only its first words: code
// that handles every mouse id reads and writes x and y alone.
struct MouseEventRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t modifiers = 0;
  int32_t button = 0;  // 1 left, 2 right
  int32_t action = 0;  // 1 press, 2 release, 3 double-click
};
// The point every mouse record starts with.
struct MousePointRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t modifiers = 0;
};

constexpr int kEventKeyDown = 1100;

class Control : public platform::EventTarget {
 public:
  friend class ControlListener;
  Control() = default;
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  bool onEvent(int id, void* data) override;
  virtual void setId(uint32_t id) { mId = id; }
  // Layers above 7 become 6.
  virtual void setLayer(uint32_t layer);
  virtual void raise();
  virtual void setRect(const TRect& rect);
  virtual bool isTransparent() const { return mTransparent; }
  virtual bool getOpaqueRegion(QB::Region& region);
  virtual void setEnabled(bool enabled);
  virtual void setShown(bool shown);
  virtual void setDrawTag(int32_t value) { mDrawTag = value; }
  virtual void invalidate(uint32_t flags);
  virtual bool getUpdateRegion(QB::Region& region, uint32_t flags);
  virtual void attach(Form* form) { mContainer = form; }
  virtual void detach() { mContainer = nullptr; }
  virtual void onNotify() {}
  virtual void draw(WKA::Picture& picture) {}
  virtual void paint(WKA::Picture& picture, const QB::Region& region);
  virtual void onFocusChanged() {}
  virtual void addListener(ControlListener* listener);
  virtual void removeListener(ControlListener* listener);
  // The common record: version 6 (versions below 6 are the legacy records).
  virtual bool read(QB::BinaryStream& stream);
  virtual bool write(QB::BinaryStream& stream);
  virtual void extend(void* argument) {}
  virtual bool notifyListeners(int eventId, void* data, bool stopAtFirst);
  virtual bool notifyListenersPair(int32_t first, int32_t second);

  uint32_t takeDirtyFlags() {
    const uint32_t flags = mDirtyFlags;
    mDirtyFlags = 0;
    return flags;
  }
  void setFocused(bool focused);
  void captureMouse();
  void releaseMouse();
  bool hasCapture() const;
  void takeKeyboardFocus();
  void giveUpKeyboardFocus();
  void setCursor(int cursor);
  void resetCursor();
  void pointToScreen(TPoint& point);
  void startTimer(uint32_t timerId, uint32_t reloadCount);
  void stopTimer(uint32_t timerId);
  // Starts the timer anew: one of the same id still running is stopped first, so a second press
  // while held never leaves a timer that no release stops.
  void restartTimer(uint32_t timerId, uint32_t reloadCount);

  // The set's resources through the form's managers and resource flag.
  WKA::Picture* acquirePicture(uint32_t id);
  void releasePicture(uint32_t id);
  bool resolveBackground(Background& background);
  bool resolveCaption(Caption& caption);
  bool resolveLook(ControlLook& look);
  void releaseBackground(Background& background);
  void releaseCaption(Caption& caption);
  void releaseLook(ControlLook& look);
  bool setBackgroundPicture(Background& background, uint32_t id);
  bool setCaptionFont(Caption& caption, uint32_t id);

  const std::string& typeName() const { return mTypeName; }
  const std::string& preferredTypeName() const { return mPreferredTypeName; }
  void setTypeName(const std::string& name) { mTypeName = name; }
  void setPreferredTypeName(const std::string& name) { mPreferredTypeName = name; }
  const TRect& rect() const { return mRect; }
  uint32_t id() const { return mId; }
  uint32_t layer() const { return mLayer; }
  uint32_t resizeMode() const { return mResizeMode; }
  void setResizeMode(uint32_t mode) { mResizeMode = mode; }
  bool canTakeFocus() const { return mCanTakeFocus; }
  void setCanTakeFocus(bool can) { mCanTakeFocus = can; }
  bool focused() const { return mFocused; }
  uint32_t dirtyFlags() const { return mDirtyFlags; }
  bool enabled() const { return mEnabled; }
  bool shown() const { return mShown; }
  int32_t drawTag() const { return mDrawTag; }
  Form* container() const { return mContainer; }
  const std::vector<ControlListener*>& listeners() const { return mListeners; }
  // Expires when the control is deleted: code that called out (a listener may delete the form
  // and its controls) checks it before it touches the control again.
  std::weak_ptr<const char> lifetime() const { return mLifetime; }

 protected:
  std::string mTypeName;
  std::string mPreferredTypeName;
  TRect mRect;
  uint32_t mId = 0;
  uint32_t mLayer = 3;
  bool mTransparent = true;
  uint32_t mResizeMode = 0;
  bool mCanTakeFocus = false;
  bool mFocused = false;
  uint32_t mDirtyFlags = 0;
  bool mEnabled = false;
  bool mShown = false;
  int32_t mDrawTag = -1;
  Form* mContainer = nullptr;
  std::vector<ControlListener*> mListeners;
  std::shared_ptr<const char> mLifetime = std::make_shared<const char>('\0');
};

// The wheel record: the fourth word holds the signed notch count (120 a notch) in its low 16 bits.
struct MouseWheelRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t modifiers = 0;
  int32_t delta = 0;
};
inline int32_t WheelDelta(const MouseWheelRecord& record) { return static_cast<int16_t>(record.delta & 0xFFFF); }

}  // namespace VM::PXG
