// The scrollable pane control: layouts against the pane, bars and thumbs; the wheel and thumb
// drags against the scroll position; the thumb's grab box; paging on the control timer; the
// zoom buttons; the drawing of bars and buttons; drags over an empty pane.
#include "pxg/ScrollablePaneControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "wka/KeyCodes.h"
#include "pxg/Form.h"

// Readable rectangles and points in failures.
static void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << ")";
}
static void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.mX << ", " << p.mY << ")"; }

namespace VM::PXG {
namespace {

// One logged zoom call: which override ran and the amount passed to it. Overrides without an
// amount log 0, so the tests can compare what and amount for both kinds.
struct Zoom {
  std::string what;
  float amount;
};

// A pane of settable content size that records its zoom calls.
class TestPane : public ScrollablePaneControl {
 public:
  // The size is held in public members, so a test can change the content after placing the pane,
  // as the fractions check does with width.
  TestPane(int32_t w, int32_t h) : width(w), height(h) {}
  void getContentSize(int32_t& w, int32_t& h) override {
    w = width;
    h = height;
  }
  int32_t getWheelStep() override { return wheelStep; }
  bool zoomHorizontal(float amount) override { return record("h", amount); }
  bool zoomVertical(float amount) override { return record("v", amount); }
  bool zoomInHorizontal() override { return record("in h", 0); }
  bool zoomOutHorizontal() override { return record("out h", 0); }
  bool zoomInVertical() override { return record("in v", 0); }
  bool zoomOutVertical() override { return record("out v", 0); }
  // Logs directly instead of through record because it returns nothing. In a drag's log the "end"
  // entry therefore marks where the zoom finished.
  void endZoom() override { zooms.push_back({"end", 0}); }
  // Sets protected members of the base class directly. Nothing is laid out here, so the tests call
  // updateLayout or redraw before they look at the result.
  void setBars(bool alwaysH, bool alwaysV, bool buttonsH, bool buttonsV) {
    mAlwaysShowHorizontal = alwaysH;
    mAlwaysShowVertical = alwaysV;
    mHorizontalButtons = buttonsH;
    mVerticalButtons = buttonsV;
  }
  void setWheelMode(int32_t mode) { mWheelMode = mode; }
  // Reads the base class's own flag, so a test can tell a pressed button from one that merely
  // holds the mouse capture.
  bool verticalPlusPressed() const { return mVerticalPlusPressed; }

  int32_t width, height;
  int32_t wheelStep = 1;
  // What the zoom overrides return to the base class. Setting it to false plays a pane that could
  // not zoom any further.
  bool answer = true;
  std::vector<Zoom> zooms;

 private:
  // Logs the call before answering, so a refused zoom still counts in zooms. The button test
  // relies on this when it expects a third entry after answer became false.
  bool record(const char* what, float amount) {
    zooms.push_back({what, amount});
    return answer;
  }
};

constexpr uint32_t kShift = WKA::kShiftBit, kCtrl = WKA::kCtrlBit;
// A 100 by 100 square, from which the expected numbers follow. A border of 3 pixels leaves a pane
// of 94, and a bar takes 15 more: 107 - 15 = 92, so a pane beside a bar is 92 - 13 = 79 pixels
// across.
const TRect kPlace(10, 20, 110, 120);

class ScrollablePaneTest : public ::testing::Test {
 protected:
  // The region library starts before the form is made and is shut down after it is gone. If the
  // assertion fails, GoogleTest skips the test body but still runs TearDown, where resetting an
  // empty form does no harm.
  void SetUp() override {
    ASSERT_TRUE(QB::InitRegions());
    form = std::make_unique<Form>();
    form->setSize({300, 300});
    form->open();
    picture.setSize(300, 300, true);
  }
  void TearDown() override {
    // The form goes first, so its controls are not destroyed after the region library has been
    // shut down.
    form.reset();
    QB::ExitRegions();
  }
  // Puts a fresh pane on the form in place of the previous one, so table rows do not inherit
  // scroll positions or logged zooms. The raw pointer is handed to the form and nothing here
  // deletes it; don't use a pane from an earlier call once the next is placed.
  TestPane* place(int32_t w, int32_t h, const TRect& rect = kPlace) {
    form->removeAllControls();
    auto* pane = new TestPane(w, h);
    pane->setRect(rect);
    form->addControl(pane);
    return pane;
  }
  void redraw(TestPane* pane) {
    // Opaque black wipes what the last draw left, so the pixel checks see one drawing alone. Tests
    // that press on a bar or read a thumb redraw first.
    picture.fill(0xFF000000u);
    pane->draw(picture);
  }
  // Sends the event through the form, not to the pane directly, so hit testing and mouse capture
  // take part. The tests use action 1 for a press, 2 for a release and 3 for the second click of a
  // double-click. The result tells whether the event was taken.
  bool button(int32_t x, int32_t y, int32_t action, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers, 1, action};
    return form->onEvent(kEventMouseButton, &r);
  }
  bool move(int32_t x, int32_t y, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers};
    return form->onEvent(kEventMouseMove, &r);
  }
  // The word is passed on unchanged. The pane reads its low 16 bits as a signed distance, 120 to a
  // notch.
  bool wheel(int32_t x, int32_t y, uint32_t modifiers, int32_t word) {
    MouseWheelRecord r{x, y, modifiers, word};
    return form->onEvent(kEventMouseWheel, &r);
  }
  std::unique_ptr<Form> form;
  WKA::Picture picture;
};

