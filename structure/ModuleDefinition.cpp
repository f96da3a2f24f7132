// Default operations of ModuleDefinition and GIOPModuleDefinition, and the port-group checks.
#include "structure/ModuleDefinition.h"

#include <algorithm>

#include "structure/Port.h"
#include "structure/TSModul.h"

namespace {

constexpr int32_t kSwitchType = 24;  // "Switch": its outputs keep their fan-out lists

IModuleMemoryCounts gNoMemoryCounts;
// Starts at the default object and returns to it on null, so the getter can hand out a reference
// without a check.
IModuleMemoryCounts* gMemoryCounts = &gNoMemoryCounts;

bool IsEventKind(int32_t kind) { return kind == kMonoEvent || kind == kPolyEvent; }
bool IsAudioKind(int32_t kind) { return kind == kMonoAudio || kind == kPolyAudio; }

// Returns null for a missing module, a missing array or an index out of range. A slot in range may
// itself be null, so callers need just one test for all four cases.
TInPort* InputAt(TSModul* module, int32_t index) {
  if (module == nullptr || module->mppInPort == nullptr || index < 0 || index >= module->mNumInPorts)
    return nullptr;
  return module->mppInPort[index];
}

TOutPort* OutputAt(TSModul* module, int32_t index) {
  if (module == nullptr || module->mppOutPort == nullptr || index < 0 || index >= module->mNumOutPorts)
    return nullptr;
  return module->mppOutPort[index];
}

// The state toggle of a port switched to audio or to event; false when the port keeps its state.
bool ToggledState(int32_t state, bool toAudio, int32_t& result) {
  // An event state lies 2 above the audio state with the same voice kind, so the shift keeps mono
  // as mono and poly as poly. A port already in the wanted state, or in some other state, fails
  // both tests and leaves result untouched.
  if (!toAudio && (state == kMonoAudio || state == kPolyAudio)) {
    result = state + 2;
    return true;
  }
  if (toAudio && (state == kMonoEvent || state == kPolyEvent)) {
    result = state - 2;
    return true;
  }
  return false;
}

}  // namespace

IModuleMemoryCounts& GetModuleMemoryCounts() { return *gMemoryCounts; }

void SetModuleMemoryCounts(IModuleMemoryCounts* counts) {
  gMemoryCounts = counts != nullptr ? counts : &gNoMemoryCounts;
}

// Takes a copy of the module's present counts and modes. Later changes to the module do not show
// in it, so a caller that changes the module must take a new shape.
ModuleShape ShapeOf(const TSModul& module) {
  ModuleShape shape;
  shape.numIn = module.mNumInPorts;
  shape.numOut = module.mNumOutPorts;
  // Two separate flags, because a signal mode that is neither of these leaves both false; audio ==
  // false therefore does not imply event mode.
  shape.audio = module.mSignalMode == kSignalAudio;
  shape.eventMode = module.mSignalMode == kSignalEvent;
  shape.modeField = module.GetModeBits();
  shape.wrap = module.GetWrapBit();
  // Without a first input the shape keeps its default in0State.
  if (module.mNumInPorts > 0 && module.mppInPort != nullptr && module.mppInPort[0] != nullptr)
    shape.in0State = module.mppInPort[0]->mState;
  shape.minPortGroups = module.mMinPortGroups;
  return shape;
}

// ---- ModuleDefinition ----

const ModuleTypeDescriptor* ModuleDefinition::Descriptor() { return GetModuleTypeDescriptor(GetTypeId()); }

const InPortEntry* ModuleDefinition::InEntry(int32_t k) {
  const ModuleTypeDescriptor* d = Descriptor();
  // k is checked against the size of the table, not against the number of ports that the type has,
  // so a non-null entry alone does not prove that port k exists.
  if (d == nullptr || d->inPorts == nullptr || k < 0 || k >= kMaxPortTableEntries) return nullptr;
  return &d->inPorts->entries[k];
}

const OutPortEntry* ModuleDefinition::OutEntry(int32_t k) {
  const ModuleTypeDescriptor* d = Descriptor();
  if (d == nullptr || d->outPorts == nullptr || k < 0 || k >= kMaxPortTableEntries) return nullptr;
  return &d->outPorts->entries[k];
}

