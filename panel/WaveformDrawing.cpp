// The waveform view's drawing: the column cache, the trace, grids, selection and loop in the
// shared waveform picture, the grid caches, the scroll-bar pictures, the position line, title,
// mode box, markers and frames.
#include <algorithm>
#include <cmath>
#include <limits>

#include "audiofiles/AudioBuf.h"
#include "panel/DrawContext.h"
#include "panel/PanelFonts.h"
#include "panel/ViewDrawing.h"
#include "panel/WaveformView.h"
#include "structure/TSModul.h"

namespace {

int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Indexed by the edit mode in DrawModeBox, which checks the range 0 to 6 first; mode 0 shows no
// letter.
constexpr const char* kModeLetters[7] = {"", "D", "S", "+", "R", "*", "C"};
constexpr uint32_t kBevelLight = 0xFFFFFFFFu, kBevelDark = 0xFF606060u, kGripColour = 0xFF000000u;

// A vertical line over rows r1 .. r2 (in either order) of column x.
void VLine(VM::WKA::Picture& p, int32_t x, int32_t r1, int32_t r2, uint32_t colour) {
  // Both end rows belong to the line, so equal rows still draw one pixel.
  if (r2 < r1) std::swap(r1, r2);
  p.drawVLine(x, r1, r2 - r1 + 1, colour);
}

// Saves the picture's clip and origin and limits the clip to the picture until the scope ends.
class PictureClip {
 public:
  // Clip and origin are saved before the clip is narrowed. The limits are given relative to the
  // origin: with an origin at x = 10 and a width of 100 they run from -10 to 90.
  explicit PictureClip(VM::WKA::Picture& p) : mPicture(p), mOn(p.clipOn()), mClip(p.clipRect()), mOrigin(p.origin()) {
    NarrowPictureClip(p, TRect(-mOrigin.mX, -mOrigin.mY, p.width() - mOrigin.mX, p.height() - mOrigin.mY));
  }
  ~PictureClip() {
    // The saved clip was read under the saved origin, so the origin goes back first.
    mPicture.setOrigin(mOrigin);
    if (mOn) {
      mPicture.resetClip();
      mPicture.setClipRect(mClip);
    } else {
      mPicture.resetClip();
    }
  }
  // A copy would restore the picture a second time, at the end of its own scope.
  PictureClip(const PictureClip&) = delete;
  PictureClip& operator=(const PictureClip&) = delete;

 private:
  VM::WKA::Picture& mPicture;
  bool mOn;
  TRect mClip;
  TPoint mOrigin;
};

}  // namespace

// ---- column cache

