// Kernel choice chains: definition, other subsystems' selectors, the engine's scalar tables.
#include "engine/KernelChoice.h"

#include "engine/CoreKernels.h"
#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "structure/definitions/KernelTables.h"
#include "structure/ModuleDefinition.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// Finds a module's kernel by asking sources in a fixed order and taking the first answer that is
// not null. GetModuleKernel applies the rules that end the search early, asks the definition and
// hands on to ChooseModuleKernel, which goes through the installed selectors by voice count and
// ends in SelectScalar. GetModuleAlternativeKernel puts two more selectors in front of that path.
// All of them share gSelectors and read the memory layout through MemoryOf.
constexpr int32_t kTypeAdder = 110;
constexpr int32_t kTypeMultiplier = 111;
constexpr int32_t kTypeMixer = 156;
constexpr int32_t kTypeStereoMixer = 157;
constexpr int32_t kTypeAudioTable = 208;
constexpr int32_t kTypeTable = 421;
constexpr int32_t kTypeLadder = 312;
constexpr int32_t kTypeLadderPoly = 313;
constexpr int32_t kTypeSingleDelay = 340;
constexpr int32_t kTypeDiffuserDelay = 342;
constexpr int32_t kMaxMultiInputs = 64;

KernelSelectors gSelectors;

// The layout kernels are chosen for: the build memory of a staged rebuild.
TModulMem* MemoryOf(const TSModul* m) { return m != nullptr ? BuildMem(m->mpMem) : nullptr; }

bool HasCells(const TSModul* m) {
  const TModulMem* mem = MemoryOf(m);
  return mem != nullptr && mem->mpOut != nullptr;
}

// An adaptive definition gives no kernel out of audio mode; the two delays keep theirs.
bool ExcludedAtEventRate(TSModul* m) {
  // A module without a definition is not excluded, so its search goes on.
  ModuleDefinition* def = m->GetDefinition();
  return def != nullptr && def->IsAdaptive() && !m->IsAudio() && m->mType != kTypeSingleDelay &&
         m->mType != kTypeDiffuserDelay;
}

// An empty slot and a null answer look alike to the caller, so the chain moves on after either.
// The fix-up returns kernels outside the template arena unchanged, while a template's entry stub
// may come back as the address of its body.
Kernel Ask(Kernel (*selector)(TSModul*), TSModul* m) {
  return selector != nullptr ? FixUpKernelTemplate(selector(m)) : nullptr;
}

bool IsLadder(int32_t type) { return type == kTypeLadder || type == kTypeLadderPoly; }

// Reads the memory without a null test, so callers must have checked it.
Kernel LadderKernel(const TSModul* m) {
  return ScalarKernels::GetScalarKernelForVoices(m->mType, MemoryOf(m)->mNumVoices);
}

Kernel MultiInput(int32_t type, int32_t inputs, int32_t variant) {
  KernelSelectors& s = GetKernelSelectors();
  return s.multiInputKernel != nullptr ? s.multiInputKernel(type, inputs, variant) : nullptr;
}

// The scalar table for one variant.
Kernel SelectScalar(TSModul* m, int32_t variant) {
  // Checked here as well as in GetModuleKernel, because ChooseModuleKernel and the two
  // SelectScalarKernel functions can be called directly.
  if (!HasCells(m) || ExcludedAtEventRate(m)) return nullptr;
  const int32_t type = m->mType;
  if (type < ScalarKernels::kFirstTypeId || type > ScalarKernels::kLastTypeId) return nullptr;
  const bool one = variant == KernelTables::kOneVoice;
  const int32_t n = m->mNumInPorts;
  switch (type) {
    case kTypeAdder:
    case kTypeMultiplier:
      // One input leaves nothing to add or multiply, so its value is copied; no inputs, or more
      // than 64, give null.
      if (n == 1) return one ? &CoreKernels::CopyKernelSingle : &CoreKernels::CopyKernel;
      if (n >= 2 && n <= kMaxMultiInputs) return MultiInput(type, n, variant);
      return nullptr;
    case kTypeMixer:
      return n >= 2 && n <= kMaxMultiInputs && n % 2 == 0 ? MultiInput(type, n, variant) : nullptr;
    case kTypeStereoMixer:
      // 63 is the largest multiple of 3 within kMaxMultiInputs.
      return n >= 3 && n <= 63 && n % 3 == 0 ? MultiInput(type, n, variant) : nullptr;
    case CoreKernels::kTypeUnitDelay:
      return one ? &CoreKernels::UnitDelayKernelSingle : &CoreKernels::UnitDelayKernel;
    default:
      return ScalarKernels::GetScalarKernel(type, variant);
  }
}

}  // namespace

