/*
 * Keeps the state one panel shows of a module (flags, place, size) in step with at most two
 * recorded views, and moves that state to and from structure files. A setter stores its value
 * first and then moves or refreshes the views. Building runs down the module tree:
 * CreateViewsInParent asks the parent's view data, and CreateViews puts a view into a container
 * and goes on with the module's children. Views are torn down through their owning containers.
 * Read and Write must agree field by field, since CopyFrom also uses them to copy one view data to
 * another.
 */
#include "panel/CtrlViewData.h"

#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "base/MessageBox.h"
#include "panel/ControlContainer.h"
#include "panel/CtrlView.h"
#include "panel/CtrlDataCommands.h"
#include "structure/TEnsemble.h"
#include "structure/commands/CommandHistory.h"

namespace {

// The version every field of a record is read with when one view data copies another.
constexpr int32_t kCopyReadVersion = 349;

void Require(bool condition) {
  if (!condition) ThrowMessageId(kMessageNotValidFile);
}

// Instruments are left out even when they have panel data, so the walks below stop at an
// instrument's border.
bool HasPanelChild(TSModul* child) {
  return child != nullptr && child->mType != kTypeInstrument && child->mpCtrlData != nullptr;
}

}  // namespace

CtrlViewData* ViewDataOf(TSModul* module, int32_t panel) {
  return module != nullptr && module->mpCtrlData != nullptr ? module->mpCtrlData->GetViewData(panel) : nullptr;
}

CtrlViewData::~CtrlViewData() {
  // The views refer to this view data; they go first.
  DestroyViews();
}

void CtrlViewData::SetSize(int32_t width, int32_t height) {
  if (mSize == TPoint(width, height)) return;
  mSize = TPoint(width, height);
  RefreshViews(kRefreshLayout);
}

void CtrlViewData::SetRect(const TRect& r, bool moveViews) {
  mRect = r;
  if (!moveViews) return;
  ForEachView([&r](CtrlView& v) {
    // A view already at r is skipped. Otherwise the container, if there is one, does the moving,
    // so it takes part in the change.
    if (v.GetRect() == r) return;
    if (QuorbelPXGControlContainer* c = v.GetOwner()) {
      c->SetControlRect(&v, r, false);
    } else {
      v.SetRect(r);
    }
  });
}

void CtrlViewData::SetPosition(const TPoint& p, bool moveViews) {
  mRect.mLeft = p.mX;
  mRect.mTop = p.mY;
  if (!moveViews) return;
  ForEachView([&p](CtrlView& v) {
    if (v.GetPosition() == p) return;
    if (QuorbelPXGControlContainer* c = v.GetOwner()) {
      c->MoveControlTo(&v, p, false);
    } else {
      v.SetPosition(p);
    }
  });
}

void CtrlViewData::CreateViewsInParent() {
  if (!IsVisible() || mpModule == nullptr) return;
  TSModul* parent = mpModule->mpParent;
  if (parent == nullptr || parent->mpCtrlData == nullptr) return;
  if (parent->mType == kTypeInstrument) {
    // An instrument may show this panel in either of its two view data, so both are asked and
    // matched by the panel number they hold. Other parents have one candidate, the view data of
    // the same panel.
    for (int32_t panel : {2, 1}) {
      CtrlViewData* d = parent->mpCtrlData->GetViewData(panel);
      if (d != nullptr && d->GetPanel() == mPanel) d->CreateChildViews(this);
    }
  } else if (CtrlViewData* d = parent->mpCtrlData->GetViewData(mPanel)) {
    d->CreateChildViews(this);
  }
}

void CtrlViewData::DestroyViews() {
  // Each view unlinks itself, so the second moves up; bounded should a view fail to.
  for (int i = 0; i < 2 && mpView1 != nullptr; ++i) {
    CtrlView* v = mpView1;
    // The view leaves its container while it is whole: the container asks for its form control.
    if (QuorbelPXGControlContainer* owner = v->GetOwner()) owner->RemoveControl(v, true);
    v->DestroyView();
    // After DestroyView the pointer is only compared, not followed. If the view did not unlink
    // itself, this frees the slot so the next pass reaches the other view.
    if (mpView1 == v) DetachView(v);
  }
  mpView2 = nullptr;
}

