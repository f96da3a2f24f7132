// Graphics contexts over window surfaces, pens, brushes, fonts, cursors and screen metrics.
#include "wka/GraphicsContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wka/Window.h"

namespace VM::WKA {

// Draws pen lines, outlines and pictures into a window's pixel surface and keeps the links between
// a drawing state and its selected objects. A cycle runs from attach to detach: in between,
// drawLine and drawRect go through beginPen, which selects the pen, finds the surface and sets the
// clip, then plot writes the pixels and the backend presents the touched area. A selection is
// linked both ways, the state pointing at the object and the object's clients pointing back, so
// whichever is destroyed first clears the other side. Cursor and screen queries at the end go to
// the backend.
GdiObject::~GdiObject() { release(); }

// Each deselect also removes the state from clients, so the list shrinks on every pass; a state
// that no longer points here is erased directly, or the loop would not end. With handle cleared,
// the object can be created again.
void GdiObject::release() {
  while (!clients.empty()) {
    DCState* state = clients.front();
    if (state->pen == this) state->deselect(0);
    else if (state->brush == this) state->deselect(1);
    else if (state->font == this) state->deselect(2);
    else clients.erase(clients.begin());
  }
  handle = false;
}

void Pen::createPen(const PenDescription& description) {
  // An existing pen keeps its values; release() has to come first for a new description to take
  // effect.
  if (handle) return;
  colour = ToDisplayColour(description.colour);
  width = std::max(1, description.width);
  rop = description.mode == 1 ? kRopNot : description.mode == 2 ? kRopXor : kRopCopy;
  handle = true;
}

void Brush::createBrush(std::uint32_t value) {
  if (handle) return;
  colour = ToDisplayColour(value);
  handle = true;
}

Font::~Font() { release(); }

bool Font::createFont(const FontDescription& value) {
  if (handle) return false;
  description = value;
  stock = (value.style & 8u) == 0 && value.face == "ANSI Var";
  handle = true;
  return handle;
}

namespace {

// Removes the state from the object's list only; the caller must clear or replace its own pointer
// as well.
void Unlink(GdiObject* object, DCState* state) {
  if (object == nullptr) return;
  auto& list = object->clients;
  list.erase(std::remove(list.begin(), list.end(), state), list.end());
}

}  // namespace

DCState::~DCState() { reset(); }

void DCState::attach(std::uint32_t id) {
  window = id;
  rop = kRopCopy;
  textMode = 21;
}

void DCState::deselect(int slot) {
  switch (slot) {
    case 0: Unlink(pen, this); pen = nullptr; break;
    case 1: Unlink(brush, this); brush = nullptr; break;
    default: Unlink(font, this); font = nullptr; break;
  }
}

void DCState::reset() {
  rop = kRopCopy;
  textMode = 21;
  deselect(0);
  deselect(1);
  deselect(2);
  window = 0;
}

// The value must not be null. The old pen is unlinked before the pointer moves on, otherwise its
// clients would still name this state. The raster operation is copied even for a pen already
// selected, because attach sets it to copy without touching the selection.
void DCState::selectPen(Pen* value) {
  if (!value->created()) return;  // a pen without handle selects nothing new
  if (pen != value) {
    Unlink(pen, this);
    value->clients.insert(value->clients.begin(), this);
    pen = value;
  }
  rop = value->rop;
}

GraphicsContext::~GraphicsContext() = default;

// Empties paintParts, so the parts of a paint have to be filled in after this call. The paint
// rectangle is copied, and a window that is not a FullWindowImpl gets a menu band of 0.
void GraphicsContext::attach(std::uint32_t id, const TRect* paint) {
  window = id;
  originX = originY = 0;
  const auto* full = dynamic_cast<const FullWindowImpl*>(FindWindowImpl(id));
  clientTop = full != nullptr ? full->barHeight() : 0;
  state.attach(id);
  painting = paint != nullptr;
  paintRect = paint != nullptr ? *paint : TRect();
  paintParts.clear();
}

std::uint32_t GraphicsContext::detach() {
  const std::uint32_t id = window;
  state.reset();
  window = 0;
  painting = false;
  paintParts.clear();
  return id;
}

void GraphicsContext::plot(Picture& surface, const TRect& bounds, int x, int y, const Pen& pen) {
  // Right and bottom are exclusive, and an empty or inverted clip from beginPen rejects every
  // pixel here.
  if (x < bounds.mLeft || y < bounds.mTop || x >= bounds.mRight || y >= bounds.mBottom) return;
  std::uint32_t& pixel = surface.pixels()[static_cast<std::int64_t>(y) * surface.width() + x];
  switch (state.rop) {
    // Invert and XOR leave the top byte alone, so a second pass restores the pixel: 0xFF123456
    // inverts to 0xFFEDCBA9 and back. Copy forces the top byte to 0xFF.
    case kRopNot: pixel ^= 0x00FFFFFFu; break;
    case kRopXor: pixel ^= pen.colour; break;
    default: pixel = 0xFF000000u | pen.colour; break;
  }
}

namespace {

// The surface of a window and its bounds.
Picture* SurfaceOf(std::uint32_t window, TRect& bounds, TPoint& offset) {
  platform::WindowBackend& backend = platform::windowBackend();
  Picture* surface = backend.surface(window, &offset);
  if (surface == nullptr || surface->pixels() == nullptr) return nullptr;
  bounds = TRect(0, 0, surface->width(), surface->height());
  return surface;
}

}  // namespace

Picture* GraphicsContext::beginPen(Pen& pen, TRect& bounds, TPoint& offset) {
  if (window == 0) return nullptr;
  state.selectPen(&pen);
  if (state.pen != &pen) return nullptr;  // a pen without handle draws nothing
  Picture* surface = SurfaceOf(window, bounds, offset);
  offset.mY += clientTop;
  // Inside a paint only the paint rectangle is drawn, as only it was copied afresh.
  if (surface != nullptr && painting && paintRect.mLeft < paintRect.mRight && paintRect.mTop < paintRect.mBottom) {
    // The offset turns paint coordinates into surface ones: with offset.mY 25, a paint rectangle
    // from row 10 to 20 clips to surface rows 35 to 45, the last excluded. An empty paint
    // rectangle leaves the whole surface as the clip.
    bounds = TRect(std::max(bounds.mLeft, paintRect.mLeft + offset.mX), std::max(bounds.mTop, paintRect.mTop + offset.mY),
                   std::min(bounds.mRight, paintRect.mRight + offset.mX),
                   std::min(bounds.mBottom, paintRect.mBottom + offset.mY));
  }
  return surface;
}

// Steps along the longer axis and lets err decide when the other axis moves. From (0, 0) to (3,
// 1), dx is 3, dy is -1 and err starts at 2: the pixels are (0, 0), (1, 0) and (2, 1), and the
// walk stops on (3, 1) without drawing it.
void GraphicsContext::drawLine(int x1, int y1, int x2, int y2, Pen& pen) {
  TRect bounds;
  TPoint offset;
  Picture* surface = beginPen(pen, bounds, offset);
  if (surface == nullptr) return;
  const long long dx0 = offset.mX + originX, dy0 = offset.mY + originY;
  long long x = x1 + dx0, y = y1 + dy0;
  const long long ex = x2 + dx0, ey = y2 + dy0;
  // Bresenham from the start point; the end point itself is not drawn.
  const long long dx = std::llabs(ex - x), dy = -std::llabs(ey - y);
  const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
  long long err = dx + dy;
  const long long steps = std::max(dx, -dy);
  // The second limit bounds the work for end points far outside any surface; plot still clips each
  // pixel.
  for (long long i = 0; i < steps && i < 4 * platform::kMaxWindowExtent; ++i) {
    plot(*surface, bounds, static_cast<int>(x), static_cast<int>(y), pen);
    const long long e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  // The presented area is in window coordinates, so it takes the origin and menu band but not the
  // surface offset. The + 1 makes right and bottom exclusive.
  const int left = static_cast<int>(std::min<long long>(x1, x2) + originX);
  const int top = static_cast<int>(std::min<long long>(y1, y2) + originY);
  platform::windowBackend().present(
      window, TRect(left, top + clientTop, static_cast<int>(std::max<long long>(x1, x2) + originX + 1),
                    static_cast<int>(std::max<long long>(y1, y2) + originY + 1) + clientTop));
}

void GraphicsContext::drawRect(const TRect& r, Pen& pen) {
  // With a width or height of 1 two opposite sides would coincide, and XOR would cancel its own
  // pixels. The subtraction is widened so that extreme coordinates cannot overflow it.
  if (static_cast<long long>(r.mRight) - r.mLeft < 2 || static_cast<long long>(r.mBottom) - r.mTop < 2) return;
  TRect bounds;
  TPoint offset;
  Picture* surface = beginPen(pen, bounds, offset);
  if (surface == nullptr) return;
  const int ox = offset.mX + originX, oy = offset.mY + originY;
  const int l = r.mLeft + ox, t = r.mTop + oy, rr = r.mRight - 1 + ox, b = r.mBottom - 1 + oy;
  // Each pixel of the outline once, so an XOR or invert outline drawn twice restores it.
  for (int y = t; y < b; ++y) plot(*surface, bounds, l, y, pen);
  // Each side leaves its last corner to the next one: a 3 x 3 rectangle gets four sides of 2
  // pixels, 8 in all.
  for (int x = l; x < rr; ++x) plot(*surface, bounds, x, b, pen);
  for (int y = b; y > t; --y) plot(*surface, bounds, rr, y, pen);
  for (int x = rr; x > l; --x) plot(*surface, bounds, x, t, pen);
  platform::windowBackend().present(window, TRect(r.mLeft + originX, r.mTop + originY + clientTop,
                                                  r.mRight + originX, r.mBottom + originY + clientTop));
}

void GraphicsContext::blitPicture(const Picture& picture) {
  if (window == 0 || !painting || picture.pixels() == nullptr) return;
  TRect whole = paintRect;
  if (whole.mRight == 0 || whole.mBottom == 0) {
    whole.mRight = picture.width();
    whole.mBottom = picture.height();
  }
  TRect bounds;
  TPoint offset;
  Picture* surface = SurfaceOf(window, bounds, offset);
  if (surface == nullptr) return;
  offset.mY += clientTop;
  shownParts.clear();
  const size_t parts = std::max<size_t>(paintParts.size(), 1);
  for (size_t i = 0; i < parts; ++i) {
    const TRect& rect = paintParts.empty() ? whole : paintParts[i];
    // The overlap of the rectangle, the picture and the surface.
    const int left = std::max({rect.mLeft, 0, -offset.mX});
    const int top = std::max({rect.mTop, 0, -offset.mY});
    // Picture and client coordinates are the same, so one range serves both. With a picture 100
    // wide, a surface 90 wide and offset.mX 4, right is at most 86, and columns 0 to 85 land in
    // surface columns 4 to 89.
    const int right = std::min({rect.mRight, picture.width(), surface->width() - offset.mX});
    const int bottom = std::min({rect.mBottom, picture.height(), surface->height() - offset.mY});
    if (left >= right || top >= bottom) continue;
    for (int y = top; y < bottom; ++y) {
      std::memcpy(surface->pixels() + static_cast<std::int64_t>(y + offset.mY) * surface->width() +
                      left + offset.mX,
                  picture.pixels() + static_cast<std::int64_t>(y) * picture.width() + left,
                  static_cast<std::size_t>(right - left) * 4);
    }
    // Only parts that were really copied are recorded, with the menu band added but not the
    // surface offset, as present is given window coordinates.
    shownParts.push_back(TRect(left, top + clientTop, right, bottom + clientTop));
  }
  if (!shownParts.empty()) {
    platform::windowBackend().present(window, shownParts.data(), static_cast<int>(shownParts.size()));
  }
}

Font& DefaultFont() {
  static Font font;
  // The check runs on each call, so the font comes back after a release.
  if (!font.created()) font.createFont(FontDescription{"ANSI Var", 0, 0});
  return font;
}

const platform::NativeCursor* LoadStandardCursor(int id) {
  static constexpr int kIds[12] = {32512, 32515, 32649, 32513, 32648, 32646,
                                   32643, 32645, 32642, 32644, 32516, 32514};
  // The position in kIds is the index the backend expects: 32512 gives 0 and 32514 gives 11.
  for (int i = 0; i < 12; ++i) {
    if (kIds[i] == id) return platform::windowBackend().systemCursor(i);
  }
  return nullptr;
}

void GetWorkArea(TRect& rect) { rect = platform::windowBackend().workArea(); }

TPoint GetMaxClientSize() {
  platform::WindowBackend& backend = platform::windowBackend();
  const platform::FrameInsets frame = backend.framedInsets();
  if (frame.left == 0 && frame.top == 0 && frame.right == 0 && frame.bottom == 0) return TPoint();
  const TRect area = backend.workArea();
  // A work area of 1920 x 1040 with insets of 8 left, right and below and 31 on top gives 1904 x
  // 1001. Insets larger than the area give 0.
  return TPoint(std::max(0, area.mRight - area.mLeft - frame.left - frame.right),
                std::max(0, area.mBottom - area.mTop - frame.top - frame.bottom));
}

}  // namespace VM::WKA
