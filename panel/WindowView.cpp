// The scrollable view window: events, selection, rubber band, wire line, hints, fitting and the
// main window's view area.
#include "panel/WindowView.h"

#include <algorithm>
#include <exception>

#include "base/TStr.h"
#include "control/MainWindowAreas.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormContainer.h"
#include "pxg/FormManager.h"
#include "pxg/ManagerContainer.h"
#include "pxg/TextEdit.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/ui-records/WindowRecords.h"
#include "wka/GraphicsContext.h"
#include "wka/KeyCodes.h"
#include "wka/Menu.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace {

using VM::PXG::MouseEventRecord;

constexpr uint32_t kShift = VM::WKA::kShiftBit, kCtrl = VM::WKA::kCtrlBit;
// OnKeyDown takes the modifiers from the top byte of the key code and compares them as a whole, so
// a shortcut matches only when no further modifier is held.
constexpr uint32_t kModifierBits = 0xFF000000u;

// The scroll bars' looks: thumbs and tracks fitted, arrows and corner at their own size.
constexpr uint32_t kPaneColour = 0xC0FFFFFFu;
constexpr int32_t kBarThickness = 15;
constexpr uint32_t kFitted = 3, kNaturalSize = 2;
constexpr uint32_t kHintFill = 3;
constexpr int32_t kHintLookValue = 4;
constexpr int32_t kHintMinWidth = 50, kHintMinHeight = 12, kHintMaxWidth = 200, kHintMaxHeight = 400;

// Both ends of these ranges belong to them: HandleCommand turns 5000 to 6999 into module inserts
// and 8000 to 11999 into structures opened from the list.
constexpr int32_t kInsertFirst = 5000, kInsertLast = 6999;
constexpr int32_t kListFirst = 8000, kListLast = 11999;

// The corners may come in any order: (30,10) and (5,40) give (5,10,30,40). Two points on one
// horizontal or vertical line give a rectangle that IsEmptyRect calls empty.
TRect Spanned(const TPoint& a, const TPoint& b) {
  return TRect(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::max(a.mX, b.mX), std::max(a.mY, b.mY));
}

bool IsEmptyRect(const TRect& r) { return r.mLeft >= r.mRight || r.mTop >= r.mBottom; }

CommandHistory* HistoryOf(TSModul* owner) { return owner != nullptr ? GetCommandHistory(owner->mpEnsemble) : nullptr; }

}  // namespace

namespace {
// Zero means that no type has been set yet; OnWireDragOver turns every drag away until
// SetWireDragType has stored one.
VM::WKA::DragType gWireDragType = 0;
}

VM::WKA::DragType WireDragType() { return gWireDragType; }

void SetWireDragType(VM::WKA::DragType type) { gWireDragType = type; }

// ---- construction

WindowView::WindowView(TSModul* owner) : mOwner(owner) {
  SetMargins(kMargin, kMargin, kMargin, kMargin);
  setElementColour(kPaneColour);
  setBarThickness(kBarThickness, false);
  setThumbInset(0, 0);
  // These two loops rely on the element constants being consecutive, thumbs and tracks first to
  // last and then the arrows up to the corner. A constant put in between would take on that
  // group's fill mode.
  for (int e = kHorizontalThumb; e <= kVerticalTrack; ++e) setElementFillMode(e, kFitted);
  for (int e = kLeftArrow; e <= kCorner; ++e) setElementFillMode(e, kNaturalSize);
  setElementPictureId(kHorizontalThumb, 177);
  setElementPictureId(kHorizontalTrack, 175);
  setElementPictureId(kVerticalThumb, 178);
  setElementPictureId(kVerticalTrack, 176);
  setElementPictureId(kLeftArrow, 179);
  setElementPictureId(kRightArrow, 180);
  setElementPictureId(kUpArrow, 181);
  setElementPictureId(kDownArrow, 182);
  setElementPictureId(kCorner, 89);
  if (auto* application = dynamic_cast<VM::PXG::App*>(VM::WKA::Application::getInstance()))
    setResourceProvider(&application->resourceProvider());
  SetFreePlacement(true);
}

