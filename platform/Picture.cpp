// The picture: its properties record, pixel memory, clip and origin, and the drawing operations.
#include "platform/Picture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/PictureBlend.h"

namespace VM::WKA {

namespace {

// Holds a 64-bit result at the nearest 32-bit limit, so 2147483657 becomes 2147483647 and does not
// wrap to a negative coordinate.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

bool ReadExact(PictureStream& s, void* out, size_t n) { return s.read(out, n) == n; }

// Assembled byte by byte, lowest first, so neither host byte order nor alignment matters; the
// record's fields start at odd offsets such as 5.
uint32_t Le32(const uint8_t* p, bool swap) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return swap ? __builtin_bswap32(v) : v;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// ---- Properties ----

void PictureProperties::setTransparent(bool transparent) { mTransparent = transparent ? 1 : 0; }
// Stores 2 for side by side and 1 for stacked. The frame geometry tests for 1 alone, so another
// value set through setOrientation counts as side by side.
void PictureProperties::setFramesSideBySide(bool sideBySide) { mOrientation = sideBySide ? 2 : 1; }
void PictureProperties::setOrientation(uint32_t orientation) { mOrientation = orientation; }
void PictureProperties::setFrameCount(uint32_t count) { mFrameCount = count; }
void PictureProperties::setTopBottomBorders(bool on) { mBorderFlags = on ? (mBorderFlags | 1u) : (mBorderFlags & ~1u); }
void PictureProperties::setLeftRightBorders(bool on) { mBorderFlags = on ? (mBorderFlags | 2u) : (mBorderFlags & ~2u); }
int32_t PictureProperties::setTopBorder(int32_t pixels) { return mTopBorder = pixels; }
void PictureProperties::setBottomBorder(int32_t pixels) { mBottomBorder = pixels; }
void PictureProperties::setLeftBorder(int32_t pixels) { mLeftBorder = pixels; }
void PictureProperties::setRightBorder(int32_t pixels) { mRightBorder = pixels; }

// Record: u32 version, u8 transparent, then eight u32 fields.
constexpr size_t kPropertiesRecordSize = 33;

// Reads the whole record before touching a member, so a short read answers false and leaves the
// old values in place.
bool PictureProperties::read(PictureStream& stream) {
  uint8_t r[kPropertiesRecordSize];
  if (!ReadExact(stream, r, sizeof r)) return false;
  const bool swap = stream.swapped();
  mTransparent = r[4];
  mOrientation = Le32(r + 5, swap);
  mFrameCount = Le32(r + 9, swap);
  mBorderFlags = Le32(r + 13, swap);
  mTopBorder = static_cast<int32_t>(Le32(r + 17, swap));
  mBottomBorder = static_cast<int32_t>(Le32(r + 21, swap));
  mLeftBorder = static_cast<int32_t>(Le32(r + 25, swap));
  mRightBorder = static_cast<int32_t>(Le32(r + 29, swap));
  return true;
}

bool PictureProperties::write(PictureStream& stream) const {
  uint8_t r[kPropertiesRecordSize];
  Put32(r, 1);
  r[4] = mTransparent != 0 ? 1 : 0;
  const uint32_t fields[8] = {mOrientation,
                              mFrameCount,
                              mBorderFlags,
                              static_cast<uint32_t>(mTopBorder),
                              static_cast<uint32_t>(mBottomBorder),
                              static_cast<uint32_t>(mLeftBorder),
                              static_cast<uint32_t>(mRightBorder),
                              0};
  for (int i = 0; i < 7; ++i) Put32(r + 5 + 4 * i, fields[i]);
  return stream.write(r, sizeof r) == sizeof r;
}

// ---- Memory ----

void Picture::BlockDeleter::operator()(uint32_t* block) const {
  ::operator delete(block, std::align_val_t{16});
}

// The nothrow form answers null when memory runs out. Zero bytes also give an empty block, so the
// caller must look at the wanted size to tell the two apart. The alignment must match the one in
// BlockDeleter.
Picture::Block Picture::allocateBlock(uint64_t bytes) {
  if (bytes == 0) return Block();
  return Block(static_cast<uint32_t*>(::operator new(static_cast<size_t>(bytes), std::align_val_t{16}, std::nothrow)));
}

#if defined(__SSE2__)
Picture::Picture() : mFillImpl(FillPixelsSse2) {}
#else
Picture::Picture() : mFillImpl(FillPixelsPlain) {}
#endif

Picture::~Picture() = default;

// Provides the memory only; setSize stores the sides. A block that is large enough is kept unless
// shrink is set: after 10 by 10 (400 bytes), 5 by 5 (100 bytes) reuses it. Nothing is cleared, so
// kept memory still holds old pixels.
bool Picture::allocatePixels(int32_t width, int32_t height, bool shrink) {
  const bool valid = width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
  const uint64_t need = valid ? uint64_t(4) * uint64_t(width) * uint64_t(height) : 0;
  if (!valid || (need != mBlockSize && (need > mBlockSize || shrink))) {
    // The old block is freed before the new one is requested, so both are not held at once; a
    // failed allocation therefore leaves an empty picture.
    mBlock.reset();
    mPixels = nullptr;
    mWidth = mHeight = 0;
    mBlockSize = 0;
    if (!valid) return false;
    mBlock = allocateBlock(need);
    if (need > 0 && !mBlock) return false;
    mBlockSize = need;
  }
  mPixels = mBlock.get();
  return true;
}

bool Picture::setSize(int32_t width, int32_t height, bool shrink) {
  const bool ok = allocatePixels(width, height, shrink);
  mWidth = ok ? width : 0;
  mHeight = ok ? height : 0;
  if (!ok) mPixels = nullptr;
  // Origin and clip start over with each new size. resetClip reads mWidth and mHeight, so it must
  // follow their assignment.
  mOrigin = TPoint(0, 0);
  resetClip();
  return ok;
}

// Takes ownership without a check: the block must hold at least width times height pixels, because
// mBlockSize is computed from the sides and later decides whether allocatePixels reuses it.
void Picture::adoptBlock(Block block, int32_t width, int32_t height) {
  mBlock = std::move(block);
  mPixels = mBlock.get();
  mBlockSize = uint64_t(4) * uint64_t(width) * uint64_t(height);
  mWidth = width;
  mHeight = height;
  mOrigin = TPoint(0, 0);
  resetClip();
}

uint32_t Picture::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  return mPixels[static_cast<int64_t>(y) * mWidth + x];
}

// A picture 102 wide with 4 frames side by side gives 25; the remainder is dropped. The clamp
// turns a count of 0 into 1 and keeps the divisor positive after the cast.
int32_t Picture::getFrameWidth() const {
  return mOrientation == 1 ? mWidth : mWidth / static_cast<int32_t>(std::clamp<uint32_t>(mFrameCount, 1, INT32_MAX));
}

int32_t Picture::getFrameHeight() const {
  return mOrientation == 1 ? mHeight / static_cast<int32_t>(std::clamp<uint32_t>(mFrameCount, 1, INT32_MAX)) : mHeight;
}

// ---- Clip and origin ----

void Picture::resetClip() {
  // fillClipped and copyClipped ask this flag first, but clip() and drawLine read the rectangle
  // directly, so it must cover the full size even with the clip off.
  mClipOn = false;
  mClip = TRect(0, 0, mWidth, mHeight);
}

// Works in drawing coordinates, where pixel = coordinate + origin, and keeps the part that is on
// the picture and not negative. A picture 100 wide allows 10 to 110 at origin -10, and 0 to 80 at
// origin 20.
void Picture::setClipRect(const TRect& rect) {
  const int64_t left = std::max<int64_t>(-int64_t(mOrigin.mX), 0);
  const int64_t top = std::max<int64_t>(-int64_t(mOrigin.mY), 0);
  const int64_t right = int64_t(mWidth) - mOrigin.mX;
  const int64_t bottom = int64_t(mHeight) - mOrigin.mY;
  mClipOn = true;
  // Stays this way when nothing is left: an empty rectangle with the clip on draws nothing, unlike
  // no clip.
  mClip = TRect();
  if (left >= right || top >= bottom) return;
  if (rect.mLeft >= rect.mRight || rect.mTop >= rect.mBottom) return;
  const int64_t l = std::max<int64_t>(left, rect.mLeft), t = std::max<int64_t>(top, rect.mTop);
  const int64_t r = std::min<int64_t>(right, rect.mRight), b = std::min<int64_t>(bottom, rect.mBottom);
  if (l >= r || t >= b) return;
  mClip = TRect(Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b));
}

