// Port layout, memory layout and routine choice of the relay and router definitions.
#include "structure/definitions/RelayRouterDefs.h"

#include "structure/definitions/KernelTables.h"
#include "structure/TSModul.h"

namespace MODDEFS {
namespace {

using KernelTables::VariantOf;

// Describes six switching modules: Selector, Distributor, the two many-way routers, Relay and
// Router. Each definition lays out its ports, states how many input links its shape needs, and
// picks a kernel and event routines from KernelTables by shape and voice variant. Routine ids tie
// the parts together: GetInPortRoutineId hands one out per input port, and ChooseEventRoutine maps
// it back to a routine. Cell counts and cell positions must describe the same layout, since they
// are worked out in separate methods. A missing table slot comes back from ReadSlot as null.
template <typename Fn>
Fn ReadSlot(Fn* slot) {
  return slot != nullptr ? *slot : nullptr;
}

// The crossfade modes keep three cells more than switching (mode field 3).
int32_t CrossfadeExtra(int32_t modeField) { return modeField == KernelTables::kSwitchModeSwitch ? 0 : 3; }

}  // namespace

// ---- Selector ----

RelayManyOneDef::RelayManyOneDef() : SwitchingDefBase(154, 16) {
  // "Pos" counts as input 0, so numIn is one more than the number of selectable inputs. The
  // routine ids rely on this: id offset 1 is the first "In".
  AddFixedIn(0, kAdaptiveFollows);    // "Pos"
  AddGrowingIn(1, kAdaptiveFollows);  // "In"
  AddFixedOut(0, kAdaptiveFollows);   // "Out"
  UpdateGrowingStarts();
}

void RelayManyOneDef::ApplyModuleDefaults(TSModul* module) {
  if (module == nullptr) return;
  // A new Selector starts without wrapping and with the curved crossfade. Both settings feed the
  // table lookups below, so they decide which kernel and position routine it gets.
  module->SetWrapBit(0, false);
  module->SetModeBits(KernelTables::kSwitchModeCurved, false);
}

int32_t RelayManyOneDef::GetInPortRoutineId(int32_t index) {
  return (index >= 0 && index <= KernelTables::kMaxSwitchedInputs) ? kSelectorPosId + index : 0;
}

std::optional<int32_t> RelayManyOneDef::WantedInputLinks(const ModuleShape& s) { return s.audio ? s.numIn : 0; }

std::optional<int32_t> RelayManyOneDef::WantedValueCells(const ModuleShape& s) {
  // Audio mode needs one cell per output. In event mode a Selector with four "In" ports has numIn
  // 5 and numOut 1, so it asks for 6 cells when switching and 9 in the crossfade modes. The mode
  // field thus affects memory as well as the choice of routine.
  return s.audio ? s.numOut : s.numOut + s.numIn + CrossfadeExtra(s.modeField);
}

Kernel RelayManyOneDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::SelectorKernel(s.wrap ? 1 : 0, s.modeField, s.numIn, VariantOf(voices)));
}

EventRoutine RelayManyOneDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  // The position routine depends on wrap, mode and input count, while an input's routine depends
  // on its own number and on whether the mode switches or crossfades.
  if (routineId == kSelectorPosId)
    return ReadSlot(KernelTables::SelectorPositionRoutine(s.wrap ? 1 : 0, s.modeField, s.numIn, variant));
  const int32_t input = routineId - kSelectorPosId;
  if (input < 1 || input > KernelTables::kMaxSwitchedInputs) return nullptr;
  if (s.modeField == KernelTables::kSwitchModeSwitch)
    return ReadSlot(KernelTables::SelectorSwitchInputRoutine(input, variant));
  if (s.modeField == KernelTables::kSwitchModeLinear || s.modeField == KernelTables::kSwitchModeCurved)
    return ReadSlot(KernelTables::SelectorCrossfadeInputRoutine(input, variant));
  return nullptr;  // mode field 2 selects nothing
}

// ---- Distributor ----

RelayOneManyDef::RelayOneManyDef() : SwitchingDefBase(155, 16) {
  AddFixedIn(0, kAdaptiveFollows);     // "Pos"
  // Both inputs are fixed and only the outputs grow, so numOut, not numIn, selects the kernel and
  // the position routine.
  AddFixedIn(1, kAdaptiveFollows);     // "In"
  AddGrowingOut(0, kAdaptiveFollows);  // "Out"
  UpdateGrowingStarts();
}

void RelayOneManyDef::ApplyModuleDefaults(TSModul* module) {
  if (module == nullptr) return;
  module->SetWrapBit(0, false);
  module->SetModeBits(KernelTables::kSwitchModeCurved, false);
}

