/*
 * Lays out, draws and operates a module's panel view, made of a control, a value box and a label
 * whose rectangles are relative to the view's own corner. UpdateLayout builds them in a fixed
 * order, each step placing its part against the earlier ones, and their extent becomes the view's
 * size. Drawing, hit tests and update regions read these rectangles, so they depend on a finished
 * layout. Selection and control value live in the module, size and flags in the view data, and
 * either pointer may be null. Keys step the value or move the view depending on the panel lock;
 * dropped files are sorted by module and file type before loading.
 */
#include "panel/CtrlView.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/RealArray.h"
#include "audiofiles/RecordBuffer.h"
#include "base/MessageBox.h"
#include "control/TQuorbel.h"
#include "panel/ControlContainer.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelFonts.h"
#include "panel/ViewDrawing.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "wka/DragDrop.h"
#include "wka/KeyCodes.h"

namespace {

// Where each colour group starts in the instrument's cells: 7 from 0, 15 from 9, 2 from 7,
// 3 from 24, 1 from 27.
struct ColourGroup {
  // first is the group's start in mColours, the running sum of the counts before it (28 entries in
  // all); cell is its start in the instrument's cells. The two orders differ, so neither index can
  // stand in for the other.
  int first, count, cell;
};
constexpr ColourGroup kColourGroups[5] = {{0, 7, 0}, {7, 15, 9}, {22, 2, 7}, {24, 3, 24}, {27, 1, 27}};

// Every colour reference reads this until the instrument has its cells.
const uint32_t kNoColour = 0xFF000000u;

constexpr int32_t kTypeList = 23, kTypeSwitch = 24;

// 227 stays out of this range because its drops follow other rules, although a double click treats
// 220 to 227 alike.
bool IsSamplePlayer(int32_t t) { return t >= 220 && t <= 226; }
bool IsTapedeck(int32_t t) { return t == 440 || t == 441; }
bool IsTableModule(int32_t t) { return t == 208 || t == 421; }
constexpr int32_t kTypeLookup = 227;

bool IsAudioFile(VM::QB::FileTypeHandle t) {
  return t != nullptr && (t == VM::QB::gFileTypeWav || t == VM::QB::gFileTypeAiff || t == VM::QB::gFileTypeSd2);
}

int32_t Half(int32_t v) { return v / 2; }

// Null for another kind of drag, for missing data, or when the object is not really a file name
// list, which the dynamic cast finds out.
const VM::QB::FileNameColl* DroppedFiles(uint32_t kind, VM::WKA::DragDropData* data) {
  if (kind != VM::WKA::kDragTypeFiles || data == nullptr) return nullptr;
  return dynamic_cast<VM::WKA::DragDropFileNameData*>(data);
}

// A type already known is used as it is; otherwise detection runs on a copy, because the dropped
// name is const.
VM::QB::FileTypeHandle TypeOf(const VM::QB::FileName& name) {
  if (name.type() != nullptr) return name.type();
  VM::QB::FileName copy(name);
  copy.detectType();
  return copy.type();
}

}  // namespace

// Rounds to the 4-pixel grid and returns an amount that is not negative for either sign. Positive
// amounts round up (5 gives 8), while negative ones lose their sign and round down (-6 gives 4, -3
// gives 0). Callers passing a negative difference therefore use the result as a shift right or
// down.
int32_t RoundLayoutAmount(int32_t d) {
  if (d >= 0) return (d + 3) / 4 * 4;
  return 4 * (-d / 4);
}

// Adds a rectangle given in view coordinates to a region in the container's, at being the view's
// corner. The union goes into a separate region, which is then moved back into the first.
void AddMovedArea(VM::QB::Region& region, const TRect& area, const TPoint& at) {
  if (area.IsEmpty()) return;
  TRect moved = area;
  moved.Offset(at);
  VM::QB::Region part(VM::QB::RegionRect{moved.mLeft, moved.mTop, moved.mRight, moved.mBottom});
  VM::QB::Region sum;
  VM::QB::Region::unite(sum, region, part);
  region.takeFrom(sum);
}

