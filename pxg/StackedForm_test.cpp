// The stacked form: one page shown at a time, events and paint through the current page only,
// sizes, requests passed up as the stacked form's own, and page operations against the current
// page and the previous page id.
#include "pxg/StackedForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;

struct Heard {
  int id;
  int32_t x, y;
  bool operator==(const Heard&) const = default;
};

// A control that records what reaches it; a press takes the capture.
class Probe : public Control {
 public:
  bool onEvent(int id, void* data) override {
    const auto* r = static_cast<const MouseEventRecord*>(data);
    const bool mouse = id >= 1000 && id <= 1099 && r != nullptr;
    heard.push_back({id, mouse ? r->x : 0, mouse ? r->y : 0});
    if (id == kEventMouseButton && r != nullptr && r->action == 1) captureMouse();
    return true;
  }
  std::vector<Heard> heard;
};

class Owner : public ManagerContainer {
 public:
  explicit Owner(ResourceProvider* provider) : ManagerContainer(nullptr, nullptr, true) { setResourceProvider(provider); }
  WKA::WindowBase* getWindow() override { return nullptr; }
};

std::vector<uint8_t> page(int32_t w, int32_t h, uint32_t colour) {
  return Bytes().u32(4).u32(1).u32(1).u32(colour).u32(1).u32(0).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u32(0).data;
}

constexpr uint32_t kColours[] = {0, 0xFFC00000u, 0xFF00C000u, 0xFF0000C0u};

// Pages 1 to 3 (120 x 80 in red, green and blue), and page 4 of 50 x 40; a stacked form below
// a 100 x 30 form in a manager that gives them the provider.
class StackedFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    for (uint32_t id = 1; id <= 3; ++id) res.add("FRM", id, page(120, 80, kColours[id]));
    res.add("FRM", 4, page(50, 40, 0xFF404040u));
    res.install();
    manager.setOwnerWindow(&owner);
    top.setSize({100, 30});
    manager.addFormBelow(&top, true);
    manager.addFormBelow(&stacked, true);
    stacked.setOwnsForms(true);
  }
  void TearDown() override {
    manager.removeAllForms();
    stacked.removeAllForms();
    QB::ExitRegions();
  }
  Form* addPage(uint32_t id, bool show) {
    auto* form = new Form();
    stacked.loadAndAddFormBelow(form, id, show);
    return form;
  }
  Form* pageWithId(int32_t id) const {
    for (size_t i = 0; i < stacked.formCount(); ++i)
      if (stacked.getForm(i)->descriptionId() == id) return stacked.getForm(i);
    return nullptr;
  }
  uint32_t paintedColour() {
    WKA::Picture picture;
    picture.setSize(120, 80, true);
    QB::Region all(QB::RegionRect{0, 0, 120, 80});
    stacked.paint(picture, all);
    return picture.pixel(60, 40);
  }
  test::TestResources res;
  ResourceProvider provider;
  Owner owner{&provider};
  FormManager manager;
  Form top;
  StackedForm stacked;
};

TEST_F(StackedFormTest, WithoutPagesItAnswersFalseAndPaintsItsBackground) {
  stacked.setBackgroundColour(0xFF123456u);
  uint32_t key[3] = {67, 46, 1};
  EXPECT_FALSE(stacked.onEvent(1100, key));
  MouseEventRecord click{5, 5, 0, 1, 1};
  EXPECT_FALSE(stacked.onEvent(kEventMouseButton, &click));
  EXPECT_FALSE(stacked.isTransparent());
  EXPECT_FALSE(stacked.load(1));
  test::WriteStream out;
  EXPECT_FALSE(stacked.writeTo(*out));
  QB::Region region;
  ASSERT_TRUE(stacked.takeUpdateRegion(region, 0));
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 300, 200}));
  EXPECT_EQ(paintedColour(), 0xFF123456u);
}

