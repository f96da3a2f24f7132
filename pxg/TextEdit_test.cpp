// The text field: keys and mouse in one- and multi-line mode, word wrap, the clipboard between
// fields, the blink timer, drawing with the set's font, sizes and its records.
#include "pxg/TextEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxg/Controls.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {
namespace {
using test::Bytes;

// Opens the field's protected edit state to the tests, so that a case can begin from a caret and
// selection that would otherwise take several keys or clicks to reach.
class TestField : public TextEditControl {
 public:
  // Writes the members directly, without clamping or redrawing, so a caret outside the text is
  // possible; one case puts it at 9 in "ab" to see it clamped to 2 before "c" is typed. Call it
  // after startEditing(), which selects all the text and would overwrite the position.
  void setEditPosition(int32_t caret, int32_t anchor, int32_t end, bool atLineEnd = false) {
    mCaret = caret;
    mSelectionAnchor = anchor;
    mSelectionEnd = end;
    mCaretAtLineEnd = atLineEnd;
  }
  // The pane's vertical offset is 0 at the top and negative once scrolled down: content 64 high in
  // an inner height of 58 ends at -6.
  int32_t scrollPosition() const { return mScrollY; }
};

// One report as a value, so that whole sequences compare with ==. The input member is the id of
// the input event that caused the report, 0 when no input event did.
struct Note {
  int id;
  int input;
  std::string text;
  bool operator==(const Note&) const = default;
};
// Lets GoogleTest print a Note when a comparison fails; it is found by argument-dependent lookup,
// so it has to stay in the namespace of Note.
std::ostream& operator<<(std::ostream& out, const Note& n) {
  return out << "{" << n.id << ", " << n.input << ", \"" << n.text << "\"}";
}

struct Notes : ControlListener {
  // The id is checked before the cast because only these three events are known to carry a
  // TextEditReport. Returning false leaves every event unconsumed, so recording does not change
  // what happens next.
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId != kEventTextCommitted && eventId != kEventTextEditStarted && eventId != kEventTextEditEnded) return false;
    const auto* r = static_cast<const TextEditReport*>(data);
    // The text is copied into a std::string, so the note does not depend on the report's pointer
    // later. A null text becomes an empty one, so the notes do not tell a missing text from an
    // empty one.
    got.push_back({eventId, r->eventId, r->text != nullptr ? r->text : ""});
    return false;
  }
  std::vector<Note> got;
};

constexpr uint32_t kShift = WKA::kShiftBit;
constexpr uint32_t kCtrl = WKA::kCtrlBit;
namespace K = WKA::KeyCode;
// The input id expected in the reports when a key ended the edit.
constexpr int kKey = WKA::kEventKeyDown;

// One input step: a mouse event at (x, y), a key (first press or auto-repeat), typed bytes, or a
// click on another control.
struct Step {
  enum Kind { kPress, kRelease, kDouble, kMove, kKey, kType, kFocusAway } kind;
  // For a key step x holds the key code and y is unused.
  int32_t x = 0, y = 0;
  uint32_t modifiers = 0;
  std::string text = "";
  // False marks an auto-repeat, which arrives while the key is held down.
  bool first = true;
};
// The default y of 5 falls in the first line of one- and multi-line fields alike, since a line
// without a font is 8 pixels high.
Step Press(int32_t x, int32_t y = 5) { return {Step::kPress, x, y}; }
Step Release(int32_t x, int32_t y = 5) { return {Step::kRelease, x, y}; }
Step Move(int32_t x, int32_t y = 5) { return {Step::kMove, x, y}; }
Step Double() { return {Step::kDouble, 5, 5}; }
Step Key(int code, uint32_t m = 0) { return {Step::kKey, code, 0, m}; }
Step Repeat(int code, uint32_t m = 0) { return {Step::kKey, code, 0, m, "", false}; }
Step Type(const std::string& text) { return {Step::kType, 0, 0, 0, text}; }
Step FocusAway() { return {Step::kFocusAway}; }

