// The value field.
#include "pxg/ValueEdit.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <boost/lexical_cast.hpp>

#include "pxg/EditedText.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {

namespace {

// Shows a number as text and lets it be changed by dragging, by stepping keys or by typing.
// mEditState decides what an event means: from idle a press starts a drag or an edit, and within
// an edit the mouse switches between selecting and editing. Drags, steps and committed text all go
// through setValue, which clamps, formats and notifies, while typing alters the shown text alone
// until commitText turns it into a value or cancelEdit puts the old text back. Positions of caret
// and selection are character indexes into that text. The blink timer and the look's resources are
// held between attach and detach.
constexpr uint32_t kBlinkTimer = 0;
constexpr uint32_t kBlinkReload = 10;
// Stands in for a format that IsDoubleFormat refuses. It pads to three characters, so 5 becomes "
// 5".
constexpr const char* kDefaultFormat = "%3.0f";

// The index is the note number, twelve to an octave from C-2: 60 = 5 * 12 is C3, and 127 = 10 * 12
// + 7 is G8, the last one.
const char* const kNoteNames[128] = {
    "C-2", "C#-2", "D-2", "D#-2", "E-2", "F-2", "F#-2", "G-2", "G#-2", "A-2", "A#-2", "B-2",
    "C-1", "C#-1", "D-1", "D#-1", "E-1", "F-1", "F#-1", "G-1", "G#-1", "A-1", "A#-1", "B-1",
    "C0",  "C#0",  "D0",  "D#0",  "E0",  "F0",  "F#0",  "G0",  "G#0",  "A0",  "A#0",  "B0",
    "C1",  "C#1",  "D1",  "D#1",  "E1",  "F1",  "F#1",  "G1",  "G#1",  "A1",  "A#1",  "B1",
    "C2",  "C#2",  "D2",  "D#2",  "E2",  "F2",  "F#2",  "G2",  "G#2",  "A2",  "A#2",  "B2",
    "C3",  "C#3",  "D3",  "D#3",  "E3",  "F3",  "F#3",  "G3",  "G#3",  "A3",  "A#3",  "B3",
    "C4",  "C#4",  "D4",  "D#4",  "E4",  "F4",  "F#4",  "G4",  "G#4",  "A4",  "A#4",  "B4",
    "C5",  "C#5",  "D5",  "D#5",  "E5",  "F5",  "F#5",  "G5",  "G#5",  "A5",  "A#5",  "B5",
    "C6",  "C#6",  "D6",  "D#6",  "E6",  "F6",  "F#6",  "G6",  "G#6",  "A6",  "A#6",  "B6",
    "C7",  "C#7",  "D7",  "D#7",  "E7",  "F7",  "F#7",  "G7",  "G#7",  "A7",  "A#7",  "B7",
    "C8",  "C#8",  "D8",  "D#8",  "E8",  "F8",  "F#8",  "G8",
};

// A format from a form description may hold literal text, "%%" and at most one conversion of a
// double (flags, width and precision as digits, an optional l; f, e, g or a in either case).
// Anything else would read arguments that are not there.
bool IsDoubleFormat(const std::string& format) {
  // Walks the text once and parses what follows each "%". "%5.1f dB" passes with one conversion
  // and plain text without any passes too, but "%d", "%*f", a lone "%" at the end and "%f %f" are
  // refused.
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr && format[i] != '\0') ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    // strchr also finds the terminating zero of its list, so a zero character in the format has to
    // be refused by name.
    if (i >= format.size() || std::strchr("fFeEgGaA", format[i]) == nullptr || format[i] == '\0') return false;
    if (++conversions > 1) return false;
  }
  // A zero character in the literal text would cut the format short once it is handed on as a C
  // string.
  return format.find('\0') == std::string::npos;
}

