// Constructors and routine-id rules of the mixer definitions.
#include "structure/definitions/MixerDefs.h"

namespace MODDEFS {

MixerDef::MixerDef() : GIOPModuleDefinition(156) {
  AddFixedOut(0, kPlain);   // "Out"
  AddGrowingIn(0, kPlain);  // "Lvl"
  AddGrowingIn(1, kPlain);  // "In"
  UpdateGrowingStarts();
}

int32_t MixerDef::GetInPortRoutineId(int32_t index) {
  IPDefinition* def = GetInPortDefinition(index);
  const InPortEntry* entry = def != nullptr ? def->GetPortEntry() : nullptr;
  return entry != nullptr ? entry->routineId + index / 2 : -1;
}

std::optional<int32_t> MixerDef::InPortRoutineIdFor(const ModuleShape&, int32_t index, int32_t) {
  if (index < 0) return std::nullopt;
  if (index % 2 == 0) return GetInPortRoutineId(index);  // Lvl: the channel's level routine
  return (index - 1) / 2;                                 // In: the channel's input link
}

StereoMixerDef::StereoMixerDef() : GIOPModuleDefinition(157) {
  AddFixedOut(0, kPlain);   // "L"
  AddFixedOut(1, kPlain);   // "R"
  AddGrowingIn(0, kPlain);  // "Lvl"
  AddGrowingIn(1, kPlain);  // "Pan"
  AddGrowingIn(2, kPlain);  // "In"
  UpdateGrowingStarts();
}

int32_t StereoMixerDef::GetInPortRoutineId(int32_t index) {
  IPDefinition* def = GetInPortDefinition(index);
  const InPortEntry* entry = def != nullptr ? def->GetPortEntry() : nullptr;
  return entry != nullptr ? entry->routineId + index / 3 : -1;
}

std::optional<int32_t> StereoMixerDef::InPortRoutineIdFor(const ModuleShape&, int32_t index, int32_t) {
  if (index < 0) return std::nullopt;
  if (index % 3 != 2) return GetInPortRoutineId(index);  // Lvl or Pan routine of the channel
  return (index - 2) / 3;                                 // In: the channel's input link
}

}  // namespace MODDEFS
