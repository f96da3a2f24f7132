// The out-of-line parts of the event fan-out: the root controller's guard setting and the loop record.
#include "kernels/events/FanOut.h"

#include <atomic>

#include "structure/TEnsemble.h"

namespace events {

namespace {
std::atomic<GlobalGuardQuery> gGlobalGuard{nullptr};
}  // namespace

bool AreEventLoopsDisabledGlobally(const TSModul* sender) {
  GlobalGuardQuery q = gGlobalGuard.load(std::memory_order_relaxed);
  return q != nullptr && q(sender);
}

void SetGlobalEventLoopGuardQuery(GlobalGuardQuery query) { gGlobalGuard.store(query, std::memory_order_relaxed); }

void RecordEventLoop(TSModul* module) {
  if (module->mEventLoopReported != 0) return;
  if (module->mpEnsemble != nullptr) module->mpEnsemble->SetEventLoopModule(module);
  module->mEventLoopReported = 1;
}

}  // namespace events