void Picture::setOrigin(const TPoint& origin) {
  if (!mClipOn) {
    mOrigin = origin;
    return;
  }
  // The clip moves against the origin to keep covering the same pixels: 10 to 20 at origin 0
  // becomes 5 to 15 at origin 5. mOrigin must change before setClipRect, which cuts by it.
  const int64_t dx = int64_t(mOrigin.mX) - origin.mX, dy = int64_t(mOrigin.mY) - origin.mY;
  const TRect moved(Clamp32(mClip.mLeft + dx), Clamp32(mClip.mTop + dy), Clamp32(mClip.mRight + dx),
                    Clamp32(mClip.mBottom + dy));
  mOrigin = origin;
  setClipRect(moved);
}

// Cuts rect in place and answers whether something is left. dx and dy tell how far the left and
// top edges moved, as zero or negative numbers: 5 to 20 against a clip from 8 to 30 gives 8 to 20
// and dx -3.
bool Picture::clip(TRect& rect, int32_t* dx, int32_t* dy) const {
  if (dx != nullptr) *dx = 0;
  if (dy != nullptr) *dy = 0;
  // A reversed rectangle is put in order for the comparison and reversed again at the end; a
  // rejected one comes back empty instead.
  const bool swapX = rect.mLeft > rect.mRight, swapY = rect.mTop > rect.mBottom;
  if (swapX) std::swap(rect.mLeft, rect.mRight);
  if (swapY) std::swap(rect.mTop, rect.mBottom);
  const bool emptyClip = mClip.mLeft >= mClip.mRight || mClip.mTop >= mClip.mBottom;
  if (rect.mLeft >= rect.mRight || rect.mTop >= rect.mBottom || emptyClip || rect.mLeft >= mClip.mRight ||
      mClip.mLeft >= rect.mRight || rect.mTop >= mClip.mBottom || mClip.mTop >= rect.mBottom) {
    rect = TRect();
    return false;
  }
  const TRect old = rect;
  rect = TRect(std::max(rect.mLeft, mClip.mLeft), std::max(rect.mTop, mClip.mTop),
               std::min(rect.mRight, mClip.mRight), std::min(rect.mBottom, mClip.mBottom));
  if (dx != nullptr && rect.mLeft != old.mLeft) *dx = Clamp32(int64_t(old.mLeft) - rect.mLeft);
  if (dy != nullptr && rect.mTop != old.mTop) *dy = Clamp32(int64_t(old.mTop) - rect.mTop);
  if (swapX) std::swap(rect.mLeft, rect.mRight);
  if (swapY) std::swap(rect.mTop, rect.mBottom);
  return true;
}

