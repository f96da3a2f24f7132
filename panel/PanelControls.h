// The ways a panel view becomes a control on a form, as templates over the view class.
//
// QuorbelPXGControl<View> joins a plain view (a fader, a button, a lamp, a table view) with a
// single form control: events go to the view's OnEvent, painting to its Paint.
//
// QuorbelPXGSubFormControl<View> joins a view that shows a panel of its own (an instrument or
// macro inside its parent, the switch and text views) with a sub-form control hosting a panel
// sub-form; it is the container of the panel controls placed on that form. Geometry and move
// recording stay in the nested container; what concerns the window (hover, menus, drags, clicks,
// deletion) goes up to the parent container, points moved into the parent's coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/ControlBase.h"
#include "panel/ControlContainer.h"
#include "panel/PanelSubForm.h"
#include "pxg/Control.h"
#include "pxg/ControlLook.h"
#include "pxg/Form.h"
#include "pxg/SubFormControl.h"
#include "panel/CtrlDataCommands.h"
#include "panel/CtrlViewData.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/CommandHistory.h"

template <class View>
class QuorbelPXGControl : public View, public VM::PXG::Control {
 public:
  explicit QuorbelPXGControl(TSModul* module) : View(module) {}
  ~QuorbelPXGControl() override = default;

  VM::PXG::Control* GetPXGControl() override { return this; }
  void SetPosition(const TPoint& p) override { QuorbelPXGControlBase::SetPosition(p); }
  void SetSize(const TPoint& s) override { QuorbelPXGControlBase::SetSize(s); }
  void SetRect(const TRect& r) override { QuorbelPXGControlBase::SetRect(r); }
  int32_t GetAutomationId() override { return View::GetAutomationId(); }
  void Refresh(uint32_t flags) override {
    invalidate(flags);
    View::Refresh(flags);
  }
  void DetachFromViewData() override {
    detach();
    View::DetachFromViewData();
  }
  // Panel views answer what a refresh changes from their own layout.
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override {
    if constexpr (requires(View& v) { v.GetUpdateRegion(region, flags); }) {
      return View::GetUpdateRegion(region, flags);
    } else {
      return VM::PXG::Control::getUpdateRegion(region, flags);
    }
  }

  // Every event goes to the panel control's handlers.
  bool onEvent(int id, void* data) override { return QuorbelPXGControlBase::OnEvent(id, data); }
  // The view paints itself; the form control's own paint follows only when the control was
  // given a look.
  void paint(VM::WKA::Picture& picture, const VM::QB::Region& region) override { PaintRegion(picture, region); }
  bool PaintRegion(VM::WKA::Picture& picture, const VM::QB::Region& region) {
    const bool painted = QuorbelPXGControlBase::Paint(picture, region);
    if (region.isEmpty() || mpLook == nullptr) return painted;
    VM::PXG::Control::paint(picture, region);
    return true;
  }
  // The look the form control paints after the view (null: none; the panel views set none).
  void SetLook(const VM::PXG::ControlLook* look) { mpLook = look; }

 private:
  const VM::PXG::ControlLook* mpLook = nullptr;  // not owned
};

template <class View>
class QuorbelPXGSubFormControl : public View, public QuorbelPXGControlContainer, public VM::PXG::SubFormControl {
 public:
  explicit QuorbelPXGSubFormControl(TSModul* module) : View(module) {
    setFormTypeName(kPanelSubFormType);
    setShown(false);
    this->mSubForm = true;
  }
  // The children's form controls belong to their views: they leave the hosted form before it
  // goes with the sub-form control, so the form deletes none of them.
  ~QuorbelPXGSubFormControl() override {
    if (VM::PXG::Form* form = hostedForm()) {
      if (auto* sub = dynamic_cast<QuorbelPXGSubForm*>(form)) sub->SetOwnerView(nullptr);
      for (QuorbelPXGControlBase* c : Children()) TakeOffForm(c);
    }
  }

  using QuorbelPXGControlBase::GetRect;
  using QuorbelPXGControlBase::GetSize;
  using QuorbelPXGControlBase::OnEvent;
  using QuorbelPXGControlContainer::SnapPoint;
  using VM::PXG::SubFormControl::captureMouse;
  using VM::PXG::SubFormControl::releaseMouse;
  using VM::PXG::SubFormControl::setCursor;

