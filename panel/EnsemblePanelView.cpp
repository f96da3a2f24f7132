// The ensemble's panel window: background presses, panel commands, deletion and the row layout
// of the instruments' frames.
#include "panel/EnsemblePanelView.h"

#include <exception>
#include <new>
#include <vector>

#include "control/PropertyCommands.h"
#include "control/TQuorbel.h"
#include "panel/InstrView.h"
#include "platform/EventSource.h"
#include "qb/FileName.h"
#include "qb/ProgramFileTypes.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "wka/FileDialog.h"

namespace {

constexpr int32_t kDeleteControls = 1553;

// Null for a missing module, for one without control data and for data of another type, so callers
// need a single test.
InstrData* InstrDataOf(TSModul* m) { return m != nullptr ? dynamic_cast<InstrData*>(m->mpCtrlData) : nullptr; }

// Also accepts null and returns null, which AddControl and RemoveControl rely on.
InstrView* FrameOf(QuorbelPXGControlBase* c) { return dynamic_cast<InstrView*>(c); }

// Every module of the instrument's structure selected.
void SelectAll(TSModul* m) {
  if (m == nullptr) return;
  // Slots in the child array may be empty, so each is tested.
  for (int32_t i = 0; i < m->mNumChildren; ++i)
    if (TSModul* child = m->mppChild[i]) child->Select();
}

// Gathers the modules of the selected views, going down into nested containers. A selected frame
// is passed over, as its module is a whole instrument, but the controls inside it are still
// visited.
void CollectSelected(QuorbelPXGControlContainer& container, std::vector<TSModul*>& out) {
  for (QuorbelPXGControlBase* c : container.Children()) {
    if (c->IsSelected() && c->GetModule() != nullptr && FrameOf(c) == nullptr) out.push_back(c->GetModule());
    if (QuorbelPXGControlContainer* nested = c->GetContainer()) CollectSelected(*nested, out);
  }
}

// A selected control view (no frame) on an unlocked panel, here or in a frame.
bool HasUnlockedSelection(QuorbelPXGControlContainer& container) {
  // Walks the tree as CollectSelected does, with the lock test added, and stops at the first
  // match.
  for (QuorbelPXGControlBase* c : container.Children()) {
    if (c->IsSelected() && c->GetModule() != nullptr && FrameOf(c) == nullptr && !c->IsPanelLocked()) return true;
    if (QuorbelPXGControlContainer* nested = c->GetContainer(); nested != nullptr && HasUnlockedSelection(*nested))
      return true;
  }
  return false;
}

}  // namespace

// ---- PanelViewBase

PanelViewBase::PanelViewBase(TSModul* owner) : WindowView(owner) {
  SetMargins(4, 4, 4, 4);
  setBackgroundColour(kBackground);
}

PanelViewBase::~PanelViewBase() = default;

InstrData* PanelViewBase::RootData() {
  // Tested before the owner is touched, so once the data is gone callers get null and skip their
  // work on it.
  if (mDataGone) return nullptr;
  TSModul* owner = Owner();
  TSModul* root = owner != nullptr && owner->mpEnsemble != nullptr ? owner->mpEnsemble->GetRootModule() : nullptr;
  return InstrDataOf(root);
}

TPoint PanelViewBase::GridPoint(const TPoint& p) {
  // Turns a window point into a content point before snapping: with the scroll origin at (-100,
  // 0), the point (30, 20) becomes (130, 20). Snapping first would line the point up with the
  // window instead of the scrolled content.
  const TPoint o = scrollOrigin();
  TPoint q(p.mX - o.mX, p.mY - o.mY);
  SnapPoint(q);
  return q;
}

// An instrument's panel answers with its own module. The ensemble's panel answers with the current
// instrument's module, or with the root module when there is no current one.
TSModul* PanelViewBase::InstrumentModule() {
  TSModul* owner = Owner();
  if (owner == nullptr) return nullptr;
  if (!owner->IsRootModule()) return owner;
  TQuorbel* root = GetRootController();
  TInstr* current = root != nullptr ? root->GetCurrentInstr() : nullptr;
  return current != nullptr ? current->GetModule() : owner;
}

bool PanelViewBase::OnRightButtonDown(const VM::PXG::MouseEventRecord& e) {
  return OnBackgroundRightPress(TPoint(e.x, e.y));
}

bool PanelViewBase::OnLeftButtonDown(const VM::PXG::MouseEventRecord& e) { return OnBackgroundPress(TPoint(e.x, e.y)); }

