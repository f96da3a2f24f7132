// The dialog "Processing Table Data" over the table processing form, run modally for a table
// module from its panel view's context menu.
#pragma once

#include "pxg/Window.h"

class TSModul;
class TableProcessingForm;

namespace VM::PXG {
class ResourceProvider;
}

namespace app {

class TableProcessingDialog : public VM::PXG::Dialog {
 public:
  TableProcessingDialog(TSModul* module, VM::PXG::ResourceProvider* provider);
  ~TableProcessingDialog() override;
  bool built() const { return mForm != nullptr; }
  TableProcessingForm* form() const { return mForm; }
  // Shows the dialog modally over the owner until Close, Escape or the close box.
  bool run(VM::WKA::WindowBase* owner);

 private:
  TableProcessingForm* mForm = nullptr;  // owned by the manager
};

// Makes the panel views' table commands open the dialog over the resources (the running
// application's when none are given). At start-up.
void InstallTableProcessingDialog(VM::PXG::ResourceProvider* provider = nullptr);

}  // namespace app
