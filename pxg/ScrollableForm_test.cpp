// The scrollable form and its scroll-bar pane: layouts against the viewport, tracks, arrows and
// thumbs; wheel and thumb drags against the scroll origin; track and arrow repeats on the form's
// ticks; clicks outside the viewport; painting, regions, conversions, sizes and the element
// pictures.
#include "pxg/ScrollableForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pxg/FormManager.h"
#include "pxg/Library.h"
#include "pxg/PxgTestSupport.h"
#include "wka/KeyCodes.h"
#include "wka/DragDrop.h"

// gtest finds PrintTo through the namespace of the printed type, so these two stand outside
// VM::PXG. Within the unnamed namespace below they would not be picked up for the rectangles and
// points of failed expectations.
static void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << ")";
}
static void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.mX << ", " << p.mY << ")"; }

namespace VM::PXG {
namespace {

using Pane = DETAIL::ScrollablePane;

// One call that reached a hook. For h and v the amount is the drag as a fraction of the viewport;
// the other kinds carry 0.
struct Hook {
  char what;  // h, v: content drags; e: end of a content drag; L, R, U, D: arrow actions
  float amount;
};

// The modes a derived class sets, and hooks that record what reaches them.
class TestForm : public ScrollableForm {
 public:
  // Writes the protected fields directly, with no setter to lay the pane out afterwards, so it
  // calls layout() itself. Without that call the bars and the viewport would still follow the old
  // modes.
  void setModes(int32_t vertical, int32_t horizontal, int32_t corner, int32_t placement) {
    mVerticalMode = vertical;
    mHorizontalMode = horizontal;
    mCornerMode = corner;
    mArrowPlacement = placement;
    layout();
  }
  // The wheel mode places nothing on the form, so no layout follows.
  void setWheelMode(int32_t mode) { mWheelMode = mode; }
  bool dragHorizontal(float f) override { return record('h', f); }
  bool dragVertical(float f) override { return record('v', f); }
  void endContentDrag() override { hooks.push_back({'e', 0}); }
  void leftArrowAction() override { hooks.push_back({'L', 0}); }
  void rightArrowAction() override { hooks.push_back({'R', 0}); }
  void upArrowAction() override { hooks.push_back({'U', 0}); }
  void downArrowAction() override { hooks.push_back({'D', 0}); }
  std::vector<Hook> hooks;

 private:
  // Returning true tells the pane that the drag changed something, as a hook that moves content
  // would.
  bool record(char what, float f) {
    hooks.push_back({what, f});
    return true;
  }
};

// The defaulted comparison lets whole vectors of these be compared, so a test checks the order of
// events and their number as well as their points.
struct Heard {
  int id;
  int32_t x, y;
  bool operator==(const Heard&) const = default;
};

// A control that records the points reaching it, paints itself, and takes the capture on a press.
class Recorder : public Control {
 public:
  // Opacity is stored as the inverse flag mTransparent. It decides whether the control counts in
  // the form's opaque region, and the drawing here does not depend on it.
  Recorder(const TRect& rect, uint32_t colour, bool opaque = false) : colour(colour) {
    mRect = rect;
    mTransparent = !opaque;
  }
  bool onEvent(int id, void* data) override {
    // Ids 1000 to 1099 are read as mouse records. The point is copied out at once because the form
    // shifts the caller's record to content coordinates for the length of the call and then
    // restores it; a kept pointer would show other numbers later.
    if (id >= 1000 && id <= 1099) {
      const auto* r = static_cast<const MouseEventRecord*>(data);
      heard.push_back({id, r->x, r->y});
      // Action 1 is a press and 2 a release. Holding the capture between them is what lets moves
      // and the release reach this control from outside the viewport.
      if (id == kEventMouseButton && r->action == 1) captureMouse();
      if (id == kEventMouseButton && r->action == 2) releaseMouse();
      return true;
    }
    // A drag over the control is accepted; ids not handled here, kEventDrop among them, fall
    // through to false.
    if (id == kEventDragOver) {
      const auto* state = static_cast<const WKA::DragState*>(data);
      heard.push_back({id, state->x, state->y});
      return true;
    }
    return false;
  }
  // Draws at its own rectangle in content coordinates. Moving the result by the origin and cutting
  // it to the viewport is left to the form.
  void draw(WKA::Picture& picture) override { picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), colour); }
  uint32_t colour;
  std::vector<Heard> heard;
};

constexpr uint32_t kShift = WKA::kShiftBit, kCtrl = WKA::kCtrlBit;
// The colours the pixel test expects from bars whose look it leaves unset: dark for the thumb and
// the outlines, grey for track, corner and arrow faces. A pressed arrow swaps the two.
constexpr uint32_t kDark = 0xFF516861u, kGrey = 0xFFB0B0B0u;