Kernel ModuleDefinition::GetAudioRoutine(TSModul* module, int32_t voices) {
  if (module == nullptr) return nullptr;
  // The choice rests on the shape and the voice count alone, so it can be made for a shape that
  // was built without a module.
  return ChooseKernel(ShapeOf(*module), voices);
}

EventRoutine ModuleDefinition::GetEventRoutine(TSModul* module, int32_t voices, int32_t routineId) {
  if (module == nullptr) return nullptr;
  return ChooseEventRoutine(ShapeOf(*module), voices, routineId);
}

int32_t ModuleDefinition::GetInPortRoutineId(int32_t index) {
  IPDefinition* def = GetInPortDefinition(index);
  const InPortEntry* entry = def != nullptr ? def->GetPortEntry() : nullptr;
  // -1 stands for no routine: either the index has no definition or the definition has no
  // catalogue entry.
  return entry != nullptr ? entry->routineId : -1;
}

std::optional<int32_t> ModuleDefinition::InPortRoutineIdFor(const ModuleShape& shape, int32_t index,
                                                            int32_t portState) {
  // In an audio state the id is just the port's position: input 2 gets id 2. In other states it
  // comes from the port's definition.
  if (IsAudioKind(portState)) return index;
  return GetInPortRoutineId(index);
}

void ModuleDefinition::AssignInPortRoutineId(TSModul* module, int32_t index) {
  TInPort* port = InputAt(module, index);
  if (port == nullptr) return;
  // The id depends on the port's state, so a caller that switches the state must do so before it
  // calls this.
  const std::optional<int32_t> id = InPortRoutineIdFor(ShapeOf(*module), index, port->mState);
  // No value means leave it alone: the port keeps the id it had.
  if (id) port->mRoutineId = *id;
}

void ModuleDefinition::AssignOutPortCell(TSModul* module, int32_t index) {
  TOutPort* port = OutputAt(module, index);
  if (port == nullptr) return;
  const std::optional<int32_t> cell = OutPortCellFor(ShapeOf(*module), index);
  if (cell) port->mValueCell = *cell;
}

void ModuleDefinition::SetFanOutCount(TModulMem* mem) {
  // Walks the fixed outputs; the fan-out count stays as the catalogue gave it.
  for (int32_t i = 0; i < mFixedOut.GetCount(); ++i) (void)mFixedOut.At(i);
}

void ModuleDefinition::SetMemoryCounts(TModulMem* mem) {
  if (mem == nullptr) return;
  IModuleMemoryCounts& counts = GetModuleMemoryCounts();
  // The memory block is asked for its module, because the wanted counts follow from that module's
  // shape.
  TSModul* owner = counts.GetOwner(mem);
  if (owner == nullptr) return;
  const ModuleShape shape = ShapeOf(*owner);
  // Each count is written only if the definition gives one; otherwise the memory keeps its present
  // number.
  if (const std::optional<int32_t> links = WantedInputLinks(shape)) counts.SetNumInputLinks(mem, *links);
  if (const std::optional<int32_t> cells = WantedValueCells(shape)) counts.SetNumValueCells(mem, *cells);
}

// Gives the place of an output among the event outputs, by catalogue kind and not by the port's
// present state. With kinds event, audio, event, output 0 gives 0, output 1 gives -1 and output 2
// gives 1.
int32_t ModuleDefinition::GetFanOutIndex(int32_t outputIndex) {
  if (outputIndex < 0) return -1;
  int32_t count = 0;
  bool lastIsEvent = false;
  for (int32_t k = 0; k <= outputIndex; ++k) {
    OPDefinition* def = GetOutPortDefinition(k);
    const OutPortEntry* entry = def != nullptr ? def->GetPortEntry() : nullptr;
    lastIsEvent = entry != nullptr && IsEventKind(entry->kind);
    if (lastIsEvent) ++count;
  }
  // The count includes the asked output itself, hence the minus 1. lastIsEvent holds the answer
  // for that output, since the loop ends on it.
  return lastIsEvent ? count - 1 : -1;
}

