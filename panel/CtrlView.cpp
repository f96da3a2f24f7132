#include "panel/CtrlView.h"

#include "panel/ControlContainer.h"
#include "panel/CtrlViewData.h"
#include "wka/KeyCodes.h"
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

bool CtrlView::OnKey(void* data) {
  if (data == nullptr || mpModule == nullptr) return false;
  const uint32_t word = *static_cast<const uint32_t*>(data);
  TPoint direction;
  switch (word & 0xFFFFu) {
    case VM::WKA::KeyCode::kUp:
      direction = TPoint(0, -1);
      break;
    case VM::WKA::KeyCode::kDown:
      direction = TPoint(0, 1);
      break;
    case VM::WKA::KeyCode::kLeft:
      direction = TPoint(-1, 0);
      break;
    case VM::WKA::KeyCode::kRight:
      direction = TPoint(1, 0);
      break;
    default:
      return false;
  }
  if (IsPanelLocked()) {
    const int32_t step = mpModule->StepCtrlStep(direction.mY != 0 ? -direction.mY : direction.mX);
    if (step != mpModule->GetCtrlStep()) SendStep(step);
    return true;
  }
  if (!IsSelected() || mpContainer == nullptr) return false;
  const int32_t distance = (word & VM::WKA::kCtrlBit) != 0 ? 40 : 4;
  mpContainer->RecordMove(TPoint(direction.mX * distance, direction.mY * distance), false, true, nullptr);
  mpContainer->CommitMove();
  return true;
}

void CtrlView::OnGeometryChanged(bool) {
  if (mpViewData != nullptr) mpViewData->SetRect(GetRect(), false);
}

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
