/*
 * Presents a module's selectable entries on a panel as lamp buttons, a menu, a list or a spin
 * label, and keeps the stored data behind them. View data fixes style and size and creates the
 * matching view. The view asks virtual methods for entry counts and names, so inputs, list
 * entries, snapshots and Sends share one path for layout, drawing and events. Going out, the
 * module's current step is turned into a lit row or a selected item; coming back, a click or
 * control event becomes a step, goes to the module, and a value refresh follows.
 */
#include "panel/SwitchView.h"

#include <algorithm>
#include <cstring>

#include "base/MessageBox.h"
#include "control/TCtrlParam.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/PanelEntryControls.h"
#include "panel/PanelFonts.h"
#include "pxg/Form.h"
#include "pxg/ListControl.h"
#include "structure/Port.h"
#include "structure/ReceiveSendList.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

// Size classes of the selecting views: 0, 2 and 4.
const TPoint kClassSizes[3] = {{96, 64}, {64, 48}, {48, 38}};
// The frame heights of the row pictures, which the row hit test relies on.
constexpr int32_t kRowHeight = 15, kSmallRowHeight = 12;
// The client of tinted pictures of views whose module has no instrument.
const int kLooseSwitchViews = 0;
// A list holds no more entries than this: a damaged count cannot exhaust memory.
constexpr int32_t kMaxListEntries = 1 << 16;

// The name getters return references, so the "no such entry" answer needs an object that outlives
// the call; one static empty name serves them all.
const TStr& EmptyName() {
  static const TStr empty;
  return empty;
}

// The readers call this after their stream reads; it throws, so nothing after a failed check runs,
// including the final move into the live list.
void Require(bool condition) {
  if (!condition) ThrowMessageId(kMessageNotValidFile);
}

}  // namespace

// ---- view data

SwitchViewData::SwitchViewData() {
  SetSize(96, 64);
  mFlags |= kViewValueBoxHidden;
  OnFlagsChanged(kViewValueBoxHidden);
}

// Replaces just the style bits and leaves the other flags alone. The argument is not masked, so it
// must hold style bits only, or it would switch on unrelated flags.
void SwitchViewData::SetStyle(uint32_t style) {
  mFlags = (mFlags & ~kViewStyleMask) | style;
  OnFlagsChanged(kViewStyleMask);
}

// The class is twice the table index: 64 by 48 is at index 1 and gives 2. A size must match a row
// exactly in both directions; 50 by 50 matches none and gives 6.
int32_t SwitchViewData::GetSizeClass() {
  for (int32_t i = 0; i < 3; ++i) {
    if (mSize == kClassSizes[i]) return 2 * i;
  }
  return 6;
}

// A class outside 0, 2 and 4, such as the 6 that GetSizeClass reports for a free size, keeps the
// present size. The views lay out again in either case.
void SwitchViewData::SetSizeClass(int32_t sizeClass) {
  if (sizeClass == 0 || sizeClass == 2 || sizeClass == 4) mSize = kClassSizes[sizeClass / 2];
  RefreshViews(kRefreshLayout);
}

// The base reads first, because the repair below depends on the stored version and flags. In older
// records with the buttons style the size becomes that of a single row: 48 by 16 when the size
// class bits are 0, else 38 by 12.
void SwitchViewData::Read(TInOut& s, int32_t fileVersion) {
  CtrlViewData::Read(s, fileVersion);
  if (mStoredVersion >= 3) return;
  if ((mFlags & kViewStyleMask) == kSwitchStyleButtons) {
    if ((mFlags & kViewSizeClassMask) == 0) {
      SetSize(48, 16);
    } else {
      SetSize(38, 12);
    }
  } else {
    OnFlagsChanged(kViewSizeClassMask);
  }
}

CtrlView* SwitchViewData::CreateView() { return new SwitchView(mpModule); }

// The base constructor has already set 96 by 64 and left the buttons style in the flags; both are
// replaced here. The new size belongs to no size class, so GetSizeClass gives 6 for a fresh view.
ListViewData::ListViewData() {
  SetSize(50, 50);
  SetStyle(kSwitchStyleList);
}

CtrlView* ListViewData::CreateView() { return new ListView(mpModule); }

SnapViewData::SnapViewData() {
  SetSize(50, 50);
  SetStyle(kSwitchStyleMenu);
}

CtrlView* SnapViewData::CreateView() { return new SnapView(mpModule); }

ReceiveTerminalViewData::ReceiveTerminalViewData() {
  SetSize(50, 50);
  SetStyle(kSwitchStyleList);
}