WindowView::~WindowView() {
  HideHint();
  mHintSource = nullptr;
  if (mRubberBand || mWireLineShown) {
    // The frame and the line are drawn by the form manager, not by the view, so they would stay on
    // screen after the view is gone unless they are taken back here.
    if (VM::PXG::FormManager* manager = HintManager()) {
      manager->setInvertedFrame(nullptr);
      manager->setInvertedLine(nullptr, nullptr);
    }
  }
  mStartSelection.clear();
  // The form deletes the views' controls next: they must not reach back into a half-destroyed
  // container.
  for (QuorbelPXGControlBase* c : mChildren) c->SetContainer(nullptr);
  mChildren.clear();
}

// ---- the container

void WindowView::AddControl(QuorbelPXGControlBase* c, bool update) {
  // Each control gets the next number of a running counter as its id, because RemoveControl later
  // finds it in the form by that id. A null entry or one without a control is ignored.
  VM::PXG::Control* control = c != nullptr ? c->GetPXGControl() : nullptr;
  if (control == nullptr) return;
  control->setId(mNextControlId++);
  addControl(control);
  QuorbelPXGControlContainer::AddControl(c, update);
}

void WindowView::RemoveControl(QuorbelPXGControlBase* c, bool update) {
  VM::PXG::Control* control = c != nullptr ? c->GetPXGControl() : nullptr;
  if (control == nullptr) return;
  // The hint may be reading its text from this control, so it is dropped before the control leaves
  // the lists. The id is read again after the container's own removal, so the control has to
  // outlive that step.
  ClearHoverControl(c);
  QuorbelPXGControlContainer::RemoveControl(c, update);
  removeControl(control->id());
}

// This only passes the step on to the recording; EndDrag is what commits it, as a single undoable
// group.
void WindowView::DragSelectionBy(const TPoint& delta, bool) {
  bool moved = false;
  RecordMove(delta, true, true, &moved);
}

void WindowView::EndDrag() {
  // State 3 means that nothing is being recorded, the same state the failure path below restores.
  // Leaving here keeps a click without a move from opening an undo group.
  if (mRecordState == 3) return;
  CommandHistory* history = HistoryOf(mOwner);
  if (history != nullptr) history->beginGroup(TStr("Move Module"));
  try {
    CommitMove();
  } catch (...) {
    // Memory or the command framework failed: the step is taken back and the view forgets the
    // unfinished recording; nothing is shown.
    if (history != nullptr) history->rollback();
    delete mpRecordedMove;
    mpRecordedMove = nullptr;
    mRecordState = 3;
  }
  // The group is closed on both paths, so after a failure the history sees rollback and then
  // endGroup.
  if (history != nullptr) history->endGroup();
}

// Form::getSize is the size of the whole content, while SetContentRect and SavePlacement read the
// visible pane from ScrollableForm::getSize. Mixing up the two breaks the fitting.
void WindowView::GetSize(TPoint& out) { out = Form::getSize(); }

void WindowView::GetContentSize(TPoint& out) { out = Form::getSize(); }

// The content starts at (0,0) by definition. This is why FitToContents has to shift the controls
// when one of them lies at a negative position.
void WindowView::GetRect(TRect& out) {
  const TPoint s = Form::getSize();
  out = TRect(0, 0, s.mX, s.mY);
}

void WindowView::SetSize(const TPoint& s) { ScrollableForm::setSize(s); }

void WindowView::Refresh(uint32_t flags) { ScrollableForm::invalidateAll(flags); }

