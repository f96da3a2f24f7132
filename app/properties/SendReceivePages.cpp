// The send and receive pages of the properties window and their sub-pages.
#include "app/properties/SendReceivePages.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <new>

#include "control/CtrlLists.h"
#include "control/InstrMidiCommands.h"
#include "control/PageCommands.h"
#include "control/PropertyCommands.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "osc/OSCPortManager.h"
#include "pxg/Library.h"
#include "structure/TConnectionManager.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"

namespace app {
namespace {

// The event id a switch or menu sends with its new value. The handlers below turn down other
// events, apart from list selections, which are tested first.
constexpr int kValueChanged = 100001;
// The send queue the pages send through.
constexpr int32_t kPageSendQueue = 1;

// Looks a control up by id and checks its class at run time. The result is null when the id is
// unknown or the control is of another class, so each fetched pointer has to be tested before use;
// most of the helpers below do that themselves.
template <class T>
T* Fetch(const VM::PXG::Form& form, uint32_t id) {
  return dynamic_cast<T*>(form.getControl(id));
}

// Takes null so that a form lacking one of the controls still opens with the others wired up.
void Listen(VM::PXG::Control* control, VM::PXG::ControlListener* listener) {
  if (control != nullptr) control->addListener(listener);
}

void SetSwitch(VM::PXG::SwitchControl* control, bool on) {
  if (control != nullptr) control->setValue(on ? 1 : 0);
}

void HideAndDisable(VM::PXG::Control* control) {
  if (control == nullptr) return;
  control->setEnabled(false);
  control->setShown(false);
}

// Reads the event data as a SwitchReport, which fits only a value-changed event; callers act on
// the result only after checking the event id. Missing data counts as off.
bool SwitchOn(void* data) { return data != nullptr && static_cast<const VM::PXG::SwitchReport*>(data)->value != 0; }

// The chosen item's position in the menu, carried in the same report as a switch value; -1 when
// the event brought no data. It is a position and not the item's userValue, which callers read
// from the item afterwards.
int32_t MenuIndex(void* data) {
  return data != nullptr ? static_cast<int32_t>(static_cast<const VM::PXG::SwitchReport*>(data)->value) : -1;
}

void SetText(VM::PXG::LabelControl* label, const std::string& text) {
  if (label != nullptr) label->setTextString(text);
}

// A menu emptied, enabled or not, with its text.
void ResetMenu(VM::PXG::ButtonMenuControl* menu, bool enabled, const char* text) {
  if (menu == nullptr) return;
  menu->menu().clear();
  menu->setEnabled(enabled);
  menu->setTextString(text);
}

// Unlike ResetMenu this keeps the items, so a caller that wants the menu empty as well has to
// clear it beforehand.
void DisableMenu(VM::PXG::ButtonMenuControl* menu, const char* text) {
  if (menu == nullptr) return;
  menu->setEnabled(false);
  menu->setTextString(text);
}

// Two columns of 45 and `second` pixels without titles, several rows selectable.
void SetUpList(VM::PXG::ListControl* list, int32_t second) {
  if (list == nullptr) return;
  // Every column width is set to -1 first and the two used columns are then overwritten, so the
  // order of these lines matters.
  for (int32_t& width : list->columnWidth) width = -1;
  list->columnWidth[0] = 45;
  list->columnWidth[1] = second;
  list->setHeaderHidden(true);
  list->setSelectionMode(2);
  list->setEnabled(true);
}

// `value` is what SelectedConnections later reads back from the row: either the address of a
// TCtrlConnectionEntry or one of the markers kRowOscTarget and kRowOscSource. A row holding an
// address must be removed before its entry goes away.
void AddRow(VM::PXG::ListControl* list, std::intptr_t value, const std::string& first, const std::string& second) {
  if (list == nullptr) return;
  const int32_t row = list->addRow();
  list->setRowData(row, value);
  list->setCellText(row, 0, first.c_str(), nullptr);
  list->setCellText(row, 1, second.c_str(), nullptr);
}

// Empty when there is no parameter or it has no owner, so a half-filled connection entry still
// gets a row, with a blank second column.
std::string OwnerName(const TCtrlParam* param) {
  return param != nullptr && param->mpOwner != nullptr ? param->mpOwner->mName.ToStd() : std::string();
}

TOSCPortManager* OscOf(const TEnsemble* ensemble) { return ensemble != nullptr ? ensemble->GetOscPortManager() : nullptr; }

// Tests for null too, so a true result also means that the pointer may be dereferenced. The OSC
// paths below rely on this.
bool Runs(const TOSCPortManager* osc) { return osc != nullptr && osc->isRunning(); }

TConnectionManager* ConnectionsOf(const TEnsemble* ensemble) {
  return ensemble != nullptr ? ensemble->GetConnections() : nullptr;
}

// The known idents with a name, in list order.
std::vector<TOSCIdentEntry*> KnownIdents(TOSCPortManager& osc) {
  // The result holds pointers to the entries and not copies, so it is valid only as long as the
  // entries themselves are.
  std::vector<TOSCIdentEntry*> all, named;
  osc.identList().CopyNames(all);
  for (TOSCIdentEntry* entry : all)
    if (entry != nullptr && !entry->ident.empty()) named.push_back(entry);
  return named;
}

// The OSC target rows (idents still known) and the OSC source rows of a module.
void AddOscRows(VM::PXG::ListControl* list, TOSCPortManager& osc, TSModul* module) {
  // OSC rows carry only a marker as their value. The target name or source address is kept nowhere
  // but in the second column, and SelectedConnections takes it from there for deleting, so
  // changing that text changes what gets disconnected.
  const TCtrlParam* param = module->mpCtrlParam;
  if (param != nullptr && param->mpOscTargets != nullptr)
    for (const TStr& name : param->mpOscTargets->mTargets)
      if (osc.identList().Find(name.ToStd()) != nullptr) AddRow(list, kRowOscTarget, "To OSC", name.ToStd());
  if (TConnectionManager* c = ConnectionsOf(module->mpEnsemble)) {
    std::vector<TOscConnection*> sources;
    c->CollectOscSources(module, sources);
    for (const TOscConnection* source : sources) AddRow(list, kRowOscSource, "From OSC", source->GetAddress().ToStd());
  }
}

// The target menu's items, one per known ident; the idents kept by item value.
void FillTargetMenu(VM::PXG::ButtonMenuControl* menu, TOSCPortManager& osc, std::vector<TOSCIdentEntry*>& idents) {
  // Replaced even when there is no menu, so `idents` matches the current ident list either way.
  // The item value is the index into `idents`: the third ident gets value 2, and chooseTarget
  // looks it up as mIdents[2]. Menu and vector must therefore be refilled together.
  idents = KnownIdents(osc);
  if (menu == nullptr) return;
  for (size_t i = 0; i < idents.size(); ++i)
    menu->menu().addItem(idents[i]->ident.c_str(), idents[i]->ident.c_str(), static_cast<int32_t>(i));
}

// The selected rows of a list as their connections, in row order.
std::vector<SelectedConnection> SelectedConnections(VM::PXG::ListControl* list) {
  std::vector<SelectedConnection> out;
  if (list == nullptr) return out;
  std::vector<VM::PXG::ListRow*> rows;
  list->getSelectedRows(rows);
  // The order in which the list reports its selection is not relied upon. The comparison finds
  // both rows by scanning the list, so its cost grows with the row count; a row that is not found
  // counts as position 0.
  std::stable_sort(rows.begin(), rows.end(), [list](const VM::PXG::ListRow* a, const VM::PXG::ListRow* b) {
    int32_t ia = 0, ib = 0;
    for (size_t i = 0; i < list->rowCount(); ++i) {
      if (list->row(static_cast<int32_t>(i)) == a) ia = static_cast<int32_t>(i);
      if (list->row(static_cast<int32_t>(i)) == b) ib = static_cast<int32_t>(i);
    }
    return ia < ib;
  });
  for (const VM::PXG::ListRow* row : rows) {
    SelectedConnection c;
    // The OSC markers are tested before the value is taken for an address. Turning this round
    // could send a marker into the pointer branch below.
    if (row->userData == kRowOscTarget || row->userData == kRowOscSource) {
      c.kind = row->userData;
      c.name = row->text[1];
    } else if (row->userData > 0) {
      // The row value is turned back into the entry it was made from, so the page's mEntries must
      // be unchanged since the rows were added. Source and target are copied out here, and the
      // result no longer needs the rows or the entries.
      const auto* entry = reinterpret_cast<const TCtrlConnectionEntry*>(row->userData);
      c.kind = 1;
      c.source = entry->mpSource;
      c.destination = entry->mpTarget;
    } else {
      // A row whose value is neither a marker nor a positive address stands for no connection and
      // is left out.
      continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// One undo step "Delete Connection" over the connections. A command that fails has rolled the
// group back in the history; exhausted memory while a command is made does the same here.
void DeleteConnections(TSModul* module, const std::vector<SelectedConnection>& selection) {
  // Leaves before the group is opened, so a delete with nothing selected adds no empty undo step.
  if (selection.empty()) return;
  TEnsemble* ensemble = module->mpEnsemble;
  // The history may be null. The commands are still issued then, only without a group around them.
  CommandHistory* history = GetCommandHistory(ensemble);
  if (history != nullptr) history->beginGroup(TStr("Delete Connection"));
  try {
    for (const SelectedConnection& c : selection) {
      if (c.kind == 1) {
        // An internal connection is deleted through the ensemble that owns its destination;
        // without a destination or owner it falls back to the ensemble of the module shown.
        TEnsemble* owner = c.destination != nullptr && c.destination->mpOwner != nullptr
                               ? c.destination->mpOwner->mpEnsemble : ensemble;
        ExecuteCommand(owner, new DelConnectionCommand(c.destination, c.source));
      } else if (c.kind == kRowOscTarget) {
        ExecuteCommand(ensemble, new DisconnectOscTargetCommand(module, TStr(c.name.c_str())));
      } else {
        ExecuteCommand(ensemble, new DisconnectOscSourceCommand(module, TStr(c.name.c_str())));
      }
    }
  } catch (const std::bad_alloc&) {
    // When `new` fails, ExecuteCommand has not been called and the history knows of no failure, so
    // the rollback has to come from here. The depth test leaves the history alone if no group is
    // open any more.
    if (history != nullptr && history->getGroupDepth() > 0) history->rollback();
  } catch (const std::exception&) {
    // Reported and rolled back by the history.
  }
  // Reached after success and after both handlers, as the counterpart of beginGroup above.
  if (history != nullptr) history->endGroup();
}

// The structure path of a module: its ancestors below the root, each with " : ", then its name.
std::string PathOf(const TSModul* module) {
  if (module == nullptr) return std::string();
  // The walk goes upwards and stops at the module without a parent, which is the root and is not
  // added. The chain is therefore innermost first and is read backwards: for root > A > B > C,
  // PathOf(C) collects B, A and gives "A : B : C". A module directly below the root gives just its
  // own name.
  std::vector<const TSModul*> chain;
  for (const TSModul* m = module->mpParent; m != nullptr && m->mpParent != nullptr; m = m->mpParent) chain.push_back(m);
  std::string text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += (*it)->mName.ToStd() + " : ";
  return text + module->mName.ToStd();
}

// The paths of the far ends of the selected internal connections, run together; the far end
// is the end whose owner is not `self`.
std::string SelectedPaths(VM::PXG::ListControl* list, const TSModul* self) {
  std::string text;
  for (const SelectedConnection& c : SelectedConnections(list)) {
    // OSC rows have no module at their far end and add nothing to the text.
    if (c.kind != 1) continue;
    const TSModul* source = c.source != nullptr ? c.source->mpOwner : nullptr;
    const TSModul* destination = c.destination != nullptr ? c.destination->mpOwner : nullptr;
    // For a connection of the module to itself the source is chosen, which is again the module, so
    // its own path appears. A missing far end adds an empty string.
    text += PathOf(destination == self ? source : destination);
  }
  return text;
}

// Hands the target back only if it has a control parameter, otherwise null. The update() methods
// that use it as their gate can dereference mpCtrlParam after it without another test.
TSModul* NullFor(TSModul* target) { return target != nullptr && target->mpCtrlParam != nullptr ? target : nullptr; }

}  // namespace

// Ties form names to functions that create them. Each call of such a function allocates a new
// form, and nothing here keeps or deletes it. The names have to match those used where the forms
// are asked for.
void RegisterSendReceiveFormTypes() {
  VM::PXG::RegisterFormType("SubReceiveInt", [] { return static_cast<VM::PXG::Form*>(new PrpSubReceiveIntForm()); });
  VM::PXG::RegisterFormType("SubReceiveExt", [] { return static_cast<VM::PXG::Form*>(new PrpSubReceiveExtForm()); });
  VM::PXG::RegisterFormType("SubMidiReceive", [] { return static_cast<VM::PXG::Form*>(new PrpSubReceiveMidiForm()); });
  VM::PXG::RegisterFormType("SubAutomation", [] { return static_cast<VM::PXG::Form*>(new PrpSubAutomationForm()); });
}

// ---- the external sub-page

void PrpSubReceiveExtForm::open() {
  PropertiesForm::open();
  // The base class opens on each call, but what follows is one-time set-up. Repeating it would
  // call addListener again on controls that already have this form as listener. The other open()
  // methods below are guarded in the same way.
  if (!takeFirstLoad()) return;
  mRemote = Fetch<VM::PXG::SwitchControl>(*this, kRemote);
  Listen(mRemote, this);
}

// Copies the module's state into the switch; the opposite direction runs through onControlEvent.
void PrpSubReceiveExtForm::update() {
  if (NullFor(mTarget) == nullptr) return;
  SetSwitch(mRemote, mTarget->IsRemote());
}

bool PrpSubReceiveExtForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (mTarget == nullptr || controlId != kRemote || eventId != kValueChanged) return false;
  TSModul* module = mTarget;
  const bool on = SwitchOn(data);
  // The lambda only builds the command and captures locals by reference, so it has to be called
  // before this handler returns. The same holds for the other RunPropertyCommand calls in these
  // pages.
  RunPropertyCommand(ensemble(), [&] { return new SetRemoteCmd(module, on); });
  return true;
}

// ---- the MIDI sub-page

namespace {
// Entry i is the control id of mSwitches[i]. open() fills the array in this order and
// switchControl() searches it the same way, so the table and the array have to keep the same
// length.
constexpr uint32_t kMidiSwitchIds[] = {9, 4, 7, 8, 16, 17, 23};
}

// This page edits a single controller number and uses the X accessors for it; the XY page binds
// the Y pair as well.
PrpSubReceiveMidiForm::PrpSubReceiveMidiForm() { mNumber.setAccessors(&TSModul::GetCtrlNumberX, &TSModul::SetCtrlNumberX); }

// Finds a cached switch by its control id. An id outside the table gives null, which SetSwitch
// ignores.
VM::PXG::SwitchControl* PrpSubReceiveMidiForm::switchControl(uint32_t id) const {
  for (size_t i = 0; i < std::size(kMidiSwitchIds); ++i)
    if (kMidiSwitchIds[i] == id) return mSwitches[i];
  return nullptr;
}

void PrpSubReceiveMidiForm::open() {
  PropertiesForm::open();
  if (!takeFirstLoad()) return;
  for (size_t i = 0; i < std::size(kMidiSwitchIds); ++i) {
    mSwitches[i] = Fetch<VM::PXG::SwitchControl>(*this, kMidiSwitchIds[i]);
    Listen(mSwitches[i], this);
  }
}

void PrpSubReceiveMidiForm::update() {
  // The controller number's handler is refreshed by the target hand-over, not here.
  if (NullFor(mTarget) == nullptr) return;
  SetSwitch(switchControl(kSoftTakeover), mTarget->GetSoftTakeover());
  SetSwitch(switchControl(kIncremental), mTarget->IsIncremental());
  SetSwitch(switchControl(kRemoteToMidi), mTarget->IsRemoteToMidi());
  SetSwitch(switchControl(kPanelToMidi), mTarget->IsPanelToMidi());
  // The three radios mirror one number: 0 controller, 1 aftertouch, 2 note. A type above 2 has no
  // radio here and leaves the three as they last stood.
  const int32_t type = mTarget->GetRemoteType();
  if (type > 2) return;
  SetSwitch(switchControl(kController), type == 0);
  SetSwitch(switchControl(kAftertouch), type == 1);
  SetSwitch(switchControl(kNote), type == 2);
}

// The four plain switches each become one command. The three radios share a path that turns the
// control id into a remote type.
bool PrpSubReceiveMidiForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (mTarget == nullptr || eventId != kValueChanged) return false;
  TSModul* module = mTarget;
  TEnsemble* e = ensemble();
  const bool on = SwitchOn(data);
  switch (controlId) {
    case kSoftTakeover: RunPropertyCommand(e, [&] { return new SetSoftTakeoverCmd(module, on); }); return true;
    case kIncremental: RunPropertyCommand(e, [&] { return new SetIncrementalCmd(module, on); }); return true;
    case kRemoteToMidi: RunPropertyCommand(e, [&] { return new SetRemoteToMidiCmd(module, on); }); return true;
    case kPanelToMidi: RunPropertyCommand(e, [&] { return new SetPanelToMidiCmd(module, on); }); return true;
    case kController:
    case kAftertouch:
    case kNote: {
      // The reverse of the mapping in update(): a click on kAftertouch gives type 1, and kNote is
      // what remains for 2.
      const int32_t type = controlId == kController ? 0 : controlId == kAftertouch ? 1 : 2;
      // A radio is not switched off by a click: it is shown on again.
      if (!on) {
        update();
        return true;
      }
      // Clicking the type already set runs no command and so adds nothing to undo. The old type is
      // read beforehand because the command takes both values.
      const int32_t current = module->GetRemoteType();
      if (current != type)
        RunPropertyCommand(e, [&] {
          auto* command = new SetRemoteTypeCmd(module, current, type);
          command->setName(TStr("Remote Type"));
          return command;
        });
      // The radios are separate switches and do not clear each other, so the two that were not
      // clicked are put out by hand.
      for (uint32_t other : {kController, kAftertouch, kNote})
        if (other != controlId) SetSwitch(switchControl(other), false);
      return true;
    }
    default: return false;
  }
}

// ---- the internal sub-page

void PrpSubReceiveIntForm::open() {
  PropertiesForm::open();
  if (!takeFirstLoad()) return;
  mList = Fetch<VM::PXG::ListControl>(*this, kList);
  mLearn[0] = Fetch<VM::PXG::SwitchControl>(*this, kLearnIn);
  mLearn[1] = Fetch<VM::PXG::SwitchControl>(*this, kLearnOut);
  mDelete = Fetch<VM::PXG::SwitchControl>(*this, kDelete);
  mPath = Fetch<VM::PXG::LabelControl>(*this, kPath);
  mSource = Fetch<VM::PXG::ButtonMenuControl>(*this, kSource);
  // mTarget_ with the underscore is the OSC target menu, while mTarget is the module the page
  // shows. The two are easily confused in the methods below.
  mTarget_ = Fetch<VM::PXG::ButtonMenuControl>(*this, kTarget);
  // The casts give the braced list one element type; pointers to different control classes could
  // not be deduced together. Controls that were not found are in it as null and are skipped by
  // Listen.
  for (VM::PXG::Control* c : {static_cast<VM::PXG::Control*>(mList), static_cast<VM::PXG::Control*>(mLearn[0]),
                              static_cast<VM::PXG::Control*>(mLearn[1]), static_cast<VM::PXG::Control*>(mDelete),
                              static_cast<VM::PXG::Control*>(mPath), static_cast<VM::PXG::Control*>(mSource),
                              static_cast<VM::PXG::Control*>(mTarget_)})
    Listen(c, this);
  // Widths and selection mode are set once here; update() later exchanges only the rows.
  SetUpList(mList, 110);
  SetText(mPath, "");
  ResetMenu(mSource, false, "disabled");
  ResetMenu(mTarget_, false, "disabled");
  // The page offers no learning.
  HideAndDisable(mLearn[0]);
  HideAndDisable(mLearn[1]);
}

// Rebuilds the page from the module: internal connections first, then the OSC rows and menus if
// OSC runs, and last the limits of the module type. Handlers call it after a change, so it has to
// cope with being run again and again.
void PrpSubReceiveIntForm::update() {
  if (NullFor(mTarget) == nullptr) return;
  TCtrlParam* param = mTarget->mpCtrlParam;
  SetText(mPath, "");
  mOsc = OscOf(ensemble());
  // Rows go before entries, since each internal row holds the address of an element of mEntries.
  // Clearing the entries first would leave rows pointing at nothing.
  if (mList != nullptr) mList->removeAllRows();
  mEntries.clear();
  param->GetFromText(mEntries);
  param->GetToText(mEntries);
  // Rows are added only after both calls have filled mEntries. An entry added later could move the
  // others and make the addresses kept in the rows wrong. The second column names the owner of the
  // end that is not this module's parameter.
  for (TCtrlConnectionEntry& entry : mEntries) {
    std::string other;
    if (entry.mpSource == param) other = OwnerName(entry.mpTarget);
    else if (entry.mpTarget == param) other = OwnerName(entry.mpSource);
    AddRow(mList, reinterpret_cast<std::intptr_t>(&entry), entry.mLabel.ToStd(), other);
  }
  const bool runs = Runs(mOsc);
  // Emptied even when OSC is off, so that no ident pointer from an earlier refresh stays in use.
  mIdents.clear();
  if (runs) {
    AddOscRows(mList, *mOsc, mTarget);
    ResetMenu(mSource, true, "select");
    ResetMenu(mTarget_, true, "select");
    FillTargetMenu(mTarget_, *mOsc, mIdents);
    // The module's own address is its name behind a slash, "/Cutoff" for a module named Cutoff. It
    // is offered first, and the loop below leaves it out of the collected addresses so that it is
    // not listed twice.
    const std::string own = "/" + mTarget->mName.ToStd();
    if (mSource != nullptr) {
      mSource->menu().addItem(own.c_str(), own.c_str(), 0);
      std::vector<TStr> addresses;
      if (TConnectionManager* c = ConnectionsOf(ensemble())) c->CollectOscAddresses(addresses);
      // Each source item has the value 0, because chooseSource works with the item's text and not
      // with its value.
      for (const TStr& address : addresses)
        if (address.ToStd() != own) mSource->menu().addItem(address.ToStd().c_str(), address.ToStd().c_str(), 0);
    }
    if (mIdents.empty()) DisableMenu(mTarget_, "no Osc Target");
  } else {
    ResetMenu(mSource, false, "disabled");
    ResetMenu(mTarget_, false, "disabled");
  }
  // Which menus the module type can use.
  switch (mTarget->mType) {
    case 27: case 30: case 33: case 36: case 82: ResetMenu(mSource, false, "disabled"); break;
    case 57: ResetMenu(mTarget_, false, "disabled"); break;
    default: break;
  }
  HideAndDisable(mLearn[0]);
  HideAndDisable(mLearn[1]);
}

// Connects the module to the OSC address picked, within one undoable command.
void PrpSubReceiveIntForm::chooseSource(int32_t index) {
  const VM::PXG::PopupMenuItem* item = mSource != nullptr ? mSource->menu().item(index) : nullptr;
  if (item != nullptr) {
    TSModul* module = mTarget;
    // The address is copied because update() below empties the menu, and `item` must not be used
    // after that.
    const TStr address(item->text.c_str());
    RunPropertyCommand(ensemble(), [&] { return new ConnectOscSourceCommand(module, address); });
  }
  // Runs even if no item was found, which puts the menu's text back to "select" or "disabled".
  update();
}

// Requires a running mOsc, which it dereferences without a test; onControlEvent checks this just
// before the call.
void PrpSubReceiveIntForm::chooseTarget(int32_t index) {
  const VM::PXG::PopupMenuItem* item = mTarget_ != nullptr ? mTarget_->menu().item(index) : nullptr;
  // The value is checked against mIdents because it serves as an index. With three idents the
  // values 0 to 2 pass.
  if (item != nullptr && item->userValue >= 0 && static_cast<size_t>(item->userValue) < mIdents.size()) {
    TOSCIdentEntry* entry = mIdents[static_cast<size_t>(item->userValue)];
    TSModul* module = mTarget;
    const std::string address = "/" + module->mName.ToStd();
    // The current value goes out once; undoing the connection does not take it back.
    mOsc->sendFloatMessage(kPageSendQueue, entry, address.c_str(), module->GetCtrlValue());
    // The connection is made by ident name and not by entry pointer, so the command does not
    // depend on the entry staying where it is.
    const TStr ident(entry->ident.c_str());
    RunPropertyCommand(ensemble(), [&] { return new ConnectOscTargetCommand(module, ident); });
  }
  update();
}

void PrpSubReceiveIntForm::deleteSelected() {
  // The selection is copied out of the rows before anything is deleted, and update() afterwards
  // replaces both rows and entries.
  const std::vector<SelectedConnection> selection = SelectedConnections(mList);
  if (selection.empty()) return;
  DeleteConnections(mTarget, selection);
  update();
}

// Rebuilds the path text from the whole selection each time, so deselecting rows shortens it
// again. Other list events are not consumed.
bool PrpSubReceiveIntForm::showPath(int eventId) {
  if (eventId != VM::PXG::kListSelected) return false;
  SetText(mPath, SelectedPaths(mList, mTarget));
  return true;
}

bool PrpSubReceiveIntForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (mTarget == nullptr) return false;
  // The list is handled before the value-changed test, as a selection arrives under another event
  // id and would be turned away there.
  if (controlId == kList) return showPath(eventId);
  if (eventId != kValueChanged) return false;
  // Fetched again for each event, since OSC may have been stopped or started after the last
  // update().
  mOsc = OscOf(ensemble());
  switch (controlId) {
    case kSource:
    case kTarget:
      // Without running OSC the choice is dropped and the page redrawn, which shows both menus as
      // disabled.
      if (!Runs(mOsc)) {
        update();
      } else if (controlId == kSource) {
        chooseSource(MenuIndex(data));
      } else {
        chooseTarget(MenuIndex(data));
      }
      return true;
    case kDelete: deleteSelected(); return true;
    case kPath: return true;
    default: return false;
  }
}

// ---- the automation sub-page

void PrpSubAutomationForm::open() {
  PropertiesForm::open();
  if (!takeFirstLoad()) return;
  mDisable = Fetch<VM::PXG::SwitchControl>(*this, 4);
  mId = Fetch<VM::PXG::ValueEditControl>(*this, 1);
  mValue = Fetch<VM::PXG::LabelControl>(*this, 62);
  Listen(mDisable, this);
  Listen(mId, this);
  HideAndDisable(mDisable);
  HideAndDisable(mId);
  for (uint32_t id : {62u, 2u, 3u, 5u})
    if (VM::PXG::Control* c = getControl(id)) c->setShown(false);
}

// ---- the XY page

namespace {
// Parallel to mSwitches, like the table of the MIDI sub-page. There is no note radio here, so the
// table is one entry shorter.
constexpr uint32_t kXYSwitchIds[] = {9, 4, 7, 8, 16, 17};
// Parallel to mLearn, which open() fills in this order.
constexpr uint32_t kXYLearnIds[] = {29, 25, 41, 42};
}

PrpSendReceiveXYForm::PrpSendReceiveXYForm() {
  // An XY module has two controller numbers, and each editor gets its own pair of accessors.
  mNumberX.setAccessors(&TSModul::GetCtrlNumberX, &TSModul::SetCtrlNumberX);
  mNumberY.setAccessors(&TSModul::GetCtrlNumberY, &TSModul::SetCtrlNumberY);
}

VM::PXG::SwitchControl* PrpSendReceiveXYForm::switchControl(uint32_t id) const {
  for (size_t i = 0; i < std::size(kXYSwitchIds); ++i)
    if (kXYSwitchIds[i] == id) return mSwitches[i];
  return nullptr;
}

void PrpSendReceiveXYForm::open() {
  PropertiesForm::open();
  if (!takeFirstLoad()) return;
  for (size_t i = 0; i < std::size(kXYSwitchIds); ++i) {
    mSwitches[i] = Fetch<VM::PXG::SwitchControl>(*this, kXYSwitchIds[i]);
    Listen(mSwitches[i], this);
  }
  mList = Fetch<VM::PXG::ListControl>(*this, kList);
  mDelete = Fetch<VM::PXG::SwitchControl>(*this, kDelete);
  mPath = Fetch<VM::PXG::LabelControl>(*this, kPath);
  Listen(mList, this);
  Listen(mDelete, this);
  Listen(mPath, this);
  for (size_t i = 0; i < std::size(kXYLearnIds); ++i) {
    mLearn[i] = Fetch<VM::PXG::SwitchControl>(*this, kXYLearnIds[i]);
    Listen(mLearn[i], this);
    // The learn switches are set up completely and hidden afterwards, so they take no part in the
    // page.
    if (mLearn[i] != nullptr) mLearn[i]->setToggles(true);
    HideAndDisable(mLearn[i]);
  }
  SetUpList(mList, 80);
  SetText(mPath, "");
}

void PrpSendReceiveXYForm::update() {
  if (NullFor(mTarget) == nullptr) return;
  SetSwitch(switchControl(kSoftTakeover), mTarget->GetSoftTakeover());
  SetSwitch(switchControl(kIncremental), mTarget->IsIncremental());
  SetSwitch(switchControl(kRemoteToMidi), mTarget->IsRemoteToMidi());
  SetSwitch(switchControl(kPanelToMidi), mTarget->IsPanelToMidi());
  // Two radios share the remote type: 0 lights the controller switch, and whatever else is stored
  // lights aftertouch. The MIDI sub-page tells three types apart.
  const bool controller = mTarget->GetRemoteType() == 0;
  SetSwitch(switchControl(kController), controller);
  SetSwitch(switchControl(kAftertouch), !controller);
  if (mList != nullptr && mList->rowCount() > 0) mList->removeAllRows();
  mEntries.clear();
  // `x` cannot be null after the test at the top. `y` may be, so each use of it is guarded.
  TCtrlParam* x = mTarget->mpCtrlParam;
  TCtrlParam* y = mTarget->mpCtrlParam2;
  // The order of these calls is the order of the rows: incoming for x, incoming for y, then
  // outgoing for x and for y. No row is made before all four are done, because rows keep entry
  // addresses.
  x->GetFromText(mEntries);
  if (y != nullptr) y->GetFromText(mEntries);
  x->GetToText(mEntries);
  if (y != nullptr) y->GetToText(mEntries);
  for (TCtrlConnectionEntry& entry : mEntries) {
    std::string other;
    // The null test on `y` matters for the comparison as well: with no second parameter, an entry
    // whose source is null would otherwise match it and be taken for one of this module's own. In
    // a connection between the module's two axes the source matches first and the owner of the
    // target is shown.
    if (entry.mpSource == x || (y != nullptr && entry.mpSource == y)) other = OwnerName(entry.mpTarget);
    else if (entry.mpTarget == x || (y != nullptr && entry.mpTarget == y)) other = OwnerName(entry.mpSource);
    AddRow(mList, reinterpret_cast<std::intptr_t>(&entry), entry.mLabel.ToStd(), other);
  }
}

// Shared by the two radios. It changes the type only if it differs, so that a repeated click adds
// no undo step, and puts out `other` in either case. The caller guarantees a target.
void PrpSendReceiveXYForm::chooseType(int32_t type, VM::PXG::SwitchControl* other) {
  TSModul* module = mTarget;
  const int32_t current = module->GetRemoteType();
  if (current != type)
    RunPropertyCommand(ensemble(), [&] {
      auto* command = new SetRemoteTypeCmd(module, current, type);
      command->setName(TStr("Remote Type"));
      return command;
    });
  SetSwitch(other, false);
}

bool PrpSendReceiveXYForm::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (mTarget == nullptr) return false;
  if (controlId == kExternal) return eventId == VM::PXG::kListSelected;
  if (eventId != kValueChanged) return false;
  TSModul* module = mTarget;
  TEnsemble* e = ensemble();
  const bool on = SwitchOn(data);
  switch (controlId) {
    case kIncremental: RunPropertyCommand(e, [&] { return new SetIncrementalCmd(module, on); }); return true;
    case kRemoteToMidi: RunPropertyCommand(e, [&] { return new SetRemoteToMidiCmd(module, on); }); return true;
    case kPanelToMidi: RunPropertyCommand(e, [&] { return new SetPanelToMidiCmd(module, on); }); return true;
    case kSoftTakeover: RunPropertyCommand(e, [&] { return new SetSoftTakeoverCmd(module, on); }); return true;
    case kController:
      // Only switching on picks a type; an off event is consumed without a command.
      if (on) chooseType(0, switchControl(kAftertouch));
      return true;
    case kAftertouch:
      if (on) chooseType(1, switchControl(kController));
      return true;
    case kDelete: {
      // Only internal connections are deleted from this page, so other kinds are filtered out
      // first. If nothing remains, DeleteConnections returns without opening a group.
      std::vector<SelectedConnection> selection = SelectedConnections(mList);
      selection.erase(std::remove_if(selection.begin(), selection.end(),
                                     [](const SelectedConnection& c) { return c.kind != 1; }),
                      selection.end());
      DeleteConnections(module, selection);
      return true;
    }
    case kPath: return true;
    default: return false;
  }
}

