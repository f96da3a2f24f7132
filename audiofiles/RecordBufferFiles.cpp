// Record buffers: the file a tape belongs to — untitled names, the recording file of disk mode,
// opening a chosen file, a new tape and renaming the recording file.
#include "audiofiles/RecordBuffer.h"

#include <stdexcept>

#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/HDStreaming.h"
#include "base/MessageBox.h"
#include "io/TFileName.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "structure/TSModul.h"

namespace {

VM::QB::FileTypeHandle WaveType() { return VM::QB::BuiltinFileType(VM::QB::kTypeWav); }

bool FolderOfExists(const VM::QB::FileName& name) { return VM::QB::FolderExists(name); }

// The reason a typed name cannot become the recording file's new name in its own folder;
// empty when it can.
std::string RefusedName(const std::string& typed, const VM::QB::FileName& current, const VM::QB::FileName& renamed) {
  for (char c : typed)
    if (VM::QB::IsPathSeparator(c)) return "The name must not contain a folder separator.";
  if (typed.empty() || typed == "." || typed == "..") return "\"" + typed + "\" is not a file name.";
  if (renamed.getFolderPath() != current.getFolderPath() || !renamed.isFile())
    return "The name must not lead to another folder.";
  return {};
}

}  // namespace

void TRecordBuffer::MakeUntitledName() {
  const VM::QB::FileName work = AudioWorkFolder();
  if (!mFileName.isFile() || !FolderOfExists(mFileName)) {
    VM::QB::FileName placed = work;
    mFileName = placed;
  }
  mFileName.setFileName("untitled");
  mFileName.setExtension(".wav", true);
  mFileName.setType(WaveType());
  for (int n = 1; VM::QB::FileExists(mFileName) && n < 1000000; ++n)
    mFileName.setBaseName("untitled" + std::to_string(n));
}

int TRecordBuffer::CreateRecordingFile(const VM::QB::FileName& file) {
  mFileName = file;
  if (!FolderOfExists(mFileName)) {
    VM::QB::FileName work = AudioWorkFolder();
    if (!VM::QB::FolderExists(work)) {
      if (IFileName* program = ProgramFolder()) work = program->GetAsFileName();
    }
    mFileName.setFolder(work.getFolderPath());
  }
  try {
    mFileName = WithAudioFileType(mFileName);
    return CreateEmptyAudioFile(mFileName, mpAudioBuf->GetNumChannels());
  } catch (const std::exception&) {
    return -1;
  }
}

void TRecordBuffer::NewUntitled() {
  if (IsDiskMode()) StopModule();
  MakeUntitledName();
  if (IsDiskMode()) CreateRecordingFile(VM::QB::FileName(mFileName));
  RefreshModule();
}

void TRecordBuffer::OpenOrCreate(VM::QB::FileName& file) {
  if (file.kind() == VM::QB::FileName::kUndecided) return;
  file.setType(nullptr);
  file = WithAudioFileType(file);
  try {
    if (IsDiskMode() && !VM::QB::FileExists(file)) CreateRecordingFile(VM::QB::FileName(file));
    Load(file);
  } catch (const std::exception& e) {
    ShowMessageTextOk("Couldn't load " + file.path() + "!\n" + e.what());
  }
}

bool TRecordBuffer::Rename(TStr name) {
  if (!IsDiskMode()) return true;
  StopModule();
  // The stream closes the recording file before it is renamed.
  if (mpModule != nullptr && mpModule->mpStream != nullptr) mpModule->mpStream->Reset(true);
  const std::string typed = name.CStr();
  VM::QB::FileName renamed = WithAudioFileType(mFileName);
  renamed.setFileName(typed);
  renamed.setExtensionFromType();
  try {
    const std::string refused = RefusedName(typed, mFileName, renamed);
    if (!refused.empty()) ThrowError(refused);
    bool replace = false;
    if (VM::QB::FileExists(renamed)) {
      TMessage question(TStr("The file $1 already exists. Do you want to delete the old file?"));
      question.SetArg(1, name);
      if (ShowMessage(question, kButtonsYesNo) != kAnswerYes) return true;
      replace = true;
    }
    // Over an existing file the rename replaces it in one step: a failure keeps both files.
    const bool done = replace ? VM::QB::RenameFileReplacing(mFileName, renamed) : VM::QB::RenameFile(mFileName, renamed);
    if (!done)
      ThrowError("Could not rename " + mFileName.name() + mFileName.extension() + " to " + renamed.name() +
                 renamed.extension() + ".");
    mFileName = renamed;
    RefreshModule();
    return false;
  } catch (const std::exception& e) {
    ShowMessageText(std::string("Renaming failed!") + e.what(), kButtonsOk);
    return true;
  }
}
