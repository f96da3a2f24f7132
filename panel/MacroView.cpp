// Macro panel data, its record and the macro's frame on a panel.
#include "panel/MacroView.h"

#include <vector>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/PanelFonts.h"
#include "structure/TSModul.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

// ThrowMessageId leaves by an exception, so the caller goes on only when the condition holds;
// whatever was registered before the call must be released first.
void Require(bool condition) {
  if (!condition) ThrowMessageId(kMessageNotValidFile);
}

// Any other style value counts as frameless: Draw then stops after the picture, and HitTest has no
// border ring to answer on.
bool HasFrameLines(uint32_t style) { return style == kMacroEngraved || style == kMacroTitleBar; }

}  // namespace

// UpdateLayout gives these margins to the container and HitTest uses the same ones for its border
// ring, so the strip that can be grabbed is the strip the layout keeps free. The default leaves
// none, and a frameless macro fits tightly around its controls.
MacroMargins MacroContentMargins(uint32_t flags) {
  switch (flags & kViewStyleMask) {
    case kMacroEngraved:
      return {8, 12, 8, 8};
    case kMacroTitleBar:
      return {8, 16, 8, 8};
    default:
      return {0, 0, 0, 0};
  }
}

// ---- MacroViewData

CtrlView* MacroViewData::CreateView() { return new MacroView(mpModule); }

// The child gets a view inside each frame that exists. A null view or one without a child
// container is passed over, so a macro shown in one place gives its child one view.
void MacroViewData::CreateChildViews(CtrlViewData* child) {
  if (child == nullptr) return;
  for (CtrlView* v : {mpView1, mpView2}) {
    if (v == nullptr) continue;
    if (QuorbelPXGControlContainer* c = v->GetChildContainer()) child->CreateViews(c, mPanel);
  }
}

// Only the stored fields travel; the owner, the panel and the live views stay those of the target.
// Read relies on this to move a record into a scratch object and back.
void MacroViewData::TakeRecord(const MacroViewData& other) {
  mStoredVersion = other.mStoredVersion;
  mFlags = other.mFlags;
  mRect = other.mRect;
  mSize = other.mSize;
}

// ---- MacroData

MacroData::~MacroData() {
  // The frames refer to the picture: they go first.
  DestroyAllViews();
  if (mpPicture != nullptr) ReleasePictureRef(mpPicture, mpModule);
  mpPicture = nullptr;
}

void MacroData::SetPicture(IBmp* picture) {
  // Setting the same picture again must not release and add the client a second time; the refresh
  // below still runs.
  if (picture != mpPicture) {
    if (mpPicture != nullptr) ReleasePictureRef(mpPicture, mpModule);
    mpPicture = picture;
    // The picture's client is registered under the module's name, or under an empty one when there
    // is no module.
    if (picture != nullptr) AddPictureClient(picture, mpModule, mpModule != nullptr ? mpModule->mName : TStr());
  }
  RefreshViews(0xFFFFFFFFu);
}

void MacroData::SetPictureFrame(int32_t frame) {
  mPictureFrame = frame;
  RefreshViews(0xFFFFFFFFu);
}

void MacroData::SetPictureHidesFrame(bool hides) {
  mPictureHidesFrame = hides;
  RefreshViews(0xFFFFFFFFu);
}

void MacroData::Write(TInOut& s) {
  // Read takes the fields in this same order, so a change here needs its match there and a new
  // version number.
  WriteCtrlDataHeader(s, GetVersion());
  mPanelA.Write(s);
  mPanelB.Write(s);
  WritePictureRef(s, mpPicture);
  s.WriteInt32(mPictureFrame).WriteInt32(mPictureHidesFrame ? 1 : 0);
}

void MacroData::Read(TInOut& s, int32_t fileVersion) {
  // Read into scratch records first, so a damaged record changes nothing.
  int32_t version = 0;
  const int32_t count = ReadCtrlDataHeader(s, fileVersion, version);
  MacroViewData views[2];
  views[0].SetOwner(mpModule, 1);
  views[1].SetOwner(mpModule, 2);
  // The scratch records start from the present values, so a field that a record does not carry
  // keeps what it had.
  views[0].TakeRecord(mPanelA);
  views[1].TakeRecord(mPanelB);
  for (int32_t i = 0; i < count; ++i) views[i].Read(s, fileVersion);
  IBmp* picture = nullptr;
  // These defaults stand for records below version 2, which carry no picture fields: no picture,
  // frame 0, frame lines hidden.
  int32_t frame = 0, hides = 1;
  if (version >= 2) {
    // The reference registers the module with the picture it names; a damaged one throws with
    // nothing registered.
    picture = ReadPictureRef(s, fileVersion, mpModule);
    s.ReadInt32(frame).ReadInt32(hides);
    if (s.HasError()) {
      // The reference has registered the module by now, so it has to be released before the
      // exception leaves; otherwise the module would stay a client of a picture it does not hold.
      if (picture != nullptr) ReleasePictureRef(picture, mpModule);
      Require(false);
    }
  }
  // The scratch values are taken over only from here on, after the reads. A file older than the
  // first view-data version leaves the stored version as it was.
  mStoredVersion = fileVersion >= kFirstViewDataFileVersion ? version : mStoredVersion;
  mPanelA.TakeRecord(views[0]);
  mPanelB.TakeRecord(views[1]);
  if (mpPicture != nullptr) ReleasePictureRef(mpPicture, mpModule);
  mpPicture = picture;
  mPictureFrame = frame;
  mPictureHidesFrame = hides != 0;
}

