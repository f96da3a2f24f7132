/*
 * Draws a curve of one float per pixel column, counted in pixels above the bottom row. The layout
 * step sizes the curve to the view data's width; a draw then lets the module's graph routine fill
 * it for the area's height and paints the columns from left to right, each joined to its left
 * neighbour's value. The frame goes on last. The delay variant shares curve, column painter and
 * frame, and adds marker columns and a command that saves the delay buffer.
 */
#include "panel/GraphView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "audiofiles/DelayBuffer.h"
#include "base/TStr.h"
#include "engine/TModulMem.h"
#include "panel/DrawContext.h"
#include "panel/ModuleReadouts.h"
#include "qb/FileName.h"
#include "qb/FileSystem.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "structure/TSModul.h"
#include "wka/FileDialog.h"

const uint32_t kDelayPlayMarkerColour = 0xFFC0FFC0u;
const uint32_t kDelayRangeMarkerColour = 0xFFFFFFFFu;

namespace {

constexpr float kNoPoint = std::numeric_limits<float>::max();

// The draw that clears the views-changed mark, which the Scope's processing reads.
void ClearViewsChanged(TSModul* m) {
  // Relaxed order makes the byte's store atomic but publishes no other data with it.
  if (m != nullptr) std::atomic_ref<uint8_t>(m->mViewsChanged).store(0, std::memory_order_relaxed);
}

}  // namespace

bool IsNoCurvePoint(float v) { return !std::isfinite(v) || v == kNoPoint; }

void DrawGraphColumn(IDrawContext& dc, int32_t x, int32_t top, int32_t bottom, int32_t h, float v, const float* p,
                     const uint32_t& fill, const uint32_t& curve, const uint32_t& background,
                     const uint32_t& overTop) {
  // With top 2, bottom 52 and h 50, B is 51 and Hm 49. A rise from 5 to 10 runs fill to y 45,
  // curve to 40 and background to 1; each run starts where the last one ended, so the order from
  // the bottom up matters. The rows only work out when h equals bottom - top.
  const int32_t B = bottom - 1;
  const int32_t Hm = h - 1;
  dc.MoveTo(x, B);
  if (IsNoCurvePoint(v)) {
    dc.LineTo(x, top - 1, background);
    return;
  }
  // After a gap the curve restarts flat instead of being joined to a value that is no point.
  const float prev = p != nullptr && !IsNoCurvePoint(*p) ? *p : v;
  // Truncation goes towards zero: 7.6 becomes 8 and -1.0 becomes 0, so a value counts as below the
  // graph from -1.5 down.
  int32_t yv = static_cast<int32_t>(std::trunc(v + 0.5f));
  int32_t yp = static_cast<int32_t>(std::trunc(prev + 0.5f));
  if (yv < 0 && yp < 0) {
    dc.LineTo(x, top - 1, background);
  } else if (yv > Hm && yp > Hm) {
    dc.LineTo(x, top - 1, overTop);
  } else if (yv > yp) {
    // -1 makes the fill run end at B where it began, so the curve starts at the bottom row.
    if (yp < 0) yp = -1;
    if (yv > Hm) yv = Hm;
    dc.LineTo(x, B - yp - 1, fill);
    dc.LineTo(x, B - yv - 1, curve);
    dc.LineTo(x, top - 1, background);
  } else if (yv < yp) {
    if (yv < 0) yv = 0;
    // Here the curve run ends at B - yp, without the extra -1 of the rising case, so h rather than
    // Hm reaches top - 1.
    if (yp > Hm) yp = h;
    dc.LineTo(x, B - yv, fill);
    dc.LineTo(x, B - yp, curve);
    dc.LineTo(x, top - 1, background);
  } else {
    dc.LineTo(x, B - yv, fill);
    dc.LineTo(x, B - yv - 1, curve);
    dc.LineTo(x, top - 1, background);
  }
}

// ---- view data

void GraphViewData::SetOwner(TSModul* module, int32_t panel) {
  CtrlViewData::SetOwner(module, panel);
  if (module != nullptr && module->mType != kTypeScopeModule) SetVisible(false);
}

CtrlView* GraphViewData::CreateView() { return new GraphView(mpModule); }