void Picture::narrowClip(const TRect& rect) {
  if (!mClipOn) {
    setClipRect(rect);
    return;
  }
  const TRect r(std::max(rect.mLeft, mClip.mLeft), std::max(rect.mTop, mClip.mTop),
                std::min(rect.mRight, mClip.mRight), std::min(rect.mBottom, mClip.mBottom));
  setClipRect(r);
}

// Sets the saved values directly, since setClipRect would turn the clip on and cut the rectangle
// again.
void Picture::restoreClip(const ClipState& state) {
  mClipOn = state.on;
  mClip = state.rect;
  mOrigin = state.origin;
}

// ---- Workers ----

void Picture::fillPixels(int64_t px, int64_t py, int64_t width, int64_t height, uint32_t colour) {
  if (width <= 0 || height <= 0 || (colour >> 24) == 0) return;
  // This cut to the picture's memory also covers callers that bypass the clip; the 64-bit sums
  // keep px + width from overflowing.
  const int64_t l = std::max<int64_t>(px, 0), t = std::max<int64_t>(py, 0);
  const int64_t r = std::min<int64_t>(px + width, mWidth), b = std::min<int64_t>(py + height, mHeight);
  if (l >= r || t >= b) return;
  mFillImpl(mPixels + t * mWidth + l, mWidth, static_cast<int32_t>(r - l), static_cast<int32_t>(b - t), colour);
}