TEST_F(ScrollablePaneTest, LayoutsGiveThePaneTheBarsAndTheThumbs) {
  struct Case {
    const char* name;
    int32_t cw, ch;
    bool alwaysH, alwaysV, buttonsH, buttonsV;
    bool hBar, vBar;
    TRect pane;
    TPoint scrolled;  // after scrollTo(10, -1000)
    TRect vThumb, hThumb;
  } cases[] = {
      {"content that fits", 80, 80, false, false, false, false, false, false, {13, 23, 107, 117}, {0, 0}, {}, {}},
      {"taller content", 79, 200, false, false, false, false, false, true, {13, 23, 92, 117}, {0, -106},
       {97, 73, 105, 115}, {}},
      // After the vertical bar the pane is 79 wide: 80 pixels need the other bar too.
      {"one pixel wider than the narrowed pane", 80, 200, false, false, false, false, true, true,
       {13, 23, 92, 102}, {0, -121}, {97, 71, 105, 100}, {15, 107, 89, 115}},
      {"wider and taller", 90, 200, false, false, false, false, true, true, {13, 23, 92, 102}, {0, -121},
       {97, 71, 105, 100}, {15, 107, 80, 115}},
      {"wide content whose bar costs the height", 200, 80, false, false, false, false, true, true,
       {13, 23, 92, 102}, {0, -1}, {97, 26, 105, 100}, {15, 107, 44, 115}},
      {"wide content", 200, 79, false, false, false, false, true, false, {13, 23, 107, 102}, {0, 0}, {},
       {15, 107, 57, 115}},
      {"both bars always", 10, 10, true, true, false, false, true, true, {13, 23, 92, 102}, {0, 0},
       {97, 25, 105, 100}, {15, 107, 90, 115}},
      {"vertical bar always", 10, 10, false, true, false, false, false, true, {13, 23, 92, 117}, {0, 0},
       {97, 25, 105, 115}, {}},
      {"no content", 0, 0, true, true, false, false, true, true, {13, 23, 92, 102}, {0, 0}, {97, 25, 105, 100},
       {15, 107, 90, 115}},
      {"negative content", -5, -5, true, true, false, false, true, true, {13, 23, 92, 102}, {0, 0},
       {97, 25, 105, 100}, {15, 107, 90, 115}},
      {"buttons shorten the tracks", 300, 300, false, false, true, true, true, true, {13, 23, 92, 102},
       {0, -221}, {97, 65, 105, 78}, {15, 107, 28, 115}},
      {"a full-length thumb stays off the buttons", 10, 10, true, true, true, true, true, true,
       {13, 23, 92, 102}, {0, 0}, {97, 25, 105, 78}, {15, 107, 68, 115}},
  };
  // Thumb lengths are the track times the visible share, rounded down. For "taller content" the
  // track runs from 25 to 115, 90 pixels, and 94 of 200 pixels show: 42.3 gives 42, so at the
  // lower end the thumb spans 73 to 115. With buttons the vertical track stops at 78: 53 * 79 /
  // 300 gives 13.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPane* pane = place(c.cw, c.ch);
    pane->setBars(c.alwaysH, c.alwaysV, c.buttonsH, c.buttonsV);
    pane->updateLayout();
    EXPECT_EQ(pane->horizontalBarShown(), c.hBar);
    EXPECT_EQ(pane->verticalBarShown(), c.vBar);
    EXPECT_EQ(pane->pane(), c.pane);
    // Both targets lie outside the range, so this checks the clamping. Scroll positions run from 0
    // down to the pane size minus the content size: 10 becomes 0, and -1000 becomes 94 - 200 =
    // -106 for the taller content.
    pane->scrollTo(10, -1000);
    EXPECT_EQ(TPoint(pane->scrollX(), pane->scrollY()), c.scrolled);
    redraw(pane);
    EXPECT_EQ(pane->verticalThumb(), c.vThumb);
    EXPECT_EQ(pane->horizontalThumb(), c.hThumb);
    EXPECT_EQ(pane->getBarSpace(), 15);
  }
  // The buttons of the last layout: minus then plus along the bottom, plus then minus down the
  // side, each pair sharing one pixel line.
  TestPane* pane = place(300, 300);
  pane->setBars(false, false, true, true);
  redraw(pane);
  // The right ends meet the pane's edge at 92 and the lower ends its edge at 102. The minus button
  // starts at 69, one pixel past the end of the shortened horizontal track at 68.
  EXPECT_EQ(pane->horizontalMinus(), TRect(69, 105, 81, 117));
  EXPECT_EQ(pane->horizontalPlus(), TRect(80, 105, 92, 117));
  EXPECT_EQ(pane->verticalPlus(), TRect(95, 79, 107, 91));
  EXPECT_EQ(pane->verticalMinus(), TRect(95, 90, 107, 102));
  float h = 0, v = 0;
  pane->getVisibleFractions(h, v);
  EXPECT_FLOAT_EQ(h, 79.0f / 300.0f);
  EXPECT_FLOAT_EQ(v, 79.0f / 300.0f);
  pane->width = 50;  // smaller than the pane: a fraction of 1
  pane->getVisibleFractions(h, v);
  EXPECT_FLOAT_EQ(h, 1.0f);
}

