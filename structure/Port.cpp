// Ports and wires: construction, naming, the connection rules, muting and the terminal walks.
#include "structure/Port.h"

#include "base/MessageBox.h"
#include "structure/ModuleDefinition.h"
#include "structure/PortBinding.h"
#include "structure/PortInternal.h"
#include "structure/TInstr.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

using namespace PortTypeIds;

namespace {

// Longest chain of pass-through inputs FindRealSource follows; a longer chain can only be a
// cycle through terminals (which a damaged file can hold).
constexpr int32_t kMaxRealSourceSteps = kMaxCollectedTargets;
// Depth limit of the sink walks through terminals.
constexpr int32_t kMaxSinkDepth = 64;

// The ports of these two containers stand for In and Out terminals among their children, so many
// functions below treat them apart from ordinary modules.
bool IsStructure(const TSModul* m) { return m->mType == kMacro || m->mType == kInstrument; }

// An index out of range gives null, so the -1 of a failed GetTerminalChild can be passed in
// unchecked.
TSModul* ChildAt(const TSModul* m, int32_t i) {
  return (i >= 0 && i < m->mNumChildren) ? m->mppChild[i] : nullptr;
}

// Also accepts a null module, which lets callers pass a parent or a looked-up child directly.
TOutPort* OutputAt(const TSModul* m, int32_t i) {
  return (m != nullptr && i >= 0 && i < m->mNumOutPorts) ? m->mppOutPort[i] : nullptr;
}

TInPort* InputAt(const TSModul* m, int32_t i) {
  return (m != nullptr && i >= 0 && i < m->mNumInPorts) ? m->mppInPort[i] : nullptr;
}

// Table entries may leave a text null; the port then gets an empty one.
const char* Text(const char* s) { return s != nullptr ? s : ""; }

// The count is kept outside the functions because the recursion also runs through
// TSModul::ReachesSink, which takes no depth argument.
int32_t gSinkDepth = 0;  // depth of the running sink walk (GUI thread only)

// Input and output steps both count, so a hop from an output to an input uses two of the 64
// levels. The destructor restores the count on early returns as well.
struct SinkDepthGuard {
  SinkDepthGuard() { ++gSinkDepth; }
  ~SinkDepthGuard() { --gSinkDepth; }
  bool TooDeep() const { return gSinkDepth > kMaxSinkDepth; }
};

// Marks a pass-through input as being on the current walk path, so that a cycle through
// terminals ends instead of running forever; the mark is taken off when the step returns.
struct PathMark {
  // The caller must have found the mark at 0. The destructor clears it unconditionally, so marking
  // the same input twice would lift the outer mark too early.
  explicit PathMark(TInPort* in) : mpIn(in) { in->mWalkMark = 1; }
  ~PathMark() { mpIn->mWalkMark = 0; }
  TInPort* mpIn;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared by the port sources.

namespace portdetail {

bool IsMonoOrOneVoice(const TSModul* m) {
  return m->IsMonophonic() || m->GetInstrumentVoices() == 1;
}

// The selected Send takes precedence; the stored name is the fallback, looked up in the Receive's
// own instrument. Null when neither leads to a Send.
TSModul* FindSendOfReceive(const TSModul* receive) {
  if (receive->mpSelectedSend != nullptr) return receive->mpSelectedSend;
  if (receive->mpInstr == nullptr) return nullptr;
  return receive->mpInstr->FindSendByName(receive->mReceiveSendName);
}

void ShowPortMessage(int32_t id) { ShowMessageId(static_cast<unsigned>(id)); }

}  // namespace portdetail

using namespace portdetail;

// ---------------------------------------------------------------------------------------------
// Construction and destruction.

TInPort::TInPort(TSModul* owner) : mpOwner(owner) {}

TInPort::~TInPort() {
  // The wire field is cleared and the source forgets the pair; the wire is destroyed here so
  // that it does not leak.
  DetachFromSourceNoWalk();
  mpRealSource = nullptr;
  mpRealSourceMem = nullptr;
  mpAuxMem = nullptr;
}

// Leaves out the marking of concerned inputs, so it can serve the destructors. The fields are
// cleared first, then the source drops its pair, and the wire is deleted last because the source's
// list points to it until then. Without a source there is nothing to remove, and deleting a null
// wire does nothing.
void TInPort::DetachFromSourceNoWalk() {
  Wire* wire = mpWire;
  TOutPort* source = mpSource;
  mpWire = nullptr;
  mpSource = nullptr;
  mSourceModuleIndex = -1;
  mSourcePortIndex = -1;
  if (source != nullptr) source->RemoveConnection(this);
  delete wire;
}

TOutPort::TOutPort(TSModul* owner) : mpOwner(owner) {}

TOutPort::~TOutPort() {
  // Each connected input lets go of this output directly: a Disconnect that the input refuses
  // (source index -1) must not leave this loop running.
  while (mNumConnections > 0) {
    // Taking the last pair saves RemoveConnection from moving the ones behind it.
    TInPort* in = mppInput[mNumConnections - 1];
    if (in->mpSource == this) {
      // The input loses its signal and must be updated; with no source left, the polyphony block
      // has no ground either.
      in->mFlags |= kInNeedsUpdate;
      in->mFlags &= ~kInPolyBlocked;
      in->DetachFromSourceNoWalk();  // removes the pair from this output
    } else {  // a pair the input does not hold: drop it (the wire is the input's)
      mppInput[mNumConnections - 1] = nullptr;
      mppWire[mNumConnections - 1] = nullptr;
      --mNumConnections;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Definitions and naming.

void TInPort::InitFromDefinition(const InPortEntry* entry) {
  // Without an entry the port keeps what it has.
  if (entry == nullptr) return;
  // The number comes from the port's place in the owner's array, so the port must be entered there
  // first. Otherwise GetIndex gives -1 and the table's label is used.
  if (!SetNumberedName()) mName.Assign(Text(entry->label));
  mDescription.Assign(Text(entry->description));
  mState = entry->kind;
  mRoutineId = entry->routineId;
}

void TInPort::RefreshFromDefinition(const InPortEntry* entry) {
  if (entry == nullptr) return;
  // A name that did not come from the table survives the refresh, unless the entry says that
  // labels are not kept. The description follows the same rule with its own flag.
  if ((mFlags & kInNameIsEntry) != 0 || entry->labelKept == 0) mName.Assign(Text(entry->label));
  if ((mFlags & kInDescIsEntry) != 0 || entry->descriptionKept == 0)
    mDescription.Assign(Text(entry->description));
  mState = entry->kind;
  mRoutineId = entry->routineId;
}

void TOutPort::InitFromDefinition(const OutPortEntry* entry) {
  if (entry == nullptr) return;
  if (!SetNumberedName()) mName.Assign(Text(entry->label));
  mDescription.Assign(Text(entry->description));
  mState = entry->kind;
  mValueCell = entry->valueCell;
}

void TOutPort::RefreshFromDefinition(const OutPortEntry* entry) {
  if (entry == nullptr) return;
  if ((mFlags & kOutNameIsEntry) != 0 || entry->labelKept == 0) mName.Assign(Text(entry->label));
  if ((mFlags & kOutDescIsEntry) != 0 || entry->descriptionKept == 0)
    mDescription.Assign(Text(entry->description));
  // An adaptive module's output keeps its current state and value cell, since the table's entry
  // need not match the mode the module is in.
  ModuleDefinition* def = mpOwner->GetDefinition();
  if (def == nullptr || !def->IsAdaptive()) {
    mState = entry->kind;
    mValueCell = entry->valueCell;
  }
}

bool TInPort::NumberedName(int32_t type, int32_t index, int32_t count, TStr& out) {
  // Input 0 is not one of the numbered inputs and keeps its label.
  if (index <= 0) return false;
  if (type == kSelector) {
    // Numbers start at 0 for input 1. With 11 inputs the last is "9"; with 12 it is "10", and the
    // shorter numbers are padded to two places.
    out.Format(count < 12 ? "%d" : "%2d", index - 1);
    return true;
  }
  if (type == kCrossfade) {
    // The inputs form pairs, named by pair number and side: inputs 1, 2 and 3 become "0 0", "0 1"
    // and "1 0". With 22 inputs, input 21 is "10 0", the first to need two digits.
    out.Format(count < 22 ? "%d %s" : "%2d %s", (index - 1) / 2, (index % 2) != 0 ? "0" : "1");
    return true;
  }
  return false;
}

bool TOutPort::NumberedName(int32_t type, int32_t index, int32_t count, TStr& out) {
  if (index < 0) return false;
  if (type == kDistributor || type == kCrossfade) {
    // Outputs are numbered from index 0, so 10 outputs end at "9" and the eleventh is the first to
    // need two places.
    out.Format(count < 11 ? "%d" : "%2d", index);
    return true;
  }
  return false;
}

// Returns false and leaves the name alone when the type or the index has no number; the caller
// then uses the label.
bool TInPort::SetNumberedName() {
  TStr name;
  if (!NumberedName(mpOwner->mType, GetIndex(), mpOwner->mNumInPorts, name)) return false;
  mName = name;
  return true;
}

bool TOutPort::SetNumberedName() {
  TStr name;
  if (!NumberedName(mpOwner->mType, GetIndex(), mpOwner->mNumOutPorts, name)) return false;
  mName = name;
  return true;
}

namespace {

// A structure module's port name is also the label of the terminal that stands for it.
void NameTerminal(TSModul* owner, int32_t terminalChild, const TStr& text) {
  // A port without a terminal passes -1, for which ChildAt gives null; the window is refreshed all
  // the same.
  if (IsStructure(owner)) {
    if (TSModul* term = ChildAt(owner, terminalChild)) {
      term->mName = text;
      term->UpdateStructureItem(0);
    }
  }
  owner->RefreshStructureWindow();
}

void DescribeTerminal(TSModul* owner, int32_t terminalChild, const TStr& text) {
  if (IsStructure(owner)) {
    if (TSModul* term = ChildAt(owner, terminalChild)) term->mInfo = text;
  }
}

}  // namespace

// The root controller hears of a port's new label when the port's module is in the structure.
static IEnsembleOwner* RenameListener(const TSModul* owner) {
  // A module may lack an ensemble, and an ensemble may lack an owner; either way nobody is told.
  IEnsembleOwner* listener = owner->mpEnsemble != nullptr ? owner->mpEnsemble->GetOwner() : nullptr;
  return listener != nullptr && owner->IsInEnsembleTree() ? listener : nullptr;
}

// The listener is called last, so it finds both the port and its terminal with the new name.
void TInPort::SetName(const TStr& text) {
  mName = text;
  NameTerminal(mpOwner, GetTerminalChild(), text);
  if (IEnsembleOwner* listener = RenameListener(mpOwner)) listener->OnInPortRenamed(this);
}

void TInPort::SetDescription(const TStr& text) {
  mDescription = text;
  DescribeTerminal(mpOwner, GetTerminalChild(), text);
}

void TOutPort::SetName(const TStr& text) {
  mName = text;
  NameTerminal(mpOwner, GetTerminalChild(), text);
  if (IEnsembleOwner* listener = RenameListener(mpOwner)) listener->OnOutPortRenamed(this);
}

void TOutPort::SetDescription(const TStr& text) {
  mDescription = text;
  DescribeTerminal(mpOwner, GetTerminalChild(), text);
}

// Searched anew on each call, so it stays right when ports are moved or removed. -1 means that the
// owner does not list this port.
int32_t TInPort::GetIndex() const {
  for (int32_t i = 0; i < mpOwner->mNumInPorts; ++i)
    if (mpOwner->mppInPort[i] == this) return i;
  return -1;
}

int32_t TOutPort::GetIndex() const {
  for (int32_t i = 0; i < mpOwner->mNumOutPorts; ++i)
    if (mpOwner->mppOutPort[i] == this) return i;
  return -1;
}

// The link is the terminal's mTerminalIndex, not its place among the children: for port 2 the
// result may be child 7. The first match counts, and -1 means that there is none.
int32_t TInPort::GetTerminalChild() const {
  int32_t index = GetIndex();
  if (index < 0) return -1;
  for (int32_t i = 0; i < mpOwner->mNumChildren; ++i) {
    const TSModul* c = mpOwner->mppChild[i];
    if (c != nullptr && c->mType == kIn && c->mTerminalIndex == index) return i;
  }
  return -1;
}

int32_t TOutPort::GetTerminalChild() const {
  int32_t index = GetIndex();
  if (index < 0) return -1;
  for (int32_t i = 0; i < mpOwner->mNumChildren; ++i) {
    const TSModul* c = mpOwner->mppChild[i];
    if (c != nullptr && c->mType == kOut && c->mTerminalIndex == index) return i;
  }
  return -1;
}

IPDefinition* TInPort::GetDefinition() const {
  ModuleDefinition* def = mpOwner->GetDefinition();
  int32_t index = GetIndex();
  if (def == nullptr || index < 0) return nullptr;
  return def->GetInPortDefinition(index);
}

OPDefinition* TOutPort::GetDefinition() const {
  ModuleDefinition* def = mpOwner->GetDefinition();
  int32_t index = GetIndex();
  if (def == nullptr || index < 0) return nullptr;
  return def->GetOutPortDefinition(index);
}

// A definition takes precedence over the type's static table. The index is checked against the
// table because a module can have more ports than the table has entries; those get null.
const InPortEntry* TInPort::GetPortEntry() const {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mpOwner->mType);
  if (d == nullptr || d->portTablesNamePorts == 0) return nullptr;
  if (IPDefinition* def = GetDefinition()) return def->GetPortEntry();
  int32_t index = GetIndex();
  if (index < 0 || d->inPorts == nullptr || index >= d->inPorts->count) return nullptr;
  return &d->inPorts->entries[index];
}

const OutPortEntry* TOutPort::GetPortEntry() const {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mpOwner->mType);
  if (d == nullptr || d->portTablesNamePorts == 0) return nullptr;
  if (OPDefinition* def = GetDefinition()) return def->GetPortEntry();
  int32_t index = GetIndex();
  if (index < 0 || d->outPorts == nullptr || index >= d->outPorts->count) return nullptr;
  return &d->outPorts->entries[index];
}

// A port without a definition counts as fixed.
bool TInPort::IsAdaptive() const {
  IPDefinition* def = GetDefinition();
  return def != nullptr && def->IsAdaptive();
}

bool TOutPort::IsAdaptive() const {
  OPDefinition* def = GetDefinition();
  return def != nullptr && def->IsAdaptive();
}

// ---------------------------------------------------------------------------------------------
// Connections.

bool TInPort::CanConnect(const TOutPort* output) const {
  if (output == nullptr || output->mpOwner == mpOwner) return false;
  // Audio into an event input is the one restricted pairing. A fixed input refuses it; an adaptive
  // one or a container's accepts it unless it is held in event mode. An event output may feed an
  // audio input.
  if (!IsEventState(output->mState) && IsEventState(mState)) {
    if (!IsAdaptive() && !IsStructure(mpOwner)) return false;
    return !IsForcedEvent();
  }
  return true;
}

// Returns 0 on success and 1 on refusal. An existing wire is replaced. The capacity check spares
// the current source, because SetSource frees that place before it takes it again.
int32_t TInPort::Connect(TOutPort* output) {
  if (!CanConnect(output)) return 1;
  // A full output refuses before anything changes, so the input never dangles.
  if (output != mpSource && output->mNumConnections >= kMaxWiresPerOutput) {
    ShowPortMessage(kMsgTooManyWires);
    return 1;
  }
  SetSource(output);
  // SetSource reports nothing, so the result is read from the field: a refused wire leaves it
  // null.
  if (mpSource != output) return 1;
  if (!mpOwner->IsVoiceSpreader() && (mpOwner->mpMem != nullptr || mpOwner->mType == kInstrument))
    UpdateConnectionFlags();
  return 0;
}

int32_t TOutPort::Connect(TInPort* input) {
  return input != nullptr ? input->Connect(this) : 1;
}

// For a pass-through module the flag goes to the inputs where the signal ends. A Macro input wired
// inside to two ordinary modules marks their two inputs and not itself.
void TInPort::MarkConcernedInputs() {
  int32_t t = mpOwner->mType;
  if (!IsStructure(mpOwner) && t != kSwitch && t != kOut && t != kSend) {
    mFlags |= kInNeedsUpdate;
    return;
  }
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  CollectTargetInputs(targets, count, kMaxCollectedTargets);
  for (int32_t i = 0; i < count; ++i) targets[i]->mFlags |= kInNeedsUpdate;
}

void TInPort::SetSource(TOutPort* output) {
  if (output == nullptr) return;
  if (mpSource != nullptr) {
    TEnsemble* ens = mpOwner->mpEnsemble;
    TSModul* root = ens != nullptr ? ens->GetRootModule() : nullptr;
    bool marked = false;
    // While the old wire is taken off, the root module occupies an empty first-changed slot, and
    // the slot is emptied again afterwards. If another module was entered meanwhile, that entry
    // stays.
    if (ens != nullptr && ens->GetFirstChangedModule() == nullptr) {
      ens->SetFirstChangedModule(root);
      marked = true;
    }
    DisconnectAll();
    if (marked && ens->GetFirstChangedModule() == root) ens->SetFirstChangedModule(nullptr);
  }
  Wire* wire = new Wire(this, output);
  // The wire of a voice spreader refers to the output feeding the spreader's input 0, or to null
  // if nothing does. The input's mpSource is still the spreader's own output.
  if (output->mpOwner->IsVoiceSpreader()) {
    TInPort* in0 = InputAt(output->mpOwner, 0);
    wire->mpOutput = in0 != nullptr ? in0->mpSource : nullptr;
  }
  // A refused wire belongs to nobody and is deleted here. The old source is already gone at this
  // point, so the input ends up unconnected.
  if (!output->AddConnection(this, wire)) {
    delete wire;
    return;
  }
  mpSource = output;
  mpWire = wire;
  // The indices describe the source as child and output number within the common parent, the form
  // ConnectStoredSource reads back. A source that is not a child of that parent leaves both at -1.
  mSourceModuleIndex = -1;
  mSourcePortIndex = -1;
  if (TSModul* parent = mpOwner->mpParent) {
    mSourceModuleIndex = parent->IndexOfChild(output->mpOwner);
    if (mSourceModuleIndex >= 0) mSourcePortIndex = output->GetIndex();
  }
  MarkConcernedInputs();
}

void TInPort::Disconnect(TOutPort* output) {
  // An index of -1 makes this do nothing, even if a source is set; DisconnectAll has no such
  // condition.
  if (output == nullptr || mSourceModuleIndex == -1) return;
  DisconnectAll();
}

void TInPort::DisconnectAll() {
  // Indices that were stored but not yet resolved are dropped too, so that ConnectStoredSource
  // finds nothing to connect later.
  if (mpSource == nullptr) {
    mSourceModuleIndex = -1;
    mSourcePortIndex = -1;
    return;
  }
  MarkConcernedInputs();
  DetachFromSourceNoWalk();
  if (mpOwner->mType == kAudioOut) GetPortBindingHost().SetAudioChannelActive(mpOwner, mRoutineId, 1);
  if ((mFlags & kInPolyBlocked) != 0) {
    mFlags &= ~kInPolyBlocked;
    mpOwner->UpdateStructureItem(0);
  }
}

void TOutPort::DisconnectAll() {
  while (mNumConnections > 0) {
    TInPort* in = mppInput[mNumConnections - 1];
    // Comparing the count shows whether the input removed its pair. Without the fallback below, a
    // pair unknown to its input would keep the loop running forever.
    int32_t before = mNumConnections;
    if (in->mpSource == this) in->DisconnectAll();
    if (mNumConnections == before) {  // a pair without a matching source: drop it directly
      mppInput[mNumConnections - 1] = nullptr;
      mppWire[mNumConnections - 1] = nullptr;
      --mNumConnections;
    }
  }
}

// Puts a module into an existing wire: oldSource feeds newSourceInput, and newSource feeds this
// input. oldSource carries both wires for a moment. With a null newSourceInput only the source is
// exchanged.
void TInPort::InsertBetween(TOutPort* oldSource, TOutPort* newSource, TInPort* newSourceInput) {
  if (newSourceInput != nullptr) newSourceInput->Connect(oldSource);
  Disconnect(oldSource);
  Connect(newSource);
}

// The old wire goes first, so a refused new source leaves the input unconnected.
int32_t TInPort::Reconnect(TOutPort* oldSource, TOutPort* newSource) {
  Disconnect(oldSource);
  return Connect(newSource);
}

int32_t TInPort::ConnectStoredSource() {
  // The pair is copied and cleared before connecting: SetSource writes fresh indices, and a failed
  // attempt must not leave the stored ones behind. The parent's children and their outputs must
  // exist by now. For example, 4 and 1 mean output 1 of the parent's child 4.
  const int32_t moduleIndex = mSourceModuleIndex;
  const int32_t portIndex = mSourcePortIndex;
  mSourceModuleIndex = -1;
  mSourcePortIndex = -1;
  if (moduleIndex < 0 && portIndex < 0) return 1;  // stored unconnected
  const TSModul* parent = mpOwner->mpParent;
  TSModul* module = parent != nullptr ? ChildAt(parent, moduleIndex) : nullptr;
  TOutPort* source = OutputAt(module, portIndex);
  if (source == nullptr) return 1;  // the file names no such module or output
  return Connect(source);
}

// Input and wire share one position in two parallel arrays. Duplicates are not looked for;
// SetSource avoids them by removing the old pair first.
bool TOutPort::AddConnection(TInPort* input, Wire* wire) {
  if (mNumConnections >= kMaxWiresPerOutput) {
    ShowPortMessage(kMsgTooManyWires);
    return false;
  }
  mppInput[mNumConnections] = input;
  mppWire[mNumConnections] = wire;
  ++mNumConnections;
  return true;
}

// Closes the gap in both arrays, so the other pairs keep their order. The wire is not deleted, as
// it belongs to the input. An input that is not listed changes nothing.
void TOutPort::RemoveConnection(TInPort* input) {
  for (int32_t i = 0; i < mNumConnections; ++i) {
    if (mppInput[i] != input) continue;
    for (int32_t k = i + 1; k < mNumConnections; ++k) {
      mppInput[k - 1] = mppInput[k];
      mppWire[k - 1] = mppWire[k];
    }
    --mNumConnections;
    mppInput[mNumConnections] = nullptr;
    mppWire[mNumConnections] = nullptr;
    return;
  }
}

void TInPort::UpdateConnectionFlags() {
  uint32_t before = mFlags & kInPolyBlocked;
  mFlags &= ~kInPolyBlocked;
  // Muted and inactive modules count here, because the block describes the wiring and not the
  // momentary state.
  TOutPort* r = FindRealSource(false);
  bool skip = r == nullptr;
  // A voice spreader with nothing at its input has no signal to block.
  if (!skip && r->mpOwner->IsVoiceSpreader()) {
    TInPort* in0 = InputAt(r->mpOwner, 0);
    skip = in0 == nullptr || in0->mpSource == nullptr;
  }
  // Example: a polyphonic output in a 4-voice instrument is blocked at a monophonic module and at
  // an input in another instrument, but passes to a polyphonic input of its own instrument.
  if (!skip && IsPolyState(r->mState) && !r->mpOwner->IsMonophonic()) {
    const TSModul* rm = r->mpOwner;
    if (rm->GetInstrumentVoices() == 1) {
      // a one-voice instrument sends one value
    } else if (rm->mpInstr == mpOwner->mpInstr && IsPolyState(mState) && !mpOwner->IsMonophonic()) {
      // the same instrument's polyphonic input
    } else {
      mFlags |= kInPolyBlocked;
    }
  }
  uint32_t after = mFlags & kInPolyBlocked;
  if (before != after) {
    // Losing the block lets the signal in, so the input must be updated. The display changes in
    // both directions.
    if (after == 0) mFlags |= kInNeedsUpdate;
    mpOwner->UpdateStructureItem(0);
  }
}

bool TInPort::IsForcedEvent() const {
  ModuleDefinition* mdef = mpOwner->GetDefinition();
  IPDefinition* def = GetDefinition();
  // An input whose definition follows the module's mode is held by that mode; otherwise a
  // container's input is held by the In terminal inside it.
  if (def != nullptr && def->IsAdaptive() && def->FollowsModuleMode() && mdef != nullptr &&
      mdef->IsAdaptive() && mpOwner->IsEventMode())
    return true;
  if (IsStructure(mpOwner)) {
    TSModul* term = ChildAt(mpOwner, GetTerminalChild());
    return term != nullptr && term->IsEventMode();
  }
  return false;
}

namespace {

// An output is held in one signal mode: through the module's mode when its definition follows
// it, else (for a Macro or Instrument) through the Out terminal standing for it.
bool OutputHeldIn(const TOutPort* out, int32_t mode) {
  const TSModul* owner = out->mpOwner;
  ModuleDefinition* mdef = owner->GetDefinition();
  OPDefinition* def = out->GetDefinition();
  // Once the definition follows the module's mode, that mode alone decides and the terminal is not
  // asked.
  if (def != nullptr && def->IsAdaptive() && def->FollowsModuleMode())
    return mdef != nullptr && mdef->IsAdaptive() && owner->mSignalMode == mode;
  if (IsStructure(owner)) {
    TSModul* term = ChildAt(owner, out->GetTerminalChild());
    return term != nullptr && term->mSignalMode == mode;
  }
  return false;
}

}  // namespace

// An output for which this and the next function both return false is held in neither mode.
bool TOutPort::IsForcedEvent() const { return OutputHeldIn(this, kSignalEvent); }
bool TOutPort::IsForcedAudio() const { return OutputHeldIn(this, kSignalAudio); }

// Looks at the directly wired inputs without walking through terminals. An adaptive input counts
// only when it is held in event mode.
bool TOutPort::FeedsEventInput() const {
  for (int32_t i = 0; i < mNumConnections; ++i) {
    const TInPort* in = mppInput[i];
    if (in->IsForcedEvent() || (!in->IsAdaptive() && IsEventState(in->mState))) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Muting and activity.

void TInPort::Mute() {
  // The early return ends the exchange between port and terminal, should the terminal's SetMuted
  // lead back here.
  if (IsMuted()) return;
  mFlags |= kInMuted | kInNeedsUpdate;
  mpOwner->UpdateStructureItem(0);
  // Port and terminal share the mute: an Out terminal's input mutes the terminal itself, and a
  // container's input mutes the In terminal that stands for it.
  if (mpOwner->mType == kOut) {
    mpOwner->SetMuted(true);
  } else if (IsStructure(mpOwner)) {
    if (TSModul* term = ChildAt(mpOwner, GetTerminalChild())) term->SetMuted(true);
  }
}

void TInPort::Unmute() {
  if (!IsMuted()) return;  // also ends the round trip through the terminal
  mFlags &= ~kInMuted;
  mFlags |= kInNeedsUpdate;
  mpOwner->UpdateStructureItem(0);
  if (mpOwner->mType == kOut) {
    mpOwner->SetMuted(false);
  } else if (IsStructure(mpOwner)) {
    if (TSModul* term = ChildAt(mpOwner, GetTerminalChild())) term->SetMuted(false);
  }
}

void TOutPort::Mute() {
  if (IsMuted()) return;
  mFlags |= kOutMuted;
  mpOwner->UpdateStructureItem(0);
  if (mpOwner->mType == kIn) {
    mpOwner->SetMuted(true);
  } else if (IsStructure(mpOwner)) {
    if (TSModul* term = ChildAt(mpOwner, GetTerminalChild())) term->SetMuted(true);
  }
  // The inputs at the far ends must be updated, since FindRealSource with activeOnly stops at a
  // muted output.
  MarkConnectedInputsChanged();
}

void TOutPort::Unmute() {
  if (!IsMuted()) return;
  mFlags &= ~kOutMuted;
  mpOwner->UpdateStructureItem(0);
  if (mpOwner->mType == kIn) {
    mpOwner->SetMuted(false);
  } else if (IsStructure(mpOwner)) {
    if (TSModul* term = ChildAt(mpOwner, GetTerminalChild())) term->SetMuted(false);
  }
  MarkConnectedInputsChanged();
}

bool TInPort::IsActive(bool checkOnly) {
  if (IsBlocked()) return false;
  // A sink's input is asked for its source even when it is switched off.
  if (!IsSwitchedOn() && !mpOwner->IsSink()) return false;
  if (mpSource == nullptr) return false;
  return mpSource->IsActive(checkOnly);
}

bool TOutPort::IsActive(bool checkOnly) {
  if (IsMutedOrBlocked()) return false;
  bool active = false;
  if (IsStructure(mpOwner)) {
    TSModul* term = ChildAt(mpOwner, GetTerminalChild());
    if (term != nullptr && term->Activate(checkOnly)) active = true;
  }
  // Called even when the terminal is active already: Activate may do more than answer, so the test
  // must not cut it short.
  if (mpOwner->Activate(checkOnly)) active = true;
  return active;
}

bool TInPort::ReachesSink() {
  SinkDepthGuard guard;
  // Reaching the limit counts as finding no sink, which ends a cycle through terminals.
  if (guard.TooDeep()) return false;
  const int32_t t = mpOwner->mType;
  if (t == kOut) {
    TOutPort* out = OutputAt(mpOwner->mpParent, mpOwner->mTerminalIndex);
    return out != nullptr && out->ReachesSink();
  }
  if (t == kSend) {
    bool reached = false;
    ForEachReceiveOf(mpOwner, [&](TSModul* r) {
      TOutPort* out = OutputAt(r, 0);
      // The loop over the Receives has no early exit; this flag spares the remaining ones the walk
      // once a sink is found.
      if (!reached && out != nullptr && out->ReachesSink()) reached = true;
    });
    return reached;
  }
  if (IsStructure(mpOwner)) {
    TSModul* term = ChildAt(mpOwner, GetTerminalChild());
    // The walk goes on inside the container, from the In terminal standing for this input.
    return term != nullptr && term->ReachesSink();
  }
  return mpOwner->ReachesSink();
}

bool TOutPort::ReachesSink() {
  SinkDepthGuard guard;
  if (guard.TooDeep()) return false;
  for (int32_t i = 0; i < mNumConnections; ++i)
    if (mppInput[i]->ReachesSink()) return true;
  return false;
}

void TInPort::MakeMonophonic() {
  const int32_t t = mpOwner->mType;
  if (!IsStructure(mpOwner) && t != kOut) return;
  if (mState == kPolyAudio) mState = kMonoAudio;
  if (mState == kPolyEvent) mState = kMonoEvent;
  // An Out terminal's input belongs to the terminal itself; for a container the terminal is looked
  // up among the children. Voice spreaders and modules that are monophonic already are left as
  // they are.
  TSModul* term = t == kOut ? mpOwner : ChildAt(mpOwner, GetTerminalChild());
  if (term != nullptr && !term->IsVoiceSpreader() && !term->IsMonophonic()) term->ApplyMonoSwitch();
}

void TOutPort::MakeMonophonic() {
  const int32_t t = mpOwner->mType;
  if (!IsStructure(mpOwner) && t != kIn) return;
  if (mState == kPolyAudio) mState = kMonoAudio;
  if (mState == kPolyEvent) mState = kMonoEvent;
  TSModul* term = t == kIn ? mpOwner : ChildAt(mpOwner, GetTerminalChild());
  if (term != nullptr && !term->IsVoiceSpreader() && !term->IsMonophonic()) term->ApplyMonoSwitch();
}

// ---------------------------------------------------------------------------------------------
// Walks through terminals.

TOutPort* TInPort::FindRealSource(bool activeOnly) {
  // Goes upstream in a loop, replacing the input by the one that feeds the pass-through module
  // found. For a wire from a Macro's output 0 that is input 0 of the Out terminal with index 0,
  // then whatever feeds that. The first ordinary module's output is the result.
  TInPort* in = this;
  for (int32_t step = 0; step < kMaxRealSourceSteps && in != nullptr; ++step) {
    if (activeOnly && in->IsBlocked()) return nullptr;
    TOutPort* source = in->mpSource;
    if (source == nullptr) return nullptr;
    if (activeOnly && source->IsMuted()) return nullptr;
    TSModul* m = source->mpOwner;
    if (IsStructure(m)) {
      TSModul* term = ChildAt(m, source->GetTerminalChild());
      in = term != nullptr ? InputAt(term, 0) : nullptr;
    } else if (m->mType == kSwitch) {
      // A switch passes on its first input that is switched on; if none is, the walk ends with
      // null.
      TInPort* next = nullptr;
      for (int32_t i = 0; i < m->mNumInPorts && next == nullptr; ++i)
        if (m->mppInPort[i]->IsSwitchedOn()) next = m->mppInPort[i];
      in = next;
    } else if (m->mType == kIn) {
      in = InputAt(m->mpParent, m->mTerminalIndex);
    } else if (m->mType == kReceive) {
      TSModul* send = FindSendOfReceive(m);
      in = send != nullptr ? InputAt(send, 0) : nullptr;
    } else {
      if (activeOnly && m->IsInactive()) return nullptr;
      return source;
    }
  }
  return nullptr;  // no source, or a cycle through terminals
}

// Appends at count, so the caller sets it to 0 beforehand. Nothing filters duplicates: an input
// reached by two routes is entered twice.
void TInPort::CollectTargetInputs(TInPort** array, int32_t& count, int32_t capacity) {
  CollectTargetsWalk(array, count, capacity, 0);
}

void TOutPort::CollectTargetInputs(TInPort** array, int32_t& count, int32_t capacity) {
  CollectTargetsWalk(array, count, capacity, 0);
}

void TOutPort::CollectTargetsWalk(TInPort** array, int32_t& count, int32_t capacity, uint32_t) {
  for (int32_t i = 0; i < mNumConnections; ++i) mppInput[i]->CollectTargetsWalk(array, count, capacity, 0);
}

void TInPort::CollectTargetsWalk(TInPort** array, int32_t& count, int32_t capacity, uint32_t) {
  TSModul* m = mpOwner;
  const int32_t t = m->mType;
  const bool passThrough = IsStructure(m) || t == kSwitch || t == kOut || t == kSend;
  if (!passThrough) {
    // A full array keeps its contents, and further inputs are reported and dropped.
    if (count >= capacity) {
      ShowPortMessage(kMsgTooManyWires);
      return;
    }
    array[count++] = this;
    return;
  }
  if (mWalkMark != 0) return;  // already on this walk's path: a cycle through terminals
  // The mark covers the recursion below and is lifted on return, so a second route may still pass
  // through this input.
  PathMark mark(this);
  if (IsStructure(m)) {
    int32_t index = GetIndex();
    // Follows each In terminal with this index, where GetTerminalChild would stop at the first.
    for (int32_t i = 0; i < m->mNumChildren; ++i) {
      TSModul* c = m->mppChild[i];
      if (c != nullptr && c->mType == kIn && c->mTerminalIndex == index)
        if (TOutPort* out = OutputAt(c, 0)) out->CollectTargetsWalk(array, count, capacity, 0);
    }
  } else if (t == kSwitch) {
    if (!IsBlocked() && IsSwitchedOn())
      if (TOutPort* out = OutputAt(m, 0)) out->CollectTargetsWalk(array, count, capacity, 0);
  } else if (t == kOut) {
    if (TOutPort* out = OutputAt(m->mpParent, m->mTerminalIndex))
      out->CollectTargetsWalk(array, count, capacity, 0);
  } else {  // Send
    ForEachReceiveOf(m, [&](TSModul* r) {
      if (TOutPort* out = OutputAt(r, 0)) out->CollectTargetsWalk(array, count, capacity, 0);
    });
  }
}

void TOutPort::MarkConnectedInputsChanged() {
  TInPort* targets[kMaxCollectedTargets];
  int32_t count = 0;
  CollectTargetInputs(targets, count, kMaxCollectedTargets);
  for (int32_t i = 0; i < count; ++i) targets[i]->mFlags |= kInNeedsUpdate;
}

// Fills both arrays from position depth on. Output to Macro input to In terminal to target gives
// inputs[0] the Macro's input, outputs[0] the terminal's output, inputs[1] the target and
// outputs[1] null, which marks the end.
bool TOutPort::FindPathTo(TInPort* target, TInPort** inputs, TOutPort** outputs, int32_t depth,
                          int32_t capacity) {
  return FindPathWalk(target, inputs, outputs, depth, capacity);
}

bool TOutPort::FindPathWalk(TInPort* target, TInPort** inputs, TOutPort** outputs, int32_t depth,
                            int32_t capacity) {
  // A route longer than the arrays is reported and given up; the callers further up go on with
  // their other connections.
  if (depth >= capacity) {
    ShowPortMessage(kMsgTooManyPorts);
    return false;
  }
  for (int32_t i = 0; i < mNumConnections; ++i) {
    TInPort* in = mppInput[i];
    TSModul* m = in->mpOwner;
    const int32_t t = m->mType;
    const bool passThrough = IsStructure(m) || t == kSwitch || t == kOut || t == kSend;
    if (!passThrough) {
      if (in == target) {
        inputs[depth] = in;
        outputs[depth] = nullptr;
        return true;
      }
      continue;
    }
    if (in->mWalkMark != 0) continue;  // a cycle through terminals
    PathMark mark(in);
    bool found = false;
    auto tryNext = [&](TOutPort* o) {
      // The loops over Receives and children keep calling after a success; this check protects the
      // path already written.
      if (found || o == nullptr) return;
      inputs[depth] = in;
      outputs[depth] = o;
      if (o->FindPathWalk(target, inputs, outputs, depth + 1, capacity)) {
        found = true;
        return;
      }
      // Clears the step of a failed branch, so that no trace of it remains in the arrays.
      inputs[depth] = nullptr;
      outputs[depth] = nullptr;
    };
    if (t == kSwitch) {
      if (!in->IsBlocked() && in->IsSwitchedOn()) tryNext(OutputAt(m, 0));
    } else if (t == kOut) {
      tryNext(OutputAt(m->mpParent, m->mTerminalIndex));
    } else if (t == kSend) {
      ForEachReceiveOf(m, [&](TSModul* r) { tryNext(OutputAt(r, 0)); });
    } else {
      int32_t index = in->GetIndex();
      for (int32_t k = 0; k < m->mNumChildren; ++k) {
        TSModul* c = m->mppChild[k];
        if (c != nullptr && c->mType == kIn && c->mTerminalIndex == index) tryNext(OutputAt(c, 0));
      }
    }
    if (found) return true;
  }
  return false;
}
