// The out-of-line parts of the event fan-out: the root controller's guard setting and the loop record.
#include "engine/FanOut.h"

#include "structure/TEnsemble.h"

namespace events {

bool AreEventLoopsDisabledGlobally(const TSModul* sender) {
  const TEnsemble* ensemble = sender->mpEnsemble;
  const IEnsembleOwner* owner = ensemble != nullptr ? ensemble->GetOwner() : nullptr;
  return owner != nullptr && owner->AreEventLoopsDisabled();
}

void RecordEventLoop(TSModul* module) {
  if (module->mEventLoopReported != 0) return;
  if (module->mpEnsemble != nullptr) module->mpEnsemble->SetEventLoopModule(module);
  module->mEventLoopReported = 1;
}

}  // namespace events