// With one fixed output of event kind and four outputs in all, this gives 1 + 3 = 4 outside audio
// mode and 1 in audio mode.
std::optional<int32_t> ModuleDefinition::WantedFanOutCount(const ModuleShape& shape) {
  int32_t count = 0;
  for (int32_t i = 0; i < mFixedOut.GetCount(); ++i) {
    const OutPortEntry* entry = mFixedOut.At(i)->GetPortEntry();
    if (entry != nullptr && IsEventKind(entry->kind)) ++count;
  }
  // Out of audio mode every further output is an event output.
  if (!shape.audio) count += shape.numOut - mFixedOut.GetCount();
  return count;
}

// Tells whether the memory still fits the module's present shape. A module without memory, or a
// definition that names no count, reports no change.
bool ModuleDefinition::FanOutCountChanged(TSModul* module) {
  if (module == nullptr || module->mpMem == nullptr) return false;
  const std::optional<int32_t> wanted = WantedFanOutCount(ShapeOf(*module));
  return wanted && *wanted != GetModuleMemoryCounts().GetNumFanOut(module->mpMem);
}

bool ModuleDefinition::InputLinkCountChanged(TSModul* module) {
  if (module == nullptr || module->mpMem == nullptr) return false;
  const std::optional<int32_t> wanted = WantedInputLinks(ShapeOf(*module));
  return wanted && *wanted != GetModuleMemoryCounts().GetNumInputLinks(module->mpMem);
}

bool ModuleDefinition::ValueCellCountChanged(TSModul* module) {
  if (module == nullptr || module->mpMem == nullptr) return false;
  const std::optional<int32_t> wanted = WantedValueCells(ShapeOf(*module));
  return wanted && *wanted != GetModuleMemoryCounts().GetNumValueCells(module->mpMem);
}

// Switches only the adaptive ports that follow the module, and does not write mSignalMode itself.
// Shapes taken during the calls below therefore show the mode as the caller left it.
bool ModuleDefinition::SetSignalMode(TSModul* module, bool toAudio) {
  if (module == nullptr) return false;
  bool changed = false;
  for (int32_t i = 0; i < module->mNumInPorts; ++i) {
    IPDefinition* def = GetInPortDefinition(i);
    // SetInPortMode stands last, so it runs only for ports that qualify. The loop goes on after a
    // change, because each port has to be switched.
    if (def != nullptr && def->IsAdaptive() && def->FollowsModuleMode() && SetInPortMode(module, toAudio, i))
      changed = true;
  }
  for (int32_t i = 0; i < module->mNumOutPorts; ++i) {
    OPDefinition* def = GetOutPortDefinition(i);
    if (def != nullptr && def->IsAdaptive() && def->FollowsModuleMode() && SetOutPortMode(module, toAudio, i))
      changed = true;
  }
  return changed;
}

bool ModuleDefinition::SetInPortMode(TSModul* module, bool toAudio, int32_t index) {
  TInPort* port = InputAt(module, index);
  int32_t state = 0;
  if (port == nullptr || !ToggledState(port->mState, toAudio, state)) return false;
  // The state must be stored before the routine id is assigned. InPortRoutineIdFor chooses by
  // state, and with the old one a port going to audio would keep an event id instead of its
  // position.
  port->mState = state;
  // An audio input no longer receives events, so its event routine is let go; on the way to event
  // there is nothing to release here.
  if (toAudio) port->ReleaseEventRoutine();
  AssignInPortRoutineId(module, index);
  port->mFlags |= kInNeedsUpdate;
  return true;
}

bool ModuleDefinition::SetOutPortMode(TSModul* module, bool toAudio, int32_t index) {
  TOutPort* port = OutputAt(module, index);
  int32_t state = 0;
  // A null module needs no test of its own: OutputAt returns null for it, so the module can be
  // used freely below.
  if (port == nullptr || !ToggledState(port->mState, toAudio, state)) return false;
  port->mState = state;
  // Only a change to audio drops targets. Switch and Receive modules are left out and keep theirs.
  if (toAudio && module->mpMem != nullptr && module->mType != kSwitchType && module->mType != kTypeReceive) {
    IModuleMemoryCounts& counts = GetModuleMemoryCounts();
    const int32_t fanOut = GetFanOutIndex(index);
    // An audio entry in an event state has no fan-out list (index -1): nothing to drop.
    if (fanOut >= 0 && fanOut < counts.GetNumFanOut(module->mpMem)) counts.DropFanOutTargets(module->mpMem, fanOut);
  }
  AssignOutPortCell(module, index);
  // Inputs fed by this output depend on its state, so they are marked last, once the state and the
  // cell are in place.
  port->MarkConnectedInputsChanged();
  return true;
}

