// The sample-map matrix: geometry, hit tests, zone drags, band selection, drops, zoom, scroll
// and painting.
#include "panel/MatrixMappingControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "base/TStr.h"
#include "panel/DrawContext.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "qb/FileTypes.h"
#include "qb/ProgramFileTypes.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace {

// Picture ids and stated widths of the keyboard octave, from zoomed out to zoomed in, and its
// height.
constexpr uint32_t kPictureIds[3] = {70, 69, 68};
// Each width covers twelve keys, so these stand for 6, 10 and 16 pixels a key. They and the height
// below serve when a picture is not loaded or is too narrow to use.
constexpr int32_t kPictureWidths[3] = {72, 120, 192};
constexpr int32_t kPictureHeight = 41;
constexpr uint32_t kFontId = 3;
// Rows left free between the zone area and the keyboard. GetZoneAreaRect and GetContentSize both
// count them and have to stay in step.
constexpr int32_t kStripGap = 2;
constexpr int32_t kMaxKey = 127;
// How much darker the pressed key is drawn.
constexpr uint32_t kPressedShade = 0x60000000u;

// The group of audio files a drop takes.
VM::QB::FileTypeGroupHandle AudioFileGroup() {
  // The shared group is used once it is set and the built-in one until then. The drag test and the
  // drop itself both ask here, so they accept the same files.
  return VM::QB::gFileGroupAudioFiles != nullptr ? VM::QB::gFileGroupAudioFiles : VM::QB::BuiltinFileTypeGroup(1);
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

// A frame `width` pixels thick inside r, blended by the colour's alpha.
void Frame(VM::WKA::Picture& picture, const TRect& r, uint32_t colour, int32_t width) {
  const int32_t w = r.Width(), h = r.Height();
  if (w == 0 || h == 0) return;
  // The thickness stops at half of the shorter side, rounded up: a frame of 3 in a rectangle 4
  // pixels wide becomes 2.
  const int32_t t = std::min({width, (w + 1) / 2, (h + 1) / 2});
  picture.fillRect(r.mLeft, r.mTop, w, t, colour);
  picture.fillRect(r.mLeft, r.mBottom - t, w, t, colour);
  // The side strips leave out the rows already covered by the top and bottom strips, since a
  // translucent colour blended twice would show darker corners.
  picture.fillRect(r.mLeft, r.mTop + t, t, h - 2 * t, colour);
  picture.fillRect(r.mRight - t, r.mTop + t, t, h - 2 * t, colour);
}

void Fill(VM::WKA::Picture& picture, const TRect& r, uint32_t colour) {
  if (!r.IsEmpty()) picture.fillRect(r.mLeft, r.mTop, r.Width(), r.Height(), colour);
}

TRect Grown(const TRect& r, int32_t by) { return TRect(r.mLeft - by, r.mTop - by, r.mRight + by, r.mBottom + by); }

// Both ends belong to their range: 60..71 and 71..80 overlap, while 60..71 and 72..80 do not.
bool Overlap(int32_t lowA, int32_t highA, int32_t lowB, int32_t highB) { return lowA <= highB && lowB <= highA; }

}  // namespace

// The shapes are laid out for an octave 72 pixels wide, starting at C. A black key has an upper
// part only and an empty lower one; a white key has a narrow upper part between the black keys and
// a wide lower part. GetKeyRects stretches them sideways for the other pictures but leaves the
// heights alone.
const std::array<MatrixMappingControl::KeyShape, 12> MatrixMappingControl::kKeyShapes{{
    {TRect(1, 1, 6, 24), TRect(1, 24, 10, 40)},
    {TRect(6, 1, 13, 24), TRect()},
    {TRect(13, 1, 18, 24), TRect(11, 24, 20, 40)},
    {TRect(18, 1, 25, 24), TRect()},
    {TRect(25, 1, 30, 24), TRect(21, 24, 30, 40)},
    {TRect(31, 1, 36, 24), TRect(31, 24, 40, 40)},
    {TRect(36, 1, 43, 24), TRect()},
    {TRect(43, 1, 48, 24), TRect(41, 24, 52, 40)},
    {TRect(48, 1, 55, 24), TRect()},
    {TRect(55, 1, 60, 24), TRect(52, 24, 62, 40)},
    {TRect(60, 1, 67, 24), TRect()},
    {TRect(67, 1, 72, 24), TRect(63, 24, 72, 40)},
}};

MatrixMappingControl::MatrixMappingControl() {
  for (int i = 0; i < 3; ++i) mKeyboardPictures[static_cast<size_t>(i)].setId(kPictureIds[i], nullptr, 0);
  mFont.setId(kFontId, nullptr, 0);
  mLightColour = 0xFF002954u;
  // The bars' plus and minus buttons zoom.
  mHorizontalButtons = true;
  mVerticalButtons = true;
}

void MatrixMappingControl::registerType() { VM::PXG::RegisterControlType(kTypeName, &MatrixMappingControl::create); }

void MatrixMappingControl::attach(VM::PXG::Form* form) {
  // Without a form the references are resolved with null managers and a flag of 0 rather than left
  // out.
  VM::PXG::PictureManager* pictures = form != nullptr ? form->getPictureManager() : nullptr;
  const uint32_t flag = form != nullptr ? form->resourceFlag() : 0;
  for (VM::PXG::PictureRef& ref : mKeyboardPictures) ref.resolve(pictures, flag);
  VM::PXG::ScrollablePaneControl::attach(form);
  mFont.resolve(form != nullptr ? form->getFontManager() : nullptr, flag);
}

void MatrixMappingControl::detach() {
  // A key held while the control goes would never hear its release: it ends here.
  mDragMode = 0;
  mBandActive = 0;
  mRootDrag = 0;
  // Ending the key notifies listeners, and one of them may delete this control, so its lifetime is
  // tested before a member is touched again.
  const std::weak_ptr<const char> alive = lifetime();
  EndSoundingKey(VM::PXG::kEventCaptureLost, nullptr, -1, -1, 0);
  if (alive.expired()) return;
  if (mHoldsFocus) ReleaseInputFocus();
  if (mContainer != nullptr) {
    // The font and pictures go back to the container's managers before the base detaches, while
    // the container can still be reached.
    mFont.release(mContainer->getFontManager());
    for (VM::PXG::PictureRef& ref : mKeyboardPictures) ref.release(mContainer->getPictureManager());
  }
  VM::PXG::ScrollablePaneControl::detach();
}

// ---- the map

TAudioFileMapEntry* MatrixMappingControl::GetMapEntry(int32_t position) const {
  return mpMap != nullptr ? mpMap->GetEntry(position) : nullptr;
}

TMapEntryEditRecord* MatrixMappingControl::GetEntryRecord(int32_t position) const {
  return mpMap != nullptr ? mpMap->GetEntryIndexField(position) : nullptr;
}

int32_t MatrixMappingControl::GetNumEntries() const { return mpMap != nullptr ? mpMap->GetNumEntries() : 0; }

int32_t MatrixMappingControl::GetSelectedEntry() const { return mpMap != nullptr ? mpMap->mCurrentIndex : -1; }

void MatrixMappingControl::SetSelectedEntry(const TMapEntryEditRecord* record) {
  // A null record clears the current entry by storing -1. This sets the current index only; the
  // entries' selection flags are the caller's business.
  if (mpMap != nullptr) mpMap->mCurrentIndex = record != nullptr ? record->mEntry : -1;
}

TMapEntryEditRecord* MatrixMappingControl::GetFirstSelectedEntry() const {
  // The search goes by position, so with several zones selected the one with the lowest position
  // is returned, whichever was selected last.
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    if (e->mSelected != 0) return &e->mEditRecord;
  }
  return nullptr;
}

TAudioFileMapEntry* MatrixMappingControl::EntryOf(const TMapEntryEditRecord* record) const {
  return record != nullptr ? GetMapEntry(record->mEntry) : nullptr;
}

// ---- geometry

int MatrixMappingControl::PictureIndex() const {
  // A smaller zoom value means larger keys. The steps of 0.4 in ZoomInX pass from 1.0 to 0.6 to
  // 0.2 and so reach a different picture each time.
  if (mZoomX > 0.666f) return 0;
  if (mZoomX > 0.333f) return 1;
  return 2;
}

