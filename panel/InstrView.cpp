// Instrument panel data, its records and the instrument's frame on a panel.
#include "panel/InstrView.h"

#include <memory>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/EnsemblePanelView.h"
#include "panel/WaveformViewParams.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/ui-records/IBmp.h"

namespace {

// File versions: records of layouts 1 to 8 are applied from 346 on; before 313 a record holds
// panel A alone.
constexpr int32_t kFirstAppliedLayoutsVersion = 346;

// A failed condition leaves the reading method at once, so the lines after a call may rely on it.
void Require(bool condition) {
  if (!condition) ThrowMessageId(kMessageNotValidFile);
}

// A null module counts as not being the root, so callers need no check of their own.
bool IsRoot(const TSModul* m) { return m != nullptr && m->IsRootModule(); }

// Null for a missing module, for one without control data and for one whose data is of another
// class.
InstrData* InstrDataOf(TSModul* m) { return m != nullptr ? dynamic_cast<InstrData*>(m->mpCtrlData) : nullptr; }

TSModul* RootOf(TSModul* m) {
  return m != nullptr && m->mpEnsemble != nullptr ? m->mpEnsemble->GetRootModule() : nullptr;
}

// The panel window of the ensemble's root module, or null.
EnsemblePanelView* RootWindow(TSModul* m) {
  InstrData* d = InstrDataOf(RootOf(m));
  return d != nullptr ? d->GetPanelWindow() : nullptr;
}

// Selects every module of the instrument's structure.
void SelectAllOf(TSModul* m) {
  for (int32_t i = 0; i < m->mNumChildren; ++i)
    if (TSModul* child = m->mppChild[i]) child->Select();
}

// A window at 50, 50 with a 450 by 300 rectangle; the callers choose only the presence value and
// the last word.
void SetupDefault(PanelProperty& p, int32_t present, int32_t userWord) {
  p.Setup(present, 0, 50, 50, 0, 0, 450, 300, userWord);
}

}  // namespace

// ---- InstrViewData

void InstrViewData::SetRect(const TRect& r, bool propagate) {
  // The guard stays raised while the other frame is adjusted below, so a call that comes back here
  // during that time ends at once instead of going round in circles.
  if (mRectGuard > 0 || r == mRect) return;
  // Taken before the base class gets the new rectangle, because the distance moved needs the old
  // one.
  const TPoint d(r.mLeft - mRect.mLeft, r.mTop - mRect.mTop);
  ++mRectGuard;
  CtrlViewData::SetRect(r, false);
  if (propagate && mpModule != nullptr && mpModule->mpCtrlData != nullptr) {
    // The partner is looked up from the panel word, which need not match the record this object
    // is. If record 2 shows panel 1, the lookup returns this object itself, and record 1 is taken
    // instead.
    auto* other = static_cast<InstrViewData*>(mpModule->mpCtrlData->GetViewData(mPanel == 2 ? 1 : 2));
    if (other == this) other = static_cast<InstrViewData*>(mpModule->mpCtrlData->GetViewData(1));
    auto* ownFrame = dynamic_cast<InstrView*>(mpView1);
    auto* otherFrame = other != nullptr ? dynamic_cast<InstrView*>(other->mpView1) : nullptr;
    const bool isPanelA = mpModule->mpCtrlData->GetViewData(1) == this;
    // The frames are kept in step only while both records have the same panel word. The collapsed
    // state is part of that word, so a collapsed frame and an open one do not follow each other.
    if (otherFrame != nullptr && ownFrame != nullptr && other != this && other->mPanel == mPanel) {
      TRect target = otherFrame->GetRect();
      // Only a move of record 1 shifts the other frame: from (10, 10) to (30, 15) it goes 20 right
      // and 5 down. A change of record 2 passes on the size alone.
      if (isPanelA) target.Offset(d);
      TPoint size;
      ownFrame->GetContentSize(size);
      target.mRight = target.mLeft + size.mX;
      target.mBottom = target.mTop + size.mY;
      otherFrame->SetContentSize(size);
      otherFrame->SetRect(target);
    }
  }
  --mRectGuard;
}

// Picks the window that gets the views. The root always uses its second record in its own window.
// For other instruments the first record goes to the instrument's own window, if it has one, and
// the second to the root's window. Without the window in question nothing is created.
void InstrViewData::CreateViewsInParent() {
  if (!IsVisible() || mpModule == nullptr || mpModule->mpCtrlData == nullptr) return;
  ICtrlData* data = mpModule->mpCtrlData;
  if (IsRoot(mpModule)) {
    if (EnsemblePanelView* w = RootWindow(mpModule)) data->GetViewData(2)->CreateViews(w, data->GetViewData(2)->GetPanel());
    return;
  }
  if (data->GetViewData(1) == this) {
    if (InstrData* own = dynamic_cast<InstrData*>(data); own != nullptr && own->GetPanelWindow() != nullptr)
      CreateViews(own->GetPanelWindow(), mPanel);
    return;
  }
  if (EnsemblePanelView* w = RootWindow(mpModule)) CreateViews(w, mPanel);
}

