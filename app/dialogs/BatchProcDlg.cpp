// The batch processing dialog.
#include "app/dialogs/BatchProcDlg.h"

#include <memory>
#include <string>

#include "app/shell/FormLibrary.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/FileSystem.h"
#include "qb/SettingFunctions.h"
#include "wka/Dialog.h"
#include "wka/FileDialog.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

// Read in the constructor and written in the destructor, so the folders last from one dialog to
// the next.
constexpr const char* kSourceSetting = "BatchSrc";
constexpr const char* kDestinationSetting = "BatchDest";

// Makes "/a/b" into "/a/b/", so the path names a folder and file names can be joined straight onto
// it. An empty path stays empty.
VM::QB::FileName AsFolder(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return VM::QB::FileName(path);
}

}  // namespace

// Each early return leaves mForm null, and run then refuses to open. The folders are read before
// that, so the destructor has values to save in that case too.
BatchProcDlg::BatchProcDlg(TQuorbel* root, VM::PXG::ResourceProvider* provider) : mpRoot(root) {
  setResourceProvider(provider);
  // The form manager deletes its forms, which is why the form is released to it below and mForm is
  // a plain pointer.
  formManager()->setOwnsForms(true);
  // The default of both folders is the folder of the program's ensemble.
  const std::string folder = root != nullptr ? root->GetEnsembleFile().getFolderPath() : std::string();
  mSource = AsFolder(ReadSettingString(TStr(kSourceSetting), TStr(folder.c_str())).ToStd());
  mDestination = AsFolder(ReadSettingString(TStr(kDestinationSetting), TStr(folder.c_str())).ToStd());
  if (provider == nullptr || !provider->isOpen()) return;
  auto form = std::make_unique<VM::PXG::Form>();
  form->setResourceProvider(provider);
  if (!form->load(kBatchFormId)) return;
  for (std::uint32_t id : {kSourceBrowseId, kDestinationBrowseId, kStartId, kCancelId, kSourceTextId, kDestinationTextId})
    if (VM::PXG::Control* control = form->getControl(id)) control->addListener(this);
  // A control that is missing or of another type gives null here; each later use checks for it.
  mSourceText = dynamic_cast<VM::PXG::TextEditControl*>(form->getControl(kSourceTextId));
  mDestinationText = dynamic_cast<VM::PXG::TextEditControl*>(form->getControl(kDestinationTextId));
  if (mSourceText != nullptr) mSourceText->setText(mSource.path());
  if (mDestinationText != nullptr) mDestinationText->setText(mDestination.path());
  // Must keep the order of the ids: SwitchOn finds a switch by its distance from kEnsemblesId, so
  // the four ids have to be consecutive.
  const std::uint32_t kinds[4] = {kEnsemblesId, kInstrumentsId, kMacrosId, kAudioId};
  for (int i = 0; i < 4; ++i) mKinds[i] = dynamic_cast<VM::PXG::SwitchControl*>(form->getControl(kinds[i]));
  mForm = form.get();
  formManager()->addFormBelow(form.release(), true);
  mForm->open();
}

// Saves the folders however the dialog ended, Cancel included. The text fields can still be read,
// since members and base classes go only after this body.
BatchProcDlg::~BatchProcDlg() {
  ReadTypedFolders();
  WriteSettingString(TStr(kSourceSetting), TStr(mSource.path().c_str()));
  WriteSettingString(TStr(kDestinationSetting), TStr(mDestination.path().c_str()));
}

bool BatchProcDlg::SwitchOn(std::uint32_t id) const {
  // Subtracted as signed numbers, so an id below kEnsemblesId gives a negative index and is turned
  // down instead of wrapping round.
  const auto index = static_cast<int>(id) - static_cast<int>(kEnsemblesId);
  return index >= 0 && index < 4 && mKinds[index] != nullptr && mKinds[index]->value() != 0;
}

// An emptied field counts as no entry: the folder chosen before stays.
void BatchProcDlg::ReadTypedFolders() {
  if (mSourceText != nullptr && !mSourceText->getText().empty()) mSource = AsFolder(mSourceText->getText());
  if (mDestinationText != nullptr && !mDestinationText->getText().empty())
    mDestination = AsFolder(mDestinationText->getText());
}

// Copies the folders as last read from the fields, so ReadTypedFolders has to come first, as in
// Start.
BatchRequest BatchProcDlg::request() const {
  BatchRequest request;
  request.root = mpRoot;
  request.source = mSource;
  request.destination = mDestination;
  request.ensembles = SwitchOn(kEnsemblesId);
  request.instruments = SwitchOn(kInstrumentsId);
  request.macros = SwitchOn(kMacrosId);
  request.audio = SwitchOn(kAudioId);
  return request;
}