TEST_F(ScrollablePaneTest, BarsLeaveTheirCornersAndInsidesAndPressedButtonsTurnDark) {
  TestPane* pane = place(300, 300);
  pane->setBars(false, false, true, true);
  redraw(pane);
  // The button stays pressed for the second redraw because no release is sent. That lets one
  // picture show a pressed button beside an idle one.
  EXPECT_TRUE(button(100, 85, 1));  // the vertical plus button
  EXPECT_TRUE(pane->verticalPlusPressed());
  EXPECT_TRUE(pane->hasCapture());
  redraw(pane);
  // Black is also the colour redraw fills with, so a black pixel stands for a spot that still
  // looks like the background. Pressing swaps the look of a button: a dark face with light strokes
  // in place of dark strokes on the background.
  const uint32_t black = 0xFF000000u, dark = 0xFF516861u, light = 0xFFD0D0E0u;
  struct Pixel {
    const char* what;
    int32_t x, y;
    uint32_t colour;
  } pixels[] = {
      {"track frame corner", 95, 23, black}, {"track frame top", 96, 23, dark},   {"track frame left", 95, 24, dark},
      {"inside the frame", 96, 24, black},   {"thumb", 100, 30, dark},          {"track below the thumb", 100, 60, black},
      {"pressed face", 104, 82, dark},       {"pressed minus stroke", 98, 84, light}, {"pressed plus stroke", 100, 82, light},
      {"idle face", 97, 92, black},          {"idle minus stroke", 98, 95, dark}, {"idle minus stroke end", 104, 96, black},
      {"horizontal frame corner", 13, 105, black}, {"horizontal thumb", 20, 110, dark},
  };
  // Checks go on after a mismatch, and the streamed name tells which spot differed.
  for (const Pixel& p : pixels) EXPECT_EQ(picture.pixel(p.x, p.y), p.colour) << p.what;
}