int32_t MatrixMappingControl::PictureWidth(int index) const {
  const VM::WKA::Picture* p = mKeyboardPictures[static_cast<size_t>(index)].resource();
  // A picture too narrow for one pixel per key would leave no key width: the stated width holds.
  return p != nullptr && p->width() >= 12 ? p->width() : kPictureWidths[index];
}

VM::WKA::Picture* MatrixMappingControl::GetKeyboardPicture() const {
  return mKeyboardPictures[static_cast<size_t>(PictureIndex())].resource();
}

int32_t MatrixMappingControl::GetKeyboardWidth() const { return PictureWidth(PictureIndex()); }

int32_t MatrixMappingControl::GetKeyboardHeight() const {
  const VM::WKA::Picture* p = GetKeyboardPicture();
  // The same width test as in PictureWidth decides here, so width and height both come from the
  // picture or both from the stated values.
  return p != nullptr && p->width() >= 12 ? p->height() : kPictureHeight;
}

TRect MatrixMappingControl::GetKeyboardRect() const {
  TRect r = mPane;
  r.mTop = mPane.mBottom - GetKeyboardHeight();
  return r;
}

TRect MatrixMappingControl::GetZoneAreaRect() const {
  TRect r = mPane;
  // In a pane lower than the keyboard and the gap together this height turns negative;
  // GetVelocityScale catches that and returns 0.
  r.mBottom = mPane.mBottom - GetKeyboardHeight() - kStripGap;
  return r;
}

double MatrixMappingControl::GetVelocityScale() const {
  // Pixels per velocity step. An area 254 pixels high gives 2.0 at a zoom of 1 and 4.0 at 0.5. The
  // result 0 means there is no usable scale, and callers that divide by it have to test for that
  // first.
  const int32_t h = GetZoneAreaRect().Height();
  if (h <= 0 || !(mZoomY > 0.0f)) return 0.0;
  return static_cast<double>(h) / (127.0 * static_cast<double>(mZoomY));
}

void MatrixMappingControl::GetContentSize(int32_t& width, int32_t& height) const {
  const int32_t pw = GetKeyboardWidth();
  // An octave picture holds 12 of the 128 keys, so 72 pixels make 768 in all. Multiplying before
  // dividing keeps the part octave at the end.
  width = pw * 128 / 12;
  // With a pane 297 pixels high, a keyboard of 41 and a zoom of 1, the scale is 2.0 and the height
  // comes to 254 + 41 + 2 = 297, so nothing is left to scroll; at a zoom of 0.5 it is 551.
  height = static_cast<int32_t>(GetVelocityScale() * 127.0 + GetKeyboardHeight() + kStripGap);
}

int32_t MatrixMappingControl::GetRowHeight() const { return static_cast<int32_t>(GetVelocityScale()); }

TRect MatrixMappingControl::GetZoneRect(const TAudioFileMapEntry& e) const {
  const TRect area = GetZoneAreaRect();
  const int32_t kw = GetKeyWidth();
  const double vs = GetVelocityScale();
  // The scroll offsets are added, so they become negative as the view moves towards higher keys or
  // lower velocities.
  const double ox = area.mLeft + mScrollX, oy = area.mTop + mScrollY;
  // Velocity runs upwards, so the high velocity gives the top edge. With keys 6 pixels wide, a
  // scale of 2 and no offsets, keys 60..71 at velocities 64..127 fill x 360 to 432 and y 0 to 128.
  // The high key counts in full, so a zone starting at key 72 begins exactly where this one ends.
  TRect r(static_cast<int32_t>(e.mKeyLow * kw + ox), static_cast<int32_t>((127 - e.mVelHigh) * vs + oy),
          static_cast<int32_t>((e.mKeyHigh + 1) * kw + ox), static_cast<int32_t>((128 - e.mVelLow) * vs + oy));
  // At least one pixel is kept each way, so a zone stays visible and can be hit when a velocity
  // step is less than a pixel high.
  if (r.mRight - r.mLeft < 1) r.mRight = r.mLeft + 1;
  if (r.mBottom - r.mTop < 1) r.mBottom = r.mTop + 1;
  return r;
}

void MatrixMappingControl::GetKeyRects(int32_t key, TRect& upper, TRect& lower) const {
  const int32_t pw = GetKeyboardWidth();
  // The shapes fit the narrowest picture, so the scale is measured against that one's width and
  // not against the stated 72.
  const double s = static_cast<double>(pw) / PictureWidth(0);
  // Adding 12 after the remainder keeps the table index within 0..11 for a negative key too.
  const KeyShape& shape = kKeyShapes[static_cast<size_t>(((key % 12) + 12) % 12)];
  auto scaled = [&](const TRect& r) {
    if (r.IsEmpty()) return TRect();
    // Only the right edge is rounded up by a half; the left one is truncated. Heights stay
    // unscaled.
    return TRect(static_cast<int32_t>(r.mLeft * s), r.mTop, static_cast<int32_t>(r.mRight * s + 0.5), r.mBottom);
  };
  upper = scaled(shape.upper);
  lower = scaled(shape.lower);
  const TRect strip = GetKeyboardRect();
  // Key 13 is the second key of octave 1: with a 72 pixel picture its upper part, 6 to 13 in the
  // table, lands at 78 to 85 plus the scroll offset and the strip's left edge.
  const int32_t dx = (key / 12) * pw + mScrollX + strip.mLeft, dy = strip.mTop;
  for (TRect* r : {&upper, &lower}) {
    if (r->IsEmpty()) continue;
    r->Set(r->mLeft + dx, r->mTop + dy, r->mRight + dx, r->mBottom + dy);
  }
}

TRect MatrixMappingControl::GetHandleRect(const TRect& z, int32_t code) const {
  const int32_t h = mHandleSize;
  switch (code) {
    case kHitTopLeft:
      return TRect(z.mLeft, z.mTop, z.mLeft + h, z.mTop + h);
    case kHitTopRight:
      // The right and bottom edges given here are taken as part of the zone, hence the + 1.
      // DrawZones therefore passes a rectangle one pixel smaller on those sides, which keeps its
      // handles inside the outline.
      return TRect(z.mRight - h + 1, z.mTop, z.mRight + 1, z.mTop + h);
    case kHitBottomLeft:
      return TRect(z.mLeft, z.mBottom - h + 1, z.mLeft + h, z.mBottom + 1);
    case kHitBottomRight:
      return TRect(z.mRight - h + 1, z.mBottom - h + 1, z.mRight + 1, z.mBottom + 1);
    default:
      return TRect();
  }
}

// ---- hit testing

TMapEntryEditRecord* MatrixMappingControl::FindZoneAt(int32_t x, int32_t y) const {
  // DrawZones paints in rising order, so a later zone lies on top; searching from the end finds
  // the zone the user sees at the point.
  for (int32_t i = GetNumEntries(); i-- > 0;) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    const TRect r = GetZoneRect(*e);
    if (!r.IsEmpty() && r.Contains(TPoint(x, y))) return &e->mEditRecord;
  }
  return nullptr;
}

