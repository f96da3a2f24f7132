/*
 * Stores and shows a text on a panel: view data holds size, frame and alignment, control data
 * holds the list of a Multi Text module, and the view shows one text in a read-only edit. Layout
 * runs from the inside out: the control rectangle is shifted to make room for the frame, the
 * bounds are grown around it, and the edit is placed on it. On a tick the module's input selects
 * an index, and a changed index asks for a value refresh, for which UpdateValue supplies the text.
 * Older files are read through a separate branch in which the first panel's record also sets up
 * the other panel.
 */
#include "panel/TextView.h"

#include <cmath>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/DrawContext.h"
#include "panel/PanelEntryControls.h"
#include "pxg/Form.h"
#include "structure/TSModul.h"

namespace {

// The opaque light grey of framed text fields.
const uint32_t kTextFieldColour = 0xFFC0C0C0u;
// A Multi Text module keeps no more texts than this: a damaged count cannot exhaust memory.
constexpr int32_t kMaxTexts = 1 << 16;
// Stored forms of older text records.
constexpr int32_t kVersionTextAlignment = 308;

// A failed condition raises the "not valid file" message, so the values just read are not applied.
void Require(bool condition) {
  if (!condition) ThrowMessageId(kMessageNotValidFile);
}

const TStr& EmptyText() {
  // GetText returns a reference, so the empty text has to outlive the call.
  static const TStr empty;
  return empty;
}

// Panel 1 maps to 2 and every other number to 1. The cast relies on the module's view data being
// text view data.
TextViewData* OtherPanel(TSModul* module, int32_t panel) {
  if (module == nullptr || module->mpCtrlData == nullptr) return nullptr;
  return static_cast<TextViewData*>(module->mpCtrlData->GetViewData(panel == 1 ? 2 : 1));
}

}  // namespace

// ---- view data

TextViewData::TextViewData() {
  SetSize(128, 12);
  SetFlagGroup(kTextFrameMask, kTextFrame);
  SetFlagGroup(kViewStyleMask, kTextCentre);
}

// Bits outside the mask are kept. The value is not masked, so it must lie within the mask; an
// unchanged group returns without calling OnFlagsChanged.
void TextViewData::SetFlagGroup(uint32_t mask, uint32_t value) {
  if ((mFlags & mask) == value) return;
  mFlags = (mFlags & ~mask) | value;
  OnFlagsChanged(mask);
}

void TextViewData::Read(TInOut& s, int32_t fileVersion) {
  // Panel A's older record set this panel's frame and alignment already; its own record of
  // that age does not undo them.
  const uint32_t fromPanelA = mFlags & (kTextFrameMask | kViewStyleMask);
  if (fileVersion >= kFirstViewDataFileVersion) {
    CtrlViewData::Read(s, fileVersion);
  } else {
    mStoredVersion = 0;
  }
  // From version 3 on the record read above is complete, and no older fields follow for this code
  // to consume.
  if (mStoredVersion >= 3) return;
  if (mPanel != 1) {
    mFlags = (mFlags & ~(kTextFrameMask | kViewStyleMask)) | fromPanelA;
    return;
  }
  TextViewData* other = OtherPanel(mpModule, mPanel);
  if (fileVersion < kFirstViewDataFileVersion) {
    // The oldest layout has one size shared by both panels and one corner for each: a for this
    // panel, b for the other. The rectangles carry only the position, with no width or height,
    // because the size goes through SetSize.
    TPoint size, a, b;
    s.ReadPoint(size).ReadPoint(a).ReadPoint(b);
    Require(!s.HasError());
    SetSize(size.mX, size.mY);
    SetRect(TRect(a.mX, a.mY, a.mX, a.mY), false);
    if (other != nullptr) {
      other->SetSize(size.mX, size.mY);
      other->SetRect(TRect(b.mX, b.mY, b.mX, b.mY), false);
    }
  }
  // Files before version 308 store no alignment, so the start value 1 makes them centred.
  int32_t ignored = 0, frame = 0, align = 1;
  // The ignored words must still be read, as the frame and alignment lie between them in the
  // stream.
  if (fileVersion >= kVersionTextAlignment) s.ReadInt32(ignored).ReadInt32(ignored).ReadInt32(ignored).ReadInt32(ignored);
  s.ReadInt32(frame);
  if (fileVersion >= kVersionTextAlignment) s.ReadInt32(align).ReadInt32(ignored).ReadInt32(ignored);
  Require(!s.HasError());
  const uint32_t frames[] = {kTextTransparent, kTextFrame, kTextFlat};
  const uint32_t aligns[] = {kTextLeft, kTextCentre, kTextRight};
  for (TextViewData* d : {this, other}) {
    if (d == nullptr) continue;
    // The stored number is an index into the tables above: frame 2 with alignment 0 gives flat and
    // left. A number outside 0 to 2 leaves that group as it was.
    if (frame >= 0 && frame <= 2) d->SetFlagGroup(kTextFrameMask, frames[frame]);
    if (align >= 0 && align <= 2) d->SetFlagGroup(kViewStyleMask, aligns[align]);
  }
}

