// Registration of the per-input and mixer channel handlers into the engine's routine tables.
#include "kernels/events/EventHandlers.h"

#include "engine/EventRoutines.h"
#include "kernels/events/ControlRoutines.h"
#include "kernels/events/CrossfadeHandlers.h"
#include "kernels/events/LogicRoutines.h"
#include "kernels/events/MidiOutRoutines.h"
#include "kernels/events/SwitchHandlers.h"
#include "kernels/events/ParamConversion.h"
#include "kernels/events/TableRoutines.h"
#include "kernels/events/VoiceRoutingRoutines.h"
#include "engine/SharedTables.h"

namespace events {

namespace {

using Family = EventRoutine (*)(int32_t index, bool oneVoice);

void RegisterFamily(int32_t firstId, int32_t members, Family family) {
  for (int32_t i = 0; i < members; ++i) {
    RegisterPerVoiceEventRoutine(firstId + i, family(i, false));
    RegisterSingleVoiceEventRoutine(firstId + i, family(i, true));
  }
}

}  // namespace

void RegisterEventHandlers() {
  InitSharedTables();  // the level table of the mixer handlers
  RegisterFamily(kAddRoutineBase, kPerInputMembers, &AddRoutine);
  RegisterFamily(kMultRoutineBase, kPerInputMembers, &MultRoutine);
  RegisterFamily(kForwardIfChangedRoutineBase, kPerInputMembers, &ForwardIfChangedRoutine);
  RegisterFamily(kForwardRoutineBase, kPerInputMembers, &ForwardRoutine);
  RegisterFamily(kMixerLevelRoutineBase, kMixerChannels, &MixerLevelRoutine);
  RegisterFamily(kStereoLevelRoutineBase, kStereoMixerChannels, &StereoMixerLevelRoutine);
  RegisterFamily(kStereoPanRoutineBase, kStereoMixerChannels, &StereoMixerPanRoutine);
  RegisterParameterHandlers();  // the single routine ids of the primary modules
  RegisterLogicRoutines();      // logic, counting, exponential and shaping handlers
  RegisterCrossfadeHandlers();  // Stereo Pan and Crossfade
  RegisterSwitchHandlers();     // Selector, Distributor, routers and relays
  RegisterTableRoutines();
  RegisterVoiceRoutingRoutines();
  RegisterMidiOutRoutines();
  RegisterInstrumentSettingRoutines();
  RegisterControlSetterRoutines();  // after RegisterParameterHandlers: shares Geiger's Rnd store
  RegisterSnapshotRoutines();
}

}  // namespace events
