// Record buffers: the tape of a tape deck, its length, modes, loading and saving.
#include "audiofiles/RecordBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "audiofiles/AudioFileUtils.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "engine/TAudioEngine.h"
#include "io/TFileName.h"
#include "qb/FileSystem.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

constexpr unsigned kMessageChangeDeletesAudio = 20083;

// Has the plain function form the engine calls back with. The pointer must have been made from an
// IAudioBuf*, as ReplaceTape does, or the cast back would be wrong.
void DestroyTape(void* p) { static_cast<IAudioBuf*>(p)->Destroy(); }

std::string ShortName(const VM::QB::FileName& file) { return file.name() + file.extension(); }

// The progress display of one load or save; released with the scope.
struct ScopedProgress {
  explicit ScopedProgress(const std::string& title)
      : display(CreateProgress(TStr(title.c_str()), TStr(""), 0, 100, 0)) {}
  // Hands out the bare display pointer, so the range is valid only as long as this object.
  ProgressRange Range() const { return ProgressRange{display.Get(), 0, 100}; }
  EPtr<IProgress> display;
};

}  // namespace

// Starts from the program folder and lets the AudioWorkDir setting override it. The separator is
// added so that the last part of the setting counts as a folder and not as a file name; back()
// relies on the check that the setting is not empty.
VM::QB::FileName AudioWorkFolder() {
  VM::QB::FileName folder;
  if (IFileName* program = ProgramFolder()) folder = program->GetAsFileName();
  const TStr setting = ReadSettingString(TStr("AudioWorkDir"), TStr(""));
  if (!setting.IsEmpty()) {
    std::string path = setting.CStr();
    if (!VM::QB::IsPathSeparator(path.back())) path += VM::QB::kPathSeparator;
    folder.setPath(path);
  }
  return folder;
}

// The factor 0.001f is slightly above 0.001, and the result is cut to whole frames. 1000 ms at
// 44100 give 44100 frames, but 1000000 ms give 44100002, two more than exact arithmetic. The
// result is 64 bits wide so that the caller can detect a length beyond int32.
int64_t TapeFramesOfMs(int ms, int rate) {
  return static_cast<int64_t>(static_cast<double>(ms) * static_cast<double>(0.001f) * static_cast<double>(rate));
}

TRecordBuffer::TRecordBuffer(TSModul* module, int channels) : mpModule(module) {
  mpAudioBuf.Reset(CreateAudioBuf());
  MakeUntitledName();
  mDiskMode = 0;
  // Fewer than two channels give a mono tape, anything else stereo.
  mpAudioBuf->SetFormat(0, 1, 16, channels < 2 ? 1 : 2, EnsembleRate(), 0, kMargin);
  // Published last, with release order, so a reader that loads the pointer with acquire order also
  // sees the finished format.
  mTape.store(mpAudioBuf.Get(), std::memory_order_release);
}

TRecordBuffer::~TRecordBuffer() {
  // A kernel may still be inside the tick with the tape.
  ReplaceTape(EPtr<IAudioBuf>());
}

// Falls back to 44100 without a module or ensemble, or when the ensemble reports no positive rate.
int TRecordBuffer::EnsembleRate() const {
  const int rate = mpModule != nullptr && mpModule->mpEnsemble != nullptr ? mpModule->mpEnsemble->GetSampleRate() : 0;
  return rate > 0 ? rate : 44100;
}

// Takes the channel count from the current tape, so one must exist. The new tape has no frames
// until the caller allocates them.
EPtr<IAudioBuf> TRecordBuffer::NewTape(int rate) const {
  return EPtr<IAudioBuf>(CreateAudioBuf(0, 1, 16, mpAudioBuf->GetNumChannels(), rate, 0, kMargin));
}

// The new tape is published before the old one is given up, so no new reader can pick up the old
// pointer. While audio runs, a block may still be using it, and the engine destroys it after that
// block; otherwise it is destroyed here. An empty pointer just withdraws the tape, as the
// destructor does.
void TRecordBuffer::ReplaceTape(EPtr<IAudioBuf> tape) {
  IAudioBuf* old = mpAudioBuf.Detach();
  mpAudioBuf = std::move(tape);
  mTape.store(mpAudioBuf.Get(), std::memory_order_release);
  if (old == nullptr) return;
  TAudioEngine* engine = nullptr;
  if (mpModule != nullptr && mpModule->mpEnsemble != nullptr)
    engine = dynamic_cast<TAudioEngine*>(mpModule->mpEnsemble->GetEngine());
  if (engine != nullptr && engine->IsAudioRunning()) engine->RetireAfterBlock(static_cast<void*>(old), &DestroyTape);
  else old->Destroy();
}

