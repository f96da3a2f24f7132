// Tapedeck 1-Ch and 2-Ch: set-up, handlers and kernels over the deck's voice-state record.
#include "audiofiles/TapedeckKernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "audiofiles/RecordBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/FanOut.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace tapedeck {

namespace {

using C = Cells;

constexpr int32_t kTypeMono = 440;
constexpr int32_t kTypeStereo = 441;
constexpr std::array<int32_t, 5> kPointerCells = {C::kOwnerMem, C::kTape, C::kBlock, C::kRecordBlock, C::kStream};

constexpr int32_t kMinBlockSize = 102;

constexpr int32_t kRoutineRec = 119;
constexpr int32_t kRoutinePlay = 120;
constexpr int32_t kRoutineLoop = 121;
constexpr int32_t kRoutinePause = 238;
constexpr int32_t kRoutinePos = 239;
constexpr int32_t kRoutineSpeed = 247;

bool Usable(TModulMem* mem) { return Record::Usable(mem, C::kFields, C::kOwnerMem); }

// Events other than Pse are dropped while the memory has no owner or its ensemble recalls.
bool Dropped(const TModulMem* mem) {
  const TSModul* owner = mem->mpMod;
  return owner == nullptr || (owner->mpEnsemble != nullptr && owner->mpEnsemble->GetRecallDepth() != 0);
}

float Value(uint32_t bits) { return std::bit_cast<float>(bits); }

IRecordBuffer* TapeOf(const Record& r) { return r.Ptr<IRecordBuffer>(C::kTape); }
IAudioBuf* BufOf(const Record& r) {
  IRecordBuffer* tape = TapeOf(r);
  return tape != nullptr ? tape->GetAudioBuf() : nullptr;
}

// Stores the value in its output cell and sends it on event output k.
void Send(const Record& r, int32_t k, float value) {
  r.F(k) = value;
  if (auto* owner = r.Ptr<TModulMem>(C::kOwnerMem)) events::SendEventBits(owner, k, 0, std::bit_cast<uint32_t>(value));
}

// A flag cell's event state: sends `value` when the flag changes to `on`.
void SendOnChange(const Record& r, int32_t flag, int32_t k, bool on) {
  if ((r.I(flag) != 0) == on) return;
  r.SetI(flag, on ? 1 : 0);
  Send(r, k, on ? 1.0f : 0.0f);
}

double Clip(double x) {
  if (x > kClip) return kClip;
  if (x < -kClip) return -kClip;
  return x;
}

// A position taken from an event: NaN and negative positions become 0.
double Sanitized(double frames) { return frames >= 0.0 ? frames : 0.0; }

void SendLengthIfChanged(const Record& r, int32_t ms) {
  if (ms == r.I(C::kSentLength)) return;
  r.SetI(C::kSentLength, ms);
  Send(r, C::kLng, static_cast<float>(ms));
}

void LengthUpdate(const Record& r) {
  if (r.I(C::kMode) != kModeMemory) return;
  IRecordBuffer* tape = TapeOf(r);
  IAudioBuf* buf = BufOf(r);
  if (tape == nullptr || buf == nullptr || buf->GetSampleRate() <= 0) return;
  const double ms = static_cast<double>(tape->GetRecordedFrames()) * 1000.0 / buf->GetSampleRate();
  SendLengthIfChanged(r, sample::SaturatingInt(ms));
}

void UpdateStep(const Record& r) { r.F(C::kStep) = r.F(C::kRateRatio) * r.F(C::kSpeed); }

void StartRecording(const Record& r) {
  if (r.I(C::kState) == kRecording) return;
  IRecordBuffer* tape = TapeOf(r);
  const auto rate = static_cast<int32_t>(r.F(C::kEnsembleRate));
  if (tape != nullptr) tape->SetSampleRate(rate);
  if (auto* block = r.Ptr<TMultiChannelBuffer>(C::kRecordBlock)) block->mSampleRate = rate;
  if (tape != nullptr && !tape->IsDiskMode()) {
    r.SetI(C::kMode, kModeMemory);
    IAudioBuf* buf = tape->GetAudioBuf();
    if (buf != nullptr && r.F(C::kEnsembleRate) > 0.0f)
      r.F(C::kRateRatio) = static_cast<float>(buf->GetSampleRate() / static_cast<double>(r.F(C::kEnsembleRate)));
    UpdateStep(r);
  }
  r.SetI(C::kDiskFrames, 0);
  r.SetI(C::kWriteIndex, 0);
  r.SetI(C::kState, kRecording);
}

void StopRecording(const Record& r) {
  r.SetI(C::kRefresh, 1);
  if (r.I(C::kState) != kRecording) return;
  r.SetI(C::kState, kStopped);
  r.SetI(C::kLength, r.I(C::kWriteIndex));
  if (IRecordBuffer* tape = TapeOf(r)) {
    tape->SetRecordedFrames(r.I(C::kLength));
    tape->MarkModified();
  }
}

// Memory mode: the play position moved into the recording, or false when the deck stops.
bool WrapPosition(const Record& r, double* pos, int32_t len) {
  if (!(*pos >= 0.0)) *pos = 0.0;
  if (*pos < len + 1.0) return true;
  if (r.I(C::kLoop) == 0 || len <= 0) return false;
  // A position several lengths past the end comes back into the recording at once.
  *pos = 1.0 + std::fmod(*pos - 1.0, static_cast<double>(len));
  return true;
}

template <bool Stereo>
void RecordingStep(const Record& r, float inL, float inR) {
  const auto* block = r.Ptr<TMultiChannelBuffer>(C::kRecordBlock);
  const double rate = block != nullptr && block->mSampleRate > 0 ? block->mSampleRate : r.F(C::kEnsembleRate);
  const int32_t w = r.I(C::kWriteIndex);
  r.F(C::kPosOut) = rate > 0.0 ? static_cast<float>(w * 1000.0 / rate) : 0.0f;
  SendOnChange(r, C::kRecOn, C::kRec, true);
  SendOnChange(r, C::kPlayOn, C::kPlay, false);
  IAudioBuf* buf = BufOf(r);
  if (buf == nullptr || w >= buf->GetNumFrames()) {
    StopRecording(r);
    return;
  }
  if constexpr (Stereo) buf->SetSample(w, static_cast<float>(Clip(inR)), 1);
  buf->SetSample(w, static_cast<float>(Clip(inL)), 0);
  r.SetI(C::kWriteIndex, w + 1);
  if (w + 1 >= r.I(C::kCapacity)) StopRecording(r);
}

template <bool Stereo>
void PlaybackStep(const Record& r) {
  SendOnChange(r, C::kRecOn, C::kRec, false);
  SendOnChange(r, C::kPlayOn, C::kPlay, true);
  IAudioBuf* buf = BufOf(r);
  // The tape may have been replaced by a shorter one since the set-up.
  const int32_t len = buf != nullptr ? std::min(r.I(C::kLength), buf->GetNumFrames()) : 0;
  double pos = PlayPosition(r);
  if (buf == nullptr || !WrapPosition(r, &pos, len)) {
    r.SetI(C::kState, kStopped);
    SetPlayPosition(r, r.F(C::kPosFrames));
    return;
  }
  const auto i = static_cast<int32_t>(pos);
  const double f = pos - i;
  const double l0 = buf->GetSampleWrapped(i, 0), l1 = buf->GetSample(i + 1, 0);
  r.F(C::kOutL) = static_cast<float>(l0 + (l1 - l0) * f);
  if constexpr (Stereo) {
    const double r0 = buf->GetSampleWrapped(i, 1), r1 = buf->GetSample(i + 1, 1);
    r.F(C::kOutR) = static_cast<float>(r0 + (r1 - r0) * f);
  }
  const double framesPerSecond = static_cast<double>(r.F(C::kEnsembleRate)) * r.F(C::kRateRatio);
  r.F(C::kPosOut) = framesPerSecond > 0.0 ? static_cast<float>(pos * 1000.0 / framesPerSecond) : 0.0f;
  SetPlayPosition(r, pos + r.F(C::kStep));
}

template <bool Stereo>
void Kernel(TModulMem* mem) {
  const Record r(mem);
  const int32_t state = r.I(C::kState);
  if (state == kStopped) {
    SendOnChange(r, C::kRecOn, C::kRec, false);
    SendOnChange(r, C::kPlayOn, C::kPlay, false);
    r.F(C::kPosOut) = 0.0f;
    r.SetI(C::kDiskFrames, 0);
  }
  const float inL = r.InFloat(C::kInL);
  const float inR = Stereo ? r.InFloat(C::kInR) : 0.0f;
  if (r.I(C::kPause) != 0) {
    SendOnChange(r, C::kPseOn, C::kPse, true);
    const bool playing = state == kPlaying;
    r.F(C::kOutL) = playing ? 0.0f : inL;
    r.F(C::kOutR) = playing ? 0.0f : inR;
    return;
  }
  SendOnChange(r, C::kPseOn, C::kPse, false);
  r.F(C::kOutL) = inL;
  r.F(C::kOutR) = inR;
  if (r.I(C::kMode) != kModeMemory) return;
  if (state == kRecording) {
    RecordingStep<Stereo>(r, inL, inR);
    return;
  }
  if (r.I(C::kRefresh) != 0) {
    r.SetI(C::kRefresh, 0);
    LengthUpdate(r);
  }
  if (state == kPlaying) PlaybackStep<Stereo>(r);
}

// The ensemble's rate of the module, as the deck keeps it.
float EnsembleRateOf(const TSModul* m) {
  const int32_t rate = m != nullptr && m->mpEnsemble != nullptr ? m->mpEnsemble->GetSampleRate() : 0;
  return static_cast<float>(rate > 0 ? rate : 44100);
}

// The engine's audio block at set-up, the size of the blocks a disk recording hands over.
int32_t BlockSizeOf(const TSModul* m) {
  TAudioEngine* engine = nullptr;
  if (m->mpEnsemble != nullptr) engine = dynamic_cast<TAudioEngine*>(m->mpEnsemble->GetEngine());
  const int32_t frames = engine != nullptr ? engine->GetBlockFrames() : 0;
  return std::clamp(frames, kMinBlockSize, kTapedeckBlockFrames);
}

}  // namespace

