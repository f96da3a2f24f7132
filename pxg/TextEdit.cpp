// The text field.
#include "pxg/TextEdit.h"

#include <algorithm>
#include <climits>

#include "pxg/EditedText.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {

namespace {
// Wrapped lines are aligned in the control less the margins and a shown vertical bar, so that a
// centred line is centred in the field as it looks (the wrap keeps room for bars on both sides).
int32_t AlignmentWidth(const TextEditControl& field) {
  // The sum is made in 64 bits because margins come from callers and records and could overflow 32
  // bits. With a width of 100, margins of 2 and 2 and a bar space of 10 this gives 86 with the bar
  // shown and 96 without it.
  const int64_t w = int64_t(field.rect().Width()) - field.look().getLeftInset() - field.look().getRightInset() -
                    (field.verticalBarShown() ? field.getBarSpace() : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}
}  // namespace


namespace {

// The pane's paging uses the same control timer, which is why onEvent has to set the blink reload
// again when paging ends.
constexpr uint32_t kBlinkTimer = 0;
constexpr uint32_t kBlinkReload = 10;
// A key number the framework's key table gives to no key; it acts as Tab.
constexpr int kKeyTabAlias = 159;
// The letters of the clipboard keys by their upper-case character codes.
constexpr int kKeyC = 67, kKeyV = 86, kKeyX = 88;
constexpr char kLineBreak = 10;

// The clip of a picture narrowed to a rectangle while the object lives.
class NarrowedClip {
 public:
  // The old clip is read in the initialisers, before setClipRect replaces it. If a clip was on,
  // the new one is the overlap of both, so a field can't draw outside what its caller allowed: an
  // old 0 to 50 and a field from 40 to 80 give 40 to 50.
  NarrowedClip(WKA::Picture& picture, const TRect& rect)
      : mPicture(picture), mWasOn(picture.clipOn()), mOld(picture.clipRect()) {
    TRect clip = rect;
    if (mWasOn)
      clip.Set(std::max(clip.mLeft, mOld.mLeft), std::max(clip.mTop, mOld.mTop), std::min(clip.mRight, mOld.mRight),
               std::min(clip.mBottom, mOld.mBottom));
    // Rectangles that don't meet would give a right edge left of the left one: 0 to 50 and 60 to
    // 80 give left 60 and right 50. Moving the right edge to 60 makes the clip empty instead of
    // inverted.
    if (clip.mRight < clip.mLeft) clip.mRight = clip.mLeft;
    if (clip.mBottom < clip.mTop) clip.mBottom = clip.mTop;
    picture.setClipRect(clip);
  }
  ~NarrowedClip() {
    // If no clip was on at the start, setting the old rectangle would switch one on, so the clip
    // is reset instead.
    if (mWasOn)
      mPicture.setClipRect(mOld);
    else
      mPicture.resetClip();
  }
  // A copy would restore the old clip a second time, at a moment nobody chose.
  NarrowedClip(const NarrowedClip&) = delete;
  NarrowedClip& operator=(const NarrowedClip&) = delete;

