/*
 * Forwards a panel-window request from a module's panel data to its parent module's, ending
 * silently where there is none, and holds the factory that makes such data.
 */
#include "structure/ICtrlData.h"

#include "structure/TSModul.h"

namespace {
CtrlDataFactory gFactory = nullptr;
}

void ICtrlData::OpenPanelWindow(int32_t panel, int32_t placement) {
  TSModul* parent = mpModule != nullptr ? mpModule->mpParent : nullptr;
  if (parent != nullptr && parent->mpCtrlData != nullptr) parent->mpCtrlData->OpenPanelWindow(panel, placement);
}

void SetCtrlDataFactory(CtrlDataFactory factory) { gFactory = factory; }

ICtrlData* MakeCtrlData(TSModul* module) {
  return gFactory != nullptr && module != nullptr ? gFactory(module) : nullptr;
}
