/*
 * Turns module values into lamp colours and draws them, and keeps the stored size, colour scheme
 * and colours behind the views. View data holds flags, size and the on and off colours. In the
 * on/off lamps, a layout pass copies those colours and the module's range into the view, so a
 * change to either shows only after the next layout. Each tick then recomputes the lamp colour
 * from that cached state and invalidates the control if something visible changed, and Draw paints
 * the last computed colour.
 */
#include "panel/LampView.h"

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "kernels/events/ParamConversion.h"
#include "panel/DrawContext.h"
#include "panel/MeterView.h"
#include "panel/ModuleReadouts.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

struct LampScheme {
  uint32_t on, off;
};
// The preset on and off colours of schemes 0, 0x10000, 0x20000 and 0x30000.
constexpr LampScheme kLampSchemes[4] = {
    {0xFFFF4645u, 0xFF451E1Du},
    {0xFF46F032u, 0xFF1E441Du},
    {0xFF50AAFFu, 0xFF1E3144u},
    {0xFFF5A032u, 0xFF453C1Cu},
};

// Pixel sizes of one size class for lamps and for meters, searched by size to get the class and by
// class to set the size.
struct SizeRow {
  int32_t cls;
  TPoint lamp, meter;
};
const SizeRow kSizeRows[3] = {{0, {15, 15}, {5, 10}}, {2, {9, 9}, {2, 10}}, {4, {5, 5}, {2, 6}}};

// The largest size a lamp or meter record may give.
constexpr int32_t kMaxLampSize = 4096;

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFFu; }


}  // namespace

// Lets a level lamp's range limits, given in decibels, be compared with the measured peak.
float LampLevelToAmplitude(float decibels) {
  return static_cast<float>(events::LevelTableLookup(events::TablePosition(19.931568f, decibels, 1200.0f), 0.0));
}

// Keeps the alpha byte and truncates each scaled channel: 200 at 0.75 gives 150. The results are
// not masked, so the factor must lie between 0 and 1 or a channel spills into its neighbour.
uint32_t ScaleColour(uint32_t colour, float factor) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    out |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(Channel(colour, shift)) * factor)) << shift;
  }
  return out;
}

// Returns the share of the on colour and puts the number for the value box in shown. Graduated, 3
// in the range 2 to 6 gives 0.25 and shows 3, while values outside are held at the nearer limit.
float LampMix(float v, float from, float to, bool graduated, float* shown) {
  if (graduated) {
    if (v < from) {
      *shown = from;
      return 0.0f;
    }
    if (v > to) {
      *shown = to;
      return 1.0f;
    }
    *shown = v;
    return (v - from) / (to - from);
  }
  // The lower limit is excluded and the upper one included: with 2 to 6, a value of 2 is off, 6 is
  // on and 7 is off again.
  const bool on = from < v && v <= to;
  *shown = on ? 1.0f : 0.0f;
  return on ? 1.0f : 0.0f;
}

// Blends channel by channel and makes the result opaque whatever alpha the inputs have. An on
// channel of 255 and an off channel of 69 at mix 0.5 give 127.5 + 34.5 = 162.
uint32_t MixLampColour(uint32_t on, uint32_t off, float mix) {
  uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const float c = static_cast<float>(Channel(on, shift)) * mix + static_cast<float>(Channel(off, shift)) * (1.0f - mix);
    out |= (static_cast<uint32_t>(static_cast<int32_t>(c)) & 0xFFu) << shift;
  }
  return out;
}

// Maps the range linearly to 0 to 255, truncating, with values outside held at the ends: 0.5 in
// the range 0 to 1 gives 127.
int32_t LampChannelFromValue(float c, float from, float to) {
  if (c < from) return 0;
  if (c > to) return 255;
  return static_cast<int32_t>((c - from) * 255.0f / (to - from));
}

// ---- view data

LampViewBaseData::LampViewBaseData() { mFlags |= kViewValueBoxHidden; }

bool LampViewBaseData::IsMeter() const {
  if (mpModule == nullptr) return false;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mpModule->mType);
  return d != nullptr && d->panelControlKind == kPanelMeter;
}

// Needs an exact match of both dimensions: a 9 by 9 lamp is class 2. Any other size yields 6,
// which has no row in the table.
int32_t LampViewBaseData::GetSizeClass() {
  const bool meter = IsMeter();
  for (const SizeRow& row : kSizeRows) {
    if (mSize == (meter ? row.meter : row.lamp)) return row.cls;
  }
  return 6;
}

// A class without a row, such as 6, leaves the size as it is, so a custom size survives being set
// back to its own class.
void LampViewBaseData::SetSizeClass(int32_t sizeClass) {
  const bool meter = IsMeter();
  for (const SizeRow& row : kSizeRows) {
    if (row.cls == sizeClass) mSize = meter ? row.meter : row.lamp;
  }
  RefreshViews(kRefreshLayout);
}

