// The program's cursor resources, the framework's allocation scopes and the drag-and-drop cursors.
#pragma once

#include <cstdint>
#include <span>

#include "platform/WindowBackend.h"

namespace VM::WKA {

// Nesting level and start index into the framework's list of scope-owned blocks; (-1, -1) is the
// null scope.
struct AllocationScope {
  std::int32_t level = -1;
  std::int32_t start = -1;
};

// Opens a scope unless one is recording (then the null scope and nothing changes).
AllocationScope BeginAllocationScope();
// Stops the recording of the innermost scope; anything else does nothing.
void EndAllocationScope(std::int32_t level, std::int32_t start);
// Releases the innermost scope when nothing records; anything else does nothing.
void ReleaseAllocationScope(std::int32_t level, std::int32_t start);
// The current nesting level (for tests of the order of releases).
int AllocationScopeLevel();

// A 32 x 32 1-bit cursor as authored: 32 rows of '#' black, 'o' white, '.' transparent after a
// "hotspot X Y" line ('#' lines before it are comments). False for anything else.
struct CursorImage {
  std::uint8_t data[128];
  std::uint8_t mask[128];
  int hotX = 0, hotY = 0;
};
bool ParseCursorImage(std::span<const std::uint8_t> bytes, CursorImage& out);

// The cursor resource of the entry module's instance, made once and shared; null when missing.
const platform::NativeCursor* LoadSystemCursor(std::uint16_t id);

// The accept and refuse cursors of drag-and-drop operations (null allowed).
void SetDragDropCursors(const platform::NativeCursor* accept, const platform::NativeCursor* refuse);
const platform::NativeCursor* DragAcceptCursor();
const platform::NativeCursor* DragRefuseCursor();

// Start and end of the framework's cursor stage: the standard cursors are made inside a scope
// of the framework's own, and the program's cursor hooks are installed.
bool StartCursors();
void EndCursors();

}  // namespace VM::WKA
