// Port layout, memory layout, routine choice and delay-buffer creation of the delay definitions.
#include "structure/definitions/DelayDefs.h"

#include <limits>

#include "structure/definitions/KernelTables.h"
#include "structure/TSModul.h"

namespace MODDEFS {
namespace {

using KernelTables::VariantOf;

template <typename Fn>
Fn ReadSlot(Fn* slot) {
  // Accepts both a missing slot and a slot that holds null; either way the caller gets null,
  // meaning there is no routine for this combination.
  return slot != nullptr ? *slot : nullptr;
}

// States 0 and 1 count as sampled signals; any other state is treated as an event input.
bool IsSampledState(int32_t state) { return state == 0 || state == 1; }

}  // namespace

// ---- Single Delay ----

DelayDef::DelayDef() : ModuleDefinition(340) {
  // The index order matters: the routine ids, input links and kernel choice below all take input 0
  // as Dly and input 1 as In.
  AddFixedIn(0, kAdaptive);         // "Dly"
  AddFixedIn(1, kAdaptiveFollows);  // "In"
  AddFixedOut(0, kAdaptiveFollows); // "Out"
}

int32_t DelayDef::GetInPortRoutineId(int32_t index) {
  if (index == 0) return kDelayTimeId;
  if (index == 1) return kDelayInputId;
  return 0;
}

std::optional<int32_t> DelayDef::InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t portState) {
  if (index == 0) {
    // A sampled Dly is input link 1 next to In in audio mode, link 0 on its own in event mode.
    if (IsSampledState(portState)) return s.audio ? 1 : 0;
    return GetInPortRoutineId(0);
  }
  // In audio mode In takes link 0 whatever its own state, which is why a sampled Dly gets link 1.
  // In event mode it has a routine id instead of a link.
  if (index == 1) return s.audio ? 0 : GetInPortRoutineId(1);
  return std::nullopt;
}

// Counts the links that InPortRoutineIdFor hands out: audio mode with a sampled Dly needs 2, audio
// with an event Dly 1, event mode with a sampled Dly 1, and event mode with an event Dly 0. The
// two methods must be changed together.
std::optional<int32_t> DelayDef::WantedInputLinks(const ModuleShape& s) {
  const int32_t dly = s.In0Sampled() ? 1 : 0;
  return s.audio ? 1 + dly : dly;
}

// Tries the vector kernels first and falls back step by step. With 3 voices it asks the 2 to 4
// selector, then the general one, then the tables; with 9 voices it starts at the general one; a
// single voice goes straight to the tables. Each service may be absent.
Kernel DelayDef::GetAudioRoutine(TSModul* module, int32_t voices) {
  if (module == nullptr) return nullptr;
  const KernelTables::DelayServices& services = KernelTables::GetDelayServices();
  if (voices > 1 && services.vectorKernelsOn != nullptr && services.vectorKernelsOn(module)) {
    Kernel k = nullptr;
    if (voices <= 4 && services.selectTemplate2to4 != nullptr) k = services.selectTemplate2to4(module);
    else if (voices >= 5 && voices <= 8 && services.selectTemplate5to8 != nullptr)
      k = services.selectTemplate5to8(module);
    if (k == nullptr && services.selectTemplateAny != nullptr) k = services.selectTemplateAny(module);
    if (k != nullptr) return k;
  }
  return ChooseKernel(ShapeOf(*module), voices);
}

Kernel DelayDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  const bool dlyEvent = !s.In0Sampled();
  const int32_t variant = VariantOf(voices);
  // The mode field plays no part in event mode; it only selects among the audio kernels.
  if (!s.audio) return ReadSlot(KernelTables::SingleDelayEventModeKernel(dlyEvent, variant));
  return ReadSlot(KernelTables::SingleDelayAudioKernel(dlyEvent, s.modeField, variant));
}

EventRoutine DelayDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  // The routine id is looked at only in event mode, where both Dly and In may be events; an
  // unknown id gives null.
  const int32_t variant = VariantOf(voices);
  // In audio mode only Dly can be an event input.
  if (s.audio) return ReadSlot(KernelTables::DelayTimeRoutine(variant));
  if (routineId == kDelayTimeId) return ReadSlot(KernelTables::SingleDelayEventTimeRoutine(variant));
  if (routineId == kDelayInputId) return ReadSlot(KernelTables::SingleDelayEventInputRoutine(variant));
  return nullptr;
}

void DelayDef::MakeDelayBuffer(TSModul* module, IDelayBuffer** result, int32_t voices, int32_t length) {
  // On a null argument or an absent service *result is left untouched, so the caller has to set it
  // beforehand.
  if (module == nullptr || result == nullptr) return;
  const KernelTables::DelayServices& services = KernelTables::GetDelayServices();
  if (module->mSignalMode == kSignalAudio) {
    if (services.createDelayBuffer != nullptr) *result = services.createDelayBuffer(module, voices, length);
    return;
  }
  // Event mode keeps twice the length; the doubling saturates instead of wrapping.
  const int64_t doubled = static_cast<int64_t>(length) * 2;
  const int32_t eventLength = doubled > std::numeric_limits<int32_t>::max()
                                  ? std::numeric_limits<int32_t>::max()
                                  : static_cast<int32_t>(doubled);
  if (services.createDelayBufferFlag != nullptr)
    *result = services.createDelayBufferFlag(module, voices, eventLength, false);
}

// ---- Diffuser Delay ----

DelayAllPassDef::DelayAllPassDef() : ModuleDefinition(342) {
  // As with the single delay, the indices are fixed: 0 is Dly, 1 is Dffs and 2 is In, and the
  // switch below relies on them.
  AddFixedIn(0, kAdaptive);  // "Dly"
  AddFixedIn(1, kPlain);     // "Dffs"
  AddFixedIn(2, kPlain);     // "In"
  AddFixedOut(0, kPlain);    // "Out"
}

// Covers only the two inputs that can have an event routine; In at index 2 gets 0.
int32_t DelayAllPassDef::GetInPortRoutineId(int32_t index) {
  if (index == 0) return kDelayTimeId;
  if (index == 1) return kDiffusionId;
  return 0;
}

std::optional<int32_t> DelayAllPassDef::InPortRoutineIdFor(const ModuleShape&, int32_t index, int32_t portState) {
  switch (index) {
    // Independent of the module's mode, unlike the single delay: In holds link 0 and Dly takes
    // link 1 when sampled, while Dffs keeps its event routine in every case.
    case 0: return IsSampledState(portState) ? 1 : GetInPortRoutineId(0);
    case 1: return kDiffusionId;
    case 2: return 0;
    default: return std::nullopt;
  }
}

Kernel DelayAllPassDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::DiffuserDelayKernel(!s.In0Sampled(), s.modeField, VariantOf(voices)));
}

EventRoutine DelayAllPassDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  // Shares its routine with the single delay in audio mode.
  if (routineId == kDelayTimeId) return ReadSlot(KernelTables::DelayTimeRoutine(variant));
  // The diffusion routine has to match the kernel picked in ChooseKernel, which also depends on
  // whether Dly is an event input.
  if (routineId == kDiffusionId) return ReadSlot(KernelTables::DiffusionRoutine(!s.In0Sampled(), variant));
  return nullptr;
}

}  // namespace MODDEFS
