// Start-up registration of the control subsystem with the structure: the control-parameter
// service (ids, deletion), the connection tables' parameter access, the module operations
// (creation and the value path), the snapshot operations (with the snapshot file type) and the
// instrument-wide MIDI switch groups. Call once at start-up, before any module is created.
//
// Stubs of this folder (answer "nothing" until their subsystem lands):
// - the snapshot file dialogs (ISnapshotFileDialogs, SnapshotFile.h) choose no file until the
//   form library installs its dialogs.
#pragma once

void InstallControlServices();