// The result is limited to 127 characters: snprintf cuts longer output, such as from a width of
// 300, and still terminates it. A negative return gives an empty text.
std::string FormatDouble(const std::string& format, double v) {
  const char* f = IsDoubleFormat(format) ? format.c_str() : kDefaultFormat;
  char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, sizeof buffer, f, v);
#pragma GCC diagnostic pop
  return n < 0 ? std::string() : std::string(buffer);
}

// Used on both sides of a comparison, so "c#3" meets "C#3". toupper is undefined for negative
// values, hence the cast to unsigned char.
std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The upper limit is tested last and wins if the limits are crossed: 7 between 10 and 5 becomes
// 10, then 5. A NaN passes through, as both comparisons are false.
float Clamp(float v, float low, float high) {
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

}  // namespace

const char* NoteName(int n) { return n >= 0 && n < 128 ? kNoteNames[n] : "???"; }

ValueEditControl::ValueEditControl() { mCanTakeFocus = true; }

ValueEditControl::~ValueEditControl() = default;

void ValueEditControl::registerClass() { RegisterControlClass(&ValueEditControl::typeName, &ValueEditControl::create); }

// ---- value and text

std::string ValueEditControl::formatValue(float v) const {
  // Rounds halves away from zero, 2.5 to 3. Decimal mode shows v itself; the other modes show or
  // look up n.
  const double n = std::round(static_cast<double>(v));
  switch (mDisplayMode) {
    case kDecimal:
      // Decimal mode goes blank for an exact 0 alone, whereas integer mode below also blanks 0.3,
      // which rounds to 0.
      if (mBlankAtZero && v == 0) return {};
      return FormatDouble(mFormat, v);
    case kInteger:
      if (mBlankAtZero && n == 0) return {};
      // The field's own format still applies to the rounded number: with "%.1f" a value of 2.7
      // shows as "3.0".
      return FormatDouble(mFormat, n);
    case kNoteName:
      return n >= 0 && n <= 127 ? kNoteNames[static_cast<int>(n)] : "???";
    case kMidiChannel:
      if (n == 0) return "omni";
      if (v < 17) return FormatDouble("%.0f", n);  // the integer n, whatever its size
      return "???";
    default:
      return {};
  }
}

// Clamps before anything else, so the text and the listeners see the stored value: 150 in a range
// up to 100 is shown and sent as 100. The repaint depends on the text having changed; the
// notification depends on notify alone and also goes out for an equal value.
void ValueEditControl::setValue(float v, bool notify, int32_t eventId, void* eventData, bool final) {
  mValue = Clamp(v, mMinimum, mMaximum);
  if (mLook.setText(formatValue(mValue))) invalidate(0);
  if (notify) notifyValue(eventId, eventData, final);
}

// Replaces the shown text and leaves mValue alone, so the next setValue that formats differently
// overwrites it. The control is resized to fit, and the selection is dropped because its indexes
// belonged to the old text.
void ValueEditControl::setLabel(const std::string& text) {
  if (!mLook.setText(text)) return;
  TRect r = mRect;
  mLook.fitSize(r);
  setRect(r);
  clearSelection();
  invalidate(0);
}

// Note names and channels bring their own range, and the value is pulled into it and formatted
// anew without notification: 200 becomes 127, "G8". The other modes leave range and text as they
// are.
void ValueEditControl::setDisplayMode(int32_t mode) {
  mDisplayMode = mode;
  if (mode == kNoteName) {
    mMinimum = 0;
    mMaximum = 127;
    setValue(mValue, false, 0, nullptr, true);
  } else if (mode == kMidiChannel) {
    mMinimum = 0;
    mMaximum = 16;
    setValue(mValue, false, 0, nullptr, true);
  }
}

void ValueEditControl::notifyValue(int32_t eventId, void* eventData, bool final) {
  const float sent = mDisplayMode >= kInteger && mDisplayMode <= kMidiChannel ? std::trunc(mValue) : mValue;
  // The report lives on the stack, so a listener may use the pointer during the call but must not
  // keep it.
  ValueEditReport report{eventId, eventData, sent, static_cast<uint8_t>(final ? 1 : 0)};
  notifyListeners(kEventValueEdit, &report, false);
}