// Every test starts with a 200 x 150 form showing 400 x 400 content. Each bar takes 12 pixels,
// which leaves a 188 x 138 viewport, so the clamped origin runs from 0 to 188 - 400 = -212 across
// and from 0 to 138 - 400 = -262 down.
class ScrollableFormTest : public ::testing::Test {
 protected:
  // Regions are set up before any form exists. The rectangle given to addForm sets the visible
  // size, and setSize afterwards changes the content size alone.
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    manager = std::make_unique<FormManager>();
    manager->setOwnsForms(true);
    form = new TestForm();
    form->open();
    manager->addForm(form, TRect(0, 0, 200, 150), true);
    form->setSize({400, 400});
  }
  // The manager goes first: it owns the forms, and a form hands its element pictures back to the
  // provider's picture manager when it is destroyed. Left to member destruction the order would be
  // reversed, since the manager is declared before the provider.
  void TearDown() override {
    manager.reset();
    provider.close();
    QB::ExitRegions();
  }
  // Action 1 presses and 2 releases. The event goes through the manager, so the capture decides
  // which form hears it, just as the tests of the capture need.
  bool button(int32_t x, int32_t y, int32_t action, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers, 1, action};
    const bool handled = manager->onEvent(kEventMouseButton, &r);
    EXPECT_EQ(TPoint(r.x, r.y), TPoint(x, y));  // the caller's record comes back
    return handled;
  }
  bool move(int32_t x, int32_t y, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers};
    return manager->onEvent(kEventMouseMove, &r);
  }
  // The point (50, 50) lies in the viewport and off the bars, so the wheel is tested over the
  // content.
  bool wheel(uint32_t modifiers, int32_t delta) {
    MouseWheelRecord r{50, 50, modifiers, delta};
    return manager->onEvent(kEventMouseWheel, &r);
  }
  // Repeats count these ticks and not elapsed time, so a test can say exactly on which tick the
  // origin moves.
  void tick() { manager->onEvent(kEventTimerTick, nullptr); }
  TPoint origin() const { return form->scrollOrigin(); }

  std::unique_ptr<FormManager> manager;
  // Owned by the manager, so it dangles once the manager is reset or removes the form.
  TestForm* form = nullptr;
  test::TestResources res;
  ResourceProvider provider;
};

