// The selector: its quantised value, the three drags with their reports, wheel, keys, resets,
// the strip and handle drawing, and its records.
#include "pxg/Selector.h"

#include <gtest/gtest.h>

#include <bit>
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

// The records are written as 32-bit words, so a float goes in by its bit pattern, and a round trip
// can be compared byte for byte.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// The defaults keep results readable: a height of 101 gives a relative drag 100 pixels of travel,
// so 50 pixels move the position by 0.5, and 0 to 10 in 10 steps makes the step index equal the
// value. The cases fill these fields by position, so their order matters.
struct Knob {
  uint32_t drag = SelectorControl::kRelative;
  bool vertical = true;
  TRect rect{0, 0, 10, 101};
  float position = 0;
  bool wrap = false;
  uint32_t reset = SelectorControl::kNoReset;
  float minimum = 0, maximum = 10;
  uint32_t steps = 10;
};

// A selector configured as a form description would configure it.
class TestSelector : public SelectorControl {
 public:
  // Writes the protected fields directly, with no record to read. The default value 3 lies at
  // position 0.3 of the usual 0 to 10 range, which is what the reset cases expect.
  explicit TestSelector(const Knob& k) {
    mDragMode = k.drag;
    mVertical = k.vertical;
    mPosition = k.position;
    mWrap = k.wrap;
    mResetMode = k.reset;
    mMinimum = k.minimum;
    mMaximum = k.maximum;
    mSteps = k.steps;
    mKeyboardEnabled = true;
    mDefaultValue = 3;
    setRect(k.rect);
  }
  void setStripMode(bool on) { mStripMode = on; }
  void setDisabledFrame(bool on) { mDisabledFrame = on; }
  void setBackgroundFill(uint32_t mode) { mBackground.setFillMode(mode); }
  void setSteps(uint32_t steps) { mSteps = steps; }
  // Nothing is clamped or reported here, so a test can put the position outside 0 to 1.
  void setPosition(float p) { mPosition = p; }
};

struct Report {
  int eventId;
  int32_t step;
  float value;
};

// Keeps the selector's reports in the order they arrive. The id is checked before the cast because
// data is read as a SelectorReport only for kEventSelector; the fields are copied out, so the
// record is not needed after the call.
struct Reports : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    if (eventId != kEventSelector) return false;
    const auto* r = static_cast<const SelectorReport*>(data);
    got.push_back({r->eventId, r->step, r->value});
    return true;
  }
  std::vector<Report> got;
};

constexpr uint32_t kShift = WKA::kShiftBit, kCtrl = WKA::kCtrlBit;

// One step of user input. For kWheel x holds the wheel delta and for kKey the key code; y is not
// used then.
struct Pointer {
  enum Kind { kPress, kRelease, kDouble, kRightPress, kMove, kWheel, kKey } kind;
  int32_t x = 0, y = 0;
  uint32_t modifiers = 0;
};

// 71: a strip of five 8 x 8 frames, frame k filled with 0xFF0000k0 | k; 72: a 10 x 6 handle with
// a second (disabled) frame.
uint32_t FrameColour(int k) { return 0xFF000000u | static_cast<uint32_t>(k) << 4 | static_cast<uint32_t>(k); }

