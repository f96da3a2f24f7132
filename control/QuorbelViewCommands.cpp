// The view windows' insert commands of the root controller: a module by type id, or a structure
// file of the file menus opened into the window's module.
#include "control/InstrumentMenu.h"
#include "control/TQuorbel.h"

bool TQuorbel::InsertModule(int32_t commandId, TSModul* parent, bool) {
  // The module takes no position: it is inserted as the menus insert it.
  return InsertModule(commandId, parent) != 0;
}

bool TQuorbel::OpenStructureFromList(int32_t commandId, TSModul* parent) {
  return parent != nullptr && OpenFromFileMenu(*this, commandId, parent);
}