void MacroData::CopyPanel(int32_t from, int32_t to, bool asCommands, bool nested) {
  ::CopyPanel<MacroView>(*this, from, to, asCommands, nested);
}

// ---- MacroView

MacroView::MacroView(TSModul* module) : QuorbelPXGSubFormControl<CtrlView>(module) {
  setLayer(2);
  mTransparent = true;
  mSelectable = true;
  SetFitToChildren(true);
  // These are the engraved style's margins; UpdateLayout replaces them once the flags are known.
  SetMargins(8, 12, 8, 8);
}

MacroView::~MacroView() {
  // The children go first, while this container is still whole, and only then does the frame leave
  // its own owner.
  DeleteChildViews();
  if (QuorbelPXGControlContainer* owner = GetOwner()) owner->RemoveControl(this, true);
}

MacroData* MacroView::GetMacroData() const {
  // The cast gives null when the module's panel data is not that of a macro, so callers have to
  // test the result.
  return mpModule != nullptr ? dynamic_cast<MacroData*>(mpModule->mpCtrlData) : nullptr;
}

IBmp* MacroView::ShownPicture() const {
  // Draw, isTransparent and getOpaqueRegion all ask here, so they agree on whether a picture is
  // shown. While the panel is unlocked the answer is null even if a picture is set.
  MacroData* data = GetMacroData();
  if (data == nullptr || data->GetPicture() == nullptr) return nullptr;
  return const_cast<MacroView*>(this)->IsPanelLocked() ? data->GetPicture() : nullptr;
}

void MacroView::Refresh(uint32_t flags) {
  invalidate(flags);
  CtrlView::Refresh(flags);
}

void MacroView::UpdateLayout() {
  // The order matters: the margins go in before the children are fitted, mReady is set before the
  // fit, and the label comes last because a title bar's label takes its width from the fitted
  // size.
  const MacroMargins m = MacroContentMargins(ViewFlags());
  SetMargins(m.left, m.top, m.right, m.bottom);
  CopyColours();
  mReady = true;
  QuorbelPXGControlContainer::RelayoutChildren();
  if ((ViewFlags() & kViewLabelHidden) == 0) {
    LayoutLabel();
  } else {
    // An empty rectangle also makes getUpdateRegion report nothing to repaint for the label.
    mLabelRect = TRect();
  }
}

void MacroView::RelayoutChildren() {
  // Children added one by one would each refit the frame to an unfinished set; until UpdateLayout
  // has set mReady these requests are dropped.
  if (mReady) QuorbelPXGControlContainer::RelayoutChildren();
}

void MacroView::LayoutLabel() {
  const uint32_t style = Style();
  if (style == kMacroEngraved) {
    const int32_t tw = mpModule != nullptr ? PanelTextWidth(gPanelFont15, mpModule->mName) : 0;
    // A name 40 pixels wide gives a label from 5 to 52. Without text the right edge falls back to
    // 5, so the label has no width and the gap in the top edge closes.
    mLabelRect = TRect(5, 0, tw > 0 ? 12 + tw : 5, 12);
  } else if (style == kMacroTitleBar) {
    mLabelRect = TRect(1, 1, QuorbelPXGControlBase::GetSize().mX - 2, 12);
  }
}