// Each test runs against a real form in a real manager, with pictures loaded from test resources,
// so capture, focus and picture use counts take part in the results.
class SelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here skips the test body, but TearDown still runs.
    ASSERT_TRUE(QB::InitRegions());
    std::vector<uint32_t> strip;
    // 64 pixels make one 8 x 8 frame, so the five frames stacked give the 8 x 40 picture.
    for (int k = 0; k < 5; ++k) strip.insert(strip.end(), 64, FrameColour(k));
    res.add("PICTURE", 71, test::Tga(8, 40, strip));
    std::vector<uint32_t> handle(60, 0xFF00FF00u);
    handle.insert(handle.end(), 60, 0xFF0000FFu);
    res.add("PICTURE", 72, test::Tga(10, 12, handle));
    // The counts 5 and 2 agree with the pictures: 40 rows make five frames of 8, and 12 rows make
    // two of 6.
    res.add("PM", 1, Bytes().u32(3).u32(2).u32(71).properties(0, 1, 5, 0).u32(72).properties(0, 1, 2, 0).data);
    res.add("FM", 1, Bytes().u32(3).u32(0).data);
    res.install();
    ASSERT_TRUE(provider.open(1, 1));
    manager = std::make_unique<FormManager>();
    // This hands the form made below to the manager; the test does not delete it itself.
    manager->setOwnsForms(true);
    form = new Form();
    form->setResourceProvider(&provider);
    form->setSize({200, 200});
    manager->addFormBelow(form, true);
    form->open();
  }
  void TearDown() override {
    // The form and its controls go while the provider is still open, because the controls hold
    // pictures from it. Clearing the control types afterwards undoes a test's registrations, so
    // none carries over to the next.
    manager.reset();
    provider.close();
    ClearControlTypes();
    QB::ExitRegions();
  }
  // The form takes over the control. The reports member outlives it, because TearDown drops the
  // manager before the fixture's members go. With picture 0 no picture is set and the rectangle
  // stays as given.
  TestSelector* place(const Knob& k, uint32_t picture = 0) {
    auto* s = new TestSelector(k);
    s->setId(1);
    s->addListener(&reports);
    form->addControl(s);
    if (picture != 0) s->setPicture(picture);
    return s;
  }
  // Events enter at the manager, not at the control, so capture and focus decide what the selector
  // gets; the cases with a move or a key before any press depend on that.
  void run(const Pointer& p) {
    switch (p.kind) {
      case Pointer::kPress:
      case Pointer::kRelease:
      case Pointer::kDouble:
      case Pointer::kRightPress: {
        // Action 1 is a press, 2 a release and 3 a double-click; a right press is action 1 with
        // button 2 instead of 1.
        const int action = p.kind == Pointer::kRelease ? 2 : p.kind == Pointer::kDouble ? 3 : 1;
        MouseEventRecord r{p.x, p.y, p.modifiers, p.kind == Pointer::kRightPress ? 2 : 1, action};
        manager->onEvent(kEventMouseButton, &r);
        break;
      }
      case Pointer::kMove: {
        MouseEventRecord r{p.x, p.y, p.modifiers, 0, 0};
        manager->onEvent(kEventMouseMove, &r);
        break;
      }
      case Pointer::kWheel: {
        // The wheel turns at the fixed point (5, 5), inside the controls used, and the delta goes
        // in the field that holds the button for clicks.
        MouseEventRecord r{5, 5, p.modifiers, p.x, 0};
        manager->onEvent(kEventMouseWheel, &r);
        break;
      }
      case Pointer::kKey: {
        WKA::KeyDownEvent k{p.x, p.x, 1};
        manager->onEvent(WKA::kEventKeyDown, &k);
        break;
      }
    }
  }
  test::TestResources res;
  ResourceProvider provider;
  std::unique_ptr<FormManager> manager;
  Form* form = nullptr;
  Reports reports;
};

constexpr int kB = kEventMouseButton, kM = kEventMouseMove, kW = kEventMouseWheel, kK = WKA::kEventKeyDown;
Pointer Press(int32_t x, int32_t y, uint32_t m = 0) { return {Pointer::kPress, x, y, m}; }
Pointer Move(int32_t x, int32_t y, uint32_t m = 0) { return {Pointer::kMove, x, y, m}; }
Pointer Release(int32_t x, int32_t y) { return {Pointer::kRelease, x, y}; }
Pointer Double(int32_t x, int32_t y) { return {Pointer::kDouble, x, y}; }
Pointer Wheel(int32_t delta, uint32_t m = 0) { return {Pointer::kWheel, delta, 0, m}; }
Pointer Key(int code) { return {Pointer::kKey, code}; }
namespace K = WKA::KeyCode;

