// The waveform display: view state, zooming, drawing, and editing the loop and the markers.
#include "app/dialogs/WaveLoopControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/controls/SavedClip.h"
#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "platform/Picture.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "structure/TSModul.h"
#include "wka/KeyCodes.h"

namespace app {
namespace {

// Module types whose maps have no loop to show: the granular and the slicing players.
constexpr int32_t kTypeGrainPlayer = 225;
constexpr int32_t kTypeSlicePlayer = 226;
// The pane width the first zoom assumes while the control has no width yet.
constexpr double kFallbackWidth = 533.0;
// A redraw reads about this many positions per channel, whatever the zoom.
constexpr int64_t kReadsPerRedraw = 65536;
// The limit is halved for two rows because each pixel then needs two columns, which keeps the
// total at 64000. computePeaks reads nothing once the pane is as wide as the limit.
constexpr int32_t kColumnLimit = 64000;
constexpr int32_t kColumnLimitTwoRows = 32000;
// The ruler counts 44100 frames a second.
constexpr double kRulerRate = 44100.0;
// The scroll position asked for first, clamped to the bottom of the amplitude range.
constexpr int32_t kDeepScroll = -1100000;
// Distance from a dragged edge or marker to its partner as it stood at the press.
constexpr int32_t kMinimumSpan = 4;

// A frame or pixel value from a double, limited to the 32-bit range (NaN gives 0).
int32_t Saturate(double value) {
  // NaN is the one value that differs from itself. It has to be caught here, because clamp would
  // pass it on and converting it to an integer is undefined.
  if (!(value == value)) return 0;
  value = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                     static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(value);
}

// The upper bound is excluded: with 10 and 20 as bounds, 10 is inside and 20 is not.
bool Inside(int32_t v, int32_t low, int32_t high) { return v >= low && v < high; }


}  // namespace

WaveLoopControl::WaveLoopControl() {
  mAlwaysShowHorizontal = true;
  mAlwaysShowVertical = true;
  mHorizontalButtons = true;
  mWheelMode = 0;
  // This sets just the font's id. The font itself is resolved in attach, when a form can supply
  // the font manager.
  mFont.setId(13, nullptr, 0);
}

void WaveLoopControl::registerClass() {
  VM::PXG::RegisterControlClass(&WaveLoopControl::typeName, &WaveLoopControl::create);
}

// ---- the entry

bool WaveLoopControl::hasData() const {
  // The frame and channel counts go through this test and give 0 when it fails. sampleAt makes no
  // test of its own, so its callers must have passed this one and must keep the frame within
  // frameCount.
  return mEntry != nullptr && mEntry->mpBuffer != nullptr && mEntry->mpBuffer->HasData() &&
         mEntry->mpBuffer->GetAudioBuf() != nullptr;
}

int32_t WaveLoopControl::frameCount() const {
  return hasData() ? std::max(0, mEntry->mpBuffer->GetAudioBuf()->GetNumFrames()) : 0;
}

int32_t WaveLoopControl::channelCount() const {
  return hasData() ? mEntry->mpBuffer->GetAudioBuf()->GetNumChannels() : 0;
}

// Two rows need both the entry's flag and exactly two channels, so a mono file stays in one row
// even with the flag set.
bool WaveLoopControl::twoRows() const { return mEntry != nullptr && mEntry->mTwoRows != 0 && channelCount() == 2; }

// The zoom is in frames per pixel. A missing entry, NaN, infinity or a value below 1 gives 1, so
// callers can divide by the result without a check.
float WaveLoopControl::zoom() const {
  const float z = mEntry != nullptr ? mEntry->mDisplayZoom : 1.0f;
  return z >= 1.0f && std::isfinite(z) ? z : 1.0f;
}

float WaveLoopControl::sampleAt(int32_t frame, int32_t channel) const {
  return mEntry->mpBuffer->GetAudioBuf()->GetSample(frame, channel);
}

// The scroll position is zero or negative as the content moves left. With the pane at 10, scroll
// -100 and zoom 4, frame 800 lands at 10 - 100 + 200 = 110. The sum is made in double and limited
// at the end, so distant frames cannot overflow it.
int32_t WaveLoopControl::frameToX(int64_t frame) const {
  const double x = static_cast<double>(mPane.mLeft) + mScrollX + std::trunc(static_cast<double>(frame) / zoom());
  return Saturate(x);
}

// Setting the same entry again keeps its zoom and scroll position unless force is given. A null
// entry is stored and redrawn without touching the view state. An entry with no map, or whose map
// has no owner, shows its loop.
void WaveLoopControl::setEntry(TAudioFileMapEntry* entry, bool force) {
  const bool changed = entry != mEntry;
  mEntry = entry;
  if (entry == nullptr) {
    invalidate(0);
    return;
  }
  if (changed || force) resetView();
  const TAudioFileMap* map = entry->GetMap();
  const TSModul* owner = map != nullptr ? map->GetOwner() : nullptr;
  mLoopShown = owner == nullptr || (owner->mType != kTypeGrainPlayer && owner->mType != kTypeSlicePlayer);
}

// The factor is the current zoom relative to the one that fits the whole sample: zoom 10 with a
// fit of 100 gives 0.1. Without frames the fit is 0, and the factor is 1.
void WaveLoopControl::setFineFactor() {
  mHorizontalFineFactor = mFitZoom > 0.0 ? static_cast<float>(zoom() / mFitZoom) : 1.0f;
}

// Restores the view from what the entry has stored. The order matters: the zoom must be valid
// before updateLayout, because the content size depends on it, and the fit is taken afterwards
// from the pane width that the layout left.
void WaveLoopControl::resetView() {
  const double frames = frameCount();
  // Without width yet the fit assumes the usual one.
  const double width = mPane.Width() > 0 ? mPane.Width() : kFallbackWidth;
  // The negated comparison also catches NaN. A stored zoom of 1 or more is kept; otherwise 106600
  // frames over 533 pixels give a zoom of 200.
  if (mEntry != nullptr && !(mEntry->mDisplayZoom >= 1.0f)) mEntry->mDisplayZoom = std::max(1.0f, static_cast<float>(frames / width));
  mScrollX = mScrollY = 0;
  mZoomAtDragStart = mEntry != nullptr ? mEntry->mDisplayZoom : 1.0f;
  updateLayout();
  mFitZoom = frames / (mPane.Width() > 0 ? mPane.Width() : kFallbackWidth);
  // A stored zoom may not show more than the whole sample. For a sample shorter than the pane is
  // wide the fit is below 1, and the zoom is then 1.
  if (mEntry != nullptr && mEntry->mDisplayZoom > mFitZoom) {
    mEntry->mDisplayZoom = mFitZoom < 1.0 ? 1.0f : static_cast<float>(mFitZoom);
    mZoomAtDragStart = mEntry->mDisplayZoom;
  }
  setFineFactor();
  const int32_t start = mEntry != nullptr ? mEntry->mDisplayStartFrame : 0;
  scrollTo(Saturate(std::trunc(-static_cast<double>(start) / zoom())), kDeepScroll);
  // What scrollTo made of the too deep request is the lowest position possible. gain and the
  // stored amplitude position are both measured against it.
  mVerticalScrollLimit = mScrollY;
  const double position = mEntry != nullptr ? std::clamp(mEntry->mAmplitudePosition, 0.0f, 1.0f) : 0.0;
  // Position 1 is the top of the scroll range and 0 the bottom. With a limit of -800, position
  // 0.25 gives -600, and draw turns that back into 200 / 800 = 0.25.
  scrollTo(mScrollX, Saturate(std::trunc(mVerticalScrollLimit * (1.0 - position))));
  invalidate(0);
}

void WaveLoopControl::getContentSize(int32_t& width, int32_t& height) {
  // At least the pane's width, so a short sample still fills the pane. 88200 frames at zoom 100
  // make 882 pixels.
  width = std::max(Saturate(std::trunc(frameCount() / static_cast<double>(zoom()))), mPane.Width());
  // The tall content only gives the vertical bar a range: its position is the amplitude zoom.
  height = (mPane.Height() - mBarWidth - mBorder) * 8 - 8;
}

// ---- zooming

bool WaveLoopControl::zoomInHorizontal() {
  if (mEntry == nullptr) return false;
  // The zoom is halved down to whole frames per pixel: 5 becomes 2, then 1, where it stays.
  mEntry->mDisplayZoom = std::max(1.0f, std::trunc(zoom() * 0.5f));
  mZoomAtDragStart = mEntry->mDisplayZoom;
  setFineFactor();
  // Puts the centre frame back in the middle of the pane. With centre frame 40000, zoom 100 and a
  // half width of 200 the scroll is -400 + 200 = -200, from which draw computes frame 40000 again.
  scrollTo(Saturate(std::trunc(-mCentreFrame / static_cast<double>(zoom()) + halfWidth())), mScrollY);
  return true;
}

bool WaveLoopControl::zoomOutHorizontal() {
  if (mEntry == nullptr) return false;
  float z = std::max(1.0f, std::trunc(zoom() * 2.0f));
  // Doubling stops at the fit: with a fit of 300, a zoom of 200 goes to 300 and not to 400.
  if (z > mFitZoom) z = mFitZoom < 1.0 ? 1.0f : static_cast<float>(mFitZoom);
  mEntry->mDisplayZoom = z;
  mZoomAtDragStart = z;
  setFineFactor();
  scrollTo(Saturate(std::trunc(-mCentreFrame / static_cast<double>(zoom()) + halfWidth())), mScrollY);
  return true;
}

bool WaveLoopControl::zoomHorizontal(float amount) {
  if (mEntry == nullptr) return false;
  // While this is set, draw leaves mCentreFrame alone. Otherwise each redraw would derive it again
  // from the rounded scroll position, and the centre would drift during the drag. endZoom clears
  // it.
  mZoomDragActive = true;
  // The amount counts from the zoom at the start of the drag, not from the last step, and positive
  // amounts zoom in. With start 400, fit 1000 and amount 0.25 the zoom becomes 400 - 250 = 150.
  double z = std::max(1.0, mZoomAtDragStart - static_cast<double>(amount) * mFitZoom);
  z = std::max(1.0, std::trunc(z + 0.5));
  // A negative amount zooms out and could pass the fit: from 900 with a fit of 1000, -0.25 gives
  // 1150, which is cut to 1000.
  if (amount < 0.0f) z = std::min(z, mFitZoom < 1.0 ? 1.0 : mFitZoom);
  mEntry->mDisplayZoom = static_cast<float>(z);
  scrollTo(Saturate(std::trunc(-mCentreFrame / static_cast<double>(zoom()) + halfWidth())), mScrollY);
  return true;
}

// Must follow a series of zoomHorizontal calls: it makes the zoom reached the base of the next
// drag, brings the fine factor up to date and lets draw track the centre again.
void WaveLoopControl::endZoom() {
  mZoomAtDragStart = mEntry != nullptr ? mEntry->mDisplayZoom : 1.0f;
  setFineFactor();
  mZoomDragActive = false;
}

// The gain rises evenly from 1 at the bottom of the vertical scroll range to mMaxGain at the top.
// With a maximum of 9, limit -800 and scroll -600, r is 0.25 and the gain 3. Without a scroll
// range it is 1.
float WaveLoopControl::gain() const {
  const double limit = mVerticalScrollLimit;
  const double r = limit < 0.0 ? (mScrollY - limit) / -limit : 0.0;
  return static_cast<float>(1.0 + (mMaxGain - 1.0) * r);
}

// ---- the font

void WaveLoopControl::attach(VM::PXG::Form* form) {
  ScrollablePaneControl::attach(form);
  // A font that is already resolved is left as it is, so attaching again does not resolve it
  // twice.
  if (form != nullptr && mFont.id() != 0 && mFont.resource() == nullptr) mFont.resolve(form->getFontManager(), 0);
}

void WaveLoopControl::detach() {
  // The font manager is reached through the container, so the font is given back before the base
  // class detaches.
  VM::PXG::FontManager* fonts = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  if (fonts != nullptr && mFont.resource() != nullptr) mFont.release(fonts);
  VM::PXG::Control::detach();
}

// ---- drawing

int WaveLoopControl::rows(Row out[2]) const {
  const int32_t top = waveTop();
  const int32_t height = mPane.mBottom - top;
  if (!twoRows()) {
    out[0] = {top, height};
    return 1;
  }
  // The two rows share the height with a gap of 4 pixels: 204 pixels give two rows of 100, the
  // second starting 104 below the first.
  const int32_t each = height / 2 - 2;
  out[0] = {top, each};
  out[1] = {top + each + 4, each};
  return 2;
}

// Besides painting, this writes the scroll position back to the entry as start frame and amplitude
// position, which resetView later restores. The start frame must be stored before computePeaks,
// which reads from there.
void WaveLoopControl::draw(VM::WKA::Picture& picture) {
  SavedClip saved(picture);
  if (!saved.clipTo(mRect)) return;
  picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), mLightColour);
  if (mEntry == nullptr) return;
  if (!hasData()) {
    // An entry without audio is shown as a red diagonal.
    picture.drawLine(mRect.mLeft, mRect.mTop, mRect.mRight - 1, mRect.mBottom - 1, 0xFFFF0000u);
    return;
  }
  ScrollablePaneControl::draw(picture);
  const float z = zoom();
  if (!mZoomDragActive) mCentreFrame = Saturate(std::trunc((halfWidth() - static_cast<double>(mScrollX)) * z));
  mEntry->mDisplayStartFrame = Saturate(std::trunc(-static_cast<double>(mScrollX) * z));
  // One column a pixel of the pane (two rows: twice), within the column limits.
  const int32_t width = std::max(0, mPane.Width());
  const bool two = twoRows();
  const int32_t limit = two ? kColumnLimitTwoRows : kColumnLimit;
  // For two rows the second half of the vector holds the second channel, directly after the
  // columns of the first.
  std::vector<WavePeak> columns(static_cast<size_t>(std::min(width, limit)) * (two ? 2 : 1));
  computePeaks(columns);
  const double l = mVerticalScrollLimit;
  mEntry->mAmplitudePosition = l < 0.0 ? static_cast<float>((mScrollY - l) / -l) : 0.0f;
  const float g = gain();
  // The content stays inside the pane, off the bars.
  if (!saved.clipTo(mPane)) return;
  drawGrid(picture, g);
  drawRuler(picture, z, 0, width, mEntry->mDisplayStartFrame);
  drawWave(picture, columns, g, 0, std::min(width, limit));
  saved.clipTo(mPane);
  drawMarkers(picture);
  if (mLoopShown) drawLoop(picture);
}