int32_t MatrixMappingControl::HitTestZone(const TPoint& p, bool withNeighbours, bool widenSmall) const {
  // Only selected zones can be dragged, so without a current entry there is nothing to hit.
  if (mpMap == nullptr || mpMap->mCurrentIndex < 0 || GetNumEntries() == 0) return kHitNone;
  const int32_t current = mpMap->mCurrentIndex;
  auto in = [](int32_t v, int32_t low, int32_t high) { return low <= v && v < high; };
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    if (e->mSelected == 0) continue;
    TRect r = GetZoneRect(*e);
    int32_t ex = 6, ey = 6;
    if (widenSmall && r.Width() < 8) {
      // A zone 3 pixels wide grows by 2 on either side to 7, and its edge bands narrow from 6 to 3
      // pixels, which leaves room in the middle for the move zone.
      const int32_t grow = (8 - r.Width()) / 2;
      r.mLeft -= grow;
      r.mRight += grow;
      ex = 3;
    }
    if (widenSmall && r.Height() < 8) {
      const int32_t grow = (8 - r.Height()) / 2;
      r.mTop -= grow;
      r.mBottom += grow;
      ey = 3;
    }
    // The corners come before the edges, whose bands run through them, and the edges before the
    // inside; in another order a corner could not be grabbed.
    for (int32_t code : {kHitTopLeft, kHitTopRight, kHitBottomLeft, kHitBottomRight}) {
      if (Grown(GetHandleRect(r, code), 1).Contains(p)) return code;
    }
    const bool acrossX = in(p.mX, r.mLeft, r.mRight), acrossY = in(p.mY, r.mTop, r.mBottom);
    // The band lies across the edge: 6 pixels reach from 3 above it to 2 below, and 3 pixels from
    // 1 above to 1 below. The shared code is given only when neighbours are asked for and one
    // exists; otherwise the plain edge is dragged.
    if (acrossX && in(p.mY, r.mTop - ey / 2, r.mTop + ey - ey / 2))
      return withNeighbours && FindUpperNeighbour(current) != nullptr ? kHitSharedTop : kHitTop;
    if (acrossX && in(p.mY, r.mBottom - ey / 2, r.mBottom + ey - ey / 2))
      return withNeighbours && FindLowerNeighbour(current) != nullptr ? kHitSharedBottom : kHitBottom;
    if (acrossY && in(p.mX, r.mLeft - ex / 2, r.mLeft + ex - ex / 2))
      return withNeighbours && FindLeftNeighbour(current) != nullptr ? kHitSharedLeft : kHitLeft;
    if (acrossY && in(p.mX, r.mRight - ex / 2, r.mRight + ex - ex / 2))
      return withNeighbours && FindRightNeighbour(current) != nullptr ? kHitSharedRight : kHitRight;
    if (r.Contains(p)) return kHitMove;
  }
  return kHitNone;
}

TMapEntryEditRecord* MatrixMappingControl::FindNeighbour(int32_t entry, Side side) const {
  const TAudioFileMapEntry* found = GetMapEntry(entry);
  if (found == nullptr) return nullptr;
  const int32_t kl = found->mKeyLow, kh = found->mKeyHigh, vl = found->mVelLow, vh = found->mVelHigh;
  TAudioFileMapEntry* best = nullptr;
  int32_t bestDistance = 0;
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    if (i == entry) continue;
    TAudioFileMapEntry* a = GetMapEntry(i);
    bool qualifies = false;
    int32_t distance = 0;
    switch (side) {
      case Side::kLeft:
        // A neighbour must share at least one velocity with the zone and reach further out on the
        // side asked for; for the upper and lower sides it must share a key instead.
        qualifies = Overlap(a->mVelLow, a->mVelHigh, vl, vh) && a->mKeyLow < kl;
        distance = std::abs(kl - a->mKeyHigh);
        break;
      case Side::kRight:
        qualifies = Overlap(a->mVelLow, a->mVelHigh, vl, vh) && a->mKeyHigh > kh;
        distance = std::abs(kh - a->mKeyHigh);
        break;
      case Side::kUpper:
        qualifies = Overlap(a->mKeyLow, a->mKeyHigh, kl, kh) && a->mVelHigh > vh;
        distance = std::abs(vh - a->mVelHigh);
        break;
      case Side::kLower:
        qualifies = Overlap(a->mKeyLow, a->mKeyHigh, kl, kh) && a->mVelLow < vl;
        distance = std::abs(vl - a->mVelLow);
        break;
    }
    // The strict comparison keeps the first of two equally near zones, so the lower position wins
    // a tie.
    if (qualifies && (best == nullptr || distance < bestDistance)) {
      best = a;
      bestDistance = distance;
    }
  }
  return best != nullptr ? &best->mEditRecord : nullptr;
}

TMapEntryEditRecord* MatrixMappingControl::FindLeftNeighbour(int32_t entry) const { return FindNeighbour(entry, Side::kLeft); }
TMapEntryEditRecord* MatrixMappingControl::FindRightNeighbour(int32_t entry) const {
  return FindNeighbour(entry, Side::kRight);
}
TMapEntryEditRecord* MatrixMappingControl::FindUpperNeighbour(int32_t entry) const {
  return FindNeighbour(entry, Side::kUpper);
}
TMapEntryEditRecord* MatrixMappingControl::FindLowerNeighbour(int32_t entry) const {
  return FindNeighbour(entry, Side::kLower);
}

// ---- editing

void MatrixMappingControl::SnapshotZones() {
  // Every zone is recorded, not just the selected ones, because a shared edge also moves a
  // neighbour that may be unselected. DragZone works from these values, so this has to run when a
  // drag begins.
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    TMapEntryEditRecord& r = e->mEditRecord;
    r.mKeyLow = r.mKeyLow2 = e->mKeyLow;
    r.mKeyHigh = r.mKeyHigh2 = e->mKeyHigh;
    r.mVelLow = e->mVelLow;
    r.mVelHigh = e->mVelHigh;
    r.mRootKey = e->mRootKey;
    r.mVelMin = 0;
    r.mVelMax = 127;
  }
}

