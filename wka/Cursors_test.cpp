/*
 * Checks the cursor image parser, the shared loading of cursor resources, the nesting of
 * allocation scopes and the framework's start and end around the program's cursors. Tests that
 * need a backend use a fixture that installs a new headless one and puts the former back, while
 * the parser's refusals and the scopes are tested without it. Scope levels and drag-and-drop
 * cursors are process-wide, so a test that changes them has to bring them back for those that
 * follow.
 */
#include "wka/Cursors.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Resource.h"
#include "qb/ProgramCursors.h"
#include "wka/GraphicsContext.h"
#include "wka/Init.h"
#include "wka/Module.h"
#include "wka/Window.h"

namespace VM::WKA {
namespace {

struct Module : AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

// The entry module on the linked resources, with a fresh headless backend.
class Cursors : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::setWindowBackend(&backend);
    SetInstance(platform::linkedResourceModule());
  }
  // Runs before the fixture's members are destroyed, so the installed backend is never one that is
  // already gone.
  void TearDown() override { platform::setWindowBackend(previous_); }

  Module module;
  platform::HeadlessWindowBackend backend;

 private:
  platform::WindowBackend* previous_ = nullptr;
};

// The span borrows the string's bytes. A temporary is fine only within the full expression that
// makes it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Uses the parser's layout of four bytes a row with the leftmost pixel highest: x = 31, y = 0 is
// the lowest bit of byte 3.
bool Bit(const std::uint8_t* plane, int x, int y) { return (plane[y * 4 + x / 8] & (0x80 >> (x & 7))) != 0; }

TEST_F(Cursors, TheProgramCursorsAreAuthoredAs32By32WithAMask) {
  CursorImage images[3];
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(1000 + i);
    const auto bytes = platform::findResource(platform::linkedResourceModule(), "CURSOR", 1000 + i);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(ParseCursorImage(*bytes, images[i]));
    EXPECT_EQ(images[i].hotX, 0);
    EXPECT_EQ(images[i].hotY, 0);
    EXPECT_TRUE(Bit(images[i].data, 0, 0));   // the arrow's tip: black, shown
    EXPECT_TRUE(Bit(images[i].mask, 0, 0));
    EXPECT_FALSE(Bit(images[i].mask, 31, 0));  // transparent
    EXPECT_TRUE(Bit(images[i].mask, 1, 2) && !Bit(images[i].data, 1, 2));  // white fill
  }
  // Accept and refuse differ only in their sign.
  EXPECT_NE(std::string(reinterpret_cast<char*>(images[1].data), 128),
            std::string(reinterpret_cast<char*>(images[2].data), 128));
}

// Each text breaks one rule and keeps the others. A row with its newline takes 33 characters, so
// substr(0, 33 * 31) leaves exactly 31 rows, and substr(33) drops one full row to make room for
// the short one.
TEST(CursorImages, MalformedImagesAreRefused) {
  const std::string row(32, '.');
  std::string rows;
  for (int i = 0; i < 32; ++i) rows += row + "\n";
  const std::string cases[] = {
      rows,                                          // no hot spot
      "hotspot 40 0\n" + rows,                       // hot spot outside
      "hotspot 0 0\n" + rows.substr(0, 33 * 31),     // 31 rows
      "hotspot 0 0\n" + rows + row + "\n",           // 33 rows
      "hotspot 0 0\n" + std::string(31, '.') + "\n" + rows.substr(33),  // short row
      "hotspot 0 0\nx" + rows.substr(1),             // unknown mark
  };
  for (const std::string& text : cases) {
    CursorImage image;
    EXPECT_FALSE(ParseCursorImage(Bytes(text), image)) << text.substr(0, 40);
  }
  CursorImage image;
  // The accepted counterpart: the same rows pass with a comment before the hot spot and a carriage
  // return at the end of its line.
  EXPECT_TRUE(ParseCursorImage(Bytes("# comment\nhotspot 3 4\r\n" + rows), image));
  EXPECT_EQ(image.hotY, 4);
}

TEST_F(Cursors, ResourcesLoadOnceAndMissingOnesAreNull) {
  const platform::NativeCursor* a = LoadSystemCursor(1001);
  ASSERT_NE(a, nullptr);
  // The same pointer shows that the second call was answered from the cache.
  EXPECT_EQ(LoadSystemCursor(1001), a);
  EXPECT_NE(LoadSystemCursor(1002), a);
  EXPECT_EQ(LoadSystemCursor(1003), nullptr);
  EXPECT_EQ(LoadCursorResource(1000), LoadSystemCursor(1000));
}

TEST(AllocationScopes, NestInnermostFirstAndIgnoreWhatIsOutOfOrder) {
  // Levels are compared with the one found at the start, since the counter is shared by the whole
  // process.
  const int base = AllocationScopeLevel();
  const AllocationScope outer = BeginAllocationScope();
  EXPECT_EQ(outer.level, base);
  const AllocationScope busy = BeginAllocationScope();  // the outer one still records
  EXPECT_EQ(busy.level, -1);
  EXPECT_EQ(busy.start, -1);
  EndAllocationScope(outer.level, outer.start);
  const AllocationScope inner = BeginAllocationScope();
  EXPECT_EQ(inner.level, base + 1);
  EndAllocationScope(inner.level, inner.start);
  ReleaseAllocationScope(outer.level, outer.start);  // not the innermost: ignored
  // Two scopes are open, at base and base + 1. The early release of the outer one was dropped, so
  // it has to be repeated after the inner one's.
  EXPECT_EQ(AllocationScopeLevel(), base + 2);
  ReleaseAllocationScope(inner.level, inner.start);
  ReleaseAllocationScope(outer.level, outer.start);
  ReleaseAllocationScope(-1, -1);
  EXPECT_EQ(AllocationScopeLevel(), base);
}

TEST_F(Cursors, TheFrameworkStartInstallsTheProgramCursorHooks) {
  ASSERT_TRUE(Init_WKA(kLibraryVersion, kLibraryBuild));
  EXPECT_EQ(AllocationScopeLevel(), 1);  // the framework's own scope
  LoadProgramCursors();
  // The program's scope was opened through the installed hook, one level inside the framework's at
  // 0.
  EXPECT_EQ(gProgramCursorScope.level, 1);
  EXPECT_EQ(gDragAcceptCursor, LoadSystemCursor(1001));
  EXPECT_EQ(gDragRefuseCursor, LoadSystemCursor(1002));
  SetDragDropCursors(static_cast<const platform::NativeCursor*>(gDragAcceptCursor),
                     static_cast<const platform::NativeCursor*>(gDragRefuseCursor));
  EXPECT_EQ(DragAcceptCursor(), LoadSystemCursor(1001));
  // Must come before Exit_WKA: the framework's scope can be released only once it is the
  // innermost, and the level returns to 0 only then.
  ReleaseProgramCursors();
  Exit_WKA();
  EXPECT_EQ(AllocationScopeLevel(), 0);
  // The globals would otherwise keep pointers to cursors of this test's backend.
  SetDragDropCursors(nullptr, nullptr);
}

TEST_F(Cursors, IconFromTheResourcesAndAMissingOneChangesNothing) {
  MainWindow w;
  WindowParams p;
  ASSERT_TRUE(w.create(p));
  // The missing icon is tried first, while the window has none, so a false answer shows that
  // nothing was set.
  w.setIcon(7001);
  EXPECT_FALSE(backend.hasIcon(w.getWindowHandle()));
  w.setIcon(7000);
  EXPECT_TRUE(backend.hasIcon(w.getWindowHandle()));
}

}  // namespace
}  // namespace VM::WKA
