// Start-up registration of the control subsystem with the structure: the control-parameter
// service (ids, deletion), the connection tables' parameter access, the module operations
// (creation and the value path), the snapshot operations (with the snapshot file type) and the
// instrument-wide MIDI switch groups. Call once at start-up, before any module is created.
// The snapshot file dialogs (ISnapshotFileDialogs, SnapshotFile.h) are installed by the program
// over the window framework's file dialog; they cancel until a chooser is installed.
#pragma once

void InstallControlServices();
