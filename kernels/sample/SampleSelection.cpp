// Slot tables of the sample module types and the selectors over them.
#include "kernels/sample/SampleSelection.h"

#include <array>

#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/TModulMem.h"
#include "kernels/sample/BeatLoopKernels.h"
#include "kernels/sample/CloudDelay.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/GrainCloud.h"
#include "kernels/sample/LookupKernels.h"
#include "kernels/sample/Multiplex.h"
#include "kernels/sample/ResynthKernels.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SamplerKernels.h"
#include "kernels/sample/SamplerLoopKernels.h"
#include "kernels/sample/Scope.h"
#include "structure/ModuleServices.h"
#include "structure/Port.h"
#include "structure/TSModul.h"

namespace sample {

namespace {

// Keeps two tables, one of kernels and voice set-ups by module type and one of event handler pairs
// by routine id, and answers the engine's look-ups from them. InstallSampleKernels lets each
// family register its entries and then hands the selectors, event resolvers and set-up routine to
// the engine. A module's kernel is picked at the time of the call from its type, quality, sample
// map and F input, so a change in one of these takes effect only when the selector is asked again.
// Look-ups without a slot give null, and registrations outside the tables return false.
constexpr int32_t kFirstRoutine = 60;
constexpr int32_t kLastRoutine = 247;
// Lies outside the quality index 0 to 2 of the kernel tables, so ModuleKernelKey refuses it.
constexpr int32_t kQualityPending = 3;
constexpr int32_t kPlayerBase = 10;  // where the players of the sample types begin

// A null entry means nothing was registered for that combination. fixedMono, once set, takes
// precedence over the whole mono table.
struct TypeSlots {
  int32_t type = 0;
  Kernel poly[2][2][3] = {};  // [stereo][F connected][quality]
  Kernel mono[2][2][3] = {};
  Kernel fixedMono = nullptr;
  PolyVoiceSetUp polySetUp = nullptr;
  MonoVoiceSetUp monoSetUp = nullptr;
};

// The sample and buffer types of the tables.
constexpr std::array<int32_t, 15> kTypes = {220, 221, 222, 223, 224, 225, 226, 227, 343, 344, 440, 441, 26, 246, 0};
std::array<TypeSlots, kTypes.size()> gSlots = [] {
  std::array<TypeSlots, kTypes.size()> s{};
  for (size_t i = 0; i < kTypes.size(); ++i) s[i].type = kTypes[i];
  return s;
}();

// The test for type <= 0 also keeps the closing 0 entry of kTypes from matching a module.
TypeSlots* SlotsOf(int32_t type) {
  if (type <= 0) return nullptr;
  for (TypeSlots& s : gSlots)
    if (s.type == type) return &s;
  return nullptr;
}

struct RoutinePair {
  EventRoutine poly = nullptr;
  EventRoutine mono = nullptr;
};
// One pair per id with both ends included: 247 - 60 + 1 = 188 pairs, so routine 129 sits at index
// 69.
std::array<RoutinePair, kLastRoutine - kFirstRoutine + 1> gRoutines{};

RoutinePair* RoutineOf(int32_t id) {
  if (id < kFirstRoutine || id > kLastRoutine) return nullptr;
  return &gRoutines[static_cast<size_t>(id - kFirstRoutine)];
}

// Port 3 exists only with at least four in ports, hence the count test before the access. Types
// other than the Sampler Loop give false and use the unconnected column.
bool IsFConnected(const TSModul* m) {
  if (m->mType != kTypeSamplerLoop || m->mNumInPorts <= 3 || m->mppInPort == nullptr) return false;
  const TInPort* f = m->mppInPort[3];
  return f != nullptr && f->GetSource() != nullptr;
}

// The fixed mono kernel is tested before the key is built, so a type that has one gets it even
// while its quality is 3. The other kernels need a valid key.
Kernel Choose(TSModul* m, bool mono) {
  if (m == nullptr) return nullptr;
  TypeSlots* s = SlotsOf(m->mType);
  if (s == nullptr) return nullptr;
  if (mono && s->fixedMono != nullptr) return s->fixedMono;
  KernelKey key;
  if (!ModuleKernelKey(m, &key)) return nullptr;
  const auto st = static_cast<size_t>(key.stereo), fc = static_cast<size_t>(key.fConnected);
  const auto q = static_cast<size_t>(key.quality);
  return mono ? s->mono[st][fc][q] : s->poly[st][fc][q];
}

}  // namespace

// On false the key is left as it was. A module without a map counts as not stereo.
bool ModuleKernelKey(TSModul* m, KernelKey* key) {
  const int32_t q = m->GetQuality();
  if (q < 0 || q > 2) return false;
  key->quality = q;
  key->stereo = m->mpSampleMap != nullptr && GetSampleZones().HasMultiChannelEntries(m->mpSampleMap);
  key->fConnected = IsFConnected(m);
  return true;
}

// Both forms are written together, so a second registration for the same key replaces the poly and
// the mono kernel, also with null.
bool RegisterSampleKernel(int32_t typeId, const KernelKey& key, Kernel poly, Kernel mono) {
  TypeSlots* s = SlotsOf(typeId);
  if (s == nullptr || key.quality < 0 || key.quality > 2) return false;
  const auto st = static_cast<size_t>(key.stereo), fc = static_cast<size_t>(key.fConnected);
  s->poly[st][fc][static_cast<size_t>(key.quality)] = poly;
  s->mono[st][fc][static_cast<size_t>(key.quality)] = mono;
  return true;
}

bool RegisterFixedMonoSampleKernel(int32_t typeId, Kernel mono) {
  TypeSlots* s = SlotsOf(typeId);
  if (s == nullptr) return false;
  s->fixedMono = mono;
  return true;
}

bool RegisterSampleEventRoutine(int32_t routineId, EventRoutine poly, EventRoutine mono) {
  RoutinePair* r = RoutineOf(routineId);
  if (r == nullptr) return false;
  *r = {poly, mono};
  return true;
}

bool RegisterSampleVoiceSetUp(int32_t typeId, PolyVoiceSetUp poly, MonoVoiceSetUp mono) {
  TypeSlots* s = SlotsOf(typeId);
  if (s == nullptr) return false;
  s->polySetUp = poly;
  s->monoSetUp = mono;
  return true;
}

Kernel GetSampleModuleKernel(TSModul* m) { return Choose(m, false); }
Kernel GetSampleModuleKernelMono(TSModul* m) { return Choose(m, true); }

EventRoutine GetSampleModuleEventRoutine(int32_t id) {
  const RoutinePair* r = RoutineOf(id);
  return r != nullptr ? r->poly : nullptr;
}

EventRoutine GetSampleModuleEventRoutineMono(int32_t id) {
  const RoutinePair* r = RoutineOf(id);
  return r != nullptr ? r->mono : nullptr;
}

// Works on the memory BuildMem returns for the module, and does nothing without that memory, its
// outputs or a table entry for the type.
void RunSampleVoiceSetUp(TSModul* module) {
  if (module == nullptr) return;
  TModulMem* mem = BuildMem(module->mpMem);
  TypeSlots* s = SlotsOf(module->mType);
  if (mem == nullptr || mem->mpOut == nullptr || s == nullptr) return;
  const int32_t slots = VoiceSlots(mem);
  if (mem->mNumVoices <= 1) {
    if (s->monoSetUp != nullptr) s->monoSetUp(mem, module);
  } else if (s->polySetUp != nullptr) {
    // Runs over all lanes rather than just mNumVoices, so the lanes beyond the current voices are
    // set up too.
    for (int32_t v = 0; v < slots; ++v) s->polySetUp(mem, module, v);
  }
  // Clearing follows the set-up, so values the set-up wrote to these cells do not survive. The
  // mNumOut test makes sure the last cleared cell, kHeldR, exists in this type's record.
  if (module->GetQuality() == kQualityPending && mem->mNumOut > kPlayerBase + player::kHeldR) {
    // The module leaves the process list until its samples arrive: its outputs go to 0.
    for (int32_t v = 0; v < slots; ++v)
      for (int32_t f = player::kOutL; f <= player::kHeldR; ++f) mem->SetCellValue(kPlayerBase + f, v, 0.0f);
  }
}

// The families register first, so the tables are filled when the engine receives the selectors.
// SetSampleModuleEventResolvers takes the mono resolver before the poly one, the reverse of the
// kernel selectors above it.
void InstallSampleKernels() {
  RegisterSamplerFamily();
  delayline::InstallDelayLineKernels();
  RegisterLookupFamily();
  RegisterMultiplexFamily();
  RegisterSamplerLoopFamily();
  scope::RegisterScopeFamily();
  RegisterGrainCloudFamily();
  clouddelay::RegisterCloudDelayFamily();
  RegisterResynthFamily();
  RegisterBeatLoopFamily();
  KernelSelectors& k = GetKernelSelectors();
  k.sampleKernel = &GetSampleModuleKernel;
  k.sampleKernelMono = &GetSampleModuleKernelMono;
  SetSampleModuleEventResolvers(&GetSampleModuleEventRoutineMono, &GetSampleModuleEventRoutine);
  SetSampleVoiceSetUp(&RunSampleVoiceSetUp);
}

}  // namespace sample