// Returns the chosen command, or 0 when nothing was chosen or the menu is not a popup. The
// position is used only if both coordinates are zero or more; otherwise the menu is tracked
// without one.
int32_t WindowView::TrackPopupMenu(VM::WKA::HMenu* menu, int x, int y) {
  auto* popup = dynamic_cast<VM::WKA::HPopupMenu*>(menu);
  if (popup == nullptr) return 0;
  VM::WKA::WindowBase* window = nullptr;
  if (mContainer != nullptr && mContainer->getOwner() != nullptr) window = mContainer->getOwner()->getWindow();
  int32_t chosen = -1;
  if (x >= 0 && y >= 0) {
    TPoint at(x, y);
    pointToScreen(at);
    chosen = popup->track(this, window, false, &at);
  } else {
    chosen = popup->track(this, window, false, nullptr);
  }
  return chosen > 0 ? chosen : 0;
}

void WindowView::PrepareClick() {
  if (mContainer != nullptr) mContainer->endKeyboardGrab();
}

// The first control to report wins until the source is cleared. As onEvent clears it at the start
// of each mouse event, every mouse move finds its source afresh.
void WindowView::SetHoverControl(QuorbelPXGControlBase* c) {
  if (mHintSource == nullptr) mHintSource = c;
}

// The argument is not looked at: whichever control is the source, its hint goes.
void WindowView::ClearHoverControl(QuorbelPXGControlBase*) {
  if (mHintSource == nullptr) return;
  HideHint();
  mHintSource = nullptr;
}

// Only marks the layout as due. The fit itself waits in onEvent for a left release, a timer tick
// with no button down, a lost capture or a scroll, so the content does not shift in the middle of
// a drag.
void WindowView::RelayoutChildren() {
  if (mUpdateLock == 0 && mFitToChildren) mLayoutDirty = true;
}

bool WindowView::HintsEnabled() {
  TQuorbel* root = GetRootController();
  return root != nullptr && root->GetShowHints();
}

// ---- fitting

void WindowView::FitToContents() {
  mLayoutDirty = false;
  TRect b(0, 0, 0, 0);
  if (!mChildren.empty()) {
    for (QuorbelPXGControlBase* c : mChildren) {
      const TRect r = c->GetRect();
      if (IsEmptyRect(r)) continue;
      if (IsEmptyRect(b)) {
        b = r;
      } else {
        b.Unite(r);
      }
    }
    // Worked example with margins of 10 and the scroll origin at (0,0): a control at
    // (-30,20,100,80) gives (-40,10,110,90), and the two lines below lower the top to 0. The shift
    // is then (-40,0), which moves the controls 40 to the right.
    b = TRect(b.mLeft - mMarginLeft, b.mTop - mMarginTop, b.mRight + mMarginRight, b.mBottom + mMarginBottom);
    const TPoint o = scrollOrigin();
    // The negated origin is the content point at the pane's top left corner. Taking the smaller
    // value keeps that point inside the content, so empty space in view is not cut away on the
    // left or at the top.
    b.mLeft = std::min(b.mLeft, -o.mX);
    b.mTop = std::min(b.mTop, -o.mY);
  }
  const TPoint d(b.mLeft, b.mTop);
  if (d != TPoint(0, 0)) {
    // A move still being recorded holds positions from before the shift. It is carried along here,
    // and the selected modules' new positions are entered below, so that the later commit does not
    // put them back in the old coordinates.
    if (Recording()) mpRecordedMove->Offset(d);
    Refresh(0x7FFFFFFF);
    ++mUpdateLock;  // the shift itself asks for no further fit
    // The loop runs over a copy, so it stays valid even if setting a position changes the list of
    // children.
    for (QuorbelPXGControlBase* c : std::vector<QuorbelPXGControlBase*>(mChildren.begin(), mChildren.end())) {
      if (!c->IsMovable()) continue;
      const TPoint p = c->GetPosition();
      c->SetPosition(TPoint(p.mX - d.mX, p.mY - d.mY));
      if (Recording() && c->IsSelected()) mpRecordedMove->SetModulePosition(c->GetModule(), c->GetPosition());
    }
    --mUpdateLock;
  }
  TRect current;
  GetRect(current);
  // After a shift, b still carries its old corner and so differs from the current rectangle, which
  // starts at (0,0). SetContentRect therefore also runs when the size has not changed, as the
  // scroll origin has to make up for the shift.
  if (b != current) SetContentRect(b);
}