// Each case places a fresh selector, plays its path, and compares the final position and the whole
// list of reports. Presses, releases and wheel turns are listed even when the value stays; a move
// or key that leaves the position where it was adds nothing, as with the move to 95 after the one
// to 90 in "relative below 0".
TEST_F(SelectorTest, PointerPathsGiveThePositionTheStepAndTheReports) {
  // Margins of 8 at both ends leave 101 of the 117 pixels, a travel of 100. In tall, y 108 is 0
  // and y 8 is 1, so a press at 33 gives 75 / 100 = 0.75; in across, x 48 gives 0.4. The knob's
  // centre is 16 - 2 = 14 on both axes, the point the rotary paths go round.
  const TRect wide{0, 0, 101, 10}, tall{0, 0, 10, 117}, across{0, 0, 117, 10}, knob{0, 0, 28, 28};
  // A relative drag adds the pointer's way to the position: 50 pixels up from 0.2 give 0.7, and
  // with Shift only a fifth of that is added, giving 0.3.
  const uint32_t rel = SelectorControl::kRelative, abs = SelectorControl::kAbsolute, rot = SelectorControl::kRotary;
  struct Case {
    const char* name;
    Knob knob;
    std::vector<Pointer> path;
    // The final position, not rounded to a step. On the knob 0 is straight down, 0.25 left, 0.5 up
    // and 0.75 right. The point (20, 22) lies 6 right of and 8 below the centre, 36.87 degrees off
    // straight down, so it gives 1 - 0.1024 = 0.8976; (8, 22) mirrors it at 0.1024 and is accepted
    // only with wrap.
    float position;
    // With -1 to 1 in 2 steps, 0 is step 1 at position 0.5, so kResetToZero goes there. With 0 to
    // 10 the 0 lies on the edge, which does not count as inside, and the position stays at 0.9.
    std::vector<Report> reports;
  } cases[] = {
      {"relative 50 up", {rel, true, {0, 0, 10, 101}, 0.2f}, {Press(5, 80), Move(5, 30), Release(5, 30)}, 0.7f,
       {{kB, 2, 2}, {kM, 7, 7}, {kB, 7, 7}}},
      {"relative fine", {rel, true, {0, 0, 10, 101}, 0.2f}, {Press(5, 80), Move(5, 30, kShift)}, 0.3f,
       {{kB, 2, 2}, {kM, 3, 3}}},
      {"relative horizontal", {rel, false, wide, 0.2f}, {Press(20, 5), Move(70, 5)}, 0.7f, {{kB, 2, 2}, {kM, 7, 7}}},
      // Past the top the pointer must come back over the overshoot first.
      {"relative overshoot", {rel, true, {0, 0, 10, 101}, 0.8f}, {Press(5, 80), Move(5, 30), Move(5, 40), Move(5, 70)},
       0.9f, {{kB, 8, 8}, {kM, 10, 10}, {kM, 9, 9}}},
      {"relative below 0", {rel, true, {0, 0, 10, 101}, 0.1f}, {Press(5, 50), Move(5, 90), Move(5, 95)}, 0,
       {{kB, 1, 1}, {kM, 0, 0}}},
      {"relative one pixel", {rel, true, {0, 0, 10, 1}, 0.4f}, {Press(5, 0), Move(5, -20)}, 0.4f, {{kB, 4, 4}}},
      {"moves without the capture", {rel, true, {0, 0, 10, 101}, 0.4f}, {Move(5, 20)}, 0.4f, {}},
      {"absolute vertical", {abs, true, tall, 0}, {Press(5, 33), Move(5, 128)}, 0, {{kB, 8, 8}, {kM, 0, 0}}},
      {"absolute jump", {abs, true, tall, 0}, {Press(5, 33)}, 0.75f, {{kB, 8, 8}}},
      {"absolute horizontal", {abs, false, across, 0}, {Press(48, 5), Move(58, 5)}, 0.5f, {{kB, 4, 4}, {kM, 5, 5}}},
      {"absolute no travel", {abs, true, {0, 0, 10, 17}, 0.3f}, {Press(5, 8), Move(5, 2)}, 0.3f, {{kB, 3, 3}}},
      {"rotary round", {rot, true, knob, 0}, {Press(14, 24), Move(4, 14), Move(14, 4), Move(24, 14)}, 0.75f,
       {{kB, 0, 0}, {kM, 3, 3}, {kM, 5, 5}, {kM, 8, 8}}},
      {"rotary no wrap", {rot, true, knob, 0.9f}, {Press(20, 22), Move(8, 22)}, 0.8976f, {{kB, 9, 9}}},
      {"rotary wrap", {rot, true, knob, 0.9f, true}, {Press(20, 22), Move(8, 22)}, 0.1024f, {{kB, 9, 9}, {kM, 1, 1}}},
      {"wheel", {}, {Wheel(120), Wheel(-240)}, 0, {{kW, 1, 1}, {kW, 0, 0}}},
      {"wheel shift", {rel, true, {0, 0, 10, 101}, 0.3f}, {Wheel(120, kShift), Wheel(120)}, 1,
       {{kW, 10, 10}, {kW, 10, 10}}},
      {"reset 0 inside", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kResetToZero, -1, 1, 2},
       {Double(5, 5)}, 0.5f, {{kB, 1, 0}}},
      {"reset 0 outside", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kResetToZero}, {Double(5, 5)}, 0.9f,
       {{kB, 9, 9}}},
      {"reset double", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kResetOnDouble}, {Double(5, 5)}, 0.3f,
       {{kB, 3, 3}}},
      {"reset ctrl", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kResetOnCtrl},
       {Press(5, 5, kCtrl), Release(5, 5)}, 0.3f, {{kB, 3, 3}, {kB, 3, 3}}},
      {"reset right", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kResetOnRight},
       {{Pointer::kRightPress, 5, 5}, Double(5, 5)}, 0.3f, {{kB, 3, 3}, {kB, 3, 3}}},
      {"no reset", {rel, true, {0, 0, 10, 101}, 0.9f, false, SelectorControl::kNoReset, -1, 1, 2}, {Double(5, 5)}, 0.9f,
       {{kB, 2, 1}}},
      {"keys", {rel, true, {0, 0, 10, 101}, 0.4f},
       {Press(5, 5), Release(5, 5), Key(K::kUp), Key(K::kPageUp), Key(K::kDown), Key(K::kEnd), Key(K::kPageDown),
        Key(K::kHome)},
       1, {{kB, 4, 4}, {kB, 4, 4}, {kK, 5, 5}, {kK, 10, 10}, {kK, 9, 9}, {kK, 0, 0}, {kK, 10, 10}}},
      {"keypad 5", {rel, true, {0, 0, 10, 101}, 0.4f, false, SelectorControl::kResetOnDouble},
       {Press(5, 5), Release(5, 5), Key(K::kNum0 + 5), Key(K::kNum0 + 5)}, 0.3f, {{kB, 4, 4}, {kB, 4, 4}, {kK, 3, 3}}},
      {"keys need the focus", {rel, true, {0, 0, 10, 101}, 0.4f}, {Key(K::kUp)}, 0.4f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.got.clear();
    TestSelector* s = place(c.knob);
    for (const Pointer& p : c.path) run(p);
    // Looser than the value check below, since the rotary positions in the table carry only four
    // decimals.
    EXPECT_NEAR(s->position(), c.position, 1e-4f);
    // Asserted because the loop indexes both lists up to the same count. A mismatch ends the whole
    // test, and the trace names the case that caused it.
    ASSERT_EQ(reports.got.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); ++i) {
      EXPECT_EQ(reports.got[i].eventId, c.reports[i].eventId) << i;
      EXPECT_EQ(reports.got[i].step, c.reports[i].step) << i;
      EXPECT_NEAR(reports.got[i].value, c.reports[i].value, 1e-5f) << i;
    }
    // Several paths end without a release. Taking the control away lets the next case start with a
    // new one, with no old selector under the same pointer and id.
    form->removeAllControls();
  }
}

