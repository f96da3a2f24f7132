// Binding of inputs for the engine: input links of audio inputs, event routines and fan-out entries.
#include "structure/PortBinding.h"

#include <initializer_list>

#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/PortInternal.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

using namespace PortTypeIds;

namespace {

IPortBindingHost gDefaultHost;
IPortBindingHost* gHost = &gDefaultHost;

// The spreader goes right after the module of the output it spreads, so that it runs in the
// same sample tick as its source and before the modules it feeds (the process list follows
// child order); appended when the source is not a child of the parent.
bool DefaultSpreaderInsert(TSModul* parent, TSModul* spreader, TOutPort* nextTo) {
  const int32_t at = nextTo != nullptr ? parent->IndexOfChild(nextTo->mpOwner) : -1;
  const bool inserted = at < 0 ? parent->InsertChild(spreader) >= 0 : parent->InsertChildModuleAt(spreader, at + 1);
  if (!inserted) {
    delete spreader;
    return false;
  }
  if (at >= 0 && parent->mpStructureItem != nullptr) parent->UpdateStructureItem(0);
  return true;
}

SpreaderInsertHook gSpreaderInsert = &DefaultSpreaderInsert;

bool NoPortGroupRemoval(TSModul*, int32_t, int32_t) { return false; }
PortGroupRemoveHook gPortGroupRemove = &NoPortGroupRemoval;

// Fan-out lists grow by this many entries when one is full.
constexpr int32_t kFanOutGrowth = 40;

bool IsOneOf(int32_t type, std::initializer_list<int32_t> types) {
  for (int32_t t : types)
    if (t == type) return true;
  return false;
}

// Routine ids whose routine gets no 0 when the input is unconnected. The switch types' ids
// (Selector, Distributor, Router M->1, Router 1->M, Relay, and the Router's 341 to 343) are
// here as well: no build step sends an event to those modules' inputs.
bool IsSwitchTypeRoutineId(int32_t id) {
  return (id >= 9017 && id <= 9057) || (id >= 341 && id <= 343);
}

bool IsExemptFromZeroCall(int32_t id) {
  if (id == 147 || (id >= 149 && id <= 152) || (id >= 158 && id <= 163) || id == 166 ||
      id == 167 || (id >= 241 && id <= 246))
    return true;
  return IsSwitchTypeRoutineId(id);
}

// Calls the routine once per voice with the value 0.
void CallWithZero(EventRoutine routine, TModulMem* mem, int32_t voices) {
  if (routine == nullptr) return;
  for (int32_t v = 0; v < voices; ++v) routine(mem, v, 0u);
}

}  // namespace

IPortBindingHost& GetPortBindingHost() { return *gHost; }

void SetPortBindingHost(IPortBindingHost* host) { gHost = host != nullptr ? host : &gDefaultHost; }

void SetSpreaderInsertHook(SpreaderInsertHook hook) {
  gSpreaderInsert = hook != nullptr ? hook : &DefaultSpreaderInsert;
}

SpreaderInsertHook GetSpreaderInsertHook() { return gSpreaderInsert; }

void SetPortGroupRemoveHook(PortGroupRemoveHook hook) {
  gPortGroupRemove = hook != nullptr ? hook : &NoPortGroupRemoval;
}

PortGroupRemoveHook GetPortGroupRemoveHook() { return gPortGroupRemove; }

SpreaderPlacement PlaceSpreaderNextTo(int32_t moduleX, int32_t moduleY, bool hasOutputItem,
                                      int32_t outputX, int32_t outputY) {
  if (hasOutputItem) return {moduleX + outputX + 16, moduleY + outputY};
  return {moduleX + 36, moduleY};
}

// ---------------------------------------------------------------------------------------------
// Audio inputs.