TEST_F(ScrollablePaneTest, WheelStepsMoveTheScrollPositionByModeAndModifiers) {
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t modifiers;
    int32_t word;
    TPoint scroll;
  } cases[] = {
      {"a notch up shows content further up", 1, 0, 120, {-50, -43}},
      {"two notches down", 1, 0, -240, {-50, -64}},
      {"Shift turns it sideways", 1, kShift, 120, {-57, -50}},
      {"Ctrl steps by the pane width, truncated", 1, kCtrl, 60, {-50, -11}},
      {"no further than the start", 1, kCtrl, 120, {-50, 0}},
      {"no further than the end", 1, 0, -12000, {-50, -221}},
      {"only the low 16 bits count", 1, 0, 0x0001FF88, {-50, -57}},
      {"mode 0 scrolls sideways", 0, 0, 120, {-57, -50}},
      {"mode 0 with Shift scrolls down", 0, kShift, 120, {-50, -43}},
      {"other modes take the wheel and scroll nothing", 2, 0, 120, {-50, -50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPane* pane = place(300, 300);
    // With a step of 7, one notch moves 7 pixels: -50 + 7 = -43. A Ctrl step uses the pane's 79
    // pixels instead, so half a notch gives 39.5, cut to 39, and the position becomes -11.
    pane->wheelStep = 7;
    pane->setWheelMode(c.mode);
    pane->updateLayout();
    // Starts away from both ends, so that a step in either direction shows. The word 0x0001FF88
    // has the low half 0xFF88, which is -120 as a signed 16-bit number: one notch down, to -57.
    pane->scrollTo(-50, -50);
    EXPECT_TRUE(wheel(50, 50, c.modifiers, c.word));
    EXPECT_EQ(TPoint(pane->scrollX(), pane->scrollY()), c.scroll);
  }
}

TEST_F(ScrollablePaneTest, ThumbDragsScrollFineWithShiftAndZoomWithCtrl) {
  // One step of a drag and the scroll position expected right after it. Positions are absolute, so
  // rounding or a jump in the middle of a drag shows up at the step where it happens.
  struct Move {
    int32_t x, y;
    uint32_t modifiers;
    TPoint scroll;
  };
  // Shift is part of each move, not just of the press, because it can change in the middle of a
  // drag. The zooms are compared after the release, when "end" has been logged.
  struct Case {
    const char* name;
    TPoint press;
    uint32_t modifiers;
    std::vector<Move> moves;
    std::vector<Zoom> zooms;  // ending with "end" for a zoom drag
  } cases[] = {
      // A pane of 79 over 300 pixels: a pixel of drag scrolls 300 / 79 pixels.
      {"plain", {100, 30}, 0, {{100, 40, 0, {0, -37}}, {100, 20, 0, {0, 0}}}, {}},
      {"Shift a tenth as far", {100, 30}, kShift, {{100, 40, kShift, {0, -3}}}, {}},
      {"Shift pressed and let go mid-drag", {100, 30}, 0,
       {{100, 40, 0, {0, -37}},
        {100, 50, kShift, {0, -37}},  // no jump: the drag starts over from here
        {100, 60, kShift, {0, -40}},
        {100, 70, 0, {0, -40}},
        {100, 80, 0, {0, -77}}},
       {}},
      {"horizontal", {20, 110}, 0, {{30, 110, 0, {-37, 0}}}, {}},
      {"Ctrl zooms", {100, 30}, kCtrl, {{100, 40, kCtrl, {0, 0}}, {100, 50, kShift, {0, 0}}},
       {{"v", -10.0f / 79}, {"v", 0.05f * -20 / 79}, {"end", 0}}},
      {"Ctrl zooms sideways", {20, 110}, kCtrl, {{40, 110, 0, {0, 0}}}, {{"h", -20.0f / 79}, {"end", 0}}},
  };
  // Ten pixels scroll 10 * 300 / 79 = 37.97, cut to 37, or 3.797 with Shift, cut to 3. Where Shift
  // is pressed mid-drag, the move to 50 sets a new start at -37, and ten more pixels give -40.79,
  // cut to -40. Letting go at 70 sets another start there, so 80 ends at -77.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPane* pane = place(300, 300);
    redraw(pane);
    ASSERT_TRUE(button(c.press.mX, c.press.mY, 1, c.modifiers));
    EXPECT_TRUE(pane->draggingThumb());
    EXPECT_TRUE(pane->hasCapture());
    // A drag that began with Ctrl goes on zooming when later moves come without it. Amounts count
    // from the press: the move from 30 to 50 gives -20 / 79, and Shift scales it by 0.05. The
    // scroll position stays at 0 throughout.
    for (const Move& m : c.moves) {
      EXPECT_TRUE(move(m.x, m.y, m.modifiers));
      EXPECT_EQ(TPoint(pane->scrollX(), pane->scrollY()), m.scroll) << m.y;
    }
    // Released where the last move ended, so the release adds no distance of its own.
    EXPECT_TRUE(button(c.moves.back().x, c.moves.back().y, 2));
    EXPECT_FALSE(pane->draggingThumb());
    EXPECT_FALSE(pane->hasCapture());
    // An assertion, not an expectation: the loop below indexes both lists by the expected count,
    // so a shorter log must stop the test here.
    ASSERT_EQ(pane->zooms.size(), c.zooms.size());
    for (size_t i = 0; i < c.zooms.size(); ++i) {
      EXPECT_EQ(pane->zooms[i].what, c.zooms[i].what);
      // The amounts come from float divisions, so they are compared with a small tolerance instead
      // of exactly.
      EXPECT_NEAR(pane->zooms[i].amount, c.zooms[i].amount, 1e-6);
    }
  }
}