 private:
  WKA::Picture& mPicture;
  bool mWasOn;
  TRect mOld;
};

}  // namespace

TextEditControl::TextEditControl() { mCanTakeFocus = true; }

TextEditControl::~TextEditControl() = default;

void TextEditControl::registerClass() { RegisterControlClass(&TextEditControl::typeName, &TextEditControl::create); }

// ---- layout and setters

void TextEditControl::relayout() {
  // Lets the look adjust the rectangle to its content, then recomputes the pane's layout. The
  // selection is dropped because its indices may no longer fit the text. The editing methods
  // change the text with mLook.setText directly and so don't pass through here.
  TRect r = mRect;
  mLook.fitSize(r);
  setRect(r);
  updateLayout();
  clearSelection();
  invalidate(0);
}

void TextEditControl::setFont(int32_t id) {
  if (static_cast<uint32_t>(id) == mLook.fontId()) return;
  setCaptionFont(mLook, static_cast<uint32_t>(id));
  relayout();
}

void TextEditControl::setHorizontalAlignment(int32_t alignment) {
  if (!mLook.setHorizontalAlignment(static_cast<uint32_t>(alignment))) return;
  // Single-line drawing reads this flag and not the look's alignment, so the two must be changed
  // together. read() sets it again for the same reason.
  mCentreHorizontally = mLook.horizontalAlignment() == Caption::kCentred;
  relayout();
}

void TextEditControl::setText(const char* text) {
  // Null counts as empty text. If the look reports no change, the layout and the selection stay as
  // they are.
  if (mLook.setText(text != nullptr ? text : "")) relayout();
}

void TextEditControl::setText(const std::string& text) {
  if (mLook.setText(text)) relayout();
}

void TextEditControl::setBackgroundFillMode(int32_t mode) {
  if (mLook.setFillMode(static_cast<uint32_t>(mode))) relayout();
}

void TextEditControl::setBackgroundPicture(int32_t id) {
  if (static_cast<uint32_t>(id) == mLook.pictureId()) return;
  Control::setBackgroundPicture(mLook, static_cast<uint32_t>(id));
  relayout();
}

void TextEditControl::setLeftMargin(int32_t value) {
  mLook.setLeftInset(value);
  relayout();
}

void TextEditControl::setRightMargin(int32_t value) {
  mLook.setRightInset(value);
  relayout();
}

void TextEditControl::setTopMargin(int32_t value) {
  mLook.setTopInset(value);
  relayout();
}

void TextEditControl::setBottomMargin(int32_t value) {
  mLook.setBottomInset(value);
  relayout();
}

void TextEditControl::setMultiLine(bool on) {
  if (on == mMultiLine) return;
  mMultiLine = on;
  invalidate(0);
}

void TextEditControl::setReadOnly(bool on) {
  // A field made read-only during an edit commits what was typed so far, with event id 0 because
  // no input caused it. Without this the edit could not be ended by keys, as a read-only field
  // ignores them.
  mReadOnly = on;
  if (on && mEditState != kIdle) finishEditing(0, nullptr);
}

void TextEditControl::setValue(const char* value) { setValue(std::string(value != nullptr ? value : "")); }

void TextEditControl::setValue(const std::string& value) {
  // During an edit, a value equal to the text saved at its start is ignored. If the edit began
  // with "abc" and the user has typed "abcd", setting "abc" again keeps "abcd", while setting "x"
  // replaces it.
  if (mReadOnly || mEditState == kIdle || value != mSavedText) setText(value);
}

// ---- editing

void TextEditControl::notify(int eventId, int32_t inputId, void* input, const char* text) {
  // The report lives in this call's frame, so a listener must not keep a pointer to it.
  TextEditReport report{inputId, input, text};
  notifyListeners(eventId, &report, false);
}

void TextEditControl::beginFromIdle() {
  // The text is saved for Escape to put back. This has to run before the state leaves kIdle and
  // before any change to the text.
  mSavedText = mLook.text();
  mCaretAtLineEnd = false;
}

void TextEditControl::selectAll() {
  // The whole text is selected but the caret stands at the start, so a long single line shows its
  // beginning.
  mSelectionAnchor = 0;
  mSelectionEnd = static_cast<int32_t>(mLook.text().size());
  mCaret = 0;
}

void TextEditControl::clearSelection() {
  // -1 in the anchor means that there is no selection; onMouseMove, the key handling and draw test
  // for exactly this value.
  mSelectionAnchor = -1;
  mSelectionEnd = -1;
}

// Starts an edit at a point inside the field and returns false for a point outside it. If an edit
// is already running, its caret and selection are left alone. A mouse selection in progress
// becomes a normal edit with everything selected.
bool TextEditControl::startEditing(const TPoint& point) {
  if (!mRect.Contains(point)) return false;
  if (mEditState == kIdle) {
    beginFromIdle();
    notify(kEventTextEditStarted, 0, nullptr, nullptr);
  }
  if (mEditState != kEditing) {
    selectAll();
    mEditState = kEditing;
    takeKeyboardFocus();
  }
  invalidate(0);
  return true;
}

void TextEditControl::finishEditing(int32_t eventId, void* eventData) {
  // The edit ends before anyone hears of the commit: a listener that moves the focus (a message
  // box it shows) must not end it, and report the commit, a second time.
  const bool wasEditing = mEditState != kIdle;
  mEditState = kIdle;
  // The commit is reported even when no edit was open; only the end report below depends on
  // wasEditing.
  notify(kEventTextCommitted, eventId, eventData, mLook.text().c_str());
  mCaret = -1;
  mCaretAtLineEnd = false;
  mFirstVisible = 0;
  // The state is already kIdle, so if giving up the focus leads to onFocusChanged, that call finds
  // nothing to finish.
  giveUpKeyboardFocus();
  clearSelection();
  if (wasEditing) notify(kEventTextEditEnded, eventId, eventData, nullptr);
  invalidate(0);
}

void TextEditControl::onFocusChanged() {
  // Losing the focus commits the text. A mouse selection in progress is in kSelecting and is not
  // ended here.
  if (mEditState == kEditing) finishEditing(0, nullptr);
}

void TextEditControl::deleteSelection() {
  const auto length = static_cast<int32_t>(mLook.text().size());
  // The user can select backwards, so the ends are put in order: anchor 5 and end 2 remove
  // characters 2 to 4 and leave the caret at 2. Callers check hasSelection() first, because with
  // both ends at -1 nothing is removed but the caret would still jump to 0.
  const int32_t from = std::clamp(std::min(mSelectionAnchor, mSelectionEnd), 0, length);
  const int32_t to = std::clamp(std::max(mSelectionAnchor, mSelectionEnd), 0, length);
  std::string text = mLook.text();
  text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  mLook.setText(text);
  mCaret = from;
  clearSelection();
}

void TextEditControl::insertText(const std::string& inserted) {
  if (hasSelection()) deleteSelection();
  // Also removes an anchor that was set without anything being selected, since its index would be
  // wrong after the insertion.
  clearSelection();
  std::string text = mLook.text();
  // The caret is -1 outside an edit and may lie past a text that was set shorter, so it is brought
  // into range before use. Inserting "XY" into "abcd" at 2 gives "abXYcd" with the caret at 4.
  mCaret = std::clamp(mCaret, 0, static_cast<int32_t>(text.size()));
  text.insert(static_cast<size_t>(mCaret), inserted);
  mLook.setText(text);
  mCaret += static_cast<int32_t>(inserted.size());
}

void TextEditControl::copySelection() const {
  std::string* clipboard = Clipboard();
  // Without a selection the clipboard keeps its old content.
  if (clipboard == nullptr || !hasSelection()) return;
  const auto length = static_cast<int32_t>(mLook.text().size());
  const int32_t from = std::clamp(std::min(mSelectionAnchor, mSelectionEnd), 0, length);
  const int32_t to = std::clamp(std::max(mSelectionAnchor, mSelectionEnd), 0, length);
  *clipboard = mLook.text().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

void TextEditControl::afterDeletion() {
  // Also called after a paste. A single line is only moved back here, so that the caret isn't left
  // of the first shown character; moving it forward is done in draw, where the text is measured
  // against the field.
  if (mMultiLine)
    keepCaretVisible();
  else if (mCaret < mFirstVisible)
    mFirstVisible = mCaret;
}

// ---- word wrap and lines

int32_t TextEditControl::lineHeight() const {
  const Font* font = mLook.font();
  // The fallback must not be 0, because caretFromPoint divides by the line height.
  if (font == nullptr) return 8;
  // A fifth more than the font height, but at least two pixels of space: height 20 gives 24,
  // height 5 gives 7, and at 10 both rules give 12.
  return std::max(font->height() * 12 / 10, font->height() + 2);
}

// Splits the text into lines that follow each other without gaps, so each start is the end of the
// line before and no character is lost. A line break belongs to the length of the line it ends but
// not to its width. Empty text gives no lines, and a break at the very end adds no empty line;
// caretLines() adds that one.
std::vector<TextEditControl::Line> TextEditControl::wrap(int32_t available) const {
  const std::string& text = mLook.text();
  const Font* font = mLook.font();
  const auto n = static_cast<int32_t>(text.size());
  std::vector<Line> lines;
  int32_t pos = 0;
  while (pos < n) {
    const int32_t start = pos;
    int64_t width = 0;
    bool spaceSeen = false;
    int64_t widthAtSpace = 0;
    int32_t wordStart = -1;
    bool afterSpace = false;
    Line line{start, n - start, 0};
    int32_t i = start;
    for (; i < n; ++i) {
      const char c = text[static_cast<size_t>(i)];
      if (c == kLineBreak) {
        line = {start, i + 1 - start, static_cast<int32_t>(width)};
        break;
      }
      // The first character after a space starts a word, also when it does not fit.
      if (c != ' ' && afterSpace) {
        wordStart = i;
        afterSpace = false;
      }
      const int32_t w = EditedTextWidth(font, text.c_str() + i, 1);
      // The test i > start keeps at least one character on each line. Without it a width smaller
      // than one character, or a negative one, would give a line of length 0 and the outer loop
      // would never end.
      if (width + w > available && i > start) {
        // Breaks before the word that does not fit, or inside it if the line has no earlier word
        // to break at. With 10-pixel characters and 50 available, "abc defg" overflows at the e:
        // the line takes 4 characters including the space, its width is 30 without the space, and
        // the next line starts at the d.
        if (spaceSeen && wordStart > start)
          line = {start, wordStart - start, static_cast<int32_t>(widthAtSpace)};
        else
          line = {start, i - start, static_cast<int32_t>(width)};
        break;
      }
      if (c == ' ') {
        spaceSeen = true;
        // Keeps the width before the space, so that a space at a wrap doesn't push centred or
        // right-aligned text to the left.
        widthAtSpace = width;
        afterSpace = true;
      }
      width += w;
    }
    // The inner loop stops early for each break and each overflow, so i == n means that the rest
    // of the text fits on this line.
    if (i == n) line = {start, n - start, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX))};
    lines.push_back(line);
    pos = start + line.length;
  }
  return lines;
}

