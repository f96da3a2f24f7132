// The installed hooks of the ensemble's neighbouring subsystems.
#include "structure/EnsembleServices.h"

namespace {
EnsembleHooks& Hooks() {
  static EnsembleHooks hooks;
  return hooks;
}
}  // namespace

const EnsembleHooks& GetEnsembleHooks() { return Hooks(); }

EnsembleHooks SetEnsembleHooks(const EnsembleHooks& hooks) {
  EnsembleHooks previous = Hooks();
  Hooks() = hooks;
  return previous;
}