// Runs each test on a real form under a real manager, so that input takes the route it takes in a
// program: manager, form, control. The grab and the capture can then be checked along with the
// field's own state.
class TextEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init_PXG(kLibraryVersion, kLibraryBuild));
    ASSERT_TRUE(provider.open(1, 1));
    manager = std::make_unique<FormManager>();
    manager->setOwnsForms(true);
    form = new Form();
    form->setResourceProvider(&provider);
    form->setSize({200, 200});
    manager->addFormBelow(form, true);
    form->open();
  }
  // The order matters: the manager owns the form, and the form holds a pointer to the provider, so
  // the forms go first, then the provider, and the library last.
  void TearDown() override {
    manager.reset();
    provider.close();
    Exit_PXG();
  }
  // A field at (0, 0, 100, height) without a font (8 pixels a character) and another control to
  // click on.
  TestField* place(bool multi, const std::string& text, int32_t height = 20, uint32_t id = 1) {
    auto* field = new TestField();
    field->setRect({0, 0, 100, height});
    field->setId(id);
    field->setMultiLine(multi);
    field->setText(text);
    // Added last of the settings, just before the field joins the form, so the recorder is in
    // place for the first input.
    field->addListener(&notes);
    form->addControl(field);
    // The second control is made once per form, however many fields a test places. Its rectangle
    // lies clear of the fields, so a click on it is a click away from the one being edited.
    if (form->getControl(99) == nullptr) {
      auto* other = new LabelControl();
      other->setRect({150, 150, 170, 170});
      other->setId(99);
      form->addControl(other);
    }
    return field;
  }
  // Sends one step through the manager and returns the manager's answer. Typing sends one event
  // per byte and answers true whatever became of them, so its result says nothing.
  bool run(const Step& s) {
    switch (s.kind) {
      case Step::kPress:
      case Step::kRelease:
      case Step::kDouble: {
        // The mouse record's action is 1 for a press, 2 for a release and 3 for a double click.
        const int action = s.kind == Step::kPress ? 1 : s.kind == Step::kRelease ? 2 : 3;
        MouseEventRecord r{s.x, s.y, s.modifiers, 1, action};
        return manager->onEvent(kEventMouseButton, &r);
      }
      case Step::kMove: {
        MouseEventRecord r{s.x, s.y, s.modifiers, 0, 0};
        return manager->onEvent(kEventMouseMove, &r);
      }
      case Step::kKey: {
        // The event carries the code twice, first combined with the modifier bits and then plain,
        // followed by 1 for a first press or 0 for a repeat.
        WKA::KeyDownEvent k{static_cast<int32_t>(static_cast<uint32_t>(s.x) | s.modifiers), s.x, s.first ? uint8_t(1) : uint8_t(0)};
        return manager->onEvent(WKA::kEventKeyDown, &k);
      }
      case Step::kType:
        for (char c : s.text) {
          // The cast through uint8_t keeps high bytes positive: where char is signed, "\xE9" would
          // otherwise arrive as -23 and not as 233.
          WKA::CharEvent ch{static_cast<uint8_t>(c)};
          manager->onEvent(WKA::kEventChar, &ch);
        }
        return true;
      case Step::kFocusAway: {
        // The point (160, 160) lies inside control 99, so the focus leaves the field as it would
        // after a user's click.
        MouseEventRecord r{160, 160, 0, 1, 1};
        return manager->onEvent(kEventMouseButton, &r);
      }
    }
    return false;
  }
  // The field's own answer to a key.
  static bool keyHandled(TextEditControl& field, int code, uint32_t modifiers = 0) {
    // Goes straight to the field, past the manager and the form, because their answer could come
    // from another control.
    WKA::KeyDownEvent k{static_cast<int32_t>(static_cast<uint32_t>(code) | modifiers), code, 1};
    return field.onEvent(WKA::kEventKeyDown, &k);
  }
  ResourceProvider provider;
  std::unique_ptr<FormManager> manager;
  Form* form = nullptr;
  Notes notes;
};

const std::vector<Note> kCommitByKey = {{kEventTextCommitted, kKey, ""}, {kEventTextEditEnded, kKey, ""}};
// The two reports of a committed edit, in the order they must come: the text first, then the end,
// which carries none. The input is the key event's id by default; a commit through a change of
// focus passes 0.
std::vector<Note> Committed(const std::string& text, int input = kKey) {
  return {{kEventTextCommitted, input, text}, {kEventTextEditEnded, input, ""}};
}
// Differs from -1, which the field itself uses for no caret and no selection, so an idle start
// cannot be mistaken for a caret value.
constexpr int32_t kIdleStart = -2;

