#include "panel/CtrlView.h"

#include "panel/ControlContainer.h"
#include "panel/CtrlViewData.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

CtrlView::CtrlView(TSModul* module) : QuorbelPXGControlBase(module) { mSelectable = true; }

CtrlView::~CtrlView() {
  if (mpContainer != nullptr) mpContainer->RemoveControl(this, false);
  CtrlView::DetachFromViewData();
}

void CtrlView::Refresh(uint32_t flags) {
  if ((flags & 1u) != 0 || (flags & kRefreshLayout) != 0) UpdateLayout();
}

void CtrlView::DetachFromViewData() {
  if (mpViewData != nullptr) mpViewData->DetachView(this);
  mpViewData = nullptr;
}

bool CtrlView::IsPanelLocked() {
  if (mpModule == nullptr) return true;
  TSModul* parent = mpModule->mpParent;
  if (parent == nullptr || parent->IsRootModule()) {
    return mpModule->mpEnsemble == nullptr || mpModule->mpEnsemble->GetPanelLock() != 0;
  }
  return mpModule->mpInstr == nullptr || mpModule->mpInstr->GetPanelLock() != 0;
}

void CtrlView::Select(bool select, bool clearOthers) {
  if (mpModule == nullptr) return;
  if (clearOthers && mpContainer != nullptr) {
    for (QuorbelPXGControlBase* c : mpContainer->Children())
      if (c != this && c->IsSelected()) c->Select(false, false);
  }
  if (select) {
    mpModule->Select();
  } else {
    mpModule->Deselect();
  }
}

bool CtrlView::IsSelected() { return mpModule != nullptr && mpModule->mSelected != 0; }

bool CtrlView::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  if ((mask & 0x7FFFFFFFu) == 0) return false;
  return QuorbelPXGControlBase::HitTest(HitAll, p, pointIsLocal);
}

bool CtrlView::GetName(TStr& out, bool) {
  if (mpModule == nullptr) return false;
  out = mpModule->mName;
  return true;
}

void CtrlView::SendStep(int32_t step) {
  if (mpModule != nullptr) mpModule->SetCtrlPosition(step, true, false);
}
