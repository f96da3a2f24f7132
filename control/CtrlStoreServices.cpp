#include "control/CtrlStoreServices.h"

namespace {

ICtrlStoreServices gDefaultServices;
ICtrlStoreServices* gServices = &gDefaultServices;

}  // namespace

ICtrlStoreServices& GetCtrlStoreServices() { return *gServices; }

ICtrlStoreServices* SetCtrlStoreServices(ICtrlStoreServices* services) {
  ICtrlStoreServices* previous = gServices;
  gServices = services != nullptr ? services : &gDefaultServices;
  return previous == &gDefaultServices ? nullptr : previous;
}