CtrlView* TextViewData::CreateView() { return new TextView(mpModule); }

// ---- the Multi Text module's texts

bool TextCtrlData::IsMultiText() const { return mpModule != nullptr && mpModule->mType == kTypeMultiTextModule; }

const TStr& TextCtrlData::GetText(int32_t index) const {
  return index >= 0 && index < GetTextCount() ? mTexts[static_cast<size_t>(index)] : EmptyText();
}

void TextCtrlData::SetText(int32_t index, const TStr& text) {
  if (index >= 0 && index < GetTextCount()) mTexts[static_cast<size_t>(index)] = text;
}

void TextCtrlData::Read(TInOut& s, int32_t fileVersion) {
  CtrlData<TextViewData>::Read(s, fileVersion);
  // Older records and other module types have no list in the stream, so reading a count here would
  // consume data that belongs to something else.
  if (mStoredVersion < 2 || !IsMultiText()) {
    mTexts.clear();
    return;
  }
  // A text is at least its length word; a damaged list leaves the texts as they were.
  const int32_t count = ReadEntryCount(s, 4, kMaxTexts);
  std::vector<TStr> read;
  for (int32_t i = 0; i < count; ++i) {
    read.emplace_back();
    s.ReadString(read.back());
    Require(!s.HasError());
  }
  mTexts = std::move(read);
}

void TextCtrlData::Write(TInOut& s) {
  // The order must match Read: the base record, the count, then the texts. The module type test is
  // the same on both sides, which keeps the stream in step.
  CtrlData<TextViewData>::Write(s);
  if (!IsMultiText()) return;
  s.WriteInt32(GetTextCount());
  for (const TStr& t : mTexts) s.WriteString(t);
}

// ---- the view

TextViewBase::TextViewBase(TSModul* module) : CtrlView(module) {
  mLookFlags |= kLookNoValueBox;
  mSelectable = true;
}

TextViewBase::~TextViewBase() = default;

// Leaves room at the top and left for what Draw puts around the field: one pixel for flat, two for
// framed, the outer one being for the selection line.
void TextViewBase::LayoutControl() {
  CtrlView::LayoutControl();
  if (FrameStyle() == kTextFlat) mControlRect.Offset(TPoint(1, 1));
  if (FrameStyle() == kTextFrame) mControlRect.Offset(TPoint(2, 2));
}

// Depends on the rectangle LayoutControl has already shifted, and adds the same room at the right
// and bottom: a framed control ending at 130, 14 gives bounds of 132 by 16.
void TextViewBase::LayoutBounds() {
  switch (FrameStyle()) {
    case kTextFlat:
      mBoundsRect = TRect(0, 0, mControlRect.mRight + 1, mControlRect.mBottom + 1);
      break;
    case kTextFrame:
      mBoundsRect = TRect(0, 0, mControlRect.mRight + 2, mControlRect.mBottom + 2);
      break;
    default:
      mBoundsRect = mControlRect;
      break;
  }
}