void CtrlViewData::SetOwner(TSModul* module, int32_t panel) {
  mpModule = module;
  mPanel = panel;
}

void CtrlViewData::Read(TInOut& s, int32_t fileVersion) {
  if (fileVersion < kFirstViewDataFileVersion) return;
  int32_t version = 0, flags = 0, w = 0, h = 0;
  TRect r;
  s.ReadInt32(version).ReadInt32(flags);
  s.ReadInt32(r.mLeft).ReadInt32(r.mTop).ReadInt32(r.mRight).ReadInt32(r.mBottom);
  s.ReadInt32(w).ReadInt32(h);
  // Everything is read into locals and checked before a member changes, so a truncated record
  // throws and leaves the old state whole. The views are not refreshed here.
  Require(!s.HasError());
  mStoredVersion = version;
  mFlags = static_cast<uint32_t>(flags);
  mRect = r;
  mSize = TPoint(w, h);
}

void CtrlViewData::Write(TInOut& s) {
  s.WriteInt32(GetVersion()).WriteInt32(static_cast<int32_t>(mFlags));
  s.WriteInt32(mRect.mLeft).WriteInt32(mRect.mTop).WriteInt32(mRect.mRight).WriteInt32(mRect.mBottom);
  s.WriteInt32(mSize.mX).WriteInt32(mSize.mY);
}

// CreateViews calls this for its own module, so the two methods together walk down the tree.
// Hidden children drop out in CreateViews, along with what lies below them.
void CtrlViewData::CreateChildrenViewsIn(QuorbelPXGControlContainer* container, int32_t panel) {
  if (mpModule == nullptr) return;
  for (int32_t i = 0; i < mpModule->mNumChildren; ++i) {
    TSModul* child = mpModule->mppChild[i];
    if (!HasPanelChild(child)) continue;
    if (CtrlViewData* d = child->mpCtrlData->GetViewData(panel)) d->CreateViews(container, panel);
  }
}

void CtrlViewData::OnFlagsChanged(uint32_t) { RefreshViews(kRefreshLayout); }

void CtrlViewData::SetFlags(uint32_t flags) {
  if (flags == mFlags) return;
  const uint32_t old = mFlags;
  if ((flags & kViewHidden) == 0) {
    mFlags = flags;
    OnFlagsChanged(flags == 0 && (old & kViewHidden) != 0 ? 1u : 0u);
    return;
  }
  // Must come before the new flags are stored: once the hidden bit is set, IsVisible is false and
  // the views would not be destroyed. From 0 to 0x81, SetVisible leaves 1, and then the full 0x81
  // is stored.
  if (IsVisible()) SetVisible(false);
  mFlags = flags;
}

void CtrlViewData::SetViewMode(uint32_t mode) {
  // Bits outside the mask are dropped, so a caller cannot touch other flags: flags 0x84 with mode
  // 2 become 0x82.
  mode &= kViewModeMask;
  if ((mFlags & kViewModeMask) == mode) return;
  mFlags = (mFlags & ~kViewModeMask) | mode;
  RefreshViews(kRefreshViewMode);
}

void CtrlViewData::ClearViewMode() { SetViewMode(0); }

void CtrlViewData::SetVisible(bool visible) {
  if (visible == IsVisible()) return;
  if (!visible) {
    mFlags |= kViewHidden;
    DestroyViews();
  } else {
    // The bit is cleared first because CreateViewsInParent returns at once for hidden view data.
    mFlags &= ~kViewHidden;
    CreateViewsInParent();
  }
}