CtrlView* ReceiveTerminalViewData::CreateView() { return new ReceiveTerminalView(mpModule); }

// ---- the Receive's send list

TReceiveSendList& ReceiveTerminalCtrlData::Sends() { return mpModule->mSendList; }

// Like the overload above, this goes straight through mpModule, so every send list operation needs
// control data that already has its module.
const TReceiveSendList& ReceiveTerminalCtrlData::Sends() const { return mpModule->mSendList; }

int32_t ReceiveTerminalCtrlData::AppendSend(int32_t kind, const TStr& name) {
  TReceiveSendList& list = Sends();
  list.InsertSend(list.size(), kind, name);
  return list.size() - 1;
}

// HasSend must be asked first: FindSend gives 0 for an unknown name, and without the check the
// first entry would be removed.
void ReceiveTerminalCtrlData::RemoveSend(const TStr& name) {
  if (HasSend(name)) RemoveSendAt(FindSend(name));
}

// Renames by removing the entry and inserting it again at the same index, so its position is kept.
// An index out of range, an unchanged name and a name already listed leave the list as it is.
void ReceiveTerminalCtrlData::RenameSendAt(int32_t index, const TStr& name) {
  TReceiveSendList& list = Sends();
  if (index < 0 || index >= list.size() || list.at(index).name == name || list.HasSend(name)) return;
  // A copy, not a reference: the entry is gone from the list after the next line, yet its kind and
  // mark are still needed.
  const TReceiveSendList::Entry entry = list.at(index);
  list.RemoveSendAt(index);
  list.InsertSend(index, entry.kind, name);
  // InsertSend takes no mark, so the old one is put back separately; otherwise a rename could
  // change whether the Send is offered.
  list.SetEnabledAt(index, entry.enabled);
}

int32_t ReceiveTerminalCtrlData::FindSend(const TStr& name) const {
  const TReceiveSendList& list = Sends();
  for (int32_t i = 0; i < list.size(); ++i)
    if (list.at(i).name == name) return i;
  return 0;
}

// The range test comes first, so callers may pass any index and get false for one outside the
// list.
bool ReceiveTerminalCtrlData::IsUsable(int32_t index) const {
  const TReceiveSendList& list = Sends();
  return index >= 0 && index < list.size() && list.at(index).kind == 1 && list.at(index).enabled;
}

// Counts n down on usable entries only, since the decrement is reached only after IsUsable agrees.
// With entries 0, 2 and 3 usable, n = 1 gives index 2. When there are too few, or n is negative,
// the result is false and index stays untouched.
bool ReceiveTerminalCtrlData::FindEnabledSend(int32_t n, int32_t& index) const {
  for (int32_t i = 0; i < Sends().size(); ++i) {
    if (IsUsable(i) && n-- == 0) {
      index = i;
      return true;
    }
  }
  return false;
}

// The inverse of FindEnabledSend: with entries 0, 2 and 3 usable, index 3 gives n = 2. For an
// entry that is not usable, n is left unwritten.
bool ReceiveTerminalCtrlData::GetEnabledOrdinal(int32_t index, int32_t& n) const {
  if (!IsUsable(index)) return false;
  n = 0;
  for (int32_t i = 0; i < index; ++i)
    if (IsUsable(i)) ++n;
  return true;
}

void ReceiveTerminalCtrlData::UpdateEnabledSends() { ::UpdateEnabledSends(mpModule); }

// Files up to the last version without a send list hold no such record, so this returns before
// touching the stream; reading anything here would consume bytes of whatever follows. Records
// below version 2 hold the view data only and leave the list empty.
void ReceiveTerminalCtrlData::Read(TInOut& s, int32_t fileVersion) {
  if (fileVersion <= kLastFileVersionWithoutSendList) return;
  CtrlData<ReceiveTerminalViewData>::Read(s, fileVersion);
  if (mStoredVersion < 2) {
    Sends().Clear();
    return;
  }
  // kind, name length and mark: at least 12 bytes an entry.
  const int32_t count = ReadEntryCount(s, mStoredVersion >= 3 ? 12 : 8, kMaxListEntries);
  // Entries gather in a local list that replaces the module's list only after the last one was
  // read, so a throw midway leaves the module's list unchanged.
  TReceiveSendList read;
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = 0;
    TStr name;
    s.ReadInt32(kind).ReadString(name);
    Require(!s.HasError());
    const bool added = read.InsertSend(read.size(), kind, name);
    if (mStoredVersion >= 3) {
      // The mark is read even when the entry was dropped as a duplicate, because it is in the
      // stream all the same; skipping it would shift every later entry.
      int32_t enabled = 0;
      s.ReadInt32(enabled);
      Require(!s.HasError());
      // A dropped duplicate's mark belongs to no entry of the list.
      if (added) read.SetEnabledAt(read.size() - 1, enabled != 0);
    }
  }
  Sends() = std::move(read);
}

