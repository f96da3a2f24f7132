// Installs the OSC networking hooks of the ensemble.
#include "osc/OscInstall.h"

#include "osc/UDPSocket.h"
#include "structure/EnsembleServices.h"

void OSCShutdownNetwork() { UDP::Cleanup(); }

namespace OSC {

void InstallOscServices() {
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.cleanupSockets = &OSCShutdownNetwork;
  SetEnsembleHooks(hooks);
}

}  // namespace OSC