// ---- what the instrument and ensemble pages share

VM::PXG::ButtonMenuControl* SendReceiveInstrPage::menu(uint32_t id) const {
  // The four menus the base page uses come from the pointers cached in open(). Another id is
  // searched for in the form on each call and gives null if there is no such menu.
  switch (id) {
    case kInDevice: return mInDevice;
    case kOutDevice: return mOutDevice;
    case kSource: return mSource;
    case kTarget: return mTargetMenu;
    default: return Fetch<VM::PXG::ButtonMenuControl>(*this, id);
  }
}

VM::PXG::SwitchControl* SendReceiveInstrPage::switchControl(uint32_t id) const {
  return Fetch<VM::PXG::SwitchControl>(*this, id);
}

void SendReceiveInstrPage::open() {
  PropertiesForm::open();
  if (!takeFirstLoad()) return;
  mList = Fetch<VM::PXG::ListControl>(*this, kList);
  mPath = Fetch<VM::PXG::LabelControl>(*this, kPath);
  mMidiInSwitch = Fetch<VM::PXG::SwitchControl>(*this, kMidiIn);
  mMidiOutSwitch = Fetch<VM::PXG::SwitchControl>(*this, kMidiOut);
  mDelete = Fetch<VM::PXG::SwitchControl>(*this, kDelete);
  mInDevice = Fetch<VM::PXG::ButtonMenuControl>(*this, kInDevice);
  mOutDevice = Fetch<VM::PXG::ButtonMenuControl>(*this, kOutDevice);
  mSource = Fetch<VM::PXG::ButtonMenuControl>(*this, kSource);
  mTargetMenu = Fetch<VM::PXG::ButtonMenuControl>(*this, kTarget);
  for (VM::PXG::Control* c :
       {static_cast<VM::PXG::Control*>(mList), static_cast<VM::PXG::Control*>(mInDevice),
        static_cast<VM::PXG::Control*>(mOutDevice), static_cast<VM::PXG::Control*>(mMidiInSwitch),
        static_cast<VM::PXG::Control*>(mMidiOutSwitch), static_cast<VM::PXG::Control*>(mDelete),
        static_cast<VM::PXG::Control*>(mSource), static_cast<VM::PXG::Control*>(mTargetMenu),
        static_cast<VM::PXG::Control*>(mPath)})
    Listen(c, this);
  // One slot per pedal in the order of mPedals, with null kept for a missing switch. update()
  // pairs the two vectors by index, so skipping a null would shift the ones behind it.
  mPedalSwitches.clear();
  for (const Pedal& pedal : mPedals) {
    mPedalSwitches.push_back(Fetch<VM::PXG::SwitchControl>(*this, pedal.switchId));
    Listen(mPedalSwitches.back(), this);
  }
  SetUpList(mList, 110);
  if (mSource != nullptr) mSource->menu().clear();
  if (mTargetMenu != nullptr) mTargetMenu->menu().clear();
  // The derived page fetches its own controls here, after the shared ones are in place and within
  // the same one-time set-up.
  openOwn();
  SetText(mPath, "");
}