// Each case places a fresh field, brings it into the given edit state, plays its steps and
// compares text, caret, selection and reports. A caret of -1 in the expected values means that the
// edit has ended.
TEST_F(TextEditTest, KeyAndMouseSequencesGiveTheTextCaretSelectionAndNotifications) {
  struct Case {
    const char* name;
    bool multi;
    const char* text;
    int32_t caret, anchor, end;  // the edit the case starts from; kIdleStart: not editing
    // Mouse steps in a field without a font map x to a character by (x - 1) / 8: a press at 17
    // gives 2 and a move to 41 gives 5, hence an anchor of 2 and an end of 5 for the drag.
    std::vector<Step> input;
    const char* outText;
    int32_t outCaret, outAnchor, outEnd;
    std::vector<Note> notes;
    // Tells apart the two places one index can have. "abcdefghij" wraps after 8 characters, so
    // caret 8 is both the end of the first line (1) and the start of the second (0). End from 2
    // gives 8 with 1; Right pressed twice from 7 gives 8 with 0.
    int atLineEnd = -1;  // -1: not checked
  } cases[] = {
      // Committing and cancelling.
      {"unchanged commit", false, "hello", 0, 0, 5, {Key(K::kEnter)}, "hello", -1, -1, -1, Committed("hello")},
      {"escape restores", false, "hello", 0, 0, 5, {Type("xyz"), Key(K::kEscape)}, "hello", -1, -1, -1,
       {{kEventTextEditEnded, kKey, ""}}},
      {"held return commits once", false, "ab", 2, -1, -1, {Key(K::kEnter), Repeat(K::kEnter), Repeat(K::kEnter)},
       "ab", -1, -1, -1, Committed("ab")},
      {"held tab: the repeat does nothing", false, "ab", 2, -1, -1, {Repeat(K::kTab), Type("c"), Key(K::kTab)}, "abc",
       -1, -1, -1, Committed("abc")},
      {"held escape: the repeat does nothing", false, "ab", 2, -1, -1, {Type("c"), Repeat(K::kEscape)}, "abc", 3, -1,
       -1, {}},
      {"key 159 acts as tab", false, "ab", 2, -1, -1, {Key(159)}, "ab", -1, -1, -1, Committed("ab")},
      {"keypad return", false, "ab", 2, -1, -1, {Key(K::kEnter | WKA::kKeypadBit)}, "ab", -1, -1, -1, Committed("ab")},
      {"click elsewhere commits", false, "ab", 2, -1, -1, {Type("c"), FocusAway()}, "abc", -1, -1, -1,
       Committed("abc", 0)},
      // Typing and deleting.
      {"typing replaces the selection", false, "hello", 0, 0, 5, {Type("ab")}, "ab", 2, -1, -1, {}},
      {"control bytes ignored, high bytes typed", false, "", 0, -1, -1, {Type("\x01" "a\xE9\t")}, "a\xE9", 2, -1, -1,
       {}},
      {"backspace and delete", false, "hello", 2, -1, -1, {Key(K::kBackspace), Key(K::kDelete)}, "hlo", 1, -1, -1, {}},
      {"backspace at 0, delete at the end", false, "ab", 0, -1, -1, {Key(K::kBackspace), Key(K::kEnd), Key(K::kDelete)},
       "ab", 2, -1, -1, {}},
      {"delete removes the selection", false, "hello", 4, 1, 4, {Key(K::kDelete)}, "ho", 1, -1, -1, {}},
      {"caret beyond the text is clamped", false, "ab", 9, -1, -1, {Type("c")}, "abc", 3, -1, -1, {}},
      // Movement and selection.
      {"shift extends, a plain move clears", false, "hello", 5, -1, -1,
       {Key(K::kLeft, kShift), Key(K::kLeft, kShift)}, "hello", 3, 5, 3, {}},
      {"shift selection replaced", false, "hello", 5, -1, -1,
       {Key(K::kLeft, kShift), Key(K::kLeft, kShift), Type("X")}, "helX", 4, -1, -1, {}},
      {"left at 0 clears the selection", false, "hello", 0, 0, 5, {Key(K::kLeft)}, "hello", 0, -1, -1, {}},
      {"home and end", false, "hello", 2, -1, -1, {Key(K::kHome), Key(K::kRight), Key(K::kEnd, kShift)}, "hello", 5, 1,
       5, {}},
      {"ctrl with a plain key moves", false, "hello", 2, -1, -1, {Key(K::kLeft, kCtrl)}, "hello", 1, -1, -1, {}},
      // The clipboard holds "clip" when each case starts.
      {"ctrl+c without a selection keeps the clipboard", false, "hello", 2, -1, -1,
       {Key('C', kCtrl), Key('V', kCtrl)}, "heclipllo", 6, -1, -1, {}},
      {"cut and paste", false, "hello", 4, 1, 4, {Key('X', kCtrl), Key(K::kEnd), Key('V', kCtrl)}, "hoell", 5, -1,
       -1, {}},
      {"paste replaces the selection", false, "hello", 0, 1, 3, {Key('V', kCtrl | WKA::kKeypadBit)}, "hcliplo", 5, -1,
       -1, {}},
      {"copy then paste", false, "hello", 0, 0, 2, {Key('C', kCtrl), Key(K::kEnd), Key('V', kCtrl)}, "hellohe", 7, -1,
       -1, {}},
      // The mouse (no font: 8 pixels a character, the text 1 pixel from the left).
      {"press, drag and release select", false, "hello", kIdleStart, -1, -1, {Press(17), Move(41), Release(41)}, "hello",
       5, 2, 5, {}},
      {"pressing again places the caret", false, "hello", 0, 0, 5, {Press(9), Release(9)}, "hello", 1, -1, -1, {}},
      {"double-click selects all", false, "hello", kIdleStart, -1, -1, {Double()}, "hello", 0, 0, 5, {}},
      {"mouse edit commits the start text", false, "ab", kIdleStart, -1, -1,
       {Press(40), Release(40), Type("c"), Key(K::kEscape)}, "ab", -1, -1, -1, {{kEventTextEditEnded, kKey, ""}}},
      // Multi-line: 68 pixels a line (100 less two bars with borders and the margins), 8 characters.
      {"return inserts a break", true, "ab", 2, -1, -1, {Key(K::kEnter), Type("\r")}, "ab\n", 3, -1, -1, {}},
      {"a break after a break at the end stays before it", true, "ab\n", 3, -1, -1, {Type("\r")}, "ab\n\n", 3, -1, -1,
       {}},
      {"ctrl+return commits", true, "ab", 2, -1, -1, {Key(K::kEnter, kCtrl)}, "ab", -1, -1, -1, Committed("ab")},
      {"up and down keep the x", true, "abcdefghijklmnop", 10, -1, -1, {Key(K::kUp)}, "abcdefghijklmnop", 2, -1, -1,
       {}},
      {"up on the first line", true, "abcdefghij", 3, -1, -1, {Key(K::kUp)}, "abcdefghij", 3, -1, -1, {}},
      {"down past a short line's end", true, "abcdefghij", 5, -1, -1, {Key(K::kDown, kShift)}, "abcdefghij", 10, 5, 10,
       {}, 1},
      {"down over a break", true, "ab\ncd", 1, -1, -1, {Key(K::kDown)}, "ab\ncd", 4, -1, -1, {}, 0},
      {"right over a soft break takes two presses", true, "abcdefghij", 7, -1, -1, {Key(K::kRight)}, "abcdefghij", 8,
       -1, -1, {}, 1},
      {"right at a line end only moves to the next line", true, "abcdefghij", 7, -1, -1,
       {Key(K::kRight), Key(K::kRight)}, "abcdefghij", 8, -1, -1, {}, 0},
      {"left from a wrapped line's start", true, "abcdefghij", 8, -1, -1, {Key(K::kLeft)}, "abcdefghij", 8, -1, -1, {},
       1},
      {"home and end of a line", true, "abcdefghij", 9, -1, -1, {Key(K::kHome)}, "abcdefghij", 8, -1, -1, {}},
      {"end of the first line", true, "abcdefghij", 2, -1, -1, {Key(K::kEnd)}, "abcdefghij", 8, -1, -1, {}, 1},
      {"ctrl+home and ctrl+end", true, "abcdefghij", 9, -1, -1, {Key(K::kHome, kCtrl), Key(K::kEnd, kCtrl | kShift)},
       "abcdefghij", 10, 0, 10, {}},
      {"a click below the last line", true, "ab\ncd", kIdleStart, -1, -1, {Press(5, 50), Release(5, 50)}, "ab\ncd", 5,
       -1, -1, {}},
      {"a click past a line's end", true, "ab\ncd", kIdleStart, -1, -1, {Press(90, 5), Release(90, 5)}, "ab\ncd", 2,
       -1, -1, {}, 1},
      {"a click on the second line", true, "ab\ncd", kIdleStart, -1, -1, {Press(9, 12), Release(9, 12)}, "ab\ncd", 4,
       -1, -1, {}, 0},
  };
  // The cases share one form and run one after another, so each has to leave no field, grab or
  // capture behind for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *Clipboard() = "clip";
    // At 60 pixels the multi-line field has room for several lines of 8 pixels; the single-line
    // one needs no more than 20.
    TestField* field = place(c.multi, c.text, c.multi ? 60 : 20);
    // An idle case skips this block because its own mouse steps have to start the edit.
    if (c.caret != kIdleStart) {
      ASSERT_TRUE(field->startEditing({1, 1}));
      field->setEditPosition(c.caret, c.anchor, c.end);
    }
    // Drops the report startEditing() sent. An edit begun with the mouse is expected to report no
    // start, which is why the idle cases list none either.
    notes.got.clear();
    for (const Step& s : c.input) run(s);
    EXPECT_EQ(field->getText(), c.outText);
    EXPECT_EQ(field->caret(), c.outCaret);
    EXPECT_EQ(field->selectionAnchor(), c.outAnchor);
    EXPECT_EQ(field->selectionEnd(), c.outEnd);
    EXPECT_EQ(notes.got, c.notes);
    if (c.atLineEnd != -1) {
      EXPECT_EQ(field->caretAtLineEnd(), c.atLineEnd == 1);
    }
    // An ended edit must also have given the keyboard back; a grab left behind would keep sending
    // keys to a field that no longer edits.
    if (c.outCaret == -1) {
      EXPECT_EQ(field->editState(), TextEditControl::kIdle);
      EXPECT_EQ(manager->grabControl(), nullptr);
    }
    // The mouse must be free after each case, also after a double click that is followed by no
    // release.
    EXPECT_EQ(form->captureControl(), nullptr);
    // Ends an edit the case left open, so that the field does not hold the keyboard when it is
    // deleted and the next case starts without a grab.
    if (field->editState() != TextEditControl::kIdle) field->finishEditing(0, nullptr);
    form->deleteControl(field->id());
  }
}

