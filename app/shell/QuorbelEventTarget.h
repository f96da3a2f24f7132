// The root controller's part of the framework's event chain: menu commands and item states and
// texts, opened and dropped files, and the quit request that keeps every window's placement.
// The application hands its events here first (control/ lies below the framework, so the root
// controller cannot take them itself).
#pragma once

#include "platform/TimerService.h"

class TQuorbel;

namespace app {

class QuorbelMainWindow;

// The framework's event asking to open a file: data points to a VM::QB::FileName.
inline constexpr int kEventOpenFile = 10003;

// In order: an opened ensemble file (10003); a menu item's text, enabled and tick marks (1201);
// a menu command (1200); the quit request (10002: the placements kept, quitting allowed); the
// file drop. True when the event was taken. window is the main window (null: none).
bool HandleRootEvent(TQuorbel& root, QuorbelMainWindow* window, int id, void* data);
// Drag over (1300): a file list holding an ensemble file names dropTarget as the target. Drop
// (1301): the first ensemble file of the list opens. True when taken; other files are refused.
bool HandleRootFileDrop(TQuorbel& root, platform::EventTarget* dropTarget, int id, void* data);
// The main window's placement into the ensemble and the settings, the tool windows' into the
// ensemble's current records and the settings of those that exist.
void KeepWindowPlacements(TQuorbel& root, QuorbelMainWindow* window);
// The File menu's recent ensembles after the list changed during a run.
void RefreshRecentMenu(TQuorbel& root);

}  // namespace app
