// The value field: its texts by display mode, drags, key steps, typing and committing, the
// reports, and its records.
#include "pxg/ValueEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "pxg/Controls.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {
namespace {
using test::Bytes;

// Gives the bits of a float as the u32 the byte builder writes, so F(127) goes into a record as
// 0x42FE0000 and not as the integer 127.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }
// The logarithmic drag goes through exp and log: a few units of the last place.
float Tolerance(float v) { return 1e-5f * std::max(1.0f, std::fabs(v)); }

// The cases fill this by position, so the order of the fields matters: {3} sets the mode alone and
// keeps the range 0 to 100, while {0, -10, 10, 0} also turns dragging off.
struct FieldSetup {
  int32_t mode = 0;
  float minimum = 0, maximum = 100;
  int32_t drag = 1;
  float sensitivity = 0.2f;
  bool blank = false, editable = false, stepping = true;
};

// A field configured as a form description would configure it.
class TestField : public ValueEditControl {
 public:
  explicit TestField(const FieldSetup& s, float value) {
    mMinimum = s.minimum;
    mMaximum = s.maximum;
    mDragMode = s.drag;
    mSensitivity = s.sensitivity;
    mBlankAtZero = s.blank;
    mTextEditable = s.editable;
    mKeyboardStepping = s.stepping;
    setDisplayMode(s.mode);
    mValue = value;  // as read, before any clamp
    // Goes to the look directly: setLabel would also fit the rectangle to the text, and setValue
    // would clamp the value.
    mLook.setText(formatValue(value));
  }
};

// The part of a ValueEditReport the cases compare. final is an int here because a uint8_t would
// print as a character in a failure message.
struct Report {
  int eventId;
  float value;
  int final;
  bool operator==(const Report&) const = default;
};
// Lets PrintToString show the list of reports when their number is wrong.
std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "{" << r.eventId << ", " << r.value << ", " << r.final << "}";
}

struct Reports : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId != kEventValueEdit) return false;
    // The pointer is a ValueEditReport only under kEventValueEdit, so the cast has to stay behind
    // the check above.
    const auto* r = static_cast<const ValueEditReport*>(data);
    got.push_back({r->eventId, r->value, r->final});
    return true;
  }
  std::vector<Report> got;
};

constexpr uint32_t kShift = WKA::kShiftBit;

// One input step: a mouse event at (x, y), a key, typed characters, or the focus going to
// another control.
struct Step {
  enum Kind { kPress, kRelease, kDouble, kMove, kKey, kType, kFocusAway, kCaptureLost } kind;
  // A key step carries its key code in x and leaves y at 0; only kType uses the text, and
  // kFocusAway and kCaptureLost use none of these.
  int32_t x = 0, y = 0;
  uint32_t modifiers = 0;
  const char* text = "";
};
// The pointer stays at x = 10 in these helpers, so drags are purely vertical. y = 8 is the middle
// of the field, and a negative y lies above it, where the drag still has to go on.
Step Press(int32_t y, uint32_t m = 0) { return {Step::kPress, 10, y, m}; }
Step Release(int32_t y) { return {Step::kRelease, 10, y}; }
Step Double() { return {Step::kDouble, 10, 8}; }
Step Move(int32_t y, uint32_t m = 0) { return {Step::kMove, 10, y, m}; }
Step Key(int code, uint32_t m = 0) { return {Step::kKey, code, 0, m}; }
Step Type(const char* text) { return {Step::kType, 0, 0, 0, text}; }
Step FocusAway() { return {Step::kFocusAway}; }

class ValueEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The regions are set up before the first form exists and released in TearDown after the last
    // one is gone.
    ASSERT_TRUE(QB::InitRegions());
    manager = std::make_unique<FormManager>();
    // The manager takes over the form made with new below; the fixture never deletes it.
    manager->setOwnsForms(true);
    form = new Form();
    form->setSize({200, 200});
    manager->addFormBelow(form, true);
    form->open();
  }
  void TearDown() override {
    // Must come before ExitRegions, since the form and its controls go with the manager.
    manager.reset();
    // Drops the types a test has registered, so that the next test starts without them.
    ClearControlTypes();
    QB::ExitRegions();
  }
  // A field at (0, 0, 60, 16) and another control at (100, 100, 120, 120) to move the focus to.
  TestField* place(const FieldSetup& s, float value) {
    // The form takes the pointer; callers use it without deleting it. Ids and rectangles are the
    // same on every call, so a caller placing a second field first removes the controls of the
    // first.
    auto* field = new TestField(s, value);
    field->setRect({0, 0, 60, 16});
    field->setId(1);
    field->addListener(&reports);
    form->addControl(field);
    auto* other = new LabelControl();
    other->setRect({100, 100, 120, 120});
    other->setId(2);
    form->addControl(other);
    return field;
  }
  void run(const Step& s) {
    switch (s.kind) {
      case Step::kPress:
      case Step::kRelease:
      case Step::kDouble: {
        // Action codes of the mouse record: 1 press, 2 release, 3 double-click. A move goes out as
        // another event with button and action 0.
        const int action = s.kind == Step::kPress ? 1 : s.kind == Step::kRelease ? 2 : 3;
        MouseEventRecord r{s.x, s.y, s.modifiers, 1, action};
        manager->onEvent(kEventMouseButton, &r);
        break;
      }
      case Step::kMove: {
        MouseEventRecord r{s.x, s.y, s.modifiers, 0, 0};
        manager->onEvent(kEventMouseMove, &r);
        break;
      }
      case Step::kKey: {
        // The first member is the key code with the modifier bits merged in, the second the bare
        // code. The OR is done unsigned and cast back because braces do not allow a narrowing
        // conversion.
        WKA::KeyDownEvent k{static_cast<int32_t>(static_cast<uint32_t>(s.x) | s.modifiers), s.x, 1};
        manager->onEvent(WKA::kEventKeyDown, &k);
        break;
      }
      case Step::kType:
        for (const char* c = s.text; *c != '\0'; ++c) {
          // Each character is sent alone, without a key-down event before it. The cast keeps codes
          // above 127 from turning negative.
          WKA::CharEvent ch{static_cast<uint8_t>(*c)};
          manager->onEvent(WKA::kEventChar, &ch);
        }
        break;
      case Step::kFocusAway: {
        // Presses the centre of the other control. The focus change makes the field commit, and as
        // no input event of its own causes that, the case expects the report under event id 0.
        MouseEventRecord r{110, 110, 0, 1, 1};
        manager->onEvent(kEventMouseButton, &r);
        break;
      }
      case Step::kCaptureLost:
        // Sent without data; the case expects the drag to end with a final report under
        // kEventCaptureLost and the later move to change nothing.
        manager->onEvent(1000007, nullptr);
        break;
    }
  }
  std::unique_ptr<FormManager> manager;
  Form* form = nullptr;
  Reports reports;
};

// A report carries the id of the event that caused it: kM for a drag step, kB for the button, kK
// for a key.
constexpr int kB = kEventMouseButton, kM = kEventMouseMove, kK = WKA::kEventKeyDown;
namespace K = WKA::KeyCode;

