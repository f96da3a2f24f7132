// The graph views: the curve a module type computes (envelope shapes, filter responses, shaper
// curves, the Scope's trace) drawn column by column with a bevelled frame, and the Cloud Delay's
// line graph across its buffer with marker columns for its play position and range start.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"

constexpr int32_t kTypeScopeModule = 26;
constexpr int32_t kTypeCloudDelayModule = 344;

// The marker colours of the delay graph.
extern const uint32_t kDelayPlayMarkerColour;   // 0xFFC0FFC0
extern const uint32_t kDelayRangeMarkerColour;  // 0xFFFFFFFF

// A curve entry that is no point: the largest float, or anything not finite.
bool IsNoCurvePoint(float v);

// One column of a graph at x over the graph area (top, bottom, height h): from the bottom up the
// runs below the curve in `fill`, the curve in `curve` and the rest in `background`. The previous
// column's value p is used when it is a point; without one the column is flat. A column whose
// both values lie above the top is painted in `overTop`, both below 0 in `background`.
void DrawGraphColumn(IDrawContext& dc, int32_t x, int32_t top, int32_t bottom, int32_t h, float v, const float* p,
                     const uint32_t& fill, const uint32_t& curve, const uint32_t& background,
                     const uint32_t& overTop);

class GraphViewData : public CtrlViewData {
 public:
  GraphViewData() { SetSize(100, 52); }
  // Modules other than the Scope start with their graph hidden.
  void SetOwner(TSModul* module, int32_t panel) override;
  CtrlView* CreateView() override;
};

class DelayGraphViewData : public CtrlViewData {
 public:
  DelayGraphViewData() { SetSize(100, 52); }
  CtrlView* CreateView() override;
};

class GraphViewBase : public CtrlView {
 public:
  // A graph shows no value box.
  explicit GraphViewBase(TSModul* module) : CtrlView(module) { mLookFlags |= kLookNoValueBox; }

  void Draw(IDrawContext& dc, const TRect& update) override;
  void UpdateLayout() override;
  const std::vector<float>& GetCurve() const { return mCurve; }
  bool HasTransparentParts() const { return !mLabelRect.IsEmpty(); }
  // The bounding box in form coordinates; false when it is empty.
  bool GetOpaqueBox(VM::QB::Region& region);

 protected:
  void LayoutControl() override;
  void LayoutBounds() override;
  // Reallocates the curve for the view data's width; a new curve has no points.
  void SizeCurve();
  void DrawFrame(IDrawContext& dc);

  std::vector<float> mCurve;
};

class DelayGraphViewBase : public GraphViewBase {
 public:
  using GraphViewBase::GraphViewBase;
  void Draw(IDrawContext& dc, const TRect& update) override;
  void UpdateLayout() override;
  // "Save Delay Buffer..." (4080): the save dialog for the buffer's selected voice, enabled
  // when the module has a delay buffer.
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  bool HasTransparentParts() const {
    return !mLabelRect.IsEmpty() || (ViewFlags() & kViewControlHidden) != 0;
  }
};

template <class View>
class GraphControl : public QuorbelPXGControl<View> {
 public:
  explicit GraphControl(TSModul* module) : QuorbelPXGControl<View>(module) { this->setLayer(4); }
  bool isTransparent() const override { return View::HasTransparentParts(); }
  bool getOpaqueRegion(VM::QB::Region& region) override {
    if constexpr (std::is_same_v<View, DelayGraphViewBase>) {
      if ((this->ViewFlags() & kViewControlHidden) != 0) {
        region.clear();
        return false;
      }
    }
    return View::GetOpaqueBox(region);
  }
};

using GraphView = GraphControl<GraphViewBase>;
using DelayGraphView = GraphControl<DelayGraphViewBase>;
