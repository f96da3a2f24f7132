// The library's button: a look whose background picture is a strip of frames (one per value and
// per state: normal, pressed, mouse over, disabled), reporting presses and releases to its
// listeners in one of five modes, toggling on clicks and repeating while held.
#pragma once

#include "pxg/Control.h"

namespace VM::PXG {

// What a switch reports with kEventSwitch: the mouse event that caused it and the value after it.
struct SwitchReport {
  int32_t eventId;
  void* eventRecord;
  uint32_t value;
};

constexpr int kEventSwitch = 100001;

class SwitchControl : public Control {
 public:
  SwitchControl();
  ~SwitchControl() override;
  static const char* typeName() { return "Switch"; }
  static Control* create() { return new SwitchControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  bool isTransparent() const override { return mLook.isTransparent(); }
  void setEnabled(bool enabled) override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then the class record of version 9 (5 to 8 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  // Whether a press that did not get the mouse capture is released at once.
  virtual bool releaseWithoutCapture() { return true; }

  // The value changes without a report.
  void setState(uint32_t value) { setValue(value); }
  void setValue(uint32_t value);
  // Each look change that changed something fits the rectangle and invalidates.
  void setText(const char* text);
  void setTextString(const std::string& text);
  void setFont(uint32_t fontId);
  void setTextHAlign(uint32_t alignment);
  void setTextVAlign(uint32_t alignment);
  void setFillMode(uint32_t mode);
  void setPicture(uint32_t pictureId);
  void setColour(uint32_t colour);
  // These always fit and invalidate.
  void setBackgroundResource(WKA::Picture* picture, PictureManager* manager);
  void setLeftInset(int32_t value);
  void setRightInset(int32_t value);
  void setTopInset(int32_t value);
  void setBottomInset(int32_t value);
  void setToggles(bool toggles) { mToggles = toggles; }
  void setLeftButtonOnly(bool on) { mLeftButtonOnly = on; }
  void setRepeatDelay(uint32_t n) { mRepeatDelay = n; }
  void setRepeatInterval(uint32_t n) { mRepeatInterval = n; }
  void setPressedFrames(bool on);
  // On raises the press count, off lowers it while above 0.
  void setPressedLook(bool on);
  // The rectangle through the background's fitSize; the frames per group in every case.
  void fitToPicture();
  // The frame of the strip draw shows.
  uint32_t shownFrame() const;

  uint32_t value() const { return mValue; }
  int32_t mode() const { return mMode; }
  uint32_t framesPerGroup() const { return mFramesPerGroup; }
  uint32_t pressCount() const { return mPressCount; }
  uint32_t hoverCount() const { return mHoverCount; }
  bool pressed() const { return mPressed; }
  bool toggles() const { return mToggles; }
  bool hoverFrames() const { return mHoverFrames; }
  bool pressedFrames() const { return mPressedFrames; }
  bool disabledFrame() const { return mDisabledFrame; }
  bool leftButtonOnly() const { return mLeftButtonOnly; }
  bool doubleClickAsPress() const { return mDoubleClickAsPress; }
  uint32_t repeatDelay() const { return mRepeatDelay; }
  uint32_t repeatInterval() const { return mRepeatInterval; }
  const ControlLook& look() const { return mLook; }

 protected:
  bool release(int eventId, void* record);
  void report(int eventId, void* record);
  void recomputeFrames();
  // Reads the options block of records of versions 8 and 9.
  void readOptions(QB::BinaryStream& stream);
  void changed();
  // The strip's frame count; 0 when there is no strip.
  uint32_t stripFrames() const;

  ControlLook mLook;                // background strip and caption
  bool mHoverFrames = false;        // the strip holds a mouse-over group
  bool mPressedFrames = false;      // the strip holds a pressed group; presses take the capture
  bool mDisabledFrame = false;      // the strip's last frame shows while disabled
  bool mToggles = true;             // a click flips the value between 0 and 1
  bool mLeftButtonOnly = false;     // only button 1 presses count
  bool mDoubleClickAsPress = false; // a double-click is handled as a press
  bool mSilent = false;             // nothing is reported
  int32_t mMode = 0;                // reporting mode 0 to 4
  uint32_t mRepeatDelay = 1;        // mode 2: timer events before repeating starts
  uint32_t mRepeatInterval = 0;     // mode 2: reload count of control timer 0
  int32_t mPressedOffsetX = 1;      // caption shift while pressed
  int32_t mPressedOffsetY = 1;
  uint32_t mValue = 0;              // the value, also the frame within a group
  uint32_t mFramesPerGroup = 0;     // from the strip, at least 1 once computed
  uint32_t mPressCount = 0;         // above 0: the pressed group and caption shift
  uint32_t mHoverCount = 0;         // above 0: the hover group
  uint32_t mRepeatCountdown = 0;    // mode 2: timer events left before repeating
  bool mPressed = false;            // a press waits for its release
};

}  // namespace VM::PXG
