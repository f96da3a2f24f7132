/*
 * Draws a plot of a module's per-voice input values and turns mouse and key input into changes of
 * its two control parameters. The form's timer drives it: OnTimerTick gathers queued points or
 * input values, redraws mPlot and invalidates, and Draw then copies mPlot to the screen.
 * mGeneration is compared with the redrawn and faded marks, so that whichever of the two calls
 * comes first does the pending work and the other skips it. UpdateLayout has to size mPlot and set
 * the scale before values can map to pixels. Scope types receive their points through a queue that
 * the view owns and lends to the module's memory.
 */
#include "panel/XYView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "base/FormatNumber.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/DisplayCells.h"
#include "kernels/scalar/DisplayKernels.h"
#include "panel/DrawContext.h"
#include "panel/ModuleReadouts.h"
#include "panel/PanelFonts.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewDrawing.h"
#include "panel/ViewParams.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "wka/KeyCodes.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kMouseButtonOutput = 2;

// The record's fields by their role.
int32_t ObjectType(const TXYViewParams& p) { return p.mStyle; }
int32_t CursorType(const TXYViewParams& p) { return p.mSetting2; }
int32_t FrameStyle(const TXYViewParams& p) { return p.mSetting5; }
bool RelativeMouse(const TXYViewParams& p) { return p.mSetting6 != 0; }
int32_t FadeTime(const TXYViewParams& p) { return p.mTransparency; }
// The record's first picture lies under the plot, its second is the picture object.
const IBmp* BackgroundPicture(const TXYViewParams& p) { return p.GetPictureA(); }
const IBmp* ObjectPicture(const TXYViewParams& p) { return p.GetPictureB(); }

int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// A missing parameter reads as 0, which puts the crosshair in the left column and the bottom row.
float Position(const TCtrlParam* c) { return c != nullptr ? c->mPos.load() : 0.0f; }

// The module's queue slot (voice 0's lane); null without a memory.
void** QueueSlot(const TSModul* m) {
  // The slot is a plain pointer shared with the audio thread, so the methods below read and write
  // it through std::atomic_ref.
  return m != nullptr && m->mpMem != nullptr ? m->mpMem->PtrCell(kernels::XYCells::kQueue, 0) : nullptr;
}

// The engine holds the retired queue as a void pointer, and deleting through that type would be
// undefined; this function restores the type first.
void DeleteQueue(void* q) { delete static_cast<ScalarKernels::XYPointQueue*>(q); }

}  // namespace

CtrlView* XYViewData::CreateView() { return new XYView(mpModule); }

XYView::XYView(TSModul* module) : Base2DView(module) {
  setLayer(4);
  // The probe is a single pixel that OnTimerTick fades along with the plot to learn when
  // repainting may stop. It starts opaque black, so any other background colour makes the first
  // ticks repaint until the probe has reached it.
  mProbe.setSize(1, 1, false);
  mProbe.fill(0xFF000000u);
}

XYView::~XYView() { RemoveQueue(); }

void XYView::DetachFromViewData() {
  // The queue is withdrawn before the base class detaches, because RemoveQueue needs mpModule to
  // find both the slot and the engine. The destructor's later call then finds mQueue null and does
  // nothing.
  RemoveQueue();
  Base2DView::DetachFromViewData();
}

bool XYView::IsQueueInstalled() const {
  void** slot = QueueSlot(mpModule);
  // Relaxed order is enough here: the loaded pointer is only compared and never followed.
  return mQueue != nullptr && slot != nullptr &&
         std::atomic_ref<void*>(*slot).load(std::memory_order_relaxed) == static_cast<void*>(mQueue);
}

void XYView::RemoveQueue() {
  if (mQueue == nullptr) return;
  if (void** slot = QueueSlot(mpModule)) {
    // A failed compare_exchange overwrites its expected value, so a copy is passed and mQueue
    // keeps the pointer that is still to be freed. The exchange clears the slot only if it holds
    // this view's queue; one installed by another view of the module stays.
    void* mine = mQueue;
    std::atomic_ref<void*>(*slot).compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
  }
  // A block that loaded the queue before the store may still push into it; a memory already
  // released by its module may still be ticked until the engine's next image: the engine frees
  // the queue only after both.
  auto* engine = mpModule != nullptr && mpModule->mpEnsemble != nullptr
                     ? dynamic_cast<TAudioEngine*>(mpModule->mpEnsemble->GetEngine())
                     : nullptr;
  if (engine != nullptr) {
    engine->RetireAfterBlock(mQueue, &DeleteQueue);
  } else {
    delete mQueue;
  }
  mQueue = nullptr;
}

