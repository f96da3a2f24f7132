// Port ranges of a module, their saved states, and the port-block commands.
#include "structure/commands/PortBlocks.h"

#include <memory>
#include <new>
#include <string>

#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// Inserts and removes ranges of ports in a module and wraps both edits in undoable commands.
// InsertPortRange and RemovePortRange edit the port arrays through SpliceIn and SpliceOut and then
// refresh the ports that remain. RemovePortRange also records the wires it cuts, for
// ReconnectPortWires to make again once the ports are back. Each command saves the port states
// before its edit; its undo runs the opposite edit and then puts the states back, which works only
// when the port counts match again. The module is resolved from its reference on each run.
constexpr unsigned kMsgNoMoreInputs = 20037;   // "No more In-Terminals in this module allowed."
constexpr unsigned kMsgNoMoreOutputs = 20197;  // "No more Out-Terminals in this module allowed."

[[noreturn]] void ThrowMessage(unsigned id) {
  TStr text;
  text.LoadResource(id);
  throw BadInitCmdException(text.ToStd());
}

// A module with a definition gets its entry from there alone: if the definition has none for the
// index, the answer is null and the catalogue is not asked. The index must be the port's place
// after the insertion.
const InPortEntry* InEntryFor(TSModul* m, int32_t index) {
  if (ModuleDefinition* def = m->GetDefinition()) {
    IPDefinition* d = def->GetInPortDefinition(index);
    return d != nullptr ? d->GetPortEntry() : nullptr;
  }
  const ModuleTypeDescriptor* desc = m->GetTypeDescriptor();
  // Both limits apply, so an index past the table's capacity gives null even when the count is
  // larger.
  if (desc == nullptr || desc->inPorts == nullptr || index < 0 || index >= desc->inPorts->count ||
      index >= kMaxPortTableEntries)
    return nullptr;
  return &desc->inPorts->entries[index];
}

// Follows the same order as InEntryFor: the definition if there is one, otherwise the catalogue.
const OutPortEntry* OutEntryFor(TSModul* m, int32_t index) {
  if (ModuleDefinition* def = m->GetDefinition()) {
    OPDefinition* d = def->GetOutPortDefinition(index);
    return d != nullptr ? d->GetPortEntry() : nullptr;
  }
  const ModuleTypeDescriptor* desc = m->GetTypeDescriptor();
  if (desc == nullptr || desc->outPorts == nullptr || index < 0 || index >= desc->outPorts->count ||
      index >= kMaxPortTableEntries)
    return nullptr;
  return &desc->outPorts->entries[index];
}

// A new port array with `count` fresh ports at pos; the old ports keep their objects.
template <typename Port>
void SpliceIn(TSModul* owner, Port**& array, int32_t& num, int32_t pos, int32_t count) {
  if (count <= 0) return;
  // All allocation comes before the first change to the old array. If a port's constructor throws,
  // the array and its count are as before, and the ports already made are freed.
  std::unique_ptr<Port*[]> fresh(new Port*[static_cast<size_t>(num + count)]);
  std::vector<std::unique_ptr<Port>> made;
  made.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) made.push_back(std::make_unique<Port>(owner));
  // With 4 ports, pos 2 and count 2, old ports 0 and 1 stay, the new ones take slots 2 and 3, and
  // old ports 2 and 3 move to 4 and 5.
  for (int32_t i = 0; i < pos; ++i) fresh[i] = array[i];
  for (int32_t i = 0; i < count; ++i) fresh[pos + i] = made[static_cast<size_t>(i)].release();
  for (int32_t i = pos; i < num; ++i) fresh[i + count] = array[i];
  delete[] array;
  array = fresh.release();
  num += count;
}