void Picture::copyPixels(int64_t px, int64_t py, int64_t width, int64_t height, const Picture& source,
                         int64_t spx, int64_t spy) {
  if (width <= 0 || height <= 0) return;
  // One shift moves both starts, so target and source stay aligned: px -3 and spx -5 give a shift
  // of 5, then px is 2, spx 0 and the width 5 less.
  const int64_t shiftX = std::max<int64_t>({0, -px, -spx}), shiftY = std::max<int64_t>({0, -py, -spy});
  px += shiftX;
  spx += shiftX;
  width -= shiftX;
  py += shiftY;
  spy += shiftY;
  height -= shiftY;
  width = std::min<int64_t>({width, mWidth - px, source.mWidth - spx});
  height = std::min<int64_t>({height, mHeight - py, source.mHeight - spy});
  if (width <= 0 || height <= 0) return;
  const bool blend = source.transparent();
  for (int64_t y = 0; y < height; ++y) {
    uint32_t* d = mPixels + (py + y) * mWidth + px;
    const uint32_t* s = source.mPixels + (spy + y) * source.mWidth + spx;
    if (!blend) {
      std::memmove(d, s, static_cast<size_t>(width) * 4);
    } else {
      for (int64_t x = 0; x < width; ++x) d[x] = BlendCopy(d[x], s[x]);
    }
  }
}

// Adds the origin but passes over the clip; fillPixels still bounds the write to the picture.
void Picture::fillAreaUC(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  fillPixels(int64_t(x) + mOrigin.mX, int64_t(y) + mOrigin.mY, width, height, colour);
}

void Picture::copyAreaUC(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                         int32_t sx, int32_t sy) {
  copyPixels(int64_t(x) + mOrigin.mX, int64_t(y) + mOrigin.mY, width, height, source,
             int64_t(sx) + source.mOrigin.mX, int64_t(sy) + source.mOrigin.mY);
}

void Picture::fillClipped(int64_t x, int64_t y, int64_t width, int64_t height, uint32_t colour) {
  if (width <= 0 || height <= 0) return;
  if (mClipOn) {
    const int64_t l = std::max<int64_t>(x, mClip.mLeft), t = std::max<int64_t>(y, mClip.mTop);
    const int64_t r = std::min<int64_t>(x + width, mClip.mRight), b = std::min<int64_t>(y + height, mClip.mBottom);
    if (l >= r || t >= b) return;
    x = l;
    y = t;
    width = r - l;
    height = b - t;
  }
  fillPixels(x + mOrigin.mX, y + mOrigin.mY, width, height, colour);
}

void Picture::copyClipped(int64_t x, int64_t y, int64_t width, int64_t height, const Picture& source,
                          int64_t sx, int64_t sy) {
  if (width <= 0 || height <= 0) return;
  if (mClipOn) {
    const int64_t l = std::max<int64_t>(x, mClip.mLeft), t = std::max<int64_t>(y, mClip.mTop);
    const int64_t r = std::min<int64_t>(x + width, mClip.mRight), b = std::min<int64_t>(y + height, mClip.mBottom);
    if (l >= r || t >= b) return;
    // The source start follows the target start, and before x and y are overwritten; otherwise a
    // clipped picture would slide instead of being cut.
    sx += l - x;
    sy += t - y;
    x = l;
    y = t;
    width = r - l;
    height = b - t;
  }
  copyPixels(x + mOrigin.mX, y + mOrigin.mY, width, height, source, sx + source.mOrigin.mX,
             sy + source.mOrigin.mY);
}

// ---- Drawing ----

void Picture::fill(uint32_t colour) {
  // Stores the colour unblended and ignores clip and origin, so a colour with a zero top byte
  // takes effect here but not in fillRect.
  if (mPixels != nullptr) std::fill_n(mPixels, int64_t(mWidth) * mHeight, colour);
}

void Picture::drawHLine(int32_t x, int32_t y, int32_t length, uint32_t colour) { fillClipped(x, y, length, 1, colour); }

void Picture::drawVLine(int32_t x, int32_t y, int32_t length, uint32_t colour) { fillClipped(x, y, 1, length, colour); }

void Picture::fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  fillClipped(x, y, width, height, colour);
}

void Picture::copyArea(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source, int32_t sx,
                       int32_t sy) {
  copyClipped(x, y, width, height, source, sx, sy);
}

// Lines longer than this skip the steps before the clip by a multiplication; shorter ones step
// from their first point, as the accumulated position decides their pixels.
constexpr int64_t kLineStepLimit = int64_t(1) << 20;