TEST_F(ScrollableFormTest, LayoutsGiveTheViewportTracksArrowsAndThumbs) {
  // In thumbInset mX is the inset along the bar and mY the one across it. Empty rectangles stand
  // for parts that the case does not show; they are not compared.
  struct Case {
    const char* name;
    TPoint content;
    int32_t inset, gap, vMode, hMode, corner, arrows, placement;
    TPoint thumbInset;
    bool v, h;
    TRect viewport, vTrack, hTrack, vThumb, hThumb, up, down;
  } cases[] = {
      {"content that fits", {200, 150}, 0, 0, 1, 1, 1, 1, 0, {2, 2}, false, false, {0, 0, 200, 150}, {}, {}, {}, {}, {}, {}},
      // A pixel wider: the horizontal bar takes 12 rows, so the height no longer fits either.
      {"one pixel wider", {201, 150}, 0, 0, 1, 1, 1, 1, 0, {2, 2}, true, true, {0, 0, 188, 138}, {188, 12, 200, 126},
       {12, 138, 176, 150}, {190, 14, 198, 115}, {14, 140, 163, 148}, {188, 0, 200, 12}, {188, 126, 200, 138}},
      {"one pixel taller", {150, 151}, 0, 0, 1, 1, 1, 1, 0, {2, 2}, true, false, {0, 0, 188, 150}, {188, 12, 200, 138},
       {}, {190, 14, 198, 135}, {}, {188, 0, 200, 12}, {188, 138, 200, 150}},
      {"room kept for the corner", {150, 151}, 0, 0, 1, 1, 2, 1, 0, {2, 2}, true, false, {0, 0, 188, 150},
       {188, 12, 200, 126}, {}, {190, 14, 198, 123}, {}, {188, 0, 200, 12}, {188, 126, 200, 138}},
      {"insets and gaps", {400, 400}, 3, 3, 1, 1, 1, 1, 0, {2, 2}, true, true, {0, 0, 185, 135}, {185, 18, 197, 117},
       {18, 135, 167, 147}, {187, 20, 195, 52}, {20, 137, 87, 145}, {185, 3, 197, 15}, {185, 120, 197, 132}},
      {"bars always, no arrows", {50, 50}, 0, 0, 2, 2, 1, 0, 0, {2, 2}, true, true, {0, 0, 188, 138}, {188, 0, 200, 138},
       {0, 138, 188, 150}, {190, 2, 198, 136}, {2, 140, 186, 148}, {}, {}},
      {"no content: full-length thumbs", {0, 0}, 0, 0, 2, 2, 1, 0, 0, {2, 2}, true, true, {0, 0, 188, 138},
       {188, 0, 200, 138}, {0, 138, 188, 150}, {190, 2, 198, 136}, {2, 140, 186, 148}, {}, {}},
      {"negative content: full-length thumbs", {-10, -10}, 0, 0, 2, 2, 1, 0, 0, {2, 2}, true, true, {0, 0, 188, 138},
       {188, 0, 200, 138}, {0, 138, 188, 150}, {190, 2, 198, 136}, {2, 140, 186, 148}, {}, {}},
      {"arrow mode 2 puts both arrows at the end", {150, 151}, 0, 0, 1, 1, 1, 2, 0, {2, 2}, true, false,
       {0, 0, 188, 150}, {188, 0, 200, 126}, {}, {190, 2, 198, 123}, {}, {188, 126, 200, 138}, {188, 138, 200, 150}},
      {"arrows at the start", {150, 151}, 0, 0, 1, 1, 1, 1, 1, {2, 2}, true, false, {0, 0, 188, 150},
       {188, 24, 200, 150}, {}, {190, 26, 198, 147}, {}, {188, 0, 200, 12}, {188, 12, 200, 24}},
      {"thumb insets", {150, 151}, 0, 0, 1, 1, 1, 1, 0, {4, 1}, true, false, {0, 0, 188, 150}, {188, 12, 200, 138},
       {}, {189, 16, 199, 133}, {}, {188, 0, 200, 12}, {188, 138, 200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form for each case keeps settings from leaking into the next. It needs no manager,
    // because its visible rectangle starts at 200 x 150 and setSize changes only the content.
    TestForm f;
    f.setInsets(c.inset);
    f.setArrowGap(c.gap);
    f.setArrowMode(c.arrows);
    f.setThumbInset(c.thumbInset.mX, c.thumbInset.mY);
    f.setModes(c.vMode, c.hMode, c.corner, c.placement);
    f.setSize(c.content);
    EXPECT_EQ(f.getSize(), TPoint(200, 150));
    EXPECT_EQ(f.verticalBarShown(), c.v);
    EXPECT_EQ(f.horizontalBarShown(), c.h);
    EXPECT_EQ(f.viewport(), c.viewport);
    if (c.v) {
      EXPECT_EQ(f.element(Pane::kVerticalTrack).rect, c.vTrack);
      // The thumb's length is the track less both insets, times viewport over content, cut to
      // whole pixels. For "one pixel wider" the track of 126 - 12 = 114 rows leaves 110, and 110 *
      // 138 / 150 = 101.2 gives 101: rows 14 to 115. Content of zero or less gives the full 134
      // rows between the insets of a 138-row track.
      EXPECT_EQ(f.element(Pane::kVerticalThumb).rect, c.vThumb);
      if (c.arrows != 0) {
        EXPECT_EQ(f.element(Pane::kUpArrow).rect, c.up);
        EXPECT_EQ(f.element(Pane::kDownArrow).rect, c.down);
      }
    }
    if (c.h) {
      EXPECT_EQ(f.element(Pane::kHorizontalTrack).rect, c.hTrack);
      EXPECT_EQ(f.element(Pane::kHorizontalThumb).rect, c.hThumb);
    }
    // With both bars shown the corner is the last 12 x 12 pixels of the form in each of these
    // cases; the insets of 3 shift arrows and tracks but not the corner.
    if (c.v && c.h) {
      EXPECT_EQ(f.element(Pane::kCorner).rect, TRect(188, 138, 200, 150));
    }
  }
}

TEST_F(ScrollableFormTest, TheOriginNeverLeavesEmptySpaceBeyondTheContent) {
  // Both axes are out of range: x = 10 would open a gap on the left and becomes 0, y = -1000 stops
  // at 138 - 400 = -262. The thumb is 110 * 138 / 400 = 37 rows long and ends at 124, the thumb
  // inset of 2 short of the track's end at 126.
  form->scrollTo(10, -1000, false);
  EXPECT_EQ(origin(), TPoint(0, -262));
  EXPECT_EQ(form->element(Pane::kVerticalThumb).rect, TRect(190, 87, 198, 124));  // at the track's end
  // The lowest origin is now 138 - 300 = -162, so setSize has to clamp again as well as lay out.
  form->setSize({400, 300});  // shorter content pulls the origin back
  EXPECT_EQ(origin(), TPoint(0, -162));
  // The horizontal bar remains, leaving 400 - 12 = 388 rows for 300 rows of content. With the
  // vertical bar gone the viewport is the full 200 wide, which is the 200 / 400 expected below.
  form->resize({200, 400});  // now it fits: back at the top, and no vertical bar
  EXPECT_EQ(origin(), TPoint(0, 0));
  EXPECT_FALSE(form->verticalBarShown());
  form->scrollTo(50, 50, true);  // unclamped on request
  EXPECT_EQ(origin(), TPoint(50, 50));
  float h = 0, v = 0;
  form->getVisibleFractions(h, v);
  EXPECT_FLOAT_EQ(h, 200.0f / 400.0f);
  // 388 / 300 would be more than 1; the fraction stops at 1 where the content fits.
  EXPECT_FLOAT_EQ(v, 1.0f);
}

// A wheel step moves the origin from where it stands, while a thumb drag is measured from the
// press, so a later move replaces an earlier one instead of adding to it. With Ctrl a wheel delta
// of 60, half a notch, moves half a viewport: 138 / 2 = 69 takes -100 to -31.
TEST_F(ScrollableFormTest, WheelAndThumbDragsMoveTheOrigin) {
  struct Step {
    char kind;  // w wheel (a = delta), m move to (a, b)
    int32_t a, b;
    uint32_t modifiers;
    TPoint origin;
  };
  // The thumb cases also fix the rounding: the new origin is cut towards zero after the sum. Ten
  // pixels down is 10 * 400 / 138 = 28.98, so -128.98 becomes -128, and ten up gives -71.02, hence
  // -71. When Shift changes, the drag starts afresh from the current point and origin, so that
  // move itself scrolls nothing. A content drag has no such restart: its second amount still
  // counts 20 pixels from the press, and the mode chosen by Ctrl at the press lasts after Ctrl is
  // let go.
  struct Case {
    const char* name;
    int32_t wheelMode;
    TPoint press;  // a left press first unless (0, 0)
    uint32_t pressModifiers;
    std::vector<Step> steps;
    std::vector<Hook> hooks;
  } cases[] = {
      {"a notch is 10 pixels", 1, {}, 0, {{'w', 120, 0, 0, {-100, -90}}, {'w', -240, 0, 0, {-100, -110}}}, {}},
      {"Shift turns it sideways", 1, {}, 0, {{'w', 120, 0, kShift, {-90, -100}}}, {}},
      {"Ctrl steps by the viewport", 1, {}, 0, {{'w', 60, 0, kCtrl, {-100, -31}}, {'w', 60, 0, kCtrl | kShift, {-6, -31}}}, {}},
      {"wheel mode 2 is the reverse", 2, {}, 0, {{'w', 120, 0, 0, {-90, -100}}, {'w', 120, 0, kShift, {-90, -90}}}, {}},
      {"no further than either end", 1, {}, 0, {{'w', -12000, 0, 0, {-100, -262}}, {'w', 12000, 0, 0, {-100, 0}}}, {}},
      // 138 of 400 pixels show: a pixel of drag moves 400 / 138 pixels.
      {"vertical thumb", 1, {194, 50}, 0, {{'m', 194, 60, 0, {-100, -128}}, {'m', 194, 40, 0, {-100, -71}}}, {}},
      {"Shift moves a tenth as far", 1, {194, 50}, kShift, {{'m', 194, 60, kShift, {-100, -102}}}, {}},
      {"Shift changing mid-drag does not jump", 1, {194, 50}, 0,
       {{'m', 194, 60, 0, {-100, -128}},
        {'m', 194, 70, kShift, {-100, -128}},
        {'m', 194, 80, kShift, {-100, -130}},
        {'m', 194, 90, 0, {-100, -130}},
        {'m', 194, 100, 0, {-100, -158}}},
       {}},
      {"horizontal thumb", 1, {60, 144}, 0, {{'m', 70, 144, 0, {-121, -100}}}, {}},
      {"Ctrl drags the content through the hooks", 1, {194, 50}, kCtrl,
       {{'m', 194, 60, kCtrl, {-100, -100}}, {'m', 194, 70, kShift, {-100, -100}}},
       {{'v', -10.0f / 138}, {'v', 0.05f * -20 / 138}, {'e', 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->hooks.clear();
    form->setWheelMode(c.wheelMode);
    // Each case starts from an origin with room in all four directions, so a step is not hidden by
    // the clamp unless the case is about the clamp.
    form->scrollTo(-100, -100, false);
    ASSERT_EQ(origin(), TPoint(-100, -100));
    if (c.press.mX != 0) {
      ASSERT_TRUE(button(c.press.mX, c.press.mY, 1, c.pressModifiers));
      EXPECT_EQ(manager->captureForm(), form);
    }
    for (const Step& s : c.steps) {
      if (s.kind == 'w')
        EXPECT_TRUE(wheel(s.modifiers, s.a));
      else
        EXPECT_TRUE(move(s.a, s.b, s.modifiers));
      EXPECT_EQ(origin(), s.origin);
    }
    if (c.press.mX != 0) {
      // The release comes at (0, 0), far from the thumb, and still ends the drag because the form
      // holds the capture.
      EXPECT_TRUE(button(0, 0, 2));
      EXPECT_EQ(manager->captureForm(), nullptr);
      EXPECT_FALSE(form->hasMouse());
    }
    // The sizes must match before the loop indexes both lists; an ASSERT stops here where an
    // EXPECT would read past the end.
    ASSERT_EQ(form->hooks.size(), c.hooks.size());
    for (size_t i = 0; i < c.hooks.size(); ++i) {
      EXPECT_EQ(form->hooks[i].what, c.hooks[i].what);
      EXPECT_NEAR(form->hooks[i].amount, c.hooks[i].amount, 1e-6);
    }
  }
}

TEST_F(ScrollableFormTest, ATrackHoldPagesAtOnceThenFromTheTenthTickUntilTheThumbReachesTheMouse) {
  // Content 150 wide needs no horizontal bar, so the viewport is 150 rows high and a page is 150
  // pixels.
  form->setSize({150, 2000});
  ASSERT_TRUE(button(194, 130, 1));  // below the thumb
  EXPECT_EQ(form->hitPart(), Pane::kHitPageDown);
  EXPECT_EQ(manager->captureForm(), form);
  std::vector<int32_t> origins;
  for (int i = 0; i < 25; ++i) {
    tick();
    origins.push_back(origin().mY);
  }
  // Nine ticks show only the page taken at the press. Tick 10 gives -150 * (10 - 8) = -300, and
  // each tick adds a page up to tick 20 at -1800. The origin could go on to 150 - 2000 = -1850, so
  // it is the thumb under the mouse that stops the repeat, not the end of the content.
  std::vector<int32_t> expected(9, -150);
  for (int k = 10; k <= 20; ++k) expected.push_back(-150 * (k - 8));
  expected.insert(expected.end(), 5, -1800);  // the thumb covers the mouse now
  EXPECT_EQ(origins, expected);
  const TRect thumb = form->element(Pane::kVerticalThumb).rect;
  EXPECT_TRUE(thumb.mTop <= 130 && 130 < thumb.mBottom);
  EXPECT_TRUE(button(194, 130, 2));
  EXPECT_EQ(form->hitPart(), Pane::kHitNone);
  EXPECT_EQ(manager->captureForm(), nullptr);
  // One tick after the release would be enough to show a live repeat, which by now would be past
  // its initial delay, but here the thumb covers the mouse as well; the cases below tick where a
  // page is still possible.
  tick();
  EXPECT_EQ(origin().mY, -1800);

  // A lost capture ends a repeat as a release does.
  ASSERT_TRUE(button(194, 20, 1));  // above the thumb: a page up
  EXPECT_EQ(origin().mY, -1650);
  manager->onEvent(1000007, nullptr);
  EXPECT_EQ(form->hitPart(), Pane::kHitNone);
  EXPECT_FALSE(form->hasMouse());
  // Twelve ticks pass the tenth, on which a repeat still alive would page up again.
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(origin().mY, -1650);

  // So does hiding the form, which then hears no release.
  ASSERT_TRUE(button(194, 20, 1));
  EXPECT_EQ(origin().mY, -1500);
  manager->showForm(form, false);
  EXPECT_EQ(form->hitPart(), Pane::kHitNone);
  EXPECT_EQ(manager->captureForm(), nullptr);
  // The form is shown again before the ticks, so that a repeat left over from before the hiding
  // would have its chance to move the origin.
  manager->showForm(form, true);
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(origin().mY, -1500);
}

TEST_F(ScrollableFormTest, ArrowsStepALineOrReachTheirHooksOnRelease) {
  form->scrollTo(-100, -100, false);
  // Row 132 lies in the down arrow's rows 126 to 138. The press scrolls one line of 10 pixels at
  // once, and holding it repeats after the same delay as a track.
  ASSERT_TRUE(button(194, 144 - 12, 1));  // the down arrow, just above the corner
  EXPECT_EQ(origin(), TPoint(-100, -110));
  for (int i = 0; i < 11; ++i) tick();
  EXPECT_EQ(origin(), TPoint(-100, -130));  // ticks 10 and 11
  EXPECT_TRUE(button(194, 132, 2));
  ASSERT_TRUE(button(5, 144, 1));  // the left arrow
  EXPECT_EQ(origin(), TPoint(-90, -130));
  EXPECT_TRUE(button(5, 144, 2));

  form->setArrowMode(2);  // both arrows at the end of each bar; they only reach the hooks
  // Read after the mode change, because mode 2 moves the arrows to new places.
  const TRect down = form->element(Pane::kDownArrow).rect;
  const TRect left = form->element(Pane::kLeftArrow).rect;
  ASSERT_TRUE(button(down.mLeft + 2, down.mTop + 2, 1));
  EXPECT_EQ(form->hitPart(), Pane::kHitDownAction);
  // In mode 2 holding an arrow neither scrolls nor repeats. The action comes with the release,
  // even though the mouse is then at (0, 0), away from the arrow.
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(origin(), TPoint(-90, -130));
  EXPECT_TRUE(button(0, 0, 2));
  ASSERT_TRUE(button(left.mLeft + 2, left.mTop + 2, 1));
  EXPECT_TRUE(button(0, 0, 2));
  // Two entries in all: the presses made in arrow mode 1 scrolled without calling an arrow hook.
  ASSERT_EQ(form->hooks.size(), 2u);
  EXPECT_EQ(form->hooks[0].what, 'D');
  EXPECT_EQ(form->hooks[1].what, 'L');
  EXPECT_EQ(origin(), TPoint(-90, -130));
}

TEST_F(ScrollableFormTest, ClicksOutsideTheViewportReachNoControlUnlessOneHoldsTheCapture) {
  form->setInsets(3);  // a gap outside the viewport that no part of the pane covers
  // The control covers the whole content, so a click that the form let through would be heard
  // whatever the origin.
  auto* control = new Recorder({0, 0, 400, 400}, 0xFFFFFFFFu);
  form->addControl(control);
  form->scrollTo(-100, -100, false);
  // With insets of 3 the viewport ends at row 135 and the left arrow starts at column 3, so (1,
  // 140) hits neither. The form still answers true: the click is used up, not passed on.
  EXPECT_TRUE(button(1, 140, 1));
  EXPECT_TRUE(move(1, 140));
  EXPECT_TRUE(control->heard.empty());
  EXPECT_TRUE(button(10, 10, 1));  // in the viewport: content coordinates, then the capture
  EXPECT_TRUE(move(1, 140));
  EXPECT_TRUE(button(1, 140, 2));
  // Points are the form's less the origin: 10 + 100 = 110, and for the captured move 1 + 100 = 101
  // and 140 + 100 = 240.
  std::vector<Heard> expected{{kEventMouseButton, 110, 110}, {kEventMouseEntered, 110, 110},
                              {kEventMouseMove, 101, 240}, {kEventMouseButton, 101, 240}};
  EXPECT_EQ(control->heard, expected);

  control->heard.clear();
  // A drag is treated unlike a click. Inside the viewport its point is shifted to content
  // coordinates; outside it the event still goes on to the control, but with the point as it came,
  // (1, 140).
  WKA::DragState inside, outside;
  inside.x = 10;
  inside.y = 10;
  outside.x = 1;
  outside.y = 140;
  EXPECT_TRUE(form->onEvent(kEventDragOver, &inside));
  EXPECT_EQ(inside.x, 10);  // restored
  EXPECT_TRUE(form->onEvent(kEventDragOver, &outside));
  EXPECT_FALSE(form->onEvent(kEventDrop, &inside));
  EXPECT_EQ(control->heard, (std::vector<Heard>{{kEventDragOver, 110, 110}, {kEventDragOver, 1, 140}}));

  // A press on the pane takes the mouse from the control.
  control->heard.clear();
  EXPECT_TRUE(button(10, 10, 1));
  EXPECT_EQ(form->captureControl(), control);
  EXPECT_TRUE(button(191, 60, 1));  // the vertical track
  EXPECT_EQ(form->captureControl(), nullptr);
  EXPECT_TRUE(form->hasMouse());
  EXPECT_TRUE(button(191, 60, 2));

  // Wherever the mouse leaves the form, the control under it last hears that it left.
  MouseEventRecord left{1, 140};
  form->onEvent(kEventMouseLeft, &left);
  // The last entry is compared, since the press earlier in this part has already been recorded.
  // The point is shifted by the origin though it lies outside the viewport.
  EXPECT_EQ(control->heard.back(), (Heard{kEventMouseLeft, 101, 240}));
}

TEST_F(ScrollableFormTest, ContentPaintsMovedAndCutToTheViewportUnderTheBars) {
  form->setBackgroundColour(0xFF102030u);
  // With the origin at -100 this control appears at columns 0 to 10, and the next one at 180 to
  // 200, where the viewport cuts it at 188 and the bar covers the rest.
  form->addControl(new Recorder({100, 100, 110, 110}, 0xFFFFFFFFu));
  form->addControl(new Recorder({280, 100, 300, 110}, 0xFFFF0000u));
  form->scrollTo(-100, -100, false);
  manager->paint(manager->picture(), false);
  // A reference to the manager's picture, so the checks after the second paint see the new pixels.
  const WKA::Picture& p = manager->picture();
  // The origin is 100 of 262 pixels down, which puts the 37-row thumb near row 41: row 60 meets
  // the thumb and row 100 the bare track.
  struct Pixel {
    const char* what;
    int32_t x, y;
    uint32_t colour;
  } pixels[] = {
      {"control moved by the origin", 5, 5, 0xFFFFFFFFu},
      {"background", 15, 5, 0xFF102030u},
      {"control up to the viewport's edge", 185, 5, 0xFFFF0000u},
      {"arrow face over the control", 194, 5, 0xFFB0B0B0u},
      {"arrow outline", 194, 0, kDark},
      {"thumb", 194, 60, kDark},
      {"track below the thumb", 194, 100, kGrey},
      {"track outline in the thumb's colour", 188, 50, kDark},
      {"track corner pixel", 188, 12, kGrey},
      {"corner", 195, 145, kGrey},
  };
  for (const Pixel& px : pixels) EXPECT_EQ(p.pixel(px.x, px.y), px.colour) << px.what;
  ASSERT_TRUE(button(194, 130, 1));  // the down arrow: pressed, face and outline swap
  // Painted while the button is still down, as the swapped colours last only as long as the press.
  manager->paint(manager->picture(), false);
  EXPECT_EQ(p.pixel(194, 132), kDark);
  EXPECT_EQ(p.pixel(194, 126), kGrey);
  EXPECT_TRUE(button(194, 130, 2));
}

TEST_F(ScrollableFormTest, RegionsAndConversionsFollowTheOrigin) {
  auto* near = new Recorder({110, 110, 120, 120}, 0, true);
  auto* edge = new Recorder({280, 100, 300, 110}, 0);
  form->addControl(near);
  form->addControl(edge);
  form->scrollTo(-100, -100, false);
  QB::Region region;
  // Taking the region also empties it. This first call removes the full repaint, which would
  // otherwise swallow the two small rectangles invalidated next.
  EXPECT_TRUE(form->takeUpdateRegion(region, 0));  // the full repaint: the visible rectangle
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 200, 150}));
  near->invalidate(0);
  edge->invalidate(0);
  EXPECT_TRUE(form->takeUpdateRegion(region, 0));
  // The first rectangle is the edge control, columns 180 to 200 cut to the viewport's 188; the bar
  // beside it needs no repaint.
  EXPECT_EQ(region.rects(), (std::vector<QB::RegionRect>{{180, 0, 188, 10}, {10, 10, 20, 20}}));
  EXPECT_FALSE(form->takeUpdateRegion(region, 0));

  EXPECT_TRUE(form->getOpaqueRegion(region));
  EXPECT_EQ(region.box(), (QB::RegionRect{0, 0, 200, 150}));
  // Without a background the form itself covers nothing, and in occlusion mode 1 its opaque
  // controls count instead. Only the first control was built opaque, so the result is its
  // rectangle moved by the origin.
  form->setBackgroundFillMode(Background::kNothing);
  form->setOcclusionMode(1);
  EXPECT_TRUE(form->getOpaqueRegion(region));
  EXPECT_EQ(region.box(), (QB::RegionRect{10, 10, 20, 20}));
  // The origin stops at -262, which puts the control at rows -152 to -142, above the viewport.
  form->scrollTo(0, -300, false);  // the opaque control out of sight
  EXPECT_FALSE(form->getOpaqueRegion(region));

  form->scrollTo(-100, -100, false);
  manager->moveForm(form, {5, 7});
  TPoint point(110, 110);
  form->pointToWindow(point);
  // Content to container is origin plus form position: 110 - 100 + 5 = 15 and 110 - 100 + 7 = 17.
  EXPECT_EQ(point, TPoint(15, 17));
  TRect rect(110, 110, 120, 120);
  form->rectToScreen(rect);  // no window: the container's coordinates
  EXPECT_EQ(rect, TRect(15, 17, 25, 27));
}

TEST_F(ScrollableFormTest, SizesKeepTheContentAndTheVisibleRectangleApart) {
  EXPECT_EQ(form->getViewSize(), TPoint(400, 400));  // the content size sets the view size
  EXPECT_EQ(manager->entryOf(form)->rect, TRect(0, 0, 200, 150));
  manager->setFormSize(form, 300, 120);
  EXPECT_EQ(form->getSize(), TPoint(300, 120));
  EXPECT_EQ(form->getContentSize(), TPoint(400, 400));  // not resizable: the content stays

  // The managed form above kept its content size through a resize because it is not resizable;
  // this one shows the other rule, where resize may change both sizes.
  TestForm resizable;
  resizable.setResizable(true, {0, 0});
  resizable.setSize({100, 100});
  resizable.resize({250, 180});  // larger than the content: the content grows to it
  EXPECT_EQ(resizable.getContentSize(), TPoint(250, 180));
  resizable.resize({50, 60});  // beyond the view size the content follows the visible size
  EXPECT_EQ(resizable.getContentSize(), TPoint(50, 60));
  EXPECT_EQ(resizable.getSize(), TPoint(50, 60));
}

TEST_F(ScrollableFormTest, ElementPicturesComeFromThePictureManagerAndFitTheirElements) {
  // The picture is 16 wide and 20 high, 320 pixels of one colour, so any pixel of it can be
  // recognised.
  res.add("PICTURE", 61, test::Tga(16, 20, std::vector<uint32_t>(320, 0xFF123456u)));
  res.add("PM", 1, test::Bytes().u32(3).u32(1).u32(61).properties(0, 1, 1, 0).data);
  res.add("FM", 1, test::Bytes().u32(3).u32(0).data);
  res.install();
  ASSERT_TRUE(provider.open(1, 1));
  auto* f = new TestForm();
  f->setResourceProvider(&provider);
  f->setElementFillMode(Pane::kVerticalTrack, Background::kPicture);
  f->setElementPictureId(Pane::kVerticalTrack, 61);
  const auto* entry = provider.pictureManager()->findEntry(61);
  ASSERT_NE(entry, nullptr);
  // The use is taken as soon as the picture id is set, before the form is opened.
  EXPECT_EQ(entry->useCount(), 1u);
  f->open();
  manager->addFormBelow(f, true);
  f->setSize({400, 400});
  // The track takes the picture's width, the corner the track's.
  EXPECT_EQ(f->viewport(), TRect(0, 0, 184, 138));
  EXPECT_EQ(f->element(Pane::kCorner).rect, TRect(184, 138, 200, 150));
  manager->paint(manager->picture(), false);
  const int32_t top = manager->entryOf(f)->rect.mTop;
  // Column 198 is in the 2-pixel margin to the right of the thumb, so the track's picture shows
  // there although the thumb begins above row 15. The row counts from the form's top, as this form
  // lies below the first one.
  EXPECT_EQ(manager->picture().pixel(198, top + 15), 0xFF123456u);
  // f is deleted here and must not be used afterwards. The entry belongs to the provider's picture
  // manager and can still be read.
  manager->removeForm(f);  // closed and deleted: the picture goes back
  EXPECT_EQ(entry->useCount(), 0u);
}

// A thumb drag scales by content over viewport and a content drag divides by the viewport, so a
// viewport of no width or height leaves no usable ratio. Squeezing the visible size to 12, the
// thickness of a bar, gives exactly that: 12 - 12 = 0.
TEST_F(ScrollableFormTest, DragsOverAnEmptyViewportMoveNothing) {
  struct Case {
    const char* name;
    TPoint press;
    uint32_t modifiers;
    TPoint squeezed;
    TPoint to;
  } cases[] = {
      {"horizontal thumb, no width", {60, 144}, 0, {12, 150}, {90, 144}},
      {"vertical thumb, no height", {194, 50}, 0, {200, 12}, {194, 80}},
      {"horizontal content drag, no width", {60, 144}, kCtrl, {12, 150}, {90, 144}},
      {"vertical content drag, no height", {194, 50}, kCtrl, {200, 12}, {194, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->hooks.clear();
    // Undoes the previous case's squeeze; the thumb must be back in its usual place for the press
    // to hit it.
    form->resize({200, 150});
    form->scrollTo(-100, -100, false);
    ASSERT_TRUE(button(c.press.mX, c.press.mY, 1, c.modifiers));
    form->resize(c.squeezed);
    // Read after the resize, because laying out again may itself move the origin; only the drag is
    // under test.
    const TPoint before = origin();
    EXPECT_TRUE(move(c.to.mX, c.to.mY, c.modifiers));
    EXPECT_EQ(origin(), before);
    EXPECT_TRUE(button(c.to.mX, c.to.mY, 2));
    EXPECT_EQ(form->hooks.size(), c.modifiers != 0 ? 1u : 0u);  // only the end of the content drag
  }
}

}  // namespace
}  // namespace VM::PXG