// Finds the lowest and highest value under each pixel column. When the view spans many frames it
// reads every stride-th frame, which bounds the work of a redraw. Columns past the end of the
// sample, and all columns when a check below fails, keep the empty WavePeak.
void WaveLoopControl::computePeaks(std::vector<WavePeak>& columns) {
  std::fill(columns.begin(), columns.end(), WavePeak{});
  if (!hasData()) return;
  const int32_t n = frameCount();
  const int32_t c = channelCount();
  const int32_t w = mPane.Width();
  const bool two = twoRows();
  // Stereo in a single row shows the average of both channels. With any other channel count a
  // single row shows channel 0.
  const bool mixed = c == 2 && !two;
  const int32_t limit = two ? kColumnLimitTwoRows : kColumnLimit;
  if (w <= 0 || w >= limit) return;
  const size_t need = static_cast<size_t>(w) * (two ? 2 : 1);
  if (columns.size() < need) return;
  int64_t start = mEntry->mDisplayStartFrame;
  if (start < 0 || start >= n) return;
  const double z = zoom();
  // For 500 pixels at zoom 1000 the view spans 500000 frames: step is 7, stride 8, and each column
  // gets 1000 / 8 = 125 reads.
  const int64_t step = static_cast<int64_t>(std::trunc(w * z)) / kReadsPerRedraw;
  const int64_t stride = step + 1;
  const double per = z / static_cast<double>(stride);
  // Starting at a multiple of the stride means the same frames are read wherever the view is
  // scrolled, so peaks do not change shape while scrolling. With stride 8, frame 1003 becomes
  // 1000.
  start -= start % stride;
  int64_t frame = start;
  double carry = 0.0;
  for (int32_t i = 0; i < w && frame < n; ++i) {
    float lo0 = 1000000.0f, hi0 = -1000000.0f, lo1 = 1000000.0f, hi1 = -1000000.0f;
    // With per at 2.5 the first column reads 3 times and carries 0.5, the second then reads twice
    // and carries 0, and so on in turn.
    double counter = carry;
    bool read = false;
    while (counter < per && frame < n) {
      const auto f = static_cast<int32_t>(frame);
      float v = mixed ? (sampleAt(f, 0) + sampleAt(f, 1)) * 0.5f : sampleAt(f, 0);
      lo0 = std::min(lo0, v);
      hi0 = std::max(hi0, v);
      if (two) {
        v = sampleAt(f, 1);
        lo1 = std::min(lo1, v);
        hi1 = std::max(hi1, v);
      }
      read = true;
      frame += stride;
      counter += 1.0;
    }
    // The reads past this column's share count for the next one, so that a fractional number of
    // reads a column is spread evenly and column i stays at frame i x zoom.
    carry = counter - per;
    // This needs per below 1. At 0.75 the carry grows by 0.25 a column, so the fourth column
    // starts at 0.75 and reads nothing.
    if (!read) {
      // A column that got no read of its own shows the one before.
      if (i > 0) {
        columns[static_cast<size_t>(i)] = columns[static_cast<size_t>(i - 1)];
        if (two) columns[static_cast<size_t>(w + i)] = columns[static_cast<size_t>(w + i - 1)];
      }
      continue;
    }
    columns[static_cast<size_t>(i)] = {lo0, hi0};
    if (two) columns[static_cast<size_t>(w + i)] = {lo1, hi1};
  }
}

