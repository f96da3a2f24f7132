// Tests of drag and drop: drag types, file drops presented as over, drop and end, and the
// program's own drags with their modes, cursors, capture and Escape.
#include "wka/DragDrop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qb/TempFolderTestSupport.h"
#include "wka/GraphicsContext.h"
#include "wka/WindowEventsTestSupport.h"

namespace VM::WKA {
namespace {

using testing::Display;
using testing::RecordingWindow;
using testing::Seen;

// Ids are single bits handed out from the lowest free one: 1, 2, 4, 8. Once kDragTypeFiles is
// registered, a new id also carries 0x8000, so the next two are 0x8001 and 0x8002. makeDragType
// sets 0x40 without claiming a bit, so the id after it is 0x8004.
TEST(DragTypes, NewIdsFollowTheMask) {
  DragType t = 0;
  clearDragTypes();
  EXPECT_FALSE(anyDragTypes());
  std::vector<DragType> fresh;
  for (int i = 0; i < 4; ++i) {
    // The same name four times still gives four ids; the name does not identify a type.
    newDragType(t, "name");
    fresh.push_back(t);
  }
  EXPECT_EQ(fresh, (std::vector<DragType>{1, 2, 4, 8}));
  // Clearing also restarts the numbering: the next low bit is 1 again, not 16.
  clearDragTypes();
  registerDragType(t, kDragTypeFiles);
  newDragType(t, "Quorbel::Wire");
  EXPECT_EQ(t, 0x8001u);
  newDragType(t, "Quorbel::Module");
  EXPECT_EQ(t, 0x8002u);
  makeDragType(t, 0x40);
  EXPECT_EQ(t, 0x40u);
  newDragType(t, "next");  // a made type is not registered
  EXPECT_EQ(t, 0x8004u);
  clearDragTypes();
  EXPECT_FALSE(anyDragTypes());
}

// A window that accepts files, with a receiver that records the dropped names.
class FileDrops : public Display {
 protected:
  // A file drop has to pass two gates, both opened here: the file type is registered, and the
  // window's accept mask names it. The built-in file types are registered so that a dropped name
  // can be given its type.
  void SetUp() override {
    Display::SetUp();
    VM::QB::RegisterBuiltinFileTypes();
    DragType t;
    registerDragType(t, kDragTypeFiles);
    make(window);
    window.acceptDrop(static_cast<int>(kDragTypeFiles));
    window.hook = [this](int id, void* data) {
      if (id == kEventDragOver) {
        // The meaning of the void pointer depends on the event id, and the casts are unchecked, so
        // the id has to be tested first. The names are copied during the event so that a test can
        // read them after drop() returns.
        auto* state = static_cast<DragState*>(data);
        names.clear();
        for (const VM::QB::FileName& n : static_cast<DragDropFileNameData*>(state->data)->mNames) names.push_back(n);
        // Setting a target is one half of accepting; the other is kEventDragOver being listed in
        // handles. The tests below switch off one half at a time.
        if (accept) state->target = &window;
        cursorAtOver = backend.shownCursor();
      }
    };
    window.handles = {kEventDragOver};
  }
  // Posts the drop as a system message addressed by window handle and runs the loop, so the events
  // have been delivered when this returns. The default point 30, 40 is the one expected in the
  // recorded events.
  void drop(WindowBase& on, std::vector<std::string> files, int x = 30, int y = 40) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = on.getWindowHandle();
    m.code = kMsgDropFiles;
    m.input.x = x;
    m.input.y = y;
    m.files = std::make_shared<const std::vector<std::string>>(std::move(files));
    source.post(m);
    messageLoop(app);
  }