TEST_F(ValueEditTest, InputByModeGivesTheValueTheTextAndTheReports) {
  // Typing starts with a double-click, which selects the whole text.
  const Step edit = Double();
  struct Case {
    const char* name;
    FieldSetup setup;
    float start;
    // A linear drag adds sensitivity times the pixels since the last step: from y = 8 to 3 is 5 *
    // 0.2 = 1, so 50 becomes 51. With Shift 10 pixels give 0.4 instead of 2. A logarithmic drag of
    // 100 pixels at 0.01 is one decade, 100 to 1000; from 0 it starts at the minimum, 20 to 200,
    // and with a minimum of 0 it falls back to linear steps.
    std::vector<Step> input;
    // The value keeps its fraction in every mode: "64.7" typed into a note field stays 64.7,
    // although it shows as note 65, "F3".
    float value;
    // "%3.0f" pads to three characters, hence "  7" for 7 and " 50" for 50. Blank fields show an
    // empty text for whatever rounds to 0, such as 0.4.
    const char* text;
    // Modes 1 to 3 report the value cut toward zero while the text is rounded: a drag to 50.6
    // shows " 51" and reports 50. A release reports even without a move, whereas a key that leaves
    // the value as it was, like the second End, reports nothing.
    std::vector<Report> reports;
  } cases[] = {
      {"channel omni shown", {3}, 0, {}, 0, "omni", {}},
      {"channel OMNI typed", {3}, 4, {edit, Type("oMnI"), Key(K::kEnter)}, 0, "omni", {{kK, 0, 1}}},
      {"channel 5 typed", {3}, 0, {edit, Type("5"), Key(K::kEnter)}, 5, "5", {{kK, 5, 1}}},
      {"channel 17 clamped", {3}, 0, {edit, Type("17"), Key(K::kEnter)}, 16, "16", {{kK, 16, 1}}},
      {"note C3 shown", {2}, 60, {}, 60, "C3", {}},
      {"note c#3 typed", {2}, 60, {edit, Type("c#3"), Key(K::kEnter)}, 61, "C#3", {{kK, 61, 1}}},
      {"note number typed", {2}, 60, {edit, Type("64.7"), Key(K::kTab)}, 64.7f, "F3", {{kK, 64, 1}}},
      {"note out of range", {2}, 200, {}, 200, "???", {}},
      {"integer blank at 0", {1, -10, 10, 1, 0.2f, true}, 0, {}, 0, "", {}},
      {"integer blank at 0.4", {1, -10, 10, 1, 0.2f, true}, 0.4f, {}, 0.4f, "", {}},
      {"integer rounds", {1, -10, 10}, 2.6f, {}, 2.6f, "  3", {}},
      {"decimal blank", {0, -10, 10, 1, 0.2f, true}, 0, {}, 0, "", {}},
      {"drag 10 up", {0}, 50, {Press(8), Move(3), Move(-2), Release(-2)}, 52, " 52",
       {{kM, 51, 0}, {kM, 52, 0}, {kB, 52, 1}}},
      // The first Shift move starts the fine drag from where the pointer is.
      {"fine drag 10 up", {0, 0, 100, 1, 0.2f}, 50, {Press(8), Move(8, kShift), Move(-2, kShift), Release(-2)},
       50.4f, " 50", {{kM, 50, 0}, {kM, 50.4f, 0}, {kB, 50.4f, 1}}},
      {"drag sends an unchanged step", {0}, 50, {Press(8), Move(8), Release(8)}, 50, " 50", {{kM, 50, 0}, {kB, 50, 1}}},
      {"drag clamps", {0}, 99, {Press(8), Move(-12), Release(-12)}, 100, "100", {{kM, 100, 0}, {kB, 100, 1}}},
      {"integer drag reports truncated", {1}, 50, {Press(8), Move(5), Release(5)}, 50.6f, " 51",
       {{kM, 50, 0}, {kB, 50, 1}}},
      {"log drag a decade", {0, 20, 20000, 2, 0.01f}, 100, {Press(8), Move(-92), Release(-92)}, 1000, "1000",
       {{kM, 1000, 0}, {kB, 1000, 1}}},
      {"log drag clamps", {0, 20, 20000, 2, 0.01f}, 100, {Press(8), Move(-392), Release(0)}, 20000, "20000", {{kM, 20000, 0}, {kB, 20000, 1}}},
      {"log drag from 0 starts at the minimum", {0, 20, 20000, 2, 0.01f}, 0, {Press(8), Move(-92), Release(0)}, 200, "200",
       {{kM, 200, 0}, {kB, 200, 1}}},
      {"log drag over 0 is linear", {0, 0, 100, 2, 0.2f}, 10, {Press(8), Move(-2), Release(0)}, 12, " 12", {{kM, 12, 0}, {kB, 12, 1}}},
      {"page up decimal", {0}, 50, {Press(8), Release(8), Key(K::kPageUp)}, 60, " 60", {{kB, 50, 1}, {kK, 60, 1}}},
      {"page up note", {2}, 60, {Press(8), Release(8), Key(K::kPageUp)}, 72, "C4", {{kB, 60, 1}, {kK, 72, 1}}},
      {"steps of other keys", {1}, 50,
       {Press(8), Release(8), Key(K::kUp), Key(K::kPageDown), Key(K::kDown), Key(K::kHome)}, 100, "100",
       {{kB, 50, 1}, {kK, 51, 1}, {kK, 41, 1}, {kK, 40, 1}, {kK, 100, 1}}},
      {"end, keypad 5 inside the range, unchanged sends nothing", {0, -10, 10}, 5,
       {Press(8), Release(8), Key(K::kEnd), Key(K::kEnd), Key(K::kNum0 + 5)}, 0, "  0",
       {{kB, 5, 1}, {kK, -10, 1}, {kK, 0, 1}}},
      {"keys need the focus", {0}, 50, {Key(K::kPageUp)}, 50, " 50", {}},
      {"keys need stepping", {0, 0, 100, 1, 0.2f, false, false, false}, 50, {Press(8), Release(8), Key(K::kUp)}, 50,
       " 50", {{kB, 50, 1}}},
      {"nan typed", {0}, 50, {edit, Type("nan"), Key(K::kEnter)}, 50, " 50", {}},
      {"inf typed", {0}, 50, {edit, Type("inf"), Key(K::kEnter)}, 50, " 50", {}},
      {"abc typed", {0}, 50, {edit, Type("abc"), Key(K::kEnter)}, 50, " 50", {}},
      {"abc note", {2}, 60, {edit, Type("H3"), Key(K::kEnter)}, 60, "C3", {}},
      {"escape restores", {0}, 50, {edit, Type("7"), Key(K::kEscape)}, 50, " 50", {}},
      {"focus away commits", {0}, 50, {edit, Type("7"), FocusAway()}, 7, "  7", {{0, 7, 1}}},
      {"unchanged commit reports", {0}, 50, {edit, Key(K::kEnter)}, 50, " 50", {{kK, 50, 1}}},
      {"editable without drag", {0, 0, 100, 0, 0.2f, false, true}, 50, {Press(8), Type("9"), Key(K::kEnter)}, 9,
       "  9", {{kK, 9, 1}}},
      {"double-click without drag sets 0", {0, -10, 10, 0}, 5, {Double()}, 0, "  0", {{kB, 0, 1}}},
      {"double-click without drag outside", {0, 0, 10, 0}, 5, {Double()}, 5, "  5", {}},
      // Editing keys: " 50" with the caret at the end, back over "0", "5" deleted, "8" typed.
      {"editing keys", {0}, 50,
       {edit, Key(K::kEnd), Key(K::kLeft), Key(K::kBackspace), Key(K::kRight), Type("8"), Key(K::kHome),
        Key(K::kDelete), Key(K::kEnter)},
       8, "  8", {{kK, 8, 1}}},
      {"shift selection replaced", {0}, 50,
       {edit, Key(K::kEnd), Key(K::kLeft, kShift), Key(K::kLeft, kShift), Type("7"), Key(K::kEnter)}, 7, "  7",
       {{kK, 7, 1}}},
      {"selection deleted", {0}, 50, {edit, Key(K::kDelete), Type("3"), Key(K::kEnter)}, 3, "  3", {{kK, 3, 1}}},
      {"control characters ignored", {0}, 50, {edit, Type("4\x01"), Key(K::kEnter)}, 4, "  4", {{kK, 4, 1}}},
      {"lost capture ends the drag", {0}, 50, {Press(8), Move(3), {Step::kCaptureLost}, Move(-2)}, 51, " 51",
       {{kM, 51, 0}, {kEventCaptureLost, 51, 1}}},
  };
  // All cases run on one form, so each clears the reports, places its own field and takes it away
  // again at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.got.clear();
    TestField* field = place(c.setup, c.start);
    for (const Step& s : c.input) run(s);
    // The tolerance grows with the value: 0.2 at 20000, but 1e-5 for values up to 1.
    EXPECT_NEAR(field->value(), c.value, Tolerance(c.value));
    EXPECT_EQ(field->text(), c.text);
    // Has to be an ASSERT, because the loop below indexes got by the expected count. It leaves the
    // whole test, so the remaining cases do not run.
    ASSERT_EQ(reports.got.size(), c.reports.size()) << ::testing::PrintToString(reports.got);
    for (size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(reports.got[i].eventId, c.reports[i].eventId) << i;
      EXPECT_NEAR(reports.got[i].value, c.reports[i].value, Tolerance(c.reports[i].value)) << i;
      EXPECT_EQ(reports.got[i].final, c.reports[i].final) << i;
    }
    // Whatever the input was, it must leave no edit, capture or grab behind; a leftover one would
    // take the input of the next case.
    EXPECT_EQ(field->editState(), ValueEditControl::kIdle);
    EXPECT_EQ(form->captureControl(), nullptr);
    EXPECT_EQ(manager->grabControl(), nullptr);
    form->removeAllControls();
  }
}

