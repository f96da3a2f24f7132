// The library's text field: one line, or several word-wrapped lines in a scrollable pane, of
// text in a picture font, with a blinking caret, selection by mouse and keys, and cut, copy and
// paste through the program's own clipboard. The edited text is reported when editing ends.
#pragma once

#include <string>
#include <vector>

#include "pxg/ScrollablePaneControl.h"

namespace VM::PXG {

// What a text field reports: kEventTextCommitted carries the text, the others null.
struct TextEditReport {
  int32_t eventId;
  void* eventData;
  const char* text;
};

constexpr int kEventTextCommitted = 100001;
constexpr int kEventTextEditStarted = 100004;
constexpr int kEventTextEditEnded = 100005;

class TextEditControl : public ScrollablePaneControl {
 public:
  enum EditState : int32_t { kIdle = 0, kEditing = 1, kSelecting = 2 };

  // One wrapped line: its first character, its characters (a line break ending it included) and
  // its width.
  struct Line {
    int32_t start;
    int32_t length;
    int32_t width;
  };

  TextEditControl();
  ~TextEditControl() override;
  static const char* typeName() { return "TextEdit"; }
  static Control* create() { return new TextEditControl(); }
  static void registerClass();

  bool onEvent(int id, void* data) override;
  bool isTransparent() const override { return mLook.isTransparent(); }
  // The pane's attach, the look, pending font values of an old record, the blink timer (0, every
  // 11th tick).
  void attach(Form* form) override;
  void detach() override;
  void draw(WKA::Picture& picture) override;
  // Commits an edit in progress.
  void onFocusChanged() override;
  // Common record, then the class record of version 4 (1 to 3 read too; others fail).
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;
  // Multi-line: the wrapped text's size; exactly one line answers 1 x 1.
  void getContentSize(int32_t& width, int32_t& height) override;
  int32_t getWheelStep() override { return lineHeight(); }

  // Each setter that changed something fits the rectangle to the background, lays the pane out,
  // clears the selection and invalidates; the margins always do.
  void setFont(int32_t id);
  void setHorizontalAlignment(int32_t alignment);
  void setText(const char* text);
  void setText(const std::string& text);
  void setBackgroundFillMode(int32_t mode);
  void setBackgroundPicture(int32_t id);
  void setLeftMargin(int32_t value);
  void setRightMargin(int32_t value);
  void setTopMargin(int32_t value);
  void setBottomMargin(int32_t value);
  void setMultiLine(bool on);
  // Switching it on ends an edit with a commit.
  void setReadOnly(bool on);
  // While editing, a value equal to the text editing began from leaves the edit alone.
  void setValue(const char* value);
  void setValue(const std::string& value);
  const std::string& getText() const { return mLook.text(); }
  // Starts editing with all text selected when the point lies inside the control.
  bool startEditing(const TPoint& point);
  // The size that shows the whole text, within the limits (0 or less: none).
  void getPreferredSize(TPoint& size, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  // Reports the text (also when unchanged) and ends editing.
  void finishEditing(int32_t eventId, void* eventData);

  // The wrapped lines of the text for an available width (the margins already taken off).
  std::vector<Line> wrap(int32_t available) const;
  // The font's height x 12 / 10, at least the font's height + 2; 8 without a font.
  int32_t lineHeight() const;

  bool multiLine() const { return mMultiLine; }
  bool readOnly() const { return mReadOnly; }
  int32_t editState() const { return mEditState; }
  int32_t caret() const { return mCaret; }
  int32_t firstVisible() const { return mFirstVisible; }
  int32_t selectionAnchor() const { return mSelectionAnchor; }
  int32_t selectionEnd() const { return mSelectionEnd; }
  bool caretShown() const { return mCaretShown; }
  bool caretAtLineEnd() const { return mCaretAtLineEnd; }
  const std::string& savedText() const { return mSavedText; }
  const ControlLook& look() const { return mLook; }
  bool oldFontValuesPending() const { return mOldFontPending; }

 protected:
  bool onMouseButton(void* data);
  bool onMouseMove(void* data);
  bool onKeyDown(void* data);
  bool onCharacter(void* data);
  void relayout();
  void notify(int eventId, int32_t inputId, void* input, const char* text);
  void beginFromIdle();
  void selectAll();
  void clearSelection();
  bool hasSelection() const { return mSelectionAnchor != -1 && mSelectionAnchor != mSelectionEnd; }
  // Removes the selected characters; the caret goes to their start.
  void deleteSelection();
  // Replaces the selection, or inserts at the caret; the caret ends after the inserted text.
  void insertText(const std::string& text);
  void copySelection() const;
  // The caret is inserted text's or a deletion's: single-line keeps it from the left of the view.
  void afterDeletion();
  int32_t caretFromPoint(int32_t x, int32_t y);
  // Multi-line: the lines with an empty one after a text ending in a line break (or for an
  // empty text), so that every caret position lies on one.
  std::vector<Line> caretLines() const;
  // The line of caretLines() the caret is shown on.
  int32_t caretLine(const std::vector<Line>& lines) const;
  // Characters of the line without its ending line break.
  int32_t lineEnd(const Line& line) const;
  bool softBreakAt(const std::vector<Line>& lines, int32_t index) const;
  void scrollLineIntoView(int32_t line);
  void keepCaretVisible();
  int32_t wrapWidth() const;
  int32_t alignmentOffset(const Line& line, int32_t innerWidth) const;
  void applyOldFontValues();

  ControlLook mLook;
  bool mMultiLine = false;
  bool mReadOnly = false;
  std::string mSavedText;
  bool mCentreHorizontally = false;
  bool mCentreVertically = false;
  int32_t mEditState = kIdle;
  int32_t mCaret = -1;
  int32_t mFirstVisible = 0;
  int32_t mSelectionAnchor = -1;
  int32_t mSelectionEnd = -1;
  bool mCaretShown = false;
  bool mCaretAtLineEnd = false;
  bool mTimerStarted = false;
  bool mOldFontPending = false;
  int32_t mOldSelectedPicture = 0;
  int32_t mOldColour = 0;
  int32_t mOldCaretPicture = 0;
};

}  // namespace VM::PXG
