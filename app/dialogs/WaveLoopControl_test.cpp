// The waveform display on a form: view and zoom, the ruler's labels, the peak columns, the hit
// tests and cursors, the drags with their limits and notifications, and automatic scrolling,
// driven through the form's events over samples of a sample map.
#include "app/dialogs/WaveLoopControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/SampleMapTestSupport.h"
#include "audiofiles/SampleZoneAccess.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/SampleTestSupport.h"
#include "kernels/sample/SamplerLoopKernels.h"
#include "platform/Picture.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/FormContainer.h"
#include "qb/Region.h"
#include "wka/KeyCodes.h"

namespace {

using namespace app;
using VM::PXG::MouseEventRecord;

// The control with its sample reads counted per channel and its ruler labels kept.
class Probe : public WaveLoopControl {
 public:
  // Mutable because sampleAt is const yet has to count its calls. Draw sets both counts to zero,
  // and a test that wants the reads of a single computePeaks call clears them again itself.
  mutable int64_t reads[2] = {0, 0};
  std::vector<std::string> labels;

 protected:
  // Counts the read and passes it on, so the peaks still come from the real data. The mask keeps
  // the index within the two counters.
  float sampleAt(int32_t frame, int32_t channel) const override {
    ++reads[channel & 1];
    return WaveLoopControl::sampleAt(frame, channel);
  }
  // Keeps the text in drawing order and then draws it as usual, so the picture is the same as
  // without the probe.
  void drawLabel(VM::WKA::Picture& picture, int32_t x, int32_t y, const char* text) override {
    labels.emplace_back(text);
    WaveLoopControl::drawLabel(picture, x, y, text);
  }
};

// Keeps the cursor the form's controls ask for.
class CursorContainer : public VM::PXG::FormContainer {
 public:
  void onControlEnabledChanged(VM::PXG::Control*) override {}
  void onControlShownChanged(VM::PXG::Control*) override {}
  void requestFocus(VM::PXG::Control*, VM::PXG::Form*, bool) override {}
  void setKeyboardGrab(VM::PXG::Control*, bool) override {}
  // Only the latest request is kept. Hover tests set the field to 0 first, which is none of the
  // control's cursors, so a move that asks for no cursor shows up.
  void setCursor(VM::PXG::Form*, int c) override { cursor = c; }
  // The four conversions report success and leave the coordinates alone, so form, window and
  // screen coordinates are one and the same here.
  bool rectToScreen(VM::PXG::Form*, TRect&) override { return true; }
  bool rectToWindow(VM::PXG::Form*, TRect&) override { return true; }
  bool pointToScreen(VM::PXG::Form*, TPoint&) override { return true; }
  bool pointToWindow(VM::PXG::Form*, TPoint&) override { return true; }
  int cursor = 0;
};

// What the listeners heard: the code and the record.
class Heard : public VM::PXG::ControlListener {
 public:
  // Checks the record of each notification as it arrives, because the pointer is only looked at
  // during the call. A null record, a changed default for value or size, or another event id sets
  // the flag for good, and the tests read it after the drag.
  bool onControlEvent(uint32_t, int code, void* data) override {
    codes.push_back(code);
    const auto* n = static_cast<const WaveLoopNotice*>(data);
    if (n == nullptr || n->value != -1 || n->size != 8 || (n->eventId != 1000 && n->eventId != 1001 && n->eventId != 100001))
      bad = true;
    return true;
  }
  std::vector<int> codes;
  bool bad = false;
};

constexpr int32_t kLeft = 10, kTop = 10;
// The pane of a control placed at (kLeft, kTop) starts 3 pixels further in.
constexpr int32_t kPaneLeft = kLeft + 3, kPaneTop = kTop + 3;

// The common ground of the tests: a form wider than the picture, a sample map per sample, and
// helpers that send mouse records through the form, so hit testing and capture take the same way
// as with real input.
class WaveLoopTest : public audiofiles_test::SampleMaps {
 protected:
  void SetUp() override {
    SampleMaps::SetUp();
    // The regions are set up before the form exists and given back after it is gone; TearDown runs
    // the steps in reverse.
    ASSERT_TRUE(VM::QB::InitRegions());
    form = std::make_unique<VM::PXG::Form>();
    form->setContainer(&container);
    form->setSize({2200, 400});
    form->open();
    picture.setSize(600, 300, true);
  }
  void TearDown() override {
    // The form goes first, while the regions and the sample maps its controls refer to still
    // exist.
    form.reset();
    VM::QB::ExitRegions();
    SampleMaps::TearDown();
  }

  // A 32-bit float WAV of `frames` frames whose channel c of frame i is gen(i, c).
  template <class Gen>
  TAudioFileMapEntry* AddSample(int32_t frames, int channels, Gen gen, int type = 220) {
    std::string data;
    for (int32_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) {
        const float v = gen(i, c);
        char b[4];
        // The float's bytes are copied as they lie in memory; the frames are interleaved, channel
        // 0 before channel 1.
        std::memcpy(b, &v, 4);
        data.append(b, 4);
      }
    // The running number gives each sample of a test its own file, so one added later does not
    // overwrite one still in use.
    const std::string path = dir_ + "/s" + std::to_string(files_++) + ".wav";
    audiofiles_test::WriteFile(path, audiofiles_test::Wav(3, static_cast<uint16_t>(channels), 44100, 32, data).b);
    // Each sample gets a sampler module of its own. The module type matters to the control: with
    // 225 and 226 the tests expect the loop to be hidden.
    TSModul* module = AddSampler(type);
    TAudioFileMapEntry* e = module->mpSampleMap->AddAudioFile(VM::QB::FileName(path));
    EXPECT_NE(e, nullptr);
    return e;
  }
  // Even frames hold -0.5 and odd ones 0.5, the same in both channels. A column that reads two
  // frames an odd distance apart therefore has the peaks -0.5 and 0.5, which makes a skipped or
  // half-read column easy to see.
  TAudioFileMapEntry* AddTone(int32_t frames, int channels = 1, int type = 220) {
    return AddSample(frames, channels, [](int32_t i, int c) { return (i & 1) != 0 ? 0.5f : -0.5f; }, type);
  }

