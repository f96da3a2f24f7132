// Forms and controls: registries, reading and writing descriptions, layer order, resizing,
// event routing, timers, the simple controls, and invalidation, occlusion and painting.
#include "pxg/Form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "pxg/Controls.h"
#include "pxg/FormContainer.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/DragDrop.h"

namespace VM::PXG {
namespace {

using test::Bytes;

// A control that records what reaches it and answers events as told.
class Probe : public Control {
 public:
  // The flag is given as opaque because that is what the occlusion tests vary, while the base
  // class stores the opposite. A default probe is see-through on layer 3, so it hides nothing
  // beneath it.
  explicit Probe(uint32_t layer = 3, bool opaque = false) {
    mLayer = layer;
    mTransparent = !opaque;
  }
  static const char* typeName() { return "Probe"; }
  static Control* create() { return new Probe(); }
  // The event is recorded first, then the tick callback runs, then the preset answer is returned.
  // Control::onEvent is not called, so the base class's own reactions, such as the focus request
  // on a click, do not happen here. A test that wants them calls the base method by its qualified
  // name.
  bool onEvent(int id, void* data) override {
    events.push_back(id);
    if (id == kEventTimerTick && onTick) onTick(*this);
    return handles;
  }
  // The fill uses mRect as it stands, so a probe paints in the form's coordinates. The counter is
  // what the painting tests check; the pixels are not looked at.
  void draw(WKA::Picture& picture) override {
    ++draws;
    picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), colour);
  }
  std::vector<int> events;
  bool handles = false;
  int draws = 0;
  uint32_t colour = 0xFF0000FFu;
  std::function<void(Probe&)> onTick;
};

// The three library classes registered; region service running; a test module with a picture
// of 40 x 12 (50), a vertical ten-frame strip of 4 x 3 frames (51) and a map that knows 51.
class FormTest : public ::testing::Test {
 protected:
  // Resources are collected first and installed in one step at the end, so anything a test needs
  // has to be added before res.install(). The control classes are registered afresh for each test
  // because TearDown empties the registries.
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    GenericControl::registerClass();
    LabelControl::registerClass();
    LevelMonitorControl::registerClass();
    // The pixel count must match the size: 40 x 12 = 480.
    res.add("PICTURE", 50, test::Tga(40, 12, std::vector<uint32_t>(480, 0xFF203040u)));
    std::vector<uint32_t> strip;
    // Each frame is 4 x 3 = 12 pixels, and ten of them stacked give the 4 x 30 picture. The frame
    // number sits in the low byte of the pixel, so the frames differ from one another.
    for (uint32_t f = 0; f < 10; ++f)
      for (int i = 0; i < 12; ++i) strip.push_back(0xFF000000u | f);
    res.add("PICTURE", 51, test::Tga(4, 30, strip));
    res.add("PM", 1, Bytes().u32(3).u32(1).u32(51).properties(0, 1, 10, 0).data);
    res.add("FM", 1, Bytes().u32(3).u32(0).data);
    res.add("FRM", 5, description36());
    res.add("FRM", 6, Bytes().u32(4).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(100).u32(50).u32(2)
                          .data);  // cut: two controls promised, none there
    res.install();
  }
  // The type registries outlive a single test, so names registered by one test would otherwise be
  // found by the next. Some tests clear them on their own account, so clearing an empty registry
  // has to work too.
  void TearDown() override {
    ClearFormTypes();
    ClearControlTypes();
    QB::ExitRegions();
  }
  // Nine 32-bit words, hence 36 bytes. After the version and one more word come fill mode 3, the
  // colour, another word, picture 28, the size 208 x 32 and a control count of 0.
  static std::vector<uint8_t> description36() {
    return Bytes().u32(4).u32(1).u32(3).u32(0xFFB0B0B0u).u32(1).u32(28).u32(208).u32(32).u32(0).data;
  }
  // A current control record head.
  static Bytes& head(Bytes& b, uint32_t id, const std::string& type, const std::string& preferred) {
    // Returns the same buffer so that calls can be nested: in common(head(b, ...), ...) the
    // argument is evaluated before the body of common runs, so the head lands in front of the
    // common record.
    return b.u32(1).u32(id).str(type).str(preferred);
  }
  // The common record.
  static Bytes& common(Bytes& b, TRect r, uint32_t layer = 3, uint8_t transparent = 1, uint32_t resize = 0) {
    // The rectangle is written as four edges, not as position and size. The buffer is returned so
    // that a class with a record of its own can append its tail directly behind.
    return b.u32(6).u32(r.mLeft).u32(r.mTop).u32(r.mRight).u32(r.mBottom).u8(transparent).u32(resize).u32(layer);
  }
  // The count is passed apart from the control bytes, and nothing here checks that the two agree.
  // Version 4 goes with control records made by head and common; versions 2 and 3 go with the
  // legacy layout. The size words exist from version 3 on.
  static std::vector<uint8_t> form(uint32_t count, const Bytes& controls, uint32_t version = 4) {
    Bytes b;
    b.u32(version).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0);
    if (version >= 3) b.u32(120).u32(80);
    b.u32(count);
    b.data.insert(b.data.end(), controls.data.begin(), controls.data.end());
    return b.data;
  }
  static bool readInto(Form& f, const std::vector<uint8_t>& bytes) {
    test::ReadStream in(bytes);
    return f.readFrom(*in);
  }
  test::TestResources res;
};