// The outer lines mark sample values of plus and minus 0.5 at the current gain, on the scale
// drawWave uses. In a row of 200 pixels they lie 50 from the centre at gain 1. At higher gain they
// can leave the row, and the clip keeps them out of the other one.
void WaveLoopControl::drawGrid(VM::WKA::Picture& picture, float g) {
  Row r[2];
  const int count = rows(r);
  for (int k = 0; k < count; ++k) {
    SavedClip saved(picture);
    if (!saved.clipTo(TRect(mPane.mLeft, r[k].top, mPane.mRight, r[k].top + r[k].height))) continue;
    const int32_t centre = Saturate(std::trunc(r[k].top + r[k].height * 0.5));
    const double quarter = r[k].height * 0.25 * g;
    picture.drawHLine(mPane.mLeft, centre, mPane.Width(), mGridColour);
    picture.drawHLine(mPane.mLeft, Saturate(std::trunc(centre - quarter)), mPane.Width(), mGridColour);
    picture.drawHLine(mPane.mLeft, Saturate(std::trunc(centre + quarter)), mPane.Width(), mGridColour);
  }
}

// Formats the time t, with s, the distance between ticks in seconds, deciding the number of
// decimals so that neighbouring labels differ. 0.25 gives "250.0ms", 1.5 with step 0.3 gives
// "1.5s", and 75 with step 1.7 gives "1m15s".
std::string WaveLoopControl::rulerLabel(double t, double s) {
  char text[64];
  if (t < 0.5) {
    std::snprintf(text, sizeof text, "%.1fms", t * 1000.0);
  } else if (t >= 60.0) {
    const int m = Saturate(std::trunc(t * static_cast<double>(1.0f / 60.0f)));
    const double rest = t - 60.0 * m;
    if (s <= 0.05)
      std::snprintf(text, sizeof text, "%dm%.2fs", m, rest);
    else if (s > 0.5)
      std::snprintf(text, sizeof text, "%dm%ds", m, Saturate(std::trunc(rest)));
    else
      std::snprintf(text, sizeof text, "%dm%.1fs", m, rest);
  } else if (s <= 0.005) {
    std::snprintf(text, sizeof text, "%.3fs", t);
  } else if (s > 0.05) {
    std::snprintf(text, sizeof text, "%.1fs", t);
  } else {
    std::snprintf(text, sizeof text, "%.2fs", t);
  }
  return text;
}

