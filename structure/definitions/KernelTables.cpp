// Storage of the kernel and event-routine choice tables and their bounds-checked slots.
#include "structure/definitions/KernelTables.h"

namespace KernelTables {
namespace {

// Hands out addresses of single slots in one file-wide block of function tables. Each accessor
// checks its selectors, shifts counts to zero-based indices and returns a pointer into that block,
// through which a caller can both store and read. Callers meet two kinds of empty: a null return
// means a selector was out of range, while a valid pointer may still lead to a slot that holds
// nothing, so both need a test. Nothing here locks, so writes must be finished before other
// threads read.
constexpr int32_t kV = kVariants;
constexpr int32_t kManyOneCounts = kMaxManyOneInputs - kMinManyOneInputs + 1;  // 16
// Three rows are enough although the mode field reaches 3, because SwitchModeRow packs the used
// values 3, 0 and 1 into rows 0 to 2.
constexpr int32_t kSwitchModes = 3;

// The extents here and the range checks in the accessors use the same constants. Changing a
// dimension means changing its check too, or an accepted selector could index outside its array.
struct Tables {
  // Stereo Pan and Crossfade: [law][count - 1][variant].
  Kernel panKernel[kLaws][kMaxPanChannels][kV];
  EventRoutine panControl[kLaws][kMaxPanChannels][kV];
  // The second index is an input number here, not a channel count as in the two tables above.
  EventRoutine panInput[kLaws][kMaxPanInputs][kV];
  Kernel xfadeKernel[kLaws][kMaxPanChannels][kV];
  EventRoutine xfadeControl[kLaws][kMaxPanChannels][kV];
  EventRoutine xfadeInput[kLaws][kMaxXFadeInputs][kV];
  // Selector and Distributor: [wrap][mode row][count index][variant].
  Kernel selectorKernel[2][kSwitchModes][kManyOneCounts][kV];
  EventRoutine selectorPosition[2][kSwitchModes][kManyOneCounts][kV];
  // Input routines carry no wrap dimension, so one routine serves both wrap settings. The split
  // between switching and crossfading is made by choosing this table or the next.
  EventRoutine selectorSwitchInput[kMaxSwitchedInputs][kV];
  EventRoutine selectorXFadeInput[kMaxSwitchedInputs][kV];
  Kernel distributorKernel[2][kSwitchModes][kMaxOneManyOutputs][kV];
  EventRoutine distributorPosition[2][kSwitchModes][kMaxOneManyOutputs][kV];
  EventRoutine distributorSwitchIn[kV];
  EventRoutine distributorXFadeIn[2][kV];  // [more than one output][variant]
  // Routers: [wrap][count index][variant].
  Kernel routerM1Kernel[2][kManyOneCounts][kV];
  EventRoutine routerM1Position[2][kManyOneCounts][kV];
  Kernel router1MKernel[2][kMaxOneManyOutputs][kV];
  EventRoutine router1MPosition[2][kMaxOneManyOutputs][kV];
  EventRoutine router1MIn[kV];
  // Relay: [inputs - 2][variant]; Router: [variant].
  Kernel relayKernel[2][kV];
  EventRoutine relayCtl[2][kV];
  EventRoutine relayInput1[2][kV];
  // Needs no input-count index, unlike the other Relay tables, since a second such input exists
  // only in the three-input form.
  EventRoutine relayInput2[kV];
  Kernel routerKernel[kV];
  EventRoutine routerCtl[kV];
  EventRoutine routerInput1[kV];
  EventRoutine routerInput2[kV];
  // Delays: [Dly is event][quality][variant].
  Kernel singleDelayEventMode[2][kV];
  Kernel singleDelayAudio[2][kDelayQualities][kV];
  Kernel diffuserDelay[2][kDelayQualities][kV];
  EventRoutine delayTime[kV];
  EventRoutine singleDelayEventTime[kV];
  EventRoutine singleDelayEventInput[kV];
  // The first index is the event state of Dly. Quality plays no part, so one diffusion routine
  // serves all qualities of the kernel.
  EventRoutine diffusion[2][kV];
};

Tables gTables{};            // zero: every slot empty
DelayServices gDelayServices{};

// Both ends are inclusive. The low bound matters as much as the high one, because the selectors
// are signed and a negative value would index before the array.
bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }
bool ValidVariant(int32_t variant) { return InRange(variant, 0, kV - 1); }
bool ValidLaw(int32_t law) { return InRange(law, 0, kLaws - 1); }
// Wrap arrives as an integer and is not folded to true or false: a value such as 2 is refused
// instead of being taken as 1.
bool ValidBit(int32_t bit) { return bit == 0 || bit == 1; }

}  // namespace

// The result is an index only when it is not negative. Callers must test for -1 before using it,
// which also covers negative fields and values above 3.
int32_t SwitchModeRow(int32_t modeField) {
  switch (modeField) {
    case kSwitchModeSwitch: return 0;
    case kSwitchModeLinear: return 1;
    case kSwitchModeCurved: return 2;
    default: return -1;
  }
}

