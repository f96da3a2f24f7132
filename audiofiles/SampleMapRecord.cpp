// The type part of the sampler modules in structure files: the module's sample map as a map
// body, its samples embedded when "Backup Soundfiles with Module" is on, then the grain
// properties of the granular player; and after a structure was read, the samples still without
// data are looked for. The granular delay's type part is its grain properties alone.
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "base/MessageError.h"
#include "io/TInOut.h"
#include "structure/ModuleFlags.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

namespace {

constexpr int32_t kFirstSamplerType = 220;
constexpr int32_t kLastSamplerType = 227;
constexpr unsigned kMessageNotValidFile = 20003;
constexpr int32_t kTypeGrainCloud = 225;
constexpr int32_t kTypeCloudDelay = 344;

bool IsSamplerType(int32_t type) { return type >= kFirstSamplerType && type <= kLastSamplerType; }

// The grain properties are created anew before their stored values are read, so the shape
// tables keep the shape of the default sharpness.
void ReadGrainPart(TInOut& s, TSModul& m, int32_t fileVersion) {
  if (m.mpGrainProps == nullptr) throw TMessageError(kMessageNotValidFile);
  ResetGrainProps(*m.mpGrainProps);
  ReadGrainProps(s, *m.mpGrainProps, fileVersion);
}

class SampleMapRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return IsSamplerType(m.mType) && m.mpSampleMap != nullptr ? 1 : 0; }

  void BeginStream(TSModul& top) override {
    if (top.mpEnsemble != nullptr) TAudioFileBuf::ClearAllWrittenMarks(&top.mpEnsemble->GetSampleDataRegistry());
  }

  void Write(TInOut& s, TSModul& m) override {
    const bool embed = m.mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles);
    m.mpSampleMap->WriteMapFile(s, embed);
    if (m.mType == kTypeGrainCloud && m.mpGrainProps != nullptr) WriteGrainProps(s, *m.mpGrainProps);
  }

  void Read(TInOut& s, TSModul& m, int32_t, int32_t fileVersion) override {
    if (!IsSamplerType(m.mType) || m.mpSampleMap == nullptr) throw TMessageError(kMessageNotValidFile);
    m.mpSampleMap->ReadMapFile(s, false);
    if (m.mType == kTypeGrainCloud) ReadGrainPart(s, m, fileVersion);
  }

  void AfterRead(TEnsemble& ensemble) override {
    TAudioFileBuf::LoadAllPending(&ensemble.GetSampleDataRegistry(), ensemble.GetOwner());
  }
};

SampleMapRecordHook gSampleMapRecordHook;

class GrainPropsRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return m.mpGrainProps != nullptr ? 1 : 0; }
  void Write(TInOut& s, TSModul& m) override { WriteGrainProps(s, *m.mpGrainProps); }
  void Read(TInOut& s, TSModul& m, int32_t, int32_t fileVersion) override { ReadGrainPart(s, m, fileVersion); }
};

GrainPropsRecordHook gGrainPropsRecordHook;

}  // namespace

void InstallSampleMapRecords() {
  for (int32_t type = kFirstSamplerType; type <= kLastSamplerType; ++type)
    SetTypePartHook(type, &gSampleMapRecordHook);
  SetTypePartHook(kTypeCloudDelay, &gGrainPropsRecordHook);
}