void WaveLoopControl::drawLabel(VM::WKA::Picture& picture, int32_t x, int32_t y, const char* text) {
  if (const VM::PXG::Font* font = mFont.resource()) font->drawText(picture, x, y, 0, 0, 10000, mRulerHeight, text, false);
}

void WaveLoopControl::drawRuler(VM::WKA::Picture& picture, float z, int32_t xOffset, int32_t width,
                                int32_t startFrame) {
  const int32_t x0 = mPane.mLeft + xOffset, x1 = x0 + width, y0 = mPane.mTop;
  SavedClip saved(picture);
  if (width <= 0 || !saved.clipTo(TRect(x0, y0, x1, y0 + mRulerHeight))) return;
  picture.fillRect(x0, y0, width, mRulerHeight - 2, mRulerColour);
  picture.drawHLine(x0, y0, width, mTickColour);
  const double seconds = width * static_cast<double>(z) / kRulerRate;
  // Tick distances are powers of 3 chosen from the visible time. 441 pixels at zoom 100 show 1
  // second, so k is 0, s is about 0.19 seconds and the ticks stand 85 pixels apart.
  const double k = std::trunc(std::log(seconds) / std::log(3.0) + 0.5);
  const double s = std::pow(3.0, k - 1.5);
  // A step below one pixel (a pane a few pixels wide) becomes one, so the ticks still end.
  const int64_t stepPx = std::max<int64_t>(1, static_cast<int64_t>(std::trunc(kRulerRate * s / z + 0.5)));
  const auto total = static_cast<int64_t>(std::trunc(frameCount() / static_cast<double>(z) + 0.5));
  const auto startPx = static_cast<int64_t>(std::trunc(startFrame / static_cast<double>(z)));
  double t = 0.0;
  // Ticks are counted from the start of the sample, not from the left edge, so p and t stay in
  // step and scrolling does not change a tick's label.
  for (int64_t p = 0; p < total; p += stepPx, t += s) {
    const int64_t x = x0 - startPx + p;
    if (x >= x1) break;  // every later tick lies further right
    // A tick left of the view is skipped once its whole interval is out of sight, since its label
    // and minor ticks may still reach into view.
    if (x0 > x + stepPx) continue;
    const auto xi = static_cast<int32_t>(x);
    picture.drawVLine(xi, y0, mRulerHeight - 4, mTickColour);
    drawLabel(picture, xi + 2, y0 + 1, rulerLabel(t, s).c_str());
    for (int i = 0; i < 10; ++i) {
      const auto minor = Saturate(std::trunc(x + i * stepPx * 0.1));
      picture.drawVLine(minor, y0, i == 5 ? 6 : 3, mTickColour);
    }
  }
}