// ---- GIOPModuleDefinition ----

IPDefinition* GIOPModuleDefinition::GetInPortDefinition(int32_t index) {
  if (index < mFixedIn.GetCount()) return mFixedIn.At(index);
  const int32_t n = mGrowingIn.GetCount();
  // Past the fixed inputs the growing entries repeat in turn. With a first index of 1 and two
  // entries, index 4 gives (4 - 1) % 2 = 1, the second entry. The test for n == 0 must come first,
  // since it prevents a remainder by zero.
  const int32_t k = (n == 0 || index < mGrowingIn.mFirstIndex) ? 0 : (index - mGrowingIn.mFirstIndex) % n;
  return mGrowingIn.At(k);
}

OPDefinition* GIOPModuleDefinition::GetOutPortDefinition(int32_t index) {
  if (index < mFixedOut.GetCount()) return mFixedOut.At(index);
  const int32_t n = mGrowingOut.GetCount();
  // The same turn-taking as on the input side, with the output side's own first index and entry
  // count.
  const int32_t k = (n == 0 || index < mGrowingOut.mFirstIndex) ? 0 : (index - mGrowingOut.mFirstIndex) % n;
  return mGrowingOut.At(k);
}

int32_t GIOPModuleDefinition::GetInPortRoutineId(int32_t index) {
  IPDefinition* def = GetInPortDefinition(index);
  const InPortEntry* entry = def != nullptr ? def->GetPortEntry() : nullptr;
  if (entry == nullptr) return -1;
  // Each further growing port gets an id of its own, although the ports share entries. With an
  // entry id of 10 and a first index of 1, input 3 gets 10 + 3 - 1 = 12.
  return entry->routineId + index - mGrowingIn.mFirstIndex;
}

// Has to run once the fixed lists are filled and again if they change: port lookup, routine ids
// and group counts all work from these first indexes.
void GIOPModuleDefinition::UpdateGrowingStarts() {
  mGrowingIn.mFirstIndex = mFixedIn.GetCount();
  mGrowingOut.mFirstIndex = mFixedOut.GetCount();
}

int32_t GIOPModuleDefinition::InPortGroupsHeld(int32_t ports) const {
  const int32_t g = mGrowingIn.GetCount();
  const int32_t f = mGrowingIn.mFirstIndex;
  if (ports <= 0 || g == 0) return 0;
  // A group that has been begun counts as held. With a first index of 1 and groups of 2, three
  // ports give 1 / 2 + 1 = 1 and four ports give 2 / 2 + 1 = 2. A positive port count never gives
  // less than 1.
  return ((ports - 1 < f) ? 0 : (ports - 1 - f)) / g + 1;
}

int32_t GIOPModuleDefinition::OutPortGroupsHeld(int32_t ports) const {
  const int32_t g = mGrowingOut.GetCount();
  const int32_t f = mGrowingOut.mFirstIndex;
  if (ports <= 0 || g == 0) return 0;
  return ((ports - 1 < f) ? 0 : (ports - 1 - f)) / g + 1;
}

int32_t GIOPModuleDefinition::GetMaxInPortGroups(TSModul* module) {
  if (!HasGrowingInPorts()) return 0;
  const int32_t f = mGrowingIn.mFirstIndex;
  // Counts the whole groups that fit behind the fixed ports, rounded down. Were the limit 40, a
  // first index of 1 and groups of 2 would give 39 / 2 = 19. More fixed ports than the limit give
  // 0, not a negative count.
  return ((f > kMaxPortsPerSide) ? 0 : kMaxPortsPerSide - f) / mGrowingIn.GetCount();
}

int32_t GIOPModuleDefinition::GetMaxOutPortGroups(TSModul* module) {
  if (!HasGrowingOutPorts()) return 0;
  const int32_t f = mGrowingOut.mFirstIndex;
  return ((f > kMaxPortsPerSide) ? 0 : kMaxPortsPerSide - f) / mGrowingOut.GetCount();
}

int32_t GIOPModuleDefinition::GetMaxPortGroups(TSModul* module) {
  // A side that does not grow answers with the port limit, so that it does not hold back the other
  // side in the minimum below.
  const int32_t in = HasGrowingInPorts() ? GetMaxInPortGroups(module) : kMaxPortsPerSide;
  const int32_t out = HasGrowingOutPorts() ? GetMaxOutPortGroups(module) : kMaxPortsPerSide;
  return std::min(in, out);
}