// Cuts off the fraction and clamps to 0..count-1: with count 4, 2.9 gives 2, 7 gives 3 and -1
// gives 0. NaN and infinities count as 0. A count of 0 yields -1, so callers must be ready for
// that.
int32_t IndexOfInputValue(float value, int32_t count) {
  double t = std::isfinite(value) ? std::trunc(static_cast<double>(value)) : 0.0;
  if (t < 0.0) t = 0.0;
  return t >= count ? count - 1 : static_cast<int32_t>(t);
}

CtrlView::CtrlView(TSModul* module) : QuorbelPXGControlBase(module) {
  mSelectable = true;
  // The entries are pointers and must not be null, since Colour dereferences them without a check,
  // even before the first layout.
  mColours.fill(&kNoColour);
}

CtrlView::~CtrlView() {
  // The container drops its pointer to this view before the view goes away; then the view data
  // does the same.
  if (mpContainer != nullptr) mpContainer->RemoveControl(this, false);
  CtrlView::DetachFromViewData();
}

// Groups count from 1 and words from 0: Colour(3, 1) reads mColours[22 + 1], which is the
// instrument's cell 8. Arguments out of range give the default colour.
const uint32_t& CtrlView::Colour(int group, int word) const {
  if (group < 1 || group > 5 || word < 0 || word >= kColourGroups[group - 1].count) return kNoColour;
  return *mColours[kColourGroups[group - 1].first + word];
}

int32_t CtrlView::SizeClass() const { return static_cast<int32_t>(ViewFlags() & kViewSizeClassMask); }

// Without view data the flags are 0, which means size class 0 and nothing hidden.
uint32_t CtrlView::ViewFlags() const { return mpViewData != nullptr ? mpViewData->GetFlags() : 0; }

// Keeps the addresses of the instrument's cells, not their values, so a changed cell shows at the
// next drawing. UpdateLayout calls this each time, which also replaces the addresses if the
// module's instrument is a different one.
void CtrlView::CopyColours() {
  const TInstr* instr = mpModule != nullptr ? mpModule->mpInstr : nullptr;
  for (const ColourGroup& g : kColourGroups) {
    for (int i = 0; i < g.count; ++i) {
      const uint32_t* cell = instr != nullptr ? instr->GetColourCell(g.cell + i) : nullptr;
      mColours[g.first + i] = cell != nullptr ? cell : &kNoColour;
    }
  }
}

// ---- layout ----

void CtrlView::UpdateLayout() {
  // Refresh returns at once while this is raised, so a refresh set off by one of the steps below
  // cannot start a layout within the layout.
  ++mLayoutDepth;
  CopyColours();
  const uint32_t flags = ViewFlags();
  if ((flags & kViewControlHidden) != 0) {
    mControlRect = TRect();
  } else {
    LayoutControl();
  }
  // Applied before the value box is placed, because a stacked box starts from the control's bottom
  // and has to follow the drop.
  if (!mSideBySide && SizeClass() == 4) mControlRect.OffsetY(mSmallControlDrop);
  if ((flags & kViewValueBoxHidden) != 0) {
    mValueRect = TRect();
  } else {
    LayoutValue();
  }
  // Has to run between value and label: the label takes its width from these bounds and then
  // shifts control, value and bounds together.
  LayoutBounds();
  if ((flags & kViewLabelHidden) != 0) {
    mLabelRect = TRect();
  } else {
    LayoutLabel();
  }
  UpdateChildControls();
  UpdateValue();
  ApplyLayoutSize();
  --mLayoutDepth;
}

void CtrlView::LayoutControl() {
  const TPoint size = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  mControlRect = TRect(0, 0, size.mX, size.mY);
}