  // ---- as a panel control
  VM::PXG::Control* GetPXGControl() override { return static_cast<VM::PXG::SubFormControl*>(this); }
  QuorbelPXGControlContainer* GetContainer() override { return this; }
  // Also the container's own geometry: the sub-form control's.
  void SetPosition(const TPoint& p) override { QuorbelPXGControlBase::SetPosition(p); }
  void SetSize(const TPoint& s) override {
    if (VM::PXG::Form* form = hostedForm()) form->setSize(s);
    QuorbelPXGControlBase::SetSize(s);
  }
  void SetRect(const TRect& r) override { QuorbelPXGControlBase::SetRect(r); }
  void Refresh(uint32_t flags) override {
    invalidate(flags);
    View::Refresh(flags);
  }
  void DetachFromViewData() override {
    if (auto* sub = dynamic_cast<QuorbelPXGSubForm*>(hostedForm())) sub->SetOwnerView(nullptr);
    detach();
    View::DetachFromViewData();
  }

  // ---- on the form: the hosted form hears events first; painting is the sub-form control's.
  // A lost capture ends the view's own drag (while it still holds the capture) and then the
  // hosted form's.
  bool onEvent(int id, void* data) override {
    if (id == VM::PXG::kEventCaptureLost) {
      QuorbelPXGControlBase::OnEvent(id, data);
      return VM::PXG::SubFormControl::onEvent(id, data);
    }
    if (VM::PXG::SubFormControl::onEvent(id, data)) return true;
    return QuorbelPXGControlBase::OnEvent(id, data);
  }
  void attach(VM::PXG::Form* form) override {
    VM::PXG::SubFormControl::attach(form);
    VM::PXG::Form* hosted = hostedForm();
    if (hosted == nullptr) return;
    hosted->setResizable(true, TPoint(10, 10));
    if (auto* sub = dynamic_cast<QuorbelPXGSubForm*>(hosted)) sub->SetOwnerView(this);
    // Children added while there was no form yet go onto it now.
    for (QuorbelPXGControlBase* c : Children()) {
      VM::PXG::Control* pc = c->GetPXGControl();
      if (pc != nullptr && hosted->getControl(pc->id()) != pc) hosted->addControl(pc);
    }
  }

  // ---- as the container of the controls on the hosted form
  void AddControl(QuorbelPXGControlBase* c, bool update) override {
    VM::PXG::Control* pc = c->GetPXGControl();
    if (pc == nullptr) return;
    pc->setId(static_cast<uint32_t>(mNextControlId++));
    if (VM::PXG::Form* form = hostedForm()) form->addControl(pc);
    QuorbelPXGControlContainer::AddControl(c, update);
  }
  void RemoveControl(QuorbelPXGControlBase* c, bool update) override {
    if (c->GetPXGControl() == nullptr) return;
    ClearHoverControl(c);
    QuorbelPXGControlContainer::RemoveControl(c, update);
    TakeOffForm(c);
  }
  void DragSelectionBy(const TPoint& delta, bool final) override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->DragSelectionBy(delta, final);
  }
  void EndDrag() override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->EndDrag();
  }
  void GetOrigin(TPoint& out) override { out = this->GetPosition(); }
  void GetSize(TPoint& out) override { out = QuorbelPXGControlBase::GetSize(); }
  void GetRect(TRect& out) override { out = QuorbelPXGControlBase::GetRect(); }
  void GetContentSize(TPoint& out) override {
    VM::PXG::Form* form = hostedForm();
    out = form != nullptr ? form->getViewSize() : TPoint(0, 0);
  }
  void SetContentSize(const TPoint& s) override {
    if (VM::PXG::Form* form = hostedForm()) form->setViewSize(s);
  }
  void DetachHost() override {
    if (VM::PXG::Form* holder = container()) holder->removeControl(id());
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->DetachHost();
  }
  int32_t TrackPopupMenu(VM::WKA::HMenu* menu, int x, int y) override {
    if (x >= 0 && y >= 0) {
      TPoint o;
      GetOrigin(o);
      x += o.mX;
      y += o.mY;
    }
    QuorbelPXGControlContainer* parent = this->GetOwner();
    return parent != nullptr ? parent->TrackPopupMenu(menu, x, y) : 0;
  }
  // Up to the container holding this control, on the way to the panel window.
  void PrepareClick() override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->PrepareClick();
  }
  void SetHoverControl(QuorbelPXGControlBase* c) override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->SetHoverControl(c);
  }
  void ClearHoverControl(QuorbelPXGControlBase* c) override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->ClearHoverControl(c);
  }
  void SetRightClickFlag(bool on) override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->SetRightClickFlag(on);
  }
  void SetDeletePending(bool on) override {
    if (QuorbelPXGControlContainer* parent = this->GetOwner()) parent->SetDeletePending(on);
  }
  // r in the parent's coordinates.
  void SelectInRect(const TRect& r, std::vector<TSModul*>& keep) override {
    TPoint o;
    GetOrigin(o);
    QuorbelPXGControlContainer::SelectInRect(TRect(r.mLeft - o.mX, r.mTop - o.mY, r.mRight - o.mX, r.mBottom - o.mY),
                                             keep);
  }
  bool AcceptsAreaSelection() override { return false; }
  bool IsEditLocked() override { return false; }
  bool KeepsMoveFor(QuorbelPXGControlBase*) override { return false; }

  int32_t GetNextControlId() const { return mNextControlId; }

 private:
  void TakeOffForm(QuorbelPXGControlBase* c) {
    VM::PXG::Form* form = hostedForm();
    VM::PXG::Control* pc = c->GetPXGControl();
    if (form != nullptr && pc != nullptr && form->getControl(pc->id()) == pc) form->removeControl(pc->id());
  }

  int32_t mNextControlId = 0;  // the id of the next child's form control; never reused
};