// The field's answer decides who gets a key: false leaves it to the form. A key the field could
// use but that changes nothing is therefore part of its behaviour and is pinned down here.
TEST_F(TextEditTest, KeysThatReachTheForm) {
  TestField* line = place(false, "hello");
  EXPECT_FALSE(keyHandled(*line, K::kLeft));  // idle
  ASSERT_TRUE(line->startEditing({1, 1}));
  // A single line has nowhere to go up or down, so the form may use these keys, for instance to
  // move between controls.
  EXPECT_FALSE(keyHandled(*line, K::kUp));
  EXPECT_FALSE(keyHandled(*line, K::kDown));
  EXPECT_FALSE(keyHandled(*line, 'C'));  // no Ctrl: the character event types it
  EXPECT_TRUE(keyHandled(*line, K::kEnd));  // clears the selection
  EXPECT_FALSE(keyHandled(*line, K::kEnd));  // at the end, nothing selected
  EXPECT_FALSE(keyHandled(*line, K::kEnd, kShift));
  // Home is answered true even when the caret is already at 0, unlike End at the end of the text.
  EXPECT_TRUE(keyHandled(*line, K::kHome));
  EXPECT_TRUE(keyHandled(*line, K::kHome));  // already at 0
  TestField* lines = place(true, "ab", 60, 2);
  ASSERT_TRUE(lines->startEditing({1, 1}));
  // In a multi-line field the break is inserted by the character event for return, not by the key
  // event, so the key alone is left unhandled.
  EXPECT_FALSE(keyHandled(*lines, K::kEnter));
  EXPECT_TRUE(keyHandled(*lines, K::kUp));  // no line above: handled, nothing changes
  EXPECT_EQ(lines->caret(), 0);
  // Switching to read-only during an edit ends it with a commit, so the last report must be the
  // end of the edit.
  lines->setReadOnly(true);
  EXPECT_EQ(lines->editState(), TextEditControl::kIdle);
  EXPECT_EQ(notes.got.back().id, kEventTextEditEnded);
  // The press may be handled or not; what counts is that it does not start an edit in a read-only
  // field.
  EXPECT_FALSE(run(Press(5, 5)) && lines->editState() != TextEditControl::kIdle);
  EXPECT_EQ(lines->editState(), TextEditControl::kIdle);
}

TEST_F(TextEditTest, StartingSettingValuesAndTheClipboardBetweenFields) {
  TestField* a = place(false, "first");
  TestField* b = place(false, "second", 20, 2);
  b->setRect({0, 40, 100, 60});
  // The field ends at x = 100, so a point at 150 must not start an edit.
  EXPECT_FALSE(a->startEditing({150, 5}));
  ASSERT_TRUE(a->startEditing({5, 5}));
  EXPECT_EQ(notes.got, (std::vector<Note>{{kEventTextEditStarted, 0, ""}}));
  // The text saved at the start is what Escape restores and what setValue() compares with.
  EXPECT_EQ(a->savedText(), "first");
  // The value the edit began from leaves the typing alone; another replaces it.
  run(Type("fir"));
  // A program that keeps writing the stored value into the field must not wipe out what the user
  // is typing, so a value equal to the saved text is ignored.
  a->setValue("first");
  EXPECT_EQ(a->getText(), "fir");
  a->setValue("other");
  EXPECT_EQ(a->getText(), "other");
  // Copied in one field, pasted in the other.
  run(Key('C', kCtrl));  // nothing selected after the replacement
  EXPECT_EQ(*Clipboard(), "");
  run(Key(K::kHome));
  // Home followed by Shift+End selects the whole text, 0 to 5, for the copy.
  run(Key(K::kEnd, kShift));
  run(Key('C', kCtrl));
  EXPECT_EQ(*Clipboard(), "other");
  run(Key(K::kEnter));
  // Drops the reports of the first field; from here on the list belongs to the second one.
  notes.got.clear();
  // The point lies in the second field, which was moved to y 40 to 60, so the first field does not
  // get the click.
  run(Press(50, 50));
  run(Release(50, 50));
  EXPECT_EQ(b->editState(), TextEditControl::kEditing);
  run(Key(K::kEnd));
  run(Key('V', kCtrl));
  run(Key(K::kTab));
  EXPECT_EQ(b->getText(), "secondother");
  EXPECT_EQ(notes.got, Committed("secondother"));
  // Idle and read-only fields take the value directly.
  b->setValue("x");
  EXPECT_EQ(b->getText(), "x");
  // The library's clipboard lives from Init_PXG to Exit_PXG.
  Exit_PXG();
  EXPECT_EQ(Clipboard(), nullptr);
  // Initialises the library again, since TearDown() will call Exit_PXG() once more.
  ASSERT_TRUE(Init_PXG(kLibraryVersion, kLibraryBuild));
  EXPECT_EQ(*Clipboard(), "");
}