// Lines up the middle of moved with a, the control's anchor, by shifting whichever of the two has
// its middle nearer the origin. Nothing moves left or up. Stacked, a box 41 wide has its middle at
// 20: with a = 8 the control goes right by 12, with a = 30 the box goes right by 8, the difference
// of 10 rounded down. Side by side, the control's shift is not rounded.
void CtrlView::CentreAgainstControl(TRect& moved, int32_t a) {
  if (mSideBySide) {
    const int32_t d = Half(moved.mBottom) - a;
    if (d > 0) {
      mControlRect.OffsetY(d);
    } else if (d < 0) {
      moved.OffsetY(RoundLayoutAmount(d));
    }
    return;
  }
  const int32_t d = Half(moved.mRight) - a;
  if (d > 0) {
    mControlRect.OffsetX(RoundLayoutAmount(d));
  } else if (d < 0) {
    moved.OffsetX(RoundLayoutAmount(d));
  }
}

// Starts from a fixed box for the size class at the origin, moves it beside or below the control,
// then centres the two on each other.
void CtrlView::LayoutValue() {
  if ((mLookFlags & kLookNoValueBox) != 0) {
    mValueRect = TRect();
    return;
  }
  const int32_t cls = SizeClass();
  switch (cls) {
    case 0: mValueRect = TRect(0, 0, 41, 13); break;
    case 2: mValueRect = TRect(2, 0, 39, 13); break;
    case 4: mValueRect = TRect(0, 0, 25, 10); break;
    default: break;
  }
  const bool freeAlign = (mLookFlags & kLookFreeAlign) != 0;
  if (!mControlRect.IsEmpty()) {
    // An anchor of 0 stands for none. The control's middle then serves instead, unless free
    // alignment is set, in which case the box is not centred.
    int32_t a = mAnchor;
    if (mSideBySide) {
      mValueRect.OffsetX(RoundLayoutAmount(mControlRect.mRight + (cls == 2 ? 2 : 4)));
      if (cls == 4) mValueRect.OffsetY(1);
      if (a == 0 && !freeAlign) a = Half(mControlRect.mBottom);
    } else {
      if (cls == 4) {
        mValueRect.OffsetY(RoundLayoutAmount(mControlRect.mBottom + mSmallValueGap));
      } else {
        // Goes to the next multiple of 4 strictly below the control's bottom, so 19 gives 20 but
        // 20 gives 24.
        mValueRect.OffsetY(mControlRect.mBottom >= 0 ? (mControlRect.mBottom + 4) / 4 * 4 : 0);
      }
      if (a == 0 && !freeAlign) a = Half(mControlRect.mRight);
    }
    if (a != 0) CentreAgainstControl(mValueRect, a);
    return;
  }
  // With no control to stand against, the box stays near the corner. Stacked, it moves just in
  // size class 4, and there to leave a gap below a visible label.
  if (mSideBySide) {
    mValueRect.OffsetX(4);
    if (cls == 4) mValueRect.OffsetY(1);
    if (mAnchor != 0) CentreAgainstControl(mValueRect, mAnchor);
  } else if (cls == 4 && (ViewFlags() & kViewLabelHidden) == 0) {
    mValueRect.OffsetY(RoundLayoutAmount(mSmallValueGap));
  }
}

void CtrlView::LayoutBounds() {
  mBoundsRect = mControlRect;
  mBoundsRect.Unite(mValueRect);
  if (mBoundsRect.IsEmpty()) mBoundsRect = TRect();
  // Repeats the left margin on the right so that the contents stay in the middle of the bounds:
  // 4..44 becomes 4..48. The stacked label is as wide as these bounds and is drawn centred.
  if ((mLookFlags & kLookFreeAlign) == 0 && mBoundsRect.mLeft != 0) mBoundsRect.mRight += mBoundsRect.mLeft;
}

