// The module buffer service: delay buffers follow the voice memory and the sample rate; tape
// decks get their tape, block buffers and disk stream.
#include "audiofiles/ModuleBuffers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "audiofiles/DelayBuffer.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "audiofiles/RecordBuffer.h"
#include "audiofiles/TapedeckKernels.h"
#include "engine/TModulMem.h"
#include "base/MessageBox.h"
#include "engine/TModulMem.h"
#include "engine/KernelRegistry.h"
#include "kernels/sample/CloudDelay.h"
#include "kernels/sample/DelayLine.h"
#include "io/TFileName.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/definitions/DelayDefs.h"
#include "structure/definitions/KernelTables.h"

namespace {

constexpr int32_t kTypeScope = 26;
constexpr int32_t kTypeSingleDelay = 340;
constexpr int32_t kTypeCloudDelay = sample::clouddelay::kTypeCloudDelay;

bool HasDelayBuffer(int32_t type) { return type == kTypeScope || (type >= 340 && type <= 344); }

int32_t EnsembleRate(const TSModul* m) {
  const int32_t rate = m->mpEnsemble != nullptr ? m->mpEnsemble->GetSampleRate() : 0;
  return rate > 0 ? rate : 44100;
}

// A Single Delay at event rate keeps its length in frames, apart from the sample rate.
bool FollowsSampleRate(const TSModul* m) { return m->mType != kTypeSingleDelay || m->mSignalMode == kSignalAudio; }

class ModuleBufferService final : public IModuleBufferService {
 public:
  void CreateTypeMemory(TSModul* m) override {
    if (HasDelayBuffer(m->mType)) CreateDelayBufferOf(m);
    else if (m->IsTapedeck()) CreateTapedeckMemory(m);
  }

  void DeleteTypeMemory(TSModul* m) override {
    if (m->mpDelayBuffer != nullptr) m->mpDelayBuffer->Destroy();
    m->mpDelayBuffer = nullptr;
    delete m->mpRecordBuffer;
    m->mpRecordBuffer = nullptr;
    for (TMultiChannelBuffer*& b : m->mpChannelBuffer) {
      delete b;
      b = nullptr;
    }
    delete m->mpStream;
    m->mpStream = nullptr;
  }

  void InitDelayVoices(TSModul* m) override {
    if (m->mpMem == nullptr) return;
    if (m->mpDelayBuffer != nullptr) {
      try {
        m->mpDelayBuffer->SetNumVoices(GetModuleMemoryService().GetNumVoices(m->mpMem));
      } catch (const std::exception& e) {
        // The buffer is left without voices; the kernels fall back to their dummy location.
        ShowMessageTextOk(e.what());
      }
    }
    SetUpDelayVoices(m);
  }

  void ResetBuffers(TSModul* m) override {
    if (m->mpDelayBuffer != nullptr && FollowsSampleRate(m)) {
      try {
        m->mpDelayBuffer->AdaptToSampleRate();
      } catch (const std::exception& e) {
        ShowMessageTextOk(e.what());
      }
    }
    if (m->mpRecordBuffer != nullptr) m->mpRecordBuffer->AdaptToSampleRate();
    for (TMultiChannelBuffer* b : m->mpChannelBuffer)
      if (b != nullptr) b->mSampleRate = EnsembleRate(m);
  }

  // A disk recording closes its file through the reset's stream job (next timer tick).
  void StopTapedeck(TSModul* m) override { tapedeck::TapedeckReset(DeckMemory(m), m); }

  void UpdateTapedeck(TSModul* m, bool keep) override {
    IRecordBuffer* tape = m->mpRecordBuffer;
    if (tape == nullptr) return;
    if (m->mpFileName == nullptr) m->mpFileName = NewFileName();
    if (m->mpFileName != nullptr) m->mpFileName->SetFrom(tape->GetFileName());
    m->mLength = static_cast<float>(tape->GetLengthMs()) * 0.001f;
    if (!keep) tapedeck::TapedeckInitVoice(DeckMemory(m), m);
    m->UpdateViews(0);
  }

  void OverwriteTapedeckFile(TSModul* m) override {
    if (m->mpRecordBuffer != nullptr) m->mpRecordBuffer->SaveIfNamed();
  }

  void ReinitTapedeckMode(TSModul* m) override {
    UpdateTapedeck(m, true);
    tapedeck::TapedeckUpdateMode(DeckMemory(m), m);
  }

 private:
  // The span of a voice's buffer; empty when the buffer has none for it.
  static sample::delayline::VoiceSpan VoiceSpanOf(IDelayBuffer* buffer, int32_t voice) {
    sample::delayline::VoiceSpan span;
    if (IAudioBuf* b = buffer != nullptr ? buffer->GetVoiceBuffer(voice) : nullptr; b != nullptr && b->GetNumFrames() > 0) {
      span.begin = static_cast<float*>(b->GetSamplePtr(0, 0));
      span.end = span.begin + b->GetNumFrames();
    }
    return span;
  }