// Draws each column as a vertical line from its lowest to its highest value. The index runs on
// from one row to the next, so the width passed in must be the column count computePeaks used for
// a row.
void WaveLoopControl::drawWave(VM::WKA::Picture& picture, const std::vector<WavePeak>& columns, float g,
                               int32_t xOffset, int32_t width) {
  Row r[2];
  const int count = rows(r);
  size_t index = 0;
  for (int k = 0; k < count; ++k) {
    SavedClip saved(picture);
    const bool visible = saved.clipTo(TRect(mPane.mLeft, r[k].top, mPane.mRight, r[k].top + r[k].height));
    const double half = r[k].height * 0.5;
    const int32_t centre = Saturate(std::trunc(r[k].top + half));
    // Values far beyond full scale are drawn as if at the limit, so no pixel sum overflows.
    auto yOf = [&](float v) {
      // A positive value lies above the centre, where y is smaller: with half at 100 and gain 2, a
      // value of 0.25 is drawn 50 pixels up. NaN passes through clamp and is put on the centre
      // line below.
      const double offset = std::clamp(std::trunc(static_cast<double>(v) * half * g), -1.0e6, 1.0e6);
      return centre - static_cast<int32_t>(offset == offset ? offset : 0.0);
    };
    int32_t prevLo = 0, prevHi = 0;
    for (int32_t i = 0; i < width && index < columns.size(); ++i, ++index) {
      // A row that is clipped away still has to advance the index, or the next row would show this
      // row's channel.
      if (!visible) continue;
      const int32_t x = mPane.mLeft + xOffset + i;
      const int32_t a = yOf(columns[index].min), b = yOf(columns[index].max);
      const int32_t lo = std::min(a, b);
      int32_t hi = std::max(a, b);
      // A column whose values fall on one pixel still gets a line one pixel high, so silence stays
      // visible.
      if (hi == lo) ++hi;
      picture.drawVLine(x, lo, hi - lo, mWaveColour);
      if (i > 0) {
        // Columns whose ranges do not meet are joined: after 40 to 50, a column of 60 to 70 gets a
        // line from 50 to 60.
        if (prevHi < lo) picture.drawLine(x - 1, prevHi, x, lo, mWaveColour);
        if (hi < prevLo) picture.drawLine(x - 1, prevLo, x, hi, mWaveColour);
      }
      prevLo = lo;
      prevHi = hi;
    }
  }
}