// The edit and the form can appear in either order, so this is called when the edit is created and
// again on attach. The identity test makes a repeated call do nothing.
void TextViewBase::PlaceTextField() {
  VM::PXG::Form* form = EntryForm();
  if (form != nullptr && mpTextEdit != nullptr && form->getControl(mpTextEdit->id()) != mpTextEdit.get()) {
    form->addControl(mpTextEdit.get());
  }
}

// The form was given a plain pointer, so the edit has to be taken off it before it is destroyed.
// The comparison avoids removing a different control that uses the same id.
void TextViewBase::DropTextField() {
  if (mpTextEdit == nullptr) return;
  VM::PXG::Form* form = EntryForm();
  if (form != nullptr && form->getControl(mpTextEdit->id()) == mpTextEdit.get()) form->removeControl(mpTextEdit->id());
  mpTextEdit.reset();
}

void TextViewBase::UpdateChildControls() {
  if ((ViewFlags() & kViewValueBoxHidden) != 0) {
    DropTextField();
    return;
  }
  if (mpTextEdit == nullptr) {
    mpTextEdit = std::make_unique<QuorbelPanelTextEdit>(this, kTextFieldId);
    mpTextEdit->setMultiLine(true);
    mpTextEdit->setReadOnly(true);
    PlaceTextField();
  }
  mpTextEdit->setRect(mControlRect);
  mpTextEdit->setEnabled(IsPanelLocked());
  const uint32_t align = ViewFlags() & kViewStyleMask;
  mpTextEdit->setHorizontalAlignment(align == kTextRight ? 2 : align == kTextCentre ? 1 : 0);
  // A framed or flat field 12 pixels high gets a margin of 1, one of 20 pixels gets 2, and a
  // transparent one gets none.
  const int32_t margin = FrameStyle() == kTextTransparent ? 0 : mControlRect.Height() < 14 ? 1 : 2;
  mpTextEdit->setFont(FrameStyle() == kTextFlat ? 13 : 11);
  mpTextEdit->setLeftMargin(margin);
  mpTextEdit->setTopMargin(margin);
}

void TextViewBase::UpdateValue() {
  if (mpTextEdit == nullptr || mpModule == nullptr) return;
  if (!IsMultiText()) {
    mpTextEdit->setText(mpModule->mInfo.CStr());
    return;
  }
  const auto* data = dynamic_cast<const TextCtrlData*>(mpModule->mpCtrlData);
  // The conditional yields a copy, which the reference keeps alive until setText has run.
  const TStr& text = data != nullptr ? data->GetText(mCurrentIndex) : TStr();
  mpTextEdit->setText(text.CStr());
}

void TextViewBase::OnTick() {
  if (!IsMultiText() || mpModule == nullptr) return;
  const int32_t count = mpModule->mpCtrlData != nullptr ? mpModule->mpCtrlData->GetTextCount() : 0;
  int32_t i = 0;
  // Without the module's memory there is no input to read, and the first text is used.
  if (mpModule->mpMem != nullptr) i = IndexOfInputValue(mpModule->GetInputValue(0, 0), count);
  if (i == mCurrentIndex) return;
  // Set before the refresh, because UpdateValue picks the text by this index. A steady input
  // returns above and causes no refresh.
  mCurrentIndex = i;
  Refresh(kRefreshValue);
}