double PlayPosition(const Record& r) {
  const std::array<uint32_t, 2> cells = {static_cast<uint32_t>(r.I(C::kPlayPos)), static_cast<uint32_t>(r.I(C::kPlayPos + 1))};
  return std::bit_cast<double>(cells);
}

void SetPlayPosition(const Record& r, double x) {
  const auto cells = std::bit_cast<std::array<uint32_t, 2>>(x);
  r.SetI(C::kPlayPos, static_cast<int32_t>(cells[0]));
  r.SetI(C::kPlayPos + 1, static_cast<int32_t>(cells[1]));
}

void TapedeckInitVoice(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  r.P(C::kOwnerMem) = mem;
  r.SetI(C::kVoice, 0);
  const float speed = r.F(C::kSpeed);
  if (!(speed > 0.0f && speed <= 10.0f)) r.F(C::kSpeed) = 1.0f;
  r.SetI(C::kChannels, module->mType == kTypeMono ? 1 : 2);
  r.P(C::kTape) = module->mpRecordBuffer;
  r.P(C::kBlock) = module->mpChannelBuffer[0];
  r.P(C::kRecordBlock) = module->mpChannelBuffer[1];
  r.P(C::kStream) = module->mpStream;
  const float rate = EnsembleRateOf(module);
  r.F(C::kEnsembleRate) = rate;
  r.SetI(C::kBlockSize, BlockSizeOf(module));
  IRecordBuffer* tape = module->mpRecordBuffer;
  IAudioBuf* buf = tape != nullptr ? tape->GetAudioBuf() : nullptr;
  if (tape != nullptr && tape->IsDiskMode()) {
    r.SetI(C::kMode, kModeDisk);
    r.F(C::kRateRatio) = 44100.0f / rate;
  } else {
    r.SetI(C::kMode, kModeMemory);
    r.F(C::kRateRatio) = buf != nullptr ? static_cast<float>(buf->GetSampleRate() / static_cast<double>(rate)) : 1.0f;
    r.SetI(C::kCapacity, buf != nullptr ? buf->GetNumFrames() : 0);
    r.SetI(C::kLength, tape != nullptr ? tape->GetRecordedFrames() : 0);
  }
  UpdateStep(r);
  r.SetI(C::kRefresh, 1);
  LengthUpdate(r);
}