bool BatchProcDlg::run(VM::WKA::WindowBase* owner) {
  if (mForm == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle("Batch Processing");
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

bool BatchProcDlg::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (eventId != VM::PXG::kEventSwitch) return false;
  // A path typed and committed is the folder, as a chooser's is.
  if (controlId == kSourceTextId || controlId == kDestinationTextId) {
    ReadTypedFolders();
    return true;
  }
  // Text fields are dealt with above, since a committed path is no click. A switch event that
  // fails this test is still reported as handled but starts nothing.
  if (mForm == nullptr || !SwitchReleasedOver(*mForm, controlId, data)) return true;
  switch (controlId) {
    case kSourceBrowseId: ChooseSource(); break;
    case kDestinationBrowseId: ChooseDestination(); break;
    // The dialog stays open after a run or a refused start, ready for another.
    case kStartId: Start(); break;
    case kCancelId: end(); break;
    default: break;
  }
  return true;
}

bool BatchProcDlg::ChooseFolder(const char* title, VM::QB::FileName& folder, std::uint32_t textId) {
  // Takes over text typed but not yet committed, so the chooser below starts from the source
  // folder as the user sees it.
  ReadTypedFolders();
  VM::WKA::FolderDialog dialog;
  dialog.setTitle(title);
  // Both choosers start in the source folder.
  if (VM::QB::FolderExists(mSource)) dialog.setInitialFolder(mSource);
  if (!dialog.browse(VM::WKA::kBrowseFolder, this)) return false;
  folder = AsFolder(dialog.result.path());
  // The field has to follow the choice: the next ReadTypedFolders would otherwise put its old text
  // back over the folder.
  if (auto* text = dynamic_cast<VM::PXG::TextEditControl*>(mForm != nullptr ? mForm->getControl(textId) : nullptr))
    text->setText(folder.path());
  return true;
}

bool BatchProcDlg::ChooseSource() { return ChooseFolder("Please choose where to start batch", mSource, kSourceTextId); }

bool BatchProcDlg::ChooseDestination() {
  return ChooseFolder("Please choose where to copy the files", mDestination, kDestinationTextId);
}

// Returns false when a check or the user's answer stops the run, and true once it has taken place,
// even if files failed or it was cancelled.
bool BatchProcDlg::Start() {
  ReadTypedFolders();
  // Both folders must exist before they are compared, as CanonicalFolder resolves links only in
  // existing paths.
  if (!VM::QB::FolderExists(mDestination)) {
    ShowMessageTextOk("Your destination folder does not exist!");
    return false;
  }
  if (!VM::QB::FolderExists(mSource)) {
    ShowMessageTextOk("Your source folder does not exist!");
    return false;
  }
  // The same folder however it is written ("/a/b", "/a/b/", a link to it).
  if (CanonicalFolder(mSource.path()) == CanonicalFolder(mDestination.path()) &&
      ShowMessageText("WARNING!\nYour destination folder is the same as your source folder.\nYou will overwrite "
                      "your files.\nShall we proceed?",
                      kButtonsYesNo) != kAnswerYes)
    return false;
  if (!SwitchOn(kEnsemblesId) && !SwitchOn(kInstrumentsId) && !SwitchOn(kMacrosId) && !SwitchOn(kAudioId)) {
    ShowMessageTextOk("Please select at least one file type!");
    return false;
  }
  int converted = 0, failed = 0;
  {
    // The job is declared after the progress dialog it reports to and so is destroyed first, here
    // on the GUI thread. Its counts are copied out before the block ends.
    ProgressDialog progress;
    BatchJob job(request());
    job.Prepare();
    progress.setResourceProvider(getResourceProvider());
    progress.formId = kProgressFormId;
    progress.textId = 20;
    progress.barId = 1;
    progress.cancelId = 2;
    progress.setCancelEnabled(true);
    // Holds only during the scan; the job then sets the number of files found.
    progress.setRange(100);
    progress.job = &job;
    // Without it the job's run returns at once and converts nothing.
    job.mpReport = &progress;
    VM::WKA::WindowParams params;
    params.flags = VM::WKA::WindowParams::kBackground | VM::WKA::WindowParams::kParent;
    params.background = 0;
    params.parent = impl != nullptr ? this : ModalDialogOwner();
    params.setTitle("Processing");
    progress.run(params, 0);
    converted = job.converted();
    failed = job.failed();
  }
  const std::string counts = std::to_string(converted) + (converted == 1 ? " file" : " files") + " converted, " +
                             std::to_string(failed) + " failed.";
  // The job copies this flag from its batch root to the program's when the run ends. It is cleared
  // once the user has been told.
  if (mpRoot != nullptr && mpRoot->GetBatchError()) {
    ShowMessageTextOk("WARNING!\nSome files could not be correct converted.\nPlease have a look in the BatchLog.txt file.\n" +
                      counts);
    mpRoot->SetBatchError(false);
  } else {
    ShowMessageTextOk("Batch processing done: " + counts);
  }
  return true;
}

void RunBatchProcessing(TQuorbel& root) {
  BatchProcDlg dialog(&root);
  dialog.run(ModalDialogOwner());
}

}  // namespace app