  VM::QB::testing::TempFolder dir;
  RecordingWindow window;
  std::vector<VM::QB::FileName> names;
  bool accept = true;
  const platform::NativeCursor* cursorAtOver = nullptr;
};

// One over event carries the three names in the order they were dropped. The files and the folder
// are made first because the folder is told from a file by what is on disk.
TEST_F(FileDrops, ThreeFilesGiveOverDropAndEndWithTheirRecords) {
  std::ofstream(dir / "a.wav") << "x";
  std::ofstream(dir / "b.txt") << "x";
  ::mkdir((dir / "sub").c_str(), 0755);
  window.setCursor(LoadStandardCursor(32515));
  drop(window, {dir / "a.wav", dir / "b.txt", dir / "sub"});
  EXPECT_EQ(window.seen, (std::vector<Seen>{{kEventDragOver, {0x8000, 30, 40}},
                                            {kEventDrop, {0x8000, 30, 40, 0}},
                                            {kEventDragEnd, {0x8000, 0}}}));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0].isFile());
  EXPECT_EQ(names[0].type(), VM::QB::BuiltinFileType(VM::QB::kTypeWav));
  EXPECT_EQ(names[1].path(), dir / "b.txt");
  EXPECT_TRUE(names[2].isFolder());
  EXPECT_FALSE(isFileDropActive());
  // The window's cursor is reset afterwards.
  EXPECT_EQ(backend.shownCursor(), backend.systemCursor(0));
}

// accept stays true here, so what changes is just the window's answer to the over event. The
// dropped path is not created either: a missing file still gives the over event.
TEST_F(FileDrops, ARefusedDropGivesNeitherDropNorEnd) {
  window.handles.clear();
  drop(window, {dir / "a"});
  EXPECT_EQ(window.ids(), std::vector<int>{kEventDragOver});
  // The refuse cursor showed while no target accepted; afterwards the cursor is reset.
  EXPECT_EQ(backend.shownCursor(), backend.systemCursor(0));
}

// The over event is handled but the target stays null, so there is nothing to drop on, yet the
// window is still told of the end.
TEST_F(FileDrops, AcceptedWithoutATargetGivesTheEndOnly) {
  accept = false;
  drop(window, {dir / "a"});
  EXPECT_EQ(window.ids(), (std::vector<int>{kEventDragOver, kEventDragEnd}));
}

TEST_F(FileDrops, AReadOnlyFolderCountsAsAFolder) {
  const std::string folder = dir / "locked";
  ::mkdir(folder.c_str(), 0555);
  drop(window, {folder});
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].isFolder());
}

// Closes one gate at a time. The type is registered again before the second half, so that the
// second window's mask alone decides. That mask, 0x8001, shares a bit with the 0x8000 of file
// drops, so sharing a bit is not enough to accept them.
TEST_F(FileDrops, DropsAreIgnoredWithoutTypesOrWithoutAcceptingTheFileType) {
  clearDragTypes();
  drop(window, {dir / "a"});
  EXPECT_TRUE(window.seen.empty());
  DragType t;
  registerDragType(t, kDragTypeFiles);
  RecordingWindow other;
  make(other);
  other.acceptDrop(0x8001);  // a type of the program's own drags: no files
  drop(other, {dir / "a"});
  EXPECT_TRUE(other.seen.empty());
}

// The names left out are one of 20000 characters, two that are not valid UTF-8 and an empty one.
// When no name remains, as in the second drop, not even an over event is sent.
TEST_F(FileDrops, BadNamesAreLeftOut) {
  drop(window, {std::string(20000, 'a'), "/tmp/\xC3(", "", dir / "good"});
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].path(), dir / "good");
  window.seen.clear();
  drop(window, {std::string(20000, 'a'), "\xFF\xFE"});
  EXPECT_TRUE(window.seen.empty());
}

// The program's own drags.
class Drags : public Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    make(sourceWindow);
    make(targetWindow);
    for (RecordingWindow* w : {&sourceWindow, &targetWindow}) {
      // The lambda copies w, since the loop variable moves on to the other window; each window
      // thus names itself as target.
      w->hook = [w](int id, void* data) {
        if (id == kEventDragOver) static_cast<DragState*>(data)->target = w;
      };
      w->handles = {kEventDragOver};
    }
  }
  void begin(std::int32_t mode) {
    DragDescriptor d;
    d.mode = mode;
    d.kind = 0x8001;
    d.sourceWindow = &sourceWindow;
    d.source = &sourceObject;
    d.x = 1;
    d.y = 2;
    // The data is allocated here and not deleted here; ownsData passes that duty to the drag.
    d.data = new DragDropData;
    d.ownsData = true;
    beginDrag(d);
  }
  testing::Recording<EventTarget> sourceObject;
  RecordingWindow sourceWindow, targetWindow;
};

