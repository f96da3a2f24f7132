// The library's numeric field: a float shown as text in a control look (a decimal, an integer, a
// MIDI note name or a MIDI channel with "omni"), changed by dragging up and down, by the arrow
// and page keys, or by typing a new value into the field itself.
#pragma once

#include <string>

#include "pxg/Control.h"

namespace VM::PXG {

// What a value field reports with kEventValueEdit. In display modes 1 to 3 the value is the
// current value truncated toward zero; final is 0 for the steps of a drag, 1 otherwise.
struct ValueEditReport {
  int32_t eventId;
  void* eventData;
  float value;
  uint8_t final;
};

constexpr int kEventValueEdit = 100001;

class ValueEditControl : public Control {
 public:
  enum EditState : int32_t { kIdle = 0, kEditing = 1, kSelecting = 2, kDragging = 3 };
  enum DisplayMode : int32_t { kDecimal = 0, kInteger = 1, kNoteName = 2, kMidiChannel = 3 };
  enum DragMode : int32_t { kNoDrag = 0, kLinear = 1, kLogarithmic = 2 };

  ValueEditControl();
  ~ValueEditControl() override;
  static const char* typeName() { return "ValueEdit"; }
  static Control* create() { return new ValueEditControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  bool isTransparent() const override { return mLook.isTransparent(); }
  // Resolves the look and starts the caret's blink timer (control timer 0, every 11th tick).
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // A focus change while editing commits the text.
  void onFocusChanged() override;
  // Common record, then the class record of version 3 (1 and 2 read too; others fail); the
  // display mode read is applied last.
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  // The text the field shows for v in its display mode; modes above 3 show nothing.
  virtual std::string formatValue(float v) const;

  // Keeps v within the range, shows its text and, with notify, reports it.
  void setValue(float v, bool notify, int32_t eventId, void* eventData, bool final);
  // A changed text fits the rectangle to the look and clears the selection.
  void setLabel(const std::string& text);
  // Modes 2 and 3 set their ranges (0 to 127, 0 to 16) and show the value again.
  void setDisplayMode(int32_t mode);
  void notifyValue(int32_t eventId, void* eventData, bool final);
  void beginEdit();
  // Restores the text shown when editing began and ends editing.
  void cancelEdit();
  // Turns the text into the value (note names and "omni" by mode, else a number) and ends editing.
  void commitText(int32_t eventId, void* eventData);
  // The text as a number; one that does not convert (or is not finite) shows the old value again
  // and reports nothing (false).
  bool parseNumber(int32_t eventId, void* eventData);

  float value() const { return mValue; }
  float minimum() const { return mMinimum; }
  float maximum() const { return mMaximum; }
  int32_t displayMode() const { return mDisplayMode; }
  int32_t editState() const { return mEditState; }
  int32_t caret() const { return mCaret; }
  int32_t firstVisible() const { return mFirstVisible; }
  int32_t selectionAnchor() const { return mSelectionAnchor; }
  int32_t selectionEnd() const { return mSelectionEnd; }
  bool caretVisible() const { return mCaretVisible; }
  const std::string& text() const { return mLook.text(); }
  const std::string& format() const { return mFormat; }
  const ControlLook& look() const { return mLook; }

 protected:
  bool onMouseButton(int id, void* data);
  bool onMouseMove(int id, void* data);
  bool onKeyDown(int id, void* data);
  bool onCharacter(void* data);
  void selectAll();
  void clearSelection();
  bool hasSelection() const { return mSelectionAnchor != -1 && mSelectionAnchor != mSelectionEnd; }
  void deleteSelection();
  // The caret position under the form x while editing.
  int32_t caretAt(int32_t x) const;
  // The horizontal centring offset of the text while editing (0 when it does not apply).
  int32_t centringOffset(const TRect& area) const;

  ControlLook mLook;                  // face; its caption holds the text shown and edited
  std::string mFormat = "%3.0f";      // printf format of modes 0 and 1
  std::string mSavedText;             // the text before editing began
  int32_t mEditState = kIdle;
  int32_t mCaret = -1;                // caret position (characters)
  int32_t mFirstVisible = 0;          // first character shown while editing
  int32_t mSelectionAnchor = -1;      // -1 none
  int32_t mSelectionEnd = -1;         // equal to the anchor: no selection
  bool mCaretVisible = false;         // blink phase
  bool mTimerStarted = false;
  bool mKeyboardStepping = false;     // arrow and page keys change the value when not editing
  bool mTextEditable = false;         // a click starts editing when dragging is off
  int32_t mDisplayMode = kDecimal;
  float mValue = 0;
  float mMinimum = 0;
  float mMaximum = 1.0f;
  bool mFineActive = false;           // Shift was held at the last drag step
  int32_t mAnchorX = 0;               // pointer at the last drag step
  int32_t mAnchorY = 0;
  int32_t mDragMode = kLinear;
  bool mBlankAtZero = false;          // modes 0 and 1 show nothing for 0
  float mSensitivity = 0.2f;          // per pixel (decades per pixel when logarithmic); key steps of mode 0
};

// The name of MIDI note n (0 to 127): pitch class and octave n / 12 - 2, "C-2" to "G8".
const char* NoteName(int n);

}  // namespace VM::PXG