  // A control whose pane is paneWidth x paneHeight, showing the entry, drawn once.
  Probe* Place(TAudioFileMapEntry* e, int32_t paneWidth, int32_t paneHeight = 150) {
    // Takes the previous control off the form, so a pointer from an earlier Place is not to be
    // used after the next one.
    form->removeAllControls();
    auto* c = new Probe();
    // Of the 21 extra pixels, 3 lie before the pane and 18 after it, in both directions.
    c->setRect(TRect(kLeft, kTop, kLeft + paneWidth + 21, kTop + paneHeight + 21));
    form->addControl(c);
    c->addListener(&heard);
    c->setEntry(e, true);
    Draw(c);
    return c;
  }
  // Clears what the probe collected, so labels and reads belong to this one drawing. The black
  // fill differs from the control's background, so a pixel the control leaves out cannot pass for
  // painted.
  void Draw(Probe* c) {
    c->labels.clear();
    c->reads[0] = c->reads[1] = 0;
    picture.fill(0xFF000000u);
    c->draw(picture);
  }
  // Button 1 is the left and 2 the right one; action 1 is a press, 2 a release and 3 a double
  // click. The answer is the form's, true when the event was taken.
  bool Button(int32_t x, int32_t y, int32_t button, int32_t action, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers, button, action};
    return form->onEvent(VM::PXG::kEventMouseButton, &r);
  }
  bool Move(int32_t x, int32_t y, uint32_t modifiers = 0) {
    MouseEventRecord r{x, y, modifiers};
    return form->onEvent(VM::PXG::kEventMouseMove, &r);
  }
  void Click(const TRect& r) {
    const int32_t x = (r.mLeft + r.mRight) / 2, y = (r.mTop + r.mBottom) / 2;
    Button(x, y, 1, 1);
    Button(x, y, 1, 2);
  }
  // The middle of the area below the 14-pixel ruler, away from the marker flags at its top and
  // bottom. With the default height the pane runs from 13 to 163, so this is (27 + 163) / 2 = 95.
  int32_t WaveY(Probe* c) const { return (c->pane().mTop + 14 + c->pane().mBottom) / 2; }

  CursorContainer container;
  std::unique_ptr<VM::PXG::Form> form;
  VM::WKA::Picture picture;
  Heard heard;
  int files_ = 0;
};

// A plus keeps the frame at half the pane width in place. For 44100 frames in 441 pixels that is
// frame 220 x 100 = 22000; at zoom 50 it lies at pixel 440, so the scroll is 220 - 440 = -220, and
// at zoom 25 it is 220 - 880 = -660. Zooming out ends at the fit, zooming in at one frame a pixel.
TEST_F(WaveLoopTest, ZoomButtonsFitAndCentreTheView) {
  struct Case {
    int32_t frames, paneWidth;
    const char* buttons;  // + plus, - minus, each followed by a redraw
    float zoom;
    double fit;
    int32_t scrollX;
  };
  const Case cases[] = {
      {44100, 441, "", 100, 100, 0},
      {44100, 441, "+", 50, 100, -220},
      {44100, 441, "+-", 100, 100, 0},
      {44100, 441, "+--", 100, 100, 0},
      {44100, 441, "++", 25, 100, -660},
      {1323, 441, "+", 1, 3, -440},
      {1323, 441, "++", 1, 3, -440},
      {100, 441, "-", 1, 100.0 / 441, 0},  // a sample narrower than the pane stays at 1
  };
  for (const Case& c : cases) {
    Probe* w = Place(AddTone(c.frames), c.paneWidth);
    for (const char* b = c.buttons; *b != 0; ++b) {
      Click(*b == '+' ? w->horizontalPlus() : w->horizontalMinus());
      Draw(w);
    }
    EXPECT_FLOAT_EQ(w->zoom(), c.zoom) << c.frames << " " << c.buttons;
    EXPECT_DOUBLE_EQ(w->fitZoom(), c.fit) << c.frames << " " << c.buttons;
    EXPECT_EQ(w->scrollX(), c.scrollX) << c.frames << " " << c.buttons;
    EXPECT_FLOAT_EQ(w->zoomAtDragStart(), c.zoom) << c.buttons;
    // The entry keeps the view as a frame, not as pixels: a scroll of -220 at zoom 50 is frame
    // 11000.
    EXPECT_EQ(w->entry()->mDisplayStartFrame, static_cast<int32_t>(-c.scrollX * c.zoom)) << c.buttons;
  }
}

