/*
 * Builds the panel data object that fits a module's type and connects the panels to the structure
 * code through installed callbacks. CreateCtrlData goes from the type to its descriptor and from
 * the descriptor's panel-control kind to a concrete class. The record hook saves and loads that
 * object through the module's mpCtrlData, while the view hooks carry recorded moves and resizes to
 * the views of one panel. InstallPanelData has to run before modules are made or read through
 * these callbacks.
 */
#include "panel/PanelData.h"

#include "io/TInOut.h"
#include "panel/ButtonView.h"
#include "panel/ControlContainer.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/GraphView.h"
#include "panel/InstrView.h"
#include "panel/LampView.h"
#include "panel/MacroView.h"
#include "panel/MeterView.h"
#include "panel/ParamsViewData.h"
#include "panel/SwitchView.h"
#include "panel/TextView.h"
#include "panel/WaveformViewParams.h"
#include "structure/ReceiveSendList.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/ViewHooks.h"
#include "structure/definitions/StructureDefs.h"
#include "structure/files/ModuleRecord.h"

// Kinds whose view data come with later views answer null until then (their records stay 0).

CtrlView* FaderViewData::CreateView() { return new FaderView(mpModule); }

// The kind comes from the type's descriptor, so module types that share a kind share a class. A
// type without a descriptor ends in null just like one without a panel control.
ICtrlData* CreateCtrlData(TSModul* module) {
  if (module == nullptr) return nullptr;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module->mType);
  if (d == nullptr) return nullptr;
  switch (d->panelControlKind) {
    case kPanelFader:
      return new CtrlData<FaderViewData>(module);
    case kPanelButton:
      return new CtrlData<ButtonViewData>(module);
    case kPanelSwitch:
      return new CtrlData<SwitchViewData>(module);
    case kPanelSnapshot:
      return new CtrlData<SnapViewData>(module);
    case kPanelReceiveSelector:
      return new ReceiveTerminalCtrlData(module);
    case kPanelList:
      return new ListCtrlData(module);
    case kPanelLamp:
      return new CtrlData<LampBiViewData>(module);
    case kPanelColourLamp:
      return new CtrlData<LampRGBViewData>(module);
    case kPanelMeter:
      return new CtrlData<MeterViewData>(module);
    case kPanelGraph:
      return new CtrlData<GraphViewData>(module);
    case kPanelCloudDelay:
      return new CtrlData<DelayGraphViewData>(module);
    case kPanelInstrument:
      return new InstrData(module);
    case kPanelMacro:
      return new MacroData(module);
    case kPanelText:
    case kPanelMultiText:
      return new TextCtrlData(module);
    case kPanelXY:
      return new XYData(module);
    case kPanelPicture:
      return new CtrlData<BitmapViewData>(module);
    case kPanelEventTable:
      return new CtrlData<EventArrayViewData>(module);
    case kPanelAudioTable:
      return new CtrlData<AudioArrayViewData>(module);
    case kPanelTapeDeck:
      return new CtrlData<TapedeckViewData>(module);
    case kPanelSamplePlayer:
      return new CtrlData<SamplerViewData>(module);
    default:
      return nullptr;
  }
}

namespace {

// A module has at most one panel-data record: Count and MaxCount both answer 1 with panel data and
// 0 without. Write and Read dereference mpCtrlData unchecked, so they may run only for a module
// whose count is 1.
class PanelDataRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return m.mpCtrlData != nullptr ? 1 : 0; }
  void Write(TInOut& s, TSModul& m) override { m.mpCtrlData->Write(s); }
  void Read(TInOut& s, TSModul& m, int32_t, int32_t fileVersion) override {
    // The module was made with its kind's panel data; a record for one without is refused by
    // MaxCount before this runs.
    m.mpCtrlData->Read(s, fileVersion);
  }
  int32_t MaxCount(const TSModul& m) override { return m.mpCtrlData != nullptr ? 1 : 0; }
};

// What the recorded module moves ask of the panels when they are undone and redone.
class PanelViewHooks final : public IStructureViewHooks {
 public:
  void ShiftPanelViews(TSModul* parent, int32_t panel, TPoint distance) override {
    CtrlViewData* d = ViewDataOf(parent, panel);
    if (d == nullptr) return;
    d->ForEachView([&distance](CtrlView& v) {
      // Views of other classes on the same data are passed over, as just a MacroView is shifted
      // here.
      if (auto* frame = dynamic_cast<MacroView*>(&v)) frame->ShiftContent(distance);
    });
  }
  void SetViewRect(TSModul* module, int32_t panel, const TRect& rect) override {
    CtrlViewData* d = ViewDataOf(module, panel);
    if (d == nullptr) return;
    // The data takes the new rectangle before the containers lay out their children again, so the
    // relayout can work from it. A view without an owner is skipped.
    d->SetRect(rect, true);
    d->ForEachView([](CtrlView& v) {
      if (QuorbelPXGControlContainer* owner = v.GetOwner()) owner->RelayoutChildren();
    });
  }
};

}  // namespace

void InstallPanelData() {
  // Both hook objects are static because their addresses are handed over and must stay valid after
  // this function returns. A second call installs the same objects again.
  static PanelDataRecordHook hook;
  SetCtrlDataFactory(&CreateCtrlData);
  SetModuleRecordHook(kSectionPanelData, &hook);
  // A Receive whose rate changed re-checks which of its Sends it can use.
  MODDEFS::GetTerminalServices().updateReceiveSendList = &UpdateEnabledSends;
  static PanelViewHooks views;
  SetStructureViewHooks(&views);
  InstallTableViewNotice();
}