// The order and width of the fields must mirror Read: count, then kind, name and mark for each
// entry. A change here needs a new version number and a matching branch in Read.
void ReceiveTerminalCtrlData::Write(TInOut& s) {
  CtrlData<ReceiveTerminalViewData>::Write(s);
  const TReceiveSendList& list = Sends();
  s.WriteInt32(list.size());
  for (int32_t i = 0; i < list.size(); ++i) {
    s.WriteInt32(list.at(i).kind).WriteString(list.at(i).name).WriteInt32(list.at(i).enabled ? 1 : 0);
  }
}

// ---- the List module's entries

int32_t ListCtrlData::AddEntry(bool named) {
  // An entry that is not named keeps the empty name and the value 0. A named one is numbered by
  // its position from 1: with two entries present, the third becomes "Entry 3" with value 3.
  ListEntry entry;
  if (named) {
    const int32_t number = static_cast<int32_t>(mEntries.size()) + 1;
    entry.mName.Format("Entry %d", number);
    entry.mValue = static_cast<float>(number);
  }
  mEntries.push_back(entry);
  return static_cast<int32_t>(mEntries.size()) - 1;
}

// The reference points into the entry vector, so it holds only until entries are added, cleared or
// read anew. An index out of range gives the shared empty name.
const TStr& ListCtrlData::GetEntryName(int32_t index) const {
  return index >= 0 && index < GetEntryCount() ? mEntries[static_cast<size_t>(index)].mName : EmptyName();
}

void ListCtrlData::SetEntry(int32_t index, const TStr& name, float value) {
  if (index < 0 || index >= GetEntryCount()) return;
  mEntries[static_cast<size_t>(index)] = ListEntry{name, value};
}

float ListCtrlData::GetEntryValue(int32_t index) const {
  return index >= 0 && index < GetEntryCount() ? mEntries[static_cast<size_t>(index)].mValue : 0.0f;
}

// Follows the same plan as the send list: the base block first, records below version 2 leave no
// entries, and the new entries replace the old ones only when all were read without error.
void ListCtrlData::Read(TInOut& s, int32_t fileVersion) {
  CtrlData<ListViewData>::Read(s, fileVersion);
  if (mStoredVersion < 2) {
    mEntries.clear();
    return;
  }
  // name length and value: at least 8 bytes an entry.
  const int32_t count = ReadEntryCount(s, 8, kMaxListEntries);
  std::vector<ListEntry> read;
  for (int32_t i = 0; i < count; ++i) {
    ListEntry entry;
    int32_t bits = 0;
    s.ReadString(entry.mName).ReadInt32(bits);
    Require(!s.HasError());
    // The value travels as the bit pattern of the float in a 32-bit integer, so copying the bytes
    // restores exactly what Write stored, where a numeric conversion would not.
    std::memcpy(&entry.mValue, &bits, 4);
    read.push_back(entry);
  }
  mEntries = std::move(read);
}

void ListCtrlData::Write(TInOut& s) {
  CtrlData<ListViewData>::Write(s);
  s.WriteInt32(GetEntryCount());
  for (const ListEntry& e : mEntries) {
    int32_t bits = 0;
    std::memcpy(&bits, &e.mValue, 4);
    s.WriteString(e.mName).WriteInt32(bits);
  }
}

// ---- the view

SwitchViewBase::SwitchViewBase(TSModul* module) : CtrlView(module) {
  mLookFlags |= kLookNoValueBox;
  mClickActsOnDoubleClick = true;
  mSelectable = true;
}

SwitchViewBase::~SwitchViewBase() = default;

int32_t SwitchViewBase::GetNumEntries() { return mpModule != nullptr ? mpModule->mNumInPorts : 0; }

// Index checks matter here because VisibleEntryIndex answers with the entry count when there is no
// such entry; that index then gives the empty name instead of a read past the ports.
const TStr& SwitchViewBase::GetEntryName(int32_t index) {
  if (mpModule == nullptr || index < 0 || index >= mpModule->mNumInPorts || mpModule->mppInPort[index] == nullptr) {
    return EmptyName();
  }
  return mpModule->mppInPort[index]->mName;
}

