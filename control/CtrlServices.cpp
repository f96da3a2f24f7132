#include "control/CtrlServices.h"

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