int32_t TextEditControl::wrapWidth() const {
  // Bar space is taken off on both sides whether or not a bar is shown, so showing a bar doesn't
  // change where lines break.
  const int64_t w = int64_t(mRect.Width()) - 2 * int64_t(getBarSpace()) - mLook.getLeftInset() - mLook.getRightInset();
  return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

void TextEditControl::getContentSize(int32_t& width, int32_t& height) {
  if (!mMultiLine) {
    width = height = 0;
    return;
  }
  const std::vector<Line> lines = wrap(wrapWidth());
  // A text that wraps to one line reports a token size of 1 x 1, too small to ask for scrolling
  // even in a low field.
  if (lines.size() == 1) {
    width = height = 1;
    return;
  }
  width = wrapWidth();
  height = static_cast<int32_t>(std::min<int64_t>(int64_t(lines.size()) * lineHeight(), INT32_MAX));
}

int32_t TextEditControl::lineEnd(const Line& line) const {
  const int32_t end = line.start + line.length;
  const std::string& text = mLook.text();
  // The caret belongs before a break, not after it: for "ab" and a break the line has length 3 but
  // its end is 2. A line ended by wrapping has no such character and ends where the next one
  // starts.
  if (line.length > 0 && end <= static_cast<int32_t>(text.size()) && text[static_cast<size_t>(end - 1)] == kLineBreak)
    return end - 1;
  return end;
}

std::vector<TextEditControl::Line> TextEditControl::caretLines() const {
  std::vector<Line> lines = wrap(wrapWidth());
  const std::string& text = mLook.text();
  // Adds the empty line on which the caret stands in an empty text or after a final break. With it
  // the list is never empty, which the Home and End keys rely on when they index it.
  if (text.empty() || text.back() == kLineBreak) lines.push_back({static_cast<int32_t>(text.size()), 0, 0});
  return lines;
}

// At a wrap one index means two places: the end of one line and the start of the next. With lines
// {0, 4} and {4, 4}, caret 4 is on the second line, unless mCaretAtLineEnd is set, which puts it
// on the first. A caret at the end of the text lies in no half-open range and falls through to the
// last line.
int32_t TextEditControl::caretLine(const std::vector<Line>& lines) const {
  const int32_t caret = std::clamp(mCaret, 0, static_cast<int32_t>(mLook.text().size()));
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[k];
    if (mCaretAtLineEnd && caret == lineEnd(line) && caret > line.start) return static_cast<int32_t>(k);
    if (caret >= line.start && caret < line.start + line.length) return static_cast<int32_t>(k);
  }
  return lines.empty() ? 0 : static_cast<int32_t>(lines.size()) - 1;
}

bool TextEditControl::softBreakAt(const std::vector<Line>& lines, int32_t index) const {
  // Only a wrap makes the end of a line equal to the start of the next. After a line break the end
  // is one less than the next start, so the index has a single place and no flag is needed.
  for (size_t k = 0; k + 1 < lines.size(); ++k)
    if (lines[k + 1].start == index && lineEnd(lines[k]) == index && lines[k].length > 0) return true;
  return false;
}