// Deletes the ports of the range and closes the gap in place. The range must already be checked
// and its ports disconnected, as neither is done here. The allocation keeps its size until the
// last port goes; then it is freed and the pointer set to null.
template <typename Port>
void SpliceOut(Port**& array, int32_t& num, int32_t pos, int32_t count) {
  if (count <= 0) return;
  for (int32_t i = pos; i < pos + count; ++i) delete array[i];
  // Copying upwards is needed because source and target can overlap. With 6 ports, pos 1 and count
  // 2, slots 3, 4 and 5 move to 1, 2 and 3.
  for (int32_t i = pos + count; i < num; ++i) array[i - count] = array[i];
  num -= count;
  if (num == 0) {
    delete[] array;
    array = nullptr;
  }
}

// Checks an insertion point, so pos equal to num is allowed and means appending. The position is
// checked even when count is 0.
void CheckRange(int32_t pos, int32_t count, int32_t num, const char* side) {
  if (count < 0 || pos < 0 || pos > num) {
    throw BadInitCmdException(std::string("port block outside the module's ") + side);
  }
}

}  // namespace

// ---------------------------------------------------------------- port ranges

PortStates SavePortStates(const TSModul* m) {
  // Entries are stored by port index and hold no wires; those travel separately as PortWire
  // records.
  PortStates s;
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    const TInPort* p = m->mppInPort[i];
    s.ins.push_back({p->mState, p->mRoutineId, p->mFlags, p->mName, p->mDescription});
  }
  for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
    const TOutPort* p = m->mppOutPort[i];
    s.outs.push_back({p->mState, p->mValueCell, p->mFlags, p->mName, p->mDescription});
  }
  return s;
}

void RestorePortStates(TSModul* m, const PortStates& s) {
  // Entries are matched by index alone, so with other counts the states would land on the wrong
  // ports.
  if (static_cast<int32_t>(s.ins.size()) != m->mNumInPorts || static_cast<int32_t>(s.outs.size()) != m->mNumOutPorts)
    return;
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    TInPort* p = m->mppInPort[i];
    const PortStates::In& v = s.ins[static_cast<size_t>(i)];
    // This has to come before the new id is written, or the comparison would find no difference
    // and the routine of the old id would stay.
    if (p->mRoutineId != v.routineId && p->mpEventRoutine != nullptr) p->ReleaseEventRoutine();
    p->mState = v.state;
    p->mRoutineId = v.routineId;
    // The refresh that precedes a restore marks the inputs for update. Writing the saved flags
    // alone would lose that mark, so the current bit is added to them.
    p->mFlags = v.flags | (p->mFlags & kInNeedsUpdate);
    p->mName = v.name;
    p->mDescription = v.description;
  }
  for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
    TOutPort* p = m->mppOutPort[i];
    const PortStates::Out& v = s.outs[static_cast<size_t>(i)];
    p->mState = v.state;
    p->mValueCell = v.valueCell;
    p->mFlags = v.flags;
    p->mName = v.name;
    p->mDescription = v.description;
  }
}

void RefreshModulePorts(TSModul* m) {
  m->RebuildPorts();
  const bool mono = m->IsMonophonic();
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    TInPort* in = m->mppInPort[i];
    if (in == nullptr) continue;
    in->SetNeedsUpdate();
    // An insertion or removal in the middle shifts the ports behind it, so the names are set again
    // for all ports and not just the new ones.
    in->SetNumberedName();
    if (mono) in->MakeMonophonic();
  }
  for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
    TOutPort* out = m->mppOutPort[i];
    if (out == nullptr) continue;
    out->SetNumberedName();
    if (mono) out->MakeMonophonic();
  }
}

