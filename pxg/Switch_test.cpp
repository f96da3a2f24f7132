// The switch: presses and releases by mode against the value, the reports and the capture, the
// repeat timer, the frame strip, and its records.
#include "pxg/Switch.h"

#include <gtest/gtest.h>

#include <memory>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {
using test::Bytes;

// The flags a description sets, set directly as derived classes do.
class TestSwitch : public SwitchControl {
 public:
  // The base keeps these flags protected, so the test writes them in the constructor, before the
  // switch has a form or a picture.
  TestSwitch(int32_t mode, bool toggles, bool pressedFrames, bool leftOnly = false, bool hoverFrames = false,
             bool disabledFrame = false) {
    mMode = mode;
    mToggles = toggles;
    mPressedFrames = pressedFrames;
    mLeftButtonOnly = leftOnly;
    mHoverFrames = hoverFrames;
    mDisabledFrame = disabledFrame;
  }
  void setDoubleClickAsPress(bool on) { mDoubleClickAsPress = on; }
  void setSilent(bool on) { mSilent = on; }
};

// Collects what the switch tells its listeners. The id passed to the listener must be
// kEventSwitch, while `events` keeps the id inside the report, which names the input event that
// caused it.
struct Reports : ControlListener {
  bool onControlEvent(uint32_t, int eventId, void* data) override {
    EXPECT_EQ(eventId, kEventSwitch);
    const auto* r = static_cast<const SwitchReport*>(data);
    events.push_back(r->eventId);
    values.push_back(r->value);
    return true;
  }
  std::vector<int> events;
  std::vector<uint32_t> values;
};

// Gives each frame its own opaque grey: frame 0 is 0xFF101010 and frame 6 is 0xFF707070. The + 1
// keeps frame 0 apart from black.
constexpr uint32_t FrameColour(uint32_t frame) { return 0xFF000000u | (frame + 1) * 0x101010u; }

// Strips of vertical 4 x 3 frames in a test map: 61 has 7 frames, 62 has 2, 63 has 4.
class SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    for (auto [id, frames] : {std::pair{61u, 7u}, {62u, 2u}, {63u, 4u}})
      res.add("PICTURE", id, test::Tga(4, static_cast<int>(3 * frames), std::vector<uint32_t>(12 * frames, 0xFF102030u)));
    // 64 (7 frames) and 65 (3 frames): frame k is coloured FrameColour(k).
    for (auto [id, frames] : {std::pair{64u, 7u}, {65u, 3u}}) {
      // Twelve pixels, 4 x 3, are appended per frame, so frame k fills rows 3k to 3k + 2 of the
      // strip.
      std::vector<uint32_t> px;
      for (uint32_t k = 0; k < frames; ++k) px.insert(px.end(), 12, FrameColour(k));
      res.add("PICTURE", id, test::Tga(4, static_cast<int>(3 * frames), px));
    }
    // The 5 matches the five picture entries that follow. The third property of each entry repeats
    // the number of frames its image was built with (7, 2, 4, 7, 3), so a strip changed above must
    // be changed here as well.
    res.add("PM", 1,
            Bytes().u32(3).u32(5).u32(61).properties(0, 1, 7, 0).u32(62).properties(0, 1, 2, 0).u32(63)
                .properties(0, 1, 4, 0).u32(64).properties(0, 1, 7, 0).u32(65).properties(0, 1, 3, 0).data);
    res.add("FM", 1, Bytes().u32(3).u32(0).data);
    // The resources must be installed before the provider opens the map, and the provider must be
    // open before the form receives it.
    res.install();
    holder = std::make_unique<Form>();
    form = holder.get();
    ASSERT_TRUE(provider.open(1, 1));
    form->setResourceProvider(&provider);
    form->setSize({100, 100});
  }
  void TearDown() override {
    // Controls leave the form while the form and the provider still exist. After that the form
    // closes, and the provider closes last.
    form->removeAllControls();
    form->close();
    holder.reset();  // its regions go back to the pool before the pool ends
    provider.close();
    ClearControlTypes();
    QB::ExitRegions();
  }
  // Places the switch at (0, 0, 20, 10), enabled and shown, listened to.
  template <class S>
  S* place(S* s, uint32_t picture = 0) {
    // The switch is fully set up before it joins the form, and the form is opened after that. The
    // tests do not delete a placed switch themselves; they take it away through the form.
    s->setRect({0, 0, 20, 10});
    if (picture != 0) s->setPicture(picture);
    s->setEnabled(true);
    s->setShown(true);
    s->addListener(&reports);
    form->addControl(s);
    form->open();
    return s;
  }
  bool mouse(int button, int action, int id = kEventMouseButton) {
    // The point (5, 5) lies inside the 20 x 10 rectangle that place() gives, so the form finds the
    // switch under the mouse.
    MouseEventRecord r{5, 5, 0, button, action};
    return form->onEvent(id, &r);
  }
  test::TestResources res;
  ResourceProvider provider;
  std::unique_ptr<Form> holder;
  Form* form = nullptr;
  Reports reports;
};

