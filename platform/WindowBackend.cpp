// The headless window backend and the choice of backend.
#include "platform/WindowBackend.h"

#include <algorithm>

namespace platform {

// Both limits belong to the range: 0 or a negative extent becomes 1, so a window keeps at least
// one pixel, and 20000 becomes 16384.
int ClampWindowSize(int extent) { return std::clamp(extent, 1, kMaxWindowExtent); }
int ClampWindowCoordinate(int coordinate) {
  return std::clamp(coordinate, -kMaxWindowExtent, kMaxWindowExtent);
}

namespace {

// Keeps a rectangle's position and size inside the window limits.
TRect ClampRect(const TRect& r) {
  const int left = ClampWindowCoordinate(r.mLeft), top = ClampWindowCoordinate(r.mTop);
  // The size comes from the edges as given, not from the clamped corner, so a rectangle pushed
  // back inside the limits keeps its size: 20000..20100 becomes 16384..16484. The subtraction is
  // done in long long because edges far apart can overflow an int. Reversed edges give a negative
  // difference, which ends up as 1.
  const long long w = static_cast<long long>(r.mRight) - r.mLeft;
  const long long h = static_cast<long long>(r.mBottom) - r.mTop;
  const int width = ClampWindowSize(static_cast<int>(std::clamp<long long>(w, 1, kMaxWindowExtent)));
  const int height = ClampWindowSize(static_cast<int>(std::clamp<long long>(h, 1, kMaxWindowExtent)));
  return TRect(left, top, left + width, top + height);
}

}  // namespace

WindowBackend::WindowBackend() {
  static std::uint64_t next = 0;
  // Incremented before use, so the first backend gets 1 and no number is handed out twice.
  serial_ = ++next;
}
WindowBackend::~WindowBackend() = default;

std::uint32_t WindowBackend::nextWindowId() {
  static std::uint32_t next = 0;
  if (++next == 0) ++next;  // 0 is no window
  return next;
}

// Held through a unique_ptr in the map, so the address of a record and of its surface stays the
// same while other windows come and go; it ends with destroy. The request is live data too:
// setTitle writes into it, and its parent field decides whether the window is a child. For a
// child, the restored rectangle is relative to the parent's client area.
struct HeadlessWindowBackend::Record {
  NativeWindowRequest request;
  FrameInsets insets;
  TRect restored;  // outer, restored placement
  NativeWindowState state = NativeWindowState::kRestored;
  bool visible = false;
  bool icon = false;
  int fixedWidth = 0, fixedHeight = 0;
  int presents = 0;
  VM::WKA::Picture surface;
};

HeadlessWindowBackend::HeadlessWindowBackend() {
  for (int i = 0; i < 12; ++i) systemCursors_[i].systemIndex = i;
  shownCursor_ = &systemCursors_[0];
}

// Defined here because destroying the map of unique_ptr needs the complete Record, which the
// header only declares.
HeadlessWindowBackend::~HeadlessWindowBackend() = default;

HeadlessWindowBackend::Record* HeadlessWindowBackend::find(std::uint32_t id) {
  auto it = windows_.find(id);
  return it != windows_.end() ? it->second.get() : nullptr;
}

const HeadlessWindowBackend::Record* HeadlessWindowBackend::find(std::uint32_t id) const {
  auto it = windows_.find(id);
  return it != windows_.end() ? it->second.get() : nullptr;
}

std::uint32_t HeadlessWindowBackend::create(const NativeWindowRequest& request) {
  // A child needs a living parent at creation. Together with destroy taking the children along,
  // this lets surface() follow parent ids without meeting a gap.
  if (request.parent != 0 && find(request.parent) == nullptr) return 0;
  auto record = std::make_unique<Record>();
  record->request = request;
  // Borderless windows and children keep zero insets, so their client area equals their outer
  // rectangle.
  if (!request.borderless && request.parent == 0) record->insets = framedInsets_;
  record->restored = ClampRect(request.outer);
  const std::uint32_t id = nextWindowId();
  if (request.parent == 0) resizeSurface(*record);
  windows_[id] = std::move(record);
  return id;
}

void HeadlessWindowBackend::destroy(std::uint32_t id) {
  // Children go with their parent.
  for (std::uint32_t child : ChildWindowIds(windows_, id)) destroy(child);
  // Erased only after the children are gone. Their ids were collected into a separate vector
  // first, since the recursive calls erase from the same map.
  windows_.erase(id);
  if (topmost_ == id) topmost_ = 0;
}

void HeadlessWindowBackend::show(std::uint32_t id, bool visible) {
  if (Record* r = find(id)) r->visible = visible;
}

bool HeadlessWindowBackend::isVisible(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr && r->visible;
}

void HeadlessWindowBackend::raise(std::uint32_t id) {
  if (find(id) != nullptr) topmost_ = id;
}

void HeadlessWindowBackend::setState(std::uint32_t id, NativeWindowState state) {
  Record* r = find(id);
  if (r == nullptr || r->request.parent != 0) return;
  if (state == NativeWindowState::kMaximized && r->fixedWidth > 0) return;  // cannot grow
  r->state = state;
  // Maximising or going back changes the client size and so clears the surface to black;
  // minimising a restored window leaves its pixels alone.
  resizeSurface(*r);
}

NativeWindowState HeadlessWindowBackend::state(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr ? r->state : NativeWindowState::kRestored;
}

void HeadlessWindowBackend::setTitle(std::uint32_t id, const std::string& title) {
  if (Record* r = find(id)) r->request.title = title;
}

void HeadlessWindowBackend::setIcon(std::uint32_t id, const VM::WKA::Picture* picture) {
  Record* r = find(id);
  if (r != nullptr && picture != nullptr && picture->width() > 0) r->icon = true;
}

void HeadlessWindowBackend::setFixedClientSize(std::uint32_t id, int width, int height) {
  Record* r = find(id);
  if (r == nullptr) return;
  // Zero or less lifts the limit and leaves the present placement as it is.
  r->fixedWidth = width > 0 ? ClampWindowSize(width) : 0;
  r->fixedHeight = height > 0 ? ClampWindowSize(height) : 0;
  if (r->fixedWidth > 0) {
    // The left and top edges stay and the borders are added around the client size: 200 x 100 with
    // insets 4, 24, 4, 4 gives an outer size of 208 x 128.
    r->restored.mRight = r->restored.mLeft + r->fixedWidth + r->insets.left + r->insets.right;
    r->restored.mBottom = r->restored.mTop + r->fixedHeight + r->insets.top + r->insets.bottom;
    resizeSurface(*r);
  }
}

TRect HeadlessWindowBackend::outerRect(std::uint32_t id) const {
  const Record* r = find(id);
  if (r == nullptr) return TRect();
  switch (r->state) {
    case NativeWindowState::kMaximized: {
      // The borders lie outside the work area, so the client area covers it.
      const TRect& w = workArea_;
      return TRect(w.mLeft - r->insets.left, w.mTop, w.mRight + r->insets.right,
                   w.mBottom + r->insets.bottom);
    }
    case NativeWindowState::kMinimized:
      // A fixed spot far beyond the -16384 limit of stored placements; the restored rectangle is
      // left untouched for the way back.
      return TRect(-32000, -32000, -32000 + 160, -32000 + r->insets.top + r->insets.bottom + 1);
    default:
      return r->restored;
  }
}

TRect HeadlessWindowBackend::restoredRect(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr ? r->restored : TRect();
}

FrameInsets HeadlessWindowBackend::insets(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr ? r->insets : FrameInsets();
}

void HeadlessWindowBackend::setOuterRect(std::uint32_t id, const TRect& outer) {
  Record* r = find(id);
  if (r == nullptr) return;
  r->restored = ClampRect(outer);
  // A fixed window takes only the new position; its size is computed again from the fixed client
  // size.
  if (r->fixedWidth > 0) setFixedClientSize(id, r->fixedWidth, r->fixedHeight);
  if (r->state == NativeWindowState::kRestored) resizeSurface(*r);
}

void HeadlessWindowBackend::setRestoredRect(std::uint32_t id, const TRect& outer) {
  Record* r = find(id);
  if (r == nullptr) return;
  r->restored = ClampRect(outer);
  // Can be called in any state: while maximised, the surface size follows the work area, so the
  // new placement neither resizes nor clears it.
  resizeSurface(*r);
}

void HeadlessWindowBackend::resizeSurface(Record& record) {
  if (record.request.parent != 0) return;
  TRect outer = record.restored;
  if (record.state == NativeWindowState::kMaximized) {
    // Must match the maximised case of outerRect. With the default work area and insets this is
    // -4, 0, 1284, 1028, which leaves a client area of 1280 x 1000.
    outer = TRect(workArea_.mLeft - record.insets.left, workArea_.mTop,
                  workArea_.mRight + record.insets.right, workArea_.mBottom + record.insets.bottom);
  }
  // An outer rectangle narrower than its borders still yields one pixel: 5 wide with 8 of borders
  // gives 1, not -3.
  const int width = std::max(1, outer.mRight - outer.mLeft - record.insets.left - record.insets.right);
  const int height = std::max(1, outer.mBottom - outer.mTop - record.insets.top - record.insets.bottom);
  // An unchanged size keeps the painted pixels; any other size starts again as opaque black.
  if (width != record.surface.width() || height != record.surface.height()) {
    record.surface.setSize(width, height, true);
    record.surface.fill(0xFF000000u);
  }
}

VM::WKA::Picture* HeadlessWindowBackend::surface(std::uint32_t id, TPoint* offset) {
  Record* r = find(id);
  if (r == nullptr) return nullptr;
  if (r->request.parent != 0) {
    TPoint parentOffset;
    // Offsets add up through nested children: a child at 10, 20 inside a child at 5, 5 answers 15,
    // 25 and the top-level window's picture.
    VM::WKA::Picture* parent = surface(r->request.parent, &parentOffset);
    if (offset != nullptr) {
      *offset = TPoint(parentOffset.mX + r->restored.mLeft, parentOffset.mY + r->restored.mTop);
    }
    return parent;
  }
  if (offset != nullptr) *offset = TPoint();
  return &r->surface;
}

void HeadlessWindowBackend::present(std::uint32_t id, const TRect*, int) {
  // Counts calls, not rectangles; nothing is copied, as the surface itself is what can be read
  // back.
  if (Record* r = find(id)) ++r->presents;
}

NativeCursor* HeadlessWindowBackend::systemCursor(int index) {
  return index >= 0 && index < 12 ? &systemCursors_[index] : nullptr;
}

NativeCursor* HeadlessWindowBackend::bitmapCursor(const std::uint8_t*, const std::uint8_t*, int,
                                                  int, int, int) {
  // Entries are not removed, so the current size is always an unused key. Each call makes a new
  // cursor, even for equal bits, and it lives as long as the backend.
  const int key = static_cast<int>(bitmapCursors_.size());
  auto& slot = bitmapCursors_[key];
  slot = std::make_unique<NativeCursor>();
  return slot.get();
}

bool HeadlessWindowBackend::pointerPosition(TPoint& at) const {
  // When the position is unknown, the caller's point is left unchanged.
  if (pointerKnown_) at = pointer_;
  return pointerKnown_;
}

void HeadlessWindowBackend::setPointer(const TPoint* at) {
  pointerKnown_ = at != nullptr;
  if (at != nullptr) pointer_ = *at;
}

std::string HeadlessWindowBackend::title(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr ? r->request.title : std::string();
}

bool HeadlessWindowBackend::isPopupMenu(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr && r->request.popupMenu;
}

bool HeadlessWindowBackend::hasIcon(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr && r->icon;
}

int HeadlessWindowBackend::presentCount(std::uint32_t id) const {
  const Record* r = find(id);
  return r != nullptr ? r->presents : 0;
}

namespace {

WindowBackend* gBackend = nullptr;

}  // namespace

WindowBackend& windowBackend() {
  static HeadlessWindowBackend headless;
  // The headless fallback persists while another backend is set, so its windows are still there
  // when null is set again.
  return gBackend != nullptr ? *gBackend : headless;
}

WindowBackend* setWindowBackend(WindowBackend* backend) {
  // Ownership stays with the caller, who must keep the backend alive while it is set. The answer
  // is null, not the fallback's address, when none was set; passing it back restores the earlier
  // choice either way.
  WindowBackend* previous = gBackend;
  gBackend = backend;
  return previous;
}

}  // namespace platform