TEST_F(StackedFormTest, EventsReachTheCurrentPageOnlyWithTheirPointsUntranslated) {
  Form* first = addPage(1, true);
  Form* second = addPage(2, true);
  ASSERT_EQ(stacked.currentPage(), second);
  EXPECT_FALSE(first->active());
  EXPECT_EQ(stacked.entryOf(first)->rect, TRect(0, 0, 120, 80));
  EXPECT_EQ(stacked.entryOf(second)->rect, TRect(0, 0, 120, 80));
  auto* a = new Probe();
  auto* b = new Probe();
  a->setRect({0, 0, 120, 80});
  b->setRect({0, 0, 120, 80});
  first->addControl(a);
  second->addControl(b);
  // The manager puts the stacked form below the top form; the page sees the stacked form's
  // coordinates.
  MouseEventRecord click{10, 45, 0, 1, 1};
  EXPECT_TRUE(manager.onEvent(kEventMouseButton, &click));
  EXPECT_TRUE(a->heard.empty());
  ASSERT_FALSE(b->heard.empty());
  EXPECT_EQ(b->heard.front(), (Heard{kEventMouseButton, 10, 15}));
  // The page's capture is the stacked form's in the manager.
  EXPECT_EQ(stacked.captureForm(), second);
  EXPECT_EQ(manager.captureForm(), &stacked);
  b->releaseMouse();
  EXPECT_EQ(stacked.captureForm(), nullptr);
  EXPECT_EQ(manager.captureForm(), nullptr);
  uint32_t key[3] = {67, 46, 1};
  b->heard.clear();
  EXPECT_TRUE(manager.onEvent(1100, key));
  EXPECT_TRUE(a->heard.empty());
  EXPECT_EQ(b->heard.size(), 1u);
  // Focus and conversions go up as the stacked form's.
  b->setCanTakeFocus(true);
  b->takeKeyboardFocus();
  EXPECT_EQ(manager.focusControl(), b);
  EXPECT_EQ(manager.focusForm(), &stacked);
  EXPECT_EQ(manager.grabControl(), b);
  TPoint p(3, 4);
  EXPECT_TRUE(stacked.pointToWindow(second, p));
  EXPECT_EQ(p, TPoint(3, 34));
  // Painting is the current page's, within the stacked form.
  EXPECT_EQ(paintedColour(), kColours[2]);
}

TEST_F(StackedFormTest, TheFirstFixedPageSizesTheStackedFormAndResizablePagesAreSizedByIt) {
  addPage(1, true);
  EXPECT_EQ(stacked.getSize(), TPoint(120, 80));
  EXPECT_EQ(manager.entryOf(&stacked)->rect, TRect(0, 30, 120, 110));
  auto* stretchy = new Form();
  stretchy->setResizable(true, {0, 0});
  stacked.addFormBelow(stretchy, false);
  EXPECT_EQ(stretchy->getSize(), TPoint(120, 80));
  Form* small = addPage(4, false);
  EXPECT_EQ(small->getSize(), TPoint(50, 40));  // later fixed pages keep their size
  EXPECT_EQ(stacked.getSize(), TPoint(120, 80));
  // Shown, the smaller page leaves the rest of the stacked form to its own background.
  WKA::Picture picture;
  picture.setSize(120, 80, true);
  QB::Region region;
  stacked.takeUpdateRegion(region, 0);
  stacked.paint(picture, region);
  EXPECT_EQ(picture.pixel(60, 40), kColours[1]);
  stacked.showForm(small, true);
  ASSERT_TRUE(stacked.takeUpdateRegion(region, 0));
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 120, 80}));
  stacked.paint(picture, region);
  EXPECT_EQ(picture.pixel(49, 39), 0xFF404040u);
  EXPECT_EQ(picture.pixel(50, 39), 0xFFB0B0B0u);
  EXPECT_EQ(picture.pixel(119, 79), 0xFFB0B0B0u);
  stacked.setSize({150, 90});
  EXPECT_EQ(stretchy->getSize(), TPoint(150, 90));
  EXPECT_EQ(stacked.entryOf(stretchy)->rect, TRect(0, 0, 150, 90));

  stacked.removeAllForms();
  stacked.setSize({200, 100});
  auto* first = new Form();
  first->setResizable(true, {0, 0});
  first->setSize({10, 10});
  stacked.addFormBelow(first, true);
  EXPECT_EQ(first->getSize(), TPoint(200, 100));
  EXPECT_EQ(stacked.getSize(), TPoint(200, 100));
}

