// Small accessors of the module object that the ports, definitions, engine and readers share.
#include "structure/ModuleAccessors.h"

#include "base/TStr.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleFlags.h"
#include "structure/ModuleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

const ModuleTypeDescriptor* TSModul::GetTypeDescriptor() const {
  return GetModuleTypeDescriptor(mType);
}

ModuleDefinition* TSModul::GetDefinition() const { return GetModuleDefinition(mType); }

bool TSModul::IsRootModule() const {
  return mpEnsemble != nullptr && mpEnsemble->GetRootModule() == this;
}

bool TSModul::IsVoiceSpreader() const { return mType == kTypeVoiceSpreader; }
bool TSModul::IsAudio() const { return mSignalMode == kSignalAudio; }
bool TSModul::IsEventMode() const { return mSignalMode == kSignalEvent; }

int32_t TSModul::GetSnapshotIndex() const { return mId - kSnapshotIdBase; }

void TSModul::ApplyMonoSwitch() {
  if (!IsVoiceSpreader()) DoMonoSwitch();
}

float TSModul::GetInputValue(int32_t voice, int32_t input) const {
  // Outside the module's links or voices the value is 0.0, never a read past the arrays.
  if (mpMem == nullptr || voice < 0 || input < 0) return 0.0f;
  IModuleMemoryService& mem = GetModuleMemoryService();
  int32_t voices = mem.GetNumVoices(mpMem);
  if (voices <= 0) return 0.0f;
  // A one-voice memory has one value, whichever voice is asked for.
  if (voices == 1) return mem.GetInputValue(mpMem, 0, input);
  if (voice >= voices) return 0.0f;
  return mem.GetInputValue(mpMem, voice, input);
}

float TSModul::GetCurrentInputValue(int32_t input) const {
  // The instrument keeps no shown-voice number yet; voice 0 is the one the panels show.
  return GetInputValue(0, input);
}

void TSModul::ReapplyQuality() {
  SetQuality(mStoredQuality);
  mWaitingForSamples = 0;
}

void TSModul::SetPolyphonyMode(int32_t mode) {
  bool mono;
  bool second;
  switch (mode) {
    case 0: mono = true; second = false; break;
    case 1: mono = false; second = false; break;
    case 2: mono = true; second = true; break;
    case 3: mono = false; second = true; break;
    default: return;
  }
  mFlags.Set(kFlagByte3, kFlag3Monophonic, mono);
  mFlags.Set(kFlagByte3, kFlag3SecondPoly, second);
}

TSModul* TSModul::CreateChild(int32_t typeId, int32_t flag, void* /*position*/) {
  return CreateByType(this, typeId, flag);
}

int32_t TSModul::InsertChild(TSModul* child) {
  if (!InsertChildModule(child)) return -1;
  if (mpStructureItem != nullptr) UpdateStructureItem(0);
  return 0;
}

// An empty command hook.
void EmptyHook() {}

namespace {
ICtrlParamWords gDefaultWords;
ICtrlParamWords* gWords = &gDefaultWords;
}  // namespace

ICtrlParamWords& GetCtrlParamWords() { return *gWords; }
void SetCtrlParamWords(ICtrlParamWords* words) { gWords = words != nullptr ? words : &gDefaultWords; }