bool PanelViewBase::OnBackgroundRightPress(const TPoint& p) {
  if (InstrData* d = RootData()) d->SetInsertPoint(GridPoint(p));
  return true;
}

bool PanelViewBase::OnBackgroundPress(const TPoint& p) {
  // A left press places the insert point as a right press does, then also turns the properties to
  // the root module.
  OnBackgroundRightPress(p);
  TSModul* owner = Owner();
  TSModul* root = owner != nullptr && owner->mpEnsemble != nullptr ? owner->mpEnsemble->GetRootModule() : nullptr;
  if (TQuorbel* q = GetRootController(); q != nullptr && root != nullptr) q->SetPropertiesTarget(root, false);
  return true;
}

void PanelViewBase::ToggleProtect() {
  TSModul* owner = Owner();
  if (owner != nullptr && owner->mpEnsemble != nullptr) owner->mpEnsemble->SetProtected(!owner->mpEnsemble->IsProtected());
}

bool PanelViewBase::onEvent(int id, void* data) {
  const bool used = WindowView::onEvent(id, data);
  // A deletion asked for during an event waits until the base class has finished with it, because
  // the views to be deleted may still be handling that event. The flag is cleared first, so an
  // event arriving during the deletion does not start a second one.
  if (IsDeletePending()) {
    SetDeletePending(false);
    DeleteControls();
  }
  return used;
}

void PanelViewBase::close() {
  // Placement is stored only by the window the data knows as its panel window, and before closing,
  // while the window still has its position. The data forgets the window last. Any other window
  // just closes.
  if (InstrData* d = RootData(); d != nullptr && d->GetPanelWindow() == this) {
    d->StorePanelPlacement(0);
    ScrollableForm::close();
    d->ForgetPanelWindow();
    return;
  }
  ScrollableForm::close();
}

bool PanelViewBase::DeleteControls() {
  // The modules are listed before anything is deleted, since deleting changes the child lists that
  // the search walks.
  std::vector<TSModul*> modules;
  CollectSelected(*this, modules);
  if (modules.empty()) return false;
  TSModul* owner = Owner();
  TEnsemble* ensemble = owner != nullptr ? owner->mpEnsemble : nullptr;
  CommandHistory* history = GetCommandHistory(ensemble);
  // Leaves before any change: without a history the deletion could not be recorded.
  if (history == nullptr) return false;
  // Grouping makes all the commands below one step in the history, however many controls are
  // selected.
  history->beginGroup(TStr("Delete Controls"));
  try {
    // A pass of its own, so that every de-queue command has run before the first view or module is
    // removed. Voice spreaders are left out of this command and of the view removal below, but are
    // still deleted.
    for (size_t i = 0; i < modules.size(); ++i) {
      if (modules[i]->IsVoiceSpreader()) continue;
      history->execute(new ModulAudioDeQueueCommand(modules[i], i + 1 == modules.size()));
    }
    for (TSModul* m : modules) {
      if (!m->IsVoiceSpreader()) history->execute(new RemoveFromVisibleViewsCommand(m, true, false));
      ModulDeleteCommand::doDelete(ensemble, m, true);
    }
    if (IAudioEngine* engine = ensemble->GetEngine()) engine->UpdateAfterChange(owner);
    if (TQuorbel* q = GetRootController()) q->SetPropertiesTarget(owner, false);
    history->endGroup();
  } catch (const std::exception&) {
    // An exception skips endGroup, so the group is ended here by rolling it back. The method still
    // returns true, which says that there was a selection to work on and not that it was deleted.
    history->rollback();
  }
  MakeInstrumentCurrent();
  return true;
}

void PanelViewBase::MakeInstrumentCurrent() {
  TQuorbel* q = GetRootController();
  TSModul* owner = Owner();
  if (q == nullptr || owner == nullptr) return;
  // An instrument's panel makes its own instrument current. The ensemble's panel takes the
  // instrument of the selection and leaves the current one alone if there is none.
  if (!owner->IsRootModule()) {
    q->SetCurrentInstrument(owner->mpInstr);
    return;
  }
  if (TInstr* instr = owner->GetSelectionInstrument()) q->SetCurrentInstrument(instr);
}