TEST_F(ValueEditTest, SelectingWithTheMouseAndTheBlinkingCaret) {
  TestField* field = place({0}, 50);  // " 50", no font: 8 pixels a character
  run(Double());
  ASSERT_EQ(field->editState(), ValueEditControl::kEditing);
  EXPECT_EQ(manager->grabControl(), field);
  // 9 pixels at 8 a character is nearest to the gap at 8, so the caret is 1.
  run({Step::kPress, 9, 8});  // the gap after the first character
  EXPECT_EQ(field->editState(), ValueEditControl::kSelecting);
  EXPECT_EQ(field->caret(), 1);
  EXPECT_EQ(form->captureControl(), field);
  // The text ends at 3 * 8 = 24, so x = 30 lies past it and the selection ends at 3, the last
  // caret position.
  run({Step::kMove, 30, 8});
  EXPECT_EQ(field->selectionAnchor(), 1);
  EXPECT_EQ(field->selectionEnd(), 3);
  run({Step::kRelease, 30, 8});
  EXPECT_EQ(field->editState(), ValueEditControl::kEditing);
  EXPECT_EQ(form->captureControl(), nullptr);
  // The selection from 1 to 3 covers "50" and outlives the release, so the typed character
  // replaces both digits and leaves the leading space.
  run(Type("2"));
  EXPECT_EQ(field->text(), " 2");
  // The blink timer: every eleventh tick while editing.
  for (int i = 0; i < 11; ++i) form->onEvent(kEventTimerTick, nullptr);
  // Eleven ticks make one turn of the phase, from hidden to shown.
  EXPECT_TRUE(field->caretVisible());
  WKA::Picture target;
  target.setSize(60, 16, true);
  field->draw(target);  // editing without a font: the face alone
  run(Key(K::kEnter));
  EXPECT_FLOAT_EQ(field->value(), 2);
  for (int i = 0; i < 11; ++i) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_TRUE(field->caretVisible());  // idle: the phase stays
  // Committing does not stop the timer; it belongs to the attached field and goes only with
  // detach.
  EXPECT_EQ(form->timers().size(), 1u);
  field->detach();
  EXPECT_TRUE(form->timers().empty());
  // The field is still one of the form's controls, so it is attached again before TearDown
  // destroys the form.
  field->attach(form);
}

