// The disc library object and its hooks.
#include "akai/AkaiDisc.h"

#include <memory>

#include "structure/EnsembleServices.h"

namespace akai {
namespace {

std::unique_ptr<AkaiDisc>& Library() {
  static std::unique_ptr<AkaiDisc> library;
  return library;
}

}  // namespace

void ALCreate() {
  if (!Library()) Library() = std::make_unique<AkaiDisc>();
}

void ALDestroy() { Library().reset(); }

AkaiDisc* ALLibrary() { return Library().get(); }

void InstallDiscServices() {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.acquireDiscLibrary = &ALCreate;
  hooks.releaseDiscLibrary = &ALDestroy;
  SetEnsembleHooks(hooks);
}

}  // namespace akai