void TInPort::BindAudioInput() {
  if (IsEventState(mState)) return;
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  if (mem == nullptr) return;
  const int32_t links = h.GetNumInputLinks(mem);
  if (links <= 0) return;
  if (mpOwner->mType == kSamplerLoop || mpOwner->mType == kXY) h.RefreshModuleEntry(mpOwner);
  // Only a link of the memory is written; a routine id outside the links binds nothing.
  const int32_t id = mRoutineId;
  if (id < 0 || id >= links) return;
  const float* zero = h.GetZeroCell();

  if (IsBlocked() || mpOwner->IsNotProcessed()) {
    h.SetInputLink(mem, id, zero);
    return;
  }
  const float* current = h.GetInputLink(mem, id);
  if ((mFlags & kInNeedsUpdate) == 0 && current != nullptr && current != zero) return;

  TOutPort* r = mpRealSource;
  if (r == nullptr) {
    h.SetInputLink(mem, id, zero);
    return;
  }
  TModulMem* rmem = mpRealSourceMem;
  const int32_t rtype = r->mpOwner->mType;
  if ((rmem == nullptr || h.GetNumValueCells(rmem) <= 0) && rtype != kSongPosition) {
    h.SetInputLink(mem, id, zero);
    return;
  }
  const int32_t sv = rmem != nullptr ? h.GetNumVoices(rmem) : 1;
  const int32_t dv = h.GetNumVoices(mem);
  // A value cell named by a file may lie outside the source's cells: read the zero cell.
  const float* cell = rmem != nullptr ? h.GetCellLink(rmem, r->mValueCell) : nullptr;
  if (cell == nullptr) cell = zero;

  const float* link = nullptr;  // null: the link stays
  if (sv != 1 && IsPolyState(r->mState)) {
    if (sv > 1 && dv > 1) link = cell;
  } else if (rtype == kSongPosition) {
    if (sv == 1 && dv == 1) {
      const float* song = h.GetSongPositionValue(mpOwner);
      link = r->mState == kMonoAudio ? (song != nullptr ? song : zero) : cell;
    }
  } else if (sv == 1 && dv == 1) {
    link = cell;
  } else if (sv == 1 && dv > 1) {
    if (mpOwner->IsVoiceSpreader() || IsOneOf(mpOwner->mType, {450, 451}) ||
        IsOneOf(rtype, {25, 456}))
      link = cell;
  } else if (sv > 1) {
    if (dv > 1 ? IsOneOf(rtype, {25, 33, 208, 421, 442, 443, 444, 445, 451, 456})
               : IsOneOf(rtype, {25, 33, 208, 421, 442, 443, 444, 445, 450, 451, 456}))
      link = cell;
  }
  if (link != nullptr) h.SetInputLink(mem, id, link);
  if (mpOwner->mType == kAudioOut) h.SetAudioChannelActive(mpOwner, id, 0);
  mFlags &= ~kInNeedsUpdate;
}

void TInPort::BindDeviceInput() {
  if (mState != kMonoAudio) return;
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  if (mem == nullptr) return;
  const int32_t id = mRoutineId;
  if (id < 0 || id >= h.GetNumInputLinks(mem)) return;
  const float* zero = h.GetZeroCell();
  TEnsemble* ens = mpOwner->mpEnsemble;
  TOutPort* o = nullptr;
  if (id == 0) {
    if (ens != nullptr) o = ens->GetListeningOutput(0);
  } else if (id == 1) {
    if (ens != nullptr) {
      o = ens->GetListeningOutput(1);
      if (o == nullptr) o = ens->GetListeningOutput(0);
    }
  } else {
    h.SetInputLink(mem, id, zero);
    return;
  }
  if (o == nullptr) return;
  TModulMem* omem = h.GetBuildMemory(o->mpOwner);
  if (omem == nullptr || h.GetNumValueCells(omem) <= 0) {
    h.SetInputLink(mem, id, zero);
    return;
  }
  const float* cell = h.GetCellLink(omem, o->mValueCell);
  if (cell == nullptr) cell = zero;
  const int32_t voices = h.GetNumVoices(omem);
  if (voices == 1 || (voices > 1 && o->mState == kMonoAudio)) h.SetInputLink(mem, id, cell);
}

void TInPort::CacheRealSource() {
  mpRealSource = nullptr;
  mpRealSourceMem = nullptr;
  if (IsBlocked()) return;
  mpRealSource = FindRealSource(true);
  if (mpRealSource != nullptr) mpRealSourceMem = GetPortBindingHost().GetBuildMemory(mpRealSource->mpOwner);
}

// ---------------------------------------------------------------------------------------------
// Event inputs.