TEST_F(ScrollablePaneTest, AFourPixelThumbIsGrabbedWithinSixteenPixelsAndTheTrackPagesOutside) {
  // The position pressed and what should come of it. A row either drags and leaves the scroll
  // position alone, or pages at once by 79 pixels in the direction of the press.
  struct Case {
    const char* name;
    bool vertical;
    int32_t at;
    bool drags;
    int32_t scroll;  // after the press, on the pressed axis
  } cases[] = {
      {"top of the grab box", true, 62, true, -49953},    {"bottom row of the box", true, 77, true, -49953},
      {"just below", true, 78, false, -49953 - 79},       {"just above", true, 61, false, -49953 + 79},
      {"left of the box", false, 52, true, -49953},       {"right end of the box", false, 67, true, -49953},
      {"just right", false, 68, false, -49953 - 79},      {"just left", false, 51, false, -49953 + 79},
  };
  // The scroll range is 94 - 100000 = -99906, and -49953 is its half. The thumb can travel 90 - 4
  // = 86 pixels, so it starts 43 along: rows 68 to 71, around 70. Eight pixels to either side make
  // the grab box, rows 62 to 77. The horizontal track starts at 15 instead of 25, which shifts the
  // box to columns 52 to 67.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 94 of 100000 pixels on a 90-pixel track: a 4-pixel thumb, here in the middle.
    TestPane* pane = c.vertical ? place(79, 100000) : place(100000, 79);
    if (c.vertical)
      pane->scrollTo(0, -49953);
    else
      pane->scrollTo(-49953, 0);
    redraw(pane);
    const TRect thumb = c.vertical ? pane->verticalThumb() : pane->horizontalThumb();
    // Confirms the minimum length first. The exact share would be under a tenth of a pixel, and
    // the edges of the grab box in the table hold only for a 4-pixel thumb.
    EXPECT_EQ(c.vertical ? thumb.Height() : thumb.Width(), 4);
    EXPECT_TRUE(c.vertical ? button(100, c.at, 1) : button(c.at, 110, 1));
    EXPECT_EQ(pane->draggingThumb(), c.drags);
    EXPECT_EQ(pane->paging(), !c.drags);
    EXPECT_EQ(c.vertical ? pane->scrollY() : pane->scrollX(), c.scroll);
    // Point (0, 0) lies outside the pane's rectangle, yet the release has to end the paging that a
    // press on the track began.
    button(0, 0, 2);
    EXPECT_FALSE(pane->paging());
  }
}

TEST_F(ScrollablePaneTest, TrackPagingStepsOnItsTimerUntilTheThumbReachesThePress) {
  TestPane* pane = place(79, 1000);
  redraw(pane);
  EXPECT_TRUE(button(100, 110, 1));  // below the thumb: a page down at once
  EXPECT_EQ(pane->scrollY(), -79);
  // No release comes between the two clicks, so the paging of the first is still running. The
  // timer count below checks that the second click does not add another timer.
  EXPECT_TRUE(button(100, 110, 3));  // the second click of a double-click pages again
  EXPECT_EQ(pane->scrollY(), -158);
  EXPECT_EQ(form->timers().size(), 1u);  // still one timer
  std::vector<int32_t> steps;
  // The loop runs 60 ticks past the last expected step. Two more steps would fall at 300 and 330
  // if the paging did not stop.
  for (int tick = 1; tick <= 330; ++tick) {
    const int32_t before = pane->scrollY();
    form->onEvent(kEventTimerTick, nullptr);
    // The thumb has to follow the new scroll position between ticks, since the paging ends when it
    // reaches the pressed point.
    redraw(pane);
    if (pane->scrollY() != before) steps.push_back(tick);
  }
  // Timer events on every sixth tick, a step on every fifth of them, until the thumb covers
  // the press point after nine more pages.
  EXPECT_EQ(steps, (std::vector<int32_t>{30, 60, 90, 120, 150, 180, 210, 240, 270}));
  // Two pages from the clicks and nine from the timer: 11 * 79 = 869. The end of the range is 94 -
  // 1000 = -906, so it was the thumb that stopped the paging, not the end of the content.
  EXPECT_EQ(pane->scrollY(), -869);
  // A rectangle's bottom is exclusive, so 111 is the least value with which the thumb covers the
  // pressed row 110.
  EXPECT_GE(pane->verticalThumb().mBottom, 111);
  EXPECT_TRUE(button(100, 110, 2));
  EXPECT_FALSE(pane->paging());
  EXPECT_FALSE(pane->hasCapture());
  EXPECT_TRUE(form->timers().empty());

  // Losing the capture ends the paging with its timer.
  EXPECT_TRUE(button(100, 30, 1));
  EXPECT_TRUE(pane->paging());
  form->onEvent(kEventCaptureLost, nullptr);
  EXPECT_FALSE(pane->paging());
  EXPECT_TRUE(form->timers().empty());
}

