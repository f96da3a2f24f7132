// The engine's side of port binding: how the structure's binding code reads and writes memories.
#pragma once

#include "structure/PortBinding.h"

// Installs the engine's binding host (GUI thread, at start-up; idempotent).
void InstallEngineBindingHost();