// Side by side the label takes the left edge and pushes everything else right; stacked it takes
// the top and pushes everything down.
void CtrlView::LayoutLabel() {
  const bool small = SizeClass() == 4;
  const IFnt& font = PanelLabelFont(small, IsSelected());
  const TStr name = mpModule != nullptr ? mpModule->mName : TStr();
  const int32_t tw = PanelTextWidth(font, name);
  const int32_t fh = PanelFontHeight(font);
  if (mSideBySide) {
    mLabelRect = TRect(0, 0, RoundLayoutAmount(tw), fh);
    if (!mBoundsRect.IsEmpty()) {
      if (!mValueRect.IsEmpty()) {
        mLabelRect.OffsetY(mValueRect.mTop + (small ? 1 : 2));
      } else {
        mLabelRect.OffsetY(2);
        // With the value box hidden, the label is centred on the control itself, which may move
        // the control down instead.
        const int32_t a = mAnchor != 0 ? mAnchor : Half(mControlRect.mBottom);
        if (a != 0) CentreAgainstControl(mLabelRect, a);
      }
    }
    const int32_t dx = mLabelRect.mRight + 4;
    mControlRect.OffsetX(dx);
    mValueRect.OffsetX(dx);
    mBoundsRect.OffsetX(dx);
    return;
  }
  const bool valueHidden = mValueRect.IsEmpty();
  // A width of 2 * anchor + 1 puts the label's middle on the anchor, as when an anchor of 10 gives
  // 21 pixels with pixel 10 in the centre.
  const int32_t w = valueHidden && mAnchor != 0 ? 2 * mAnchor + 1 : mBoundsRect.mRight;
  mLabelRect = TRect(0, 0, w, RoundLayoutAmount(fh));
  if (small) mLabelRect.mBottom -= 4;
  if (tw > mLabelRect.Width()) {
    // The missing width is split evenly and each half rounded up to the grid. Text of 50 on a
    // width of 41 gives 5, rounded to 8: the label grows by 16 and the rest shifts by 8, which
    // keeps it centred under the text.
    const int32_t e = RoundLayoutAmount((tw - mLabelRect.Width() + 1) / 2);
    mLabelRect.mRight += 2 * e;
    mControlRect.OffsetX(e);
    mValueRect.OffsetX(e);
    mBoundsRect.OffsetX(e);
  }
  const int32_t dy = mLabelRect.mBottom;
  mControlRect.OffsetY(dy);
  mValueRect.OffsetY(dy);
  mBoundsRect.OffsetY(dy);
}

// Uses the right and bottom edges rather than width and height, because the size is measured from
// the view's corner and must include blank space before the first part.
void CtrlView::ApplyLayoutSize() {
  TRect all = mBoundsRect;
  all.Unite(mLabelRect);
  SetSize(TPoint(std::max(all.mRight, 0), std::max(all.mBottom, 0)));
}

// A layout also updates the value, so the value flag matters just when no layout is asked for. The
// module is marked as changed for any flags, except during a layout.
void CtrlView::Refresh(uint32_t flags) {
  if (mLayoutDepth > 0) return;
  if ((flags & 1u) != 0 || (flags & kRefreshLayout) != 0) {
    UpdateLayout();
  } else if ((flags & kRefreshValue) != 0) {
    UpdateValue();
  }
  if (mpModule != nullptr) mpModule->mViewsChanged = 1;
}

// Sets region to the parts that the flags touch, in the container's coordinates, and tells whether
// there is anything to redraw. A layout request yields the whole view and returns true even if the
// view is empty.
bool CtrlView::GetUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  if (flags == 0) return false;
  const TRect r = GetRect();
  if ((flags & kRefreshLayout) != 0 || flags == kRefreshAll) {
    if (r.mLeft < r.mRight && r.mTop < r.mBottom) {
      region.setRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom});
    } else {
      region.setRect(VM::QB::RegionRect{0, 0, 0, 0});
    }
    return true;
  }
  region.setRect(VM::QB::RegionRect{0, 0, 0, 0});
  if ((flags & 0x101u) != 0) AddMovedArea(region, mLabelRect, r.TopLeft());
  if ((flags & 0x16u) != 0) {
    AddMovedArea(region, mValueRect, r.TopLeft());
    AddMovedArea(region, mControlRect, r.TopLeft());
  }
  return !region.isEmpty();
}

// ---- drawing ----

