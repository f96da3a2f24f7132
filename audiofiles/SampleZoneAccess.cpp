// What the sample voices read of maps and entries: the sample kernels' view of this subsystem.
#include "audiofiles/SampleZoneAccess.h"

#include <algorithm>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "kernels/sample/SampleZones.h"

namespace {

class TSampleZoneAccess : public sample::ISampleZones {
 public:
  TAudioFileMapEntry* GetZoneEntry(TAudioFileMap* map, int32_t key, int32_t velocity) override {
    return map != nullptr ? map->GetZoneEntry(key, velocity) : nullptr;
  }

  bool Describe(const TAudioFileMapEntry* e, sample::ZoneInfo* info) override {
    if (e == nullptr || e->mpBuffer == nullptr || !e->mpBuffer->HasData()) return false;
    IAudioBuf* a = e->mpBuffer->GetAudioBuf();
    // The players read 32-bit float frames, one array per channel.
    if (a == nullptr || a->IsFloat() == 0 || a->IsInterleaved() != 0 || a->GetBitsPerSample() != 32) return false;
    const int32_t frames = a->GetNumFrames();
    const int32_t channels = a->GetNumChannels();
    if (frames <= 0 || channels <= 0) return false;
    info->frames = frames;
    info->channels = channels;
    info->sampleRate = a->GetSampleRate();
    info->lengthMs = a->GetLengthMs();
    info->rateFactor = e->mStepPerHz;
    info->reverse = e->mReverse;
    info->loopOn = e->mLoopOn;
    info->pingPong = e->mLoopAlternating;
    info->loopInRelease = e->mLoopParam3;
    // The editor may move the loop meanwhile: each end is read once, and the pair is made to
    // lie inside the data (an end not above the start is an empty loop), so no wrap reads past
    // the margin.
    const int32_t loopStart = e->mLoopStart.load();
    const int32_t loopEnd = e->mLoopEnd.load();
    info->loopStart = std::clamp(loopStart, 0, frames);
    info->loopEnd = std::clamp(loopEnd, info->loopStart, frames);
    info->gainDb = e->mGain;
    info->pan = e->mPan;
    info->rootKey = e->mRootKey;
    info->fineTune = e->mFine;
    info->phaseAlign = e->mPhaseAlign;
    info->marks = e->mpBuffer->GetMarkTable();
    info->sixteenths = e->mSliceCount;
    info->data[0] = static_cast<const float*>(a->GetSamplePtr(0, 0));
    info->data[1] = static_cast<const float*>(a->GetSamplePtr(0, channels > 1 ? 1 : 0));
    return info->data[0] != nullptr && info->data[1] != nullptr;
  }

  bool AlignChunk(const TAudioFileMapEntry* e, int32_t* start, float* length) override {
    if (e == nullptr || e->mpBuffer == nullptr || !e->mpBuffer->HasAnalysis()) return false;
    IAudioAnalysis* analysis = e->mpBuffer->GetAnalysis();
    if (analysis == nullptr || analysis->GetMarks() == nullptr) return false;
    analysis->GetPeriod(*start, *length);
    return true;
  }

  bool HasMultiChannelEntries(const TAudioFileMap* map) override {
    return map != nullptr && map->HasMultiChannelEntries();
  }

  void SetCurrentEntry(TAudioFileMap* map, TAudioFileMapEntry* entry) override {
    if (map != nullptr) map->mpLastPlayedEntry.store(entry, std::memory_order_release);
  }
};

}  // namespace

void InstallSampleZoneAccess() {
  static TSampleZoneAccess access;
  sample::SetSampleZones(&access);
}
