/*
 * Keeps, copies, loads and saves the view settings that both panels of a module share. The base
 * record holds colours, option words and pictures; the XY and picture records add their own fields
 * after the base part, in the stream as in memory. Reading branches on the file version, and each
 * Read must consume just what that version stored, in the order Write uses for the current one.
 * Setters that change what is shown refresh the views through the owner. Pictures are held by
 * client registration: the owner joins a picture's clients before the record takes the pointer.
 */
#include "panel/ViewParams.h"

#include <algorithm>

#include "base/MessageBox.h"
#include "control/TCtrlParam.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/CtrlViewData.h"
#include "platform/Picture.h"
#include "structure/Port.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

// Cells of the instrument's colour scheme that hold the three view colours.
constexpr int kSchemeViewColour = 25;
// Stored forms of older files.
constexpr int32_t kVersionLabels = 265;
// From this version up to the one before kVersionPictureFrame, picture records carry a second
// picture after the first.
constexpr int32_t kVersionOldPictureB = 304;
constexpr int32_t kVersionTransparencyFromAlpha = 305;
constexpr int32_t kVersionColours = 308;
constexpr int32_t kVersionPictureA = 309;
// The last version with the size and position points, so it is compared with <=, unlike the
// others, which name the first version of a change.
constexpr int32_t kVersionPoints = 312;
constexpr int32_t kVersionPictureFrame = 332;
constexpr uint32_t kStyle3Colour = 0xFFC0C0C0u;
constexpr uint32_t kViewFlagFramed = 0x8u;
constexpr uint32_t kRefreshFramed = 0x38u;
constexpr int32_t kTypeMultiPictureModule = 33;

// Called after a run of reads and before their values are used, so one test covers the whole run.
void Check(TInOut& s) {
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
}

// The results are shifted into place without a mask, so fn must stay within 0..255. The alpha of c
// is dropped and the result is opaque.
uint32_t Channels(uint32_t c, int (*fn)(int)) {
  const int r = fn(static_cast<int>((c >> 16) & 0xFF)), g = fn(static_cast<int>((c >> 8) & 0xFF)),
            b = fn(static_cast<int>(c & 0xFF));
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

}  // namespace

// ---- the base record ----

TCtrlViewParams::TCtrlViewParams(TSModul* owner) : mpOwner(owner) {
  mpColour[0] = std::make_unique<uint32_t>(0xFFFFE0E0u);
  mpColour[1] = std::make_unique<uint32_t>(0xFFFFFFFFu);
  mpColour[2] = std::make_unique<uint32_t>(0xFF404040u);
  Register(kViewParamsBase);
}

TCtrlViewParams::~TCtrlViewParams() {
  TakePicture(mpPictureA, nullptr);
  TakePicture(mpPictureB, nullptr);
  if (mpOwner == nullptr) return;
  // The five slots are those of ViewParamsSlot. A slot is cleared only while it still points here,
  // because a newer record of the same module may have taken it over.
  for (int32_t slot = 0; slot < 5; ++slot) {
    if ((mSlots & (1u << slot)) != 0 && mpOwner->mpViewParams[slot] == static_cast<void*>(this))
      mpOwner->mpViewParams[slot] = nullptr;
  }
}

void TCtrlViewParams::Register(int32_t slot) {
  mSlots |= 1u << slot;
  // The void pointer is made from a TCtrlViewParams pointer, and FindViewParams casts back through
  // that same type before it goes to the derived one. Storing a derived pointer directly would
  // break that pairing.
  if (mpOwner != nullptr) mpOwner->mpViewParams[slot] = static_cast<void*>(this);
}

void TCtrlViewParams::Release() {
  // The count starts at 0, so a holder must call AddRef first. The record may be gone when this
  // returns.
  if (--mRefCount < 1) delete this;
}

void TCtrlViewParams::NotifyViews(uint32_t mask) {
  if (mpOwner != nullptr) mpOwner->UpdateViews(mask);
}

CtrlViewData* TCtrlViewParams::ViewDataOfPanel(int32_t panel) const { return ViewDataOf(mpOwner, panel); }

void TCtrlViewParams::TakePicture(IBmp*& field, IBmp* picture) {
  if (field != nullptr) ReleasePictureRef(field, mpOwner);
  field = picture;
}