void InstrViewData::SetOwner(TSModul* module, int32_t panel) {
  CtrlViewData::SetOwner(module, panel);
  // The root's frame starts at 4, 4, 300 wide and without height; the change is not passed on to
  // another frame.
  if (IsRoot(module)) SetRect(TRect(4, 4, 304, 4), false);
}

void InstrViewData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewData::Read(s, fileVersion);
  // Older records end with the base part, so the panel word keeps the value it had.
  if (fileVersion < kFirstViewDataFileVersion || mStoredVersion < 2) return;
  int32_t v = 0;
  s.ReadInt32(v);
  Require(!s.HasError());
  // The thousands hold the collapsed state and the rest the panel: 1 is panel 1 open, 1002 is
  // panel 2 collapsed. Any remainder other than 1 is read as panel 2.
  mPanel = (v % 1000 == 1 ? 1 : 2) | (v >= 1000 ? kPanelCollapsedBit : 0);
}

void InstrViewData::Write(TInOut& s) {
  CtrlViewData::Write(s);
  // Packs the state into one number for Read to take apart: 1000 for collapsed plus 1 or 2 for the
  // panel. Bit 1 is tested first, so a word with both panel bits is stored as panel 1.
  int32_t v = IsCollapsed() ? 1000 : 0;
  if ((mPanel & 1) != 0) {
    v += 1;
  } else if ((mPanel & 2) != 0) {
    v += 2;
  }
  s.WriteInt32(v);
}

CtrlView* InstrViewData::CreateView() { return new InstrView(mpModule); }

// The record can have two views at once, so the child gets a view in each frame that exists, under
// this record's panel word and not the child's own.
void InstrViewData::CreateChildViews(CtrlViewData* child) {
  if (child == nullptr) return;
  for (CtrlView* v : {mpView1, mpView2}) {
    if (v == nullptr) continue;
    if (QuorbelPXGControlContainer* c = v->GetChildContainer()) child->CreateViews(c, mPanel);
  }
}

// A collapsed frame holds no child views at all. The panel argument is ignored; the children
// follow this record's own word.
void InstrViewData::CreateChildrenViewsIn(QuorbelPXGControlContainer* container, int32_t) {
  if (IsCollapsed()) return;
  CtrlViewData::CreateChildrenViewsIn(container, mPanel);
}

void InstrViewData::SetPanelWord(int32_t word) {
  if (word == mPanel) return;
  // Stored before the rebuild, because the frame reads the word back from this record and does not
  // use the argument.
  mPanel = word;
  if (auto* frame = dynamic_cast<InstrView*>(mpView1)) frame->RebuildChildViews(word);
}

// Takes over only the fields listed here. The views, the module and the rectangle guard stay with
// this object, so a scratch record can be copied in while frames are open.
void InstrViewData::TakeRecord(const InstrViewData& other) {
  mStoredVersion = other.mStoredVersion;
  mFlags = other.mFlags;
  mRect = other.mRect;
  mSize = other.mSize;
  mPanel = other.mPanel;
}

// ---- PanelProperty

void PanelProperty::Setup(int32_t present, int32_t showMode, int32_t x, int32_t y, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int32_t userWord) {
  mPresent = present;
  TWndProperty::Setup(showMode, TPoint(x, y), TRect(left, top, right, bottom), userWord);
}

// A fixed 1 and the presence come first. The window placement follows only if the presence is not
// 0, so Read must test the same value to stay in step with the stream.
void PanelProperty::Write(TInOut& s) const {
  s.WriteInt32(1).WriteInt32(mPresent);
  if (mPresent != 0) TWndProperty::Write(s);
}

// With presence 0 no placement follows in the stream, and the fields of the old one stay as they
// are.
void PanelProperty::Read(TInOut& s) {
  s.ReadInt32(mPropertyVersion).ReadInt32(mPresent);
  if (mPresent != 0) TWndProperty::Read(s);
}

// ---- InstrData

InstrData::~InstrData() {
  // The window belongs to the main window's area; it must not reach this data any more.
  if (mpPanelWindow != nullptr) mpPanelWindow->ForgetPanelData();
  mpPanelWindow = nullptr;
}