void CtrlViewData::CreateViews(QuorbelPXGControlContainer* container, int32_t panel) {
  if (!IsVisible() || container == nullptr) return;
  CtrlView* view = CreateView();
  if (view == nullptr) return;
  // Children go into the same container as this view, unless an instrument's or macro's view
  // brings a container of its own.
  QuorbelPXGControlContainer* childContainer = container;
  if (mpModule != nullptr && (mpModule->mType == kTypeInstrument || mpModule->mType == kTypeMacro)) {
    if (QuorbelPXGControlContainer* own = view->GetChildContainer()) childContainer = own;
  }
  AttachView(view);
  // A control never placed (an empty rectangle at the corner) starts inside the margins of a
  // container that keeps its children's places, so fitting it moves none of the placed ones.
  if (mRect == TRect(0, 0, 0, 0) && container->GetKeepChildPlaces()) {
    const TPoint corner = container->ContentCorner();
    view->SetRect(TRect(corner.mX, corner.mY, corner.mX, corner.mY));
  } else {
    view->SetRect(mRect);
  }
  // An ordinary control is laid out before the container receives it. A sub-form waits until its
  // children's views have been created, so its layout runs with them present.
  if (!view->IsSubForm()) view->UpdateLayout();
  container->AddControl(view, true);
  // The container put the control on its grid (or placed it, never placed before): the view
  // data keep where it stands, so the panel saved and opened again is the same. Instrument
  // frames are placed by the panel window's rows.
  if (mpModule != nullptr && mpModule->mType != kTypeInstrument && view->GetRect().TopLeft() != mRect.TopLeft())
    mRect = view->GetRect();
  CreateChildrenViewsIn(childContainer, panel);
  if (view->IsSubForm()) view->UpdateLayout();
  view->OnAddedToContainer();
}

void CtrlViewData::RefreshViews(uint32_t flags) {
  if (mpView1 != nullptr) mpView1->Refresh(flags);
  if (mpView2 != nullptr) mpView2->Refresh(flags);
}

void CtrlViewData::RaiseViews() {
  ForEachView([](CtrlView& v) { v.BringToFront(); });
}

void CtrlViewData::CopyFrom(CtrlViewData& source, bool takePosition) {
  // A nonzero depth tells Read overrides that this is a copy, not a file: CtrlViewWithParamsData
  // then leaves its shared parameters alone. The count is lowered on the throwing path too.
  ++mCopyDepth;
  const TRect before = mRect;
  MemoryFile buffer;
  buffer.openOwned(3, 0, 1024);
  source.Write(buffer);
  buffer.seek(0, 0);
  try {
    Read(buffer, kCopyReadVersion);
  } catch (...) {
    --mCopyDepth;
    throw;
  }
  // Only the size is taken over: own place (10, 20, 50, 60) and source (100, 100, 130, 140) give
  // (10, 20, 40, 60).
  if (!takePosition) {
    const TRect copied = mRect;
    mRect = TRect(before.mLeft, before.mTop, before.mLeft + copied.Width(), before.mTop + copied.Height());
  }
  --mCopyDepth;
}

void CtrlViewData::AttachView(CtrlView* view) {
  if (mpView1 == nullptr) {
    mpView1 = view;
  } else if (mpView2 == nullptr) {
    mpView2 = view;
  }
  view->SetViewData(this);
}

void CtrlViewData::DetachView(CtrlView* view) {
  if (mpView1 == view) {
    // The slots stay packed, with the first filled before the second, which the loop in
    // DestroyViews relies on.
    mpView1 = mpView2;
    mpView2 = nullptr;
  } else if (mpView2 == view) {
    mpView2 = nullptr;
  }
}

// ---- the record frame ----

int32_t ReadCtrlDataHeader(TInOut& s, int32_t fileVersion, int32_t& storedVersion) {
  // Older files have no frame, yet 1 is answered so that panel A's Read still runs. The base reads
  // nothing there, but an override may, as CtrlViewWithParamsData does for its parameters.
  if (fileVersion < kFirstViewDataFileVersion) return 1;
  int32_t version = 0, count = 0;
  s.ReadInt32(version).ReadInt32(count);
  Require(!s.HasError());
  // Two view data hold at most two records, and a record has no length to skip surplus ones.
  Require(count >= 0 && count <= 2);
  storedVersion = version;
  return count;
}

int32_t ReadEntryCount(TInOut& s, int32_t bytesEach, int32_t limit) {
  int32_t count = 0;
  s.ReadInt32(count);
  Require(!s.HasError() && count >= 0 && count <= limit);
  if (VM::QB::IStorage* storage = s.GetStorage()) {
    const int64_t left = storage->remaining();
    // A negative remaining() skips this check. The product is formed in 64 bits because a large
    // count times bytesEach could overflow 32.
    Require(left < 0 || static_cast<int64_t>(count) * bytesEach <= left);
  }
  return count;
}