TXYViewParams* XYView::Params() const {
  auto* data = static_cast<XYViewData*>(mpViewData);
  return data != nullptr ? data->GetParams() : nullptr;
}

bool XYView::IsScopeType() const {
  const TXYViewParams* p = Params();
  const int32_t t = p != nullptr ? ObjectType(*p) : 0;
  return t >= 8 && t <= 10;
}

// ---- layout

void XYView::LayoutControl() {
  // The three layout steps build on each other: this one places the plot at (2, 2), LayoutValue
  // moves it down to make room for the strip, and LayoutBounds encloses both. Running LayoutValue
  // twice without this reset would move the plot down twice.
  const TPoint s = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  mControlRect = TRect(2, 2, s.mX + 2, s.mY + 2);
}

void XYView::LayoutValue() {
  const int32_t cls = SizeClass();
  const int32_t strip = cls == 4 ? 8 : 11;
  const int32_t o = !mControlRect.IsEmpty() && cls == 4 ? 2 : 0;
  const int32_t w = mpViewData != nullptr ? mpViewData->GetSize().mX : 0;
  mValueRect = TRect(2, o + 2, w + 2, o + strip + 2);
  // The plot ends up one pixel below the strip. With size class 4 the strip covers rows 4 to 11
  // and the plot starts at 13; otherwise the strip covers rows 2 to 12 and the plot starts at 14.
  // An empty control rectangle is not moved.
  if (!mControlRect.IsEmpty()) mControlRect.OffsetY(o + strip + 1);
}

void XYView::LayoutBounds() {
  TRect u = mControlRect;
  u.Unite(mValueRect);
  if (u.IsEmpty()) {
    mBoundsRect = TRect();
  } else {
    const int32_t o2 = SizeClass() == 4 ? 2 : 0;
    // The extra 4 leaves a two-pixel margin on each side for the frame: a plot 100 wide spans 2 to
    // 102, and the bounds span 0 to 104.
    mBoundsRect = TRect(0, o2, u.Width() + 4, u.Height() + o2 + 4);
  }
  mBodyRect = mControlRect;
  mTitleRect = mValueRect;
  mFrameRect = mBoundsRect;
}

void XYView::UpdateLayout() {
  ++mLayoutDepth;
  ++mBusy;
  mSmallControlDrop = (ViewFlags() & kViewValueBoxHidden) != 0 ? 2 : 0;
  CtrlView::UpdateLayout();
  TXYViewParams* p = Params();
  const TInstr* instr = mpModule != nullptr ? mpModule->mpInstr : nullptr;
  if (p != nullptr) {
    for (int32_t i = 0; i < 3; ++i) {
      // Where the instrument supplies a colour cell it replaces the record's own colour. This has
      // to come before UpdateDerivedColors, and mPointColour is read only after that call, so that
      // it follows the new colours.
      const uint32_t* cell = instr != nullptr ? instr->GetColourCell(25 + i) : nullptr;
      if (cell != nullptr) p->SetColor(i, *cell);
    }
    p->UpdateDerivedColors();
    mPointColour = p->mPointColour;
  }
  // The plot is filled anew below, which erases the crosshair. Setting the drawn position to -1
  // makes the next RedrawPlot treat the cursor as moved and paint it again.
  mDrawnCursorX = mDrawnCursorY = -1;
  const TPoint s = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  mPlot.setSize(std::max(s.mX, 0), std::max(s.mY, 0), true);
  mPlot.fill(p != nullptr ? p->GetColor(2) : 0xFF000000u);
  // The scale is derived from the plot's width and height, so it must follow setSize.
  UpdateScale();
  --mBusy;
  --mLayoutDepth;
}

