// Constructors and routine-id rules of the arithmetic and logic definitions.
#include "structure/definitions/MathDefs.h"

namespace MODDEFS {

MergeDef::MergeDef() {
  // The template made both port definitions (adaptive, follows); the merger's are plain.
  mFixedOut.RemoveAt(0);
  AddFixedOut(0, kPlain);
  mGrowingIn.RemoveAt(0);
  AddGrowingIn(0, kPlain);
  UpdateGrowingStarts();
}

QuantizeDef::QuantizeDef() : ModuleDefinition(134) {
  AddFixedOut(0, kAdaptiveFollows);  // "Out", cell 0
  AddFixedOut(1, kAdaptiveFollows);  // "Err", cell 1
  AddFixedIn(0, kPlain);             // "St"
  AddFixedIn(1, kPlain);             // "Ofs"
  AddFixedIn(2, kAdaptiveFollows);   // "In"
}

std::optional<int32_t> QuantizeDef::InPortRoutineIdFor(const ModuleShape& s, int32_t index, int32_t) {
  if (index < 0 || index > 2) return std::nullopt;
  if (s.audio) {
    // "In" is input link 0, "St" link 1, "Ofs" link 2.
    static constexpr int32_t kAudioLinks[3] = {1, 2, 0};
    return kAudioLinks[index];
  }
  // "St" and "Ofs" keep the links of their entries (1 and 0); "In" becomes an event input.
  return GetInPortRoutineId(index);
}

SnapValDef::SnapValDef() : ModuleDefinition(464) {
  AddFixedOut(0, kPlain);
  AddFixedIn(0, kAdaptive);
}

SwitchDef::SwitchDef() : GIOPModuleDefinition(24) {
  UpdateGrowingStarts();
  AddFixedOut(0, kAdaptiveFollows);
  AddGrowingIn(0, kAdaptiveFollows);
  UpdateGrowingStarts();
}

}  // namespace MODDEFS