void TextEditControl::scrollLineIntoView(int32_t line) {
  const int32_t h = lineHeight();
  const int64_t top = int64_t(line) * h;
  const int64_t inner = int64_t(mRect.Height()) - mLook.topInset() - mLook.bottomInset();
  const int64_t viewTop = -int64_t(mScrollY);
  int64_t y = mScrollY;
  if (top < viewTop)
    y = -top;
  else if (top + h > viewTop + inner)
    y = -(top + h - inner);
  scrollTo(mScrollX, static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, 0)));
}

void TextEditControl::keepCaretVisible() {
  if (!mMultiLine) return;
  // The layout must first learn the size of the changed text, so that the scroll below works with
  // the new size and not the old one.
  updateLayout();
  const std::vector<Line> lines = caretLines();
  scrollLineIntoView(caretLine(lines));
}

// Finds the caret index for a point in form coordinates. For a multi-line field it also sets
// mCaretAtLineEnd, so callers must not reset that flag afterwards.
int32_t TextEditControl::caretFromPoint(int32_t x, int32_t y) {
  const std::string& text = mLook.text();
  const auto n = static_cast<int32_t>(text.size());
  const Font* font = mLook.font();
  const int64_t dx64 = int64_t(x) - mRect.mLeft - mLook.getLeftInset();
  // The limit leaves headroom in 32 bits for the alignment offset that is subtracted below.
  const auto dx = static_cast<int32_t>(std::clamp<int64_t>(dx64, -0x40000000, 0x40000000));
  if (!mMultiLine) {
    const int32_t first = std::clamp(mFirstVisible, 0, n);
    int32_t caret = first + EditedCharIndexAt(font, text.c_str() + first, dx);
    // Left of the field the caret goes one character before the first shown one. The next draw
    // moves the text along, and this is how dragging to the left scrolls a long single line.
    if (first > 0 && dx < 0 && caret > 0) --caret;
    return std::clamp(caret, 0, n);
  }
  const std::vector<Line> lines = caretLines();
  const int64_t dy = int64_t(y) - mPane.mTop - mScrollY;
  const int64_t index = dy < 0 ? 0 : dy / lineHeight();
  // A point below the last line puts the caret at the end of the text.
  if (index >= static_cast<int64_t>(lines.size())) {
    mCaretAtLineEnd = false;
    return n;
  }
  const Line& line = lines[static_cast<size_t>(index)];
  const int32_t end = lineEnd(line);
  const std::string content = text.substr(static_cast<size_t>(line.start), static_cast<size_t>(end - line.start));
  const int32_t at = EditedCharIndexAt(font, content.c_str(), dx - alignmentOffset(line, AlignmentWidth(*this)));
  // Right of a wrapped line the index equals the start of the next line. The flag keeps the caret
  // on the line that was clicked.
  if (line.start + at >= end) {
    mCaretAtLineEnd = true;
    return end;
  }
  mCaretAtLineEnd = false;
  return line.start + at;
}

int32_t TextEditControl::alignmentOffset(const Line& line, int32_t innerWidth) const {
  const int32_t free = innerWidth - line.width;
  if (mLook.horizontalAlignment() == Caption::kCentred) return free >= 0 ? (free + 1) / 2 : free / 2;
  if (mLook.horizontalAlignment() == Caption::kRight) return free;
  return 0;
}

// ---- events

bool TextEditControl::onEvent(int id, void* data) {
  // Read before the base class sees the event, because the base may end the paging while it
  // handles it.
  const bool wasPaging = mPaging;
  if (id == kEventCaptureLost) {
    // The pane's own drags end too; a selection in progress ends as its release would.
    if (mMultiLine) ScrollablePaneControl::onEvent(id, data);
    releaseMouse();
    if (mEditState == kSelecting) {
      mEditState = kEditing;
      takeKeyboardFocus();
    }
    if (wasPaging && mTimerStarted) restartTimer(kBlinkTimer, kBlinkReload);
    return true;
  }
  // In a multi-line field the pane comes first, so a click on a scroll bar it handles does not
  // move the caret.
  const bool base = mMultiLine ? ScrollablePaneControl::onEvent(id, data) : Control::onEvent(id, data);
  // The pane pages on the same control timer: the caret's blink resumes when the paging ends.
  if (wasPaging && !mPaging && mTimerStarted) restartTimer(kBlinkTimer, kBlinkReload);
  if (base) return true;
  if (id == kEventTimerTick) {
    // The tick counts as handled even when no edit is open, but only an edit needs the caret
    // flipped and a redraw.
    if (mEditState != kIdle) {
      mCaretShown = !mCaretShown;
      invalidate(0);
    }
    return true;
  }
  if (id == kEventMouseButton) return onMouseButton(data);
  if (id == kEventMouseMove) return onMouseMove(data);
  if (id == WKA::kEventKeyDown) return onKeyDown(data);
  if (id == WKA::kEventChar) return onCharacter(data);
  return false;
}

bool TextEditControl::onMouseButton(void* data) {
  const auto* record = static_cast<const MouseEventRecord*>(data);
  // A read-only field can't be entered with the mouse, nor can its text be selected; buttons other
  // than the left are passed on.
  if (record == nullptr || mReadOnly || record->button != WKA::kMouseButtonLeft) return false;
  switch (record->action) {
    case WKA::kMousePress:
      if (mEditState == kIdle) beginFromIdle();
      mEditState = kSelecting;
      // With the capture the field goes on receiving moves when the mouse leaves it, which
      // selecting past its edge needs.
      captureMouse();
      // Must come after beginFromIdle, which resets mCaretAtLineEnd, as caretFromPoint may set
      // that flag for this click.
      mCaret = caretFromPoint(record->x, record->y);
      mCaretShown = true;
      // No anchor is set yet, so a click without a move selects nothing. The first move in
      // onMouseMove takes the caret of this press as the anchor.
      clearSelection();
      invalidate(0);
      return true;
    case WKA::kMouseRelease:
      if (mEditState != kSelecting) return false;
      releaseMouse();
      mEditState = kEditing;
      takeKeyboardFocus();
      return true;
    case WKA::kMouseDoubleClick:
      if (mEditState == kIdle) beginFromIdle();
      // The press before a double click may have left the capture here, and going straight to
      // kEditing would skip the release that gives it back.
      if (hasCapture()) releaseMouse();
      selectAll();
      mEditState = kEditing;
      takeKeyboardFocus();
      invalidate(0);
      return true;
    default:
      return false;
  }
}