void XYView::UpdateScale() {
  const TCtrlParam* x = mpModule != nullptr ? mpModule->mpCtrlParam : nullptr;
  const TCtrlParam* y = mpModule != nullptr ? mpModule->mpCtrlParam2 : nullptr;
  const float fromX = x != nullptr ? x->mFrom : 0.0f, toX = x != nullptr ? x->mTo : 1.0f;
  const float fromY = y != nullptr ? y->mFrom : 0.0f, toY = y != nullptr ? y->mTo : 1.0f;
  const float rangeX = toX - fromX, rangeY = toY - fromY;
  // A range of zero would divide by zero; a scale of 0 instead maps finite values to pixel 0.
  // Example: a width of 200 and a range from -1 to 1 give a scale of 100, so MapX(0.5) is 1.5 *
  // 100 + 0.5, truncated to 150.
  mScaleX = rangeX != 0.0f ? static_cast<float>(mPlot.width()) / rangeX : 0.0f;
  mScaleY = rangeY != 0.0f ? static_cast<float>(mPlot.height()) / rangeY : 0.0f;
  // X is measured from the lower limit but Y from the upper one, because rows grow downwards. With
  // a height of 200 and a range from -1 to 1, a Y of 0.5 lands on row 50.
  mFromX = fromX;
  mToY = toY;
}

int32_t XYView::MapX(float x) const { return Trunc((x - mFromX) * mScaleX + 0.5f); }
int32_t XYView::MapY(float y) const { return Trunc((mToY - y) * mScaleY + 0.5f); }

// ---- plotting

void XYView::FillPlot(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour) {
  // Callers pass unclipped coordinates, such as a crosshair arm reaching past the edge. Right and
  // bottom are exclusive, so a rectangle with equal sides, or one wholly outside, draws nothing.
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, mPlot.width());
  b = std::min(b, mPlot.height());
  if (l >= r || t >= b) return;
  mPlot.fillRect(l, t, r - l, b - t, colour);
}

void XYView::FillBackground() {
  const TXYViewParams* p = Params();
  if (p == nullptr) return;
  FillPlot(0, 0, mControlRect.Width(), mControlRect.Height(), p->GetColor(2));
}

void XYView::CoverBackground() {
  const TXYViewParams* p = Params();
  if (p == nullptr) return;
  if (const IBmp* picture = BackgroundPicture(*p)) {
    mPlot.drawPicture(TRect(0, 0, mPlot.width(), mPlot.height()), *picture, 0);
  } else {
    FillBackground();
  }
}

void XYView::DrawObject(float x1, float y1, float x2, float y2) {
  const TXYViewParams* p = Params();
  if (p == nullptr) return;
  const uint32_t colour = p->mPointColour;
  const int32_t px1 = MapX(x1), py1 = MapY(y1), px2 = MapX(x2), py2 = MapY(y2);
  const int32_t w = mPlot.width(), h = mPlot.height();
  auto pixel = [&](int32_t x, int32_t y) { FillPlot(x, y, x + 1, y + 1, colour); };
  // Left, top, width and height of the rectangle of the two points, ordered on the values.
  const int32_t left = x1 <= x2 ? px1 : px2;
  const int32_t width = std::abs(px2 - px1);
  const int32_t top = (mToY - y1) <= (mToY - y2) ? py1 : py2;
  const int32_t height = std::abs(py2 - py1);
  switch (ObjectType(*p)) {
    case 0:
      pixel(px1, py1);
      break;
    case 1:
      pixel(px1, py1);
      pixel(px2, py2);
      break;
    case 2:
      // The far edges are exclusive, so two points that share a column or a row fill nothing.
      FillPlot(std::min(px1, px2), std::min(py1, py2), std::max(px1, px2), std::max(py1, py2), colour);
      break;
    case 3:
      if (width > 0 && height > 0) DrawBevelBox(mPlot, left, top, width, height, colour, p->mLightColour, p->mDarkColour);
      break;
    case 4:
      if (width == 0 || height == 0) break;
      FillPlot(left, top, left + width, top + 1, colour);
      FillPlot(left, top, left + 1, top + height, colour);
      if (width > 1) FillPlot(left + width - 1, top, left + width, top + height, colour);
      if (height > 1) FillPlot(left, top + height - 1, left + width, top + height, colour);
      break;
    case 6:
    case 5: {
      const auto cross = [&](float x, float y) {
        // The unrounded position is kept so that both edges are truncated separately. At 50.5 the
        // column runs from 50 to 51, one pixel; at -0.5 both edges truncate to 0 and nothing is
        // drawn, whereas MapX would have reported column 0.
        const float ux = (x - mFromX) * mScaleX + 0.5f, uy = (mToY - y) * mScaleY + 0.5f;
        FillPlot(Trunc(ux), 0, Trunc(ux + 1.0f), h, colour);
        FillPlot(0, Trunc(uy), w, Trunc(uy + 1.0f), colour);
      };
      cross(x1, y1);
      if (ObjectType(*p) == 6) cross(x2, y2);
      break;
    }
    case 7: {
      // A line lying wholly beyond one side is dropped first, since clamping its ends would
      // otherwise paint it along that edge.
      if (std::max(px1, px2) < 0 || std::min(px1, px2) >= w || std::max(py1, py2) < 0 || std::min(py1, py2) >= h) break;
      mPlot.drawLine(std::clamp(px1, 0, w), std::clamp(py1, 0, h), std::clamp(px2, 0, w), std::clamp(py2, 0, h), colour);
      break;
    }
    case 11:  // the whole picture, its top-left corner at (X1, Y1)
      if (const IBmp* picture = ObjectPicture(*p)) mPlot.copyArea(px1, py1, picture->width(), picture->height(), *picture, 0, 0);
      break;
    default:
      break;
  }
}

