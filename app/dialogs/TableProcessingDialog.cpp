/*
 * Shows the table-processing form in a modal dialog: the constructor loads the form, run() opens
 * the window, and the installed runner builds a fresh dialog on the stack for each call.
 */
#include "app/dialogs/TableProcessingDialog.h"

#include <memory>

#include "app/dialogs/MessageBoxDialog.h"
#include "panel/TableProcessingForm.h"
#include "pxg/FormManager.h"
#include "pxg/Library.h"

namespace app {

TableProcessingDialog::TableProcessingDialog(TSModul* module, VM::PXG::ResourceProvider* provider) {
  setResourceProvider(provider);
  formManager()->setOwnsForms(true);
  // Returning here or after a failed load leaves mForm unset, which run() tests before opening
  // anything.
  if (provider == nullptr || !provider->isOpen()) return;
  auto form = std::make_unique<TableProcessingForm>(module, this);
  form->setResourceProvider(provider);
  if (!form->load(TableProcessingForm::kFormId)) return;
  // Taken before release(), which empties the unique_ptr; mForm only observes the form handed to
  // the manager.
  mForm = form.get();
  formManager()->addFormBelow(form.release(), true);
}

TableProcessingDialog::~TableProcessingDialog() {
  // The form goes while the dialog it ends still exists.
  formManager()->removeAllForms();
  mForm = nullptr;
}

bool TableProcessingDialog::run(VM::WKA::WindowBase* owner) {
  if (mForm == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle("Processing Table Data");
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  // Lives until open() has returned.
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

namespace {
VM::PXG::ResourceProvider* gProvider = nullptr;
}  // namespace

void InstallTableProcessingDialog(VM::PXG::ResourceProvider* provider) {
  gProvider = provider;
  SetTableDialogRunner([](TSModul* module) {
    // gProvider is read at call time, so a null one falls back to RunningAppResources() then, not
    // at installation.
    TableProcessingDialog dialog(module, gProvider != nullptr ? gProvider : RunningAppResources());
    dialog.run(ModalDialogOwner());
  });
}

}  // namespace app