bool TextEditControl::onMouseMove(void* data) {
  const auto* record = static_cast<const MouseEventRecord*>(data);
  if (record == nullptr || mReadOnly || mEditState != kSelecting) return false;
  // The caret still holds the place of the press at this point, so this line must stay before the
  // caret changes.
  if (mSelectionAnchor == -1) mSelectionAnchor = mCaret;
  const int32_t caret = caretFromPoint(record->x, record->y);
  const bool moved = caret != mCaret;
  mCaret = caret;
  mSelectionEnd = mCaret;
  // Scrolls only when the caret moved, so a small movement within one character does not pull the
  // view back to the caret.
  if (moved) keepCaretVisible();
  invalidate(0);
  return false;
}

bool TextEditControl::onKeyDown(void* data) {
  const auto* key = static_cast<const WKA::KeyDownEvent*>(data);
  if (key == nullptr || mReadOnly || mEditState == kIdle) return false;
  const auto code = static_cast<uint32_t>(key->code);
  // The low 16 bits hold the key and the modifiers are separate bits of the same number, so the
  // switches below compare only the key.
  const int plain = static_cast<int>(code & 0xFFFF);
  const bool shift = (code & WKA::kShiftBit) != 0;
  const bool ctrl = (code & WKA::kCtrlBit) != 0;
  // False for the repeats of a held key. Enter, Tab and Escape act only on the first event, so
  // holding one does not end a second edit.
  const bool first = key->first != 0;
  const auto length = static_cast<int32_t>(mLook.text().size());
  mCaret = std::clamp(mCaret, 0, length);

  // A caret movement: with Shift it extends the selection, without it clears the selection.
  auto moveTo = [&](int32_t caret) {
    if (shift) {
      // The anchor is the caret from before the movement, so it must be taken before the caret
      // changes. Later movements with Shift keep it and move only the other end.
      if (mSelectionAnchor == -1) mSelectionAnchor = mCaret;
      mCaret = caret;
      mSelectionEnd = mCaret;
    } else {
      mCaret = caret;
      clearSelection();
    }
    invalidate(0);
  };

  if (ctrl) {
    switch (plain) {
      case kKeyX:
        // The copy must come before the deletion, which removes the text and the selection. With
        // nothing selected both steps do nothing.
        copySelection();
        if (hasSelection()) deleteSelection();
        clearSelection();
        afterDeletion();
        invalidate(0);
        return true;
      case kKeyC:
        copySelection();
        return true;
      case kKeyV: {
        const std::string* clipboard = Clipboard();
        if (clipboard != nullptr && !clipboard->empty()) {
          insertText(*clipboard);
          mCaretAtLineEnd = false;
          afterDeletion();
          invalidate(0);
        }
        return true;
      }
      default:
        // Other keys with Ctrl go on to the second switch, where Ctrl changes the meaning of
        // Enter, Home and End.
        break;
    }
  }

  switch (plain) {
    case WKA::KeyCode::kEnter:
      // In a multi-line field a plain Enter is left unhandled here, and the line break is inserted
      // by onCharacter. Ctrl+Enter commits instead.
      if (mMultiLine && !ctrl) return false;
      if (first) finishEditing(WKA::kEventKeyDown, data);
      return true;
    case WKA::KeyCode::kTab:
    case kKeyTabAlias:
      if (first) finishEditing(WKA::kEventKeyDown, data);
      return true;
    case WKA::KeyCode::kEscape:
      if (!first) return true;
      // The end is reported while the field still holds the typed text, and no commit is sent from
      // here. The saved text is put back after that.
      notify(kEventTextEditEnded, WKA::kEventKeyDown, data, nullptr);
      mLook.setText(mSavedText);
      mCaret = -1;
      mFirstVisible = 0;
      mCaretAtLineEnd = false;
      clearSelection();
      giveUpKeyboardFocus();
      mEditState = kIdle;
      updateLayout();
      invalidate(0);
      return true;
    case WKA::KeyCode::kBackspace:
    case WKA::KeyCode::kDelete:
      // After a deletion the index may no longer be at a wrap, so the caret returns to its normal
      // side.
      mCaretAtLineEnd = false;
      if (hasSelection()) {
        deleteSelection();
      } else {
        clearSelection();
        std::string text = mLook.text();
        // In "abc" with the caret at 2, Backspace gives "ac" with the caret at 1, and Delete gives
        // "ab" with the caret still at 2. At the start or the end of the text nothing is removed.
        if (plain == WKA::KeyCode::kBackspace && mCaret > 0) {
          text.erase(static_cast<size_t>(mCaret - 1), 1);
          --mCaret;
        } else if (plain == WKA::KeyCode::kDelete && mCaret < length) {
          text.erase(static_cast<size_t>(mCaret), 1);
        }
        mLook.setText(text);
      }
      afterDeletion();
      invalidate(0);
      return true;
    case WKA::KeyCode::kLeft:
      if (mCaret > 0) {
        // At the start of a wrapped line, Left first goes to the end of the line above, which has
        // the same index. With lines {0, 4} and {4, 4} the caret goes from 4 on the second line to
        // 4 on the first, and then to 3.
        if (mMultiLine && !mCaretAtLineEnd && softBreakAt(caretLines(), mCaret)) {
          mCaretAtLineEnd = true;
          moveTo(mCaret);
        } else {
          mCaretAtLineEnd = false;
          moveTo(mCaret - 1);
        }
        keepCaretVisible();
      } else if (!shift) {
        clearSelection();
        invalidate(0);
      }
      return true;
    case WKA::KeyCode::kRight:
      if (mCaret < length) {
        // The mirror of Left: from 3 the caret goes to 4 at the end of the first line, then to 4
        // at the start of the second, then to 5.
        if (mMultiLine && mCaretAtLineEnd) {
          mCaretAtLineEnd = false;
          moveTo(mCaret);
        } else {
          const int32_t caret = mCaret + 1;
          mCaretAtLineEnd = mMultiLine && softBreakAt(caretLines(), caret);
          moveTo(caret);
        }
        keepCaretVisible();
      } else if (!shift) {
        clearSelection();
        invalidate(0);
      }
      return true;
    case WKA::KeyCode::kUp:
    case WKA::KeyCode::kDown: {
      // A single line leaves Up and Down unhandled, so that whoever holds the field can use them.
      if (!mMultiLine) return false;
      const std::vector<Line> lines = caretLines();
      const int32_t from = caretLine(lines);
      const int32_t to = from + (plain == WKA::KeyCode::kUp ? -1 : 1);
      // On the first or last line the key is taken but the caret and the selection stay.
      if (to < 0 || to >= static_cast<int32_t>(lines.size())) return true;
      const Font* font = mLook.font();
      const std::string& text = mLook.text();
      const Line& source = lines[static_cast<size_t>(from)];
      // The distance is measured from the start of the line and looked up from the start of the
      // target line. The alignment offsets are left out on both sides, so in centred text the
      // caret can shift sideways on screen.
      const int32_t x =
          EditedTextWidth(font, text.substr(static_cast<size_t>(source.start)).c_str(), std::max(0, mCaret - source.start));
      const Line& target = lines[static_cast<size_t>(to)];
      const int32_t end = lineEnd(target);
      const std::string content =
          text.substr(static_cast<size_t>(target.start), static_cast<size_t>(end - target.start));
      const int32_t at = EditedCharIndexAt(font, content.c_str(), x);
      int32_t caret = target.start + at;
      // A target line shorter than the distance puts the caret at its end, and the flag keeps it
      // there at a wrap instead of on the line below.
      mCaretAtLineEnd = caret >= end;
      if (mCaretAtLineEnd) caret = end;
      moveTo(caret);
      scrollLineIntoView(to);
      return true;
    }
    case WKA::KeyCode::kHome: {
      int32_t caret = 0;
      if (mMultiLine && !ctrl) {
        const std::vector<Line> lines = caretLines();
        caret = lines[static_cast<size_t>(caretLine(lines))].start;
      }
      // A caret at 0 is already at the start of its line and of the text, so only a selection may
      // be left to remove.
      if (mCaret == 0) {
        if (!shift && mSelectionAnchor != -1) {
          clearSelection();
          invalidate(0);
        }
        return true;
      }
      mCaretAtLineEnd = false;
      moveTo(caret);
      if (mMultiLine) {
        if (ctrl)
          scrollTo(mScrollX, 0);
        else
          keepCaretVisible();
      }
      return true;
    }
    case WKA::KeyCode::kEnd: {
      int32_t caret = length;
      bool atLineEnd = false;
      if (mMultiLine && !ctrl) {
        const std::vector<Line> lines = caretLines();
        caret = lineEnd(lines[static_cast<size_t>(caretLine(lines))]);
        atLineEnd = true;
      }
      // In a multi-line field an equal index isn't enough, since the caret may stand on the other
      // side of a wrap; only at the end of the text is there no other side. If nothing changes and
      // no selection is removed, the key is reported as unhandled.
      if (caret == mCaret && (!mMultiLine || atLineEnd == mCaretAtLineEnd || caret == length)) {
        if (!shift && hasSelection()) {
          clearSelection();
          invalidate(0);
          return true;
        }
        return false;
      }
      mCaretAtLineEnd = atLineEnd;
      moveTo(caret);
      keepCaretVisible();
      return true;
    }
    default:
      return false;
  }
}