TEST_F(FormTest, RegistriesFindTheFirstEntryOfANameAndNameTheControl) {
  RegisterControlType("Label", &Probe::create);  // a second "Label": the first entry wins
  // These controls are not added to a form, so the test owns them and holds them in smart
  // pointers.
  std::unique_ptr<Control> label(CreateControlByName("Label"));
  ASSERT_NE(dynamic_cast<LabelControl*>(label.get()), nullptr);
  EXPECT_EQ(label->typeName(), "Label");
  // The level monitor answers to this second name as well, and the control reports the name it was
  // asked for, not one fixed name per class. Old descriptions name the class this way.
  std::unique_ptr<Control> legacy(CreateControlByName("levelMonitor.dll"));
  ASSERT_NE(dynamic_cast<LevelMonitorControl*>(legacy.get()), nullptr);
  EXPECT_EQ(legacy->typeName(), "levelMonitor.dll");
  EXPECT_EQ(CreateControlByName("label"), nullptr);  // case counts
  EXPECT_EQ(CreateFormByName("Sub"), nullptr);
  RegisterFormType("Sub", []() { return new Form(); });
  std::unique_ptr<Form> sub(CreateFormByName("Sub"));
  EXPECT_NE(sub, nullptr);
  // Forms and controls have separate registries, so each needs its own clearing call.
  ClearFormTypes();
  EXPECT_EQ(CreateFormByName("Sub"), nullptr);
  ClearControlTypes();
  EXPECT_EQ(CreateControlByName("Generic"), nullptr);
}

TEST_F(FormTest, TheThirtySixByteDescriptionGivesAnEmptyFormOfItsSizeAndBackground) {
  Form f;
  ASSERT_TRUE(readInto(f, description36()));
  EXPECT_EQ(f.getSize(), TPoint(208, 32));
  EXPECT_EQ(f.background().fillMode(), 3u);
  EXPECT_EQ(f.background().colour(), 0xFFB0B0B0u);
  EXPECT_EQ(f.background().pictureId(), 28u);
  EXPECT_TRUE(f.controls().empty());
  // Writing must give back the bytes that were read, including the words the test does not check
  // one by one.
  test::WriteStream out;
  ASSERT_TRUE(f.writeTo(*out));
  EXPECT_EQ(out.bytes(), description36());
}

TEST_F(FormTest, PreferredNamesMakeTheApplicationClassWhenRegisteredElseTheTypeName) {
  Bytes controls;
  // The head carries two names: the type "Label", which is registered, and the preferred
  // "PicturePreview", which at first is not. The word after the common record begins the label's
  // own tail.
  common(head(controls, 3, "Label", "PicturePreview"), {1, 2, 3, 4}).u32(1);
  // The label tail: version, then a version-1 look of background and caption.
  controls.u32(1).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(1).u32(1).u32(0).u32(0).u32(0).str("x");
  const std::vector<uint8_t> bytes = form(1, controls);
  {
    Form f;
    ASSERT_TRUE(readInto(f, bytes));
    ASSERT_EQ(f.controls().size(), 1u);
    EXPECT_NE(dynamic_cast<LabelControl*>(f.controls()[0]), nullptr);
    EXPECT_EQ(f.controls()[0]->typeName(), "Label");
    EXPECT_EQ(f.controls()[0]->preferredTypeName(), "PicturePreview");
    EXPECT_EQ(static_cast<LabelControl*>(f.controls()[0])->getText(), "x");
  }
  // The factory makes a LabelControl under the new name, so the same bytes, label tail included,
  // can be read again. Only the registration differs between the two blocks.
  RegisterControlType("PicturePreview", []() -> Control* { return new LabelControl(); });
  {
    Form f;
    ASSERT_TRUE(readInto(f, bytes));
    ASSERT_EQ(f.controls().size(), 1u);
    EXPECT_EQ(f.controls()[0]->typeName(), "PicturePreview");  // the name it was made by
    EXPECT_EQ(f.controls()[0]->preferredTypeName(), "PicturePreview");
  }
  Bytes unknown;
  common(head(unknown, 3, "Nope", "AlsoNope"), {1, 2, 3, 4});
  Bytes good;
  common(head(good, 4, "Generic", ""), {0, 0, 5, 5});
  // The good record has to come first: the test shows that a failure at the second control leaves
  // the first in the form. Neither name of the second record is registered, so there is no class
  // to fall back on.
  Bytes both = good;
  both.data.insert(both.data.end(), unknown.data.begin(), unknown.data.end());
  Form f;
  EXPECT_FALSE(readInto(f, form(2, both)));
  ASSERT_EQ(f.controls().size(), 1u);  // read before the failure: stays
  EXPECT_EQ(f.controls()[0]->id(), 4u);
}

TEST_F(FormTest, UnsavedIdsAreNeitherWrittenNorCountedAndLayersAreStoredAsRead) {
  Bytes controls;
  // Layer 9 is a value setLayer would not keep, since it turns 8 and 255 into 6. Reading takes it
  // unchanged, so writing the description back does not alter it.
  common(head(controls, 1, "Generic", ""), {0, 0, 10, 10}, 9);
  common(head(controls, 2, "Generic", ""), {0, 0, 10, 10}, 2, 0, 0x12);
  const std::vector<uint8_t> bytes = form(2, controls);
  Form f;
  ASSERT_TRUE(readInto(f, bytes));
  ASSERT_EQ(f.controls().size(), 2u);
  EXPECT_EQ(f.getControl(1)->layer(), 9u);
  EXPECT_EQ(f.getControl(2)->resizeMode(), 0x12u);
  EXPECT_FALSE(f.getControl(2)->isTransparent());
  test::WriteStream same;
  ASSERT_TRUE(f.writeTo(*same));
  // Written in the form's order (layer 2 first).
  Bytes expected;
  common(head(expected, 2, "Generic", ""), {0, 0, 10, 10}, 2, 0, 0x12);
  common(head(expected, 1, "Generic", ""), {0, 0, 10, 10}, 9);
  EXPECT_EQ(same.bytes(), form(2, expected));

  auto* extra = new GenericControl();
  // With the top bit set, the id marks the control as not to be saved. The form now holds three
  // controls, yet the output must still say two; a count that included this one would promise a
  // record that is not there.
  extra->setId(0x80000000u);
  f.addControl(extra);
  test::WriteStream out;
  ASSERT_TRUE(f.writeTo(*out));
  EXPECT_EQ(out.bytes(), form(2, expected));
}

