/*
 * Keeps the installed store services behind one pointer that starts at the defaults.
 * SetCtrlStoreServices swaps it without taking ownership, so an installed object must stay alive
 * until it is replaced.
 */
#include "control/CtrlStoreServices.h"

#include "structure/TInstr.h"

namespace {

ICtrlStoreServices gDefaultServices;
ICtrlStoreServices* gServices = &gDefaultServices;

}  // namespace

int32_t ICtrlStoreServices::GetRandomAmount(const TInstr* instr) const {
  return instr != nullptr ? instr->GetRandomAmount() : 0;
}

ICtrlStoreServices& GetCtrlStoreServices() { return *gServices; }

ICtrlStoreServices* SetCtrlStoreServices(ICtrlStoreServices* services) {
  ICtrlStoreServices* previous = gServices;
  gServices = services != nullptr ? services : &gDefaultServices;
  return previous == &gDefaultServices ? nullptr : previous;
}