void TCtrlViewParams::ReadPicture(TInOut& s, int32_t fileVersion, IBmp*& field) {
  // The new picture is read before the old one is released, so the field still holds a valid
  // reference if reading throws.
  IBmp* picture = ReadPictureRef(s, fileVersion, mpOwner);
  TakePicture(field, picture);
}

uint32_t TCtrlViewParams::ReadColour(TInOut& s) {
  int32_t stored = 0;
  s.ReadInt32(stored);
  return SwapRedBlue(static_cast<uint32_t>(stored));
}

void TCtrlViewParams::WriteColour(TInOut& s, uint32_t colour) {
  s.WriteInt32(static_cast<int32_t>(SwapRedBlue(colour)));
}

void TCtrlViewParams::CopyFrom(const TCtrlViewParams& other) {
  if (&other == this) return;
  // The values are copied into the existing cells; replacing the cells would leave views with
  // dangling references.
  for (int32_t i = 0; i < 3; ++i) *mpColour[i] = *other.mpColour[i];
  mModeWord = other.mModeWord;
  mOptionWord1 = other.mOptionWord1;
  mOptionWord2 = other.mOptionWord2;
  mOptionWord3 = other.mOptionWord3;
  // The owner joins the clients first, so that a picture both records share stays alive.
  for (auto [mine, theirs] : {std::pair<IBmp**, IBmp*>{&mpPictureA, other.mpPictureA}, {&mpPictureB, other.mpPictureB}}) {
    if (theirs != nullptr) AddPictureClient(theirs, mpOwner);
    TakePicture(*mine, theirs);
  }
}

void TCtrlViewParams::Write(TInOut& s) {
  for (int32_t i = 0; i < 3; ++i) WriteColour(s, *mpColour[i]);
  s.WriteInt32(mModeWord);
}

void TCtrlViewParams::Read(TInOut& s, int32_t v) {
  if (v <= kVersionPoints) {
    // Older files kept the size and the panel positions here.
    TPoint size, a, b;
    s.ReadPoint(size).ReadPoint(a).ReadPoint(b);
    Check(s);
    int32_t panel = 1;
    // The first point belongs to panel 1, the second to panel 2. The counter advances even when a
    // panel has no view data, so the second point cannot slip to the wrong panel. The rectangle
    // has no extent because the point gives only a position.
    for (const TPoint& p : {a, b}) {
      if (CtrlViewData* d = ViewDataOfPanel(panel++)) {
        d->SetSize(size.mX, size.mY);
        d->SetRect(TRect(p.mX, p.mY, p.mX, p.mY), false);
      }
    }
    // Before version 308 the base part ends here. Versions 308 to 312 have both the points and the
    // colours below.
    if (v < kVersionColours) return;
  }
  // Read into locals first, so that a cut record throws before any colour or the mode word has
  // changed.
  uint32_t colours[3];
  for (uint32_t& c : colours) c = ReadColour(s);
  int32_t mode = 0;
  s.ReadInt32(mode);
  Check(s);
  for (int32_t i = 0; i < 3; ++i) *mpColour[i] = colours[i];
  mModeWord = mode;
}

void TCtrlViewParams::SetTitle(const TStr& title) {
  if (title == mTitle) return;
  mTitle = title;
  NotifyViews(kViewNotifyText);
}

uint32_t TCtrlViewParams::GetDrawColor() const { return *mpColour[0] | 0xFF000000u; }

void TCtrlViewParams::SetBackgroundColor(const uint32_t& colour) { *mpColour[2] = colour; }

uint32_t* TCtrlViewParams::GetColorRef(int32_t index) {
  return index >= 0 && index < 3 ? mpColour[index].get() : nullptr;
}

uint32_t* TCtrlViewParams::GetSchemeColorRef(int32_t index) {
  if (index < 0 || index > 2 || mpOwner == nullptr || mpOwner->mpInstr == nullptr) return nullptr;
  return mpOwner->mpInstr->GetColourCell(kSchemeViewColour + index);
}

void TCtrlViewParams::SetColor(int32_t index, const uint32_t& colour) {
  uint32_t* cell = GetColorRef(index);
  // An unchanged colour causes no refresh, and neither does an index outside 0..2.
  if (cell == nullptr || *cell == colour) return;
  *cell = colour;
  NotifyViews(kViewNotifyColours);
}