// ---- editing

void ValueEditControl::selectAll() {
  // The caret goes to the front while the selection runs to the end. Deleting looks at the two
  // selection bounds and not at the caret, so the next character typed replaces the whole text.
  mSelectionAnchor = 0;
  mSelectionEnd = static_cast<int32_t>(mLook.text().size());
  mCaret = 0;
}

// -1 stands for no selection. onMouseMove and onKeyDown also take an anchor of -1 as the sign to
// set a new one at the caret.
void ValueEditControl::clearSelection() {
  mSelectionAnchor = -1;
  mSelectionEnd = -1;
}

// The bounds come in either order, since a selection can be drawn to the left, and are clamped in
// case the text became shorter. Anchor 4 and end 1 in "12345" leave "15" with the caret at 1.
void ValueEditControl::deleteSelection() {
  const int32_t from = std::min(mSelectionAnchor, mSelectionEnd);
  const int32_t to = std::max(mSelectionAnchor, mSelectionEnd);
  std::string text = mLook.text();
  const auto length = static_cast<int32_t>(text.size());
  const int32_t a = std::clamp(from, 0, length), b = std::clamp(to, 0, length);
  text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  mLook.setText(text);
  mCaret = a;
  clearSelection();
}

void ValueEditControl::beginEdit() {
  // Kept for cancelEdit, so it has to be taken before the first key changes the text.
  mSavedText = mLook.text();
  mEditState = kEditing;
  takeKeyboardFocus();
}

void ValueEditControl::cancelEdit() {
  // Putting the text back is enough, as typing never touched mValue; listeners hear nothing.
  mLook.setText(mSavedText);
  mCaret = -1;
  // Idle has to come before the focus is given up, because onFocusChanged commits an edit that is
  // still open.
  mEditState = kIdle;
  mFirstVisible = 0;
  clearSelection();
  giveUpKeyboardFocus();
  invalidate(0);
}

// Tries the names of the mode first and then a number, so in note mode both "c3" and "60" give
// note 60. Text that is neither falls back to the current value inside parseNumber; the edit ends
// in each case.
void ValueEditControl::commitText(int32_t eventId, void* eventData) {
  const std::string upper = Upper(mLook.text());
  bool matched = false;
  if (mDisplayMode == kNoteName) {
    for (int n = 0; n < 128 && !matched; ++n) {
      if (upper == Upper(kNoteNames[n])) {
        setValue(static_cast<float>(n), true, eventId, eventData, true);
        matched = true;
      }
    }
  } else if (mDisplayMode == kMidiChannel && upper == "OMNI") {
    setValue(0, true, eventId, eventData, true);
    matched = true;
  }
  if (!matched) parseNumber(eventId, eventData);
  mEditState = kIdle;
  mCaret = 0;
  mFirstVisible = 0;
  giveUpKeyboardFocus();
  clearSelection();
  invalidate(0);
}

bool ValueEditControl::parseNumber(int32_t eventId, void* eventData) {
  float v = 0;
  bool ok = true;
  // The conversion refuses blanks around the number, and the field's own format pads with them.
  const std::string& text = mLook.text();
  // For "  42" the first character kept is at 2 and the last at 3, which gives a length of 3 - 2 +
  // 1 = 2. Text of blanks alone becomes an empty string, which the conversion refuses.
  const size_t from = text.find_first_not_of(" \t");
  const size_t to = text.find_last_not_of(" \t");
  const std::string number = from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
  try {
    // The whole text must be a number: "12abc" throws and is not read as 12.
    v = boost::lexical_cast<float>(number);
  } catch (const boost::bad_lexical_cast&) {
    ok = false;
  }
  // "nan" and "inf" convert, but no range clamps a NaN and neither is a value of the field.
  if (ok && !std::isfinite(v)) ok = false;
  if (!ok) {
    // Shows the unchanged value again, without notification.
    mLook.setText(formatValue(mValue));
    return false;
  }
  setValue(v, true, eventId, eventData, true);
  return true;
}