// Expects a menu that showDevices has already emptied, as the disabled cases leave the items
// alone. Each item carries the port index as its value and "Select All" carries -1: ports A=3 and
// B=5 give the values 3, 5, -1. With a single port there is no "Select All", since it would offer
// nothing more.
void SendReceiveInstrPage::fillDeviceMenu(VM::PXG::ButtonMenuControl* menu, bool active,
                                          const std::vector<std::pair<std::string, int32_t>>& ports, const TStr& choice) {
  if (menu == nullptr) return;
  if (!active) return DisableMenu(menu, "inactive");
  if (ports.empty()) return DisableMenu(menu, "None");
  for (const auto& [name, index] : ports) menu->menu().addItem(name.c_str(), name.c_str(), index);
  if (ports.size() > 1) menu->menu().addItem("Select All", "Select All", -1);
  menu->setTextString(choice.ToStd());
  menu->setEnabled(true);
}

void SendReceiveInstrPage::showDevices() {
  TInstr* instr = instrument();
  // Both menus are cleared before the audio test, so a disabled menu keeps no ports from an
  // earlier refresh.
  for (VM::PXG::ButtonMenuControl* menu : {mInDevice, mOutDevice})
    if (menu != nullptr) menu->menu().clear();
  if (mRoot == nullptr || !mRoot->IsAudioRunning()) {
    DisableMenu(mInDevice, "Audio Off");
    DisableMenu(mOutDevice, "Audio Off");
    return;
  }
  // The maps are sorted by port name, which is what puts the menus in alphabetical order.
  std::map<std::string, int32_t> inputs, outputs;
  mRoot->GetEnabledMidiPortNames(inputs, outputs);
  // At most 32 ports of each kind, in the order of their names.
  auto firstPorts = [](const std::map<std::string, int32_t>& ports) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& port : ports)
      if (out.size() < 32 && port.second >= 0 && port.second < 32) out.push_back(port);
    return out;
  };
  fillDeviceMenu(mInDevice, instr->GetMidiInActive() != 0, firstPorts(inputs), instr->GetReceivePortText());
  fillDeviceMenu(mOutDevice, instr->GetMidiOutActive() != 0, firstPorts(outputs), instr->GetSendPortText());
}