// The expected zooms agree with 100 x (1 - a), held between 1 and the fit. A movement of -100
// gives a = 0.25 and zoom 75; 400 gives a = -1 and 200, cut to 100; -399 gives 0.25, raised to 1.
TEST_F(WaveLoopTest, ACtrlDragOfTheThumbZoomsAroundTheCentreUpToTheFit) {
  struct Case {
    int32_t dx;  // pointer movement; a = -dx / pane width
    float zoom;
  };
  for (const Case c : {Case{-100, 75}, Case{400, 100}, Case{-399, 1}}) {
    Probe* w = Place(AddTone(40000), 400);
    ASSERT_DOUBLE_EQ(w->fitZoom(), 100.0);
    const TRect thumb = w->horizontalThumb();
    const int32_t x = (thumb.mLeft + thumb.mRight) / 2, y = (thumb.mTop + thumb.mBottom) / 2;
    Button(x, y, 1, 1, VM::WKA::kCtrlBit);
    Move(x + c.dx, y, VM::WKA::kCtrlBit);
    EXPECT_FLOAT_EQ(w->zoom(), c.zoom) << c.dx;
    Draw(w);
    // Frame 20000 is 200 pixels, half the pane, at the fit of 100 frames a pixel.
    EXPECT_EQ(w->centreFrame(), 20000) << "the centre stays during the drag";
    Button(x + c.dx, y, 1, 2);
    // The release makes the zoom reached the starting point of the next drag, and the fine factor
    // follows as zoom over fit.
    EXPECT_FLOAT_EQ(w->zoomAtDragStart(), c.zoom);
    EXPECT_FLOAT_EQ(w->horizontalFineFactor(), c.zoom / 100.0f);
  }
}

// The scroll position runs from the negative limit, where the gain is 1 and the stored position 0,
// up to 0, where the gain is 64 and the stored position 1.
TEST_F(WaveLoopTest, TheVerticalScrollIsTheAmplitudeZoomKeptInTheEntry) {
  TAudioFileMapEntry* e = AddTone(44100);
  Probe* w = Place(e, 441);
  EXPECT_LT(w->verticalScrollLimit(), 0);
  EXPECT_EQ(w->scrollY(), w->verticalScrollLimit());
  EXPECT_FLOAT_EQ(w->gain(), 1.0f);
  EXPECT_FLOAT_EQ(e->mAmplitudePosition, 0.0f);
  const TRect thumb = w->verticalThumb();
  const int32_t x = (thumb.mLeft + thumb.mRight) / 2, y = (thumb.mTop + thumb.mBottom) / 2;
  Button(x, y, 1, 1);
  // Far more than the thumb can travel, so the drag ends at the stop whatever the thumb's size is.
  Move(x, y - 5000);
  Button(x, y - 5000, 1, 2);
  Draw(w);
  EXPECT_EQ(w->scrollY(), 0);
  EXPECT_FLOAT_EQ(w->gain(), 64.0f);
  EXPECT_FLOAT_EQ(e->mAmplitudePosition, 1.0f);
  // The sample reopens as it was left.
  Probe* again = Place(e, 441);
  EXPECT_EQ(again->scrollY(), 0);
  EXPECT_FLOAT_EQ(again->gain(), 64.0f);
}

// The step decides the digits: about 0.19 s gives one decimal, 0.021 s two and 0.0024 s three.
// With a coarse step the seconds after a minute are cut, not rounded: 15 x 5.196 is 77.94 s and
// reads 1m17s, and 105 x 0.577 is 60.62 s and reads 1m0s.
TEST_F(WaveLoopTest, RulerLabelsFollowTheTimeAndTheStep) {
  struct Case {
    double s;
    int index;
    const char* label;
  };
  const double small = std::pow(3.0, -1.5), large = std::pow(3.0, 1.5);
  const Case cases[] = {
      {small, 0, "0.0ms"},           {small, 1, "192.5ms"},       {small, 2, "384.9ms"},
      {small, 3, "0.6s"},            {large, 15, "1m17s"},        {large, 11, "57.2s"},
      {small, 320, "1m1.6s"},        {std::pow(3.0, -0.5), 105, "1m0s"},
      {std::pow(3.0, -3.5), 100, "2.14s"}, {std::pow(3.0, -5.5), 300, "0.713s"},
      {std::pow(3.0, -3.5), 3000, "1m4.15s"},
  };
  for (const Case& c : cases) {
    double t = 0.0;
    // The time is summed step by step, so the label also has to bear the small rounding error that
    // such a sum gathers.
    for (int i = 0; i < c.index; ++i) t += c.s;
    EXPECT_EQ(WaveLoopControl::rulerLabel(t, c.s), c.label) << c.s << " x " << c.index;
  }
}

TEST_F(WaveLoopTest, TheRulerLabelsTheVisibleTicksAndEndsInATinyPane) {
  Probe* w = Place(AddTone(44100), 441);
  // The pane shows one second and the step is 3 to the power -1.5, about 0.192 s. Five steps reach
  // 0.962 s, labelled 1.0s; a sixth at 1.155 s would lie beyond the sample.
  const std::vector<std::string> want = {"0.0ms", "192.5ms", "384.9ms", "0.6s", "0.8s", "1.0s"};
  EXPECT_EQ(w->labels, want);
  // Scrolled on, the ticks left of the pane are not labelled.
  Click(w->horizontalPlus());
  Click(w->horizontalPlus());
  Draw(w);
  ASSERT_FALSE(w->labels.empty());
  EXPECT_NE(w->labels.front(), "0.0ms");
  // A pane two pixels wide, whose step rounds to 0 pixels, still draws and ends.
  Probe* tiny = Place(AddTone(44100), 2);
  EXPECT_FALSE(tiny->labels.empty());
  EXPECT_LE(tiny->labels.size(), 3u);
}