// The count is fixed at 2 because CtrlData::Write puts both panels' records after it.
void WriteCtrlDataHeader(TInOut& s, int32_t version) { s.WriteInt32(version).WriteInt32(2); }

// ---- faders and knobs ----

void FaderViewData::SetSize(int32_t width, int32_t height) {
  if (width < 1) width = 1;
  // Rounds down to the form 6k + 1: 95 gives 94 / 6 = 15, so 91, while 91 itself stays.
  if ((width - 1) % 6 != 0) width = (width - 1) / 6 * 6 + 1;
  CtrlViewData::SetSize(width, height);
}

void FaderViewData::SetOwner(TSModul* module, int32_t panel) {
  CtrlViewData::SetOwner(module, panel);
  if (module != nullptr && module->mType == kTypeFaderModule && (mFlags & kViewStyleMask) != kFaderStyle) {
    mFlags = (mFlags & ~kViewStyleMask) | kFaderStyle;
    OnFlagsChanged(kViewStyleMask);
  }
}

// ---- walks over a module's children ----

void CopyChildrenPanel(TSModul* module, int32_t from, int32_t to, bool asCommands) {
  if (module == nullptr) return;
  CommandHistory* history = asCommands ? GetCommandHistory(module->mpEnsemble) : nullptr;
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* child = module->mppChild[i];
    if (!HasPanelChild(child)) continue;
    // When commands are wanted but there is no history, nothing is copied; the direct copy is not
    // a fallback.
    if (history != nullptr) {
      history->execute(new CtrlDataCopyCmd(child, from, to, true));
    } else if (!asCommands) {
      child->mpCtrlData->GetViewData(to)->CopyFrom(*child->mpCtrlData->GetViewData(from), true);
    }
    if (child->mType == kTypeMacro) CopyChildrenPanel(child, from, to, asCommands);
  }
}

// Moves direct children only, with their views. Unlike CopyChildrenPanel, it does not descend into
// macros.
void MoveChildren(TSModul* module, int32_t panel, const TPoint& delta) {
  if (module == nullptr) return;
  for (int32_t i = 0; i < module->mNumChildren; ++i) {
    TSModul* child = module->mppChild[i];
    if (!HasPanelChild(child)) continue;
    CtrlViewData* d = child->mpCtrlData->GetViewData(panel);
    TPoint p = d->GetRect().TopLeft();
    p.mX += delta.mX;
    p.mY += delta.mY;
    d->SetPosition(p, true);
  }
}

TRect GetSiblingsBounds(TSModul* module, int32_t panel) {
  TRect box;
  if (module == nullptr || module->mpParent == nullptr) return box;
  TSModul* parent = module->mpParent;
  for (int32_t i = 0; i < parent->mNumChildren; ++i) {
    TSModul* sibling = parent->mppChild[i];
    if (sibling == module || !HasPanelChild(sibling)) continue;
    const CtrlViewData* d = sibling->mpCtrlData->GetViewData(panel);
    if (!d->IsVisible()) continue;
    TRect r = d->GetRect();
    // A sibling without extent counts as one pixel, so its corner still widens the box.
    if (r.mRight <= r.mLeft) r.mRight = r.mLeft + 1;
    if (r.mBottom <= r.mTop) r.mBottom = r.mTop + 1;
    box.Unite(r);
  }
  if (box.IsEmpty()) return box;
  TPoint origin = box.TopLeft();
  if (HasPanelChild(module)) {
    const TRect own = module->mpCtrlData->GetViewData(panel)->GetRect();
    if (!own.IsEmpty()) {
      origin.mX = std::min(origin.mX, own.mLeft);
      origin.mY = std::min(origin.mY, own.mTop);
    }
  }
  // The origin is the top left of the siblings and the module together. Siblings at (40, 30, 100,
  // 80) and a module starting at (10, 50) give origin (10, 30) and the box (30, 0, 90, 50).
  box.Offset(TPoint(-origin.mX, -origin.mY));
  return box;
}