// Takes a rectangle in the coordinates from before the shift, sizes the content to it and scrolls
// so that the controls keep their place on screen. With the origin at 0 and a left edge of -40,
// the new origin is -40, which hides exactly the 40 the controls were moved by.
void WindowView::SetContentRect(const TRect& r) {
  const TPoint o = scrollOrigin();
  const TPoint v = ScrollableForm::getSize();
  const int32_t left = r.mLeft + o.mX, top = r.mTop + o.mY;
  int32_t right = r.mRight + o.mX, bottom = r.mBottom + o.mY;
  // Content narrower than the pane would leave no room to scroll. With a pane 400 wide and a
  // rectangle from -40 to 110, the right edge is stretched to 400; the width becomes 440 and the
  // origin of -40 is within range. The next line does the same for the height.
  if (right < v.mX && (r.mLeft < 0 || o.mX < 0)) right = v.mX;
  if (bottom < v.mY && (r.mTop < 0 || o.mY < 0)) bottom = v.mY;
  // Sized first: the size's layout holds the origin inside the old content.
  SetSize(TPoint(right - left, bottom - top));
  scrollTo(left, top, true);
}

// ---- commands

bool WindowView::HandleCommand(int32_t id, int32_t mode, int32_t*) {
  // Mode 0 carries the command out. OnKeyDown passes 1 to ask whether a command is enabled; such a
  // question gets false here and the out value is left as it was.
  if (mode != 0) return false;
  TQuorbel* root = GetRootController();
  if (root == nullptr) return false;
  if (id >= kInsertFirst && id <= kInsertLast) return root->InsertModule(id, mOwner, true);
  if (id >= kListFirst && id <= kListLast) return root->OpenStructureFromList(id, mOwner);
  return false;
}

// ---- the main window

IMainWindowAreas* WindowView::MainWindow() {
  TQuorbel* root = GetRootController();
  return root != nullptr ? root->GetMainWindowAreas() : nullptr;
}

void WindowView::AddToMainWindow() {
  if (IMainWindowAreas* areas = MainWindow()) areas->showView(this);
}

void WindowView::RemoveFromMainWindow() {
  if (IMainWindowAreas* areas = MainWindow()) areas->removeView(this);
}

void WindowView::BeginUpdate() {
  ++mUpdateDepth;
  open();
  if (IMainWindowAreas* areas = MainWindow()) areas->addView(this);
}

// OnEndUpdate is called at every level of nesting, after the count has gone down, and not just
// when the outermost update ends.
void WindowView::EndUpdate() {
  --mUpdateDepth;
  OnEndUpdate();
}

void WindowView::SavePlacement(TWndProperty& record) {
  const TPoint o = scrollOrigin();
  const TPoint v = ScrollableForm::getSize();
  // The left and top are the scroll origin, not a place on the screen; width and height are the
  // pane's. Origin (-40,0) with a pane of 400 by 300 is stored as (-40,0,360,300), and
  // RestorePlacement reads it back the same way.
  record.SetRect(TRect(o.mX, o.mY, o.mX + v.mX, o.mY + v.mY));
  record.SetValid(true);
}

void WindowView::RestorePlacement(const TWndProperty& record, bool withSize) {
  if (!record.IsValid()) return;
  const TRect r = record.GetRect();
  // The pane gets its size before the scrolling, because the range the origin may take depends on
  // that size.
  if (withSize) resize(TPoint(r.Width(), r.Height()));
  scrollTo(r.mLeft, r.mTop, false);
  if (withSize) {
    if (IMainWindowAreas* areas = MainWindow()) areas->sizeMainArea(3);
  }
}