void Picture::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  const int64_t L = mClip.mLeft, T = mClip.mTop, R = mClip.mRight, B = mClip.mBottom;
  if (L >= R || T >= B || (colour >> 24) == 0) return;
  auto plot = [&](int64_t x, int64_t y) {
    if (x < L || x >= R || y < T || y >= B) return;
    const int64_t px = x + mOrigin.mX, py = y + mOrigin.mY;
    if (px < 0 || py < 0 || px >= mWidth || py >= mHeight) return;
    uint32_t& p = mPixels[py * mWidth + px];
    p = BlendColour(p, colour);
  };
  plot(x1, y1);
  // A single point ends here, since n would be 0 and the step below a division by zero.
  if (x1 == x2 && y1 == y2) return;
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const bool alongX = Abs64(dx) > Abs64(dy);
  // Major axis a steps by ±1 from a1 to a2; the minor axis m grows by `step` each step.
  const int64_t a1 = alongX ? x1 : y1, a2 = alongX ? x2 : y2;
  const int64_t m1 = alongX ? y1 : x1, dm = alongX ? dy : dx;
  const int64_t n = Abs64(a2 - a1), dir = a2 > a1 ? 1 : -1;
  const int64_t lo = alongX ? L : T, hi = alongX ? R : B;
  // From (0,0) to (4,2), n is 4 and step 0.5: y runs 0.5, 1, 1.5, 2, and the cast towards zero
  // plots rows 0, 1, 1, 2.
  const double step = static_cast<double>(dm) / static_cast<double>(n);
  int64_t k = 1;
  double m = static_cast<double>(m1);
  if (n > kLineStepLimit) {
    // Counts the steps from the first point to the near edge of the clip. The loop adds step
    // before it plots, so m is set for k - 1, one step earlier.
    const int64_t enter = dir > 0 ? lo - a1 : a1 - (hi - 1);
    if (enter > 1) {
      k = std::min(enter, n);
      m = static_cast<double>(m1) + static_cast<double>(k - 1) * step;
    }
  }
  for (; k <= n; ++k) {
    const int64_t a = a1 + dir * k;
    if ((dir > 0 && a >= hi) || (dir < 0 && a < lo)) break;  // past the clip: nothing more to write
    m += step;
    const auto mi = static_cast<int64_t>(m);
    if (alongX) {
      plot(a, mi);
    } else {
      plot(mi, a);
    }
  }
}

void Picture::frameOffset(const Picture& source, int32_t frame, int64_t& fx, int64_t& fy) {
  fx = fy = 0;
  if (source.mFrameCount <= 1) return;
  // A negative frame becomes a huge unsigned number and so, like one past the end, picks the last:
  // of 4 frames, -1 and 9 both give 3.
  uint32_t f = static_cast<uint32_t>(frame);
  if (f >= source.mFrameCount) f = source.mFrameCount - 1;
  if (source.mOrientation == 1) {
    fy = int64_t(f) * source.getFrameHeight();
  } else {
    fx = int64_t(f) * source.getFrameWidth();
  }
}

void Picture::drawFrame(int32_t x, int32_t y, const Picture& source, int32_t frame, const TRect* sourceRect) {
  // With several frames, sourceRect is measured from the chosen frame's corner, as the frame
  // offset is added to it below.
  const TRect area = sourceRect != nullptr ? *sourceRect : TRect(0, 0, source.mWidth, source.mHeight);
  int64_t left = area.mLeft, top = area.mTop;
  int64_t w = int64_t(area.mRight) - area.mLeft, h = int64_t(area.mBottom) - area.mTop;
  if (source.mFrameCount <= 1) {
    copyClipped(x, y, w, h, source, left, top);
    return;
  }
  int64_t fx = 0, fy = 0;
  frameOffset(source, frame, fx, fy);
  left += fx;
  top += fy;
  if (sourceRect == nullptr) {
    w = source.getFrameWidth();
    h = source.getFrameHeight();
  }
  if (left >= source.mWidth || top >= source.mHeight) return;
  copyClipped(x, y, w, h, source, left, top);
}