void PanelViewBase::OpenInstrument() {
  TQuorbel* q = GetRootController();
  TSModul* owner = Owner();
  if (q == nullptr || owner == nullptr) return;
  VM::QB::FileName file;
  // A cancelled dialog leaves the structure and the current instrument as they are.
  if (!VM::WKA::ChooseFileToOpen("Open Instrument", VM::QB::FileTypeGroupOf(VM::QB::gFileTypeInstrument), file)) return;
  q->OpenStructureFile(owner, file);
  MakeInstrumentCurrent();
}

// Mode 0 runs a command; mode 1 asks whether it is enabled and gets the answer through value. The
// base class is asked first, so an id it takes does not reach the switch. True means that the id
// is known here, even when the answer is disabled.
bool PanelViewBase::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  if (WindowView::HandleCommand(id, mode, value)) return true;
  TSModul* owner = Owner();
  TEnsemble* ensemble = owner != nullptr ? owner->mpEnsemble : nullptr;
  TQuorbel* q = GetRootController();
  const bool run = mode == 0;
  switch (id) {
    case 1500:
    case 3003:
    case 3021:
    case 3100:
    case 3106:
      return AnswerCommand(mode, value, true, false);
    case 3000:
      if (run && q != nullptr) q->StoreCurrentSnapshot();
      return AnswerCommand(mode, value, true, false);
    case 3004:
      if (run && q != nullptr) q->ToggleSnapshotCompare();
      return AnswerCommand(mode, value, true, false);
    case kCutDataCommand:
    case kCopyDataCommand:
    case kPasteDataCommand: {
      // The views' own Cut Data, Copy Data and Paste Data on the selected views holding a table
      // or sample selection: cut and copy need exactly one, paste goes to each that takes it.
      const int32_t viewCommand = id == kCutDataCommand ? 4026 : id == kCopyDataCommand ? 4025 : 4027;
      std::vector<QuorbelPXGControlBase*> views;
      CollectViewsWithSelection(views);
      // With no view or several selected, cut and copy have no single source; emptying the list
      // makes the loop find nothing, and the command is answered as disabled.
      if (id != kPasteDataCommand && views.size() != 1) views.clear();
      bool any = false;
      for (QuorbelPXGControlBase* v : views) {
        int32_t enabled = 0;
        // Each view is queried before it is told to run, so one that refuses is passed over
        // without stopping a paste into the others.
        if (!v->HandleCommand(viewCommand, 1, &enabled) || enabled == 0) continue;
        any = true;
        if (run) v->HandleCommand(viewCommand, 0, nullptr);
      }
      return AnswerCommand(mode, value, any, false);
    }
    case 1561:
      return AnswerCommand(mode, value, false, false);
    case kDeleteControls: {
      // The instrument's module selected, or controls selected on an unlocked panel: the
      // controls of a frame are selected without their instrument.
      TSModul* instrument = InstrumentModule();
      const bool selected = (instrument != nullptr && instrument->mSelected != 0) || HasUnlockedSelection(*this);
      if (run) {
        // Nothing is deleted while a mouse button is down, so a view does not vanish in the middle
        // of a press or drag. The command counts as handled either way.
        if (selected && platform::eventSource().mouseButtons() == 0) DeleteControls();
        return true;
      }
      // Protection disables the item in the root module's window alone; an instrument's own panel
      // does not look at it.
      const bool blocked = owner != nullptr && owner->IsRootModule() && ensemble != nullptr && ensemble->IsProtected();
      return AnswerCommand(mode, value, !blocked && selected, false);
    }
    // Reached for instrument panels, since EnsemblePanelView answers this id itself before it asks
    // this class.
    case 1554:
      if (run) SelectAll(owner);
      return AnswerCommand(mode, value, true, false);
    case 3002:
      if (run) ToggleProtect();
      return AnswerCommand(mode, value, true, false);
    // Opens the panel one level up. The root module has no such level, so the command is disabled
    // there.
    case 3022:
      if (run && owner != nullptr && !owner->IsRootModule() && owner->mpParent != nullptr) owner->mpParent->OpenPanel(0);
      return AnswerCommand(mode, value, owner != nullptr && !owner->IsRootModule(), false);
    case 3102:
      if (run) OpenInstrument();
      return AnswerCommand(mode, value, true, false);
    case 3103:
      if (run && q != nullptr && owner != nullptr) q->ShowSnapshotsFor(owner->mpInstr, true);
      return AnswerCommand(mode, value, true, false);
    case 3104:
    case 3105:
      // The two ids share this line: 3104 protects and 3105 lifts the protection.
      if (run && ensemble != nullptr) ensemble->SetProtected(id == 3104);
      return AnswerCommand(mode, value, true, false);
    case 4009:
    case 4010:
      // MuteSoloCommand takes the owner by reference, so without one the id is left unanswered.
      if (owner == nullptr) return false;
      MuteSoloCommand(*owner, ensemble, id, mode, value);
      return true;
    case 1228: {
      QuorbelPXGControlBase* single = nullptr;
      SelectionStats stats;
      const int32_t count = CountSelected(single, stats);
      // Toggled before the state is read below, so that a run answers with the new state.
      if (run && q != nullptr) q->ToggleMidiLearn();
      // Ticked while learn is on, and then enabled whatever is selected, so that the item the
      // panel answers for shows the state and can switch it off.
      const bool learning = ensemble != nullptr && ensemble->GetMidiLearn() != 0;
      return AnswerCommand(mode, value, learning || (count == 1 && single != nullptr && single->GetAutomationId() >= 0),
                           learning);
    }
    default:
      return false;
  }
}