void CtrlView::DrawLabel(IDrawContext& dc, const TRect& clip) {
  if (mLabelRect.IsEmpty() || !mLabelRect.Intersects(clip) || mpModule == nullptr) return;
  // Must be the same choice as in LayoutLabel, where selection also counts, or the text would not
  // match the width measured for it.
  const IFnt& font = PanelLabelFont(SizeClass() == 4, IsSelected());
  if (mSideBySide) {
    dc.DrawText(mLabelRect.TopLeft(), TRect(0, 0, 0, 0), font, &SharedBlackColor, mpModule->mName);
  } else {
    dc.DrawTextCentered(mLabelRect.mTop, mLabelRect, font, &SharedBlackColor, mpModule->mName);
  }
}

// Draws the text first and then two frames, an outer one with separate colours for top-left and
// bottom-right and an inner one a pixel further in.
void CtrlView::DrawValueBox(IDrawContext& dc, const TRect& clip, float value) {
  if (mValueRect.IsEmpty() || !mValueRect.Intersects(clip) || mpModule == nullptr) return;
  const bool small = SizeClass() == 4;
  const TStr text = ValueBoxText(mpModule->GetCtrlFrom(), mpModule->GetCtrlTo(), value, small);
  const int32_t inset = small ? 1 : 2;
  const TRect box(mValueRect.mLeft + 2, mValueRect.mTop + inset, mValueRect.mRight - 2, mValueRect.mBottom - inset);
  dc.DrawTextCentered(box.mTop, box, PanelValueFont(small), &Colour(1, 5), text);
  const int32_t l = mValueRect.mLeft, t = mValueRect.mTop, r = mValueRect.mRight, b = mValueRect.mBottom;
  dc.MoveTo(r - 2, t);
  dc.LineTo(l, t, Colour(1, 3));
  dc.LineTo(l, b - 1, Colour(1, 3));
  dc.MoveTo(l + 1, b - 1);
  dc.LineTo(r - 1, b - 1, Colour(1, 1));
  dc.LineTo(r - 1, t, Colour(1, 1));
  const uint32_t& inner = Colour(3, 1);
  dc.MoveTo(l + 1, t + 1);
  dc.LineTo(r - 2, t + 1, inner);
  dc.LineTo(r - 2, b - 2, inner);
  dc.LineTo(l + 1, b - 2, inner);
  dc.LineTo(l + 1, t + 1, inner);
}

// ---- selection, keys, hits ----

void CtrlView::DetachFromViewData() {
  // Clearing the pointer makes a repeated call harmless, such as the destructor's after an earlier
  // detach.
  if (mpViewData != nullptr) mpViewData->DetachView(this);
  mpViewData = nullptr;
}

// Modules directly below the root follow the ensemble's lock, deeper ones their instrument's. A
// missing module, ensemble or instrument counts as locked.
bool CtrlView::IsPanelLocked() {
  if (mpModule == nullptr) return true;
  TSModul* parent = mpModule->mpParent;
  if (parent == nullptr || parent->IsRootModule()) {
    return mpModule->mpEnsemble == nullptr || mpModule->mpEnsemble->GetPanelLock() != 0;
  }
  return mpModule->mpInstr == nullptr || mpModule->mpInstr->GetPanelLock() != 0;
}

void CtrlView::Select(bool select, bool clearOthers) {
  if (mpModule == nullptr) return;
  // Clearing comes first, since deselecting from the root also reaches this module. Without a
  // root, the siblings in the container are deselected one by one.
  if (clearOthers) {
    if (mpModule->mpEnsemble != nullptr && mpModule->mpEnsemble->GetRootModule() != nullptr) {
      mpModule->mpEnsemble->GetRootModule()->DeselectAll();
    } else if (mpContainer != nullptr) {
      for (QuorbelPXGControlBase* c : mpContainer->Children())
        if (c != this && c->IsSelected()) c->Select(false, false);
    }
  }
  if (select) {
    mpModule->Select();
  } else {
    mpModule->Deselect();
  }
}

bool CtrlView::IsSelected() { return mpModule != nullptr && mpModule->mSelected != 0; }