// Replaces the internal rows of the list. It clears the list before looking at the parameter, so
// an instrument without one still loses the rows of the module shown before.
void SendReceiveInstrPage::fillConnections() {
  TCtrlParam* param = mTarget->mpCtrlParam;
  if (mList != nullptr) mList->removeAllRows();
  mEntries.clear();
  // The ensemble's own instrument may come without a control parameter: it lists no internal
  // connection then.
  if (param == nullptr) return;
  param->CollectIncomingInstrConnections(mEntries);
  param->CollectOutgoingInstrConnections(mEntries);
  // A connection of the instrument to itself is both incoming and outgoing and can thus be
  // collected twice. The row keeps the first such entry, which is enough for deleting as it names
  // both ends.
  bool selfListed = false;
  for (TCtrlConnectionEntry& entry : mEntries) {
    const TSModul* source = entry.mpSource != nullptr ? entry.mpSource->mpOwner : nullptr;
    const TSModul* destination = entry.mpTarget != nullptr ? entry.mpTarget->mpOwner : nullptr;
    const auto value = reinterpret_cast<std::intptr_t>(&entry);
    if (source == mTarget && destination == mTarget) {
      // A connection of the instrument to itself is one row, however often it is listed.
      if (!selfListed) AddRow(mList, value, "self", mTarget->mName.ToStd());
      selfListed = true;
      continue;
    }
    // For an incoming connection the far end is the source, for an outgoing one the destination.
    // Without a module there, the name stays empty.
    const TSModul* far = destination == mTarget ? source : destination;
    AddRow(mList, value, entry.mLabel.ToStd(), far != nullptr ? far->mName.ToStd() : std::string());
  }
}