// Takes ownership of the tape. The recorded length is limited to 0 up to its frames, and the
// buffer counts as modified until it is saved or loaded.
void TRecordBuffer::PutEditedTape(IAudioBuf* tape, int recordedFrames) {
  if (tape == nullptr) return;
  ReplaceTape(EPtr<IAudioBuf>(tape));
  mRecordedFrames = std::clamp(recordedFrames, 0, mpAudioBuf->GetNumFrames());
  mModified = 1;
  RefreshModule();
}

void TRecordBuffer::ReloadIfNamed() {
  if (!IsDiskMode() && HasFileName()) Load(mFileName);
}

// A path with only a folder does not count as a name.
bool TRecordBuffer::HasFileName() const { return !ShortName(mFileName).empty(); }

void TRecordBuffer::SaveIfNamed() {
  if (HasFileName()) Save(mFileName);
}

int TRecordBuffer::GetLengthMs() const { return static_cast<int>(mpAudioBuf->GetLengthMs()); }

// Builds the new, silent tape completely before replacing the old one, so a failed allocation
// changes nothing; the old audio is not copied over. In disk mode the recorded length is left
// alone, because there it counts the frames of the file and not of the short tape.
void TRecordBuffer::SetLengthMs(int ms) {
  // A negative length gives an empty tape.
  ms = std::clamp(ms, 0, kMaxLengthMs);
  StopModule();
  try {
    const int rate = mpAudioBuf->GetSampleRate();
    const int64_t frames = TapeFramesOfMs(ms, rate);
    // A rate read from a file can make the frames pass int32: no tape of that length is made.
    if (frames < 0 || frames > INT32_MAX) throw std::bad_alloc();
    EPtr<IAudioBuf> tape = NewTape(rate);
    tape->Allocate(static_cast<int>(frames));
    tape->Clear();
    ReplaceTape(std::move(tape));
    // Readers stay inside the tape: the recorded length never passes its frames.
    if (!IsDiskMode()) mRecordedFrames = std::min(mRecordedFrames.load(), mpAudioBuf->GetNumFrames());
  } catch (const std::bad_alloc&) {
    // The old tape stays.
  }
  if (mpModule != nullptr) {
    mpModule->UpdateTapedeck(false);
    mpModule->RefreshStructureWindow();
  }
}

void TRecordBuffer::SetSampleRate(int rate) { mpAudioBuf->SetSampleRate(rate); }

void TRecordBuffer::AdaptToSampleRate() { RefreshModule(); }

void TRecordBuffer::RefreshModule() {
  if (mpModule != nullptr) mpModule->UpdateTapedeck(false);
}

void TRecordBuffer::StopModule() {
  if (mpModule != nullptr) mpModule->StopTapedeck();
}

void TRecordBuffer::Load(const VM::QB::FileName& file) {
  StopModule();
  ScopedProgress progress("Loading " + ShortName(file));
  ReadFile(progress.Range(), file);
  // Set only after the read, so an exception from ReadFile leaves the old name.
  mFileName = WithAudioFileType(file);
  if (mpModule != nullptr) {
    mpModule->UpdateTapedeck(false);
    mpModule->RefreshStructureWindow();
  }
}

// Outside disk mode the whole file goes into the new tape. In disk mode the tape gets only
// kDiskReadFrames silent frames, while mRecordedFrames still takes the full length of the file.
void TRecordBuffer::ReadFile(const ProgressRange& range, const VM::QB::FileName& file) {
  EPtr<IAudioFile> in = OpenAudioFileForReading(WithAudioFileType(file), 0x40000);
  const int frames = in->GetFrameCount();
  // The file is read into a new tape, so a failure leaves the old one as it was.
  EPtr<IAudioBuf> tape = NewTape(in->GetSampleRate());
  tape->Allocate(IsDiskMode() ? kDiskReadFrames : frames);
  tape->Clear();
  if (!IsDiskMode()) {
    in->SetParent(range.mpProgress, range.mFrom, range.mTo);
    in->Load(tape.Get());
    in->Finish();
  }
  // Comes after the load so that it works on the final samples.
  tape->FillMargins();
  in->Close();
  ReplaceTape(std::move(tape));
  if (!IsDiskMode()) mModified = 0;
  mRecordedFrames = frames;
  // Kept for WriteFile, which saves in the format and, where possible, the channel count of the
  // file that was read.
  mFileBits = in->GetBitsPerSample();
  mFileIsFloat = in->IsFloat();
  mFileChannels = in->GetNumChannels();
}

// A failure ends in a message and not in an exception, so callers get a normal return; the buffer
// then stays modified and keeps its name.
void TRecordBuffer::Save(const VM::QB::FileName& file) {
  ScopedProgress progress("Saving buffer to File " + ShortName(file));
  try {
    WriteFile(progress.Range(), file, static_cast<float>(mpAudioBuf->GetSampleRate()));
  } catch (const std::exception& e) {
    ShowMessageText("Couldn't save audio data to file " + ShortName(file) + "!\n" + e.what(), kButtonsOk);
  }
  if (mpModule != nullptr) mpModule->RefreshStructureWindow();
}