// A listener that answers the commit with a message box takes the keyboard from the field while
// it hears the commit: the commit and the end of the edit are still reported once.
TEST_F(TextEditTest, ACommitWhoseListenerTakesTheFocusIsReportedOnce) {
  // Ending the keyboard grab from inside the commit makes the field lose the focus while it is
  // still reporting. Losing the focus commits an edit in progress, so without a guard in the field
  // the commit would be sent a second time from within the first.
  struct FocusTaker : ControlListener {
    FormManager* manager = nullptr;
    bool onControlEvent(uint32_t, int eventId, void*) override {
      if (eventId == kEventTextCommitted) manager->endKeyboardGrab();
      return false;
    }
  } taker;
  taker.manager = manager.get();
  TestField* field = place(false, "port");
  field->addListener(&taker);
  run(Press(5));
  run(Release(5));
  ASSERT_EQ(field->editState(), TextEditControl::kEditing);
  notes.got.clear();
  run(Type("7000"));
  run(Key(K::kEnter));
  // Compared with the field's own text because the click only placed a caret in "port" and
  // selected nothing: "7000" joins the old text instead of replacing it.
  EXPECT_EQ(notes.got, Committed(field->getText()));
  EXPECT_EQ(field->editState(), TextEditControl::kIdle);
}

TEST_F(TextEditTest, ALostCaptureEndsTheSelectingAndPagingKeepsTheBlinkTimer) {
  TestField* field = place(false, "hello");
  run(Press(17));
  // A press at 17 sets the anchor to (17 - 1) / 8 = 2 and a move to 33 takes the end to 4.
  run(Move(33));
  ASSERT_EQ(field->editState(), TextEditControl::kSelecting);
  manager->onEvent(1000007, nullptr);  // the window lost the capture
  EXPECT_EQ(form->captureControl(), nullptr);
  // Losing the mouse ends only the dragging: the edit goes on, the keyboard stays with the field
  // and the selection is kept.
  EXPECT_EQ(field->editState(), TextEditControl::kEditing);
  EXPECT_EQ(manager->grabControl(), field);
  EXPECT_EQ(field->selectionAnchor(), 2);
  EXPECT_EQ(field->selectionEnd(), 4);
  // If the drag were still active, this move would take the end to (41 - 1) / 8 = 5.
  run(Move(41));  // no longer selecting
  EXPECT_EQ(field->selectionEnd(), 4);
  run(Key(K::kEnter));
  // The pane pages on the control timer the caret blinks on: the blink goes on after paging.
  TestField* lines = place(true, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 60, 2);
  lines->setRect({0, 100, 100, 160});
  WKA::Picture picture;
  picture.setSize(200, 200, true);
  lines->draw(picture);  // lays the bars out
  ASSERT_TRUE(lines->verticalBarShown());
  const TRect track = lines->verticalTrack();
  // The bottom of the track lies below the thumb while the view is at the top, so the press pages
  // down instead of dragging.
  run(Press(track.mLeft + 1, track.mBottom - 1));
  ASSERT_TRUE(lines->paging());
  run(Release(track.mLeft + 1, track.mBottom - 1));
  EXPECT_FALSE(lines->paging());
  // Counts the blink timers of this field: timer 0 with a reload count of 10, which fires on every
  // 11th tick. Exactly one must remain, since none would stop the caret and two would toggle it
  // too often.
  auto blinking = [&] {
    int n = 0;
    for (const Form::ControlTimer& t : form->timers())
      if (t.control == lines && t.timerId == 0 && t.reloadCount == 10) ++n;
    return n;
  };
  EXPECT_EQ(blinking(), 1);
  // Paging that ends with a lost capture too.
  run(Press(track.mLeft + 1, track.mBottom - 1));
  ASSERT_TRUE(lines->paging());
  manager->onEvent(1000007, nullptr);
  EXPECT_FALSE(lines->paging());
  EXPECT_EQ(blinking(), 1);
}