void LampViewBaseData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewData::Read(s, fileVersion);
  // The size comes from the file, so it is checked before any view can be laid out with it.
  if (mSize.mX < 0 || mSize.mX > kMaxLampSize || mSize.mY < 0 || mSize.mY > kMaxLampSize) {
    ThrowMessageId(kMessageNotValidFile);
  }
  // Older files did not know the hidden value box of lamps.
  if (mStoredVersion < 5 && !IsMeter() && (mFlags & kViewValueBoxHidden) == 0) {
    mFlags |= kViewValueBoxHidden;
    OnFlagsChanged(kViewValueBoxHidden);
  }
}

LampRGBViewData::LampRGBViewData() {
  mSize = TPoint(9, 9);
  mFlags |= kLampFrameBevel;
}

CtrlView* LampRGBViewData::CreateView() { return new LampRGBView(mpModule); }

LampBiViewData::LampBiViewData() {
  mSize = TPoint(9, 9);
  mFlags = (mFlags & ~(kLampFrameMask | kLampSchemeMask)) | kLampFrameBevel;
  mOnColour = kLampSchemes[0].on;
  mOffColour = kLampSchemes[0].off;
}

void LampBiViewData::Read(TInOut& s, int32_t fileVersion) {
  LampViewBaseData::Read(s, fileVersion);
  // Records this old hold no colours, so nothing more may be read from the stream.
  if (fileVersion < kFirstViewDataFileVersion || mStoredVersion < 4) return;
  int32_t on = 0, off = 0;
  s.ReadInt32(on).ReadInt32(off);
  // Checked before assigning, so a short record does not replace the colours with zeros.
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
  mOnColour = static_cast<uint32_t>(on);
  mOffColour = static_cast<uint32_t>(off);
  // The stored colours are those of the stored scheme.
  mAppliedScheme = mFlags & kLampSchemeMask;
}

void LampBiViewData::Write(TInOut& s) {
  LampViewBaseData::Write(s);
  s.WriteInt32(static_cast<int32_t>(mOnColour)).WriteInt32(static_cast<int32_t>(mOffColour));
}

CtrlView* LampBiViewData::CreateView() { return new LampBiView(mpModule); }

// The scheme's bits above 16 index the presets: 0x20000 gives 2. A scheme that is neither a preset
// nor the instrument's leaves the colours alone.
void LampBiViewData::ApplyScheme() {
  const uint32_t scheme = mFlags & kLampSchemeMask;
  mAppliedScheme = scheme;
  if (scheme == kLampSchemeInstrument) {
    UpdateSchemeColours();
    return;
  }
  const uint32_t index = scheme >> 16;
  if (index < 4) {
    mOnColour = kLampSchemes[index].on;
    mOffColour = kLampSchemes[index].off;
  }
}

void LampBiViewData::OnFlagsChanged(uint32_t mask) {
  // The second test catches a scheme that changed without its bits being in the mask. Without it
  // the colours would stay those of the scheme applied before.
  if ((mask & kLampSchemeMask) != 0 || (mFlags & kLampSchemeMask) != mAppliedScheme) ApplyScheme();
  RefreshViews(kRefreshLayout);
}

// Also run on every layout of an on/off lamp, so that a new instrument colour is picked up.
// Without an instrument or a colour cell the last colours stay.
void LampBiViewData::UpdateSchemeColours() {
  if ((mFlags & kLampSchemeMask) != kLampSchemeInstrument) return;
  const TInstr* instr = mpModule != nullptr ? mpModule->mpInstr : nullptr;
  const uint32_t* cell = instr != nullptr ? instr->GetColourCell(9) : nullptr;
  if (cell == nullptr) return;
  mOnColour = *cell;
  mOffColour = ScaleColour(*cell, 0.2f) | 0xFF000000u;
}

// ---- views

LampViewBase::LampViewBase(TSModul* module)
    : CtrlView(module),
      mpLampColour(new uint32_t(0xFF000000u)),
      mpBevelLight(new uint32_t(0xFF000000u)),
      mpBevelDark(new uint32_t(0xFF000000u)) {
  mSmallValueGap = 2;
}

LampViewBase::~LampViewBase() {
  delete mpLampColour;
  delete mpBevelLight;
  delete mpBevelDark;
}

// With the value box hidden the bounds are the lamp plus one pixel to the right and below, because
// the bevel draws its lines on the right and bottom coordinates themselves. An empty lamp stays
// empty.
void LampViewBase::LayoutBounds() {
  if ((ViewFlags() & kViewValueBoxHidden) == 0) {
    CtrlView::LayoutBounds();
    return;
  }
  mBoundsRect = mControlRect;
  if (!mBoundsRect.IsEmpty()) {
    ++mBoundsRect.mRight;
    ++mBoundsRect.mBottom;
  }
}

bool LampViewBase::HasTransparentParts() const {
  const uint32_t f = ViewFlags();
  if ((f & kViewLabelHidden) == 0) return false;
  return ((f & kViewControlHidden) != 0) != ((f & kViewValueBoxHidden) != 0);
}

void LampViewBase::AddOpaqueParts(VM::QB::Region& region) {
  const uint32_t f = ViewFlags();
  const TPoint at = GetRect().TopLeft();
  if ((f & kViewValueBoxHidden) == 0) AddMovedArea(region, mValueRect, at);
  if ((f & kViewControlHidden) == 0) AddMovedArea(region, mControlRect, at);
}