// Walks the entries and counts k down on visible ones only. If entries 1 and 3 of four are
// visible, k = 0 gives 1, k = 1 gives 3 and k = 2 gives 4, the count.
int32_t SwitchViewBase::VisibleEntryIndex(int32_t k) {
  const int32_t count = GetNumEntries();
  for (int32_t i = 0; i < count; ++i) {
    if (IsEntryVisible(i) && k-- == 0) return i;
  }
  return count;
}

bool SwitchViewBase::IsSwitchLike() const {
  return mpModule != nullptr && mpModule->mpCtrlParam != nullptr && mpModule->mpCtrlParam->IsSwitchLike();
}

void SwitchViewBase::SendEntryStep(int32_t step) {
  if (mpModule != nullptr) mpModule->SetCtrlPosition(step, true, false);
}

// Steps count from the bottom row upward: with four rows, step 4 lights row 0 and step 1 lights
// row 3, while step 0 would be row 4 and so lights none. A single row is lit from step 1 on, but
// as the one toggle button for several entries only above step 1.
bool SwitchViewBase::IsRowLit(int32_t row, int32_t step) const {
  if (mNumRows == 1) return mOneButton == 0 ? step >= 1 : step > 1;
  return row == mNumRows - step;
}

// The row count is settled before the base lays out, because LayoutControl sizes the lamp column
// and the name column from it. The one-button flag takes effect only with more than one visible
// entry.
void SwitchViewBase::UpdateLayout() {
  if (Style() == kSwitchStyleButtons) {
    const int32_t n = GetNumVisibleEntries();
    if (n > 1 && (ViewFlags() & kSwitchOneButton) != 0) {
      mNumRows = 1;
      mOneButton = 1;
    } else {
      mNumRows = n;
      mOneButton = 0;
    }
  }
  CtrlView::UpdateLayout();
}

// Sets the control rectangle for the style in force. The buttons style takes its size from the
// lamp picture and the row count, the list fills the size from the view data, and menu and spin
// use that width with a fixed height of 17.
void SwitchViewBase::LayoutControl() {
  const TPoint size = mpViewData != nullptr ? mpViewData->GetSize() : TPoint();
  switch (Style()) {
    case kSwitchStyleButtons: {
      const bool small = SizeClass() != 0;
      PictureClient client = mpModule != nullptr && mpModule->mpInstr != nullptr
                                 ? static_cast<PictureClient>(mpModule->mpInstr)
                                 : static_cast<PictureClient>(&kLooseSwitchViews);
      mpButtonPicture =
          GetTintedPicture(small ? kSmallRowPicture : kRowPicture, client, Colour(1, 0), Colour(2, 0));
      // Cleared first, so that without a picture the lamp column has no extent instead of keeping
      // measures from an earlier layout.
      mFrameWidth = mRowHeight = 0;
      if (mpButtonPicture != nullptr) {
        mpButtonPicture->setTransparent(true);
        // Four frames stacked vertically: unlit, lit, and the same two pressed. Draw computes its
        // frame number from this order.
        mpButtonPicture->setFrameCount(4);
        mpButtonPicture->setFramesSideBySide(false);
        mFrameWidth = mpButtonPicture->getFrameWidth();
        mRowHeight = mpButtonPicture->getFrameHeight();
      }
      mControlRect = TRect(0, 0, mFrameWidth, mNumRows * mRowHeight);
      if ((ViewFlags() & kSwitchNoNames) == 0) {
        const IFnt& font = PanelLabelFont(small, false);
        int32_t w = 0;
        for (int32_t i = 0; i < mNumRows; ++i) w = std::max(w, PanelTextWidth(font, GetEntryName(VisibleEntryIndex(i))));
        // Moves the lamps right to make room for the widest name plus 4 pixels, rounded up to a
        // multiple of 4: a width of 21 needs 25 and gives 28.
        mControlRect.OffsetX((w + 4 + 3) / 4 * 4);
      }
      break;
    }
    case kSwitchStyleList:
      mControlRect = TRect(0, 0, size.mX, size.mY);
      break;
    default:
      mControlRect = TRect(0, 0, size.mX, 17);
      break;
  }
}

// Starts at 0 rather than at the lamps' left edge, so the name column belongs to the bounds and a
// press on a name counts like one on its lamp.
void SwitchViewBase::LayoutBounds() { mBoundsRect = TRect(0, 0, mControlRect.mRight, mControlRect.mBottom); }