void XYView::RedrawPlot() {
  // Marked before the null check, so a view without parameters does not count as pending for the
  // rest of the generation.
  mRedrawnGeneration = mGeneration;
  const TXYViewParams* p = Params();
  if (p == nullptr) return;
  const bool connected = p->HasConnectedInput();
  if (connected && !IsScopeType()) {
    CoverBackground();
    for (int32_t v = 0; v < mVoiceCount; ++v) DrawObject(mHistory[0][v], mHistory[1][v], mHistory[2][v], mHistory[3][v]);
  }
  const bool cursorMoved = mCursorX != mDrawnCursorX || mCursorY != mDrawnCursorY;
  // Without a connected input the plot is covered only here, and it keeps its old pixels if
  // nothing fades and the cursor stands still. A scope type with a connected input is not covered
  // at all, so the points already plotted survive and the crosshair goes on top of them.
  if (FadeTime(*p) > 0 || cursorMoved || connected) {
    if (!connected) CoverBackground();
    if (CursorType(*p) != 0) {
      const int32_t hw = p->mSetting3, hh = p->mSetting4;
      // Each arm includes the centre pixel: with mSetting3 at 3 and the cursor in column 50, the
      // line covers columns 47 to 53, seven pixels.
      FillPlot(mCursorX - hw, mCursorY, mCursorX + hw + 1, mCursorY + 1, kWhite);
      FillPlot(mCursorX, mCursorY - hh, mCursorX + 1, mCursorY + hh + 1, kWhite);
    }
  }
  mDrawnCursorX = mCursorX;
  mDrawnCursorY = mCursorY;
}

void XYView::FadeScopePlot() {
  if (!IsScopeType()) return;
  mFadedGeneration = mGeneration;
  const TXYViewParams* p = Params();
  // PlotPoint uses this copy rather than the record, so a changed point colour reaches the scope
  // points at the next fade.
  mPointColour = p->mPointColour;
  FillBackground();
}

void XYView::PlotPoint(float x, float y) {
  const int32_t px = Trunc((x - mFromX) * mScaleX), py = Trunc((mToY - y) * mScaleY);
  if (px < 0 || py < 0 || px >= mPlot.width() || py >= mPlot.height()) return;
  // The picture's colour rule: alpha 255 replaces, any other blends with alpha 0.
  mPlot.fillRect(px, py, 1, 1, mPointColour | 0x80000000u);
}

void XYView::PlotQueuedPoints() {
  void** slot = QueueSlot(mpModule);
  if (!IsScopeType()) {
    // A view that has left the scope types takes its queue out of the slot but keeps the object,
    // which is reused if a scope type returns and is otherwise freed by RemoveQueue.
    if (mQueue != nullptr && slot != nullptr) {
      void* mine = mQueue;
      std::atomic_ref<void*>(*slot).compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
    }
    return;
  }
  if (slot == nullptr) return;
  if (mQueue == nullptr) mQueue = new ScalarKernels::XYPointQueue();
  // The exchange runs on every tick. It succeeds only on an empty slot, and its release half
  // publishes the finished queue to a thread that loads the slot with acquire order. If another
  // queue is there, this view's own one is not installed and the loop below has nothing new to
  // take.
  void* expected = nullptr;
  // Installed when the slot is free: another view of the module may hold it.
  std::atomic_ref<void*>(*slot).compare_exchange_strong(expected, mQueue, std::memory_order_acq_rel);
  ScalarKernels::XYPoint point;
  while (mQueue->Pop(&point)) PlotPoint(point.x1, point.y1);
}