int32_t RelayOneManyDef::GetInPortRoutineId(int32_t index) {
  if (index == 0) return kDistributorPosId;
  if (index == 1) return kDistributorInId;
  return 0;
}

std::optional<int32_t> RelayOneManyDef::OutPortCellFor(const ModuleShape& s, int32_t index) {
  // The outputs sit at the end of the cells, behind 1 or 2 leading cells in audio mode and 2 or 5
  // in event mode. The offsets must match WantedValueCells: with four outputs in an event
  // crossfade, it asks for 4 + 2 + 3 = 9 cells and the outputs take 5 to 8. Changing one method
  // without the other would push outputs past the end or leave cells unused.
  const bool switching = s.modeField == KernelTables::kSwitchModeSwitch;
  if (s.audio) return index + (switching ? 1 : 2);
  return index + (switching ? 2 : 5);
}

std::optional<int32_t> RelayOneManyDef::WantedInputLinks(const ModuleShape& s) { return s.audio ? s.numIn : 0; }

std::optional<int32_t> RelayOneManyDef::WantedValueCells(const ModuleShape& s) {
  const bool switching = s.modeField == KernelTables::kSwitchModeSwitch;
  if (s.audio) return s.numOut + (switching ? 1 : 2);
  return s.numOut + 2 + CrossfadeExtra(s.modeField);
}

Kernel RelayOneManyDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::DistributorKernel(s.wrap ? 1 : 0, s.modeField, s.numOut, VariantOf(voices)));
}

EventRoutine RelayOneManyDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  if (routineId == kDistributorPosId)
    return ReadSlot(KernelTables::DistributorPositionRoutine(s.wrap ? 1 : 0, s.modeField, s.numOut, variant));
  if (routineId != kDistributorInId) return nullptr;
  // The lookups below receive at most whether there is more than one output, so an output count
  // out of range has to be rejected here.
  if (s.numOut < 1 || s.numOut > KernelTables::kMaxOneManyOutputs) return nullptr;
  if (s.modeField == KernelTables::kSwitchModeSwitch)
    return ReadSlot(KernelTables::DistributorSwitchInRoutine(variant));
  // The crossfade routine differs between a single output and several. A mode that is neither
  // switching, linear nor curved falls through to null.
  if (s.modeField == KernelTables::kSwitchModeLinear || s.modeField == KernelTables::kSwitchModeCurved)
    return ReadSlot(KernelTables::DistributorCrossfadeInRoutine(s.numOut > 1, variant));
  return nullptr;
}

// ---- Router M->1 ----

RouterManyOneDef::RouterManyOneDef() : SwitchingDefBase(160, 16) {
  AddFixedIn(0, kAdaptiveFollows);  // "Pos"
  AddGrowingIn(1, kPlain);          // "In"
  AddFixedOut(0, kPlain);           // "Out"
  UpdateGrowingStarts();
}

void RouterManyOneDef::ApplyModuleDefaults(TSModul* module) {
  // Wrap is the one default set here; unlike the Selector, the choosers of this router do not read
  // the mode field.
  if (module != nullptr) module->SetWrapBit(0, false);
}

int32_t RouterManyOneDef::GetInPortRoutineId(int32_t index) {
  return (index >= 0 && index <= KernelTables::kMaxSwitchedInputs) ? kRouterManyOnePosId + index : 0;
}

// Input 0 alone decides this: one link when it is sampled, otherwise none. The number of "In"
// ports has no effect, whereas a Selector in audio mode takes a link for each input.
std::optional<int32_t> RouterManyOneDef::WantedInputLinks(const ModuleShape& s) { return s.In0Sampled() ? 1 : 0; }

Kernel RouterManyOneDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::RouterManyOneKernel(s.wrap ? 1 : 0, s.numIn, VariantOf(voices)));
}

EventRoutine RouterManyOneDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  if (routineId == kRouterManyOnePosId)
    return ReadSlot(KernelTables::RouterManyOnePositionRoutine(s.wrap ? 1 : 0, s.numIn, variant));
  const int32_t input = routineId - kRouterManyOnePosId;
  if (input < 1 || input > KernelTables::kMaxSwitchedInputs) return nullptr;
  // These are the same input routines that a Selector uses in switching mode, so a change to them
  // or to the cells they expect affects both modules.
  return ReadSlot(KernelTables::SelectorSwitchInputRoutine(input, variant));
}

// ---- Router 1->M ----

RouterOneManyDef::RouterOneManyDef() : SwitchingDefBase(161, 16) {
  AddFixedIn(0, kAdaptiveFollows);  // "Pos"
  AddFixedIn(1, kPlain);            // "In"
  AddGrowingOut(0, kPlain);         // "Out"
  UpdateGrowingStarts();
}

void RouterOneManyDef::ApplyModuleDefaults(TSModul* module) {
  if (module != nullptr) module->SetWrapBit(0, false);
}

