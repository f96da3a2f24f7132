// Start-up registration of the control subsystem with the structure: the control-parameter
// service (ids, deletion), the connection tables' parameter access, the module operations
// (creation and the value path) and the snapshot operations. Call once at start-up, before any module is created.
#pragma once

void InstallControlServices();