TEST_F(ScrollablePaneTest, ReleasesOverTheButtonsZoomWhereverThePressWas) {
  TestPane* pane = place(300, 300);
  pane->setBars(false, false, true, true);
  redraw(pane);
  EXPECT_FALSE(button(50, 50, 1));  // on the content: not the pane's
  EXPECT_TRUE(button(86, 110, 2));  // released over the horizontal plus
  // Only the release decides which button acts: this press on the horizontal minus logs nothing,
  // and the vertical minus under the release logs "out v".
  EXPECT_TRUE(button(72, 110, 1));  // pressed on the horizontal minus ...
  EXPECT_TRUE(pane->hasCapture());
  EXPECT_TRUE(button(100, 96, 2));  // ... released over the vertical minus
  EXPECT_FALSE(pane->hasCapture());
  ASSERT_EQ(pane->zooms.size(), 2u);
  EXPECT_EQ(pane->zooms[0].what, "in h");
  EXPECT_EQ(pane->zooms[1].what, "out v");
  pane->answer = false;  // nothing zoomed and nothing pressed: the release is not the pane's
  EXPECT_FALSE(button(86, 110, 2));
  // The refused call is still logged, which shows that the pane asked before it gave the release
  // away.
  EXPECT_EQ(pane->zooms.size(), 3u);
  EXPECT_FALSE(move(50, 50));  // moves over the content are the derived class's
  EXPECT_TRUE(move(86, 110));
  // Row 60 at x = 100 lies on the vertical bar's track, so the pane takes moves over a bar as well
  // as over a button.
  EXPECT_TRUE(move(100, 60));
}

// The squeezed rectangles are 6 pixels high or wide, which the two borders of 3 use up, so the
// pane has length 0 along the drag. Drag distances are scaled by that length, so these moves must
// neither scroll nor zoom.
TEST_F(ScrollablePaneTest, DragsOverAPaneWithNoWidthOrHeightScrollAndZoomNothing) {
  struct Case {
    const char* name;
    TPoint press;
    uint32_t modifiers;
    TRect squeezed;
    TPoint to;
  } cases[] = {
      {"vertical thumb, no height", {100, 30}, 0, {10, 20, 110, 26}, {100, 60}},
      {"horizontal thumb, no width", {20, 110}, 0, {10, 20, 16, 120}, {60, 110}},
      {"vertical zoom, no height", {100, 30}, kCtrl, {10, 20, 110, 26}, {100, 60}},
      {"horizontal zoom, no width", {20, 110}, kCtrl, {10, 20, 16, 120}, {60, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPane* pane = place(300, 300);
    redraw(pane);
    ASSERT_TRUE(button(c.press.mX, c.press.mY, 1, c.modifiers));
    // The drag is under way before the pane shrinks; a press on the squeezed pane would not land
    // on the same thumb.
    pane->setRect(c.squeezed);
    pane->updateLayout();
    // Read after the new layout, so that a change the layout itself makes to the scroll position
    // is not blamed on the drag.
    const TPoint before(pane->scrollX(), pane->scrollY());
    EXPECT_TRUE(move(c.to.mX, c.to.mY, c.modifiers));
    EXPECT_EQ(TPoint(pane->scrollX(), pane->scrollY()), before);
    // Checked before the release, because releasing a zoom drag logs "end".
    EXPECT_TRUE(pane->zooms.empty());
    button(c.to.mX, c.to.mY, 2);
  }
}

}  // namespace
}  // namespace VM::PXG
