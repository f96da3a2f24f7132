// The binding host: input links, value-cell addresses and fan-out lists of module memories.
#include "engine/TAudioEngineBinding.h"

#include "engine/EventRoutines.h"
#include "engine/Staging.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "engine/ZeroBlock.h"

namespace {

// Gives the structure's binding code a single object for reading and editing the input links, cell
// addresses and event fan-out lists of module memories. Link reads and writes make the same choice
// between a pending payload, an open change set and the memory itself, so both address the same
// copy. Fan-out edits are instead handed as callbacks to EditFanOut, or passed to the StagedRemove
// functions. The host has no data members; the only changeable state here is the channel hook, and
// channel changes go nowhere until it is set.
bool ValidList(const TModulMem* m, int32_t list) {
  return m != nullptr && m->mpNumDest != nullptr && list >= 0 && list < m->mNumFanOut;
}

// Removes the pairs of one list aimed at target, keeping the order of the rest.
void RemoveTargetFromList(TModulMem* mem, int32_t list, const TModulMem* target) {
  if (!ValidList(mem, list)) return;
  // Compacts in place: w is the next slot to fill and never passes i, so no pair is overwritten
  // before it has been read. With targets A, T, B, T and target T, A stays in slot 0, B moves from
  // slot 2 to slot 1 and w ends at 2.
  int32_t w = 0;
  for (int32_t i = 0; i < mem->mpNumDest[list]; ++i) {
    if (mem->mppDest[list][i] == target) continue;
    mem->mppHandler[list][w] = mem->mppHandler[list][i];
    mem->mppDest[list][w] = mem->mppDest[list][i];
    ++w;
  }
  // Clears the vacated slots in both arrays, 2 and 3 in that example. The loop still needs the old
  // count, so the new one may be stored only after it.
  for (int32_t i = w; i < mem->mpNumDest[list]; ++i) {
    mem->mppHandler[list][i] = nullptr;
    mem->mppDest[list][i] = nullptr;
  }
  mem->mpNumDest[list] = w;
}

AudioChannelHook gChannelHook = nullptr;

// The structure sees every memory by its stable record (the address fan-out lists and links
// keep); while a rebuild stages a new layout, reads and writes of the layout go to the payload,
// and writes to live records go to the open set or are made under the bridge lock.
class EngineBindingHost final : public IPortBindingHost {
 public:
  TModulMem* GetBuildMemory(TSModul* module) override { return module != nullptr ? module->mpMem : nullptr; }
  TModulMem* GetRoutineMemory(TModulMem* mem) override { return BuildMem(mem); }
  TSModul* GetOwner(const TModulMem* mem) override { return mem != nullptr ? mem->mpMod : nullptr; }
  int32_t GetNumVoices(const TModulMem* mem) override { return mem != nullptr ? BuildMem(mem)->mNumVoices : 0; }

  int32_t GetNumInputLinks(const TModulMem* mem) override {
    // A memory without a link array counts as having zero links, so the range checks in
    // GetInputLink and SetInputLink turn away every index before mppIn is touched.
    const TModulMem* b = BuildMem(mem);
    return b != nullptr && b->mppIn != nullptr ? b->mNumIn : 0;
  }
  const float* GetInputLink(const TModulMem* mem, int32_t index) override {
    if (index < 0 || index >= GetNumInputLinks(mem)) return nullptr;
    if (mem->mpPending != nullptr) return mem->mpPending->mppIn[index];
    if (StagedChanges* stage = GetOpenStageFor(mem)) return stage->GetLink(mem, index);
    return mem->mppIn[index];
  }
  void SetInputLink(TModulMem* mem, int32_t index, const float* link) override {
    if (index < 0 || index >= GetNumInputLinks(mem)) return;
    // Kernels never write through a link; the pointer type is the memory's.
    float* p = const_cast<float*>(link != nullptr ? link : kZeroArray);
    if (mem->mpPending != nullptr) {
      mem->mpPending->mppIn[index] = p;
    } else if (StagedChanges* stage = GetOpenStageFor(mem)) {
      stage->StageLink(mem, index, p);
    } else {
      // With neither payload nor open set, the edit is made through LiveEdit. It may still supply
      // a change set, which then has to take the link; otherwise the pointer is stored directly,
      // and that store must stay within the lifetime of live.
      LiveEdit live(mem);
      if (StagedChanges* own = live.Stage()) own->StageLink(mem, index, p);
      else mem->mppIn[index] = p;
    }
  }