// Long views are read with a stride, so the cost per channel stays near 65536 reads. 441000 frames
// give 441000 / 65536 = 6, plus 1, a stride of 7 and 63000 reads; 2900000 frames give 45 and about
// 64444. After three pluses the zoom is 125, the view 55125 frames and the stride 1.
TEST_F(WaveLoopTest, PeaksCoverEveryColumnWithinTheReadBudget) {
  struct Case {
    int32_t frames, paneWidth, channels;
    int pluses;
  };
  // Strides are odd here, so each column meets both values of the alternating tone.
  for (const Case c : {Case{441000, 441, 2, 0}, Case{441000, 441, 2, 3}, Case{60000, 2000, 1, 0},
                       Case{2900000, 1500, 1, 0}}) {
    Probe* w = Place(AddTone(c.frames, c.channels), c.paneWidth);
    for (int i = 0; i < c.pluses; ++i) {
      Click(w->horizontalPlus());
      Draw(w);
    }
    // A stereo sample starts in two rows here, so it needs a second set of columns behind the
    // first.
    const int32_t columns = c.paneWidth * (c.channels == 2 ? 2 : 1);
    std::vector<WavePeak> peaks(static_cast<size_t>(columns));
    // The drawings above have read samples too; only the call below is to be counted.
    w->reads[0] = w->reads[1] = 0;
    w->computePeaks(peaks);
    const double span = c.paneWidth * static_cast<double>(w->zoom());
    // The quotient is cut to a whole number before 1 is added, which is why the cast sits inside
    // the division.
    const double stride = static_cast<double>(static_cast<int64_t>(span) / 65536 + 1);
    for (int ch = 0; ch < c.channels; ++ch) {
      // One read per column is allowed either way, since a column's bounds need not fall on a
      // multiple of the stride.
      EXPECT_LE(w->reads[ch], 65536 + c.paneWidth) << c.frames << " " << c.pluses;
      EXPECT_GE(w->reads[ch], span / stride - c.paneWidth) << c.frames << " " << c.pluses;
    }
    for (int32_t i = 0; i < columns; ++i) {
      ASSERT_FLOAT_EQ(peaks[static_cast<size_t>(i)].min, -0.5f) << c.paneWidth << " column " << i;
      ASSERT_FLOAT_EQ(peaks[static_cast<size_t>(i)].max, 0.5f) << c.paneWidth << " column " << i;
    }
  }
}