void InsertPortRange(TSModul* m, int32_t inPos, int32_t inCount, int32_t outPos, int32_t outCount) {
  // Every check stands before the first edit, so a refusal leaves the module unchanged. A side
  // with 39 ports can take one more; two more would make 41 and throw.
  CheckRange(inPos, inCount, m->mNumInPorts, "inputs");
  CheckRange(outPos, outCount, m->mNumOutPorts, "outputs");
  if (m->mNumInPorts + inCount > kMaxPortsPerSide) ThrowMessage(kMsgNoMoreInputs);
  if (m->mNumOutPorts + outCount > kMaxPortsPerSide) ThrowMessage(kMsgNoMoreOutputs);
  // Outputs first: when the inputs then fail to allocate, the outputs are taken out again.
  SpliceIn(m, m->mppOutPort, m->mNumOutPorts, outPos, outCount);
  try {
    SpliceIn(m, m->mppInPort, m->mNumInPorts, inPos, inCount);
  } catch (...) {
    // The new outputs have no wires yet, so they can be deleted without disconnecting them.
    SpliceOut(m->mppOutPort, m->mNumOutPorts, outPos, outCount);
    throw;
  }
  // Only the new slots are initialised; ports that were moved keep their own state. Both arrays
  // are complete by now, so i is the final index.
  for (int32_t i = inPos; i < inPos + inCount; ++i) m->mppInPort[i]->InitFromDefinition(InEntryFor(m, i));
  for (int32_t i = outPos; i < outPos + outCount; ++i) m->mppOutPort[i]->InitFromDefinition(OutEntryFor(m, i));
  RefreshModulePorts(m);
}

void RemovePortRange(TSModul* m, int32_t inPos, int32_t inCount, int32_t outPos, int32_t outCount,
                     std::vector<PortWire>& wires) {
  // Passing the count that will remain keeps the whole range inside: with 6 inputs and 2 to
  // remove, positions 0 to 4 pass. A count above the number of ports makes the limit negative, and
  // every position is refused.
  CheckRange(inPos, inCount, m->mNumInPorts - inCount, "inputs");
  CheckRange(outPos, outCount, m->mNumOutPorts - outCount, "outputs");
  wires.clear();
  const ModuleRef self = ModuleRef::Of(m);
  // Recording comes before any disconnecting, because the ends of a wire can be read only while it
  // exists.
  for (int32_t i = inPos; i < inPos + inCount; ++i) {
    TInPort* in = m->mppInPort[i];
    TOutPort* src = in != nullptr ? in->GetSource() : nullptr;
    if (src == nullptr) continue;
    wires.push_back(PortWire{ModuleRef::Of(src->GetOwner()), src->GetIndex(), self, i});
  }
  for (int32_t i = outPos; i < outPos + outCount; ++i) {
    TOutPort* out = m->mppOutPort[i];
    if (out == nullptr) continue;
    // A wire from a removed output to a removed input of the same module is recorded twice, once
    // by each loop. ReconnectPortWires then skips the second record because the input already has
    // its source.
    for (int32_t k = 0; k < out->GetNumConnections(); ++k) {
      TInPort* in = out->GetConnection(k);
      if (in != nullptr) wires.push_back(PortWire{self, i, ModuleRef::Of(in->GetOwner()), in->GetIndex()});
    }
  }
  // Both sides are disconnected before any port is deleted, so that ports of other modules do not
  // keep pointers to deleted ones.
  for (int32_t i = inPos; i < inPos + inCount; ++i) {
    if (m->mppInPort[i] != nullptr) m->mppInPort[i]->DisconnectAll();
  }
  for (int32_t i = outPos; i < outPos + outCount; ++i) {
    if (m->mppOutPort[i] != nullptr) m->mppOutPort[i]->DisconnectAll();
  }
  SpliceOut(m->mppInPort, m->mNumInPorts, inPos, inCount);
  SpliceOut(m->mppOutPort, m->mNumOutPorts, outPos, outCount);
  RefreshModulePorts(m);
}

void ReconnectPortWires(TEnsemble* ensemble, const std::vector<PortWire>& wires) {
  for (const PortWire& w : wires) {
    TSModul* s = w.source.Resolve(ensemble);
    TSModul* t = w.target.Resolve(ensemble);
    if (s == nullptr || t == nullptr) continue;
    if (w.sourcePort < 0 || w.sourcePort >= s->mNumOutPorts || w.targetPort < 0 || w.targetPort >= t->mNumInPorts)
      continue;
    TInPort* in = t->mppInPort[w.targetPort];
    // An input has one source, and one connected in the meantime wins over the recorded wire.
    if (in != nullptr && in->GetSource() == nullptr) in->Connect(s->mppOutPort[w.sourcePort]);
  }
}