void MacroView::Draw(IDrawContext& dc, const TRect&) {
  const TPoint size = QuorbelPXGControlBase::GetSize();
  const int32_t w = size.mX, h = size.mY;
  const uint32_t style = Style();
  const bool labelShown = (ViewFlags() & kViewLabelHidden) == 0;
  MacroData* data = GetMacroData();
  IBmp* picture = ShownPicture();
  bool linesLeftOut = false;
  if (picture != nullptr) {
    const int32_t frame = data->GetPictureFrame();
    // With the title bar kept, the picture is inset to lie below the title and within the lines;
    // otherwise it fills the whole frame.
    if (style == kMacroTitleBar && !data->PictureHidesFrame()) {
      dc.DrawPictureInRect(TRect(1, 14, w - 2, h - 2), *picture, frame, nullptr);
    } else {
      dc.DrawPictureInRect(TRect(0, 0, w, h), *picture, frame, nullptr);
    }
    linesLeftOut = data->PictureHidesFrame();
  }
  if (!HasFrameLines(style) || mpModule == nullptr) return;
  const TRect& l = mLabelRect;
  if (style == kMacroTitleBar) {
    const bool selected = IsSelected();
    const uint32_t& u = Colour(2, selected ? 6 : 12);
    const uint32_t& v = Colour(2, selected ? 7 : 13);
    if (!linesLeftOut) {
      dc.MoveTo(0, 13);
      dc.LineTo(0, h - 2, Colour(1, 1));
      dc.LineTo(w - 2, h - 2, Colour(2, 14));
      dc.LineTo(w - 2, 12, Colour(2, 14));
      dc.MoveTo(w - 3, 13);
      dc.LineTo(0, 13, Colour(1, 1));
    }
    if (labelShown) {
      // The title in the instrument's title colour (its selected one while the macro is
      // selected); over a picture that covers the frame, in the panel's text colour.
      const uint32_t& t = Colour(2, selected ? 5 : 11);
      if (linesLeftOut)
        dc.DrawText(TPoint(l.mLeft + 6, l.mTop + 1), l, gPanelFont19, &SharedBlackColor, mpModule->mName);
      else
        dc.DrawTextInColour(TPoint(l.mLeft + 6, l.mTop + 1), l, gPanelFont19, t, mpModule->mName);
      if (!linesLeftOut) {
        dc.MoveTo(0, 0);
        dc.LineTo(0, l.mBottom, u);
        dc.LineTo(w - 2, l.mBottom, v);
        dc.LineTo(w - 2, 0, v);
        dc.LineTo(0, 0, u);
      }
    }
    return;
  }
  // The engraved frame: a dark line with a light one a pixel inside, the top edge broken by
  // the label.
  if (!linesLeftOut) {
    const uint32_t& dark = Colour(1, 3);
    const uint32_t& light = Colour(1, 1);
    dc.MoveTo(0, 5);
    dc.LineTo(0, h - 2, dark);
    dc.LineTo(w - 2, h - 2, dark);
    dc.LineTo(w - 2, 5, dark);
    // The top edge is drawn in two pieces, from the right corner to the label's right end and from
    // its left end to the corner. With a label from 5 to 52 the line is open between these two.
    if (labelShown) {
      dc.LineTo(l.mRight, 5, dark);
      dc.MoveTo(l.mLeft, 5);
      dc.LineTo(0, 5, dark);
    } else {
      dc.LineTo(0, 5, dark);
    }
    dc.MoveTo(1, 6);
    dc.LineTo(1, h - 2, light);
    dc.MoveTo(1, h - 1);
    dc.LineTo(w - 1, h - 1, light);
    dc.LineTo(w - 1, 5, light);
    if (labelShown) {
      dc.MoveTo(w - 2, 6);
      dc.LineTo(l.mRight, 6, light);
      dc.MoveTo(l.mLeft, 6);
      dc.LineTo(1, 6, light);
    } else {
      dc.MoveTo(w - 3, 6);
      dc.LineTo(1, 6, light);
    }
  }
  if (labelShown) {
    const IFnt& font = IsSelected() ? gPanelFont21 : gPanelFont15;
    dc.DrawText(TPoint(l.mLeft + 4, l.mTop), l, font, &SharedBlackColor, mpModule->mName);
  }
}

bool MacroView::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  // The top bit plays no part here and is dropped, so the comparison with HitAll and the zone
  // tests see the zones alone.
  mask &= 0x7FFFFFFFu;
  if (mask == HitAll) return QuorbelPXGControlBase::HitTest(HitAll, p, pointIsLocal);
  TPoint q = p;
  if (!pointIsLocal) {
    const TPoint pos = QuorbelPXGControlBase::GetPosition();
    q = TPoint(p.mX - pos.mX, p.mY - pos.mY);
  }
  if ((mask & 0x70000u) != 0) {
    if (HasFrameLines(Style())) {
      const TPoint size = QuorbelPXGControlBase::GetSize();
      const MacroMargins m = MacroContentMargins(ViewFlags());
      const bool inside = q.mX >= 0 && q.mY >= 0 && q.mX < size.mX && q.mY < size.mY;
      // With engraved margins of 8, 12, 8 and 8, a point at x = 3 is on the ring while one at x =
      // 40, y = 40 in a frame of 100 by 100 is inside and is left to the controls there.
      const bool ring = q.mX < m.left || q.mX > size.mX - m.right || q.mY < m.top || q.mY >= size.mY - m.bottom;
      if (inside && ring) return true;
    }
    // These zones are settled by the ring test and must not reach the base, which would otherwise
    // answer for the interior as well.
    mask &= ~0x70000u;
    if (mask == 0) return false;
  }
  return CtrlView::HitTest(mask, q, true);
}

