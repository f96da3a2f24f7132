/*
 * Holds the one pointer through which control parameters reach their services, together with the
 * default answers. Callers fetch it through GetCtrlServices, so services installed by
 * SetCtrlServices answer from the next fetch on. The defaults forward to the module's panel data
 * or send list, the instrument, the root controller or the ensemble, and a null object ends in
 * zero, an empty string or no action.
 */
#include "control/CtrlServices.h"

#include "control/TQuorbel.h"
#include "structure/ICtrlData.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {
ICtrlServices gDefaultServices;
// Not owned: SetCtrlServices only swaps the pointer, so an installed object must outlive its
// installation.
ICtrlServices* gServices = &gDefaultServices;
}  // namespace

ICtrlServices& GetCtrlServices() { return *gServices; }

ICtrlServices* SetCtrlServices(ICtrlServices* services) {
  ICtrlServices* previous = gServices;
  gServices = services != nullptr ? services : &gDefaultServices;
  // Null stands for the defaults, so the result can be passed straight back to SetCtrlServices to
  // restore the earlier state.
  return previous == &gDefaultServices ? nullptr : previous;
}

int32_t ICtrlServices::GetListEntryCount(const TSModul* list) const {
  return list != nullptr && list->mpCtrlData != nullptr ? list->mpCtrlData->GetEntryCount() : 0;
}

float ICtrlServices::GetListEntryValue(const TSModul* list, int32_t index) const {
  return list != nullptr && list->mpCtrlData != nullptr ? list->mpCtrlData->GetEntryValue(index) : 0.0f;
}

int32_t ICtrlServices::GetTextCount(const TSModul* module) const {
  return module != nullptr && module->mpCtrlData != nullptr ? module->mpCtrlData->GetTextCount() : 0;
}

int32_t ICtrlServices::CountEnabledSends(const TSModul* receive) const {
  return receive != nullptr ? receive->mSendList.CountEnabledSends() : 0;
}

// ApplyReceiveStep asks for entry n - s: with 4 entries, step 1 reads index 3 and step 4 index 0.
TStr ICtrlServices::GetEnabledSend(const TSModul* receive, int32_t index) const {
  return receive != nullptr ? receive->mSendList.GetEnabledSend(index) : TStr();
}

void ICtrlServices::KeepUneditedState(TInstr* instr) {
  if (instr != nullptr) instr->KeepUneditedState();
}

void ICtrlServices::MarkSnapshotsModified(TInstr* instr) {
  if (instr != nullptr) instr->MarkSnapshotsModified();
}

void ICtrlServices::RecallSnapshot(TInstr* instr, int32_t slot) {
  if (instr != nullptr) instr->RecallSnapshot(slot);
}

void ICtrlServices::NotifyHost(int32_t parameter, float value) {
  // Without a root controller the notification is dropped.
  if (TQuorbel* root = GetRootController()) root->NotifyHost(parameter, value);
}

void ICtrlServices::SendPanelMidi(TEnsemble* ensemble, int32_t kind, int32_t channel, int32_t number, int32_t value) {
  if (ensemble == nullptr) return;
  // Port -1: every output port enabled in the ensemble.
  switch (kind) {
    case 1: ensemble->SendNoteOn(-1, channel, number, value); break;
    case 2: ensemble->SendPolyAftertouch(-1, channel, number, value); break;
    case 3: ensemble->SendController(-1, channel, number, value); break;
    default: break;
  }
}