// ---------------------------------------------------------------- PortBlockCreateCommand

PortBlockCreateCommand::PortBlockCreateCommand(TSModul* module, int32_t inPos, int32_t inCount, int32_t outPos,
                                               int32_t outCount)
    : mpEnsemble(module != nullptr ? module->mpEnsemble : nullptr),
      mModule(ModuleRef::Of(module)),
      mInPos(inPos),
      mInCount(inCount),
      mOutPos(outPos),
      mOutCount(outCount) {
  setName("Create PortBlock");
  setRefreshFlags(kRefreshProperties | kRefreshEngine | kRefreshBrowser);
  // The reference is unset both for a null module and for one outside the tree, so this test
  // covers both.
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
  // One side may be empty, but not both. The positions are checked only when InsertPortRange runs.
  if (inCount < 0 || outCount < 0 || inCount + outCount == 0) throw BadInitCmdException("empty port block");
}

PortBlockCreateCommand* PortBlockCreateCommand::ForNewGroup(TSModul* module, int32_t side) {
  auto* def = module != nullptr ? dynamic_cast<GIOPModuleDefinition*>(module->GetDefinition()) : nullptr;
  if (def == nullptr) throw BadInitCmdException("the module has no port groups");
  const bool separate = def->GrowsSidesSeparately(module);
  const bool in = side != 2 && def->HasGrowingInPorts();
  const bool out = side != 1 && def->HasGrowingOutPorts();
  // When the sides grow separately, side 0 is refused if both can grow, since it does not say
  // which is meant. If only one side grows, side 0 selects that one.
  if ((!in && !out) || (separate && in && out)) throw BadInitCmdException("no such port group side");
  if ((in && !def->CanAddInPortGroup(module, 0)) || (out && !def->CanAddOutPortGroup(module, 0))) {
    ThrowMessage(in ? kMsgNoMoreInputs : kMsgNoMoreOutputs);
  }
  // The current counts serve as positions, so the group is appended: with 3 inputs and a group of
  // 2, the new ones become 3 and 4. The caller receives ownership of the command.
  return new PortBlockCreateCommand(module, module->mNumInPorts, in ? def->GetGrowingInCount() : 0,
                                    module->mNumOutPorts, out ? def->GetGrowingOutCount() : 0);
}

void PortBlockCreateCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the port block's module");
  mBefore = SavePortStates(m);
  InsertPortRange(m, mInPos, mInCount, mOutPos, mOutCount);
  // On a redo, mWires holds what the last undo cut, and the new ports get those wires back. The
  // list is then emptied, as the next undo records the wires afresh.
  if (getState() == kStateUndone) ReconnectPortWires(mpEnsemble, mWires);
  mWires.clear();
  m->RebuildPorts();
}

void PortBlockCreateCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the port block's module");
  RemovePortRange(m, mInPos, mInCount, mOutPos, mOutCount, mWires);
  // The removal has brought the counts back to those of the snapshot. It has also set numbered
  // names, so the saved names must be written after it.
  RestorePortStates(m, mBefore);
  m->RebuildPorts();
}

// ---------------------------------------------------------------- PortBlockDeleteCommand

PortBlockDeleteCommand::PortBlockDeleteCommand(TSModul* module, int32_t group, int32_t side)
    : mpEnsemble(module != nullptr ? module->mpEnsemble : nullptr),
      mModule(ModuleRef::Of(module)),
      mGroup(group),
      mSide(side) {
  setName("Delete PortBlock");
  setRefreshFlags(kRefreshProperties | kRefreshEngine | kRefreshBrowser);
  if (!mModule.IsSet()) throw BadInitCmdException("the module is not in the structure");
  // Planning here refuses an impossible removal before the command can be run at all.
  Plan(module);
}

