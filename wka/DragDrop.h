// Drag and drop and the mouse capture it uses: drag data types, the one drag operation of the
// process, its events (over, drop, prepare, leave, end) and cursors, and the file drop from the
// desktop presented as a complete drag operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/FileTypes.h"
#include "wka/Window.h"

namespace VM::WKA {

// Drag events.
constexpr int kEventDragOver = 1300;     // data: DragState
constexpr int kEventDrop = 1301;         // data: DropRecord
constexpr int kEventDragPrepare = 1302;  // data: DragNotifyRecord
constexpr int kEventDragLeave = 1303;    // data: DragNotifyRecord
constexpr int kEventDragEnd = 1304;      // data: DragNotifyRecord

// The drag type of files.
constexpr std::uint32_t kDragTypeFiles = 0x8000;

using DragType = std::uint32_t;
// The process-wide mask of registered types.
void registerDragType(DragType& out, std::uint32_t id);
void newDragType(DragType& out, const char* name);
void makeDragType(DragType& out, std::uint32_t id);
void clearDragTypes();
bool anyDragTypes();

// The dragged data.
class DragDropData {
 public:
  virtual ~DragDropData();
};

// The names of dropped files.
class DragDropFileNameData : public DragDropData, public VM::QB::FileNameColl {};

// Drag modes.
constexpr std::int32_t kDragFileDrop = 0;  // mouse events are not intercepted
constexpr std::int32_t kDragGlobal = 1;    // any window's moves and releases drive the drag
constexpr std::int32_t kDragLocal = 2;     // only the source window's, with the mouse captured
constexpr std::int32_t kDragLocalAlike = 3;

struct DragDescriptor {
  std::int32_t mode = kDragFileDrop;
  std::uint32_t kind = kDragTypeFiles;
  WindowBase* sourceWindow = nullptr;
  std::uint32_t reserved = 0;
  EventTarget* source = nullptr;  // told before the drop and at the end
  std::int32_t x = 0, y = 0;
  DragDropData* data = nullptr;
  bool ownsData = false;          // the data is deleted when the drag ends
  std::uint32_t reserved2[4] = {};
  CursorHandle acceptCursor = nullptr;  // null: the default
  CursorHandle refuseCursor = nullptr;
};

// The data of event 1300.
struct DragState {
  std::uint32_t kind = kDragTypeFiles;
  DragDropData* data = nullptr;
  std::uint8_t flag = 0;
  std::int32_t x = 0, y = 0;       // client pixels of the window of the mouse event
  EventTarget* target = nullptr;   // set by an accepting receiver
  CursorHandle cursor = nullptr;   // set by an accepting receiver; null: the accept cursor
};

// The data of events 1302, 1303 and 1304.
struct DragNotifyRecord {
  std::uint32_t kind;
  DragDropData* data;
  std::uint8_t flag;
};

// The data of event 1301.
struct DropRecord {
  std::uint32_t kind;
  DragDropData* data;
  std::uint32_t flag;
  std::int32_t x, y;
  EventTarget* target;
  std::uint32_t reserved;
};

// The program's drag cursors replace the defaults (hand and "no") through SetDragDropCursors
// (wka/Cursors.h).

void beginDrag(const DragDescriptor& descriptor);
bool dragRunning();  // a drag of any mode runs
bool isGlobalDrag();
bool isFileDropActive();
// A drag started by the program (not a file drop) runs.
bool IsDragging();
// The running drag's state (for tests and receivers); meaningful while a drag runs.
const DragState& currentDragState();

// A mouse event while a drag runs: true when the drag consumed it.
bool dragMouseEvent(WindowBase* window, int id, void* data);
bool dragMove(WindowBase* window, const Point& p);
bool dragDrop(WindowBase* window);
bool dragEndNotify(WindowBase* window);
void endDrag();
void setDragCursor(WindowBase* window, CursorHandle cursor);

// The file drop on a window that accepts files: the names become a DragDropFileNameData (a
// folder where the file system says directory; names that are not valid UTF-8 or too long are
// left out) and are presented as over, drop and end at the drop point. Nothing happens without
// registered drag types or without names.
void dropFiles(WindowBase* window, const std::vector<std::string>& names, const Point& at);

// A window object goes: the drag forgets it.
void forgetDragWindow(WindowBase* window);

}  // namespace VM::WKA