// The result is a valid index into the placements in every case: a missing ensemble or a layout
// set out of range gives group 0. The methods below index with it unchecked.
int InstrData::CurrentGroup() const {
  const TEnsemble* e = mpModule != nullptr ? mpModule->mpEnsemble : nullptr;
  const int g = e != nullptr ? e->GetCurrentLayoutSet() : 0;
  return g >= 0 && g < kGroups ? g : 0;
}

void InstrData::Write(TInOut& s) {
  WriteCtrlDataHeader(s, GetVersion());
  mPanelA.Write(s);
  mPanelB.Write(s);
  s.WriteInt32(mPictureFrame);
  // Only the root stores every group, other instruments store two. The count is written ahead of
  // the records, so Read needs no knowledge of the module's kind.
  const int groups = IsRoot(mpModule) ? kGroups : 2;
  s.WriteInt32(groups).WriteInt32(kRecords);
  for (int g = 0; g < groups; ++g)
    for (int k = 0; k < kRecords; ++k) mPlacements[g][k].Write(s);
  s.WriteInt32(mLayoutNumber).WriteInt32(mLayoutRow);
}

void InstrData::Read(TInOut& s, int32_t fileVersion) {
  // Everything is read into scratch records first, so a damaged record changes nothing.
  int32_t version = 0;
  const int32_t count = ReadCtrlDataHeader(s, fileVersion, version);
  InstrViewData views[2];
  views[0].SetOwner(mpModule, 1);
  views[1].SetOwner(mpModule, 2);
  // The scratch records start from the current ones, so whatever an older record does not contain
  // keeps its present value.
  views[0].TakeRecord(mPanelA);
  views[1].TakeRecord(mPanelB);
  for (int32_t i = 0; i < count; ++i) views[i].Read(s, fileVersion);
  int32_t pictureFrame = 0;
  s.ReadInt32(pictureFrame);
  int32_t groups = 1, perGroup = 0;
  // Before version 3 there is no group count in the stream, and one group is assumed.
  if (version >= 3) s.ReadInt32(groups);
  s.ReadInt32(perGroup);
  Require(!s.HasError());
  // Both counts are checked before they drive the loops below; a damaged value would otherwise
  // keep them running for a very long time.
  Require(groups >= 0 && groups <= kMaxStoredCount && perGroup >= 0 && perGroup <= kMaxStoredCount);
  auto placements = std::make_unique<std::array<std::array<PanelProperty, kRecords>, kGroups>>();
  // Starts from the present placements, so slots the stored record does not fill are written back
  // unchanged at the end.
  for (int g = 0; g < kGroups; ++g)
    for (int k = 0; k < kRecords; ++k) (*placements)[g][k].CopyRecord(mPlacements[g][k]);
  PanelProperty surplus;
  for (int32_t g = 0; g < groups; ++g) {
    for (int32_t k = 0; k < perGroup; ++k) {
      // Records beyond the groups or slots kept here are still read, into a throwaway object, so
      // the stream stands at the right place for the layout number that follows.
      PanelProperty& p = g < kGroups && k < kRecords ? (*placements)[g][k] : surplus;
      p.Read(s);
      Require(!s.HasError());
      // In files before 346 only slot 0 stays usable. OpenPanelWindow then finds a chosen layout
      // from 1 up invalid and falls back to slot 0.
      if (k > 0 && fileVersion < kFirstAppliedLayoutsVersion) p.SetValid(false);
    }
  }
  if (version < 3) {
    // The single group of an old record serves as the second group too; further groups keep what
    // they had.
    for (int32_t k = 0; k < perGroup && k < kRecords; ++k) (*placements)[1][k] = (*placements)[0][k];
  }
  // Records of version 1 lack these two values, which then remain as they are.
  int32_t number = mLayoutNumber, row = mLayoutRow;
  if (version >= 2) {
    s.ReadInt32(number).ReadInt32(row);
    Require(!s.HasError());
  }
  // Taken over.
  mStoredVersion = version;
  mPanelA.TakeRecord(views[0]);
  mPanelB.TakeRecord(views[1]);
  // The first panel is made visible whatever the stored record says.
  mPanelA.SetVisible(true);
  mPictureFrame = pictureFrame;
  for (int g = 0; g < kGroups; ++g)
    for (int k = 0; k < kRecords; ++k) mPlacements[g][k].CopyRecord((*placements)[g][k]);
  mLayoutNumber = number;
  mLayoutRow = row;
}

// Resets every slot of the current layout set and leaves the other sets alone. An open window is
// not moved by this.
void InstrData::ResetPanelPlacements() {
  const bool root = IsRoot(mpModule);
  for (PanelProperty& p : mPlacements[CurrentGroup()]) SetupDefault(p, root ? 2 : 1, root ? -1 : 0);
}

