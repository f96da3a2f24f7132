// Tests of loading and releasing the program cursors through the framework's hooks.
#include "qb/ProgramCursors.h"

#include <gtest/gtest.h>

namespace {

// A framework stand-in: nesting levels of allocation scopes and a cursor table.
struct FakeFramework {
  int level = 1;          // the framework's own scope is at level 0
  bool recording = false;
  bool missingAccept = false;
  int releases = 0;
};
FakeFramework gFake;
int gAccept = 0, gRefuse = 0;

const ProgramCursorHooks kHooks{
    [] {
      if (gFake.recording) return ProgramCursorScope{};
      gFake.recording = true;
      return ProgramCursorScope{gFake.level++, 0};
    },
    [](uint16_t id) -> ProgramCursorHandle {
      if (id == kDragAcceptCursorId) return gFake.missingAccept ? nullptr : &gAccept;
      return id == kDragRefuseCursorId ? &gRefuse : nullptr;
    },
    [](int32_t level, int32_t) {
      if (level >= 0 && level == gFake.level - 1) gFake.recording = false;
    },
    [](int32_t level, int32_t start) {
      if (level >= 0 && start >= 0 && !gFake.recording && level == gFake.level - 1) {
        --gFake.level;
        ++gFake.releases;
      }
    },
};

TEST(ProgramCursors, LoadAndReleaseThroughTheFramework) {
  EXPECT_EQ(gProgramCursorScope.level, -1);
  EXPECT_EQ(gProgramCursorScope.start, -1);
  ReleaseProgramCursors();  // without hooks and module start: nothing
  LoadProgramCursors();
  EXPECT_EQ(gDragAcceptCursor, nullptr);

  SetProgramCursorHooks(&kHooks);
  ReleaseProgramCursors();  // the null scope: the framework changes nothing
  EXPECT_EQ(gFake.level, 1);
  LoadProgramCursors();
  EXPECT_EQ(gProgramCursorScope.level, 1);
  EXPECT_EQ(gFake.level, 2);
  EXPECT_FALSE(gFake.recording);
  EXPECT_EQ(gDragAcceptCursor, &gAccept);
  EXPECT_EQ(gDragRefuseCursor, &gRefuse);
  ReleaseProgramCursors();
  EXPECT_EQ(gFake.level, 1);
  EXPECT_EQ(gFake.releases, 1);

  gFake.missingAccept = true;
  gFake.recording = true;  // another scope is still recording
  LoadProgramCursors();
  EXPECT_EQ(gProgramCursorScope.level, -1);
  EXPECT_EQ(gDragAcceptCursor, nullptr);
  EXPECT_EQ(gDragRefuseCursor, &gRefuse);
  gFake.recording = false;
  ReleaseProgramCursors();
  EXPECT_EQ(gFake.level, 1);
  SetProgramCursorHooks(nullptr);
}

}  // namespace
