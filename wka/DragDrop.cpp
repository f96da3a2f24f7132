// The drag operation: one at a time, in process-wide state, fed by the windows' mouse events.
#include "wka/DragDrop.h"

#include "platform/Files.h"
#include "qb/FileName.h"
#include "wka/Application.h"
#include "wka/Cursors.h"
#include "wka/GraphicsContext.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {
namespace {

// Union of the ids handed to registerDragType and newDragType; while it is zero, dropFiles does
// nothing.
std::uint32_t gTypeMask = 0;

struct Drag {
  DragDescriptor descriptor;
  DragState state;
  bool running = false;
  WindowBase* cursorWindow = nullptr;  // the last window besides the source that showed a cursor
};
Drag gDrag;

constexpr int kCursorHand = 32649, kCursorNo = 32648, kCursorWait = 32514;

bool HasSystemWindow(WindowBase* window) { return window != nullptr && window->getWindowHandle() != 0; }

bool IsLocalMode(std::int32_t mode) { return mode == kDragLocal || mode == kDragLocalAlike; }

// Only the local modes take the capture in beginDrag, so only they give it back. Both dragDrop and
// endDrag come here, so one drag can ask for the release twice.
void ReleaseSourceCapture() {
  if (IsLocalMode(gDrag.descriptor.mode) && HasSystemWindow(gDrag.descriptor.sourceWindow)) {
    gDrag.descriptor.sourceWindow->releaseCapture();
  }
}

}  // namespace

DragDropData::~DragDropData() = default;

void registerDragType(DragType& out, std::uint32_t id) {
  out = id;
  gTypeMask |= id;
}

// The id is the mask's low 24 bits plus one, and the name plays no part. From an empty mask,
// successive calls give 1, 2 and 4, because the mask is then 0, 1 and 3.
void newDragType(DragType& out, const char*) {
  const std::uint32_t id = (gTypeMask & 0x00FFFFFFu) + 1;
  gTypeMask |= id;
  out = id;
}

void makeDragType(DragType& out, std::uint32_t id) { out = id; }
void clearDragTypes() { gTypeMask = 0; }
bool anyDragTypes() { return gTypeMask != 0; }

void beginDrag(const DragDescriptor& descriptor) {
  gDrag.descriptor = descriptor;
  DragDescriptor& d = gDrag.descriptor;
  const platform::NativeCursor* accept = DragAcceptCursor();
  const platform::NativeCursor* refuse = DragRefuseCursor();
  // A file drop keeps a null accept cursor, which setDragCursor turns into a reset to the window's
  // own cursor.
  if (d.acceptCursor == nullptr && d.mode != kDragFileDrop) {
    d.acceptCursor = accept != nullptr ? accept : LoadStandardCursor(kCursorHand);
  }
  if (d.refuseCursor == nullptr) d.refuseCursor = refuse != nullptr ? refuse : LoadStandardCursor(kCursorNo);
  // The target starts null, so a release before any accepted move drops nothing.
  gDrag.state = DragState{d.kind, d.data, 0, d.x, d.y, nullptr, nullptr};
  gDrag.running = true;
  if (d.mode != kDragFileDrop && d.sourceWindow != nullptr) {
    d.sourceWindow->setCursor(d.acceptCursor);
    if (IsLocalMode(d.mode)) d.sourceWindow->setCapture();
  }
}

bool dragRunning() { return gDrag.running; }
bool isGlobalDrag() { return gDrag.running && gDrag.descriptor.mode == kDragGlobal; }
bool isFileDropActive() { return gDrag.running && gDrag.descriptor.mode == kDragFileDrop; }
bool IsDragging() { return gDrag.running && gDrag.descriptor.mode != kDragFileDrop; }
const DragState& currentDragState() { return gDrag.state; }

// Outside a file drop, button events are consumed whatever their action, but only a release
// finishes the drag. endDrag comes last because it may delete the data that the drop and end
// events still carry.
bool dragMouseEvent(WindowBase* window, int id, void* data) {
  if (window == nullptr || !gDrag.running || gDrag.descriptor.mode == kDragFileDrop) return false;
  if (IsLocalMode(gDrag.descriptor.mode) && window != gDrag.descriptor.sourceWindow) return false;
  if (id == kEventMouseButton) {
    if (static_cast<const MouseButtonEvent*>(data)->action == kMouseRelease) {
      dragDrop(window);
      dragEndNotify(window);
      endDrag();
    }
    return true;
  }
  if (id == kEventMouseMove) {
    const auto* move = static_cast<const MouseMoveEvent*>(data);
    return dragMove(window, Point(move->x, move->y));
  }
  return false;
}