TEST_F(FormTest, LegacyRecordsFindTheirTypeByFileNameUpToVersionThree) {
  // id, rectangle, then the legacy common record: version, short string, fields of the version.
  auto legacy = [](uint32_t version) {
    Bytes b;
    b.u32(7).u32(2).u32(3).u32(30).u32(13).u32(version);
    const std::string name = "C:\\x\\levelMonitor.dll";
    b.u8(static_cast<uint8_t>(name.size()));
    b.data.insert(b.data.end(), name.begin(), name.end());
    b.u32(0).u32(0);  // version 2: two ignored words
    if (version == 5) b.u32(1).u32(0x12);
    // the level monitor's own record, version 3
    b.u32(3).u32(1).u32(0).u32(255).u32(0);
    return b;
  };
  Form f;
  // The form version picks the control layout as well as the presence of the size. Here version 2
  // brings a legacy record and leaves the form at its default 300 x 200.
  ASSERT_TRUE(readInto(f, form(1, legacy(2), 2)));
  ASSERT_EQ(f.controls().size(), 1u);
  EXPECT_NE(dynamic_cast<LevelMonitorControl*>(f.controls()[0]), nullptr);
  EXPECT_EQ(f.controls()[0]->rect(), TRect(2, 3, 30, 13));
  EXPECT_EQ(f.controls()[0]->id(), 7u);
  EXPECT_EQ(f.getSize(), TPoint(300, 200));  // version 2 has no size
  Form g;
  EXPECT_FALSE(readInto(g, form(1, legacy(5), 3)));
  EXPECT_TRUE(g.controls().empty());
}

TEST_F(FormTest, LegacyCommonRecordsOfEveryVersionGiveTransparencyAndResizeMode) {
  // The value 9 stands where a word must have no effect. The second word counts as transparency
  // only from version 3 on: {9, 9} in version 2 leaves the default of true, while {9, 0, 9} in
  // version 3 gives false. The resize mode is taken from the third word in version 5; in version 3
  // the third word is ignored.
  struct Case {
    uint32_t version;
    std::vector<uint32_t> fields;  // after the short string
    bool transparent;
    uint32_t resize;
  } cases[] = {
      {1, {9}, true, 0},
      {2, {9, 9}, true, 0},
      {3, {9, 0, 9}, false, 0},
      {4, {9, 0}, false, 0},
      {5, {9, 0, 0x21}, false, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Bytes b;
    // The negative edges are stored as unsigned words, -1 as 0xFFFFFFFF, and must come back
    // signed, because a control may start left of or above its form.
    b.u32(4).u32(-1).u32(-2).u32(20).u32(10).u32(c.version);
    const std::string name = c.version < 4 ? "D:\\forms\\old\\Generic" : "Generic";
    // The short string has a one-byte length, so a name here must stay below 256 characters.
    b.u8(static_cast<uint8_t>(name.size()));
    b.data.insert(b.data.end(), name.begin(), name.end());
    for (uint32_t v : c.fields) b.u32(v);
    Form f;
    ASSERT_TRUE(readInto(f, form(1, b, 3)));
    ASSERT_EQ(f.controls().size(), 1u);
    const Control& control = *f.controls()[0];
    EXPECT_EQ(control.typeName(), "Generic");
    EXPECT_EQ(control.rect(), TRect(-1, -2, 20, 10));
    EXPECT_EQ(control.isTransparent(), c.transparent);
    EXPECT_EQ(control.resizeMode(), c.resize);
    EXPECT_EQ(control.layer(), 3u);  // the class default
    EXPECT_EQ(f.getSize(), TPoint(120, 80));
  }
}

TEST_F(FormTest, KeysGoTopDownToTheFirstThatTakesThemOtherEventsToEveryShownControl) {
  Form f;
  auto* bottom = new Probe();
  auto* middle = new Probe();
  auto* top = new Probe();
  f.addControl(bottom);
  f.addControl(middle);
  f.addControl(top);
  top->setEnabled(false);  // skipped for keys
  middle->handles = true;
  // The walk starts at the control added last. The top one is disabled and passed over, the middle
  // one answers true, and so the bottom one must not see the key.
  EXPECT_TRUE(f.onEvent(1100, nullptr));
  EXPECT_TRUE(top->events.empty());
  EXPECT_EQ(middle->events, (std::vector<int>{1100}));
  EXPECT_TRUE(bottom->events.empty());
  bottom->setShown(false);
  EXPECT_TRUE(f.onEvent(1200, nullptr));  // disabled ones too, none stopping the others
  EXPECT_EQ(top->events, (std::vector<int>{1200}));
  EXPECT_EQ(middle->events, (std::vector<int>{1100, 1200}));
  EXPECT_TRUE(bottom->events.empty());  // hidden
  // Without drag data there is no point to look for a control at, so the answer is false.
  EXPECT_FALSE(f.onEvent(kEventDrop, nullptr));
  WKA::DragState drag;
  drag.x = 5;
  drag.y = 5;
  // A drag goes to the control under its point, so the middle probe needs a rectangle that holds
  // (5, 5).
  middle->setRect({0, 0, 10, 10});
  EXPECT_TRUE(f.onEvent(kEventDragOver, &drag));
  EXPECT_EQ(middle->events.back(), kEventDragOver);
}

TEST_F(FormTest, LoadAnswersFalseAfterAFailedReadAndKeepsWhatWasRead) {
  ResourceProvider provider;
  Form f;
  f.setResourceProvider(&provider);
  // A description that cannot be found changes nothing: the id stays at -1 and the form stays
  // closed. This differs from the next case, where the description exists but ends too early;
  // there the id is taken and the form opens although the answer is false.
  EXPECT_FALSE(f.load(4));  // no such description
  EXPECT_EQ(f.descriptionId(), -1);
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.load(6));  // cut after its count
  EXPECT_EQ(f.descriptionId(), 6);
  EXPECT_TRUE(f.isOpen());
  // The same form loads again without being closed first, and a good description replaces the size
  // and id left by the failed one.
  ASSERT_TRUE(f.load(5));
  EXPECT_EQ(f.getSize(), TPoint(208, 32));
  EXPECT_EQ(f.descriptionId(), 5);
}

