// Choice tables of the kernels and event routines that module definitions hand to the engine.
//
// The tables belong to the definitions that read them; the functions in them belong to the
// kernel and routine subsystems, which register them at start-up, before any thread runs, by
// writing through the slot accessors below (for example
// `*KernelTables::StereoPanKernel(kLawCurved, 3, kOneVoice) = &MyKernel;`). A slot that nobody
// filled holds null, and a definition that reads a null slot answers "no routine", so the engine
// falls back to its own choice. Every accessor takes the selectors in their natural units
// (channel, input or output counts, mode field, quality) and answers null for a selector outside
// its range, so registration and choice index the tables the same way.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
class IDelayBuffer;

namespace KernelTables {

// Variant of a routine: one for a one-voice memory, one for a memory of more voices.
constexpr int32_t kOneVoice = 0;
constexpr int32_t kManyVoices = 1;
constexpr int32_t kVariants = 2;
// The variant for a voice count: 1 voice gives kOneVoice, any other count kManyVoices.
inline int32_t VariantOf(int32_t voices) { return voices == 1 ? kOneVoice : kManyVoices; }

// Laws of Stereo Pan and Crossfade: mode field 1 is the curved law, 0, 2 and 3 are linear.
constexpr int32_t kLawLinear = 0;
constexpr int32_t kLawCurved = 1;
constexpr int32_t kLaws = 2;
inline int32_t LawOf(int32_t modeField) { return modeField == 1 ? kLawCurved : kLawLinear; }

// Crossfade modes of Selector and Distributor, as the mode field holds them.
constexpr int32_t kSwitchModeSwitch = 3;   // switch without crossfade
constexpr int32_t kSwitchModeLinear = 0;   // linear crossfade
constexpr int32_t kSwitchModeCurved = 1;   // curved crossfade
// Table row of a crossfade mode (3 -> 0, 0 -> 1, 1 -> 2); -1 for mode 2, which selects nothing.
int32_t SwitchModeRow(int32_t modeField);

// Interpolation qualities of the delays: 0 none, 1 linear, 2 high quality (3 selects nothing).
constexpr int32_t kDelayQualities = 3;

// Range limits of the counts the tables are indexed by.
constexpr int32_t kMaxPanChannels = 8;        // Stereo Pan and Crossfade channels 1..8
constexpr int32_t kMaxPanInputs = 8;          // Stereo Pan input routines for inputs 1..8
constexpr int32_t kMaxXFadeInputs = 16;       // Crossfade input routines for inputs 1..16
constexpr int32_t kMinManyOneInputs = 2;      // Selector and Router M->1: 2..17 inputs
constexpr int32_t kMaxManyOneInputs = 17;
constexpr int32_t kMaxOneManyOutputs = 16;    // Distributor and Router 1->M: 1..16 outputs
constexpr int32_t kMaxSwitchedInputs = 16;    // input routines of inputs 1..16

// ---- Stereo Pan (159) and Crossfade (158) ----
Kernel* StereoPanKernel(int32_t law, int32_t channels, int32_t variant);
EventRoutine* StereoPanControlRoutine(int32_t law, int32_t channels, int32_t variant);
EventRoutine* StereoPanInputRoutine(int32_t law, int32_t input, int32_t variant);  // input 1..8
Kernel* CrossfadeKernel(int32_t law, int32_t channels, int32_t variant);
EventRoutine* CrossfadeControlRoutine(int32_t law, int32_t channels, int32_t variant);
EventRoutine* CrossfadeInputRoutine(int32_t law, int32_t input, int32_t variant);  // input 1..16

// ---- Selector (154) and Distributor (155): wrap 0 or 1, modeField 3, 0 or 1 ----
Kernel* SelectorKernel(int32_t wrap, int32_t modeField, int32_t inputs, int32_t variant);
EventRoutine* SelectorPositionRoutine(int32_t wrap, int32_t modeField, int32_t inputs, int32_t variant);
// Input routines by input index 1..16: the switching family (mode 3, also used by Router M->1)
// and the crossfade family (modes 0 and 1).
EventRoutine* SelectorSwitchInputRoutine(int32_t input, int32_t variant);
EventRoutine* SelectorCrossfadeInputRoutine(int32_t input, int32_t variant);
Kernel* DistributorKernel(int32_t wrap, int32_t modeField, int32_t outputs, int32_t variant);
EventRoutine* DistributorPositionRoutine(int32_t wrap, int32_t modeField, int32_t outputs, int32_t variant);
// In routines: one for mode 3; for modes 0 and 1 one for a single output and one for more.
EventRoutine* DistributorSwitchInRoutine(int32_t variant);
EventRoutine* DistributorCrossfadeInRoutine(bool manyOutputs, int32_t variant);

// ---- Router M->1 (160) and Router 1->M (161) ----
Kernel* RouterManyOneKernel(int32_t wrap, int32_t inputs, int32_t variant);
EventRoutine* RouterManyOnePositionRoutine(int32_t wrap, int32_t inputs, int32_t variant);
Kernel* RouterOneManyKernel(int32_t wrap, int32_t outputs, int32_t variant);
EventRoutine* RouterOneManyPositionRoutine(int32_t wrap, int32_t outputs, int32_t variant);
EventRoutine* RouterOneManyInRoutine(int32_t variant);

// ---- Relay (162): 2 or 3 inputs; Router (163) ----
Kernel* RelayKernel(int32_t inputs, int32_t variant);
EventRoutine* RelayCtlRoutine(int32_t inputs, int32_t variant);
EventRoutine* RelayInput1Routine(int32_t inputs, int32_t variant);
EventRoutine* RelayInput2Routine(int32_t variant);  // only with 3 inputs
Kernel* RouterKernel(int32_t variant);
EventRoutine* RouterCtlRoutine(int32_t variant);     // routine id 341
EventRoutine* RouterInput1Routine(int32_t variant);  // routine id 342
EventRoutine* RouterInput2Routine(int32_t variant);  // routine id 343

// ---- Single Delay (340) and Diffuser Delay (342): dlyEvent = the Dly input is an event input ----
Kernel* SingleDelayEventModeKernel(bool dlyEvent, int32_t variant);
Kernel* SingleDelayAudioKernel(bool dlyEvent, int32_t quality, int32_t variant);
Kernel* DiffuserDelayKernel(bool dlyEvent, int32_t quality, int32_t variant);
// The delay-time routine shared by the Single Delay in audio mode and the Diffuser Delay.
EventRoutine* DelayTimeRoutine(int32_t variant);
EventRoutine* SingleDelayEventTimeRoutine(int32_t variant);   // event mode, id 60
EventRoutine* SingleDelayEventInputRoutine(int32_t variant);  // event mode, id 61
EventRoutine* DiffusionRoutine(bool dlyEvent, int32_t variant);  // id 62

// What the Single Delay definition asks of other subsystems beyond the tables. Every member may
// be null: no vector kernels, and no delay buffer made.
struct DelayServices {
  // True when both vector-kernel flags of the module's ensemble are set.
  bool (*vectorKernelsOn)(const TSModul* module) = nullptr;
  // The vector template selectors for 2 to 4 voices, 5 to 8 voices and any voice count.
  Kernel (*selectTemplate2to4)(TSModul* module) = nullptr;
  Kernel (*selectTemplate5to8)(TSModul* module) = nullptr;
  Kernel (*selectTemplateAny)(TSModul* module) = nullptr;
  // The delay-buffer factory: (module, voices, length) with both flags set, and its second form
  // (module, voices, length, first flag).
  IDelayBuffer* (*createDelayBuffer)(TSModul* module, int32_t voices, int32_t length) = nullptr;
  IDelayBuffer* (*createDelayBufferFlag)(TSModul* module, int32_t voices, int32_t length,
                                         bool firstFlag) = nullptr;
};
DelayServices& GetDelayServices();

// Empties every table and the delay services (for tests and shutdown).
void ClearAll();

}  // namespace KernelTables