void XYView::OnTimerTick() {
  // Cleared first, so that every early return leaves the mask at 0, meaning nothing was repainted.
  mLastMask = 0;
  TXYViewParams* p = Params();
  if (p == nullptr || mpModule == nullptr) return;
  uint32_t mask = 0;
  bool changed = false, cursorMark = false;
  // Catches up on work that Draw did not do for the previous generation. On the first tick
  // mGeneration is 1 and both marks are 0, so both calls run; afterwards a scope plot that Draw
  // has already faded is not faded a second time.
  if (mGeneration != mFadedGeneration) FadeScopePlot();
  if (mGeneration != mRedrawnGeneration) RedrawPlot();
  ++mGeneration;

  PlotQueuedPoints();
  if (IsScopeType()) {
    mask = 4;
  } else if (p->HasConnectedInput()) {
    const int32_t voices = std::max(GetModuleMemoryService().GetNumVoices(mpModule->mpMem), 0);
    if (voices != mVoiceCount) {
      // All four histories must hold mVoiceCount entries, because RedrawPlot indexes them up to
      // that count. The new zeros are compared with the live inputs just below.
      for (auto& h : mHistory) h.assign(static_cast<size_t>(voices), 0.0f);
      mVoiceCount = voices;
      changed = true;
      mask = 4;
    }
    for (int32_t k = 0; k < 4; ++k) {
      for (int32_t v = 0; v < mVoiceCount; ++v) {
        const float value = ReadInputValue(*mpModule, v, k);
        // An input holding NaN differs from its stored copy every time, so it counts as changed on
        // each tick.
        if (value != mHistory[k][v]) {
          mHistory[k][v] = value;
          changed = true;
          mask = 4;
        }
      }
    }
  }

  // The last column is width - 1: a plot 101 wide at position 0.5 puts the cursor in column 50. Y
  // is inverted, so position 1 is the top row.
  mCursorX = Trunc(static_cast<float>(mControlRect.Width() - 1) * Position(mpModule->mpCtrlParam));
  mCursorY = Trunc(static_cast<float>(mControlRect.Height() - 1) * (1.0f - Position(mpModule->mpCtrlParam2)));
  if (CursorType(*p) != 0 && (mCursorX != mDrawnCursorX || mCursorY != mDrawnCursorY)) {
    cursorMark = true;
    mask = 6;
  }

  const uint32_t background = p->GetColor(2);
  const uint32_t probe = mProbe.pixel(0, 0);
  // Once the probe matches the background the fade is over, and a tick that found no change can
  // stop here. Until then each tick repaints, even with constant inputs.
  if ((probe & 0x00FFFFFFu) == (background & 0x00FFFFFFu)) {
    if (mask == 0) return;
  } else {
    mProbe.fillRect(0, 0, 1, 1, background);
    // Blending in whole colour steps can stall short of the target. If the fill left the pixel as
    // it was, the probe is set to the background outright; otherwise repainting would go on
    // without end.
    if (mProbe.pixel(0, 0) == probe) mProbe.fill(background | 0xFF000000u);
    mask = 4;
  }
  RedrawPlot();
  if ((changed || cursorMark) && FadeTime(*p) > 0) {
    // A change restarts the fade by giving the probe a new colour to fade from. Each channel takes
    // the larger of its distances from the background to the point colour and to white, the
    // crosshair's colour: a point at 200 over a background of 30 gives max(170, 225) = 225.
    uint32_t contrast = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const int32_t pc = static_cast<int32_t>((mPointColour >> shift) & 0xFFu);
      const int32_t bg = static_cast<int32_t>((background >> shift) & 0xFFu);
      contrast |= static_cast<uint32_t>(std::max(std::abs(pc - bg), std::abs(255 - bg))) << shift;
    }
    mProbe.fill(contrast);
  }
  mLastMask = mask;
  invalidate(mask);
}

// ---- drawing

void XYView::UpdateValueTexts() {
  const TXYViewParams* p = Params();
  if (p == nullptr || mpModule == nullptr) return;
  const auto text = [](const TStr& label, float value) {
    TStr number;
    FormatNumber(number, value, 5);
    TStr out = label;
    // The separator appears only with a label: "Cut" gives "Cut: " and the number, and an empty
    // label gives the number alone.
    if (!label.IsEmpty()) out += ": ";
    out += number;
    return out;
  };
  mXText = text(p->mXLabel, mpModule->GetCtrlValue());
  mYText = text(p->mYLabel, mpModule->GetCtrlValueY());
}

