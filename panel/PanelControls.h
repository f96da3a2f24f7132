// The ways a panel view becomes a control on a form, as templates over the view class.
//
// QuorbelPXGControl<View> joins a plain view (a fader, a button, a lamp, a table view) with a
// single form control: events go to the view's OnEvent, painting to its Paint.
//
// Stubs (answer "nothing" until their subsystem lands):
// - QuorbelPXGSubFormControl<View>, the view that hosts a sub-form of its own and is the
//   container of the controls on it, waits for the form library's sub-form control.
#pragma once

#include <cstdint>

#include "panel/ControlBase.h"
#include "pxg/Control.h"
#include "pxg/ControlLook.h"
#include "structure/commands/BaseCommand.h"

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
      View* first = viewData->GetFirstView();
      if (first == nullptr) continue;
      for (View* v : {first, viewData->GetSecondView()}) {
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