// The start flag sits right of its line at the top and the end flag left of its line at the
// bottom, so both can be grabbed when the markers are close. hitTest relies on these 10 pixel
// boxes, so the two must be changed together.
void WaveLoopControl::drawMarkers(VM::WKA::Picture& picture) {
  const int32_t xs = frameToX(mEntry->mSampleStart), xe = frameToX(mEntry->mSampleEnd);
  const int32_t t = waveTop(), bottom = mPane.mBottom, h = bottom - t;
  picture.drawVLine(xs, t, h, mStartMarkerColour);
  picture.drawVLine(xe, t, h, mEndMarkerColour);
  const VM::PXG::Font* font = mFont.resource();
  picture.fillRect(xs + 1, t, 7, 10, mStartMarkerColour);
  picture.drawVLine(xs + 8, t + 1, 8, mStartMarkerColour);
  picture.drawVLine(xs + 9, t + 2, 6, mStartMarkerColour);
  if (font != nullptr) font->drawText(picture, xs + 1, t, 0, 0, 9, 9, "s", false);
  picture.fillRect(xe - 7, bottom - 10, 7, 10, mEndMarkerColour);
  picture.drawVLine(xe - 8, bottom - 9, 8, mEndMarkerColour);
  picture.drawVLine(xe - 9, bottom - 8, 6, mEndMarkerColour);
  if (font != nullptr) font->drawText(picture, xe - 7, bottom - 10, 0, 0, 9, 9, "e", false);
}

void WaveLoopControl::drawLoop(VM::WKA::Picture& picture) {
  const int32_t xs = frameToX(mEntry->mLoopStart), xe = frameToX(mEntry->mLoopEnd);
  const int32_t t = waveTop();
  // A loop that ends before it starts is not drawn, and one narrower than a pixel is drawn one
  // pixel wide.
  if (xe >= xs) picture.fillRect(xs, t, std::max(1, xe - xs), mPane.mBottom - t, mLoopColour);
}

// ---- editing

TRect WaveLoopControl::loopRect() const {
  if (mEntry == nullptr) return TRect();
  const int32_t start = mEntry->mLoopStart, end = mEntry->mLoopEnd;
  // An empty loop has no rectangle, so hitTest cannot grab it.
  if (start == end) return TRect();
  const int32_t left = frameToX(start);
  const int32_t right = Saturate(static_cast<double>(left) + std::max<double>(1.0, static_cast<double>(frameToX(end)) - left));
  return TRect(left, waveTop(), right, mPane.mBottom);
}

// The order of the tests decides where areas overlap: marker flags come before the loop, its
// inside before its edges, and the end edge before the start edge. The edges respond at any height
// of the pane, the inside just in the wave area.
int16_t WaveLoopControl::hitTest(int32_t x, int32_t y) const {
  if (mPane.IsEmpty() || !mPane.Contains(TPoint(x, y))) return kWaveDragNone;
  const int32_t t = waveTop();
  if (mEntry != nullptr) {
    const int32_t xs = frameToX(mEntry->mSampleStart), xe = frameToX(mEntry->mSampleEnd);
    if (Inside(x, xs, xs + 10) && Inside(y, t, t + 10)) return kWaveDragStartMarker;
    if (Inside(x, xe - 10, xe) && Inside(y, mPane.mBottom - 10, mPane.mBottom)) return kWaveDragEndMarker;
  }
  const TRect r = loopRect();
  if (r.Width() <= 0) return kWaveDragNone;
  const int32_t l2 = r.mLeft + 2;
  // For a loop drawn from 100 to 200 the inset edges are 102 and 198: 102 to 197 moves the loop,
  // 198 to 201 drags its end and 99 to 101 its start. A loop of up to 4 pixels has no inside, just
  // edges.
  const int32_t r2 = std::max(r.mRight - 2, l2);
  if (!mLoopShown) return kWaveDragNone;
  if (Inside(x, l2, r2) && Inside(y, r.mTop, r.mBottom)) return kWaveDragLoop;
  if (std::abs(static_cast<int64_t>(r2) - x) < 4) return kWaveDragLoopEnd;
  if (std::abs(static_cast<int64_t>(l2) - x) < 4) return kWaveDragLoopStart;
  return kWaveDragNone;
}

// The notice lives on the stack, so a listener must copy what it wants to keep beyond the call.
void WaveLoopControl::notify(int code, int id, void* data) {
  WaveLoopNotice notice;
  notice.eventId = id;
  notice.eventData = data;
  notifyListeners(code, &notice, false);
}