// The expected steps follow from multiplying the position by the steps, adding a half and cutting
// toward zero: 0.44 in 10 steps gives 4.9 and so 4, 0.45 gives 5, and -0.5 gives -4.5 and so -4. A
// step count of 0 works like 1.
TEST_F(SelectorTest, TheValueIsQuantisedAndEmptyRangesKeepThePosition) {
  TestSelector s(Knob{});
  struct Case {
    float position;
    uint32_t steps;
    int32_t step;
    float value;
  } cases[] = {{0.44f, 10, 4, 4}, {0.45f, 10, 5, 5}, {0.3f, 1, 0, 0}, {0.6f, 1, 1, 10}, {1, 10, 10, 10},
               {-0.5f, 10, -4, -4}, {0.5f, 0, 1, 10}};
  for (const Case& c : cases) {
    s.setPosition(c.position);
    s.setSteps(c.steps);
    EXPECT_EQ(s.stepIndex(), c.step) << c.position;
    EXPECT_FLOAT_EQ(s.getValue(), c.value) << c.position;
  }
  s.setSteps(10);
  // setValue stores the exact position, 2.5 / 10, and leaves the rounding to the reading side.
  s.setValue(2.5f);
  EXPECT_FLOAT_EQ(s.position(), 0.25f);
  s.setValue(15);  // not clamped
  EXPECT_FLOAT_EQ(s.position(), 1.5f);
  s.setMaximum(20);  // the position stays, the value moves
  EXPECT_FLOAT_EQ(s.position(), 1.5f);
  // Position 1.5 is step 15, and each step is now worth 20 / 10 = 2.
  EXPECT_FLOAT_EQ(s.getValue(), 30);
  s.setDefaultValue(25);
  s.setMaximum(10);
  // The default is kept inside the range: lowering the maximum to 10 brings it down as well.
  EXPECT_FLOAT_EQ(s.defaultValue(), 10);
  s.setMinimum(4);
  s.setMaximum(4);
  // Minimum and maximum are both 4, so working out a position would divide by zero. The old
  // position stays, and the value reads as 4 whatever the position.
  s.setValue(4);
  EXPECT_FLOAT_EQ(s.position(), 1.5f);
  EXPECT_FLOAT_EQ(s.getValue(), 4);
}

