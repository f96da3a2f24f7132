// The binding host: input links, value-cell addresses and fan-out lists of module memories.
#include "engine/TAudioEngineBinding.h"

#include "engine/EventRoutines.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/ZeroBlock.h"

namespace {

bool ValidList(const TModulMem* m, int32_t list) {
  return m != nullptr && m->mpNumDest != nullptr && list >= 0 && list < m->mNumFanOut;
}

class EngineBindingHost final : public IPortBindingHost {
 public:
  // No staging yet: rebuilds apply at once, so the build memory is the module's memory.
  TModulMem* GetBuildMemory(TSModul* module) override { return module != nullptr ? module->mpMem : nullptr; }
  TSModul* GetOwner(const TModulMem* mem) override { return mem != nullptr ? mem->mpMod : nullptr; }
  int32_t GetNumVoices(const TModulMem* mem) override { return mem != nullptr ? mem->mNumVoices : 0; }

  int32_t GetNumInputLinks(const TModulMem* mem) override {
    return mem != nullptr && mem->mppIn != nullptr ? mem->mNumIn : 0;
  }
  const float* GetInputLink(const TModulMem* mem, int32_t index) override {
    if (index < 0 || index >= GetNumInputLinks(mem)) return nullptr;
    return mem->mppIn[index];
  }
  void SetInputLink(TModulMem* mem, int32_t index, const float* link) override {
    if (index < 0 || index >= GetNumInputLinks(mem)) return;
    // Kernels never write through a link; the pointer type is the memory's.
    mem->mppIn[index] = const_cast<float*>(link != nullptr ? link : kZeroArray);
  }

  int32_t GetNumValueCells(const TModulMem* mem) override {
    return mem != nullptr && mem->mpOut != nullptr ? mem->mNumOut : 0;
  }
  const float* GetCellLink(TModulMem* mem, int32_t cell) override {
    if (cell < 0 || cell >= GetNumValueCells(mem)) return nullptr;
    return mem->mNumVoices <= 1 ? &mem->Cell(cell) : mem->CellArray(cell);
  }

  const float* GetZeroCell() override { return kZeroArray; }
  const float* GetSongPositionValue(TSModul* module) override {
    TAudioEngine* engine = module != nullptr ? GetAudioEngine(module->mpEnsemble) : nullptr;
    return engine != nullptr ? engine->GetSongPositionAddress() : nullptr;
  }

  EventRoutine ResolveEventRoutine(TSModul* module, int32_t voices, int32_t routineId) override {
    return ::ResolveEventRoutine(module, voices, routineId);
  }

  int32_t GetNumFanOut(const TModulMem* mem) override { return mem != nullptr ? mem->mNumFanOut : 0; }
  int32_t GetFanOutCapacity(const TModulMem* mem) override { return mem != nullptr ? mem->mFanOutCap : 0; }
  int32_t GetFanOutSize(const TModulMem* mem, int32_t list) override {
    return ValidList(mem, list) ? mem->mpNumDest[list] : 0;
  }
  bool HasFanOutPair(const TModulMem* mem, int32_t list, EventRoutine routine, const TModulMem* target) override {
    if (!ValidList(mem, list)) return false;
    for (int32_t i = 0; i < mem->mpNumDest[list]; ++i)
      if (mem->mppHandler[list][i] == routine && mem->mppDest[list][i] == target) return true;
    return false;
  }
  // Every list of the memory grows by 40 (extra is always 40).
  void GrowFanOut(TModulMem* mem, int32_t) override {
    if (mem != nullptr) GrowFanOutLists(mem);
  }
  void AppendFanOutPair(TModulMem* mem, int32_t list, EventRoutine routine, TModulMem* target) override {
    AddFanOut(mem, list, routine, target);
  }
  void RemoveFanOutTarget(TModulMem* mem, int32_t list, const TModulMem* target) override {
    if (!ValidList(mem, list)) return;
    int32_t w = 0;
    for (int32_t i = 0; i < mem->mpNumDest[list]; ++i) {
      if (mem->mppDest[list][i] == target) continue;
      mem->mppHandler[list][w] = mem->mppHandler[list][i];
      mem->mppDest[list][w] = mem->mppDest[list][i];
      ++w;
    }
    for (int32_t i = w; i < mem->mpNumDest[list]; ++i) {
      mem->mppHandler[list][i] = nullptr;
      mem->mppDest[list][i] = nullptr;
    }
    mem->mpNumDest[list] = w;
  }
  void RemoveFanOutTargetAll(TModulMem* mem, const TModulMem* target) override {
    if (mem != nullptr) ::RemoveFanOutTarget(mem, const_cast<TModulMem*>(target));
  }
  void RemoveFanOutPairAll(TModulMem* mem, EventRoutine routine, const TModulMem* target) override {
    if (mem != nullptr) ::RemoveFanOut(mem, routine, const_cast<TModulMem*>(target));
  }
  void RemoveEventDestinationTree(TSModul* root, EventRoutine routine, const TModulMem* target) override {
    if (root == nullptr) return;
    root->Walk([&](TSModul* m) {
      if (m->mpMem != nullptr) RemoveFanOut(m->mpMem, routine, const_cast<TModulMem*>(target));
      return true;
    });
  }

  void RefreshModuleEntry(TSModul* module) override {
    if (TAudioEngine* engine = module != nullptr ? GetAudioEngine(module->mpEnsemble) : nullptr)
      engine->UpdateModule(module, 1);
  }
};

EngineBindingHost gHost;

}  // namespace

void InstallEngineBindingHost() { SetPortBindingHost(&gHost); }