// Leaving the field in the middle of an edit keeps what was typed, as Enter would, but the
// listeners get event id 0 and no event data.
void ValueEditControl::onFocusChanged() {
  if (mEditState != kIdle) commitText(0, nullptr);
}

// ---- events

bool ValueEditControl::onEvent(int id, void* data) {
  // Dealt with before the base class sees it, and the function returns here.
  if (id == kEventCaptureLost) {
    releaseMouse();
    // The drag or the selection ends here: no release will come to close it.
    if (mEditState == kDragging) {
      // Idle is set before the final report, so a listener that calls back finds no drag in
      // progress.
      mEditState = kIdle;
      notifyValue(id, data, true);
    } else if (mEditState == kSelecting) {
      mSelectionEnd = mCaret;
      mEditState = kEditing;
    }
    return true;
  }
  // The base class sees the event first, and its answer does not stop the handlers below: the
  // result is true if either took it.
  const bool base = Control::onEvent(id, data);
  bool handled = false;
  // Ids 1000 to 1099 are treated as mouse events and 1100 to 1199 as keyboard events; an id in
  // these ranges without a handler here leaves the answer to the base class.
  if (id >= 1000 && id <= 1099) {
    if (id == kEventMouseButton)
      handled = onMouseButton(id, data);
    else if (id == kEventMouseMove)
      handled = onMouseMove(id, data);
  } else if (id >= 1100 && id <= 1199) {
    if (id == WKA::kEventKeyDown)
      handled = onKeyDown(id, data);
    else if (id == WKA::kEventChar)
      handled = onCharacter(data);
  } else if (id == kEventTimerTick) {
    // The timer runs as long as the control is attached, so idle ticks are taken without a
    // repaint.
    if (mEditState != kIdle) {
      mCaretVisible = !mCaretVisible;
      invalidate(0);
    }
    handled = true;
  }
  return handled || base;
}

// The reaction depends on the state first and on button and action second. A press leads from idle
// to dragging or editing and from editing to selecting; a release ends dragging or selecting.
// Events that mean nothing in a state return false and change nothing.
bool ValueEditControl::onMouseButton(int id, void* data) {
  auto* record = static_cast<MouseEventRecord*>(data);
  if (record == nullptr) return false;
  const bool left = record->button == WKA::kMouseButtonLeft;
  const bool doubleClick = record->action == WKA::kMouseDoubleClick;
  switch (mEditState) {
    case kIdle:
      if (mDragMode == kNoDrag) {
        if (mTextEditable) {
          if (record->action != WKA::kMousePress) return false;
          selectAll();
          beginEdit();
          invalidate(0);
          return true;
        }
        // A field that is neither dragged nor typed into can still be reset to 0, provided 0 lies
        // strictly inside its range; with a range from 0 to 100 the double-click is left
        // unhandled.
        if (left && doubleClick && mMinimum < 0 && 0 < mMaximum) {
          setValue(0, true, id, data, true);
          return true;
        }
        return false;
      }
      if (left && doubleClick) {
        selectAll();
        beginEdit();
        invalidate(0);
        return true;
      }
      if (record->action != WKA::kMousePress) return false;
      mEditState = kDragging;
      captureMouse();
      // The drag measures from here. The value itself stays unchanged until the pointer moves.
      mAnchorX = record->x;
      mAnchorY = record->y;
      // If Shift is already down, the first move sees a change of mode and sets the anchor anew.
      mFineActive = false;
      return true;
    case kDragging:
      if (record->action != WKA::kMouseRelease) return false;
      // The moves reported themselves as not final; this closes the drag with a final report, even
      // if the value never moved.
      notifyValue(id, data, true);
      releaseMouse();
      mEditState = kIdle;
      return true;
    case kSelecting:
      if (left && doubleClick) {
        selectAll();
        beginEdit();
        invalidate(0);
        return true;
      }
      if (record->action != WKA::kMouseRelease) return false;
      mSelectionEnd = mCaret;
      releaseMouse();
      mEditState = kEditing;
      return true;
    case kEditing:
      if (!left) return false;
      if (doubleClick) {
        selectAll();
        invalidate(0);
        return true;
      }
      if (record->action != WKA::kMousePress) return false;
      mEditState = kSelecting;
      // The caret is placed and the selection left at -1, so the first move takes this very
      // position as its anchor.
      mCaret = caretAt(record->x);
      clearSelection();
      captureMouse();
      invalidate(0);
      return true;
    default:
      return false;
  }
}

