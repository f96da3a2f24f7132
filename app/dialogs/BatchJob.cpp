// The batch conversion job.
#include "app/dialogs/BatchJob.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "audiofiles/AudioFileBuf.h"
#include "control/TQuorbel.h"
#include "platform/MessageBox.h"
#include "qb/FileSystem.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/Backups.h"
#include "structure/files/StructureFiles.h"

namespace app {

std::string CanonicalFolder(const std::string& path) {
  std::string result = path;
  char resolved[PATH_MAX];
  if (!path.empty() && ::realpath(path.c_str(), resolved) != nullptr) result = resolved;
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

namespace {

// Collects the message boxes the worker thread raises; each answers its default button.
class CollectingSink : public platform::MessageBoxSink {
 public:
  platform::MessageAnswer show(const platform::MessageBoxRequest& request) override {
    std::string text = request.text;
    for (char& c : text)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (!mText.empty()) mText += " ";
    mText += text;
    return platform::defaultAnswer(request);
  }
  // What was shown since the last call.
  std::string Take() {
    std::string text;
    text.swap(mText);
    return text;
  }

 private:
  std::string mText;
};

// The batch root controller, with its ensemble and the program's log.
std::unique_ptr<TQuorbel> MakeBatchRoot(TQuorbel& program, bool error) {
  auto batch = std::make_unique<TQuorbel>();
  batch->SetBatchMode(true);
  batch->CreateEnsemble();
  batch->ShareBatchLog(program);
  batch->SetBatchError(error);
  return batch;
}

void EndBatchRoot(std::unique_ptr<TQuorbel>& batch) {
  if (batch == nullptr) return;
  batch->Shutdown();
  batch.reset();
}

bool IsType(const VM::QB::FileName& file, VM::QB::FileTypeHandle type) {
  return type != nullptr && file.type() == type;
}

// Reads the audio file and writes it again with its analysis: into a temporary file of the
// target folder that then replaces the target, so a failed write keeps the old file.
bool RewriteAudioFile(const VM::QB::FileName& source, const VM::QB::FileName& target) {
  VM::QB::FileName temporary(target);
  temporary.setBaseName("." + target.name() + ".batch-tmp");
  try {
    TAudioFileBuf::AnalyseFileToFile(source, temporary);
  } catch (const std::exception&) {
    VM::QB::DeleteFile(temporary);
    return false;
  }
  if (VM::QB::RenameFileReplacing(temporary, target)) return true;
  VM::QB::DeleteFile(temporary);
  return false;
}

// The run's end steps, on every path out of it; a batch root made on the GUI thread is left to
// the job, which deletes it there.
struct BatchEnd {
  TQuorbel& program;
  std::unique_ptr<TQuorbel>& batch;
  bool keep;
  ~BatchEnd() {
    program.CloseBatchLog();
    program.SetBatchError(batch != nullptr && batch->GetBatchError());
    if (keep && batch != nullptr) {
      if (TEnsemble* ensemble = batch->GetEnsemble()) ensemble->Clear();
    } else {
      EndBatchRoot(batch);
    }
    if (CommandHistory* history = GetCommandHistory(program.GetEnsemble())) history->clear();
    program.ResumeAudio();
  }
};

}  // namespace

BatchJob::BatchJob(const BatchRequest& request) : mRequest(request) {}

BatchJob::~BatchJob() { EndBatchRoot(mBatch); }

void BatchJob::Prepare() {
  if (mBatch == nullptr && mRequest.root != nullptr) mBatch = MakeBatchRoot(*mRequest.root, false);
}

std::vector<BatchJobEntry> BatchJob::Scan() const {
  std::vector<BatchJobEntry> entries;
  const std::string source = mRequest.source.getFolderPath();
  const std::string destination = CanonicalFolder(mRequest.destination.getFolderPath());
  // Saving over a file keeps the old one as its backup: converting those too would back the
  // backups up again.
  const bool inPlace = CanonicalFolder(source) == destination;
  VM::QB::DirectoryIterator walk(VM::QB::gFileTypeAny, VM::QB::FileName(source), true);
  std::vector<std::string> chain{source};
  VM::QB::FileName entry;
  int depth = 0;
  int skipBelow = -1;  // the depth of the destination folder while its subtree is skipped
  while (walk.next(entry, &depth)) {
    if (skipBelow >= 0) {
      if (depth > skipBelow) continue;
      skipBelow = -1;
    }
    if (chain.size() > static_cast<size_t>(depth) + 1) chain.resize(static_cast<size_t>(depth) + 1);
    const bool folder = entry.kind() == VM::QB::FileName::kFolder;
    if (folder) {
      if (CanonicalFolder(entry.path()) == destination) {
        skipBelow = depth;
        continue;
      }
      chain.push_back(entry.getFolderPath());
      continue;
    }
    const bool wanted = (mRequest.ensembles && IsType(entry, VM::QB::gFileTypeEnsemble)) ||
                        (mRequest.instruments && IsType(entry, VM::QB::gFileTypeInstrument)) ||
                        (mRequest.macros && IsType(entry, VM::QB::gFileTypeMacro)) ||
                        (mRequest.audio && (IsType(entry, VM::QB::gFileTypeWav) || IsType(entry, VM::QB::gFileTypeAiff)));
    if (inPlace && (entry.name() + entry.extension()).rfind(kBackupPrefix, 0) == 0) continue;
    if (wanted) entries.push_back({entry, chain});
  }
  return entries;
}

void BatchJob::run() {
  if (mRequest.root == nullptr || mpReport == nullptr) return;
  TQuorbel& program = *mRequest.root;
  mConverted = mFailed = 0;
  CollectingSink sink;
  platform::MessageBoxSink* previousSink = platform::setThreadMessageBoxSink(&sink);
  program.SuspendAudio();
  program.OpenBatchLog(mRequest.destination.getFolderPath() + kBatchLogName);
  const bool prepared = mBatch != nullptr;
  std::unique_ptr<TQuorbel>& batch = mBatch;
  if (prepared) {
    batch->ShareBatchLog(program);
    batch->SetBatchError(false);
  } else {
    batch = MakeBatchRoot(program, false);
  }
  {
    const BatchEnd end{program, batch, prepared};
    mpReport->setText("scanning source folder...");
    const std::vector<BatchJobEntry> entries = Scan();
    if (entries.empty()) {
      batch->WriteBatchLog("WARNING: no files found!\n");
      batch->SetBatchWarning();
    }
    mpReport->setRange(static_cast<uint32_t>(entries.size()));
    const std::string source = mRequest.source.getFolderPath();
    const std::string destination = mRequest.destination.getFolderPath();
    std::string previousFolder;
    for (const BatchJobEntry& item : entries) {
      if (mpReport->isCancelRequested()) break;
      std::string target;
      for (const std::string& folder : item.chain) {
        target = destination + folder.substr(std::min(folder.size(), source.size()));
        const VM::QB::FileName name(target);
        if (!VM::QB::FolderExists(name)) VM::QB::CreateFolder(name);
      }
      const std::string fileName = item.file.name() + item.file.extension();
      mpReport->setText(fileName);
      mpReport->advance(1);
      if (item.file.getFolderPath() != previousFolder) {
        previousFolder = item.file.getFolderPath();
        batch->WriteBatchLog("\n" + previousFolder + "\n\n");
      }
      batch->WriteBatchLog(fileName + "\t");
      VM::QB::FileName out(item.file);
      out.setFolder(target);
      bool ok = false;
      try {
        if (IsType(item.file, VM::QB::gFileTypeEnsemble)) {
          TEnsemble* ensemble = batch->GetEnsemble();
          ensemble->Clear();
          ok = batch->LoadEmbeddedEnsemble(item.file, true) && batch->SaveEnsemble(out);
        } else if (IsType(item.file, VM::QB::gFileTypeInstrument) || IsType(item.file, VM::QB::gFileTypeMacro)) {
          TSModul* root = batch->GetEnsemble()->GetRootModule();
          // The structure reader itself: the menu's open refuses a macro at the ensemble's top.
          TSModul* module = root != nullptr ? LoadChildFromFile(root, item.file, 1) : nullptr;
          if (module != nullptr) {
            ok = SaveToFile(module, out);
            root->DeleteChild(module, 1, 0);
          }
        } else {
          ok = RewriteAudioFile(item.file, out);
        }
      } catch (const std::exception& e) {
        sink.show({"", e.what()});
        ok = false;
        // A fresh batch root for the next file; one made on the GUI thread is emptied instead,
        // since its engine's timers belong to that thread.
        if (prepared) {
          if (TEnsemble* ensemble = batch->GetEnsemble()) ensemble->Clear();
        } else {
          const bool error = batch->GetBatchError();
          EndBatchRoot(batch);
          batch = MakeBatchRoot(program, error);
        }
      }
      if (!ok) batch->SetBatchWarning();
      ++(ok ? mConverted : mFailed);
      std::string line = ok ? "\tWriting: OK" : "\tWriting: ERROR";
      const std::string shown = sink.Take();
      if (!shown.empty()) line += " (" + shown + ")";
      batch->WriteBatchLog(line + "\n");
    }
  }
  platform::setThreadMessageBoxSink(previousSink);
}

}  // namespace app