KernelSelectors& GetKernelSelectors() { return gSelectors; }

Kernel SelectScalarKernelSingle(TSModul* m) { return SelectScalar(m, KernelTables::kOneVoice); }

Kernel SelectScalarKernel(TSModul* m) { return SelectScalar(m, KernelTables::kManyVoices); }

Kernel ChooseModuleKernel(TSModul* m) {
  TModulMem* mem = MemoryOf(m);
  if (mem == nullptr) return nullptr;
  if (IsLadder(m->mType)) return LadderKernel(m);
  const KernelSelectors& s = GetKernelSelectors();
  const int32_t voices = mem->mNumVoices;
  if (voices <= 1) {
    if (Kernel k = Ask(s.sampleKernelMono, m)) return k;
    return SelectScalarKernelSingle(m);
  }
  // Templates come before kernels by type, and in each group the matching range before the
  // any-count slot. 6 voices ask sseTemplate5to8, sseTemplateAny, sseKernel5to8, then
  // sseKernelAny; 16 voices ask only the two any-count slots.
  if (AreVectorKernelsEnabled()) {
    const bool upTo4 = voices <= 4;
    const bool upTo8 = voices >= 5 && voices <= 8;
    if (upTo4)
      if (Kernel k = Ask(s.sseTemplate2to4, m)) return k;
    if (upTo8)
      if (Kernel k = Ask(s.sseTemplate5to8, m)) return k;
    if (Kernel k = Ask(s.sseTemplateAny, m)) return k;
    if (upTo4)
      if (Kernel k = Ask(s.sseKernel2to4, m)) return k;
    if (upTo8)
      if (Kernel k = Ask(s.sseKernel5to8, m)) return k;
    if (Kernel k = Ask(s.sseKernelAny, m)) return k;
  }
  if (Kernel k = Ask(s.sampleKernel, m)) return k;
  return SelectScalarKernel(m);
}

Kernel GetModuleKernel(TSModul* m) {
  if (m == nullptr || GetModuleTypeDescriptor(m->mType) == nullptr || !HasCells(m)) return nullptr;
  // Returns a null answer too, so nothing falls back to the scalar table, and comes before the
  // audio mode rule, which therefore does not touch these types.
  if (m->mType == kTypeAudioTable || m->mType == kTypeTable) return Ask(GetKernelSelectors().tableKernel, m);
  if (ExcludedAtEventRate(m)) return nullptr;
  if (ModuleDefinition* def = m->GetDefinition()) {
    if (Kernel k = def->GetAudioRoutine(m, MemoryOf(m)->mNumVoices)) return k;
  }
  return ChooseModuleKernel(m);
}

Kernel GetModuleAlternativeKernel(TSModul* m) {
  if (m == nullptr || !HasCells(m)) return nullptr;
  // Skips the definition, which GetModuleKernel would ask before the ladder table.
  if (IsLadder(m->mType)) return LadderKernel(m);
  if (MemoryOf(m)->mNumVoices <= 1 || !AreVectorKernelsEnabled()) return GetModuleKernel(m);
  const KernelSelectors& s = GetKernelSelectors();
  if (Kernel k = Ask(s.sseDirectDelay, m)) return k;
  if (Kernel k = Ask(s.sseDirect, m)) return k;
  return GetModuleKernel(m);
}