// An existing window is only put back into the main window; panel and layout are then ignored. A
// new one is created for the root alone: first the root's own view, then those of the instruments,
// then the placement, and the title last. All of this runs between BeginUpdate and EndUpdate.
void InstrData::OpenPanelWindow(int32_t panel, int32_t layout) {
  if (mpPanelWindow != nullptr) {
    mpPanelWindow->AddToMainWindow();
    return;
  }
  if (!IsRoot(mpModule)) return;
  // An unknown layout opens with slot 0 here, while RestorePanelPlacement and StorePanelPlacement
  // do nothing for one.
  if (layout < 0 || layout >= kRecords) layout = 0;
  mpPanelWindow = new EnsemblePanelView(mpModule);
  mpPanelWindow->BeginUpdate();
  GetViewData(panel)->CreateViews(mpPanelWindow, GetViewData(panel)->GetPanel());
  if (panel == 2) {
    // The instruments of the structure breadth-first, through macros.
    std::vector<TSModul*> queue{mpModule}, instruments;
    // The queue grows while it is walked, so the loop goes by index; an iterator could be
    // invalidated by push_back. If the root holds a macro with instrument X and, beside it,
    // instrument Y, the result is Y, then X.
    for (size_t i = 0; i < queue.size(); ++i) {
      TSModul* m = queue[i];
      for (int32_t c = 0; c < m->mNumChildren; ++c) {
        TSModul* child = m->mppChild[c];
        if (child == nullptr) continue;
        if (child->mType == kTypeInstrument) {
          queue.push_back(child);
          instruments.push_back(child);
        } else if (child->mType == kTypeMacro) {
          // A macro is searched but gets no view of its own; modules of other types end their
          // branch.
          queue.push_back(child);
        }
      }
    }
    // The views are created in the collected order, so an outer instrument comes before those
    // nested in it.
    for (TSModul* m : instruments)
      if (CtrlViewData* d = ViewDataOf(m, 2)) d->CreateViews(mpPanelWindow, d->GetPanel());
  }
  const int g = CurrentGroup();
  if (mPlacements[g][layout].IsValid()) {
    // Slot 0 is the current placement, and a valid chosen layout is copied into it. Otherwise slot
    // 0 is used as it stands, or filled with the default if it is invalid too.
    mPlacements[g][0] = mPlacements[g][layout];
  } else if (!mPlacements[g][0].IsValid()) {
    SetupDefault(mPlacements[g][0], 1, 0);
  }
  mpPanelWindow->SetReady();
  UpdateTitle();
  mpPanelWindow->AddToMainWindow();
  mpPanelWindow->EndUpdate();
}

void InstrData::UpdateTitle() {
  if (mpPanelWindow == nullptr || mpModule == nullptr) return;
  TStr title(mpModule->mName);
  title += " - Panel";
  mpPanelWindow->SetTitle(title);
}

void InstrData::RestorePanelPlacement(int32_t layout, int32_t withSize) {
  if (mpPanelWindow == nullptr || layout < 0 || layout >= kRecords) return;
  mpPanelWindow->RestorePlacement(mPlacements[CurrentGroup()][layout], withSize != 0);
}

void InstrData::StorePanelPlacement(int32_t layout) {
  if (layout < 0 || layout >= kRecords) return;
  PanelProperty& p = mPlacements[CurrentGroup()][layout];
  // An open window supplies its real placement. Without one, a valid slot keeps its contents, and
  // an invalid one is filled from slot 0 or, failing that, from the default.
  if (mpPanelWindow != nullptr) {
    mpPanelWindow->SavePlacement(p);
    return;
  }
  if (!p.IsValid()) {
    const PanelProperty& current = mPlacements[CurrentGroup()][0];
    if (current.IsValid()) {
      p = current;
    } else {
      SetupDefault(p, 1, 0);
    }
  }
  p.SetLastWord(0);
  p.SetValid(true);
}

void InstrData::HidePanelWindow() {
  // The window object and the pointer to it remain, so ShowPanelWindow can bring the same window
  // back.
  if (mpPanelWindow != nullptr) mpPanelWindow->RemoveFromMainWindow();
}

void InstrData::ShowPanelWindow() {
  if (mpPanelWindow != nullptr) mpPanelWindow->AddToMainWindow();
}

void InstrData::SetInsertPoint(const TPoint& p) {
  mPanelA.SetInsertPoint(p);
  mPanelB.SetInsertPoint(p);
}