// Only the buttons style paints its entries here; in the other styles the hosted controls show
// them. Names are still drawn when the picture or the module is absent, the lamps are not.
void SwitchViewBase::Draw(IDrawContext& dc, const TRect& update) {
  if ((ViewFlags() & kViewLabelHidden) == 0) DrawLabel(dc, update);
  if (Style() != kSwitchStyleButtons) return;
  const bool small = SizeClass() != 0;
  if ((ViewFlags() & kSwitchNoNames) == 0) {
    TPoint at(mBoundsRect.mLeft, mBoundsRect.mTop + 3);
    for (int32_t i = 0; i < mNumRows; ++i) {
      // The names stand on the panel: no background of their own.
      dc.DrawText(at, TRect(), PanelLabelFont(small, false), &SharedBlackColor, GetEntryName(VisibleEntryIndex(i)));
      at.mY += mRowHeight;
    }
  }
  if (mpButtonPicture == nullptr || mpModule == nullptr) return;
  const int32_t v = mpModule->GetCtrlStep();
  TPoint at(mControlRect.mLeft, mControlRect.mTop);
  for (int32_t i = 0; i < mNumRows; ++i) {
    // Lit adds 1 and pressed adds 2, so a lit row during a press uses frame 3. The pressed state
    // belongs to the view, so all rows show it together.
    const int frame = (IsRowLit(i, v) ? 1 : 0) + (mPressed != 0 ? 2 : 0);
    dc.DrawPicture(*mpButtonPicture, at, frame, nullptr);
    at.mY += mRowHeight;
  }
}

// In the buttons style, selecting, context clicks and moving work anywhere on the bounds or the
// label. A request for all zones, or another style, goes to the base unchanged.
bool SwitchViewBase::HitTest(uint32_t mask, const TPoint& p, bool pointIsLocal) {
  if (Style() != kSwitchStyleButtons || (mask & HitAll) == HitAll) return CtrlView::HitTest(mask, p, pointIsLocal);
  TPoint local = p;
  if (!pointIsLocal) {
    const TPoint origin = GetPosition();
    local = TPoint(p.mX - origin.mX, p.mY - origin.mY);
  }
  constexpr uint32_t kZones = HitSelect | HitContextClick | HitMove;
  if ((mask & kZones) != 0) {
    if (mBoundsRect.Contains(local) || mLabelRect.Contains(local)) return true;
  }
  // The zones tested above have already missed, so their bits are removed before the base is asked
  // about the rest. With no zone left the answer is no.
  mask &= ~kZones;
  if ((mask & HitAll) == 0) return false;
  return CtrlView::HitTest(mask, local, true);
}

// The base handles the press first, and its answer stands unless the panel is locked, the style is
// buttons and the point lies in the bounds. The mouse is captured so that the release reaches this
// view even outside it; EndPress gives it back.
bool SwitchViewBase::OnMouseDown(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseDown(e);
  if (!IsPanelLocked() || Style() != kSwitchStyleButtons || mpModule == nullptr) return base;
  if (!mBoundsRect.Contains(TPoint(e.x, e.y))) return base;
  GetPXGControl()->captureMouse();
  const int32_t v = mpModule->GetCtrlStep();
  mPressed = 1;
  // Stays -1 when the press changes nothing, as on the current row of a module that is not
  // switch-like; no step is sent then, but the pressed look is still shown.
  int32_t step = -1;
  if (mNumRows > 1) {
    const int32_t rowHeight = SizeClass() == 0 ? kRowHeight : kSmallRowHeight;
    const int32_t r = (mControlRect.mBottom - e.y) / rowHeight + 1;
    if (r != v) {
      step = r;
    } else if (IsSwitchLike()) {
      step = 0;
    }
  } else {
    const int32_t n = GetNumVisibleEntries();
    if (n >= 2) {
      // One button for several entries toggles between the first and last step: with n = 4, step 1
      // goes to 4, and steps 2 to 4 go to 1.
      step = v <= 1 ? n : 1;
    } else {
      step = v == 0 ? 1 : 0;
    }
  }
  if (step >= 0) SendEntryStep(step);
  Refresh(kRefreshValue);
  return true;
}

bool SwitchViewBase::OnMouseUp(VM::WKA::MouseButtonEvent& e) {
  const bool base = CtrlView::OnMouseUp(e);
  if (Style() != kSwitchStyleButtons) return base;
  EndPress();
  return true;
}

// The capture is released before the pressed test, so it cannot outlast a press whose state was
// already cleared. The refresh is limited to a real change from pressed to unpressed.
void SwitchViewBase::EndPress() {
  if (GetPXGControl() != nullptr && GetPXGControl()->hasCapture()) GetPXGControl()->releaseMouse();
  if (mPressed == 0) return;
  mPressed = 0;
  Refresh(kRefreshValue);
}