TEST_F(Drags, ALocalDragCapturesTheMouseAndDropsOnRelease) {
  begin(kDragLocal);
  EXPECT_TRUE(IsDragging());
  EXPECT_EQ(backend.captured(), sourceWindow.getWindowHandle());
  EXPECT_EQ(backend.shownCursor(), backend.systemCursor(2));  // the default accept cursor: hand
  // Only the source window's mouse events drive it.
  post(targetWindow, kMsgMouseMove, Mouse(5, 5));
  EXPECT_EQ(targetWindow.ids(), std::vector<int>{kEventMouseMove});
  post(sourceWindow, kMsgMouseMove, Mouse(7, 8));
  post(sourceWindow, kMsgMouseButton, Mouse(7, 8, kMouseButtonLeft, kMouseRelease));
  // The mouse move and the release are missing from the record: the drag turns them into its own
  // events.
  EXPECT_EQ(sourceWindow.seen, (std::vector<Seen>{{kEventDragOver, {0x8001, 7, 8}},
                                                  {kEventDrop, {0x8001, 7, 8, 0}},
                                                  {kEventDragEnd, {0x8001, 0}}}));
  // The source object gets the prepare event, which the windows do not, and it comes with the
  // release, not with beginDrag.
  EXPECT_EQ(sourceObject.seen, (std::vector<Seen>{{kEventDragPrepare, {0x8001, 0}}, {kEventDragEnd, {0x8001, 0}}}));
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(backend.captured(), 0u);
}

TEST_F(Drags, AGlobalDragFollowsAnyWindowAndTellsTheOldTargetItLeft) {
  // A global drag needs a button reported as down when the mouse moves; without this line the
  // first move would end it, as the next test shows.
  source.setMouseButtons(platform::kMouseLeft);
  begin(kDragGlobal);
  EXPECT_TRUE(isGlobalDrag());
  post(sourceWindow, kMsgMouseMove, Mouse(1, 1));
  post(targetWindow, kMsgMouseMove, Mouse(9, 9));
  EXPECT_EQ(sourceWindow.ids(), (std::vector<int>{kEventDragOver, kEventDragLeave}));
  post(targetWindow, kMsgMouseButton, Mouse(9, 9, kMouseButtonLeft, kMouseRelease));
  // The drop window first, then the source window, then the source.
  EXPECT_EQ(targetWindow.ids(), (std::vector<int>{kEventDragOver, kEventDrop, kEventDragEnd}));
  EXPECT_EQ(sourceWindow.ids().back(), kEventDragEnd);
  EXPECT_EQ(sourceObject.ids(), (std::vector<int>{kEventDragPrepare, kEventDragEnd}));
}

// No button is set as down, so the move ends the drag. It ends silently: neither the window nor
// the source object gets an end event.
TEST_F(Drags, AGlobalDragEndsWhenNoButtonIsDown) {
  begin(kDragGlobal);
  post(targetWindow, kMsgMouseMove, Mouse(9, 9));
  EXPECT_FALSE(IsDragging());
  EXPECT_TRUE(targetWindow.seen.empty());
  EXPECT_TRUE(sourceObject.seen.empty());
}

TEST_F(Drags, EscapeEndsTheDragWithoutDropOrEnd) {
  begin(kDragLocal);
  // Makes the source window the current target before Escape, so the empty record below shows that
  // a target is not told either.
  post(sourceWindow, kMsgMouseMove, Mouse(7, 8));
  sourceWindow.seen.clear();
  post(sourceWindow, kMsgKeyDown, Key(27, 1));
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(backend.captured(), 0u);
  EXPECT_TRUE(sourceWindow.seen.empty());  // the key was consumed
  EXPECT_TRUE(sourceObject.seen.empty());
  // A window gone during a drag is forgotten.
  {
    // The inner window becomes the target and is destroyed while the drag runs. The next move goes
    // to another window and must not send a leave event to the destroyed one.
    RecordingWindow gone;
    make(gone);
    begin(kDragGlobal);
    source.setMouseButtons(platform::kMouseLeft);
    post(gone, kMsgMouseMove, Mouse(1, 1));
  }
  post(targetWindow, kMsgMouseMove, Mouse(2, 2));
  endDrag();
}

}  // namespace
}  // namespace VM::WKA
