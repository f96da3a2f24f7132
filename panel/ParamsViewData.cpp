#include "panel/ParamsViewData.h"

// The picture, waveform and table views come with their own subsystems; until then these view
// data make no view (CreateViews shows nothing for them) and keep their records only. The XY
// view data's view is made with the XY view (XYView.cpp).
CtrlView* BitmapViewData::CreateView() { return nullptr; }
CtrlView* SamplerViewData::CreateView() { return nullptr; }
CtrlView* TapedeckViewData::CreateView() { return nullptr; }
CtrlView* EventArrayViewData::CreateView() { return nullptr; }
CtrlView* AudioArrayViewData::CreateView() { return nullptr; }

void BitmapViewData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewWithParamsData<TBitmapCtrlViewParams>::Read(s, fileVersion);
  if (fileVersion >= kFirstFramedRectVersion) return;
  const TRect r = GetRect();
  SetRect(TRect(r.mLeft + 4, r.mTop + 4, r.mRight + 4, r.mBottom + 4), false);
}