// The low 16 bits of the word are the key; the control bit is tested on the whole word. On a
// locked panel the keys change the value, on an unlocked one they move the selection.
bool CtrlView::OnKey(void* data) {
  if (data == nullptr || mpModule == nullptr || !IsSelected()) return false;
  const uint32_t word = *static_cast<const uint32_t*>(data);
  const uint32_t key = word & 0xFFFFu;
  if (IsPanelLocked()) {
    int32_t delta = 0;
    bool absolute = false;
    int32_t target = 0;
    switch (key) {
      case VM::WKA::KeyCode::kUp:
      case VM::WKA::KeyCode::kRight: delta = 1; break;
      case VM::WKA::KeyCode::kDown:
      case VM::WKA::KeyCode::kLeft: delta = -1; break;
      case VM::WKA::KeyCode::kPageUp: delta = 10; break;
      case VM::WKA::KeyCode::kPageDown: delta = -10; break;
      case VM::WKA::KeyCode::kHome:
        absolute = true;
        target = mpModule->GetCtrlSteps();
        break;
      case VM::WKA::KeyCode::kEnd:
        // These types go down by their current step through StepCtrlStep, while the others are
        // sent step 0 directly.
        if (mpModule->mType == kTypeReceive || mpModule->mType == kTypeList || mpModule->mType == kTypeSwitch) {
          delta = -mpModule->GetCtrlStep();
        } else {
          absolute = true;
        }
        break;
      default: return false;
    }
    const int32_t before = mpModule->GetCtrlStep();
    const int32_t step = absolute ? target : mpModule->StepCtrlStep(delta);
    if (step != before) SendStep(step);
    // False even when the step was sent, unlike the move below, which reports the key as used.
    return false;
  }
  TPoint direction;
  switch (key) {
    case VM::WKA::KeyCode::kUp: direction = TPoint(0, -1); break;
    case VM::WKA::KeyCode::kDown: direction = TPoint(0, 1); break;
    case VM::WKA::KeyCode::kLeft: direction = TPoint(-1, 0); break;
    case VM::WKA::KeyCode::kRight: direction = TPoint(1, 0); break;
    default: return false;
  }
  if (mpContainer == nullptr) return false;
  // One grid step of 4 pixels, or ten of them with the control key.
  const int32_t distance = (word & VM::WKA::kCtrlBit) != 0 ? 40 : 4;
  mpContainer->RecordMove(TPoint(direction.mX * distance, direction.mY * distance), false, true, nullptr);
  // Each key press is committed at once, so no recorded move is left pending.
  mpContainer->CommitMove();
  return true;
}

void CtrlView::OnGeometryChanged(bool) {
  if (mpViewData != nullptr) mpViewData->SetRect(GetRect(), false);
}

// Bit 0x1 asks for the label, 0x4 for the control, 0x2 for the value box and 0x10 for either of
// the last two. Any bit of 0x70000 widens the question to all three parts. The top bit is ignored,
// and HitAll is left to the base class.
bool CtrlView::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  mask &= 0x7FFFFFFFu;
  if (mask == HitAll) return QuorbelPXGControlBase::HitTest(HitAll, p, pointIsLocal);
  TPoint q = p;
  if (!pointIsLocal) {
    const TPoint pos = GetPosition();
    q = TPoint(p.mX - pos.mX, p.mY - pos.mY);
  }
  if ((mask & 0x70000u) != 0) mask |= 0x177u;
  if ((mask & 0x1u) != 0 && mLabelRect.Contains(q)) return true;
  if ((mask & 0x14u) != 0 && mControlRect.Contains(q)) return true;
  if ((mask & 0x12u) != 0 && mValueRect.Contains(q)) return true;
  return false;
}

// The order decides: a control that acts on clicks gets a second full click, then types 220 to 227
// open the map editor. A macro reacts on its label alone, though the click counts as used
// elsewhere too.
bool CtrlView::OnDoubleClick(VM::WKA::MouseButtonEvent& e) {
  const TPoint p(e.x, e.y);
  if (mClickActsOnDoubleClick && mControlRect.Contains(p)) {
    OnMouseDown(e);
    OnMouseUp(e);
    return true;
  }
  if (mpModule != nullptr && mpModule->mType >= 220 && mpModule->mType <= 227) {
    // The road of "Open Map Editor".
    if (TQuorbel* root = GetRootController()) root->OpenMapEditor(mpModule);
    return true;
  }
  if (mpModule != nullptr && mpModule->mType == kTypeMacro && !mLabelRect.Contains(p)) return true;
  OpenProperties();
  return true;
}

