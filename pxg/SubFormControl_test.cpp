// The sub-form control: the hosted form made on attach, its size, mouse points in its own
// coordinates, capture, keys and commands through the outer form, painting in place, the record
// tail, and forms that hold themselves through sub-forms.
#include "pxg/SubFormControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/DebugOutput.h"
#include "pxg/Form.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/DragDrop.h"

namespace VM::PXG {
namespace {

using test::Bytes;

struct Heard {
  int id;
  int32_t x, y;
  bool operator==(const Heard&) const = default;
};

// A control read from descriptions that records what reaches it; a press takes the capture.
class Probe : public Control {
 public:
  static Control* create() { return new Probe(); }
  bool onEvent(int id, void* data) override {
    if (id == kEventDragOver && data != nullptr) {
      const auto* state = static_cast<const WKA::DragState*>(data);
      heard.push_back({id, state->x, state->y});
      return true;
    }
    const auto* r = static_cast<const MouseEventRecord*>(data);
    const bool mouse = id >= 1000 && id <= 1099 && r != nullptr;
    heard.push_back({id, mouse ? r->x : 0, mouse ? r->y : 0});
    if (id == kEventMouseButton && r != nullptr && r->action == 1) captureMouse();
    if (id == kEventCaptureLost) ++captureLost;
    return id != kEventTimerTick;
  }
  std::vector<Heard> heard;
  int captureLost = 0;
};

// A form type whose forms are resizable.
class Stretchy : public Form {
 public:
  Stretchy() { setResizable(true, {0, 0}); }
};

// What shows the manager: no window, the test's resources.
class Owner : public ManagerContainer {
 public:
  explicit Owner(ResourceProvider* provider) : ManagerContainer(nullptr, nullptr, true) { setResourceProvider(provider); }
  WKA::WindowBase* getWindow() override { return nullptr; }
};

Bytes& common(Bytes& b, TRect r) {
  return b.u32(6).u32(r.mLeft).u32(r.mTop).u32(r.mRight).u32(r.mBottom).u8(1).u32(0).u32(3);
}
Bytes& subFormRecord(Bytes& b, uint32_t id, TRect r, const std::string& type, uint32_t formId, uint32_t version = 1) {
  b.u32(1).u32(id).str("SubForm").str("");
  return common(b, r).u32(version).str(type).u32(formId);
}
Bytes& probeRecord(Bytes& b, uint32_t id, TRect r) {
  b.u32(1).u32(id).str("Probe").str("");
  return common(b, r);
}
std::vector<uint8_t> description(int32_t w, int32_t h, uint32_t colour, uint32_t count, const Bytes& controls) {
  Bytes b;
  b.u32(4).u32(1).u32(1).u32(colour).u32(1).u32(0).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u32(count);
  b.data.insert(b.data.end(), controls.data.begin(), controls.data.end());
  return b.data;
}

constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kGreen = 0xFF00C000u;
constexpr uint32_t kHosted = 10;  // 60 x 40, green, a probe at its top-left

// Form 10 hosted by a sub-form control at (30, 20) of an outer form shown by a manager; the
// fixture pair 20 and 21 host each other, 22 hosts itself.
class SubFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    RegisterControlType("Probe", &Probe::create);
    SubFormControl::registerClass();
    RegisterFormType("Stretchy", []() -> Form* { return new Stretchy(); });
    Bytes probe;
    probeRecord(probe, 1, {0, 0, 20, 20});
    res.add("FRM", kHosted, description(60, 40, kGreen, 1, probe));
    Bytes to21, to20, to22;
    subFormRecord(to21, 1, {0, 0, 10, 10}, "", 21);
    subFormRecord(to20, 1, {0, 0, 10, 10}, "", 20);
    subFormRecord(to22, 1, {0, 0, 10, 10}, "", 22);
    res.add("FRM", 20, description(50, 50, kGreen, 1, to21));
    res.add("FRM", 21, description(40, 40, kGreen, 1, to20));
    res.add("FRM", 22, description(30, 30, kGreen, 1, to22));
    res.install();
    manager.setOwnerWindow(&owner);
  }
  void TearDown() override {
    manager.removeAllForms();
    ClearFormTypes();
    ClearControlTypes();
    QB::ExitRegions();
  }
  // The outer form (grey, 200 x 100) in the manager, holding a sub-form control.
  SubFormControl* hostIn(Form& outer, uint32_t formId, TRect rect, const std::string& type = "") {
    outer.setSize({200, 100});
    manager.addFormBelow(&outer, true);
    outer.setBackgroundColour(kGrey);  // opens the form
    auto* sub = new SubFormControl();
    sub->setId(5);
    sub->setRect(rect);
    sub->setFormId(formId);
    sub->setFormTypeName(type);
    outer.addControl(sub);
    return sub;
  }
  static Probe* probeOf(SubFormControl* sub) {
    return sub->hostedForm() != nullptr ? dynamic_cast<Probe*>(sub->hostedForm()->getControl(1)) : nullptr;
  }
  bool mouse(int id, int32_t x, int32_t y, int action) {
    MouseEventRecord r{x, y, 0, 1, action};
    const bool handled = manager.onEvent(id, &r);
    EXPECT_EQ(r.x, x);  // the caller's record holds its point again
    EXPECT_EQ(r.y, y);
    return handled;
  }
  test::TestResources res;
  ResourceProvider provider;
  Owner owner{&provider};
  FormManager manager;
};

