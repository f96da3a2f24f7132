// The batch converter's work: walks a source folder depth first, rewrites every selected
// ensemble, instrument, macro and audio file at its mirrored place below the destination in the
// current formats, and writes "BatchLog.txt" into the destination. Runs on the progress
// dialog's worker thread; files are loaded into a batch root controller of its own, so the
// program's ensemble keeps its structure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/ProgressDialog.h"
#include "control/TQuorbel.h"
#include "qb/FileName.h"

class TQuorbel;

namespace app {

// What one run converts.
struct BatchRequest {
  TQuorbel* root = nullptr;  // the program's root controller
  VM::QB::FileName source, destination;  // folders
  bool ensembles = false, instruments = false, macros = false, audio = false;
};

// One file to convert: its name with its type, and the folders from the source folder down to
// the file's folder (each with its trailing separator).
struct BatchJobEntry {
  VM::QB::FileName file;
  std::vector<std::string> chain;
};

constexpr const char* kBatchLogName = "BatchLog.txt";

// The full path of an existing folder with links resolved and one trailing separator; other
// paths as given, with the separator.
std::string CanonicalFolder(const std::string& path);

class BatchJob : public ProgressDialogJob {
 public:
  explicit BatchJob(const BatchRequest& request);
  // Deletes the batch root controller; on the GUI thread, as Prepare.
  ~BatchJob() override;
  // Makes the batch root controller on the GUI thread: its engine starts timers of the GUI
  // thread's list. Without it, run makes one on its own thread.
  void Prepare();
  void run() override;

  // The scan alone: the entries in walk order (the destination's subtree skipped; in a run whose
  // destination is its source, the backups earlier saves made there too).
  std::vector<BatchJobEntry> Scan() const;

  // After run: how many files were written and how many could not be.
  int converted() const { return mConverted; }
  int failed() const { return mFailed; }

 private:
  BatchRequest mRequest;
  int mConverted = 0;
  int mFailed = 0;
  std::unique_ptr<TQuorbel> mBatch;
};

}  // namespace app