bool TextEditControl::onCharacter(void* data) {
  const auto* event = static_cast<const WKA::CharEvent*>(data);
  if (event == nullptr || mReadOnly || mEditState == kIdle) return false;
  uint8_t c = event->character;
  // Enter arrives as character 13 and is stored as the break character 10. Other control
  // characters, and 13 in a single line, are swallowed so that they do not get into the text.
  if (mMultiLine && c == 13) c = kLineBreak;
  else if (c < 0x20) return true;
  if (hasSelection()) deleteSelection();
  const std::string& text = mLook.text();
  mCaret = std::clamp(mCaret, 0, static_cast<int32_t>(text.size()));
  // A break typed after a break at the line's or text's end keeps the caret before the new one.
  const bool stepBack = c == kLineBreak && (mCaretAtLineEnd || mCaret == static_cast<int32_t>(text.size())) &&
                        mCaret > 0 && text[static_cast<size_t>(mCaret - 1)] == kLineBreak;
  insertText(std::string(1, static_cast<char>(c)));
  // For "a" and a break with the caret at 2, inserting a second break moves the caret to 3, and
  // this puts it back to 2, between the two breaks.
  if (stepBack) --mCaret;
  mCaretAtLineEnd = false;
  keepCaretVisible();
  invalidate(0);
  return true;
}

// ---- drawing

