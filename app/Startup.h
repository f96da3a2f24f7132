// Program start-up in one place: the services, engine, kernels and handlers every run needs.
#pragma once

namespace app {

// Installs the engine, command history and module-memory services, registers the kernels and
// event handlers and the built-in file types. Safe to call more than once.
void StartProgram();

}  // namespace app