// Shows the instrument's whole state. The shared handlers end in it too, so it must not depend on
// which control was used. The derived page adds its part at the end through updateOwn().
void SendReceiveInstrPage::update() {
  if (mTarget == nullptr || instrument() == nullptr) return;
  TInstr* instr = instrument();
  mOsc = OscOf(ensemble());
  for (size_t i = 0; i < mPedals.size() && i < mPedalSwitches.size(); ++i) {
    // The getter is a member pointer from the pedal table, so one loop serves both the page with
    // three controllers and the page with one.
    const int32_t stored = (instr->*mPedals[i].get)();
    SetSwitch(mPedalSwitches[i], stored >= 0);
    // A controller switched off shows its number and cannot be typed into.
    if (auto* edit = Fetch<VM::PXG::ValueEditControl>(*this, mPedals[i].editId)) {
      // A negative stored value stands for "off" and still contains the number: -65 is shown as
      // 64, since 65 - 1 = 64.
      edit->setValue(static_cast<float>(stored >= 0 ? stored : -stored - 1), false, 0, nullptr, true);
      edit->setEnabled(stored >= 0);
    }
  }
  SetSwitch(mMidiInSwitch, instr->GetMidiInActive() != 0);
  SetSwitch(mMidiOutSwitch, instr->GetMidiOutActive() != 0);
  showDevices();
  // The instruments of the ensemble, depth-first from the root.
  ResetMenu(mSource, true, "select");
  mSources.clear();
  if (TSModul* root = mTarget->mpEnsemble != nullptr ? mTarget->mpEnsemble->GetRootModule() : nullptr)
    root->CollectInstruments(mSources);
  if (mSource != nullptr)
    for (size_t i = 0; i < mSources.size(); ++i) {
      // The item value is the index into mSources, which chooseSource uses to find the instrument
      // again. The OSC addresses added further down have the value -1 and are told apart by it.
      const std::string name = mSources[i] == mTarget ? "Self" : mSources[i]->mName.ToStd();
      mSource->menu().addItem(name.c_str(), name.c_str(), static_cast<int32_t>(i));
    }
  // Must run before AddOscRows, because it empties the list that the OSC rows are appended to.
  fillConnections();
  mIdents.clear();
  if (!Runs(mOsc)) {
    DisableMenu(mTargetMenu, "disabled");
    // The source menu also lists instruments, which need no OSC, so it is disabled only if it has
    // no item at all.
    if (mSource != nullptr && mSource->menu().itemCount() == 0) DisableMenu(mSource, "disabled");
  } else {
    AddOscRows(mList, *mOsc, mTarget);
    ResetMenu(mTargetMenu, true, "select");
    FillTargetMenu(mTargetMenu, *mOsc, mIdents);
    std::vector<TStr> addresses;
    if (TConnectionManager* c = ConnectionsOf(ensemble())) c->CollectOscAddresses(addresses);
    if (mSource != nullptr)
      for (const TStr& address : addresses) mSource->menu().addItem(address.ToStd().c_str(), address.ToStd().c_str(), -1);
    if (mSource != nullptr && mSource->menu().itemCount() == 0) DisableMenu(mSource, "no Source");
    if (mIdents.empty()) DisableMenu(mTargetMenu, "no Osc Target");
  }
  updateOwn();
}