void TextEditControl::draw(WKA::Picture& picture) {
  // Draws the background with an empty caption, because the text, the selection and the caret are
  // drawn below with the field's own scrolling and wrapping.
  mLook.draw(picture, mRect, 0, mRect, "", false);
  if (mMultiLine) ScrollablePaneControl::draw(picture);
  const Font* font = mLook.font();
  if (font == nullptr) return;
  const std::string& text = mLook.text();
  const auto length = static_cast<int32_t>(text.size());
  const int32_t ox = mRect.mLeft + mLook.getLeftInset();
  const int32_t oy = mRect.mTop + mLook.topInset();
  const int32_t iw = mRect.Width() - mLook.getLeftInset() - mLook.getRightInset();
  const int32_t ih = mRect.Height() - mLook.topInset() - mLook.bottomInset();
  // A local copy in range: outside an edit mCaret is -1 and must stay so.
  const int32_t caret = std::clamp(mCaret, 0, length);
  const bool editing = mEditState != kIdle;
  const int32_t selFrom = std::clamp(std::min(mSelectionAnchor, mSelectionEnd), 0, length);
  // Without an anchor both ends are equal, which gives an empty range and no highlight.
  const int32_t selTo = mSelectionAnchor == -1 ? selFrom : std::clamp(std::max(mSelectionAnchor, mSelectionEnd), 0, length);

  if (!mMultiLine) {
    NarrowedClip clip(picture, mRect);
    // For a single line the forward scrolling is decided here while drawing, so the first shown
    // character can change without any event.
    mFirstVisible = std::clamp(mFirstVisible, 0, length);
    if (editing && !text.empty()) {
      while (caret < mFirstVisible && mFirstVisible > 0) --mFirstVisible;
      // Moves the start on until the caret lies inside the inner width. With 10-pixel characters,
      // a width of 50 and the caret at 8, the start becomes 4, as 40 is the first distance below
      // 50.
      while (mFirstVisible < caret && font->textWidth(text.c_str() + mFirstVisible, caret - mFirstVisible) >= iw)
        ++mFirstVisible;
    }
    const char* visible = text.c_str() + mFirstVisible;
    int32_t x = ox;
    int32_t y = oy;
    // Scrolled text starts at the left edge; centring it would move the caret away from where the
    // loops above placed it.
    if (mCentreHorizontally && mFirstVisible == 0) x += (iw - font->textWidth(visible, -1)) / 2;
    if (mCentreVertically) y += (ih - font->height()) / 2;
    // A box lower than a line (a list's cell editor fits the cell's text area) lends the line its
    // insets, so that the descenders stay inside the box.
    int32_t lineHeight = ih;
    if (y + font->height() > oy + ih) {
      // For a box 14 high with insets of 2 and a font of height 13, y moves from 2 to 1 and the
      // line height grows from 10 to 13, so the text ends exactly at the bottom edge.
      y = std::max(mRect.mTop, std::min(y, mRect.mBottom - font->height()));
      lineHeight = std::max(ih, std::min(font->height(), mRect.mBottom - y));
    }
    // The selection is given relative to the first shown character, so its start is negative when
    // it begins in the part scrolled out on the left.
    DrawEditedLine(picture, *font, x, y, iw, lineHeight, visible, selFrom - mFirstVisible, selTo - mFirstVisible,
                   mRect.mRight, ox + iw);
    if (editing && mCaretShown) font->drawCaret(picture, x + font->textWidth(visible, std::max(0, caret - mFirstVisible)), y);
    return;
  }

  // Clips to the pane and not to the whole field, so text is not drawn over what lies outside it.
  NarrowedClip clip(picture, mPane);
  const int32_t h = lineHeight();
  const std::vector<Line> lines = caretLines();
  const int32_t innerWidth = AlignmentWidth(*this);
  for (size_t k = 0; k < lines.size(); ++k) {
    const int64_t top = int64_t(k) * h + mScrollY;
    // Lines wholly above the view are skipped, and the first one wholly below ends the loop. Only
    // the shown lines of a long text are measured and drawn.
    if (top + h <= 0) continue;
    if (top >= ih) break;
    const Line& line = lines[k];
    const int32_t end = lineEnd(line);
    const std::string content = text.substr(static_cast<size_t>(line.start), static_cast<size_t>(end - line.start));
    const int32_t x = ox + alignmentOffset(line, innerWidth);
    DrawEditedLine(picture, *font, x, oy + static_cast<int32_t>(top), iw, h, content.c_str(), selFrom - line.start,
                   selTo - line.start, mRect.mRight, ox + iw);
  }
  if (editing && mCaretShown && !lines.empty()) {
    // caretLine decides between the two places at a wrap, so the caret is drawn on the line where
    // the last click or key put it.
    const int32_t k = caretLine(lines);
    const Line& line = lines[static_cast<size_t>(k)];
    const std::string content = text.substr(static_cast<size_t>(line.start));
    const int32_t x = ox + alignmentOffset(line, innerWidth) + font->textWidth(content.c_str(), std::max(0, caret - line.start));
    font->drawCaret(picture, x, k * h + oy + mScrollY);
  }
}

