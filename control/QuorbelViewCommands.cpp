// The view windows' insert commands of the root controller (stubs, see TQuorbel.h).
#include "control/TQuorbel.h"

bool TQuorbel::InsertModule(int32_t, TSModul*, bool) { return false; }

bool TQuorbel::OpenStructureFromList(int32_t, TSModul*) { return false; }