namespace {

// Lays pieces from `from` towards `end`, each `size` long (the last one shorter), and calls
// put(position, length) for those that reach into [lo, hi); the skipped ones draw nothing.
template <class Put>
void Tile(int64_t from, int64_t end, int64_t size, int64_t lo, int64_t hi, Put put) {
  // Skips whole pieces only, so the pattern keeps its phase: from 0 to 100 with size 30 and lo 50,
  // pieces start at 30, 60 and 90, the last 10 long. size must be at least 1.
  int64_t p = from;
  if (p < end && lo > p) p += std::min((lo - p) / size, (end - p) / size) * size;
  for (; p < end && p < hi; p += std::min(end - p, size)) put(p, std::min(end - p, size));
}

}  // namespace

void Picture::drawPicture(const TRect& dest, const Picture& source, int32_t frame, const TRect* clipRect) {
  const ClipState saved = saveClip();
  if ((source.mBorderFlags & 3u) == 0) {
    // Without borders dest gives just the top left corner; its size neither scales nor limits the
    // frame.
    if (clipRect == nullptr) {
      drawFrame(dest.mLeft, dest.mTop, source, frame, nullptr);
      return;
    }
    narrowClip(*clipRect);
    drawFrame(dest.mLeft, dest.mTop, source, frame, nullptr);
    restoreClip(saved);
    return;
  }
  int64_t fx = 0, fy = 0;
  frameOffset(source, frame, fx, fy);
  const bool sides = (source.mBorderFlags & 2u) != 0, ends = (source.mBorderFlags & 1u) != 0;
  const int64_t L = sides ? source.mLeftBorder : 0, R = sides ? source.mRightBorder : 0;
  const int64_t T = ends ? source.mTopBorder : 0, B = ends ? source.mBottomBorder : 0;
  // What the borders leave of the frame: 50 wide with borders of 10 gives 30. Below 1 Tile could
  // not advance, so nothing is drawn; the return precedes narrowClip and needs no restore.
  const int64_t mw = source.getFrameWidth() - (L + R), mh = source.getFrameHeight() - (T + B);
  if (mw < 1 || mh < 1) return;
  narrowClip(clipRect != nullptr ? *clipRect : dest);
  const int64_t xEnd = int64_t(dest.mRight) - R, yEnd = int64_t(dest.mBottom) - B;
  const int64_t cl = mClip.mLeft, cr = mClip.mRight, ct = mClip.mTop, cb = mClip.mBottom;
  // Draws one band. For dest 0 to 100 and the numbers above, the middle goes at 10, 40 and 70, the
  // last cut to 20, and the right border at 90. If dest is too narrow, max puts the right border
  // straight after the left.
  auto row = [&](int64_t y, int64_t h, int64_t sy) {
    int64_t x = dest.mLeft;
    if (L > 0) copyClipped(x, y, L, h, source, fx, sy);
    if (L > 0) x += L;
    Tile(x, xEnd, mw, cl, cr, [&](int64_t px, int64_t w) { copyClipped(px, y, w, h, source, fx + L, sy); });
    if (R > 0) copyClipped(std::max(x, xEnd), y, R, h, source, fx + L + mw, sy);
  };
  if (cl < cr && ct < cb) {
    int64_t y = dest.mTop;
    if (T > 0) {
      row(y, T, fy);
      y += T;
    }
    Tile(y, yEnd, mh, ct, cb, [&](int64_t py, int64_t h) { row(py, h, fy + T); });
    if (B > 0) row(std::max(y, yEnd), B, fy + T + mh);
  }
  restoreClip(saved);
}

// Takes the channels as weights: blue brings in colour1, green colour2, and red is added to all
// three, capped at 255. FF0000FF takes the channels of colour1, FFFF0000 turns white; the top byte
// stays.
void Picture::colorize(uint32_t colour1, uint32_t colour2) {
  const int64_t n = int64_t(mWidth) * mHeight;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t p = mPixels[i];
    if (transparent() && (p >> 24) == 0) continue;
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t k = std::min<uint32_t>(255, (g * ((colour2 >> shift) & 0xFF) + b * ((colour1 >> shift) & 0xFF)) / 255 + r);
      out |= k << shift;
    }
    mPixels[i] = out;
  }
}

void Picture::flipVertical() {
  // Stopping at half the height leaves the middle row of an odd height alone; going on would swap
  // the rows back.
  for (int32_t i = 0; i < mHeight / 2; ++i) {
    uint32_t* a = mPixels + int64_t(i) * mWidth;
    uint32_t* b = mPixels + int64_t(mHeight - 1 - i) * mWidth;
    std::swap_ranges(a, a + mWidth, b);
  }
}

}  // namespace VM::WKA