int32_t GIOPModuleDefinition::GetMinPortGroupsFor(const ModuleShape& shape) {
  // The side checks are called with a null module, so an override of them must not rely on having
  // one.
  const int32_t in = HasGrowingInPorts() ? GetMinInPortGroups(nullptr) : 0;
  const int32_t out = HasGrowingOutPorts() ? GetMinOutPortGroups(nullptr) : 0;
  // The largest demand wins: that of either side or the module's own stored minimum.
  return std::max({in, out, shape.minPortGroups});
}

int32_t GIOPModuleDefinition::GetMinPortGroups(TSModul* module) {
  return GetMinPortGroupsFor(module != nullptr ? ShapeOf(*module) : ModuleShape{});
}

bool GIOPModuleDefinition::CanAddInPortGroupFor(const ModuleShape& shape, int32_t kind) {
  if (!HasGrowingInPorts()) return false;
  const int32_t gi = mGrowingIn.GetCount();
  const int32_t go = mGrowingOut.GetCount();
  // When the sides grow apart, just the inputs need room. Otherwise a new group brings ports on
  // both sides and both must stay within the limit.
  if (GrowsSidesSeparately(nullptr)) {
    if (gi + shape.numIn > kMaxPortsPerSide) return false;
    if (InPortGroupsHeld(shape.numIn) >= GetMaxInPortGroups(nullptr)) return false;
  } else {
    if (gi + shape.numIn > kMaxPortsPerSide || go + shape.numOut > kMaxPortsPerSide) return false;
    // The groups held are read from the inputs if these grow and from the outputs if not; in joint
    // growth both sides hold the same number.
    const int32_t groups = gi > 0 ? InPortGroupsHeld(shape.numIn) : (go > 0 ? OutPortGroupsHeld(shape.numOut) : 0);
    if (groups >= GetMaxPortGroups(nullptr)) return false;
  }
  // Kind 1 also demands that the new group can offer an audio input. For other kinds, room is all
  // that counts.
  if (kind != 1) return true;
  for (int32_t k = 0; k < gi; ++k) {
    IPDefinition* def = mGrowingIn.At(k);
    const InPortEntry* entry = def->GetPortEntry();
    // One fitting port in the group is enough: an adaptive port with its own mode, an adaptive
    // port that follows a module not in event mode, or a port whose catalogue kind is audio.
    if (def->IsAdaptive() && !def->FollowsModuleMode()) return true;
    if (def->IsAdaptive() && def->FollowsModuleMode() && !shape.eventMode) return true;
    if (!def->IsAdaptive() && entry != nullptr && IsAudioKind(entry->kind)) return true;
  }
  return false;
}

bool GIOPModuleDefinition::CanAddOutPortGroupFor(const ModuleShape& shape, int32_t kind) {
  if (!HasGrowingOutPorts()) return false;
  const int32_t gi = mGrowingIn.GetCount();
  const int32_t go = mGrowingOut.GetCount();
  if (GrowsSidesSeparately(nullptr)) {
    if (go + shape.numOut > kMaxPortsPerSide) return false;
    if (OutPortGroupsHeld(shape.numOut) >= GetMaxOutPortGroups(nullptr)) return false;
  } else {
    if (gi + shape.numIn > kMaxPortsPerSide || go + shape.numOut > kMaxPortsPerSide) return false;
    // Here the outputs are asked first and the inputs serve as the substitute, the reverse of the
    // input check.
    const int32_t groups = go > 0 ? OutPortGroupsHeld(shape.numOut) : (gi > 0 ? InPortGroupsHeld(shape.numIn) : 0);
    if (groups >= GetMaxPortGroups(nullptr)) return false;
  }
  // Kind 2 is the event counterpart of kind 1 on the input side: at least one output of the new
  // group must be able to carry events.
  if (kind != 2) return true;
  for (int32_t k = 0; k < go; ++k) {
    OPDefinition* def = mGrowingOut.At(k);
    const OutPortEntry* entry = def->GetPortEntry();
    if (def->IsAdaptive() && !def->FollowsModuleMode()) return true;
    // The test is for not audio rather than for event mode, so a module in neither mode passes
    // too.
    if (def->IsAdaptive() && def->FollowsModuleMode() && !shape.audio) return true;
    if (!def->IsAdaptive() && entry != nullptr && IsEventKind(entry->kind)) return true;
  }
  return false;
}