  int32_t GetNumValueCells(const TModulMem* mem) override {
    const TModulMem* b = BuildMem(mem);
    return b != nullptr && b->mpOut != nullptr ? b->mNumOut : 0;
  }
  // The address the cell has once the build is applied (a staged layout's cells move with it).
  const float* GetCellLink(TModulMem* mem, int32_t cell) override {
    if (cell < 0 || cell >= GetNumValueCells(mem)) return nullptr;
    TModulMem* b = BuildMem(mem);
    // With at most one voice this is the address of a single cell, with more it is the start of
    // the cell's array, so whoever reads the link must know the voice count.
    return b->mNumVoices <= 1 ? &b->Cell(cell) : b->CellArray(cell);
  }

  const float* GetZeroCell() override { return kZeroArray; }
  const float* GetSongPositionValue(TSModul* module) override {
    TAudioEngine* engine = module != nullptr ? GetAudioEngine(module->mpEnsemble) : nullptr;
    return engine != nullptr ? engine->GetSongPositionAddress() : nullptr;
  }

  EventRoutine ResolveEventRoutine(TSModul* module, int32_t voices, int32_t routineId) override {
    // The leading :: picks the free function; without it the call would find this method and
    // recurse without end.
    return ::ResolveEventRoutine(module, voices, routineId);
  }

  int32_t GetNumFanOut(const TModulMem* mem) override { return mem != nullptr ? FanOutView(mem)->mNumFanOut : 0; }
  int32_t GetFanOutCapacity(const TModulMem* mem) override {
    return mem != nullptr ? FanOutView(mem)->mFanOutCap : 0;
  }
  int32_t GetFanOutSize(const TModulMem* mem, int32_t list) override {
    const TModulMem* v = FanOutView(mem);
    return ValidList(v, list) ? v->mpNumDest[list] : 0;
  }
  // Routine and target must both match: the same target under another routine is a different pair.
  bool HasFanOutPair(const TModulMem* mem, int32_t list, EventRoutine routine, const TModulMem* target) override {
    const TModulMem* v = FanOutView(mem);
    if (!ValidList(v, list)) return false;
    for (int32_t i = 0; i < v->mpNumDest[list]; ++i)
      if (v->mppHandler[list][i] == routine && v->mppDest[list][i] == target) return true;
    return false;
  }
  // Every list of the memory grows by 40 (extra is always 40).
  void GrowFanOut(TModulMem* mem, int32_t) override {
    EditFanOut(mem, false, [](TModulMem* t) { return GrowFanOutLists(t); });
  }
  void AppendFanOutPair(TModulMem* mem, int32_t list, EventRoutine routine, TModulMem* target) override {
    EditFanOut(mem, false, [&](TModulMem* t) { return AddFanOut(t, list, routine, target); });
  }
  void RemoveFanOutTarget(TModulMem* mem, int32_t list, const TModulMem* target) override {
    const TModulMem* v = FanOutView(mem);
    if (!ValidList(v, list)) return;
    bool found = false;
    // Looking first avoids an edit when the target is not in the list. One hit is enough, since
    // RemoveTargetFromList then drops every pair aimed at the target, whatever its routine.
    for (int32_t i = 0; i < v->mpNumDest[list] && !found; ++i) found = v->mppDest[list][i] == target;
    if (!found) return;
    EditFanOut(mem, 0, [&](TModulMem* t) {
      RemoveTargetFromList(t, list, target);
      return 0;
    });
  }
  void RemoveFanOutTargetAll(TModulMem* mem, const TModulMem* target) override {
    StagedRemoveFanOutTarget(mem, const_cast<TModulMem*>(target));
  }
  void RemoveFanOutPairAll(TModulMem* mem, EventRoutine routine, const TModulMem* target) override {
    StagedRemoveFanOut(mem, routine, const_cast<TModulMem*>(target));
  }
  void RemoveEventDestinationTree(TSModul* root, EventRoutine routine, const TModulMem* target) override {
    if (root == nullptr) return;
    root->Walk([&](TSModul* m) {
      StagedRemoveFanOut(m->mpMem, routine, const_cast<TModulMem*>(target));
      return true;
    });
  }

  void RefreshModuleEntry(TSModul* module) override {
    if (TAudioEngine* engine = module != nullptr ? GetAudioEngine(module->mpEnsemble) : nullptr)
      engine->UpdateModule(module, 1);
  }
  void SetAudioChannelActive(TSModul* module, int32_t channel, int32_t flag) override {
    if (gChannelHook != nullptr) gChannelHook(module, channel, flag);
  }
};

// One static object serves every installation, so installing again only hands over the same
// pointer.
EngineBindingHost gHost;

}  // namespace

void InstallEngineBindingHost() { SetPortBindingHost(&gHost); }

void SetAudioChannelHook(AudioChannelHook hook) { gChannelHook = hook; }