// Handles both directions. The item's value is a port index, or -1 for "Select All".
void SendReceiveInstrPage::chooseDevice(bool output, int32_t index) {
  VM::PXG::ButtonMenuControl* menu = output ? mOutDevice : mInDevice;
  const VM::PXG::PopupMenuItem* item = menu != nullptr ? menu->menu().item(index) : nullptr;
  if (item == nullptr) return;
  TInstr* instr = instrument();
  const int32_t v = item->userValue;
  // Picking port 3 gives all = 0 and v = 3; "Select All" gives all = 1 and v = -1.
  const int32_t all = v == -1 ? 1 : 0;
  const char* group = output ? "MIDI Out Device" : "MIDI In Device";
  // Two commands belong to one choice, first the "all ports" flag and then the port, so they run
  // in one named group. If the first does not succeed, the `return` leaves the lambda and the port
  // is not touched.
  RunPropertyGroup(ensemble(), group, [&] {
    if (output) {
      if (!RunPropertyCommand(ensemble(), [&] { return new SetAllMidiOutPortsCmd(instr, instr->GetAllMidiOutPorts(), all); }))
        return;
      // The old port is read when the command is built, after the flag command has succeeded.
      RunPropertyCommand(ensemble(), [&] { return new SetMidiOutPortCmd(instr, instr->GetMidiOutPortField(), v); });
    } else {
      if (!RunPropertyCommand(ensemble(), [&] { return new SetAllMidiInPortsCmd(instr, instr->GetAllMidiInPorts(), all); }))
        return;
      RunPropertyCommand(ensemble(), [&] { return new SetMidiInPortCmd(instr, instr->GetMidiInPort(), v); });
    }
  });
}