void TInPort::ResolveEventRoutine() {
  if (!IsEventState(mState)) {
    mpEventRoutine = nullptr;
    return;
  }
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  if (mem == nullptr) {
    mpEventRoutine = nullptr;
    return;
  }
  const int32_t voices = h.GetNumVoices(mem);
  EventRoutine routine = h.ResolveEventRoutine(mpOwner, voices, mRoutineId);
  if (IsBlocked()) {
    // The blocked input's module sees 0 (the switch types get no build-time event).
    if (!IsSwitchTypeRoutineId(mRoutineId)) CallWithZero(routine, h.GetRoutineMemory(mem), voices);
    mpEventRoutine = nullptr;
    return;
  }
  if (mpRealSource != nullptr) {
    mpEventRoutine = routine;
    mpRealSource->AddEventTarget(routine, mem);
    return;
  }
  if (!IsExemptFromZeroCall(mRoutineId)) CallWithZero(routine, h.GetRoutineMemory(mem), voices);
  mpEventRoutine = nullptr;
}

void TInPort::ReleaseEventRoutine() {
  if (mpEventRoutine == nullptr) return;
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  TEnsemble* ens = mpOwner->mpEnsemble;
  TSModul* root = ens != nullptr ? ens->GetRootModule() : nullptr;
  if (mem != nullptr && root != nullptr) h.RemoveEventDestinationTree(root, mpEventRoutine, mem);
}

void TInPort::RefreshEventRoutine() {
  if (!IsEventState(mState) || mpOwner->IsNotProcessed()) return;
  if ((mFlags & kInNeedsUpdate) == 0) return;
  ReleaseEventRoutine();
  mFlags &= ~kInResolving;
  ResolveEventRoutine();
  mFlags &= ~kInNeedsUpdate;
}

void TInPort::UnlinkSource() {
  if (mpRealSource == nullptr) return;
  IPortBindingHost& h = GetPortBindingHost();
  if (IsEventState(mState) && mpEventRoutine != nullptr && mpRealSourceMem != nullptr &&
      h.GetOwner(mpRealSourceMem) != nullptr) {
    if (TModulMem* mem = h.GetBuildMemory(mpOwner))
      h.RemoveFanOutPairAll(mpRealSourceMem, mpEventRoutine, mem);
  }
  mpRealSource = nullptr;
  mpRealSourceMem = nullptr;
  mpEventRoutine = nullptr;
}

void TInPort::RemoveFromSourceFanOut() {
  if (!IsEventState(mState) || mpRealSource == nullptr) return;
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  if (mem == nullptr) return;
  TModulMem* smem = mpRealSourceMem;
  const int32_t e = mpRealSource->GetFanOutIndex();
  if (smem != nullptr && e >= 0 && e < h.GetNumFanOut(smem)) h.RemoveFanOutTarget(smem, e, mem);
  if (mpAuxMem != nullptr) {
    if (TSModul* auxOwner = h.GetOwner(mpAuxMem)) {
      if (TModulMem* auxMem = h.GetBuildMemory(auxOwner)) h.RemoveFanOutTargetAll(auxMem, mem);
    }
  }
}

int32_t TOutPort::GetFanOutIndex() const {
  ModuleDefinition* def = mpOwner->GetDefinition();
  if (def != nullptr) return def->GetFanOutIndex(GetIndex());
  return mValueCell;
}

bool TOutPort::AddEventTarget(EventRoutine routine, TModulMem* target) {
  if (routine == nullptr || target == nullptr) return false;
  IPortBindingHost& h = GetPortBindingHost();
  TModulMem* mem = h.GetBuildMemory(mpOwner);
  if (mem == nullptr) return false;
  // The list index comes from a value cell or a definition; one outside the lists is refused.
  const int32_t e = GetFanOutIndex();
  if (e < 0 || e >= h.GetNumFanOut(mem)) return false;
  if (h.HasFanOutPair(mem, e, routine, target)) return false;
  if (h.GetFanOutSize(mem, e) >= h.GetFanOutCapacity(mem)) h.GrowFanOut(mem, kFanOutGrowth);
  if (h.GetFanOutSize(mem, e) >= h.GetFanOutCapacity(mem)) return false;
  h.AppendFanOutPair(mem, e, routine, target);
  return true;
}