void TRecordBuffer::WriteFile(const ProgressRange& range, const VM::QB::FileName& file, float rate) {
  // In disk mode the short tape is not the recording, so nothing may be written from it.
  if (IsDiskMode() || mRecordedFrames == 0) return;
  const int frames = std::min(mRecordedFrames.load(), mpAudioBuf->GetNumFrames());
  const int32_t header[7] = {frames, 0, 0, 1, 0, frames - 1, 60};
  const VM::QB::FileName typed = WithAudioFileType(file);
  // The format of the file the tape was read from; floats only where the file type holds them.
  const AudioFileFormat format = SaveFormatFor(typed, mFileBits, mFileIsFloat);
  int32_t channels = mpAudioBuf->GetNumChannels();
  if (channels == 2 && mFileChannels == 1) {
    // A mono file plays from both tape channels; it stays mono while they still agree.
    const size_t bytes = static_cast<size_t>(mpAudioBuf->GetBytesPerSample());
    // Bytes are compared, not values, so one differing bit in any frame keeps the file stereo.
    int i = 0;
    while (i < frames && std::memcmp(mpAudioBuf->GetSamplePtr(i, 0), mpAudioBuf->GetSamplePtr(i, 1), bytes) == 0) ++i;
    if (i == frames) channels = 1;
  }
  EPtr<IAudioFile> out =
      OpenAudioFileForWriting(typed, format.isFloat, 1, format.bits, channels, static_cast<int32_t>(rate), header, nullptr);
  out->SetParent(range.mpProgress, range.mFrom, range.mTo);
  out->Save(mpAudioBuf.Get(), frames);
  out->Finish();
  out->Close();
  // Name and modified mark change only after the file is closed, so an exception before this
  // leaves both as they were.
  mFileName = WithAudioFileType(file);
  if (mpModule != nullptr) mpModule->UpdateTapedeck(true);
  mModified = 0;
}

// Returns false only when the user declines to lose modified audio; nothing has been changed by
// then.
bool TRecordBuffer::SetDiskMode(bool on) {
  if (on == IsDiskMode()) return true;
  if (on) {
    if (HasContent() && IsModified() && ShowMessage(TMessage(kMessageChangeDeletesAudio), kButtonsYesNo) != kAnswerYes)
      return false;
    mModified = 0;
    StopModule();
    // Comes before the mode is set, so an exception here leaves the buffer in memory mode.
    if (!VM::QB::FileExists(mFileName)) CreateRecordingFile(VM::QB::FileName(mFileName));
    mDiskMode = 1;
    try {
      const int rate = mpAudioBuf->GetSampleRate();
      EPtr<IAudioBuf> tape = NewTape(rate);
      // About 20 ms of tape. 0.02f is slightly below 0.02, so 44100 gives 881 frames and not 882.
      tape->Allocate(static_cast<int>(static_cast<double>(rate) * static_cast<double>(0.02f)));
      ReplaceTape(std::move(tape));
    } catch (const std::bad_alloc&) {
      // The old memory stays as the short buffer.
    }
  } else {
    StopModule();
    // Cleared before Load, because ReadFile looks at the mode to decide whether to read the whole
    // file into memory.
    mDiskMode = 0;
    try {
      if (HasFileName()) Load(mFileName);
    } catch (...) {
      // When the file cannot be loaded, the error is not passed on: the buffer gets one second of
      // silence, rate frames long, of which 24 count as recorded.
      mRecordedFrames = 24;
      try {
        const int rate = mpAudioBuf->GetSampleRate();
        EPtr<IAudioBuf> tape = NewTape(rate);
        tape->Allocate(rate);
        tape->Clear();
        ReplaceTape(std::move(tape));
      } catch (const std::bad_alloc&) {
        ThrowError("Memory is getting low! Please save your work.");
      }
    }
  }
  if (mpModule != nullptr) {
    mpModule->ReinitTapedeckMode();
    mpModule->RefreshStructureWindow();
  }
  return true;
}

// A null result covers only the allocation of the object itself. The constructor makes a tape
// without a length, which SetLengthMs then supplies; if that memory is lacking, the buffer is
// still returned with the tape it had.
IRecordBuffer* CreateRecordBuffer(TSModul* module, int channels, int lengthMs) {
  TRecordBuffer* buffer = new (std::nothrow) TRecordBuffer(module, channels);
  if (buffer != nullptr) buffer->SetLengthMs(lengthMs);
  return buffer;
}
