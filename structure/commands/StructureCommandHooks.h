// The structure edits that the structure model hands to the commands: inserting a Voice Spreader
// and removing a free growing input group.
#pragma once

#include <cstdint>

class TSModul;
class TOutPort;

// Inserts a new Voice Spreader into parent next to the output it reads: the parent view's insert
// position is saved and set next to the output, a ModulCreateCommand (at the index after the
// output's module, so the spreader runs right after its source) and a ShowInVisibleViewsCommand
// run directly, outside the undo history, and the position is restored. On false the spreader
// has been disposed of.
bool InsertSpreaderByCommands(TSModul* parent, TSModul* spreader, TOutPort* nextTo);
// Removes growing group `group` (side 0 whole group, 1 its inputs) by a PortBlockDeleteCommand
// run directly; false when the removal rule refuses it.
bool RemovePortGroupByCommand(TSModul* module, int32_t group, int32_t side);

// Installs both with the structure model. At start-up.
void InstallStructureCommandHooks();