// Switches a controller on or off without losing its number. It does nothing if the stored sign
// already agrees with the switch.
void SendReceiveInstrPage::switchPedal(const Pedal& pedal, bool on) {
  TInstr* instr = instrument();
  const int32_t stored = (instr->*pedal.get)();
  // Off keeps the number as -n-1; on gives it back.
  if (on == (stored >= 0)) return;
  // The same formula works both ways: 64 becomes -65 and -65 becomes 64. The extra 1 is needed for
  // controller 0, which turns into -1 and can still be told from "on".
  const int32_t next = -stored - 1;
  // The return type is spelled out because the branches return pointers to different command
  // classes, from which a lambda cannot deduce one type.
  RunPropertyCommand(ensemble(), [&]() -> BaseCommand* {
    // `kind` comes from the pedal tables in the constructors: 0 sustain, 1 hold, 2 morph. It has
    // to agree with the getter in the same table row, or the value of one controller would be
    // written to another.
    switch (pedal.kind) {
      case 0: return new SetSustainCtrlCmd(instr, stored, next);
      case 1: return new SetHoldCtrlCmd(instr, stored, next);
      default: return new SetMorphCtrlCmd(instr, stored, next);
    }
  });
}

void SendReceiveInstrPage::chooseSource(int32_t index) {
  const VM::PXG::PopupMenuItem* item = mSource != nullptr ? mSource->menu().item(index) : nullptr;
  if (item == nullptr) return;
  TSModul* module = mTarget;
  // -1 marks an OSC address, whose text is the address itself. Other values are indices into
  // mSources.
  if (item->userValue == -1) {
    if (!Runs(mOsc)) return;
    const TStr address(item->text.c_str());
    RunPropertyCommand(ensemble(), [&] { return new ConnectOscSourceCommand(module, address); });
    return;
  }
  if (item->userValue < 0 || static_cast<size_t>(item->userValue) >= mSources.size()) return;
  TSModul* chosen = mSources[static_cast<size_t>(item->userValue)];
  // The instrument has to have a control parameter, because that is the end the connection is
  // attached to.
  if (chosen == nullptr || chosen->mType != kTypeInstrument || chosen->mpCtrlParam == nullptr) return;
  // The module shown receives and the chosen one sends. AddConnectionCommand takes the receiver
  // first, just as DelConnectionCommand takes the destination first. Choosing "Self" makes both
  // the same parameter.
  TCtrlParam* receiver = module->mpCtrlParam;
  TCtrlParam* sender = chosen->mpCtrlParam;
  if (receiver == nullptr) return;
  RunPropertyCommand(ensemble(), [&] { return new AddConnectionCommand(receiver, sender); });
}

void SendReceiveInstrPage::chooseTarget(int32_t index) {
  // Keeps mOsc from being used below when it is null or stopped.
  if (!Runs(mOsc)) return;
  const VM::PXG::PopupMenuItem* item = mTargetMenu != nullptr ? mTargetMenu->menu().item(index) : nullptr;
  if (item == nullptr || item->userValue < 0 || static_cast<size_t>(item->userValue) >= mIdents.size()) return;
  TOSCIdentEntry* entry = mIdents[static_cast<size_t>(item->userValue)];
  TSModul* module = mTarget;
  const std::string address = "/" + module->mName.ToStd();
  // Three zeros go out to the new target before the connection is made. This message lies outside
  // the command, so undo does not concern it.
  mOsc->sendFloat3Message(kPageSendQueue, entry, address.c_str(), 0.0f, 0.0f, 0.0f);
  const TStr ident(entry->ident.c_str());
  RunPropertyCommand(ensemble(), [&] { return new ConnectOscTargetCommand(module, ident); });
}

bool SendReceiveInstrPage::showPath(int eventId) {
  if (eventId != VM::PXG::kListSelected) return false;
  SetText(mPath, SelectedPaths(mList, mTarget));
  return true;
}

// Cases that `break` go on to the common update() at the end; those that return have either
// nothing to redraw or do it themselves.
bool SendReceiveInstrPage::onControlEvent(uint32_t controlId, int eventId, void* data) {
  if (mTarget == nullptr || instrument() == nullptr) return false;
  if (controlId == kList) return showPath(eventId);
  if (eventId != kValueChanged) return false;
  TInstr* instr = instrument();
  TEnsemble* e = ensemble();
  const bool on = SwitchOn(data);
  // Refreshed before the switch because chooseSource and chooseTarget read the member.
  mOsc = OscOf(e);
  switch (controlId) {
    case kMidiOut:
      RunPropertyCommand(e, [&] { return new SetMidiOutActiveCmd(instr, instr->GetMidiOutActive(), on ? 1 : 0); });
      break;
    case kMidiIn:
      RunPropertyCommand(e, [&] { return new SetMidiInActiveCmd(instr, instr->GetMidiInActive(), on ? 1 : 0); });
      break;
    case kInDevice: chooseDevice(false, MenuIndex(data)); break;
    case kOutDevice: chooseDevice(true, MenuIndex(data)); break;
    case kSource: chooseSource(MenuIndex(data)); break;
    case kTarget:
      if (!Runs(mOsc)) return true;
      chooseTarget(MenuIndex(data));
      break;
    case kDelete: DeleteConnections(mTarget, SelectedConnections(mList)); return true;
    case kPath: return true;
    // Ids that are not shared are tried as pedal switches first and then offered to the derived
    // page. An id it does not know is reported as not consumed.
    default: {
      for (size_t i = 0; i < mPedals.size(); ++i)
        if (mPedals[i].switchId == controlId) {
          switchPedal(mPedals[i], on);
          update();
          return true;
        }
      if (!ownEvent(controlId, on, MenuIndex(data))) return false;
      return true;
    }
  }
  update();
  return true;
}

// ---- the instrument page

PrpSendReceiveInstForm::PrpSendReceiveInstForm(TQuorbel* root)
    : SendReceiveInstrPage(root, {{kSustainOn, kSustain, &TInstr::GetSustainController, 0},
                                  {kHoldOn, kHold, &TInstr::GetHoldController, 1},
                                  {kMorphOn, kMorph, &TInstr::GetMorphController, 2}}) {
  // Each value editor is bound to a getter and setter of the instrument. The hold, sustain and
  // morph numbers are the same ones the pedal switches turn negative, and update() disables their
  // editors while they are off.
  mReceive.setAccessors(&TInstr::GetReceiveChannelDisplay, &TInstr::SetReceiveChannel);
  mSend.setAccessors(&TInstr::GetSendChannelDisplay, &TInstr::SetSendChannel);
  mShift.setAccessors(&TInstr::GetNoteShift, &TInstr::SetNoteShift);
  mLower.setAccessors(&TInstr::GetLowerNote, &TInstr::SetLowerNote);
  mUpper.setAccessors(&TInstr::GetUpperNote, &TInstr::SetUpperNote);
  mHold.setAccessors(&TInstr::GetHoldController, &TInstr::SetHoldController);
  mSustain.setAccessors(&TInstr::GetSustainController, &TInstr::SetSustainController);
  mMorph.setAccessors(&TInstr::GetMorphController, &TInstr::SetMorphController);
}