bool TCtrlViewParams::SetPicture(IBmp* picture) {
  if (picture == mpPictureA) return false;
  // Joining comes before TakePicture, which only releases the old reference and stores the new
  // one. The views are not refreshed here; the caller learns from the result whether anything
  // changed.
  if (picture != nullptr) AddPictureClient(picture, mpOwner);
  TakePicture(mpPictureA, picture);
  return true;
}

void TCtrlViewParams::SetOptionWord3(int32_t value) {
  mOptionWord3 = value;
  NotifyViews(kViewNotifyOption3);
}

// ---- the XY record ----

TXYViewParams::TXYViewParams(TSModul* owner) : TCtrlViewParams(owner) {
  // The base constructor has already filled the base slot, so the record can be found through both
  // slots.
  Register(kViewParamsXY);
  if (owner != nullptr && owner->mpCtrlParam != nullptr) {
    mXFrom = owner->mpCtrlParam->mFrom;
    mXTo = owner->mpCtrlParam->mTo;
  }
  if (owner != nullptr && owner->mpCtrlParam2 != nullptr) {
    mYFrom = owner->mpCtrlParam2->mFrom;
    mYTo = owner->mpCtrlParam2->mTo;
  }
  for (int32_t i = 0; i < 3; ++i) {
    // During construction this call reaches this class's SetColor, even when a further derived
    // class overrides it.
    if (const uint32_t* scheme = GetSchemeColorRef(i)) SetColor(i, *scheme);
  }
  // Needed when the owner has no instrument: no scheme colour is set then, and the derived colours
  // would stay 0.
  UpdateDerivedColors();
}

void TXYViewParams::Write(TInOut& s) {
  TCtrlViewParams::Write(s);
  s.WriteInt32(mStyle).WriteInt32(mSetting2).WriteInt32(mSetting3).WriteInt32(mSetting4);
  s.WriteInt32(mSetting5).WriteInt32(mSetting6);
  const float ranges[4] = {mXFrom, mXTo, mYFrom, mYTo};
  s.WriteFloatArray(ranges, 4);
  // Fills the word that Read skips after the ranges; without it every later field would shift.
  s.WriteInt32(0);
  s.WriteString(mXLabel).WriteString(mYLabel);
  WritePictureRef(s, mpPictureB);
  s.WriteInt32(mTransparency).WriteInt32(mOptionWord1).WriteInt32(mOptionWord3);
  WritePictureRef(s, mpPictureA);
  s.WriteInt32(mSetting7);
}

void TXYViewParams::Read(TInOut& s, int32_t v) {
  TCtrlViewParams::Read(s, v);
  int32_t style = 0, skipped = 0;
  s.ReadInt32(style);
  // Older files had no style 7: their 7 and above are one higher now.
  if (v < kVersionColours && style >= 7) ++style;
  mStyle = style;
  s.ReadInt32(mSetting2).ReadInt32(mSetting3).ReadInt32(mSetting4);
  if (v < kVersionColours) {
    s.ReadInt32(skipped);
    // These versions keep the colours here, after one unused word, instead of in the base part.
    // SetColourValue stores them without a refresh or a new derivation for each colour.
    for (int32_t i = 0; i < 3; ++i) SetColourValue(i, ReadColour(s));
    // Must follow the loop, which would otherwise overwrite the grey. mStyle is already in the
    // current numbering.
    if (mStyle == 3) SetColourValue(1, kStyle3Colour);
  }
  s.ReadInt32(mSetting5).ReadInt32(mSetting6);
  float ranges[4] = {};
  s.ReadFloatArray(ranges, 4);
  s.ReadInt32(skipped);
  Check(s);
  mXFrom = ranges[0];
  mXTo = ranges[1];
  mYFrom = ranges[2];
  mYTo = ranges[3];
  // Older records end with the ranges, so the labels and pictures keep what they had.
  if (v >= kVersionLabels) {
    s.ReadString(mXLabel).ReadString(mYLabel);
    Check(s);
    ReadPicture(s, v, mpPictureB);
    if (v >= kVersionColours) {
      s.ReadInt32(mTransparency).ReadInt32(mOptionWord1).ReadInt32(mOptionWord3);
      Check(s);
      if (v >= kVersionPictureA) {
        ReadPicture(s, v, mpPictureA);
        s.ReadInt32(mSetting7);
        Check(s);
      }
    } else if (v >= kVersionTransparencyFromAlpha) {
      // Versions 305 to 307 hold the transparency only as the alpha of colour 2: alpha 255 gives 0
      // percent, alpha 0 gives 100. It must be worked out before UpdateDerivedColors, which writes
      // that alpha anew from mTransparency.
      const uint32_t alpha = GetColor(2) >> 24;
      mTransparency = static_cast<int32_t>((25500u - 100u * alpha) / 255u);
    }
  }
  UpdateDerivedColors();
}