// True when the whole view lies within r, touching edges included; overlap is not enough. A view
// at (0, 0, 20, 20) fails against (2, 2, 30, 30). An empty r matches nothing.
bool CtrlView::IntersectsRect(const TRect& r) {
  if (r.mLeft >= r.mRight || r.mTop >= r.mBottom) return false;
  const TRect c = GetRect();
  return c.mLeft >= r.mLeft && c.mTop >= r.mTop && c.mRight <= r.mRight && c.mBottom <= r.mBottom;
}

void CtrlView::CountSelection(SelectionStats& stats) {
  if (mpModule == nullptr) return;
  if (mpModule->mpInstr != nullptr && mpModule->mpInstr->GetPanelLock() == 0) {
    ++stats.counts[0];
    ++stats.counts[1];
  }
  switch (mpModule->mType) {
    case kTypeFaderModule:
    case kTypeButton:
    case kTypeList:
    case kTypeSwitch:
    case kTypeXY: ++stats.counts[2]; break;
    default: break;
  }
}

bool CtrlView::GetName(TStr& out, bool) {
  if (mpModule == nullptr) return false;
  out = mpModule->mName;
  return true;
}

// Ids count from 1 within the instrument, hence the -1: base 10 and id 1 give index 10. The result
// is -1 if the module cannot be automated.
int32_t CtrlView::GetAutomationIndex() {
  if (mpModule == nullptr || !TSModul::TypeIsMidiControllable(mpModule->mType) || mpModule->mpCtrlParam == nullptr)
    return -1;
  const int32_t id = mpModule->GetCtrlAutomationId();
  if (id <= 0 || mpModule->GetCtrlNotAutomatable() || mpModule->mpInstr == nullptr) return -1;
  const int32_t base = mpModule->mpInstr->GetBaseAutomationId();
  if (base < 0) return -1;
  return id + base - 1;
}

void CtrlView::SendStep(int32_t step) {
  if (mpModule != nullptr) mpModule->SetCtrlPosition(step, true, false);
}

// ---- dropped files ----

CtrlView::DropKind CtrlView::ClassifyDrop(int32_t moduleType, VM::QB::FileTypeHandle fileType) {
  // The module type is looked at first, as the same file means different things to each: an audio
  // file becomes a map entry in a player, but fills the buffer of a tapedeck.
  if (fileType == nullptr) return kDropRefused;
  const bool audio = IsAudioFile(fileType);
  const bool map = fileType == VM::QB::gFileTypeSampleMap;
  if (moduleType == kTypeLookup) return audio || map ? kDropIntoLookup : kDropRefused;
  if (IsTapedeck(moduleType)) return audio ? kDropAudioIntoTapedeck : kDropRefused;
  if (IsSamplePlayer(moduleType)) {
    if (map) return kDropSampleMapIntoPlayer;
    return audio ? kDropAudioIntoPlayer : kDropRefused;
  }
  if (IsTableModule(moduleType)) {
    if (audio) return kDropAudioIntoTable;
    if (fileType == VM::QB::gFileTypeTable || fileType == VM::QB::gFileTypeText) return kDropTableFile;
  }
  return kDropRefused;
}

// One usable file among those dragged is enough, because Drop skips the refused ones. The target
// is set just on acceptance.
bool CtrlView::CanAcceptDrop(void* data) {
  if (data == nullptr || mpModule == nullptr) return false;
  auto* state = static_cast<VM::WKA::DragState*>(data);
  const VM::QB::FileNameColl* files = DroppedFiles(state->kind, state->data);
  if (files == nullptr) return false;
  for (const VM::QB::FileName& f : files->mNames) {
    if (ClassifyDrop(mpModule->mType, TypeOf(f)) == kDropRefused) continue;
    state->target = GetPXGControl();
    return true;
  }
  return false;
}