// Shows or hides the nested panel of an instrument or macro view on one panel (1 or 2):
// applies its show flag, and its opposite on undo. CtrlData gives each panel's view data
// (GetViewData(panel)), whose views show or hide their nested panels.
template <class View, class CtrlData>
class CtrlDataPanelHideShowCmd : public BaseCommand {
 public:
  CtrlDataPanelHideShowCmd(CtrlData* data, int32_t panel, bool show) : mpData(data), mPanel(panel), mShow(show) {}
  void doCmd() override { Apply(mShow); }
  void undoCmd() override { Apply(!mShow); }

 private:
  void Apply(bool show) {
    for (int32_t panel = 1; panel <= 2; ++panel) {
      auto* viewData = mpData->GetViewData(panel);
      if (viewData == nullptr || viewData->GetPanel() != mPanel) continue;
      if (viewData->GetFirstView() == nullptr) continue;
      for (auto* shown : {viewData->GetFirstView(), viewData->GetSecondView()}) {
        View* v = dynamic_cast<View*>(shown);
        if (v == nullptr) continue;
        if (show) {
          v->ShowNestedPanel();
        } else {
          v->HideNestedPanel();
        }
      }
    }
  }

  CtrlData* mpData;  // the instrument's or macro's control data (not owned)
  int32_t mPanel;    // 1 or 2
  bool mShow;
};

// Copies panel `from` of an instrument's or macro's children to panel `to` (the top bit of both
// numbers ignored). Data is the module's control data, View the view kind of its nested panels
// (as for CtrlDataPanelHideShowCmd). Nothing for the root module, for other module types, for a
// nested instrument or for equal panels. As commands, one group ("Copy 'name' Panel 'A->B" or
// "... Panel B->A") hides the target panel's nested children, copies every child's view data
// and shows them again, so one undo restores all; a nested macro copies itself and its children
// inside the surrounding group. Directly, the target's nested views drop their children, the
// children are copied (never recorded) and the views rebuild them.
template <class View, class CtrlData>
void CopyPanel(CtrlData& data, int32_t from, int32_t to, bool asCommands, bool nested) {
  TSModul* m = data.GetModule();
  from &= 0x7FFFFFFF;
  to &= 0x7FFFFFFF;
  if (m == nullptr || m->IsRootModule() || from == to) return;
  if (m->mType != kTypeMacro && m->mType != kTypeInstrument) return;
  if (m->mType == kTypeInstrument && nested) return;
  CommandHistory* history = asCommands ? GetCommandHistory(m->mpEnsemble) : nullptr;
  if (asCommands && history == nullptr) return;
  if (!asCommands) {
    CtrlDataPanelHideShowCmd<View, CtrlData> hide(&data, to, false);
    hide.doCmd();
    CopyChildrenPanel(m, from, to, false);
    hide.undoCmd();
    return;
  }
  if (m->mType == kTypeMacro && nested) {
    history->execute(new CtrlDataCopyCmd(m, from, to, true));
    CopyChildrenPanel(m, from, to, true);
    return;
  }
  TStr name("Copy '");
  name += m->mName;
  name += (from & 1) != 0 ? "' Panel 'A->B" : "' Panel B->A";
  history->beginGroup(name);
  history->execute(new CtrlDataPanelHideShowCmd<View, CtrlData>(&data, to, false));
  CopyChildrenPanel(m, from, to, true);
  history->execute(new CtrlDataPanelHideShowCmd<View, CtrlData>(&data, to, true));
  history->endGroup();
}