TEST_F(SubFormTest, WithoutAResourceProviderThereIsNoHostedFormUntilALaterAttachHasOne) {
  Form outer;
  auto* sub = new SubFormControl();
  sub->setRect({30, 20, 50, 40});
  sub->setFormId(kHosted);
  outer.setBackgroundColour(kGrey);
  outer.setSize({100, 60});
  outer.addControl(sub);
  outer.open();
  EXPECT_EQ(sub->hostedForm(), nullptr);
  EXPECT_TRUE(sub->isTransparent());
  QB::Region opaque;
  EXPECT_FALSE(sub->getOpaqueRegion(opaque));
  EXPECT_TRUE(outer.timers().empty());
  MouseEventRecord click{30, 20, 0, 1, 1};
  EXPECT_FALSE(outer.onEvent(kEventMouseButton, &click));  // a plain control's answer
  WKA::Picture picture;
  picture.setSize(100, 60, true);
  QB::Region all(QB::RegionRect{0, 0, 100, 60});
  outer.paint(picture, all);
  EXPECT_EQ(picture.pixel(35, 25), kGrey);  // it paints nothing

  outer.close();
  outer.setResourceProvider(&provider);
  outer.open();
  ASSERT_NE(sub->hostedForm(), nullptr);
  EXPECT_EQ(sub->hostedForm()->descriptionId(), static_cast<int32_t>(kHosted));
  EXPECT_EQ(outer.timers().size(), 1u);
}

TEST_F(SubFormTest, AClickAtTheControlsTopLeftReachesTheHostedFormAsTheOriginAndItPaintsInPlace) {
  Form outer;
  SubFormControl* sub = hostIn(outer, kHosted, {30, 20, 40, 30});
  Probe* probe = probeOf(sub);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(mouse(kEventMouseButton, 30, 20, 2));
  ASSERT_FALSE(probe->heard.empty());
  EXPECT_EQ(probe->heard.front(), (Heard{kEventMouseButton, 0, 0}));
  mouse(kEventMouseMove, 45, 31, 0);
  EXPECT_EQ(probe->heard.back(), (Heard{kEventMouseMove, 15, 11}));
  // Drag-over points are moved the same way and put back; drops are refused.
  WKA::DragState drag;
  drag.x = 33;
  drag.y = 24;
  outer.onEvent(kEventDragOver, &drag);
  EXPECT_EQ(probe->heard.back(), (Heard{kEventDragOver, 3, 4}));
  EXPECT_EQ(drag.x, 33);
  EXPECT_EQ(drag.y, 24);
  EXPECT_FALSE(sub->onEvent(kEventDrop, &drag));
  // Conversions add the control's top-left.
  TPoint p(1, 2);
  EXPECT_TRUE(sub->pointToWindow(sub->hostedForm(), p));
  EXPECT_EQ(p, TPoint(31, 22));

  // The hosted form paints at the control's place; the outer form around it.
  EXPECT_FALSE(sub->isTransparent());
  WKA::Picture picture;
  picture.setSize(200, 100, true);
  manager.paint(picture, false);
  EXPECT_EQ(picture.pixel(29, 20), kGrey);
  EXPECT_EQ(picture.pixel(30, 20), kGreen);
  EXPECT_EQ(picture.pixel(89, 59), kGreen);
  EXPECT_EQ(picture.pixel(90, 59), kGrey);
  EXPECT_EQ(picture.pixel(89, 60), kGrey);
  // A change inside the hosted form is repainted where the control sits.
  // A full repaint of the outer form covers what the hosted form had pending: nothing is left.
  QB::Region scratch;
  sub->hostedForm()->invalidateAll(0);
  outer.invalidateAll(0);
  ASSERT_TRUE(outer.takeUpdateRegion(scratch, 0));
  EXPECT_EQ(scratch.box(), (QB::RegionRect{0, 0, 200, 100}));
  EXPECT_FALSE(outer.takeUpdateRegion(scratch, 0));
  sub->hostedForm()->invalidateRect({1, 2, 3, 4});
  QB::Region changed;
  ASSERT_TRUE(outer.takeUpdateRegion(changed, 0));
  EXPECT_EQ(changed.box(), (QB::RegionRect{31, 22, 33, 24}));
}