void WindowView::EnableAutoFit() {
  SetFitToChildren(true);
  FitToContents();
}

void WindowView::SetTitle(const TStr& title) { mTitle = title.ToStd(); }

// ---- events

TPoint WindowView::ContentPoint(int32_t x, int32_t y) const {
  // The origin is zero or negative, so subtracting it adds the scrolled distance: with the origin
  // at -40, pane position 10 is content position 50.
  const TPoint o = scrollOrigin();
  return TPoint(x - o.mX, y - o.mY);
}

bool WindowView::onEvent(int id, void* data) {
  const bool mouse = id >= 1000 && id <= 1099;
  if (mouse) {
    HideHint();
    mHintSource = nullptr;
  }

  if (id == VM::PXG::kEventMouseButton && mLayoutDirty && data != nullptr) {
    const auto* e = static_cast<const MouseEventRecord*>(data);
    if (e->button == VM::WKA::kMouseButtonLeft && e->action == VM::WKA::kMouseRelease) FitToContents();
  } else if (id == VM::PXG::kEventTimerTick) {
    // This catches layout changes that no left click in the view follows up. The button test holds
    // the fit back while a drag is still going on.
    if (mLayoutDirty && platform::eventSource().mouseButtons() == 0) FitToContents();
    if (mHintWindow != nullptr && mHintSource != nullptr) {
      // The hint's two countdowns run one after the other. The delay reaches 0 once and shows the
      // hint, and ShowHintAt sets it to -1; from then on the refresh counter runs down and
      // RefreshHint starts it again.
      if (mHintDelay >= 1) {
        if (--mHintDelay == 0) ShowHintAt(mHintPoint);
      } else if (mHintRefresh >= 1) {
        --mHintRefresh;
      } else {
        RefreshHint();
      }
    }
  } else if (id == VM::PXG::kEventCaptureLost) {
    // The pane lost the mouse (a menu or a dialog took it): a band in progress ends with it, and
    // the hint goes.
    HideHint();
    mHintSource = nullptr;
    ScrollableForm::onEvent(id, data);
    EndRubberBand();
    if (mLayoutDirty) FitToContents();
    return true;
  }

  if (QuorbelCmdHandler::OnEvent(id, data)) return true;
  // While a band is being drawn, mouse events skip the scrollable form and go straight to the
  // handlers below, so neither the scroll bars nor the controls can take them.
  if (!(mouse && mRubberBand)) {
    const TPoint before = scrollOrigin();
    const bool used = ScrollableForm::onEvent(id, data);
    if (scrollOrigin() != before) {
      // The scroll bars moved: the band's frame no longer lies where it was drawn.
      EndRubberBand();
      if (mLayoutDirty) FitToContents();
    }
    if (used) return true;
  }

  switch (id) {
    case VM::PXG::kEventMouseButton:
      return data != nullptr && RouteMouseButton(*static_cast<const MouseEventRecord*>(data));
    case VM::PXG::kEventMouseMove:
      return data != nullptr && OnMouseMove(*static_cast<const MouseEventRecord*>(data));
    case VM::WKA::kEventKeyDown:
      return OnKeyDown(data);
    case VM::WKA::kEventDragOver:
      return OnWireDragOver(static_cast<VM::WKA::DragState*>(data));
    case VM::WKA::kEventDragEnd:
      HideWireLine();
      return true;
    default:
      return false;
  }
}

