// The program's file types and groups (the table of qb/ProgramFileTypes.h) and the internal
// data-type ids of drag-and-drop and copying inside the program.
#pragma once

#include "wka/DragDrop.h"

namespace app {

// The program's start-up steps of the table (qb/ProgramFileTypes.h): its own types and groups
// registered in one block, the built-in ones looked up; and at the end removed again.
void RegisterFileTypes();
void UnregisterFileTypes();

// The data types: shell files 0x8000, then "Quorbel::Wire" (0x8001) and "Quorbel::Module"
// (0x8002).
void RegisterDataTypeIds();
// Clears the framework's data-type registrations and the three ids.
void UnregisterDataTypeIds();
extern VM::WKA::DragType gDragTypeFiles, gDragTypeWire, gDragTypeModule;

}  // namespace app