TEST_F(ValueEditTest, ModesSetTheirRangesAndEveryValueHasAText) {
  // 250 fits this range but not the 0 to 16 of the channel mode, so the switch below has to clamp
  // it.
  TestField* field = place({0, -5, 300}, 250);
  field->setDisplayMode(ValueEditControl::kMidiChannel);
  EXPECT_EQ(field->minimum(), 0);
  EXPECT_EQ(field->maximum(), 16);
  EXPECT_EQ(field->value(), 16);
  EXPECT_EQ(field->text(), "16");
  // Changing the mode may change the value, yet it sends no report.
  EXPECT_TRUE(reports.got.empty());
  // Rounding comes first: 0.4 becomes 0, which is the name "omni" and not a number.
  EXPECT_EQ(field->formatValue(0.4f), "omni");
  EXPECT_EQ(field->formatValue(16.6f), "17");  // rounded, and below 17
  EXPECT_EQ(field->formatValue(17), "???");
  EXPECT_EQ(field->formatValue(-1e30f), "-1000000015047466219876688855040");
  field->setDisplayMode(ValueEditControl::kNoteName);
  EXPECT_EQ(field->maximum(), 127);
  // -0.6 rounds to -1, just below the first note, while 127.4 in the next check still rounds to
  // the last one.
  EXPECT_EQ(field->formatValue(-0.6f), "???");
  EXPECT_EQ(field->formatValue(127.4f), "G8");
  // The value 16 from the channel mode fits the new range and stays: 16 % 12 = 4 is E, and 16 / 12
  // - 2 = -1 is the octave.
  EXPECT_EQ(field->text(), "E-1");
  field->setDisplayMode(7);
  EXPECT_EQ(field->formatValue(3), "");
  // Replaces the text whatever the mode is, even one that formats nothing.
  field->setLabel("x");
  EXPECT_EQ(field->text(), "x");
  EXPECT_STREQ(NoteName(0), "C-2");
  EXPECT_STREQ(NoteName(1), "C#-2");
  EXPECT_STREQ(NoteName(127), "G8");
}