bool MacroView::IntersectsRect(const TRect& r) {
  if (Style() == kMacroNoFrame) return false;
  return CtrlView::IntersectsRect(r);
}

bool MacroView::OnDoubleClick(VM::WKA::MouseButtonEvent& e) {
  if (Style() == kMacroNoFrame) return false;
  return CtrlView::OnDoubleClick(e);
}

void MacroView::MoveChildrenBy(const TPoint& delta, bool) {
  ++mUpdateLock;
  if (mpViewData != nullptr) MoveChildren(mpModule, mpViewData->GetPanel(), delta);
  --mUpdateLock;
}

bool MacroView::KeepsMoveFor(QuorbelPXGControlBase* c) {
  ModulMoveCommand* move = GetRecordedMove();
  if (move == nullptr || c == nullptr || c->GetModule() == nullptr) return true;
  const auto* view = dynamic_cast<CtrlView*>(c);
  // The panel comes from the child's own view data, else from the frame's, else it is 1.
  const int32_t panel = view != nullptr && view->GetViewData() != nullptr ? view->GetViewData()->GetPanel()
                        : mpViewData != nullptr                         ? mpViewData->GetPanel()
                                                                        : 1;
  move->AddModule(c->GetModule(), 0, panel, c->GetRect());
  return true;
}

void MacroView::ShiftContent(const TPoint& d) {
  // Both shifts cancel on the panel: with the frame at 100 and a child at 10 inside it, a shift of
  // 5 gives 95 and 15, and the child stays at 110.
  if (d == TPoint(0, 0)) return;
  ++mUpdateLock;
  OffsetChildren(d);
  const TPoint p = QuorbelPXGControlBase::GetPosition();
  QuorbelPXGControlBase::SetPosition(TPoint(p.mX - d.mX, p.mY - d.mY));
  --mUpdateLock;
}

bool MacroView::isTransparent() const {
  IBmp* picture = ShownPicture();
  return picture == nullptr || picture->transparent();
}

bool MacroView::getOpaqueRegion(VM::QB::Region& region) {
  // The region is in the form's coordinates, like the frame's rectangle. A picture without
  // transparency covers the whole frame, so the controls inside need not be asked.
  const TRect r = QuorbelPXGControlBase::GetRect();
  IBmp* picture = ShownPicture();
  if (picture != nullptr && !picture->transparent()) {
    if (r.IsEmpty()) return false;
    region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
    return true;
  }
  // The hosted form's opaque controls; nothing when it has none.
  if (!VM::PXG::SubFormControl::getOpaqueRegion(region)) region.setRect(VM::QB::RegionRect{0, 0, 0, 0});
  if (Style() == kMacroTitleBar && (ViewFlags() & kViewLabelHidden) == 0 && mLabelRect.mTop > 0) {
    VM::QB::Region strip(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mTop + mLabelRect.mTop});
    VM::QB::Region sum;
    VM::QB::Region::unite(sum, region, strip);
    region.takeFrom(sum);
  }
  return !region.isEmpty();
}

bool MacroView::getUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  // The flag value 0x100 asks for the label alone; its rectangle is local to the frame and is
  // moved to the form's coordinates.
  if (flags != 0x100u) return VM::PXG::SubFormControl::getUpdateRegion(region, flags);
  TRect l = mLabelRect;
  if (l.IsEmpty()) return false;
  l.Offset(QuorbelPXGControlBase::GetPosition());
  region.setRect(VM::QB::RegionRect{l.mLeft, l.mTop, l.mRight, l.mBottom});
  return true;
}

void MacroView::DeleteChildViews() {
  // The loop runs over a copy of the list, because RemoveControl changes the container's own list
  // and would upset the iteration.
  for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(Children().begin(), Children().end())) {
    // The view leaves while it is whole: the container asks for its form control.
    RemoveControl(c, false);
    if (auto* v = dynamic_cast<CtrlView*>(c)) v->DestroyView();
  }
}

void MacroView::RemoveChildViews() {
  // Clearing mReady first keeps the removals below from refitting the frame after each child;
  // AddChildViews sets it again through UpdateLayout.
  mReady = false;
  DeleteChildViews();
}

void MacroView::AddChildViews() {
  if (mpViewData != nullptr) mpViewData->CreateChildrenViewsIn(this, mpViewData->GetPanel());
  UpdateLayout();
}
