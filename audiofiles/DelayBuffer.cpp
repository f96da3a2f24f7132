// Delay buffers: per-voice sample memory of the delay-type modules.
#include "audiofiles/DelayBuffer.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "audiofiles/AudioFileUtils.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

// Owns one sample buffer per voice of a delay module and replaces the whole set when the voice
// count, length or sample rate changes. Each change goes through Reallocate, which builds the new
// set, lets the module's voices take it and only then releases the old one. While audio runs,
// replaced buffers are handed to the engine to be destroyed after the block. If a new set can't be
// built, the old one is put back and the caller decides what to do with its settings.
constexpr unsigned kMessageNotEnoughMemory = 20001;  // "Not enough memory !"

// The cast is valid only for a pointer that was an IAudioBuf* when it became void*, as
// ReleaseBuffers passes it.
void DestroyVoiceBuffer(void* p) { static_cast<IAudioBuf*>(p)->Destroy(); }

// The engine that may still read a buffer in the block it runs; null when no audio runs.
TAudioEngine* RunningEngine(const TSModul* module) {
  if (module == nullptr || module->mpEnsemble == nullptr) return nullptr;
  auto* engine = dynamic_cast<TAudioEngine*>(module->mpEnsemble->GetEngine());
  return engine != nullptr && engine->IsAudioRunning() ? engine : nullptr;
}

std::string ShortName(const VM::QB::FileName& file) { return file.name() + file.extension(); }

}  // namespace

// Rounds up so the buffer is never shorter than the time asked for: 1 ms at 44100 is 44.1 and
// gives 45 frames.
int64_t TDelayBuffer::MsToFrames(int64_t ms, int rate) {
  const double frames = static_cast<double>(ms) * static_cast<double>(rate) * 0.001;
  return static_cast<int64_t>(std::ceil(frames));
}

// Cuts the fraction off, so the 45 frames made from 1 ms at 44100 (1.02 ms) read back as 1.
int TDelayBuffer::FramesToMs(int frames, int rate) {
  if (rate <= 0) return 0;
  return static_cast<int>(static_cast<double>(frames) / rate * 1000.0);
}

int TDelayBuffer::RoundVoices(int voices) {
  int n = voices < 0 ? 0 : (voices > kMaxVoices ? kMaxVoices : voices);
  const int width = GetVectorWidth();
  // Fills up whole vectors: with a width of 4, 5 voices become 8, while a single voice stays 1.
  if (n > 1 && width > 1) n = (n + width - 1) / width * width;
  // Rounding up can pass the maximum again, hence the second limit.
  return n > kMaxVoices ? kMaxVoices : n;
}

void TDelayBuffer::CheckBound(int voices, int64_t frames) {
  // The margin counts on both sides of each voice. The sum is 64-bit, and the per-voice test comes
  // before the product, so a huge length is refused before it is multiplied.
  const int64_t perVoice = frames + 2 * kMargin;
  if (frames < 0 || perVoice > kMaxTotalSamples || perVoice * voices > kMaxTotalSamples)
    throw TMessageError(kMessageNotEnoughMemory);
}

TDelayBuffer::TDelayBuffer(TSModul* module, int voices, int length, bool lengthInMs) : mpModule(module) {
  // Must come first, because the conversion from milliseconds uses the rate.
  mSampleRate = EnsembleRate();
  mSelectedVoice = 1;
  const int64_t frames = lengthInMs ? MsToFrames(length, mSampleRate) : length;
  mNumVoices = RoundVoices(voices);
  // Checked while the length is still 64-bit, so an oversized one throws instead of being cut to
  // int32.
  CheckBound(mNumVoices, frames);
  mLength = static_cast<int32_t>(frames);
  Reallocate();
}

TDelayBuffer::~TDelayBuffer() { ReleaseBuffers(mpVoiceBuf, true); }

int TDelayBuffer::EnsembleRate() const {
  const int rate = mpModule != nullptr && mpModule->mpEnsemble != nullptr ? mpModule->mpEnsemble->GetSampleRate() : 0;
  return rate > 0 ? rate : 44100;
}

// Walks all kMaxVoices slots, not mNumVoices, which may already hold a new count. Each slot is
// cleared as it is taken, so a second call finds nothing to free.
void TDelayBuffer::ReleaseBuffers(IAudioBuf** buffers, bool afterBlock) {
  TAudioEngine* engine = afterBlock ? RunningEngine(mpModule) : nullptr;
  for (int v = 0; v < kMaxVoices; ++v) {
    IAudioBuf* b = buffers[v];
    buffers[v] = nullptr;
    if (b == nullptr) continue;
    // A kernel may still be inside the tick with the old pointer: free after the block.
    if (engine != nullptr) engine->RetireAfterBlock(static_cast<void*>(b), &DestroyVoiceBuffer);
    else b->Destroy();
  }
}