// ---- EnsemblePanelView

EnsemblePanelView::EnsemblePanelView(TSModul* root) : PanelViewBase(root) {}

EnsemblePanelView::~EnsemblePanelView() {
  InstrData* d = RootData();
  // Only the window still registered is taken out; close() may have done this already, or the data
  // may hold another window.
  if (d != nullptr && d->GetPanelWindow() == this) d->ForgetPanelWindow();
  mpRootFrame = nullptr;
}

// Without an owner or ensemble this is false, and the view then treats frames like ordinary
// controls.
bool EnsemblePanelView::AutoLayout() {
  TSModul* owner = Owner();
  return owner != nullptr && owner->mpEnsemble != nullptr && owner->mpEnsemble->IsAutoPanelLayout();
}

// Under automatic layout a frame is entered in the rows, then added as a child, and laid out last,
// when it is both known to the rows and present in the view. The root frame is kept in mpRootFrame
// and stays out of the rows.
void EnsemblePanelView::AddControl(QuorbelPXGControlBase* c, bool update) {
  InstrView* frame = FrameOf(c);
  if (!AutoLayout() || frame == nullptr) {
    PanelViewBase::AddControl(c, update);
    return;
  }
  if (frame->IsRootFrame()) {
    mpRootFrame = frame;
  } else {
    InsertFrame(frame, true);
  }
  PanelViewBase::AddControl(c, update);
  Layout();
}

void EnsemblePanelView::RemoveControl(QuorbelPXGControlBase* c, bool update) {
  InstrView* frame = FrameOf(c);
  if (!AutoLayout() || frame == nullptr) {
    PanelViewBase::RemoveControl(c, update);
    return;
  }
  // The frame leaves the rows, or mpRootFrame, before the base class removes it: its module is
  // still needed as the key, and the layout that follows must not place a frame that is gone.
  if (frame == mpRootFrame) {
    mpRootFrame = nullptr;
  } else {
    RemoveFrame(frame);
  }
  PanelViewBase::RemoveControl(c, update);
  Layout();
}

bool EnsemblePanelView::OnBackgroundRightPress(const TPoint& p) {
  // Kept for the next frame added: AddControl asks InsertFrame to use the drop point. It is a
  // content point on the grid, like the insert point set by the base class.
  SetDropPoint(GridPoint(p));
  return PanelViewBase::OnBackgroundRightPress(p);
}

bool EnsemblePanelView::OnBackgroundPress(const TPoint& p) {
  SetDropPoint(GridPoint(p));
  return PanelViewBase::OnBackgroundPress(p);
}

void EnsemblePanelView::OnEndUpdate() {
  if (!AutoLayout()) return;
  // The places are numbered anew before the layout, which then works on the new numbers.
  mRows.Renumber();
  Layout();
}

bool EnsemblePanelView::HandleCommand(int32_t id, int32_t mode, int32_t* value) {
  // Must come before the base class, which would answer 1554 as enabled and select every child
  // module.
  if (id >= 1554 && id <= 1556) return AnswerCommand(mode, value, false, false);
  if (PanelViewBase::HandleCommand(id, mode, value)) return true;
  // The id ranges below are answered for queries only; a run returns false and is left to the
  // caller.
  if (mode != 1) return false;
  TSModul* owner = Owner();
  const bool protectedEnsemble = owner != nullptr && owner->mpEnsemble != nullptr && owner->mpEnsemble->IsProtected();
  if (id >= 10000 && id <= 11999) return AnswerCommand(mode, value, !protectedEnsemble, false);
  if ((id >= 8000 && id <= 9999) || (id >= 5000 && id <= 6999)) return AnswerCommand(mode, value, false, false);
  return false;
}