void WaveformView::ComputeColumns() {
  // Each column gets the lowest and highest sample found in it as heights counted upwards from the
  // bottom, with a flag: 0 in view, 1 wholly above, -1 wholly below. Entries the loop does not
  // reach start from half height and flag 1; without samples all of them stay so, unjoined.
  TWaveformViewParams::ColumnCache& cache = mpParams->mColumnCache;
  TWaveformViewParams::ColumnEntry middle;
  middle.y0 = middle.y1 = cache.height / 2;
  middle.flag = 1;
  std::fill(cache.entries.begin(), cache.entries.end(), middle);
  // Cleared before the early return, so a view without samples counts as computed too.
  mPictureDirty = false;
  IAudioBuf* buf = GetAudioBuffer();
  const int32_t len = std::min(GetLength(), buf != nullptr ? buf->GetNumFrames() : 0);
  if (buf == nullptr || len <= 0) return;
  const TAxisRangeParams& x = mpParams->mXRange;
  const TAxisRangeParams& y = mpParams->mYRange;
  // A column takes 8 probes when a unit is narrower than a pixel, otherwise one. At 0.01 pixels
  // per unit the step is 0.125 / 0.01 = 12.5 units, so column 3 uses probes 24 to 31 and reads
  // units 300 to 387 after the left edge.
  int32_t k = 8;
  const int32_t base = Trunc(x.FromScreen(0.0));
  const float rate = GetSampleRate();
  // A thousandth of the rate is the number of frames in a millisecond, 44.1 at a rate of 44100. It
  // is set only when there are samples.
  mpParams->mXGrid.SetScale(0.001f * rate);
  mpParams->mXUnits.SetSampleRate(rate);
  const double ppu = x.mPixelsPerUnit;
  if (ppu >= 1.0) k = 1;
  // A zero, negative or non-finite scale gives step 0 instead of a useless division; each column
  // then reads the sample at the left edge.
  const double step = ppu > 0.0 && std::isfinite(ppu) ? (1.0 / k) / ppu : 0.0;
  const double H = cache.lastRow;
  const int32_t columns = std::min<int32_t>(mLastColumn + 1, static_cast<int32_t>(cache.entries.size()));
  // The probe number runs on through all columns and each position is multiplied out from it, so
  // rounding errors do not add up across the width.
  int64_t j = 0;
  for (int32_t c = 0; c < columns; ++c) {
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (int32_t i = 0; i < k; ++i, ++j) {
      // Trunc can return the largest int32_t, so the base is added in 64 bits to keep the sum from
      // overflowing.
      const int64_t p = int64_t{Trunc(static_cast<double>(j) * step)} + base;
      // Positions before the start or past the end count as silence.
      const float v = p >= 0 && p < len ? buf->GetSampleWrapped(static_cast<int>(p), -1) : 0.0f;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    double ylo = y.ToScreen(lo), yhi = y.ToScreen(hi);
    int32_t flag = 0;
    // The range is cut to the heights 0 to H. With H = 99, -20 to 30 becomes 0 to 30 in view,
    // while 120 to 150 is pinned to 99 with flag 1.
    if (ylo >= 0.0) {
      if (ylo <= H) {
        yhi = std::min(yhi, H);
      } else {
        flag = 1;
        ylo = yhi = H;
      }
    } else {
      ylo = 0.0;
      if (yhi >= 0.0) {
        yhi = std::min(yhi, H);
      } else {
        flag = -1;
        yhi = 0.0;
      }
    }
    cache.entries[static_cast<size_t>(c)] = {Trunc(ylo + 0.5), Trunc(yhi + 0.5), flag};
  }
  JoinColumns(0);
}

// Stretches columns towards their left neighbour so that the trace has no vertical gaps. The
// cached heights are changed in place, so this belongs after a fresh computation, as
// ComputeColumns does it.
void WaveformView::JoinColumns(int32_t extra) {
  TWaveformViewParams::ColumnCache& cache = mpParams->mColumnCache;
  const int32_t top = std::max(cache.height - 1, 0);
  auto limit = [top](int32_t v) { return std::clamp(v, 0, top); };
  TWaveformViewParams::ColumnEntry previous{0, cache.height - 1, 0};
  const int32_t one = extra != 0 ? 1 : 0;
  for (TWaveformViewParams::ColumnEntry& e : cache.entries) {
    // The next column must be joined to this one as measured, not as stretched; otherwise one jump
    // would drag through the columns after it.
    const TWaveformViewParams::ColumnEntry before = e;
    if (e.flag == 0) {
      if (previous.flag == 0) {
        // Two is the first distance that leaves an empty row. After 10 to 12, a column from 15 to
        // 18 is lowered to start at 12; after 15 to 18, one from 10 to 12 is raised to end at 15.
        if (e.y0 - previous.y1 >= 2) {
          e.y0 = limit(previous.y1);
        } else if (e.y1 - previous.y0 <= -2) {
          e.y1 = limit(previous.y0);
        }
      } else if (previous.flag == 1) {
        // The neighbour lies above the view and is pinned to the top, so this column reaches up
        // there and the trace appears to leave the view.
        e.y1 = limit(previous.y0);
      } else {
        e.y0 = limit(previous.y1);
      }
    } else if (e.flag == 1 && previous.flag != 1) {
      // The first column of a run above the view becomes a visible stroke from the neighbour to
      // the top. Later ones in the run keep flag 1, because previous holds the flag from before
      // this change. The branch below mirrors this at the bottom.
      e.y0 = limit(previous.y1 + (previous.flag == 0 ? one : 0));
      e.flag = 0;
    } else if (e.flag == -1 && previous.flag != -1) {
      e.y1 = limit(previous.y0 - (previous.flag == 0 ? one : 0));
      e.flag = 0;
    }
    previous = before;
  }
}

// ---- the waveform picture

void WaveformView::RedrawPicture() {
  // Without data the whole picture is cleared. Otherwise DrawColumns uses the column and grid
  // caches as they stand, so they must be up to date before this call.
  if (!HasData()) {
    mpParams->GetWaveformPicture().fill(mColour[kBackground]);
    return;
  }
  DrawColumns(0, mLastColumn);
}

void WaveformView::DrawColumns(int32_t first, int32_t last) {
  // A range wholly on one side of the view draws nothing; one that overlaps is cut. With last
  // column 99, -5 to 3 becomes 0 to 3. The caller passes first no larger than last.
  if ((first < 0 && last < 0) || (first > mLastColumn && last > mLastColumn)) return;
  // std::clamp needs its lower bound not above the upper one, so an empty view has to leave before
  // the clamps.
  if (mLastColumn < 0 || mLastRow < 0) return;
  first = std::clamp(first, 0, mLastColumn);
  last = std::clamp(last, 0, mLastColumn);
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  const PictureClip keep(pic);
  // Rows count downwards, so the largest value has the smallest row. When the two are reversed by
  // more than one row, nothing is drawn, not even the background.
  const int32_t rowMin = std::clamp(RowOf(GetMinValue()), 0, mLastRow);
  const int32_t rowMax = std::clamp(RowOf(GetMaxValue()), 0, mLastRow);
  if (rowMin < rowMax - 1) return;
  // The minimum's row may still be one above the maximum's here; the inner max keeps the clamp's
  // bounds in order.
  const int32_t zeroRow = std::clamp(RowOf(GetZeroValue()), rowMax, std::max(rowMax, rowMin));
  const int32_t n = last - first + 1;
  // From here the layers go on top of each other: background, trace, value grid, time grid,
  // selection, loop lines. Changing the order changes what covers what.
  pic.fillRect(first, 0, n, mLastRow + 1, mColour[kBackground]);
  const TWaveformViewParams::ColumnCache& cache = mpParams->mColumnCache;
  const int32_t style = mpParams->GetDisplayStyle();
  for (int32_t c = first; c <= last; ++c) {
    TWaveformViewParams::ColumnEntry e{0, 0, 1};
    if (c < static_cast<int32_t>(cache.entries.size())) e = cache.entries[static_cast<size_t>(c)];
    // Cached heights count from the bottom, picture rows from the top: with last row 99, height 0
    // is row 99. rowHi is therefore the upper end of the stroke.
    const int32_t rowLo = mLastRow - e.y0, rowHi = mLastRow - e.y1;
    const bool fill = style == TWaveformViewParams::kFill || style == TWaveformViewParams::kFillLine;
    if (fill) {
      // The fill joins the column to the zero row. Columns out of view fill to the picture's edge,
      // those on one side of zero fill from their nearer end, and those crossing zero are filled
      // whole in kFill only, since kFillLine draws the trace there anyway.
      if (e.flag == 1) {
        VLine(pic, c, 0, zeroRow, mColour[kFill]);
      } else if (e.flag == -1) {
        VLine(pic, c, zeroRow, mLastRow, mColour[kFill]);
      } else if (rowLo < zeroRow) {
        VLine(pic, c, rowLo, zeroRow, mColour[kFill]);
      } else if (zeroRow < rowHi) {
        VLine(pic, c, zeroRow, rowHi, mColour[kFill]);
      } else if (style == TWaveformViewParams::kFill) {
        VLine(pic, c, rowHi, rowLo, mColour[kFill]);
      }
      if (style == TWaveformViewParams::kFillLine && e.flag == 0) VLine(pic, c, rowHi, rowLo, mColour[kTrace]);
    } else if ((style == TWaveformViewParams::kPixel || style == TWaveformViewParams::kLine) && e.flag == 0) {
      VLine(pic, c, rowHi, rowLo, mColour[kTrace]);
    }
  }
  const TWaveformViewParams::GridCache& yg = mpParams->mYGridCache;
  if (yg.hasLines != 0) {
    for (int32_t r = rowMax; r <= rowMin && r < static_cast<int32_t>(yg.levels.size()); ++r) {
      const int32_t level = yg.levels[static_cast<size_t>(r)];
      // Level 0 marks a row without a line; the colours are stored from index 0, hence level - 1.
      if (level >= 1 && level <= 4) pic.drawHLine(first, r, n, yg.levelColour[level - 1]);
    }
  }
  const TWaveformViewParams::GridCache& xg = mpParams->mXGridCache;
  // The enabled flag is asked again because ComputeXGrid also fills this cache for the position
  // line while the grid is off.
  if (xg.hasLines != 0 && mpParams->mXGrid.GetEnabled()) {
    for (int32_t c = first; c <= last && c < static_cast<int32_t>(xg.levels.size()); ++c) {
      const int32_t level = xg.levels[static_cast<size_t>(c)];
      if (level >= 1 && level <= 4) VLine(pic, c, rowMax, rowMin, xg.levelColour[level - 1]);
    }
  }
  if (mpParams->IsSelectionShown()) {
    const int32_t s = mSelectionColumns[0], e = mSelectionColumns[1];
    if (n == 1) {
      if (s <= first && first <= e) VLine(pic, first, rowMax, rowMin, mColour[kSelection]);
    } else {
      // Only the part of the selection inside the drawn columns is painted.
      const int32_t a = std::max(s, first), b = std::min(e, last);
      if (a <= b) pic.fillRect(a, rowMax, b - a + 1, rowMin - rowMax + 1, mColour[kSelection]);
    }
  }
  if (mpParams->mLoopDisplay != 0) {
    // Loop lines run over the full height, while grid and selection stay between the rows of the
    // largest and smallest value.
    for (int32_t c : mLoopColumns)
      if (c >= 0 && c <= mLastColumn) VLine(pic, c, 0, mLastRow, mColour[kLoop]);
  }
}

// ---- grid caches

bool WaveformView::ComputeXGrid() {
  TWaveformViewParams::GridCache& cache = mpParams->mXGridCache;
  // False means that the cache was still valid. Any recomputation returns true, even if it ends
  // without lines.
  if (cache.dirty == 0) return false;
  std::fill(cache.levels.begin(), cache.levels.end(), 0);
  std::fill(cache.positions.begin(), cache.positions.end(), 0);
  cache.hasLines = 0;
  cache.dirty = 0;
  const TGridParams& grid = mpParams->mXGrid;
  // The position line takes its ticks from this cache, so a disabled grid is still computed while
  // that line is shown.
  if (!grid.GetEnabled() && mpParams->mPositionLine == 0) return true;
  const TAxisRangeParams& x = mpParams->mXRange;
  // Lines stop at the end of the data or of the body, whichever comes first.
  const double right = std::min(x.FromScreen(mBodyRect.Width()), static_cast<double>(GetLength()));
  const auto spacing = static_cast<double>(mpParams->GetXLabelSpacing());
  // Until a level qualifies, 5 makes DrawPositionLine pass over the levels 1 to 4.
  mLabelLevel = 5;
  double best = 1000.0;
  const int32_t count = std::min<int32_t>(cache.count, static_cast<int32_t>(cache.levels.size()));
  for (int32_t i = 0; i < grid.GetLevelCount(); ++i) {
    const double step = grid.GetLevelStep(i);
    const double px = step * x.mPixelsPerUnit;
    // The label level is the closest spacing that still leaves room for a label. With a label
    // spacing of 50 and levels 10, 60 and 300 pixels apart, the second is chosen. Levels 1000
    // pixels or more apart are not considered.
    if (spacing < px && px < best) {
      best = px;
      mLabelLevel = i + 1;
    }
    // Written as a negation so that a NaN distance is skipped as well.
    if (!(px >= 4.0) || !(step > 0.0)) continue;
    double v = grid.SnapDown(i, static_cast<float>(x.FromScreen(0.0)), 1);
    // Lines before the start of the data are passed over in one go: from -30 with step 10, three
    // steps are added and the walk starts at 0.
    if (v < 0.0) v += std::ceil(-v / step) * step;
    // Lines at least 4 pixels apart: no more of them than the body has columns.
    for (int32_t guard = 0; v <= right && guard <= count + 1; v += step, ++guard) {
      const int32_t column = Trunc(x.ToScreen(v) + 0.5);
      if (column < 0 || column >= count) continue;
      // Where lines of several levels fall on one column, the highest level remains, together with
      // its position, which DrawPositionLine prints.
      cache.levels[static_cast<size_t>(column)] = i + 1;
      cache.positions[static_cast<size_t>(column)] = Trunc(v);
      cache.hasLines = 1;
    }
  }
  return true;
}

bool WaveformView::ComputeYGrid() {
  TWaveformViewParams::GridCache& cache = mpParams->mYGridCache;
  if (cache.dirty == 0) return false;
  std::fill(cache.levels.begin(), cache.levels.end(), 0);
  std::fill(cache.positions.begin(), cache.positions.end(), 0);
  cache.hasLines = 0;
  cache.dirty = 0;
  const TGridParams& grid = mpParams->GetVerticalGrid();
  // Unlike the horizontal cache, this one serves only the grid, so a disabled grid leaves it
  // empty.
  if (!grid.GetEnabled()) return true;
  const TAxisRangeParams& y = mpParams->mYRange;
  const double top = ScreenYToValue(mLastRow);
  const int32_t count = std::min<int32_t>(cache.count, static_cast<int32_t>(cache.levels.size()));
  for (int32_t i = 0; i < grid.GetLevelCount(); ++i) {
    const double step = grid.GetLevelStep(i);
    if (!(step * y.mPixelsPerUnit >= 4.0) || !(step > 0.0)) continue;
    double v = grid.SnapDown(i, ScreenYToValue(0), 1);
    // The walk starts at the first line not below the smallest value.
    if (v < GetMinValue()) v += std::ceil((GetMinValue() - v) / step) * step;
    for (int32_t guard = 0; v <= top && guard <= count + 1; v += step, ++guard) {
      // Flips the height into a row counted from the top and rounds it: with last row 99, height 0
      // gives row 99 and height 99 gives row 0.
      const int32_t row = Trunc(mLastRow + 0.5 - y.ToScreen(v));
      if (row < 0 || row >= count) continue;
      cache.levels[static_cast<size_t>(row)] = i + 1;
      cache.positions[static_cast<size_t>(row)] = Trunc(v);
      cache.hasLines = 1;
    }
  }
  return true;
}

// ---- scroll bars

// A scroll bar's track: the background, and in the framed looks (2, 3) a raised border.
void WaveformView::DrawBarTrack(VM::WKA::Picture& pic) const {
  const int32_t W = pic.width(), Hb = pic.height();
  pic.fillRect(0, 0, W, Hb, mColour[kBarBackground]);
  const int32_t f = mpParams->mModeWord;
  // The light edges are drawn after the dark ones and so own the top-right and bottom-left
  // corners.
  if (f == 2 || f == 3) {
    pic.drawHLine(0, Hb - 1, W, mColour[kBarDark]);
    pic.drawVLine(W - 1, 0, Hb, mColour[kBarDark]);
    pic.drawHLine(0, 0, W, mColour[kBarLight]);
    pic.drawVLine(0, 0, Hb, mColour[kBarLight]);
  }
}

void WaveformView::RenderXAxisPicture() {
  VM::WKA::Picture& pic = mpParams->GetStripPicture(2);
  const PictureClip keep(pic);
  const int32_t Hb = pic.height();
  DrawBarTrack(pic);
  if (!HasData()) return;
  // Sets the bar's ends, which are read right after it.
  CalcXBar();
  const int32_t left = mHBarEnds[0], right = mHBarEnds[1];
  DrawBevelBox(pic, left, 0, right - left, Hb, mpParams->GetXBarColor(), kBevelLight, kBevelDark);
  // Above 1 only: at 1 the line would fall on column 0 and cover the track's own border.
  if (left > 1) pic.drawVLine(left - 1, 1, Hb - 1, mColour[kBarDark]);
  // The box ends before this column. When it reaches the picture's right edge, the narrowed clip
  // drops the line.
  pic.drawVLine(right, 0, Hb, mColour[kBarLight]);
  // Two small arrowheads point outwards, taking columns 3 to 5 from the left and 4 to 6 back from
  // the right end. At the least width, 13, one free column remains between them.
  if (mpParams->mGripMarks != 0 && right - left > 12) {
    const int32_t m = Hb / 2;
    const int32_t l[5][2] = {{5, -2}, {4, -1}, {3, 0}, {4, 1}, {5, 2}};
    const int32_t r[5][2] = {{-6, -2}, {-5, -1}, {-4, 0}, {-5, 1}, {-6, 2}};
    for (int i = 0; i < 5; ++i) {
      pic.fillRect(left + l[i][0], m + l[i][1], 1, 1, kGripColour);
      pic.fillRect(right + r[i][0], m + r[i][1], 1, 1, kGripColour);
    }
  }
}

void WaveformView::RenderYAxisPicture() {
  VM::WKA::Picture& pic = mpParams->GetStripPicture(3);
  const PictureClip keep(pic);
  const int32_t W = pic.width();
  DrawBarTrack(pic);
  if (!HasData()) return;
  CalcYBar();
  // The two ends may come in either order, so they are sorted before a height is taken from them.
  const int32_t top = std::min(mVBarEnds[0], mVBarEnds[1]), bottom = std::max(mVBarEnds[0], mVBarEnds[1]);
  DrawBevelBox(pic, 0, top, W, bottom - top, mpParams->GetYBarColor(), kBevelLight, kBevelDark);
  if (top > 1) pic.drawHLine(1, top - 1, W - 1, mColour[kBarDark]);
  pic.drawHLine(0, bottom, W, mColour[kBarLight]);
  if (mpParams->mGripMarks != 0 && bottom - top > 12) {
    const int32_t m = W / 2;
    const int32_t t[5][2] = {{-2, 5}, {-1, 4}, {0, 3}, {1, 4}, {2, 5}};
    const int32_t b[5][2] = {{-2, -6}, {-1, -5}, {0, -4}, {1, -5}, {2, -6}};
    for (int i = 0; i < 5; ++i) {
      pic.fillRect(m + t[i][0], top + t[i][1], 1, 1, kGripColour);
      pic.fillRect(m + b[i][0], bottom + b[i][1], 1, 1, kGripColour);
    }
  }
}

void WaveformView::DrawXAxis(IDrawContext& dc) {
  // An empty bar is left out before its picture is rendered; otherwise the picture is rendered
  // anew on each call.
  if (mHScrollRect.IsEmpty()) return;
  RenderXAxisPicture();
  dc.DrawPicture(mpParams->GetStripPicture(2), mHScrollRect.TopLeft(), 0, nullptr);
}

void WaveformView::DrawYAxis(IDrawContext& dc) {
  if (mVScrollRect.IsEmpty()) return;
  RenderYAxisPicture();
  dc.DrawPicture(mpParams->GetStripPicture(3), mVScrollRect.TopLeft(), 0, nullptr);
}

// ---- painting

void WaveformView::DrawTitle(IDrawContext& dc, const TRect& clip) {
  if (TitleHidden() || mTitleRect.IsEmpty() || !mTitleRect.Intersects(clip)) return;
  const bool small = SmallStyle();
  dc.FillRect(mTitleRect, SharedGreyColor);
  const TPoint at(mTitleRect.mLeft + 2, small ? mTitleRect.mTop : mTitleRect.mTop + 1);
  dc.DrawText(at, mTitleRect, small ? gPanelFont10 : gPanelFont11, &SharedGreyColor, mpParams->GetTitle());
}

void WaveformView::DrawModeBox(IDrawContext& dc) {
  if (mModeBoxRect.IsEmpty() || TitleHidden() || BodyHidden()) return;
  const bool small = SmallStyle();
  dc.FillRect(mModeBoxRect, SharedGreyColor);
  const int32_t mode = mpParams->GetEditMode();
  TRect box = mModeBoxRect;
  // Outside the small style the text area leaves a pixel free at the left and top.
  if (!small) {
    box.mLeft += 1;
    box.mTop += 1;
  }
  // A mode outside the table shows an empty box.
  const char* letter = mode >= 0 && mode < 7 ? kModeLetters[mode] : "";
  dc.DrawTextCentered(box.mTop, box, small ? gPanelFont10 : gPanelFont11, &SharedBlackColor, TStr(letter));
}

void WaveformView::DrawPositionLine(IDrawContext& dc) {
  if (mPositionLineRect.IsEmpty() || !HasData()) return;
  const TRect& pl = mPositionLineRect;
  dc.FillRect(pl, SharedGreyColor);
  const TWaveformViewParams::GridCache& g = mpParams->mXGridCache;
  const int32_t end = std::min<int32_t>(mLastColumn + 1, static_cast<int32_t>(g.levels.size()));
  int32_t x = 0;
  while (x < end) {
    const int32_t level = g.levels[static_cast<size_t>(x)];
    // Columns without a line and levels too close together for labels get no tick.
    if (level == 0 || level < mLabelLevel) {
      ++x;
      continue;
    }
    // Higher levels get longer ticks, three pixels per level, but none rises above the line's own
    // rectangle.
    dc.MoveTo(pl.mLeft + x, std::max(pl.mBottom - 3 * level, pl.mTop));
    dc.LineTo(pl.mLeft + x, pl.mBottom, SharedTickColor);
    int32_t x2 = x + 1;
    while (x2 < end && g.levels[static_cast<size_t>(x2)] < mLabelLevel) ++x2;
    // With no further labelled tick, the text may run to the end of the body.
    if (x2 >= end) x2 = mLastColumn + 1;
    const TStr text = mpParams->FormatXValue(static_cast<float>(g.positions[static_cast<size_t>(x)]));
    // The text's box starts where the text does, so that the label is cut at the next tick.
    dc.DrawText(TPoint(pl.mLeft + x + 3, pl.mTop + 1), TRect(pl.mLeft + x + 3, pl.mTop, pl.mLeft + x2, pl.mBottom),
                gPanelFont10, &SharedBlackColor, text);
    // The columns in between hold nothing to label, so the walk goes on at the next tick.
    x = x2;
  }
}

void WaveformView::DrawPositionMarkers(IDrawContext& dc, const TRect&) {
  const bool shown[2] = {mpParams->mReadPositionDisplay != 0, mpParams->mWritePositionDisplay != 0};
  const uint32_t* colours[2] = {&mColour[kReadMarker], &mColour[kWriteMarker]};
  for (size_t i = 0; i < 2; ++i) {
    const int32_t c = mMarkerColumns[i];
    // The markers go onto the context over the finished waveform picture, so a moving position
    // does not require the picture to be redrawn.
    if (!shown[i] || c < 0 || c > mLastColumn) continue;
    dc.MoveTo(mBodyRect.mLeft + c, mBodyRect.mTop);
    dc.LineTo(mBodyRect.mLeft + c, mBodyRect.mTop + mLastRow + 1, *colours[i]);
  }
}

void WaveformView::DrawFrames(IDrawContext& dc, const TRect& clip, int32_t f) {
  // Look 1 uses outlines and simple bevels, 2 uses light and dark edges alone, and 3 combines
  // both, with the second frame at a larger distance. Other values draw no frames.
  if (f < 1 || f > 3) return;
  auto shown = [&clip](const TRect& r) { return !r.IsEmpty() && r.Intersects(clip); };
  const uint32_t& frameColour = *mColours[3];
  const uint32_t& light = *mColours[6];
  const uint32_t& dark = *mColours[5];
  auto blackOrShadow = [&](const TRect& r) {
    if (!shown(r)) return;
    // Look 2 draws just the right and bottom sides here; the others outline the whole rectangle.
    if (f == 2) {
      dc.MoveTo(r.mRight, r.mTop);
      dc.LineTo(r.mRight, r.mBottom, frameColour);
      dc.LineTo(r.mLeft, r.mBottom, frameColour);
    } else {
      DrawOutline(dc, r, 0, SharedTickColor);
    }
  };
  auto bar = [&](const TRect& r) {
    if (!shown(r)) return;
    if (f != 2) DrawBevelFrame(dc, r, 0, *mColours[23], *mColours[22]);
    if (f != 1) DrawBevelFrame(dc, r, f == 3 ? 1 : 0, light, dark);
  };
  blackOrShadow(mModeBoxRect);
  blackOrShadow(mPositionLineRect);
  bar(mHScrollRect);
  bar(mVScrollRect);
  if (!TitleHidden() || !BodyHidden()) blackOrShadow(mTitleRect);
  // One frame surrounds the mode box, horizontal bar, body and position line together. The
  // vertical bar is not part of it and has only its own frame from above.
  TRect group = mModeBoxRect;
  group.Unite(mHScrollRect);
  group.Unite(mBodyRect);
  group.Unite(mPositionLineRect);
  if (shown(group)) {
    if (f != 2) DrawOutline(dc, group, f == 3 ? 1 : 0, SharedTickColor);
    if (f != 1) DrawBevelFrame(dc, group, f == 3 ? 2 : 0, light, dark);
  }
}

void WaveformView::Draw(IDrawContext& dc, const TRect& clip) {
  if (mpParams == nullptr) return;
  const int32_t f = mpParams->mModeWord;
  DrawLabel(dc, clip);
  if (!mHScrollRect.IsEmpty() && mHScrollRect.Intersects(clip)) DrawXAxis(dc);
  if (!mVScrollRect.IsEmpty() && mVScrollRect.Intersects(clip)) DrawYAxis(dc);
  if (!mPositionLineRect.IsEmpty() && mPositionLineRect.Intersects(clip)) DrawPositionLine(dc);
  if (!mBodyRect.IsEmpty() && mBodyRect.Intersects(clip)) {
    // The picture is shown as last drawn; Draw itself does not compute columns or grids.
    dc.DrawPicture(mpParams->GetWaveformPicture(), mBodyRect.TopLeft(), 0, nullptr);
    DrawPositionMarkers(dc, clip);
  }
  // The outline lies around the body, so a repaint that touches only the pixel next to it must
  // still draw it.
  TRect grown = mBodyRect;
  grown.mLeft -= 1;
  grown.mTop -= 1;
  grown.mRight += 1;
  grown.mBottom += 1;
  if (!mBodyRect.IsEmpty() && grown.Intersects(clip) && (f == 1 || f == 3)) DrawOutline(dc, mBodyRect, 0, SharedTickColor);
  // Called after the marker drawing and on each pass, even when the body lies outside the clip.
  CommitPositionMarkers();
  DrawFrames(dc, clip, f);
  // The title line last: the frames of the group below it reach up into its bottom rows, and a
  // repaint of the title alone would otherwise show it whole, a full one cut.
  DrawTitle(dc, clip);
  if (!mModeBoxRect.IsEmpty() && mModeBoxRect.Intersects(clip)) DrawModeBox(dc);
}
