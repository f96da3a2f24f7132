// The form that sub-form panel controls host: it fills no background of its own; the panel view
// owning it draws the background through a drawing context, and the form's controls sit on top.
#pragma once

#include "pxg/Form.h"

class QuorbelPXGControlBase;

// The registry name of the form type.
constexpr const char* kPanelSubFormType = "QuorbelPXGSubForm";

class QuorbelPXGSubForm : public VM::PXG::Form {
 public:
  QuorbelPXGSubForm();
  ~QuorbelPXGSubForm() override = default;
  static VM::PXG::Form* create() { return new QuorbelPXGSubForm(); }
  // Registers the form type under kPanelSubFormType.
  static void registerType();

  // The view drawing the background (null: none); not owned, cleared before the view goes.
  void SetOwnerView(QuorbelPXGControlBase* view) { mpOwnerView = view; }
  QuorbelPXGControlBase* GetOwnerView() const { return mpOwnerView; }

  // The owner view draws the update rectangle, clipped to it within the clip already set.
  void drawBackground(VM::WKA::Picture& picture, const TRect& area, const TRect& update) override;

 private:
  QuorbelPXGControlBase* mpOwnerView = nullptr;
};
