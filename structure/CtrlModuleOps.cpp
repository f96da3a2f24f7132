/*
 * Holds the one installed operations pointer, which falls back to the built-in defaults.
 */
#include "structure/CtrlModuleOps.h"

namespace {
ICtrlModuleOps gDefaultOps;
ICtrlModuleOps* gOps = &gDefaultOps;
}  // namespace

ICtrlModuleOps& GetCtrlModuleOps() { return *gOps; }

void SetCtrlModuleOps(ICtrlModuleOps* ops) { gOps = ops != nullptr ? ops : &gDefaultOps; }