bool WindowView::RouteMouseButton(const MouseEventRecord& e) {
  const bool shiftOrCtrl = (e.modifiers & (kShift | kCtrl)) != 0;
  const TPoint content = ContentPoint(e.x, e.y);
  if (e.button == VM::WKA::kMouseButtonRight) {
    if (e.action == VM::WKA::kMousePress || e.action == VM::WKA::kMouseDoubleClick) {
      PrepareClick();
      QuorbelPXGControlBase* single = nullptr;
      SelectionStats stats;
      // The flag is cleared only for a right click with Shift or Ctrl held while something is
      // selected. It has to be set before OnRightButtonDown runs.
      SetRightClickFlag(!(shiftOrCtrl && CountSelected(single, stats) > 0));
      OnRightButtonDown(e);
      return true;
    }
    if (e.action != VM::WKA::kMouseRelease) return false;
    if (hasMouse()) EndRubberBand();
    if (mBackgroundMenu) {
      OnBackgroundMenu(content);
      return true;
    }
    QuorbelPXGControlBase* single = nullptr;
    SelectionStats stats;
    const int32_t count = CountSelected(single, stats);
    // The menu is picked by the selection: one selected control shows its own, several share the
    // selection menu, and with none the release is simply consumed.
    if (count == 1 && single != nullptr) return single->BuildContextMenu(TPoint(-1, -1));
    if (count > 1) return OnSelectionMenu(content);
    return true;
  }
  if (e.button != VM::WKA::kMouseButtonLeft) return false;
  switch (e.action) {
    case VM::WKA::kMouseDoubleClick:
      PrepareClick();
      return OnLeftDoubleClick(e);
    case VM::WKA::kMousePress: {
      PrepareClick();
      // Remembers what was selected before a Shift or Ctrl press, so the band can add to it. A
      // plain press leaves the list empty and deselects from the ensemble's root module down.
      mStartSelection.clear();
      if (!shiftOrCtrl) {
        TEnsemble* ensemble = mOwner != nullptr ? mOwner->mpEnsemble : nullptr;
        if (TSModul* root = ensemble != nullptr ? ensemble->GetRootModule() : nullptr) root->DeselectAll();
        Refresh(0x7FFFFFFF);
      } else {
        for (QuorbelPXGControlBase* c : mChildren)
          if (c->GetModule() != nullptr && c->IsSelected()) mStartSelection.push_back(c->GetModule());
      }
      OnLeftButtonDown(e);
      if (AcceptsAreaSelection()) {
        mRubberStart = mRubberEnd = content;
        mRubberBand = true;
      }
      // The mouse is captured even when no band starts, so the release reaches this view from
      // outside the pane too. A release without the capture is not handled.
      captureMouse();
      return true;
    }
    case VM::WKA::kMouseRelease:
      if (!hasMouse()) return false;
      EndRubberBand();
      return true;
    default:
      return false;
  }
}

bool WindowView::OnMouseMove(const MouseEventRecord& e) {
  if (mRubberBand) {
    UpdateRubberBand(ContentPoint(e.x, e.y));
    const TRect r = Spanned(mRubberStart, mRubberEnd);
    // A band without area, such as a purely horizontal move, leaves the selection as it is.
    if (!IsEmptyRect(r)) {
      // SelectInRect gets a copy, so each move starts again from the selection at the press and
      // controls the band has left can drop out.
      std::vector<TSModul*> keep = mStartSelection;
      SelectInRect(r, keep);
    }
    return true;
  }
  if (mHintSource != nullptr && HintsEnabled() && !VM::WKA::IsDragging()) {
    TStr text;
    if (!mHintSource->GetName(text, true) || text.ToStd().empty()) {
      HideHint();
    } else {
      mHintPoint = TPoint(e.x, e.y);
      ShowHint(text.ToStd());
      // Each move starts the delay anew, so the hint appears only once the mouse has rested for
      // kHintTicks ticks. Until then ShowHint has merely prepared the hidden window.
      mHintDelay = kHintTicks;
    }
  }
  return true;
}

