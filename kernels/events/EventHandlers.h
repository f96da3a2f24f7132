// Event handlers of the per-input families (sum, product, forward) and of the mixer channels.
//
// Each family is one routine per input index (or channel), in two handler sets: the per-voice
// set for memories of several voices (one value per voice in every cell) and the single-voice
// set for memories of one voice (a flat row of cells; results go to every voice of each
// destination). RegisterEventHandlers() enters them into the engine's routine tables.
//
// The cells they write are named in kernels/bodies/PerInputCells.h (the per-input families) and
// kernels/bodies/MixerCells.h (the mixer channels).
//
// Services the program installs at start-up:
// - table modules: the table, its parameters and the view records come through ITableAccess
//   (structure/TableAccess.h), which the audio-file library installs; without it every table is
//   unusable and the table handlers do nothing.
// - control parameters: range From/To, MIDI words, positions and the OSC sends through
//   ICtrlParamWords (structure/ModuleAccessors.h), the value path through ICtrlModuleOps
//   (structure/CtrlModuleOps.h), both installed by the control library; without them the range
//   is 0..1, nothing is relayed and no control moves. The OSC messages themselves leave through
//   the senders of ICtrlStoreServices (control/CtrlStoreServices.h), which the OSC library
//   installs; they send only while the ensemble's OSC port runs.
#pragma once

#include <cstdint>

#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"
#include "structure/EngineTypes.h"

namespace events {

// Routine ids of the families.
constexpr int32_t kAddRoutineBase = kernels::PerInputCells::kRoutineAddBase;    // add input k
constexpr int32_t kMultRoutineBase = kernels::PerInputCells::kRoutineMultBase;  // multiply input k
// forward input k when the value differs
constexpr int32_t kForwardIfChangedRoutineBase = kernels::PerInputCells::kRoutineForwardIfChangedBase;
constexpr int32_t kForwardRoutineBase = kernels::PerInputCells::kRoutineForwardBase;  // forward input k
constexpr int32_t kMixerLevelRoutineBase = kernels::MixerCells::kRoutineLevelBase;       // Mixer level of channel c
constexpr int32_t kStereoLevelRoutineBase = kernels::StereoMixerCells::kRoutineLevelBase;      // Stereo Mixer level of channel c
constexpr int32_t kStereoPanRoutineBase = kernels::StereoMixerCells::kRoutinePanBase;        // Stereo Mixer pan of channel c

constexpr int32_t kPerInputMembers = kernels::PerInputCells::kMaxInputs;  // inputs 0..63
constexpr int32_t kMixerChannels = kernels::MixerCells::kMaxChannels;      // Mixer channels 0..31
constexpr int32_t kStereoMixerChannels = kernels::StereoMixerCells::kMaxChannels; // Stereo Mixer channels 0..20

// The member of a family for an input index or channel; `oneVoice` picks the single-voice set.
// Null outside the family's range.
EventRoutine AddRoutine(int32_t input, bool oneVoice);
EventRoutine MultRoutine(int32_t input, bool oneVoice);
EventRoutine ForwardIfChangedRoutine(int32_t input, bool oneVoice);
EventRoutine ForwardRoutine(int32_t input, bool oneVoice);
EventRoutine MixerLevelRoutine(int32_t channel, bool oneVoice);
EventRoutine StereoMixerLevelRoutine(int32_t channel, bool oneVoice);
EventRoutine StereoMixerPanRoutine(int32_t channel, bool oneVoice);

// Level in decibels to a linear gain through the shared level table (2^((i - 1200) / 60) with
// its slopes): 0 dB gives 1.0 exactly; below about -120.46 dB 0.0, from about +120.36 dB
// 1048576.75; NaN, infinities and levels whose table index does not fit 32 bits give 0.0.
// The shared tables must exist (RegisterEventHandlers builds them).
float LevelToGain(float decibels);

// Builds the shared tables if needed and enters every member of the families above, and the
// handlers of the primary modules' single routine ids (RegisterParameterHandlers), into the
// per-voice and single-voice routine tables. Program start-up, GUI thread, before any structure
// is built; calling it again changes nothing.
void RegisterEventHandlers();

}  // namespace events