CtrlView* DelayGraphViewData::CreateView() { return new DelayGraphView(mpModule); }

// ---- graph view

void GraphViewBase::LayoutControl() {
  const TPoint s = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  // The two-pixel inset leaves room for the frame: a size of 100 by 52 gives an area from (2, 2)
  // to (102, 54) inside bounds of 104 by 56.
  mControlRect = TRect(2, 2, s.mX + 2, s.mY + 2);
}

void GraphViewBase::LayoutBounds() {
  const TPoint s = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  mBoundsRect = TRect(0, 0, s.mX + 4, s.mY + 4);
}

void GraphViewBase::SizeCurve() {
  const int32_t w = mpViewData != nullptr ? std::max(mpViewData->GetSize().mX, 0) : 0;
  // An unchanged width keeps the values already computed.
  if (static_cast<int32_t>(mCurve.size()) != w) mCurve.assign(static_cast<size_t>(w), kNoPoint);
}

void GraphViewBase::UpdateLayout() {
  ++mLayoutDepth;
  CtrlView::UpdateLayout();
  SizeCurve();
  --mLayoutDepth;
}

bool GraphViewBase::GetOpaqueBox(VM::QB::Region& region) {
  if (mBoundsRect.IsEmpty()) {
    region.clear();
    return false;
  }
  TRect r = mBoundsRect;
  r.Offset(GetRect().TopLeft());
  region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
  return true;
}

void GraphViewBase::DrawFrame(IDrawContext& dc) {
  const int32_t left = mControlRect.mLeft, top = mControlRect.mTop, right = mControlRect.mRight,
                bottom = mControlRect.mBottom;
  dc.MoveTo(left - 1, top - 1);
  dc.LineTo(left - 1, bottom, SharedBlackColor);
  dc.LineTo(right, bottom, SharedBlackColor);
  dc.LineTo(right, top - 1, SharedBlackColor);
  dc.LineTo(left - 1, top - 1, SharedBlackColor);
  dc.MoveTo(right + 1, top - 2);
  dc.LineTo(left - 2, top - 2, Colour(1, 3));
  dc.LineTo(left - 2, bottom + 1, Colour(1, 3));
  dc.LineTo(right + 1, bottom + 1, Colour(1, 1));
  dc.LineTo(right + 1, top - 2, Colour(1, 1));
}

void GraphViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  // These early returns leave the views-changed mark as it is; it is cleared only after the graph
  // was really drawn.
  if ((ViewFlags() & kViewControlHidden) != 0 || !mBoundsRect.Intersects(update) || mpModule == nullptr) return;
  const uint32_t& background = Colour(5, 0);
  const uint32_t& curve = Colour(4, 1);
  const int32_t left = mControlRect.mLeft, top = mControlRect.mTop, bottom = mControlRect.mBottom;
  // Taking the smaller width keeps the column loop inside the curve when the rectangle and the
  // curve differ in length.
  const int32_t w = std::min(mControlRect.Width(), static_cast<int32_t>(mCurve.size()));
  const int32_t h = mControlRect.Height();
  const GraphRoutine routine = mpModule->mpMem != nullptr ? mpModule->GetGraphRoutine() : nullptr;
  if (routine == nullptr) {
    std::fill(mCurve.begin(), mCurve.end(), -1.0f);
    for (int32_t i = 0; i < w; ++i) {
      dc.MoveTo(left + i, bottom - 1);
      dc.LineTo(left + i, top - 1, background);
    }
  } else {
    if (!mCurve.empty()) routine(mpModule->mpMem, mCurve.data(), static_cast<int32_t>(mCurve.size()), h);
    const bool scope = mpModule->mType == kTypeScopeModule;
    const uint32_t& fill = scope ? Colour(4, 2) : background;
    const int32_t t = top;  // the Scope keeps no trigger level: its dots run along the top row
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = left + i;
      DrawGraphColumn(dc, x, top, bottom, h, mCurve[i], i > 0 ? &mCurve[i - 1] : nullptr, fill, curve, background,
                      fill);
      // The test uses x, not the column index: with left at 2 the first dot falls on x 4, column
      // 2.
      if (scope && x % 4 == 0) {
        dc.MoveTo(x, t);
        dc.LineTo(x, t - 1, SharedGreyColor);
      }
    }
  }
  DrawFrame(dc);
  ClearViewsChanged(mpModule);
}