  // Binds every voice slot of the memory to its voice buffer (kept content and write position),
  // through the set-up the module's delay family registered.
  static void SetUpDelayVoices(TSModul* m) {
    const sample::delayline::DelayVoiceSetUp setUp = sample::delayline::GetDelayVoiceSetUp(m->mType);
    if (setUp == nullptr) return;
    // The binding copies the samples per millisecond: the memory gets its factor first.
    m->UpdateRateFactor();
    TModulMem* mem = BuildMem(m->mpMem);
    IDelayBuffer* buffer = m->mpDelayBuffer;
    const int32_t slots = mem->mNumVoices <= 1 ? 1 : mem->Lanes();
    for (int32_t v = 0; v < slots; ++v) setUp(mem, m, v, buffer, VoiceSpanOf(buffer, v));
  }

  static void CreateDelayBufferOf(TSModul* m) {
    if (m->mpDelayBuffer != nullptr || m->mpMem == nullptr) return;
    const int32_t voices = GetModuleMemoryService().GetNumVoices(m->mpMem);
    const int32_t length = DelayLengthSetting(*m);
    try {
      if (m->mType == kTypeSingleDelay) MODDEFS::DelayDef::MakeDelayBuffer(m, &m->mpDelayBuffer, voices, length);
      else m->mpDelayBuffer = CreateDelayBuffer(m, voices, length);
    } catch (const std::exception& e) {
      m->mpDelayBuffer = nullptr;
      ShowMessageTextOk(std::string("Couldn't change maximum Delay Time!\n") + e.what());
    }
  }

  void CreateTapedeckMemory(TSModul* m) {
    const int32_t channels = m->mType == 440 ? 1 : 2;
    if (m->mpRecordBuffer == nullptr) {
      m->mpRecordBuffer = CreateRecordBuffer(m, channels, kNewTapeLengthMs);
      if (m->mpRecordBuffer == nullptr) throw std::bad_alloc();
      if (m->mpRecordBuffer->IsDiskMode())
        m->mpRecordBuffer->CreateRecordingFile(VM::QB::FileName(m->mpRecordBuffer->GetFileName()));
      UpdateTapedeck(m, true);
    }
    for (TMultiChannelBuffer*& b : m->mpChannelBuffer)
      if (b == nullptr) b = new TMultiChannelBuffer(channels, channels, EnsembleRate(m), kTapedeckBlockFrames);
    if (m->mpStream == nullptr) m->mpStream = new THDStreaming();
    // The memory just laid out (the staged one during a rebuild) takes the deck's objects.
    tapedeck::TapedeckInitVoice(DeckMemory(m), m);
  }

  static TModulMem* DeckMemory(TSModul* m) { return BuildMem(m->mpMem); }
};

ModuleBufferService gService;

// The Cloud Delay's buffer view draws the voice its delay buffer selects (voice 0 with one).
void CloudDelayView(TModulMem* mem, float* curve, int32_t width, int32_t height) {
  const IDelayBuffer* buffer = mem != nullptr && mem->mpMod != nullptr ? mem->mpMod->mpDelayBuffer : nullptr;
  const int32_t selected = buffer != nullptr && mem->mNumVoices > 1 ? buffer->GetSelectedVoice() - 1 : 0;
  sample::clouddelay::CloudDelayGraph(mem, selected < 0 ? 0 : selected, curve, width, height);
}

IDelayBuffer* MakeInMs(TSModul* m, int32_t voices, int32_t length) { return CreateDelayBuffer(m, voices, length); }
IDelayBuffer* MakeWithFlag(TSModul* m, int32_t voices, int32_t length, bool inMs) {
  return CreateDelayBuffer(m, voices, length, inMs);
}

}  // namespace

int32_t DelayLengthSetting(const TSModul& module) {
  const float ms = module.mLength;
  if (!(ms >= 0.0f)) return 0;  // NaN too
  if (ms >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);
}

void InstallModuleBuffers() {
  SetModuleBufferService(&gService);
  // The ensemble's audio clipboard lets go of the buffer it held.
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.releaseAudioBuffer = [](IAudioBuf* buffer) { buffer->Destroy(); };
  SetEnsembleHooks(hooks);
  KernelTables::DelayServices& delay = KernelTables::GetDelayServices();
  delay.createDelayBuffer = &MakeInMs;
  delay.createDelayBufferFlag = &MakeWithFlag;
  InstallTapedeckRecords();
  tapedeck::InstallTapedeckKernels();
  kernels::GetKernelRegistry().SetGraph(kTypeCloudDelay, &CloudDelayView, &CloudDelayView);
}