int32_t RouterOneManyDef::GetInPortRoutineId(int32_t index) {
  // Just two ids are needed because the growing side is the outputs, which receive no routine id
  // here.
  if (index == 0) return kRouterOneManyPosId;
  if (index == 1) return kRouterOneManyInId;
  return 0;
}

std::optional<int32_t> RouterOneManyDef::WantedInputLinks(const ModuleShape& s) { return s.In0Sampled() ? 1 : 0; }

Kernel RouterOneManyDef::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::RouterOneManyKernel(s.wrap ? 1 : 0, s.numOut, VariantOf(voices)));
}

EventRoutine RouterOneManyDef::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  if (routineId == kRouterOneManyPosId)
    return ReadSlot(KernelTables::RouterOneManyPositionRoutine(s.wrap ? 1 : 0, s.numOut, variant));
  // The "In" routine is the same for any output count and wrap setting; those matter only to the
  // position routine and the kernel.
  if (routineId == kRouterOneManyInId) return ReadSlot(KernelTables::RouterOneManyInRoutine(variant));
  return nullptr;
}

// ---- Relay ----

Relay21Def::Relay21Def() : SwitchingDefBase(162, 2) {
  AddFixedIn(0, kAdaptiveFollows);    // "Ctl"
  AddGrowingIn(1, kAdaptiveFollows);  // "In"
  AddFixedOut(0, kAdaptiveFollows);   // "Out"
  UpdateGrowingStarts();
}

int32_t Relay21Def::GetInPortRoutineId(int32_t index) {
  // Ids cover "Ctl" and at most two "In" ports, so index 3 and above give 0.
  return (index >= 0 && index <= 2) ? kRelayCtlId + index : 0;
}

std::optional<int32_t> Relay21Def::WantedInputLinks(const ModuleShape& s) { return s.audio ? s.numIn : 0; }

// Event mode takes one cell per input plus one more: "Ctl" with two "In" ports makes 4 cells.
// Audio mode needs a single cell whatever the input count.
std::optional<int32_t> Relay21Def::WantedValueCells(const ModuleShape& s) { return s.audio ? 1 : s.numIn + 1; }

Kernel Relay21Def::ChooseKernel(const ModuleShape& s, int32_t voices) {
  return ReadSlot(KernelTables::RelayKernel(s.numIn, VariantOf(voices)));
}

EventRoutine Relay21Def::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  switch (routineId) {
    // The "Ctl" and first input routines are looked up by input count, as a Relay can have one or
    // two "In" ports. The second input's routine exists only when numIn is 3, that is "Ctl" plus
    // two.
    case kRelayCtlId: return ReadSlot(KernelTables::RelayCtlRoutine(s.numIn, variant));
    case kRelayCtlId + 1: return ReadSlot(KernelTables::RelayInput1Routine(s.numIn, variant));
    case kRelayCtlId + 2: return s.numIn == 3 ? ReadSlot(KernelTables::RelayInput2Routine(variant)) : nullptr;
    default: return nullptr;
  }
}

// ---- Router ----

Router21Def::Router21Def() : SwitchingDefBase(163, 2) {
  AddFixedIn(0, kAdaptiveFollows);  // "Ctl"
  AddGrowingIn(1, kPlain);          // "In"
  AddFixedOut(0, kPlain);           // "Out"
  UpdateGrowingStarts();
}

int32_t Router21Def::GetInPortRoutineId(int32_t index) {
  return (index >= 0 && index <= 2) ? kRouterCtlId + index : 0;
}

std::optional<int32_t> Router21Def::WantedInputLinks(const ModuleShape& s) { return s.In0Sampled() ? 1 : 0; }

// The shape is ignored, so one kernel per voice variant serves a Router with either one or two
// "In" ports.
Kernel Router21Def::ChooseKernel(const ModuleShape&, int32_t voices) {
  return ReadSlot(KernelTables::RouterKernel(VariantOf(voices)));
}

EventRoutine Router21Def::ChooseEventRoutine(const ModuleShape& s, int32_t voices, int32_t routineId) {
  const int32_t variant = VariantOf(voices);
  switch (routineId) {
    case kRouterCtlId: return ReadSlot(KernelTables::RouterCtlRoutine(variant));
    case kRouterCtlId + 1: return ReadSlot(KernelTables::RouterInput1Routine(variant));
    // The second "In" is port 2, so it exists only from three inputs upwards. The other two
    // routines do not depend on the input count, unlike those of the Relay.
    case kRouterCtlId + 2: return s.numIn >= 3 ? ReadSlot(KernelTables::RouterInput2Routine(variant)) : nullptr;
    default: return nullptr;
  }
}

}  // namespace MODDEFS