TEST_F(SelectorTest, StripsAndHandlesDrawTheirFramesAndFitTheControl) {
  TestSelector* strip = place({SelectorControl::kRotary, true, {20, 30, 60, 90}, 0.5f});
  // Set before the picture, because setPicture also fits the control, and the mode decides whether
  // both sides or only one follow the picture.
  strip->setStripMode(true);
  strip->setPicture(71);
  EXPECT_EQ(strip->rect(), TRect(20, 30, 28, 38));
  EXPECT_FALSE(strip->isTransparent());
  QB::Region region;
  EXPECT_TRUE(strip->getOpaqueRegion(region));
  EXPECT_FALSE(region.isEmpty());
  WKA::Picture target;
  target.setSize(100, 100, true);
  // Five frames spread over 0 to 1, so 0.5 shows frame 2, and positions outside show the first or
  // the last. With the disabled frame on, the last one is kept for the disabled state: position 1
  // then shows frame 3, and a disabled control shows frame 4 even at 0.2. Without it a disabled
  // control still shows its position: 0.6 * 4 = 2.4, so frame 2.
  struct Frame {
    float position;
    bool disabledFrame, enabled;
    int frame;
  } frames[] = {{0.5f, false, true, 2}, {1, false, true, 4}, {-0.3f, false, true, 0}, {1.7f, false, true, 4},
                {1, true, true, 3}, {0.2f, true, false, 4}, {0.6f, false, false, 2}};
  for (const Frame& f : frames) {
    strip->setPosition(f.position);
    strip->setDisabledFrame(f.disabledFrame);
    strip->setEnabled(f.enabled);
    EXPECT_EQ(strip->shownFrame(), f.frame) << f.position;
    // Cleared each time, so pixels left from the previous frame cannot satisfy the check.
    target.fill(0);
    strip->draw(target);
    // Column 25 of row 35 lies inside the 8 x 8 control at (20, 30); for frame 2 the colour there
    // is 0xFF000022.
    EXPECT_EQ(target.pixels()[35 * 100 + 25], FrameColour(f.frame)) << f.position;
  }
  strip->setEnabled(true);

  auto* handle = new TestSelector({SelectorControl::kAbsolute, true, {0, 0, 30, 56}, 0});
  handle->setId(2);
  form->addControl(handle);
  handle->setPicture(72);
  EXPECT_EQ(handle->rect(), TRect(0, 0, 10, 56));  // only the width follows the handle
  EXPECT_EQ(handle->handleRect(), TRect(0, 50, 10, 56));
  handle->setPosition(1);
  // The handle's top travels 49 rows, from 50 up to 1 and not to 0, in a height of 56 with a
  // handle of 6.
  EXPECT_EQ(handle->handleRect(), TRect(0, 1, 10, 7));
  target.fill(0);
  handle->draw(target);
  EXPECT_EQ(target.pixels()[3 * 100 + 5], 0xFF00FF00u);
  // Row 20 is outside the handle and no background fill is set, so the cleared pixel stays.
  EXPECT_EQ(target.pixels()[20 * 100 + 5], 0u);
  handle->setDisabledFrame(true);
  handle->setEnabled(false);
  // The target is not cleared first: the second frame has to cover the first at the same place.
  handle->draw(target);
  EXPECT_EQ(target.pixels()[3 * 100 + 5], 0xFF0000FFu);
  EXPECT_TRUE(handle->isTransparent());  // a handle leaves the rest of the control to the form
  // A transparent control can still name an opaque part, here just the handle; with a colour fill,
  // as set below, it grows to the whole control.
  EXPECT_TRUE(handle->getOpaqueRegion(region));
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 1, 10, 7}));
  handle->setBackgroundFill(Background::kColour);
  EXPECT_FALSE(handle->isTransparent());
  EXPECT_TRUE(handle->getOpaqueRegion(region));
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 10, 56}));
  // Without a picture only the background draws and nothing fits.
  auto* bare = new TestSelector({SelectorControl::kAbsolute, true, {0, 0, 30, 56}, 0});
  bare->setId(3);
  form->addControl(bare);
  bare->fitToPicture();
  EXPECT_EQ(bare->rect(), TRect(0, 0, 30, 56));
  // The region still holds the previous control's box here, so the check after this one also shows
  // that a false result empties it.
  EXPECT_FALSE(bare->getOpaqueRegion(region));
  EXPECT_TRUE(region.isEmpty());
  // Detaching gives the pictures back; attaching takes them again.
  handle->detach();
  // Only this control uses picture 72, so the count follows its one reference.
  EXPECT_EQ(provider.pictureManager()->findEntry(72)->useCount(), 0u);
  handle->attach(form);
  EXPECT_EQ(provider.pictureManager()->findEntry(72)->useCount(), 1u);
}