void MatrixMappingControl::DragZone(const TPoint& p, TMapEntryEditRecord* record) {
  TAudioFileMapEntry* e = EntryOf(record);
  if (mDragMode == 0 || e == nullptr) return;
  const int32_t kw = GetKeyWidth();
  const double vs = GetVelocityScale();
  // A zone area of no height has no velocity scale to measure the drag with.
  if (kw <= 0 || !(vs > 0.0)) return;
  // The division truncates towards zero: with 6 pixels a key, 11 pixels to the right move by one
  // key and 5 to the left by none. The vertical offset is turned round so that dragging upwards
  // raises the velocity.
  const int32_t dk = (p.mX - mDragAnchor.mX) / kw;
  const auto dv = static_cast<int32_t>((mDragAnchor.mY - p.mY) / vs);
  const TMapEntryEditRecord& rec = *record;
  // The values before this step are kept so that the end can tell whether the step changed
  // anything.
  const int32_t before[5] = {e->mKeyLow, e->mKeyHigh, e->mVelLow, e->mVelHigh, e->mRootKey};
  // Every step applies the whole offset to the zone as it was when the drag began; offsets of 0
  // bring it back there. The root key is stored once at the end, through its setter when it
  // changed.
  e->mKeyLow = rec.mKeyLow;
  e->mKeyHigh = rec.mKeyHigh;
  e->mVelLow = rec.mVelLow;
  e->mVelHigh = rec.mVelHigh;
  int32_t root = rec.mRootKey;

  bool keyLow = false, keyHigh = false, velHigh = false, velLow = false;
  switch (mDragMode) {
    case kHitTopLeft: keyLow = velHigh = true; break;
    case kHitTopRight: keyHigh = velHigh = true; break;
    case kHitBottomLeft: keyLow = velLow = true; break;
    case kHitBottomRight: keyHigh = velLow = true; break;
    case kHitTop: case kHitSharedTop: velHigh = true; break;
    case kHitRight: case kHitSharedRight: keyHigh = true; break;
    case kHitLeft: case kHitSharedLeft: keyLow = true; break;
    case kHitBottom: case kHitSharedBottom: velLow = true; break;
    case kHitMove: break;
    default: keyLow = keyHigh = velHigh = velLow = true; break;
  }
  if (dk != 0) {
    // A dragged edge stops at the opposite one, so a zone shrinks to a single key or velocity and
    // does not turn inside out.
    if (keyLow) e->mKeyLow = std::min(e->mKeyLow + dk, e->mKeyHigh);
    if (keyHigh) e->mKeyHigh = std::max(e->mKeyHigh + dk, e->mKeyLow);
  }
  if (dv != 0) {
    if (velHigh) e->mVelHigh = std::max(e->mVelHigh + dv, e->mVelLow);
    if (velLow) e->mVelLow = std::min(e->mVelLow + dv, e->mVelHigh);
  }
  // The neighbour sharing the dragged edge follows it from its own recorded value, found from
  // the zone as it was when the drag began.
  if (mDragMode == kHitSharedTop) {
    if (TAudioFileMapEntry* n = EntryOf(FindUpperNeighbour(rec.mEntry)))
      n->mVelLow = std::min(n->mEditRecord.mVelLow + dv, n->mVelHigh);
  } else if (mDragMode == kHitSharedBottom) {
    if (TAudioFileMapEntry* n = EntryOf(FindLowerNeighbour(rec.mEntry)))
      n->mVelHigh = std::max(n->mEditRecord.mVelHigh + dv, n->mVelLow);
  } else if (mDragMode == kHitSharedRight) {
    if (TAudioFileMapEntry* n = EntryOf(FindRightNeighbour(rec.mEntry)))
      n->mKeyLow = std::min(n->mEditRecord.mKeyLow + dk, n->mKeyHigh);
  } else if (mDragMode == kHitSharedLeft) {
    if (TAudioFileMapEntry* n = EntryOf(FindLeftNeighbour(rec.mEntry)))
      n->mKeyHigh = std::max(n->mEditRecord.mKeyHigh + dk, n->mKeyLow);
  }
  if (mDragMode == kHitMove) {
    if (dk != 0) {
      const int32_t w = e->mKeyHigh - e->mKeyLow, from = e->mKeyLow;
      e->mKeyLow += dk;
      if (e->mKeyLow < 0) e->mKeyLow = 0;
      // The width is kept and the zone stops at the end: keys 110..120 moved by 12 would start at
      // 122, so they become 117..127, and a following root key rises by 7, not 12.
      if (e->mKeyLow + w > kMaxKey) e->mKeyLow = kMaxKey - w;
      e->mKeyHigh = e->mKeyLow + w;
      // The root follows the zone as far as the zone went, so the sample keeps its pitch where
      // the zone stops at either end.
      if (mRootFollowsMove != 0) root += e->mKeyLow - from;
    }
    if (dv != 0) {
      const int32_t v = e->mVelHigh - e->mVelLow;
      // Velocity moves keep their height in the same way: 40..60 moved down by 50 first gives
      // -10..10 and is then set to 0..20.
      e->mVelHigh = std::min(e->mVelHigh + dv, 127);
      e->mVelLow = e->mVelHigh - v;
      if (e->mVelLow < 0) {
        e->mVelLow = 0;
        e->mVelHigh = v;
      }
    }
  }
  e->mKeyLow = Clamp(e->mKeyLow, 0, kMaxKey);
  e->mKeyHigh = Clamp(e->mKeyHigh, 0, kMaxKey);
  e->mVelLow = Clamp(e->mVelLow, 0, 127);
  // The upper velocity does not go below 1, so a zone pulled down onto velocity 0 still covers
  // 0..1.
  e->mVelHigh = Clamp(e->mVelHigh, 1, 127);
  root = Clamp(root, 0, kMaxKey);
  if (root != e->mRootKey) e->SetRootKey(root);
  const int32_t after[5] = {e->mKeyLow, e->mKeyHigh, e->mVelLow, e->mVelHigh, e->mRootKey};
  const int32_t recorded[5] = {rec.mKeyLow, rec.mKeyHigh, rec.mVelLow, rec.mVelHigh, rec.mRootKey};
  // Listeners hear of a zone that differs from its start and also of the step that brings it back
  // there; a step that leaves an unmoved zone as it was stays silent. A listener may delete the
  // control, so nothing follows the call.
  if (!std::equal(after, after + 5, recorded) || !std::equal(after, after + 5, before))
    Notify(kEventZoneDragged, rec.mEntry);
}

bool MatrixMappingControl::SelectZonesInBand(bool additive) {
  if (mBandActive == 0 || mpMap == nullptr) return false;
  // The user may pull the band in any direction, so its corners are put in order first.
  const TRect band(std::min(mBandStart.mX, mBandEnd.mX), std::min(mBandStart.mY, mBandEnd.mY),
                   std::max(mBandStart.mX, mBandEnd.mX), std::max(mBandStart.mY, mBandEnd.mY));
  bool changed = false, any = false;
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    if (GetZoneRect(*e).Intersects(band)) {
      changed = changed || e->mSelected == 0;
      e->mSelected = 1;
      // Each hit makes its zone the current one, so the last zone met in position order stays
      // current.
      mpMap->mCurrentIndex = e->mEditRecord.mEntry;
      any = true;
    } else if (!additive) {
      // With additive set, zones outside the band keep their selection. Without it the band alone
      // decides, and the current entry is cleared when it catches nothing.
      changed = changed || e->mSelected != 0;
      e->mSelected = 0;
    }
  }
  if (!additive && !any) mpMap->mCurrentIndex = -1;
  // Only changes of the selection flags count, so the caller does not notify for each mouse move
  // over the same zones.
  return changed;
}

void MatrixMappingControl::Notify(int eventId, int32_t entry) {
  // The record lives on the stack, so a listener must not keep its address after the call.
  MatrixEventRecord record;
  record.mEntry = entry;
  notifyListeners(eventId, &record, false);
}

// ---- drops

void MatrixMappingControl::DropSpanAt(const TRect& area, int32_t x, int32_t y, int32_t& span, int32_t& startKey) const {
  // The height of the drop point chooses how many keys a file gets. In an area 260 pixels high the
  // bottom row gives 1 key, the middle 13 - 6 = 7, and the top 20 rows give 13, which stands for
  // the whole keyboard. The callers make sure the area has a height before this divides by it.
  span = 13 - static_cast<int32_t>(13.0 * (y - area.mTop) / area.Height());
  if (span < 1) span = 1;
  if (span >= 13) span = 128;
  // The whole keyboard starts at key 0; a smaller span starts at the key under the pointer, after
  // the scroll offset is taken off.
  startKey = span == 128 ? 0 : (x - area.mLeft - mScrollX) / GetKeyWidth();
}

int32_t MatrixMappingControl::KeyAtStrip(int32_t x) const {
  return (x - GetKeyboardRect().mLeft - mScrollX) / GetKeyWidth();
}

bool MatrixMappingControl::PrepareDrop(int32_t kind, int32_t x, int32_t y) {
  DebugTrace(TStr::Formatted("PrepareDrop Pos: %i, %i\n", x, y));
  const TRect area = GetZoneAreaRect();
  const TRect strip = GetKeyboardRect();
  const TPoint p(x, y);
  bool accepted = true;
  // A positive velocity scale means the zone area has a height, which DropSpanAt needs for its
  // division.
  if (area.Contains(p) && GetVelocityScale() > 0.0) {
    int32_t span = 0, start = 0;
    DropSpanAt(area, x, y, span, start);
    mDropKeySpan = static_cast<int16_t>(span);
    mDropStartKey = start;
    mDropOnKeyboard = 0;
  } else if (strip.Contains(p) && GetVelocityScale() > 0.0) {
    mDropOnKeyboard = 1;
    mDropKeySpan = 0;
    mDropStartKey = KeyAtStrip(x);
  } else {
    accepted = false;
  }
  // The caller passes the number of files as the kind. Zero hides the preview, so a refused
  // position also removes one left from the position before.
  mDropKind = accepted ? kind : 0;
  invalidate(0);
  return accepted;
}

void MatrixMappingControl::ClearDrop() {
  mDropKind = 0;
  mDropOnKeyboard = 0;
  invalidate(0);
}