TEST_F(FormTest, ADescriptionCutAtEveryLengthReadsFalse) {
  Bytes controls;
  common(head(controls, 1, "Generic", "Pref"), {0, 0, 10, 10});
  common(head(controls, 2, "LevelMonitor", ""), {0, 0, 10, 10}).u32(3).u32(1).u32(51).u32(255).u32(0);
  common(head(controls, 3, "Label", ""), {0, 0, 10, 10}).u32(1);
  controls.u32(2).u32(1).u32(1).u32(0xFFB0B0B0u).u32(1).u32(0).u32(1).u32(1).u32(0).u32(0).u32(0).str("text");
  controls.u32(1).u32(1).u32(1).u32(1);
  // One control of each registered class, so that the cuts below fall inside every kind of tail as
  // well as inside the heads and common records.
  const std::vector<uint8_t> full = form(3, controls);
  {
    Form f;
    ASSERT_TRUE(readInto(f, full));
    test::WriteStream out;
    // The round trip shows that the sample is complete and in the current format. Without it, the
    // failures below could come from a faulty sample instead of from the cut.
    ASSERT_TRUE(f.writeTo(*out));
    EXPECT_EQ(out.bytes(), full);
  }
  // The loop runs from an empty input up to one byte short of the whole. Each must be refused, so
  // no field at the end may be treated as optional.
  for (size_t n = 0; n < full.size(); ++n) {
    Form f;
    EXPECT_FALSE(readInto(f, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)))) << n;
  }
  // A string length of 0xFFFFFFFF, in the type name and in a caption.
  Bytes badName;
  // The largest possible length, with no text behind it. Adding it to a position in 32 bits would
  // wrap round and could pass a bounds check, so the reader must refuse it against what is left.
  badName.u32(1).u32(1).u32(0xFFFFFFFFu);
  Form f;
  EXPECT_FALSE(readInto(f, form(1, badName)));
  std::vector<uint8_t> badText = full;
  // Counted from the end: 16 bytes for the four words behind the text, 4 for the letters of "text"
  // and 4 for the length word itself. Changing the label's tail means changing this sum.
  const size_t at = full.size() - 16 - 4 - 4;  // the label text's length
  badText[at] = badText[at + 1] = badText[at + 2] = badText[at + 3] = 0xFF;
  EXPECT_FALSE(readInto(f, badText));
}

TEST_F(FormTest, ControlsKeepLayerOrderAndRaiseWithinTheirLayer) {
  Form f;
  auto* a = new Probe(3);
  auto* b = new Probe(0);
  auto* c = new Probe(3);
  f.addControl(a);
  f.addControl(b);
  f.addControl(c);
  // The list runs from the bottom to the top: lower layers first, and within a layer in the order
  // of adding. So b on layer 0 moves ahead of a, while c stays behind a.
  EXPECT_EQ(f.controls(), (std::vector<Control*>{b, a, c}));
  EXPECT_TRUE(a->enabled() && a->shown());
  // Taking the flags also clears them, so the check after the raise sees only what the raise
  // itself marked. A raise that changes no order must not cause a repaint.
  c->takeDirtyFlags();
  f.raiseControl(c);  // already the last of its layer
  EXPECT_EQ(c->dirtyFlags(), 0u);
  f.raiseControl(a);
  EXPECT_EQ(f.controls(), (std::vector<Control*>{b, c, a}));
  // A null control is ignored; the list compared at the end still has its three entries.
  f.addControl(nullptr);
  // Layer 7 is the highest that is kept. Larger values become 6, not 7, so a value out of range
  // does not reach the top layer by accident.
  a->setLayer(7);
  EXPECT_EQ(a->layer(), 7u);
  b->setLayer(8);
  EXPECT_EQ(b->layer(), 6u);
  c->setLayer(255);
  EXPECT_EQ(c->layer(), 6u);
  // Still attached? The form is not open, so the layer change did not reach it.
  EXPECT_EQ(f.controls(), (std::vector<Control*>{b, c, a}));
}