constexpr int kPress = 1, kRelease = 2, kDouble = 3;

// Each case plays a list of mouse steps on a new switch and checks after each step whether the
// event was handled, the value, the reports added and whether the switch holds the capture.
TEST_F(SwitchTest, EventsByModeGiveTheValueTheReportsAndTheCapture) {
  struct Step {
    int button, action;
    bool handled;
    uint32_t value;
    std::vector<uint32_t> reported;  // values reported by this step
    bool captured;
  };
  // The rows show how the mode and the pressed frames act together. In mode 4 with pressed frames
  // the press leaves the value at 0 and the release moves it to 1. Without them the press already
  // moves it to 1, but the report still waits for the release. In mode 3 the value stays 0
  // although the switch toggles, and presses, releases and double clicks of different buttons are
  // each reported without a capture.
  struct Case {
    const char* name;
    int32_t mode;
    bool toggles, pressedFrames, leftOnly;
    std::vector<Step> steps;
  } cases[] = {
      {"default", 0, true, false, false, {{1, kPress, true, 1, {1}, false}, {1, kRelease, true, 1, {}, false}}},
      {"mode 0 pressed frames", 0, true, true, false, {{1, kPress, true, 1, {1}, true}, {1, kRelease, true, 1, {}, false}}},
      {"momentary", 1, true, true, false, {{1, kPress, true, 1, {1}, true}, {1, kRelease, true, 0, {0}, false}}},
      {"mode 1 toggle", 1, true, false, false, {{1, kPress, true, 1, {1}, true}, {1, kRelease, true, 1, {1}, false}}},
      {"mode 4", 4, true, true, false, {{1, kPress, true, 0, {}, true}, {1, kRelease, true, 1, {1}, false}}},
      {"mode 4 no frames", 4, true, false, false, {{1, kPress, true, 1, {}, true}, {1, kRelease, true, 1, {1}, false}}},
      {"no toggle", 1, false, true, false, {{1, kPress, true, 0, {0}, true}, {1, kRelease, true, 0, {0}, false}}},
      {"left only", 0, true, false, true, {{2, kPress, false, 0, {}, false}, {1, kPress, true, 1, {1}, false}}},
      {"mode 3", 3, true, true, false,
       {{2, kRelease, true, 0, {0}, false}, {1, kPress, true, 0, {0}, false}, {4, kDouble, true, 0, {0}, false}}},
      {"release unpressed", 1, true, false, false, {{1, kRelease, false, 0, {}, false}}},
      {"double click", 1, true, false, false, {{1, kDouble, false, 0, {}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the values are cleared, as this test does not look at the collected event ids.
    reports.values.clear();
    // A new switch for each case starts at value 0 with nothing pressed, so no case depends on the
    // one before it.
    auto* s = place(new TestSwitch(c.mode, c.toggles, c.pressedFrames, c.leftOnly));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      // Remembers how many reports came earlier, so that the comparison below covers only those of
      // this step.
      const size_t before = reports.values.size();
      EXPECT_EQ(mouse(step.button, step.action), step.handled);
      EXPECT_EQ(s->value(), step.value);
      EXPECT_EQ(std::vector<uint32_t>(reports.values.begin() + static_cast<std::ptrdiff_t>(before), reports.values.end()),
                step.reported);
      EXPECT_EQ(form->captureControl() == s, step.captured);
    }
    // Whatever the mode, no press may be left counted once the steps have run.
    EXPECT_EQ(s->pressCount(), 0u);
    form->removeAllControls();
  }
}

// With mode 1 and pressed frames the switch is momentary: the press sets 1 and the end of the
// press sets 0. Here the capture is lost instead of a release arriving, so the value must still go
// back, but the list of reports stays at the single 1 from the press.
TEST_F(SwitchTest, LosingTheCaptureEndsThePressWithoutAReport) {
  auto* s = place(new TestSwitch(1, true, true));
  mouse(1, kPress);
  ASSERT_EQ(form->captureControl(), s);
  EXPECT_EQ(s->pressCount(), 1u);
  EXPECT_TRUE(form->onEvent(kEventCaptureLost, nullptr));
  EXPECT_FALSE(s->pressed());
  EXPECT_EQ(s->value(), 0u);  // the pressed group's release flip
  EXPECT_EQ(s->pressCount(), 0u);
  EXPECT_EQ(reports.values, (std::vector<uint32_t>{1}));
  EXPECT_EQ(form->captureControl(), nullptr);
  EXPECT_FALSE(mouse(1, kRelease));  // nothing left to release
}

// Without pressed frames, mode 1 flips the value on the press and keeps it on the release,
// reporting both times. The double click therefore gives 1 and its release gives 1 again. The
// silent press then flips the value to 0 and adds nothing to the list.
TEST_F(SwitchTest, ADoubleClickTakenAsAPressAndSilence) {
  auto* s = place(new TestSwitch(1, true, false));
  s->setDoubleClickAsPress(true);
  EXPECT_TRUE(mouse(1, kDouble));
  EXPECT_TRUE(s->pressed());
  // A double click taken as a press is reported under the plain mouse button event.
  EXPECT_EQ(reports.events, (std::vector<int>{kEventMouseButton}));
  mouse(1, kRelease);
  s->setSilent(true);
  mouse(1, kPress);
  mouse(1, kRelease);
  EXPECT_EQ(s->value(), 0u);
  EXPECT_EQ(reports.values, (std::vector<uint32_t>{1, 1}));  // silent: the value moved unreported
}

// The switch does not toggle, so the value stays put and only the number of reports matters: one
// from the press, none in ticks one and two, and one each in ticks three and four, which makes
// three.
TEST_F(SwitchTest, TheRepeatTimerReportsAfterItsDelayAndASecondPressAddsNoSecondTimer) {
  auto* s = place(new TestSwitch(2, false, false));
  s->setRepeatDelay(2);
  s->setRepeatInterval(0);
  mouse(1, kPress);
  EXPECT_EQ(reports.values.size(), 1u);
  for (int tick = 0; tick < 4; ++tick) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_EQ(reports.values.size(), 3u);  // two ticks of delay, then one report a tick
  mouse(2, kPress);                       // another button while held
  s->setDoubleClickAsPress(true);
  mouse(1, kDouble);
  // Neither the press of button 2 nor the double click during the hold may start another timer. A
  // second one would double the reports and could outlive the release.
  EXPECT_EQ(form->timers().size(), 1u);
  // Releasing button 1 is enough to stop the repeat, although button 2 was never released.
  mouse(1, kRelease);
  EXPECT_TRUE(form->timers().empty());
  const size_t after = reports.values.size();
  for (int tick = 0; tick < 5; ++tick) form->onEvent(kEventTimerTick, nullptr);
  EXPECT_EQ(reports.values.size(), after);  // the release stopped the only timer
}

TEST_F(SwitchTest, TheFrameStripGivesTheShownFrame) {
  // 7 frames, hover and disabled frames, no pressed group: n = (7 - 1) / 2 = 3.
  auto* s = place(new TestSwitch(0, true, false, false, true, true), 61);
  // The groups are frames 0 to 2 for normal and 3 to 5 for hover, with frame 6 for disabled. Value
  // 2 thus shows frame 2, and frame 3 + 2 = 5 under the mouse.
  EXPECT_EQ(s->framesPerGroup(), 3u);
  s->setValue(2);
  EXPECT_EQ(s->shownFrame(), 2u);
  MouseEventRecord at{1, 1, 0, 0, 0};
  // This move goes through the form, so it also checks that the form tells the switch about the
  // mouse entering.
  form->onEvent(kEventMouseMove, &at);
  EXPECT_EQ(s->hoverCount(), 1u);
  EXPECT_EQ(s->shownFrame(), 5u);
  // The mouse is still over the switch here, so this shows that the disabled frame wins over the
  // hover group.
  s->setEnabled(false);
  EXPECT_EQ(s->shownFrame(), 6u);
  s->setEnabled(true);
  s->onEvent(kEventMouseLeft, &at);
  s->setValue(5);
  EXPECT_EQ(s->shownFrame(), 2u);  // clamped to the group
  // With a pressed group the press shows it, the hover group follows it.
  s->setPressedFrames(true);
  // The groups are now frames 0 to 1 for normal, 2 to 3 for pressed and 4 to 5 for hover. Value 0
  // shows frame 2 when pressed and frame 4 when hovered.
  EXPECT_EQ(s->framesPerGroup(), 2u);  // (7 - 1) / 3
  s->setValue(0);
  s->setPressedLook(true);
  EXPECT_EQ(s->shownFrame(), 2u);
  s->setPressedLook(false);
  s->onEvent(kEventMouseEntered, &at);
  EXPECT_EQ(s->shownFrame(), 4u);
  // Two frames for three groups and a disabled frame: still one frame per group.
  auto* few = new TestSwitch(0, true, true, false, true, true);
  // The first switch is still on the form, so this one gets an id of its own.
  few->setId(2);
  place(few, 62);
  // (2 - 1) / 3 is 0 in whole numbers and must be raised to 1. The pressed group then begins at
  // frame 1, the last one the strip has.
  EXPECT_EQ(few->framesPerGroup(), 1u);
  few->setPressedLook(true);
  EXPECT_EQ(few->shownFrame(), 1u);
  // Without a strip: frame 0.
  auto* plain = new TestSwitch(0, true, true);
  plain->setId(3);
  place(plain);
  plain->setValue(1);
  plain->setPressedLook(true);
  EXPECT_EQ(plain->framesPerGroup(), 1u);
  EXPECT_EQ(plain->shownFrame(), 0u);
  // The group size must also be answered while the switch is detached. It is attached again
  // because the form still holds it and will remove it in TearDown.
  plain->detach();
  EXPECT_EQ(plain->framesPerGroup(), 1u);
  plain->attach(form);
}

// The frame a switch draws for its value in each state, read back from its pixels, for the
// check box's 7-frame strip (normal, pressed and hover pairs and a disabled frame) and 3-frame
// strips.
TEST_F(SwitchTest, EachStateDrawsItsFrameOfTheStrip) {
  // The failure trace prints a state as its number, so kNormal reads as 0 and kDisabled as 3.
  enum State { kNormal, kHover, kPressed, kDisabled };
  // Picture 64 with all groups has (7 - 1) / 3 = 2 frames per group, so hover with value 1 is 4 +
  // 1 = 5. Without the pressed group it has 3 per group, and the same state is 3 + 1 = 4. Picture
  // 65 with hover and disabled frames has 1 per group, so value 1 is held down to frame 0. With
  // only a disabled frame it has 2 per group, and hovering keeps the normal frame.
  const struct {
    uint32_t picture;
    bool pressed, hover, disabled;
    uint32_t value;
    State state;
    uint32_t frame;
  } cases[] = {
      {64, true, true, true, 0, kNormal, 0},   {64, true, true, true, 1, kNormal, 1},
      {64, true, true, true, 0, kPressed, 2},  {64, true, true, true, 1, kPressed, 3},
      {64, true, true, true, 0, kHover, 4},    {64, true, true, true, 1, kHover, 5},
      {64, true, true, true, 1, kDisabled, 6}, {64, false, true, true, 1, kHover, 4},
      {65, false, false, true, 0, kNormal, 0}, {65, false, false, true, 1, kNormal, 1},
      {65, false, false, true, 1, kHover, 1},  {65, false, false, true, 0, kDisabled, 2},
      {65, false, true, true, 0, kHover, 1},   {65, false, true, true, 1, kNormal, 0},
      {65, true, false, false, 1, kPressed, 1}, {65, true, false, false, 1, kNormal, 0},
  };
  uint32_t id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " value " + std::to_string(c.value) + " state " + std::to_string(c.state));
    auto* s = new TestSwitch(0, true, c.pressed, false, c.hover, c.disabled);
    // Each switch gets a new id, which is also the handle by which the form deletes it at the end
    // of the pass.
    s->setId(id++);
    s->setFillMode(Background::kPicture);
    place(s, c.picture);
    s->setValue(c.value);
    MouseEventRecord at{1, 1, 0, 0, 0};
    if (c.state == kHover) s->onEvent(kEventMouseEntered, &at);
    if (c.state == kPressed) s->setPressedLook(true);
    if (c.state == kDisabled) s->setEnabled(false);
    // The target has the size of one frame and starts at 0. A switch that draws nothing leaves
    // that 0, which equals no FrameColour, so the comparison fails.
    WKA::Picture drawn;
    drawn.setSize(4, 3, true);
    drawn.fill(0);
    s->draw(drawn);
    EXPECT_EQ(drawn.pixel(2, 1), FrameColour(c.frame));
    form->deleteControl(s->id());
  }
}