// UpdateLampColour has already stored the new state, so a change it fails to report would not be
// redrawn from here.
void LampViewBase::OnTick() {
  if (!UpdateLampColour()) return;
  if (VM::PXG::Control* c = GetPXGControl()) c->invalidate(kRefreshValue);
}

void LampViewBase::Draw(IDrawContext& dc, const TRect& update) {
  DrawLabel(dc, update);
  if (!mControlRect.IsEmpty() && mControlRect.Intersects(update)) {
    const int32_t L = mControlRect.mLeft, T = mControlRect.mTop, R = mControlRect.mRight, B = mControlRect.mBottom;
    const uint32_t style = ViewFlags() & kLampFrameMask;
    if (style == kLampFrameBevel) {
      *mpBevelLight = ScaleColour(*mpLampColour, 0.75f);
      *mpBevelDark = ScaleColour(*mpLampColour, 0.5f);
      const uint32_t& light = *mpBevelLight;
      const uint32_t& dark = *mpBevelDark;
      // Each line continues from the end of the last, so the order matters. The outer ring uses
      // the panel colours. The ring inside it uses the lighter shade along the sides and the
      // darker one for the single step at each corner, and the fill starts two pixels in.
      dc.MoveTo(R - 1, T);
      dc.LineTo(L, T, Colour(1, 3));
      dc.LineTo(L, B, Colour(1, 3));
      dc.MoveTo(L + 1, B);
      dc.LineTo(R, B, Colour(1, 1));
      dc.LineTo(R, T, Colour(1, 1));
      dc.MoveTo(R - 1, T + 1);
      dc.LineTo(R - 2, T + 1, dark);
      dc.LineTo(L + 1, T + 1, light);
      dc.LineTo(L + 1, T + 2, dark);
      dc.LineTo(L + 1, B - 1, light);
      dc.LineTo(L + 2, B - 1, dark);
      dc.LineTo(R - 1, B - 1, light);
      dc.LineTo(R - 1, B - 2, dark);
      dc.LineTo(R - 1, T + 1, light);
      dc.FillRect(TRect(L + 2, T + 2, R - 1, B - 1), *mpLampColour);
    } else if (style == 0) {
      dc.FillRect(mControlRect, *mpLampColour);
    }
  }
  DrawValueBox(dc, update, mValue);
}

void LampBiViewBase::UpdateLayout() {
  ++mLayoutDepth;
  CopyColours();
  auto* data = static_cast<LampBiViewData*>(mpViewData);
  if (data != nullptr) {
    // Must come before the channels are split below, or the view would cache the previous
    // instrument colour.
    data->UpdateSchemeColours();
    for (int i = 0; i < 3; ++i) {
      const int shift = 16 - 8 * i;
      mOn[i] = static_cast<int32_t>(Channel(data->GetOnColour(), shift));
      mOff[i] = static_cast<int32_t>(Channel(data->GetOffColour(), shift));
    }
  }
  if (mpModule != nullptr) {
    mFrom = mpModule->GetCtrlFrom();
    mTo = mpModule->GetCtrlTo();
    if (mpModule->mType == kTypeLevelLampModule) {
      mFrom = LampLevelToAmplitude(mFrom);
      mTo = LampLevelToAmplitude(mTo);
    }
  }
  CtrlView::UpdateLayout();
  --mLayoutDepth;
}

bool LampBiViewBase::UpdateLampColour() {
  if (mpModule == nullptr) return false;
  const float old = mValue;
  // Starting at the lower limit makes a module of neither type come out as off.
  float v = mFrom;
  if (mpModule->mType == kTypeLampModule) {
    ReadPanelValue(*mpModule, v);
  } else if (mpModule->mType == kTypeLevelLampModule) {
    ReadPeakLevel(*mpModule, v);
  }
  const float mix = LampMix(v, mFrom, mTo, mpModule->GetCtrlMode() != 0, &mValue);
  const uint32_t on = 0xFF000000u | static_cast<uint32_t>(mOn[0] << 16 | mOn[1] << 8 | mOn[2]);
  const uint32_t off = 0xFF000000u | static_cast<uint32_t>(mOff[0] << 16 | mOff[1] << 8 | mOff[2]);
  const uint32_t colour = MixLampColour(on, off, mix);
  // A value can move without changing the 8-bit colour, and the value box still has to be redrawn.
  if (colour == *mpLampColour) return mValue != old;
  *mpLampColour = colour;
  return true;
}

bool LampRGBViewBase::UpdateLampColour() {
  if (mpModule == nullptr) return false;
  // A channel that is given no value stays at the lower limit and comes out as 0.
  float rgb[3] = {mFrom, mFrom, mFrom};
  ReadRGBValues(*mpModule, rgb[0], rgb[1], rgb[2]);
  uint32_t colour = *mpLampColour & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    colour |= static_cast<uint32_t>(LampChannelFromValue(rgb[i], mFrom, mTo)) << (16 - 8 * i);
  }
  if (colour == *mpLampColour) return false;
  *mpLampColour = colour;
  return true;
}