TEST_F(FormTest, ResizeModesMoveAndStretchControls) {
  // The low hex digit rules the horizontal, the next one the vertical: 0 stays, 1 stretches, 2
  // moves, 3 moves by half the growth. From 300 x 200 to 310 x 220 the growth is 10 and 20, so
  // 0x12 moves right by 10 and stretches down by 20. Halves are cut: a growth of 1 moves by 0, a
  // growth of 4 by 2. Mode 0x104 has no effect.
  struct Case {
    uint32_t mode;
    TPoint to;
    TRect expected;
  } cases[] = {
      {0x00, {310, 220}, {10, 10, 20, 20}}, {0x01, {310, 220}, {10, 10, 30, 20}},
      {0x02, {310, 220}, {20, 10, 30, 20}}, {0x03, {301, 200}, {10, 10, 20, 20}},
      {0x02, {301, 200}, {11, 10, 21, 20}}, {0x03, {304, 200}, {12, 10, 22, 20}},
      {0x12, {310, 220}, {20, 10, 30, 40}}, {0x20, {310, 220}, {10, 30, 20, 40}},
      {0x30, {310, 206}, {10, 13, 20, 23}}, {0x104, {310, 220}, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    Form f;
    // Must come before setSize, since a form that is not resizable leaves its controls where they
    // are, as the last part of this test shows.
    f.setResizable(true, {0, 0});
    auto* p = new Probe();
    p->setRect({10, 10, 20, 20});
    p->setResizeMode(c.mode);
    f.addControl(p);
    f.setSize(c.to);
    EXPECT_EQ(p->rect(), c.expected) << std::hex << c.mode;
  }
  Form fixed;  // not resizable: the size changes, the controls stay
  auto* p = new Probe();
  p->setRect({10, 10, 20, 20});
  p->setResizeMode(0x11);
  fixed.addControl(p);
  fixed.setSize({400, 400});
  EXPECT_EQ(fixed.getSize(), TPoint(400, 400));
  EXPECT_EQ(p->rect(), TRect(10, 10, 20, 20));
}

TEST_F(FormTest, MousePressesGoTopFirstAndHiddenEnabledControlsGetMoves) {
  // Id 1003 tells a control that the mouse has come over it, and it follows the mouse event
  // itself. In the second row the upper probe declines the press, so the lower one gets 1000 too,
  // but no 1003, because the upper one remains the hover control. A disabled control is passed
  // over, while a hidden one is not.
  struct Case {
    bool upperHandles;
    bool upperEnabled;
    bool lowerShown;
    int id;
    std::vector<int> upper, lower;
    bool handled;
  } cases[] = {
      {true, true, true, kEventMouseButton, {1000, 1003}, {}, true},
      {false, true, true, kEventMouseButton, {1000, 1003}, {1000}, false},
      {false, false, true, kEventMouseButton, {}, {1000, 1003}, false},
      {false, false, false, kEventMouseMove, {}, {1001, 1003}, false},  // hidden but enabled
  };
  for (const Case& c : cases) {
    Form f;
    auto* lower = new Probe();
    auto* upper = new Probe();
    lower->setRect({0, 0, 20, 20});
    upper->setRect({5, 5, 25, 25});
    f.addControl(lower);
    f.addControl(upper);
    upper->handles = c.upperHandles;
    upper->setEnabled(c.upperEnabled);
    lower->setShown(c.lowerShown);
    // The point (10, 10) lies in both rectangles, so the outcome depends on the order and the
    // flags alone.
    MouseEventRecord at{10, 10, 0, 1, 0};
    EXPECT_EQ(f.onEvent(c.id, &at), c.handled);
    EXPECT_EQ(upper->events, c.upper);
    EXPECT_EQ(lower->events, c.lower);
    EXPECT_EQ(f.hoverControl(), c.upperEnabled ? static_cast<Control*>(upper) : lower);
  }
  Form f;
  auto* a = new Probe();
  a->setRect({0, 0, 10, 10});
  f.addControl(a);
  MouseEventRecord at{3, 3, 0, 1, 0};
  f.onEvent(kEventMouseMove, &at);
  f.setCapture(a);
  MouseEventRecord away{50, 50, 0, 1, 0};
  // The point is outside the probe, yet capture sends the move there. No leaving event comes with
  // it, so the probe stays the hover control, which is why the later kEventMouseLeft still reaches
  // it.
  f.onEvent(kEventMouseMove, &away);  // captured: the capture control alone
  EXPECT_EQ(a->events, (std::vector<int>{1001, 1003, 1001}));
  EXPECT_TRUE(f.onEvent(kEventCaptureLost, nullptr));
  EXPECT_EQ(f.captureControl(), nullptr);
  EXPECT_TRUE(f.onEvent(kEventCaptureLost, nullptr));  // handled without a capture control too
  f.onEvent(kEventMouseLeft, &away);
  EXPECT_EQ(a->events.back(), kEventMouseLeft);
  EXPECT_EQ(f.hoverControl(), nullptr);
  f.setCapture(a);
  // The form must let go of the capture as it removes the control; otherwise captureControl would
  // return a pointer to a control that is gone.
  f.deleteControl(a->id());  // removing the capture control releases the capture
  EXPECT_EQ(f.captureControl(), nullptr);
}

TEST_F(FormTest, ControlTimersFireOnEveryReloadPlusOneTickAndSurviveChangesInATick) {
  Form f;
  auto* every = new Probe();
  auto* tenth = new Probe();
  auto* changer = new Probe();
  every->setId(1);
  tenth->setId(2);
  changer->setId(3);
  f.addControl(every);
  f.addControl(tenth);
  f.addControl(changer);
  f.open();
  every->startTimer(1, 0);
  // A reload of 10 means ten ticks are counted down and the timer fires on the one after, so 22
  // ticks give two events. A reload of 0 fires on each tick.
  tenth->startTimer(1, 10);
  int changerTicks = 0;
  // Changes the timer list while the form is walking it, with one removal behind the current
  // entry, one of the current entry and one ahead. The walk must neither skip an entry nor call a
  // removed one, and must leave a new entry for the next tick.
  changer->onTick = [&](Probe& self) {
    ++changerTicks;
    self.stopTimer(5);          // itself
    f.removeTimer(every, 1);    // an entry already visited
    f.removeTimer(tenth, 2);    // an entry still ahead
    self.startTimer(6, 0);      // joins from the next tick
  };
  for (int i = 0; i < 22; ++i) f.onEvent(kEventTimerTick, nullptr);
  EXPECT_EQ(std::count(every->events.begin(), every->events.end(), kEventTimerTick), 22);
  EXPECT_EQ(std::count(tenth->events.begin(), tenth->events.end(), kEventTimerTick), 2);  // ticks 11 and 22
  changer->startTimer(5, 0);
  // Added after the changer's timer 5, so that this entry is still ahead when the changer removes
  // it. The order of these two calls is what makes the case.
  f.addTimer(tenth, 2, 0);
  f.onEvent(kEventTimerTick, nullptr);
  EXPECT_EQ(changerTicks, 1);
  EXPECT_EQ(std::count(every->events.begin(), every->events.end(), kEventTimerTick), 23);  // visited before
  EXPECT_EQ(std::count(tenth->events.begin(), tenth->events.end(), kEventTimerTick), 2);   // neither the old nor the removed
  // What remains is the tenth probe's timer 1, which is between two firings, and the changer's new
  // timer 6, which was appended last.
  ASSERT_EQ(f.timers().size(), 2u);
  EXPECT_EQ(f.timers()[1].timerId, 6u);
  // Timer 6 runs the same callback again, so it now asks to remove entries that no longer exist.
  // Such requests must do nothing.
  f.onEvent(kEventTimerTick, nullptr);
  EXPECT_EQ(std::count(changer->events.begin(), changer->events.end(), kEventTimerTick), 2);  // timer 6
  f.deleteControl(3);  // removing a control removes its timers
  ASSERT_EQ(f.timers().size(), 1u);
  EXPECT_EQ(f.timers()[0].control, tenth);
}

TEST_F(FormTest, LevelMonitorFramesFollowValueAndRangeInSixtyFourBits) {
  ResourceProvider provider;
  // Opens picture map 1 and font map 1 from the fixture. The provider has to be open before the
  // form is, because the monitor takes its size from picture 51 on attaching.
  ASSERT_TRUE(provider.open(1, 1));
  Form f;
  f.setResourceProvider(&provider);
  auto* m = new LevelMonitorControl();
  m->setRect({10, 30, 110, 40});
  m->setPicture(51);
  f.addControl(m);
  f.open();
  EXPECT_EQ(m->levelFrames(), 10u);
  EXPECT_EQ(m->rect(), TRect(10, 30, 14, 33));  // one frame's size
  // The frame is frames x value / range, held at the last one. With 10 frames and a range of 255,
  // 128 gives 1280 / 255 = 5, while 255 would give 10 and is held at 9.
  struct {
    uint32_t value, frame;
  } cases[] = {{0, 0}, {128, 5}, {255, 9}, {1000, 9}};
  for (auto c : cases) {
    m->setValue(c.value);
    EXPECT_EQ(m->shownFrame(), c.frame) << c.value;
  }
  m->setRange(0xFFFFFFFFu);
  // In 32 bits, 10 x 0x80000000 would be cut to 0 and show frame 0. The full product divided by
  // 0xFFFFFFFF gives 5.
  m->setValue(0x80000000u);  // 10 x value needs more than 32 bits
  EXPECT_EQ(m->shownFrame(), 5u);
  // The value is still large here, so the range has to be tested before the division.
  m->setRange(0);
  EXPECT_EQ(m->shownFrame(), 0u);  // a range of 0 shows the first frame
  EXPECT_FALSE(m->isTransparent());
  // The form is closed and emptied before the provider, so no control is left using a picture when
  // the provider goes.
  f.close();
  f.removeAllControls();
  provider.close();
}

TEST_F(FormTest, ALabelWithAPictureFitsItsRectangleWhenAttached) {
  ResourceProvider provider;
  ASSERT_TRUE(provider.open(1, 1));
  Form f;
  f.setResourceProvider(&provider);
  auto* label = new LabelControl();
  EXPECT_EQ(label->layer(), 0u);
  label->setRect({10, 10, 200, 30});
  // Both settings are needed: the fill mode says that a picture is the background, and the next
  // line says which one. The fitting happens on attaching, when the form opens, and keeps the top
  // left corner: 10 + 40 = 50 and 10 + 12 = 22.
  label->setFillMode(Background::kPicture);
  label->setBackgroundPicture(label->look(), 50);
  f.addControl(label);
  f.open();
  EXPECT_EQ(label->rect(), TRect(10, 10, 50, 22));
  // Clears what opening has marked, so that the two checks below see the text changes alone.
  label->takeDirtyFlags();
  label->setText("");
  EXPECT_EQ(label->dirtyFlags(), 0u);  // the same text: nothing
  label->setText("A");
  EXPECT_EQ(label->dirtyFlags(), 0xFFFFu);
  f.removeAllControls();
  f.close();
  provider.close();
}

TEST_F(FormTest, UpdateRegionsAndOcclusionDecideWhatIsPainted) {
  struct Case {
    int mode;
    int lowerDraws, upperDraws;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 0, 1}};
  for (const Case& c : cases) {
    Form f;
    // With no background fill the form itself is not opaque, so any opaque area reported comes
    // from the controls.
    f.setBackgroundFillMode(Background::kNothing);
    f.setOcclusionMode(c.mode);
    auto* lower = new Probe(3, true);
    auto* upper = new Probe(4, true);
    lower->setRect({10, 10, 30, 30});
    upper->setRect({10, 10, 30, 30});
    f.addControl(lower);
    f.addControl(upper);
    WKA::Picture target;
    target.setSize(300, 200, true);
    QB::Region region;
    // A new form has its whole area waiting to be painted. Taking the region also empties it, so
    // the second call below answers false until something is invalidated.
    ASSERT_TRUE(f.takeUpdateRegion(region, 0));
    EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 300, 200}));
    f.paint(target, region);
    EXPECT_EQ(lower->draws, c.lowerDraws) << c.mode;
    EXPECT_EQ(upper->draws, c.upperDraws) << c.mode;
    QB::Region opaque;
    EXPECT_EQ(f.getOpaqueRegion(opaque), c.mode != 0);
    EXPECT_FALSE(f.takeUpdateRegion(region, 0));
    upper->invalidate(0);
    ASSERT_TRUE(f.takeUpdateRegion(region, 0));
    EXPECT_EQ(region.box(), (QB::RegionRect{10, 10, 30, 30}));
  }
  Form empty;
  empty.setSize({0, 0});
  QB::Region r;
  // The answer says that an update was waiting, not that it has any area. A caller must check the
  // region as well.
  EXPECT_TRUE(empty.takeUpdateRegion(r, 0));
  EXPECT_TRUE(r.isEmpty());
}

