// The sample import dialog and its form manager.
#include "app/shell/SampleImportManager.h"

#include "app/dialogs/AkaiImportForm.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "control/TQuorbel.h"
#include "pxg/Window.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Dialog.h"
#include "wka/Window.h"

namespace app {

SampleImportManager::SampleImportManager(TQuorbel* owner, TSModul* target) : mpOwner(owner), mpTarget(target) {
  setOwnsForms(true);
}

// The forms go while this class's part of the object still exists. mpForm points at one of them,
// so it is cleared once they are gone.
SampleImportManager::~SampleImportManager() {
  removeAllForms();
  mpForm = nullptr;
}

void SampleImportManager::CreateForm() {
  // Without a target or its ensemble form() stays null, which RunSampleImport takes as nothing to
  // show. mFormCreated turns a second call into a no-op.
  if (mFormCreated || mpTarget == nullptr || mpTarget->mpEnsemble == nullptr) return;
  mpForm = new AkaiImportForm(mpOwner, mpTarget, 1);
  loadAndAddFormBelow(mpForm, AkaiImportForm::kFormId, true);
  mFormCreated = true;
}

void SampleImportManager::SetDialog(VM::WKA::Dialog* dialog) {
  if (mpForm != nullptr) mpForm->SetDialog(dialog);
}

void RunSampleImport(TSModul* module) {
  VM::PXG::ResourceProvider* provider = RunningAppResources();
  if (module == nullptr || module->mpEnsemble == nullptr || provider == nullptr) return;
  // The cast gives null when the ensemble has no owner or one of another class. The dialog still
  // runs then, and just the hand-over to the map editor is skipped.
  auto* root = dynamic_cast<TQuorbel*>(module->mpEnsemble->GetOwner());
  auto* manager = new SampleImportManager(root, module);
  {
    VM::PXG::Dialog dialog(nullptr, manager, true);
    dialog.setResourceProvider(provider);
    manager->CreateForm();
    if (manager->form() == nullptr) return;
    manager->SetDialog(&dialog);
    VM::WKA::WindowParams params;
    params.setTitle("Import");
    if (VM::WKA::WindowBase* owner = ModalDialogOwner()) {
      params.flags |= VM::WKA::WindowParams::kParent;
      params.parent = owner;
    }
    {
      const ModalDialogScope scope(&dialog);
      dialog.open(params, VM::WKA::kDialogModal);
    }
    // The dialog is a local that dies at the end of this block, so the form has to be detached
    // from it first.
    manager->SetDialog(nullptr);
  }
  if (root != nullptr) root->SetMapEditorModule(module);
}

void InstallSampleImport() { SetSampleImportHook(&RunSampleImport); }

}  // namespace app