// Common record at (1, 2, 61, 18).
Bytes& common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(61).u32(18).u8(1).u32(0).u32(3); }
// Only the caption differs from record to record. The same buffer is returned, so the class fields
// can be chained on behind it.
Bytes& look(Bytes& b, const char* text) {
  return b.u32(2).u32(1).u32(1).u32(0xFFFFFFFFu).u32(1).u32(0).u32(1).u32(1).u32(0).u32(2).u32(1).str(text)
      .u32(1).u32(1).u32(1).u32(1);
}

TEST_F(ValueEditTest, RecordsRoundTripOlderVersionsReadAndOthersFail) {
  Bytes v3;
  common(v3).u32(3);
  // Behind the look come the range, the format and the settings, with the display mode as the last
  // word. Version 2 is the same without that word, and version 1 ends after the look.
  look(v3, "C3").u32(F(0)).u32(F(127)).str("%5.1f").u8(1).u8(0).u32(2).u32(F(0.01f)).u8(1).u32(2);
  {
    ValueEditControl field;
    test::ReadStream in(v3.data);
    ASSERT_TRUE(field.read(*in));
    EXPECT_EQ(field.displayMode(), ValueEditControl::kNoteName);
    EXPECT_EQ(field.format(), "%5.1f");
    EXPECT_EQ(field.text(), "C-2");  // the mode shows the value 0
    test::WriteStream first;
    ASSERT_TRUE(field.write(*first));
    ValueEditControl again;
    test::ReadStream in2(first.bytes());
    ASSERT_TRUE(again.read(*in2));
    test::WriteStream second;
    ASSERT_TRUE(again.write(*second));
    // The two written records are compared with each other and not with v3, whose caption "C3" has
    // become "C-2" by the time of writing.
    EXPECT_EQ(first.bytes(), second.bytes());
  }
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    int32_t mode;
    float maximum;
    const char* text;  // formatValue(5)
  };
  Bytes v1, v2, v3mode9, v3unsafe, v4, v0, badFormat;
  // Nothing follows the look, so the range and format stay as constructed: maximum 1 and "%3.0f".
  // formatValue does not clamp, which is why 5 still shows as "  5".
  common(v1).u32(1);
  look(v1, "old");
  common(v2).u32(2);
  look(v2, "").u32(F(-1)).u32(F(10)).str("%.2f dB").u8(0).u8(0).u32(1).u32(F(0.2f)).u8(0);
  common(v3mode9).u32(3);
  // An unknown mode does not fail the read: 9 is kept and simply has no text.
  look(v3mode9, "").u32(F(0)).u32(F(10)).str("%3.0f").u8(0).u8(0).u32(1).u32(F(0.2f)).u8(0).u32(9);
  // A format that would read a string or write through a pointer is not used.
  common(v3unsafe).u32(3);
  // The read still succeeds, and the text "  5" expected below is that of the default format.
  look(v3unsafe, "").u32(F(0)).u32(F(10)).str("%s%n").u8(0).u8(0).u32(1).u32(F(0.2f)).u8(0).u32(0);
  common(v4).u32(4);
  look(v4, "");
  common(v0).u32(0);
  look(v0, "");
  common(badFormat).u32(3);
  // Where the format should be, a length of 4294967295 stands with nothing behind it.
  look(badFormat, "").u32(F(0)).u32(F(10)).u32(0xFFFFFFFFu);
  Case cases[] = {
      {"1", v1, true, 0, 1, "  5"},
      {"2", v2, true, 0, 10, "5.00 dB"},
      {"3 mode 9", v3mode9, true, 9, 10, ""},
      {"3 unsafe format", v3unsafe, true, 0, 10, "  5"},
      {"4", v4, false, 0, 0, ""},
      {"0", v0, false, 0, 0, ""},
      {"format length", badFormat, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueEditControl field;
    test::ReadStream in(c.bytes.data);
    ASSERT_EQ(field.read(*in), c.ok);
    // After a failed read the field's contents are not checked, so mode, maximum and text in those
    // rows are placeholders.
    if (!c.ok) continue;
    EXPECT_EQ(field.rect(), TRect(1, 2, 61, 18));
    EXPECT_EQ(field.displayMode(), c.mode);
    EXPECT_EQ(field.maximum(), c.maximum);
    EXPECT_EQ(field.formatValue(5), c.text);
  }
  // A record cut anywhere fails.
  for (size_t cut = 0; cut < v3.data.size(); ++cut) {
    // Runs from the empty record to the one that lacks only the last byte of the display mode,
    // each on a new field.
    ValueEditControl field;
    test::ReadStream in(std::vector<uint8_t>(v3.data.begin(), v3.data.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(field.read(*in)) << cut;
  }
}

TEST_F(ValueEditTest, ABadRecordStopsTheFormKeepingTheControlsBefore) {
  // The form creates its controls by the type names in the records, so both types must be
  // registered before it reads.
  LabelControl::registerClass();
  ValueEditControl::registerClass();
  auto record = [](Bytes& b, uint32_t id, const char* type) { b.u32(1).u32(id).str(type).str(""); };
  Bytes d;
  d.u32(4).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(100).u32(50).u32(3);
  record(d, 1, "Label");
  common(d).u32(1);
  look(d, "A");
  record(d, 2, "ValueEdit");
  common(d).u32(3);
  look(d, "").u32(F(0)).u32(F(10)).str("%3.0f").u8(0).u8(0).u32(1).u32(F(0.2f)).u8(1).u32(3);
  record(d, 3, "ValueEdit");
  // Version 4 makes the third control fail, and with it the whole readFrom; the two read before it
  // stay in the form.
  common(d).u32(4);
  look(d, "");
  Form f;
  test::ReadStream in(d.data);
  EXPECT_FALSE(f.readFrom(*in));
  ASSERT_EQ(f.controls().size(), 2u);
  auto* field = dynamic_cast<ValueEditControl*>(f.getControl(2));
  ASSERT_NE(field, nullptr);
  // Mode 3 is applied at the end of the read and shows the initial value 0 by its name, in place
  // of the empty caption of the record.
  EXPECT_EQ(field->text(), "omni");
  EXPECT_EQ(f.getControl(3), nullptr);
}

}  // namespace
}  // namespace VM::PXG
