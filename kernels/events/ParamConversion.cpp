// Registration of the control-input handlers and the helpers they share.
#include "kernels/events/ParamConversion.h"

#include "engine/EventRoutines.h"
#include "structure/TSModul.h"

namespace events {

// Enters the control-input handlers under their routine ids, with separate per-voice and
// single-voice registrations, and lets handlers refresh the views of a module if the memory has
// one.
void RefreshViews(TModulMem* m) {
  if (m->mpMod != nullptr) m->mpMod->UpdateViews(2);
}

void RegisterBoth(int32_t routineId, EventRoutine perVoice, EventRoutine singleVoice) {
  RegisterPerVoiceEventRoutine(routineId, perVoice);
  RegisterSingleVoiceEventRoutine(routineId, singleVoice);
}

void RegisterParameterHandlers() {
  // Handlers such as GeigerRate read SharedPitchTable, so the tables are set up first.
  InitSharedTables();
  RegisterOscillatorHandlers();
  RegisterFilterHandlers();
  RegisterEnvelopeHandlers();
  RegisterRampHandlers();
  RegisterFunctionHandlers();
}

}  // namespace events
