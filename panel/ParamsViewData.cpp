/*
 * Creates the sampler, tapedeck and table views from their view data. The table kinds also see to
 * the module's table parameters before they attach to it, and picture data read from older files
 * is shifted into its present place.
 */
#include "panel/ParamsViewData.h"

#include <new>

#include "audiofiles/RealArray.h"
#include "panel/ArrayView.h"
#include "panel/SamplerView.h"
#include "structure/TSModul.h"
#include "panel/TapedeckView.h"

CtrlView* SamplerViewData::CreateView() { return new SamplerView(this); }
CtrlView* TapedeckViewData::CreateView() { return new TapedeckView(this); }
CtrlView* EventArrayViewData::CreateView() { return new (std::nothrow) EventArrayView(this); }
CtrlView* AudioArrayViewData::CreateView() { return new (std::nothrow) AudioArrayView(this); }

namespace {

void GiveTableParams(TSModul* module) {
  if (module != nullptr) TableParamsOf(module);
}

}  // namespace

void EventArrayViewData::SetOwner(TSModul* module, int32_t panel) {
  // Comes before the base call, so the module has its table parameters by the time the base class
  // attaches.
  GiveTableParams(module);
  CtrlViewWithParamsData<TArrayViewParams>::SetOwner(module, panel);
}

void AudioArrayViewData::SetOwner(TSModul* module, int32_t panel) {
  GiveTableParams(module);
  CtrlViewWithParamsData<TArrayViewParams>::SetOwner(module, panel);
}

void BitmapViewData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewWithParamsData<TBitmapCtrlViewParams>::Read(s, fileVersion);
  if (fileVersion >= kFirstFramedRectVersion) return;
  // Needs the base Read first, which supplies the rectangle. Version 330 with (10, 20, 42, 52)
  // gives (14, 24, 46, 56): moved, same size.
  const TRect r = GetRect();
  SetRect(TRect(r.mLeft + 4, r.mTop + 4, r.mRight + 4, r.mBottom + 4), false);
}