// Without a font a character is 8 pixels wide, so the usual 64 pixels hold 8. Each line starts
// where the one before ends, so no character is lost or shown twice.
TEST_F(TextEditTest, WordWrap) {
  struct Case {
    const char* name;
    const char* text;
    int32_t available;
    // Length and width can differ. "hello world" gives {0, 6, 40}: the space at the break belongs
    // to the line but not to its width, 5 x 8. A line break has a length but no width. When the
    // cut falls within a run of spaces the space counts, as in {0, 8, 64} for "abcdefg   x".
    std::vector<std::vector<int32_t>> lines;  // start, length, width
  } cases[] = {
      {"empty", "", 64, {}},
      {"fits", "ab cd", 64, {{0, 5, 40}}},
      {"breaks at the last word", "hello world", 64, {{0, 6, 40}, {6, 5, 40}}},
      {"a long word is cut", "abcdefghij", 64, {{0, 8, 64}, {8, 2, 16}}},
      {"line breaks belong to their lines", "ab\ncd\n", 64, {{0, 3, 16}, {3, 3, 16}}},
      {"empty lines", "\n\n", 64, {{0, 1, 0}, {1, 1, 0}}},
      {"a word after a cut word", "abcdefghij kl", 64, {{0, 8, 64}, {8, 5, 40}}},
      {"spaces past the edge", "abcdefg   x", 64, {{0, 8, 64}, {8, 3, 24}}},
      {"one character a line at least", "abc", 0, {{0, 1, 8}, {1, 1, 8}, {2, 1, 8}}},
      {"two words wrapped twice", "aaa bbb ccc ddd", 64, {{0, 8, 56}, {8, 7, 56}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A field on its own, without form or font, is enough because wrap() depends on the text and
    // the width passed in.
    TextEditControl field;
    field.setText(c.text);
    std::vector<std::vector<int32_t>> got;
    for (const TextEditControl::Line& l : field.wrap(c.available)) got.push_back({l.start, l.length, l.width});
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(TextEditTest, ContentSizeLineHeightAndPreferredSize) {
  TestField* field = place(true, "one line", 60);
  int32_t w = 0, h = 0;
  field->getContentSize(w, h);
  // A single line answers 1 x 1 whatever its real size, so it never calls for a scroll bar.
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  field->updateLayout();
  EXPECT_FALSE(field->verticalBarShown());
  EXPECT_FALSE(field->horizontalBarShown());
  field->setText("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 8 lines of 8
  field->getContentSize(w, h);
  // The width is the wrap width, 100 less 2 x 15 for the bars and borders and 2 for the margins.
  // The 62 characters make seven full lines and one of 6, and 8 lines of 8 pixels give the height
  // of 64.
  EXPECT_EQ(w, 68);
  EXPECT_EQ(h, 64);
  EXPECT_TRUE(field->verticalBarShown());
  EXPECT_EQ(field->getWheelStep(), 8);
  // Typing at the end scrolls the caret's line into view.
  ASSERT_TRUE(field->startEditing({1, 1}));
  run(Key(K::kEnd, kCtrl));
  // The 63rd character still fits on the eighth line, so the content height stays 64 and only the
  // scrolling is tested.
  run(Type("z"));
  EXPECT_EQ(field->scrollPosition(), -(64 - (60 - 2)));  // line 8's bottom at the inner height
  run(Key(K::kHome, kCtrl));
  EXPECT_EQ(field->scrollPosition(), 0);
  // Sizes without a font are the control's own.
  TPoint size;
  field->getPreferredSize(size, 0, 0, 0, 0);
  EXPECT_EQ(size, TPoint(100, 60));
  // With the text fields' font.
  TestField* line = place(false, "hello", 20, 2);
  line->setFont(4);
  const Font* font = line->look().font();
  ASSERT_NE(font, nullptr);
  const int32_t fh = font->height();
  EXPECT_EQ(line->lineHeight(), std::max(fh * 12 / 10, fh + 2));
  const int32_t tw = font->textWidth("hello", -1);
  line->getPreferredSize(size, 0, 0, 0, 0);
  // The text's own size plus a margin of 1 pixel on each side.
  EXPECT_EQ(size, TPoint(tw + 2, fh + 2));
  line->getPreferredSize(size, 200, 40, 0, 0);
  // Both minimums are larger than the text needs, so they decide the size.
  EXPECT_EQ(size, TPoint(200, 40));
  line->getPreferredSize(size, 0, 0, 10, 5);
  // The maximums cut the size even below what the text needs.
  EXPECT_EQ(size, TPoint(10, 5));
  line->setMultiLine(true);
  // Several lines: the widest with the margins and room for a bar and a border on both sides
  // (2 x 15), as the field wraps; the height with the margins and the borders.
  line->getPreferredSize(size, 0, 0, 0, 0);
  EXPECT_EQ(size, TPoint(tw + 2 + 30, fh + 2 + 6));  // one line counts the font's height
  line->setText("hello\nhello\nhello");
  line->getPreferredSize(size, 0, 0, 0, 0);
  EXPECT_EQ(size, TPoint(tw + 2 + 30, 3 * line->lineHeight() + 2 + 6));
  line->getPreferredSize(size, 0, 0, 80, 20);  // limited height: the maximum width
  EXPECT_EQ(size, TPoint(80, 20));
  // A field given its preferred size shows the lines it was measured with and no bar, one line
  // or several (a hint sized so showed one glyph a line beside a bar).
  for (const char* text : {"Resonance", "Attack time\nof the envelope"}) {
    SCOPED_TRACE(text);
    line->setText(text);
    line->getPreferredSize(size, 50, 12, 200, 400);
    line->setRect({0, 0, size.mX, size.mY});
    line->updateLayout();
    EXPECT_FALSE(line->verticalBarShown());
    int32_t cw = 0, ch = 0;
    line->getContentSize(cw, ch);
    // A single line reports 1, and the text with a break must report exactly two lines. A third
    // would mean that the field wraps narrower than the width it was measured with.
    EXPECT_EQ(ch, std::string(text).find('\n') == std::string::npos ? 1 : 2 * line->lineHeight());
  }
}

TEST_F(TextEditTest, TheCaretBlinksWhileEditingOnTheControlTimer) {
  TestField* field = place(false, "ab");
  EXPECT_EQ(form->timers().size(), 1u);
  // The timer fires on every 11th tick, so each of these loops toggles the caret exactly once:
  // ignored while idle, then shown, then hidden.
  for (int i = 0; i < 11; ++i) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_FALSE(field->caretShown());  // idle
  ASSERT_TRUE(field->startEditing({1, 1}));
  for (int i = 0; i < 11; ++i) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_TRUE(field->caretShown());
  for (int i = 0; i < 11; ++i) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_FALSE(field->caretShown());
  // Focus lost (event 100002) commits.
  notes.got.clear();
  field->onEvent(kEventFocusLost, nullptr);
  EXPECT_EQ(notes.got, Committed("ab", 0));
  // Detaching must remove the timer, or it would go on firing for a control that has left the
  // form; attaching again starts one, not two.
  field->detach();
  EXPECT_TRUE(form->timers().empty());
  field->attach(form);
  EXPECT_EQ(form->timers().size(), 1u);
}

TEST_F(TextEditTest, TypingPastTheRightEdgeKeepsTheCaretInViewAndSelectionsShow) {
  TestField* field = place(false, "");
  field->setFont(4);
  field->setRect({0, 0, 60, 20});
  const Font* font = field->look().font();
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(field->startEditing({1, 1}));
  WKA::Picture picture;
  picture.setSize(100, 40, true);
  for (int i = 0; i < 20; ++i) {
    run(Type("m"));
    field->draw(picture);
  }
  const std::string& text = field->getText();
  ASSERT_GT(field->firstVisible(), 0);
  const int32_t inner = 60 - 2;
  // These two checks together say that the view scrolled just far enough: the caret lies inside
  // the inner width, and with one more character shown on the left it would not.
  EXPECT_LT(font->textWidth(text.c_str() + field->firstVisible(), field->caret() - field->firstVisible()), inner);
  EXPECT_GE(font->textWidth(text.c_str() + field->firstVisible() - 1, field->caret() - field->firstVisible() + 1), inner);
  // Home scrolls back; a selection is drawn with the font's selected glyphs over their colour.
  run(Key(K::kHome));
  field->draw(picture);
  EXPECT_EQ(field->firstVisible(), 0);
  for (int i = 0; i < 3; ++i) run(Key(K::kRight, kShift));
  // The field is drawn over a plain colour, so each pixel that differs afterwards was painted by
  // the field.
  picture.fill(0xFF00FF00u);
  field->draw(picture);
  EXPECT_EQ(field->firstVisible(), 0);
  int selected = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t p = picture.pixels()[y * 100 + x];
      if (p == 0xFF335478u) ++selected;
      // The field covers 60 x 20 of the 100 x 40 picture; a changed pixel beyond that means
      // drawing was not clipped.
      if (p != 0xFF00FF00u && (x >= 60 || y >= 20)) ++outside;
    }
  EXPECT_GT(selected, 0);
  EXPECT_EQ(outside, 0);
}

// A list's cell editor gets the cell's text area, no higher than a line: the line keeps every
// row of its glyphs (the descenders of "q" and "y") instead of losing them to the field's insets.
TEST_F(TextEditTest, ALineInABoxNoHigherThanTheLineIsDrawnWhole) {
  TestField* field = place(false, "");
  field->setFont(4);
  const Font* font = field->look().font();
  ASSERT_NE(font, nullptr);
  const int32_t line = font->height();
  // The rows of the box in which "qwerty" leaves ink that the empty field does not have.
  auto inkRows = [&](int32_t height) {
    field->setRect({0, 0, 60, height});
    WKA::Picture blank, drawn;
    // Both pictures are drawn by the same field at the same size and differ only in the text, so a
    // differing pixel belongs to a glyph and not to the background.
    for (auto [picture, text] : {std::pair{&blank, ""}, std::pair{&drawn, "qwerty"}}) {
      field->setText(text);
      picture->setSize(60, height, true);
      picture->fill(0xFF00FF00u);
      field->draw(*picture);
    }
    int rows = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 60; ++x)
        if (blank.pixels()[y * 60 + x] != drawn.pixels()[y * 60 + x]) {
          // A row counts once however many of its pixels differ, hence the break.
          ++rows;
          break;
        }
    return rows;
  };
  const int roomy = inkRows(line + 2);  // the line and the insets
  // Without this check the comparison below would also pass if nothing were drawn at either
  // height.
  ASSERT_GT(roomy, 0);
  EXPECT_EQ(inkRows(line), roomy);
}

TEST_F(TextEditTest, MultiLineDrawingStaysInsideThePane) {
  TestField* field = place(true, "", 40);
  field->setFont(4);
  field->setLeftMargin(3);
  field->setTopMargin(3);
  field->setText("one two three four five six seven eight nine ten eleven twelve");
  // Starting the edit selects all the text, so the selection's background is drawn too and has to
  // respect the pane as well.
  ASSERT_TRUE(field->startEditing({5, 5}));
  WKA::Picture picture;
  picture.setSize(120, 60, true);
  picture.fill(0xFF00FF00u);
  field->draw(picture);
  // Read after the draw, so that the pane reflects the layout with the vertical bar.
  const TRect pane = field->pane();
  ASSERT_TRUE(field->verticalBarShown());
  int inside = 0, below = 0;
  // Goes through all the rows of the picture but only the pane's columns, so the bar beside the
  // pane is not counted. The second counter takes the rows above the pane as well as those below
  // it.
  for (int y = 0; y < 60; ++y)
    for (int x = pane.mLeft; x < pane.mRight; ++x) {
      const uint32_t p = picture.pixels()[y * 120 + x];
      if (p == 0xFF00FF00u) continue;
      if (y >= pane.mTop && y < pane.mBottom) ++inside;
      else ++below;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(below, 0);
}

// Common record at (1, 2, 61, 18).
Bytes& common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(61).u32(18).u8(1).u32(0).u32(3); }
// The look part of a record, which labels and version 4 text fields share. The font id is its
// ninth number, ahead of the text.
Bytes& look(Bytes& b, uint32_t font, const char* text) {
  return b.u32(2).u32(1).u32(0).u32(0xFFFFFFFFu).u32(1).u32(0).u32(1).u32(1).u32(font).u32(1).u32(1).str(text)
      .u32(2).u32(2).u32(1).u32(1);
}

TEST_F(TextEditTest, RecordsRoundTripOlderVersionsReadAndOthersFail) {
  Bytes v4;
  common(v4).u32(4);
  look(v4, 4, "text");
  {
    TextEditControl field;
    test::ReadStream in(v4.data);
    ASSERT_TRUE(field.read(*in));
    EXPECT_EQ(field.getText(), "text");
    test::WriteStream first;
    ASSERT_TRUE(field.write(*first));
    // Reading and writing must give back the same bytes, so no value of the record is dropped or
    // normalised on the way.
    EXPECT_EQ(first.bytes(), v4.data);
    TextEditControl again;
    test::ReadStream in2(first.bytes());
    ASSERT_TRUE(again.read(*in2));
    test::WriteStream second;
    ASSERT_TRUE(again.write(*second));
    EXPECT_EQ(second.bytes(), v4.data);
  }
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    uint32_t font;
    uint32_t horizontal, vertical;
    bool pending;
  };
  Bytes v1, v2, v3, v0, v5, badText;
  // The two bytes after the text centre it horizontally and vertically. The 2 stands for any
  // nonzero value: it must read as alignment 1, like the 1 in version 3.
  common(v1).u32(1).u32(4).str("one").u8(2).u8(0);
  // Version 2 has three more values between the font id and the text: the selected glyphs'
  // picture, a colour and the caret's picture. They belong to the font, so they wait in the field
  // until it is attached.
  common(v2).u32(2).u32(4).u32(0).u32(0x00123456).u32(0).str("two").u8(0).u8(1);
  // Version 3 has one more number ahead of the font id; the expected font of 4 shows that 77 is
  // not taken for it.
  common(v3).u32(3).u32(77).u32(4).str("three").u8(1).u8(1);
  // Has the layout of version 1, so only the version number can make it fail; the version 5 record
  // likewise has a complete version 4 body.
  common(v0).u32(0).u32(4).str("x").u8(0).u8(0);
  common(v5).u32(5);
  look(v5, 4, "x");
  // The text's length is far larger than the data that follows, so the read has to fail instead of
  // trusting it.
  common(badText).u32(1).u32(4).u32(0xFFFFFFFFu);
  Case cases[] = {
      {"1", v1, true, 4, 1, 0, false},  {"2", v2, true, 4, 0, 1, true}, {"3", v3, true, 4, 1, 1, false},
      {"0", v0, false, 0, 0, 0, false}, {"5", v5, false, 0, 0, 0, false}, {"text length", badText, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditControl field;
    test::ReadStream in(c.bytes.data);
    ASSERT_EQ(field.read(*in), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(field.rect(), TRect(1, 2, 61, 18));
    EXPECT_EQ(field.look().fontId(), c.font);
    EXPECT_EQ(field.getText(), c.name[0] == '1' ? "one" : c.name[0] == '2' ? "two" : "three");
    EXPECT_EQ(field.look().horizontalAlignment(), c.horizontal);
    EXPECT_EQ(field.look().verticalAlignment(), c.vertical);
    EXPECT_EQ(field.oldFontValuesPending(), c.pending);
    // Written back as version 4.
    test::WriteStream out;
    ASSERT_TRUE(field.write(*out));
    // This is the low byte of the version, right after the 29 bytes of the common record.
    EXPECT_EQ(out.bytes()[29], 4);
  }
  // A version 2 record's font values go to the font at attach, the colour made opaque.
  auto* old = new TextEditControl();
  test::ReadStream in(v2.data);
  ASSERT_TRUE(old->read(*in));
  // Adding the control attaches it, and this is where the pending values are handed to the font.
  form->addControl(old);
  const Font* font = old->look().font();
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(old->oldFontValuesPending());
  // The record's colour 0x00123456 has an alpha of 0 and would be invisible, so it becomes
  // 0xFF123456. The same colour serves the selection and the caret.
  EXPECT_EQ(font->selectionColour(), 0xFF123456u);
  EXPECT_EQ(font->caretColour(), 0xFF123456u);
  EXPECT_EQ(font->selectedGlyphPictureId(), 0u);
  EXPECT_EQ(font->caretPictureId(), 0u);
  // A record of any version cut anywhere fails.
  for (const Bytes* whole : {&v1, &v2, &v3, &v4}) {
    // Tries each length from 0 up to one byte short of the whole, so every field of every version
    // is cut at its start and in its middle at least once.
    for (size_t cut = 0; cut < whole->data.size(); ++cut) {
      TextEditControl field;
      test::ReadStream part(
          std::vector<uint8_t>(whole->data.begin(), whole->data.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(field.read(*part)) << whole->data.size() << " cut at " << cut;
    }
  }
}

TEST_F(TextEditTest, ABadRecordStopsTheFormKeepingTheControlsBefore) {
  // The form creates the controls of a record by their type names, so both types must be
  // registered before it reads.
  LabelControl::registerClass();
  TextEditControl::registerClass();
  // Writes what precedes each control's own record: its id and its type name, between values that
  // are the same for all three.
  auto record = [](Bytes& b, uint32_t id, const char* type) { b.u32(1).u32(id).str(type).str(""); };
  Bytes d;
  d.u32(4).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(100).u32(50).u32(3);
  record(d, 1, "Label");
  common(d).u32(1);
  look(d, 0, "A");
  record(d, 2, "TextEdit");
  common(d).u32(1).u32(0).str("kept").u8(0).u8(0);
  record(d, 3, "TextEdit");
  // Version 9 is unknown to the text field, so this control's read fails and with it the form's.
  common(d).u32(9);
  look(d, 0, "");
  Form f;
  test::ReadStream in(d.data);
  EXPECT_FALSE(f.readFrom(*in));
  ASSERT_EQ(f.controls().size(), 2u);
  // The cast also proves that the control was created as a text field from its type name.
  auto* field = dynamic_cast<TextEditControl*>(f.getControl(2));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getText(), "kept");
  // The control whose record failed must not stay in the form half read.
  EXPECT_EQ(f.getControl(3), nullptr);
}

}  // namespace
}  // namespace VM::PXG