void MatrixMappingControl::ActualDrop(const VM::QB::FileNameColl& files, int32_t x, int32_t y) {
  // The preview goes first, so it also disappears when the drop turns out to be unusable below.
  ClearDrop();
  DebugTrace(TStr::Formatted("ActualDrop Pos: %i, %i\n", x, y));
  const TRect area = GetZoneAreaRect();
  const TRect strip = GetKeyboardRect();
  const TPoint p(x, y);
  const bool onArea = area.Contains(p), onStrip = !onArea && strip.Contains(p);
  if (mpMap == nullptr || !(GetVelocityScale() > 0.0) || (!onArea && !onStrip)) return;
  const VM::QB::FileTypeGroupHandle group = AudioFileGroup();
  std::vector<VM::QB::FileName> audio;
  size_t position = 0;
  VM::QB::FileName name;
  while (files.nextOfGroup(group, position, name)) audio.push_back(name);

  int32_t span = 0, start = 0;
  if (onArea) DropSpanAt(area, x, y, span, start);
  const int32_t key = onStrip ? Clamp(KeyAtStrip(x), 0, kMaxKey) : 0;
  // The velocities stacked on one key share 0..127 among the audio files used.
  const double step = audio.empty() ? 0.0 : 127.0 / static_cast<double>(audio.size());
  double sum = step;
  int32_t nextKey = start, nextVel = 0;
  const std::weak_ptr<const char> alive = lifetime();
  for (const VM::QB::FileName& file : audio) {
    // These are the values for a span of the whole keyboard: each file gets all keys and
    // velocities with root key 60, and the zones lie on top of each other.
    int32_t kl = 0, kh = kMaxKey, vl = 0, vh = 127, root = 60;
    if (onArea && span != 128) {
      // The files lie side by side: a span of 7 from key 60 gives 60..66, then 67..73, each with
      // its lowest key as root. Files that would start past key 127 are all put on that key.
      kl = std::min(nextKey, kMaxKey);
      kh = std::min(nextKey + span - 1, kMaxKey);
      root = kl;
      nextKey += span;
    } else if (onStrip) {
      kl = kh = root = key;
      // Files dropped on a key are stacked by velocity. For two files the step is 63.5, so the
      // first takes 0..63 and the second 64..127; each starts one above the end of the last, so no
      // velocity is left out or shared.
      vl = std::min(nextVel, 127);
      vh = std::min(static_cast<int32_t>(sum), 127);
      nextVel = vh + 1;
      sum += step;
    }
    // The map refuses more than its limit with its message; the files added so far stay.
    if (mpMap->GetNumEntries() >= kMaxMapEntries) {
      ShowMessageId(kMessageMapFull);
      break;
    }
    // A file the map does not take returns null and is passed over; the next file still moves on
    // to its own place.
    if (TAudioFileMapEntry* added = mpMap->AddAudioFileAt(file, kl, kh, vl, vh, root)) added->mSelected = 1;
  }
  Notify(kEventDropped, -1);
  // The notification may have deleted the control, so it repaints only while it is still alive.
  if (!alive.expired()) invalidate(0);
}

// ---- zoom and scroll

void MatrixMappingControl::SetZoom(float zoomX, float zoomY, bool redraw) {
  // The old measures are taken before the zoom fields change, because both are computed from them.
  const double oldScale = GetVelocityScale();
  const int32_t oldWidth = GetKeyWidth();
  const int32_t sx = mScrollX, sy = mScrollY;
  mZoomX = zoomX;
  mZoomY = zoomY;
  updateLayout();
  const double newScale = GetVelocityScale();
  const int32_t newWidth = GetKeyWidth();
  // Scaling the offset keeps the same key at the left edge: an offset of -600 at 6 pixels a key
  // becomes -1000 at 10, and both start at key 100.
  const auto x = static_cast<int32_t>(static_cast<double>(sx) * newWidth / oldWidth);
  // Without a velocity scale before or after there is no proportion: the position stays.
  const int32_t y = oldScale > 0.0 && newScale > 0.0 ? static_cast<int32_t>(sy * newScale / oldScale) : sy;
  scrollTo(x, y);
  mWheelMode = zoomX >= zoomY ? 1 : 0;
  if (redraw) invalidate(0);
}

bool MatrixMappingControl::ZoomXBy(float amount) {
  // The amount counts from the zoom saved by BeginZoom, not from the last step, so a drag
  // returning to its start brings the old zoom back. From 1.0 an amount of 0.2 gives 0.45.
  SetZoom(std::clamp(mSavedZoomX - 2.75f * amount, 0.25f, 1.0f), mZoomY, true);
  return true;
}

bool MatrixMappingControl::ZoomYBy(float amount) {
  // As for the horizontal zoom, from the saved value but with finer steps: 1.0 and an amount of
  // 0.5 give 0.5625.
  SetZoom(mZoomX, std::clamp(mSavedZoomY - 0.875f * amount, 0.125f, 1.0f), true);
  return true;
}

bool MatrixMappingControl::ZoomInX() {
  // The value before the step is saved as well, so a later ZoomXBy counts from here until
  // BeginZoom saves anew.
  mSavedZoomX = mZoomX;
  SetZoom(std::max(mZoomX - 0.4f, 0.2f), mZoomY, true);
  return true;
}

bool MatrixMappingControl::ZoomOutX() {
  mSavedZoomX = mZoomX;
  SetZoom(std::min(mZoomX + 0.4f, 1.0f), mZoomY, true);
  return true;
}

bool MatrixMappingControl::ZoomInY() {
  mSavedZoomY = mZoomY;
  // Seven steps lead from 1.0 down to 0.125, the lower limit, where a velocity step is eight times
  // as high.
  SetZoom(mZoomX, std::max(mZoomY - 0.125f, 0.125f), true);
  return true;
}

bool MatrixMappingControl::ZoomOutY() {
  mSavedZoomY = mZoomY;
  SetZoom(mZoomX, std::min(mZoomY + 0.125f, 1.0f), true);
  return true;
}

void MatrixMappingControl::BeginZoom() {
  mSavedZoomX = mZoomX;
  mSavedZoomY = mZoomY;
}

void MatrixMappingControl::ScrollToPoint(int32_t x, int32_t y, bool horizontalOnly) {
  const TRect area = GetZoneAreaRect();
  // A pointer inside the area needs no scrolling. Outside, the content moves by the distance the
  // pointer has passed the edge, so the pull is faster the further out it is.
  if (area.Contains(TPoint(x, y))) return;
  int32_t dx = 0, dy = 0;
  if (x < area.mLeft) dx = area.mLeft - x;
  else if (x > area.mRight) dx = area.mRight - x;
  if (!horizontalOnly) {
    if (y < area.mTop) dy = area.mTop - y;
    else if (y > area.mBottom) dy = area.mBottom - y;
  }
  const int32_t sx = mScrollX, sy = mScrollY;
  scrollTo(mScrollX + dx, mScrollY + dy);
  // The drag anchor and the band move by what was really scrolled, which may be less than asked
  // for. They thus stay fixed to the content; without this a drag would lose the scrolled
  // distance.
  const TPoint moved(mScrollX - sx, mScrollY - sy);
  mDragAnchor += moved;
  mBandStart += moved;
  mBandEnd += moved;
  invalidate(0);
}

// ---- painting

void MatrixMappingControl::draw(VM::WKA::Picture& picture) {
  // The layout is brought up to date first, because the rectangles below are computed from the
  // pane.
  updateLayout();
  // Each part draws through its own context, which puts origin and clip back when it goes.
  {
    PXGDrawContext dc(picture);
    dc.FillRect(mRect, mLightColour);
  }
  const TRect area = GetZoneAreaRect();
  const TRect strip = GetKeyboardRect();
  if (!area.IsEmpty()) {
    PXGDrawContext dc(picture);
    NarrowPictureClip(picture, area);
    dc.FillRect(area, mColours[kAreaColour]);
    const int32_t kw = GetKeyWidth();
    const double vs = GetVelocityScale();
    const int32_t ox = area.mLeft + mScrollX, oy = area.mTop + mScrollY;
    const auto bottom = static_cast<int32_t>(128 * vs + oy);
    // One line for each octave, at keys 12 to 120, and below one for each 32 velocities; at a
    // scale of 2 the line of velocity 96 lies 64 pixels below the top of the content.
    for (int32_t key = 12; key < 128; key += 12) {
      dc.MoveTo(ox + key * kw, oy);
      dc.LineTo(ox + key * kw, bottom, mColours[kLineColour]);
    }
    for (int32_t velocity = 32; velocity < 128; velocity += 32) {
      const auto y = static_cast<int32_t>((128 - velocity) * vs + oy);
      dc.MoveTo(ox, y);
      dc.LineTo(ox + 128 * kw, y, mColours[kLineColour]);
    }
    // The zones come after the grid, so their fill lies over the lines.
    DrawZones(picture, area);
  }
  if (!strip.IsEmpty()) {
    PXGDrawContext dc(picture);
    NarrowPictureClip(picture, strip);
    DrawKeyboard(picture, strip);
  }
  {
    PXGDrawContext dc(picture);
    NarrowPictureClip(picture, mPane);
    DrawDropPreview(picture, area, strip);
    if (mBandActive != 0) {
      const TRect band(std::min(mBandStart.mX, mBandEnd.mX), std::min(mBandStart.mY, mBandEnd.mY),
                       std::max(mBandStart.mX, mBandEnd.mX) + 1, std::max(mBandStart.mY, mBandEnd.mY) + 1);
      Frame(picture, band, mColours[kSelectedOutline] | 0xFF000000u, 1);
    }
  }
  // The base draws last, over the zones and the keyboard.
  VM::PXG::ScrollablePaneControl::draw(picture);
}