TEST_F(StackedFormTest, APageSelectedWhileInactiveShowsOnActivation) {
  Form* first = addPage(1, true);
  Form* second = addPage(2, false);
  Form* third = addPage(3, false);
  manager.showForm(&stacked, false);
  EXPECT_FALSE(first->active());
  stacked.showPageById(3);
  EXPECT_EQ(stacked.currentPage(), third);
  EXPECT_FALSE(third->active());
  EXPECT_EQ(stacked.previousPageId(), 1);
  manager.showForm(&stacked, true);
  EXPECT_TRUE(third->active());
  EXPECT_FALSE(first->active());
  EXPECT_EQ(paintedColour(), kColours[3]);
  // Removing the current page while inactive only makes the page to return to current.
  stacked.showPageById(2);
  manager.showForm(&stacked, false);
  stacked.removeForm(second);
  EXPECT_EQ(stacked.currentPage(), third);
  EXPECT_FALSE(third->active());
  manager.showForm(&stacked, true);
  EXPECT_TRUE(third->active());
}

// Each step acts on the pages by description id; after it, the current page and the previous
// page id are as given, and only the current page is active.
struct PageStep {
  const char* op;  // add, hide (add hidden), page (showPageById), show (showForm), remove
  int32_t id;
  int32_t current;  // 0: none
  int32_t previous;
};

TEST_F(StackedFormTest, PageOperationsGiveTheCurrentPageAndThePreviousId) {
  const PageStep steps[] = {
      {"add", 1, 1, -1},
      {"hide", 2, 1, -1},
      {"hide", 3, 1, -1},
      {"page", 3, 3, 1},
      {"page", 2, 2, 3},
      {"page", 9, 2, 3},     // no such page: nothing changes
      {"remove", 2, 3, -1},  // back to the page shown before
      {"page", 1, 1, 3},
      {"hide", 2, 1, 3},
      {"remove", 3, 1, 3},   // not the current page
      {"remove", 1, 2, -1},  // the previous page is gone: the first other page
      {"add", 3, 3, -1},     // a shown page hides the current one
      {"show", 2, 2, -1},
      {"page", 2, 2, 2},
      {"remove", 2, 3, -1},  // the previous id is its own: the first other page
      {"remove", 3, 0, -1},  // no page left
  };
  for (const PageStep& step : steps) {
    const std::string what = std::string(step.op) + " " + std::to_string(step.id);
    SCOPED_TRACE(what);
    const std::string op = step.op;
    if (op == "add" || op == "hide")
      addPage(static_cast<uint32_t>(step.id), op == "add");
    else if (op == "page")
      stacked.showPageById(step.id);
    else if (op == "show")
      stacked.showForm(pageWithId(step.id), true);
    else
      stacked.removeForm(pageWithId(step.id));
    if (op == "add" || op == "hide" || op == "remove") {
      ASSERT_EQ(pageWithId(step.id) == nullptr, op == "remove");
    }
    if (step.current == 0)
      EXPECT_EQ(stacked.currentPage(), nullptr);
    else
      EXPECT_EQ(stacked.currentPage(), pageWithId(step.current));
    EXPECT_EQ(stacked.previousPageId(), step.previous);
    for (size_t i = 0; i < stacked.formCount(); ++i)
      EXPECT_EQ(stacked.getForm(i)->active(), stacked.getForm(i) == stacked.currentPage()) << i;
  }
  EXPECT_EQ(paintedColour(), 0xFFB0B0B0u);  // the stacked form's own background again
}

}  // namespace
}  // namespace VM::PXG