// A form that counts its background rectangles.
class CountingForm : public Form {
 public:
  void drawBackground(WKA::Picture& picture, const TRect& area, const TRect& clip) override {
    // Records the rectangle and then hands on to the base class, so counting does not change what
    // is painted.
    backgrounds.push_back(clip);
    Form::drawBackground(picture, area, clip);
  }
  std::vector<TRect> backgrounds;
};

TEST_F(FormTest, OcclusionModesDecideTheControlsPaintedAndTheBackgroundDrawn) {
  // Mode 0 hides nothing, mode 1 saves the background under opaque controls, and mode 2 also
  // leaves out controls that are covered. In the row with layers 6 and 7 the upper probe hides
  // nothing, but the lower one is opaque itself, so the background is still saved.
  struct Case {
    int mode;
    uint32_t lowerLayer, upperLayer;
    bool upperOpaque;
    TRect update;
    int lowerDraws, upperDraws;
    size_t backgrounds;
  } cases[] = {
      {2, 3, 4, true, {12, 12, 20, 20}, 0, 1, 0},   // inside the opaque area: no background
      {1, 3, 4, true, {12, 12, 20, 20}, 1, 1, 0},
      {0, 3, 4, true, {12, 12, 20, 20}, 1, 1, 1},
      {2, 6, 7, true, {12, 12, 20, 20}, 1, 1, 0},   // layer 7 hides nothing
      {2, 3, 4, false, {12, 12, 20, 20}, 1, 1, 0},  // a transparent control hides nothing
      {2, 3, 4, true, {0, 0, 15, 15}, 0, 1, 1},     // partly covered: drawn whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CountingForm f;
    f.setBackgroundFillMode(Background::kNothing);
    f.setOcclusionMode(c.mode);
    auto* lower = new Probe(c.lowerLayer, true);
    auto* upper = new Probe(c.upperLayer, c.upperOpaque);
    lower->setRect({10, 10, 30, 30});
    upper->setRect({10, 10, 30, 30});
    f.addControl(lower);
    f.addControl(upper);
    WKA::Picture target;
    target.setSize(300, 200, true);
    // The region is built by hand instead of being taken from the form, so each row paints exactly
    // its own rectangle whatever the form has waiting.
    QB::Region region({c.update.mLeft, c.update.mTop, c.update.mRight, c.update.mBottom});
    f.paint(target, region);
    EXPECT_EQ(lower->draws, c.lowerDraws);
    EXPECT_EQ(upper->draws, c.upperDraws);
    EXPECT_EQ(f.backgrounds.size(), c.backgrounds);
  }
  // Mode 2 without an opaque control: every rectangle gets its background, a transparent form
  // reports no opaque part; an opaque background makes the whole form opaque.
  CountingForm f;
  f.setBackgroundFillMode(Background::kNothing);
  f.setOcclusionMode(2);
  f.addControl(new Probe(3, false));
  WKA::Picture target;
  target.setSize(300, 200, true);
  QB::Region region({0, 0, 5, 5});
  f.paint(target, region);
  EXPECT_EQ(f.backgrounds.size(), 1u);
  QB::Region opaque;
  EXPECT_FALSE(f.getOpaqueRegion(opaque));
  // The fill mode alone changes the answer: a coloured background covers the form completely, even
  // though its one control is transparent.
  f.setBackgroundFillMode(Background::kColour);
  ASSERT_TRUE(f.getOpaqueRegion(opaque));
  EXPECT_EQ(opaque.box(), (QB::RegionRect{0, 0, 300, 200}));
}