void PrpSendReceiveInstForm::openOwn() {
  mAll = Fetch<VM::PXG::ButtonMenuControl>(*this, kAll);
  mNone = Fetch<VM::PXG::ButtonMenuControl>(*this, kNone);
  Listen(mAll, this);
  Listen(mNone, this);
  // The automation group is not offered.
  HideAndDisable(getControl(29));
  HideAndDisable(getControl(26));
  HideAndDisable(getControl(45));
  for (uint32_t id : {66u, 62u, 60u, 61u})
    if (VM::PXG::Control* c = getControl(id)) c->setShown(false);
  for (VM::PXG::ButtonMenuControl* menu : {mAll, mNone}) {
    if (menu == nullptr) continue;
    menu->menu().clear();
    // The values count up from 0 in the order of the texts, and ownEvent switches on the same
    // numbers. A new text must go at the end or be matched there.
    int32_t value = 0;
    for (const char* text : {"Incremental", "Softtakeover", "Midi In Active", "Panel To Midi Out", "Remote To Midi Out"})
      menu->menu().addItem(text, text, value++);
  }
}

// Puts the captions back on each refresh, so the two menus go on looking like buttons and do not
// show the last item chosen.
void PrpSendReceiveInstForm::updateOwn() {
  if (mAll != nullptr) mAll->setTextString("ALL");
  if (mNone != nullptr) mNone->setTextString("NONE");
}

bool PrpSendReceiveInstForm::ownEvent(uint32_t controlId, bool, int32_t index) {
  if (controlId != kAll && controlId != kNone) return false;
  TInstr* instr = instrument();
  // Both menus offer the same five settings; the menu itself decides the direction. Item 1 of kAll
  // turns soft takeover on throughout, item 1 of kNone turns it off.
  const bool on = controlId == kAll;
  // These setters are called directly on the instrument and not through RunPropertyCommand. An
  // index outside 0 to 4, such as the -1 for missing data, changes nothing.
  switch (index) {
    case 0: instr->SetIncrementalAll(on); break;
    case 1: instr->SetSoftTakeoverAll(on); break;
    case 2: instr->SetMidiInActiveAll(on); break;
    case 3: instr->SetPanelToMidiAll(on); break;
    case 4: instr->SetRemoteToMidiAll(on); break;
    default: break;
  }
  // Needed here because the shared handler returns right after ownEvent without refreshing.
  update();
  return true;
}

// ---- the ensemble page

PrpSendReceiveEnsForm::PrpSendReceiveEnsForm(TQuorbel* root)
    : SendReceiveInstrPage(root, {{kMorphOn, kMorph, &TInstr::GetMorphController, 2}}) {
  // The ensemble page reuses the instrument page's handling with fewer editors and with morph as
  // its only switchable controller.
  mReceive.setAccessors(&TInstr::GetReceiveChannelDisplay, &TInstr::SetReceiveChannel);
  mMorph.setAccessors(&TInstr::GetMorphController, &TInstr::SetMorphController);
  mSend.setAccessors(&TInstr::GetSendChannelDisplay, &TInstr::SetSendChannel);
}

void PrpSendReceiveEnsForm::openOwn() {
  mSync = Fetch<VM::PXG::SwitchControl>(*this, kExternalSync);
  Listen(mSync, this);
}

void PrpSendReceiveEnsForm::updateOwn() {
  TAudioEngine* engine = GetAudioEngine(ensemble());
  // Without an audio engine the switch is shown as off.
  SetSwitch(mSync, engine != nullptr && engine->GetExternalSync());
}

// Consumes the event even when there is no engine to take the value.
bool PrpSendReceiveEnsForm::ownEvent(uint32_t controlId, bool on, int32_t) {
  if (controlId != kExternalSync) return false;
  // Straight into the engine, not undoable.
  if (TAudioEngine* engine = GetAudioEngine(ensemble())) engine->SetExternalSync(on);
  return true;
}

// ---- the stacked page

void PropertiesSendReceiveForm::open() {
  // Read before the base class opens the form, so that it tells the state on entry.
  const bool first = !isOpen();
  PropertiesStackedForm::open();
  // mModule doubles as the sign that the sub-pages exist. They are created only once, however
  // often the form is closed and opened again.
  if (!first || mModule != nullptr) return;
  mModule = new PrpSendReceiveModuleForm();
  mConnect = new PrpSendReceiveConnectForm();
  mXY = new PrpSendReceiveXYForm();
  mEmpty = new PropertiesForm();
  mInstrument = new PrpSendReceiveInstForm(mRoot);
  mEnsemble = new PrpSendReceiveEnsForm(mRoot);
  const struct {
    PropertiesForm* page;
    uint32_t formId;
    bool shown;
  } pages[] = {{mModule, PrpSendReceiveModuleForm::kFormId, false}, {mConnect, PrpSendReceiveConnectForm::kFormId, false},
               {mXY, PrpSendReceiveXYForm::kFormId, false},         {mEmpty, kEmptyFormId, false},
               {mInstrument, PrpSendReceiveInstForm::kFormId, true}, {mEnsemble, PrpSendReceiveEnsForm::kFormId, true}};
  for (const auto& p : pages) {
    // Each page gets the resource provider before it is loaded, since loading builds it from its
    // form id.
    p.page->setResourceProvider(resourceProvider());
    loadAndAddFormBelow(p.page, p.formId, p.shown);
  }
  showForm(mInstrument, true);
}

// Drops the module from this form and from every sub-page, each of which holds its own pointer to
// it. The pages defined here ignore updates and control events while their target is null. Before
// the first open() the page pointers are null and are skipped.
void PropertiesSendReceiveForm::forgetTarget() {
  setTarget(nullptr, 0);
  for (PropertiesForm* page : {static_cast<PropertiesForm*>(mModule), static_cast<PropertiesForm*>(mConnect),
                               static_cast<PropertiesForm*>(mXY), mEmpty, static_cast<PropertiesForm*>(mInstrument),
                               static_cast<PropertiesForm*>(mEnsemble)})
    if (page != nullptr) page->setTarget(nullptr, 0);
}

// Chooses the sub-page by module type. Anything not listed, and no target at all, gives the empty
// page, so a new type has to be added here to get controls. The result is null before open() has
// created the pages.
PropertiesForm* PropertiesSendReceiveForm::selectPage(TSModul* target) {
  if (target == nullptr) return mEmpty;
  switch (target->mType) {
    case 12: case 20: case 22: case 23: case 24: case 523: return mModule;
    // Among these are the types whose menus PrpSubReceiveIntForm::update() switches off, so the
    // two lists should be compared when either changes.
    case 13: case 14: case 27: case 30: case 33: case 36: case 57: case 82: return mConnect;
    case 25: return mXY;
    // The root module is an instrument too but stands for the ensemble and gets its page. The cast
    // is needed because the two page classes are siblings, and the conditional operator finds no
    // common pointer type for them by itself.
    case kTypeInstrument: return target->IsRootModule() ? static_cast<PropertiesForm*>(mEnsemble) : mInstrument;
    default: return mEmpty;
  }
}

}  // namespace app
