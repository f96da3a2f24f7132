// After a structure or a map file was read: the samples still without data are reported (out of
// memory, corrupt), looked for in the folder where the user last found one, asked for, and the
// rest reported as missing.
#include <cstdio>
#include <exception>
#include <string>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "io/TFileName.h"
#include "qb/FileName.h"
#include "qb/FileTypes.h"
#include "qb/Settings.h"
#include "structure/EnsembleServices.h"

namespace {

// The folder in which the user last located a missing sample; kept for the whole run.
std::string gLastLocatedFolder;

// The owner used when the ensemble has none: no batch job, the platform's open chooser.
IEnsembleOwner gNoOwner;

constexpr const char* kSettingAudioWorkDir = "AudioWorkDir";

// "%ld" of the plural texts replaced by the count.
std::string WithCount(const char* format, int32_t count) {
  char text[512];
  std::snprintf(text, sizeof text, format, static_cast<long>(count));
  return text;
}

void TryLoad(TAudioFileBuf* buf) {
  try {
    buf->Load();
  } catch (const std::bad_alloc&) {
    buf->SetStatus(kBufOutOfMemory);
  } catch (const std::exception&) {
    // The status tells what happened.
  }
}

std::string AudioWorkFolder() {
  std::string folder;
  if (VM::QB::gSettings != nullptr)
    VM::QB::gSettings->getString(kSettingAudioWorkDir, "", folder, VM::QB::kReadUserThenMachine);
  return folder;
}

// Asks the user where the buffer's file is and loads the chosen one; nothing when cancelled.
void Locate(TAudioFileBuf* buf, IEnsembleOwner& owner) {
  const VM::QB::FileName& name = buf->GetFileName();
  platform::OpenFileRequest request;
  request.title = "Where is \"" + name.name() + name.extension() + "\"?";
  VM::QB::FileName proposed(name);
  const std::string work = AudioWorkFolder();
  if (!work.empty()) proposed.setFolder(work);
  request.initialFolder = work;
  request.initialName = proposed.name() + proposed.extension();
  int count = 0;
  const FileDialogFilter* filters = FileDialogFilters(kFileAudio, count);
  for (int i = 0; i < count; ++i) request.filters.emplace_back(filters[i].description, filters[i].pattern);
  std::optional<std::string> chosen = owner.GetOpenFileName(request);
  if (!chosen) return;
  VM::QB::FileName file(*chosen);
  gLastLocatedFolder = file.getFolderPath();
  buf->SetFileName(file);
  TryLoad(buf);
}

}  // namespace

void TAudioFileBuf::LoadAllPending(SampleRegistry* registry, IEnsembleOwner* rootController) {
  if (registry == nullptr) return;
  IEnsembleOwner& owner = rootController != nullptr ? *rootController : gNoOwner;
  const bool batch = owner.IsBatchMode();
  // A copy: loading never changes who is registered, but the walk stays safe if it did.
  std::vector<TAudioFileBuf*> bufs;
  for (ISampleDataEntry* e : *registry) {
    if (auto* b = dynamic_cast<TAudioFileBuf*>(e)) bufs.push_back(b);
  }

  auto countAndClear = [&](int32_t status) {
    int32_t n = 0;
    for (TAudioFileBuf* b : bufs) {
      if (b->mPending != 0 && b->mStatus == status) {
        ++n;
        b->mPending = 0;
      }
    }
    return n;
  };
  const int32_t outOfMemory = countAndClear(kBufOutOfMemory);
  if (outOfMemory != 0 && !batch) {
    ShowMessageText(outOfMemory == 1 ? std::string("A Soundfile could not be loaded due to insufficient memory")
                                     : WithCount("%ld Soundfiles could not be loaded due to insufficient memory", outOfMemory),
                    kButtonsOk);
  }
  const int32_t corrupt = countAndClear(kBufCorrupt);
  if (corrupt != 0) {
    ShowMessageText(corrupt == 1 ? std::string("A Soundfile could not be loaded because it is corrupt.")
                                 : WithCount("%ld Soundfiles could not be loaded because they are corrupt.", corrupt),
                    kButtonsOk);
  }

  int32_t missing = 0;
  bool cancelled = false;
  for (TAudioFileBuf* b : bufs) {
    if (b->mDataSource >= kSourceStream && b->mDataSource <= kSourceMapFile) continue;
    if (b->mPending == 0 || b->mStatus != kBufNotFound) continue;
    b->mPending = 0;
    const VM::QB::FileName remembered = b->mFileName;
    if (!gLastLocatedFolder.empty()) {
      VM::QB::FileName there(remembered);
      there.setFolder(gLastLocatedFolder);
      b->mFileName = there;
      TryLoad(b);
      if (b->mStatus == kBufNotFound) b->mFileName = remembered;
    }
    if (b->mStatus == kBufNotFound) {
      b->mFileName = remembered;
      if (!cancelled) {
        const int answer =
            batch ? kAnswerNo
                  : ShowMessageText(remembered.path() + " could not be found.\nWould you like to locate / replace this file now?",
                                    kButtonsYesNoCancel);
        if (answer == kAnswerYes) Locate(b, owner);
        if (answer == kAnswerCancel) cancelled = true;
      }
    }
    if (b->mStatus == kBufNotFound) {
      ++missing;
    } else if (b->mStatus == kBufLoaded && b->mAnalysisWanted != 0 && !b->HasAnalysis()) {
      b->CreateAnalysis(false);
    }
    // Entries read before the data came computed their pitch from no data: they recompute.
    if (b->HasData()) {
      const std::vector<TAudioFileMapEntry*> users = b->mUsers;
      for (TAudioFileMapEntry* u : users) {
        u->Recompute();
        u->RecomputeSliceCount();
      }
    }
  }

  if (missing == 0) return;
  if (batch) {
    owner.WriteBatchLog("\tWARNING: some audio files not found!");
    owner.SetBatchWarning();
    return;
  }
  const char* advice =
      "\nTo avoid Loss of Sample Data, check the \"Backup Soundfiles with Module\" - Option.";
  ShowMessageText(missing == 1 ? std::string("A Soundfile was referenced but not found.\nYou may want to locate / "
                                             "replace this File in the Module's Properties Dialog.") + advice
                               : WithCount("%ld Soundfiles were referenced but not found.\nYou may want to locate / "
                                           "replace these Files in the Module's Properties Dialog.", missing) + advice,
                  kButtonsOk);
}
