// The structure builder's control-parameter passes: requantising and the conversion of old steps
// after a read, the rebase of pasted ids, and the step of a Switch's selection.
#include "control/CtrlBuildHooks.h"

#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "structure/TSModul.h"
#include "structure/files/StructureBuilder.h"

namespace {

class CtrlBuildHooks final : public IStructureBuildHooks {
 public:
  int32_t GetSwitchStep(const TSModul& m) override {
    if (m.mType != kCtrlSwitch || m.mpCtrlParam == nullptr) return -1;
    return m.mpCtrlParam->PositionToStep(m.mpCtrlParam->mPos);
  }
  // The root controller knows the device's channels; without one every channel is there.
  bool IsOutputChannelConnected(int32_t channel) override {
    const TQuorbel* root = GetRootController();
    return root == nullptr || root->IsOutputChannelConnected(channel);
  }
  void PrepareControlParameters(TSModul& m) override {
    for (TCtrlParam* p : {m.mpCtrlParam, m.mpCtrlParam2}) {
      if (p == nullptr) continue;
      p->RequantizeAll();
      p->ConvertLegacyStep();
    }
  }
  void RebaseControlIds(TSModul& m) override {
    for (TCtrlParam* p : {m.mpCtrlParam, m.mpCtrlParam2})
      if (p != nullptr) p->RebaseControlId();
  }
};

}  // namespace

void RegisterControlBuildHooks() {
  static CtrlBuildHooks hooks;
  SetStructureBuildHooks(&hooks);
}
