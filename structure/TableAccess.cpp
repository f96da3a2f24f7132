// The installed table access of the table modules' event handlers.
#include "structure/TableAccess.h"

namespace {
ITableAccess gDefaultTableAccess;
ITableAccess* gTableAccess = &gDefaultTableAccess;
}  // namespace

ITableAccess& GetTableAccess() { return *gTableAccess; }
void SetTableAccess(ITableAccess* access) { gTableAccess = access != nullptr ? access : &gDefaultTableAccess; }
