/*
 * Ties one sample of a map to a shared buffer and keeps the values derived from it, the playback
 * step, slice count and loop limits, in line with the data. Most setters store their value and end
 * in Update, which checks the loop and then has the map re-initialise the owner's voices; those
 * that affect pitch recompute the step first. The entry passes itself along when it asks for a
 * buffer and must call RemoveUser on that buffer when it lets go.
 */
#include "audiofiles/AudioFileMapEntry.h"

#include <cmath>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "qb/FileSystem.h"
#include "qb/Settings.h"

TAudioFileMapEntry::TAudioFileMapEntry(TAudioFileMap* map) : mpMap(map) {}

TAudioFileMapEntry::~TAudioFileMapEntry() { ReleaseBuffer(); }

int32_t TAudioFileMapEntry::GetSampleRate() const {
  return mpBuffer != nullptr && mpBuffer->GetAudioBuf() != nullptr ? mpBuffer->GetAudioBuf()->GetSampleRate() : 0;
}

void TAudioFileMapEntry::SetRootKey(int32_t key) {
  mRootKey = key;
  // Before Update, so that the voices it re-initialises find the new step.
  RecomputeStep();
  Update();
}

void TAudioFileMapEntry::SetTune(int32_t semitones) {
  mTune = semitones;
  RecomputeStep();
  Update();
}

void TAudioFileMapEntry::SetFine(float semitones) {
  mFine = semitones;
  RecomputeStep();
  Update();
}

void TAudioFileMapEntry::SetGain(float db) {
  mGain = db;
  Update();
}

void TAudioFileMapEntry::SetPan(float pan) {
  mPan = pan;
  Update();
}

void TAudioFileMapEntry::SetReverse(int32_t on) {
  mReverse = on;
  Update();
}

void TAudioFileMapEntry::SetLoopOn(int32_t on) {
  mLoopOn = on;
  Update();
}

void TAudioFileMapEntry::SetLoopAlternating(int32_t on) {
  mLoopAlternating = on;
  Update();
}

void TAudioFileMapEntry::SetLoopParam3(int32_t value) {
  mLoopParam3 = value;
  Update();
}

void TAudioFileMapEntry::SetPhaseAlign(int32_t on) {
  mPhaseAlign = on;
  Update();
}

void TAudioFileMapEntry::SetTempo(int32_t bpm) {
  mTempo = bpm;
  Update();
}

void TAudioFileMapEntry::Update() {
  CheckLoop();
  if (mpMap != nullptr) mpMap->NotifyChanged();
}

// Update with the step included, for when something the step depends on has changed outside the
// setters, such as the engine rate.
void TAudioFileMapEntry::Recompute() {
  RecomputeStep();
  CheckLoop();
  if (mpMap != nullptr) mpMap->NotifyChanged();
}

// The step is sample frames per output frame for each Hz of the note, so multiplying it by the
// note's frequency gives the playback increment. With root key 69, no tuning and equal rates it is
// 1/440, which makes a 440 Hz note advance one frame at a time; a tune of 12 doubles it. Without a
// buffer the old step stays.
void TAudioFileMapEntry::RecomputeStep() {
  if (mpBuffer == nullptr || mpBuffer->GetAudioBuf() == nullptr) return;
  double rate = mpMap != nullptr ? mpMap->GetEngineRate() : 44100.0;
  if (rate <= 0.0) rate = 44100.0;
  const double f = std::pow(2.0, (69.0 - mRootKey + mTune + static_cast<double>(mFine)) / 12.0);
  mStepPerHz = static_cast<float>(mpBuffer->GetAudioBuf()->GetSampleRate() * f / (rate * 440.0));
}

// Doubles n while a beat still fits into length / n, then makes four slices of each part. At tempo
// 120 a beat lasts 500 ms, so a 2000 ms sample takes n through 2 and 4 to 8 and gets 32 slices. A
// sample shorter than a beat gets 4, as does a missing tempo or length.
void TAudioFileMapEntry::RecomputeSliceCount() {
  const double length = mpBuffer != nullptr && mpBuffer->GetAudioBuf() != nullptr
                            ? mpBuffer->GetAudioBuf()->GetLengthMs()
                            : 0.0;
  if (mTempo <= 0 || length <= 0.0) {
    mSliceCount = 4;
    return;
  }
  const double beat = 60000.0 / mTempo;
  int32_t n = 1;
  while (n < kMaxSliceDoublings && beat <= length / n) n *= 2;
  mSliceCount = n * 4;
}