bool WaveLoopControl::onEvent(int id, void* data) {
  if (id == VM::PXG::kEventCaptureLost) {
    // The pane ends a thumb drag or paging it was tracking; the control ends its own drag.
    ScrollablePaneControl::onEvent(id, data);
    if (hasCapture()) releaseMouse();
    if (mDragMode != kWaveDragNone) {
      mDragMode = kWaveDragNone;
      notify(kWaveLoopDragEnded, id, data);
    }
    return true;
  }
  // The pane comes first so that its scroll bars get their events before a press can start a drag
  // here.
  if (ScrollablePaneControl::onEvent(id, data)) return true;
  // The mouse handlers below read the entry and its audio, so without data the event is left
  // unhandled.
  if (!hasData() || data == nullptr) return false;
  if (id == VM::PXG::kEventMouseMove) {
    const auto* m = static_cast<const VM::PXG::MousePointRecord*>(data);
    return onMouseMove(m->x, m->y, (m->modifiers & VM::WKA::kShiftBit) != 0, (m->modifiers & VM::WKA::kCtrlBit) != 0,
                       id, data);
  }
  if (id != VM::PXG::kEventMouseButton) return false;
  const auto* m = static_cast<const VM::PXG::MouseEventRecord*>(data);
  const bool shift = (m->modifiers & VM::WKA::kShiftBit) != 0, ctrl = (m->modifiers & VM::WKA::kCtrlBit) != 0;
  if (m->button == 1) {
    if (m->action == 1) return onMouseDown(m->x, m->y, shift, ctrl, id, data);
    if (m->action == 3) return onDoubleClick(m->x, m->y, shift, ctrl, id, data);
    if (m->action == 2) return onMouseUp(m->x, m->y, shift, ctrl, id, data);
  } else if (m->button == 2) {
    if (m->action == 1) return onRightMouseDown(m->x, m->y, shift, ctrl, id, data);
    if (m->action == 2) return onMouseUp(m->x, m->y, shift, ctrl, id, data);
  }
  return false;
}

// Keeps the positions at the press so that each move is computed from them and rounding does not
// add up. The entry must not be null, and the caller sets the drag mode.
void WaveLoopControl::beginDrag(int32_t x) {
  captureMouse();
  mLoopStartAtPress = mEntry->mLoopStart;
  mLoopEndAtPress = mEntry->mLoopEnd;
  mStartMarkerAtPress = mEntry->mSampleStart;
  mEndMarkerAtPress = mEntry->mSampleEnd;
  mDragAnchorX = x;
}

bool WaveLoopControl::onMouseDown(int32_t x, int32_t y, bool, bool, int, void*) {
  if (mEntry == nullptr) return true;
  mDragMode = hitTest(x, y);
  if (mDragMode != kWaveDragNone) beginDrag(x);
  return true;
}

bool WaveLoopControl::onRightMouseDown(int32_t x, int32_t y, bool, bool, int, void*) {
  if (!mLoopShown || mEntry == nullptr) return true;
  mDragMode = hitTest(x, y);
  if (mDragMode != kWaveDragNone) {
    beginDrag(x);
    return true;
  }
  // A new loop starts only in the wave area, at a frame of the sample.
  if (!Inside(x, mPane.mLeft, mPane.mRight) || !Inside(y, waveTop(), mPane.mBottom)) return true;
  mDragAnchorX = x;
  captureMouse();
  const double ox = static_cast<double>(mPane.mLeft) + mScrollX;
  // The inverse of frameToX: with the pane at 10, scroll -200 and zoom 100, x = 60 gives 250 * 100
  // = frame 25000.
  const int32_t f = std::clamp(Saturate(std::trunc(zoom() * (x - ox))), 0, frameCount());
  mLoopStartAtPress = mLoopEndAtPress = f;
  mEntry->mLoopStart = f;
  mEntry->mLoopEnd = f;
  mStartMarkerAtPress = mEntry->mSampleStart;
  mEndMarkerAtPress = mEntry->mSampleEnd;
  if (mEntry->mLoopOn == 0) mEntry->SetLoopOn(1);
  // The new loop goes on as a drag of its end. Its start stays at the pressed frame, and the first
  // move already opens the loop to the minimum span, as far as the sample reaches.
  mDragMode = kWaveDragLoopEnd;
  invalidate(0);
  return true;
}

bool WaveLoopControl::onDoubleClick(int32_t x, int32_t y, bool, bool, int id, void* data) {
  if (!Inside(x, mPane.mLeft, mPane.mRight) || !Inside(y, waveTop(), mPane.mBottom)) return false;
  notify(kWaveLoopDoubleClicked, id, data);
  return true;
}

// Serves both buttons, so the release of either one ends the drag. The mode is cleared before the
// listeners are told, and a release without a drag sends no notice.
bool WaveLoopControl::onMouseUp(int32_t, int32_t, bool, bool, int id, void* data) {
  if (mDragMode != kWaveDragNone) {
    if (hasCapture()) releaseMouse();
    mDragMode = kWaveDragNone;
    notify(kWaveLoopDragEnded, id, data);
  }
  return true;
}