uint32_t TXYViewParams::GetDrawColor() const {
  return mStyle == 3 ? kStyle3Colour : TCtrlViewParams::GetDrawColor();
}

void TXYViewParams::SetBackgroundColor(const uint32_t& colour) {
  TCtrlViewParams::SetBackgroundColor(colour);
  UpdateDerivedColors();
}

void TXYViewParams::SetColor(int32_t index, const uint32_t& colour) {
  TCtrlViewParams::SetColor(index, colour);
  UpdateDerivedColors();
}

void TXYViewParams::CopyXYFrom(const TXYViewParams& other) {
  CopyFrom(other);
  mStyle = other.mStyle;
  mSetting2 = other.mSetting2;
  mSetting3 = other.mSetting3;
  mSetting4 = other.mSetting4;
  mSetting5 = other.mSetting5;
  mSetting6 = other.mSetting6;
  mXFrom = other.mXFrom;
  mXTo = other.mXTo;
  mYFrom = other.mYFrom;
  mYTo = other.mYTo;
  mSetting7 = other.mSetting7;
}

void TXYViewParams::UpdateDerivedColors() {
  // A transparency outside 0..100 (only from a file) gives the nearest alpha.
  const int64_t alpha = std::clamp<int64_t>((25500 - int64_t{255} * mTransparency) / 100, 0, 255);
  SetColourValue(2, (GetColor(2) & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24));
  // Set before the two shades, which are computed from it. A channel of 64 becomes (64 + 255) / 2
  // = 159 in the light colour and 32 in the dark one.
  mPointColour = GetDrawColor() | 0xFF000000u;
  mLightColour = Channels(mPointColour, [](int c) { return (c + 255) / 2; });
  mDarkColour = Channels(mPointColour, [](int c) { return c / 2; });
}

void TXYViewParams::SetLabel3(const TStr& text) {
  if (text == mLabel3) return;
  mLabel3 = text;
  NotifyViews(kViewNotifyText);
}

bool TXYViewParams::HasConnectedInput() const {
  if (mpOwner == nullptr) return false;
  // The port count bounds the loop for modules with fewer than four inputs, and empty port entries
  // are passed over.
  for (int32_t i = 0; i < std::min(mpOwner->mNumInPorts, 4); ++i) {
    if (mpOwner->mppInPort[i] != nullptr && mpOwner->mppInPort[i]->GetSource() != nullptr) return true;
  }
  return false;
}

// ---- the picture record ----

TBitmapCtrlViewParams::TBitmapCtrlViewParams(TSModul* owner) : TCtrlViewParams(owner) {
  // Replaces the base default of 3, because Read takes a mode word other than 0 as a request for
  // the framed look.
  mModeWord = 0;
  Register(kViewParamsPicture);
}

void TBitmapCtrlViewParams::Write(TInOut& s) {
  TCtrlViewParams::Write(s);
  s.WriteInt32(mFrameSetting).WriteInt32(mFlag ? 1 : 0).WriteInt32(0);
  WritePictureRef(s, mpPictureA);
}