void XYView::DrawValueStrip(IDrawContext& dc, const TRect& update) {
  const TXYViewParams* p = Params();
  if (p == nullptr || (ViewFlags() & kViewValueBoxHidden) != 0 || mValueRect.IsEmpty() || !mValueRect.Intersects(update)) return;
  const int32_t style = FrameStyle(*p);
  if (style == 1 || style == 3) DrawSelectionFrame(dc, mValueRect, Colour(1, 3));
  if (style == 2) {
    dc.MoveTo(mValueRect.mLeft, mValueRect.mBottom);
    dc.LineTo(mValueRect.mRight, mValueRect.mBottom, Colour(1, 3));
  }
  dc.FillRect(mValueRect, SharedGreyColor);
  const bool small = SizeClass() == 4;
  const IFnt& font = PanelLabelFont(small, false);
  const int32_t y = mValueRect.mTop + (small ? 0 : 1);
  dc.DrawText(TPoint(mValueRect.mLeft + 2, y), mValueRect, font, &SharedBlackColor, mXText);
  dc.DrawText(TPoint(mValueRect.mLeft + mValueRect.Width() / 2 + 2, y), mValueRect, font, &SharedBlackColor, mYText);
}

void XYView::Draw(IDrawContext& dc, const TRect& update) {
  UpdateValueTexts();
  DrawLabel(dc, update);
  DrawValueStrip(dc, update);
  // A tick that returned early has raised mGeneration without redrawing, so the plot is brought up
  // to date before it is copied.
  if (mGeneration != mRedrawnGeneration) RedrawPlot();
  if ((ViewFlags() & kViewControlHidden) == 0 && !mControlRect.IsEmpty() && mControlRect.Intersects(update)) {
    dc.DrawPicture(mPlot, mControlRect.TopLeft(), 0, nullptr);
  }
  // The scope plot is faded only after it has been copied out, so this paint shows the new points
  // at full strength and the next one shows them faded.
  if (mGeneration != mFadedGeneration) FadeScopePlot();
  const TXYViewParams* p = Params();
  TRect u = mControlRect;
  u.Unite(mValueRect);
  TRect grown(u.mLeft - 2, u.mTop - 2, u.mRight + 2, u.mBottom + 2);
  if (p == nullptr || u.IsEmpty() || !grown.Intersects(update)) return;
  switch (FrameStyle(*p)) {
    case 1: DrawSelectionFrame(dc, u, Colour(1, 3)); break;
    case 2: DrawBevelFrame(dc, u, 0, Colour(1, 3), Colour(1, 1)); break;
    case 3:
      DrawSelectionFrame(dc, u, Colour(1, 3));
      DrawBevelFrame(dc, u, 1, Colour(1, 3), Colour(1, 1));
      break;
    default: break;
  }
}

// ---- mouse and keys