// The zoom is 1000 / 441, about 2.27. Were it rounded to 2 on the way, column 440 would start at
// frame 880 instead of 997; the tolerance of one frame catches any such drift along the pane.
TEST_F(WaveLoopTest, ColumnsStayOnTheirFramesAtAFractionalZoomAndRowsSplitOrMix) {
  // Frame i holds i / n on the left and -i / n on the right.
  const int32_t n = 1000;
  auto ramp = [n](int32_t i, int c) { return (c == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / n; };
  TAudioFileMapEntry* e = AddSample(n, 2, ramp);
  Probe* w = Place(e, 441);
  const double z = n / 441.0;
  ASSERT_FLOAT_EQ(w->zoom(), static_cast<float>(z));
  std::vector<WavePeak> peaks(882);
  w->computePeaks(peaks);
  for (int32_t i = 0; i < 441; ++i) {
    // Column i reads frames from about i x zoom on, in both rows.
    ASSERT_NEAR(peaks[static_cast<size_t>(i)].min * n, i * z, 1.0) << i;
    // The right channel falls as the left one rises, so the first frame of a column is its maximum
    // here and its minimum in the row above.
    ASSERT_NEAR(peaks[static_cast<size_t>(441 + i)].max * n, -i * z, 1.0) << i;
  }
  EXPECT_NEAR(peaks[440].max * n, 999.0, 0.5) << "the last column reaches the last frame";
  // Without the two-row flag one row of (left + right) / 2: silence here.
  e->mTwoRows = 0;
  // Filled with 9 so that the zeros checked below must have been written by the call and cannot be
  // left over from the vector.
  std::vector<WavePeak> mixed(441, WavePeak{9.0f, 9.0f});
  w->computePeaks(mixed);
  for (const WavePeak& p : mixed) ASSERT_EQ(std::make_pair(p.min, p.max), std::make_pair(0.0f, 0.0f));
  // A display start beyond the sample computes nothing.
  e->mDisplayStartFrame = n;
  std::vector<WavePeak> none(441, WavePeak{9.0f, 9.0f});
  w->computePeaks(none);
  for (const WavePeak& p : none) ASSERT_EQ(std::make_pair(p.min, p.max), std::make_pair(0.0f, 0.0f));
}

// The limit applies to all columns together: 63999 in one row are computed and 64000 are not, and
// two rows reach the same limit at 32000 pixels each, while 2 x 31999 = 63998 still passes.
TEST_F(WaveLoopTest, PanesAtTheColumnLimitsComputeNothingAndWriteNothingPast) {
  struct Case {
    int32_t paneWidth, channels;
    bool computed;
  };
  for (const Case c : {Case{63999, 1, true}, Case{64000, 1, false}, Case{32000, 2, false}, Case{31999, 2, true}}) {
    // The control is wider than the form of the fixture, so the form has to grow with it.
    form->setSize({70000, 400});
    TAudioFileMapEntry* e = AddTone(200000, c.channels);
    Probe* w = Place(e, c.paneWidth);  // drawn into a picture far smaller than the control
    std::vector<WavePeak> peaks(static_cast<size_t>(c.paneWidth) * c.channels);
    w->computePeaks(peaks);
    // Non-zero is all that is asked. By the stride formula of the read budget test, 200000 frames
    // give a stride of 4, so a column may meet just one of the tone's two values.
    EXPECT_EQ(peaks.front().max != 0.0f, c.computed) << c.paneWidth;
    // The counts include the drawing done by Place, so beyond the limit that must not read a
    // sample either.
    EXPECT_EQ(w->reads[0] + w->reads[1] > 0, c.computed) << c.paneWidth;
  }
}

// The loop 11025 to 22050 of a one-second sample in a 441-pixel pane (100 frames a pixel) lies
// from x 123 to 233; its inner body from 125 to 231. The start marker's flag is at 13 to 23 at
// the top, the end marker's (frame 44100) at 444 to 454 at the bottom.
class WaveLoopEditing : public WaveLoopTest {
 protected:
  // Sets loop and markers before the control is placed, so its first drawing shows them. The codes
  // are cleared last, which leaves a test with only those its own input causes.
  Probe* Loop(int type = 220, int32_t frames = 44100) {
    e = AddTone(frames, 1, type);
    e->mLoopStart = 11025;
    e->mLoopEnd = 22050;
    e->mSampleStart = 0;
    e->mSampleEnd = frames;
    Probe* w = Place(e, 441);
    heard.codes.clear();
    return w;
  }
  TAudioFileMapEntry* e = nullptr;
};

// The cases walk over the borders: 122 to 124 takes the start, 125 to 230 the body, 231 to 234 the
// end, and 121 and 235 nothing. An edge can also be taken in the ruler. With the loop hidden its
// places answer none, while the marker flags still work.
TEST_F(WaveLoopEditing, HitTestsAndHoverCursors) {
  struct Case {
    int32_t x, y;  // y: 0 the wave's middle, 1 the top flag row, 2 the bottom flag row, 3 the ruler
    int type;
    int16_t hit;
    int cursor;
  };
  const Case cases[] = {
      {180, 0, 220, kWaveDragLoop, kCursorHand},       {125, 0, 220, kWaveDragLoop, kCursorHand},
      {230, 0, 220, kWaveDragLoop, kCursorHand},       {231, 0, 220, kWaveDragLoopEnd, kCursorSizeWestEast},
      {234, 3, 220, kWaveDragLoopEnd, kCursorSizeWestEast}, {235, 0, 220, kWaveDragNone, kCursorArrow},
      {124, 0, 220, kWaveDragLoopStart, kCursorSizeWestEast}, {122, 0, 220, kWaveDragLoopStart, kCursorSizeWestEast},
      {121, 0, 220, kWaveDragNone, kCursorArrow},      {15, 1, 220, kWaveDragStartMarker, kCursorSizeWestEast},
      {450, 2, 220, kWaveDragEndMarker, kCursorSizeWestEast}, {300, 1, 220, kWaveDragNone, kCursorArrow},
      {180, 0, 225, kWaveDragNone, kCursorArrow},      {231, 0, 226, kWaveDragNone, kCursorArrow},
      {15, 1, 225, kWaveDragStartMarker, kCursorSizeWestEast}, {450, 2, 226, kWaveDragEndMarker, kCursorSizeWestEast},
      {180, 400, 220, kWaveDragNone, kCursorArrow},
  };
  for (const Case& c : cases) {
    Probe* w = Loop(c.type);
    const int32_t t = w->pane().mTop + 14;
    // The codes 0 to 3 pick a place relative to the pane; any other value, here 400, is used as it
    // stands and lies below the pane.
    const int32_t y = c.y == 0 ? WaveY(w) : c.y == 1 ? t + 3 : c.y == 2 ? w->pane().mBottom - 3 : c.y == 3 ? t - 5 : c.y;
    EXPECT_EQ(w->hitTest(c.x, y), c.hit) << c.x << "," << c.y << " type " << c.type;
    container.cursor = 0;
    Move(c.x, y);
    // Below the pane no cursor is expected of the control, so only the hit is checked there.
    if (c.y < 400) {
      EXPECT_EQ(container.cursor, c.cursor) << c.x << "," << c.y << " type " << c.type;
    }
  }
}

// At 100 frames a pixel a drag adds the distance from the press to the value held at the press,
// then applies the limits. The start marker pulled from 15 to 115 goes from 0 to 10000. The loop
// pulled from 180 to 800 would pass the end, so its start is held at 44100 - 11025 = 33075.
TEST_F(WaveLoopEditing, DragsKeepTheirLimitsAndReport) {
  struct Case {
    const char* what;
    int button;
    int32_t pressX;
    int y;  // 0 wave, 1 top flag row, 2 bottom flag row
    std::vector<int32_t> moves;
    int32_t loopStart, loopEnd, startMarker, endMarker;  // before the press (-1: as set up)
    int32_t wantStart, wantEnd, wantStartMarker, wantEndMarker;
    std::vector<int> codes;
  };
  // Each drag that begins ends with a 0, even if nothing moved, while a marker that keeps its
  // value sends no code of its own. With the end marker at 2 the upper limit of the start marker
  // would be -2; 0 wins, so it stays put. A loop of 45000 frames does not fit into 44100 and is
  // cut to the whole sample.
  const Case cases[] = {
      {"right press and release draw an empty loop", 2, 300, 0, {}, -1, -1, -1, -1, 28700, 28700, 0, 44100, {0}},
      {"right press then a move drags the new end", 2, 300, 0, {320}, -1, -1, -1, -1, 28700, 30700, 0, 44100, {3, 0}},
      {"the start stops 4 frames before the end", 1, 123, 0, {200, 400}, -1, -1, -1, -1, 22046, 22050, 0, 44100, {2, 2, 0}},
      {"the start stops at 0", 1, 123, 0, {0}, -1, -1, -1, -1, 0, 22050, 0, 44100, {2, 0}},
      {"the end stops 4 frames after the start", 1, 232, 0, {20}, -1, -1, -1, -1, 11025, 11029, 0, 44100, {3, 0}},
      {"the end stops at the frame count", 1, 232, 0, {600}, -1, -1, -1, -1, 11025, 44100, 0, 44100, {3, 0}},
      {"the whole loop keeps its length up to the end", 1, 180, 0, {300, 800}, -1, -1, -1, -1, 33075, 44100, 0, 44100, {1, 1, 0}},
      {"the whole loop stops at 0", 1, 180, 0, {0}, -1, -1, -1, -1, 0, 11025, 0, 44100, {1, 0}},
      {"a loop longer than the sample starts at 0", 1, 180, 0, {190}, 5000, 50000, -1, -1, 0, 44100, 0, 44100, {1, 0}},
      {"the start marker stays at 0 when the end marker is below 4", 1, 15, 1, {115}, -1, -1, 0, 2, 11025, 22050, 0, 2, {0}},
      {"the start marker moves", 1, 15, 1, {115}, -1, -1, -1, -1, 11025, 22050, 10000, 44100, {6, 0}},
      {"the start marker stops 4 frames before the end marker", 1, 15, 1, {600}, -1, -1, -1, -1, 11025, 22050, 44096, 44100, {6, 0}},
      {"an unchanged start marker sends nothing", 1, 15, 1, {5, 0}, -1, -1, -1, -1, 11025, 22050, 0, 44100, {0}},
      {"the end marker stops at the frame count", 1, 450, 2, {500}, -1, -1, -1, -1, 11025, 22050, 0, 44100, {0}},
      {"the end marker moves left", 1, 450, 2, {350}, -1, -1, -1, -1, 11025, 22050, 0, 34100, {7, 0}},
      {"the end marker stops 4 frames after the start marker", 1, 450, 2, {-100}, -1, -1, 2, -1, 11025, 22050, 2, 6, {7, 0}},
      {"a press on nothing drags nothing", 1, 300, 0, {320}, -1, -1, -1, -1, 11025, 22050, 0, 44100, {}},
  };
  for (const Case& c : cases) {
    Probe* w = Loop();
    // Changed after the control is on screen, without a redraw: the press has to take its values
    // from the entry, not from the last drawing.
    if (c.loopStart >= 0) e->mLoopStart = c.loopStart;
    if (c.loopEnd >= 0) e->mLoopEnd = c.loopEnd;
    if (c.startMarker >= 0) e->mSampleStart = c.startMarker;
    if (c.endMarker >= 0) e->mSampleEnd = c.endMarker;
    // Off before the press, so the check below shows that drawing a loop with the right button
    // also switches it on.
    e->mLoopOn = 0;
    const int32_t y = c.y == 0 ? WaveY(w) : c.y == 1 ? w->pane().mTop + 17 : w->pane().mBottom - 3;
    Button(c.pressX, y, c.button, 1);
    int32_t last = c.pressX;
    // The whole sample fits the pane: moves outside it scroll nothing.
    for (int32_t x : c.moves) {
      Move(x, y);
      last = x;
    }
    // Released where the pointer last was, or at the press when the case has no moves.
    Button(last, y, c.button, 2);
    EXPECT_EQ(e->mLoopStart, c.wantStart) << c.what;
    EXPECT_EQ(e->mLoopEnd, c.wantEnd) << c.what;
    EXPECT_EQ(e->mSampleStart, c.wantStartMarker) << c.what;
    EXPECT_EQ(e->mSampleEnd, c.wantEndMarker) << c.what;
    EXPECT_EQ(heard.codes, c.codes) << c.what;
    EXPECT_FALSE(heard.bad) << c.what;
    EXPECT_EQ(w->dragMode(), kWaveDragNone) << c.what;
    if (c.button == 2) {
      EXPECT_EQ(e->mLoopOn, 1) << c.what;
    }
  }
}

// With the loop hidden, neither the right button's new loop nor a left drag in the old one changes
// the entry or sends a code. The marker pulled from 15 to 25 still moves by 10 x 100 = 1000
// frames.
TEST_F(WaveLoopEditing, AHiddenLoopCanNeitherBeHitNorDrawnButTheMarkersMove) {
  Probe* w = Loop(225);
  EXPECT_FALSE(w->loopShown());
  Button(300, WaveY(w), 2, 1);
  Move(320, WaveY(w));
  Button(320, WaveY(w), 2, 2);
  Button(180, WaveY(w), 1, 1);
  Move(200, WaveY(w));
  Button(200, WaveY(w), 1, 2);
  EXPECT_EQ(std::make_pair(e->mLoopStart.load(), e->mLoopEnd.load()), std::make_pair(11025, 22050));
  EXPECT_TRUE(heard.codes.empty());
  Button(15, w->pane().mTop + 17, 1, 1);
  Move(25, w->pane().mTop + 17);
  Button(25, w->pane().mTop + 17, 1, 2);
  EXPECT_EQ(e->mSampleStart, 1000);
  EXPECT_EQ(heard.codes, (std::vector<int>{6, 0}));
  // No tint where a shown loop has it (between the rows' waveforms, above the wave).
  const int32_t x = 180, y = w->pane().mTop + 15;
  Draw(w);
  // Read before the second control is drawn, because both use the same picture.
  const uint32_t hidden = picture.pixel(x, y);
  Probe* shown = Loop(220);
  Draw(shown);
  EXPECT_NE(picture.pixel(x, y), hidden);
  EXPECT_EQ(hidden, 0xFFD0D0E0u);
}

// After the plus, frame 11025 lies at 13 - 220 + 220 = 13, the pane's left edge. The pointer goes
// to 3, and the view scrolls by 10 pixels, so the first move takes the edge 20 pixels, or 1000
// frames, to 10025.
TEST_F(WaveLoopEditing, DraggingOutsideThePaneScrollsAndTheEdgeFollows) {
  Probe* w = Loop();
  Click(w->horizontalPlus());  // 50 frames a pixel, scrolled to -220
  Draw(w);
  ASSERT_EQ(w->scrollX(), -220);
  const int32_t startX = w->frameToX(11025);
  Button(startX, WaveY(w), 1, 1);
  ASSERT_EQ(w->dragMode(), kWaveDragLoopStart);
  const int32_t outside = w->pane().mLeft - 10;
  Move(outside, WaveY(w));
  // The first move goes from the press to the pane's edge and 10 pixels of scrolling on.
  int32_t expected = 11025 + 50 * (outside - startX - 10);
  EXPECT_EQ(w->scrollX(), -210);
  EXPECT_EQ(e->mLoopStart, expected);
  // The pointer stays where it is, yet each further move scrolls another 10 pixels, and the loop's
  // edge goes along by 10 x 50 = 500 frames.
  for (int k = 0; k < 3; ++k) {
    Move(outside, WaveY(w));
    expected -= 500;
    EXPECT_EQ(w->scrollX(), -200 + 10 * k);
    EXPECT_EQ(e->mLoopStart, expected);
  }
  Button(outside, WaveY(w), 1, 2);
  EXPECT_EQ(heard.codes, (std::vector<int>{2, 2, 2, 2, 0}));
}

// Losing the capture counts as the end of the drag: the loop keeps the 10 x 100 frames moved so
// far, the listeners get the closing 0, and later moves find no drag.
TEST_F(WaveLoopEditing, CaptureLossEndsTheDragAndDoubleClicksReport) {
  Probe* w = Loop();
  Button(180, WaveY(w), 1, 1);
  Move(190, WaveY(w));
  EXPECT_TRUE(w->onEvent(VM::PXG::kEventCaptureLost, nullptr));
  EXPECT_EQ(w->dragMode(), kWaveDragNone);
  Move(250, WaveY(w));
  EXPECT_EQ(e->mLoopStart, 12025) << "moves after the loss drag nothing";
  EXPECT_EQ(heard.codes, (std::vector<int>{1, 0}));
  heard.codes.clear();
  EXPECT_TRUE(Button(300, WaveY(w), 1, 3));
  // An event without a record is refused instead of being read.
  EXPECT_FALSE(w->onEvent(VM::PXG::kEventMouseButton, nullptr));
  // Two pixels into the ruler, where a double click is not reported; the list below holds only the
  // one in the wave.
  MouseEventRecord ruler{300, w->pane().mTop + 2, 0, 1, 3};
  w->onEvent(VM::PXG::kEventMouseButton, &ruler);
  EXPECT_EQ(heard.codes, (std::vector<int>{5}));
}

// The font is held only between attach and detach. Both are called directly here while the control
// remains on the form, so the second attach has to fetch the font anew.
TEST_F(WaveLoopTest, TheLabelFontComesWithTheFormAndGoesBack) {
  VM::PXG::ResourceProvider provider;
  ASSERT_TRUE(provider.open(1, 1));
  form->setResourceProvider(&provider);
  Probe* w = Place(AddTone(44100), 441);
  ASSERT_NE(w->font(), nullptr);
  EXPECT_GT(w->font()->height(), 0);
  w->detach();
  EXPECT_EQ(w->font(), nullptr);
  w->attach(form.get());
  EXPECT_NE(w->font(), nullptr);
  // Controls and form go before the provider is closed, so the font is returned while its source
  // is still open. TearDown would be too late, as it runs after the local provider has been
  // destroyed.
  form->removeAllControls();
  form.reset();
  provider.close();
}

// The entry is made directly, with no audio file behind it, and belongs to the test and not to the
// map. Its loop is set all the same, so that the right press below would have something to change.
TEST_F(WaveLoopTest, WithoutDataARedDiagonalAndTheMouseIsIgnored) {
  TSModul* module = AddSampler();
  auto owned = std::make_unique<TAudioFileMapEntry>(module->mpSampleMap);
  TAudioFileMapEntry* bare = owned.get();
  bare->mLoopStart = 10;
  bare->mLoopEnd = 20;
  Probe* w = Place(bare, 441);
  EXPECT_EQ(picture.pixel(kLeft, kTop), 0xFFFF0000u);
  EXPECT_EQ(picture.pixel(w->rect().mRight - 1, w->rect().mBottom - 1), 0xFFFF0000u);
  // Well above the diagonal, which is near the bottom at this x, so the background shows.
  EXPECT_EQ(picture.pixel(kLeft + 400, kTop + 20), 0xFFD0D0E0u);
  MouseEventRecord press{100, 100, 0, 2, 1};
  EXPECT_FALSE(w->onEvent(VM::PXG::kEventMouseButton, &press));
  EXPECT_EQ(std::make_pair(bare->mLoopStart.load(), bare->mLoopEnd.load()), std::make_pair(10, 20));
  // No entry: the background alone.
  w->setEntry(nullptr, false);
  // Freed only after the control has let go of it: the control does not own the entry and would
  // otherwise draw from a dead pointer.
  owned.reset();
  Draw(w);
  EXPECT_EQ(picture.pixel(kLeft + 100, kTop + 100), 0xFFD0D0E0u);
  EXPECT_FALSE(w->onEvent(VM::PXG::kEventMouseButton, &press));
}

}  // namespace