void MatrixMappingControl::DrawZones(VM::WKA::Picture& picture, const TRect& area) {
  PXGDrawContext dc(picture);
  const int32_t current = GetSelectedEntry();
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    const TRect r = GetZoneRect(*e);
    // Zones scrolled out of the area are skipped before any text or handle is prepared.
    if (!r.Intersects(area)) continue;
    const bool selected = e->mSelected != 0;
    Fill(picture, r, mColours[selected ? kSelectedFill : kZoneFill]);
    // All selected zones share the outline colour; the thicker line marks the current one among
    // them.
    Frame(picture, r, mColours[selected ? kSelectedOutline : kZoneOutline], i == current ? mSelectedOutlineWidth : 1);
    if (e->mpBuffer != nullptr) {
      const VM::QB::FileName& file = e->mpBuffer->GetFileName();
      const TRect box(r.mLeft + mTextInset, r.mTop + mTextInset - 4, r.mRight - 2, r.mBottom - 2);
      if (!box.IsEmpty()) dc.DrawText(box.TopLeft(), box, mFont, &SharedBlackColor, TStr((file.name() + file.extension()).c_str()));
    }
    if (!selected) continue;
    // The alpha is forced to full, so the handles stay visible even if the outline colour is
    // translucent.
    const uint32_t handle = mColours[kSelectedOutline] | 0xFF000000u;
    for (int32_t code : {kHitTopLeft, kHitTopRight, kHitBottomLeft, kHitBottomRight}) {
      const TRect h = GetHandleRect(TRect(r.mLeft, r.mTop, r.mRight - 1, r.mBottom - 1), code);
      dc.FillRect(h, handle);
    }
    // Grips at the middle of each edge.
    const int32_t g = mGripLength, cx = (r.mLeft + r.mRight) / 2, cy = (r.mTop + r.mBottom) / 2;
    // The grips appear only on an edge longer than twice their length, which leaves small zones to
    // their corner handles.
    if (r.Width() > 2 * g) {
      dc.FillRect(TRect(cx - g / 2, r.mTop, cx + g - g / 2, r.mTop + 2), handle);
      dc.FillRect(TRect(cx - g / 2, r.mBottom - 2, cx + g - g / 2, r.mBottom), handle);
    }
    if (r.Height() > 2 * g) {
      dc.FillRect(TRect(r.mLeft, cy - g / 2, r.mLeft + 2, cy + g - g / 2), handle);
      dc.FillRect(TRect(r.mRight - 2, cy - g / 2, r.mRight, cy + g - g / 2), handle);
    }
  }
}

void MatrixMappingControl::DrawKeyboard(VM::WKA::Picture& picture, const TRect& strip) {
  PXGDrawContext dc(picture);
  const int32_t pw = GetKeyboardWidth();
  const int32_t end = strip.mLeft + mScrollX + pw * 128 / 12;
  // The keys end after key 127: nothing of the next octave shows.
  NarrowPictureClip(picture, TRect(strip.mLeft, strip.mTop, std::min(strip.mRight, end), strip.mBottom));
  if (const VM::WKA::Picture* octave = GetKeyboardPicture()) {
    // At 72 pixels an octave, 768 pixels are needed and eleven pictures are drawn. The last would
    // end at 792, and the clip set above cuts it after key 127.
    for (int32_t o = 0; o * pw < pw * 128 / 12; ++o) dc.DrawPicture(*octave, TPoint(strip.mLeft + mScrollX + o * pw, strip.mTop), 0, nullptr);
  }
  // The shade goes over the picture, so the picture itself needs no pressed state.
  if (mPressedKey >= 0 && mKeyPressed != 0) {
    TRect upper, lower;
    GetKeyRects(mPressedKey, upper, lower);
    Fill(picture, upper, kPressedShade);
    Fill(picture, lower, kPressedShade);
  }
}

void MatrixMappingControl::DrawDropPreview(VM::WKA::Picture& picture, const TRect& area, const TRect& strip) {
  if (mDropKind == 0) return;
  const int32_t kw = GetKeyWidth();
  const double vs = GetVelocityScale();
  const int32_t ox = area.mLeft + mScrollX, oy = area.mTop + mScrollY;
  const int32_t first = mDropOnKeyboard != 0 ? mDropStartKey : mDropKeySpan == 128 ? 0 : mDropStartKey;
  const int32_t count = mDropOnKeyboard != 0 ? 1 : mDropKeySpan == 128 ? 128 : mDropKeySpan;
  // The end is exclusive and stops at 128: a span of 7 from key 125 shows keys 125 to 127.
  const int32_t last = std::min(first + count, 128);
  // The column covers all velocities, even for a drop on a key where the files will share them.
  const TRect column(ox + first * kw, oy, ox + last * kw, static_cast<int32_t>(128 * vs + oy));
  {
    PXGDrawContext dc(picture);
    NarrowPictureClip(picture, area);
    Fill(picture, column, mColours[kDropFill]);
    Frame(picture, column, mColours[kDropOutline], 1);
  }
  // The keyboard part needs a context of its own, since the one above has limited the clip to the
  // zone area and puts it back when its block ends.
  PXGDrawContext dc(picture);
  NarrowPictureClip(picture, strip);
  for (int32_t key = first; key < last; ++key) {
    TRect upper, lower;
    GetKeyRects(key, upper, lower);
    Fill(picture, upper, mColours[kDropFill]);
    Fill(picture, lower, mColours[kDropFill]);
  }
}

// ---- input

bool MatrixMappingControl::NotifyInput(int notification, int eventId, void* data, int32_t entry, int32_t x,
                                       int32_t y, int32_t key, int32_t velocity) {
  MatrixInputRecord record;
  record.mEventId = eventId;
  record.mEventData = data;
  record.mEntry = entry;
  record.mX = x;
  record.mY = y;
  // Key and velocity are limited before they are narrowed to a byte; a key of -1 is sent as 0 and
  // does not wrap to 255.
  record.mKey = static_cast<uint8_t>(Clamp(key, 0, 255));
  record.mVelocity = static_cast<uint8_t>(Clamp(velocity, 0, 127));
  const std::weak_ptr<const char> alive = lifetime();
  notifyListeners(notification, &record, false);
  // False means a listener has deleted the control. The caller then has to return without touching
  // a member.
  return !alive.expired();
}

void MatrixMappingControl::TakeInputFocus() {
  mHoldsFocus = true;
  takeKeyboardFocus();
  // Moves and the release outside the control still reach it while the activity runs.
  captureMouse();
}

void MatrixMappingControl::ReleaseInputFocus() {
  // The flag is cleared first, so a capture-lost event that comes in while focus and mouse are
  // given up does not start the release again.
  mHoldsFocus = false;
  giveUpKeyboardFocus();
  if (hasCapture()) releaseMouse();
}

void MatrixMappingControl::ShowCursor(int cursor) {
  mShownCursor = cursor;
  setCursor(cursor);
}

bool MatrixMappingControl::EndSoundingKey(int eventId, void* data, int32_t x, int32_t y, int32_t velocity) {
  // No sounding key counts as success, so callers can call this without asking first; false comes
  // only from a control deleted by its listener.
  if (mKeyPressed == 0 || mPressedKey < 0) return true;
  const int32_t key = mPressedKey;
  // The key is cleared before the listeners hear of it, so a nested call does not send a second
  // release. Its number is kept in a local for the message.
  SetPressedKey(-1, false);
  invalidate(0);
  return NotifyInput(kNotifyKeyUp, eventId, data, -1, x, y, key, velocity);
}