// Takes the control off the form before deleting it, as the form would otherwise keep a pointer to
// a destroyed object. The pointer comparison makes sure that another control under the same id is
// not removed in its place.
template <class C>
void SwitchViewBase::Drop(std::unique_ptr<C>& control) {
  if (control == nullptr) return;
  if (VM::PXG::Form* form = EntryForm()) {
    if (form->getControl(control->id()) == control.get()) form->removeControl(control->id());
  }
  control.reset();
}

// Without a form the control only gets its listener; PlaceEntryControls adds it to the form later,
// when the view is attached.
void SwitchViewBase::Host(VM::PXG::Control* control) {
  control->addListener(EntryListener());
  if (VM::PXG::Form* form = EntryForm()) form->addControl(control);
}

void SwitchViewBase::PlaceEntryControls() {
  VM::PXG::Form* form = EntryForm();
  if (form == nullptr) return;
  VM::PXG::Control* controls[] = {mpMenu.get(), mpList.get(), mpSpinLabel.get(), mpStepDown.get(), mpStepUp.get()};
  for (VM::PXG::Control* c : controls) {
    if (c != nullptr && form->getControl(c->id()) != c) form->addControl(c);
  }
}

// Creates the controls of the current style on first use, drops those of the other styles, and
// refills menu or list from the visible entries on each call. The controls take their rectangles
// from mControlRect, so the layout must be up to date. They respond only while the panel is
// locked.
void SwitchViewBase::UpdateChildControls() {
  const uint32_t style = Style();
  const bool locked = IsPanelLocked();
  const int32_t n = GetNumVisibleEntries();
  const bool switchLike = IsSwitchLike();
  const uint32_t* first = &Colour(1, 0);
  const uint32_t* second = &Colour(2, 0);

  if (style == kSwitchStyleMenu) {
    if (mpMenu == nullptr) {
      mpMenu = std::make_unique<QuorbelPanelMenu>(this, kMenuId);
      Host(mpMenu.get());
    }
    mpMenu->SetLook(first, second);
    mpMenu->setEnabled(locked);
    mpMenu->setRect(mControlRect);
    VM::PXG::PopupMenu& menu = mpMenu->menu();
    menu.clear();
    for (int32_t k = 0; k < n; ++k) {
      const TStr& name = GetEntryName(VisibleEntryIndex(k));
      // The item carries its position k among the visible entries, not the entry index, because
      // the step is computed as n - k when the item is chosen.
      menu.addItem(name.CStr(), name.CStr(), k);
    }
    // "Off" carries the value n, so the same formula gives n - n = 0, the step for off.
    if (switchLike) menu.addItem("Off", "Off", n);
  } else {
    Drop(mpMenu);
  }

  if (style == kSwitchStyleList) {
    if (mpList == nullptr) {
      mpList = std::make_unique<QuorbelPanelList>(this, kListId);
      Host(mpList.get());
    }
    mpList->setEnabled(locked);
    mpList->setRect(mControlRect);
    mpList->removeAllRows();
    // Rows are added in visible order, so the row number equals k and a selection event needs no
    // lookup; "Off", when present, comes last as row n.
    for (int32_t k = 0; k < n; ++k) mpList->setCellText(mpList->addRow(), 0, GetEntryName(VisibleEntryIndex(k)).CStr(), nullptr);
    if (switchLike) mpList->setCellText(mpList->addRow(), 0, "Off", nullptr);
    mpList->FitColumn();
  } else {
    Drop(mpList);
  }

  if (style == kSwitchStyleSpin) {
    if (mpSpinLabel == nullptr) {
      mpSpinLabel = std::make_unique<QuorbelPanelSpin>(this, kSpinId);
      Host(mpSpinLabel.get());
    }
    if (mpStepUp == nullptr) {
      mpStepUp = std::make_unique<QuorbelPanelButton>(this, kStepUpId, kUpPicture);
      mpStepUp->SetAutoRepeat(10, 1);
      Host(mpStepUp.get());
    }
    if (mpStepDown == nullptr) {
      mpStepDown = std::make_unique<QuorbelPanelButton>(this, kStepDownId, kDownPicture);
      mpStepDown->SetAutoRepeat(10, 1);
      Host(mpStepDown.get());
    }
    // The arrows share the right end: with a right edge of 100, down spans 85 to 99 and up 71 to
    // 85, and the label takes what is left up to 71.
    const int32_t r = mControlRect.mRight, t = mControlRect.mTop, h = mControlRect.Height();
    mpStepDown->setRect(TRect(r - 15, t, r - 1, t + h));
    mpStepUp->setRect(TRect(r - 29, t, r - 15, t + h));
    mpSpinLabel->setRect(TRect(mControlRect.mLeft, t, r - 29, t + h));
    mpSpinLabel->SetLook(first, second);
    mpStepUp->SetLook(first, second);
    mpStepDown->SetLook(first, second);
    for (VM::PXG::Control* c : {static_cast<VM::PXG::Control*>(mpSpinLabel.get()),
                                static_cast<VM::PXG::Control*>(mpStepUp.get()),
                                static_cast<VM::PXG::Control*>(mpStepDown.get())}) {
      c->setEnabled(locked);
    }
  } else {
    Drop(mpSpinLabel);
    Drop(mpStepUp);
    Drop(mpStepDown);
  }
}

