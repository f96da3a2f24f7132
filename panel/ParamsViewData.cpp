#include "panel/ParamsViewData.h"

#include "panel/SamplerView.h"
#include "panel/TapedeckView.h"

CtrlView* SamplerViewData::CreateView() { return new SamplerView(this); }
CtrlView* TapedeckViewData::CreateView() { return new TapedeckView(this); }
// The table views come with their own subsystem; until then their view data make no view
// (CreateViews shows nothing for them) and keep their records only.
CtrlView* EventArrayViewData::CreateView() { return nullptr; }
CtrlView* AudioArrayViewData::CreateView() { return nullptr; }

void BitmapViewData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewWithParamsData<TBitmapCtrlViewParams>::Read(s, fileVersion);
  if (fileVersion >= kFirstFramedRectVersion) return;
  const TRect r = GetRect();
  SetRect(TRect(r.mLeft + 4, r.mTop + 4, r.mRight + 4, r.mBottom + 4), false);
}