int32_t MatrixMappingControl::VelocityIn(int32_t top, int32_t bottom, int32_t y) {
  if (bottom <= top) return 127;
  // The velocity grows downwards along the key: with a top of 0 and a bottom of 40, y = 20 gives a
  // half and so 63. An empty range gives the full 127.
  const double f = 1.0 - static_cast<double>(bottom - y) / static_cast<double>(bottom - top);
  // Above the key f is negative; below it f passes 1 and 127 f would leave the 8-bit field.
  if (f < 0.0) return 127;
  return Clamp(static_cast<int32_t>(127.0 * f), 0, 127);
}

int32_t MatrixMappingControl::KeyVelocity(int32_t key, int32_t y) const {
  TRect upper, lower;
  GetKeyRects(key, upper, lower);
  int32_t top = 0, bottom = 0;
  bool any = false;
  // The two parts count as one range from the top of the upper to the bottom of the lower. In a
  // strip starting at 0, y = 20 gives 61 on a white key reaching from 1 to 40, but 104 on a black
  // one that ends at 24.
  for (const TRect* r : {&upper, &lower}) {
    if (r->IsEmpty()) continue;
    top = any ? std::min(top, r->mTop) : r->mTop;
    bottom = any ? std::max(bottom, r->mBottom) : r->mBottom;
    any = true;
  }
  return VelocityIn(top, bottom, y);
}

int32_t MatrixMappingControl::KeyAtPoint(int32_t x, int32_t y) const {
  const TPoint p(x, y);
  if (!GetKeyboardRect().Contains(p)) return -1;
  // The drawn shapes decide, not the even key width, because black and white keys differ in width
  // and height. A point in a gap, such as the strip's top row, belongs to no key and gives -1.
  for (int32_t key = 0; key <= kMaxKey; ++key) {
    TRect upper, lower;
    GetKeyRects(key, upper, lower);
    if ((!upper.IsEmpty() && upper.Contains(p)) || (!lower.IsEmpty() && lower.Contains(p))) return key;
  }
  return -1;
}

bool MatrixMappingControl::onEvent(int id, void* data) {
  // This is handled before the test for an enabled control, so a control disabled during a drag
  // still ends it.
  if (id == VM::PXG::kEventCaptureLost) {
    // The pane ends a bar drag it tracks; the control ends its band, drag and held key.
    VM::PXG::ScrollablePaneControl::onEvent(id, data);
    mDragMode = 0;
    mBandActive = 0;
    mRootDrag = 0;
    if (mHoldsFocus) {
      ReleaseInputFocus();
      invalidate(0);
    }
    // The key comes last because its message may delete the control; nothing is touched after it.
    EndSoundingKey(id, data, -1, -1, 0);
    return true;
  }
  if (!enabled()) return false;
  const bool wasZooming = zoomDrag();
  const bool paneHandled = VM::PXG::ScrollablePaneControl::onEvent(id, data);
  // The pane has just begun a zoom drag, so the present zoom is saved as the base for ZoomXBy and
  // ZoomYBy. Comparing with the state before the call saves it once for each drag.
  if (!wasZooming && zoomDrag()) BeginZoom();
  if (paneHandled) return true;
  if (data == nullptr) return false;
  switch (id) {
    case VM::WKA::kEventDragOver: {
      if (mpMap == nullptr) return false;
      auto* state = static_cast<VM::WKA::DragState*>(data);
      const auto* files = state->kind == VM::WKA::kDragTypeFiles
                              ? dynamic_cast<const VM::WKA::DragDropFileNameData*>(state->data)
                              : nullptr;
      if (files != nullptr && files->containsGroup(AudioFileGroup()) &&
          PrepareDrop(static_cast<int32_t>(files->size()), state->x, state->y))
        state->target = this;
      return true;
    }
    case VM::WKA::kEventDrop: {
      if (mpMap == nullptr) return false;
      const auto* drop = static_cast<const VM::WKA::DropRecord*>(data);
      const auto* files = drop->kind == VM::WKA::kDragTypeFiles
                              ? dynamic_cast<const VM::WKA::DragDropFileNameData*>(drop->data)
                              : nullptr;
      // The drop record reaches its target straight from the window, in the window's pixels.
      TPoint at(drop->x, drop->y);
      if (container() != nullptr) container()->pointFromWindow(at);
      if (files != nullptr) ActualDrop(*files, at.mX, at.mY);
      return true;
    }
    case VM::WKA::kEventDragLeave:
      ClearDrop();
      return true;
    case VM::PXG::kEventKeyDown: {
      const uint32_t word = *static_cast<const uint32_t*>(data);
      const int code = static_cast<int>(word & 0xFFFFu);
      if (code == VM::WKA::KeyCode::kDelete) {
        // With nothing selected the key is left unhandled for others. The control deletes nothing
        // itself: the listener of the message has to do it.
        if (mpMap == nullptr || mpMap->GetNumSelected() == 0) return false;
        NotifyInput(kNotifyDelete, id, data, GetSelectedEntry(), 0, 0);
        return true;
      }
      if (code == VM::WKA::KeyCode::kTab) return OnTab((word & VM::WKA::kShiftBit) != 0, id, data);
      return false;
    }
    case VM::PXG::kEventMouseButton: {
      const auto* m = static_cast<const VM::PXG::MouseEventRecord*>(data);
      const bool shift = (m->modifiers & VM::WKA::kShiftBit) != 0, ctrl = (m->modifiers & VM::WKA::kCtrlBit) != 0;
      const TPoint p(m->x, m->y);
      // The strip is tested only outside the zone area, so a point belongs to one of them at most.
      const bool inArea = GetZoneAreaRect().Contains(p), onStrip = !inArea && GetKeyboardRect().Contains(p);
      if (m->button == 1) {
        if (m->action == 1) {
          if (inArea) return OnZoneAreaButtonDown(m->x, m->y, shift, ctrl, id, 0, data);
          if (onStrip) return OnKeyboardButtonDown(m->x, m->y, shift, ctrl, id, 0, data);
          return false;
        }
        if (m->action == 3) {
          if (inArea) return OnZoneAreaDoubleClick(m->x, m->y, shift, ctrl, id, 0, data);
          if (onStrip) return OnKeyboardDoubleClick(m->x, m->y, shift, ctrl, id, 0, data);
          return false;
        }
        if (m->action == 2) return OnButtonUp(m->x, m->y, shift, ctrl, id, 0, data);
        return false;
      }
      if (m->button == 2 && m->action == 1 && inArea) {
        const std::weak_ptr<const char> alive = lifetime();
        // The right button first selects like the left one, so the menu applies to the zone under
        // the pointer. The band or drag this started is then dropped, as is the mouse capture,
        // before the listeners are told.
        OnZoneAreaButtonDown(m->x, m->y, shift, ctrl, id, 0, data);
        if (alive.expired()) return true;
        mBandActive = 0;
        mDragMode = 0;
        if (mHoldsFocus) ReleaseInputFocus();
        invalidate(0);
        NotifyInput(kNotifyContextMenu, id, data, -1, m->x, m->y);
        return true;
      }
      return false;
    }
    case VM::PXG::kEventMouseMove: {
      const auto* m = static_cast<const VM::PXG::MousePointRecord*>(data);
      const bool shift = (m->modifiers & VM::WKA::kShiftBit) != 0, ctrl = (m->modifiers & VM::WKA::kCtrlBit) != 0;
      // The scrolling comes before the move is handled, so the handlers measure against the
      // shifted anchor. A root drag scrolls sideways only, since the keyboard has no vertical
      // position.
      if (mBandActive != 0 || mDragMode != 0) ScrollToPoint(m->x, m->y, false);
      if (mRootDrag != 0) ScrollToPoint(m->x, m->y, true);
      const TPoint p(m->x, m->y);
      // A running drag or band keeps its moves even when the pointer is over the keyboard or
      // outside the control.
      if (GetZoneAreaRect().Contains(p) || mDragMode != 0 || mBandActive != 0)
        return OnZoneAreaMouseMove(m->x, m->y, shift, ctrl, id, 0, data);
      if (GetKeyboardRect().Contains(p) || mRootDrag != 0)
        return OnKeyboardMouseMove(m->x, m->y, shift, ctrl, id, 0, data);
      return false;
    }
    default:
      return false;
  }
}