int32_t EnsemblePanelView::InsertFrame(InstrView* frame, bool useDropPoint) {
  if (!AutoLayout() || frame == nullptr) return -1;
  // The qualified call takes the base class's rectangle, whatever GetRect InstrView declares
  // itself.
  return mRows.InsertFrame(frame->GetModule(), frame->QuorbelPXGControlBase::GetRect(), useDropPoint);
}

void EnsemblePanelView::RemoveFrame(InstrView* frame) {
  if (AutoLayout() && frame != nullptr) mRows.RemoveFrame(frame->GetModule());
}

void EnsemblePanelView::Layout() {
  if (AutoLayout()) mRows.Layout();
}

void EnsemblePanelView::PlaceFrame(InstrView* frame, TRect& r) {
  if (frame == nullptr) return;
  const InstrViewData* d = frame->GetInstrViewData();
  // A frame without view data counts as not collapsed.
  mRows.PlaceFrame(frame->GetModule(), frame->IsRootFrame(), d != nullptr && d->IsCollapsed(), r);
}

void EnsemblePanelView::SetReady() {
  // A panel that arranges its frames itself is laid out now; one arranged by hand gets automatic
  // fitting instead.
  if (AutoLayout()) {
    Layout();
  } else {
    EnableAutoFit();
  }
}

// Returns a reference into the instrument's data, so a caller can assign the number through it. A
// module without such data gets a scratch field, set to -1 on each call, so reading gives -1 and a
// write is lost at the next call. PlaceRow shares that field, so two references for such modules
// are the same variable.
int32_t& EnsemblePanelView::PlaceNumber(TSModul* m) {
  InstrData* d = InstrDataOf(m);
  if (d == nullptr) return mScratchPlace = -1;
  return d->LayoutNumber();
}

int32_t& EnsemblePanelView::PlaceRow(TSModul* m) {
  InstrData* d = InstrDataOf(m);
  if (d == nullptr) return mScratchPlace = -1;
  return d->LayoutRow();
}

TPoint EnsemblePanelView::FrameContentSize(TSModul* m) {
  InstrData* d = InstrDataOf(m);
  return d != nullptr ? d->GetFrameContentSize() : TPoint(0, 0);
}

TRect EnsemblePanelView::FrameRect(TSModul* m) {
  InstrData* d = InstrDataOf(m);
  return d != nullptr ? d->GetFrameRect() : TRect();
}

// Stores the rectangle in the instrument's data, while TakeFrameRect moves the frame on the
// screen.
void EnsemblePanelView::SetFrameRect(TSModul* m, const TRect& r) {
  if (InstrData* d = InstrDataOf(m)) d->SetFrameRect(r);
}

void EnsemblePanelView::SetFrameCollapsed(TSModul* m, bool collapsed) {
  if (InstrData* d = InstrDataOf(m)) d->SetFrameCollapsed(collapsed);
}

void EnsemblePanelView::TakeFrameRect(TSModul* m, const TRect& r) {
  InstrData* d = InstrDataOf(m);
  // An instrument may have no frame at the moment; its rectangle is then not applied to any view.
  InstrView* frame = d != nullptr ? d->FindLayoutFrame() : nullptr;
  if (frame != nullptr) frame->GetPXGControl()->setRect(r);
}

bool EnsemblePanelView::InUpdate() { return UpdateDepth() > 0; }

int32_t EnsemblePanelView::RootFrameHeight() {
  // Without a root frame the height is 0, so no room is taken for it.
  return mpRootFrame != nullptr ? mpRootFrame->QuorbelPXGControlBase::GetRect().Height() : 0;
}

void EnsemblePanelView::SetRootFrameRect(const TRect& r) {
  // An unchanged rectangle is not set again, so a repeated layout does not resize the frame for
  // nothing.
  if (mpRootFrame != nullptr && mpRootFrame->QuorbelPXGControlBase::GetRect() != r) mpRootFrame->SetRect(r);
}

void EnsemblePanelView::SetLayoutContentSize(const TPoint& size) {
  TPoint current;
  GetContentSize(current);
  // The same check for the content: a layout that ends in the same size makes no SetSize call.
  if (current != size) SetSize(size);
}
