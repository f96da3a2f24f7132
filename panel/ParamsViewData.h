// The view data of the kinds whose display settings live in the module's shared view-parameter
// record: XY, picture, sample players, tapedecks and both tables. Each gives its default size;
// the picture's view data also moves rectangles of older files into the frame they have now.
#pragma once

#include "panel/CtrlViewWithParamsData.h"
#include "panel/ViewParams.h"
#include "panel/WaveformViewParams.h"

class XYViewData : public CtrlViewWithParamsData<TXYViewParams> {
 public:
  XYViewData() { SetSize(150, 150); }
  CtrlView* CreateView() override;
};

// The XY module's control data; the plotting comes with the XY view.
class XYData : public CtrlData<XYViewData> {
 public:
  using CtrlData<XYViewData>::CtrlData;
};

class BitmapViewData : public CtrlViewWithParamsData<TBitmapCtrlViewParams> {
 public:
  // Rectangles of files older than this lie 4 pixels up and left of where they are shown now.
  static constexpr int32_t kFirstFramedRectVersion = 331;
  BitmapViewData() { SetSize(32, 32); }
  void Read(TInOut& s, int32_t fileVersion) override;
  CtrlView* CreateView() override;
};

class SamplerViewData : public CtrlViewWithParamsData<TWaveformViewParams> {
 public:
  SamplerViewData() { SetSize(200, 104); }
  CtrlView* CreateView() override;
};

class TapedeckViewData : public CtrlViewWithParamsData<TWaveformViewParams> {
 public:
  TapedeckViewData() { SetSize(200, 104); }
  CtrlView* CreateView() override;
};

class EventArrayViewData : public CtrlViewWithParamsData<TArrayViewParams> {
 public:
  EventArrayViewData() { SetSize(384, 128); }
  // The module gets its table parameters with its first view data.
  void SetOwner(TSModul* module, int32_t panel) override;
  CtrlView* CreateView() override;
};

class AudioArrayViewData : public CtrlViewWithParamsData<TArrayViewParams> {
 public:
  AudioArrayViewData() { SetSize(384, 128); }
  // The module gets its table parameters with its first view data.
  void SetOwner(TSModul* module, int32_t panel) override;
  CtrlView* CreateView() override;
};