// The first view that is an instrument frame wins, those of the first panel ahead of the second.
// The frame methods below all work on this one; without a frame they return empty values or do
// nothing.
InstrView* InstrData::FindLayoutFrame() {
  for (CtrlView* v : {mPanelA.GetFirstView(), mPanelA.GetSecondView(), mPanelB.GetFirstView(), mPanelB.GetSecondView()})
    if (auto* frame = dynamic_cast<InstrView*>(v)) return frame;
  return nullptr;
}

TPoint InstrData::GetFrameContentSize() {
  TPoint size(0, 0);
  if (InstrView* f = FindLayoutFrame()) f->GetContentSize(size);
  return size;
}

TRect InstrData::GetFrameRect() {
  InstrView* f = FindLayoutFrame();
  return f != nullptr ? f->QuorbelPXGControlBase::GetRect() : TRect();
}

void InstrData::SetFrameRect(const TRect& r) {
  if (InstrView* f = FindLayoutFrame()) f->SetRect(r);
}

void InstrData::SetFrameCollapsed(bool collapsed) {
  InstrView* f = FindLayoutFrame();
  if (f == nullptr) return;
  InstrViewData* d = f->GetInstrViewData();
  if (d == nullptr) return;
  // Only the collapsed bit changes, the panel stays. SetPanelWord ignores an equal word, so
  // collapsing a collapsed frame does not rebuild it.
  const int32_t word = collapsed ? (d->GetPanel() | kPanelCollapsedBit) : (d->GetPanel() & ~kPanelCollapsedBit);
  d->SetPanelWord(word);
}

// ---- InstrView

InstrView::InstrView(TSModul* module) : QuorbelPXGSubFormControl<CtrlView>(module) {
  setLayer(0);
  mSelectable = true;
  SetFitToChildren(true);
  // The panel window's rows place the frame: its controls stay where they are stored.
  SetKeepChildPlaces(true);
  if (IsRoot(module)) {
    // The root's frame fits its controls where it stands; the panel window places it.
    SetKeepPosition(true);
    SetMargins(8, 0, 0, 0);
  } else {
    SetMargins(8, 4, 8, 8);
  }
}

InstrView::~InstrView() {
  // The children's views go with the frame, and the frame leaves its container while it is
  // still a frame, so the panel window takes it out of its rows.
  DeleteChildViews();
  if (QuorbelPXGControlContainer* owner = GetOwner()) owner->RemoveControl(this, true);
}

bool InstrView::IsRootFrame() const { return IsRoot(mpModule); }

// Null if the frame sits in some other container, such as another instrument's frame.
EnsemblePanelView* InstrView::PanelWindow() const { return dynamic_cast<EnsemblePanelView*>(GetOwner()); }

bool InstrView::AutoLayout() const {
  return mpModule != nullptr && mpModule->mpEnsemble != nullptr && mpModule->mpEnsemble->IsAutoPanelLayout();
}

// The drag, focus and mouse-up handlers use the panel window without a check of their own because
// this test has already found one.
bool InstrView::InLayoutDrag() { return mDragging && !IsPanelLocked() && AutoLayout() && PanelWindow() != nullptr; }

// Mouse coordinates are relative to the frame, which itself moves during a drag. Adding its
// position gives a point that can be compared with the one stored at the press.
TPoint InstrView::WindowPoint(int32_t x, int32_t y) {
  const TPoint o = QuorbelPXGControlBase::GetPosition();
  return TPoint(o.mX + x, o.mY + y);
}

// Missing data counts as locked, as it does in IsPanelLocked.
bool InstrView::IsEditLocked() {
  return mpModule == nullptr || mpModule->mpInstr == nullptr || mpModule->mpInstr->GetPanelLock() != 0;
}

// Adds the control with its present rectangle to the move being recorded. False means that nothing
// was added, because no move is recorded or the control has no module; a control without view data
// is entered under panel 1.
bool InstrView::KeepsMoveFor(QuorbelPXGControlBase* c) {
  ModulMoveCommand* move = GetRecordedMove();
  if (move == nullptr || c->GetModule() == nullptr) return false;
  const auto* view = dynamic_cast<CtrlView*>(c);
  const CtrlViewData* data = view != nullptr ? view->GetViewData() : nullptr;
  move->AddModule(c->GetModule(), 0, data != nullptr ? data->GetPanel() : 1, c->GetRect());
  return true;
}

bool InstrView::IsPanelLocked() {
  return mpModule == nullptr || mpModule->mpEnsemble == nullptr || mpModule->mpEnsemble->IsProtected();
}