TEST_F(SubFormTest, AFixedHostedFormSizesTheControlAndAResizableOneIsSizedByIt) {
  Form fixedOuter;
  SubFormControl* fixed = hostIn(fixedOuter, kHosted, {30, 20, 40, 30});
  EXPECT_EQ(fixed->rect(), TRect(30, 20, 90, 60));
  EXPECT_EQ(fixed->hostedForm()->getSize(), TPoint(60, 40));
  manager.removeAllForms();

  Form outer;
  SubFormControl* sub = hostIn(outer, kHosted, {30, 20, 130, 70}, "Stretchy");
  ASSERT_NE(dynamic_cast<Stretchy*>(sub->hostedForm()), nullptr);
  EXPECT_EQ(sub->rect(), TRect(30, 20, 130, 70));
  EXPECT_EQ(sub->hostedForm()->getSize(), TPoint(100, 50));
  sub->setRect({0, 0, 70, 45});
  EXPECT_EQ(sub->hostedForm()->getSize(), TPoint(70, 45));

  // A type the registry does not know gives a plain form; form id 0 an empty one of the
  // control's size.
  Form plainOuter;
  manager.removeAllForms();
  SubFormControl* plain = hostIn(plainOuter, 0, {0, 0, 25, 15}, "Unknown");
  ASSERT_NE(plain->hostedForm(), nullptr);
  EXPECT_EQ(typeid(*plain->hostedForm()), typeid(Form));
  EXPECT_TRUE(plain->hostedForm()->controls().empty());
  EXPECT_EQ(plain->hostedForm()->getSize(), TPoint(25, 15));
}

TEST_F(SubFormTest, ACaptureInsideTheHostedFormIsTheOuterCaptureAndLosingItReleasesBoth) {
  Form outer;
  SubFormControl* sub = hostIn(outer, kHosted, {30, 20, 40, 30});
  Probe* probe = probeOf(sub);
  ASSERT_NE(probe, nullptr);
  mouse(kEventMouseButton, 35, 25, 1);
  EXPECT_EQ(sub->hostedForm()->captureControl(), probe);
  EXPECT_EQ(sub->captureForm(), sub->hostedForm());
  EXPECT_EQ(outer.captureControl(), sub);
  EXPECT_EQ(manager.captureForm(), &outer);
  // Far outside the control the mouse still reaches the probe, in the hosted form's coordinates.
  mouse(kEventMouseMove, 150, 90, 0);
  EXPECT_EQ(probe->heard.back(), (Heard{kEventMouseMove, 120, 70}));

  EXPECT_TRUE(manager.onEvent(1000007, nullptr));  // the window lost the capture
  EXPECT_EQ(probe->captureLost, 1);
  EXPECT_EQ(sub->hostedForm()->captureControl(), nullptr);
  EXPECT_EQ(sub->captureForm(), nullptr);
  EXPECT_EQ(outer.captureControl(), nullptr);
  EXPECT_EQ(manager.captureForm(), nullptr);

  // Released from inside: both go too, and another outer control's capture is left alone.
  mouse(kEventMouseButton, 35, 25, 1);
  auto* other = new Probe();
  other->setId(9);
  outer.addControl(other);
  other->captureMouse();
  EXPECT_EQ(sub->captureForm(), sub->hostedForm());
  probe->releaseMouse();
  EXPECT_EQ(sub->captureForm(), nullptr);
  EXPECT_EQ(outer.captureControl(), other);
}

TEST_F(SubFormTest, KeysCommandsAndTimerTicksReachTheHostedFormsControls) {
  Form outer;
  SubFormControl* sub = hostIn(outer, kHosted, {30, 20, 40, 30});
  Probe* probe = probeOf(sub);
  ASSERT_NE(probe, nullptr);
  uint32_t key[3] = {67, 46, 1};
  EXPECT_TRUE(manager.onEvent(1100, key));
  uint32_t command[1] = {30002};
  EXPECT_TRUE(manager.onEvent(1200, command));
  ASSERT_GE(probe->heard.size(), 2u);
  EXPECT_EQ(probe->heard[probe->heard.size() - 2].id, 1100);
  EXPECT_EQ(probe->heard.back().id, 1200);
  // The hosted form's control timers run on the outer form's ticks.
  sub->hostedForm()->addTimer(probe, 3, 0);
  uint32_t tick[1] = {kEventTimerTick};
  outer.onEvent(kEventTimerTick, tick);
  EXPECT_EQ(probe->heard.back().id, kEventTimerTick);
  // Detaching stops the subscription and closes the hosted form.
  outer.removeControl(5);
  EXPECT_TRUE(outer.timers().empty());
  EXPECT_FALSE(sub->hostedForm()->isOpen());
  delete sub;
}