bool WindowView::OnKeyDown(const void* data) {
  if (data == nullptr) return false;
  const auto* key = static_cast<const VM::WKA::KeyDownEvent*>(data);
  const uint32_t code = static_cast<uint32_t>(key->code);
  if (key->first == 0) return false;
  // Delete deletes the selected controls; Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste the
  // data of the selected table and sample views.
  const uint32_t k = code & 0xFFFFu, modifiers = code & kModifierBits;
  int32_t id = 0;
  if (k == VM::WKA::KeyCode::kDelete && modifiers == 0) id = kDeleteCommand;
  if (modifiers == kCtrl && k == 'X') id = kCutDataCommand;
  if (modifiers == kCtrl && k == 'C') id = kCopyDataCommand;
  if (modifiers == kCtrl && k == 'V') id = kPasteDataCommand;
  if (id == 0) return false;
  int32_t enabled = 0;
  // The command is first asked whether it is enabled and then sent as a menu command, so a key
  // takes the same way as a menu entry. The key counts as used even if the command is disabled.
  HandleCommand(id, 1, &enabled);
  if (enabled != 0) {
    MenuCommandData command{id};
    sendEvent(kEventMenuCommand, &command);
  }
  return true;
}

bool WindowView::OnWireDragOver(VM::WKA::DragState* state) {
  if (state == nullptr || WireDragType() == 0 || state->kind != WireDragType()) return false;
  if (const auto* wire = dynamic_cast<const WireDragData*>(state->data)) mWireStart = wire->anchor;
  // The line is drawn before the flag is set: DrawWireLine skips an unchanged end point only while
  // the line is shown, so a new drag that begins at the last one's end point is still drawn.
  DrawWireLine(ContentPoint(state->x, state->y));
  mWireLineShown = true;
  return true;
}

// ---- the band and the wire line

TRect WindowView::RubberRect() const { return Spanned(mRubberStart, mRubberEnd); }

TPoint WindowView::ContentToWindow(const TPoint& p) {
  // Content coordinates land where the pane shows them.
  TPoint at(0, 0);
  pointToWindow(at);
  return TPoint(p.mX + at.mX, p.mY + at.mY);
}

void WindowView::ShowBand() {
  VM::PXG::FormManager* manager = HintManager();
  if (manager == nullptr) return;
  const TRect r = Spanned(mRubberStart, mRubberEnd);
  const TPoint a = ContentToWindow(r.TopLeft());
  // Only the corner is converted; width and height carry over because the conversion is a plain
  // shift.
  const TRect frame(a.mX, a.mY, a.mX + r.Width(), a.mY + r.Height());
  manager->setInvertedFrame(&frame);
}

void WindowView::ShowWireLine() {
  VM::PXG::FormManager* manager = HintManager();
  if (manager == nullptr) return;
  const TPoint a = ContentToWindow(mWireStart), b = ContentToWindow(mWireEnd);
  manager->setInvertedLine(&a, &b);
}

void WindowView::HideWireLine() {
  if (!mWireLineShown) return;
  mWireLineShown = false;
  if (VM::PXG::FormManager* manager = HintManager()) manager->setInvertedLine(nullptr, nullptr);
}

void WindowView::UpdateRubberBand(const TPoint& p) {
  mRubberEnd = p;
  ShowBand();
}

void WindowView::EndRubberBand() {
  if (mRubberBand) {
    mRubberBand = false;
    if (VM::PXG::FormManager* manager = HintManager()) manager->setInvertedFrame(nullptr);
  }
  // Released even without a band, because a left press captures the mouse in views that accept no
  // area selection as well.
  releaseMouse();
}

void WindowView::DrawWireLine(const TPoint& p) {
  if (p == mWireEnd && mWireLineShown) return;
  mWireEnd = p;
  ShowWireLine();
}

// ---- hints

VM::PXG::FormManager* WindowView::HintManager() {
  // Null as long as the view is in no container or the container has no owner; callers then draw
  // and show nothing.
  VM::PXG::ManagerContainer* owner = mContainer != nullptr ? mContainer->getOwner() : nullptr;
  return owner != nullptr ? owner->formManager() : nullptr;
}

