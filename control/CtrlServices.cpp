#include "control/CtrlServices.h"

#include "control/TQuorbel.h"
#include "structure/TInstr.h"

namespace {
ICtrlServices gDefaultServices;
ICtrlServices* gServices = &gDefaultServices;
}  // namespace

ICtrlServices& GetCtrlServices() { return *gServices; }

ICtrlServices* SetCtrlServices(ICtrlServices* services) {
  ICtrlServices* previous = gServices;
  gServices = services != nullptr ? services : &gDefaultServices;
  return previous == &gDefaultServices ? nullptr : previous;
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
  if (TQuorbel* root = GetRootController()) root->NotifyHost(parameter, value);
}
