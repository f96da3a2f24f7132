// Port layout, memory layout and routine choice of Stereo Pan, Crossfade and GIOPTest.
#include "structure/definitions/PanXFadeDefs.h"

#include "structure/definitions/KernelTables.h"
#include "structure/TSModul.h"

namespace MODDEFS {
namespace {

// Describes the ports of three module types and, for Stereo Pan and Crossfade, picks the kernel
// and event routines that fit a module's shape. Each port gets a routine id equal to a base plus
// its index, and ChooseEventRoutine subtracts the base again to find the port. ChannelsOf checks
// that the port counts fit together before a channel count is used to pick a table entry. ReadSlot
// then turns a table slot into a function pointer, passing on null when there is no slot, so
// callers must expect a null kernel or routine.
template <typename Fn>
Fn ReadSlot(Fn* slot) {
  return slot != nullptr ? *slot : nullptr;
}

}  // namespace

// ---- Stereo Pan ----

AudioStereoPanDef::AudioStereoPanDef() : GIOPModuleDefinition(159) {
  // The single fixed "Pan" input serves every channel. With k channels the module has k + 1 inputs
  // and 2k outputs, the relation ChannelsOf tests.
  AddFixedIn(0, kAdaptiveFollows);    // "Pan"
  AddGrowingIn(1, kAdaptiveFollows);  // "In"
  AddGrowingOut(0, kAdaptiveFollows); // "L"
  AddGrowingOut(1, kAdaptiveFollows); // "R"
  UpdateGrowingStarts();
}

void AudioStereoPanDef::ApplyModuleDefaults(TSModul* module) {
  if (module != nullptr) module->SetModeBits(KernelTables::kLawCurved, false);
}

int32_t AudioStereoPanDef::GetInPortRoutineId(int32_t index) {
  // Gives 9058 for "Pan" and 9059 to 9066 for the inputs of channels 0 to 7; other indices give 0.
  if (index >= 0 && index <= kMaxChannels) return kPanRoutineId + index;
  return 0;
}

std::optional<int32_t> AudioStereoPanDef::OutPortCellFor(const ModuleShape& s, int32_t index) {
  if (s.audio) return index;
  // In event mode each channel spans three cells, with L and R in the second and third. Output 3,
  // the R of channel 1, gets 3 * 1 + 2 = 5. This must agree with WantedValueCells: two channels
  // have 4 outputs and 3 inputs, so 7 cells, and the outputs take 1, 2, 4 and 5.
  return 3 * (index / 2) + (index % 2 == 0 ? 1 : 2);
}

int32_t AudioStereoPanDef::ChannelsOf(const ModuleShape& s) {
  // Four outputs and three inputs make two channels; four outputs with four inputs give 0, and the
  // choosers then return null.
  const int32_t k = s.numOut / 2;
  // A corrupt input count would leave the routines reading links or cells that do not exist.
  return (k >= 1 && k <= kMaxChannels && s.numIn == k + 1) ? k : 0;
}

Kernel AudioStereoPanDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  const int32_t k = ChannelsOf(s);
  if (k == 0) return nullptr;
  return ReadSlot(KernelTables::StereoPanKernel(KernelTables::LawOf(s.modeField), k,
                                                KernelTables::VariantOf(voices)));
}

EventRoutine AudioStereoPanDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t law = KernelTables::LawOf(s.modeField);
  const int32_t variant = KernelTables::VariantOf(voices);
  if (routineId == kPanRoutineId) {
    const int32_t k = ChannelsOf(s);
    if (k == 0) return nullptr;
    return ReadSlot(KernelTables::StereoPanControlRoutine(law, k, variant));
  }
  // Input routines depend on the input number, not on the channel count: id 9061 means input 3,
  // the "In" of channel 2.
  if (routineId > kPanRoutineId && routineId <= kPanRoutineId + KernelTables::kMaxPanInputs)
    return ReadSlot(KernelTables::StereoPanInputRoutine(law, routineId - kPanRoutineId, variant));
  return nullptr;
}

// ---- Crossfade ----

AudioXFadeDef::AudioXFadeDef() : GIOPModuleDefinition(158) {
  AddFixedIn(0, kAdaptiveFollows);     // "X"
  // "In0" is added before "In1", which gives channel c its inputs at 1 + 2c and 2 + 2c.
  AddGrowingIn(1, kAdaptiveFollows);   // "In0"
  AddGrowingIn(2, kAdaptiveFollows);   // "In1"
  AddGrowingOut(0, kAdaptiveFollows);  // "Out"
  UpdateGrowingStarts();
}

void AudioXFadeDef::ApplyModuleDefaults(TSModul* module) {
  if (module != nullptr) module->SetModeBits(KernelTables::kLawCurved, false);
}

int32_t AudioXFadeDef::GetInPortRoutineId(int32_t index) {
  if (index >= 0 && index <= KernelTables::kMaxXFadeInputs) return kXRoutineId + index;
  return 0;
}

int32_t AudioXFadeDef::ChannelsOf(const ModuleShape& s) {
  const int32_t k = s.numOut;
  // Each channel has two inputs and one output beside the shared "X", so three outputs need seven
  // inputs.
  return (k >= 1 && k <= AudioStereoPanDef::kMaxChannels && s.numIn == 2 * k + 1) ? k : 0;
}

Kernel AudioXFadeDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  const int32_t k = ChannelsOf(s);
  if (k == 0) return nullptr;
  return ReadSlot(KernelTables::CrossfadeKernel(KernelTables::LawOf(s.modeField), k,
                                                KernelTables::VariantOf(voices)));
}

EventRoutine AudioXFadeDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t law = KernelTables::LawOf(s.modeField);
  const int32_t variant = KernelTables::VariantOf(voices);
  // The "X" routine is picked by channel count, so it needs a valid shape. The input routines
  // below are picked by input number: 9004 is input 4, the "In1" of channel 1.
  if (routineId == kXRoutineId) {
    const int32_t k = ChannelsOf(s);
    if (k == 0) return nullptr;
    return ReadSlot(KernelTables::CrossfadeControlRoutine(law, k, variant));
  }
  if (routineId > kXRoutineId && routineId <= kXRoutineId + KernelTables::kMaxXFadeInputs)
    return ReadSlot(KernelTables::CrossfadeInputRoutine(law, routineId - kXRoutineId, variant));
  return nullptr;
}

// ---- GIOPTest ----

GIOPTestDef::GIOPTestDef() : GIOPModuleDefinition(502) {
  AddFixedIn(0, kPlain);               // "+"
  AddFixedIn(1, kAdaptive);            // "-"
  AddFixedIn(2, kPlain);               // "*"
  // The growing entries continue the numbering after the fixed ones. With g groups the module has
  // 3 + 4g inputs and 2 + 3g outputs, so two groups make 11 and 8.
  AddGrowingIn(3, kAdaptiveFollows);   // "0"
  AddGrowingIn(4, kAdaptiveFollows);   // "1"
  AddGrowingIn(5, kAdaptive);          // "2"
  AddGrowingIn(6, kAdaptiveFollows);   // "3"
  AddFixedOut(0, kPlain);              // "Out1"
  AddFixedOut(1, kAdaptive);           // "Out2"
  AddGrowingOut(2, kAdaptiveFollows);  // "0"
  AddGrowingOut(3, kAdaptive);         // "1"
  AddGrowingOut(4, kAdaptiveFollows);  // "2"
  UpdateGrowingStarts();
}

}  // namespace MODDEFS