bool dragMove(WindowBase* window, const Point& p) {
  if (!HasSystemWindow(window)) return false;
  // Global mode holds no capture, so a release can go unseen. A move with no button down therefore
  // ends the drag, with neither a drop nor an end event.
  if (gDrag.descriptor.mode == kDragGlobal && GetMouseButtons() == 0) {
    endDrag();
    return true;
  }
  // The receiver must claim the target again on every move. Keeping the old one shows the change:
  // going from A to B, B gets the over event first, then A the leave event; a refusal after A also
  // sends A the leave.
  EventTarget* previous = gDrag.state.target;
  gDrag.state.x = p.mX;
  gDrag.state.y = p.mY;
  gDrag.state.target = nullptr;
  gDrag.state.cursor = nullptr;
  const bool result = window->sendEvent(kEventDragOver, &gDrag.state);
  if (previous != nullptr && previous != gDrag.state.target) {
    DragNotifyRecord leave{gDrag.state.kind, gDrag.state.data, 0};
    previous->sendEvent(kEventDragLeave, &leave);
  }
  if (gDrag.state.target != nullptr) {
    setDragCursor(window, gDrag.state.cursor != nullptr ? gDrag.state.cursor : gDrag.descriptor.acceptCursor);
  } else {
    setDragCursor(window, gDrag.descriptor.refuseCursor);
  }
  return result;
}

// The drop uses the target and position of the last move, not those of the release. True means the
// drop event was sent, whatever the receiver answered.
bool dragDrop(WindowBase* window) {
  if (!HasSystemWindow(window) || gDrag.state.target == nullptr) return false;
  if (gDrag.descriptor.source != nullptr) {
    // The source may swap the data or set the flag here, and the drop then carries both. endDrag
    // still deletes the descriptor's object, not a replacement.
    DragNotifyRecord prepare{gDrag.state.kind, gDrag.state.data, 0};
    gDrag.descriptor.source->sendEvent(kEventDragPrepare, &prepare);
    gDrag.state.data = prepare.data;
    gDrag.state.flag = prepare.flag;
  }
  setDragCursor(window, LoadStandardCursor(kCursorWait));
  ReleaseSourceCapture();
  DropRecord drop{gDrag.state.kind, gDrag.state.data, gDrag.state.flag, gDrag.state.x, gDrag.state.y,
                  gDrag.state.target, 0};
  gDrag.state.target->sendEvent(kEventDrop, &drop);
  return true;
}

bool dragEndNotify(WindowBase* window) {
  if (!HasSystemWindow(window)) return false;
  DragNotifyRecord end{gDrag.state.kind, gDrag.state.data, 0};
  window->sendEvent(kEventDragEnd, &end);
  // The source window and source are read only after the preceding event, since its handler may
  // have led forgetDragWindow to clear them. The comparisons give an object holding several roles
  // one end event.
  WindowBase* sourceWindow = gDrag.descriptor.sourceWindow;
  if (sourceWindow != nullptr && sourceWindow != window) sourceWindow->sendEvent(kEventDragEnd, &end);
  EventTarget* source = gDrag.descriptor.source;
  if (source != nullptr && source != window && source != sourceWindow) source->sendEvent(kEventDragEnd, &end);
  return true;
}

void endDrag() {
  if (!gDrag.running) return;
  ReleaseSourceCapture();
  // Clearing this first turns a nested or repeated endDrag into a no-op.
  gDrag.running = false;
  setDragCursor(gDrag.descriptor.sourceWindow, nullptr);
  if (gDrag.descriptor.ownsData) {
    delete gDrag.descriptor.data;
    gDrag.descriptor.data = nullptr;
    gDrag.state.data = nullptr;
  }
}

void setDragCursor(WindowBase* window, CursorHandle cursor) {
  // At most one window besides the source is remembered. Moving from B to C resets B before C gets
  // its cursor; the source is not recorded because endDrag resets it itself.
  if (gDrag.cursorWindow != nullptr && gDrag.cursorWindow != window) gDrag.cursorWindow->resetCursor();
  if (window != gDrag.descriptor.sourceWindow) gDrag.cursorWindow = window;
  if (window == nullptr) return;
  if (cursor != nullptr) window->setCursor(cursor);
  else window->resetCursor();
}

void dropFiles(WindowBase* window, const std::vector<std::string>& names, const Point& at) {
  if (!anyDragTypes() || window == nullptr) return;
  DragDropFileNameData files;
  for (const std::string& name : names) {
    if (name.empty() || name.size() >= VM::QB::FileName::kMaxPathLength || !platform::isValidUtf8(name)) continue;
    VM::QB::FileName file;
    if (platform::isDirectory(name)) file.setFolder(name);
    else file.setPath(name);
    file.detectType();
    files.add(file);
  }
  if (files.size() == 0) return;
  DragDescriptor d;
  d.mode = kDragFileDrop;
  d.kind = kDragTypeFiles;
  d.sourceWindow = window;
  // The list is a local object, so ownsData must stay false.
  d.data = &files;
  beginDrag(d);
  // The drop and end events follow only if the over event was handled. A handler that sets no
  // target still gets the end event, but no drop.
  if (dragMove(window, at)) {
    dragDrop(window);
    dragEndNotify(window);
  }
  endDrag();
}

// One window can hold several of these roles, so each is checked separately. With the target
// cleared, it gets no leave event and dragDrop does nothing until another move is accepted.
void forgetDragWindow(WindowBase* window) {
  if (gDrag.cursorWindow == window) gDrag.cursorWindow = nullptr;
  if (gDrag.descriptor.sourceWindow == window) gDrag.descriptor.sourceWindow = nullptr;
  if (gDrag.state.target == window) gDrag.state.target = nullptr;
  if (gDrag.descriptor.source == window) gDrag.descriptor.source = nullptr;
}

}  // namespace VM::WKA