void XYView::SetFromMouse(int32_t x, int32_t y, MouseMode mode) {
  const TXYViewParams* p = Params();
  if (p == nullptr || mpModule == nullptr) return;
  TCtrlParam* cx = mpModule->mpCtrlParam;
  TCtrlParam* cy = mpModule->mpCtrlParam2;
  const int32_t dx = x - mControlRect.mLeft;
  // Counted upwards from the bottom row, which gives 0, so that dragging up raises the value.
  const int32_t dy = mControlRect.mBottom - y - 1;
  const bool relative = RelativeMouse(*p);
  // In relative mode a press only records where the drag starts and leaves the parameters alone.
  // In absolute mode the press itself already sets the position.
  if (relative && mode == kPress) {
    mStartX = mLastX = dx;
    mStartY = mLastY = dy;
    mStartPosX = Position(cx);
    mStartPosY = Position(cy);
  } else {
    const auto position = [relative](int32_t d, int32_t start, float startPos, const TCtrlParam* c, int32_t extent) {
      float pos;
      if (relative) {
        const int32_t steps = c != nullptr ? c->GetStepCount() : 0;
        // A relative drag moves one parameter step per pixel, or crosses the full range over the
        // plot's extent when there is no step count. With 50 steps, dragging 10 pixels from
        // position 0.5 gives 10 / 50 + 0.5 = 0.7.
        const float n = static_cast<float>(steps != 0 ? steps : extent - 1);
        pos = static_cast<float>(d - start) / n + startPos;
      } else {
        pos = static_cast<float>(d) / static_cast<float>(extent - 1);
      }
      // A plot one pixel wide makes the division 0 / 0. The result is caught here because
      // std::clamp would let NaN through.
      if (std::isnan(pos)) return 0.0f;
      return std::clamp(pos, 0.0f, 1.0f);
    };
    // Each axis is written only when its own coordinate has changed, so a purely vertical drag
    // does not set X again.
    if (dx != mLastX && cx != nullptr) {
      mpModule->SetCtrlPosition(cx->PositionToStep(position(dx, mStartX, mStartPosX, cx, mControlRect.Width())), true, false);
      mLastX = dx;
    }
    if (dy != mLastY && cy != nullptr) {
      mpModule->SetCtrlPositionY(cy->PositionToStep(position(dy, mStartY, mStartPosY, cy, mControlRect.Height())));
      mLastY = dy;
    }
  }
  if (mode == kPress) mpModule->SetEventOutput(kMouseButtonOutput, kMouseButtonOutput, 1.0f);
  if (mode == kRelease) mpModule->SetEventOutput(kMouseButtonOutput, kMouseButtonOutput, 0.0f);
}

bool XYView::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  // The base class sees every press, but its result counts only when the panel is unlocked or the
  // press misses the plot.
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked() || !mControlRect.Contains(TPoint(e.x, e.y))) return base;
  captureMouse();
  mHeld = true;
  SetFromMouse(e.x, e.y, kPress);
  return true;
}

bool XYView::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  if (CtrlView::OnMouseDrag(e)) return true;
  if (!mHeld) return false;
  SetFromMouse(e.x, e.y, kMove);
  return true;
}

bool XYView::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  // Remembered because the flag is cleared before the final position is applied; a release without
  // a preceding press in the plot sets neither a position nor the output.
  const bool held = mHeld;
  if (mHeld) {
    mHeld = false;
    releaseMouse();
  }
  if (!IsPanelLocked()) return base;
  if (held) SetFromMouse(e.x, e.y, kRelease);
  // Forgets the last coordinates, so the next absolute press applies its position even on the same
  // pixel.
  mLastX = mLastY = -1;
  return true;
}

bool XYView::OnDoubleClick(VM::WKA::MouseButtonEvent& e) {
  // In the plot a double click takes the release path, so it sets a position only if a drag is
  // still held.
  if (mControlRect.Contains(TPoint(e.x, e.y))) return OnMouseUp(e);
  return CtrlView::OnDoubleClick(e);
}

void XYView::EndDrag() {
  // Unlike OnMouseUp, this sends the 0 whether or not a drag is held, and it leaves the parameters
  // where they are.
  if (mpModule != nullptr) mpModule->SetEventOutput(kMouseButtonOutput, kMouseButtonOutput, 0.0f);
  if (mHeld) {
    mHeld = false;
    releaseMouse();
  }
  mLastX = mLastY = -1;
}

bool XYView::OnKey(void* data) {
  if (data == nullptr || mpModule == nullptr || !IsSelected() || !IsPanelLocked()) return CtrlView::OnKey(data);
  const uint32_t word = *static_cast<const uint32_t*>(data);
  const bool shift = (word & VM::WKA::kShiftBit) != 0;
  int32_t dx = 0, dy = 0;
  switch (word & 0xFFFFu) {
    case VM::WKA::KeyCode::kRight: dx = 1; break;
    case VM::WKA::KeyCode::kLeft: dx = -1; break;
    case VM::WKA::KeyCode::kUp: dy = 1; break;
    case VM::WKA::KeyCode::kDown: dy = -1; break;
    // The conditional selects the variable that is assigned: with Shift dx becomes 10 and dy stays
    // 0, without it the other way round.
    case VM::WKA::KeyCode::kPageUp: (shift ? dx : dy) = 10; break;
    case VM::WKA::KeyCode::kPageDown: (shift ? dx : dy) = -10; break;
    default: return false;
  }
  if (dx != 0) mpModule->SetCtrlPosition(mpModule->StepCtrlStep(dx), true, false);
  if (dy != 0) mpModule->SetCtrlPositionY(mpModule->StepCtrlStepY(dy));
  return false;
}
