// The program's drag-and-drop cursors (resources 1001 and 1002) and their allocation scope.
//
// The window framework registers ProgramCursorHooks (its allocation scopes and cursor loading)
// when its cursors start (StartCursors) and removes them at their end. Without hooks (headless
// runs), LoadProgramCursors leaves both handles null and the scope null, and
// ReleaseProgramCursors does nothing.
#pragma once

#include <cstdint>

// A cursor handle of the window framework; opaque here.
using ProgramCursorHandle = const void*;

// An allocation scope of the window framework: nesting level and start index; (-1, -1) is
// the null scope.
struct ProgramCursorScope {
  int32_t level = -1;
  int32_t start = -1;
};

// Resource ids of the two cursors.
constexpr uint16_t kDragAcceptCursorId = 1001;  // the data can be dropped here
constexpr uint16_t kDragRefuseCursorId = 1002;  // the data cannot be dropped here

// What the window framework offers for loading the cursors.
struct ProgramCursorHooks {
  ProgramCursorScope (*beginAllocationScope)();
  ProgramCursorHandle (*loadSystemCursor)(uint16_t resourceId);  // null when missing
  void (*endAllocationScope)(int32_t level, int32_t start);
  void (*releaseAllocationScope)(int32_t level, int32_t start);
};

// Installs the framework's hooks (null removes them); the table must outlive its use.
void SetProgramCursorHooks(const ProgramCursorHooks* hooks);

extern ProgramCursorHandle gDragAcceptCursor;  // cursor 1001, null before start or missing
extern ProgramCursorHandle gDragRefuseCursor;  // cursor 1002, the same rules
extern ProgramCursorScope gProgramCursorScope;  // the scope opened at module start

// At module start, after the window framework: opens a scope, loads both cursors, ends the
// scope's recording.
void LoadProgramCursors();
// At module exit, before the window framework shuts down: releases the scope.
void ReleaseProgramCursors();
