// Loading and releasing the program's drag-and-drop cursors through the framework's hooks.
#include "qb/ProgramCursors.h"

namespace {
// Loads two cursors inside one allocation scope of the registered hooks. The scope's level and
// start, kept from the load, are what the release later hands back, so loading comes first.
const ProgramCursorHooks* gHooks = nullptr;
}  // namespace

ProgramCursorHandle gDragAcceptCursor = nullptr;
ProgramCursorHandle gDragRefuseCursor = nullptr;
ProgramCursorScope gProgramCursorScope;

void SetProgramCursorHooks(const ProgramCursorHooks* hooks) { gHooks = hooks; }

void LoadProgramCursors() {
  if (gHooks == nullptr) return;
  gProgramCursorScope = gHooks->beginAllocationScope();
  gDragAcceptCursor = gHooks->loadSystemCursor(kDragAcceptCursorId);
  gDragRefuseCursor = gHooks->loadSystemCursor(kDragRefuseCursorId);
  // Has to follow both loads, so that they fall inside the scope.
  gHooks->endAllocationScope(gProgramCursorScope.level, gProgramCursorScope.start);
}

void ReleaseProgramCursors() {
  if (gHooks == nullptr) return;
  gHooks->releaseAllocationScope(gProgramCursorScope.level, gProgramCursorScope.start);
}