// Reads mNumVoices, mLength and mSampleRate, so callers set these first. On failure the old
// buffers are back in place and the exception goes on; restoring the settings is left to the
// caller.
void TDelayBuffer::Reallocate() {
  IAudioBuf* old[kMaxVoices];
  for (int v = 0; v < kMaxVoices; ++v) {
    old[v] = mpVoiceBuf[v];
    mpVoiceBuf[v] = nullptr;
  }
  try {
    CheckBound(mNumVoices, mLength);
    for (int v = 0; v < mNumVoices; ++v)
      mpVoiceBuf[v] = CreateAudioBuf(1, 0, 32, 1, mSampleRate, mLength, kMargin);
  } catch (...) {
    // No voice has been given these buffers yet, so they can be destroyed at once.
    ReleaseBuffers(mpVoiceBuf, false);
    for (int v = 0; v < kMaxVoices; ++v) mpVoiceBuf[v] = old[v];
    throw;
  }
  // The voices take the new buffers before the old ones go.
  if (mpModule != nullptr && mpModule->mpDelayBuffer == this) mpModule->InitDelayVoices(true);
  ReleaseBuffers(old, true);
}

void TDelayBuffer::SetNumVoices(int voices) {
  const int n = RoundVoices(voices);
  // Compares rounded counts: with a width of 4, going from 5 to 7 voices stays at 8 and keeps the
  // buffers.
  if (n == mNumVoices) return;
  mNumVoices = n;
  try {
    Reallocate();
  } catch (...) {
    // No voices: the kernels' voices fall back to their dummy location until the next change.
    ReleaseBuffers(mpVoiceBuf, true);
    mNumVoices = 0;
    mSelectedVoice = 0;
    throw;
  }
  if (mNumVoices < mSelectedVoice) mSelectedVoice = mNumVoices;
}

int TDelayBuffer::GetLengthMs() const { return FramesToMs(mLength, mSampleRate); }

void TDelayBuffer::SetLengthMs(int ms) {
  const int64_t frames = MsToFrames(ms, mSampleRate);
  // A length past int32 is passed on as one the bound refuses, never wrapped into a small one.
  SetLength(frames > INT32_MAX ? INT32_MAX : (frames < INT32_MIN ? INT32_MIN : static_cast<int>(frames)));
}

// A failure restores the old length and shows a message instead of throwing. A negative length
// ends up there too, since CheckBound refuses it.
void TDelayBuffer::SetLength(int frames) {
  const int32_t old = mLength;
  mLength = frames;
  try {
    Reallocate();
  } catch (const std::exception& e) {
    mLength = old;
    ShowMessageTextOk(std::string("Couldn't change maximum Delay Time!\n") + e.what());
  }
}

// Voices count from 0 here, but mSelectedVoice counts from 1.
IAudioBuf* TDelayBuffer::GetVoiceBuffer(int voice) const {
  return voice >= 0 && voice < mNumVoices ? mpVoiceBuf[voice] : nullptr;
}

void TDelayBuffer::SetSelectedVoice(int voice) {
  if (voice > 0 && voice <= mNumVoices) mSelectedVoice = voice;
}

// Keeps the delay time rather than the frame count: 44100 frames at 44100 are 1000 ms and become
// 48000 frames at 48000.
void TDelayBuffer::AdaptToSampleRate() {
  const int rate = EnsembleRate();
  if (rate == mSampleRate) return;
  const int32_t oldRate = mSampleRate;
  const int32_t oldLength = mLength;
  // Taken before mSampleRate changes, since GetLengthMs divides by it.
  const int ms = GetLengthMs();
  try {
    mSampleRate = rate;
    const int64_t frames = MsToFrames(ms, rate);
    CheckBound(mNumVoices, frames);
    mLength = static_cast<int32_t>(frames);
    Reallocate();
  } catch (const std::exception& e) {
    // Reallocate left or restored the old buffers, so rate and length must go back to match them.
    mSampleRate = oldRate;
    mLength = oldLength;
    ThrowError(std::string("A DelayBuffer couldn't be adjusted to the new Samplerate. ") + e.what());
  }
}

bool TDelayBuffer::SaveToFile(const VM::QB::FileName& file) {
  const std::string name = ShortName(file);
  // Refuses a selection of 0, which is what remains after SetNumVoices has failed or set no
  // voices.
  if (mSelectedVoice < 1 || mSelectedVoice > mNumVoices || mpVoiceBuf[mSelectedVoice - 1] == nullptr) {
    ShowMessageTextOk("Couldn't save audio data to file " + name + "!\nThe delay buffer holds no voices.");
    return false;
  }
  EPtr<IProgress> progress(CreateProgress(TStr("Saving buffer to File ") + TStr(name.c_str()), TStr(""), 0, 100, 0));
  try {
    const int32_t header[7] = {mLength, 0, 0, 1, 0, mLength - 1, 60};
    EPtr<IAudioFile> out = OpenAudioFileForWriting(WithAudioFileType(file), 0, 1, 16, 1, mSampleRate, header, nullptr);
    out->SetParent(progress.Get(), 0, 100);
    out->Save(mpVoiceBuf[mSelectedVoice - 1], mLength);
    out->Finish();
    out->Close();
  } catch (const std::exception& e) {
    ShowMessageText("Couldn't save audio data to file " + name + "!\n" + e.what(), kButtonsOk);
    return false;
  }
  return true;
}

IDelayBuffer* CreateDelayBuffer(TSModul* module, int voices, int lengthMs) {
  return CreateDelayBuffer(module, voices, lengthMs, true);
}

IDelayBuffer* CreateDelayBuffer(TSModul* module, int voices, int length, bool lengthInMs) {
  // Only a failed allocation of the object itself gives null; exceptions from the constructor,
  // such as a refused length, still reach the caller.
  return new (std::nothrow) TDelayBuffer(module, voices, length, lengthInMs);
}