// A voice plays the entry's loop on an audio thread while the display drags the loop on this
// thread: each loop end is read once per wrap, a loop emptied between two reads plays as none,
// and no read leaves the sample.
class WaveLoopPlaying : public WaveLoopEditing {};

// The display and the voice share nothing but the entry, whose loop bounds are atomic. The ramp
// makes the output a second witness beside the position: a read outside the sample would hardly
// give a value between 0 and 1.
TEST_F(WaveLoopPlaying, AVoiceLoopsSafelyWhileTheLoopIsDragged) {
  using C = sample::SamplerLoopVoiceState;
  InstallSampleZoneAccess();
  Probe* w = Loop(sample::kTypeSamplerLoop);
  // Frame i holds i / frames, so the output tells the position played.
  const int32_t frames = 44100;
  TAudioFileMapEntry* ramp = AddSample(frames, 1, [](int32_t i, int) { return static_cast<float>(i) / 44100.0f; },
                                       sample::kTypeSamplerLoop);
  ramp->mLoopStart = 11025;
  ramp->mLoopEnd = 22050;
  ramp->mLoopOn = 1;
  ramp->mLoopParam3 = 1;
  ramp->mSampleStart = 0;
  ramp->mSampleEnd = frames;
  // The control was placed with the tone made by Loop; forcing the view makes it start afresh on
  // the ramp.
  w->setEntry(ramp, true);
  Draw(w);
  sampletest::SamplerRig rig(sample::kTypeSamplerLoop, 1, 1, ramp->GetMap());
  // The inputs get links that read zero, so the loop positions come from the entry alone.
  for (int32_t k : {C::kInSel, C::kInLS, C::kInLL, C::kInF}) rig.mem->mppIn[k] = ZeroLink();
  rig.mod->InitSampleVoices(false);
  rig.Pitch(96.0f);  // eight frames a tick
  rig.RoutineOf(sample::kRoutineSamplerLoopGate)(rig.mem, 0, eventtest::BitsOf(1.0f));
  ASSERT_EQ(rig.Dir(), 1);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> ticks{0}, outside{0};
  std::thread audio([&] {
    // Runs until told to stop and for at least 20000 ticks, so a fast run of the drags cannot
    // leave the voice almost unplayed.
    while (!stop.load(std::memory_order_relaxed) || ticks.load() < 20000) {
      rig.Tick();
      const int32_t pos = rig.Pos();
      const float out = rig.Out();
      // The range test is negated so that a NaN counts as outside too. Results are gathered in
      // atomics and checked after the join, not asserted on this thread.
      if (pos < 0 || pos > frames || !(out >= -0.01f && out <= 1.01f)) outside.fetch_add(1);
      ticks.fetch_add(1);
    }
  });
  const int32_t y = WaveY(w);
  // At the end of the first sweep the loop is 0 to 11025, with its end at x 123. The press at 122
  // takes that end, and pulling it left stops it at frame 4, so the voice meets a loop of four
  // frames.
  for (int round = 0; round < 60; ++round) {
    // The whole loop there and back, then its end over its start and back.
    Button(180, y, 1, 1);
    for (int32_t x = 180; x < 420; x += 7) Move(x, y);
    for (int32_t x = 420; x > 0; x -= 9) Move(x, y);
    Button(0, y, 1, 2);
    const int32_t endX = w->frameToX(ramp->mLoopEnd);
    Button(endX - 1, y, 1, 1);
    for (int32_t x = endX; x > 0; x -= 11) Move(x, y);
    Button(0, y, 1, 2);
    // Two separate stores, so between them the start is 11025 and the end still 4. The voice may
    // read just this pair, a loop that ends before it starts, and has to play on as without one.
    ramp->mLoopStart = 11025;
    ramp->mLoopEnd = 22050;
    Draw(w);
  }
  stop = true;
  // After the join the voice and its counters belong to this thread alone.
  audio.join();
  EXPECT_EQ(outside.load(), 0);
  EXPECT_GE(ticks.load(), 20000);
}