void InstrView::SetRect(const TRect& r) {
  TRect target = r;
  // An unchanged rectangle ends here, so the panel window is not asked to place the frame again.
  if (target == QuorbelPXGControlBase::GetRect()) return;
  // SetContentSize applies the same minimum width of 100; the two must agree. The root's frame is
  // exempt here.
  if (!IsRootFrame() && target.Width() < 100) target.mRight = target.mLeft + 100;
  if (EnsemblePanelView* w = PanelWindow()) w->PlaceFrame(this, target);
  QuorbelPXGSubFormControl<CtrlView>::SetRect(target);
}

void InstrView::Refresh(uint32_t flags) {
  if (!mReady) ++mLayoutDepth;
  QuorbelPXGSubFormControl<CtrlView>::Refresh(flags);
  if (!mReady) --mLayoutDepth;
}

void InstrView::Draw(IDrawContext& dc, const TRect& update) {
  const TPoint s = QuorbelPXGControlBase::GetSize();
  const int32_t w = s.mX, h = s.mY;
  const bool collapsed = GetInstrViewData() != nullptr && GetInstrViewData()->IsCollapsed();
  // A collapsed frame skips background, picture and inner edges; only the two black lines at the
  // bottom and right are drawn.
  if (!update.IsEmpty() && !collapsed) {
    TRect area = update;
    // The last pixel row is left out of the fill because the black bottom line lies there.
    if (area.mBottom > h - 1) area.mBottom = h - 1;
    const TInstr* instr = mpModule != nullptr ? mpModule->mpInstr : nullptr;
    IBmp* picture = instr != nullptr ? instr->GetPanelPicture() : nullptr;
    const int32_t frame = mpModule != nullptr && dynamic_cast<InstrData*>(mpModule->mpCtrlData) != nullptr
                              ? static_cast<InstrData*>(mpModule->mpCtrlData)->GetPictureFrame()
                              : 0;
    if (picture != nullptr) {
      // A transparent picture lets its ground show through, so the background has to be painted
      // first.
      if (picture->transparent()) dc.FillRect(area, Colour(1, 0));
      dc.DrawPictureInRect(TRect(0, 0, w, h), *picture, frame, &area);
    } else {
      dc.FillRect(area, Colour(1, 0));
    }
    dc.MoveTo(w - 2, 0);
    dc.LineTo(0, 0, Colour(1, 1));
    dc.LineTo(0, h - 1, Colour(1, 1));
    dc.MoveTo(0, h - 2);
    dc.LineTo(w - 2, h - 2, Colour(1, 3));
    dc.LineTo(w - 2, -1, Colour(1, 3));
  }
  dc.MoveTo(1, h - 1);
  dc.LineTo(w - 1, h - 1, SharedBlackColor);
  dc.LineTo(w - 1, 0, SharedBlackColor);
}

bool InstrView::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  // The top bit is removed first, so that the comparisons with whole masks below are not upset by
  // it.
  mask &= 0x7FFFFFFFu;
  if (mask == HitAll) return QuorbelPXGControlBase::HitTest(HitAll, p, pointIsLocal);
  if ((mask & HitContextClick) != 0) return QuorbelPXGControlBase::HitTest(HitAll, p, pointIsLocal);
  TPoint q = p;
  if (!pointIsLocal) {
    const TPoint pos = QuorbelPXGControlBase::GetPosition();
    q = TPoint(p.mX - pos.mX, p.mY - pos.mY);
  }
  // The content starts below the top margin: the strip above it belongs to the frame.
  const TPoint content(q.mX - mMarginLeft, q.mY - mMarginTop);
  if ((mask & (HitSelect | HitMove)) != 0) {
    const TPoint size = QuorbelPXGControlBase::GetSize();
    const bool inside = q.mX >= 0 && q.mY >= 0 && q.mX < size.mX && q.mY < size.mY;
    // Only the strip above the content selects or moves the frame: with a top margin of 4 these
    // are the rows 0 to 3. For the root under automatic layout a pure move request is turned down
    // there.
    if (inside && content.mY < 0) {
      if (mask == HitMove && IsRootFrame() && AutoLayout()) return false;
      return true;
    }
    mask &= ~0x70000u;
    // Below the strip the frame answers no select or move request itself; if nothing else was
    // asked for, there is no hit.
    if (mask == 0) return false;
    return CtrlView::HitTest(mask, q, true);
  }
  return CtrlView::HitTest(mask, q, true);
}

bool InstrView::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  // Drag distances are measured from these values, so they are set before the base class handles
  // the press.
  mPressPos = mLastDragPos = WindowPoint(e.x, e.y);
  mPressOrigin = QuorbelPXGControlBase::GetPosition();
  const bool result = CtrlView::OnMouseDown(e);
  return result;
}

