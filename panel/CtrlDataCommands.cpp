/*
 * Recording snapshots the view data of both panels, and from then on the command writes to the
 * target panel alone. Doing copies in the source's snapshot, undoing puts the target's own one
 * back. Recording has to come first: without a snapshot both directions do nothing.
 */
#include "panel/CtrlDataCommands.h"

#include "panel/CtrlViewData.h"
#include "structure/ICtrlData.h"
#include "structure/TSModul.h"

CtrlDataCopyCmd::CtrlDataCopyCmd(TSModul* module, int32_t from, int32_t to, bool partOfPanelCopy)
    : mpModule(module), mFrom(from), mTo(to), mPartOfPanelCopy(partOfPanelCopy) {
  if (partOfPanelCopy) {
    addRefreshFlags(kRefreshProperties);
    return;
  }
  TStr name("Appearance '");
  if (module != nullptr) name += module->mName;
  name += (from & 1) != 0 ? "' Panel A->B" : "' Panel B->A";
  setName(name);
}

CtrlDataCopyCmd::~CtrlDataCopyCmd() { CtrlDataCopyCmd::release(); }

void CtrlDataCopyCmd::onRecord() {
  // An existing snapshot is kept, since taking it again after the copy would lose the target's
  // earlier state.
  if (mpModule == nullptr || mpModule->mpCtrlData == nullptr || mpSaved != nullptr) return;
  mpSaved = MakeCtrlData(mpModule);
  if (mpSaved == nullptr) return;
  mpSaved->GetViewData(mFrom)->CopyFrom(*mpModule->mpCtrlData->GetViewData(mFrom), true);
  mpSaved->GetViewData(mTo)->CopyFrom(*mpModule->mpCtrlData->GetViewData(mTo), true);
}

void CtrlDataCopyCmd::release() {
  delete mpSaved;
  mpSaved = nullptr;
}

void CtrlDataCopyCmd::Take(int32_t panel) {
  if (mpSaved == nullptr || mpModule == nullptr || mpModule->mpCtrlData == nullptr) return;
  CtrlViewData* target = mpModule->mpCtrlData->GetViewData(mTo);
  // Read before the copy, which may change it: the comparison below decides whether views are
  // destroyed, created or just laid out anew.
  const bool wasVisible = target->IsVisible();
  target->CopyFrom(*mpSaved->GetViewData(panel), mPartOfPanelCopy);
  if (mPartOfPanelCopy) return;
  if (wasVisible && !target->IsVisible()) {
    target->DestroyViews();
  } else if (!wasVisible && target->IsVisible()) {
    target->CreateViewsInParent();
  } else {
    target->RefreshViews(kRefreshLayout);
  }
}