// A container that records the form's requests.
class Container : public FormContainer {
 public:
  void onControlEnabledChanged(Control*) override {}
  void onControlShownChanged(Control*) override {}
  // Stores the flag beside the control, because the form also reports a control that cannot take
  // the focus; the pair {control, false} means that the focus is to be taken away.
  void requestFocus(Control* control, Form*, bool can) override { focus.push_back({control, can}); }
  void setKeyboardGrab(Control*, bool) override {}
  void onFormRegionsChanged() override {}
  // The counter is raised before the comparison, so the answer is true from the first call on.
  // releaseMouse works the same way.
  bool captureMouse(Form*) override { return ++captures > 0; }
  bool releaseMouse() override { return ++releases > 0; }
  void setCursor(Form*, int) override {}
  void resetCursor() override {}
  void onFormOpened(Form*) override {}
  // The conversions report success and leave the coordinates alone, so window, screen and form
  // share one origin here.
  bool pointToScreen(Form*, TPoint&) override { return true; }
  bool pointToWindow(Form*, TPoint&) override { return true; }
  bool rectToScreen(Form*, TRect&) override { return true; }
  bool rectToWindow(Form*, TRect&) override { return true; }
  std::vector<std::pair<Control*, bool>> focus;
  int captures = 0, releases = 0;
};

class Listener : public ControlListener {
 public:
  // Keeps only the event id; the control's id and the data are dropped. The answer true is what
  // notifyListenersPair passes back in the test below.
  bool onControlEvent(uint32_t, int eventId, void*) override {
    heard.push_back(eventId);
    return true;
  }
  std::vector<int> heard;
};