// ---- delay graph view

void DelayGraphViewBase::UpdateLayout() {
  ++mLayoutDepth;
  CtrlView::UpdateLayout();
  // A hidden graph keeps its old curve; Draw returns before it reads one.
  if ((ViewFlags() & kViewControlHidden) == 0) SizeCurve();
  --mLayoutDepth;
}

namespace {

constexpr int32_t kCmdSaveDelayBuffer = 4080;

// The audio work folder of the settings, where audio saves start; empty when it names none.
VM::QB::FileName AudioWorkFolder() {
  std::string folder = ReadSettingString(TStr("AudioWorkDir"), TStr("")).ToStd();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return VM::QB::FolderExists(VM::QB::FileName(folder)) ? VM::QB::FileName(folder) : VM::QB::FileName();
}

}  // namespace

bool DelayGraphViewBase::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  if (id != kCmdSaveDelayBuffer || mpModule == nullptr) return GraphViewBase::HandleCommand(id, mode, value);
  IDelayBuffer* buffer = mpModule->mpDelayBuffer;
  // Only mode 0 opens the dialog; the answer depends on the buffer alone, so a cancelled save
  // answers the same.
  if (mode == 0 && buffer != nullptr) {
    VM::QB::FileName file = AudioWorkFolder();
    if (VM::WKA::ChooseFileToSave("Save Audio File", VM::QB::gFileGroupAudioFiles, file)) buffer->SaveToFile(file);
  }
  return AnswerCommand(mode, value, buffer != nullptr, false);
}

void DelayGraphViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  if ((ViewFlags() & kViewControlHidden) != 0 || !mBoundsRect.Intersects(update) || mpModule == nullptr) return;
  const uint32_t& background = Colour(5, 0);
  const uint32_t& curve = Colour(4, 1);
  const uint32_t& fill = Colour(4, 2);
  const int32_t left = mControlRect.mLeft, top = mControlRect.mTop, bottom = mControlRect.mBottom;
  const int32_t w = std::min(mControlRect.Width(), static_cast<int32_t>(mCurve.size()));
  const int32_t h = mControlRect.Height();
  TModulMem* mem = mpModule->mpMem;
  if (mem != nullptr && !mCurve.empty()) {
    if (const GraphRoutine routine = mpModule->GetGraphRoutine()) {
      routine(mem, mCurve.data(), static_cast<int32_t>(mCurve.size()), h);
    }
  }
  if (mpModule->mType == kTypeCloudDelayModule && mem != nullptr) {
    if (BuildMem(mem)->mpOut != nullptr) {
      const float p = GetPlayPosition(*mpModule);
      float s = 0.0f, end = 0.0f;
      GetPlayRange(*mpModule, s, end);
      // Fraction 0 is the right edge and 1 the left: with w 100, 0 gives column 99, 0.25 gives 74
      // and 1 gives 0.
      const auto column = [w](float f) { return static_cast<int32_t>(std::trunc((1.0f - f) * static_cast<float>(w - 1))); };
      const int32_t a = column(p), b = column(s);
      for (int32_t i = 0; i < w; ++i) {
        const int32_t x = left + i;
        // Either marker replaces the whole curve column, and the play marker wins when they share
        // one. The next column still joins to the curve value hidden here.
        if (i == a || i == b) {
          dc.MoveTo(x, bottom - 1);
          dc.LineTo(x, top - 1, i == a ? kDelayPlayMarkerColour : kDelayRangeMarkerColour);
          continue;
        }
        DrawGraphColumn(dc, x, top, bottom, h, mCurve[i], i > 0 ? &mCurve[i - 1] : nullptr, background, curve,
                        background, background);
      }
    }
  } else {
    for (int32_t i = 0; i < w; ++i) {
      DrawGraphColumn(dc, left + i, top, bottom, h, mCurve[i], i > 0 ? &mCurve[i - 1] : nullptr, fill, curve,
                      background, fill);
    }
  }
  DrawFrame(dc);
}