// Runs in the constructor and again in each doCmd, because the groups and wires of the module may
// have changed in between. It writes only the four range members.
void PortBlockDeleteCommand::Plan(TSModul* m) {
  auto* def = dynamic_cast<GIOPModuleDefinition*>(m->GetDefinition());
  if (def == nullptr) throw BadInitCmdException("the module has no port groups");
  const bool separate = def->GrowsSidesSeparately(m);
  const bool in = mSide != 2 && def->HasGrowingInPorts();
  const bool out = mSide != 1 && def->HasGrowingOutPorts();
  if ((!in && !out) || (separate && in && out)) throw BadInitCmdException("no such port group side");
  int32_t held;
  int32_t minimum;
  bool free;
  if (separate) {
    held = in ? def->InPortGroupsHeld(m->mNumInPorts) : def->OutPortGroupsHeld(m->mNumOutPorts);
    minimum = in ? def->GetMinInPortGroups(m) : def->GetMinOutPortGroups(m);
    // The larger minimum holds: with 1 from the definition and 2 from the module, a third group
    // can be removed but the second cannot.
    if (m->mMinPortGroups > minimum) minimum = m->mMinPortGroups;
    free = in ? def->IsInPortGroupFree(m, mGroup) : def->IsOutPortGroupFree(m, mGroup);
  } else {
    // Sides that grow together hold the same groups, so the inputs are counted for both whenever
    // they grow, even if only outputs are to be removed.
    held = def->HasGrowingInPorts() ? def->InPortGroupsHeld(m->mNumInPorts) : def->OutPortGroupsHeld(m->mNumOutPorts);
    minimum = def->GetMinPortGroups(m);
    // A side that is not being removed does not have to be free.
    free = (!in || def->IsInPortGroupFree(m, mGroup)) && (!out || def->IsOutPortGroupFree(m, mGroup));
  }
  if (mGroup < 0 || mGroup >= held) throw BadInitCmdException("no such port group");
  if (held <= minimum) throw BadInitCmdException("the module keeps its minimum of port groups");
  if (!free) throw BadInitCmdException("the port group is connected");
  // With a start of 1 and groups of 2, group 2 begins at 1 + 2 * 2 = 5 and covers inputs 5 and 6.
  mInPos = def->GetGrowingInStart() + mGroup * def->GetGrowingInCount();
  mInCount = in ? def->GetGrowingInCount() : 0;
  mOutPos = def->GetGrowingOutStart() + mGroup * def->GetGrowingOutCount();
  mOutCount = out ? def->GetGrowingOutCount() : 0;
  // An untouched side gets position 0, because CheckRange tests the position even for an empty
  // range and the computed one could lie past that side's ports.
  if (!in) mInPos = 0;
  if (!out) mOutPos = 0;
  if (mInPos + mInCount > m->mNumInPorts || mOutPos + mOutCount > m->mNumOutPorts)
    throw BadInitCmdException("no such port group");
}

void PortBlockDeleteCommand::doCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the port block's module");
  // The ranges are computed anew, so a group that has since been connected or has become part of
  // the minimum is refused before anything changes.
  Plan(m);
  mBefore = SavePortStates(m);
  RemovePortRange(m, mInPos, mInCount, mOutPos, mOutCount, mWires);
  m->RebuildPorts();
}

void PortBlockDeleteCommand::undoCmd() {
  TSModul* m = ResolveOrThrow(mpEnsemble, mModule, "the port block's module");
  InsertPortRange(m, mInPos, mInCount, mOutPos, mOutCount);
  ReconnectPortWires(mpEnsemble, mWires);
  mWires.clear();
  // Restoring comes last: the counts match only after the insertion, and the saved names and flags
  // must replace those that the definition and the refresh gave the ports.
  RestorePortStates(m, mBefore);
  m->RebuildPorts();
}