void TextEditControl::getPreferredSize(TPoint& size, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                       int32_t maxHeight) {
  const Font* font = mLook.font();
  if (font == nullptr) {
    // Without a font the text can't be measured, so the current size is the answer, and the limits
    // are not applied to it.
    size = TPoint(mRect.Width(), mRect.Height());
    return;
  }
  const int64_t margins = int64_t(mLook.getLeftInset()) + mLook.getRightInset();
  const int64_t vertical = int64_t(mLook.topInset()) + mLook.bottomInset();
  int64_t w = 0, h = 0;
  if (!mMultiLine) {
    w = font->textWidth(mLook.text().c_str(), -1) + margins;
    h = font->height() + vertical;
  } else {
    // Measured as a control of the size wraps: its lines keep room for a bar and a border on
    // both sides (wrapWidth), so the preferred width holds the widest line with that room, and a
    // field given this size shows the lines measured here.
    const int64_t room = margins + 2 * int64_t(getBarSpace());
    // A maximum width of 0 or less means no limit, so lines then end only at line breaks.
    const int64_t available = maxWidth > 0 ? int64_t(maxWidth) - room : INT32_MAX;
    const std::vector<Line> lines = wrap(static_cast<int32_t>(std::clamp<int64_t>(available, INT32_MIN, INT32_MAX)));
    // One line needs only the font height; the extra space in lineHeight() counts from two lines
    // on.
    const int64_t textHeight = lines.size() == 1 ? font->height() : int64_t(lines.size()) * lineHeight();
    h = textHeight + vertical + 2 * int64_t(mBorder);
    const bool limited = maxHeight > 0 && h > maxHeight;
    // When the height is cut the text will have to scroll, and the field then takes the whole
    // allowed width instead of that of its widest line.
    if (limited) h = maxHeight;
    int64_t widest = 0;
    for (const Line& line : lines) widest = std::max<int64_t>(widest, line.width);
    // Undoes wrapWidth(): with a widest line of 80, margins of 4 and a bar space of 10 this gives
    // 104, and a field 104 wide wraps at 80 again.
    w = widest + room;
    if (limited && maxWidth > 0) w = maxWidth;
  }
  if (maxHeight > 0) h = std::min<int64_t>(h, maxHeight);
  if (!mMultiLine && maxWidth > 0) w = std::min<int64_t>(w, maxWidth);
  // The minimum is applied after the maximum and so wins if they conflict: a minimum of 120 with a
  // maximum of 100 gives 120.
  if (minWidth > 0) w = std::max<int64_t>(w, minWidth);
  if (minHeight > 0) h = std::max<int64_t>(h, minHeight);
  size = TPoint(static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX)),
                static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX)));
}

// ---- life and records

void TextEditControl::applyOldFontValues() {
  // Version 2 records hold values that belong to the font, which may not be there yet while the
  // record is read. They wait in the mOld fields, and the flag is cleared only once a font has
  // received them, so a later attach tries again.
  if (!mOldFontPending) return;
  Font* font = mLook.font();
  if (font == nullptr) return;
  font->setSelectedGlyphPicture(static_cast<uint32_t>(mOldSelectedPicture));
  // The alpha is forced to opaque, whatever the record holds in that byte.
  const uint32_t colour = static_cast<uint32_t>(mOldColour) | 0xFF000000u;
  font->setSelectionColour(colour);
  font->setCaretColour(colour);
  font->setCaretPicture(static_cast<uint32_t>(mOldCaretPicture));
  mOldFontPending = false;
}

void TextEditControl::attach(Form* form) {
  ScrollablePaneControl::attach(form);
  // The look must be resolved first, as the old font values and the layout both need its font.
  resolveLook(mLook);
  applyOldFontValues();
  updateLayout();
  // The flag keeps a second attach from starting another blink timer, and tells onEvent whether
  // there is a blink to resume after paging.
  if (!mTimerStarted) {
    startTimer(kBlinkTimer, kBlinkReload);
    mTimerStarted = true;
  }
}

void TextEditControl::detach() {
  // The timer and the look's resources are given back before the base class detaches the control.
  if (mTimerStarted) {
    stopTimer(kBlinkTimer);
    mTimerStarted = false;
  }
  releaseLook(mLook);
  Control::detach();
}

bool TextEditControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  // The stream is checked along with the range, so a record that ends before the version is
  // refused.
  if (!StreamGood(stream) || version < 1 || version > 4) return false;
  if (version == 4) {
    if (!mLook.read(stream)) return false;
  } else {
    // The number must still be read, or each field after it would be taken from the wrong place.
    if (version == 3) stream.readUInt32();  // not used
    const auto fontId = static_cast<int32_t>(stream.readUInt32());
    int32_t selectedPicture = 0, colour = 0, caretPicture = 0;
    if (version == 2) {
      selectedPicture = static_cast<int32_t>(stream.readUInt32());
      colour = static_cast<int32_t>(stream.readUInt32());
      caretPicture = static_cast<int32_t>(stream.readUInt32());
    }
    std::string text;
    // The string's length comes from the record, so a failure to read it ends the reading at once.
    if (!ReadString(stream, text)) return false;
    const uint8_t horizontal = stream.readUInt8();
    const uint8_t vertical = stream.readUInt8();
    // Checked before the values go into the look, so an old record cut short leaves the look
    // unchanged.
    if (!StreamGood(stream)) return false;
    setCaptionFont(mLook, static_cast<uint32_t>(fontId));
    mLook.setText(text);
    // The old records hold a plain yes or no for centring, and any non-zero byte counts as yes.
    mLook.setHorizontalAlignment(horizontal != 0 ? 1 : 0);
    mLook.setVerticalAlignment(vertical != 0 ? 1 : 0);
    if (version == 2) {
      mOldSelectedPicture = selectedPicture;
      mOldColour = colour;
      mOldCaretPicture = caretPicture;
      mOldFontPending = true;
    }
  }
  // The flags are taken from the look for all versions, so that single-line drawing agrees with
  // the alignment just read.
  mCentreHorizontally = mLook.horizontalAlignment() == Caption::kCentred;
  mCentreVertically = mLook.verticalAlignment() == Caption::kMiddle;
  return StreamGood(stream);
}

bool TextEditControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  // Version 4 is written whatever version was read, so a field from an older record is saved in
  // the newest layout.
  stream.writeUInt32(4);
  if (!mLook.write(stream)) return false;
  return StreamGood(stream);
}

}  // namespace VM::PXG