Kernel* StereoPanKernel(int32_t law, int32_t channels, int32_t variant) {
  if (!ValidLaw(law) || !InRange(channels, 1, kMaxPanChannels) || !ValidVariant(variant)) return nullptr;
  // For example, law 1 with 3 channels and variant 0 gives panKernel[1][2][0]; 0 or 9 channels
  // never get this far.
  return &gTables.panKernel[law][channels - 1][variant];
}

EventRoutine* StereoPanControlRoutine(int32_t law, int32_t channels, int32_t variant) {
  if (!ValidLaw(law) || !InRange(channels, 1, kMaxPanChannels) || !ValidVariant(variant)) return nullptr;
  return &gTables.panControl[law][channels - 1][variant];
}

// Inputs count from 1. A caller holding a zero-based port index must add one first; otherwise
// index 0 yields null and the others silently reach the neighbouring input's slot.
EventRoutine* StereoPanInputRoutine(int32_t law, int32_t input, int32_t variant) {
  if (!ValidLaw(law) || !InRange(input, 1, kMaxPanInputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.panInput[law][input - 1][variant];
}

Kernel* CrossfadeKernel(int32_t law, int32_t channels, int32_t variant) {
  if (!ValidLaw(law) || !InRange(channels, 1, kMaxPanChannels) || !ValidVariant(variant)) return nullptr;
  return &gTables.xfadeKernel[law][channels - 1][variant];
}

EventRoutine* CrossfadeControlRoutine(int32_t law, int32_t channels, int32_t variant) {
  if (!ValidLaw(law) || !InRange(channels, 1, kMaxPanChannels) || !ValidVariant(variant)) return nullptr;
  return &gTables.xfadeControl[law][channels - 1][variant];
}

// The limit is 16 here against 8 for Stereo Pan, so input 9 has a slot in this table but gets null
// from StereoPanInputRoutine.
EventRoutine* CrossfadeInputRoutine(int32_t law, int32_t input, int32_t variant) {
  if (!ValidLaw(law) || !InRange(input, 1, kMaxXFadeInputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.xfadeInput[law][input - 1][variant];
}

Kernel* SelectorKernel(int32_t wrap, int32_t modeField, int32_t inputs, int32_t variant) {
  const int32_t row = SwitchModeRow(modeField);
  // The row is tested along with the other selectors, before it indexes anything, so an unused
  // mode ends in null.
  if (!ValidBit(wrap) || row < 0 || !InRange(inputs, kMinManyOneInputs, kMaxManyOneInputs) ||
      !ValidVariant(variant))
    return nullptr;
  // Counts start at 2, so 2 inputs use index 0 and 17 use index 15. Wrap 1, mode field 3, 5 inputs
  // and variant 1 give selectorKernel[1][0][3][1].
  return &gTables.selectorKernel[wrap][row][inputs - kMinManyOneInputs][variant];
}

// Takes the same selectors and layout as SelectorKernel, so a kernel and its position routine
// registered for one configuration sit at matching indices.
EventRoutine* SelectorPositionRoutine(int32_t wrap, int32_t modeField, int32_t inputs, int32_t variant) {
  const int32_t row = SwitchModeRow(modeField);
  if (!ValidBit(wrap) || row < 0 || !InRange(inputs, kMinManyOneInputs, kMaxManyOneInputs) ||
      !ValidVariant(variant))
    return nullptr;
  return &gTables.selectorPosition[wrap][row][inputs - kMinManyOneInputs][variant];
}

// The mode is not a parameter, so the caller has to decide between this accessor and
// SelectorCrossfadeInputRoutine.
EventRoutine* SelectorSwitchInputRoutine(int32_t input, int32_t variant) {
  if (!InRange(input, 1, kMaxSwitchedInputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.selectorSwitchInput[input - 1][variant];
}

EventRoutine* SelectorCrossfadeInputRoutine(int32_t input, int32_t variant) {
  if (!InRange(input, 1, kMaxSwitchedInputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.selectorXFadeInput[input - 1][variant];
}

Kernel* DistributorKernel(int32_t wrap, int32_t modeField, int32_t outputs, int32_t variant) {
  const int32_t row = SwitchModeRow(modeField);
  if (!ValidBit(wrap) || row < 0 || !InRange(outputs, 1, kMaxOneManyOutputs) || !ValidVariant(variant))
    return nullptr;
  // A single output is valid here and uses index 0, whereas a Selector with one input is refused.
  // Hence the shift is by 1 and not by kMinManyOneInputs.
  return &gTables.distributorKernel[wrap][row][outputs - 1][variant];
}

EventRoutine* DistributorPositionRoutine(int32_t wrap, int32_t modeField, int32_t outputs,
                                         int32_t variant) {
  const int32_t row = SwitchModeRow(modeField);
  if (!ValidBit(wrap) || row < 0 || !InRange(outputs, 1, kMaxOneManyOutputs) || !ValidVariant(variant))
    return nullptr;
  return &gTables.distributorPosition[wrap][row][outputs - 1][variant];
}

EventRoutine* DistributorSwitchInRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.distributorSwitchIn[variant];
}

EventRoutine* DistributorCrossfadeInRoutine(bool manyOutputs, int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  // A bool always lands on 0 or 1, so the variant is the only selector that needs a check.
  return &gTables.distributorXFadeIn[manyOutputs ? 1 : 0][variant];
}

Kernel* RouterManyOneKernel(int32_t wrap, int32_t inputs, int32_t variant) {
  if (!ValidBit(wrap) || !InRange(inputs, kMinManyOneInputs, kMaxManyOneInputs) || !ValidVariant(variant))
    return nullptr;
  return &gTables.routerM1Kernel[wrap][inputs - kMinManyOneInputs][variant];
}

EventRoutine* RouterManyOnePositionRoutine(int32_t wrap, int32_t inputs, int32_t variant) {
  if (!ValidBit(wrap) || !InRange(inputs, kMinManyOneInputs, kMaxManyOneInputs) || !ValidVariant(variant))
    return nullptr;
  return &gTables.routerM1Position[wrap][inputs - kMinManyOneInputs][variant];
}

Kernel* RouterOneManyKernel(int32_t wrap, int32_t outputs, int32_t variant) {
  if (!ValidBit(wrap) || !InRange(outputs, 1, kMaxOneManyOutputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.router1MKernel[wrap][outputs - 1][variant];
}

EventRoutine* RouterOneManyPositionRoutine(int32_t wrap, int32_t outputs, int32_t variant) {
  if (!ValidBit(wrap) || !InRange(outputs, 1, kMaxOneManyOutputs) || !ValidVariant(variant)) return nullptr;
  return &gTables.router1MPosition[wrap][outputs - 1][variant];
}

EventRoutine* RouterOneManyInRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.router1MIn[variant];
}

Kernel* RelayKernel(int32_t inputs, int32_t variant) {
  // The literal bounds 2 and 3 match the two rows of the Relay tables: 2 inputs use row 0, 3
  // inputs row 1.
  if (!InRange(inputs, 2, 3) || !ValidVariant(variant)) return nullptr;
  return &gTables.relayKernel[inputs - 2][variant];
}

EventRoutine* RelayCtlRoutine(int32_t inputs, int32_t variant) {
  if (!InRange(inputs, 2, 3) || !ValidVariant(variant)) return nullptr;
  return &gTables.relayCtl[inputs - 2][variant];
}

EventRoutine* RelayInput1Routine(int32_t inputs, int32_t variant) {
  if (!InRange(inputs, 2, 3) || !ValidVariant(variant)) return nullptr;
  return &gTables.relayInput1[inputs - 2][variant];
}

// Cannot tell how many inputs the module has, so it returns a slot for a two-input Relay as well;
// asking only with three inputs is up to the caller.
EventRoutine* RelayInput2Routine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.relayInput2[variant];
}

Kernel* RouterKernel(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.routerKernel[variant];
}

EventRoutine* RouterCtlRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.routerCtl[variant];
}

EventRoutine* RouterInput1Routine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.routerInput1[variant];
}

EventRoutine* RouterInput2Routine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.routerInput2[variant];
}

Kernel* SingleDelayEventModeKernel(bool dlyEvent, int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.singleDelayEventMode[dlyEvent ? 1 : 0][variant];
}

Kernel* SingleDelayAudioKernel(bool dlyEvent, int32_t quality, int32_t variant) {
  if (!InRange(quality, 0, kDelayQualities - 1) || !ValidVariant(variant)) return nullptr;
  // Event-driven Dly with quality 2 and variant 0 gives singleDelayAudio[1][2][0]. Quality 3 was
  // already answered with null above.
  return &gTables.singleDelayAudio[dlyEvent ? 1 : 0][quality][variant];
}

Kernel* DiffuserDelayKernel(bool dlyEvent, int32_t quality, int32_t variant) {
  if (!InRange(quality, 0, kDelayQualities - 1) || !ValidVariant(variant)) return nullptr;
  return &gTables.diffuserDelay[dlyEvent ? 1 : 0][quality][variant];
}

EventRoutine* DelayTimeRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.delayTime[variant];
}

EventRoutine* SingleDelayEventTimeRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.singleDelayEventTime[variant];
}

EventRoutine* SingleDelayEventInputRoutine(int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.singleDelayEventInput[variant];
}

EventRoutine* DiffusionRoutine(bool dlyEvent, int32_t variant) {
  if (!ValidVariant(variant)) return nullptr;
  return &gTables.diffusion[dlyEvent ? 1 : 0][variant];
}

// Returns the shared object itself, so services are installed by assigning its members. Each
// member starts null and must be tested before it is called.
DelayServices& GetDelayServices() { return gDelayServices; }

// Assigns fresh values in place, so slot pointers obtained earlier stay valid but now lead to
// empty slots. Routines already copied out of a slot are not affected. It must not run while
// another thread reads the tables.
void ClearAll() {
  gTables = Tables{};
  gDelayServices = DelayServices{};
}

}  // namespace KernelTables
