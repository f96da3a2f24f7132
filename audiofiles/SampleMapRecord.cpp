// The type part of the sampler modules in structure files: the module's sample map as a map
// body, its samples embedded when "Backup Soundfiles with Module" is on; and after a structure
// was read, the samples still without data are looked for.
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

bool IsSamplerType(int32_t type) { return type >= kFirstSamplerType && type <= kLastSamplerType; }

class SampleMapRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return IsSamplerType(m.mType) && m.mpSampleMap != nullptr ? 1 : 0; }

  void BeginStream(TSModul& top) override {
    if (top.mpEnsemble != nullptr) TAudioFileBuf::ClearAllWrittenMarks(&top.mpEnsemble->GetSampleDataRegistry());
  }

  void Write(TInOut& s, TSModul& m) override {
    // Types 225 and 344 carry their grain properties here as well, once the grain modules
    // store them; the map comes first.
    const bool embed = m.mFlags.Test(kFlagByte2, kFlag2BackupSoundfiles);
    m.mpSampleMap->WriteMapFile(s, embed);
  }

  void Read(TInOut& s, TSModul& m, int32_t, int32_t) override {
    if (!IsSamplerType(m.mType) || m.mpSampleMap == nullptr) throw TMessageError(kMessageNotValidFile);
    m.mpSampleMap->ReadMapFile(s, false);
  }

  void AfterRead(TEnsemble& ensemble) override {
    TAudioFileBuf::LoadAllPending(&ensemble.GetSampleDataRegistry(), ensemble.GetOwner());
  }
};

SampleMapRecordHook gSampleMapRecordHook;

}  // namespace

void InstallSampleMapRecords() {
  MapFileType();
  for (int32_t type = kFirstSamplerType; type <= kLastSamplerType; ++type)
    SetTypePartHook(type, &gSampleMapRecordHook);
}
