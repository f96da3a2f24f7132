// The panel sub-form: the owner view paints behind the form's controls.
#include "panel/PanelSubForm.h"

#include "panel/ControlBase.h"
#include "panel/DrawContext.h"
#include "pxg/Background.h"
#include "pxg/Library.h"

QuorbelPXGSubForm::QuorbelPXGSubForm() { setBackgroundFillMode(VM::PXG::Background::kNothing); }

void QuorbelPXGSubForm::registerType() { VM::PXG::RegisterFormType(kPanelSubFormType, &QuorbelPXGSubForm::create); }

void QuorbelPXGSubForm::drawBackground(VM::WKA::Picture& picture, const TRect&, const TRect& update) {
  if (mpOwnerView == nullptr) return;
  PXGDrawContext dc(picture);  // puts origin and clip back when it goes
  NarrowPictureClip(picture, update);
  mpOwnerView->Draw(dc, update);
}