TEST_F(SubFormTest, TheTailIsVersionOneWithTheTypeNameAndFormIdAndOtherVersionsFailBeforeThem) {
  SubFormControl written;
  written.setRect({1, 2, 3, 4});
  written.setFormTypeName("Stretchy");
  written.setFormId(901);
  test::WriteStream out;
  ASSERT_TRUE(written.write(*out));
  Bytes expected;
  common(expected, {1, 2, 3, 4}).u32(1).str("Stretchy").u32(901);
  expected.data[20] = 0;  // written controls say whether they are transparent: this one is not
  EXPECT_EQ(out.bytes(), expected.data);
  SubFormControl read;
  test::ReadStream in(out.bytes());
  ASSERT_TRUE(read.read(*in));
  EXPECT_EQ(read.formTypeName(), "Stretchy");
  EXPECT_EQ(read.formId(), 901u);

  // Version 2: the name and the id keep their values, and the description's reading stops.
  Bytes v2;
  common(v2, {0, 0, 1, 1}).u32(2).str("Other").u32(7);
  SubFormControl kept;
  kept.setFormTypeName("Keep");
  kept.setFormId(5);
  test::ReadStream in2(v2.data);
  EXPECT_FALSE(kept.read(*in2));
  EXPECT_EQ(kept.formTypeName(), "Keep");
  EXPECT_EQ(kept.formId(), 5u);
  Bytes record;
  subFormRecord(record, 3, {0, 0, 1, 1}, "", 7, 2);
  Form f;
  test::ReadStream in3(description(10, 10, kGreen, 1, record));
  EXPECT_FALSE(f.readFrom(*in3));
  EXPECT_TRUE(f.controls().empty());
  EXPECT_EQ(f.failedControl(), "control 3 (SubForm)");

  // A tail cut inside the id: the name read is kept and the reading fails.
  Bytes cut;
  common(cut, {0, 0, 1, 1}).u32(1).str("Cut").u8(9);
  SubFormControl partial;
  test::ReadStream in4(cut.data);
  EXPECT_FALSE(partial.read(*in4));
  EXPECT_EQ(partial.formTypeName(), "Cut");
}

TEST_F(SubFormTest, FormsHostingThemselvesLoadEachFormOnceAndNameTheChain) {
  std::vector<std::string> traces;
  platform::setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  {
    // 20 hosts 21, which would host 20 again.
    Form pair;
    pair.setResourceProvider(&provider);
    ASSERT_TRUE(pair.load(20));
    auto* first = dynamic_cast<SubFormControl*>(pair.getControl(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->hostedForm(), nullptr);
    EXPECT_EQ(first->hostedForm()->descriptionId(), 21);
    auto* second = dynamic_cast<SubFormControl*>(first->hostedForm()->getControl(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->hostedForm(), nullptr);
    EXPECT_EQ(second->hostedForm()->descriptionId(), -1);
    EXPECT_TRUE(second->hostedForm()->controls().empty());
    EXPECT_EQ(second->hostedForm()->getSize(), TPoint(10, 10));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("20 -> 21 -> 20"), std::string::npos) << traces[0];
  }
  {
    // 22 hosts itself; a plain form holding 20 loads 20 and 21 once each.
    traces.clear();
    Form self;
    self.setResourceProvider(&provider);
    ASSERT_TRUE(self.load(22));
    auto* inner = dynamic_cast<SubFormControl*>(self.getControl(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->hostedForm()->descriptionId(), -1);
    Form outer;
    SubFormControl* sub = hostIn(outer, 20, {0, 0, 10, 10});
    EXPECT_EQ(sub->hostedForm()->descriptionId(), 20);
    auto* mid = dynamic_cast<SubFormControl*>(sub->hostedForm()->getControl(1));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->hostedForm()->descriptionId(), 21);
    auto* last = dynamic_cast<SubFormControl*>(mid->hostedForm()->getControl(1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->hostedForm()->descriptionId(), -1);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[0].find("22 -> 22"), std::string::npos) << traces[0];
    EXPECT_NE(traces[1].find("20 -> 21 -> 20"), std::string::npos) << traces[1];
    manager.removeAllForms();
  }
  platform::setDebugOutputSink({});
}

}  // namespace
}  // namespace VM::PXG