bool ValueEditControl::onMouseMove(int id, void* data) {
  auto* record = static_cast<MouseEventRecord*>(data);
  if (record == nullptr) return false;
  if (mEditState == kSelecting) {
    // Set once, before the caret moves; later moves shift the other end alone.
    if (mSelectionAnchor == -1) mSelectionAnchor = mCaret;
    const int32_t caret = caretAt(record->x);
    const bool moved = caret != mCaret;
    mCaret = caret;
    mSelectionEnd = mCaret;
    if (moved) invalidate(0);
    return true;
  }
  if (mEditState != kDragging) return false;
  const bool fine = (record->modifiers & WKA::kShiftBit) != 0;
  // Changing between coarse and fine moves the anchor to the pointer, so dy is 0 for this event
  // and the value does not jump by the distance covered at the other rate.
  if (fine != mFineActive) {
    mAnchorX = record->x;
    mAnchorY = record->y;
    mFineActive = fine;
  }
  const float s = fine ? mSensitivity * 0.2f : mSensitivity;
  // y grows downwards, so moving up gives a negative dy and raises the value: dy -10 at a
  // sensitivity of 0.5 adds 5, or 1 with Shift held.
  const float dy = static_cast<float>(record->y - mAnchorY);
  float v = mValue;
  if (mDragMode == kLogarithmic && mMinimum > 0) {
    // A value of 0 or below has no logarithm: the drag starts from the minimum.
    const float from = mValue > 0 ? mValue : mMinimum;
    // The movement counts in powers of ten: from 100, dy -10 at a sensitivity of 0.01 gives the
    // exponent 2 + 0.1, about 125.9. Clamping the exponent keeps the power within the range.
    float exponent = std::log10(from) - dy * s;
    exponent = Clamp(exponent, std::log10(mMinimum), std::log10(mMaximum));
    v = std::pow(10.0f, exponent);
  } else {
    // Linear, and logarithmic over a range that reaches 0 or below.
    const float d = dy * s;
    if (d != 0) v = mValue - d;
  }
  // The anchor follows the pointer, so each event adds just its own movement. Distance moved
  // beyond a limit is not stored, and turning back takes effect at once.
  mAnchorX = record->x;
  mAnchorY = record->y;
  setValue(v, true, id, data, false);
  return true;
}