bool MatrixMappingControl::OnTab(bool shift, int eventId, void* data) {
  const int32_t count = GetNumEntries();
  if (count == 0) return true;
  const int32_t current = GetSelectedEntry();
  int32_t next = 0;
  if (current >= 0) {
    // The choice wraps at both ends: with three entries, Tab goes from 2 to 0 and Shift+Tab from 0
    // to 2. Without a current entry it starts at 0.
    next = current + (shift ? -1 : 1);
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
  }
  mpMap->DeselectAll();
  TAudioFileMapEntry* e = GetMapEntry(next);
  SetSelectedEntry(&e->mEditRecord);
  e->mSelected = 1;
  invalidate(0);
  NotifyInput(kNotifySelection, eventId, data, next, 0, 0);
  return true;
}

bool MatrixMappingControl::OnZoneAreaButtonDown(int32_t x, int32_t y, bool shift, bool control, int eventId,
                                                int32_t, void* data) {
  const TPoint p(x, y);
  // The first test sees only zones already selected, so pressing on one of several selected zones
  // drags them all without changing the selection. The control key asks for shared edges.
  mDragMode = HitTestZone(p, control, true);
  if (mDragMode == 0 || shift) {
    if (!shift && mpMap != nullptr) mpMap->DeselectAll();
    TMapEntryEditRecord* hit = FindZoneAt(x, y);
    SetSelectedEntry(hit);
    // Empty space starts a band with both ends at the press; the focus and the mouse are taken so
    // that the band can be followed outside.
    if (hit == nullptr) {
      mDragMode = 0;
      SetBand(true, p, p);
      TakeInputFocus();
    } else {
      TAudioFileMapEntry* e = EntryOf(hit);
      // With shift this toggles a zone within the selection. If that turned the zone off, the
      // current entry passes to the first one still selected, or to none.
      e->mSelected = e->mSelected != 0 ? 0 : 1;
      if (e->mSelected == 0) SetSelectedEntry(GetFirstSelectedEntry());
      // The new selection is tested again, so a single press can select a zone and start dragging
      // it.
      mDragMode = HitTestZone(p, control, true);
      if (mDragMode == kHitMove && shift) mDragMode = 0;
    }
    if (!NotifyInput(kNotifySelection, eventId, data, GetSelectedEntry(), x, y)) return true;
  }
  if (mDragMode != 0 && !shift) {
    mDragAnchor = p;
    // The anchor and the recorded ranges belong together: DragZone applies the offset from this
    // anchor to these ranges.
    SnapshotZones();
    TakeInputFocus();
  }
  invalidate(0);
  return true;
}

bool MatrixMappingControl::OnZoneAreaDoubleClick(int32_t x, int32_t y, bool, bool, int eventId, int32_t,
                                                 void* data) {
  const int32_t current = GetSelectedEntry();
  if (current >= 0) NotifyInput(kNotifyDoubleClick, eventId, data, current, x, y);
  return true;
}

bool MatrixMappingControl::OnZoneAreaMouseMove(int32_t x, int32_t y, bool shift, bool control, int eventId,
                                               int32_t, void* data) {
  const TPoint p(x, y);
  if (mBandActive != 0) {
    mBandEnd = p;
    const bool changed = SelectZonesInBand(shift);
    invalidate(0);
    if (changed) NotifyInput(kNotifySelection, eventId, data, GetSelectedEntry(), x, y);
    return true;
  }
  if (mDragMode == 0) {
    const int cursor = CursorFor(HitTestZone(p, control, true));
    // While nothing is dragged, a point without a hit restores the arrow, or the cursor of the
    // last edge would stay.
    ShowCursor(cursor != 0 ? cursor : kCursorArrow);
    return cursor != 0;
  }
  const int cursor = CursorFor(mDragMode);
  if (cursor != 0) ShowCursor(cursor);
  // This comparison needs the four shared codes to be consecutive, from kHitSharedTop to
  // kHitSharedLeft.
  const bool shared = mDragMode >= kHitSharedTop && mDragMode <= kHitSharedLeft;
  const std::weak_ptr<const char> alive = lifetime();
  for (int32_t i = 0; i < GetNumEntries(); ++i) {
    TAudioFileMapEntry* e = GetMapEntry(i);
    if (e->mSelected == 0) continue;
    DragZone(p, &e->mEditRecord);
    // DragZone notifies its listeners, which may delete the control in the middle of the loop.
    if (alive.expired()) return true;
    // A shared edge belongs to one zone and its neighbour, so only the first selected zone is
    // dragged.
    if (shared) break;
  }
  invalidate(0);
  return true;
}

bool MatrixMappingControl::OnKeyboardButtonDown(int32_t x, int32_t y, bool, bool, int eventId, int32_t,
                                                void* data) {
  const int32_t key = KeyAtPoint(x, y);
  if (key < 0) return false;
  const int32_t velocity = KeyVelocity(key, y);
  // A second press without a release between (the release went elsewhere) lets the first go.
  if (!EndSoundingKey(eventId, data, x, y, 0)) return true;
  // The key is marked before the message, so a listener that asks for the sounding key finds it.
  SetPressedKey(static_cast<int8_t>(key), true);
  invalidate(0);
  if (!NotifyInput(kNotifyKeyDown, eventId, data, -1, x, y, key, velocity)) return true;
  const TAudioFileMapEntry* current = GetMapEntry(GetSelectedEntry());
  // Pressing the root key of the current zone also starts moving that root; any other key just
  // sounds.
  if (current != nullptr && current->mRootKey == key) mRootDrag = 1;
  TakeInputFocus();
  return true;
}

bool MatrixMappingControl::OnKeyboardDoubleClick(int32_t, int32_t, bool, bool, int, int32_t, void*) { return true; }

bool MatrixMappingControl::OnKeyboardMouseMove(int32_t x, int32_t y, bool, bool, int, int32_t, void*) {
  TAudioFileMapEntry* current = GetMapEntry(GetSelectedEntry());
  if (current == nullptr) {
    ShowCursor(kCursorArrow);
    return false;
  }
  const int32_t key = KeyAtPoint(x, y);
  if (key < 0) return false;
  if (mRootDrag != 0 && key != current->mRootKey) {
    // The root changes at once with each new key under the pointer; the test above keeps moves
    // within one key from setting it again.
    current->SetRootKey(key);
    invalidate(0);
  }
  ShowCursor(key == current->mRootKey ? kCursorHand : kCursorArrow);
  return true;
}

bool MatrixMappingControl::OnButtonUp(int32_t x, int32_t y, bool, bool, int eventId, int32_t, void* data) {
  // All activities end before the message, and the key's release is sent last, so a listener that
  // deletes the control does no harm to the steps above.
  mDragMode = 0;
  mBandActive = 0;
  mRootDrag = 0;
  if (mHoldsFocus) ReleaseInputFocus();
  invalidate(0);
  const int32_t key = GetSoundingKey();
  // The release velocity comes from the key that was pressed, not from the one now under the
  // pointer.
  if (key >= 0) EndSoundingKey(eventId, data, x, y, KeyVelocity(key, y));
  return true;
}

int MatrixMappingControl::CursorFor(int32_t code) {
  switch (code) {
    case kHitTopLeft:
    case kHitBottomRight:
      return kCursorNorthWestSouthEast;
    case kHitTopRight:
    case kHitBottomLeft:
      return kCursorNorthEastSouthWest;
    case kHitTop:
    case kHitBottom:
    case kHitSharedTop:
    case kHitSharedBottom:
      return kCursorNorthSouth;
    case kHitRight:
    case kHitLeft:
    case kHitSharedRight:
    case kHitSharedLeft:
      return kCursorWestEast;
    case kHitMove:
      return kCursorMove;
    default:
      // Zero means no cursor of its own: a hovering pointer then gets the arrow, while a running
      // drag keeps the cursor it has.
      return 0;
  }
}