// Pulls loop points that lie past the data back into it, start and end separately. With 1000
// frames and a start of 1500, a buffer loop start of 200 is taken over; one of 1200 is itself set
// to 1000 and the entry starts at 0. A point equal to the frame count passes.
void TAudioFileMapEntry::CheckLoop() {
  if (mpBuffer == nullptr || !mpBuffer->HasData()) return;
  const int32_t frames = mpBuffer->GetAudioBuf()->GetNumFrames();
  if (mLoopStart > frames) {
    if (mpBuffer->GetLoopStart() <= frames) {
      mLoopStart = mpBuffer->GetLoopStart();
    } else {
      mpBuffer->SetLoopStart(frames);
      mLoopStart = 0;
    }
  }
  if (mLoopEnd > frames) {
    if (mpBuffer->GetLoopEnd() <= frames) {
      mLoopEnd = mpBuffer->GetLoopEnd();
    } else {
      mpBuffer->SetLoopEnd(frames);
      mLoopEnd = frames;
    }
  }
}

void TAudioFileMapEntry::SetSampleFile(const VM::QB::FileName& file) {
  TAudioFileBuf* old = mpBuffer;
  // Nothing in the entry has changed yet, so if this throws it keeps its old buffer and loop.
  TAudioFileBuf* buf = TAudioFileBuf::GetOrCreateInstanceWithFileLoading(
      this, file, mpMap != nullptr ? mpMap->GetRegistry() : nullptr, mpMap != nullptr && mpMap->IsAnalysisWanted());
  mpBuffer = buf;
  mLoopStart = buf->GetLoopStart();
  mLoopEnd = buf->GetLoopEnd();
  // A loop that is switched on but has no points in the file covers the whole sample.
  if (mLoopOn != 0 && mLoopStart == 0 && mLoopEnd == 0) mLoopEnd = buf->GetAudioBuf()->GetNumFrames();
  if (mpMap != nullptr) {
    RecomputeStep();
    Update();
    RecomputeSliceCount();
  }
  // The old buffer goes last, after the voices were re-initialised. If the same buffer came back,
  // RemoveUser would take this entry off the buffer it is using.
  if (old != nullptr && old != buf) old->RemoveUser(this);
}

// Sets neither loop, step nor voices; a caller that needs them current has to refresh them.
void TAudioFileMapEntry::SetSampleData(const VM::QB::FileName& name, IAudioBuf* source) {
  TAudioFileBuf* old = mpBuffer;
  mpBuffer = TAudioFileBuf::GetOrCreateInstance(this, name, mpMap != nullptr ? mpMap->GetRegistry() : nullptr);
  if (old != nullptr && old != mpBuffer) old->RemoveUser(this);
  // A buffer that already holds data under this name is shared as it is, and the source is not
  // copied.
  if (mpBuffer->HasData() || source == nullptr) return;
  IAudioBuf* dest = mpBuffer->GetAudioBuf();
  dest->Allocate(10);
  dest->SetSampleRate(source->GetSampleRate());
  dest->SetNumChannels(source->GetNumChannels());
  dest->Allocate(source->GetNumFrames());
  const int32_t channels = source->GetNumChannels();
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < source->GetNumFrames(); ++i) dest->SetSample(i, source->GetSample(i, c), c);
  }
  dest->FillMargins();
  mpBuffer->SetDataSource(kSourceMemory);
  if (mpMap != nullptr && mpMap->IsAnalysisWanted() && !mpBuffer->HasAnalysis()) mpBuffer->CreateAnalysis(false);
}

void TAudioFileMapEntry::SetLoop(int32_t start, int32_t length) {
  // Taken from the start as passed, so a negative start shortens the loop instead of shifting it:
  // start -5 with length 20 gives 0 to 15. A negative length gives an empty loop.
  int32_t end = start + length;
  if (start < 0) start = 0;
  if (end < start) end = start;
  if (mpBuffer != nullptr) mpBuffer->SetLoop(start, end - start);
  mLoopAlternating = 0;
  mLoopParam3 = 0;
  mLoopStart = start;
  mLoopEnd = end;
  // Last, so that its Update checks the new points. A length of 10 frames or fewer keeps the
  // points but switches the loop off.
  SetLoopOn(length > 10 ? 1 : 0);
}

void TAudioFileMapEntry::ReleaseBuffer() {
  if (mpBuffer == nullptr) return;
  TAudioFileBuf* buf = mpBuffer;
  // Cleared before the call, so the entry no longer refers to a buffer it is giving up. A second
  // release does nothing, which lets the destructor follow an explicit one.
  mpBuffer = nullptr;
  buf->RemoveUser(this);
}

void TAudioFileMapEntry::ReloadSample() {
  if (mpBuffer != nullptr) mpBuffer->Reload();
}

bool TAudioFileMapEntry::OpenInSampleEditor() {
  if (mpBuffer == nullptr || !mpBuffer->HasData()) return false;
  std::string app;
  if (VM::QB::gSettings != nullptr) VM::QB::gSettings->getString(kSettingSampleEditor, "", app, VM::QB::kReadUserThenMachine);
  // Does not ask for an application; without a configured one that exists, nothing is opened.
  if (app.empty() || !VM::QB::FileExists(VM::QB::FileName(app))) return false;
  return mpBuffer->OpenInSampleEditor();
}