void WindowView::ShowHint(const std::string& text) {
  if (mHintWindow == nullptr) {
    auto* hint = new VM::PXG::TextEditControl();
    hint->setId(kHintControlId);
    hint->setShown(false);
    hint->setMultiLine(true);
    hint->setReadOnly(true);
    hint->setBackgroundPicture(static_cast<int32_t>(kHintPictureId));
    hint->setBackgroundFillMode(kHintFill);
    hint->setFont(kHintFontId);
    hint->setLeftMargin(kHintLookValue);
    hint->setRightMargin(kHintLookValue);
    hint->setTopMargin(kHintLookValue);
    hint->setBottomMargin(kHintLookValue);
    // Sized to its text with room for the field's scroll bars, which a hint never shows: the text
    // sits in the middle.
    hint->setHorizontalAlignment(static_cast<int32_t>(VM::PXG::Caption::kCentred));
    const TRect r = hint->rect();
    if (r.Width() != kHintMinWidth || r.Height() != kHintMinHeight)
      hint->setRect(TRect(r.mLeft, r.mTop, r.mLeft + kHintMinWidth, r.mTop + kHintMinHeight));
    mHintWindow = hint;
  }
  mHintWindow->setText(text);
  mHintRefresh = kHintTicks;
}

void WindowView::ShowHintAt(const TPoint& p) {
  mHintDelay = -1;
  if (mHintWindow == nullptr) return;
  if (mHintWindow->container() == nullptr) {
    if (VM::PXG::FormManager* manager = HintManager()) {
      manager->openOverlay(mHintWindow);
      // The manager is remembered so that HideHint closes the overlay where it was opened, even if
      // the view has changed containers since.
      mHintShownBy = manager;
    }
  }
  PlaceHint(&p, true);
}

// Without a point the hint keeps its place, and without mayShrink it only grows: an old size of
// 120 by 20 and a preferred 90 by 30 give 120 by 30. This keeps a shown hint from jittering as its
// text changes.
void WindowView::PlaceHint(const TPoint* p, bool mayShrink) {
  if (mHintWindow == nullptr) return;
  TPoint size;
  mHintWindow->getPreferredSize(size, kHintMinWidth, kHintMinHeight, kHintMaxWidth, kHintMaxHeight);
  const TRect old = mHintWindow->rect();
  if (!mayShrink) {
    size.mX = std::max(size.mX, old.Width());
    size.mY = std::max(size.mY, old.Height());
  }
  TPoint at = old.TopLeft();
  if (p != nullptr) {
    const TPoint o = scrollOrigin();
    // The hint sits 10 to the right of and 10 above the mouse, but not beyond the origin: with the
    // origin at (0,0), a mouse at (50,5) gives (60,0). The result is then converted for the
    // overlay, which uses window coordinates.
    at = TPoint(std::max(p->mX + 10, o.mX), std::max(p->mY - 10, o.mY));
    Form::pointToWindow(at);
  }
  mHintWindow->setRect(TRect(at.mX, at.mY, at.mX + size.mX, at.mY + size.mY));
}

void WindowView::RefreshHint() {
  if (mHintSource != nullptr && mHintWindow != nullptr) {
    TStr text;
    if (mHintSource->GetName(text, false)) {
      mHintWindow->setText(text.ToStd());
      PlaceHint(nullptr, false);
    }
  }
  // The counter restarts even when no name came back, so the next try waits a full interval
  // instead of running at every tick.
  mHintRefresh = kHintTicks;
}

void WindowView::HideHint() {
  mHintDelay = -1;
  if (mHintWindow == nullptr) return;
  // Another popup may have taken the overlay since: only the hint's own is closed.
  if (mHintShownBy != nullptr && mHintWindow->container() == &mHintShownBy->overlay()) mHintShownBy->closeOverlay();
  mHintShownBy = nullptr;
  // The view owns the hint window, so it deletes it, but only after the overlay that displayed it
  // has been closed. The hint source is left alone; callers that want it forgotten clear it
  // themselves.
  delete mHintWindow;
  mHintWindow = nullptr;
}