void TextViewBase::Draw(IDrawContext& dc, const TRect& update) {
  const uint32_t flags = ViewFlags();
  if ((flags & kViewLabelHidden) == 0) DrawLabel(dc, update);
  if ((flags & kViewValueBoxHidden) != 0) return;
  const TRect& c = mControlRect;
  // Only the field and its border are drawn here; the text itself belongs to the edit. The
  // transparent style matches neither branch and gets no background.
  if (FrameStyle() == kTextFrame) {
    dc.FillRect(c, kTextFieldColour);
    // A bevel one pixel around the field: dark top and left, light bottom and right.
    dc.MoveTo(c.mLeft - 1, c.mBottom);
    dc.LineTo(c.mLeft - 1, c.mTop - 1, Colour(1, 1));
    dc.LineTo(c.mRight, c.mTop - 1, Colour(1, 1));
    dc.LineTo(c.mRight, c.mBottom, Colour(1, 0));
    dc.LineTo(c.mLeft - 1, c.mBottom, Colour(1, 0));
    if (IsSelected()) {
      dc.MoveTo(c.mLeft - 2, c.mBottom + 1);
      dc.LineTo(c.mLeft - 2, c.mTop - 2, SharedTickColor);
      dc.LineTo(c.mRight + 1, c.mTop - 2, SharedTickColor);
      dc.LineTo(c.mRight + 1, c.mBottom + 1, SharedTickColor);
      dc.LineTo(c.mLeft - 2, c.mBottom + 1, SharedTickColor);
    }
  } else if (FrameStyle() == kTextFlat) {
    const TRect& b = mBoundsRect;
    dc.FillRect(c, Colour(3, 0));
    dc.MoveTo(b.mLeft, c.mBottom - 1);
    dc.LineTo(b.mLeft, b.mTop, SharedTickColor);
    dc.LineTo(c.mRight, b.mTop, SharedTickColor);
    dc.MoveTo(c.mLeft, c.mBottom);
    dc.LineTo(c.mRight, c.mBottom, Colour(1, 1));
    dc.LineTo(c.mRight, b.mTop, Colour(1, 1));
  }
}

// ---- on the form

TextView::TextView(TSModul* module) : QuorbelPXGSubFormControl<TextViewBase>(module) {
  setLayer(4);
  mTransparent = true;
}

// The base destructor would free the edit without taking it off the form, so it is dropped here
// first.
TextView::~TextView() { DropTextField(); }

void TextView::attach(VM::PXG::Form* form) {
  // The base class attaches first, so that the forms used below are available; an edit created
  // earlier is then placed.
  QuorbelPXGSubFormControl<TextViewBase>::attach(form);
  if (VM::PXG::Form* hosted = hostedForm()) hosted->setViewSize(TPoint(10, 10));
  PlaceTextField();
}

bool TextView::onEvent(int id, void* data) {
  // The hosted form's timer ticks every tick while the view is on a form.
  if (id == VM::PXG::kEventTimerTick) OnTick();
  return QuorbelPXGSubFormControl<TextViewBase>::onEvent(id, data);
}

bool TextView::isTransparent() const {
  // Draw fills the control rectangle but not the area around a label, so a visible label makes the
  // view transparent whatever its frame.
  if ((ViewFlags() & kViewLabelHidden) == 0) return true;
  return FrameStyle() == kTextTransparent;
}

bool TextView::getOpaqueRegion(VM::QB::Region& region) {
  if (mBoundsRect.IsEmpty() || FrameStyle() == kTextTransparent) return false;
  const TPoint p = GetPosition();
  // The bounds are relative to the view, so its position is added to each edge.
  region.setRect(VM::QB::RegionRect{mBoundsRect.mLeft + p.mX, mBoundsRect.mTop + p.mY, mBoundsRect.mRight + p.mX,
                                    mBoundsRect.mBottom + p.mY});
  return true;
}

bool TextView::getUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  const bool own = VM::PXG::SubFormControl::getUpdateRegion(region, flags);
  VM::QB::Region areas;
  // With no areas of the view's own, the base answer stands unchanged; otherwise they are joined
  // to the base region, or replace it when the base reported none.
  if (!GetUpdateRegion(areas, flags)) return own;
  if (own) {
    VM::QB::Region::unite(region, region, areas);
  } else {
    region.takeFrom(areas);
  }
  return true;
}