// Returns true when the remaining files should be left alone, which is not a sign of success: a
// sample map ends the drop even if it failed to load. Audio files for a player return false, so
// several can be added in one drop.
bool CtrlView::TakeDroppedFile(DropKind kind, const VM::QB::FileName& file, DropOutcome& outcome) {
  TSModul* m = mpModule;
  switch (kind) {
    case kDropSampleMapIntoPlayer:
      // The map is read aside and swapped in while the module's sample playback is suspended.
      if (m->mpSampleMap != nullptr && m->mpSampleMap->LoadMapFile(file)) outcome.refresh = true;
      return true;
    case kDropIntoLookup:
      if (m->mpSampleMap != nullptr && m->mpSampleMap->LoadMapFile(file) && IsAudioFile(TypeOf(file)))
        outcome.refresh = true;
      return false;
    case kDropAudioIntoPlayer: {
      TAudioFileMap* map = m->mpSampleMap;
      if (map == nullptr) return false;
      TAudioFileMapEntry* entry = map->AddAudioFile(file);
      if (entry == nullptr) return false;
      // The new entry becomes the sole selected one. Its index is searched for because
      // AddAudioFile hands back the entry alone; with several files, the last one added stays
      // selected and current.
      map->DeselectAll();
      entry->mSelected = 1;
      for (int32_t i = 0; i < map->GetNumEntries(); ++i)
        if (map->GetEntry(i) == entry) map->mCurrentIndex = i;
      outcome.refresh = true;
      outcome.newEntry = entry;
      return false;
    }
    case kDropAudioIntoTapedeck:
      if (m->mpRecordBuffer == nullptr) return false;
      m->mpRecordBuffer->Load(file);
      outcome.refresh = true;
      return true;
    case kDropAudioIntoTable:
      if (m->mpTable != nullptr)
        m->mpTable->ImportAudio(TStr::FromStd(file.path()), m);
      else
        TRealArray::GetOrCreateFromFile(TStr::FromStd(file.path()), m, m->mpEnsemble);
      return false;
    case kDropTableFile:
      if (TRealArray::GetOrCreateFromFile(TStr::FromStd(file.path()), m, m->mpEnsemble) != nullptr) outcome.refresh = true;
      return true;
    case kDropRefused: break;
  }
  return false;
}

// Returns true once the data proves to be a file list, even if every file was refused or failed.
bool CtrlView::Drop(void* data) {
  if (data == nullptr || mpModule == nullptr) return false;
  auto* record = static_cast<VM::WKA::DropRecord*>(data);
  const VM::QB::FileNameColl* files = DroppedFiles(record->kind, record->data);
  if (files == nullptr) return false;
  DropOutcome outcome;
  for (const VM::QB::FileName& f : files->mNames) {
    const DropKind kind = ClassifyDrop(mpModule->mType, TypeOf(f));
    if (kind == kDropRefused) continue;
    // An exception skips the return value of TakeDroppedFile, so the loop goes on with the next
    // file even for kinds that otherwise stop after one.
    try {
      if (TakeDroppedFile(kind, f, outcome)) break;
    } catch (const std::exception& e) {
      // The players and the tapedeck say why they refused the file; the tables report their own.
      if (kind == kDropSampleMapIntoPlayer || kind == kDropAudioIntoPlayer || kind == kDropAudioIntoTapedeck) {
        ShowMessageTextOk(std::string("Couldn't accept dropped file!\n") + e.what());
      }
    }
  }
  if (outcome.refresh) mpModule->RefreshStructureWindow();
  // Done after the loop, so the map editor is pointed once at the last entry added instead of at
  // each in turn.
  if (outcome.newEntry != nullptr) {
    if (TQuorbel* root = GetRootController()) {
      root->SetMapEditorModule(mpModule);
      root->SetMapEditorSample(outcome.newEntry);
    }
  }
  return true;
}