void TBitmapCtrlViewParams::Read(TInOut& s, int32_t v) {
  TCtrlViewParams::Read(s, v);
  int32_t frame = 0, flag = 0, skipped = 0;
  if (v < kVersionPictureFrame) {
    // The three words are consumed to keep the stream in step, but their values are not used.
    s.ReadInt32(skipped).ReadInt32(skipped).ReadInt32(skipped);
    Check(s);
    mModeWord = 0;
  } else {
    s.ReadInt32(frame).ReadInt32(flag).ReadInt32(skipped);
    Check(s);
    mFrameSetting = frame;
    mFlag = flag != 0;
    if (mModeWord != 0) {
      // The mode word of these files is the framed look of the view data now.
      for (int32_t panel : {1, 2}) {
        CtrlViewData* d = ViewDataOfPanel(panel);
        // A panel that is framed already needs neither the flag nor a refresh.
        if (d == nullptr || (d->GetFlags() & kViewFlagFramed) != 0) continue;
        d->SetFlags(d->GetFlags() | kViewFlagFramed);
        d->RefreshViews(kRefreshFramed);
      }
      // Cleared so that the next save stores 0; otherwise each load would put the frame back even
      // after it had been switched off.
      mModeWord = 0;
    }
  }
  ReadPicture(s, v, mpPictureA);
  // Picture B comes after picture A in versions 304 to 331. Both go straight into their fields, so
  // loading does not resize the panels as SetPicture does.
  if (v >= kVersionOldPictureB && v < kVersionPictureFrame) ReadPicture(s, v, mpPictureB);
}

bool TBitmapCtrlViewParams::SetPicture(IBmp* picture) {
  // The sizing below also runs when the same picture is set again, so the panels follow its
  // current frame size. Removing the picture leaves their sizes alone.
  const bool changed = TCtrlViewParams::SetPicture(picture);
  if (picture == nullptr) return changed;
  const int32_t fw = picture->getFrameWidth(), fh = picture->getFrameHeight();
  // Border flags: bit 1 stretches horizontally, bit 0 vertically.
  const uint32_t stretch = picture->borderFlags();
  for (int32_t panel : {1, 2}) {
    CtrlViewData* d = ViewDataOfPanel(panel);
    if (d == nullptr) continue;
    TPoint size = d->GetSize();
    const TPoint before = size;
    // With a 32 x 48 frame and only bit 1 set, the panel keeps its width and takes height 48.
    if ((stretch & 2u) == 0) size.mX = fw;
    if ((stretch & 1u) == 0) size.mY = fh;
    if (size != before) {
      d->SetSize(size.mX, size.mY);
    } else {
      d->RefreshViews(kViewNotifyEverything);
    }
  }
  if (mpOwner != nullptr && mpOwner->mType == kTypeMultiPictureModule) {
    // At least one frame is assumed, because 0 - 1 would wrap round in unsigned arithmetic. Ten
    // frames send 9.
    const uint32_t frames = std::max<uint32_t>(picture->frameCount(), 1u);
    mpOwner->SetEventOutput(1, 3, static_cast<float>(frames - 1));
  }
  return changed;
}

void TBitmapCtrlViewParams::CopyBitmapFrom(const TBitmapCtrlViewParams& other) {
  CopyFrom(other);
  mFrameSetting = other.mFrameSetting;
}

// ---- drawing ----

void DrawBevelBox(VM::WKA::Picture& picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill,
                  uint32_t light, uint32_t dark) {
  if (w < 1 || h < 1) return;
  // Each part is cut to the picture separately, so a box hanging over an edge shows no false
  // border along the cut. The 64-bit sums cannot overflow for large positions and sizes.
  auto draw = [&picture](int64_t rx, int64_t ry, int64_t rw, int64_t rh, uint32_t colour) {
    const int64_t left = std::max<int64_t>(rx, 0), top = std::max<int64_t>(ry, 0);
    const int64_t right = std::min<int64_t>(rx + rw, picture.width());
    const int64_t bottom = std::min<int64_t>(ry + rh, picture.height());
    if (right <= left || bottom <= top) return;
    picture.fillRect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top), colour);
  };
  // The order decides the shared pixels: light covers the fill, then dark covers light in the
  // top-right and bottom-left corners.
  draw(x, y, w, h, fill);
  draw(x, y, w, 1, light);
  draw(x, y, 1, h, light);
  // In a box one row high the dark row would cover the light one completely, so it is left out;
  // the same holds for a width of 1 below.
  if (h > 1) draw(x, static_cast<int64_t>(y) + h - 1, w, 1, dark);
  if (w > 1) draw(static_cast<int64_t>(x) + w - 1, y, 1, h, dark);
}
