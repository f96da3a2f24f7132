// The program's file-type table and data-type ids.
#include "app/shell/FileTypeTable.h"

#include "panel/WindowView.h"
#include "qb/ProgramFileTypes.h"

namespace app {

VM::WKA::DragType gDragTypeFiles = 0, gDragTypeWire = 0, gDragTypeModule = 0;

void RegisterFileTypes() { VM::QB::RegisterProgramFileTypes(); }

void UnregisterFileTypes() { VM::QB::UnregisterProgramFileTypes(); }

void RegisterDataTypeIds() {
  // Files from the shell at their fixed id; the program's own types take the next free ones.
  VM::WKA::registerDragType(gDragTypeFiles, VM::WKA::kDragTypeFiles);
  VM::WKA::newDragType(gDragTypeWire, "Quorbel::Wire");
  VM::WKA::newDragType(gDragTypeModule, "Quorbel::Module");
  // The view windows draw the line of a wire dragged over them.
  SetWireDragType(gDragTypeWire);
}

void UnregisterDataTypeIds() {
  VM::WKA::clearDragTypes();
  gDragTypeFiles = gDragTypeWire = gDragTypeModule = 0;
  SetWireDragType(0);
}

}  // namespace app
