// The library's picture-driven value control: a knob whose value picks a frame of a strip, or a
// fader whose handle moves along the control. The value is held as a position from 0 to 1 and
// read quantised to a number of steps; it is dragged (relative, absolute or rotary), wheeled,
// stepped by keys and reset, and each change made by the user is reported to the listeners.
#pragma once

#include "pxg/Control.h"

namespace VM::PXG {

// What a selector reports with kEventSelector: the input event, the step index and the value
// after the change.
struct SelectorReport {
  int32_t eventId;
  void* eventData;
  int32_t step;
  float value;
};

constexpr int kEventSelector = 100001;

class SelectorControl : public Control {
 public:
  enum DragMode : uint32_t { kRelative = 0, kAbsolute = 1, kRotary = 2 };
  enum ResetMode : uint32_t {
    kResetToZero = 0,      // a left double-click gives 0 when 0 lies inside the range
    kNoReset = 1,
    kResetOnDouble = 2,    // a left double-click gives the default value
    kResetOnCtrl = 3,      // any button event with Ctrl held
    kResetOnRight = 4,     // a right press or double-click
  };

  SelectorControl();
  ~SelectorControl() override;
  static const char* typeName() { return "Selector"; }
  static Control* create() { return new SelectorControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  bool isTransparent() const override;
  bool getOpaqueRegion(QB::Region& region) override;
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Common record, then the class record of version 12 (7 to 11 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;

  // The position stays: the value moves with the range.
  void setMinimum(float v);
  void setMaximum(float v);
  // Not clamped and not reported; over an empty range the position stays.
  void setValue(float v);
  // The quantised value.
  float getValue() const;
  // The step index of the position.
  int32_t stepIndex() const;
  void setDefaultValue(float v);
  void setPicture(uint32_t id);
  // Strip mode takes the frame's size, handle mode only its cross-axis size.
  void fitToPicture();

  float position() const { return mPosition; }
  float minimum() const { return mMinimum; }
  float maximum() const { return mMaximum; }
  uint32_t steps() const { return mSteps; }
  bool stripMode() const { return mStripMode; }
  bool vertical() const { return mVertical; }
  bool keyboardEnabled() const { return mKeyboardEnabled; }
  bool disabledFrame() const { return mDisabledFrame; }
  uint32_t dragMode() const { return mDragMode; }
  float sensitivity() const { return mSensitivity; }
  int32_t margin() const { return mMargin; }
  int32_t centreOffsetX() const { return mCentreOffsetX; }
  int32_t centreOffsetY() const { return mCentreOffsetY; }
  bool wrap() const { return mWrap; }
  float fineFactor() const { return mFineFactor; }
  uint32_t resetMode() const { return mResetMode; }
  float defaultValue() const { return mDefaultValue; }
  uint32_t pictureId() const { return mPicture.id(); }
  const Background& background() const { return mBackground; }
  // The frame draw shows in strip mode, and the handle's rectangle in handle mode.
  int32_t shownFrame() const;
  TRect handleRect() const;

 protected:
  bool onMouseDown(int id, void* data);
  bool onMouseMove(int id, void* data);
  bool onWheel(int id, void* data);
  bool onKey(int id, void* data, bool base);
  void notify(int eventId, void* data);
  float dragRelative(int32_t x, int32_t y, bool press, float factor);
  float dragAbsolute(int32_t x, int32_t y, bool press);
  float dragRotary(int32_t x, int32_t y) const;
  void acquire();

  Background mBackground;
  PictureRef mPicture;             // the strip or the handle
  float mPosition = 0;             // 0 at minimum, 1 at maximum
  float mMinimum = 0;
  float mMaximum = 1.0f;
  uint32_t mSteps = 1;
  bool mStripMode = false;
  bool mVertical = true;
  bool mKeyboardEnabled = false;
  bool mDisabledFrame = false;
  uint32_t mDragMode = kRelative;
  float mSensitivity = 1.0f;
  int32_t mMargin = 8;             // absolute drag: pixels at each end outside the travel
  int32_t mCentreOffsetX = 2;      // rotary: the centre lies 16 - this right of the left edge
  int32_t mCentreOffsetY = 2;      // and 16 - this below the top
  bool mWrap = false;              // rotary: may cross the bottom between 0 and 1
  float mFineFactor = 0.2f;        // with Shift
  uint32_t mResetMode = kResetToZero;
  float mDefaultValue = 0;
  int32_t mPressOffset = 0;        // absolute drag: the margin taken at the press
  int32_t mLastPointer = 0;        // relative drag: pointer at the last applied move
  float mDragPosition = 0;         // relative drag: position at the last applied move
};

}  // namespace VM::PXG