// Turns the module's step back into a position: with n = 5, step 2 is k = 3, and step 0 is k = 5,
// the place of "Off". Without visible entries or a module the controls stay as they are.
void SwitchViewBase::UpdateValue() {
  const int32_t n = GetNumVisibleEntries();
  if (n == 0 || mpModule == nullptr) return;
  const int32_t v = mpModule->GetCtrlStep();
  int32_t k = n - v;
  const bool switchLike = IsSwitchLike();
  switch (Style()) {
    case kSwitchStyleMenu: {
      if (mpMenu == nullptr) return;
      VM::PXG::PopupMenu& menu = mpMenu->menu();
      // A step that matches no menu item is treated as off.
      if (!menu.selectByValue(k)) k = n;
      // A module that is not switch-like has no "Off" item to select, so the selection is cleared
      // and the text is set directly.
      if (k == n && !switchLike) {
        mpMenu->selectItem(-1);
        mpMenu->setText("Off");
      } else {
        int32_t index = -1;
        // The selection is made by item index while k is the value stored in the item, hence the
        // search.
        for (int i = 0; i < menu.itemCount(); ++i) {
          if (menu.item(i)->userValue == k) index = i;
        }
        mpMenu->selectItem(index);
      }
      break;
    }
    case kSwitchStyleList:
      if (mpList == nullptr) return;
      if (k == n && !switchLike) {
        mpList->deselectAll(false);
      } else {
        mpList->SelectEntry(k);
      }
      break;
    case kSwitchStyleSpin:
      if (mpSpinLabel == nullptr) return;
      mpSpinLabel->setText(k >= 0 && k < n ? GetEntryName(VisibleEntryIndex(k)).CStr() : "Off");
      break;
    default:
      break;
  }
}

// Translates each control's report into a step. The menu reports an item index, whose stored value
// gives k; the list reports the row, which is k itself; the spin label already reports a step; the
// arrows ask the module for the neighbouring step. False means that nothing was done with the
// event.
bool SwitchViewBase::OnEntryControlEvent(uint32_t controlId, int eventId, void* data) {
  if (controlId < static_cast<uint32_t>(kMenuId) || controlId > static_cast<uint32_t>(kStepUpId)) return false;
  if (mpModule == nullptr) return false;
  const int32_t n = GetNumVisibleEntries();
  int32_t step = -1;
  switch (controlId) {
    case kMenuId:
      if (eventId == VM::PXG::kEventSwitch && data != nullptr && mpMenu != nullptr) {
        const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
        const VM::PXG::PopupMenuItem* item = mpMenu->menu().item(static_cast<int>(report->value));
        if (item != nullptr) step = n - item->userValue;
      }
      break;
    case kListId:
      if (eventId == VM::PXG::kListSelected && data != nullptr) {
        step = n - static_cast<const VM::PXG::ListEvent*>(data)->row;
      }
      break;
    case kSpinId:
      if (eventId == VM::PXG::kEventSwitch && data != nullptr) {
        step = static_cast<int32_t>(static_cast<const VM::PXG::SwitchReport*>(data)->value);
      }
      break;
    case kStepDownId:
    case kStepUpId:
      if (eventId == VM::PXG::kEventSwitch) step = mpModule->StepCtrlStep(controlId == kStepUpId ? 1 : -1);
      break;
    default:
      break;
  }
  if (step < 0) return false;
  // A module that is not switch-like cannot be turned off from here: the step is not sent, and the
  // refresh sets the controls back to the module's present value.
  if (step == 0 && !IsSwitchLike()) {
    Refresh(kRefreshValue);
    return true;
  }
  SendEntryStep(step);
  Refresh(kRefreshValue);
  return true;
}

// ---- on the form

SwitchView::SwitchView(TSModul* module) : QuorbelPXGSubFormControl<SwitchViewBase>(module) {
  setLayer(4);
  mTransparent = true;
}