void WaveLoopControl::autoScroll(int32_t x, int32_t y) {
  if (!mPane.IsEmpty() && mPane.Contains(TPoint(x, y))) return;
  const int32_t before = mScrollX;
  int64_t sx = mScrollX;
  if (x < mPane.mLeft)
    sx += static_cast<int64_t>(mPane.mLeft) - x;
  else if (x > mPane.mRight)
    sx += static_cast<int64_t>(mPane.mRight) - x;
  scrollTo(Saturate(static_cast<double>(sx)), mScrollY);
  // scrollTo may move less than asked, so the anchor follows the real shift. If the view goes from
  // -100 to -130, an anchor of 200 becomes 170, and the drag gains 30 pixels though the mouse
  // stands still.
  mDragAnchorX = Saturate(static_cast<double>(mDragAnchorX) + (mScrollX - before));
  invalidate(0);
}

bool WaveLoopControl::onMouseMove(int32_t x, int32_t y, bool, bool, int id, void* data) {
  if (mDragMode == kWaveDragNone) {
    const int16_t over = hitTest(x, y);
    if (over == kWaveDragNone) {
      setCursor(kCursorArrow);
      return false;
    }
    setCursor(over == kWaveDragLoop ? kCursorHand : kCursorSizeWestEast);
    return true;
  }
  autoScroll(x, y);
  // The distance dragged, in frames: 5 pixels at zoom 100 are 500.
  const double d = static_cast<double>(zoom()) * (static_cast<double>(x) - mDragAnchorX);
  const int32_t n = frameCount();
  auto frame = [](double value) { return Saturate(std::trunc(value)); };
  switch (mDragMode) {
    case kWaveDragLoop: {
      const int64_t length = static_cast<int64_t>(mEntry->mLoopEnd.load()) - mEntry->mLoopStart.load();
      int64_t start = frame(std::max(0.0, d + mLoopStartAtPress));
      int64_t end = start + length;
      // The loop stops at the end of the sample with its length kept: 8000 to 9000 moved by 1500
      // in a sample of 10000 frames becomes 9000 to 10000.
      if (end > n) {
        end = n;
        // A loop longer than the sample (read from a file) starts at 0 rather than before it.
        start = std::max<int64_t>(0, n - length);
      }
      // The edge ahead moves first, so a player reading between the two stores sees a loop that
      // holds both the old and the new one, never an empty one.
      if (start >= mEntry->mLoopStart) {
        mEntry->mLoopEnd = static_cast<int32_t>(end);
        mEntry->mLoopStart = static_cast<int32_t>(start);
      } else {
        mEntry->mLoopStart = static_cast<int32_t>(start);
        mEntry->mLoopEnd = static_cast<int32_t>(end);
      }
      invalidate(0);
      notify(kWaveLoopMoved, id, data);
      break;
    }
    case kWaveDragLoopStart: {
      int32_t start = frame(std::max(0.0, d + mLoopStartAtPress));
      // The start stays at least the minimum span before the end: with the end at 1000 it goes no
      // further than 996, and it does not go below 0.
      if (static_cast<int64_t>(mLoopEndAtPress) - start < kMinimumSpan) start = std::max(0, mLoopEndAtPress - kMinimumSpan);
      mEntry->mLoopStart = start;
      invalidate(0);
      notify(kWaveLoopStartMoved, id, data);
      break;
    }
    case kWaveDragLoopEnd: {
      int32_t end = frame(d + mLoopEndAtPress);
      if (static_cast<int64_t>(end) - mLoopStartAtPress < kMinimumSpan)
        end = Saturate(static_cast<double>(mLoopStartAtPress) + kMinimumSpan);
      // The sample end is applied last and wins over the minimum span: a loop starting at 9998 of
      // 10000 frames ends at 10000, not at 10002.
      mEntry->mLoopEnd = std::min(end, n);
      invalidate(0);
      notify(kWaveLoopEndMoved, id, data);
      break;
    }
    case kWaveDragStartMarker: {
      int32_t marker = frame(std::max(0.0, d + mStartMarkerAtPress));
      if (static_cast<int64_t>(mEndMarkerAtPress) - marker < kMinimumSpan)
        marker = std::max(0, Saturate(static_cast<double>(mEndMarkerAtPress) - kMinimumSpan));
      // A move that leaves the marker on the same frame causes neither a redraw nor a notice.
      if (marker == mEntry->mSampleStart) break;
      mEntry->mSampleStart = marker;
      invalidate(0);
      notify(kWaveLoopStartMarkerChanged, id, data);
      break;
    }
    case kWaveDragEndMarker: {
      int32_t marker = frame(d + mEndMarkerAtPress);
      if (static_cast<int64_t>(marker) - mStartMarkerAtPress < kMinimumSpan)
        marker = Saturate(static_cast<double>(mStartMarkerAtPress) + kMinimumSpan);
      // As with the loop end, the limit of the sample comes after the minimum span and takes
      // precedence over it.
      marker = std::min(marker, n);
      if (marker == mEntry->mSampleEnd) break;
      mEntry->mSampleEnd = marker;
      invalidate(0);
      notify(kWaveLoopEndMarkerChanged, id, data);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace app