void TapedeckUpdateMode(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  r.P(C::kTape) = module->mpRecordBuffer;
  r.SetI(C::kMode, module->mpRecordBuffer != nullptr && module->mpRecordBuffer->IsDiskMode() ? kModeDisk : kModeMemory);
  TapedeckInitVoice(mem, module);
}

void TapedeckReset(TModulMem* mem, TSModul* module) {
  if (!Usable(mem) || module == nullptr) return;
  const Record r(mem);
  StopRecording(r);
  r.SetI(C::kState, kStopped);
  r.SetI(C::kDiskFrames, 0);
  r.SetI(C::kWriteIndex, 0);
  r.F(C::kPosIn) = 0.0f;
  SetPlayPosition(r, 0.0);
}

void TapedeckSpeedHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const float x = Value(bits);
  r.F(C::kSpeed) = x > 0.0f ? x : 0.0f;  // negative and NaN speeds stand still
  UpdateStep(r);
}

void TapedeckPositionHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const float x = Value(bits);
  r.F(C::kPosIn) = x;
  const double frames = Sanitized(static_cast<double>(x) * r.F(C::kEnsembleRate) * r.F(C::kRateRatio) * 0.001);
  r.F(C::kPosFrames) = static_cast<float>(frames);
  if (r.I(C::kMode) == kModeMemory) SetPlayPosition(r, frames);
}

void TapedeckPauseHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem)) return;
  Record(mem).SetI(C::kPause, Value(bits) > 0.0f ? 1 : 0);
}

void TapedeckLoopHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  Record(mem).SetI(C::kLoop, Value(bits) > 0.0f ? 1 : 0);
}

void TapedeckPlayHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  const int32_t state = r.I(C::kState);
  if (state == kRecording || r.I(C::kMode) != kModeMemory) return;
  if (!(Value(bits) > 0.0f)) {
    r.SetI(C::kState, kStopped);
    SetPlayPosition(r, r.F(C::kPosFrames));
    return;
  }
  r.SetI(C::kRefresh, 1);
  SetPlayPosition(r, r.F(C::kPosFrames));
  IRecordBuffer* tape = TapeOf(r);
  if (tape != nullptr && tape->HasContent()) r.SetI(C::kState, kPlaying);
}

void TapedeckRecHandlerMono(TModulMem* mem, int32_t, uint32_t bits) {
  if (!Usable(mem) || Dropped(mem)) return;
  const Record r(mem);
  if (r.I(C::kMode) != kModeMemory) return;
  if (Value(bits) > 0.0f) {
    if (r.I(C::kState) == kRecording) return;
    r.SetI(C::kState, kStopped);
    StartRecording(r);
  } else if (r.I(C::kState) == kRecording) {
    StopRecording(r);
  }
}

void TapedeckKernel1Ch(TModulMem* mem) { Kernel<false>(mem); }
void TapedeckKernel2Ch(TModulMem* mem) { Kernel<true>(mem); }

void InstallTapedeckKernels() {
  for (int32_t type : {kTypeMono, kTypeStereo})
    RegisterPointerCells(type, kPointerCells.data(), static_cast<int32_t>(kPointerCells.size()));
  sample::RegisterFixedMonoSampleKernel(kTypeMono, &TapedeckKernel1Ch);
  sample::RegisterFixedMonoSampleKernel(kTypeStereo, &TapedeckKernel2Ch);
  sample::RegisterSampleEventRoutine(kRoutineRec, nullptr, &TapedeckRecHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePlay, nullptr, &TapedeckPlayHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutineLoop, nullptr, &TapedeckLoopHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePause, nullptr, &TapedeckPauseHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutinePos, nullptr, &TapedeckPositionHandlerMono);
  sample::RegisterSampleEventRoutine(kRoutineSpeed, nullptr, &TapedeckSpeedHandlerMono);
}

}  // namespace tapedeck