bool ValueEditControl::onKeyDown(int id, void* data) {
  const auto* key = static_cast<const WKA::KeyDownEvent*>(data);
  if (key == nullptr) return false;
  // The low 16 bits hold the key and the bits above them the modifiers, so the two are taken apart
  // before comparing.
  const int code = key->code & 0xFFFF;
  const bool shift = (static_cast<uint32_t>(key->code) & WKA::kShiftBit) != 0;
  if (mEditState == kIdle) {
    // Without an open edit the keys step the value, and only if stepping is switched on and the
    // field has the focus.
    if (!mKeyboardStepping || !mFocused) return false;
    // Whole-number modes step by 1 and 10, notes by 1 and an octave of 12. Decimal steps grow with
    // the drag sensitivity: 0.1 gives 0.5 and 5.
    float small = 1, large = 10;
    if (mDisplayMode == kDecimal) {
      small = 5 * mSensitivity;
      large = 50 * mSensitivity;
    } else if (mDisplayMode == kNoteName) {
      large = 12;
    }
    float v;
    switch (code) {
      case WKA::KeyCode::kPageUp: v = mValue + large; break;
      case WKA::KeyCode::kPageDown: v = mValue - large; break;
      case WKA::KeyCode::kUp: v = mValue + small; break;
      case WKA::KeyCode::kDown: v = mValue - small; break;
      case WKA::KeyCode::kHome: v = mMaximum; break;
      case WKA::KeyCode::kEnd: v = mMinimum; break;
      // Goes to 0 if the range spans it; otherwise v stays equal and nothing is sent, though the
      // key counts as used.
      case WKA::KeyCode::kNum0 + 5: v = mMinimum < 0 && 0 < mMaximum ? 0.0f : mValue; break;
      default: return false;
    }
    v = Clamp(v, mMinimum, mMaximum);
    // At a limit the clamped step equals the old value: no notification, but the key is still
    // taken.
    if (v != mValue) setValue(v, true, id, data, true);
    return true;
  }
  if (mEditState == kDragging) return false;
  const auto length = static_cast<int32_t>(mLook.text().size());
  // The caret may be out of range here, since the text can have been replaced by setValue or
  // setLabel during the edit.
  mCaret = std::clamp(mCaret, 0, length);
  switch (code) {
    case WKA::KeyCode::kTab:
    case WKA::KeyCode::kEnter:
    case 159:
      commitText(id, data);
      return true;
    case WKA::KeyCode::kEscape:
      cancelEdit();
      return true;
    case WKA::KeyCode::kBackspace:
      // A selection goes as a whole. Otherwise the character before the caret goes: "123" with the
      // caret at 2 becomes "13" with the caret at 1. At the front the key is taken without a
      // repaint.
      if (hasSelection()) {
        deleteSelection();
      } else if (mCaret > 0) {
        std::string text = mLook.text();
        text.erase(static_cast<size_t>(mCaret - 1), 1);
        mLook.setText(text);
        --mCaret;
      } else {
        return true;
      }
      invalidate(0);
      return true;
    case WKA::KeyCode::kDelete:
      if (hasSelection()) {
        deleteSelection();
      } else if (mCaret < length) {
        // Removes the character behind the caret, so the caret index stays the same.
        std::string text = mLook.text();
        text.erase(static_cast<size_t>(mCaret), 1);
        mLook.setText(text);
      } else {
        return true;
      }
      invalidate(0);
      return true;
    case WKA::KeyCode::kLeft:
    case WKA::KeyCode::kRight:
    case WKA::KeyCode::kHome:
    case WKA::KeyCode::kEnd: {
      int32_t caret = mCaret;
      if (code == WKA::KeyCode::kLeft && caret > 0) --caret;
      if (code == WKA::KeyCode::kRight && caret < length) ++caret;
      if (code == WKA::KeyCode::kHome) caret = 0;
      if (code == WKA::KeyCode::kEnd) caret = length;
      const bool moved = caret != mCaret;
      if (shift) {
        // The anchor is the caret's place before this move. Further moves with Shift keep it, so
        // the selection grows or shrinks from there.
        if (mSelectionAnchor == -1) mSelectionAnchor = mCaret;
        mCaret = caret;
        mSelectionEnd = mCaret;
      } else {
        // Remembered before clearing: if the caret is already at the end, a vanished selection
        // still needs a repaint.
        const bool hadSelection = mSelectionAnchor != -1;
        mCaret = caret;
        clearSelection();
        if (!moved && !hadSelection) return true;
      }
      invalidate(0);
      return true;
    }
    default:
      return false;
  }
}