bool InstrView::OnMouseDrag(VM::WKA::MouseMoveEvent& e) {
  if (!InLayoutDrag()) return CtrlView::OnMouseDrag(e);
  const TPoint p = WindowPoint(e.x, e.y);
  mLastDragPos = p;
  const int32_t dx = p.mX - mPressPos.mX, dy = p.mY - mPressPos.mY;
  // Up to 20 pixels in both directions the frame stays in place; 21 in either one starts the move.
  if (dx >= -20 && dx <= 20 && dy >= -20 && dy <= 20) return false;
  // Runs once per drag, on the first step beyond the threshold. The frame leaves the rows, the
  // others are laid out without it, and it returns to its content size if its row had given it
  // another.
  if (mInRowLayout) {
    EnsemblePanelView* w = PanelWindow();
    w->RemoveFrame(this);
    w->Layout();
    TPoint size;
    GetContentSize(size);
    if (QuorbelPXGControlBase::GetSize() != size) {
      const TPoint o = QuorbelPXGControlBase::GetPosition();
      GetPXGControl()->setRect(TRect(o.mX, o.mY, o.mX + size.mX, o.mY + size.mY));
    }
    mInRowLayout = false;
  }
  // Out of its row the frame follows the pointer on the grid; the row layout decides its place
  // on release, so the move is not recorded as a module move.
  TPoint to(mPressOrigin.mX + dx, mPressOrigin.mY + dy);
  // The target is the press position plus the whole distance, not the last place plus a step, so
  // snapping errors do not add up.
  QuorbelPXGControlContainer::SnapPoint(to);
  const TPoint size = QuorbelPXGControlBase::GetSize();
  // Goes straight to the form control, since this class's SetRect would have the panel window
  // place the frame in the middle of the drag.
  GetPXGControl()->setRect(TRect(to.mX, to.mY, to.mX + size.mX, to.mY + size.mY));
  return true;
}

// Puts a dragged frame back into the rows. The drop point must be set before InsertFrame, and the
// rectangle is read only after Layout. Callers must have made sure through InLayoutDrag that there
// is a panel window.
void InstrView::DropFrame(const TPoint& at) {
  EnsemblePanelView* w = PanelWindow();
  mInRowLayout = true;
  w->SetDropPoint(at);
  w->InsertFrame(this, true);
  w->Layout();
  TRect r = QuorbelPXGControlBase::GetRect();
  w->PlaceFrame(this, r);
  mDragging = false;
  GetPXGControl()->setRect(r);
}

bool InstrView::OnFocusLost() {
  if (!InLayoutDrag() || mInRowLayout) return CtrlView::OnFocusLost();
  // No release position is available here, so the last one seen by the drag decides.
  DropFrame(mLastDragPos);
  return true;
}

bool InstrView::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  if (!InLayoutDrag()) return CtrlView::OnMouseUp(e);
  if (!mInRowLayout) {
    GetPXGControl()->releaseMouse();
    DropFrame(WindowPoint(e.x, e.y));
  } else {
    GetPXGControl()->releaseMouse();
    mDragging = false;
    const TPoint s = QuorbelPXGControlBase::GetSize();
    // The frame never left its row, so it goes back to where it stood at the press.
    GetPXGControl()->setRect(TRect(mPressOrigin.mX, mPressOrigin.mY, mPressOrigin.mX + s.mX, mPressOrigin.mY + s.mY));
  }
  return true;
}

bool InstrView::OnDoubleClick(VM::WKA::MouseButtonEvent&) {
  if (mpModule != nullptr) mpModule->ShowProperties(true);
  return true;
}

bool InstrView::OnRightMouseDown(VM::WKA::MouseButtonEvent& e) {
  TPoint p(e.x, e.y);
  // Snapped before it is stored, so the insert point lies on the grid. It is set before the base
  // class handles the click.
  QuorbelPXGControlContainer::SnapPoint(p);
  if (InstrData* d = InstrDataOf(mpModule)) d->SetInsertPoint(p);
  return CtrlView::OnRightMouseDown(e);
}

// The instrument's colours are updated before they are copied, and the ready mark is set before
// the relayout, which would otherwise return at once.
void InstrView::UpdateLayout() {
  if (mpModule != nullptr && mpModule->mpInstr != nullptr) mpModule->mpInstr->UpdatePanelColours();
  CopyColours();
  mReady = true;
  RelayoutChildren();
}

void InstrView::RelayoutChildren() {
  if (!mReady) return;
  if (GetInstrViewData() != nullptr && GetInstrViewData()->IsCollapsed()) {
    TRect r = QuorbelPXGControlBase::GetRect();
    // One pixel of height remains for a collapsed frame. It goes through SetRect, so the panel
    // window hears of the change.
    r.mBottom = r.mTop + 1;
    SetRect(r);
    return;
  }
  QuorbelPXGControlContainer::RelayoutChildren();
}