TEST_F(FormTest, TheControlBaseReachesItsFormAndItsListeners) {
  Container container;
  Form f;
  f.setContainer(&container);
  auto* p = new Probe();
  p->setRect({10, 10, 20, 20});
  f.addControl(p);
  f.open();
  QB::Region taken;
  // Uses up the updates left from adding and opening, so that each region taken below shows one
  // move alone.
  f.takeUpdateRegion(taken, 0);
  f.takeUpdateRegion(taken, 0);
  p->setRect({5, 5, 25, 25});  // contains the old one: nothing uncovered
  ASSERT_TRUE(f.takeUpdateRegion(taken, 0));
  EXPECT_EQ(taken.box(), (QB::RegionRect{5, 5, 25, 25}));
  p->setRect({30, 5, 50, 25});  // the old area is uncovered
  // The old area {5, 5, 25, 25} and the new one {30, 5, 50, 25} do not touch; box() gives the
  // rectangle round both, gap included.
  ASSERT_TRUE(f.takeUpdateRegion(taken, 0));
  EXPECT_EQ(taken.box(), (QB::RegionRect{5, 5, 50, 25}));

  Listener a;
  p->addListener(&a);
  // Adding the same listener twice keeps two entries. One notification is therefore heard twice,
  // and one removal leaves one entry behind.
  p->addListener(&a);
  p->setFocused(true);  // cannot take focus: nothing
  EXPECT_FALSE(p->focused());
  EXPECT_TRUE(a.heard.empty());
  EXPECT_TRUE(p->notifyListenersPair(1, 2));
  EXPECT_EQ(a.heard, (std::vector<int>{kEventValuePair, kEventValuePair}));
  p->removeListener(&a);
  EXPECT_EQ(p->listeners().size(), 1u);

  // A left double-click on a control that cannot take focus takes the focus away.
  MouseEventRecord click{35, 10, 0, 1, 3};
  p->handles = false;
  // The qualified call goes past the probe's override to the base class, which is where the focus
  // request is made.
  p->Control::onEvent(kEventMouseButton, &click);
  ASSERT_EQ(container.focus.size(), 1u);
  EXPECT_EQ(container.focus[0], (std::pair<Control*, bool>{p, false}));
  p->captureMouse();
  EXPECT_TRUE(p->hasCapture());
  p->setShown(false);  // hidden: the capture goes
  EXPECT_FALSE(p->hasCapture());
  EXPECT_EQ(container.captures, 1);
  EXPECT_EQ(container.releases, 1);
  f.setContainer(nullptr);
}

TEST_F(FormTest, AResourceProviderOpensOnceAndHoldsNothingWhenASetFails) {
  ResourceProvider provider;
  ASSERT_TRUE(provider.open(1, 1));
  PictureManager* pictures = provider.pictureManager();
  // No maps numbered 2 are set up, so true here can only mean that an open provider ignores the
  // call. The unchanged manager pointer confirms it.
  EXPECT_TRUE(provider.open(2, 2));  // already open: unchanged
  EXPECT_EQ(provider.pictureManager(), pictures);
  provider.close();
  EXPECT_FALSE(provider.isOpen());
  // Picture map 1 exists, so only the font half fails. The picture half must then be given up
  // again, which the two null managers show.
  EXPECT_FALSE(provider.open(1, 7));  // no font map 7
  EXPECT_FALSE(provider.isOpen());
  EXPECT_EQ(provider.pictureManager(), nullptr);
  EXPECT_EQ(provider.fontManager(), nullptr);
  // Closing a provider that is not open must do no harm, so callers need not check first.
  provider.close();
}

TEST(FormLibrary, InitChecksItsVersionAndRunsOnce) {
  // Each EXPECT_EXIT runs its statement in a child process, so an exit there leaves the state of
  // this process untouched. The first three cases therefore meet a library that is not yet
  // initialised, and the real call comes after them.
  EXPECT_EXIT(Init_PXG(0x3000000, 0x50031), ::testing::ExitedWithCode(1), "Error pxg/src/Init_PXG:117");
  EXPECT_EXIT(Init_PXG(0x3000001, 0x60031), ::testing::ExitedWithCode(1), "Error pxg/src/Init_PXG:111");
  EXPECT_EXIT(Init_PXG(0x3000000, 0x60032), ::testing::ExitedWithCode(1), "Error pxg/src/Init_PXG:114");
  ASSERT_TRUE(Init_PXG(0x3000000, 0x60031));
  // Has to follow the successful call: the child process starts with the initialised state and so
  // reaches the check against a second start.
  EXPECT_EXIT(Init_PXG(0x3000000, 0x60031), ::testing::ExitedWithCode(1), "Error pxg/src/Init_PXG:56");
  // Registers a class after the start so that the last check can show that Exit_PXG empties the
  // registry.
  RegisterControlClass(&GenericControl::typeName, &GenericControl::create);
  Exit_PXG();
  EXPECT_FALSE(IsInitialised_PXG());
  EXPECT_EQ(CreateControlByName("Generic"), nullptr);
}

// A control that adds a control of its own while it attaches (as a list adds its cell editor).
class AttachCounter : public Control {
 public:
  explicit AttachCounter(AttachCounter* child) : mChild(child) {}
  // The base class attaches first, so the control already belongs to the form when it adds its
  // child. The child goes one layer up and so lands behind its parent in the list, in the part
  // that opening has yet to walk.
  void attach(Form* form) override {
    ++attaches;
    Control::attach(form);
    if (mChild != nullptr) {
      mChild->setLayer(mLayer + 1);
      form->addControl(mChild);
      // The form has the child now. Clearing the pointer keeps a later attach from adding the same
      // control a second time.
      mChild = nullptr;
    }
  }
  int attaches = 0;

 private:
  AttachCounter* mChild;
};

TEST(FormOpen, AControlAddedWhileAnotherAttachesIsAttachedOnce) {
  ASSERT_TRUE(QB::InitRegions());
  {
    Form form;
    auto* child = new AttachCounter(nullptr);
    auto* parent = new AttachCounter(child);
    child->setId(2);
    parent->setId(1);
    form.addControl(parent);
    // The child can be attached by two routes: by addControl during its parent's attach, and by
    // the walk over the controls that is still going on. Just one of them may do it, so each
    // counter must be 1.
    form.open();
    EXPECT_EQ(parent->attaches, 1);
    EXPECT_EQ(child->attaches, 1);
    EXPECT_EQ(form.controls().size(), 2u);
  }
  // The inner block ends the form before the region service stops, since a form holds regions.
  QB::ExitRegions();
}

}  // namespace
}  // namespace VM::PXG