// Common record at (1, 2, 3, 4).
Bytes& common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(3).u32(4).u8(1).u32(0).u32(3); }

// The records are built by hand, field by field, so they pin the stored layout of versions 7 to
// 12. A change of order or width in read shows up here.
TEST_F(SelectorTest, RecordsRoundTripOlderVersionsReadAndBadOnesFail) {
  // version 12: picture 71, background colour, -1..1 in 4 steps, strip, vertical, keys, no
  // disabled frame, rotary, sensitivity 0.5, margin 3, centre offsets 5 and 6, wrap, fine 0.1,
  // default 0.5, reset mode 2.
  Bytes v12;
  common(v12).u32(12).u32(1).u32(71).u32(1).u32(1).u32(0xFF102030u).u32(1).u32(0).u32(F(-1)).u32(F(1)).u32(4)
      .u8(1).u8(1).u8(1).u8(0).u32(2).u32(F(0.5f)).u32(3).u32(5).u32(6).u8(1).u32(F(0.1f)).u32(F(0.5f)).u32(2);
  {
    SelectorControl s;
    test::ReadStream in(v12.data);
    ASSERT_TRUE(s.read(*in));
    test::WriteStream out;
    ASSERT_TRUE(s.write(*out));
    // Writing produces version 12, so this is the record that can come back byte for byte.
    EXPECT_EQ(out.bytes(), v12.data);
  }
  Bytes v11, v10, v9, v8, v7;
  // Version 11 is version 12 without its last three words: fine factor, default value and reset
  // mode. The reset mode expected below is therefore the initial 0.
  common(v11).u32(11).u32(1).u32(71).u32(1).u32(1).u32(0xFF102030u).u32(1).u32(0).u32(F(-1)).u32(F(1)).u32(4)
      .u8(1).u8(1).u8(1).u8(0).u32(2).u32(F(0.5f)).u32(3).u32(5).u32(6).u8(1);
  // Version 10 also lacks the five background words after the picture, and so reads back with fill
  // mode 0.
  common(v10).u32(10).u32(1).u32(71).u32(F(-1)).u32(F(1)).u32(4).u8(1).u8(1).u8(1).u8(0).u32(2).u32(F(0.5f)).u32(3)
      .u32(5).u32(6).u8(1);
  // Version 9 packs the drag mode and the direction into one code. No field checked below expects
  // 99, so reading one of those words into a checked field makes the test fail.
  auto v9with = [](uint32_t code) {
    Bytes b;
    common(b).u32(9).u32(F(-1)).u32(F(1)).u32(4).u32(71).u8(0).u32(99).u32(5).u32(6).u32(code).u8(1).u8(1).u8(1)
        .u32(99).u32(3).u32(F(0.5f));
    return b;
  };
  v9 = v9with(1);
  // Version 8 carries no sensitivity here, so the initial 1 is expected.
  common(v8).u32(8).u32(F(-1)).u32(F(1)).u32(4).u32(71).u8(1).u32(99).u32(5).u32(6).u8(1).u8(1).u8(0).u8(1).u32(99)
      .u32(3).u8(0);
  // version 7 in handle mode: the handle's picture (72) and steps (4), not relative.
  common(v7).u32(7).u32(0).u32(99).u32(71).u32(99).u32(9).u32(99).u32(99).u32(99).u32(5).u32(6);
  for (int i = 0; i < 5; ++i) v7.u32(99);
  v7.u32(1).u32(1).u32(72).u32(99).u32(0).u32(1).u32(4).u32(3).u32(99).u32(0);
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t picture, drag;
    bool strip, vertical, keys, disabled;
    uint32_t fill, reset;
    float minimum, sensitivity;
  } cases[] = {
      {"11", v11, 71, 2, true, true, true, false, 1, 0, -1, 0.5f},
      {"10", v10, 71, 2, true, true, true, false, 0, 0, -1, 0.5f},
      {"9", v9, 71, 1, false, false, false, true, 0, 0, -1, 0.5f},
      {"8", v8, 71, 2, true, true, false, true, 0, 0, -1, 1},
      {"7", v7, 72, 1, false, false, false, true, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectorControl s;
    test::ReadStream in(c.bytes.data);
    ASSERT_TRUE(s.read(*in));
    EXPECT_EQ(s.rect(), TRect(1, 2, 3, 4));
    EXPECT_EQ(s.pictureId(), c.picture);
    EXPECT_EQ(s.dragMode(), c.drag);
    EXPECT_EQ(s.stripMode(), c.strip);
    EXPECT_EQ(s.vertical(), c.vertical);
    EXPECT_EQ(s.keyboardEnabled(), c.keys);
    EXPECT_EQ(s.disabledFrame(), c.disabled);
    EXPECT_EQ(s.background().fillMode(), c.fill);
    EXPECT_EQ(s.resetMode(), c.reset);
    EXPECT_FLOAT_EQ(s.minimum(), c.minimum);
    EXPECT_FLOAT_EQ(s.sensitivity(), c.sensitivity);
    EXPECT_EQ(s.steps(), 4u);
    EXPECT_EQ(s.margin(), 3);
    EXPECT_EQ(s.centreOffsetX(), 5);
    EXPECT_EQ(s.centreOffsetY(), 6);
    EXPECT_TRUE(s.wrap());
  }
  // Codes 0 and 1 are absolute, 2 and 3 relative, with the even one of each pair vertical; 4 is
  // rotary and reads as vertical.
  struct Code {
    uint32_t code, drag;
    bool vertical;
  } codes[] = {{0, 1, true}, {1, 1, false}, {2, 0, true}, {3, 0, false}, {4, 2, true}};
  for (const Code& c : codes) {
    SelectorControl s;
    test::ReadStream in(v9with(c.code).data);
    ASSERT_TRUE(s.read(*in)) << c.code;
    EXPECT_EQ(s.dragMode(), c.drag) << c.code;
    EXPECT_EQ(s.vertical(), c.vertical) << c.code;
  }
  Bytes v6, v13;
  common(v6).u32(6);
  common(v13).u32(13);
  // Codes 5 and 7 lie beyond the last known code, 4, and versions 6 and 13 lie on either side of
  // the readable range.
  for (const Bytes& b : {v9with(5), v9with(7), v6, v13}) {
    SelectorControl s;
    test::ReadStream in(b.data);
    EXPECT_FALSE(s.read(*in));
  }
  for (const Bytes* b : {&v12, &v9, &v7}) {
    // Each shorter piece, from no bytes to all but the last, has to fail: a record cut short is an
    // error, and missing fields do not quietly keep their initial values.
    for (size_t cut = 0; cut < b->data.size(); ++cut) {
      SelectorControl s;
      test::ReadStream in(std::vector<uint8_t>(b->data.begin(), b->data.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(s.read(*in)) << cut;
    }
  }

  // In a form description the bad record stops the reading; the controls before it stay.
  LabelControl::registerClass();
  SelectorControl::registerClass();
  auto record = [](Bytes& b, uint32_t id, const char* type) { b.u32(1).u32(id).str(type).str(""); };
  Bytes d;
  d.u32(4).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(100).u32(50).u32(3);
  record(d, 1, "Label");
  common(d).u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(0).u32(1).u32(1).u32(0).u32(0).u32(0).str("A");
  // This type name yields the same class as "Selector", as the cast at the end shows.
  record(d, 2, "selector.dll");
  // The records follow each other with no length in between, so each control must read exactly its
  // own bytes for the next one to start in the right place.
  d.data.insert(d.data.end(), v9.data.begin(), v9.data.end());
  record(d, 3, "Selector");
  Bytes bad = v9with(7);
  d.data.insert(d.data.end(), bad.data.begin(), bad.data.end());
  Form f;
  test::ReadStream in(d.data);
  EXPECT_FALSE(f.readFrom(*in));
  ASSERT_EQ(f.controls().size(), 2u);
  EXPECT_NE(dynamic_cast<SelectorControl*>(f.getControl(2)), nullptr);
  EXPECT_EQ(f.getControl(3), nullptr);
}

}  // namespace
}  // namespace VM::PXG