bool GIOPModuleDefinition::CanAddInPortGroup(TSModul* module, int32_t kind) {
  return module != nullptr && CanAddInPortGroupFor(ShapeOf(*module), kind);
}

bool GIOPModuleDefinition::CanAddOutPortGroup(TSModul* module, int32_t kind) {
  return module != nullptr && CanAddOutPortGroupFor(ShapeOf(*module), kind);
}

// Checks whether a pair of port counts could come from adding whole groups. The count of a side
// without growing ports is not looked at.
bool GIOPModuleDefinition::HoldsWholeGroups(int32_t numIn, int32_t numOut) {
  const bool separate = GrowsSidesSeparately(nullptr);
  const int32_t gi = mGrowingIn.GetCount();
  const int32_t go = mGrowingOut.GetCount();
  int32_t inGroups = 0;
  int32_t outGroups = 0;
  if (gi > 0) {
    const int32_t extra = numIn - mFixedIn.GetCount();
    // With one fixed input and groups of 2, five inputs leave 4 and pass as two groups, while four
    // leave 3 and fail. The sign needs its own test, because a shortfall of 2 also has remainder
    // 0.
    if (numIn > kMaxPortsPerSide || extra < 0 || extra % gi != 0) return false;
    inGroups = extra / gi;
    if (inGroups > (separate ? GetMaxInPortGroups(nullptr) : GetMaxPortGroups(nullptr))) return false;
  }
  if (go > 0) {
    const int32_t extra = numOut - mFixedOut.GetCount();
    if (numOut > kMaxPortsPerSide || extra < 0 || extra % go != 0) return false;
    outGroups = extra / go;
    if (outGroups > (separate ? GetMaxOutPortGroups(nullptr) : GetMaxPortGroups(nullptr))) return false;
  }
  // If both sides grow together, each group adds ports to both, so the two group counts must
  // match.
  return separate || gi == 0 || go == 0 || inGroups == outGroups;
}

bool GIOPModuleDefinition::IsInPortGroupFree(const TSModul* module, int32_t group) {
  const int32_t s = mGrowingIn.GetCount();
  // A side without growing ports never stands in the way, so this comes before the module is
  // tested and holds even for a null module.
  if (s == 0) return true;
  if (module == nullptr || module->mppInPort == nullptr || group < 0) return false;
  // Groups are numbered from 0 behind the fixed ports. With a first index of 1 and groups of 2,
  // group 1 covers inputs 3 and 4.
  const int32_t first = mGrowingIn.mFirstIndex + group * s;
  const int32_t last = first + s - 1;
  // A group that is not wholly present is reported as not free.
  if (last >= module->mNumInPorts) return false;
  for (int32_t i = first; i <= last; ++i) {
    const TInPort* port = module->mppInPort[i];
    // A source index of -1 marks an unconnected input. An empty slot has no connection either and
    // does not count against the group.
    if (port != nullptr && port->mSourceModuleIndex != -1) return false;
  }
  return true;
}

bool GIOPModuleDefinition::IsOutPortGroupFree(const TSModul* module, int32_t group) {
  const int32_t s = mGrowingOut.GetCount();
  if (s == 0) return true;
  if (module == nullptr || module->mppOutPort == nullptr || group < 0) return false;
  const int32_t first = mGrowingOut.mFirstIndex + group * s;
  const int32_t last = first + s - 1;
  if (last >= module->mNumOutPorts) return false;
  for (int32_t i = first; i <= last; ++i) {
    const TOutPort* port = module->mppOutPort[i];
    // An output can feed several inputs, so the number of connections is tested here instead of a
    // single source.
    if (port != nullptr && port->mNumConnections != 0) return false;
  }
  return true;
}

bool GIOPModuleDefinition::IsPortGroupFree(const TSModul* module, int32_t group) {
  // Each side answers true if it does not grow, so for a module that grows on one side that side
  // alone decides.
  return IsInPortGroupFree(module, group) && IsOutPortGroupFree(module, group);
}
