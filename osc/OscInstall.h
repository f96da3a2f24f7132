// Start-up of OSC networking: the hooks through which the ensemble reaches the socket layer.
#pragma once

// Stops the socket layer (UDP::Cleanup); the ensemble's teardown calls it after its port
// manager is gone.
void OSCShutdownNetwork();

namespace OSC {
// Installs the ensemble hooks of OSC networking; once per process, GUI thread, before
// ensembles are made.
void InstallOscServices();
}  // namespace OSC