void InstrView::GetContentSize(TPoint& out) {
  VM::PXG::Form* form = hostedForm();
  out = form != nullptr ? form->getViewSize() : TPoint(0, 0);
  // A collapsed frame reports its width but no height, whatever size its form has.
  if (GetInstrViewData() != nullptr && GetInstrViewData()->IsCollapsed()) out.mY = 0;
}

void InstrView::SetContentSize(const TPoint& s) {
  TPoint size = s;
  if (size.mX < 100) size.mX = 100;
  if (VM::PXG::Form* form = hostedForm()) form->setViewSize(size);
}

void InstrView::MoveChildrenBy(const TPoint& delta, bool) {
  ++mUpdateLock;
  if (InstrViewData* d = GetInstrViewData()) MoveChildren(mpModule, d->GetPanel(), delta);
  --mUpdateLock;
}

bool InstrView::getOpaqueRegion(VM::QB::Region& region) {
  const TRect r = QuorbelPXGControlBase::GetRect();
  // An empty rectangle covers nothing; the region is then left untouched.
  if (r.IsEmpty()) return false;
  region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
  return true;
}

bool InstrView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  // Only 4096 to 4099 are handled here. Modes 1 and 2 merely answer through the value, with 1 and
  // 0; any other mode carries the command out.
  if (id < 4096 || id > 4099) return CtrlView::HandleCommand(id, mode, value);
  if (mode == 1) {
    *value = 1;
    return true;
  }
  if (mode == 2) {
    *value = 0;
    return true;
  }
  if (mpModule == nullptr) return true;
  // The top bit is masked off, so it does not affect which panel counts as shown. A frame without
  // view data counts as showing panel 1.
  const bool showsA = GetInstrViewData() == nullptr || (GetInstrViewData()->GetPanel() & 0x7FFFFFFF) == 1;
  const int32_t shown = showsA ? 1 : 2, other = showsA ? 2 : 1;
  InstrData* data = InstrDataOf(mpModule);
  switch (id) {
    case 4096: {
      // A single selected table module selects all of its table; else every module is selected.
      TSModul* single = mpModule->GetSingleSelected();
      if (TArrayViewParams* params = FindViewParams<TArrayViewParams>(single))
        params->SelectAll();
      else if (mpModule->mpInstr != nullptr)
        SelectAllOf(mpModule);
      break;
    }
    case 4098:
      if (data != nullptr) CopyPanel<InstrView>(*data, shown, other, true, false);
      break;
    case 4099:
      // The same call as for 4098 with the two panels exchanged.
      if (data != nullptr) CopyPanel<InstrView>(*data, other, shown, true, false);
      break;
    default:
      break;
  }
  return true;
}

// Walks a copy of the child list, because RemoveControl changes the list itself. Children that are
// not views are taken out but not destroyed.
void InstrView::DeleteChildViews() {
  // Each view leaves this container as it goes.
  for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(Children().begin(), Children().end())) {
    // The view leaves while it is whole: the container asks for its form control.
    RemoveControl(c, false);
    if (auto* v = dynamic_cast<CtrlView*>(c)) v->DestroyView();
  }
}

void InstrView::RebuildChildViews(int32_t) {
  mRebuilding = true;
  Refresh(0x7FFFFFFF);
  // With the mark cleared, RelayoutChildren does nothing while the old views go and the new ones
  // arrive; UpdateLayout sets it again. For a collapsed frame no new views are made and the
  // relayout shrinks it.
  mReady = false;
  DeleteChildViews();
  if (InstrViewData* d = GetInstrViewData()) d->CreateChildrenViewsIn(this, d->GetPanel());
  UpdateLayout();
  mRebuilding = false;
}

// The first half of a rebuild: the frame stays empty, not ready and marked as rebuilding until
// AddChildViews completes the second half.
void InstrView::RemoveChildViews() {
  mRebuilding = true;
  mReady = false;
  DeleteChildViews();
}

void InstrView::AddChildViews() {
  if (InstrViewData* d = GetInstrViewData()) d->CreateChildrenViewsIn(this, d->GetPanel());
  // Comes after the children exist, so that the layout sees them, and before the rebuilding mark
  // is cleared.
  UpdateLayout();
  mRebuilding = false;
}

void InstrView::ShowNestedPanel() { AddChildViews(); }

// Leaves the frame in the half-finished state of RemoveChildViews, which ShowNestedPanel ends.
void InstrView::HideNestedPanel() { RemoveChildViews(); }
