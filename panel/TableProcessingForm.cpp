/*
 * Connects a form's buttons and edits to the region operations of one table. After load has built
 * the form, onLoad looks up the controls, fills in start values and registers the form as
 * listener; from then on switch events arrive in onControlEvent. There the selection is read
 * afresh from the module's view parameters, the amounts come from the edits through EditValue, and
 * both go to the table. A region call that returns 0 leads to the table being marked changed and
 * unsaved and the views being redrawn.
 */
#include "panel/TableProcessingForm.h"

#include <cmath>

#include "audiofiles/RealArray.h"
#include "panel/WaveformViewParams.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "structure/TSModul.h"
#include "wka/Dialog.h"
#include "wka/WindowEvents.h"

namespace {

TableDialogRunner gRunner = nullptr;

// A button counts when the mouse is released over it; a report without a mouse record (the
// program's own activation) counts too.
bool Activated(const VM::PXG::Control* control, void* data) {
  // A null report counts as an activation too, so the handler can be called without event data.
  if (data == nullptr) return true;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  return mouse == nullptr ||
         (control != nullptr && mouse->action == VM::WKA::kMouseRelease && control->rect().Contains(TPoint(mouse->x, mouse->y)));
}

}  // namespace

void SetTableDialogRunner(TableDialogRunner runner) { gRunner = runner; }

void RunTableProcessingDialog(TSModul* module) {
  if (gRunner != nullptr && module != nullptr) gRunner(module);
}

TableProcessingForm::TableProcessingForm(TSModul* module, VM::WKA::Dialog* dialog) : mpModule(module), mpDialog(dialog) {}

TableProcessingForm::~TableProcessingForm() = default;

bool TableProcessingForm::load(uint32_t id) {
  if (!VM::PXG::Form::load(id)) return false;
  onLoad();
  return true;
}

void TableProcessingForm::onLoad() {
  // A second load stops here, which keeps values already entered and avoids registering the
  // listener again.
  if (mLoaded) return;
  mLoaded = true;
  // The casts give null when a control is absent or of another type, so each stored pointer is
  // tested before it is used.
  auto edit = [this](uint32_t id) { return dynamic_cast<VM::PXG::ValueEditControl*>(getControl(id)); };
  auto button = [this](uint32_t id) { return dynamic_cast<VM::PXG::SwitchControl*>(getControl(id)); };
  mpAddValue = edit(kAddValue);
  mpRotateX = edit(kRotateX);
  mpRotateY = edit(kRotateY);
  mpScaleFactor = edit(kScaleFactor);
  mpEndFactor = edit(kEndFactor);
  mpDrawValue = edit(kDrawValue);
  mpLink = button(kLink);
  mpClose = button(kClose);
  mpAdd = button(kAdd);
  mpRotate = button(kRotate);
  mpScale = button(kScale);
  const TArrayViewParams* params = FindViewParams<TArrayViewParams>(mpModule);
  // These values are set before addListener below, so filling them in does not reach
  // onControlEvent through that registration.
  if (mpDrawValue != nullptr && params != nullptr) mpDrawValue->setValue(params->m2DDrawValue, false, 0, nullptr, true);
  if (mpScaleFactor != nullptr) mpScaleFactor->setValue(1.0f, false, 0, nullptr, true);
  if (mpEndFactor != nullptr) mpEndFactor->setValue(1.0f, false, 0, nullptr, true);
  // The link switch, the add value and both rotate offsets are not listened to; they are read when
  // a button or a factor edit needs them.
  for (uint32_t id : {kAdd, kRotate, kScale, kScaleFactor, kEndFactor, kDrawValue, kClose})
    if (VM::PXG::Control* c = getControl(id)) c->addListener(this);
}

float TableProcessingForm::EditValue(const VM::PXG::ValueEditControl* edit) const {
  if (edit == nullptr) return 0.0f;
  switch (edit->displayMode()) {
    case 0: return edit->value();
    case 1:
    case 2:
    // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
    case 3: return std::trunc(edit->value());
    default: return 0.0f;
  }
}

bool TableProcessingForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  TRealArray* t = mpModule != nullptr ? mpModule->mpTable : nullptr;
  TArrayViewParams* params = FindViewParams<TArrayViewParams>(mpModule);
  // The factors count as linked while the switch reads 0, and also when the form has no such
  // switch.
  const bool linked = mpLink == nullptr || mpLink->value() == 0;
  int32_t x = 0, w = 0, y = 0, h = 0;
  if (params != nullptr) {
    x = params->GetSelectionStart();
    w = params->GetSelectionLength();
    y = params->GetRowSelectionStart();
    h = params->GetRowSelectionLength();
  }
  // Dereferences t without a test, so it may be called only after the table has been checked, as
  // each condition below does first.
  const auto changed = [&]() {
    t->mChanged = 1;
    t->mUnsaved = 1;
    if (params != nullptr) params->RedrawViews();
  };
  switch (controlId) {
    case kAdd: {
      if (!Activated(mpAdd, data)) return true;
      const float amount = EditValue(mpAddValue);
      // An amount of 0 is skipped, so a press that would alter nothing does not mark the table
      // unsaved.
      if (t != nullptr && amount != 0.0f && t->AddToRegion(amount, x, w, y, h) == 0) changed();
      return true;
    }
    case kScaleFactor:
      // While linked, a factor typed in one edit is copied to the other: entering 0.5 makes both
      // 0.5, and Scale then passes the same start and end factor.
      if (linked && mpEndFactor != nullptr) mpEndFactor->setValue(EditValue(mpScaleFactor), false, 0, nullptr, true);
      return true;
    case kEndFactor:
      if (linked && mpScaleFactor != nullptr) mpScaleFactor->setValue(EditValue(mpEndFactor), false, 0, nullptr, true);
      return true;
    case kScale:
      if (!Activated(mpScale, data)) return true;
      if (t != nullptr && t->ScaleRegion(EditValue(mpScaleFactor), EditValue(mpEndFactor), x, w, y, h) == 0) changed();
      return true;
    case kRotate: {
      if (!Activated(mpRotate, data)) return true;
      // Offsets become whole cells, and a press with both at 0 leaves the table untouched.
      const auto rx = static_cast<int32_t>(EditValue(mpRotateX)), ry = static_cast<int32_t>(EditValue(mpRotateY));
      if (t != nullptr && (rx != 0 || ry != 0) && t->ShiftRegion(x, w, rx, y, h, ry) == 0) changed();
      return true;
    }
    case kDrawValue:
      if (params != nullptr) params->m2DDrawValue = EditValue(mpDrawValue);
      return true;
    case kClose:
      // The event is reported as handled even when the release fell outside the button and the
      // dialog stays open.
      if (Activated(mpClose, data) && mpDialog != nullptr) mpDialog->end();
      return true;
    default:
      return false;
  }
}
