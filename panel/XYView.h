// The XY module's panel view: a plot of the module's inputs X1, Y1, X2 and Y2 drawn every tick of
// its form's timer as one object per voice (pixels, bars, rectangles, crosses, lines), fading by
// the fade time; and a two-dimensional controller: pressing and dragging in the plot sets the
// module's two control parameters and its mouse-button output, and a crosshair shows the
// control position. A value strip above the plot shows the X and Y values.
//
// In the scope object types (8 to 10) the audio thread writes no pixel: while such a view is
// shown it installs a point queue in the module's memory, the XY kernel queues every voice's
// sampled (X1, Y1) and each tick plots the queued points into the faded plot.
//
// The record's background picture, when it has one, is laid under each redraw in place of the
// background fill; object type 11 draws the record's object picture at (X1, Y1).
#pragma once

#include <cstdint>
#include <vector>

#include "panel/Base2DView.h"
#include "platform/Picture.h"

class TXYViewParams;
namespace ScalarKernels {
class XYPointQueue;
}

class XYView : public Base2DView {
 public:
  explicit XYView(TSModul* module);
  ~XYView() override;
  void DetachFromViewData() override;

  void Draw(IDrawContext& dc, const TRect& update) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  // Selected on a locked panel: Right and Left step X, Up and Down step Y, Page Up and Page Down
  // Y by ten (X with Shift). Always false, so every selected view takes the key.
  bool OnKey(void* data) override;
  // The mouse-button output goes to 0 and the drag ends.
  void EndDrag();
  void UpdateLayout() override;
  void OnTimerTick() override;

  // Pixels per value unit and the origin values of the mapping.
  void UpdateScale();
  // Plot column and row of a value pair, as objects are placed.
  int32_t MapX(float x) const;
  int32_t MapY(float y) const;
  void RedrawPlot();
  void FadeScopePlot();
  void DrawObject(float x1, float y1, float x2, float y2);
  void UpdateValueTexts();
  // One point of the audio thread in the view's point colour (alpha forced to 0x80 or more; an
  // opaque colour replaces the pixel, any other blends), mapped without the rounding term.
  void PlotPoint(float x, float y);
  // Scope types: installs the view's point queue in the module's memory when it is not there
  // (a relaid-out memory starts without it) and plots what the kernel queued. Other types: the
  // queue is removed.
  void PlotQueuedPoints();
  // True while the module's memory holds this view's queue.
  bool IsQueueInstalled() const;

  const VM::WKA::Picture& GetPlot() const { return mPlot; }
  uint32_t GetProbePixel() const { return mProbe.pixel(0, 0); }
  float GetScaleX() const { return mScaleX; }
  float GetScaleY() const { return mScaleY; }
  TPoint GetCursor() const { return TPoint(mCursorX, mCursorY); }
  const TStr& GetXText() const { return mXText; }
  const TStr& GetYText() const { return mYText; }
  // The invalidation mask of the last tick (0: nothing repainted).
  uint32_t GetLastTickMask() const { return mLastMask; }

 protected:
  void LayoutControl() override;
  void LayoutValue() override;
  void LayoutBounds() override;

 private:
  enum MouseMode { kPress, kMove, kRelease };
  TXYViewParams* Params() const;
  void SetFromMouse(int32_t x, int32_t y, MouseMode mode);
  // The plot's rectangle (l, t)-(r, b) cut to the plot and filled (blending by the alpha).
  void FillPlot(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t colour);
  // The background picture over the whole plot, or else the background fill.
  void CoverBackground();
  // The control area filled in the background colour (blending by its alpha).
  void FillBackground();
  // Clears the queue slot this view filled and hands the queue to the engine to free once no
  // block can hold it.
  void RemoveQueue();
  void DrawValueStrip(IDrawContext& dc, const TRect& update);
  bool IsScopeType() const;

  VM::WKA::Picture mPlot;
  uint32_t mPointColour = 0xFFFFFFFFu;
  float mScaleX = 0.0f, mScaleY = 0.0f;
  float mFromX = 0.0f, mToY = 1.0f;
  int32_t mCursorX = 0, mCursorY = 0;
  int32_t mDrawnCursorX = -1, mDrawnCursorY = -1;
  int32_t mLastX = -1, mLastY = -1;
  int32_t mStartX = -1, mStartY = -1;
  float mStartPosX = 0.0f, mStartPosY = 0.0f;
  int32_t mVoiceCount = 0;
  std::vector<float> mHistory[4];
  VM::WKA::Picture mProbe;
  int32_t mBusy = 0;
  int32_t mGeneration = 1;
  int32_t mRedrawnGeneration = 0;
  int32_t mFadedGeneration = 0;
  bool mHeld = false;
  uint32_t mLastMask = 0;
  TStr mXText, mYText;
  ScalarKernels::XYPointQueue* mQueue = nullptr;  // owned; null until a scope type is shown
};
