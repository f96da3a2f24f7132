// The form manager of the modal "Import" dialog of a sample module: it owns the disc import form,
// creates it once and hands it the dialog that shows it. The sample modules' import command runs
// the dialog through the hook installed here.
#pragma once

#include "pxg/FormManager.h"

namespace VM::WKA {
class Dialog;
}
class TQuorbel;
class TSModul;

namespace app {

class AkaiImportForm;

class SampleImportManager : public VM::PXG::FormManager {
 public:
  // The owner (the root controller, or null) and the target (the module to import into) go to
  // the form.
  SampleImportManager(TQuorbel* owner, TSModul* target);
  ~SampleImportManager() override;

  // Once only: the import form, loaded from its description and added below the others.
  void CreateForm();
  // The dialog the form ends with its close switch; null detaches it.
  void SetDialog(VM::WKA::Dialog* dialog);
  AkaiImportForm* form() const { return mpForm; }

 private:
  bool mFormCreated = false;
  TQuorbel* mpOwner;
  TSModul* mpTarget;
  AkaiImportForm* mpForm = nullptr;  // owned through the manager's forms
};

// Runs the modal "Import" dialog for a sample module of the program's ensemble, then hands the
// module to the map editor. Nothing without the form application's resources.
void RunSampleImport(TSModul* module);
// Makes RunSampleImport the sample modules' import command (TSModul::ImportSamples).
void InstallSampleImport();

}  // namespace app