bool ValueEditControl::onCharacter(void* data) {
  if (mEditState != kEditing) return false;
  const auto* event = static_cast<const WKA::CharEvent*>(data);
  if (event == nullptr) return false;
  // Control characters are taken but not inserted; Backspace, Enter and the like do their work in
  // onKeyDown.
  if (event->character < 32) return true;
  // Deleting first moves the caret to where the selection began, which is where the new character
  // belongs: "4" typed over "23" in "1235" gives "145".
  if (hasSelection()) deleteSelection();
  std::string text = mLook.text();
  mCaret = std::clamp(mCaret, 0, static_cast<int32_t>(text.size()));
  text.insert(text.begin() + mCaret, static_cast<char>(event->character));
  mLook.setText(text);
  ++mCaret;
  clearSelection();
  invalidate(0);
  return true;
}

// ---- caret placement and drawing

int32_t ValueEditControl::centringOffset(const TRect& area) const {
  const Font* font = mLook.font();
  // Once the text is scrolled it starts at the left edge and is no longer centred. caretAt and
  // draw both use this offset, so clicks and drawing agree. A text 20 wide in an area of 60 starts
  // at 20.
  if (font == nullptr || mLook.horizontalAlignment() != Caption::kCentred || mFirstVisible != 0) return 0;
  return (area.Width() - font->textWidth(mLook.text().c_str(), -1)) / 2;
}

int32_t ValueEditControl::caretAt(int32_t x) const {
  const std::string& text = mLook.text();
  const auto length = static_cast<int32_t>(text.size());
  const int32_t first = std::clamp(mFirstVisible, 0, length);
  TRect area;
  mLook.captionRect(mRect, area);
  // Worked out in 64 bits, as the differences could overflow for extreme coordinates; the clamp
  // that follows brings the result back into the range of int32_t.
  const int64_t offset = int64_t(x) - mRect.mLeft - mLook.getLeftInset() - centringOffset(area);
  const auto d = static_cast<int32_t>(std::clamp<int64_t>(offset, -0x40000000, 0x40000000));
  const char* visible = text.c_str() + first;
  const Font* font = mLook.font();
  // The lookup counts from the first visible character, so the hidden ones are added back.
  int32_t caret = first + EditedCharIndexAt(font, visible, d);
  // Left of the text the caret goes one character further back than what is visible, and the next
  // draw scrolls to it. That is how a selection can be drawn into the hidden part.
  if (d < 0 && first > 0) --caret;
  return std::clamp(caret, 0, length);
}

void ValueEditControl::draw(WKA::Picture& picture) {
  if (mEditState == kIdle || mEditState == kDragging) {
    mLook.draw(picture, mRect, 0, mRect, mLook.text().c_str(), false);
    return;
  }
  // During an edit the look paints the field without its text; the line, the selection and the
  // caret are drawn below from mFirstVisible on.
  mLook.draw(picture, mRect, 0, mRect, "", false);
  const Font* font = mLook.font();
  if (font == nullptr) return;
  TRect area;
  mLook.captionRect(mRect, area);
  const std::string& text = mLook.text();
  const auto length = static_cast<int32_t>(text.size());
  // The text may have become shorter since the last draw.
  mFirstVisible = std::clamp(mFirstVisible, 0, length);
  const int32_t caret = std::clamp(mCaret, 0, length);
  int32_t x = area.mLeft + centringOffset(area);
  int32_t y = area.mTop;
  if (mLook.verticalAlignment() == Caption::kMiddle) y += (area.Height() - font->height()) / 2;
  // Scrolls by whole characters until the caret is in view: back if it lies before the first
  // visible one, forward while its position reaches the right edge. With glyphs 6 wide, a line
  // from 0 to 60 and the caret at 12, the first visible character becomes 3, as 9 * 6 = 54 is the
  // first position below 60.
  if (!text.empty()) {
    while (caret < mFirstVisible && mFirstVisible > 0) --mFirstVisible;
    while (mFirstVisible < caret &&
           x + font->textWidth(text.c_str() + mFirstVisible, caret - mFirstVisible) >= area.mRight)
      ++mFirstVisible;
  }
  const char* visible = text.c_str() + mFirstVisible;
  const int32_t w = area.Width(), h = area.Height();
  // No selection gives an empty range.
  const int32_t from = std::clamp(std::min(mSelectionAnchor, mSelectionEnd), 0, length) - mFirstVisible;
  // Both bounds count from the first visible character, so a selection that begins in the hidden
  // part has a negative start.
  const int32_t to = std::clamp(std::max(mSelectionAnchor, mSelectionEnd), 0, length) - mFirstVisible;
  DrawEditedLine(picture, *font, x, y, w, h, visible, from, to, mRect.mRight, area.mRight);
  if (mCaretVisible) {
    const int32_t before = caret - mFirstVisible;
    font->drawCaret(picture, x + (before > 0 ? font->textWidth(visible, before) : 0), y);
  }
}

