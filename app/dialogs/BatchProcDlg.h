// The batch processing dialog: the source and destination folders, the kinds of file to
// convert, and Start, which runs the batch job behind the progress window. The folders are kept
// in the settings "BatchSrc" and "BatchDest".
#pragma once

#include <cstdint>

#include "app/dialogs/BatchJob.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "pxg/Control.h"
#include "pxg/Window.h"
#include "qb/FileName.h"

namespace VM::PXG {
class Form;
class SwitchControl;
class TextEditControl;
}  // namespace VM::PXG

class TQuorbel;

namespace app {

constexpr std::uint32_t kBatchFormId = 156;
constexpr std::uint32_t kProgressFormId = 157;

class BatchProcDlg : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  static constexpr std::uint32_t kEnsemblesId = 2, kInstrumentsId = 3, kMacrosId = 4, kAudioId = 5;
  static constexpr std::uint32_t kSourceTextId = 12, kDestinationTextId = 13;
  static constexpr std::uint32_t kSourceBrowseId = 32, kDestinationBrowseId = 33, kStartId = 17, kCancelId = 19;

  // The form comes from the provider (by default the running application's resources).
  explicit BatchProcDlg(TQuorbel* root, VM::PXG::ResourceProvider* provider = RunningAppResources());
  // Writes both folders to the settings.
  ~BatchProcDlg() override;

  bool built() const { return mForm != nullptr; }
  VM::PXG::Form* form() const { return mForm; }
  const VM::QB::FileName& source() const { return mSource; }
  const VM::QB::FileName& destination() const { return mDestination; }
  // The run the dialog's state asks for.
  BatchRequest request() const;

  // Shows the dialog modally over the owner until Cancel or the close box.
  bool run(VM::WKA::WindowBase* owner);
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;
  // The folder choosers: true when a folder was chosen.
  bool ChooseSource();
  bool ChooseDestination();
  // Checks the folders and the kinds (a failed check says why), then runs the job behind the
  // progress window and reports a run that met problems. False when a check failed or the user
  // declined.
  bool Start();

 private:
  bool ChooseFolder(const char* title, VM::QB::FileName& folder, std::uint32_t textId);
  // The folders as the fields show them: a typed path counts as a chosen one.
  void ReadTypedFolders();
  bool SwitchOn(std::uint32_t id) const;

  TQuorbel* mpRoot;
  VM::PXG::SwitchControl* mKinds[4] = {};
  VM::PXG::TextEditControl* mSourceText = nullptr;
  VM::PXG::TextEditControl* mDestinationText = nullptr;
  VM::QB::FileName mSource, mDestination;
  VM::PXG::Form* mForm = nullptr;  // owned by the manager
};

// Command 1006: the dialog over the main window, titled "Batch Processing".
void RunBatchProcessing(TQuorbel& root);

}  // namespace app
