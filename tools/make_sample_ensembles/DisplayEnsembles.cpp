// The display controls' ensemble, built module by module through the structure API.
#include "tools/make_sample_ensembles/DisplayEnsembles.h"

#include <stdexcept>
#include <string>

#include "control/TCtrlParam.h"
#include "panel/CtrlViewData.h"
#include "panel/GraphView.h"
#include "panel/LampView.h"
#include "panel/MeterView.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace app {
namespace {

// Builds a panel of display controls whose picture holds still. Faders taken off both panels act
// as constant sources, wired into the lamps, the XY field and the meters, and one output of the XY
// drives a meter in turn. Each display is created, wired and configured before it is given its
// rectangle, because placing reads the view's current size. A wiring that fails or a display
// without panel data throws, so no half-built ensemble is returned.
enum Type : int {
  kXY = 25,
  kADSR = 262,
};

void Connect(TSModul* from, int out, TSModul* to, int in) {
  if (!Wire(from, out, to, in)) throw std::runtime_error("cannot wire");
}

// Places the module's view on both panels at (x, y), shown, with the flags set and cleared.
void Place(TSModul* m, int x, int y, uint32_t set = 0, uint32_t clear = 0) {
  // The rectangle is the view's own size plus 4 pixels each way, so a 20 by 10 view at (8, 24) is
  // stored as (8, 24, 32, 38). A bit given in both set and clear ends up cleared.
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOf(m, panel);
    if (d == nullptr) throw std::runtime_error("a display without panel data");
    d->SetFlags((d->GetFlags() | set) & ~clear);
    const TPoint s = d->GetSize();
    d->SetRect(TRect(x, y, x + s.mX + 4, y + s.mY + 4), false);
    d->SetVisible(true);
  }
}

// Unlike Place, this skips a panel that has no view data instead of throwing.
void Hide(TSModul* m) {
  for (int32_t panel : {1, 2})
    if (CtrlViewData* d = ViewDataOf(m, panel)) d->SetVisible(false);
}

TSModul* Hidden(TSModul* ins, const char* name, float value) {
  TSModul* f = AddLevel(ins, name, 1.0f, value);
  Hide(f);
  return f;
}

}  // namespace

TSModul* BuildDisplaysEnsemble(TEnsemble& ensemble) {
  using P = DisplayPlaces;
  TSModul* root = ensemble.GetRootModule();
  TSModul* ins = NewChild(root, kTypeInstrument);
  ins->mName = "Displays";
  ins->mpInstr->SetVoiceCounts(1, 1, 1);

  // A fader kept off the panel gives the constant 1: a loaded Constant module's cell stays 0.
  TSModul* one = Hidden(ins, "One", 1.0f);
  for (int k = 0; k < 5; ++k) {
    TSModul* lamp = AddModule(ins, kTypeLampModule, false);
    lamp->mName = ("Lamp " + std::to_string(k)).c_str();
    Connect(one, 0, lamp, 0);
    Place(lamp, P::kLampX + k * P::kLampPitch, P::kLampY);
    // The scheme number sits in the flag bits from 16 up, so lamp 3 gets 0x30000. The old scheme
    // is masked out first, since OR alone would mix both numbers.
    for (int32_t panel : {1, 2}) {
      CtrlViewData* d = ViewDataOf(lamp, panel);
      d->SetFlags((d->GetFlags() & ~kLampSchemeMask) | (static_cast<uint32_t>(k) << 16));
    }
  }
  TSModul* rgb = AddModule(ins, kTypeRgbLampModule, false);
  rgb->mName = "RGB";
  const float channels[3] = {0.5f, 0.0f, 1.0f};
  // The temporary name string lives until the whole Connect call ends, so its c_str stays valid
  // while Hidden uses it.
  for (int k = 0; k < 3; ++k) Connect(Hidden(ins, ("C" + std::to_string(k)).c_str(), channels[k]), 0, rgb, k);
  Place(rgb, P::kLampX + 5 * P::kLampPitch, P::kLampY);

  TSModul* xy = AddModule(ins, kXY, false);
  xy->mName = "XY";
  const float corners[4] = {0.25f, 0.75f, 0.5f, 0.5f};
  const char* cornerNames[4] = {"X1", "Y1", "X2", "Y2"};
  for (int k = 0; k < 4; ++k) Connect(Hidden(ins, cornerNames[k], corners[k]), 0, xy, k);
  // Going to a step and back puts the start on the control's own step grid, so the stored position
  // is one the control can take.
  if (TCtrlParam* c = xy->mpCtrlParam) c->mPos = c->StepToPosition(c->PositionToStep(kDisplaysXYStart));
  if (TCtrlParam* c = xy->mpCtrlParam2) c->mPos = c->StepToPosition(c->PositionToStep(kDisplaysXYStart));
  // Only panel A's view gets this style and fade; panel B keeps its defaults.
  if (TXYViewParams* p = static_cast<XYViewData*>(ViewDataOf(xy, 1))->GetParams()) {
    p->mStyle = 2;
    p->mTransparency = 50;
  }
  Place(xy, P::kXYX, P::kXYY);

  TSModul* mtr = AddModule(ins, kTypeMeterModule, false);
  mtr->mName = "Mtr";
  Connect(xy, 0, mtr, 0);
  TSModul* lvl = AddModule(ins, kTypeLevelMeterModule, false);
  lvl->mName = "Lvl";
  lvl->SetCtrlFrom(-60.0f);
  lvl->SetCtrlTo(0.0f);
  Connect(one, 0, lvl, 0);
  for (TSModul* m : {mtr, lvl})
    for (int32_t panel : {1, 2}) static_cast<MeterViewData*>(ViewDataOf(m, panel))->SetNumSegments(10);
  Place(mtr, P::kMeterX, P::kMeterY);
  Place(lvl, P::kLevelX, P::kMeterY);

  // Nothing is wired into the envelope; it is here for its graph alone.
  TSModul* env = AddModule(ins, kADSR, false);
  env->mName = "Env";
  Place(env, P::kGraphX, P::kGraphY);
  TSModul* scope = AddModule(ins, kTypeScopeModule, true);
  scope->mName = "Scope";
  Connect(one, 0, scope, 0);
  Place(scope, P::kScopeX, P::kScopeY);
  return ins;
}

}  // namespace app