// ---- life and records

void ValueEditControl::attach(Form* form) {
  Control::attach(form);
  resolveLook(mLook);
  // The flag keeps a second attach from starting the timer again, and tells detach whether there
  // is one to stop.
  if (!mTimerStarted) {
    startTimer(kBlinkTimer, kBlinkReload);
    mTimerStarted = true;
  }
}

// Undoes attach in reverse order, with the base class last.
void ValueEditControl::detach() {
  if (mTimerStarted) {
    stopTimer(kBlinkTimer);
    mTimerStarted = false;
  }
  releaseLook(mLook);
  Control::detach();
}

bool ValueEditControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  // The version decides how many fields follow, so an unknown one cannot be skipped and fails the
  // read.
  if (!StreamGood(stream) || version < 1 || version > 3) return false;
  // Records of versions 1 and 2 carry no mode and are read as decimal. Version 1 ends after the
  // look and leaves range, format and drag settings as they were.
  int32_t mode = kDecimal;
  if (!mLook.read(stream)) return false;
  if (version >= 2) {
    mMinimum = stream.readFloat();
    mMaximum = stream.readFloat();
    if (!ReadString(stream, mFormat)) return false;
    mTextEditable = stream.readUInt8() != 0;
    mBlankAtZero = stream.readUInt8() != 0;
    mDragMode = static_cast<int32_t>(stream.readUInt32());
    mSensitivity = stream.readFloat();
    mKeyboardStepping = stream.readUInt8() != 0;
    if (version == 3) mode = static_cast<int32_t>(stream.readUInt32());
  }
  // Checked before the mode is applied, so a value from a stream that ran short is not acted on.
  // The fields read up to then have already been overwritten.
  if (!StreamGood(stream)) return false;
  // Comes last because note and channel modes replace the range just read with their own and clamp
  // the value to it.
  setDisplayMode(mode);
  return StreamGood(stream);
}

// Writes version 3 whatever version was read. The order of the fields has to match read(), with
// the mode at the end, where version 3 added it.
bool ValueEditControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  stream.writeUInt32(3);
  if (!mLook.write(stream)) return false;
  // The float goes out as its bit pattern, so the limits come back exactly.
  stream.writeUInt32(std::bit_cast<uint32_t>(mMinimum));
  stream.writeUInt32(std::bit_cast<uint32_t>(mMaximum));
  stream.writeString(mFormat);
  stream.writeUInt8(mTextEditable ? 1 : 0);
  stream.writeUInt8(mBlankAtZero ? 1 : 0);
  stream.writeUInt32(static_cast<uint32_t>(mDragMode));
  stream.writeUInt32(std::bit_cast<uint32_t>(mSensitivity));
  stream.writeUInt8(mKeyboardStepping ? 1 : 0);
  stream.writeUInt32(static_cast<uint32_t>(mDisplayMode));
  return StreamGood(stream);
}

}  // namespace VM::PXG