// Runs before the base class destroys the controls it owns, so the form must let go of them here.
SwitchView::~SwitchView() {
  // The entry controls are the view's: they leave the hosted form before it goes.
  if (VM::PXG::Form* form = hostedForm()) {
    for (int32_t id = kMenuId; id <= kStepUpId; ++id) {
      VM::PXG::Control* c = form->getControl(static_cast<uint32_t>(id));
      if (c == GetMenu() || c == GetList() || c == GetSpin() || c == GetStepDown() || c == GetStepUp()) {
        // An id with no control on the form gives null, which equals the getter of a control that
        // was never created; this test keeps such a match from causing a removal.
        if (c != nullptr) form->removeControl(static_cast<uint32_t>(id));
      }
    }
  }
}

// The base goes first, since the entry controls need the hosted form; controls made before that
// moment are placed on it now.
void SwitchView::attach(VM::PXG::Form* form) {
  QuorbelPXGSubFormControl<SwitchViewBase>::attach(form);
  PlaceEntryControls();
}

bool SwitchView::isTransparent() const {
  const uint32_t flags = ViewFlags();
  return (flags & kViewLabelHidden) != 0 && (flags & kViewStyleMask) == kSwitchStyleList;
}

// Joins the region of the hosted form's side with the view's own areas. If only one of the two
// reports something, that one alone is the result, and false is returned only when neither does.
bool SwitchView::getUpdateRegion(VM::QB::Region& region, uint32_t flags) {
  const bool own = VM::PXG::SubFormControl::getUpdateRegion(region, flags);
  VM::QB::Region areas;
  if (!GetUpdateRegion(areas, flags)) return own;
  if (own) {
    VM::QB::Region::unite(region, region, areas);
  } else {
    region.takeFrom(areas);
  }
  return true;
}

// ---- lists

int32_t ListView::GetNumEntries() {
  return mpModule != nullptr && mpModule->mpCtrlData != nullptr ? mpModule->mpCtrlData->GetEntryCount() : 0;
}

// The cast gives null when the module has no control data or data of another kind, and the name is
// then empty.
const TStr& ListView::GetEntryName(int32_t index) {
  auto* data = mpModule != nullptr ? dynamic_cast<ListCtrlData*>(mpModule->mpCtrlData) : nullptr;
  return data != nullptr ? data->GetEntryName(index) : EmptyName();
}

// ---- snapshots

int32_t SnapView::GetNumEntries() {
  return mpModule != nullptr && mpModule->mpInstr != nullptr ? mpModule->mpInstr->CountUsedSnapshots() : 0;
}

// Returns a reference to mEntryName, which the next call overwrites, so a caller must use or copy
// the name before asking for another.
const TStr& SnapView::GetEntryName(int32_t index) {
  const TSnapBank* bank = mpModule != nullptr && mpModule->mpInstr != nullptr ? mpModule->mpInstr->GetCurrentBank()
                                                                                : nullptr;
  if (bank == nullptr || index < 0) return EmptyName();
  for (int32_t slot = 0; slot < TSnapBank::kUserSlots; ++slot) {
    // The countdown runs on used slots only, because the test for an unused slot ends the
    // condition early. With slots 0, 3 and 7 used, index 1 skips slot 0, passes over 1 and 2, and
    // stops at slot 3.
    if (bank->mUsed[static_cast<size_t>(slot)] == 0 || index-- != 0) continue;
    mpModule->GetSnapshotName(mEntryName, slot);
    return mEntryName;
  }
  return EmptyName();
}

// ---- Receive terminals

int32_t ReceiveTerminalView::GetNumEntries() { return mpModule != nullptr ? mpModule->mSendList.size() : 0; }

// This count is the n in the step arithmetic, while VisibleEntryIndex walks the list by
// IsEntryVisible; names and steps match only as long as both pick the same entries.
int32_t ReceiveTerminalView::GetNumVisibleEntries() {
  return mpModule != nullptr ? mpModule->mSendList.CountEnabledSends() : 0;
}

const TStr& ReceiveTerminalView::GetEntryName(int32_t index) {
  if (mpModule == nullptr || index < 0 || index >= mpModule->mSendList.size()) return EmptyName();
  return mpModule->mSendList.at(index).name;
}

bool ReceiveTerminalView::IsEntryVisible(int32_t index) {
  if (mpModule == nullptr || index < 0 || index >= mpModule->mSendList.size()) return false;
  const TReceiveSendList::Entry& e = mpModule->mSendList.at(index);
  return e.enabled && e.kind != 0;
}