// The insets are read after draw() has returned, so the test checks what drawing a pressed switch
// leaves behind, not the shifted values in use during the draw.
TEST_F(SwitchTest, PressedCaptionsShiftAndRestoreTheInsets) {
  auto* s = place(new TestSwitch(1, true, true), 63);
  s->setFillMode(Background::kPicture);
  WKA::Picture target;
  target.setSize(20, 20, true);
  mouse(1, kPress);
  s->draw(target);
  EXPECT_EQ(s->look().getLeftInset(), 1);
  EXPECT_EQ(s->look().bottomInset(), 1);
}

// Common record of a switch at (1, 2, 3, 4).
Bytes& common(Bytes& b) { return b.u32(6).u32(1).u32(2).u32(3).u32(4).u8(1).u32(0).u32(3); }
// Appends the look that a version 9 record holds in full, with the caption text "OK". It writes to
// the end of the bytes it is given and returns them, so calls can be chained.
Bytes& look(Bytes& b) {
  return b.u32(2).u32(1).u32(1).u32(0xFF112233u).u32(1).u32(0).u32(1).u32(1).u32(0).u32(1).u32(1).str("OK")
      .u32(1).u32(1).u32(1).u32(1);
}

TEST_F(SwitchTest, RecordsOfVersionNineRoundTripAndLegacyVersionsReadTheirFields) {
  // version 9: value 3, toggles 0, hover 1, pressed 1, disabled 0, left only 1, mode 4,
  // interval 7, delay 8, double-click 1.
  Bytes v9;
  // The order of these statements is the order of the record: common part, version, look, then the
  // switch's own fields.
  common(v9).u32(9);
  look(v9).u32(3).u8(0).u8(1).u8(1).u8(0).u8(1).u32(4).u32(7).u32(8).u8(1);
  struct Case {
    const char* name;
    Bytes bytes;
    bool hoverFrames, pressedFrames, leftOnly, doubleClick;
    uint32_t fill;
  };
  Bytes v8, v7, v6, v5;
  // Version 8 has no full look. The value 3 is followed by picture 63, which the reader must turn
  // into a picture fill.
  common(v8).u32(8).u32(3).u32(63).u8(0).u8(1).u8(1).u8(0).u8(1).u32(4).u32(7).u32(8).u8(1);
  // The nines stand in fields whose content must not show up in the result: no expectation below
  // is 9, so a reader off by one field is caught.
  common(v7).u32(7).u32(3).u32(63).u32(9).u32(9).u32(9).u8(9).u8(0).u8(1).u8(1).u8(0).u8(9).u8(1).u32(4).u32(7).u32(8).u8(1);
  // Here the flags are 32-bit numbers, and 5 and 2 must both read as true. The record ends after
  // the delay, so double-click-as-press stays false.
  common(v6).u32(6).u32(3).u32(63).u32(9).u32(9).u32(9).u32(9).u32(0).u32(5).u32(2).u32(0).u32(9).u32(1).u32(4).u32(7).u32(8);
  // Version 5 has one more number in front of the value; the rest follows the version 6 layout.
  common(v5).u32(5).u32(9).u32(3).u32(63).u32(9).u32(9).u32(9).u32(9).u32(0).u32(5).u32(2).u32(0).u32(9).u32(1).u32(4).u32(7)
      .u32(8);
  Case cases[] = {
      {"9", v9, true, true, true, true, Background::kColour},
      {"8", v8, true, true, true, true, Background::kPicture},
      {"7", v7, true, true, true, true, Background::kPicture},
      {"6", v6, true, true, true, false, Background::kPicture},
      {"5", v5, true, true, true, false, Background::kPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The switch reads its record without being on a form, so reading may not depend on one.
    SwitchControl s;
    test::ReadStream in(c.bytes.data);
    ASSERT_TRUE(s.read(*in));
    EXPECT_EQ(s.rect(), TRect(1, 2, 3, 4));
    EXPECT_EQ(s.value(), 3u);
    EXPECT_FALSE(s.toggles());
    EXPECT_EQ(s.hoverFrames(), c.hoverFrames);
    EXPECT_EQ(s.pressedFrames(), c.pressedFrames);
    EXPECT_FALSE(s.disabledFrame());
    EXPECT_EQ(s.leftButtonOnly(), c.leftOnly);
    EXPECT_EQ(s.mode(), 4);
    EXPECT_EQ(s.repeatInterval(), 7u);
    EXPECT_EQ(s.repeatDelay(), 8u);
    EXPECT_EQ(s.doubleClickAsPress(), c.doubleClick);
    EXPECT_EQ(s.look().fillMode(), c.fill);
    // The version 9 look uses a colour fill and gives picture 0; the older records all carry
    // picture 63.
    EXPECT_EQ(s.look().pictureId(), c.fill == Background::kPicture ? 63u : 0u);
  }
  SwitchControl s;
  test::ReadStream in(v9.data);
  ASSERT_TRUE(s.read(*in));
  // Writing what was read must give the same bytes again, so the order and width of the fields in
  // read and write have to change together.
  test::WriteStream out;
  ASSERT_TRUE(s.write(*out));
  EXPECT_EQ(out.bytes(), v9.data);
  // Another version, or a record cut anywhere, fails.
  for (uint32_t version : {4u, 10u}) {
    Bytes b;
    common(b).u32(version).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    SwitchControl other;
    test::ReadStream bad(b.data);
    EXPECT_FALSE(other.read(*bad)) << version;
  }
  for (const Bytes* b : {&v9, &v7, &v6}) {
    // Tries every shorter length, from no bytes at all to one byte less than the whole record.
    // Each must be refused, so a check of the stream may not be left out after the last field.
    for (size_t cut = 0; cut < b->data.size(); ++cut) {
      SwitchControl other;
      test::ReadStream bad(std::vector<uint8_t>(b->data.begin(), b->data.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(other.read(*bad)) << cut;
    }
  }
}

TEST_F(SwitchTest, TheTypeAndItsLegacyNameAreRegistered) {
  // The type must be registered before it can be created by name; TearDown clears the registered
  // types again.
  SwitchControl::registerClass();
  for (const char* name : {"Switch", "switch.dll"}) {
    std::unique_ptr<Control> control(CreateControlByName(name));
    // dynamic_cast of a null pointer gives null, so a name that creates nothing fails here just
    // like one that creates another type.
    EXPECT_NE(dynamic_cast<SwitchControl*>(control.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace VM::PXG
